// Third-order synthesis: variants 1 to 4 of the section between arm 2 and the load, which
// presents RH2S in place of RH at the design frequency. Pure functions.
#pragma once

namespace nk {

// What the variants read: RH, Q and B of the data set; W1, R0, RH2S and L2S as the
// second-order synthesis left them.
struct VariantInputs {
  float RH = 0.0f, Q = 0.0f, B = 0.0f;
  float W1 = 0.0f, R0 = 0.0f, RH2S = 0.0f, L2S = 0.0f;
};

// The elements of one variant. Only the members of the variant's row are written by it:
// 1: C3, L2, RL2; 2: also L4, RL4; 3: also C5; 4: also L6, RL6. The others stay 0 here and
// must not be stored by the caller.
struct VariantDesign {
  int variant = 0;
  float C3 = 0.0f, L2 = 0.0f, RL2 = 0.0f, L4 = 0.0f, RL4 = 0.0f, C5 = 0.0f, L6 = 0.0f, RL6 = 0.0f;
  float DL3 = 0.0f, DL5 = 0.0f, RM = 0.0f;  // work values, never shown
  // The first non-finite stored quantity in the order of the variant's steps, or nullptr.
  const char* fault = nullptr;
};

// Computes variant n (1 to 4).
VariantDesign design_variant(int n, const VariantInputs& in);

}  // namespace nk
