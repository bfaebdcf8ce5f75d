// One circuit of the ladder evaluated as the design engine evaluates an accepted design:
// the input at F1 against RT, KPD at F1, MKI at 2*F1 against KI2D, and the eighteen rows.
#pragma once

#include <array>
#include <cstdint>

#include "analysis/data_set.h"
#include "analysis/design.h"
#include "analysis/element_set.h"
#include "analysis/engine.h"
#include "rf/match.h"

namespace nk::parts {

// The designed members of the ladder (the given parasitics are not among them).
enum class Part : unsigned char { C1, L2, C3, L4, C5, L6 };
inline constexpr std::array<Part, 6> designed_parts = {Part::C1, Part::L2, Part::C3, Part::L4, Part::C5, Part::L6};

const char* part_name(Part part);
bool is_capacitor(Part part);
// The members of ElementSet that hold a part's value and its arm's loss (RL2, RL4, RL6; RL2
// for a capacitor).
float ElementSet::*value_member(Part part);
float ElementSet::*loss_member(Part part);
float& value_of(ElementSet& e, Part part);
float value_of(const ElementSet& e, Part part);
// The loss of an inductor's arm (RL2, RL4, RL6).
float& loss_of(ElementSet& e, Part part);
float loss_of(const ElementSet& e, Part part);

// The parts the design uses: its nonzero designed members, in the order C1 L2 C3 L4 C5 L6.
struct UsedParts {
  std::array<Part, 6> parts{};
  int count = 0;
};
UsedParts used_parts(const ElementSet& e);

struct CircuitFigures {
  LadderResult at_W1;  // the evaluation at W1
  InputMatch input;    // ZO1 at W1 against RT
  float KPD = 0.0f;    // efficiency at W1
  float MKI2 = 0.0f;   // MKI at W = 2*W1 (stored), non-finite when that evaluation faults
  bool meets_KI2D = false;
  const char* fault = nullptr;  // the first quantity not defined: at W1, "KPD", then at 2*W1
};

// The figures of `circuit` (the design's own, or one made from it) at the design's W1, with
// its R0 (as the run left them), load and generator.
CircuitFigures evaluate_circuit(const Design& design, const ElementSet& circuit);

// The eighteen rows of `circuit`: 0.6*F1 ... 1.5*F1, then 2*F1 ... 9*F1, computed as the design
// engine computes them.
std::array<TableRow, table_rows> table_of(const Design& design, const ElementSet& circuit);

// The design with `circuit` as its circuit, evaluated as the engine evaluates one, so that it
// can be judged (rf/verdict.h): the design's own circuit is the design as it is; another has one
// check at 2*F1, its own (the verdict's KI2D figure is a design's last check), its evaluation at
// F1 and its table. A design not taken: its closest circuit judged as though it were.
Design with_circuit(const Design& d, const ElementSet& circuit);

}  // namespace nk::parts
