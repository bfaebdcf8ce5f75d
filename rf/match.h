// The input of a design against the required resistance RT, in the terms of RF practice:
// reflection coefficient, return loss and VSWR. Computed in double from the stored ZO1.
#pragma once

#include <complex>

#include "analysis/design.h"
#include "numeric/rule.h"

namespace nk {

struct InputMatch {
  std::complex<double> gamma;  // (ZO1 - RT) / (ZO1 + RT)
  double return_loss_dB = 0;   // -20 log10 |gamma|; +infinity for a matched input
  double VSWR = 0;             // (1 + |gamma|) / (1 - |gamma|); +infinity for |gamma| >= 1
};

// The match of an input impedance ZO1 against the reference resistance R (RT, or the --z0 of
// an export). Non-finite when ZO1 is not defined.
InputMatch input_match(Complex ZO1, double R);
InputMatch input_match(std::complex<double> ZO1, double R);

// The input match against RT of design d's ladder at W (rad/s), its ZO1 there given: of ZO1 with
// the legacy method; with the matched method of the input the generator sees, its susceptance
// across ZO1 (analysis/matched.h), so that a matched design presents RT at W1.
InputMatch design_input_match(const Design& d, Complex ZO1, double W);

}  // namespace nk
