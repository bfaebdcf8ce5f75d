// The design of one data set without the dialogue: the path through the second-order
// computations, the advance through the variants and the accepted circuit with its table.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "analysis/design.h"
#include "testing/designs.h"
#include "tests/shown_figure.h"

namespace nk {
namespace {

using nk::testing::matches_shown;
using Result = DesignOutcome::Result;
using Kind = Evaluation::Kind;

DataSet example() { return built_in_example(); }

DataSet third_order_example(float KI2D) { return testing::worked_example(KI2D); }

// The tests of the path through the computations are of the dialogue's method.
constexpr DesignChoices legacy{2, DesignChoices::C1::free, Method::legacy};

std::vector<PathStep> path_of(const Design& r) { return {r.path.begin(), r.path.begin() + r.path_length}; }

TEST(Design, BuiltInExampleWithFreeC1GivesTheShownCircuitAndTable) {
  const Design r = design(example(), {});
  EXPECT_EQ(path_of(r), std::vector<PathStep>{PathStep::free});
  EXPECT_EQ(r.order(), 2);
  const DesignOutcome& o = r.outcome;
  ASSERT_EQ(o.result, Result::accepted);
  EXPECT_EQ(o.variant, 0);
  ASSERT_EQ(o.evaluations.size(), 1u);
  EXPECT_EQ(o.evaluations[0].kind, Kind::check);
  EXPECT_LE(o.evaluations[0].MKI, 10.1f);
  EXPECT_TRUE(matches_shown(o.KPD, ".970"));
  EXPECT_TRUE(matches_shown(o.elements.L2, ".484E-01"));
  EXPECT_EQ(o.elements.C3, 0.0f);

  const TableRow& first = o.table[0];
  EXPECT_FLOAT_EQ(first.F, 0.6f);
  EXPECT_TRUE(matches_shown(first.ladder.ZO1.re, ".21"));
  EXPECT_TRUE(matches_shown(first.ladder.ZO1.im, ".21"));
  EXPECT_TRUE(matches_shown(first.ladder.MKI, "1.2"));
  EXPECT_TRUE(matches_shown(first.FAZA, "-.44"));
  const TableRow& last = o.table[table_rows - 1];
  EXPECT_FLOAT_EQ(last.F, 9.0f);
  EXPECT_TRUE(matches_shown(last.ladder.ZO1.re, ".20E-04"));
  EXPECT_TRUE(matches_shown(last.ladder.ZO1.im, "-.38E-01"));
  EXPECT_TRUE(matches_shown(last.ladder.MKI, ".14E-01"));
  EXPECT_TRUE(matches_shown(last.FAZA, "-3.1"));
  // The row at 2*F1 is the check that accepted the design.
  EXPECT_EQ(o.table[sweep_rows].ladder.MKI, o.evaluations[0].MKI);
  // At the design frequency the circuit presents RT.
  EXPECT_NEAR(o.at_W1.ZO1.re, 1.0f, 1e-3f);
  EXPECT_NEAR(o.at_W1.ZO1.im, 0.0f, 1e-3f);
}

// The legacy method's variant alone is the advance's judgement of that variant: the variants
// before the accepted one not met with the MKI the advance checked them at, the accepted one
// the advance's very design (bits, KPD and table), the ones after it judged on their own.
TEST(Design, LegacyVariantAloneIsTheAdvancesJudgementOfIt) {
  for (const float KI2D : {0.01f, 0.005f}) {
    const Design advance = design(third_order_example(KI2D), {3, DesignChoices::C1::free, Method::legacy});
    ASSERT_EQ(advance.outcome.result, Result::accepted);
    for (std::int32_t v = 1; v <= 4; ++v) {
      SCOPED_TRACE(::testing::Message() << "KI2D " << KI2D << ", variant " << v);
      const Design alone = design(third_order_example(KI2D), {3, DesignChoices::C1::free, Method::legacy, v});
      EXPECT_EQ(path_of(alone), std::vector<PathStep>{PathStep::third});
      const DesignOutcome& o = alone.outcome;
      ASSERT_EQ(o.evaluations.size(), 1u);
      EXPECT_EQ(o.evaluations[0].variant, v);
      if (v < advance.outcome.variant) {
        EXPECT_EQ(o.result, Result::ki2_not_met);
        EXPECT_EQ(o.last_MKI, advance.outcome.evaluations[static_cast<std::size_t>(v - 1)].MKI);
      } else if (v == advance.outcome.variant) {
        ASSERT_EQ(o.result, Result::accepted);
        using Bits = std::array<std::uint32_t, sizeof(ElementSet) / sizeof(float)>;
        EXPECT_EQ(std::bit_cast<Bits>(o.elements), std::bit_cast<Bits>(advance.outcome.elements));
        EXPECT_EQ(o.KPD, advance.outcome.KPD);
        for (std::size_t row = 0; row < o.table.size(); ++row) {
          EXPECT_EQ(o.table[row].ladder.MKI, advance.outcome.table[row].ladder.MKI);
          EXPECT_EQ(o.table[row].FAZA, advance.outcome.table[row].FAZA);
        }
        EXPECT_EQ(alone.RH2S, advance.RH2S);
      } else {
        // A later variant writes a row of more elements: accepted by the same check.
        EXPECT_EQ(o.result == Result::accepted, meets_KI2D(o.evaluations[0].MKI, KI2D));
      }
    }
  }
}

// The worked example through every path that reaches the third order, with the variant
// that the allowed transfer accepts and the elements that variant shows.
TEST(Design, WorkedExampleReachesTheThirdOrderAndAdvancesToTheAcceptedVariant) {
  struct Case {
    float KI2D;
    int variant;
    const char *L2, *L4, *L6, *C3, *C5;
  };
  const Case cases[] = {
      {0.01f, 3, ".928E-05", ".215E-04", nullptr, ".446E-08", ".875E-09"},
      {0.005f, 4, ".795E-05", ".207E-04", ".163E-04", ".583E-08", ".155E-08"},
  };
  const struct {
    DesignChoices choices;
    std::vector<PathStep> path;
  } ways[] = {
      {{2, DesignChoices::C1::free, Method::legacy}, {PathStep::free, PathStep::kept, PathStep::third}},
      {{2, DesignChoices::C1::fixed, Method::legacy}, {PathStep::kept, PathStep::third}},
      {{3, DesignChoices::C1::free, Method::legacy}, {PathStep::third}},
  };
  for (const Case& c : cases) {
    for (const auto& way : ways) {
      SCOPED_TRACE(::testing::Message() << "KI2D " << c.KI2D << ", path length " << way.path.size());
      const Design r = design(third_order_example(c.KI2D), way.choices);
      EXPECT_EQ(path_of(r), way.path);
      EXPECT_EQ(r.order(), 3);
      EXPECT_TRUE(matches_shown(r.RH2S, "14.19"));
      const DesignOutcome& o = r.outcome;
      ASSERT_EQ(o.result, Result::accepted);
      EXPECT_EQ(o.variant, c.variant);
      ASSERT_EQ(o.evaluations.size(), static_cast<size_t>(c.variant));
      for (std::size_t i = 0; i < o.evaluations.size(); ++i) {
        EXPECT_EQ(o.evaluations[i].variant, static_cast<int>(i) + 1);
        EXPECT_EQ(o.evaluations[i].kind, Kind::check);
        EXPECT_EQ(o.evaluations[i].MKI > c.KI2D, static_cast<int>(i) + 1 < c.variant);
      }
      const ElementSet& e = o.elements;
      EXPECT_EQ(e.C1, 5e-9f);
      EXPECT_TRUE(matches_shown(e.L2, c.L2));
      EXPECT_TRUE(matches_shown(e.L4, c.L4));
      EXPECT_TRUE(c.L6 == nullptr ? e.L6 == 0.0f : matches_shown(e.L6, c.L6));
      EXPECT_TRUE(matches_shown(e.C3, c.C3));
      EXPECT_TRUE(matches_shown(e.C5, c.C5));
      EXPECT_NEAR(o.at_W1.ZO1.re, 50.0f, 0.05f);
      EXPECT_NEAR(o.at_W1.ZO1.im, 0.0f, 0.05f);
      EXPECT_GT(o.KPD, 0.0f);
      EXPECT_LE(o.KPD, 1.0f);
    }
  }
}

// A second-order design that misses KI2D at 2*W1 goes on to the variants: the third order is
// on its path (after the free-C1 computation), with the kept-C1 values that the variants use.
TEST(Design, SecondOrderDesignThatMissesKI2DGoesOnToTheThirdOrder) {
  DataSet d = third_order_example(0.03f);
  d.RH = 20.0f;  // SD not negative: the free-C1 second-order design
  const Design r = design(d, legacy);
  EXPECT_EQ(path_of(r), (std::vector<PathStep>{PathStep::free, PathStep::third}));
  EXPECT_EQ(r.order(), 3);
  const DesignOutcome& o = r.outcome;
  ASSERT_EQ(o.result, Result::accepted);
  ASSERT_GE(o.evaluations.size(), 2u);
  EXPECT_EQ(o.evaluations[0].variant, 0);
  EXPECT_GT(o.evaluations[0].MKI, d.KI2D);
  EXPECT_GE(o.variant, 1);
  EXPECT_EQ(o.evaluations.back().variant, o.variant);
  EXPECT_TRUE(matches_shown(r.RH2S, "14.19"));
  EXPECT_NE(o.elements.C3, 0.0f);

  // Accepted at 2*W1 as it is: the path stays second order.
  d.KI2D = 10.0f;
  const Design second = design(d, legacy);
  EXPECT_EQ(path_of(second), std::vector<PathStep>{PathStep::free});
  EXPECT_EQ(second.order(), 2);
  EXPECT_EQ(second.outcome.variant, 0);
}

TEST(Design, TransferThatNoVariantMeetsGivesTheLatestMKI) {
  const Design r = design(third_order_example(-1.0f), {3, DesignChoices::C1::free});
  const DesignOutcome& o = r.outcome;
  ASSERT_EQ(o.result, Result::ki2_not_met);
  ASSERT_EQ(o.evaluations.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(o.evaluations[i].variant, static_cast<int>(i) + 1);
  EXPECT_EQ(o.last_MKI, o.evaluations[3].MKI);
}

TEST(Design, FaultOfASynthesisStepEndsTheDesignBeforeTheAnalysis) {
  DataSet d = third_order_example(0.01f);
  d.C1D = 0.0f;  // the kept-C1 computation divides by C1D
  for (const DesignChoices choices :
       {DesignChoices{2, DesignChoices::C1::fixed, Method::legacy}, DesignChoices{3, {}, Method::legacy}}) {
    const Design r = design(d, choices);
    EXPECT_EQ(r.outcome.result, Result::fault);
    EXPECT_NE(r.outcome.fault, nullptr);
    EXPECT_FALSE(r.outcome.design_frequency_evaluated);
    EXPECT_TRUE(r.outcome.evaluations.empty());
  }
  DataSet zero_frequency = example();
  zero_frequency.F1 = 0.0f;
  const Design r = design(zero_frequency, legacy);
  EXPECT_EQ(path_of(r), std::vector<PathStep>{PathStep::free});
  EXPECT_EQ(r.outcome.result, Result::fault);
}

TEST(Design, VariantThatCannotBeComputedIsPassedOver) {
  DataSet d = third_order_example(0.01f);
  d.RH = 5.0f;  // below RH2S: variant 1 has no real C3
  const Design r = design(d, {3, {}});
  const DesignOutcome& o = r.outcome;
  ASSERT_GE(o.evaluations.size(), 2u);
  EXPECT_EQ(o.evaluations[0].kind, Kind::variant_fault);
  EXPECT_EQ(o.evaluations[0].variant, 1);
  EXPECT_EQ(o.evaluations[1].variant, 2);
  EXPECT_EQ(o.evaluations[1].kind, Kind::check);
}

TEST(Design, OneDesignDoesNotDependOnAnother) {
  const Design a = design(third_order_example(0.005f), {3, {}});
  (void)design(example(), {});
  const Design b = design(third_order_example(0.005f), {3, {}});
  EXPECT_EQ(a.outcome.elements.L6, b.outcome.elements.L6);
  EXPECT_EQ(a.outcome.KPD, b.outcome.KPD);
}

}  // namespace
}  // namespace nk
