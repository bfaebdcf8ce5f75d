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
    // The first two digits when D is even: r < 100 is left by then.
    std::memcpy(&pair, digit_pairs.text + 2 * (k == 2 ? r : r % 100), 2);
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

// The doubles nearest 10^-38 to 10^44 (exact from 10^0 to 10^22): every power of ten that the
// digits of a normal float need: the bound that settles P, and 10^(D - P) for y below.
constexpr int lowest_power_of_ten = -38;
constexpr double powers_of_ten_double[] = {
    1e-38, 1e-37, 1e-36, 1e-35, 1e-34, 1e-33, 1e-32, 1e-31, 1e-30, 1e-29, 1e-28, 1e-27, 1e-26, 1e-25,
    1e-24, 1e-23, 1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11,
    1e-10, 1e-9,  1e-8,  1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,
    1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15,  1e16,  1e17,
    1e18,  1e19,  1e20,  1e21,  1e22,  1e23,  1e24,  1e25,  1e26,  1e27,  1e28,  1e29,  1e30,  1e31,
    1e32,  1e33,  1e34,  1e35,  1e36,  1e37,  1e38,  1e39,  1e40,  1e41,  1e42,  1e43,  1e44,
};

inline double power_of_ten(int k) { return powers_of_ten_double[k - lowest_power_of_ten]; }

// The first D (1..7) of a normal value's 16 digits rounded half up at the next one, and its
// exponent P, from one double multiplication, where that decides them; by_digits where it cannot
// (the caller then takes the 16 digits), not_normal for zero, subnormal and non-finite values. P is floor(log10
// |value|) + 1 for every float (no float lies so close below a power of ten that its 16 digits round up to it). It is
// found without a branch: the binary exponent gives P or P - 1, and |value| against 10 to that power (a double) settles
// which; the comparison is exact, since no normal float other than a power of ten itself lies within 2^-32 of its size
// from a power of ten, and the doubles of the table are within 2^-53. Then y = |value| * 10^(D - P) lies in [10^(D-1),
// 10^D), and the rounded digits are floor(y + 1/2) for the y of the 16 digits, y16, which differs from the exact y by
// at most 0.5 * 10^(D - 16) (5e-10 for D = 7). The y computed (|value| times the double of 10^(D - P), two roundings of
// 2^-53 each) differs from the exact one by less than 2^-52 * 10^7 (2.3e-9). So where the computed y lies more than
// 1e-8 from a point half-way between integers, floor(y + 1/2) is that of y16; nearer, the 16 digits decide. A y
// computed a little below 10^(D - 1), for a value that is exactly 10^(P - 1), still rounds to 10^(D - 1); no y computed
// reaches 10^D (a float lies at least 2^-32 of its size below the next power of ten).
enum class Rounded : unsigned char { by_double, by_digits, not_normal };

template <int D>
[[gnu::always_inline]] inline Rounded rounded_by_double(float value, std::uint32_t& rounded, int& exponent) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const int biased = static_cast<int>(bits >> 23 & 0xFF);
  if (biased == 0 || biased == 0xFF) return Rounded::not_normal;
  const double v = std::fabs(static_cast<double>(value));
  const int at_least = (((biased - 127) * 78913) >> 18) + 1;  // P or P - 1
  const int p = at_least + (v >= power_of_ten(at_least) ? 1 : 0);
  const double y = v * power_of_ten(D - p);
  const auto whole = static_cast<std::uint32_t>(y);  // y > 0: the integer part
  const double fraction = y - static_cast<double>(whole);
  if (std::fabs(fraction - 0.5) < 1e-8) return Rounded::by_digits;
  rounded = whole + (fraction > 0.5 ? 1u : 0u);
  exponent = p;
  return Rounded::by_double;
}

