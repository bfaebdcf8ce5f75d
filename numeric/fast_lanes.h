// The fast path of numeric/fast_path.h for N independent evaluations side by side: lane i of
// every vector belongs to evaluation i. The values are the expressions of fast_path.h, operation
// for operation, and their bounds follow its reasoning (which is there); what differs: a value
// and its M are two vectors of N doubles instead of the two lanes of one pair, the M of a
// product of stored values is not carried (Product), a product and the sum it enters are one
// fused operation where the instruction set has it (mul_add, inside the same bounds), the bound
// of a quotient is computed in a form of its own (quotients below, never smaller), and each test
// gives a mask of the lanes it decided instead of one flag. Lanes never meet: no operation mixes
// two of them, so a lane's values are those of the one-evaluation path (to the last bits of the
// doubles where fused; the stored values are the extended path's in every build, or the lane
// falls back).
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__AVX__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "numeric/fast_path.h"

// Every function here is inlined into its caller, so passing vectors wider than the baseline
// instruction set never meets a calling convention; so is every builtin used (std::bit_cast,
// an ordinary function, would be called with such a vector when not inlined, across code
// built for two instruction sets).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace nk::fast::lanes {

// The vector types of N lanes. (A typedef in a class template: an alias template would drop
// the vector attribute in GCC.)
template <int N>
struct V {
  typedef double Doubles __attribute__((vector_size(8 * N)));
  typedef float Floats __attribute__((vector_size(4 * N)));
  typedef std::int32_t Mask __attribute__((vector_size(4 * N)));  // -1 in a lane that holds, else 0
  typedef std::uint32_t Bits __attribute__((vector_size(4 * N)));
  typedef std::uint64_t Wide __attribute__((vector_size(8 * N)));
  typedef std::int64_t WideMask __attribute__((vector_size(8 * N)));
};

template <int N>
using Doubles = typename V<N>::Doubles;
template <int N>
using Floats = typename V<N>::Floats;
template <int N>
using Mask = typename V<N>::Mask;

template <int N>
NK_FAST_INLINE Doubles<N> magnitude(Doubles<N> x) {
  using Wide = typename V<N>::Wide;
  return __builtin_bit_cast(Doubles<N>, __builtin_bit_cast(Wide, x) & 0x7fffffffffffffffu);
}

template <int N>
NK_FAST_INLINE Doubles<N> splat(double x) {
  return Doubles<N>{} + x;
}

// The lanes' floats as doubles (exact). GCC takes the conversion of four floats in halves even
// where one instruction does it; with 256-bit vectors that instruction is named.
template <int N>
NK_FAST_INLINE Doubles<N> widen(Floats<N> x) {
#if defined(__AVX__)
  if constexpr (N == 4) return __builtin_bit_cast(Doubles<4>, _mm256_cvtps_pd(__builtin_bit_cast(__m128, x)));
#endif
  return __builtin_convertvector(x, Doubles<N>);
}

// A value v of each lane with |v - exact| <= gamma(K) m.
template <int K, int N>
struct Real {
  Doubles<N> v, m;
};

// A product of stored values (K roundings) in each lane. Its M, the same product of the
// magnitudes rounded the same way, is |v| exactly (rounding to nearest is symmetric:
// fl(|a| |b|) = |fl(a b)|), so it is not carried: taken as |v| where a sum or a product with
// a Real needs it, it has the bits the M of a Real would have had.
template <int K, int N>
struct Product {
  Doubles<N> v;
};

template <int K, int N>
NK_FAST_INLINE Real<K, N> as_real(Real<K, N> x) {
  return x;
}
template <int K, int N>
NK_FAST_INLINE Real<K, N> as_real(Product<K, N> x) {
  return {x.v, magnitude<N>(x.v)};
}

template <typename T>
inline constexpr int depth_of = 0;
template <int K, int N>
inline constexpr int depth_of<Real<K, N>> = K;
template <typename T>
inline constexpr int lanes_of = sizeof(T) / sizeof(double);

template <typename T>
inline constexpr bool is_product = false;
template <int K, int N>
inline constexpr bool is_product<Product<K, N>> = true;

