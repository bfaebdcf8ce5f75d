#include "nkdesign/quantities.h"

#include <cctype>

namespace nk::nkdesign {
namespace {

struct SlotInfo {
  std::string_view name;
  std::string_view unit;
};

constexpr SlotInfo infos[slot_count] = {
    {"F1", "Hz"},   {"Q", ""},      {"C1D", "F"}, {"RT", "Ω"}, {"RH", "Ω"}, {"KI2D", ""}, {"A", ""},   {"B", ""},
    {"YG.re", "S"}, {"YG.im", "S"}, {"L1", "H"},  {"L3", "H"}, {"L5", "H"}, {"C2", "F"},  {"C4", "F"}, {"C6", "F"}};

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

std::string_view slot_name(Slot slot) { return infos[static_cast<int>(slot)].name; }
std::string_view slot_unit(Slot slot) { return infos[static_cast<int>(slot)].unit; }

float& slot_value(DataSet& d, Slot slot) {
  switch (slot) {
    case Slot::F1:
      return d.F1;
    case Slot::Q:
      return d.Q;
    case Slot::C1D:
      return d.C1D;
    case Slot::RT:
      return d.RT;
    case Slot::RH:
      return d.RH;
    case Slot::KI2D:
      return d.KI2D;
    case Slot::A:
      return d.A;
    case Slot::B:
      return d.B;
    case Slot::YG_re:
      return d.YG.re;
    case Slot::YG_im:
      return d.YG.im;
    case Slot::L1:
      return d.L1;
    case Slot::L3:
      return d.L3;
    case Slot::L5:
      return d.L5;
    case Slot::C2:
      return d.C2;
    case Slot::C4:
      return d.C4;
    case Slot::C6:
      return d.C6;
  }
  return d.F1;
}

float slot_value(const DataSet& d, Slot slot) { return slot_value(const_cast<DataSet&>(d), slot); }

std::optional<Slot> real_quantity(std::string_view name) {
  for (const Slot slot : all_slots) {
    if (slot == Slot::YG_re || slot == Slot::YG_im) continue;
    if (same_name(name, slot_name(slot))) return slot;
  }
  return std::nullopt;
}

std::string beyond_single(std::string_view text, bool negative) {
  return std::string(text) + (negative ? " is below -3.4e38, the least" : " is above 3.4e38, the largest") +
         " value a data set holds";
}

}  // namespace nk::nkdesign
