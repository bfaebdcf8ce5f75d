#include "format/decimal_form.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace nk {
namespace {

using decimal_detail::normalized;
using decimal_detail::ProductDigits;
using decimal_detail::ten_to_16;
using decimal_detail::u128;

constexpr int max_fast_scale = 44;   // m * 5^44 < 2^24 * 2^102.2 stays below 2^128
constexpr int max_large_scale = 23;  // the largest float is below 10^39 = 10^(16 + 23)

constexpr auto powers_of_five = [] {
  struct Table {
    u128 value[max_fast_scale + 1];
  } table{};
  u128 p = 1;
  for (int i = 0; i <= max_fast_scale; ++i, p *= 5) table.value[i] = p;
  return table;
}();

// The 16 digits of value * 10^scale, rounded half to even. value is m * 2^e, so for
// 0 <= scale <= 44 the product m * 5^scale * 2^(e + scale) is exact in 128 bits; for values
// of 10^16 and more (scale = -s, 1 <= s <= 23) the quotient m * 2^(e - s) / 5^s comes from
// a dividend below 2^128 (m < 2^24, e <= 104) that is exact too.
bool fast_digits(std::uint64_t& digits, int& exponent, std::uint32_t m, int e, int e10) {
  for (int attempt = 0; attempt < 2; ++attempt, ++e10) {
    const int scale = 15 - e10;
    if (scale > max_fast_scale || -scale > max_large_scale) return false;
    std::uint64_t q;
    if (scale < 0) {
      const int s = -scale;
      if (e <= s) return false;  // cannot happen: such a value is below 10^16
      const u128 dividend = static_cast<u128>(m) << (e - s);
      const u128 divisor = powers_of_five.value[s];
      const u128 whole = dividend / divisor;
      if (whole >= ten_to_16) continue;  // e10 was one too small
      q = static_cast<std::uint64_t>(whole);
      const u128 twice_rest = (dividend - whole * divisor) << 1;
      if (twice_rest > divisor || (twice_rest == divisor && (q & 1) != 0)) ++q;
    } else {
      const u128 product = static_cast<u128>(m) * powers_of_five.value[scale];
      const ProductDigits found = decimal_detail::digits_of_product(product, e + scale, q);
      if (found == ProductDigits::exponent_too_small) continue;
      if (found == ProductDigits::out_of_reach) return false;
    }
    if (!normalized(q, e10)) return false;
    digits = q;
    exponent = e10 + 1;
    return true;
  }
  return false;
}

// The fast path for a finite value: false for zero and subnormal values and for those
// beyond the exact range.
bool fast_digits(float value, bool& negative, std::uint64_t& digits, int& exponent) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const int biased = static_cast<int>(bits >> 23 & 0xFF);
  const std::uint32_t m = (bits & 0x7FFFFF) | 0x800000;
  const int e = biased - 150;  // value = m * 2^e for a normal value
  // floor(log10(value)) or one less: floor(floor(log2(value)) * log10(2)).
  const int e10 = ((e + 23) * 78913) >> 18;
  negative = (bits >> 31) != 0;
  return biased != 0 && fast_digits(digits, exponent, m, e, e10);
}

// The 16 digits through std::to_chars of the double value, for zero, subnormal values and
// those beyond the exact range.
DecimalInteger digits_by_conversion(float value) {
  DecimalInteger out;
  if (value == 0.0f) return out;
  const double exact = value;  // every float is exactly a double
  out.negative = exact < 0.0;

  // Scientific notation with 15 digits after the point is 16 correctly rounded significant
  // digits: "d.ddddddddddddddde±XX".
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, std::fabs(exact), std::chars_format::scientific, 15);
  const char* p = text;
  for (int i = 0; i < 16; ++i, ++p) {
    if (i == 1) ++p;  // the point
    out.digits = out.digits * 10 + static_cast<std::uint64_t>(*p - '0');
  }
  ++p;  // 'e'
  const bool negative_exponent = *p++ == '-';
  int e = 0;
  while (p < result.ptr) e = e * 10 + (*p++ - '0');
  out.exponent = (negative_exponent ? -e : e) + 1;
  return out;
}

}  // namespace

DecimalInteger decimal_integer(float value) {
  DecimalInteger out;
  if (fast_digits(value, out.negative, out.digits, out.exponent)) return out;
  return digits_by_conversion(value);
}

}  // namespace nk
