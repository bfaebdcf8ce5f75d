// The stress at an output power: against ladders solved by hand, and the power balance of
// every designed ladder.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/design.h"
#include "rf/stress.h"
#include "tests/rf_designs.h"

namespace nk {
namespace {

using Figures = std::array<std::optional<double>, 6>;

struct HandCase {
  const char* name;
  ElementSet e;
  double R0, RH, w, P;
  Figures V_C, I_L, P_loss;
  double P_in;
};

ElementSet first_ladder() {
  ElementSet e;
  e.C1 = 1.0f;
  e.L2 = 4.0f;
  e.RL2 = 2.0f;
  e.L3 = 1.0f;    // given, but shunt branch 3 has no C3: absent
  e.C4 = 1e-12f;  // given, but arm 4 is a through connection: shorted, absent
  return e;
}

// The first ladder with C1 = -1 F, as a design with negative elements has it.
ElementSet negative_C1() {
  ElementSet e = first_ladder();
  e.C1 = -1.0f;
  return e;
}

ElementSet second_ladder() {
  ElementSet e;
  e.C1 = 1.0f;
  e.L1 = 0.5f;
  e.L2 = 1.0f;
  e.RL2 = 1.0f;
  e.C2 = 0.5f;
  return e;
}

// Solved on paper, RMS values, w = 1 rad/s, RH = 1 ohm.
//
// First: C1 = 1 F across the input, arm 2 of L2 = 4 H with RL2 = 2 ohm, P = 1 W.
//   V_load = sqrt(P RH) = 1 V, I_load = 1 A = I_L2.
//   V1 = 1 + (2 + 4j) = 3 + 4j.  C1 takes j w C1 V1 = -4 + 3j, |.| = 5 A, so V_C1 = 5/(w C1) = 5 V.
//   I_in = 1 + (-4 + 3j) = -3 + 3j.  P_in = Re((3 + 4j)(-3 - 3j)) = -9 + 12 = 3 W.
//   Loss in RL2 = 1^2 * 2 = 2 W; 1 + 2 = 3.
//   With C1 = -1 F: C1 takes 4 - 3j, still 5 A, and V_C1 = |V1| = 5 V (an RMS value);
//   I_in = 5 - 3j, P_in = Re((3 + 4j)(5 + 3j)) = 15 - 12 = 3 W.
//
// Second: C1 = 1 F with L1 = 0.5 H and R0 = 2 (R0*L1 = 1 ohm); arm 2 of L2 = 1 H, RL2 = 1 ohm,
// shunted by C2 = 0.5 F. At P = 1 W:
//   Arm 2: 1/(1 + j) + 0.5j = (1 - j)/2 + j/2 = 0.5 S, so Z2 = 2 ohm.  V_load = 1 V, I_load = 1 A.
//   V1 = 1 + 2 = 3 V; across the arm 2 V = V_C2; I_L2 = 2/(1 + j) = 1 - j, |.| = sqrt 2; loss 2 W.
//   Shunt 1: 1/j + 0.5j + 1 = 1 - 0.5j; I = 3/(1 - 0.5j) = 2.4 + 1.2j, |I|^2 = 7.2:
//   I_L1 = sqrt 7.2, V_C1 = sqrt 7.2 / (w C1), loss in R0*L1 = 7.2 W.
//   I_in = 1 + 2.4 + 1.2j = 3.4 + 1.2j.  P_in = Re(3 (3.4 - 1.2j)) = 10.2 = 1 + 2 + 7.2.
// At P = 4 W, V_load = 2 V: every voltage and current doubles, every power is four times.
// Element n of each pair has the value given; the others are absent.
Figures with(std::initializer_list<std::pair<std::size_t, double>> values) {
  Figures out;
  for (const auto& [n, x] : values) out[n - 1] = x;
  return out;
}

std::vector<HandCase> hand_cases() {
  const double r72 = std::sqrt(7.2);
  const double r2 = std::sqrt(2.0);
  return {
      {"C1 and L2, RL2", first_ladder(), 0.0, 1.0, 1.0, 1.0, with({{1, 5.0}}), with({{2, 1.0}}), with({{2, 2.0}}), 3.0},
      {"a negative C1", negative_C1(), 0.0, 1.0, 1.0, 1.0, with({{1, 5.0}}), with({{2, 1.0}}), with({{2, 2.0}}), 3.0},
      {"C1 with L1, L2 with C2", second_ladder(), 2.0, 1.0, 1.0, 1.0, with({{1, r72}, {2, 2.0}}),
       with({{1, r72}, {2, r2}}), with({{1, 7.2}, {2, 2.0}}), 10.2},
      {"the same at 4 W", second_ladder(), 2.0, 1.0, 1.0, 4.0, with({{1, 2 * r72}, {2, 4.0}}),
       with({{1, 2 * r72}, {2, 2 * r2}}), with({{1, 28.8}, {2, 8.0}}), 40.8},
  };
}

void expect_figures(const Figures& actual, const Figures& expected, const char* what) {
  for (std::size_t n = 0; n < 6; ++n) {
    SCOPED_TRACE(::testing::Message() << what << (n + 1));
    ASSERT_EQ(actual[n].has_value(), expected[n].has_value());
    if (expected[n]) {
      EXPECT_NEAR(*actual[n], *expected[n], 1e-14 * *expected[n]);
    }
  }
}

TEST(Stress, LaddersSolvedByHand) {
  for (const HandCase& c : hand_cases()) {
    SCOPED_TRACE(c.name);
    const Stress s = stress_at_power(c.e, c.R0, c.RH, c.w, c.P);
    EXPECT_EQ(s.P, c.P);
    EXPECT_NEAR(s.P_in, c.P_in, 1e-14 * c.P_in);
    EXPECT_NEAR(s.efficiency, c.P / c.P_in, 1e-14);
    EXPECT_TRUE(std::isnan(s.KPD));  // not from a design
    expect_figures(s.V_C, c.V_C, "V_C");
    expect_figures(s.I_L, c.I_L, "I_L");
    expect_figures(s.P_loss, c.P_loss, "P_loss");
  }
}

// The first ladder into RH = 100 ohm, by hand: I = sqrt(P/100) flows through L2, RL2 and RH;
// the loss in RL2 is 2 I^2 = 0.02 P; V1 = I (102 + 4j) lies across C1, |V1| = I sqrt(10420);
// P_in = 1.02 P and the efficiency 1/1.02, at any power: at the least denormal one too, and at
// 1e307 W, where P RH is beyond the range of a double.
TEST(Stress, ExtremePowersGiveTheFiguresOfTheLinearLadder) {
  const auto near = [](double actual, double expected) {
    // A denormal figure is right to its last place.
    EXPECT_LE(std::abs(actual - expected), 1e-14 * std::abs(expected) + std::numeric_limits<double>::denorm_min())
        << actual << " against " << expected;
  };
  for (const double P : {std::numeric_limits<double>::denorm_min(), 1e-300, 1.0, 1e307}) {
    SCOPED_TRACE(P);
    const Stress s = stress_at_power(first_ladder(), 0.0, 100.0, 1.0, P);
    const double I = std::sqrt(P) / 10;
    ASSERT_TRUE(s.I_L[1] && s.V_C[0] && s.P_loss[1]);
    near(*s.I_L[1], I);
    near(*s.V_C[0], I * std::sqrt(10420.0));
    near(*s.P_loss[1], 0.02 * P);
    near(s.P_in, 1.02 * P);
    EXPECT_NEAR(s.efficiency, 1 / 1.02, 1e-14);
  }
}

TEST(Stress, PowerBalanceOfEveryDesign) {
  int variants_seen = 0;
  for (const testing::DesignCase& c : testing::design_cases()) {
    const Design d = design(c.data, c.choices);
    ASSERT_EQ(d.outcome.result, DesignOutcome::Result::accepted) << c.name;
    variants_seen |= 1 << d.outcome.variant;
    SCOPED_TRACE(::testing::Message() << c.name << " variant " << d.outcome.variant);
    const double P = 100.0;
    const Stress s = stress_at_power(d, P);
    EXPECT_EQ(s.w, double{d.W1});
    EXPECT_EQ(s.KPD, d.outcome.KPD);
    EXPECT_NEAR(std::norm(s.at.I_load) * double{c.data.RH}, P, 1e-12 * P);
    double losses = 0;
    for (const auto& loss : s.P_loss) losses += loss.value_or(0.0);
    EXPECT_NEAR(s.P_in, P + losses, 1e-12 * s.P_in);
    EXPECT_GT(losses, 0.0);
    EXPECT_LT(s.efficiency, 1.0);
    const bool shunt_inductance = c.data.L1 != 0 || c.data.L3 != 0 || c.data.L5 != 0;
    const double KPD = s.KPD;
    if (shunt_inductance) {
      EXPECT_LT(s.efficiency, KPD);  // KPD leaves out the losses of the shunt branches
    } else {
      EXPECT_NEAR(s.efficiency, KPD, 1e-6);  // the same quantity, KPD in single precision
    }
  }
  EXPECT_EQ(variants_seen, 0b11111);
}

TEST(Stress, PowerNotPositiveAndFiniteGivesNoFigures) {
  const double inf = std::numeric_limits<double>::infinity();
  for (const double P : {0.0, -1.0, inf, std::nan("")}) {
    SCOPED_TRACE(P);
    const Stress s = stress_at_power(first_ladder(), 0.0, 1.0, 1.0, P);
    EXPECT_TRUE(std::isnan(s.P) && std::isnan(s.P_in) && std::isnan(s.efficiency));
    for (std::size_t n = 0; n < 6; ++n) EXPECT_FALSE(s.V_C[n] || s.I_L[n] || s.P_loss[n]);
  }
}

}  // namespace
}  // namespace nk
