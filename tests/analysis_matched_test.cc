// The matched method: the kept-C1 root that presents RT, the passing over of designs that are
// not to be built, the generator's susceptance, the refinement for the parasitics, and the
// property that every design it takes presents RT at F1 (against a nodal solution).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <random>
#include <string_view>
#include <vector>

#include "analysis/design.h"
#include "analysis/matched.h"
#include "synthesis/second_order.h"
#include "testing/designs.h"
#include "tests/nodal.h"

namespace nk {
namespace {

using testing::task;

using Result = DesignOutcome::Result;
constexpr DesignChoices matched_free{2, DesignChoices::C1::free, Method::matched};
constexpr DesignChoices matched_kept{2, DesignChoices::C1::fixed, Method::matched};
constexpr DesignChoices matched_third{3, DesignChoices::C1::free, Method::matched};
constexpr DesignChoices legacy_free{2, DesignChoices::C1::free, Method::legacy};

long double seen_vswr(const Design& d) {
  const DataSet& x = d.data;
  const ElementSet& e = d.outcome.elements;
  return testing::vswr_of(testing::nodal_at_F1(e, x.F1, x.Q, x.RH, {x.YG.re, x.YG.im}).Z_seen, x.RT);
}

// The two roots of W1^2 C1 L^2 - L + C1 RP1^2 = 0, from the quadratic itself.
std::pair<long double, long double> roots(long double W1, long double C1, long double RP1) {
  const long double a = W1 * W1 * C1, c = C1 * RP1 * RP1;
  const long double root = std::sqrt(1 - 4 * a * c);
  return {(1 - root) / (2 * a), (1 + root) / (2 * a)};
}

// The closed form of the matched kept-C1 circuit is the root of the quadratic that presents RT
// (the smaller below u = 1, the larger above), and RH2S = RP1 (1 - u/Q); loaded by RH2S the
// circuit presents RT in the nodal solution. The legacy method's larger root presents RT/u^2
// below u = 1.
TEST(MatchedKeptC1, ClosedFormIsTheRootOfTheQuadraticThatPresentsRT) {
  const float F1 = 7e6f, Q = 150.0f, RT = 12.5f;
  for (const double u : {0.05, 0.2, 0.5, 0.9, 0.999, 1.0, 1.001, 1.5, 4.0, 20.0}) {
    SCOPED_TRACE(u);
    const long double W1 = 2 * std::numbers::pi_v<long double> * F1;
    const float C1D = static_cast<float>(u / (static_cast<double>(W1) * static_cast<double>(RT)));
    const KeptC1Design k = kept_c1(F1, Q, C1D, RT, 1.0f, Method::matched);
    const long double uu = W1 * C1D * RT, RP1 = RT / (1 + uu * uu);
    const auto [smaller, larger] = roots(W1, C1D, RP1);
    const long double expected = uu < 1 ? smaller : larger;
    EXPECT_NEAR(static_cast<double>(k.L2S.value() / expected), 1.0, 1e-6);
    EXPECT_NEAR(static_cast<double>(k.RH2S.value() / (RP1 * (1 - uu / Q))), 1.0, 1e-5);
    EXPECT_FLOAT_EQ(k.W1.value(), static_cast<float>(W1));

    ElementSet e;
    e.C1 = k.C1.value();
    e.L2 = k.L2S.value();
    e.RL2 = k.RL2.value();
    const auto at = testing::nodal_at_F1(e, F1, Q, k.RH2S.value(), {});
    EXPECT_LT(testing::vswr_of(at.Z, RT), 1.0001L);

    const KeptC1Design legacy = kept_c1(F1, Q, C1D, RT, 1.0f, Method::legacy);
    e.L2 = legacy.L2S.value();
    e.RL2 = legacy.RL2.value();
    const long double legacy_R = testing::nodal_at_F1(e, F1, Q, legacy.RH2S.value(), {}).Z.real();
    EXPECT_NEAR(static_cast<double>(legacy_R / (uu < 1 ? RT / (uu * uu) : RT)), 1.0, 2e-3);
  }
}

// Designs the legacy method accepts that are not to be built: the matched method passes them
// over (each judgement with its reason) and takes one that presents RT.
TEST(MatchedMethod, PassesOverWhatIsNotToBeBuiltAndSaysWhy) {
  struct Case {
    const char* name;
    DataSet data;
    DesignChoices choices;
    PassedOver first;  // why the first design was passed over
  };
  DataSet kept_below = testing::worked_example(0.05f);
  kept_below.KI2D = 1.0f;
  kept_below.RH = 10.0f;  // below RH2S = 14.19: the kept circuit is not adjusted to it
  const Case cases[] = {
      // u = W1 C1D RT = 0.55: the legacy root presents RT/u^2.
      {"7 MHz, 12.5 into 50 ohm, C1D 1 nF",
       task(7e6f, 150.0f, 1e-9f, 12.5f, 50.0f, 0.02f),
       matched_kept, PassedOver::match},
      // RH just above RT (SD not negative): the free-C1 circuit has negative elements.
      {"Q 5, RT 50, RH 50.3", task(7e6f, 5.0f, 4.5e-10f, 50.0f, 50.3f, 1.0f), matched_free, PassedOver::element},
      {"kept C1, RH below RH2S", kept_below, matched_kept, PassedOver::match},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Design legacy = design(c.data, {c.choices.order, c.choices.c1, Method::legacy});
    ASSERT_EQ(legacy.outcome.result, Result::accepted);
    const Design r = design(c.data, c.choices);
    ASSERT_EQ(r.outcome.result, Result::accepted);
    const std::vector<Evaluation>& checks = r.outcome.evaluations;
    ASSERT_GE(checks.size(), 2u);
    EXPECT_EQ(checks.front().passed, c.first);
    EXPECT_EQ(checks.front().variant, 0);
    for (std::size_t i = 0; i + 1 < checks.size(); ++i) EXPECT_NE(checks[i].passed, PassedOver::no);
    EXPECT_EQ(checks.back().passed, PassedOver::no);
    EXPECT_EQ(r.order(), 3);
    EXPECT_LT(seen_vswr(r), 1.0001L);
    EXPECT_GT(seen_vswr(legacy), 1.01L);
    EXPECT_EQ(r.outcome.evaluations.back().VSWR, seen_VSWR(r.outcome.at_W1.ZO1, c.data.YG, c.data.RT));
  }
}

// W1 = 2 pi F1 in the matched method, 6.28318 F1 in the legacy one.
TEST(MatchedMethod, DesignFrequencyIsTwoPiF1) {
  const DataSet d = testing::worked_example(0.005f);
  EXPECT_EQ(design(d, matched_third).W1, static_cast<float>(2 * std::numbers::pi * 1e6));
  EXPECT_EQ(design(d, {3, DesignChoices::C1::free, Method::legacy}).W1, store(1e6L * 6.28318f).value());
}

// The generator's 300 pF at 7 MHz with every parasitic: the shunt at node 1 is the designed C1
// and the part is C1 less 300 pF; the two refined elements bring the whole ladder to RT.
TEST(MatchedMethod, RefinementWithEveryParasiticAndTheGeneratorsCapacitance) {
  DataSet d = task(7e6f, 150.0f, 2.2e-9f, 50.0f, 12.5f, 0.7f);
  const double W1 = 2 * std::numbers::pi * 7e6;
  d.YG = {0.002f, static_cast<float>(W1 * 300e-12)};
  d.L1 = 3e-9f;
  d.L3 = 4e-9f;
  d.L5 = 5e-9f;
  d.C2 = 8e-12f;
  d.C4 = 6e-12f;
  d.C6 = 4e-12f;
  struct Case {
    DesignChoices choices;
    const char *first, *second;
  };
  for (const Case& c : {Case{matched_free, "C1", "L2"}, Case{matched_third, "L2", "C3"}}) {
    SCOPED_TRACE(c.first);
    const Design r = design(d, c.choices);
    ASSERT_EQ(r.outcome.result, Result::accepted);
    EXPECT_TRUE(r.refinement.ran);
    EXPECT_TRUE(r.refinement.converged);
    EXPECT_STREQ(r.refinement.first, c.first);
    EXPECT_STREQ(r.refinement.second, c.second);
    EXPECT_GE(r.refinement.iterations, 1);
    EXPECT_GT(r.refinement.VSWR_before, 1.01);
    EXPECT_LT(seen_vswr(r), 1.0001L);
    EXPECT_NEAR(r.C1_designed - r.outcome.elements.C1, 300e-12, 1e-15);
    // Re(YG) RT / (1 + Re(YG) RT) of the source's power goes into its conductance.
    EXPECT_NEAR(r.generator_share, 0.1 / 1.1, 1e-5);
    // Without the refinement the legacy design is mismatched.
    EXPECT_GT(seen_vswr(design(d, {c.choices.order, c.choices.c1, Method::legacy})), 1.05L);
  }
  // A generator capacitance above the designed shunt leaves no part to buy: passed over.
  d.YG.im = static_cast<float>(W1 * 3e-9);
  const Design r = design(d, matched_kept);
  ASSERT_FALSE(r.outcome.evaluations.empty());
  EXPECT_EQ(r.outcome.evaluations.front().passed, PassedOver::element);
  EXPECT_STREQ(r.outcome.evaluations.front().element, "C1");
}

// No design meets: the closest one is the judged design with the least MKI / KI2D among those
// that miss nothing else, with its figures (those of the nodal solution of its elements).
TEST(MatchedMethod, ClosestDesignWhenNoneMeets) {
  const DataSet d = task(7e6f, 150.0f, 1e-9f, 12.5f, 50.0f, 0.01f);
  const Design r = design(d, matched_kept);
  ASSERT_EQ(r.outcome.result, Result::ki2_not_met);
  ASSERT_TRUE(r.closest.has_value());
  const Evaluation* least = nullptr;
  for (const Evaluation& e : r.outcome.evaluations)
    if (e.passed == PassedOver::ki2 && (least == nullptr || e.MKI < least->MKI)) least = &e;
  ASSERT_NE(least, nullptr);
  EXPECT_EQ(r.closest->variant, least->variant);
  EXPECT_EQ(r.closest->passed, PassedOver::ki2);
  const testing::NodalInput F1 = testing::nodal_at_F1(r.closest->elements, d.F1, d.Q, d.RH, {});
  const testing::NodalInput F2 = testing::nodal_at_F1(r.closest->elements, d.F1, d.Q, d.RH, {}, 2);
  EXPECT_LT(testing::vswr_of(F1.Z, d.RT), 1.0001L);
  EXPECT_NEAR(static_cast<double>(std::abs(F2.KI)) / static_cast<double>(r.closest->MKI), 1.0, 1e-4);
  EXPECT_GT(std::abs(F2.KI), static_cast<long double>(d.KI2D));
}

// Along each free choice, the value nearest to the given one at which a design meets: there it
// meets (checked on the nodal solution of the design made there) and a hair towards the given
// value it does not.
TEST(MatchedMethod, ValueAlongEachFreeChoiceThatWouldMeet) {
  struct Case {
    const char* name;
    DataSet data;
    DesignChoices choices;
    std::vector<const char*> names;  // the choices searched
    std::vector<int> variants;       // of the design that meets at each one's value
  };
  const Case cases[] = {
      {"7 MHz, C1D 1 nF", task(7e6f, 150.0f, 1e-9f, 12.5f, 50.0f, 0.01f), matched_kept, {"C1D", "B"}, {4, -1}},
      {"worked example, KI2D 0.003", testing::worked_example(0.003f), matched_third, {"C1D", "B"}, {4, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Design r = design(c.data, c.choices);
    ASSERT_EQ(r.outcome.result, Result::ki2_not_met);
    const std::vector<MeetingValue> values = meeting_values(r, matched_vswr);
    ASSERT_EQ(values.size(), c.names.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      const MeetingValue& m = values[i];
      SCOPED_TRACE(m.name);
      EXPECT_STREQ(m.name, c.names[i]);
      EXPECT_EQ(m.found, c.variants[i] >= 0);
      if (!m.found) continue;
      EXPECT_TRUE(m.at_least);
      EXPECT_GT(m.value, m.given);
      EXPECT_EQ(m.variant, c.variants[i]);
      DataSet at = c.data;
      float& member = std::string_view(m.name) == "C1D" ? at.C1D : at.B;
      member = m.value;
      const Design met = design(at, c.choices);
      ASSERT_EQ(met.outcome.result, Result::accepted);
      const ElementSet& e = met.outcome.elements;
      EXPECT_LT(testing::vswr_of(testing::nodal_at_F1(e, at.F1, at.Q, at.RH, {}).Z, at.RT), 1.0001L);
      EXPECT_LE(std::abs(testing::nodal_at_F1(e, at.F1, at.Q, at.RH, {}, 2).KI),
                static_cast<long double>(at.KI2D) * (1 + 1e-4L));
      member = m.value * (1 - 4e-6f);
      EXPECT_NE(design(at, c.choices).outcome.result, Result::accepted);
    }
  }
}

// The property: every design the matched method takes presents RT at F1, within VSWR 1.0001,
// in the nodal solution of the stored circuit, on thousands of random data sets, without
// parasitics and with every parasitic and YG. The legacy method on the same data sets does
// not (so that the property says something).
TEST(MatchedMethod, EveryDesignTakenPresentsRTAtF1) {
  std::mt19937_64 random(20270104);
  const auto log_uniform = [&](double lo, double hi) {
    return lo * std::pow(hi / lo, std::uniform_real_distribution<double>(0, 1)(random));
  };
  const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
  const DesignChoices ways[] = {matched_free, matched_kept, matched_third};
  for (const bool parasitics : {false, true}) {
    SCOPED_TRACE(parasitics ? "with parasitics and YG" : "without parasitics");
    int taken = 0, refined = 0, legacy_mismatched = 0, worst_index = -1;
    long double worst = 1;
    constexpr int data_sets = 10000;
    for (int i = 0; i < data_sets; ++i) {
      const double F1 = log_uniform(1e5, 1e8), W = 2 * std::numbers::pi * F1, RT = log_uniform(1, 200);
      DataSet d;
      d.F1 = static_cast<float>(F1);
      d.Q = static_cast<float>(log_uniform(5, 500));
      d.RT = static_cast<float>(RT);
      d.RH = static_cast<float>(RT * log_uniform(0.05, 20));
      d.C1D = static_cast<float>(log_uniform(0.1, 10) / (W * RT));
      d.KI2D = static_cast<float>(log_uniform(0.002, 1));
      d.B = static_cast<float>(uniform(0.2, 3));
      if (parasitics) {
        d.L1 = static_cast<float>(uniform(0, 0.05) * RT / W);
        d.L3 = static_cast<float>(uniform(0, 0.05) * RT / W);
        d.L5 = static_cast<float>(uniform(0, 0.05) * RT / W);
        d.C2 = static_cast<float>(uniform(0, 0.05) / (W * RT));
        d.C4 = static_cast<float>(uniform(0, 0.05) / (W * RT));
        d.C6 = static_cast<float>(uniform(0, 0.05) / (W * RT));
        d.YG = {static_cast<float>(uniform(0, 0.1) / RT), static_cast<float>(uniform(-0.2, 0.5) / RT)};
      }
      const DesignChoices choices = ways[i % 3];
      const Design r = design(d, choices);
      if (r.outcome.result != Result::accepted) continue;
      ++taken;
      refined += r.refinement.ran && r.refinement.iterations > 0;
      const long double s = seen_vswr(r);
      if (!(s <= worst)) {
        worst = s;
        worst_index = i;
      }
      const Design legacy = design(d, {choices.order, choices.c1, Method::legacy});
      if (legacy.outcome.result == Result::accepted && !(seen_vswr(legacy) <= 1.01L)) ++legacy_mismatched;
    }
    EXPECT_LE(worst, 1.0001L) << "data set " << worst_index;
    EXPECT_GT(taken, data_sets / 4);
    EXPECT_GT(legacy_mismatched, data_sets / 20);
    if (parasitics) {
      EXPECT_GT(refined, taken / 2);
    }
    std::printf("%s: %d of %d taken, %d refined, worst VSWR %.7Lf; legacy mismatched %d\n",
                parasitics ? "parasitics" : "none", taken, data_sets, refined, worst, legacy_mismatched);
  }
}

}  // namespace
}  // namespace nk
