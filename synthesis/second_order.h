// Second-order synthesis: the shunt capacitor C1 and the series inductor L2 (with its loss
// RL2) that transform RH into RT at the design frequency. Pure functions: stored values in,
// stored values and the outcome out. A fault names the first stored quantity that came out
// non-finite (nullptr when there is none); values after a fault are not to be used.
#pragma once

namespace nk {

// Free-C1 computation, steps 1-4: W1, R0, SD and the outcome "SD is negative".
struct FreeC1Start {
  float W1 = 0.0f, R0 = 0.0f, SD = 0.0f;
  bool sd_negative = false;
  const char* fault = nullptr;  // "W1", "R0" or "SD"
};
FreeC1Start free_c1_start(float F1, float Q, float RT, float RH);

// Free-C1 computation when SD is not negative: L2, RL2 and the new C1.
struct FreeC1Design {
  float L2 = 0.0f, RL2 = 0.0f, C1 = 0.0f;
  const char* fault = nullptr;  // "L2", "RL2" or "C1"
};
FreeC1Design free_c1_design(float F1, float Q, float RT, float RH, float W1, float R0);

// Free-C1 computation when SD is negative: RO2S.
struct FreeC1Limit {
  float RO2S = 0.0f;
  const char* fault = nullptr;  // "RO2S"
};
FreeC1Limit free_c1_limit(float Q, float RT);

// Kept-C1 computation: C1 = C1D, W1, R0, RP1, L2S, L2 = L2S, RL2, RH2S and the outcome
// "RH2S - RH is negative".
struct KeptC1Design {
  float C1 = 0.0f, W1 = 0.0f, R0 = 0.0f, RP1 = 0.0f, L2S = 0.0f, L2 = 0.0f, RL2 = 0.0f, RH2S = 0.0f;
  bool rh2s_minus_rh_negative = false;
  const char* fault = nullptr;  // "W1", "R0", "RP1", "L2S", "L2", "RL2" or "RH2S"
};
KeptC1Design kept_c1(float F1, float Q, float C1D, float RT, float RH);

}  // namespace nk
