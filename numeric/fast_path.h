// A fast path for the numeric rule: an expression over stored values evaluated in double
// together with a bound on its distance from the exact value, and the test that the bound
// decides the stored value.
//
// Why this gives the extended path's bits. Let e be the exact real value of an expression over
// stored (single-precision, hence exact) inputs, E its extended evaluation (what the rule
// stores, rounded: round32(E)) and D its evaluation in double. If |D - e| <= B and
// |E - e| <= B', then e and E both lie in [D - (B + B'), D + (B + B')]. Rounding to single
// (to nearest, ties to even, overflow to infinity) is monotone, so when both ends of that
// interval round to the same float, every value inside does: round32(E) = round32(D). When the
// ends round differently (a midpoint between two floats, or the overflow threshold, lies
// inside), the fast path has decided nothing and the extended path runs.
//
// The bound. D is computed with the same operations in the same order as the extended path,
// except that a quotient is a product with the reciprocal of its divisor (its bound below says
// so); a result that is exact in both, a signed zero included, is then the same value in both
// (the sign of n (1/d) is that of n/d). For
// an expression built from +, - and * on exact inputs, each double result is the exact one with
// at most K factors (1 + d), |d| <= u = 2^-53, on every path from an input, so
//   |D - e| <= gamma(K) * M,   gamma(K) = K u / (1 - K u),
// where M is the same expression evaluated on the absolute values of the inputs with every
// subtraction taken as an addition (carried beside D, in double, as `m`). K is counted at
// compile time from the shape of the expression (the template argument of Real). This model
// holds as long as no product underflows (an underflow adds up to 2^-1075 that is not relative);
// the callers show for each expression that its products stay above 2^-1022 (or are exactly 0),
// and the final squares of a quotient's denominator, the one place where they may not, carry an
// absolute term in their bound (squares_floor). An overflow gives an infinite or undefined value or bound, which
// never decides.
//
// A quotient n/d of two such expressions, with |n - n*| <= eN and |d - d*| <= eD < |d|:
//   |fl(n/d) - n*/d*| <= (eN + |n/d| eD) / (|d| - eD) + u |n/d|.
// A square root of s >= 0 with |s - s*| <= eS < s:  |fl(sqrt s) - sqrt s*| <= eS / sqrt(s) + u sqrt(s).
// atan2 from glibc (2.36 here) is meant to be within 1 ulp; measured against atan2l on 2*10^7
// pairs of floats its largest error was 0.52 ulp. The bound allows 2 ulp, that is 4 u |t| for a
// normal result t; the comparison run (bench/fast_path_check) checks it on 10^9 more.
//
// The extended path's own bound B' is the same analysis with 2^-64 in place of 2^-53 (and
// atan2l's error below 1 ulp of the extended format): about B / 2048. Every bound below is
// doubled before the test, which covers B', the rounding of M and of the bound arithmetic
// itself (each a relative 2^-40 or less of B), with a wide margin.
#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "numeric/rule.h"

