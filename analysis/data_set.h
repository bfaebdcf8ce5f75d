// The data set of an exercise: the fifteen input quantities as they are read and echoed.
#pragma once

#include "numeric/rule.h"

namespace nk {

// The fifteen input quantities of one exercise, in the order of the file and of the echo.
struct DataSet {
  float F1 = 0.0f;                        // design frequency, Hz
  float Q = 0.0f;                         // quality factor of the inductors
  float C1D = 0.0f;                       // given first capacitor, F
  float RT = 0.0f;                        // required input resistance, ohm
  float RH = 0.0f;                        // load resistance, ohm
  float KI2D = 0.0f;                      // allowed second-harmonic current transfer
  float A = 0.0f;                         // link coefficient of the first link (shown, never computed with)
  float B = 0.0f;                         // link coefficient of the second link (variant 3)
  Complex YG;                             // generator output admittance, S
  float L1 = 0.0f, L3 = 0.0f, L5 = 0.0f;  // parasitic inductances of the shunt branches, H
  float C2 = 0.0f, C4 = 0.0f, C6 = 0.0f;  // parasitic capacitances across the series arms, F
};

// The built-in example, the data set the dialogue starts with: F1 = 1, Q = 100, C1D = .159,
// RT = 1, RH = .1, KI2D = 10.1, A = B = 1.1, YG = (1, 0), no parasitics. With C1 free it is
// accepted at the second order.
constexpr DataSet built_in_example() {
  DataSet d;
  d.F1 = 1.0f;
  d.Q = 100.0f;
  d.C1D = 0.159f;
  d.RT = 1.0f;
  d.RH = 0.1f;
  d.KI2D = 10.1f;
  d.A = 1.1f;
  d.B = 1.1f;
  d.YG = {1.0f, 0.0f};
  return d;
}

}  // namespace nk
