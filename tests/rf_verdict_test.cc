// The verdict against a nodal solution of the designed ladder written here: the node admittance
// matrix of the circuit, solved by Gaussian elimination for a unit current into node 1.
#include "rf/verdict.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/design.h"
#include "tests/rf_designs.h"

namespace nk {
namespace {

using cd = std::complex<double>;

struct Nodal {
  cd Z_in;  // node 1 towards the load, without YG
  cd KI;    // the load current for a unit generator current, YG across node 1
};

// Nodes: 1, then one more after every arm that is not a through connection; the load on the last.
Nodal nodal(const ElementSet& e, double R0, double RH, Complex YG, double w, bool with_generator) {
  struct Branch {
    int a, b;  // b = -1: to ground
    cd Y;
  };
  std::vector<Branch> branches;
  int node = 0;
  const auto shunt = [&](double C, double L) {
    if (C == 0) return;
    const cd Z = 1.0 / cd(0, w * C) + cd(R0 * L, w * L);
    branches.push_back({node, -1, 1.0 / Z});
  };
  const auto arm = [&](double L, double RL, double C) {
    if (L == 0 && RL == 0) return;
    branches.push_back({node, node + 1, 1.0 / cd(RL, w * L)});
    if (C != 0) branches.push_back({node, node + 1, cd(0, w * C)});
    ++node;
  };
  shunt(e.C1, e.L1);
  arm(e.L2, e.RL2, e.C2);
  shunt(e.C3, e.L3);
  arm(e.L4, e.RL4, e.C4);
  shunt(e.C5, e.L5);
  arm(e.L6, e.RL6, e.C6);
  const int load = node, n = node + 1;
  branches.push_back({load, -1, 1.0 / RH});
  if (with_generator) branches.push_back({0, -1, cd(YG.re, YG.im)});
  std::vector<std::vector<cd>> Y(static_cast<std::size_t>(n), std::vector<cd>(static_cast<std::size_t>(n) + 1));
  for (const Branch& b : branches) {
    const auto a = static_cast<std::size_t>(b.a);
    Y[a][a] += b.Y;
    if (b.b >= 0) {
      const auto c = static_cast<std::size_t>(b.b);
      Y[c][c] += b.Y;
      Y[a][c] -= b.Y;
      Y[c][a] -= b.Y;
    }
  }
  Y[0][static_cast<std::size_t>(n)] = 1.0;  // the unit current into node 1
  const auto N = static_cast<std::size_t>(n);
  for (std::size_t k = 0; k < N; ++k)
    for (std::size_t i = k + 1; i < N; ++i) {
      const cd f = Y[i][k] / Y[k][k];
      for (std::size_t j = k; j <= N; ++j) Y[i][j] -= f * Y[k][j];
    }
  std::vector<cd> V(N);
  for (std::size_t k = N; k-- > 0;) {
    cd s = Y[k][N];
    for (std::size_t j = k + 1; j < N; ++j) s -= Y[k][j] * V[j];
    V[k] = s / Y[k][k];
  }
  return {V[0], V[static_cast<std::size_t>(load)] / RH};
}

double vswr(cd Z, double R) {
  const double g = std::abs((Z - R) / (Z + R));
  return (1 + g) / (1 - g);
}

const Criterion* find(const Verdict& v, Criterion::Kind kind, int n = 0) {
  for (const Criterion& c : v.criteria)
    if (c.kind == kind && c.n == n) return &c;
  return nullptr;
}

DataSet task(float F1, float Q, float C1D, float RT, float RH, float KI2D) {
  DataSet d;
  d.F1 = F1;
  d.Q = Q;
  d.C1D = C1D;
  d.RT = RT;
  d.RH = RH;
  d.KI2D = KI2D;
  d.A = d.B = 1.1f;
  return d;
}

struct VerdictCase {
  const char* name;
  DataSet data;
  DesignChoices choices;
  bool meets;
  std::vector<Criterion::Kind> failing;
};

class VerdictTable : public ::testing::TestWithParam<VerdictCase> {};

// Each design's figures against the nodal solution, and what fails.
TEST_P(VerdictTable, FiguresAgainstTheNodalSolution) {
  const VerdictCase& k = GetParam();
  const Design d = design(k.data, k.choices);
  ASSERT_EQ(d.outcome.result, DesignOutcome::Result::accepted);
  Requirements r;
  r.suppression_dB.fill(30.0);
  r.source_dB[1] = -12.0;  // harmonic 3
  r.band = Band{0.98 * static_cast<double>(k.data.F1), 1.02 * static_cast<double>(k.data.F1)};
  const Verdict v = judge(d, r);
  EXPECT_TRUE(v.designed);
  EXPECT_EQ(v.meets, k.meets);

  const ElementSet& e = d.outcome.elements;
  const double fundamental = std::abs(nodal(e, d.R0, k.data.RH, k.data.YG, d.W1, true).KI);
  for (int n = first_harmonic; n <= last_harmonic; ++n) {
    const TableRow& row = d.outcome.table[static_cast<std::size_t>(sweep_rows + n - first_harmonic)];
    const double at_n = std::abs(nodal(e, d.R0, k.data.RH, k.data.YG, row.W, true).KI);
    const Criterion* c = find(v, Criterion::Kind::harmonic, n);
    ASSERT_NE(c, nullptr) << n;
    const double expected = 20 * std::log10(fundamental / at_n) + (n == 3 ? 12.0 : 0.0);
    EXPECT_NEAR(c->value, expected, 1e-3) << n;
    EXPECT_EQ(c->met, expected >= 30.0) << n;
    EXPECT_DOUBLE_EQ(c->margin, c->value - 30.0);
  }
  const Criterion* match = find(v, Criterion::Kind::match);
  ASSERT_NE(match, nullptr);
  // The matched method's input is what the generator sees: the susceptance of YG across node 1,
  // Im(YG) at W1, a capacitance Im(YG)/W1 (or, negative, an inductance -1/(Im(YG) W1)) elsewhere.
  const double B1 = d.choices.method == Method::matched ? static_cast<double>(k.data.YG.im) : 0.0;
  const double W1 = d.W1;
  const auto seen = [&](cd Z, double w) {
    const double B = B1 >= 0 ? w * (B1 / W1) : -1 / (w * (-1 / (B1 * W1)));
    return 1.0 / (1.0 / Z + cd(0, B));
  };
  const double at_F1 =
      vswr(seen(nodal(e, d.R0, k.data.RH, k.data.YG, d.W1, false).Z_in, static_cast<double>(d.W1)), k.data.RT);
  EXPECT_NEAR(match->value, at_F1, 1e-4 * at_F1);
  EXPECT_EQ(match->limit, default_vswr_max);

  // The band's worst against a finer sweep of the nodal solution.
  double worst = 0;
  for (int i = 0; i <= 2000; ++i) {
    const double F = r.band->low + (r.band->high - r.band->low) * i / 2000;
    const double w = 2 * std::numbers::pi * F;
    worst = std::max(worst, vswr(seen(nodal(e, d.R0, k.data.RH, {}, w, false).Z_in, w), k.data.RT));
  }
  const Criterion* band = find(v, Criterion::Kind::band);
  ASSERT_NE(band, nullptr);
  // At least the sweep's greatest (the search finds the peak between samples), and hardly more.
  EXPECT_GE(band->value, worst * (1 - 1e-12));
  EXPECT_LE(band->value, worst * (1 + 1e-4));

  std::vector<Criterion::Kind> failing;
  for (const Criterion& c : v.criteria)
    if (!c.met && (failing.empty() || failing.back() != c.kind)) failing.push_back(c.kind);
  std::vector<Criterion::Kind> expected_failing = k.failing;
  EXPECT_EQ(failing, expected_failing);
}

using K = Criterion::Kind;
INSTANTIATE_TEST_SUITE_P(Designs, VerdictTable,
                         ::testing::Values(
                             // The kept-C1 root that presents RT/u^2: 41.4 ohm at F1 in place of 12.5, VSWR 3.31
                             // (the legacy method's; the matched method passes such designs over).
                             VerdictCase{"kept_C1_mismatched",
                                         task(7e6f, 150.0f, 1e-9f, 12.5f, 50.0f, 0.01f),
                                         {2, DesignChoices::C1::fixed, Method::legacy},
                                         false,
                                         {K::match, K::band}},
                             // Negative elements and KPD above 1.
                             VerdictCase{"negative_elements",
                                         task(7e6f, 5.0f, 1e-9f, 50.0f, 50.3f, 10.0f),
                                         {2, DesignChoices::C1::free, Method::legacy},
                                         false,
                                         {K::harmonic, K::elements, K::kpd}},
                             // C1 kept with RH below RH2S: no element is adjusted to RH, VSWR 2.76 (the
                             // legacy method's design).
                             VerdictCase{"kept_C1_below_RH2S",
                                         task(1e6f, 100.0f, 5e-9f, 50.0f, 5.0f, 1.0f),
                                         {2, DesignChoices::C1::fixed, Method::legacy},
                                         false,
                                         {K::harmonic, K::match, K::band}},
                             VerdictCase{
                                 "third_order_variant_4", testing::third_order_data(0.005f, false), {3, {}}, true, {}}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// A peak of the VSWR inside the band, between two of its samples, is found: the worked example
// with RH 20 ohm (C1 free, the second order missing KI2D 0.03) has one near 394 kHz.
TEST(Verdict, TheBandsPeakBetweenItsSamplesIsFound) {
  DataSet data = testing::worked_example(0.03f);
  data.RH = 20.0f;
  const Design d = design(data, {});
  ASSERT_EQ(d.outcome.result, DesignOutcome::Result::accepted);
  Requirements r;
  r.band = Band{2e5, 7e5};
  const Verdict v = judge(d, r);
  const Criterion* band = find(v, Criterion::Kind::band);
  ASSERT_NE(band, nullptr);
  double peak = 0, peak_F = 0;
  for (int i = 0; i <= 50000; ++i) {
    const double F = 2e5 + 5e5 * i / 50000;
    const double s = vswr(nodal(d.outcome.elements, d.R0, data.RH, {}, 2 * std::numbers::pi * F, false).Z_in, data.RT);
    if (s > peak) peak = s, peak_F = F;
  }
  ASSERT_GT(peak_F, 2.1e5);  // inside the band, not at an end
  ASSERT_LT(peak_F, 6.9e5);
  EXPECT_GE(band->value, peak * (1 - 1e-12));
  EXPECT_LE(band->value, peak * (1 + 1e-9));
  EXPECT_NEAR(band->F, peak_F, 20.0);
  EXPECT_FALSE(band->met);
}

// A criterion's limit and its margin's sign follow the requirements: VSWR limit, KI2D off, no design.
TEST(Verdict, FollowsItsRequirements) {
  const Design d =
      design(task(7e6f, 150.0f, 1e-9f, 12.5f, 50.0f, 0.01f), {2, DesignChoices::C1::fixed, Method::legacy});
  Requirements r;
  r.vswr_max = 4.0;
  const Verdict loose = judge(d, r);
  const Criterion* match = find(loose, K::match);
  ASSERT_NE(match, nullptr);
  EXPECT_TRUE(match->met);
  EXPECT_NEAR(match->value, 3.31, 0.005);  // the figure the mismatch was found with
  EXPECT_NEAR(match->margin, 4.0 - match->value, 1e-12);
  EXPECT_TRUE(loose.meets);
  const Criterion* ki2d = find(loose, K::ki2d);
  ASSERT_NE(ki2d, nullptr);
  EXPECT_LE(ki2d->value, 0.01);
  EXPECT_NEAR(ki2d->margin, 20 * std::log10(static_cast<double>(0.01f) / ki2d->value), 1e-9);
  EXPECT_EQ(find(loose, K::harmonic, 2), nullptr);
  EXPECT_EQ(find(loose, K::band), nullptr);

  r.ki2d = false;
  EXPECT_EQ(find(judge(d, r), K::ki2d), nullptr);

  // Q 5, RT 50 into RH 50.3: C1 and L2 come out negative and KPD above 1, each named.
  // (The legacy method's design: the matched one passes it over.)
  const Design negative =
      design(task(7e6f, 5.0f, 1e-9f, 50.0f, 50.3f, 10.0f), {2, DesignChoices::C1::free, Method::legacy});
  ASSERT_LT(negative.outcome.elements.C1, 0.0f);
  ASSERT_LT(negative.outcome.elements.L2, 0.0f);
  const Verdict insane = judge(negative, Requirements{});
  const Criterion* elements = find(insane, K::elements);
  ASSERT_NE(elements, nullptr);
  EXPECT_EQ(std::vector<std::string>(elements->failing.begin(), elements->failing.end()),
            (std::vector<std::string>{"C1", "L2"}));
  EXPECT_EQ(elements->value, static_cast<double>(std::min(negative.outcome.elements.C1, negative.outcome.elements.L2)));
  const Criterion* kpd = find(insane, K::kpd);
  ASSERT_NE(kpd, nullptr);
  EXPECT_GT(kpd->value, 1.0);
  EXPECT_FALSE(kpd->met);

  // KI2D too small for any variant: no design, nothing to judge, not met.
  const Design none = design(task(7e6f, 150.0f, 1e-9f, 12.5f, 50.0f, 1e-9f), {});
  ASSERT_NE(none.outcome.result, DesignOutcome::Result::accepted);
  const Verdict v = judge(none, Requirements{});
  EXPECT_FALSE(v.meets);
  EXPECT_FALSE(v.designed);
  EXPECT_TRUE(v.criteria.empty());
}

}  // namespace
}  // namespace nk
