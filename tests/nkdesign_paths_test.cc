// Every path of the design through nkdesign: the JSON report holds, bit for bit, what the
// engine gives for the same data and answers, and nk204 run through its dialogue on the same
// data set shows the same figures.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <regex>

#include "analysis/design.h"
#include "channels/cp866.h"
#include "rf/verdict.h"
#include "testing/designs.h"
#include "tests/nkdesign_support.h"
#include "tests/shown_figure.h"

namespace nk::testing {
namespace {

using nk::testing::matches_shown;
using Result = DesignOutcome::Result;

// Shortest decimal that reads back to the same float: to_chars without a precision guarantees
// this, so passing a value as text loses no bits and the bitwise comparisons below stay
// meaningful. For example 0.1f becomes "0.1", not "0.100000001".
std::string text(float x) {
  char buffer[32];
  // to_chars writes no terminating zero, so the string is built from the range between the
  // buffer's start and the returned end pointer. The shortest form of a float takes far fewer than
  // 32 characters.
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr);
}

DataSet example() { return built_in_example(); }

// The worked example of the third order with KI2D, and with another load RH.
DataSet worked(float KI2D) { return nk::testing::worked_example(KI2D); }
DataSet worked(float KI2D, float RH) {
  DataSet d = worked(KI2D);
  d.RH = RH;
  return d;
}

// Gives each of the fifteen values of the data set as an option, zeros included, so that the run
// depends on d and not on what nkdesign assumes for an option left out. YG is a single argument,
// "re,im".
std::vector<std::string> data_options(const DataSet& d) {
  return {"--f1", text(d.F1), "--q",  text(d.Q),  "--c1d",  text(d.C1D),
          "--rt", text(d.RT), "--rh", text(d.RH), "--ki2d", text(d.KI2D),
          "--a",  text(d.A),  "--b",  text(d.B),  "--yg",   text(d.YG.re) + "," + text(d.YG.im),
          "--l1", text(d.L1), "--l3", text(d.L3), "--l5",   text(d.L5),
          "--c2", text(d.C2), "--c4", text(d.C4), "--c6",   text(d.C6)};
}

// The same fifteen values as one record of VHOD. They are read by position, so the order here is
// part of the format; YG takes the parenthesised form of a complex constant. It must stay in step
// with data_options, or the two programs would be compared on different data.
std::string vhod_line(const DataSet& d) {
  return text(d.F1) + " " + text(d.Q) + " " + text(d.C1D) + " " + text(d.RT) + " " + text(d.RH) + " " + text(d.KI2D) +
         " " + text(d.A) + " " + text(d.B) + " (" + text(d.YG.re) + "," + text(d.YG.im) + ") " + text(d.L1) + " " +
         text(d.L3) + " " + text(d.L5) + " " + text(d.C2) + " " + text(d.C4) + " " + text(d.C6) + "\n";
}

// A float as the report writes it: its exact value, or null when not finite.
::testing::AssertionResult same(const Json& j, float engine, const std::string& what) {
  // JSON has no spelling for infinity or NaN, so null is the one accepted form of either. The
  // reverse is checked below: a null where the engine has a finite value fails.
  if (!std::isfinite(engine)) {
    if (j.is_null()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << ": expected null, got " << j.text;
  }
  if (j.is_null()) return ::testing::AssertionFailure() << what << ": null for " << engine;
  const float read = j.f();
  // Bits are compared rather than values because == would let 0 pass for -0.
  if (std::bit_cast<std::uint32_t>(read) == std::bit_cast<std::uint32_t>(engine)) return ::testing::AssertionSuccess();
  // Nine significant digits tell any two floats apart, so the message shows a difference even in
  // the last bit.
  return ::testing::AssertionFailure() << what << ": " << j.text << " is not " << std::setprecision(9) << engine;
}

const char* expected_step(PathStep s) { return s == PathStep::free ? "free" : s == PathStep::kept ? "kept" : "third"; }

// Compares one JSON line with the engine's Design, field by field, for accepted and unmet designs
// alike. The ASSERTs guard the indexing that follows them; in a helper they leave only this
// function, so the caller goes on with its next statement even after a fatal failure here.
void expect_report_is_design(const Json& j, const Design& e) {
  const DesignOutcome& o = e.outcome;
  // Both ways of failing, ki2_not_met and fault, share the status "infeasible"; the member
  // "reason" tells them apart further down.
  const bool accepted = o.result == Result::accepted;
  EXPECT_EQ(j["status"].text, accepted ? "accepted" : "infeasible");
  EXPECT_EQ(j["order"].i(), e.order());
  if (accepted) {
    EXPECT_EQ(j["variant"].i(), o.variant);
  } else {
    EXPECT_TRUE(j["variant"].is_null());
  }
  // The engine's path is a fixed store of which only the first path_length entries are used, so
  // the report must have exactly that many.
  ASSERT_EQ(j["path"].items.size(), static_cast<std::size_t>(e.path_length));
  for (std::size_t i = 0; i < static_cast<std::size_t>(e.path_length); ++i)
    EXPECT_EQ(j["path"][i].text, expected_step(e.path[i]));
  ASSERT_EQ(j["checks"].items.size(), o.evaluations.size());
  for (std::size_t i = 0; i < o.evaluations.size(); ++i) {
    const Evaluation& ev = o.evaluations[i];
    const Json& c = j["checks"][i];
    EXPECT_EQ(c["variant"].i(), ev.variant);
    // An MKI is there to compare only when the check ran to its end. A variant that could not be
    // computed, or a check that itself met a fault, is reported by the name of the quantity that
    // failed.
    if (ev.kind == Evaluation::Kind::check && ev.fault == nullptr) {
      EXPECT_TRUE(same(c["MKI"], ev.MKI, "check MKI"));
    } else {
      EXPECT_EQ(c["fault"].text, ev.fault);
    }
  }
  EXPECT_TRUE(same(j["W1"], e.W1, "W1"));
  EXPECT_TRUE(same(j["R0"], e.R0, "R0"));
  // SD belongs to the free-C1 computation. A path that begins with "kept" or "third" never
  // computes it, and the report must say null rather than show a leftover number.
  if (e.took(PathStep::free)) {
    EXPECT_TRUE(same(j["SD"], e.SD, "SD"));
  } else {
    EXPECT_TRUE(j["SD"].is_null());
  }
  // RH2S and L2S come from the kept-C1 computation, which the third order also builds on. No
  // expectation is set for the path that has neither step.
  if (e.took(PathStep::kept) || e.took(PathStep::third)) {
    EXPECT_TRUE(same(j["RH2S"], e.RH2S, "RH2S"));
    EXPECT_TRUE(same(j["L2S"], e.L2S, "L2S"));
  }
  // Without an accepted circuit there are no elements and no table, so this branch checks the
  // reason and returns before the comparisons that would index them.
  if (!accepted) {
    EXPECT_TRUE(j["elements"].is_null());
    EXPECT_TRUE(j["table"].is_null());
    if (o.result == Result::ki2_not_met) {
      EXPECT_EQ(j["reason"]["kind"].text, "ki2");
      EXPECT_TRUE(same(j["reason"]["MKI"], o.last_MKI, "reason MKI"));
    } else {
      EXPECT_EQ(j["reason"]["kind"].text, "fault");
      EXPECT_EQ(j["reason"]["quantity"].text, o.fault);
    }
    return;
  }
  EXPECT_TRUE(j["reason"].is_null());
  const ElementSet& el = o.elements;
  const std::pair<const char*, float> members[] = {{"C1", el.C1},   {"L1", el.L1},   {"L2", el.L2}, {"RL2", el.RL2},
                                                   {"C2", el.C2},   {"C3", el.C3},   {"L3", el.L3}, {"L4", el.L4},
                                                   {"RL4", el.RL4}, {"C4", el.C4},   {"C5", el.C5}, {"L5", el.L5},
                                                   {"L6", el.L6},   {"RL6", el.RL6}, {"C6", el.C6}};
  // The count catches a member too many, which the loop over the known names could not see.
  EXPECT_EQ(j["elements"].members.size(), 15u);
  for (const auto& [name, value] : members) EXPECT_TRUE(same(j["elements"][name], value, name));
  EXPECT_TRUE(same(j["KPD"], o.KPD, "KPD"));
  ASSERT_EQ(j["table"].items.size(), static_cast<std::size_t>(table_rows));
  for (std::size_t i = 0; i < table_rows; ++i) {
    const Json& row = j["table"][i];
    const TableRow& t = o.table[i];
    const std::string at = "row " + std::to_string(i);
    EXPECT_TRUE(same(row["F"], t.F, at + " F"));
    EXPECT_TRUE(same(row["ZO1"][0], t.ladder.ZO1.re, at + " ReZO1"));
    EXPECT_TRUE(same(row["ZO1"][1], t.ladder.ZO1.im, at + " ImZO1"));
    EXPECT_TRUE(same(row["MKI"], t.ladder.MKI, at + " MKI"));
    EXPECT_TRUE(same(row["FAZA"], t.FAZA, at + " FAZA"));
  }
}

// The figures nk204 shows for the same data set: the results and table records of VYHOD for an
// accepted design, the reports on the console for one that cannot be met.
// The JSON lines of nkdesign run with args and --format json for the data set `data`; the run
// ends with status 0 when the design meets the default requirements, else 3.
std::vector<Json> json_of_run(std::vector<std::string> args, const Design& engine) {
  args.insert(args.end(), {"--format", "json"});
  const DesignRun run = run_nkdesign(args);
  // The engine's own judgement supplies the expected status, so being accepted is not taken to
  // mean meeting the requirements: an accepted design that misses a default requirement still ends
  // with 3.
  const bool meets = judge(engine, Requirements{}).meets;
  EXPECT_EQ(run.exit_status, meets ? 0 : 3) << run.err;
  for (const Json& j : json_lines(run.out)) EXPECT_EQ(j["verdict"]["meets"].boolean, meets);
  return json_lines(run.out);
}

// Runs nk204 with data_line as its VHOD and answers as its dialogue input, then compares what it
// prints with the JSON. Its output is in CP866 and is converted first, since the patterns here are
// UTF-8. The comparison goes through matches_shown because nk204 prints rounded figures, not exact
// floats.
void expect_nk204_shows(const Json& j, const std::string& data_line, const std::string& answers) {
  const RunResult r = run(answers, {{"VHOD", data_line}});
  ASSERT_EQ(r.exit_status, 0) << utf8_from_cp866(r.out);
  const std::string console = utf8_from_cp866(r.out);
  const std::vector<std::string> written = records(r.file("VYHOD"));
  if (j["status"].text != "accepted") {
    ASSERT_EQ(written.size(), 2u);  // the echo and the legend
    if (j["reason"]["kind"].text == "ki2") {
      std::smatch m;
      ASSERT_TRUE(std::regex_search(console, m, std::regex("ПОЛУЧЕНО *([-.0-9E+]+)"))) << console;
      EXPECT_TRUE(matches_shown(j["reason"]["MKI"].f(), m[1].str().c_str()));
    } else {
      EXPECT_NE(console.find("ЗНАЧЕНИЕ " + j["reason"]["quantity"].text + " НЕ ОПРЕДЕЛЕНО"), std::string::npos)
          << console;
    }
    return;
  }
  // Record 1 holds the elements and KPD, and the table rows start at record 3. The exact count is
  // asserted first because both are read by index.
  ASSERT_EQ(written.size(), 22u) << console;
  const std::string results = utf8_from_cp866(written[1]);
  // The pattern is not anchored: a label such as RL2= would also match, as L2=. The count of
  // twelve below, C1 to C6 and L1 to L6, would expose that, and also a results record in which
  // nothing matched.
  const std::regex element("([LC][1-6])= *([-.0-9E+]+)");
  int shown = 0;
  for (auto it = std::sregex_iterator(results.begin(), results.end(), element); it != std::sregex_iterator(); ++it) {
    EXPECT_TRUE(matches_shown(j["elements"][(*it)[1].str()].f(), (*it)[2].str().c_str())) << (*it)[1];
    ++shown;
  }
  EXPECT_EQ(shown, 12);
  std::smatch kpd;
  ASSERT_TRUE(std::regex_search(results, kpd, std::regex("KPD= *([-.0-9E+]+)")));
  EXPECT_TRUE(matches_shown(j["KPD"].f(), kpd[1].str().c_str()));
  for (std::size_t i = 0; i < table_rows; ++i) {
    std::istringstream fields(written[3 + i]);
    std::string F, re, im, mki, faza;
    fields >> F >> re >> im >> mki >> faza;
    const Json& row = j["table"][i];
    const std::pair<float, std::string> figures[] = {{row["F"].f(), F},
                                                     {row["ZO1"][0].f(), re},
                                                     {row["ZO1"][1].f(), im},
                                                     {row["MKI"].f(), mki},
                                                     {row["FAZA"].f(), faza}};
    for (const auto& [value, figure] : figures) {
      if (figure.find('*') != std::string::npos) continue;  // a field too narrow for its value
      EXPECT_TRUE(matches_shown(value, figure.c_str())) << "row " << i;
    }
  }
}

// One route through the synthesis, described for each program: choice holds the nkdesign options,
// choices the same decision for the engine, and answers the same decision typed into nk204. The
// three must agree, or the figures of different designs are compared. The variant is 0 for a
// second-order circuit and is looked at only when the result is accepted.
struct PathCase {
  const char* name;
  DataSet data;
  std::vector<std::string> choice;
  DesignChoices choices;
  std::vector<PathStep> path;
  Result result;
  int variant;
  // "2, 0" asks for the second order with C1 free, "2, 2" for the second order with C1 kept, and
  // "3" for the third order directly.
  std::string answers;  // after the mode and count answers
};

TEST(NkdesignPaths, JsonIsTheEngineRunAndNk204ShowsTheSameFigures) {
  using C1 = DesignChoices::C1;
  // Empty lines that follow each case's own answers and feed the reads nk204 still makes after
  // them.
  const std::string pauses(16, '\n');
  // The example has RT = 1, so a load of 5 lies far enough above RT to make SD negative. The
  // free-C1 step then gives no circuit and the path runs on through kept to third.
  DataSet large_load = example();
  large_load.RH = 5.0f;
  // W1 is about 6.28e30 here and its square about 4e61, while the largest float is about 3.4e38.
  DataSet too_high = example();
  too_high.F1 = 1e30f;  // W1 squared overflows SD
  // Lowering KI2D walks the worked example through the variants: 0.021 is met by variant 1, 0.019
  // by 2, 0.01 by 3, 0.005 by 4, and 1e-6 by none. The last case differs: variant 1 is passed over
  // for a fault, not for its MKI.
  const PathCase cases[] = {
      {"C1 free accepted", example(), {}, {2, C1::free}, {PathStep::free}, Result::accepted, 0, "2\n0\n" + pauses},
      {"SD negative, C1 kept, then the third order",
       large_load,
       {},
       {2, C1::free},
       {PathStep::free, PathStep::kept, PathStep::third},
       Result::accepted,
       1,
       "2\n0\n\n\n\n2\n" + pauses},
      {"C1 kept accepted",
       example(),
       {"--c1", "fixed"},
       {2, C1::fixed},
       {PathStep::kept},
       Result::accepted,
       0,
       "2\n2\n" + pauses},
      {"C1 kept, then the third order",
       worked(0.021f),
       {"--c1", "fixed"},
       {2, C1::fixed},
       {PathStep::kept, PathStep::third},
       Result::accepted,
       1,
       "2\n2\n\n2\n" + pauses},
      {"order 3, variant 1",
       worked(0.021f),
       {"--order", "3"},
       {3, C1::free},
       {PathStep::third},
       Result::accepted,
       1,
       "3\n" + pauses},
      {"order 3, variant 2",
       worked(0.019f),
       {"--order", "3"},
       {3, C1::free},
       {PathStep::third},
       Result::accepted,
       2,
       "3\n" + pauses},
      {"order 3, variant 3",
       worked(0.01f),
       {"--order", "3"},
       {3, C1::free},
       {PathStep::third},
       Result::accepted,
       3,
       "3\n" + pauses},
      {"order 3, variant 4",
       worked(0.005f),
       {"--order", "3"},
       {3, C1::free},
       {PathStep::third},
       Result::accepted,
       4,
       "3\n" + pauses},
      {"cannot be met by MKI",
       worked(1e-6f),
       {"--order", "3"},
       {3, C1::free},
       {PathStep::third},
       Result::ki2_not_met,
       0,
       "3\n" + pauses},
      {"cannot be met by a fault", too_high, {}, {2, C1::free}, {PathStep::free}, Result::fault, 0, "2\n0\n" + pauses},
      {"a variant fault passed over",
       worked(0.2f, 5.0f),
       {"--order", "3"},
       {3, C1::free},
       {PathStep::third},
       Result::accepted,
       2,
       "3\n" + pauses},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    // nk204's method.
    std::vector<std::string> args = data_options(c.data);
    args.insert(args.end(), c.choice.begin(), c.choice.end());
    // nk204 knows only this method, while nkdesign defaults to the matched one, so it must be
    // named both here and in the engine call below.
    args.insert(args.end(), {"--method", "legacy"});
    const Design engine = design(c.data, {c.choices.order, c.choices.c1, Method::legacy});
    const std::vector<Json> lines = json_of_run(args, engine);
    ASSERT_EQ(lines.size(), 1u);
    const Json& j = lines[0];

    // Proves first that the data still lead where the case says. Otherwise report and engine could
    // agree on some other path and the intended one would go untested.
    ASSERT_EQ(engine.outcome.result, c.result);
    ASSERT_EQ(std::vector<PathStep>(engine.path.begin(), engine.path.begin() + engine.path_length), c.path);
    if (c.result == Result::accepted) {
      EXPECT_EQ(engine.outcome.variant, c.variant);
    }
    EXPECT_EQ(j["index"].i(), 1);
    expect_report_is_design(j, engine);
    // The leading "1, 1" answers the mode and count questions that come before the design's own.
    expect_nk204_shows(j, vhod_line(c.data), "1\n1\n" + c.answers);
  }
}

// A second-order design that fails its check at 2*W1 goes on to the third-order variants (the
// kept-C1 computation first, as it has not run for these data): the report says third order,
// its path ends in "third", RH2S and L2S of that computation are given, and the circuit is the
// accepted variant's, the same figures as nk204 shows for the answers P = 2, C1 free.
TEST(NkdesignPaths, ASecondOrderThatFailsItsCheckIsReportedAsTheThirdOrderItBecomes) {
  // RH below RT: SD is positive, the free-C1 design has MKI about 0.59 at 2*F1, variant 3 the
  // first below KI2D = 0.03.
  const DataSet data = worked(0.03f, 20.0f);
  // Kept without a --format, because json_of_run adds its own to a copy and the text run below
  // adds another.
  std::vector<std::string> legacy = data_options(data);
  legacy.insert(legacy.end(), {"--method", "legacy"});
  const std::vector<Json> lines = json_of_run(legacy, design(data, {2, DesignChoices::C1::free, Method::legacy}));
  ASSERT_EQ(lines.size(), 1u);
  const Json& j = lines[0];
  EXPECT_EQ(j["status"].text, "accepted");
  EXPECT_EQ(j["order"].i(), 3);
  EXPECT_EQ(j["variant"].i(), 3);
  ASSERT_EQ(j["path"].items.size(), 2u);
  EXPECT_EQ(j["path"][0].text, "free");
  EXPECT_EQ(j["path"][1].text, "third");
  // One check of the second-order design, listed as variant 0, then one each for variants 1, 2 and
  // 3, the last being accepted.
  ASSERT_EQ(j["checks"].items.size(), 4u);
  EXPECT_EQ(j["checks"][0]["variant"].i(), 0);
  EXPECT_GT(j["checks"][0]["MKI"].f(), 0.03f);
  EXPECT_FALSE(j["RH2S"].is_null());
  EXPECT_FALSE(j["L2S"].is_null());
  // C3, L4 and C5 being positive shows that the circuit reported is the third-order one, not the
  // second-order design that was tried first.
  EXPECT_GT(j["elements"]["C3"].f(), 0.0f);
  EXPECT_GT(j["elements"]["L4"].f(), 0.0f);
  EXPECT_GT(j["elements"]["C5"].f(), 0.0f);
  // Exactly one warning: the change of order is announced once, with the figures that caused it,
  // 0.590 against a limit of 0.0300.
  ASSERT_EQ(j["warnings"].items.size(), 1u);
  EXPECT_NE(j["warnings"][0].text.find("the third order was designed although the second was asked: the second-order "
                                       "design's MKI 0.590 at 2·F1 is above KI2D 0.0300"),
            std::string::npos)
      << j["warnings"][0].text;
  expect_nk204_shows(j, vhod_line(data), "1\n1\n2\n0\n" + std::string(16, '\n'));

  // The text report names the order and shows the variant's elements.
  std::vector<std::string> args = legacy;
  args.insert(args.end(), {"--format", "text"});
  const DesignRun text_run = run_nkdesign(args);
  ASSERT_EQ(text_run.exit_status, 0) << text_run.err;
  EXPECT_NE(text_run.out.find("accepted, third order, variant 3"), std::string::npos) << text_run.out;
  EXPECT_NE(text_run.out.find("Path: C1 free → third order"), std::string::npos);
  EXPECT_NE(text_run.out.find("shunt 5: C5 "), std::string::npos);
}

// Compares whole key lists, so a key added, dropped, renamed or moved fails the test. The sets
// depend on the options: --grid is given and "grid" is expected, while no standard series,
// tolerance or power is asked for and their keys are not in the lists.
TEST(NkdesignPaths, KeysAreTheDocumentedOnesInTheirOrder) {
  const std::vector<std::string> args{"--f1", "1",  "--q", "100", "--c1d",  ".159",  "--rt",     "1",
                                      "--rh", ".1", "--ki2d", "10.1", "--b", "1.1", "--grid", "1:2:3", "--format", "json"};
  std::vector<std::string> legacy_args = args;
  legacy_args.insert(legacy_args.end(), {"--method", "legacy"});
  const DesignRun legacy = run_nkdesign(legacy_args);
  ASSERT_EQ(legacy.exit_status, 0) << legacy.err;
  EXPECT_EQ(json_lines(legacy.out).at(0).keys(),
            (std::vector<std::string>{"index", "data", "status", "order", "variant", "path", "checks", "reason", "W1",
                                      "R0", "SD", "RH2S", "L2S", "elements", "KPD", "table", "input", "verdict",
                                      "grid", "warnings"}));
  // The matched method (the default) adds its own after the head.
  const DesignRun run = run_nkdesign(args);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const Json j = json_lines(run.out).at(0);
  // Twenty-five keys against the legacy twenty: the five from "method" to "would_meet" stand
  // between "L2S" and "elements", and the others keep their order.
  EXPECT_EQ(j.keys(),
            (std::vector<std::string>{"index",  "data",    "status",     "order",     "variant", "path",
                                      "checks", "reason",  "W1",         "R0",        "SD",      "RH2S",
                                      "L2S",    "method",  "refinement", "generator", "closest", "would_meet",
                                      "elements", "KPD",   "table",      "input",     "verdict", "grid",
                                      "warnings"}));
  EXPECT_EQ(j["checks"][0].keys(), (std::vector<std::string>{"step", "variant", "passed", "MKI", "VSWR", "KPD",
                                                             "element", "fault", "iterations"}));
  EXPECT_EQ(j["verdict"].keys(), (std::vector<std::string>{"meets", "criteria"}));
  std::vector<std::string> criteria;
  for (const Json& c : j["verdict"]["criteria"].items) criteria.push_back(c["name"].text);
  // The order matters as well as the names, since the next expectation takes criterion 1 to be the
  // match.
  EXPECT_EQ(criteria, (std::vector<std::string>{"KI2D", "match", "elements", "KPD"}));
  EXPECT_EQ(j["verdict"]["criteria"][1].keys(), (std::vector<std::string>{"name", "met", "VSWR", "limit", "margin"}));
  // The same order as the values of a VHOD record, with YG as one member holding a pair.
  EXPECT_EQ(j["data"].keys(), (std::vector<std::string>{"F1", "Q", "C1D", "RT", "RH", "KI2D", "A", "B", "YG", "L1",
                                                        "L3", "L5", "C2", "C4", "C6"}));
  EXPECT_EQ(j["data"]["YG"].items.size(), 2u);
}

}  // namespace
}  // namespace nk::testing