// Stored values: exact.
template <int N>
NK_FAST_INLINE Product<0, N> exact(Floats<N> x) {
  return {widen<N>(x)};
}
template <int N>
NK_FAST_INLINE Real<0, N> constant(double x) {
  return {splat<N>(x), splat<N>(x < 0 ? -x : x)};
}

template <int A, int B, int N>
NK_FAST_INLINE Real<sum_depth<A, B>, N> operator+(Real<A, N> a, Real<B, N> b) {
  return {a.v + b.v, a.m + b.m};
}
template <int A, int B, int N>
NK_FAST_INLINE Real<sum_depth<A, B>, N> operator-(Real<A, N> a, Real<B, N> b) {
  return {a.v - b.v, a.m + b.m};
}
// A sum with a product on either side: the product's M taken as its magnitude.
template <typename X, typename Y>
requires(is_product<X> || is_product<Y>) NK_FAST_INLINE auto operator+(X a, Y b) { return as_real(a) + as_real(b); }
template <typename X, typename Y>
requires(is_product<X> || is_product<Y>) NK_FAST_INLINE auto operator-(X a, Y b) { return as_real(a) - as_real(b); }
template <int A, int B, int N>
NK_FAST_INLINE Real<A + B + 1, N> operator*(Real<A, N> a, Real<B, N> b) {
  return {a.v * b.v, a.m * b.m};
}
template <int A, int B, int N>
NK_FAST_INLINE Product<A + B + 1, N> operator*(Product<A, N> a, Product<B, N> b) {
  return {a.v * b.v};
}
template <int A, int B, int N>
NK_FAST_INLINE Real<A + B + 1, N> operator*(Real<A, N> a, Product<B, N> b) {
  return {a.v * b.v, a.m * magnitude<N>(b.v)};
}
template <int A, int B, int N>
NK_FAST_INLINE Real<A + B + 1, N> operator*(Product<A, N> a, Real<B, N> b) {
  return {a.v * b.v, magnitude<N>(a.v) * b.m};
}

// The constant +0 as a factor. Its product with a finite x is the zero of x's sign, exactly
// (and so in the extended path too), with M = 0, written as a sign instead of a product. A
// non-finite x has a non-finite M, which reaches the divisor of the same division (x is a part
// of it) and leaves its room test undecided, so that lane's value is never used.
template <int N>
struct Zero {};
template <int K, int N>
struct SignedZero {
  Doubles<N> v;
};
template <int N>
NK_FAST_INLINE Doubles<N> sign_of(Doubles<N> x) {
  using Wide = typename V<N>::Wide;
  return __builtin_bit_cast(Doubles<N>, __builtin_bit_cast(Wide, x) & 0x8000000000000000u);
}
template <int K, int N>
NK_FAST_INLINE SignedZero<K + 1, N> operator*(Real<K, N> x, Zero<N>) {
  return {sign_of<N>(x.v)};
}
template <int K, int N>
NK_FAST_INLINE SignedZero<K + 1, N> operator*(Product<K, N> x, Zero<N>) {
  return {sign_of<N>(x.v)};
}
// z + y and y - z: the IEEE sums of the same values; the M of y alone.
template <int A, typename Y>
NK_FAST_INLINE auto operator+(SignedZero<A, lanes_of<decltype(Y{}.v)>> z, Y y) {
  const auto x = as_real(y);
  constexpr int K = depth_of<decltype(as_real(y))>;
  return Real<sum_depth<A, K>, lanes_of<decltype(Y{}.v)>>{z.v + x.v, x.m};
}
template <int A, typename Y>
NK_FAST_INLINE auto operator-(Y y, SignedZero<A, lanes_of<decltype(Y{}.v)>> z) {
  const auto x = as_real(y);
  constexpr int K = depth_of<decltype(as_real(y))>;
  return Real<sum_depth<A, K>, lanes_of<decltype(Y{}.v)>>{x.v - z.v, x.m};
}

