// The design built from standard values: the rounded circuit evaluated like any design, and
// the best of the neighbour combinations, on the worked example of the third-order synthesis.
#include <gtest/gtest.h>

#include <numbers>

#include <cmath>
#include <complex>
#include <string>

#include "analysis/design.h"
#include "json/writer.h"
#include "parts/render.h"
#include "parts/standard.h"
#include "rf/network.h"
#include "testing/designs.h"

namespace nk::parts {
namespace {

// F1 = 1 MHz, Q = 100, C1D = 5 nF, RT = 50, RH = 200, B = 1.1, third order: KI2D .021, .019,
// .01 and .005 are met by variants 1, 2, 3 and 4.
Design worked_example(float KI2D) { return design(testing::worked_example(KI2D), {3, DesignChoices::C1::free}); }

// The input impedance and KPD of a circuit from the double-precision network: ZO1 =
// (A RH + B) / (C RH + D); KPD = load power / power into node 1.
struct Independent {
  std::complex<double> ZO1;
  double VSWR, KPD;
};
Independent independent(const ElementSet& e, double R0, double RH, double RT, double w) {
  const ChainMatrix m = ladder_chain(e, R0, w);
  Independent out;
  out.ZO1 = (m.A * RH + m.B) / (m.C * RH + m.D);
  const double g = std::abs((out.ZO1 - RT) / (out.ZO1 + RT));
  out.VSWR = (1 + g) / (1 - g);
  const LadderSolution s = solve_ladder(e, R0, RH, w, 1.0);
  out.KPD = std::norm(s.I_load) * RH / std::real(s.V1 * std::conj(s.I_in));
  return out;
}

TEST(Standard, NoSeriesKeepsTheDesignAndItsFigures) {
  const Design d = worked_example(0.005f);
  ASSERT_EQ(d.outcome.variant, 4);
  const auto s = round_to_standard(d, {});
  ASSERT_TRUE(s) << s.error;
  const ElementSet& e = s->elements;
  const ElementSet& o = d.outcome.elements;
  for (Part p : designed_parts) EXPECT_EQ(value_of(e, p), value_of(o, p)) << part_name(p);
  EXPECT_EQ(e.RL2, o.RL2);
  EXPECT_EQ(e.RL4, o.RL4);
  EXPECT_EQ(e.RL6, o.RL6);
  // Evaluated as the engine evaluates the accepted design.
  EXPECT_EQ(s->figures.KPD, d.outcome.KPD);
  EXPECT_EQ(s->figures.MKI2, d.outcome.evaluations.back().MKI);
  EXPECT_TRUE(s->figures.meets_KI2D);
  for (std::size_t i = 0; i < table_rows; ++i) {
    EXPECT_EQ(s->table[i].W, d.outcome.table[i].W);
    EXPECT_EQ(s->table[i].ladder.ZO1, d.outcome.table[i].ladder.ZO1);
    EXPECT_EQ(s->table[i].ladder.MKI, d.outcome.table[i].ladder.MKI);
    EXPECT_EQ(s->table[i].FAZA, d.outcome.table[i].FAZA);
  }
}

TEST(Standard, RoundedCircuitHasTheNearestValuesAndTheLossesFollow) {
  const Design d = worked_example(0.021f);
  ASSERT_EQ(d.outcome.variant, 1);
  // C1 5 nF, L2 11.64 uH, C3 2.936 nF in E12: 4.7 nF (4.7 | 5.13 | 5.6), 12 uH (10 | 10.95 |
  // 12), 2.7 nF (2.7 | 2.985 | 3.3).
  const auto s = round_to_standard(d, {Series::E12, Series::E12});
  ASSERT_TRUE(s) << s.error;
  const ElementSet& e = s->elements;
  EXPECT_EQ(e.C1, 4.7e-9f);
  EXPECT_EQ(e.L2, 12e-6f);
  EXPECT_EQ(e.C3, 2.7e-9f);
  EXPECT_EQ(e.L4, 0.0f);
  EXPECT_EQ(e.C5, 0.0f);
  EXPECT_FLOAT_EQ(e.RL2, static_cast<float>(static_cast<double>(d.R0) * 12e-6));
  EXPECT_FLOAT_EQ(e.RL2, static_cast<float>(2 * std::numbers::pi * 1e6 / 100 * 12e-6));  // R0 = 2 pi F1 / Q

  // VSWR and KPD at F1 against an independent double-precision evaluation of the network.
  const Independent ref = independent(e, d.R0, 200.0, 50.0, d.W1);
  EXPECT_NEAR(s->figures.input.VSWR, ref.VSWR, 1e-4 * ref.VSWR);
  EXPECT_NEAR(s->figures.KPD, ref.KPD, 1e-5);
  EXPECT_NEAR(s->figures.input.return_loss_dB, -20 * std::log10((ref.VSWR - 1) / (ref.VSWR + 1)), 1e-3);

  // Only the capacitors: the inductor and its loss stay as designed.
  const auto c_only = round_to_standard(d, {Series::E12, Series::none});
  ASSERT_TRUE(c_only);
  EXPECT_EQ(c_only->elements.L2, d.outcome.elements.L2);
  EXPECT_EQ(c_only->elements.RL2, d.outcome.elements.RL2);
  EXPECT_EQ(c_only->elements.C3, 2.7e-9f);
}

// In E12 the nearest values of variant 1 miss KI2D = .021; a combination of neighbours meets it.
TEST(Standard, BestFindsANeighbourCombinationThatMeetsKI2D) {
  const Design d = worked_example(0.021f);
  const SeriesChoice e12{Series::E12, Series::E12};
  const auto nearest_design = round_to_standard(d, e12);
  ASSERT_TRUE(nearest_design);
  EXPECT_FALSE(nearest_design->figures.meets_KI2D);
  EXPECT_GT(nearest_design->figures.MKI2, 0.021f);

  const auto best = best_standard(d, e12);
  ASSERT_TRUE(best) << best.error;
  EXPECT_TRUE(best->best);
  EXPECT_TRUE(best->any_meets);
  EXPECT_EQ(best->combinations, 8);  // C1, L2, C3, two neighbours each
  EXPECT_TRUE(best->figures.meets_KI2D);
  EXPECT_LE(best->figures.MKI2, 0.021f);
  // Each part is one of its neighbours (4.7 | 5.6 nF, 10 | 12 uH, 2.7 | 3.3 nF) ...
  const ElementSet& e = best->elements;
  EXPECT_TRUE(e.C1 == 4.7e-9f || e.C1 == 5.6e-9f);
  EXPECT_TRUE(e.L2 == 10e-6f || e.L2 == 12e-6f);
  EXPECT_TRUE(e.C3 == 2.7e-9f || e.C3 == 3.3e-9f);
  // ... and no other combination that meets KI2D has a lower VSWR.
  for (float C1 : {4.7e-9f, 5.6e-9f})
    for (float L2 : {10e-6f, 12e-6f})
      for (float C3 : {2.7e-9f, 3.3e-9f}) {
        ElementSet x = d.outcome.elements;
        set_part(x, Part::C1, C1, d.R0);
        set_part(x, Part::L2, L2, d.R0);
        set_part(x, Part::C3, C3, d.R0);
        const CircuitFigures f = evaluate_circuit(d, x);
        if (f.meets_KI2D) {
          EXPECT_GE(f.input.VSWR, best->figures.input.VSWR);
        }
      }
}

TEST(Standard, BestWhenNoCombinationMeetsKI2DGivesTheLeastVSWR) {
  Design d = worked_example(0.021f);
  d.data.KI2D = 1e-4f;  // far below what any of them reaches
  const auto best = best_standard(d, {Series::E6, Series::E6});
  ASSERT_TRUE(best);
  EXPECT_FALSE(best->any_meets);
  EXPECT_FALSE(best->figures.meets_KI2D);
  const auto nearest_design = round_to_standard(d, {Series::E6, Series::E6});
  EXPECT_LE(best->figures.input.VSWR, nearest_design->figures.input.VSWR);
  EXPECT_NE(standard_text(*best).find("none meets KI2D"), std::string::npos);
}

TEST(Standard, ADesignThatFaultedHasNoCircuit) {
  DataSet bad;  // F1 = 0: W1 = 0, R0 = 0 / 0
  const Design d = design(bad, {});
  ASSERT_EQ(d.outcome.result, DesignOutcome::Result::fault);
  const auto s = round_to_standard(d, {Series::E24, Series::E24});
  EXPECT_FALSE(s);
  EXPECT_NE(s.error.find("no circuit"), std::string::npos);
  EXPECT_FALSE(best_standard(d, {Series::E24, Series::E24}));
  EXPECT_FALSE(tolerance_nominal(d));
}

TEST(Standard, TheToleranceRunDrawsAroundTheRoundedCircuitWhenThereIsOne) {
  const Design d = worked_example(0.021f);
  const auto rounded = round_to_standard(d, {Series::E12, Series::E12});
  const auto around_rounded = tolerance_nominal(d, &*rounded);
  ASSERT_TRUE(around_rounded);
  EXPECT_EQ(around_rounded->elements.L2, 12e-6f);
  EXPECT_EQ(around_rounded->R0, d.R0);
  const auto around_design = tolerance_nominal(d);
  ASSERT_TRUE(around_design);
  EXPECT_EQ(around_design->elements.L2, d.outcome.elements.L2);
}

TEST(Standard, JsonHasTheKeysInOrder) {
  const Design d = worked_example(0.021f);
  const auto s = round_to_standard(d, {Series::E12, Series::none});
  std::string out;
  json::Writer w(out);
  write_standard(w, *s);
  EXPECT_EQ(w.depth(), 0);
  const char* keys[] = {"{\"series_c\":\"E12\"",
                        "\"series_l\":\"none\"",
                        "\"elements\":{\"C1\":4.7e-09",
                        "\"L1\":0",
                        "\"L2\":",
                        "\"RL2\":",
                        "\"C2\":",
                        "\"C3\":2.7e-09",
                        "\"L3\":",
                        "\"L4\":",
                        "\"RL4\":",
                        "\"C4\":",
                        "\"C5\":",
                        "\"L5\":",
                        "\"L6\":",
                        "\"RL6\":",
                        "\"C6\":0}",
                        "\"VSWR\":",
                        "\"return_loss_dB\":",
                        "\"KPD\":",
                        "\"MKI2\":",
                        "\"meets_KI2D\":false",
                        "\"best\":false",
                        "\"S21\":[",
                        "\"insertion_loss_dB\":"};
  std::size_t at = 0;
  for (const char* k : keys) {
    const std::size_t found = out.find(k, at);
    ASSERT_NE(found, std::string::npos) << k << " in " << out;
    at = found;
  }
}

}  // namespace
}  // namespace nk::parts
