// The fifteen quantities of a data set by name, as options, sweeps and reports call them.
// YG, the only complex one, counts as two real slots (its real and imaginary parts).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/data_set.h"

namespace nk::nkdesign {

enum class Slot : unsigned char { F1, Q, C1D, RT, RH, KI2D, A, B, YG_re, YG_im, L1, L3, L5, C2, C4, C6 };
inline constexpr int slot_count = 16;

// The name of a slot as the program writes it ("F1", ..., "YG.re", "YG.im").
std::string_view slot_name(Slot slot);
// The unit of a slot's quantity ("Hz", "F", "H", "Ω", "S", or "" for a pure number).
std::string_view slot_unit(Slot slot);
float& slot_value(DataSet& data, Slot slot);
float slot_value(const DataSet& data, Slot slot);
// The real quantity with this name, any case ("rh", "C1D"); YG is not one of them.
std::optional<Slot> real_quantity(std::string_view name);

// The message for a number written as `text` that single precision does not hold (its magnitude
// above 3.4e38): "1e40 is above 3.4e38, the largest value a data set holds".
std::string beyond_single(std::string_view text, bool negative);

// Every slot, in the order of the data set.
inline constexpr std::array<Slot, slot_count> all_slots = {
    Slot::F1,    Slot::Q,     Slot::C1D, Slot::RT, Slot::RH, Slot::KI2D, Slot::A,  Slot::B,
    Slot::YG_re, Slot::YG_im, Slot::L1,  Slot::L3, Slot::L5, Slot::C2,   Slot::C4, Slot::C6};

}  // namespace nk::nkdesign
