// Real editing: the E, F, G and list-directed texts of a REAL value.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "format/decimal_form.h"
#include "format/edit_real_text.h"
#include "format/format.h"

namespace nk {
namespace {

// A REAL value shows at most this many significant decimal digits.
constexpr int shown_digits = 7;

using Shape = RealText::Shape;

constexpr std::uint32_t powers_of_ten[] = {1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000};

// The first `kept` (0..7) of the 16 digits d1..d16 in q, rounded half up at digit kept + 1:
// q / 10^(16 - kept), plus one when the digits after them start with 5 or more. Both steps
// are exact: q = t * 10^9 + rest with t the first seven digits.
std::uint32_t round_half_up(std::uint64_t q, int kept) {
  const auto t = static_cast<std::uint32_t>(q / 1'000'000'000);
  const auto rest = static_cast<std::uint32_t>(q % 1'000'000'000);
  switch (kept) {
    case 7:
      return t + (rest >= 500'000'000 ? 1 : 0);
    case 6:
      return t / 10 + (t % 10 >= 5 ? 1 : 0);
    case 5:
      return t / 100 + (t % 100 >= 50 ? 1 : 0);
    case 4:
      return t / 1'000 + (t % 1'000 >= 500 ? 1 : 0);
    case 3:
      return t / 10'000 + (t % 10'000 >= 5'000 ? 1 : 0);
    case 2:
      return t / 100'000 + (t % 100'000 >= 50'000 ? 1 : 0);
    case 1:
      return t / 1'000'000 + (t % 1'000'000 >= 500'000 ? 1 : 0);
    default:
      return t >= 5'000'000 ? 1 : 0;
  }
}

// The ASCII digits of 0 < r < 10^count (count <= 7, leading zeros shown), first digit first.
// Two digits at a time, from a table of "00" to "99".
constexpr auto digit_pairs = [] {
  struct Table {
    char text[200];
  } table{};
  for (int i = 0; i < 100; ++i) {
    table.text[2 * i] = static_cast<char>('0' + i / 10);
    table.text[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return table;
}();

void put_digits(std::uint32_t r, int count, char* digits) {
  int i = count;
  for (; i >= 2; i -= 2) {
    std::memcpy(digits + i - 2, digit_pairs.text + 2 * (r % 100), 2);
    r /= 100;
  }
  if (i == 1) digits[0] = static_cast<char>('0' + r);
}

}  // namespace

RealText plan_real(float value, EditForm form, int w, int d) {
  RealText out;
  if (!std::isfinite(value) || d < 0) {
    out.overflow = true;
    return out;
  }
  if (form == EditForm::list_directed) {
    w = 15;
    d = 6;
  }
  const DecimalInteger decimal = decimal_integer(value);
  int exponent = decimal.exponent;  // P, raised by a carry out of the first digit

  // The shape, the digits before the point n and the digits in all m.
  Shape shape = Shape::exponential;
  int n = 0;
  int m = d;
  switch (form) {
    case EditForm::F:
      shape = Shape::fixed;
      n = exponent;
      m = d + exponent;
      break;
    case EditForm::E:
      break;
    case EditForm::G:
      if (exponent >= 0 && exponent <= d) {
        shape = Shape::general_fixed;
        n = exponent;
      }
      break;
    case EditForm::list_directed:
      if (exponent >= 1 && exponent <= 7) {
        shape = Shape::fixed;
        n = exponent;
        m = 6 + exponent;
      } else {
        n = 1;
        m = 7;
      }
      break;
  }

  int count = 0;  // rounded digits; positions beyond them are zeros
  bool negative = decimal.negative;
  if (shape != Shape::exponential && n < -d) {
    // Too small for the fixed form: zero with d zeros after the point, unrounded, unsigned.
    n = -d;
    m = 0;
    negative = false;
  } else {
    // The first `kept` of the 16 digits, rounded half up at the next one.
    const int kept = std::min(m, shown_digits);
    std::uint32_t rounded = round_half_up(decimal.digits, kept);
    count = kept;
    if (rounded == powers_of_ten[kept]) {
      // A carry out of the first digit (or rounding to no digits): "1", then zeros.
      rounded = 1;
      count = 1;
      ++exponent;
      if (shape == Shape::fixed) {
        ++n;
        ++m;
      } else if (shape == Shape::general_fixed) {
        ++n;
      }
    }
    if (rounded == 0) {
      count = 0;
      negative = false;
    } else {
      put_digits(rounded, count, out.digits);
    }
  }

  // The exponent of the exponential forms (P for the value zero) and its text size.
  const int written_exponent = value == 0.0f ? exponent : exponent - n;
  const int magnitude = std::abs(written_exponent);
  if (shape == Shape::exponential && magnitude > 999) {
    out.overflow = true;
    return out;
  }

  const int before_point = std::max(n, 0);
  const int size = (negative ? 1 : 0) + (n == 0 && m == 0 ? 1 : 0) + before_point + 1 + std::max(-n, 0) +
                   std::max(m - before_point, 0) + (shape == Shape::exponential ? 4 : 0) +
                   (shape == Shape::general_fixed ? 4 : 0);
  if (size > w || size > static_cast<int>(sizeof EditedReal::bytes)) {
    out.overflow = true;
    return out;
  }
  out.size = static_cast<unsigned char>(size);
  out.negative = negative;
  out.shape = shape;
  out.count = static_cast<signed char>(count);
  out.n = n;
  out.m = m;
  out.exponent = written_exponent;
  return out;
}

char* put_real(const RealText& text, char* p) {
  const int n = text.n;
  const int m = text.m;
  const auto digit = [&](int i) { return i < text.count ? text.digits[i] : '0'; };
  if (text.negative) *p++ = '-';
  if (n == 0 && m == 0) *p++ = '0';
  for (int i = 0; i < n; ++i) *p++ = digit(i);
  *p++ = '.';
  for (int i = 0; i < -n; ++i) *p++ = '0';
  for (int i = std::max(n, 0); i < m; ++i) *p++ = digit(i);

  if (text.shape == Shape::exponential) {
    // Two digits after the letter; three digits take the letter's place.
    const int magnitude = std::abs(text.exponent);
    if (magnitude <= 99) *p++ = 'E';
    *p++ = text.exponent < 0 ? '-' : '+';
    if (magnitude > 99) *p++ = static_cast<char>('0' + magnitude / 100);
    *p++ = static_cast<char>('0' + magnitude / 10 % 10);
    *p++ = static_cast<char>('0' + magnitude % 10);
  } else if (text.shape == Shape::general_fixed) {
    p = std::fill_n(p, 4, ' ');
  }
  return p;
}

namespace {

// Fills w (1..48) columns with blanks.
void fill_blanks(char* field, int w) {
  if (w >= 8 && w <= 16) {
    constexpr std::uint64_t blanks = 0x2020202020202020;
    std::memcpy(field, &blanks, 8);
    std::memcpy(field + w - 8, &blanks, 8);
  } else {
    std::memset(field, ' ', static_cast<std::size_t>(w));
  }
}

// Stores the first N bytes of v (the lowest byte first).
template <int N>
void store_bytes(char* p, std::uint64_t v) {
  static_assert(std::endian::native == std::endian::little);
  std::memcpy(p, &v, N);
}

// The D ASCII digits of r < 10^D with leading zeros, the first digit in the lowest byte.
template <int D>
std::uint64_t digit_chars(std::uint32_t r) {
  std::uint64_t chars = 0;
  int k = D;
  for (; k >= 2; k -= 2) {
    std::uint16_t pair;
    std::memcpy(&pair, digit_pairs.text + 2 * (r % 100), 2);
    chars |= std::uint64_t{pair} << (8 * (k - 2));
    r /= 100;
  }
  if (k == 1) chars |= '0' + r;
  return chars;
}

// Any field, by plan_real and put_real.
void edit_general(float value, EditForm form, int w, int d, char* field) {
  const RealText text = plan_real(value, form, w, d);
  if (text.overflow) {
    std::memset(field, '*', static_cast<std::size_t>(w));
  } else {
    std::memset(field, ' ', static_cast<std::size_t>(w - text.size));
    put_real(text, field + (w - text.size));
  }
}

constexpr std::uint64_t powers_of_ten_64[] = {1,
                                              10,
                                              100,
                                              1'000,
                                              10'000,
                                              100'000,
                                              1'000'000,
                                              10'000'000,
                                              100'000'000,
                                              1'000'000'000,
                                              10'000'000'000,
                                              100'000'000'000,
                                              1'000'000'000'000,
                                              10'000'000'000'000,
                                              100'000'000'000'000,
                                              1'000'000'000'000'000,
                                              10'000'000'000'000'000};

// The powers of ten that a double holds exactly.
constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The first D (1..7) of a normal value's 16 digits rounded half up at the next one, and its
// exponent P, from one double operation, where that decides them; false where it cannot (the
// caller then takes the 16 digits). P is floor(log10 |value|) + 1 for every float (no float
// lies so close below a power of ten that its 16 digits round up to it), so
// y = |value| * 10^(D - P) lies in [10^(D-1), 10^D), and the rounded digits are floor(y + 1/2)
// for the y of the 16 digits, y16, which differs from the exact y by at most 0.5 * 10^(D - 16)
// (5e-10 for D = 7). The y computed (|value| times or divided by an exact power of ten, one
// rounding) differs from the exact one by at most 2^-53 * 10^7 (1.2e-9). So where the computed
// y lies more than 1e-8 from a point half-way between integers, floor(y + 1/2) is that of y16;
// nearer, the 16 digits decide. The bounds of [10^(D-1), 10^D) are decided exactly by y too: a
// float is a power of ten exactly (y is then exact) or lies at least 2^-24 of its size from it.
template <int D>
bool rounded_by_double(float value, std::uint32_t& rounded, int& exponent) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const int biased = static_cast<int>(bits >> 23 & 0xFF);
  if (biased == 0 || biased == 0xFF) return false;
  const double v = std::fabs(static_cast<double>(value));
  const int e10 = ((biased - 127) * 78913) >> 18;  // floor(log10 v) or one less
  int k = D - (e10 + 1);
  if (k - 1 < -22 || k > 22) return false;
  double y = k >= 0 ? v * exact_powers_of_ten[k] : v / exact_powers_of_ten[-k];
  if (y >= exact_powers_of_ten[D]) {
    --k;
    y = k >= 0 ? v * exact_powers_of_ten[k] : v / exact_powers_of_ten[-k];
  }
  const auto whole = static_cast<std::uint32_t>(y);  // y > 0: the integer part
  const double fraction = y - static_cast<double>(whole);
  if (std::fabs(fraction - 0.5) < 1e-8) return false;
  rounded = whole + (fraction > 0.5 ? 1u : 0u);
  exponent = D - k;
  return true;
}

// The E or G field (Form) with D digits (1 <= D <= 7) of a value, as plan_real and put_real make
// it; finite values other than zero take the path below, the rest edit_general. The first D of
// the 16 digits q rounded half up at the next one are (q + 5 * 10^(15 - D)) / 10^(16 - D), which
// is round_half_up. The shape is chosen from the exponent P before rounding; a carry out of the
// first digit then raises P (and the digits before the point of the G form's fixed shape:
// 999.96 in G10.3 is "1000."). The text is built at the end of 64 blanks, left to right with
// stores of eight bytes whose surplus the next store overwrites, and copied into the field.
template <EditForm Form, int D>
void edit_e_or_g(float value, EditForm form, int w, int d, char* field) {
  static_assert(D >= 1 && D <= shown_digits);
  if (!std::isfinite(value) || value == 0.0f) {
    edit_general(value, form, w, d, field);
    return;
  }
  std::uint32_t rounded;
  int exponent;
  if (!rounded_by_double<D>(value, rounded, exponent)) {
    DecimalInteger decimal;
    if (!decimal_integer_short(value, decimal)) decimal = decimal_integer(value);
    constexpr std::uint64_t unit = powers_of_ten_64[16 - D];
    rounded = static_cast<std::uint32_t>((decimal.digits + unit / 2) / unit);
    exponent = decimal.exponent;
  }
  const bool general_fixed = Form == EditForm::G && exponent >= 0 && exponent <= D;
  int n = general_fixed ? exponent : 0;
  if (rounded == powers_of_ten[D]) {
    rounded = powers_of_ten[D - 1];  // "1" and zeros
    ++exponent;
    if (general_fixed) ++n;
  }
  const int negative = std::signbit(value) ? 1 : 0;
  const int magnitude = exponent < 0 ? -exponent : exponent;
  // Both shapes take the sign, D digits, the point and four columns (the exponent, or blanks).
  const int size = negative + D + 5;
  if (size > w || n > D || magnitude > 99) {
    // Too wide, the fixed shape after a carry (999.96 in G10.3 is "1000."), or an exponent of
    // three digits (not reached by a float).
    edit_general(value, form, w, d, field);
    return;
  }
  // Straight into the field, by stores only (a load of bytes just stored in parts would wait
  // for them): blanks, then the sign, the digits with the point, and the exponent.
  fill_blanks(field, w);
  char* p = field + (w - size);
  if (negative != 0) *p++ = '-';
  const std::uint64_t chars = digit_chars<D>(rounded);
  if (general_fixed) {
    // n digits, the point, D - n digits; the four blanks after them are in place.
    const std::uint64_t before = (std::uint64_t{1} << (8 * n)) - 1;
    store_bytes<D + 1>(p, (chars & before) | std::uint64_t{'.'} << (8 * n) | (chars & ~before) << 8);
  } else {
    store_bytes<D + 1>(p, std::uint64_t{'.'} | chars << 8);
    std::uint16_t pair;
    std::memcpy(&pair, digit_pairs.text + 2 * magnitude, 2);
    const std::uint64_t sign = static_cast<unsigned char>(exponent < 0 ? '-' : '+');
    store_bytes<4>(p + D + 1, std::uint64_t{'E'} | sign << 8 | std::uint64_t{pair} << 16);
  }
}

template <EditForm Form>
FieldEditor e_or_g_editor(int d) {
  switch (d) {
    case 1:
      return edit_e_or_g<Form, 1>;
    case 2:
      return edit_e_or_g<Form, 2>;
    case 3:
      return edit_e_or_g<Form, 3>;
    case 4:
      return edit_e_or_g<Form, 4>;
    case 5:
      return edit_e_or_g<Form, 5>;
    case 6:
      return edit_e_or_g<Form, 6>;
    case 7:
      return edit_e_or_g<Form, 7>;
    default:
      return edit_general;
  }
}

}  // namespace

char* edit_list_directed(float value, char* out) {
  if (!std::isfinite(value) || value == 0.0f || std::fabs(value) < 1e-30f) {
    const EditedReal edited = edit_real(value, EditForm::list_directed, 15, 6);
    if (edited.overflow) return static_cast<char*>(std::memset(out, '*', 15)) + 15;
    std::memcpy(out, edited.bytes, edited.size);
    return out + edited.size;
  }
  // As plan_real: seven digits; the fixed shape for 1 <= P <= 7 with P digits before the point
  // and six after it (zeros beyond the seventh digit), else one digit before the point, six
  // after it and the exponent P - 1; a carry out of the first digit raises P and, in the fixed
  // shape, the digits before the point.
  std::uint32_t rounded;
  int exponent;
  if (!rounded_by_double<shown_digits>(value, rounded, exponent)) {
    DecimalInteger decimal;
    if (!decimal_integer_short(value, decimal)) decimal = decimal_integer(value);
    constexpr std::uint64_t unit = powers_of_ten_64[16 - shown_digits];
    rounded = static_cast<std::uint32_t>((decimal.digits + unit / 2) / unit);
    exponent = decimal.exponent;
  }
  const bool fixed = exponent >= 1 && exponent <= shown_digits;
  int n = fixed ? exponent : 1;
  if (rounded == powers_of_ten[shown_digits]) {
    rounded = powers_of_ten[shown_digits - 1];  // "1" and zeros
    ++exponent;
    if (fixed) ++n;
  }
  const int negative = std::signbit(value) ? 1 : 0;
  const int size = negative + n + 7 + (fixed ? 0 : 4);
  if (size > 15) return static_cast<char*>(std::memset(out, '*', 15)) + 15;
  char digits[16];
  put_digits(rounded, shown_digits, digits);
  std::memset(digits + shown_digits, '0', sizeof digits - shown_digits);
  char* p = out;
  if (negative != 0) *p++ = '-';
  std::memcpy(p, digits, static_cast<std::size_t>(n));
  p += n;
  *p++ = '.';
  std::memcpy(p, digits + n, 6);
  p += 6;
  if (!fixed) {
    const int written = exponent - 1;
    const int magnitude = written < 0 ? -written : written;
    *p++ = 'E';
    *p++ = written < 0 ? '-' : '+';
    std::memcpy(p, digit_pairs.text + 2 * magnitude, 2);
    p += 2;
  }
  return p;
}

FieldEditor field_editor(EditForm form, int d) {
  switch (form) {
    case EditForm::E:
      return e_or_g_editor<EditForm::E>(d);
    case EditForm::G:
      return e_or_g_editor<EditForm::G>(d);
    default:
      return edit_general;
  }
}

void edit_field(float value, EditForm form, int w, int d, char* field) {
  field_editor(form, d)(value, form, w, d, field);
}

EditedReal edit_real(float value, EditForm form, int w, int d) {
  EditedReal out;
  const RealText text = plan_real(value, form, w, d);
  if (text.overflow) {
    out.overflow = true;
  } else {
    out.size = static_cast<unsigned char>(put_real(text, out.bytes) - out.bytes);
  }
  return out;
}

}  // namespace nk
