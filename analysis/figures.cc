#include "analysis/figures.h"

#include <cmath>
#include <cstdint>

#include "synthesis/fast_angle.h"
#include "synthesis/fast_path.h"

namespace nk {
namespace figure_paths {

float efficiency_extended(const LadderResult& r, float rh) {
  const Single RH = rh;
  const ExtComplex Z2 = r.Z2, Z4 = r.Z4, Z6 = r.Z6, ZA3 = r.ZA3, ZA5 = r.ZA5;
  const ext numerator = (ZA3.re * ZA5.re) * RH;
  const ext denominator = ((RH + Z6.re) * (Z2.re + ZA3.re)) * (Z4.re + ZA5.re);
  return store(numerator / denominator).value();
}

// The same quotient in double (synthesis/fast_path.h). Its inputs are stored values, 0 or of
// magnitude at least 2^-149: the sums are 0 or at least 2^-149 and the products at least 2^-447,
// so none underflows.
bool efficiency_fast(const LadderResult& r, float rh, float& out) {
  using fast::exact;
  const auto RH = exact(rh);
  const auto numerator = (exact(r.ZA3.re) * exact(r.ZA5.re)) * RH;
  const auto denominator =
      ((RH + exact(r.Z6.re)) * (exact(r.Z2.re) + exact(r.ZA3.re))) * (exact(r.Z4.re) + exact(r.ZA5.re));
  const fast::Decision d = fast::decide_quotient(numerator, denominator, 0.0);
  out = d.value;
  return d.decided;
}

float phase_extended(const LadderResult& r, float rh, Complex YG) {
  const Single RH = rh;
  const Complex generator_share = store(ExtComplex{1.0L, 0.0L} + YG * r.ZO1);
  const Complex arm2 = store(r.Z2 + r.ZA3);
  const Complex arm4 = store(r.Z4 + r.ZA5);
  const Complex arm6 = store(ExtComplex{RH, 0.0L} + r.Z6);
  ext sum = angle(r.ZO1);
  sum += angle(r.ZA3);
  sum += angle(r.ZA5);
  sum -= angle(generator_share);
  sum -= angle(arm2);
  sum -= angle(arm4);
  sum -= angle(arm6);
  return store(sum).value();
}

namespace {

using fast::Bits8;
using fast::Doubles8;
using fast::Floats8;
using Words8 = std::uint32_t __attribute__((vector_size(32)));

// The four factors of FAZA, decided side by side: eight lanes {generator share re, im, arm 2 re,
// im, arm 4 re, im, arm 6 re, im}, each O + (A1 B1 + A2 B2) in the operations of ExtComplex:
//   generator share: 1 + (YG.re ZO1.re + (-YG.im) ZO1.im),  0 + (YG.re ZO1.im + YG.im ZO1.re)
//   arms:            -0 + (Z.re 1 + ZA.re 1) and so on; RH + Z6 as (RH + Z6.re, 0 + Z6.im)
// (adding -0 changes no value, -0 included, so an arm lane is the one sum of its two parts; a
// difference x - y is x + (-y) in IEEE arithmetic). The products of two floats are exact in double
// and in the extended format. With inner = fl(A1 B1 + A2 B2) and D = fl(O + inner),
//   |D - exact| <= u |inner| (1 + u) + u |O + inner| <= 2.0001 u (|O| + |A1 B1| + |A2 B2|) = B,
// and the extended path's B' is the same with 2^-64: T = gamma2<4> (|O| + |A1 B1| + |A2 B2|) is
// above 2 (B + B'). When both additions are exact (Knuth's two-sum finds their errors exactly;
// no overflow, the products being below 2^256), D is the exact value in both formats and T = 0.
// The decision is synthesis/fast_path.h's decide2 on eight lanes.
NK_FAST_INLINE bool factors8(const LadderResult& r, float rh, Complex yg, Floats8& value) {
  const Floats8 a1{yg.re, yg.re, r.Z2.re, r.Z2.im, r.Z4.re, r.Z4.im, rh, 0.0f};
  const Floats8 b1{r.ZO1.re, r.ZO1.im, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  const Floats8 a2{-yg.im, yg.im, r.ZA3.re, r.ZA3.im, r.ZA5.re, r.ZA5.im, r.Z6.re, r.Z6.im};
  const Floats8 b2{r.ZO1.im, r.ZO1.re, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  const Doubles8 O{1.0, 0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0};
  const Doubles8 p = __builtin_convertvector(a1, Doubles8) * __builtin_convertvector(b1, Doubles8);
  const Doubles8 q = __builtin_convertvector(a2, Doubles8) * __builtin_convertvector(b2, Doubles8);
  const Doubles8 inner = p + q;
  const Doubles8 D = O + inner;
  const Doubles8 q_part = inner - p;
  const Doubles8 e1 = (p - (inner - q_part)) + (q - q_part);
  const Doubles8 inner_part = D - O;
  const Doubles8 e2 = (O - (D - inner_part)) + (inner - inner_part);
  constexpr std::uint64_t magnitude = 0x7fffffffffffffffu;
#define NK_BITS(v) __builtin_bit_cast(Bits8, v)
  const Doubles8 aO = __builtin_bit_cast(Doubles8, NK_BITS(O) & magnitude);
  const Doubles8 ap = __builtin_bit_cast(Doubles8, NK_BITS(p) & magnitude);
  const Doubles8 aq = __builtin_bit_cast(Doubles8, NK_BITS(q) & magnitude);
  const Doubles8 aD = __builtin_bit_cast(Doubles8, NK_BITS(D) & magnitude);
  // All ones in a lane where an error is not zero: x | -x has its top bit set just for x != 0
  // (64-bit integer operations that every target has; a comparison this wide would be split).
  const Bits8 errors = (NK_BITS(e1) | NK_BITS(e2)) & magnitude;
  const Bits8 inexact = Bits8{} - ((errors | (Bits8{} - errors)) >> 63);
  const Doubles8 T = __builtin_bit_cast(Doubles8, NK_BITS(fast::gamma2<4> * (aO + ap + aq)) & inexact);

  // An inexact lane's ends are D -+ (T + 2^-52 |D|), widened so that their own rounding in
  // double cannot move them inwards (as in decide2); an exact lane's ends are D itself, which
  // decides when it rounds to a finite float (decide2's rule for T = 0, ties to even included).
  const Doubles8 Tw = T + 0x1p-52 * aD;
  const Bits8 exact = ~inexact;
  const Doubles8 lo_end = __builtin_bit_cast(Doubles8, (NK_BITS(D - Tw) & inexact) | (NK_BITS(D) & exact));
  const Doubles8 hi_end = __builtin_bit_cast(Doubles8, (NK_BITS(D + Tw) & inexact) | (NK_BITS(D) & exact));
#undef NK_BITS
  const Words8 lo = __builtin_bit_cast(Words8, __builtin_convertvector(lo_end, Floats8));
  const Words8 hi = __builtin_bit_cast(Words8, __builtin_convertvector(hi_end, Floats8));
  value = __builtin_convertvector(D, Floats8);
  // Every lane at once: the ends' bits equal, and no end infinite or undefined (|x| at least
  // 0x7f800000 carries into the sign bit when 0x00800000 is added).
  const Words8 fails = (lo ^ hi) | (((lo & 0x7fffffffu) + 0x00800000u) & 0x80000000u);
  using Longs4 = std::uint64_t __attribute__((vector_size(32)));
  const Longs4 folded = __builtin_bit_cast(Longs4, fails);
  return (folded[0] | folded[1] | folded[2] | folded[3]) == 0;
}

// The same in double. The four factors are stored values, decided side by side (factors8). The
// seven angles are of stored values, computed side by side, each R_k within E_k of the exact
// angle and at most A_k in magnitude (synthesis/fast_angle.h; an eighth lane holds the angle of
// 1, exactly 0 with E = A = 0). The six additions and subtractions, in the extended path's
// order, each add at most u times the magnitude of a partial sum, at most (1 + 6u) sum A_k:
// |sum - exact| <= sum E_k + 6.0001 u sum A_k = B. The extended path's own error B' is at most 1 ulp of atan2l per
// angle and 2^-64 per addition, below 8 * 2^-64 A, far below B: the test takes 2 B, with a factor 1 + 2^-40 for the
// rounding of the bound's own arithmetic.
NK_FAST_INLINE bool phase_fast_inline(const LadderResult& r, float rh, Complex yg, float& out) {
  Floats8 factors;
  if (!factors8(r, rh, yg, factors)) {
    out = 0.0f;
    return false;
  }
  // The angles' lanes: ZO1, ZA3, ZA5, the generator share, arms 2, 4 and 6, and 1.
  const Floats8 given{r.ZO1.re, r.ZO1.im, r.ZA3.re, r.ZA3.im, r.ZA5.re, r.ZA5.im, 1.0f, 0.0f};
  const Floats8 im = __builtin_shufflevector(given, factors, 1, 3, 5, 9, 11, 13, 15, 7);
  const Floats8 re = __builtin_shufflevector(given, factors, 0, 2, 4, 8, 10, 12, 14, 6);
  fast::Angles8 t;
  fast::angles8(im, re, t);
  double sum = t.angle[0];
  sum += t.angle[1];
  sum += t.angle[2];
  sum -= t.angle[3];
  sum -= t.angle[4];
  sum -= t.angle[5];
  sum -= t.angle[6];
  // sum E_k + 6.0001 u sum |R_k| <= u sum (2.0001 |K| + 6.001 |S| + 6.0001 (|K| + 1.0005 |S|)).
  const Doubles8 terms = (8.0003 * fast::u) * t.K_size + (12.0041 * fast::u) * t.S_size;
  using Doubles4 = double __attribute__((vector_size(32)));
  const Doubles4 four =
      __builtin_shufflevector(terms, terms, 0, 1, 2, 3) + __builtin_shufflevector(terms, terms, 4, 5, 6, 7);
  const fast::Pair two = __builtin_shufflevector(four, four, 0, 1) + __builtin_shufflevector(four, four, 2, 3);
  const fast::Decision d = fast::decide(sum, 2 * (two[0] + two[1]) * (1 + 0x1p-40));
  out = d.value;
  return d.decided;
}

}  // namespace

bool phase_fast(const LadderResult& r, float rh, Complex yg, float& out) { return phase_fast_inline(r, rh, yg, out); }

}  // namespace figure_paths

float efficiency(const LadderResult& r, float RH) {
  float KPD = 0.0f;
  if (figure_paths::efficiency_fast(r, RH, KPD)) return KPD;
  return figure_paths::efficiency_extended(r, RH);
}

float phase(const LadderResult& r, float RH, Complex YG) {
  float FAZA = 0.0f;
  if (figure_paths::phase_fast(r, RH, YG, FAZA)) return FAZA;
  return figure_paths::phase_extended(r, RH, YG);
}

void phases(std::span<const LadderResult> rows, float RH, Complex YG, std::span<float> FAZA) {
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (!figure_paths::phase_fast_inline(rows[k], RH, YG, FAZA[k]))
      FAZA[k] = figure_paths::phase_extended(rows[k], RH, YG);
  }
}

}  // namespace nk
