// The data sets the tests design again and again besides the built-in example
// (analysis/data_set.h): the worked example of the third-order synthesis, and ladders that fault.
#pragma once

#include "analysis/data_set.h"
#include "analysis/element_set.h"
#include "numeric/rule.h"

namespace nk::testing {

// A task as the engineer states it: F1, Q, C1D, RT, RH and KI2D, B 1.1, the rest 0.
inline DataSet task(float F1, float Q, float C1D, float RT, float RH, float KI2D) {
  DataSet d;
  d.F1 = F1;
  d.Q = Q;
  d.C1D = C1D;
  d.RT = RT;
  d.RH = RH;
  d.KI2D = KI2D;
  d.B = 1.1f;
  return d;
}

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

// A full ladder: the variant-4 elements of a 1 MHz, 50 ohm design with parasitics in every
// position, evaluated at W1 = 2 pi 10^6 with R0 = W1 / 100, the load RH = 200 and a generator
// admittance that is not real (full_ladder_point).
inline ElementSet full_ladder() {
  ElementSet e;
  e.C1 = 5.0e-9f, e.L1 = 2.0e-9f;
  e.L2 = 7.95e-6f, e.RL2 = 0.4995f, e.C2 = 3.0e-12f;
  e.C3 = 5.829e-9f, e.L3 = 3.0e-9f;
  e.L4 = 2.066e-5f, e.RL4 = 1.298f, e.C4 = 4.0e-12f;
  e.C5 = 1.553e-9f, e.L5 = 4.0e-9f;
  e.L6 = 1.631e-5f, e.RL6 = 1.025f, e.C6 = 5.0e-12f;
  return e;
}
struct LadderPoint {
  float W1, R0, RH;
  Complex YG;
};
inline constexpr LadderPoint full_ladder_point{6283180.0f, 62831.8f, 200.0f, {0.02f, -0.005f}};

}  // namespace nk::testing
