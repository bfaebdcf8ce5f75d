// The state that lives for the whole run: the exercise data set, the element set, the
// design-frequency values and the work values of the synthesis. One instance, passed to
// whoever reads or writes it.
#pragma once

#include <cstdint>

#include "analysis/data_set.h"
#include "analysis/element_set.h"

namespace nk {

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
