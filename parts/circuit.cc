#include "parts/circuit.h"

#include <cmath>
#include <limits>

#include "analysis/figures.h"
#include "analysis/ladder.h"

namespace nk::parts {

const char* part_name(Part part) {
  constexpr const char* names[] = {"C1", "L2", "C3", "L4", "C5", "L6"};
  return names[static_cast<int>(part)];
}

bool is_capacitor(Part part) { return part == Part::C1 || part == Part::C3 || part == Part::C5; }

float ElementSet::*value_member(Part part) {
  constexpr float ElementSet::*members[] = {&ElementSet::C1, &ElementSet::L2, &ElementSet::C3,
                                            &ElementSet::L4, &ElementSet::C5, &ElementSet::L6};
  return members[static_cast<int>(part)];
}

float ElementSet::*loss_member(Part part) {
  return part == Part::L4 ? &ElementSet::RL4 : part == Part::L6 ? &ElementSet::RL6 : &ElementSet::RL2;
}

float& value_of(ElementSet& e, Part part) { return e.*value_member(part); }
float value_of(const ElementSet& e, Part part) { return e.*value_member(part); }
float& loss_of(ElementSet& e, Part part) { return e.*loss_member(part); }
float loss_of(const ElementSet& e, Part part) { return e.*loss_member(part); }

UsedParts used_parts(const ElementSet& e) {
  UsedParts used;
  for (Part p : designed_parts)
    if (value_of(e, p) != 0.0f) used.parts[static_cast<std::size_t>(used.count++)] = p;
  return used;
}

CircuitFigures evaluate_circuit(const Design& design, const ElementSet& circuit) {
  const DataSet& d = design.data;
  CircuitFigures f;
  const float W[2] = {design.W1, harmonic_W(design.W1, 2)};
  LadderResult at[2];
  response(design, circuit, W, at);
  f.at_W1 = at[0];
  f.input = input_match(f.at_W1.ZO1, d.RT);
  f.fault = f.at_W1.fault;
  f.KPD = efficiency(f.at_W1, d.RH);
  if (f.fault == nullptr && !std::isfinite(f.KPD)) f.fault = "KPD";
  const LadderResult& second = at[1];
  f.MKI2 = second.fault == nullptr ? second.MKI : std::numeric_limits<float>::quiet_NaN();
  if (f.fault == nullptr) f.fault = second.fault;
  f.meets_KI2D = meets_KI2D(f.MKI2, d.KI2D);
  return f;
}

std::array<TableRow, table_rows> table_of(const Design& design, const ElementSet& circuit) {
  const TableFrequencies at = table_frequencies(design.W1, design.data.F1);
  LadderResult ladder[table_rows];
  float FAZA[table_rows];
  response(design, circuit, at.W, ladder, FAZA);
  std::array<TableRow, table_rows> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = {at.F[i], at.W[i], ladder[i], FAZA[i]};
  return table;
}

}  // namespace nk::parts
