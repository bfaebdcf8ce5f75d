// The search against a brute force over a fine grid of its free choices, written here: the
// engine's design of every path at every grid point, judged and its efficiency taken from the
// stress. The search's best must meet the requirements and be at least as good.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "analysis/matched.h"
#include "parts/tolerance.h"
#include "rf/stress.h"
#include "rf/verdict.h"
#include "search/search.h"
#include "testing/designs.h"
#include "tests/nodal.h"

namespace nk {
namespace {

using testing::task;

std::vector<float> fine_grid(double lo, double hi, int n) {
  std::vector<float> g;
  for (int i = 0; i < n; ++i) g.push_back(static_cast<float>(lo * std::pow(hi / lo, i / double(n - 1))));
  return g;
}

struct Brute {
  bool found = false;
  double efficiency = -1, margin = -1e300;
  int parts = 99;
};

// The worst harmonic margin of a verdict, dB.
double harmonic_margin(const Verdict& v) {
  double w = std::numeric_limits<double>::infinity();
  for (const Criterion& c : v.criteria)
    if (c.kind == Criterion::Kind::ki2d || c.kind == Criterion::Kind::harmonic) w = std::min(w, c.margin);
  return w;
}

Brute brute_force(const DataSet& base, const Requirements& r, std::optional<ValueRange> C1D,
                  std::optional<ValueRange> B, int n) {
  Brute best;
  const std::vector<float> cs = C1D ? fine_grid(C1D->low, C1D->high, n) : std::vector<float>{base.C1D};
  const std::vector<float> bs = B ? fine_grid(B->low, B->high, n / 4) : std::vector<float>{base.B};
  const auto consider = [&](const DataSet& d, PathStep step, int variant) {
    const Design x = design_matched_path(d, r.vswr_max, step, variant);
    if (x.outcome.result != DesignOutcome::Result::accepted) return;
    const Verdict v = judge(x, r);
    if (!v.meets) return;
    best.found = true;
    best.efficiency = std::max(best.efficiency, stress_at_power(x, 1.0).efficiency);
    best.margin = std::max(best.margin, harmonic_margin(v));
    int parts = 0;
    for (const DesignedElement& e : designed_elements(x.outcome.elements, x.outcome.variant)) parts += e.value != 0.0f;
    best.parts = std::min(best.parts, parts);
  };
  consider(base, PathStep::free, 0);
  for (const float c : cs) {
    DataSet d = base;
    d.C1D = c;
    consider(d, PathStep::kept, 0);
    for (const int v : {1, 2, 4}) consider(d, PathStep::third, v);
    for (const float b : bs) {
      d.B = b;
      consider(d, PathStep::third, 3);
    }
  }
  return best;
}

struct Case {
  const char* name;
  DataSet data;
  Requirements r;
  std::optional<ValueRange> C1D, B;
};

Requirements with_suppression(double dB) {
  Requirements r;
  for (auto& s : r.suppression_dB) s = dB;
  return r;
}

TEST(Search, BestAtLeastAsGoodAsBruteForceAndMeets) {
  const Case cases[] = {
      {"7 MHz, 12.5 into 50 ohm, C1D 0.1 to 10 nF",
       task(7e6f, 150.0f, 1e-9f, 12.5f, 50.0f, 0.01f),
       {},
       ValueRange{1e-10, 1e-8},
       std::nullopt},
      {"worked example, KI2D 0.003, C1D and B",
       testing::worked_example(0.003f),
       {},
       ValueRange{1e-9, 2e-8},
       ValueRange{0.5, 3.0}},
      {"worked example with parasitics, KI2D 0.01",
       testing::worked_example(0.01f, true, {0.002f, -0.001f}),
       {},
       ValueRange{1e-9, 3e-8},
       std::nullopt},
      // The best sits where MKI(2*F1) = KI2D bends through C1D and B together: refined one
      // choice at a time, the search stalls on that boundary.
      {"7 MHz, 12.5 into 50 ohm, C1D and B",
       task(7e6f, 150.0f, 1e-9f, 12.5f, 50.0f, 0.01f),
       {},
       ValueRange{1e-10, 1e-8},
       ValueRange{0.5, 3.0}},
      {"worked example, 50 dB at every harmonic", testing::worked_example(0.05f), with_suppression(50.0),
       ValueRange{5e-10, 5e-8}, std::nullopt},
  };
  for (const Objective objective : {Objective::efficiency, Objective::margin, Objective::parts}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + objective_name(objective));
      SearchSpace s;
      s.C1D = c.C1D;
      s.B = c.B;
      s.objective = objective;
      s.jobs = 4;
      const SearchResult got = search(c.data, c.r, s);
      const Brute want = brute_force(c.data, c.r, c.C1D, c.B, 400);
      ASSERT_TRUE(want.found);
      ASSERT_GT(got.meeting, 0u);
      const SearchCandidate& best = got.candidates.front();
      ASSERT_TRUE(best.meets);
      // Its design, judged again on its own, meets as well.
      const Design d = candidate_design(best);
      EXPECT_TRUE(judge(d, c.r).meets);
      if (objective == Objective::efficiency) {
        EXPECT_GE(best.efficiency, want.efficiency);
        EXPECT_EQ(best.efficiency, stress_at_power(d, 1.0).efficiency);
      } else if (objective == Objective::margin) {
        EXPECT_GE(best.margin_dB, want.margin);
        EXPECT_EQ(best.margin_dB, harmonic_margin(judge(d, c.r)));
      } else {
        EXPECT_LE(best.parts, want.parts);
      }
      // The ranking is by the objective among those that meet (parts: the fewest first).
      for (std::size_t i = 1; i < got.meeting; ++i) {
        const double before = got.candidates[i - 1].objective, after = got.candidates[i].objective;
        EXPECT_TRUE(objective == Objective::parts ? before <= after : before >= after) << i;
      }
      // The Pareto fronts: a candidate is on one when no other is at least as good in both
      // figures and better in one, and no earlier one is equal in both.
      const ParetoMarks marks = pareto(got.candidates);
      for (std::size_t i = 0; i < got.meeting; ++i) {
        const SearchCandidate& a = got.candidates[i];
        bool off_margin = false, off_parts = false;
        for (std::size_t j = 0; j < got.meeting; ++j) {
          const SearchCandidate& b = got.candidates[j];
          if (j == i) continue;
          const bool ge = b.efficiency >= a.efficiency, gt = b.efficiency > a.efficiency;
          const bool m_ge = b.margin_dB >= a.margin_dB, m_gt = b.margin_dB > a.margin_dB;
          const bool p_le = b.parts <= a.parts, p_lt = b.parts < a.parts;
          off_margin |= (ge && m_ge && (gt || m_gt)) || (j < i && !gt && ge && !m_gt && m_ge);
          off_parts |= (ge && p_le && (gt || p_lt)) || (j < i && !gt && ge && !p_lt && p_le);
        }
        EXPECT_EQ(marks.margin_front[i], !off_margin) << i;
        EXPECT_EQ(marks.parts_front[i], !off_parts) << i;
      }
    }
  }
}