namespace nk::fast {

inline constexpr double u = 0x1p-53;

// gamma(K), doubled (see above).
template <int K>
inline constexpr double gamma2 = 2 * (K * u / (1 - K * u));

// The value and its M side by side in one vector of two doubles, so that one vector operation
// does both (the value lane is the same IEEE operation as on a scalar).
using Pair = double __attribute__((vector_size(16)));

#define NK_FAST_INLINE [[gnu::always_inline]] inline
// The same for a lambda, written after its parameters.
#define NK_FAST_LAMBDA __attribute__((always_inline))

// A double value v with |v - exact| <= gamma(K) * m, as {v, m}.
template <int K>
struct Real {
  Pair p;
  double v() const { return p[0]; }
  double m() const { return p[1]; }
};

// A stored value: exact.
// {d, d} with the sign bit of the second lane cleared: one mask in place of a fabs and a shuffle.
using PairBits = std::uint64_t __attribute__((vector_size(16)));
inline constexpr PairBits value_and_magnitude{~std::uint64_t{0}, 0x7fffffffffffffffu};

NK_FAST_INLINE Real<0> exact(float x) {
  const double d = x;
  const PairBits both = std::bit_cast<PairBits>(Pair{d, d});
  return {std::bit_cast<Pair>(both & value_and_magnitude)};
}
inline constexpr Real<0> zero{Pair{0.0, 0.0}};
inline constexpr Real<0> one{Pair{1.0, 1.0}};

template <int A, int B>
inline constexpr int sum_depth = (A > B ? A : B) + 1;

template <int A, int B>
NK_FAST_INLINE Real<sum_depth<A, B>> operator+(Real<A> a, Real<B> b) {
  return {a.p + b.p};
}
// a - b, and m_a + m_b beside it.
template <int A, int B>
NK_FAST_INLINE Real<sum_depth<A, B>> operator-(Real<A> a, Real<B> b) {
  return {a.p + b.p * Pair{-1.0, 1.0}};
}
template <int A, int B>
NK_FAST_INLINE Real<A + B + 1> operator*(Real<A> a, Real<B> b) {
  return {a.p * b.p};
}

// A complex value under evaluation; both parts carry the larger depth.
template <int K>
struct Cplx {
  Real<K> re, im;
};

// A complex value from two parts of any depth.
template <int A, int B>
NK_FAST_INLINE Cplx<(A > B ? A : B)> cplx(Real<A> re, Real<B> im) {  // NOLINT(bugprone-branch-clone): A == B in some instantiations
  return {{re.p}, {im.p}};
}

// Both parts converted by one instruction, then each spread over its two lanes.
NK_FAST_INLINE Cplx<0> exact(Complex z) {
  using Floats = float __attribute__((vector_size(8)));
  const PairBits parts = std::bit_cast<PairBits>(__builtin_convertvector(Floats{z.re, z.im}, Pair));
  const PairBits re = __builtin_shufflevector(parts, parts, 0, 0) & value_and_magnitude;
  const PairBits im = __builtin_shufflevector(parts, parts, 1, 1) & value_and_magnitude;
  return {{std::bit_cast<Pair>(re)}, {std::bit_cast<Pair>(im)}};
}

template <int A, int B>
NK_FAST_INLINE Cplx<sum_depth<A, B>> operator+(Cplx<A> a, Cplx<B> b) {
  return {a.re + b.re, a.im + b.im};
}

// (a + jb)(c + jd) = (ac - bd) + j(ad + bc), as ExtComplex multiplies.
template <int A, int B>
NK_FAST_INLINE Cplx<A + B + 2> operator*(Cplx<A> x, Cplx<B> y) {
  return {x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re};
}

// The outcome of the test for one stored value.
struct Decision {
  float value;
  bool decided;
};

// Decides the stored values of two expressions at once, whose double values are D with
// |D - e| <= T (T already doubled): both ends of [D - T, D + T] must round to one finite float,
// which is then also the rounding of D (the value is taken from D, so that the next expression
// does not wait for the bound). The ends are widened by 2^-52 |D| so that their own rounding in
// double cannot move them inwards. An infinite or undefined D or T gives an undefined or
// infinite end, which never decides.
// T = 0 says that D is the exact value and that the extended path computed it exactly too (an
// exact zero, or a sum that both formats hold exactly): then the rounding of D, ties to even
// included, is the extended path's, even on a midpoint.
struct Decisions {
  float first, second;
  bool decided;  // both
};

NK_FAST_INLINE Decisions decide2(Pair D, Pair T) {
  const Pair absD = Pair{std::fabs(D[0]), std::fabs(D[1])};
  const Pair Tw = T + 0x1p-52 * absD;
  using Floats = float __attribute__((vector_size(8)));
  const Floats lo = __builtin_convertvector(D - Tw, Floats);
  const Floats hi = __builtin_convertvector(D + Tw, Floats);
  const Floats value = __builtin_convertvector(D, Floats);
  const std::uint64_t lo_bits = std::bit_cast<std::uint64_t>(lo);
  const std::uint64_t hi_bits = std::bit_cast<std::uint64_t>(hi);
  // The common case first, both lanes in one word: the ends' bits equal in both, and neither
  // lane infinite or undefined (|x| at least 0x7f800000 carries into the lane's sign bit when
  // 0x00800000 is added; the two lanes cannot carry into one another).
  const auto all_finite = [](std::uint64_t x) {
    return (((x & 0x7fffffff7fffffffu) + 0x0080000000800000u) & 0x8000000080000000u) == 0;
  };
  if (lo_bits == hi_bits && all_finite(lo_bits)) [[likely]]
    return {value[0], value[1], true};
  const std::uint64_t value_bits = std::bit_cast<std::uint64_t>(value);
  const auto finite = [](std::uint64_t x) { return (x & 0x7fffffffu) < 0x7f800000u; };
  const auto lane = [&finite](std::uint64_t l, std::uint64_t h, std::uint64_t v, double t) {
    return (static_cast<std::uint32_t>(l) == static_cast<std::uint32_t>(h) && finite(l)) || (t == 0.0 && finite(v));
  };
  const bool decided =
      lane(lo_bits, hi_bits, value_bits, T[0]) && lane(lo_bits >> 32, hi_bits >> 32, value_bits >> 32, T[1]);
  return {value[0], value[1], decided};
}

NK_FAST_INLINE Decision decide(double D, double T) {
  const Decisions d = decide2(Pair{D, 0.0}, Pair{T, 0.0});
  return {d.first, d.decided};
}

template <int K>
NK_FAST_INLINE Decision decide(Real<K> x) {
  return decide(x.v(), gamma2<K> * x.m());
}

// The quotients n1/d and n2/d of expressions with a common divisor, as n * (1/d): with r = fl(1/d),
// fl(n r) is n/d within two roundings, (1 + u)^2. The divisor's bound eD (with `floor`, an absolute
// term for the underflow of its squares) must leave room: eD |r| <= 1/4, and then
// 1/(|d| - eD) <= |r| (1 + u) (1 + 2 eD |r| (1 + u)) (as 1/(1 - x) <= 1 + 2x for x <= 1/2), so
// and |n/d| <= |q| (1 + 3u), so
//   T = (eN + |q| (1 + 3u) eD) |r| (1 + 2u) (1 + 2.01 eD |r|) + 2.01 u |q|, doubled.
template <int N1, int N2, int D>
NK_FAST_INLINE Decisions decide_quotients(Real<N1> n1, Real<N2> n2, Real<D> d, double floor) {
  const double r = 1.0 / d.v();
  const double ar = std::fabs(r);
  const double eD = gamma2<D> * d.m() + floor;
  const double eDr = eD * ar;
  const double scale = ar * (1 + 2 * u) * (1 + 2.01 * eDr);
  const Pair q = Pair{n1.v(), n2.v()} * r;
  const Pair aq = Pair{std::fabs(q[0]), std::fabs(q[1])};
  const Pair eN = Pair{gamma2<N1> * n1.m(), gamma2<N2> * n2.m()};
  const Pair T = 2 * ((eN + aq * ((1 + 3 * u) * eD)) * scale + (2.01 * u) * aq);
  Decisions out = decide2(q, T);
  out.decided = out.decided && eDr <= 0.25;
  return out;
}

template <int N, int D>
NK_FAST_INLINE Decision decide_quotient(Real<N> n, Real<D> d, double floor) {
  const Decisions two = decide_quotients(n, zero, d, floor);
  return {two.first, two.decided};
}

// A stored complex value from the extended-style division (c + jd) / (a + jb).
struct ComplexDecision {
  Complex value;
  bool decided;
};

// At least the 2 * 2^-1075 that two underflowing squares can lose; a normal double, as
// arithmetic on subnormal operands is slow.
inline constexpr double squares_floor = 0x1p-1020;

template <int N, int D>
NK_FAST_INLINE ComplexDecision decide_division(Cplx<N> numerator, Cplx<D> denominator) {
  const auto a = denominator.re, b = denominator.im;
  const auto c = numerator.re, d = numerator.im;
  const auto q = a * a + b * b;
  const Decisions parts = decide_quotients(a * c + b * d, a * d - b * c, q, squares_floor);
  return {{parts.first, parts.second}, parts.decided};
}

// The error of the double sum x + y, exactly (Knuth's two-sum; no overflow below 2^1000).
NK_FAST_INLINE Pair sum_error(Pair x, Pair y, Pair s) {
  const Pair y_part = s - x;
  return (x - (s - y_part)) + (y - y_part);
}

// The stored sum of two stored complex values. A sum of two floats is often exact in double
// (and then in the extended format too) and then often exactly a midpoint, where a bound would
// never decide: the error of the double sum is found exactly (Knuth's two-sum; no overflow
// below 2^1000), and a zero error gives T = 0.
NK_FAST_INLINE ComplexDecision decide_sum(Complex a, Complex b) {
  const Pair x{a.re, a.im}, y{b.re, b.im};
  const Pair s = x + y;
  const Pair error = sum_error(x, y, s);
  const Pair bound = 4 * u * Pair{std::fabs(x[0]) + std::fabs(y[0]), std::fabs(x[1]) + std::fabs(y[1])};
  const Pair T{error[0] == 0.0 ? 0.0 : bound[0], error[1] == 0.0 ? 0.0 : bound[1]};
  const Decisions d = decide2(s, T);
  return {{d.first, d.second}, d.decided};
}

// The stored value 1 + YG ZO1 (the generator share of FAZA) from stored YG and ZO1, in the
// operations of ExtComplex: {1 + (YG.re ZO1.re - YG.im ZO1.im), 0 + (YG.re ZO1.im + YG.im ZO1.re)}.
// The products of two floats are exact in double (and in the extended format); when the sums are
// exact as well (two-sum errors zero) the value is exact in both formats and T = 0, else the
// bound gamma(4) M holds.
NK_FAST_INLINE ComplexDecision decide_one_plus_product(Complex yg, Complex z) {
  const double yr = yg.re, yi = yg.im, zr = z.re, zi = z.im;
  const Pair p{yr * zr, yr * zi};
  const Pair q{yi * zi, yi * zr};
  const Pair signed_q = q * Pair{-1.0, 1.0};
  const Pair inner = p + signed_q;
  const Pair outer_left{1.0, 0.0};
  const Pair value = outer_left + inner;
  const Pair e1 = sum_error(p, signed_q, inner);
  const Pair e2 = sum_error(outer_left, inner, value);
  const Pair absp{std::fabs(p[0]), std::fabs(p[1])}, absq{std::fabs(q[0]), std::fabs(q[1])};
  const Pair bound = gamma2<4> * (outer_left + absp + absq);
  const Pair T{(e1[0] == 0.0 && e2[0] == 0.0) ? 0.0 : bound[0], (e1[1] == 0.0 && e2[1] == 0.0) ? 0.0 : bound[1]};
  const Decisions d = decide2(value, T);
  return {{d.first, d.second}, d.decided};
}

template <int K>
NK_FAST_INLINE ComplexDecision decide(Cplx<K> z) {
  const Decisions d = decide2(Pair{z.re.v(), z.im.v()}, Pair{gamma2<K> * z.re.m(), gamma2<K> * z.im.m()});
  return {{d.first, d.second}, d.decided};
}

// |z| = sqrt(re^2 + im^2) of a stored z: re^2 + im^2 has depth 2 and M equal to itself
// (squares of floats never underflow in double), so |S - s| <= gamma(2) S and
// |r - |z|| <= gamma(2) sqrt(S) + u r <= 3.0001 u r; doubled, 7 u r.
NK_FAST_INLINE Decision decide_modulus(Complex z) {
  const double re = z.re, im = z.im;
  const double r = std::sqrt(re * re + im * im);
  return decide(r, 7 * u * r);
}

// True when |x| is 0 or at least 2^-64: the guard of expressions whose products are shown
// not to underflow only for inputs in that range.
NK_FAST_INLINE bool above_guard(float x) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x) & 0x7fffffffu;
  return bits - 1u >= 0x1f800000u - 1u;
}

// above_guard of four values at once, their bits in the lanes: true when every one passes.
using FourBits = std::uint32_t __attribute__((vector_size(16)));
NK_FAST_INLINE bool above_guard4(FourBits bits) {
  const FourBits magnitude = bits & 0x7fffffffu;
  const FourBits below = magnitude - 1u < 0x1f800000u - 1u;  // all ones in a lane that fails
  const auto halves = std::bit_cast<PairBits>(below);
  return (halves[0] | halves[1]) == 0;
}

}  // namespace nk::fast
