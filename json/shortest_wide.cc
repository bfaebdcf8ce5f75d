// The floats' shortest decimals four at a time, built for processors with 256-bit vectors (this
// file alone is compiled with them; json/shortest.cc chooses it at run time). Each float is one
// 64-bit lane, and the lanes take the steps of to_decimal_fast in json/shortest.cc side by side,
// every branch of it computed in all lanes and the results chosen by masks: the 64 x 32-bit
// products from two 32 x 32 -> 64-bit ones, 10^k and its exponents from tables by the float's
// biased exponent. The floats that the fast steps do not cover (a power of two other than 1 to
// 2^23, below 2^-146) are done by the scalar routine.
#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "json/shortest_table.h"

#if defined(__GNUC__) && !defined(__clang__)
// GCC's scheduling before register allocation interleaves the lanes' long chains of steps
// (some 7 % faster digits, bench/RESULTS.md).
#pragma GCC optimize("schedule-insns", "sched-pressure")
#endif

namespace nk::json::shortest_detail {
namespace {

// By the biased exponent b of a float: 10^k rounded up to 64 bits (k = -minus_k, where
// minus_k = floor(log10 2^q) - 1 and q = b - 150), and beta = q + floor(log2 10^k) with
// minus_k + 64 in the upper half. The exponents outside 4 to 254 (left to the scalar routine or
// to the text) take the entry of 4, for a harmless result.
struct LaneTables {
  std::uint64_t cache[256];
  std::uint64_t beta[256];
};

constexpr LaneTables make_lane_tables() {
  LaneTables t{};
  for (int b = 0; b < 256; ++b) {
    const int biased = b < 4 || b > 254 ? 4 : b;
    const int q = biased - 150;
    const int minus_k = floor_log10_pow2(q) - 1;
    const int k = -minus_k;
    t.cache[b] = pow10_table[k - pow10_min] - static_cast<std::uint64_t>(k >= 0 && k <= 27);
    const int beta = q + floor_log2_pow10(k);
    t.beta[b] = static_cast<std::uint64_t>(beta) | static_cast<std::uint64_t>(minus_k + 64) << 32;
  }
  return t;
}

constexpr LaneTables lane_tables = make_lane_tables();

static_assert(sizeof(FloatDigits) == 16 && offsetof(FloatDigits, first) == 8 && offsetof(FloatDigits, count) == 9 &&
              offsetof(FloatDigits, exponent) == 10);

inline __m256i all(long long v) { return _mm256_set1_epi64x(v); }

// The low 64 bits of the 96-bit product of m (32 bits in each lane) and the lanes' 10^k.
inline __m256i lower_product(__m256i m, __m256i cache, __m256i cache_high) {
  return _mm256_add_epi64(_mm256_mul_epu32(m, cache), _mm256_slli_epi64(_mm256_mul_epu32(m, cache_high), 32));
}

// Four floats' decimals, each as digits | exponent << 32 in its lane.
[[gnu::always_inline]] inline __m256i four_decimals(const float* x) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i one = all(1);
  const __m256i low32 = all(0xFFFFFFFF);
  __m128i raw;
  std::memcpy(&raw, x, sizeof raw);
  const __m256i bits = _mm256_cvtepu32_epi64(_mm_and_si128(raw, _mm_set1_epi32(0x7FFFFFFF)));
  const __m256i biased = _mm256_srli_epi64(bits, 23);
  const __m256i fraction = _mm256_and_si256(bits, all(0x7FFFFF));
  const __m256i c = _mm256_or_si256(fraction, all(0x800000));
  // 10^k and its exponents by scalar loads at the biased exponents (shorter than a gather).
  std::uint32_t words[4];
  std::memcpy(words, x, sizeof words);
  const auto entry = [&](const std::uint64_t* table, int i) {
    return static_cast<long long>(table[words[i] >> 23 & 0xFF]);
  };
  const __m256i cache = _mm256_setr_epi64x(entry(lane_tables.cache, 0), entry(lane_tables.cache, 1),
                                           entry(lane_tables.cache, 2), entry(lane_tables.cache, 3));
  const __m256i meta = _mm256_setr_epi64x(entry(lane_tables.beta, 0), entry(lane_tables.beta, 1),
                                          entry(lane_tables.beta, 2), entry(lane_tables.beta, 3));
  const __m256i beta = _mm256_and_si256(meta, low32);
  const __m256i cache_high = _mm256_srli_epi64(cache, 32);
  const __m256i two_fc = _mm256_slli_epi64(c, 1);
  const __m256i include = _mm256_cmpeq_epi64(_mm256_and_si256(c, one), zero);