// x y + z and x y - z. Where the instruction set has fused multiply-add (the build for
// processors with 256-bit vectors), with one rounding: fl(x y + z) = (x y + z)(1 + d), one factor
// on each path where the two operations put two on the product's, so the depth of the unfused
// operations and the M formed the same way stay bounds of the fused result (the M's own rounding,
// one in place of two, is covered as before). A zero result is a zero of the same sign either way
// when x y is exact (a fused sum is the exact sum rounded, as the unfused one is when x y needs no
// rounding); where M is 0, x y and z are exact zeros. Elsewhere the two operations in that order,
// as an unfused expression would do them.
template <int N>
NK_FAST_INLINE Doubles<N> mul_add(Doubles<N> x, Doubles<N> y, Doubles<N> z) {
#if defined(__FMA__)
  if constexpr (N == 4)
    return __builtin_bit_cast(Doubles<4>,
                              _mm256_fmadd_pd(__builtin_bit_cast(__m256d, x), __builtin_bit_cast(__m256d, y),
                                              __builtin_bit_cast(__m256d, z)));
#endif
  return x * y + z;
}
template <int N>
NK_FAST_INLINE Doubles<N> mul_sub(Doubles<N> x, Doubles<N> y, Doubles<N> z) {
#if defined(__FMA__)
  if constexpr (N == 4)
    return __builtin_bit_cast(Doubles<4>,
                              _mm256_fmsub_pd(__builtin_bit_cast(__m256d, x), __builtin_bit_cast(__m256d, y),
                                              __builtin_bit_cast(__m256d, z)));
#endif
  return x * y - z;
}

template <typename T>
inline constexpr bool is_real = false;
template <int K, int N>
inline constexpr bool is_real<Real<K, N>> = true;

// x y + z and x y - z as Reals, fused where x or y is a Real (then the product's M is a product
// too, and both the value and M are one fused operation each); a product of two stored-value
// products, or a signed zero on either side, takes the operators above.
template <typename X, typename Y>
inline constexpr bool fusable = (is_real<X> || is_real<Y>)&&(is_real<X> || is_product<X>)&&(is_real<Y> ||
                                                                                            is_product<Y>);

template <bool Minus, typename X, typename Y, typename Z>
NK_FAST_INLINE auto product_and(X x, Y y, Z z) {
  if constexpr (fusable<X, Y> && (is_real<Z> || is_product<Z>)) {
    const auto a = as_real(x);
    const auto b = as_real(y);
    const auto c = as_real(z);
    constexpr int N = lanes_of<decltype(a.v)>;
    constexpr int K = sum_depth<depth_of<decltype(a)> + depth_of<decltype(b)> + 1, depth_of<decltype(c)>>;
    if constexpr (Minus)
      return Real<K, N>{mul_sub<N>(a.v, b.v, c.v), mul_add<N>(a.m, b.m, c.m)};
    else
      return Real<K, N>{mul_add<N>(a.v, b.v, c.v), mul_add<N>(a.m, b.m, c.m)};
  } else if constexpr (Minus) {
    return x * y - z;
  } else {
    return x * y + z;
  }
}
template <typename X, typename Y, typename Z>
NK_FAST_INLINE auto product_plus(X x, Y y, Z z) {
  return product_and<false>(x, y, z);
}
template <typename X, typename Y, typename Z>
NK_FAST_INLINE auto product_minus(X x, Y y, Z z) {
  return product_and<true>(x, y, z);
}

// A complex value under evaluation, each part a Real or a Product of its own depth.
template <typename Re, typename Im>
struct Parts {
  Re re;
  Im im;
};
template <typename Re, typename Im>
NK_FAST_INLINE Parts<Re, Im> parts(Re re, Im im) {
  return {re, im};
}

// Both parts Real of one depth, the larger.
template <int K, int N>
using Cplx = Parts<Real<K, N>, Real<K, N>>;

template <typename Re, typename Im>
NK_FAST_INLINE auto cplx(Re re, Im im) {
  const auto r = as_real(re);
  const auto i = as_real(im);
  using Part = decltype(r.v);
  constexpr int R = depth_of<decltype(as_real(re))>, I = depth_of<decltype(as_real(im))>;
  constexpr int K = R > I ? R : I;
  return Parts<Real<K, lanes_of<Part>>, Real<K, lanes_of<Part>>>{{r.v, r.m}, {i.v, i.m}};
}

