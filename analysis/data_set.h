// The data set of an exercise: the fifteen input quantities as they are read and echoed.
#pragma once

#include "synthesis/numeric.h"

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

}  // namespace nk
