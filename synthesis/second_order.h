// Second-order synthesis: the shunt capacitor C1 and the series inductor L2 (with its loss
// RL2) that transform RH into RT at the design frequency. Pure functions: stored values in,
// stored values and the outcome out. A fault names the first stored quantity that came out
// non-finite (nullptr when there is none); values after a fault are not to be used.
#pragma once

#include "numeric/rule.h"

namespace nk {

// Free-C1 computation, steps 1-4: W1, R0, SD and the outcome "SD is negative".
struct FreeC1Start {
  Single W1, R0, SD;
  bool sd_negative = false;
  const char* fault = nullptr;  // "W1", "R0" or "SD"
};
FreeC1Start free_c1_start(Single F1, Single Q, Single RT, Single RH);

// Free-C1 computation when SD is not negative: L2, RL2 and the new C1.
struct FreeC1Design {
  Single L2, RL2, C1;
  const char* fault = nullptr;  // "L2", "RL2" or "C1"
};
FreeC1Design free_c1_design(Single RT, Single RH, Single W1, Single R0);

// Free-C1 computation when SD is negative: RO2S.
struct FreeC1Limit {
  Single RO2S;
  const char* fault = nullptr;  // "RO2S"
};
FreeC1Limit free_c1_limit(Single Q, Single RT);

// Kept-C1 computation: C1 = C1D, W1, R0, RP1, L2S, L2 = L2S, RL2, RH2S and the outcome
// "RH2S - RH is negative".
struct KeptC1Design {
  Single C1, W1, R0, RP1, L2S, L2, RL2, RH2S;
  bool rh2s_minus_rh_negative = false;
  const char* fault = nullptr;  // "W1", "R0", "RP1", "L2S", "L2", "RL2" or "RH2S"
};
KeptC1Design kept_c1(Single F1, Single Q, Single C1D, Single RT, Single RH);

}  // namespace nk