  const __m256i deltai = _mm256_srlv_epi64(cache, _mm256_sub_epi64(all(63), beta));
  // The interval's upper end times 10^k: bits 32 to 95 of the 96-bit product.
  const __m256i upper = _mm256_sllv_epi64(_mm256_or_si256(two_fc, one), beta);
  const __m256i r =
      _mm256_add_epi64(_mm256_mul_epu32(upper, cache_high), _mm256_srli_epi64(_mm256_mul_epu32(upper, cache), 32));
  const __m256i zi = _mm256_srli_epi64(r, 32);
  const __m256i z_is_integer = _mm256_cmpeq_epi64(_mm256_and_si256(r, low32), zero);
  // zi / 100 and zi % 100 (zi below 2^32).
  __m256i significand = _mm256_srli_epi64(_mm256_mul_epu32(zi, all(1374389535)), 37);
  __m256i rem = _mm256_sub_epi64(zi, _mm256_mul_epu32(significand, all(100)));

  // The parity of the integer part and whether the product is an integer, from the low 64 bits
  // of the product of m and 10^k.
  const __m256i from_64 = _mm256_sub_epi64(all(64), beta);
  const __m256i from_32 = _mm256_sub_epi64(all(32), beta);
  const auto parity = [&](__m256i product) {
    return _mm256_cmpeq_epi64(_mm256_and_si256(_mm256_srlv_epi64(product, from_64), one), one);
  };
  const auto integer = [&](__m256i product) {
    return _mm256_cmpeq_epi64(_mm256_and_si256(_mm256_srlv_epi64(product, from_32), low32), zero);
  };

  const __m256i below = _mm256_cmpgt_epi64(deltai, rem);
  const __m256i above = _mm256_cmpgt_epi64(rem, deltai);
  const __m256i at = _mm256_cmpeq_epi64(rem, deltai);
  // Below the width, but the upper end itself excluded: one less, and the remainder 100.
  const __m256i step_down = _mm256_and_si256(
      below, _mm256_and_si256(_mm256_cmpeq_epi64(rem, zero), _mm256_andnot_si256(include, z_is_integer)));
  // At the width: inside when the lower end is.
  const __m256i xr = lower_product(_mm256_sub_epi64(two_fc, one), cache, cache_high);
  const __m256i x_inside = _mm256_or_si256(parity(xr), _mm256_and_si256(integer(xr), include));
  const __m256i small = _mm256_or_si256(_mm256_or_si256(above, step_down), _mm256_andnot_si256(x_inside, at));
  significand = _mm256_add_epi64(significand, step_down);  // the mask is -1
  rem = _mm256_blendv_epi8(rem, all(100), step_down);

  // One digit dropped, rounded to the nearest.
  const __m256i dist = _mm256_add_epi64(_mm256_sub_epi64(rem, _mm256_srli_epi64(deltai, 1)), all(5));
  const __m256i approx_y_parity = _mm256_cmpeq_epi64(_mm256_and_si256(_mm256_xor_si256(dist, all(5)), one), one);
  const __m256i tenth = _mm256_srli_epi64(_mm256_mul_epu32(dist, all(205)), 11);  // dist / 10, dist below 1029
  const __m256i divisible = _mm256_cmpeq_epi64(_mm256_sub_epi64(dist, _mm256_mul_epu32(tenth, all(10))), zero);
  __m256i one_more = _mm256_add_epi64(_mm256_mul_epu32(significand, all(10)), tenth);
  const __m256i yr = lower_product(two_fc, cache, cache_high);
  const __m256i odd = _mm256_cmpeq_epi64(_mm256_and_si256(one_more, one), one);
  const __m256i down = _mm256_and_si256(
      divisible, _mm256_or_si256(_mm256_xor_si256(parity(yr), approx_y_parity), _mm256_and_si256(integer(yr), odd)));
  one_more = _mm256_add_epi64(one_more, down);