// Both methods: each legacy candidate is the legacy design of its choices, and the best over
// both methods is at least the best of each.
TEST(Search, BothMethodsEachCandidateItsMethodsDesign) {
  const DataSet d = testing::worked_example(0.01f);
  const Requirements r;
  SearchSpace s;
  s.C1D = ValueRange{1e-9, 2e-8};
  s.methods = {Method::matched, Method::legacy};
  const SearchResult both = search(d, r, s);
  s.methods = {Method::legacy};
  const SearchResult legacy = search(d, r, s);
  s.methods = {Method::matched};
  const SearchResult matched = search(d, r, s);
  ASSERT_GT(legacy.meeting, 0u);
  ASSERT_GT(matched.meeting, 0u);
  EXPECT_GE(both.candidates.front().efficiency, legacy.candidates.front().efficiency);
  EXPECT_GE(both.candidates.front().efficiency, matched.candidates.front().efficiency);
  EXPECT_EQ(both.meeting, legacy.meeting + matched.meeting);
  // No circuit of a method twice.
  for (std::size_t i = 0; i < both.candidates.size(); ++i)
    for (std::size_t j = 0; j < i; ++j) {
      const SearchCandidate &a = both.candidates[i], &b = both.candidates[j];
      const ElementSet &x = a.elements, &y = b.elements;
      const auto bits = [](const ElementSet& e) {
        return std::vector<std::uint32_t>{std::bit_cast<std::uint32_t>(e.C1),  std::bit_cast<std::uint32_t>(e.L1),
                                          std::bit_cast<std::uint32_t>(e.L2),  std::bit_cast<std::uint32_t>(e.RL2),
                                          std::bit_cast<std::uint32_t>(e.C2),  std::bit_cast<std::uint32_t>(e.C3),
                                          std::bit_cast<std::uint32_t>(e.L3),  std::bit_cast<std::uint32_t>(e.L4),
                                          std::bit_cast<std::uint32_t>(e.RL4), std::bit_cast<std::uint32_t>(e.C4),
                                          std::bit_cast<std::uint32_t>(e.C5),  std::bit_cast<std::uint32_t>(e.L5),
                                          std::bit_cast<std::uint32_t>(e.L6),  std::bit_cast<std::uint32_t>(e.RL6),
                                          std::bit_cast<std::uint32_t>(e.C6)};
      };
      const bool same = a.taken && b.taken && a.choices.method == b.choices.method && bits(x) == bits(y);
      EXPECT_FALSE(same) << i << " " << j;
    }
  for (std::size_t i = 0; i < legacy.meeting; ++i) {
    const SearchCandidate& c = legacy.candidates[i];
    DataSet at = d;
    at.C1D = c.choices.C1D;
    at.B = c.choices.B;
    DesignChoices ch;
    ch.method = Method::legacy;
    ch.order = c.choices.asked == PathStep::third ? 3 : 2;
    ch.c1 = c.choices.asked == PathStep::free ? DesignChoices::C1::free : DesignChoices::C1::fixed;
    ch.variant = c.choices.asked == PathStep::third ? c.choices.variant : 0;
    const Design x = design(at, ch);
    ASSERT_EQ(x.outcome.result, DesignOutcome::Result::accepted);
    EXPECT_EQ(x.outcome.variant, c.choices.variant);
    EXPECT_EQ(stress_at_power(x, 1.0).efficiency, c.efficiency);
    EXPECT_TRUE(judge(x, r).meets);
  }
}

