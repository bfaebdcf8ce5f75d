// The design engine of one exercise after the synthesis: the second-harmonic check with the
// advance through the third-order variants, KPD at the design frequency and the eighteen table
// rows. It writes nothing: the outcome is data, and a front end shows it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "analysis/ladder.h"
#include "analysis/run_state.h"
#include "numeric/rule.h"

namespace nk {

enum class AnalysisEntry : unsigned char {
  second_order_design,  // a second-order design is ready (variant 0)
  third_order,          // the third-order entry: variant 1 is computed first
};

// The computations a design goes through, in order.
enum class PathStep : unsigned char {
  free,   // the free-C1 computation
  kept,   // the kept-C1 computation (C1 = C1D)
  third,  // the third-order variants: by the remedy (RH above RH2S), by P = 3, or by the
          // analysis going on past a second-order design that misses KI2D at 2*W1
};

// Why the matched method passed a design over (analysis/matched.h), in the order it judges.
enum class PassedOver : unsigned char {
  no,           // not passed over: the design taken
  fault,        // its synthesis or an evaluation gave a quantity that is not defined (`fault`)
  sd_negative,  // the free-C1 circuit does not exist for RH (SD is negative)
  rh2s,         // RH2S is not above 0 (u = W1 C1D RT not between 1/Q and Q): no kept-C1 design
  element,      // a designed element is not above 0 (`element`; C1 is the part to buy)
  refinement,   // the refinement for the parasitics and YG did not converge
  match,        // the VSWR at F1 is above the limit
  kpd,          // KPD is not in (0, 1]
  ki2,          // MKI at 2*F1 is above KI2D
};

// One step of the advance, in the order taken.
struct Evaluation {
  enum class Kind : unsigned char {
    check,          // the ladder was evaluated at 2*W1: MKI, or the evaluation's fault
    check_skipped,  // 2*W1 itself is not defined: no evaluation, fault "W"
    variant_fault,  // the synthesis of `variant` faulted; it was not stored
  };
  Kind kind = Kind::check;
  std::int32_t variant = 0;                               // 0 for the second-order design, else 1 to 4
  float MKI = 0.0f;                                       // for a check without a fault
  const char* fault = nullptr;                            // the quantity that is not defined, or nullptr
  bool evaluated() const { return kind == Kind::check; }  // an evaluation took place (a tick)

  // The matched method only (the legacy method leaves these as they are here).
  PathStep step = PathStep::third;    // the computation that made the design (free, kept, third)
  PassedOver passed = PassedOver::no;  // why it was passed over
  const char* element = nullptr;      // for element: the first designed element not above 0
  double VSWR = 0.0;                  // at F1, of the input the generator sees, against RT (NaN: none)
  float KPD = 0.0f;
  std::int32_t iterations = -1;       // of the refinement; -1: not refined
};

// One row of the frequency table: 0.6*F1 ... 1.5*F1, then 2*F1 ... 9*F1. A row whose
// evaluation faults is still a row; its undefined fields are non-finite.
struct TableRow {
  float F = 0.0f;  // Hz
  float W = 0.0f;  // rad/s, as evaluated
  LadderResult ladder;
  float FAZA = 0.0f;
};

inline constexpr int sweep_rows = 10;    // 0.6*F1 ... 1.5*F1
inline constexpr int harmonic_rows = 8;  // 2*F1 ... 9*F1
inline constexpr int table_rows = sweep_rows + harmonic_rows;

// The angular frequencies of the table's rows and their frequencies, as the engine takes them
// from the design's W1 and from F1: K*x/10 for K = 6 ... 15, then NH*x for NH = 2 ... 9, each
// evaluated in extended precision and stored.
struct TableFrequencies {
  std::array<float, table_rows> W{};  // rad/s
  std::array<float, table_rows> F{};  // Hz
};
TableFrequencies table_frequencies(float W1, float F1);

// W of the harmonic NH (2 ... 9) of W1: NH*W1 stored, as the table takes it.
float harmonic_W(float W1, std::int32_t NH);

// The KI2D test of the second-harmonic check: KI2D - MKI >= 0 in extended precision, false
// when MKI is not finite (an evaluation that faulted).
bool meets_KI2D(float MKI, float KI2D);

struct DesignOutcome {
  enum class Result : unsigned char {
    accepted,     // MKI(2*W1) <= KI2D for `variant`; KPD and the table follow
    ki2_not_met,  // every variant was tried; `last_MKI` is the latest MKI that was computed
    fault,        // a quantity is not defined (`fault`); the exercise ends
  };
  Result result = Result::fault;
  std::vector<Evaluation> evaluations;  // the advance, in order
  std::int32_t variant = 0;             // the accepted variant (0: second order)
  float last_MKI = 0.0f;                // for ki2_not_met
  const char* fault = nullptr;          // for fault: the quantity's name
  // For a fault: true when it came from the evaluation at W1 or from KPD (that evaluation
  // took place), false when it came from the silent kept-C1 computation before variant 1 or
  // when no check gave an MKI.
  bool design_frequency_evaluated = false;

  // For an accepted design.
  ElementSet elements;  // the accepted circuit
  LadderResult at_W1;   // the evaluation at the design frequency
  float KPD = 0.0f;
  std::array<TableRow, table_rows> table{};
};

// Runs the analysis of one exercise on the run's values: `state` holds the data set, the
// element set of the second-order design (or of the kept-C1 computation before the third-order
// entry) and the values carried in the run. The variants and the silent kept-C1 computation
// write into `state` as they do in the run (elements, W1, R0, L2S, RH2S), so the run goes on
// with the values the analysis left.
DesignOutcome run_analysis(RunState& state, AnalysisEntry entry);

// The third-order entry with variant `variant` (1 to 4) alone, as run_analysis judges it in its
// advance: the kept-C1 computation first when it has not run for the current data, then the
// variant's synthesis and its second-harmonic check; accepted (KPD and the table follow) when
// MKI(2*W1) is within KI2D, else ki2_not_met with that MKI. A fault of the kept-C1 computation
// or of the variant's synthesis, or a check without an MKI, ends it as a fault.
DesignOutcome run_third_order_variant(RunState& state, std::int32_t variant);

// The end of the analysis of a design taken as `variant`: the evaluation at W1 (KPD) and the
// eighteen table rows of the element set in `state`, into `out` (result accepted, or fault when
// the evaluation at W1 or KPD is not defined). `at_W1`, when given, is the evaluation at W1 of
// that element set already made.
void complete_design(const RunState& state, std::int32_t variant, DesignOutcome& out,
                     const LadderResult* at_W1 = nullptr);

}  // namespace nk