// The field of a value of the E or G form (Form) with D digits whose first D digits rounded half
// up (before a carry out of the first one) and exponent P are known: see edit_e_or_g. W is the
// field's width, or 0 for the width w.
template <EditForm Form, int D, int W>
[[gnu::always_inline]] inline void put_e_or_g(float value, std::uint32_t rounded, int exponent, int w, char* field) {
  const int width = W != 0 ? W : w;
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
  constexpr int body = D + 5;  // the text without its sign
  const int size = negative + body;
  if (size > width || n > D || magnitude > 99) {
    // Too wide, the fixed shape after a carry (999.96 in G10.3 is "1000."), or an exponent of
    // three digits (not reached by a float).
    edit_general(value, Form, width, D, field);
    return;
  }
  // n digits, the point, D - n digits (n is 0 in the E shape), then the exponent or the four
  // blanks of the fixed shape.
  const std::uint64_t chars = digit_chars<D>(rounded);
  const std::uint64_t before = (std::uint64_t{1} << (8 * n)) - 1;
  const std::uint64_t number = (chars & before) | std::uint64_t{'.'} << (8 * n) | (chars & ~before) << 8;
  std::uint16_t pair;
  std::memcpy(&pair, digit_pairs.text + 2 * magnitude, 2);
  const std::uint64_t sign = static_cast<unsigned char>(exponent < 0 ? '-' : '+');
  const std::uint64_t exponent_text = std::uint64_t{'E'} | sign << 8 | std::uint64_t{pair} << 16;
  const std::uint64_t tail = general_fixed ? std::uint64_t{0x20202020} : exponent_text;
  // Straight into the field, by stores only (a load of bytes just stored in parts would wait
  // for them), and without a branch on the value.
  if constexpr (body <= 8) {
    if (width >= 8 && width <= 16) {
      // Blanks in the first eight columns, the text without its sign in the last eight (after
      // blanks where it is shorter), then the sign's column: '-', or a blank.
      constexpr std::uint64_t blanks = 0x2020202020202020;
      constexpr int lead = 8 - body;  // blanks before the text in the last eight columns
      constexpr std::uint64_t lead_blanks = lead == 0 ? 0 : blanks >> (8 * body);
      const std::uint64_t last = (number | tail << (8 * (D + 1))) << (8 * lead) | lead_blanks;
      std::memcpy(field, &blanks, 8);
      std::memcpy(field + width - 8, &last, 8);
      if (width > body) field[width - body - 1] = negative != 0 ? '-' : ' ';
      return;
    }
  }
  // Blanks, then the sign (a '-' that the digits overwrite when the value is positive), the
  // digits with the point, and the four columns after them.
  fill_blanks(field, width);
  char* p = field + (width - size);
  *p = '-';
  p += negative;
  store_bytes<D + 1>(p, number);
  store_bytes<4>(p + D + 1, tail);
}

// The field of a value whose double y lies too near a point half-way between integers: the
// digits from the 16 digits.
template <EditForm Form, int D, int W>
[[gnu::noinline]] void edit_e_or_g_by_digits(float value, int w, char* field) {
  DecimalInteger decimal;
  if (!decimal_integer_short(value, decimal)) decimal = decimal_integer(value);
  constexpr std::uint64_t unit = powers_of_ten_64[16 - D];
  put_e_or_g<Form, D, W>(value, static_cast<std::uint32_t>((decimal.digits + unit / 2) / unit), decimal.exponent, w,
                         field);
}

// The E or G field (Form) with D digits (1 <= D <= 7) of a value, as plan_real and put_real make
// it; normal values take the path below, the rest (zero, subnormal and non-finite values)
// edit_general. The first D of the 16 digits q rounded half up at the next one are
// (q + 5 * 10^(15 - D)) / 10^(16 - D), which is round_half_up. The shape is chosen from the
// exponent P before rounding; a carry out of the first digit then raises P (and the digits before
// the point of the G form's fixed shape: 999.96 in G10.3 is "1000."). W is the field's width
// (an editor of its own for a width the program's layouts use), or 0 for any width w; the form
// and the digits passed are those of Form and D.
template <EditForm Form, int D, int W>
void edit_e_or_g(float value, EditForm, int w, int, char* field) {
  static_assert(D >= 1 && D <= shown_digits);
  std::uint32_t rounded;
  int exponent;
  switch (rounded_by_double<D>(value, rounded, exponent)) {
    case Rounded::by_double:
      put_e_or_g<Form, D, W>(value, rounded, exponent, w, field);
      return;
    case Rounded::by_digits:
      edit_e_or_g_by_digits<Form, D, W>(value, w, field);
      return;
    case Rounded::not_normal:
      edit_general(value, Form, W != 0 ? W : w, D, field);
      return;
  }
}

template <EditForm Form>
FieldEditor e_or_g_editor(int w, int d) {
  // The fields of the program's layouts: G9.2 (the table), G10.3 (the results and the echo on
  // the console), E10.3 (the echo in the report file) and G10.5.
  if (Form == EditForm::G && w == 9 && d == 2) return edit_e_or_g<Form, 2, 9>;
  if (w == 10 && d == 3) return edit_e_or_g<Form, 3, 10>;
  if (Form == EditForm::G && w == 10 && d == 5) return edit_e_or_g<Form, 5, 10>;
  switch (d) {
    case 1:
      return edit_e_or_g<Form, 1, 0>;
    case 2:
      return edit_e_or_g<Form, 2, 0>;
    case 3:
      return edit_e_or_g<Form, 3, 0>;
    case 4:
      return edit_e_or_g<Form, 4, 0>;
    case 5:
      return edit_e_or_g<Form, 5, 0>;
    case 6:
      return edit_e_or_g<Form, 6, 0>;
    case 7:
      return edit_e_or_g<Form, 7, 0>;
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
  if (rounded_by_double<shown_digits>(value, rounded, exponent) != Rounded::by_double) {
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

FieldEditor field_editor(EditForm form, int w, int d) {
  switch (form) {
    case EditForm::E:
      return e_or_g_editor<EditForm::E>(w, d);
    case EditForm::G:
      return e_or_g_editor<EditForm::G>(w, d);
    default:
      return edit_general;
  }
}

void edit_field(float value, EditForm form, int w, int d, char* field) {
  field_editor(form, w, d)(value, form, w, d, field);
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
