// The figures nkdesign adds to a design, against their definitions: the input match at F1,
// the response on a grid, the warnings; and the reading of data sets and options.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <sstream>
#include <tuple>
#include <vector>

#include "nkdesign/data_reader.h"
#include "nkdesign/render.h"
#include "nkdesign/report.h"
#include "parts/render.h"
#include "testing/designs.h"
#include "tests/nkdesign_support.h"
#include "tests/nodal.h"
#include "tests/nodal_ladder.h"

namespace nk::nkdesign {
namespace {

using nk::testing::Json;
using nk::testing::parse_json;

DataSet example() { return built_in_example(); }

Report designed(const DataSet& d, const Options& options) {
  Report r;
  r.index = 1;
  r.data = d;
  make_report(r, options);
  return r;
}

Json json_of(const Report& r, const Options& options) {
  std::string out;
  render_json(r, options, out);
  return parse_json(out);
}

TEST(NkdesignInput, MatchedInputHasVswrOneAndNoReturnLoss) {
  // An accepted design whose input at F1 is RT exactly, and one that presents 2 RT.
  Options options;
  Report r = designed(example(), options);
  ASSERT_TRUE(r.accepted());
  r.design.outcome.at_W1.ZO1 = {1.0f, 0.0f};
  r.input = input_match(r.design.outcome.at_W1.ZO1, r.data.RT);
  Json j = json_of(r, options);
  EXPECT_EQ(j["input"]["gamma"][0].d(), 0.0);
  EXPECT_EQ(j["input"]["gamma"][1].d(), 0.0);
  EXPECT_TRUE(j["input"]["return_loss_dB"].is_null());
  EXPECT_EQ(j["input"]["VSWR"].d(), 1.0);

  r.input = input_match(Complex{2.0f, 0.0f}, r.data.RT);  // gamma = 1/3
  j = json_of(r, options);
  EXPECT_DOUBLE_EQ(j["input"]["gamma"][0].d(), 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(j["input"]["return_loss_dB"].d(), 20 * std::log10(3.0));
  EXPECT_DOUBLE_EQ(j["input"]["VSWR"].d(), 2.0);

  // A reactive input reflects everything: gamma = (j - 1)/(j + 1) = j, return loss 0 dB,
  // the VSWR infinite (null).
  r.input = input_match(Complex{0.0f, 1.0f}, r.data.RT);
  j = json_of(r, options);
  EXPECT_EQ(j["input"]["gamma"][0].d(), 0.0);
  EXPECT_EQ(j["input"]["gamma"][1].d(), 1.0);
  EXPECT_EQ(j["input"]["return_loss_dB"].text, "0");
  EXPECT_TRUE(j["input"]["VSWR"].is_null());
}

// The text report names the program's quantities with their meaning, gives the phase in degrees
// within one turn beside FAZA, and a return loss only as far as single precision tells it.
TEST(NkdesignText, NamesTheQuantitiesAndWrapsThePhase) {
  Options options;
  Report r = designed(example(), options);
  ASSERT_TRUE(r.accepted());
  std::string text;
  render_text(r, options, text);
  EXPECT_NE(text.find("  Efficiency KPD 0.970 (of the power entering arm 2"), std::string::npos) << text;
  EXPECT_NE(text.find("|KI| (MKI)"), std::string::npos) << text;
  EXPECT_NE(text.find("FAZA rad  phase\n"), std::string::npos) << text;
  // Each table row ends with FAZA wrapped to (-180, 180] degrees, three figures.
  std::istringstream lines(text.substr(text.find("FAZA rad  phase\n") + 16));
  for (const TableRow& row : r.design.outcome.table) {
    std::string line;
    std::getline(lines, line);
    double deg = static_cast<double>(row.FAZA) * 180 / 3.14159265358979323846;
    while (deg > 180) deg -= 360;
    while (deg <= -180) deg += 360;
    char expected[32];
    std::snprintf(expected, sizeof expected, "%#.3g°", deg);
    std::string want = expected;
    if (want[want.size() - 3] == '.') want.erase(want.size() - 3, 1);  // "-104.°" is "-104°"
    EXPECT_EQ(line.substr(line.rfind(' ') + 1), want) << line;
  }
  // At a perfect match the reflection is below what the stored ZO1 resolves.
  r.design.outcome.at_W1.ZO1 = {1.0f, 0.0f};
  r.input = input_match(r.design.outcome.at_W1.ZO1, r.data.RT);
  text.clear();
  render_text(r, options, text);
  EXPECT_NE(text.find("return loss > 144 dB,"), std::string::npos) << text;
  r.design.outcome.at_W1.ZO1 = {2.0f, 0.0f};  // gamma = 1/3: 9.54 dB
  r.input = input_match(r.design.outcome.at_W1.ZO1, r.data.RT);
  text.clear();
  render_text(r, options, text);
  EXPECT_NE(text.find("return loss 9.54 dB,"), std::string::npos) << text;
}

TEST(NkdesignInput, InputAtF1IsTheDefinitionOnTheTableRowAtF1) {
  Options options;
  const Report r = designed(example(), options);
  ASSERT_TRUE(r.accepted());
  // The row for K = 10 is evaluated at W1 itself.
  const Complex z = r.design.outcome.table[4].ladder.ZO1;
  const std::complex<double> ZO1(z.re, z.im), RT(r.data.RT, 0);
  const std::complex<double> gamma = (ZO1 - RT) / (ZO1 + RT);
  EXPECT_EQ(r.input.gamma, gamma);
  EXPECT_DOUBLE_EQ(r.input.VSWR, (1 + std::abs(gamma)) / (1 - std::abs(gamma)));
  EXPECT_DOUBLE_EQ(r.input.return_loss_dB, -20 * std::log10(std::abs(gamma)));
  EXPECT_TRUE(r.warnings.empty());
}

// S21 at F1 with RT at port 1 and RH at port 2 (the Touchstone file's references), against
// the nodal solution of the same element values: driven by a source of resistance RT (a current
// source with 1/RT across node 1, the design's YG left out as port 1 leaves it out), S21 is
// 2 sqrt(RH/RT) times the load current over the source current. The insertion loss is
// -20 log10 |S21|; a lossy, matched ladder loses at least what its efficiency says.
TEST(NkdesignInput, S21AtF1IsTheNodalTransmissionFromRtIntoRh) {
  struct Case {
    const char* name;
    DataSet data;
    Method method;
    int order;
  };
  const Case cases[] = {{"the example, second order", example(), Method::matched, 2},
                        {"third order, legacy", testing::worked_example(0.01f), Method::legacy, 3},
                        {"third order with parasitics and YG", testing::worked_example(0.005f, true, {0.002f, 0.0f}),
                         Method::matched, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options options;
    options.choices.method = c.method;
    options.choices.order = c.order;
    const Report r = designed(c.data, options);
    ASSERT_TRUE(r.accepted());
    const long double RT = r.data.RT, RH = r.data.RH;
    const testing::NodalInput n = testing::nodal_input(r.design.outcome.elements, r.design.R0, RH, {1 / RT, 0},
                                                       2 * std::numbers::pi_v<long double> * r.data.F1);
    const std::complex<double> S21(2 * std::sqrt(RH / RT) * n.KI);
    const Json j = json_of(r, options);
    const std::complex<double> shown(j["input"]["S21"][0].d(), j["input"]["S21"][1].d());
    EXPECT_LT(std::abs(shown - S21), 1e-9 * std::abs(S21));
    const double IL = j["input"]["insertion_loss_dB"].d();
    EXPECT_NEAR(IL, -20 * std::log10(std::abs(S21)), 1e-8);
    // No gain; no less loss than the lossy ladder's efficiency gives (the mismatch adds to it).
    EXPECT_GT(IL, 0);
    EXPECT_GE(IL, -10 * std::log10(static_cast<double>(r.design.outcome.KPD)) - 1e-3);
    std::string text;
    render_text(r, options, text);
    EXPECT_NE(text.find("Insertion loss at F1: " + figure(-20 * std::log10(std::abs(S21))) + " dB"), std::string::npos)
        << text;

    // With standard values, the rounded circuit's own, under "standard".
    options.series_c = options.series_l = parts::Series::E12;
    const Report rounded = designed(c.data, options);
    ASSERT_TRUE(rounded.standard);
    const testing::NodalInput m = testing::nodal_input(rounded.standard->elements, r.design.R0, RH, {1 / RT, 0},
                                                       2 * std::numbers::pi_v<long double> * r.data.F1);
    const std::complex<double> built(2 * std::sqrt(RH / RT) * m.KI);
    const Json k = json_of(rounded, options);
    const std::complex<double> written(k["standard"]["S21"][0].d(), k["standard"]["S21"][1].d());
    EXPECT_LT(std::abs(written - built), 1e-9 * std::abs(built));
    EXPECT_NEAR(k["standard"]["insertion_loss_dB"].d(), -20 * std::log10(std::abs(built)), 1e-8);
    char figure_text[32];
    std::snprintf(figure_text, sizeof figure_text, "insertion loss %.3f dB,", -20 * std::log10(std::abs(built)));
    EXPECT_NE(parts::standard_text(*rounded.standard).find(figure_text), std::string::npos);
    EXPECT_NE(written, shown);  // another circuit
  }
}

TEST(NkdesignGrid, PointsAtF1AndTwiceF1AreTheTableRowsThere) {
  Options options;
  options.grid = Grid{1.0, 4.0, 3};  // 1, 2, 4 times F1
  const Report r = designed(example(), options);
  ASSERT_EQ(r.grid.size(), 3u);
  const TableRow& at_F1 = r.design.outcome.table[4];
  const TableRow& at_2F1 = r.design.outcome.table[sweep_rows];
  const TableRow& at_4F1 = r.design.outcome.table[sweep_rows + 2];
  const std::pair<const GridRow*, const TableRow*> pairs[] = {
      {&r.grid[0], &at_F1}, {&r.grid[1], &at_2F1}, {&r.grid[2], &at_4F1}};
  for (const auto& [g, t] : pairs) {
    EXPECT_EQ(g->F, t->F);
    EXPECT_EQ(g->ladder.ZO1, t->ladder.ZO1);
    EXPECT_EQ(g->ladder.MKI, t->ladder.MKI);
    EXPECT_EQ(g->FAZA, t->FAZA);
    EXPECT_DOUBLE_EQ(g->MKI_dB, 20 * std::log10(static_cast<double>(t->ladder.MKI)));
    const std::complex<double> z(t->ladder.ZO1.re, t->ladder.ZO1.im);
    const double vswr = (std::abs(z + 1.0) + std::abs(z - 1.0)) / (std::abs(z + 1.0) - std::abs(z - 1.0));
    EXPECT_NEAR(g->input.VSWR, vswr, vswr * 1e-12);
  }
  const Json j = json_of(r, options);
  ASSERT_EQ(j["grid"].items.size(), 3u);
  EXPECT_EQ(j["grid"][1]["MKI"].f(), at_2F1.ladder.MKI);
  EXPECT_EQ(j["grid"][1].keys(),
            (std::vector<std::string>{"F", "ZO1", "MKI", "MKI_dB", "return_loss_dB", "VSWR", "FAZA"}));
}

// The built-in example's second-order circuit at 10 W, solved by hand: the load current
// flows through L2 with RL2 into RH, C1 sees the voltage of that branch.
TEST(NkdesignStress, SecondOrderCaseSolvedByHand) {
  Options options;
  options.power = 10.0;
  const Report r = designed(example(), options);
  ASSERT_TRUE(r.accepted());
  const ElementSet& e = r.design.outcome.elements;
  const double RH = r.data.RH, RL2 = e.RL2, X2 = static_cast<double>(r.design.W1) * static_cast<double>(e.L2);
  const double I = std::sqrt(10.0 / RH);
  const double loss = I * I * RL2;
  const double V_C1 = I * std::hypot(RH + RL2, X2);
  const Json j = json_of(r, options)["stress"];
  EXPECT_EQ(j["P"].d(), 10.0);
  EXPECT_NEAR(j["I"]["L2"].d(), I, I * 1e-9);
  EXPECT_NEAR(j["P_loss"]["RL2"].d(), loss, loss * 1e-9);
  EXPECT_NEAR(j["V"]["C1"].d(), V_C1, V_C1 * 1e-9);
  EXPECT_NEAR(j["P_in"].d(), 10.0 + loss, 1e-9);
  EXPECT_NEAR(j["efficiency"].d(), 10.0 / (10.0 + loss), 1e-9);
  EXPECT_EQ(j["KPD"].f(), r.design.outcome.KPD);
  // The circuit has nothing else that takes a voltage, a current or a loss.
  EXPECT_EQ(j["V"].keys(), std::vector<std::string>{"C1"});
  EXPECT_EQ(j["I"].keys(), std::vector<std::string>{"L2"});
  EXPECT_EQ(j["P_loss"].keys(), std::vector<std::string>{"RL2"});

  // A design that is not accepted has no stress.
  DataSet infeasible = example();
  infeasible.KI2D = -1.0f;
  EXPECT_TRUE(json_of(designed(infeasible, options), options)["stress"].is_null());
}

// With standard values the stress is that of the circuit built from them, the one the exports
// hold, solved again by nodal analysis: 7 MHz, 12.5 ohm into 50 ohm with C1 kept at 1 nF
// (third order, variant 4; the legacy method with KI2D 0.01, the matched one with 0.02, which
// its variant 4 meets), rounded to E12 and to the best of the E6 neighbours, at 100 W, and
// under VSWR 2 at the phases the report gives.
TEST(NkdesignStress, WithStandardValuesIsThatOfTheRoundedCircuit) {
  struct Case {
    const char* name;
    Method method;
    float KI2D;
    parts::Series series;
    bool best;
  };
  const Case cases[] = {{"legacy, E12", Method::legacy, 0.01f, parts::Series::E12, false},
                        {"matched, the best of E6", Method::matched, 0.02f, parts::Series::E6, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataSet task;
    task.F1 = 7e6f;
    task.Q = 150.0f;
    task.C1D = 1e-9f;
    task.RT = 12.5f;
    task.RH = 50.0f;
    task.KI2D = c.KI2D;
    task.B = 1.1f;
    Options options;
    options.choices.method = c.method;
    options.power = 100.0;
    options.load_vswr = 2.0;
    options.series_c = options.series_l = c.series;
    options.best = c.best;
    const Report r = designed(task, options);
    EXPECT_EQ(r.design.outcome.variant, 4);
    ASSERT_TRUE(r.accepted() && r.standard && r.stress && r.mismatch);
    const ElementSet& built = r.standard->elements;
    EXPECT_EQ(&r.circuit(), &built);  // the circuit the exports take
    const double R0 = r.design.R0, RH = task.RH, W1 = r.design.W1;
    const testing::NodalStress rounded = testing::nodal_stress(built, R0, RH, W1, 100.0);
    const testing::NodalStress designed_circuit = testing::nodal_stress(r.design.outcome.elements, R0, RH, W1, 100.0);
    const Stress& s = *r.stress;
    double apart_from_designed = 0;  // the largest relative difference from the designed circuit
    const auto expect = [&](const PerElement<double>& actual, const testing::NodalFigures& expected,
                            const testing::NodalFigures& of_design, const char* what) {
      for (std::size_t n = 0; n < 6; ++n) {
        SCOPED_TRACE(::testing::Message() << what << n + 1);
        ASSERT_EQ(actual[n].has_value(), expected[n].has_value());
        if (!expected[n]) continue;
        EXPECT_NEAR(*actual[n], *expected[n], 1e-9 * *expected[n]);
        apart_from_designed = std::max(apart_from_designed, std::abs(*actual[n] / *of_design[n] - 1));
      }
    };
    expect(s.V_C, rounded.V_C, designed_circuit.V_C, "V_C");
    expect(s.I_C, rounded.I_C, designed_circuit.I_C, "I_C");
    expect(s.I_L, rounded.I_L, designed_circuit.I_L, "I_L");
    expect(s.V_L, rounded.V_L, designed_circuit.V_L, "V_L");
    expect(s.P_loss, rounded.P_loss, designed_circuit.P_loss, "P_loss");
    EXPECT_NEAR(s.P_in, rounded.P_in, 1e-9 * rounded.P_in);
    EXPECT_EQ(s.KPD, r.standard->figures.KPD);
    EXPECT_GT(apart_from_designed, 0.03);  // the designed circuit's stress would be some 3 % off

    // Under VSWR 2, each worst is the rounded circuit's figure at its phase.
    const MismatchStress& m = *r.mismatch;
    const auto at = [&](double phase) {
      return testing::nodal_stress(built, R0, testing::load_of(RH, std::polar(1.0 / 3.0, phase)), W1, 100.0);
    };
    for (std::size_t n = 0; n < 6; ++n) {
      if (m.V_C[n]) {
        EXPECT_NEAR(m.V_C[n]->value, *at(m.V_C[n]->phase).V_C[n], 1e-9 * m.V_C[n]->value);
      }
      if (m.I_L[n]) {
        EXPECT_NEAR(m.I_L[n]->value, *at(m.I_L[n]->phase).I_L[n], 1e-9 * m.I_L[n]->value);
      }
    }
    const Json j = json_of(r, options)["stress"];
    EXPECT_EQ(j["circuit"].text, "standard");
    EXPECT_EQ(j["I"]["L2"].d(), *s.I_L[1]);
    EXPECT_EQ(j["load_vswr"]["VSWR"].d(), 2.0);
    EXPECT_EQ(j["load_vswr"]["V"]["C3"]["rms"].d(), m.V_C[2]->value);
    EXPECT_NEAR(j["load_vswr"]["V"]["C3"]["phase_deg"].d(), m.V_C[2]->phase * 180 / std::numbers::pi, 1e-12);
    std::string text;
    render_text(r, options, text);
    EXPECT_NE(text.find("into RH, at F1, on the circuit of standard values:"), std::string::npos) << text;
    EXPECT_NE(text.find("The worst over every phase of a load of VSWR 2.00 (|Γ| 0.333) taking 100 W"),
              std::string::npos)
        << text;
  }
}

TEST(NkdesignWarnings, DesignsThatShouldNotBeBuiltAsTheyAreAreFlagged) {
  struct Case {
    const char* name;
    DataSet data;
    DesignChoices choices;
    const char* warning;
  };
  DataSet just_above_rt = example();
  just_above_rt.RH = 1.00001f;  // RT < RH below the SD limit: both roots negative
  const DataSet worked = testing::worked_example(0.021f);
  DataSet small_load = testing::worked_example(0.03f);
  small_load.RH = 20.0f;  // the free-C1 design misses KI2D at 2*F1
  // u = 6.28318e6 * 2e-9 * 50 = 0.628: the kept-C1 input of every variant is RT/u^2 = 127 ohm,
  // VSWR 127/50 = 2.53.
  DataSet small_u = testing::worked_example(0.021f);
  small_u.C1D = 2e-9f;
  const Case cases[] = {
      {"negative element", just_above_rt, {}, "negative element: L2 = -"},
      {"third order with u below 1",
       small_u,
       {3, DesignChoices::C1::free},
       "VSWR at F1 against RT is 2.53, above 1.1 (u = W1*C1D*RT = 0.628 is below 1, so the kept-C1 circuit presents "
       "RT/u^2 = 127 Ω)"},
      {"kept C1 with u below 1", example(), {2, DesignChoices::C1::fixed}, "VSWR at F1 against RT is 4.77, above 1.1"},
      {"third order for the second", worked, {}, "the third order was designed although the second was asked: RH = "},
      {"third order after the second missed KI2D",
       small_load,
       {},
       "the third order was designed although the second was asked: the second-order design's MKI 0.590"},
  };
  // These are designs of the legacy method; the matched method passes them over.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options options;
    options.choices = c.choices;
    options.choices.method = Method::legacy;
    const Report r = designed(c.data, options);
    ASSERT_TRUE(r.accepted());
    bool found = false;
    for (const std::string& w : r.warnings) found = found || w.find(c.warning) != std::string::npos;
    EXPECT_TRUE(found) << (r.warnings.empty() ? "no warning" : r.warnings.front());
  }
  // The matched method names why each second-order design was passed over.
  Options options;
  const Report r = designed(small_load, options);
  ASSERT_TRUE(r.accepted());
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_NE(r.warnings[0].find("the third order was designed although the second was asked: the free-C1 design: MKI "
                               "0.590 at 2·F1 is above KI2D 0.0300; the kept-C1 second order: VSWR at F1 "),
            std::string::npos)
      << r.warnings[0];
  EXPECT_NE(r.warnings[0].find("it presents RT only at RH = RH2S = 14.2 Ω"), std::string::npos) << r.warnings[0];
}

TEST(NkdesignValidate, EachProblemIsNamedOnce) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    DataSet data;
    const char* error;
  };
  DataSet L1 = example(), YG = example(), several = example();
  L1.L1 = -inf;
  YG.YG.re = -inf;
  several.RH = -inf;
  several.C2 = -1e-12f;
  several.YG.re = -0.5f;
  const Case cases[] = {
      {"a parasitic of -inf", L1, "L1 is not a finite number"},
      {"Re(YG) of -inf", YG, "YG.re is not a finite number"},
      {"three problems", several, "RH is not a finite number; C2 = -1e-12 is negative; Re(YG) = -0.5 is below 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(validate(c.data), c.error);
  }
}

TEST(NkdesignJson, LinesWithTheTextsOfTheLineBeforeKeptAreTheLinesWithout) {
  // Lines in a row as a sweep renders them, with the numbers repeated, changed in one place
  // and in all, 0 and -0 (the same value, not the same text), a data set in error, a design
  // that is not met, and back to the first.
  std::vector<DataSet> sets;
  DataSet d = example();
  sets.push_back(d);
  sets.push_back(d);
  d.RH = 0.02f;
  sets.push_back(d);
  d.F1 = 2.5f;  // every table frequency changes
  sets.push_back(d);
  d.A = -0.0f;
  sets.push_back(d);
  d.A = 0.0f;
  sets.push_back(d);
  d.Q = std::nanf("");  // in error: the data set is still written
  sets.push_back(d);
  d.Q = 100.0f;
  d.KI2D = 1e-6f;  // not met
  sets.push_back(d);
  sets.push_back(example());
  Options options;
  RepeatedNumbers repeated;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const Report r = designed(sets[i], options);
    std::string with, without;
    render_json(r, options, with, &repeated);
    render_json(r, options, without);
    EXPECT_EQ(with, without) << "line " << i;
  }
}

TEST(NkdesignJson, EveryCheckOfTheHeadReadsBackHoweverManyThereAre) {
  // The worked example missing KI2D with every variant (five checks), then the same report
  // with checks added past the head's room for their digits: each MKI reads back to its float,
  // each fault is its quantity's name (or null), and the floats after the head are still right.
  // (The head's digits found together are the legacy method's; the matched method's checks are
  // written each from its values.)
  Options options;
  options.choices.method = Method::legacy;
  Report r = designed(testing::worked_example(1e-6f), options);
  ASSERT_EQ(r.design.outcome.result, DesignOutcome::Result::ki2_not_met);
  for (const std::size_t added : {std::size_t{0}, std::size_t{1}, std::size_t{40}}) {
    SCOPED_TRACE(added);
    Report many = r;
    std::vector<Evaluation>& checks = many.design.outcome.evaluations;
    for (std::size_t i = 0; i < added; ++i) {
      const float MKI = 1.0f / static_cast<float>(3 + i);
      if (i % 3 == 0)
        checks.push_back({Evaluation::Kind::variant_fault, 4, 0.0f, i % 2 == 0 ? "L4" : nullptr});
      else
        checks.push_back({Evaluation::Kind::check, 4, MKI, nullptr});
    }
    const Json line = json_of(many, options);
    const Json& shown = line["checks"];
    ASSERT_EQ(shown.items.size(), checks.size());
    for (std::size_t i = 0; i < checks.size(); ++i) {
      const Evaluation& e = checks[i];
      EXPECT_EQ(shown[i]["variant"].i(), e.variant) << i;
      if (e.kind == Evaluation::Kind::check && e.fault == nullptr)
        EXPECT_EQ(shown[i]["MKI"].f(), e.MKI) << i;
      else if (e.fault == nullptr)
        EXPECT_TRUE(shown[i]["fault"].is_null()) << i;
      else
        EXPECT_EQ(shown[i]["fault"].text, e.fault) << i;
    }
    EXPECT_EQ(line["reason"]["MKI"].f(), many.design.outcome.last_MKI);
    EXPECT_EQ(line["SD"].f(), many.design.SD);
    EXPECT_EQ(line["RH2S"].f(), many.design.RH2S);
    EXPECT_EQ(line["L2S"].f(), many.design.L2S);
  }
}

TEST(NkdesignJson, StressNamesTheElementsPresent) {
  // C1 and L2 with RL2; a given L3 without C3 and a C4 across a through arm 4 are absent.
  ElementSet first;
  first.C1 = 1.0f;
  first.L2 = 4.0f;
  first.RL2 = 2.0f;
  first.L3 = 1.0f;
  first.C4 = 1e-12f;
  std::string text;
  json::Writer out(text);
  write_stress(out, stress_at_power(first, 0.0, 1.0, 1.0, 1.0));
  // The members of old first, as they were; the others after them. By hand (rf_stress_test):
  // C1 takes 5 A at 5 V; L2 carries 1 A with 2 + 4j V across it.
  EXPECT_TRUE(text.starts_with(R"({"P":1,"P_in":3,"efficiency":0.3333333333333333,"KPD":null,)"
                               R"("V":{"C1":5},"I":{"L2":1},"P_loss":{"RL2":2},)"))
      << text;
  const Json j = parse_json(text);
  EXPECT_EQ(j.names, (std::vector<std::string>{"P", "P_in", "efficiency", "KPD", "V", "I", "P_loss", "circuit",
                                               "V_peak", "I_C", "I_C_peak", "I_peak", "V_L", "V_L_peak"}));
  EXPECT_EQ(j["circuit"].text, "designed");
  const double r2 = std::sqrt(2.0), r20 = std::sqrt(20.0);
  for (const auto& [group, name, value] : std::vector<std::tuple<const char*, const char*, double>>{
           {"V_peak", "C1", 5 * r2},
           {"I_C", "C1", 5},
           {"I_C_peak", "C1", 5 * r2},
           {"I_peak", "L2", r2},
           {"V_L", "L2", r20},
           {"V_L_peak", "L2", r20 * r2}}) {
    EXPECT_EQ(j[group].names, std::vector<std::string>{name}) << group;
    EXPECT_NEAR(j[group][name].d(), value, 1e-15 * value) << group;
  }

  text.clear();
  ElementSet every;
  every.C1 = every.C3 = every.C5 = 1.0f;
  every.L1 = every.L3 = every.L5 = 0.1f;
  every.L2 = every.L4 = every.L6 = 1.0f;
  every.RL2 = every.RL4 = every.RL6 = 0.1f;
  every.C2 = every.C4 = every.C6 = 0.01f;
  json::Writer all(text);
  write_stress(all, stress_at_power(every, 1.0, 1.0, 1.0, 1.0));
  for (const char* key :
       {"\"C1\":", "\"C2\":", "\"C3\":", "\"C4\":", "\"C5\":", "\"C6\":", "\"L1\":", "\"L2\":", "\"L3\":", "\"L4\":",
        "\"L5\":", "\"L6\":", "\"R0*L1\":", "\"RL2\":", "\"R0*L3\":", "\"RL4\":", "\"R0*L5\":", "\"RL6\":"})
    EXPECT_NE(text.find(key), std::string::npos) << key;
  const Json every_json = parse_json(text);
  for (const char* group : {"V", "V_peak", "I_C", "I_C_peak", "I", "I_peak", "V_L", "V_L_peak", "P_loss"})
    EXPECT_EQ(every_json[group].names.size(), 6u) << group;
}

TEST(NkdesignDataReader, ReadsDataSetsAsNk204DoesAndNamesWhereOneIsMalformed) {
  std::istringstream in(
      "1.0 100.0 0.159 1.0 0.1 10.1 1.1 1.1 (1.0,0.0) 6*0.0 further text\r\n"
      "\n"
      "2.0 3*\n"
      "  0.2 ,,,, (2.0, -1.0) 2*1E-3 /\n"
      "3 (1,0)\n"
      "4 8*, 2E-3 /\n");
  DataReader reader(in);
  ReadItem a = reader.next();
  ASSERT_EQ(a.kind, ReadItem::Kind::data_set);
  EXPECT_EQ(a.line, 1);
  EXPECT_EQ(a.data.KI2D, 10.1f);
  ReadItem b = reader.next();
  ASSERT_EQ(b.kind, ReadItem::Kind::data_set) << b.message;
  EXPECT_EQ(b.line, 3);
  EXPECT_EQ(b.data.F1, 2.0f);
  EXPECT_EQ(b.data.Q, 100.0f);  // 3* keeps Q, C1D, RT
  EXPECT_EQ(b.data.RT, 1.0f);
  EXPECT_EQ(b.data.RH, 0.2f);
  EXPECT_EQ(b.data.B, 1.1f);
  EXPECT_EQ(b.data.YG, (Complex{2.0f, -1.0f}));
  EXPECT_EQ(b.data.L3, 1e-3f);
  EXPECT_EQ(b.data.L5, 0.0f);  // the slash ends the data set
  ReadItem c = reader.next();
  ASSERT_EQ(c.kind, ReadItem::Kind::error);
  EXPECT_EQ(c.line, 5);
  EXPECT_EQ(c.column, 3);
  ReadItem d = reader.next();  // goes on with the values of the last good data set
  ASSERT_EQ(d.kind, ReadItem::Kind::data_set);
  EXPECT_EQ(d.data.F1, 4.0f);
  EXPECT_EQ(d.data.RH, 0.2f);
  EXPECT_EQ(d.data.YG, (Complex{2.0f, -1.0f}));
  EXPECT_EQ(d.data.L1, 2e-3f);
  EXPECT_EQ(reader.next().kind, ReadItem::Kind::end);
}

TEST(NkdesignOptions, ValuesTakeSiPrefixesAndBothForms) {
  const std::string_view args[] = {"--f1=14M", "--c1d", "100p", "--yg", "1m,-2u", "--rh", "4.7k", "--ki2d", "-1"};
  const ParseResult r = parse_command_line(args);
  ASSERT_FALSE(r.error) << *r.error;
  const auto& g = r.options.given;
  EXPECT_EQ(g[static_cast<std::size_t>(Slot::F1)], 14e6f);
  EXPECT_EQ(g[static_cast<std::size_t>(Slot::C1D)], static_cast<float>(100 * 1e-12));
  EXPECT_EQ(g[static_cast<std::size_t>(Slot::YG_re)], static_cast<float>(1 * 1e-3));
  EXPECT_EQ(g[static_cast<std::size_t>(Slot::YG_im)], static_cast<float>(-2 * 1e-6));
  EXPECT_EQ(g[static_cast<std::size_t>(Slot::RH)], 4700.0f);
  EXPECT_EQ(g[static_cast<std::size_t>(Slot::KI2D)], -1.0f);
  EXPECT_FALSE(g[static_cast<std::size_t>(Slot::Q)]);
}

TEST(NkdesignOptions, HelpShowsEveryOptionOnOneLineAndAnExample) {
  const std::string help = help_text();
  for (const OptionSpec& row : option_table()) {
    const std::size_t at =
        help.find("  " + std::string(row.name) + (row.value.empty() ? " " : " " + std::string(row.value)));
    ASSERT_NE(at, std::string::npos) << row.name;
    const std::size_t end = help.find('\n', at);
    EXPECT_NE(help.substr(at, end - at).find(row.help), std::string::npos) << row.name;
  }
  EXPECT_NE(help.find("Example:\n  nkdesign --f1 1M"), std::string::npos);
}

}  // namespace
}  // namespace nk::nkdesign