// Stored complex values, their parts in two vectors.
template <int N>
struct StoredComplex {
  Floats<N> re, im;
};

template <int N>
NK_FAST_INLINE Parts<Product<0, N>, Product<0, N>> exact(StoredComplex<N> z) {
  return {exact<N>(z.re), exact<N>(z.im)};
}

template <typename A, typename B, typename C, typename D>
NK_FAST_INLINE auto operator+(Parts<A, B> x, Parts<C, D> y) {
  return parts(x.re + y.re, x.im + y.im);
}

// (a + jb)(c + jd) = (ac - bd) + j(ad + bc), as ExtComplex multiplies.
template <typename A, typename B, typename C, typename D>
NK_FAST_INLINE auto operator*(Parts<A, B> x, Parts<C, D> y) {
  return parts(product_minus(x.re, y.re, x.im * y.im), product_plus(x.re, y.im, x.im * y.re));
}

// True in a lane whose float is finite.
template <int N>
NK_FAST_INLINE Mask<N> finite(Floats<N> x) {
  using Bits = typename V<N>::Bits;
  return (__builtin_bit_cast(Bits, x) & 0x7fffffffu) < 0x7f800000u;
}

// The stored values of one expression in every lane and the lanes where the bound T (already
// doubled) decides them: decide2 of fast_path.h, lane by lane.
template <int N>
struct Decided {
  Floats<N> value;
  Mask<N> decided;
};

// True in the lanes where both ends of [D - Tw, D + Tw] round to one finite float.
template <int N>
NK_FAST_INLINE Mask<N> ends_agree(Doubles<N> D, Doubles<N> Tw) {
  using Bits = typename V<N>::Bits;
  const Floats<N> lo = __builtin_convertvector(D - Tw, Floats<N>);
  const Floats<N> hi = __builtin_convertvector(D + Tw, Floats<N>);
  return (__builtin_bit_cast(Bits, lo) == __builtin_bit_cast(Bits, hi)) & finite<N>(lo);
}

// The test with the bound already widened: the ends D - Tw and D + Tw.
template <int N>
NK_FAST_INLINE Decided<N> decide_ends(Doubles<N> D, Doubles<N> Tw) {
  return {__builtin_convertvector(D, Floats<N>), ends_agree<N>(D, Tw)};
}

// The test of decide2 with the ends widened by 2^-52 |D| as there. Only the ends are tested: the
// case T = 0 with the ends apart, which decide2 takes as well, does not arise from the quotients
// and moduli below: their T is 0 only where the value is 0 (or so small that both ends round to
// a zero of its sign), and then the ends agree.
template <int N>
NK_FAST_INLINE Decided<N> decide(Doubles<N> D, Doubles<N> T) {
  return decide_ends<N>(D, T + 0x1p-52 * magnitude<N>(D));
}

template <int N>
struct DecidedComplex {
  StoredComplex<N> value;
  Mask<N> decided;
};

// The quotients n1/d and n2/d as n * (1/d): decide_quotients of fast_path.h, whose bound
//   T = 2 ((eN + |q| (1 + 3u) eD) scale + 2.01 u |q|),  eN = gamma(N) M_n,
//   scale = |r| (1 + 2u) (1 + 2.01 eD |r|),
// widened by 2^-52 |q| for the rounding of the ends, is computed here from a smaller room:
// eD |r| <= 2^-20 in place of 1/4 (a divisor known no better than that leaves its quotients
// uncertain by far more than a float's unit, so no lane that could decide is lost). Then
// 1 + 2.01 eD |r| <= 1 + 2^-18 =: k, scale <= |r| (1 + 2u) k, and T (widened) is at most
//   M_n (|r| a) + |q| (eD |r| b + c),
//   a = 2 gamma(max(N1, N2)) (1 + 2u) k,  b = 2 (1 + 3u)(1 + 2u) k,  c = 4.02 u + 2^-52,
// where eD |r| (the room's own test) and |r| a serve both quotients (one a for both: the
// larger depth's, as gamma grows with the depth). The rounding of these few operations is a
// relative change of a few u, which the doubling covers many times over.
//
// The values come first and the test later (settle): the test waits for 1/d like the values do,
// but nothing waits for the test, so a caller may place it where the processor has time for it.
template <int N>
struct PendingQuotients {
  Doubles<N> q1, q2, T1, T2;  // the quotients and their bounds (widened)
};
template <int N>
struct Quotients {
  StoredComplex<N> value;
  PendingQuotients<N> pending;
};

