// Third-order synthesis: variants 1 to 4 of the section between arm 2 and the load, which
// presents RH2S in place of RH at the design frequency. Pure functions.
#pragma once

#include "numeric/rule.h"

namespace nk {

// What the variants read: RH, Q and B of the data set; W1, R0, RH2S and L2S as the
// second-order synthesis left them.
struct VariantInputs {
  Single RH, Q, B;
  Single W1, R0, RH2S, L2S;
};

// The elements of one variant. Only the members of the variant's row are written by it:
// 1: C3, L2, RL2; 2: also L4, RL4; 3: also C5; 4: also L6, RL6. The others stay 0 here and
// must not be stored by the caller.
struct VariantDesign {
  int variant = 0;
  Single C3, L2, RL2, L4, RL4, C5, L6, RL6;
  Single DL3, DL5, RM;  // work values, never shown
  // The first non-finite stored quantity in the order of the variant's steps, or nullptr.
  const char* fault = nullptr;
};

// Computes variant n (1 to 4).
VariantDesign design_variant(int n, const VariantInputs& in);

}  // namespace nk
