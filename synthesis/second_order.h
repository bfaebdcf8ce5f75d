// Second-order synthesis: the shunt capacitor C1 and the series inductor L2 (with its loss
// RL2) that transform RH into RT at the design frequency. Pure functions: stored values in,
// stored values and the outcome out. A fault names the first stored quantity that came out
// non-finite (nullptr when there is none); values after a fault are not to be used.
#pragma once

#include "numeric/rule.h"

namespace nk {

// The two methods of the synthesis. `legacy` is the dialogue's: W1 = F1 * 6.28318, and the
// kept-C1 circuit takes the larger root of its quadratic for every u = W1 * C1 * RT (for u < 1
// that circuit presents RT/u^2). `matched` takes W1 = 2 pi F1 (2 pi in extended precision) and
// the root that presents RT for every u (kept_c1 below).
enum class Method : unsigned char { matched, legacy };

// The value of 2 pi of each method, as an extended value: 6.28318 (a stored single) for legacy,
// 2 pi to extended precision for matched.
ext two_pi_of(Method method);

// Free-C1 computation, steps 1-4: W1, R0, SD and the outcome "SD is negative".
struct FreeC1Start {
  Single W1, R0, SD;
  bool sd_negative = false;
  const char* fault = nullptr;  // "W1", "R0" or "SD"
};
FreeC1Start free_c1_start(Single F1, Single Q, Single RT, Single RH, Method method = Method::legacy);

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
// "RH2S - RH is negative". With u = W1 C1 RT and RP1 = RT / (1 + u^2), L2S is a root of
// W1^2 C1 L^2 - L + C1 RP1^2 = 0 (C1 resonates at W1 with the arm L, RP1): the larger one in
// the legacy method, and in the matched method the one with which the circuit loaded so that
// the arm's resistance is RP1 presents L / (C1 RP1) = RT, for every u:
//   L2S = RT RP1 C1 = RT^2 C1 / (1 + u^2),   RH2S = RP1 - R0 L2S = RP1 (1 - u/Q),
// the smaller root when u < 1, the larger when u >= 1 (the two are equal at u = 1).
struct KeptC1Design {
  Single C1, W1, R0, RP1, L2S, L2, RL2, RH2S;
  bool rh2s_minus_rh_negative = false;
  const char* fault = nullptr;  // "W1", "R0", "RP1", "L2S", "L2", "RL2" or "RH2S"
};
KeptC1Design kept_c1(Single F1, Single Q, Single C1D, Single RT, Single RH, Method method = Method::legacy);

}  // namespace nk