TEST(Search, NoneMeetsSaysSoWithTheClosest) {
  const DataSet d = testing::worked_example(1e-7f);
  const Requirements r;
  const ValueRange C1D{1e-9, 2e-8};
  ASSERT_FALSE(brute_force(d, r, C1D, std::nullopt, 100).found);
  SearchSpace s;
  s.C1D = ValueRange{2e-8, 1e-9};  // a range the wrong way round: an error, no candidates
  const SearchResult wrong = search(d, r, s);
  EXPECT_NE(wrong.error, "");
  EXPECT_TRUE(wrong.candidates.empty());
  s.C1D = ValueRange{1e-50, 1e-45};  // its low end is 0 in single precision: an error as well
  EXPECT_NE(search(d, r, s).error, "");
  s.C1D = C1D;
  const SearchResult got = search(d, r, s);
  EXPECT_EQ(got.error, "");
  EXPECT_EQ(got.meeting, 0u);
  ASSERT_FALSE(got.candidates.empty());
  const SearchCandidate& closest = got.candidates.front();
  EXPECT_FALSE(closest.meets);
  EXPECT_LT(closest.worst_margin, 0.0);
  EXPECT_TRUE(std::isfinite(closest.worst_margin));
  ASSERT_TRUE(closest.verdict.designed);
  for (const SearchCandidate& c : got.candidates)
    if (!c.verdict.designed)
      continue;
    else if (c.missed == closest.missed)
      EXPECT_LE(c.worst_margin, closest.worst_margin);
    else
      EXPECT_GT(c.missed, closest.missed);
}

// The yield of a circuit of design `D`, by the tolerance run on its own.
double yield_of(const Design& D, const ElementSet& circuit, const Requirements& r, const parts::ToleranceSettings& t) {
  parts::ToleranceSettings settings = t;
  settings.requirements = r;
  const parts::Nominal nominal{D.data, D.W1, D.R0, circuit, true};
  const parts::Outcome<parts::ToleranceReport> run = parts::run_tolerance(nominal, settings);
  return run ? run->yield : -1.0;
}

