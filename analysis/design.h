// One design from a data set and the answers that choose its path, without the dialogue:
// the exercise start, the second-order computations with the remedy "third order", the
// third-order variants and the analysis. The same computations, in the same order, as the
// dialogue runs for the answers P = 2 with C1 free (0) or kept (2) and remedy 2, or P = 3.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "analysis/data_set.h"
#include "analysis/engine.h"
#include "analysis/run_state.h"
#include "synthesis/second_order.h"  // Method

namespace nk {

struct DesignChoices {
  enum class C1 : unsigned char { free, fixed };
  std::int32_t order = 2;  // 2: second order, with the third order as its remedy; 3: third order
  C1 c1 = C1::free;
  // matched: every design presents RT at F1 or is passed over (analysis/matched.h); legacy:
  // the dialogue's method, bit for bit.
  Method method = Method::matched;
  // With order 3: 1 to 4, that variant of the third order alone, judged as the method judges
  // it in its advance (taken, or not met); 0: the method's own advance through the variants
  // (the legacy method takes the first that meets KI2D).
  std::int32_t variant = 0;
};

// The tolerance to which the matched method makes every design present RT at F1: the VSWR of
// the input the generator sees against RT at most this (a return loss of 86 dB). A design that
// cannot reach it is passed over.
inline constexpr double matched_vswr = 1.0001;

// The matched method with parasitics or YG given: two designed elements refined by Newton's
// method (analysis/matched.h) so that the whole ladder presents RT at F1.
struct Refinement {
  bool ran = false;
  const char* first = nullptr;   // the two elements refined: "C1" and "L2" (free C1), or
  const char* second = nullptr;  // "L2" and "C3" (the third order)
  std::int32_t iterations = 0;   // Newton steps taken
  bool converged = false;        // the stored design is within matched_vswr
  double VSWR_before = 0.0;      // of the closed-form design, with every parasitic
  double VSWR_after = 0.0;
};

// A design the matched method made and judged, with its figures: the closest one when none is
// taken.
struct Candidate {
  PathStep step = PathStep::free;
  std::int32_t variant = 0;
  ElementSet elements;
  float MKI = 0.0f;  // at 2*F1
  double VSWR = 0.0;
  float KPD = 0.0f;
  PassedOver passed = PassedOver::no;
};

struct Design {
  DataSet data;
  DesignChoices choices;
  std::array<PathStep, 3> path{};
  std::int32_t path_length = 0;
  // The values of the second-order computations as the run left them (0 when not computed).
  float W1 = 0.0f, R0 = 0.0f, SD = 0.0f, RO2S = 0.0f, RH2S = 0.0f, L2S = 0.0f;
  // The analysis, or the fault of a synthesis step that ended the design before it
  // (result fault, design_frequency_evaluated false, no evaluations).
  DesignOutcome outcome;

  // The matched method only. The shunt at node 1 is the designed C1: the generator's
  // susceptance Im(YG) is part of it, and the element set holds the part to buy,
  // C1 = C1_designed - Im(YG)/W1.
  float C1_designed = 0.0f;
  // The share of the power from the generator's source that its conductance Re(YG) takes:
  // Re(YG) / (Re(YG) + Re(1/ZO1)) at F1, Re(YG) RT / (1 + Re(YG) RT) for a design that
  // presents RT.
  double generator_share = 0.0;
  Refinement refinement;             // of the design taken
  std::optional<Candidate> closest;  // when none was taken: the one that came nearest

  std::int32_t order() const { return took(PathStep::third) ? 3 : 2; }
  bool took(PathStep step) const {
    for (std::int32_t i = 0; i < path_length; ++i)
      if (path[static_cast<std::size_t>(i)] == step) return true;
    return false;
  }
};

// The start of an exercise: C1 = C1D, the third-order elements cleared, the given elements
// taken from the data set. The values carried in the run (W1, R0, ...) are left as they are.
void start_exercise(RunState& state);

// Designs one data set on a fresh run state. `vswr_max` is the match limit of the matched
// method's passing over (a design whose VSWR at F1 is above the smaller of it and matched_vswr
// is passed over); the legacy method reads it not.
Design design(const DataSet& data, const DesignChoices& choices, double vswr_max = matched_vswr);

// The response of `circuit` (the design's own, or one made from it) on a list of angular
// frequencies W (rad/s), with the design's R0, load and generator: ladder[i] the ladder at W[i]
// (evaluated together), FAZA[i] its phase unless FAZA is empty. ladder and FAZA hold at least
// W.size() values.
void response(const Design& design, const ElementSet& circuit, std::span<const float> W, std::span<LadderResult> ladder,
              std::span<float> FAZA = {});

// The values of the second-order computations that the run carries (W1, R0, SD, RO2S, RH2S,
// L2S), into the design.
void take_run_values(Design& design, const RunState& state);

// The names the reports give a step of the path ("free", "kept", "third") and a method
// ("matched", "legacy").
const char* step_name(PathStep step);
const char* method_name(Method method);

}  // namespace nk
