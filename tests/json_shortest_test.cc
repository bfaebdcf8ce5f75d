// json::write_shortest gives the text of std::to_chars(first, last, float) and of the double
// overload: the same shortest digits and the same choice of form. The full range is
// bench/shortest_check (every float) and bench/shortest_double_check, run by hand; here the
// values where the forms and the rounding change, and an even sample of the bit patterns.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "json/shortest.h"

namespace nk::json {
namespace {

std::string ours(float x) {
  char buffer[shortest_float_room];
  return std::string(buffer, write_shortest(buffer, x));
}

std::string standard(float x) {
  char buffer[64];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr);
}

TEST(JsonShortest, WritesWhatToCharsWritesWhereTheFormsChange) {
  const float cases[] = {0.0f,
                         -0.0f,
                         1.0f,
                         -1.0f,
                         0.1f,
                         1.0f / 3.0f,
                         100.0f,
                         1e6f,
                         1e7f,
                         1e8f,
                         1e9f,
                         1e10f,
                         1e13f,
                         1e14f,
                         1e15f,
                         1e16f,
                         123456789.0f,
                         16777216.0f,
                         16777218.0f,
                         33554450.0f,
                         9.9999999e12f,
                         1.2345678e13f,
                         1e-4f,
                         1e-5f,
                         1.5e-5f,
                         1.234e-5f,
                         0.001f,
                         0.0001234f,
                         4.838e-6f,
                         6.28318f,
                         3.4028235e38f,
                         1.17549435e-38f,
                         1.1754942e-38f,
                         1e-45f,
                         -1e-45f,
                         2.0f,
                         4.0f,
                         8.0f,
                         0.5f,
                         0.25f,
                         1e38f,
                         9e37f,
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
  for (const float x : cases) EXPECT_EQ(ours(x), standard(x)) << standard(x);
  // The shortest digits, by definition of the decimal closest to the float that reads back.
  EXPECT_EQ(ours(0.1f), "0.1");
  EXPECT_EQ(ours(1e-45f), "1e-45");
  EXPECT_EQ(ours(3.4028235e38f), "3.4028235e+38");
  // The shorter of the two forms, the fixed one when they are as long.
  EXPECT_EQ(ours(1e4f), "10000");
  EXPECT_EQ(ours(1e5f), "1e+05");
  EXPECT_EQ(ours(1.5e-5f), "1.5e-05");
  EXPECT_EQ(ours(0.0001234f), "0.0001234");
  EXPECT_EQ(ours(33554450.0f), "33554448");  // 2^25 + 16, written whole
}

TEST(JsonShortest, WritesWhatToCharsWritesOnASampleOfEveryExponent) {
  // Every 997th bit pattern (a prime: all fractions and exponents are visited), both signs, and
  // the powers of two with their neighbours, where the rounding interval is uneven.
  int differ = 0;
  for (std::uint64_t b = 0; b < (std::uint64_t{1} << 32); b += 997) {
    const float x = std::bit_cast<float>(static_cast<std::uint32_t>(b));
    if (ours(x) != standard(x) && ++differ <= 5) ADD_FAILURE() << std::hex << b << ": " << standard(x);
  }
  for (std::uint32_t e = 0; e < 256; ++e)
    for (const std::uint32_t f : {0u, 1u, 2u, 0x7FFFFFu, 0x7FFFFEu})
      for (const std::uint32_t sign : {0u, 0x80000000u}) {
        const float x = std::bit_cast<float>(sign | e << 23 | f);
        if (ours(x) != standard(x) && ++differ <= 10) ADD_FAILURE() << std::hex << (e << 23 | f) << ": " << standard(x);
      }
  EXPECT_EQ(differ, 0);
}

TEST(JsonShortest, ReadsBack) {
  for (std::uint32_t b = 1; b < 0x7F800000u; b += 104729) {
    const float x = std::bit_cast<float>(b);
    const std::string text = ours(x);
    EXPECT_EQ(std::strtof(text.c_str(), nullptr), x) << text;
  }
}

// The texts of xs from digits found together, in runs of 1 to 9 floats (whole groups of lanes,
// partial ones, and the floats that the lanes leave to the scalar routine beside the others).
std::vector<std::string> batched(const std::vector<float>& xs) {
  std::vector<std::string> out;
  FloatDigits digits[9];
  std::size_t length = 1;
  for (std::size_t i = 0; i < xs.size(); i += length, length = length % 9 + 1) {
    const std::size_t n = std::min(length, xs.size() - i);
    shortest_digits(xs.data() + i, n, digits);
    for (std::size_t j = 0; j < n; ++j) {
      char buffer[shortest_float_room];
      out.emplace_back(buffer, write_shortest(buffer, xs[i + j], digits[j]));
    }
  }
  return out;
}

TEST(JsonShortest, WritesTheSameTextFromDigitsFoundTogether) {
  // Beside ordinary floats: zeros, non-finite ones, powers of two, the smallest floats, small
  // integers (their own shortest decimals), integers of 2^24 and more, and the ends of the range.
  std::vector<float> xs = {1.0f / 3.0f,
                           0.0f,
                           -0.0f,
                           6.28318f,
                           std::numeric_limits<float>::infinity(),
                           4.838e-6f,
                           -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(),
                           2.0f,
                           0.5f,
                           1e-45f,
                           -1.1754942e-38f,
                           1.17549435e-38f,
                           3.0f,
                           -100.0f,
                           16777215.0f,
                           16777218.0f,
                           33554450.0f,
                           1e10f,
                           3.4028235e38f,
                           0.1f,
                           1e-5f,
                           123456789.0f};
  for (std::uint64_t b = 0; b < (std::uint64_t{1} << 32); b += 9973)
    xs.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(b)));
  for (std::uint32_t e = 0; e < 256; ++e)
    for (const std::uint32_t f : {0u, 1u, 0x7FFFFFu}) xs.push_back(std::bit_cast<float>(e << 23 | f));
  const std::vector<std::string> texts = batched(xs);
  ASSERT_EQ(texts.size(), xs.size());
  int differ = 0;
  for (std::size_t i = 0; i < xs.size(); ++i)
    if (texts[i] != standard(xs[i]) && ++differ <= 5) ADD_FAILURE() << standard(xs[i]) << " written " << texts[i];
  EXPECT_EQ(differ, 0);
}

