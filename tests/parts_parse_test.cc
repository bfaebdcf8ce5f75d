// The text of the options of standard values and tolerances: good texts and the messages of
// bad ones.
#include <gtest/gtest.h>

#include <string>

#include "parts/parse.h"

namespace nk::parts {
namespace {

TEST(Parse, Tolerances) {
  const auto all = parse_tolerance("C=2%,L=5%,Q=20%");
  ASSERT_TRUE(all) << all.error;
  EXPECT_DOUBLE_EQ(all->C, 0.02);
  EXPECT_DOUBLE_EQ(all->L, 0.05);
  EXPECT_DOUBLE_EQ(all->Q, 0.20);
  const auto some = parse_tolerance("L=2.5%");
  ASSERT_TRUE(some);
  EXPECT_EQ(some->C, 0.0);
  EXPECT_DOUBLE_EQ(some->L, 0.025);
  EXPECT_TRUE(parse_tolerance("Q=0%,C=99.9%"));
  // A percentage takes an exponent, as every other quantity does.
  const auto exponent = parse_tolerance("C=1e1%,L=2.5E-1%");
  ASSERT_TRUE(exponent) << exponent.error;
  EXPECT_DOUBLE_EQ(exponent->C, 0.10);
  EXPECT_DOUBLE_EQ(exponent->L, 0.0025);
}

TEST(Parse, BadTolerancesSayWhatIsWrong) {
  struct Bad {
    const char* text;
    const char* message;
  };
  const Bad bad[] = {
      {"", "empty"},
      {"C=-2%", "negative"},
      {"C=100%", "100 % or more"},
      {"L=150%", "100 % or more"},
      {"C=2", "malformed"},
      {"C2%", "malformed"},
      {"C=%", "malformed"},
      {"C=2%,", "malformed"},
      {"C=2%,,L=5%", "malformed"},
      {"R=2%", "unknown tolerance kind"},
      {"C=2%,C=3%", "given twice"},
      {"C=1e%", "malformed"},
      {"C=e1%", "malformed"},
      {"C=nan%", "malformed"},
      {"C= 2%", "malformed"},
      {"C=2.%x", "malformed"},
  };
  for (const Bad& b : bad) {
    const auto r = parse_tolerance(b.text);
    EXPECT_FALSE(r) << b.text;
    EXPECT_NE(r.error.find(b.message), std::string::npos) << b.text << ": " << r.error;
  }
}

TEST(Parse, SeriesSamplesSeedDistributionLimit) {
  EXPECT_EQ(*parse_series("E192"), Series::E192);
  EXPECT_EQ(*parse_series("none"), Series::none);
  EXPECT_NE(parse_series("E36").error.find("unknown series \"E36\""), std::string::npos);

  EXPECT_EQ(*parse_samples("1"), 1u);
  EXPECT_EQ(*parse_samples("1000000000"), 1000000000u);
  for (const char* bad : {"0", "1000000001", "-5", "1e6", "", "12x", "99999999999999999999999"})
    EXPECT_FALSE(parse_samples(bad)) << bad;

  EXPECT_EQ(*parse_seed("0"), 0u);
  EXPECT_EQ(*parse_seed("9223372036854775807"), 9223372036854775807u);
  EXPECT_FALSE(parse_seed("9223372036854775808"));
  EXPECT_FALSE(parse_seed("-1"));

  EXPECT_EQ(*parse_distribution("normal"), Distribution::normal);
  EXPECT_FALSE(parse_distribution("gauss"));

  EXPECT_EQ(*parse_vswr_max("1.5"), 1.5);
  EXPECT_EQ(*parse_vswr_max("1e308"), 1e308);
  EXPECT_FALSE(parse_vswr_max("1e309"));
  EXPECT_FALSE(parse_vswr_max("0.9"));
  EXPECT_FALSE(parse_vswr_max("inf"));
}

}  // namespace
}  // namespace nk::parts