// A least yield: the most efficient design sits where MKI(2*F1) just meets KI2D, and about half
// its samples fail. Over the search's grid of C1D (24 points a decade, both ends), each point's
// design and yield made here: the search's best must reach the yield and be at least as
// efficient as every grid point that reaches it, and ranked by yield its best must have at
// least the highest yield of the grid; when no candidate can reach the yield, the closest is
// the one of the highest yield.
TEST(Search, YieldIsSearchedForAlongC1D) {
  struct YieldCase {
    const char* name;
    DataSet data;
    ValueRange C1D;
    double tolerance, yield_min;
  };
  const YieldCase cases[] = {
      {"7 MHz, 12.5 into 50 ohm, 2 %, 99 %", task(7e6f, 150.0f, 1e-9f, 12.5f, 50.0f, 0.01f), {1e-10, 1e-8}, 0.02, 0.99},
      {"7 MHz, 12.5 into 50 ohm, 5 %, 90 %", task(7e6f, 150.0f, 1e-9f, 12.5f, 50.0f, 0.01f), {1e-10, 1e-8}, 0.05, 0.9},
      {"worked example, KI2D 0.01, 2 %, 95 %", testing::worked_example(0.01f), {1e-9, 3e-8}, 0.02, 0.95},
  };
  const Requirements r;
  for (const YieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    parts::ToleranceSettings t;
    t.tolerances = {c.tolerance, c.tolerance, 0.0};
    t.samples = 2000;
    double brute = -1.0, highest = -1.0;
    const int points = static_cast<int>(std::ceil(std::log10(c.C1D.high / c.C1D.low) * 24)) + 1;
    for (const float C1D : fine_grid(c.C1D.low, c.C1D.high, points)) {
      DataSet d = c.data;
      d.C1D = C1D;
      for (const int v : {0, 1, 2, 3, 4}) {
        const Design x = design_matched_path(d, r.vswr_max, v == 0 ? PathStep::kept : PathStep::third, v);
        if (x.outcome.result != DesignOutcome::Result::accepted || !judge(x, r).meets) continue;
        const double y = yield_of(x, x.outcome.elements, r, t);
        highest = std::max(highest, y);
        if (y >= c.yield_min) brute = std::max(brute, stress_at_power(x, 1.0).efficiency);
      }
    }
    ASSERT_GT(brute, 0.0);
    SearchSpace s;
    s.C1D = c.C1D;
    s.tolerance = t;
    s.yield_min = c.yield_min;
    s.jobs = 4;
    const SearchResult got = search(c.data, r, s);
    ASSERT_GT(got.meeting, 0u);
    const SearchCandidate& best = got.candidates.front();
    const Design d = candidate_design(best);
    EXPECT_TRUE(judge(d, r).meets);
    EXPECT_GE(yield_of(*best.design, best.elements, r, t), c.yield_min);
    EXPECT_GE(best.efficiency, brute);

    s.yield_min.reset();
    s.objective = Objective::yield;
    const SearchResult by_yield = search(c.data, r, s);
    ASSERT_GT(by_yield.meeting, 0u);
    const SearchCandidate& safest = by_yield.candidates.front();
    ASSERT_TRUE(safest.yield.has_value());
    EXPECT_GE(*safest.yield, highest);
    EXPECT_EQ(*safest.yield, yield_of(*safest.design, safest.elements, r, t));
    s.objective = Objective::efficiency;

    // A yield no candidate reaches: the closest first, the highest yield among those met but
    // for it.
    s.yield_min = 1.0;
    s.tolerance->tolerances = {0.2, 0.2, 0.0};
    const SearchResult none = search(c.data, r, s);
    ASSERT_EQ(none.meeting, 0u);
    ASSERT_FALSE(none.candidates.empty());
    const SearchCandidate& closest = none.candidates.front();
    ASSERT_TRUE(closest.yield.has_value());
    for (const SearchCandidate& k : none.candidates) {
      if (k.verdict.meets && k.yield) {
        EXPECT_LE(*k.yield, *closest.yield);
      }
    }
  }
}

