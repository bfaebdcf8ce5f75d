// The search of a task's free choices: every design the method can make for it, ranked.
//
// The discrete choices are enumerated: the method, the path (the free-C1 second order, the
// kept-C1 second order, the third order's variants 1 to 4, each alone as the method judges it
// in its advance: nk::design with DesignChoices::variant), C1D over the members of a series in a
// range, and with a series of parts every designed part over its lower and upper standard
// neighbours (the 2^n combinations). A continuous choice (C1D over a range, B over a range for
// variant 3) is sampled on a log grid, grid_per_decade points a decade with both ends, and the
// best point refined by golden section between its two grid neighbours down to adjacent
// floats. With C1D and B both free, nested (the best often sits where MKI(2*F1) = KI2D runs
// through both together, and refining one at a time stops there): at each C1D of its grid the
// best over B (B's grid, then refined), then C1D refined between the neighbours of the grid
// C1D whose best over B is best, each C1D tried with its own best B. The refined value is kept
// only when it is at least as good as the best grid point, so the search never ends worse than
// its grid (with both free: than the best over B at every grid C1D). A window of good values
// narrower than a grid step can be missed: that is the one thing the grid does not guarantee.
//
// With tolerances and a least yield (or the yield objective), the yield is also screened along
// the grid of each continuous choice through the best point; the point of the highest yield,
// the most efficient grid point that reaches the least yield and the point nearest the best
// that reaches it (bisection on the line between them) join as candidates, each screened
// circuit with its yield.
//
// A candidate meets when the method takes its design and its circuit meets the requirements
// (rf/verdict.h judge), and, with a yield limit, when its yield is at least that. Candidates
// are ranked: those that meet first, by the objective, then by efficiency, then in the order of
// enumeration; those that do not after them, the closest first: a circuit judged before none,
// then the fewest criteria missed, then the highest yield, then the largest worst margin.
//   efficiency: the power into RH over the power into the network at F1 with every loss
//               (rf/stress.h), the higher the better;
//   parts:      the fewest designed parts, then efficiency;
//   margin:     the largest worst harmonic margin in dB (the KI2D criterion and every
//               suppression limit);
//   yield:      the highest yield, computed (with the tolerances given) for the
//               yield_candidates best by efficiency that meet and the screened circuits; the
//               continuous choices are refined by margin and their yield screened.
// One circuit of one method is one candidate, the best ranked of the choices that led to it.
// Exact and deterministic: the same candidates, figures and order for any number of jobs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/design.h"
#include "analysis/requirements.h"
#include "parts/series.h"
#include "parts/standard.h"
#include "parts/tolerance.h"
#include "rf/verdict.h"

namespace nk {

enum class Objective : unsigned char { efficiency, parts, margin, yield };
const char* objective_name(Objective o);
std::optional<Objective> objective_from_name(const std::string& name);

struct ValueRange {
  double low = 0.0, high = 0.0;  // 0 < low <= high
};

inline constexpr int default_top = 5;
inline constexpr int yield_candidates = 10;

struct SearchSpace {
  std::vector<Method> methods{Method::matched};
  bool free_c1 = true, kept_c1 = true;
  std::array<bool, 4> variants{true, true, true, true};  // the third order's variants 1 ... 4
  std::optional<ValueRange> C1D;                         // none: the task's C1D
  parts::Series C1D_series = parts::Series::none;        // C1D over this series' members in the range
  std::optional<ValueRange> B;                           // none: the task's B
  int grid_per_decade = 24;
  parts::SeriesChoice series;  // with a series: each designed part over its two neighbours
  // With tolerances: the yield of the best candidates (the settings' requirements are the
  // search's own).
  std::optional<parts::ToleranceSettings> tolerance;
  std::optional<double> yield_min;  // a fraction, 0.99 for 99 %
  Objective objective = Objective::efficiency;
  int top = default_top;
  int jobs = 1;
  // Called now and then with the share of the work done (0 ... 1), from any thread, one call
  // at a time.
  std::function<void(double)> progress;
};

struct SearchChoices {
  Method method = Method::matched;
  PathStep step = PathStep::free;   // the path of the design (the legacy method's second order
                                    // may go on to its third order: then third)
  PathStep asked = PathStep::free;  // the path asked of the method
  std::int32_t variant = 0;         // of the design taken (third order: 1 ... 4)
  float C1D = 0.0f, B = 0.0f;
  bool standard = false;          // the parts are standard values of space.series
  std::uint32_t combination = 0;  // bit k set: used part k at its upper neighbour
};

struct SearchCandidate {
  SearchChoices choices;
  std::shared_ptr<const Design> design;  // as the method made it
  ElementSet elements;                   // the circuit: the design's, or of standard values
  bool taken = false;                    // the method took the design
  bool meets = false;
  Verdict verdict;
  double efficiency = 0.0;    // at F1 with every loss (NaN when not defined)
  int parts = 0;              // designed parts used
  double margin_dB = 0.0;     // the worst harmonic margin (NaN when there is no circuit)
  double worst_margin = 0.0;  // the least margin of every criterion
  int missed = 0;             // criteria not met
  std::optional<double> yield;
  double objective = 0.0;  // the objective's figure (parts: the count)
};

struct SearchResult {
  std::string error;                        // the space is not good (check_space): no candidates
  std::vector<SearchCandidate> candidates;  // ranked, every one
  std::size_t meeting = 0;                  // how many meet (the first ones)
  std::uint64_t designs = 0;                // designs made
  std::uint64_t circuits = 0;               // circuits judged, over the whole search
};

// The checks of the space, as a message (empty when good).
std::string check_space(const SearchSpace& space);

SearchResult search(const DataSet& task, const Requirements& requirements, const SearchSpace& space);

// The design of a candidate as one design of the engine: the method's design with the
// candidate's circuit, its check at 2*F1, its evaluation at F1, KPD and table (for the exports
// and the stress); for a design the method did not take, that design as it is.
Design candidate_design(const SearchCandidate& c);

// The Pareto fronts among the candidates that meet: none better in both efficiency and margin
// (margin_front), in both efficiency and fewer parts (parts_front).
struct ParetoMarks {
  std::vector<bool> margin_front, parts_front;
};
ParetoMarks pareto(const std::vector<SearchCandidate>& ranked);

}  // namespace nk
