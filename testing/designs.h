// The data sets the tests design again and again besides the built-in example
// (analysis/data_set.h): the worked example of the third-order synthesis, and ladders that fault.
#pragma once

#include "analysis/data_set.h"
#include "analysis/element_set.h"
#include "numeric/rule.h"

namespace nk::testing {

// The worked example of the third order: F1 = 1 MHz, Q = 100, C1D = 5 nF, RT = 50, RH = 200,
// B = 1.1; KI2D .021, .019, .01 and .005 are met by variants 1, 2, 3 and 4. With parasitics:
// L1, L3, L5 = 2, 3, 4 nH and C2, C4, C6 = 5, 6, 7 pF.
inline DataSet worked_example(float KI2D, bool parasitics = false, Complex YG = {}) {
  DataSet d;
  d.F1 = 1e6f;
  d.Q = 100.0f;
  d.C1D = 5e-9f;
  d.RT = 50.0f;
  d.RH = 200.0f;
  d.KI2D = KI2D;
  d.B = 1.1f;
  d.YG = YG;
  if (parasitics) {
    d.L1 = 2e-9f;
    d.L3 = 3e-9f;
    d.L5 = 4e-9f;
    d.C2 = 5e-12f;
    d.C4 = 6e-12f;
    d.C6 = 7e-12f;
  }
  return d;
}

// Ladders whose evaluation faults: branch 1 lossless at its exact resonance (C1 = L1 = 1, at
// W = 1 with R0 = 0: Y1), arm 2 lossless at its resonance (L2 = C2 = 1: Z2), and a second-order
// set (C1 = .5, L2 = .05, RL2 = .003) that faults at KI with RH = 0 behind empty arms 4 and 6.
struct FaultLadders {
  ElementSet branch_resonance, arm_resonance, second_order;
};
inline FaultLadders fault_ladders() {
  FaultLadders f;
  f.branch_resonance.C1 = 1.0f, f.branch_resonance.L1 = 1.0f;
  f.arm_resonance.L2 = 1.0f, f.arm_resonance.C2 = 1.0f;
  f.second_order.C1 = 0.5f, f.second_order.L2 = 0.05f, f.second_order.RL2 = 0.003f;
  return f;
}

}  // namespace nk::testing