// The counts and the figures of a search without series: every design made gives one circuit
// to judge (its own, or the closest one the method judged), but the free-C1 design, which does
// not exist for RH above RT; that candidate has no figures.
TEST(Search, EveryDesignCountedAndNoFiguresWithoutACircuit) {
  SearchSpace s;
  s.C1D = ValueRange{1e-10, 1e-8};
  const SearchResult got = search(task(7e6f, 150.0f, 1e-9f, 12.5f, 50.0f, 0.01f), Requirements{}, s);
  // The grid alone: 2 decades at 24 a decade, both ends, for the kept C1 and the 4 variants.
  EXPECT_GE(got.designs, 5u * 49u + 1u);
  EXPECT_EQ(got.circuits, got.designs - 1);
  std::size_t free_c1 = 0;
  for (const SearchCandidate& c : got.candidates) {
    if (c.choices.step != PathStep::free) continue;
    ++free_c1;
    EXPECT_FALSE(c.verdict.designed);
    EXPECT_FALSE(std::isfinite(c.efficiency));
    EXPECT_FALSE(std::isfinite(c.margin_dB));
  }
  EXPECT_EQ(free_c1, 1u);
}

// Standard parts, C1D over E24, a yield limit: the same candidates for 1 and 8 jobs, each
// standard circuit judged as built, and every candidate that meets above the least yield.
TEST(Search, SeriesAndYieldDeterministicOverJobs) {
  const DataSet d = testing::worked_example(0.01f);
  const Requirements r;
  SearchSpace s;
  s.C1D = ValueRange{1e-9, 1e-8};
  s.C1D_series = parts::Series::E24;
  s.series = {parts::Series::E24, parts::Series::E24};
  parts::ToleranceSettings t;
  t.tolerances = {0.02, 0.02, 0.0};
  t.samples = 2000;
  s.tolerance = t;
  s.yield_min = 0.9;
  s.objective = Objective::yield;
  s.jobs = 1;
  const SearchResult one = search(d, r, s);
  s.jobs = 8;
  const SearchResult eight = search(d, r, s);
  ASSERT_EQ(one.candidates.size(), eight.candidates.size());
  ASSERT_GT(one.meeting, 0u);
  for (std::size_t i = 0; i < one.candidates.size(); ++i) {
    const SearchCandidate &a = one.candidates[i], &b = eight.candidates[i];
    EXPECT_EQ(a.choices.C1D, b.choices.C1D);
    EXPECT_EQ(a.choices.combination, b.choices.combination);
    EXPECT_TRUE(a.efficiency == b.efficiency || (std::isnan(a.efficiency) && std::isnan(b.efficiency)));
    EXPECT_EQ(a.yield, b.yield);
  }
  for (std::size_t i = 0; i < one.meeting; ++i) {
    const SearchCandidate& c = one.candidates[i];
    ASSERT_TRUE(c.yield.has_value());
    EXPECT_GE(*c.yield, 0.9);
    if (i > 0) {
      ASSERT_TRUE(one.candidates[i - 1].yield.has_value());
      EXPECT_GE(*one.candidates[i - 1].yield, *c.yield);
    }
    EXPECT_EQ(parts::nearest(c.choices.C1D, parts::Series::E24), c.choices.C1D);
    // Every part a member of E24, and the circuit judged as built meets.
    for (const DesignedElement& e :
         designed_elements(c.elements, c.choices.step == PathStep::third ? c.choices.variant : 0))
      EXPECT_EQ(parts::nearest(e.value, parts::Series::E24), e.value) << e.name;
    EXPECT_TRUE(judge(candidate_design(c), r).meets);
  }
  // Without the yield: every standard circuit that meets, as built, solved node by node.
  s.tolerance.reset();
  s.yield_min.reset();
  s.objective = Objective::efficiency;
  const SearchResult all = search(d, r, s);
  ASSERT_GT(all.meeting, 100u);
  for (std::size_t i = 0; i < all.meeting; ++i) {
    const SearchCandidate& c = all.candidates[i];
    // The circuit as built, solved node by node at F1 and 2*F1: within KI2D and the VSWR limit.
    const Design& D = *c.design;
    const std::complex<long double> YG(D.data.YG.re, D.data.YG.im);
    const long double W1 = D.W1;
    const testing::NodalInput at_F1 = testing::nodal_input(c.elements, D.R0, D.data.RH, YG, W1);
    const testing::NodalInput at_2F1 = testing::nodal_input(c.elements, D.R0, D.data.RH, YG, 2 * W1);
    EXPECT_LE(std::abs(at_2F1.KI), D.data.KI2D * (1 + 1e-5L));
    EXPECT_LE(testing::vswr_of(at_F1.Z_seen, D.data.RT), r.vswr_max * (1 + 1e-5));
  }
}

}  // namespace
}  // namespace nk
