// The stress at an output power: against ladders solved by hand, and the power balance of
// every designed ladder; the worst under a mismatched load against a sweep of the load's phase.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/design.h"
#include "rf/stress.h"
#include "tests/nodal_ladder.h"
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
  Figures I_C, V_L;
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
//   Loss in RL2 = 1^2 * 2 = 2 W; 1 + 2 = 3.  Across the coil L2, RL2: V1 - V_load = 2 + 4j, sqrt 20 V.
//   With C1 = -1 F: C1 takes 4 - 3j, still 5 A, and V_C1 = |V1| = 5 V (an RMS value);
//   I_in = 5 - 3j, P_in = Re((3 + 4j)(5 + 3j)) = 15 - 12 = 3 W.
//
// Second: C1 = 1 F with L1 = 0.5 H and R0 = 2 (R0*L1 = 1 ohm); arm 2 of L2 = 1 H, RL2 = 1 ohm,
// shunted by C2 = 0.5 F. At P = 1 W:
//   Arm 2: 1/(1 + j) + 0.5j = (1 - j)/2 + j/2 = 0.5 S, so Z2 = 2 ohm.  V_load = 1 V, I_load = 1 A.
//   V1 = 1 + 2 = 3 V; across the arm 2 V = V_C2; I_L2 = 2/(1 + j) = 1 - j, |.| = sqrt 2; loss 2 W.
//   Shunt 1: 1/j + 0.5j + 1 = 1 - 0.5j; I = 3/(1 - 0.5j) = 2.4 + 1.2j, |I|^2 = 7.2:
//   I_L1 = sqrt 7.2, V_C1 = sqrt 7.2 / (w C1), loss in R0*L1 = 7.2 W; across the coil L1 with
//   R0*L1, |1 + 0.5j| sqrt 7.2 = sqrt(1.25 * 7.2) = 3 V.  C2 takes j w C2 * 2 V = j A, 1 A.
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
  const double r20 = std::sqrt(20.0);
  return {
      {"C1 and L2, RL2", first_ladder(), 0.0, 1.0, 1.0, 1.0, with({{1, 5.0}}), with({{2, 1.0}}), with({{2, 2.0}}), 3.0,
       with({{1, 5.0}}), with({{2, r20}})},
      {"a negative C1", negative_C1(), 0.0, 1.0, 1.0, 1.0, with({{1, 5.0}}), with({{2, 1.0}}), with({{2, 2.0}}), 3.0,
       with({{1, 5.0}}), with({{2, r20}})},
      {"C1 with L1, L2 with C2", second_ladder(), 2.0, 1.0, 1.0, 1.0, with({{1, r72}, {2, 2.0}}),
       with({{1, r72}, {2, r2}}), with({{1, 7.2}, {2, 2.0}}), 10.2, with({{1, r72}, {2, 1.0}}),
       with({{1, 3.0}, {2, 2.0}})},
      {"the same at 4 W", second_ladder(), 2.0, 1.0, 1.0, 4.0, with({{1, 2 * r72}, {2, 4.0}}),
       with({{1, 2 * r72}, {2, 2 * r2}}), with({{1, 28.8}, {2, 8.0}}), 40.8, with({{1, 2 * r72}, {2, 2.0}}),
       with({{1, 6.0}, {2, 4.0}})},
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
    expect_figures(s.I_C, c.I_C, "I_C");
    expect_figures(s.V_L, c.V_L, "V_L");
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

// A ladder with every element, at w = 1 with RH = 1.
ElementSet every_element() {
  ElementSet e;
  e.C1 = 1.0f;
  e.L1 = 0.05f;
  e.L2 = 1.0f;
  e.RL2 = 0.02f;
  e.C2 = 0.05f;
  e.C3 = 2.0f;
  e.L3 = 0.03f;
  e.L4 = 0.8f;
  e.RL4 = 0.016f;
  e.C4 = 0.02f;
  e.C5 = 1.2f;
  e.L5 = 0.02f;
  e.L6 = 0.6f;
  e.RL6 = 0.012f;
  e.C6 = 0.03f;
  return e;
}

struct Ladder {
  std::string name;
  ElementSet e;
  double R0, RH, w;
};

// The ladder with every element, and every designed ladder (second order, variants 1 to 4,
// with and without parasitics) at its W1.
std::vector<Ladder> mismatch_ladders() {
  std::vector<Ladder> out{{"every element", every_element(), 0.02, 1.0, 1.0}};
  for (const testing::DesignCase& c : testing::design_cases()) {
    const Design d = design(c.data, c.choices);
    out.push_back({std::string(c.name) + " variant " + std::to_string(d.outcome.variant), d.outcome.elements, d.R0,
                   d.data.RH, d.W1});
  }
  return out;
}

// One figure of the stress: its worst and the same figure of the nodal solution.
struct Kind {
  const char* name;
  const PerElement<Worst> MismatchStress::*worst;
  const testing::NodalFigures testing::NodalStress::*nodal;
};
constexpr Kind kinds[] = {{"V_C", &MismatchStress::V_C, &testing::NodalStress::V_C},
                          {"I_C", &MismatchStress::I_C, &testing::NodalStress::I_C},
                          {"I_L", &MismatchStress::I_L, &testing::NodalStress::I_L},
                          {"V_L", &MismatchStress::V_L, &testing::NodalStress::V_L},
                          {"P_loss", &MismatchStress::P_loss, &testing::NodalStress::P_loss}};

// The angle between two phases, in [0, pi].
double apart(double a, double b) { return std::abs(std::remainder(a - b, 2 * std::numbers::pi)); }

// The worst of every figure under a load of VSWR 2, against the nodal solution on a sweep of
// 20,000 phases of the load's reflection (and 2,000 each on two smaller circles, which must
// not exceed it): no phase of the sweep beats the worst, the worst is the sweep's greatest to
// the sweep's resolution, at the phase where the sweep finds it, and the nodal solution at
// that phase gives the worst itself.
TEST(StressUnderMismatch, WorstPhaseAgainstASweepOfTheLoad) {
  const double S = 2, P = 50, rho = 1.0 / 3.0;
  constexpr int points = 20000;
  const double step = 2 * std::numbers::pi / points;
  for (const Ladder& l : mismatch_ladders()) {
    SCOPED_TRACE(l.name);
    const MismatchStress m = stress_under_mismatch(l.e, l.R0, l.RH, l.w, P, S);
    EXPECT_EQ(m.VSWR, S);
    EXPECT_DOUBLE_EQ(m.gamma, rho);
    EXPECT_EQ(m.P, P);
    const auto nodal_at = [&](double radius, double phase) {
      const testing::NodalStress n =
          testing::nodal_stress(l.e, l.R0, testing::load_of(l.RH, std::polar(radius, phase)), l.w, P);
      EXPECT_NEAR(n.P_load, P, 1e-12 * P);
      return n;
    };
    // The greatest of each figure on the sweep (P_in and the least efficiency last), and where.
    struct Seen {
      double most = -1, least = std::numeric_limits<double>::infinity(), at = 0;
    };
    std::array<std::array<Seen, 6>, std::size(kinds)> seen{};
    Seen P_in;
    double inner_most[std::size(kinds)][6] = {};
    double inner_P_in = 0;
    for (int i = 0; i < points; ++i) {
      const double phase = -std::numbers::pi + step * (i + 1);
      const testing::NodalStress n = nodal_at(rho, phase);
      for (std::size_t k = 0; k < std::size(kinds); ++k)
        for (std::size_t e = 0; e < 6; ++e)
          if (const auto& x = (n.*kinds[k].nodal)[e]) {
            Seen& s = seen[k][e];
            if (*x > s.most) s.most = *x, s.at = phase;
            s.least = std::min(s.least, *x);
          }
      if (n.P_in > P_in.most) P_in.most = n.P_in, P_in.at = phase;
      P_in.least = std::min(P_in.least, n.P_in);
      if (i % 10 == 0)
        for (const double radius : {0.5 * rho, 0.9 * rho}) {
          const testing::NodalStress inner = nodal_at(radius, phase);
          for (std::size_t k = 0; k < std::size(kinds); ++k)
            for (std::size_t e = 0; e < 6; ++e)
              if (const auto& x = (inner.*kinds[k].nodal)[e]) inner_most[k][e] = std::max(inner_most[k][e], *x);
          inner_P_in = std::max(inner_P_in, inner.P_in);
        }
    }
    // A figure of value `worst` at `phase` against the sweep's.
    const auto check = [&](const char* what, double worst, double phase, const Seen& s, double at_phase,
                           double inner) {
      SCOPED_TRACE(what);
      EXPECT_GE(worst, s.most * (1 - 1e-12));
      EXPECT_LE(worst, s.most * (1 + 5e-8));  // the sweep misses the top by at most (step/2)^2/2
      EXPECT_NEAR(at_phase, worst, 1e-10 * worst);
      EXPECT_LE(inner, worst * (1 + 1e-12));
      // Where the figure changes with the phase, the sweep's greatest is next to it.
      if (s.least < s.most * (1 - 1e-3)) {
        EXPECT_LE(apart(phase, s.at), 1e-3) << phase << " against " << s.at;
      }
      EXPECT_GT(phase, -std::numbers::pi);
      EXPECT_LE(phase, std::numbers::pi);
    };
    for (std::size_t k = 0; k < std::size(kinds); ++k)
      for (std::size_t e = 0; e < 6; ++e) {
        const auto& worst = (m.*kinds[k].worst)[e];
        const Seen& s = seen[k][e];
        ASSERT_EQ(worst.has_value(), s.most >= 0) << kinds[k].name << e + 1;
        if (!worst) continue;
        const std::string what = std::string(kinds[k].name) + std::to_string(e + 1);
        const double there = *(nodal_at(rho, worst->phase).*kinds[k].nodal)[e];
        check(what.c_str(), worst->value, worst->phase, s, there, inner_most[k][e]);
      }
    check("P_in", m.P_in.value, m.P_in.phase, P_in, nodal_at(rho, m.P_in.phase).P_in, inner_P_in);
    EXPECT_NEAR(m.efficiency.value, P / m.P_in.value, 1e-15);
    EXPECT_EQ(m.efficiency.phase, m.P_in.phase);
  }
}

// VSWR 1 is the matched load: the figures of stress_at_power, every phase 0. A power not
// above 0 or not finite, or a VSWR below 1 or not finite, gives no figures.
TEST(StressUnderMismatch, MatchedLoadAndInputsOutOfRange) {
  for (const Ladder& l : mismatch_ladders()) {
    SCOPED_TRACE(l.name);
    const Stress s = stress_at_power(l.e, l.R0, l.RH, l.w, 10.0);
    const MismatchStress m = stress_under_mismatch(l.e, l.R0, l.RH, l.w, 10.0, 1.0);
    EXPECT_EQ(m.gamma, 0.0);
    const auto same = [](const PerElement<double>& matched, const PerElement<Worst>& worst, const char* what) {
      for (std::size_t n = 0; n < 6; ++n) {
        SCOPED_TRACE(::testing::Message() << what << n + 1);
        ASSERT_EQ(matched[n].has_value(), worst[n].has_value());
        if (!matched[n]) continue;
        EXPECT_NEAR(worst[n]->value, *matched[n], 1e-14 * *matched[n]);
        EXPECT_EQ(worst[n]->phase, 0.0);
      }
    };
    same(s.V_C, m.V_C, "V_C");
    same(s.I_C, m.I_C, "I_C");
    same(s.I_L, m.I_L, "I_L");
    same(s.V_L, m.V_L, "V_L");
    same(s.P_loss, m.P_loss, "P_loss");
    EXPECT_NEAR(m.P_in.value, s.P_in, 1e-14 * s.P_in);
    EXPECT_EQ(m.P_in.phase, 0.0);
  }
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, double> out_of_range[] = {{0.0, 2.0}, {inf, 2.0}, {1.0, 0.99}, {1.0, inf}, {1.0, std::nan("")}};
  for (const auto& [P, S] : out_of_range) {
    SCOPED_TRACE(::testing::Message() << "P " << P << ", S " << S);
    const MismatchStress m = stress_under_mismatch(every_element(), 0.02, 1.0, 1.0, P, S);
    EXPECT_TRUE(std::isnan(m.P) && std::isnan(m.VSWR) && std::isnan(m.P_in.value) && std::isnan(m.efficiency.value));
    for (std::size_t n = 0; n < 6; ++n) EXPECT_FALSE(m.V_C[n] || m.I_C[n] || m.I_L[n] || m.V_L[n] || m.P_loss[n]);
  }
}

// The first ladder's L2 carries the load current: under VSWR S with P into the load it is at
// most sqrt(P S / RH) (the forward wave's sqrt(P / (1 - |G|^2)) times 1 + |G|), at G = -|G|, a
// load below RH; its loss P S RL2 / RH. So for any S, 1e308 too, where 1 - |G|^2 is 4e-308.
TEST(StressUnderMismatch, TheLoadCurrentGrowsAsTheRootOfTheVswr) {
  const double P = 1e-3, RH = 100;
  for (const double S : {1.5, 2.0, 1e6, 1e308}) {
    SCOPED_TRACE(S);
    const MismatchStress m = stress_under_mismatch(first_ladder(), 0.0, RH, 1.0, P, S);
    ASSERT_TRUE(m.I_L[1] && m.P_loss[1]);
    EXPECT_NEAR(m.I_L[1]->value, std::sqrt(P * S / RH), 1e-14 * std::sqrt(P * S / RH));
    EXPECT_EQ(m.I_L[1]->phase, std::numbers::pi);
    EXPECT_NEAR(m.P_loss[1]->value, P * S * 2 / RH, 1e-14 * P * S * 2 / RH);
  }
}

}  // namespace
}  // namespace nk
