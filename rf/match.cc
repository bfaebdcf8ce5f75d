/*
 * Reduces an input impedance and a reference resistance to reflection figures, with both other
 * entry points ending in the std::complex<double> overload that does the arithmetic.
 */
#include "rf/match.h"

#include <cmath>
#include <limits>

#include "analysis/matched.h"

namespace nk {

InputMatch input_match(std::complex<double> ZO1, double R) {
  InputMatch m;
  m.gamma = (ZO1 - R) / (ZO1 + R);
  const double magnitude = std::abs(m.gamma);
  constexpr double infinity = std::numeric_limits<double>::infinity();
  // ZO1 = -R divides by zero and a NaN in ZO1 carries through; gamma keeps that raw quotient.
  if (!std::isfinite(magnitude)) {
    m.return_loss_dB = m.VSWR = std::numeric_limits<double>::quiet_NaN();
    return m;
  }
  // 0 - x, not -x: a whole reflection (|gamma| = 1) has the return loss +0 dB, not -0.
  m.return_loss_dB = magnitude == 0 ? infinity : 0.0 - 20 * std::log10(magnitude);
  // A |gamma| of 0.5 gives 1.5 / 0.5 = 3.
  m.VSWR = magnitude >= 1 ? infinity : (1 + magnitude) / (1 - magnitude);
  return m;
}

InputMatch input_match(Complex ZO1, double R) { return input_match(std::complex<double>(ZO1.re, ZO1.im), R); }

InputMatch design_input_match(const Design& d, Complex ZO1, double W) {
  // Without a susceptance to add, ZO1 is already what the generator sees.
  if (d.choices.method == Method::legacy || d.data.YG.im == 0.0f) return input_match(ZO1, d.data.RT);
  const double B = generator_susceptance(d.data.YG.im, W, d.W1);
  return input_match(input_seen(std::complex<double>(ZO1.re, ZO1.im), B), d.data.RT);
}

}  // namespace nk
