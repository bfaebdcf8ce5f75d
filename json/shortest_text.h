// A float's text from its digits (json::FloatDigits), inline for the writers that place many
// numbers in a line; json/shortest.cc writes with it too.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "json/shortest.h"

namespace nk::json {
namespace shortest_detail {

inline constexpr char two_digits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline void store(char* at, std::uint64_t word) { std::memcpy(at, &word, sizeof word); }

// The text of a positive finite float (bits: without its sign) from its digits.
[[gnu::always_inline]] inline char* write_positive(char* out, std::uint32_t bits, const FloatDigits& digits) {
  const int n = static_cast<unsigned char>(digits.count);  // 1 to 9
  const int e = digits.exponent;
  // The fixed form when it is not longer than the exponent form (whose exponent has two digits
  // for every float). Each form is written with stores of a fixed size, the text cut to its
  // length after.
  const int exponent_length = n + (n > 1 ? 1 : 0) + 4;
  const int fixed_length = e >= 0 ? (n <= e + 1 ? e + 1 : n + 1) : n + 1 - e;
  if (fixed_length <= exponent_length) {
    if (e < 0) {
      // 0.000ddd: at most three zeros after the point in this form.
      std::memcpy(out, "0.000", 5);
      out[1 - e] = digits.first;
      store(out + 2 - e, digits.rest);
    } else if (n <= e + 1) {
      const auto biased = static_cast<int>(bits >> 23);
      if (biased > 150) {
        // A float of 2^24 or more is an integer: written whole, it is the text of this length
        // nearest to the value.
        return std::to_chars(out, out + shortest_float_room,
                             std::uint64_t{(bits & 0x7FFFFF) | 0x800000} << (biased - 150))
            .ptr;
      }
      // Below 2^24: at most eight digits, the zeros among the nine.
      out[0] = digits.first;
      store(out + 1, digits.rest);
    } else {
      // The point after e + 1 digits (0 <= e <= 7 here: n > e + 1 and n <= 9), the digits
      // after it moved on by one.
      out[0] = digits.first;
      store(out + 1, digits.rest);
      out[e + 1] = '.';
      store(out + e + 2, digits.rest >> (8 * (e & 7)));
    }
    return out + fixed_length;
  }
  out[0] = digits.first;
  char* p = out + 1;
  if (n > 1) {
    *p = '.';
    store(p + 1, digits.rest);
    p += n;
  }
  const int a = e < 0 ? -e : e;
  p[0] = 'e';
  p[1] = e < 0 ? '-' : '+';
  std::memcpy(p + 2, two_digits + 2 * a, 2);
  return p + 4;
}

// The text of x: its sign, then zero or the digits that digits_of_bits(bits without the sign)
// gives for a positive x; std::to_chars for a non-finite one.
template <typename DigitsOfBits>
[[gnu::always_inline]] inline char* write_float(char* out, float x, DigitsOfBits digits_of_bits) {
  if (!std::isfinite(x)) return std::to_chars(out, out + shortest_float_room, x).ptr;
  std::uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  if (bits >> 31) *out++ = '-';
  bits &= 0x7FFFFFFF;
  if (bits == 0) {
    *out++ = '0';
    return out;
  }
  return write_positive(out, bits, digits_of_bits(bits));
}

}  // namespace shortest_detail

[[gnu::always_inline]] inline char* write_shortest(char* out, float x, const FloatDigits& d) {
  return shortest_detail::write_float(out, x, [&d](std::uint32_t) { return d; });
}

}  // namespace nk::json
