// The decimal form of a real value: sign, the first 16 significant digits of its exact
// double-precision value (correctly rounded) as one integer, and the exponent P such that
// the value is 0.d1d2d3... * 10^P.
#pragma once

#include <cstdint>

namespace nk {

struct DecimalInteger {
  bool negative = false;     // never set for zero
  std::uint64_t digits = 0;  // 10^15 <= digits < 10^16: d1d2...d16; 0 for zero
  int exponent = 0;          // P; 0 for zero
};

// The value must be finite. Exact integer arithmetic for normal values above 1e-29, the
// library conversion for the rest; both give the same digits.
DecimalInteger decimal_integer(float value);

namespace decimal_detail {

__extension__ typedef unsigned __int128 u128;

inline constexpr std::uint64_t ten_to_15 = 1'000'000'000'000'000;
inline constexpr std::uint64_t ten_to_16 = 10'000'000'000'000'000;

enum class ProductDigits { found, exponent_too_small, out_of_reach };

// The 16 digits of product * 2^shift (exact), its integer part rounded half to even at the
// bits shifted out: `found` with them in q (10^15 <= q <= 10^16), `exponent_too_small` when the
// value is 10^16 or more (the estimate of the decimal exponent was one too small), and
// `out_of_reach` for a shift of 128 bits or more.
inline ProductDigits digits_of_product(u128 product, int shift, std::uint64_t& q) {
  if (shift >= 0) {
    const u128 exact = product << shift;
    if (exact >= ten_to_16) return ProductDigits::exponent_too_small;
    q = static_cast<std::uint64_t>(exact);
    return ProductDigits::found;
  }
  const int t = -shift;
  if (t >= 128) return ProductDigits::out_of_reach;
  if (static_cast<std::uint64_t>(product >> 64) == 0 && t < 64) {
    // The common case, in 64 bits: the same quotient and rest.
    const auto low = static_cast<std::uint64_t>(product);
    q = low >> t;
    if (q >= ten_to_16) return ProductDigits::exponent_too_small;
    const std::uint64_t rest = low & ((std::uint64_t{1} << t) - 1);
    const std::uint64_t half = std::uint64_t{1} << (t - 1);
    if (rest > half || (rest == half && (q & 1) != 0)) ++q;
    return ProductDigits::found;
  }
  const u128 whole = product >> t;
  if (whole >= ten_to_16) return ProductDigits::exponent_too_small;
  q = static_cast<std::uint64_t>(whole);
  const u128 rest = product - (whole << t);
  const u128 half = static_cast<u128>(1) << (t - 1);
  if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  return ProductDigits::found;
}

// The digits q rounded up to 10^16 become 10^15 with the exponent one higher; false when q is
// below 10^15 (cannot happen: the estimate of the exponent is never too large).
inline bool normalized(std::uint64_t& q, int& e10) {
  if (q < ten_to_15) return false;
  if (q == ten_to_16) {
    q = ten_to_15;
    ++e10;
  }
  return true;
}

}  // namespace decimal_detail

// The same digits by a shorter path for the values that fields mostly show: normal values
// from about 1e-12 up to 1e16, for which 10^(15 - e10) is 5^scale * 2^scale with 5^scale
// below 2^64. value = m * 2^e (m < 2^24), so value * 10^scale = m * 5^scale * 2^(e + scale)
// is one 64-by-64-bit product, exact in 128 bits, shifted; the 16 digits are its integer part
// rounded half to even at the bits shifted out (exact: they are all there). false for the
// other values (zero, subnormal, non-finite, beyond that range), which take decimal_integer.
inline bool decimal_integer_short(float value, DecimalInteger& out) {
  using namespace decimal_detail;
  static constexpr std::uint64_t powers_of_five[] = {
      1ull,
      5ull,
      25ull,
      125ull,
      625ull,
      3125ull,
      15625ull,
      78125ull,
      390625ull,
      1953125ull,
      9765625ull,
      48828125ull,
      244140625ull,
      1220703125ull,
      6103515625ull,
      30517578125ull,
      152587890625ull,
      762939453125ull,
      3814697265625ull,
      19073486328125ull,
      95367431640625ull,
      476837158203125ull,
      2384185791015625ull,
      11920928955078125ull,
      59604644775390625ull,
      298023223876953125ull,
      1490116119384765625ull,
      7450580596923828125ull,  // 5^27, the largest below 2^64
  };
  std::uint32_t bits;
  static_assert(sizeof bits == sizeof value);
  __builtin_memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>(bits >> 23 & 0xFF);
  if (biased == 0 || biased == 0xFF) return false;
  const std::uint64_t m = (bits & 0x7FFFFF) | 0x800000;
  const int e = biased - 150;
  // floor(log10(value)) or one less: floor(floor(log2(value)) * log10(2)).
  int e10 = ((e + 23) * 78913) >> 18;
  for (int attempt = 0; attempt < 2; ++attempt, ++e10) {
    const int scale = 15 - e10;
    if (scale < 0 || scale > 27) return false;
    // value < 10^16 here (e10 <= 15), so a product shifted left stays below 2^54.
    const u128 product = static_cast<u128>(m) * powers_of_five[scale];
    std::uint64_t q;
    const ProductDigits found = digits_of_product(product, e + scale, q);
    if (found == ProductDigits::exponent_too_small) continue;
    if (found == ProductDigits::out_of_reach || !normalized(q, e10)) return false;
    out.negative = (bits >> 31) != 0;
    out.digits = q;
    out.exponent = e10 + 1;
    return true;
  }
  return false;
}

}  // namespace nk