// The divisor's bound enters as e = M_d + floor / g, g = gamma(D) doubled, so that
// eD |r| = e |r| g: one product fewer, the same quantity rounded in another order.
template <int N1, int N2, int D, int N>
NK_FAST_INLINE Quotients<N> quotients(Real<N1, N> n1, Real<N2, N> n2, Real<D, N> d, double floor) {
  using Wide = typename V<N>::Wide;
  constexpr double k = 1 + 0x1p-18;
  constexpr double a = 2 * gamma2<std::max(N1, N2)> * (1 + 2 * u) * k;
  constexpr double b = 2 * (1 + 3 * u) * (1 + 2 * u) * k * gamma2<D>, c = 4.02 * u + 0x1p-52;
  const Doubles<N> e = d.m + floor / gamma2<D>;
  const Doubles<N> r = 1.0 / d.v;
  const Doubles<N> q1 = n1.v * r, q2 = n2.v * r;
  const StoredComplex<N> value{__builtin_convertvector(q1, Floats<N>), __builtin_convertvector(q2, Floats<N>)};
  const Doubles<N> ar = magnitude<N>(r);
  const Doubles<N> er = e * ar;  // eD |r| / g
  const Doubles<N> ra = ar * a;  // |r| a
  // Without room the relative part is undefined: the compare's all-ones lane, read as a double,
  // is a NaN, and adding it (in place of choosing between two vectors) makes the relative part
  // and so each bound a NaN, which decides nothing; a lane with room adds +0 to a positive value,
  // exactly. An undefined er fails the compare but gives an undefined relative part itself.
  const Doubles<N> no_room = __builtin_bit_cast(Doubles<N>, __builtin_bit_cast(Wide, er > 0x1p-20 / gamma2<D>));
  const Doubles<N> relative = mul_add<N>(er, splat<N>(b), splat<N>(c)) + no_room;
  const Doubles<N> T1 = mul_add<N>(n1.m, ra, magnitude<N>(q1) * relative);
  const Doubles<N> T2 = mul_add<N>(n2.m, ra, magnitude<N>(q2) * relative);
  return {value, {q1, q2, T1, T2}};
}

// The lanes where the bound decides both quotients.
template <int N>
NK_FAST_INLINE Mask<N> settle(const PendingQuotients<N>& p) {
  return ends_agree<N>(p.q1, p.T1) & ends_agree<N>(p.q2, p.T2);
}

// The tests of many quotients gathered, the finiteness of their ends tested once: ends_agree
// of each is "the ends' bits equal, and the low end finite" (then so is the high end); the first
// part is gathered lane by lane with "and", the second as the largest magnitude of the low ends'
// bits (a float's magnitude bits order as its magnitude does, and every finite float lies below
// the bits of infinity, every infinite or undefined one at or above them).
template <int N>
struct Settled {
  Mask<N> same = Mask<N>{} - 1;  // all ones: no test yet
  Mask<N> largest{};             // of the low ends' magnitude bits
};
template <int N>
NK_FAST_INLINE void gather_ends(Settled<N>& s, Doubles<N> D, Doubles<N> Tw) {
  const Floats<N> lo = __builtin_convertvector(D - Tw, Floats<N>);
  const Floats<N> hi = __builtin_convertvector(D + Tw, Floats<N>);
  const Mask<N> lo_bits = __builtin_bit_cast(Mask<N>, lo), hi_bits = __builtin_bit_cast(Mask<N>, hi);
  s.same &= lo_bits == hi_bits;
  const Mask<N> magnitude = lo_bits & 0x7fffffff;  // as a signed number, 0 to 2^31 - 1
  s.largest = magnitude > s.largest ? magnitude : s.largest;
}
template <int N>
NK_FAST_INLINE void gather(Settled<N>& s, const PendingQuotients<N>& p) {
  gather_ends<N>(s, p.q1, p.T1);
  gather_ends<N>(s, p.q2, p.T2);
}
// A stored value gathered with them: finite in the lanes where its magnitude bits lie below
// those of infinity, the same test as for the low ends.
template <int N>
NK_FAST_INLINE void gather_finite(Settled<N>& s, Floats<N> x) {
  const Mask<N> magnitude = __builtin_bit_cast(Mask<N>, x) & 0x7fffffff;
  s.largest = magnitude > s.largest ? magnitude : s.largest;
}
// The lanes where every gathered test decides.
template <int N>
NK_FAST_INLINE Mask<N> all_settled(const Settled<N>& s) {
  return s.same & (s.largest < 0x7f800000);
}

