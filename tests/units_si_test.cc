// SI prefixes in and out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "units/si.h"

namespace nk {
namespace {

TEST(Si, ReadsNumbersWithPrefixes) {
  const struct {
    const char* text;
    double value;
  } good[] = {
      {"14M", 14e6}, {"100p", 100e-12}, {"4.7u", 4.7e-6}, {"4.7µ", 4.7e-6}, {"4.7\u03bc", 4.7e-6} /* Greek mu */,
      {"3m", 3e-3},  {"2k", 2e3},       {"1.5G", 1.5e9},  {"5e-9", 5e-9},   {"-2.5", -2.5},
      {"+7n", 7e-9}, {"0", 0.0},        {"1e3k", 1e6}};
  for (const auto& c : good) {
    const auto v = parse_si(c.text);
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_NEAR(*v, c.value, std::abs(c.value) * 1e-15) << c.text;
  }
  for (const char* bad :
       {"", "M", "14 M", "14MHz", "x", "1.2.3", "14K", "1e", "--1", "p5", "1pp", "nan", "nanM", "-nank", "NaN"})
    EXPECT_FALSE(parse_si(bad).has_value()) << bad;
}

// A prefix moves the decimal exponent: the value is the written decimal rounded once, to
// double by parse_si and to single precision by parse_si_float (a quantity's value, as the
// data file's reader rounds it), never a product rounded and then rounded again. The texts
// that went wrong through a double product: 34.032e9 and 523.55e6 are exact ties between two
// floats (34031998976 | 34032001024, 523549984 | 523550016), which go to the even one; the
// product by 1e9 or 1e6 in double lands just below them. 100 + 2^-18 + 1e-19 is above the tie
// between 100 and 100 + 2^-17, which its nearest double is not.
TEST(Si, APrefixScalesTheWrittenDecimalRoundedOnce) {
  const struct {
    const char* text;
    float value;
  } singles[] = {{"34.032G", 34032001024.0f},
                 {"523.55M", 523550016.0f},
                 {"0.52355G", 523550016.0f},
                 {"100.0000038146972656251", 100.0f + 0x1p-17f},
                 {"100000.0038146972656251m", 100.0f + 0x1p-17f},
                 {"1e-45", 0x1p-149f},
                 {"1e-46", 0.0f},
                 {"1e-40k", 1e-37f},
                 {"1000e-48", 0x1p-149f},
                 {"0.0000001e42k", 1e38f},
                 {"0.0000001e43k", std::numeric_limits<float>::infinity()},
                 {"1e39", std::numeric_limits<float>::infinity()},
                 {"-1e36G", -std::numeric_limits<float>::infinity()},
                 {"1e400", std::numeric_limits<float>::infinity()},
                 {"1e-400", 0.0f},
                 {"0.000000000000000000001e-380G", 0.0f},
                 {"100000000000000000000000000000e-400G", 0.0f}};
  for (const auto& c : singles) {
    const auto v = parse_si_float(c.text);
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_EQ(*v, c.value) << c.text;
  }
  EXPECT_TRUE(std::signbit(*parse_si_float("-1e-400")));
  EXPECT_TRUE(std::signbit(*parse_si_float("-0k")));
  EXPECT_EQ(*parse_si("34.032G"), 34.032e9);
  EXPECT_EQ(*parse_si("4.7u"), 4.7e-6);
  EXPECT_EQ(*parse_si("1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(*parse_si("1e-400p"), 0.0);
  for (const char* bad : {"", "M", "1e", "1ek", "e3k", "nanG", "1.2.3M", "14 k"}) {
    EXPECT_FALSE(parse_si_float(bad).has_value()) << bad;
    EXPECT_FALSE(parse_si(bad).has_value()) << bad;
  }
  // Against the C library's reader of the same decimal with the exponent written out.
  std::uint64_t state = 0x9e3779b97f4a7c15u;
  const struct {
    const char* symbol;
    int power;
  } prefixes[] = {{"p", -12}, {"n", -9}, {"u", -6}, {"m", -3}, {"", 0}, {"k", 3}, {"M", 6}, {"G", 9}};
  for (int i = 0; i < 20000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const auto& p = prefixes[state % 8];
    char digits[40];
    std::snprintf(digits, sizeof digits, "%llu.%llue%d", static_cast<unsigned long long>(state >> 40),
                  static_cast<unsigned long long>((state >> 8) % 100000), static_cast<int>(state % 61) - 30);
    const std::string text = std::string(digits) + p.symbol;
    const std::string written = std::string(digits, std::strchr(digits, 'e') + 1) +
                                std::to_string(std::atoi(std::strchr(digits, 'e') + 1) + p.power);
    ASSERT_EQ(*parse_si_float(text), std::strtof(written.c_str(), nullptr)) << text;
    ASSERT_EQ(*parse_si(text), std::strtod(written.c_str(), nullptr)) << text;
  }
}

TEST(Si, WritesThreeFiguresWithThePrefixOfTheirGroup) {
  const struct {
    double x;
    const char* unit;
    const char* text;
  } cases[] = {
      {4.838e-6, "H", "4.84 µH"}, {469.6e-9, "F", "470 nF"}, {1e6, "Hz", "1.00 MHz"},       {3.0e-3, "Ω", "3.00 mΩ"},
      {999.6e-9, "F", "1.00 µF"}, {50, "Ω", "50.0 Ω"},       {-12.34e3, "Hz", "-12.3 kHz"}, {0, "H", "0 H"},
      {1e-15, "F", "1.00e-15 F"}};
  for (const auto& c : cases) EXPECT_EQ(format_si(c.x, c.unit), c.text);
  EXPECT_EQ(format_si(std::numeric_limits<double>::quiet_NaN(), "H"), "undefined");
}

// The figures are those of x itself rounded to the figures asked, a tie (of x's exact value)
// to an even last figure, as printf's %.*e rounds: where x scaled to its prefix is not exact,
// the scaled value would round the other way. The expected texts are the decimals of the
// doubles worked out by hand (10050 and 1015 are exact ties; the double nearest 0.1005 is
// 0.10050000000000000266..., above its tie; that nearest 1.025e-9 is 1.02500000000000000548e-9).
TEST(Si, RoundsTheFiguresOfTheValueItself) {
  const struct {
    double x;
    int digits;
    const char* text;
  } cases[] = {{10050, 3, "10.0 kΩ"},   {1015, 3, "1.02 kΩ"},
               {0.1005, 3, "101 mΩ"},   {1.025e-9, 3, "1.03 nΩ"},
               {-10050, 3, "-10.0 kΩ"}, {4.838e-6, 1, "5 µΩ"},
               {4.838e-6, 2, "4.8 µΩ"}, {4.838e-6, 4, "4.838 µΩ"},
               {470, 1, "500 Ω"},       {999.6e-9, 1, "1 µΩ"},
               {12.5, 2, "12 Ω"},       {13.5, 2, "14 Ω"},
               {1e-15, 1, "1e-15 Ω"},   {0.25, 17, "250.00000000000000 mΩ"}};
  for (const auto& c : cases) {
    EXPECT_EQ(format_si(c.x, "Ω", c.digits), c.text) << c.x << " " << c.digits;
    char buffer[si_room + 8];
    EXPECT_EQ(std::string(buffer, write_si(buffer, c.x, "Ω", c.digits)), c.text) << c.x << " " << c.digits;
  }
}

// The text format_si should give, made by the C library's printf: the exponent of x rounded to
// three figures (%.2e) picks the group, and %.*f writes the mantissa.
std::string by_printf(double x, const char* unit) {
  if (x == 0) return std::string("0 ") + unit;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2e", x);
  const int exponent = std::atoi(std::strchr(buffer, 'e') + 1);
  const int group = exponent >= 0 ? exponent / 3 * 3 : -((-exponent + 2) / 3 * 3);
  if (group < -12 || group > 9) return std::string(buffer) + " " + unit;
  static const char* const names[] = {"p", "n", "µ", "m", "", "k", "M", "G"};
  std::snprintf(buffer, sizeof buffer, "%.*f", std::max(0, 3 - (exponent - group + 1)), x / std::pow(10.0, group));
  return std::string(buffer) + " " + names[(group + 12) / 3] + unit;
}

TEST(Si, WritesTheTextOfTheCLibrarysPrintf) {
  // Roundings at the edges of the groups and of the figures, exact ties (1.125, 0.0625),
  // values just either side of a tie, the ends of the prefixes and beyond them.
  const double edges[] = {1.125,
                          2.675,
                          0.0625,
                          1.005,
                          9.995,
                          99.95,
                          999.5,
                          999.4999999,
                          0.9995,
                          0.99949,
                          1e-12,
                          9.9951e-13,
                          9.9949e-13,
                          999.5e9,
                          999.4e9,
                          1e12,
                          123.456e-15,
                          5e-324,
                          1.7976931348623157e308,
                          0.1,
                          1.0 / 3,
                          2.0 / 3,
                          12345.678,
                          6.28318};
  for (const double e : edges)
    for (const double x : {e, -e}) EXPECT_EQ(format_si(x, "F"), by_printf(x, "F")) << x;
  // And a spread of magnitudes and mantissas.
  std::uint64_t state = 88172645463325252u;
  for (int i = 0; i < 20000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const double mantissa = 1.0 + static_cast<double>(state >> 11) * 0x1p-53 * 9.0;
    const double x = mantissa * std::pow(10.0, static_cast<int>(state % 40) - 20);
    ASSERT_EQ(format_si(x, "Ω"), by_printf(x, "Ω")) << x;
  }
}


// Values as engineers write them in a field: the prefix and the quantity's unit, spaces, the
// minus sign. The expected values are the decimals as written; every such text reads to the
// bits of its bare form.
TEST(Si, ReadsValuesWithUnits) {
  const struct {
    const char* text;
    const char* unit;
    const char* bare;
  } good[] = {
      {"7 MHz", "Hz", "7M"},          {"7MHz", "Hz", "7M"},        {" 7 M ", "Hz", "7M"},    {"7 mhz", "Hz", "7m"},
      {"1nF", "F", "1n"},             {"-1 nF", "F", "-1n"},        {"100 pf", "F", "100p"},  {"12.5 \u03a9", "\u03a9", "12.5"},
      {"12.5\u2126", "\u03a9", "12.5"}, {"50 ohm", "\u03a9", "50"}, {"4.7 \u00b5H", "H", "4.7u"}, {"0.02 S", "S", "0.02"},
      {"\u22122.5k", "\u03a9", "-2.5k"}, {"34.032 GHz", "Hz", "34.032G"}, {"100", "", "100"}, {"1e3k", "", "1e3k"}};
  for (const auto& c : good) {
    ASSERT_TRUE(parse_quantity(c.text, c.unit).has_value()) << c.text;
    EXPECT_EQ(*parse_quantity(c.text, c.unit), *parse_si(c.bare)) << c.text;
    EXPECT_EQ(*parse_quantity_float(c.text, c.unit), *parse_si_float(c.bare)) << c.text;
  }
  const struct {
    const char* text;
    const char* unit;
  } bad[] = {{"7 MHz", "F"}, {"7 MHz", "H"}, {"Hz", "Hz"}, {"1 nF", ""}, {"12.5 \u03a9\u03a9", "\u03a9"},
             {"7 kk", "Hz"}, {"", "F"},     {"5 %", ""},  {"1,5", ""},  {"1 0 k", ""}};
  for (const auto& c : bad) EXPECT_FALSE(parse_quantity(c.text, c.unit).has_value()) << c.text << " " << c.unit;
}

// "m" is milli, and asks: a millihertz or a millifarad is seldom what was meant.
TEST(Si, AsksMilliForAFrequencyOrACapacitance) {
  EXPECT_TRUE(milli_doubt("7m", "Hz"));
  EXPECT_TRUE(milli_doubt("7 mHz", "Hz"));
  EXPECT_TRUE(milli_doubt("1m", "F"));
  EXPECT_FALSE(milli_doubt("7M", "Hz"));
  EXPECT_FALSE(milli_doubt("7m", "H"));
  EXPECT_FALSE(milli_doubt("7m", "\u03a9"));
  EXPECT_FALSE(milli_doubt("m", "Hz"));
  EXPECT_FALSE(milli_doubt("7", "F"));
}

TEST(Si, ReadsDecibels) {
  const struct {
    const char* text;
    double value;
  } good[] = {{"40dB", 40}, {"-40", -40}, {"\u221240 dB", -40}, {" 12.5 dB ", 12.5}, {"0", 0}};
  for (const auto& c : good) {
    ASSERT_TRUE(parse_decibels(c.text).has_value()) << c.text;
    EXPECT_EQ(*parse_decibels(c.text), c.value) << c.text;
  }
  for (const char* bad : {"", "dB", "40dBc", "40db", "+40dB", "inf", "nan dB", "40 d B", "4 0"})
    EXPECT_FALSE(parse_decibels(bad).has_value()) << bad;
}

}  // namespace
}  // namespace nk