  const __m256i digits = _mm256_blendv_epi8(significand, one_more, small);
  // minus_k + 2, or minus_k + 1 for one digit more.
  const __m256i exponent = _mm256_add_epi64(_mm256_sub_epi64(_mm256_srli_epi64(meta, 32), all(62)), small);
  // A power of two from 1 to 2^23 is an integer, its own shortest decimal.
  const __m256i whole =
      _mm256_and_si256(_mm256_cmpeq_epi64(fraction, zero),
                       _mm256_andnot_si256(_mm256_cmpgt_epi64(all(127), biased), _mm256_cmpgt_epi64(all(151), biased)));
  const __m256i packed = _mm256_blendv_epi8(_mm256_or_si256(digits, _mm256_slli_epi64(exponent, 32)),
                                            _mm256_sllv_epi64(one, _mm256_sub_epi64(biased, all(127))), whole);

  // The other powers of two and the floats below 2^-146 by the scalar routine; zero and a
  // non-finite float need no decimal (their texts come from the float alone).
  const __m256i scalar = _mm256_andnot_si256(
      _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi64(biased, all(255)), _mm256_cmpeq_epi64(bits, zero)), whole),
      _mm256_or_si256(_mm256_cmpeq_epi64(fraction, zero), _mm256_cmpgt_epi64(all(4), biased)));
  if (_mm256_testz_si256(scalar, scalar) != 0) return packed;
  static_assert(sizeof(Decimal) == 8);
  Decimal decimals[4];
  std::memcpy(decimals, &packed, sizeof packed);
  const int lanes = _mm256_movemask_pd(_mm256_castsi256_pd(scalar));
  for (int i = 0; i < 4; ++i) {
    if ((lanes >> i & 1) == 0) continue;
    std::uint32_t b;
    std::memcpy(&b, &x[i], sizeof b);
    decimals[i] = decimal_of(b & 0x7FFFFFFF);
  }
  __m256i patched;
  std::memcpy(&patched, decimals, sizeof patched);
  return patched;
}

