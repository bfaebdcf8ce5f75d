// The design built from standard values: each designed C and L (C1, L2, C3, L4, C5, L6, as
// far as the design uses them; never the given parasitics) becomes its nearest member of the
// chosen series, the loss of a rounded inductor follows as RLn = R0 * Ln, and the circuit is
// evaluated like any design. `best_standard` tries the lower and the upper neighbour of each.
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <optional>
#include <string>

#include "analysis/design.h"
#include "parts/circuit.h"
#include "parts/outcome.h"
#include "parts/series.h"
#include "parts/tolerance.h"

namespace nk::parts {

struct SeriesChoice {
  Series c = Series::none;  // for C1, C3, C5
  Series l = Series::none;  // for L2, L4, L6
  Series of(Part part) const { return is_capacitor(part) ? c : l; }
};

// The neighbour a designed part takes: the nearest standard value, its lower or its upper
// neighbour (neighbours(); for a part already standard all three are its value).
enum class Side : unsigned char { nearest, lower, upper };
// By part, in the order of designed_parts (C1, L2, C3, L4, C5, L6).
using SideChoice = std::array<Side, designed_parts.size()>;
const char* side_name(Side side);  // "nearest", "lower", "upper"
// The parts asked at a neighbour other than the nearest, in words: "L2 upper, C5 lower".
std::string sides_asked(const SideChoice& sides);

struct StandardDesign {
  SeriesChoice series;
  bool best = false;       // chosen among the neighbour combinations
  bool any_meets = false;  // for best: at least one combination meets KI2D
  std::int32_t combinations = 1;
  // The neighbours asked of chosen_standard; none otherwise.
  std::optional<SideChoice> sides;
  ElementSet elements;  // the fifteen members: the rounded ones, their losses, the rest as designed
  CircuitFigures figures;
  // The transmission at F1 (w = 2 pi F1) with the Touchstone file's references, RT at port 1
  // and RH at port 2, as the design's own.
  std::complex<double> S21{};
  std::array<TableRow, table_rows> table{};
};

// The circuit of a design that a rounding can start from: accepted, or every variant tried
// (the last variant's circuit). A design that ended by a fault has no circuit.
Outcome<ElementSet> designed_circuit(const Design& d);

// `base` with the designed part `part` set to `value`; an inductor's loss becomes
// store(R0 * value) when the value changes, and stays as designed otherwise.
void set_part(ElementSet& e, Part part, float value, float R0);

// Each used part to its nearest standard value.
Outcome<StandardDesign> round_to_standard(const Design& d, SeriesChoice series);

// Among the 2^n combinations of the lower and the upper neighbour of the n used parts (n <= 6;
// a part already standard, or under `none`, has one value), the one with the least VSWR at F1
// that meets KI2D; a tie goes to the higher KPD, then to the earlier combination (bit k set:
// part k takes its upper neighbour). When none meets KI2D, the least-VSWR one, any_meets false.
Outcome<StandardDesign> best_standard(const Design& d, SeriesChoice series);

// Each used part to the neighbour `sides` names for it (a part not used is not looked at).
Outcome<StandardDesign> chosen_standard(const Design& d, SeriesChoice series, const SideChoice& sides);

// The circuit a tolerance run draws around: the rounded one when given, else the design's.
Outcome<Nominal> tolerance_nominal(const Design& d, const StandardDesign* rounded = nullptr);

}  // namespace nk::parts
