// The synthesis computations applied to the run state: each runs the pure computation on the
// state's values and stores what that computation writes. Each returns the name of the first
// non-finite stored quantity, or nullptr.
#pragma once

#include "analysis/run_state.h"
#include "synthesis/second_order.h"

namespace nk {

// Free-C1 computation up to its outcome: W1, R0, SD.
FreeC1Start run_free_c1_start(RunState& state, Method method = Method::legacy);
// Free-C1 computation when SD is not negative: L2, RL2 and the new C1.
const char* run_free_c1_design(RunState& state);
// Free-C1 computation when SD is negative: RO2S, held in RH2S.
const char* run_free_c1_limit(RunState& state);
// Kept-C1 computation: C1 = C1D, W1, R0, RP1, L2S, L2, RL2, RH2S.
KeptC1Design run_kept_c1(RunState& state, Method method = Method::legacy);
// Variant n of the third-order synthesis: writes exactly the elements of its row.
const char* run_variant(RunState& state, int n);

}  // namespace nk