std::string ours(double x) {
  char buffer[shortest_double_room];
  return std::string(buffer, write_shortest(buffer, x));
}

std::string standard(double x) {
  char buffer[64];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr);
}

TEST(JsonShortestDouble, WritesTheShortestDecimalThatReadsBack) {
  // By definition: the fewest digits that read back to the double, the nearer of two, the
  // fixed form unless the exponent form is shorter.
  const struct {
    double x;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},
      {-0.5, "-0.5"},
      {1.0, "1"},
      {100.0, "100"},
      {1e4, "10000"},
      {1e5, "1e+05"},
      {123456.0, "123456"},
      {1.5e-5, "1.5e-05"},
      {0.0001234, "0.0001234"},
      {1e-4, "1e-04"},  // five chars against six
      {1e-5, "1e-05"},
      {0.1 + 0.2, "0.30000000000000004"},  // the double nearest 0.3 is another one
      {1.0 / 3.0, "0.3333333333333333"},
      {2.0 / 3.0, "0.6666666666666666"},
      {4503599627370497.0, "4503599627370497"},  // 2^52 + 1: an integer, all its digits
      {9007199254740991.0, "9007199254740991"},  // 2^53 - 1
      {0x1p-100, "7.888609052210118e-31"},
      {0x1.fffffffffffffp52, "9007199254740991"},
      {1e15, "1e+15"},
      {1.25e15, "1.25e+15"},
      {1.0000000177622097, "1.0000000177622097"},
  };
  for (const auto& c : cases) EXPECT_EQ(ours(c.x), c.text);
}

TEST(JsonShortestDouble, WritesWhatToCharsWritesAcrossItsRange) {
  // Outside 2^-100 to 2^53 the text is std::to_chars' own; inside, every exponent with a spread
  // of significands, both signs, and the powers of two with their neighbours (the uneven
  // intervals). bench/shortest_double_check runs 3 * 10^9 more.
  int differ = 0;
  std::uint64_t state = 1;
  for (std::uint64_t biased = 0; biased < 2047; ++biased)
    for (int i = 0; i < 64; ++i) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      const std::uint64_t fraction = i == 0 ? 0 : i == 1 ? 1 : i == 2 ? 0xFFFFFFFFFFFFF : state >> 12;
      for (const std::uint64_t sign : {std::uint64_t{0}, std::uint64_t{1} << 63}) {
        const double x = std::bit_cast<double>(sign | biased << 52 | fraction);
        if (ours(x) != standard(x) && ++differ <= 10)
          ADD_FAILURE() << std::hex << (biased << 52 | fraction) << ": " << standard(x);
      }
    }
  for (const double x : {0.0, -0.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
                         std::numeric_limits<double>::denorm_min()})
    EXPECT_EQ(ours(x), standard(x));
  EXPECT_EQ(differ, 0);
}

}  // namespace
}  // namespace nk::json
