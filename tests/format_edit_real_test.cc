#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "format/decimal_form.h"
#include "format/edit_real_text.h"
#include "format/format.h"
#include "testing/record_fakes.h"

namespace nk {
namespace {

using testing::blanks;

// The field as a layout writes it: right-justified in w columns, or w asterisks.
std::string field(float value, EditForm form, int w, int d) {
  const EditedReal edited = edit_real(value, form, w, d);
  if (edited.overflow) return std::string(static_cast<std::size_t>(w), '*');
  return std::string(static_cast<std::size_t>(w) - edited.size, ' ') + std::string(edited.text());
}

// The field as a record plan writes it.
std::string planned_field(float value, EditForm form, int w, int d) {
  std::string out(static_cast<std::size_t>(w), '?');
  edit_field(value, form, w, d, out.data());
  return out;
}

std::string list_directed(float value) {
  const EditedReal edited = edit_real(value, EditForm::list_directed, 0, 0);
  EXPECT_FALSE(edited.overflow);
  return std::string(edited.text());
}

struct EdgeRow {
  float value;
  const char* e10_3;
  const char* g10_3;
  const char* g9_2;
  const char* f8_3;
  const char* g10_5;
  const char* list;
};

// Every row and every column of the edge cases of real editing.
TEST(EditReal, EdgeCaseTable) {
  const EdgeRow rows[] = {
      {1.0f, "··.100E+01", "··1.00····", "··1.0····", "···1.000", "1.0000····", "1.000000"},
      {0.159f, "··.159E+00", "··.159····", "··.16····", "····.159", ".15900····", "1.590000E-01"},
      {100.0f, "··.100E+03", "··100.····", "··.10E+03", "·100.000", "100.00····", "100.000000"},
      {0.0f, "··.000E+00", "··.000····", "··.00····", "····.000", ".00000····", "0.000000E+00"},
      {-1.0f, "·-.100E+01", "·-1.00····", "·-1.0····", "··-1.000", "**********", "-1.000000"},
      {12.5f, "··.125E+02", "··12.5····", "··13.····", "··12.500", "12.500····", "12.500000"},
      {0.0484f, "··.484E-01", "··.484E-01", "··.48E-01", "····.048", ".48400E-01", "4.840000E-02"},
      {999.96f, "··.100E+04", "·1000.····", "··.10E+04", "·999.960", "999.96····", "999.960000"},
      {-0.0001f, "·-.100E-03", "·-.100E-03", "·-.10E-03", "····.000", "**********", "-1.000000E-04"},
      {1.0e6f, "··.100E+07", "··.100E+07", "··.10E+07", "********", ".10000E+07", "1000000.000000"},
      {1.0e7f, "··.100E+08", "··.100E+08", "··.10E+08", "********", ".10000E+08", "1.000000E+07"},
      {1.0e-12f, "··.100E-11", "··.100E-11", "··.10E-11", "····.000", ".10000E-11", "1.000000E-12"},
      // The largest float below 1, 0.99999994: rounded up to 1 in every form but the list's.
      {0.99999994f, "··.100E+01", "··1.00····", "··1.0····", "···1.000", "1.0000····", "9.999999E-01"},
      // The largest and the smallest normal floats, 3.4028235e38 and 1.1754944e-38.
      {3.4028235e38f, "··.340E+39", "··.340E+39", "··.34E+39", "********", ".34028E+39", "3.402823E+38"},
      {1.17549435e-38f, "··.118E-37", "··.118E-37", "··.12E-37", "····.000", ".11755E-37", "1.175494E-38"},
  };
  for (const EdgeRow& row : rows) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(field(row.value, EditForm::E, 10, 3), blanks(row.e10_3));
    EXPECT_EQ(field(row.value, EditForm::G, 10, 3), blanks(row.g10_3));
    EXPECT_EQ(field(row.value, EditForm::G, 9, 2), blanks(row.g9_2));
    EXPECT_EQ(field(row.value, EditForm::F, 8, 3), blanks(row.f8_3));
    EXPECT_EQ(field(row.value, EditForm::G, 10, 5), blanks(row.g10_5));
    EXPECT_EQ(list_directed(row.value), row.list);
    EXPECT_EQ(planned_field(row.value, EditForm::E, 10, 3), blanks(row.e10_3));
    EXPECT_EQ(planned_field(row.value, EditForm::G, 10, 3), blanks(row.g10_3));
    EXPECT_EQ(planned_field(row.value, EditForm::G, 9, 2), blanks(row.g9_2));
    EXPECT_EQ(planned_field(row.value, EditForm::F, 8, 3), blanks(row.f8_3));
    EXPECT_EQ(planned_field(row.value, EditForm::G, 10, 5), blanks(row.g10_5));
  }
}

// The 16 digits, the exponent and the sign of a value as the C library prints them: "%.15e"
// of the double value is its 16 correctly rounded significant digits.
DecimalInteger printed_digits(float value) {
  DecimalInteger out;
  if (value == 0.0f) return out;
  char text[32];
  std::snprintf(text, sizeof text, "%.15e", std::fabs(static_cast<double>(value)));
  out.negative = value < 0.0f;
  out.digits = static_cast<std::uint64_t>(text[0] - '0');
  for (int i = 2; i < 17; ++i) out.digits = out.digits * 10 + static_cast<std::uint64_t>(text[i] - '0');
  out.exponent = std::atoi(text + 18) + 1;
  return out;
}

TEST(DecimalInteger, SixteenDigitsAndExponent) {
  struct Row {
    float value;
    std::uint64_t digits;
    int exponent;
    bool negative;
  };
  const Row rows[] = {
      {0.159f, 1589999943971634, 0, false},  // 0.158999994397163...
      {100.0f, 1000000000000000, 3, false},
      {-1.0f, 1000000000000000, 1, true},
      {-0.0f, 0, 0, false},
      {std::numeric_limits<float>::denorm_min(), 1401298464324817, -44, false},  // 1.40129846e-45
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    const DecimalInteger d = decimal_integer(row.value);
    EXPECT_EQ(d.digits, row.digits);
    EXPECT_EQ(d.exponent, row.exponent);
    EXPECT_EQ(d.negative, row.negative);
  }
}

// The exact integer path (and the conversion below it) give the digits that the C library
// prints, also for exact ties at the 16th digit; a spread of bit patterns over the whole
// range, plus the neighbours of powers of ten.
TEST(DecimalInteger, AgreesWithThePrintedDigits) {
  const auto check = [](float v) {
    const DecimalInteger got = decimal_integer(v);
    const DecimalInteger reference = printed_digits(v);
    ASSERT_EQ(got.negative, reference.negative) << v;
    ASSERT_EQ(got.exponent, reference.exponent) << v;
    ASSERT_EQ(got.digits, reference.digits) << v;
    DecimalInteger short_path;
    if (decimal_integer_short(v, short_path)) {
      ASSERT_EQ(short_path.negative, reference.negative) << v;
      ASSERT_EQ(short_path.exponent, reference.exponent) << v;
      ASSERT_EQ(short_path.digits, reference.digits) << v;
    }
  };
  for (std::uint32_t bits = 0; bits < 0x7F800000u; bits += 4093) {
    check(std::bit_cast<float>(bits));
    check(-std::bit_cast<float>(bits));
  }
  for (int k = -45; k <= 38; ++k) {
    const float p = std::pow(10.0f, static_cast<float>(k));
    check(p);
    check(std::nextafter(p, 0.0f));
    check(std::nextafter(p, std::numeric_limits<float>::infinity()));
  }
  check(std::numeric_limits<float>::max());
  check(std::numeric_limits<float>::min());
}

// Rounding works on the 16-digit string, half up, at most 7 significant digits shown.
TEST(EditReal, RoundsHalfUpToSevenDigits) {
  EXPECT_EQ(field(0.125f, EditForm::F, 6, 2), blanks("···.13"));  // exact tie goes up
  EXPECT_EQ(field(-0.125f, EditForm::F, 6, 2), blanks("··-.13"));
  EXPECT_EQ(field(2.5f, EditForm::F, 4, 0), blanks("··3."));
  EXPECT_EQ(field(0.5f, EditForm::F, 4, 0), blanks("··1."));  // no digit kept, carry
  EXPECT_EQ(field(0.4f, EditForm::F, 4, 0), blanks("··0."));
  EXPECT_EQ(field(-0.4f, EditForm::F, 4, 0), blanks("··0."));  // rounds to zero: no sign
  EXPECT_EQ(field(0.0006f, EditForm::F, 8, 3), blanks("····.001"));
  EXPECT_EQ(field(-0.0004f, EditForm::F, 8, 3), blanks("····.000"));
  EXPECT_EQ(field(0.00004f, EditForm::F, 8, 3), blanks("····.000"));  // below the field: unrounded
  EXPECT_EQ(field(-0.00006f, EditForm::F, 8, 3), blanks("····.000"));
  // F shows digits beyond the seventh as zeros.
  EXPECT_EQ(field(123456.789f, EditForm::F, 12, 3), blanks("··123456.800"));
  EXPECT_EQ(field(99.9996f, EditForm::F, 8, 3), blanks("·100.000"));   // the carry grows n and m
  EXPECT_EQ(field(0.99999f, EditForm::G, 9, 2), blanks("··1.0····"));  // G keeps d digits
  EXPECT_EQ(field(99.96f, EditForm::G, 9, 2), blanks("·100.····"));    // the carry grows n alone
  EXPECT_EQ(field(9.96f, EditForm::E, 9, 2), blanks("··.10E+02"));
  EXPECT_EQ(list_directed(9.9999996e-10f), "1.000000E-09");
  EXPECT_EQ(list_directed(0.15f), "1.500000E-01");
  EXPECT_EQ(list_directed(14.2162f), "14.216200");
  EXPECT_EQ(list_directed(-0.0f), "0.000000E+00");
}

TEST(EditReal, ExponentsBeyondTwoDigitsDropTheLetter) {
  EXPECT_EQ(field(1.0e-38f, EditForm::E, 10, 3), blanks("··.100E-37"));
  EXPECT_EQ(field(3.0e38f, EditForm::E, 10, 3), blanks("··.300E+39"));
  // A subnormal: 1.4e-45 is 0.14e-44; the d digits after the point need no third digit.
  EXPECT_EQ(list_directed(std::numeric_limits<float>::denorm_min()), "1.401298E-45");
  EXPECT_EQ(list_directed(std::numeric_limits<float>::max()), "3.402823E+38");
}

TEST(EditReal, NonFiniteValuesAndTooNarrowFieldsAreTheOverflowMark) {
  const float infinity = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const EditForm form : {EditForm::E, EditForm::F, EditForm::G, EditForm::list_directed}) {
    EXPECT_TRUE(edit_real(infinity, form, 10, 3).overflow);
    EXPECT_TRUE(edit_real(-infinity, form, 10, 3).overflow);
    EXPECT_TRUE(edit_real(nan, form, 10, 3).overflow);
  }
  EXPECT_EQ(field(nan, EditForm::G, 9, 2), "*********");
  const EditedReal narrow = edit_real(-1.0f, EditForm::E, 8, 3);  // -.100E+01 needs 9
  EXPECT_TRUE(narrow.overflow);
  EXPECT_EQ(narrow.size, 0);
  EXPECT_FALSE(edit_real(-1.0f, EditForm::E, 9, 3).overflow);
  EXPECT_EQ(field(1.0f, EditForm::F, 1, 0), blanks("*"));
  EXPECT_EQ(field(0.0f, EditForm::E, 6, 0), "0.E+00");
}

}  // namespace
}  // namespace nk
