#include "synthesis/second_order.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>

#include "analysis/data_set.h"
#include "analysis/ladder.h"
#include "tests/shown_figure.h"

namespace nk {
namespace {

using nk::testing::matches_shown;

// The built-in example data set.
constexpr DataSet example = built_in_example();
constexpr float F1 = example.F1, Q = example.Q, C1D = example.C1D, RT = example.RT, RH = example.RH;

struct Figure {
  const char* name;
  Single value;
  const char* shown;
};

void expect_figures(std::initializer_list<Figure> figures) {
  for (const Figure& f : figures) EXPECT_TRUE(matches_shown(f.value, f.shown)) << f.name;
}

TEST(FreeC1Computation, ExampleDataSetGivesTheShownFigures) {
  const FreeC1Start start = free_c1_start(F1, Q, RT, RH);
  ASSERT_EQ(start.fault, nullptr);
  EXPECT_FALSE(start.sd_negative);
  const FreeC1Design design = free_c1_design(RT, RH, start.W1, start.R0);
  ASSERT_EQ(design.fault, nullptr);
  expect_figures({{"W1", start.W1, "6.28318"},
                  {"R0", start.R0, "6.283E-2"},
                  {"SD", start.SD, "14.22"},
                  {"L2", design.L2, "4.838E-2"},
                  {"RL2", design.RL2, "3.040E-3"},
                  {"C1", design.C1, "4.696E-1"}});
}

TEST(FreeC1Computation, InputAtW1IsRT) {
  const FreeC1Start start = free_c1_start(F1, Q, RT, RH);
  const FreeC1Design design = free_c1_design(RT, RH, start.W1, start.R0);
  ElementSet elements;
  elements.C1 = design.C1.value();
  elements.L2 = design.L2.value();
  elements.RL2 = design.RL2.value();
  const LadderResult at_W1 = evaluate_ladder(start.W1.value(), start.R0.value(), elements, RH, example.YG);
  EXPECT_TRUE(matches_shown(at_W1.ZO1.re, "1.0000"));
  EXPECT_TRUE(matches_shown(at_W1.ZO1.im, "0.0000"));
}

// With RH = RT the discriminant reduces to (RT * R0)^2 and the larger root of the quadratic
// is zero, so L2 and C1 vanish up to the rounding of terms of size RT * R0 / W1^2.
TEST(FreeC1Computation, LoadEqualToRTGivesSquareDiscriminantAndZeroElements) {
  struct Case {
    float F1, Q, RT;
  };
  for (const Case c : {Case{1.0f, 100.0f, 1.0f}, Case{1.0e6f, 100.0f, 50.0f}, Case{3.5f, 20.0f, 7.0f}}) {
    SCOPED_TRACE(c.RT);
    const FreeC1Start start = free_c1_start(c.F1, c.Q, c.RT, c.RT);
    ASSERT_EQ(start.fault, nullptr);
    const long double RT_R0 = static_cast<long double>(c.RT) * start.R0;
    EXPECT_FLOAT_EQ(start.SD.value(), static_cast<float>(RT_R0 * RT_R0));
    EXPECT_FALSE(start.sd_negative);

    const FreeC1Design design = free_c1_design(c.RT, c.RT, start.W1, start.R0);
    ASSERT_EQ(design.fault, nullptr);
    const long double W1sq = static_cast<long double>(start.W1) * start.W1;
    const long double scale = RT_R0 / W1sq;
    EXPECT_LE(std::fabs(static_cast<long double>(design.L2)), scale * FLT_EPSILON);
    EXPECT_LE(std::fabs(static_cast<long double>(design.C1)), scale / (c.RT * c.RT) * FLT_EPSILON);
  }
}

// For RT = 1, Q = 100 the discriminant changes sign at RH = (1 + sqrt(1.0001)) / 2, about
// 1.0000125: below it the quadratic has two negative roots, above it RO2S is shown.
TEST(FreeC1Computation, LoadAboveTheLimitMakesSdNegative) {
  const FreeC1Start below = free_c1_start(F1, Q, RT, 1.00001f);
  ASSERT_EQ(below.fault, nullptr);
  EXPECT_FALSE(below.sd_negative);
  const FreeC1Design negative = free_c1_design(RT, 1.00001f, below.W1, below.R0);
  EXPECT_EQ(negative.fault, nullptr);
  EXPECT_LT(negative.L2, 0.0f);
  EXPECT_LT(negative.RL2, 0.0f);
  EXPECT_LT(negative.C1, 0.0f);

  const FreeC1Start above = free_c1_start(F1, Q, RT, 1.0001f);
  ASSERT_EQ(above.fault, nullptr);
  EXPECT_TRUE(above.sd_negative);
  const FreeC1Limit limit = free_c1_limit(Q, RT);
  EXPECT_EQ(limit.fault, nullptr);
  EXPECT_TRUE(matches_shown(limit.RO2S, "2.000"));
}

TEST(KeptC1Computation, ExampleDataSetGivesTheShownFigures) {
  const KeptC1Design kept = kept_c1(F1, Q, C1D, RT, RH);
  ASSERT_EQ(kept.fault, nullptr);
  EXPECT_EQ(kept.C1, C1D);
  EXPECT_EQ(kept.L2, kept.L2S);
  expect_figures({{"W1", kept.W1, "6.28318"},
                  {"R0", kept.R0, "6.283E-2"},
                  {"RP1", kept.RP1, "5.005E-1"},
                  {"L2S", kept.L2S, "7.973E-2"},
                  {"RL2", kept.RL2, "5.010E-3"},
                  {"RH2S", kept.RH2S, "4.955E-1"}});
  EXPECT_FALSE(kept.rh2s_minus_rh_negative);
}

// Here u = W1 * C1D * RT is about 0.999 < 1: loaded by RH2S the circuit presents RT / u^2.
TEST(KeptC1Computation, InputAtW1WithLoadRH2SIsRTOverUSquared) {
  const KeptC1Design kept = kept_c1(F1, Q, C1D, RT, RH);
  ElementSet elements;
  elements.C1 = kept.C1.value();
  elements.L2 = kept.L2.value();
  elements.RL2 = kept.RL2.value();
  const LadderResult at_W1 = evaluate_ladder(kept.W1.value(), kept.R0.value(), elements, kept.RH2S.value(), Complex{});
  EXPECT_TRUE(matches_shown(at_W1.ZO1.re, "1.002"));
  EXPECT_TRUE(matches_shown(at_W1.ZO1.im, "0.000"));
}

TEST(KeptC1Computation, LoadEqualToRH2SIsNotNegative) {
  const float RH2S = kept_c1(F1, Q, C1D, RT, RH).RH2S.value();
  EXPECT_FALSE(kept_c1(F1, Q, C1D, RT, RH2S).rh2s_minus_rh_negative);
  EXPECT_TRUE(kept_c1(F1, Q, C1D, RT, std::nextafter(RH2S, 1.0f)).rh2s_minus_rh_negative);
}

// When u = W1 * C1D * RT is within rounding of 1 the root argument 1 - 4 (RP1 W1 C1)^2 is a
// square near zero, and for some data it rounds to a tiny negative number (the first three
// rows). Then L2S = 1 / (2 W1^2 C1D) and RH2S = RP1 (1 - 1/Q) with RP1 = RT / 2.
TEST(KeptC1Computation, UWithinRoundingOfOneDoesNotFault) {
  struct Case {
    float F1, RT, C1D;
  };
  for (const Case c :
       {Case{1.0f, 1.0000118f, 0.159153193f}, Case{1.0f, 1.00009954f, 0.159139231f},
        Case{1.0f, 1.0003041f, 0.159106687f}, Case{1.0f, 1.0f, 0.159155071f}, Case{1.0e6f, 50.0f, 3.18310156e-9f}}) {
    SCOPED_TRACE(c.C1D);
    const KeptC1Design kept = kept_c1(c.F1, Q, c.C1D, c.RT, 0.1f);
    ASSERT_EQ(kept.fault, nullptr);
    const long double W1 = kept.W1;
    EXPECT_NEAR(kept.L2S.value(), static_cast<double>(1 / (2 * W1 * W1 * c.C1D)), 4 * FLT_EPSILON * kept.L2S.value());
    EXPECT_NEAR(kept.RP1.value(), static_cast<double>(c.RT / 2.0L), 4 * FLT_EPSILON * kept.RP1.value());
    EXPECT_NEAR(kept.RH2S.value(), static_cast<double>(c.RT / 2.0L * (1 - 1.0L / Q)), 4 * FLT_EPSILON * kept.RH2S.value());
  }
}

// A zero divisor names the first stored quantity that comes out non-finite.
TEST(SecondOrderFaults, NameTheFirstNonFiniteQuantity) {
  struct Case {
    const char* what;
    std::function<const char*()> run;
    const char* fault;
  };
  const Case cases[] = {
      {"free-C1, Q = 0", [] { return free_c1_start(F1, 0.0f, RT, RH).fault; }, "R0"},
      {"free-C1, F1 = 0",
       [] {
         const FreeC1Start start = free_c1_start(0.0f, Q, RT, RH);
         if (start.fault != nullptr || start.sd_negative) return "start";
         return free_c1_design(RT, RH, start.W1, start.R0).fault;
       },
       "L2"},
      {"RO2S, Q = 0", [] { return free_c1_limit(0.0f, RT).fault; }, "RO2S"},
      {"kept-C1, Q = 0", [] { return kept_c1(F1, 0.0f, C1D, RT, RH).fault; }, "R0"},
      {"kept-C1, F1 = 0", [] { return kept_c1(0.0f, Q, C1D, RT, RH).fault; }, "L2S"},
      {"kept-C1, C1D = 0", [] { return kept_c1(F1, Q, 0.0f, RT, RH).fault; }, "L2S"},
  };
  for (const Case& c : cases) {
    const char* fault = c.run();
    ASSERT_NE(fault, nullptr) << c.what;
    EXPECT_STREQ(fault, c.fault) << c.what;
  }
}

}  // namespace
}  // namespace nk