// Four floats' digits to out, from their decimals (four_decimals) as digits_of in json/shortest.cc finds them:
// the digits moved up to nine places (10^8 to 10^9 - 1), the first split off, the eight after it
// as bytes of a word by splitting its lanes in two, three times over; the count up to the last digit
// other than zero.
[[gnu::always_inline]] inline void four_digits(__m256i packed, FloatDigits* out) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i digits = _mm256_and_si256(packed, all(0xFFFFFFFF));
  // The count of digits: 1 and one for each power of ten from 10 to 10^8 not above them. The
  // fast steps give seven to nine digits: when every lane has 10^6 or more, two comparisons
  // do; otherwise all eight (summed as a tree, for a short chain).
  const auto not_above = [&](long long p) { return _mm256_cmpgt_epi64(digits, all(p - 1)); };
  const __m256i short_lanes = _mm256_cmpgt_epi64(all(1000000), digits);
  __m256i n;
  if (_mm256_testz_si256(short_lanes, short_lanes) != 0) {
    n = _mm256_sub_epi64(all(7), _mm256_add_epi64(not_above(10000000), not_above(100000000)));
  } else {
    n = _mm256_sub_epi64(
        all(1), _mm256_add_epi64(_mm256_add_epi64(_mm256_add_epi64(not_above(10), not_above(100)),
                                                  _mm256_add_epi64(not_above(1000), not_above(10000))),
                                 _mm256_add_epi64(_mm256_add_epi64(not_above(100000), not_above(1000000)),
                                                  _mm256_add_epi64(not_above(10000000), not_above(100000000)))));
  }
  // 10^(9 - n): 10^0 to 10^7 by a permutation of 32-bit lanes, 10^8 for a single digit.
  const __m256i shift = _mm256_sub_epi64(all(9), n);
  const __m256i power = _mm256_blendv_epi8(
      _mm256_permutevar8x32_epi32(_mm256_setr_epi32(1, 10, 100, 1000, 10000, 100000, 1000000, 10000000), shift),
      all(100000000), _mm256_cmpeq_epi64(shift, all(8)));
  const __m256i aligned = _mm256_mul_epu32(digits, power);
  const __m256i first = _mm256_srli_epi64(_mm256_mul_epu32(aligned, all(1441151881)), 57);  // aligned / 10^8
  const __m256i r = _mm256_sub_epi64(aligned, _mm256_mul_epu32(first, all(100000000)));
  const __m256i high = _mm256_srli_epi64(_mm256_mul_epu32(r, all(109951163)), 40);  // r / 10^4
  __m256i w = _mm256_or_si256(high, _mm256_slli_epi64(_mm256_sub_epi64(r, _mm256_mul_epu32(high, all(10000))), 32));
  // The two halves (below 10^4) in 32-bit lanes, then the four pairs (below 100) in 16-bit
  // lanes: every product fits its lane, so each split is one multiplication of the lane's width.
  const __m256i hundreds = _mm256_srli_epi32(_mm256_mullo_epi32(w, _mm256_set1_epi32(10486)), 20);  // / 100
  w = _mm256_or_si256(hundreds,
                      _mm256_slli_epi32(_mm256_sub_epi32(w, _mm256_mullo_epi32(hundreds, _mm256_set1_epi32(100))), 16));
  const __m256i tens = _mm256_srli_epi16(_mm256_mullo_epi16(w, _mm256_set1_epi16(103)), 10);  // / 10
  const __m256i rest =
      _mm256_or_si256(tens, _mm256_slli_epi16(_mm256_sub_epi16(w, _mm256_mullo_epi16(tens, _mm256_set1_epi16(10))), 8));
  // Byte j of `reach` is 1 when a digit other than zero is at j or after it: their sum is the
  // count after the first.
  __m256i reach = _mm256_andnot_si256(_mm256_cmpeq_epi8(rest, zero), _mm256_set1_epi8(1));
  reach = _mm256_or_si256(reach, _mm256_srli_epi64(reach, 8));
  reach = _mm256_or_si256(reach, _mm256_srli_epi64(reach, 16));
  reach = _mm256_or_si256(reach, _mm256_srli_epi64(reach, 32));
  const __m256i count = _mm256_add_epi64(_mm256_sad_epu8(reach, zero), all(1));
  // The decimal exponent of the first digit, in 16 bits.
  const __m256i exponent = _mm256_add_epi64(_mm256_srli_epi64(packed, 32), _mm256_sub_epi64(n, all(1)));
  const __m256i meta = _mm256_or_si256(_mm256_or_si256(_mm256_add_epi64(first, all('0')), _mm256_slli_epi64(count, 8)),
                                       _mm256_slli_epi64(_mm256_and_si256(exponent, all(0xFFFF)), 16));
  const __m256i chars = _mm256_or_si256(rest, _mm256_set1_epi8('0'));
  // Lanes r0 r1 r2 r3 and m0 m1 m2 m3 to r0 m0 r1 m1 and r2 m2 r3 m3.
  const __m256i low = _mm256_unpacklo_epi64(chars, meta);        // r0 m0 | r2 m2
  const __m256i high_half = _mm256_unpackhi_epi64(chars, meta);  // r1 m1 | r3 m3
  const __m256i a = _mm256_permute2x128_si256(low, high_half, 0x20);
  const __m256i b = _mm256_permute2x128_si256(low, high_half, 0x31);
  std::memcpy(out, &a, sizeof a);
  std::memcpy(out + 2, &b, sizeof b);
}

}  // namespace

void digits_wide(const float* x, std::size_t n, FloatDigits* out) {
  std::size_t i = 0;
  // Eight floats a step, the decimals of both fours before the digits of either: the two
  // chains of dependent steps side by side in the processor's window.
  for (; i + 8 <= n; i += 8) {
    const __m256i a = four_decimals(x + i);
    const __m256i b = four_decimals(x + i + 4);
    four_digits(a, out + i);
    four_digits(b, out + i + 4);
  }
  for (; i + 4 <= n; i += 4) four_digits(four_decimals(x + i), out + i);
  if (i == n) return;
  float rest[4] = {1, 1, 1, 1};
  FloatDigits digits[4];
  std::memcpy(rest, x + i, (n - i) * sizeof(float));
  four_digits(four_decimals(rest), digits);
  std::memcpy(out + i, digits, (n - i) * sizeof(FloatDigits));
}

}  // namespace nk::json::shortest_detail
