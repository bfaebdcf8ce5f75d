// One design from a data set and the answers that choose its path, without the dialogue:
// the exercise start, the second-order computations with the remedy "third order", the
// third-order variants and the analysis. The same computations, in the same order, as the
// dialogue runs for the answers P = 2 with C1 free (0) or kept (2) and remedy 2, or P = 3.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "analysis/data_set.h"
#include "analysis/engine.h"
#include "analysis/run_state.h"

namespace nk {

struct DesignChoices {
  enum class C1 : unsigned char { free, fixed };
  std::int32_t order = 2;  // 2: second order, with the third order as its remedy; 3: third order
  C1 c1 = C1::free;
};

// The computations the design went through, in order.
enum class PathStep : unsigned char {
  free,   // the free-C1 computation
  kept,   // the kept-C1 computation (C1 = C1D)
  third,  // the third-order variants: by the remedy (RH above RH2S), by P = 3, or by the
          // analysis going on past a second-order design that misses KI2D at 2*W1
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

// Designs one data set on a fresh run state.
Design design(const DataSet& data, const DesignChoices& choices);

// The response of `circuit` (the design's own, or one made from it) on a list of angular
// frequencies W (rad/s), with the design's R0, load and generator: ladder[i] the ladder at W[i]
// (evaluated together), FAZA[i] its phase unless FAZA is empty. ladder and FAZA hold at least
// W.size() values.
void response(const Design& design, const ElementSet& circuit, std::span<const float> W, std::span<LadderResult> ladder,
              std::span<float> FAZA = {});

}  // namespace nk
