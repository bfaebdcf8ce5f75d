#include "format/list_directed_number.h"

#include <charconv>
#include <string>
#include <system_error>

namespace nk {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The powers of ten that a float holds exactly: 10^k = 2^k * 5^k with 5^10 < 2^24.
constexpr float exact_powers_of_ten[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
constexpr std::uint64_t max_exact_mantissa = std::uint64_t{1} << 24;

// The common forms in one pass: a sign, digits with a point, an exponent, where the digits make
// a mantissa of at most 2^24 and the power of ten is at most 10^10 either way; the value is then
// one float operation on two exact floats (see parse_list_real). false for anything else,
// which parse_list_real then reads (and reports) in full.
bool parse_short_real(std::string_view bytes, float& target) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  std::uint64_t mantissa = 0;
  int digits = 0;  // all digits, leading zeros too (at most 9 keep the mantissa exact here)
  long scale = 0;
  for (; p != end && is_digit(*p); ++p, ++digits) mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
  if (p != end && *p == '.') {
    for (++p; p != end && is_digit(*p); ++p, ++digits) {
      mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
      --scale;
    }
  }
  if (digits == 0 || digits > 9 || mantissa > max_exact_mantissa) return false;
  if (p != end && (*p == 'E' || *p == 'e' || *p == 'D' || *p == 'd')) {
    ++p;
    bool negative_exponent = false;
    if (p != end && (*p == '+' || *p == '-')) negative_exponent = *p++ == '-';
    if (p == end || end - p > 3) return false;
    long exponent = 0;
    for (; p != end && is_digit(*p); ++p) exponent = exponent * 10 + (*p - '0');
    scale += negative_exponent ? -exponent : exponent;
  }
  if (p != end || scale < -10 || scale > 10) return false;
  const auto m = static_cast<float>(mantissa);
  const float exact = scale >= 0 ? m * exact_powers_of_ten[scale] : m / exact_powers_of_ten[-scale];
  target = negative ? -exact : exact;
  return true;
}

}  // namespace

IoError parse_list_integer(std::string_view bytes, std::int32_t& target) {
  std::size_t i = 0;
  bool negative = false;
  if (i < bytes.size() && (bytes[i] == '+' || bytes[i] == '-')) negative = bytes[i++] == '-';
  if (i == bytes.size()) return IoError::invalid_integer;
  std::int64_t magnitude = 0;
  bool overflow = false;
  for (; i < bytes.size(); ++i) {
    if (!is_digit(bytes[i])) return IoError::invalid_integer;
    magnitude = magnitude * 10 + (bytes[i] - '0');
    if (magnitude > (std::int64_t{1} << 31)) {
      overflow = true;
      magnitude = std::int64_t{1} << 31;
    }
  }
  if (overflow || magnitude > (negative ? (std::int64_t{1} << 31) : (std::int64_t{1} << 31) - 1))
    return IoError::integer_overflow;
  target = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return IoError::none;
}

IoError parse_list_real(std::string_view bytes, float& target) {
  if (parse_short_real(bytes, target)) return IoError::none;
  // Check the form and, on the way, write it in the form that from_chars takes: no plus
  // sign, the exponent letter as 'e'.
  char small[64];
  std::string large;
  char* out = small;
  if (bytes.size() >= sizeof small) {
    large.resize(bytes.size());
    out = large.data();
  }
  char* const start = out;

  std::size_t i = 0;
  const std::size_t size = bytes.size();
  if (i < size && (bytes[i] == '+' || bytes[i] == '-')) {
    if (bytes[i] == '-') *out++ = '-';
    ++i;
  }
  // The decimal exponent of the first significant digit, as the value 0.d1d2... * 10^(lead + exponent).
  long lead = 0;
  bool significant = false;
  std::size_t digits = 0;
  // The digits as one integer while it stays small, and the count of those after the point:
  // the value is mantissa * 10^(exponent - fraction_digits).
  std::uint64_t mantissa = 0;
  long fraction_digits = 0;
  const auto take = [&mantissa](char c) {
    if (mantissa <= max_exact_mantissa) mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
  };
  for (; i < size && is_digit(bytes[i]); ++i, ++digits) {
    take(bytes[i]);
    *out++ = bytes[i];
    if (significant) {
      ++lead;
    } else if (bytes[i] != '0') {
      significant = true;
      lead = 1;
    }
  }
  if (i < size && bytes[i] == '.') {
    *out++ = '.';
    for (++i; i < size && is_digit(bytes[i]); ++i, ++digits) {
      take(bytes[i]);
      ++fraction_digits;
      *out++ = bytes[i];
      if (!significant) {
        if (bytes[i] == '0') {
          --lead;
        } else {
          significant = true;
        }
      }
    }
  }
  if (digits == 0) return IoError::invalid_real;
  long exponent = 0;
  if (i < size && (bytes[i] == 'E' || bytes[i] == 'e' || bytes[i] == 'D' || bytes[i] == 'd')) {
    *out++ = 'e';
    ++i;
    bool negative_exponent = false;
    if (i < size && (bytes[i] == '+' || bytes[i] == '-')) {
      negative_exponent = bytes[i] == '-';
      *out++ = bytes[i++];
    }
    const std::size_t first = i;
    for (; i < size && is_digit(bytes[i]); ++i) {
      *out++ = bytes[i];
      if (exponent < 100000) exponent = exponent * 10 + (bytes[i] - '0');
    }
    if (i == first) return IoError::invalid_real;
    if (negative_exponent) exponent = -exponent;
  }
  if (i != size) return IoError::invalid_real;

  // A mantissa of at most 2^24 and a power of ten of at most 10^10 are both floats exactly, so
  // one multiplication or division rounds the exact value once, to nearest even, as from_chars
  // does (the operation is in single precision: the x86-64 float arithmetic has no wider
  // evaluation, and no contraction applies to a lone product). The result is a normal float
  // (at most 2^24 * 10^10, at least 10^-10) or zero.
  const long scale = exponent - fraction_digits;
  if (mantissa <= max_exact_mantissa && scale >= -10 && scale <= 10) {
    const auto m = static_cast<float>(mantissa);
    float exact = scale >= 0 ? m * exact_powers_of_ten[scale] : m / exact_powers_of_ten[-scale];
    if (start[0] == '-') exact = -exact;
    target = exact;
    return IoError::none;
  }

  float value = 0.0f;
  const auto result = std::from_chars(start, out, value);
  if (result.ec == std::errc::result_out_of_range) {
    // Beyond the range when the first digit stands left of the point, otherwise below the
    // smallest subnormal: that rounds to zero.
    if (lead + exponent > 0) return IoError::real_out_of_range;
    value = start[0] == '-' ? -0.0f : 0.0f;
  } else if (result.ec != std::errc() || result.ptr != out) {
    return IoError::invalid_real;
  }
  target = value;
  return IoError::none;
}

}  // namespace nk
