// The bounded shortcuts of a tolerance sample (parts/draws.cc, parts/sample_batch.cc): a drawn
// part value, the loss resistance per henry of a drawn Q and the VSWR at F1, each computed in
// double with its bound (numeric/fast_path.h) and decided there, or left to the extended path
// (or to input_match) where the bound does not decide.
#pragma once

#include <cmath>

#include "numeric/fast_path.h"
#include "numeric/rule.h"

namespace nk::fast {

// The drawn values follow the numeric rule (the extended product or quotient of the stored
// value and its factor, rounded once to a float), first in double with their bound
// (numeric/fast_path.h): one rounding of double, |D - e| <= u |D| (1 + u); doubled and more,
// 4 u |D|. Where that does not decide the float, the extended computation runs. Neither can
// underflow: the operands are floats and factors near 1 (or F1 2 pi and Q). Inline for the
// loops of a batch.
NK_FAST_INLINE float drawn(float nominal, double factor) {
  if (factor == 1.0) return nominal;
  const double D = static_cast<double>(nominal) * factor;
  const fast::Decision d = fast::decide(D, 4 * fast::u * std::fabs(D));
  if (d.decided) return d.value;
  return store(static_cast<ext>(nominal) * static_cast<ext>(factor)).value();
}

// Two values of the numeric rule at once, each one rounding of double away from its float, as
// drawn() and r0_of() decide one: the two tests side by side (decide2 decides both or neither);
// where it does not, alone(0) and alone(1) give them one by one.
template <typename Alone>
NK_FAST_INLINE void decide_pair(fast::Pair D, float* out, Alone alone) {
  const fast::Decisions d = fast::decide2(D, fast::Pair{4 * fast::u * std::fabs(D[0]), 4 * fast::u * std::fabs(D[1])});
  if (d.decided) [[likely]] {
    out[0] = d.first;
    out[1] = d.second;
    return;
  }
  out[0] = alone(0);
  out[1] = alone(1);
}

// The drawn values of two samples at once, each as drawn() gives it (a factor of exactly 1
// gives D = nominal, whose decided rounding is nominal itself).
NK_FAST_INLINE void drawn2(float nominal, const double* factor, float* out) {
  const fast::Pair D{static_cast<double>(nominal) * factor[0], static_cast<double>(nominal) * factor[1]};
  decide_pair(D, out, [&](int k) NK_FAST_LAMBDA { return drawn(nominal, factor[k]); });
}

// R0 = F1 2 pi / Q: the product of two floats is exact in double, the quotient one rounding.
NK_FAST_INLINE float r0_of(float F1, float Q) {
  const double D = static_cast<double>(F1) * static_cast<double>(two_pi.value()) / static_cast<double>(Q);
  const fast::Decision d = fast::decide(D, 4 * fast::u * std::fabs(D));
  if (d.decided) return d.value;
  return store((static_cast<ext>(F1) * two_pi) / static_cast<ext>(Q)).value();
}

// R0 = F1 2 pi / Q with 2 pi the extended value `two_pi_ext` (the matched method's, which is
// not a float): in double, 2 pi is within u of the exact value and there are two roundings, so
// D is within 3 u of the exact quotient, the extended value within 3 * 2^-64 of it; decided as
// the float nearest both when no float boundary lies within 4 u (doubled: 8 u), else the
// extended expression itself.
NK_FAST_INLINE float r0_of_extended_pi(float F1, float Q, ext two_pi_ext) {
  const double D = static_cast<double>(F1) * static_cast<double>(two_pi_ext) / static_cast<double>(Q);
  const fast::Decision d = fast::decide(D, 8 * fast::u * std::fabs(D));
  if (d.decided) return d.value;
  return store(Single(F1) * two_pi_ext / Single(Q)).value();
}

// R0 of two samples' Q at once, each as r0_of gives it (the two quotients in one division of
// pairs, each lane rounded as alone).
NK_FAST_INLINE void r0_of2(float F1, const float* Q, float* out) {
  const double product = static_cast<double>(F1) * static_cast<double>(two_pi.value());
  const fast::Pair D = fast::Pair{product, product} / fast::Pair{static_cast<double>(Q[0]), static_cast<double>(Q[1])};
  decide_pair(D, out, [&](int k) NK_FAST_LAMBDA { return r0_of(F1, Q[k]); });
}

// VSWR at F1 without the complex quotient: input_match forms gamma = (z - R) / (z + R) =
// (a + jb) / (c + jb) (a = re - R, c = re + R, rounded in double alike here) by the complex
// division of the C runtime, scaled Smith's method: with r = d/c (or c/d), x = (a + b r) / den
// and y = (b - a r) / den, den = c + b r. Its den has no cancellation (b r has the sign of c),
// 3 u; its numerators are within 3 u (|a r| + |b|) <= 3 u sqrt(1 + r^2) |a + jb|, and |den| =
// |c| (1 + r^2), so each part lies within 3 u |gamma| + 4 u |gamma| of the exact one, gamma
// within 10.1 u |gamma|, and its hypot within 12.2 u |gamma| (one unit in the last place
// more); its scalings are by powers of two, exact here. Here m' = sqrt((a^2 + b^2) / (c^2 + b^2))
// in double: within 3 u |gamma| (the squares of floats neither underflow nor overflow in
// double). So |m' - m| <= delta = 32 u m' (doubled). VSWR = (1 + m) / (1 - m) takes at most
// three roundings (3.01 u relative) either way, and moves by at most 2 delta / (1 - m' -
// delta)^2 when m does by delta; the sum, doubled, bounds the distance of this double from
// input_match's. Decided only for m' from 2^-480 to 1 - 2^-20 (VSWR below 2^21).
NK_FAST_INLINE fast::Decision vswr_fast(Complex ZO1, float RT) {
  const auto re = static_cast<double>(ZO1.re), b = static_cast<double>(ZO1.im), R = static_cast<double>(RT);
  const double a = re - R, c = re + R;
  const double m = std::sqrt((a * a + b * b) / (c * c + b * b));
  const double V = (1 + m) / (1 - m);
  const double delta = 32 * fast::u * m;
  const double gap = 1 - m - delta;
  const double moved = 2 * delta / (gap * gap);
  fast::Decision d = fast::decide(V, 2 * (moved + 8 * fast::u * (V + moved)));
  d.decided = d.decided && m >= 0x1p-480 && m <= 1.0 - 0x1p-20;
  return d;
}

}  // namespace nk::fast
