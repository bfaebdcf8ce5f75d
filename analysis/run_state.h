// The state that lives for the whole run: the exercise data set, the element set, the
// design-frequency values and the work values of the synthesis. One instance, passed to
// whoever reads or writes it.
#pragma once

#include <cstdint>

#include "analysis/element_set.h"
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

struct RunState {
  DataSet data;
  ElementSet elements;

  // Written by the second-order synthesis only; they keep their values across exercises.
  float W1 = 0.0f, R0 = 0.0f, SD = 0.0f, RO2S = 0.0f, L2S = 0.0f, RH2S = 0.0f;

  // True when the kept-C1 computation has run for the current data since C1 last changed
  // (the exercise start or the free-C1 computation): the third-order variants build on it.
  bool kept_c1_current = false;
};

}  // namespace nk