// (c + jd) / (a + jb): decide_division of fast_path.h, its test pending.
template <typename A, typename B, typename C, typename D>
NK_FAST_INLINE auto division(Parts<C, D> numerator, Parts<A, B> denominator) {
  const auto a = denominator.re;
  const auto b = denominator.im;
  const auto c = numerator.re;
  const auto d = numerator.im;
  const auto q = as_real(product_plus(a, a, b * b));
  return quotients(as_real(product_plus(a, c, b * d)), as_real(product_minus(a, d, b * c)), q, squares_floor);
}

// The correctly rounded square root of every lane.
template <int N>
NK_FAST_INLINE Doubles<N> square_root(Doubles<N> s) {
#if defined(__AVX__)
  if constexpr (N == 4) return __builtin_bit_cast(Doubles<4>, _mm256_sqrt_pd(__builtin_bit_cast(__m256d, s)));
#endif
#if defined(__SSE2__)
  static_assert(N % 2 == 0);
  Doubles<N> r;
  for (int i = 0; i < N; i += 2) {
    const __m128d half = _mm_sqrt_pd(__m128d{s[i], s[i + 1]});
    r[i] = half[0], r[i + 1] = half[1];
  }
  return r;
#else
  Doubles<N> r;
  for (int i = 0; i < N; ++i) r[i] = std::sqrt(s[i]);
  return r;
#endif
}

// |z| of stored values: decide_modulus of fast_path.h.
template <int N>
NK_FAST_INLINE Decided<N> decide_modulus(StoredComplex<N> z) {
  const Doubles<N> re = widen<N>(z.re);
  const Doubles<N> im = widen<N>(z.im);
  const Doubles<N> s = mul_add<N>(re, re, im * im);
  const Doubles<N> r = square_root<N>(s);
  return decide<N>(r, 7 * u * r);
}

// True in a lane whose |x| is 0 or at least 2^-64: above_guard of fast_path.h.
template <int N>
NK_FAST_INLINE Mask<N> above_guard(Floats<N> x) {
  using Bits = typename V<N>::Bits;
  const Bits magnitude = __builtin_bit_cast(Bits, x) & 0x7fffffffu;
  return magnitude - 1u >= 0x1f800000u - 1u;
}

// Four vectors of four floats, rows to columns: out[i] = {a[i], b[i], c[i], d[i]}.
NK_FAST_INLINE void transpose4(const Floats<4> (&in)[4], Floats<4> (&out)[4]) {
  const Floats<4> t0 = __builtin_shufflevector(in[0], in[1], 0, 4, 1, 5);
  const Floats<4> t1 = __builtin_shufflevector(in[0], in[1], 2, 6, 3, 7);
  const Floats<4> t2 = __builtin_shufflevector(in[2], in[3], 0, 4, 1, 5);
  const Floats<4> t3 = __builtin_shufflevector(in[2], in[3], 2, 6, 3, 7);
  out[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  out[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  out[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  out[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

}  // namespace nk::fast::lanes

#pragma GCC diagnostic pop
