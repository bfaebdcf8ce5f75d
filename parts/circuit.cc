#include "parts/circuit.h"

#include <bit>
#include <cstdint>
#include <iterator>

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

namespace {

// Two element sets are one circuit when their fifteen members have the same bits.
bool same_circuit(const ElementSet& a, const ElementSet& b) {
  const float x[] = {a.C1, a.L1, a.L2, a.RL2, a.C2, a.C3, a.L3, a.L4, a.RL4, a.C4, a.C5, a.L5, a.L6, a.RL6, a.C6};
  const float y[] = {b.C1, b.L1, b.L2, b.RL2, b.C2, b.C3, b.L3, b.L4, b.RL4, b.C4, b.C5, b.L5, b.L6, b.RL6, b.C6};
  for (std::size_t i = 0; i < std::size(x); ++i)
    if (std::bit_cast<std::uint32_t>(x[i]) != std::bit_cast<std::uint32_t>(y[i])) return false;
  return true;
}

}  // namespace

Design with_circuit(const Design& d, const ElementSet& elements) {
  Design out = d;
  const bool taken = d.outcome.result == DesignOutcome::Result::accepted;
  if (taken && same_circuit(elements, d.outcome.elements)) return out;
  if (!taken && d.closest) {
    out.outcome.result = DesignOutcome::Result::accepted;
    out.outcome.variant = d.closest->variant;
  }
  const parts::CircuitFigures f = evaluate_circuit(d, elements);
  Evaluation check;
  check.kind = Evaluation::Kind::check;
  check.variant = out.outcome.variant;
  check.step = d.order() == 3 ? PathStep::third : d.took(PathStep::kept) ? PathStep::kept : PathStep::free;
  check.MKI = f.MKI2;
  check.fault = std::isfinite(f.MKI2) ? nullptr : f.fault;
  check.VSWR = f.input.VSWR;
  check.KPD = f.KPD;
  out.outcome.evaluations.assign(1, check);
  out.outcome.elements = elements;
  out.outcome.at_W1 = f.at_W1;
  out.outcome.KPD = f.KPD;
  out.outcome.table = table_of(d, elements);
  return out;
}

}  // namespace nk::parts
