// nkdesign with the matched method (the default) and --method legacy, on the tasks that showed
// the legacy method's designs not to be built as they stand: the figures of every circuit
// reported are those of a nodal solution of its elements.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "tests/nkdesign_support.h"
#include "tests/nodal.h"

namespace nk::testing {
namespace {

ElementSet elements_of(const Json& j) {
  ElementSet e;
  e.C1 = j["C1"].f();
  e.L1 = j["L1"].f();
  e.L2 = j["L2"].f();
  e.RL2 = j["RL2"].f();
  e.C2 = j["C2"].f();
  e.C3 = j["C3"].f();
  e.L3 = j["L3"].f();
  e.L4 = j["L4"].f();
  e.RL4 = j["RL4"].f();
  e.C4 = j["C4"].f();
  e.C5 = j["C5"].f();
  e.L5 = j["L5"].f();
  e.L6 = j["L6"].f();
  e.RL6 = j["RL6"].f();
  e.C6 = j["C6"].f();
  return e;
}

Json design_json(std::vector<std::string> args) {
  args.insert(args.end(), {"--format", "json"});
  const DesignRun run = run_nkdesign(args);
  EXPECT_LE(run.exit_status, 3) << run.err;  // 3: a design that does not meet its requirements
  return json_lines(run.out).at(0);
}

// The nodal solution of a line's circuit at F1 (or at harmonic n of it).
NodalInput nodal_of(const Json& j, const Json& elements, long double n = 1) {
  const Json& d = j["data"];
  return nodal_at_F1(elements_of(elements), d["F1"].f(), d["Q"].f(), d["RH"].f(), {d["YG"][0].f(), d["YG"][1].f()}, n);
}

long double seen_vswr(const Json& j, const Json& elements) {
  return vswr_of(nodal_of(j, elements).Z_seen, j["data"]["RT"].f());
}

bool every_designed_element_above_0(const Json& j) {
  const Json& e = j["elements"];
  const long long variant = j["variant"].i();
  const char* names[] = {"C1", "L2", "C3", "L4", "C5", "L6"};
  for (long long i = 0; i < 2 + variant; ++i)
    if (!(e[names[i]].f() > 0.0f)) return false;
  return true;
}

// Im(YG) of 300 pF at 7 MHz.
std::string susceptance_of_300p() {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", 2 * std::numbers::pi * 7e6 * 300e-12);
  return text;
}
const std::string W1_300p = susceptance_of_300p();

// Each task with both methods: the legacy one accepts a design that does not present RT (the
// nodal solution's VSWR of the input the generator sees), the matched one passes it over (the
// first check's reason) and takes one that presents RT, every designed element above 0.
TEST(NkdesignMatched, TasksTheLegacyMethodAcceptsAsTheyCannotBeBuilt) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    long double legacy_vswr_above;
    const char* first_passed;  // the matched method's first reason
  };
  const Case cases[] = {
      // u = W1 C1D RT = 0.55: the legacy kept-C1 root presents RT/u^2 (KI2D 0.02: met by a variant).
      {"7 MHz, 12.5 into 50 ohm, C1D 1 nF",
       {"--f1", "7M", "--q", "150", "--c1d", "1n", "--rt", "12.5", "--rh", "50", "--ki2d", "0.02", "--b", "1.1"},
       3.0L,
       "sd_negative"},
      {"Q 5, RT 50, RH 50.3: negative elements",
       {"--f1", "7M", "--q", "5", "--c1d", "1n", "--rt", "50", "--rh", "50.3", "--ki2d", "10", "--b", "1.1"},
       1.0L,
       "element"},
      {"C1 kept with RH below RH2S",
       {"--f1", "1M", "--q", "100", "--c1d", "5n", "--rt", "50", "--rh", "10", "--ki2d", "1", "--b", "1.1", "--c1",
        "fixed"},
       1.2L,
       "match"},
      {"the generator's 300 pF at 7 MHz",
       {"--f1", "7M", "--q", "150", "--c1d", "1n", "--rt", "50", "--rh", "12.5", "--ki2d", "0.7", "--b", "1.1",
        "--yg", "0," + W1_300p},
       1.1L,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> legacy_args = c.args;
    legacy_args.insert(legacy_args.end(), {"--method", "legacy"});
    const Json legacy = design_json(legacy_args);
    ASSERT_EQ(legacy["status"].text, "accepted");
    EXPECT_GT(seen_vswr(legacy, legacy["elements"]), c.legacy_vswr_above);
    EXPECT_THROW(legacy["method"], std::runtime_error);  // the legacy line has no key of the method's

    const Json j = design_json(c.args);
    EXPECT_EQ(j["method"].text, "matched");
    ASSERT_EQ(j["status"].text, "accepted");
    EXPECT_LT(seen_vswr(j, j["elements"]), 1.0001L);
    EXPECT_LT(j["input"]["VSWR"].d(), 1.0001);
    EXPECT_TRUE(every_designed_element_above_0(j));
    const Json& checks = j["checks"];
    if (c.first_passed != nullptr) {
      ASSERT_GE(checks.items.size(), 2u);
      EXPECT_EQ(checks[0]["passed"].text, c.first_passed);
    }
    EXPECT_TRUE(checks.items.back()["passed"].is_null());
    // The check of the design taken has its figures: MKI at 2 F1 of the nodal solution.
    const Json& taken = checks.items.back();
    EXPECT_NEAR(static_cast<double>(std::abs(nodal_of(j, j["elements"], 2).KI)) / taken["MKI"].d(), 1.0, 1e-4);
  }
}

// W1 = 2 pi F1 exactly in the matched method; 6.28318 F1 in the legacy one.
TEST(NkdesignMatched, DesignFrequency) {
  const std::vector<std::string> args{"--f1", "7M", "--q", "150", "--c1d", "1n", "--rt", "50", "--rh", "12.5", "--ki2d", "0.7", "--b", "1.1"};
  EXPECT_EQ(design_json(args)["W1"].f(), static_cast<float>(2 * std::numbers::pi * 7e6));
  std::vector<std::string> legacy = args;
  legacy.insert(legacy.end(), {"--method", "legacy"});
  EXPECT_EQ(design_json(legacy)["W1"].f(), static_cast<float>(7e6L * 6.28318f));
}

// The task as it was asked (KI2D 0.01) cannot be met with a circuit that presents RT: the
// closest design, and the C1D at which it would be met; there it is met (nodal solution).
TEST(NkdesignMatched, NotMetGivesTheClosestDesignAndTheC1DThatWouldMeet) {
  const std::vector<std::string> args{"--f1", "7M", "--q", "150", "--c1d", "1n", "--rt", "12.5",
                                      "--rh", "50", "--ki2d", "0.01", "--b", "1.1"};
  const Json j = design_json(args);
  ASSERT_EQ(j["status"].text, "infeasible");
  EXPECT_EQ(j["reason"]["kind"].text, "none_met");
  const Json& closest = j["closest"];
  EXPECT_EQ(closest["step"].text, "third");
  EXPECT_EQ(closest["variant"].i(), 4);
  EXPECT_EQ(closest["passed"].text, "ki2");
  EXPECT_LT(seen_vswr(j, closest["elements"]), 1.0001L);
  const long double MKI = std::abs(nodal_of(j, closest["elements"], 2).KI);
  EXPECT_NEAR(static_cast<double>(MKI) / closest["MKI"].d(), 1.0, 1e-4);
  EXPECT_GT(MKI, 0.01L);

  const Json& c1d = j["would_meet"][0];
  EXPECT_EQ(c1d["name"].text, "C1D");
  EXPECT_TRUE(c1d["at_least"].boolean);
  const float value = c1d["value"].f();
  EXPECT_GT(value, 1e-9f);
  std::vector<std::string> at = args;
  at[5] = c1d["value"].text;
  const Json met = design_json(at);
  ASSERT_EQ(met["status"].text, "accepted");
  EXPECT_LT(seen_vswr(met, met["elements"]), 1.0001L);
  EXPECT_LE(std::abs(nodal_of(met, met["elements"], 2).KI), 0.01L * (1 + 1e-4L));
  char below[32];
  std::snprintf(below, sizeof below, "%.9g", static_cast<double>(value) * (1 - 1e-5));
  at[5] = below;
  EXPECT_EQ(design_json(at)["status"].text, "infeasible");
  // B: variant 3 was judged, and no B within a factor 100 meets.
  EXPECT_EQ(j["would_meet"][1]["name"].text, "B");
  EXPECT_TRUE(j["would_meet"][1]["value"].is_null());

  const DesignRun run = run_nkdesign(args);
  EXPECT_NE(run.out.find("cannot be met: every design was passed over"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Passed over: variant 4: MKI 0.0140 at 2·F1 is above KI2D 0.0100"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Closest: third order, variant 4"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Met with C1D ≥ "), std::string::npos) << run.out;
}

// The fields of one CSV line, a quoted one unquoted (a doubled quote as one).
std::vector<std::string> csv_fields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// The CSV rows after the head of a run, each as its fields.
std::vector<std::vector<std::string>> csv_of(std::vector<std::string> args) {
  args.insert(args.end(), {"--format", "csv"});
  const DesignRun run = run_nkdesign(args);
  EXPECT_LE(run.exit_status, 3) << run.err;
  std::vector<std::vector<std::string>> rows;
  std::size_t at = run.out.find('\n');
  while (at != std::string::npos && at + 1 < run.out.size()) {
    const std::size_t end = run.out.find('\n', at + 1);
    rows.push_back(csv_fields(run.out.substr(at + 1, end - at - 1)));
    at = end;
  }
  return rows;
}

// The CSV's reason for a task the matched method does not meet is the method's own for each
// design it passed over, in the order it judged them, as the JSON's checks name them: here SD is
// negative (RH above RT) for the free-C1 design, the kept-C1 second order does not present RT
// (its VSWR), and each variant's MKI at 2 F1 is above KI2D. A search's candidate of one path
// has that path's reason alone. The legacy method keeps its MKI of the last variant.
TEST(NkdesignMatched, TheCsvReasonIsTheMatchedMethodsOwn) {
  const std::vector<std::string> args{"--f1", "7M",   "--q", "150",    "--c1d", "1n",  "--rt",
                                      "12.5", "--rh", "50",  "--ki2d", "0.01",  "--b", "1.1"};
  const std::size_t reason = 2;  // index,status,reason
  const std::string none = "every design was passed over: ";
  const std::string sd = "the free-C1 design: none exists (SD is negative: RH 50.0 Ω is above RT)";

  const Json j = design_json(args);
  const std::vector<std::vector<std::string>> rows = csv_of(args);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][1], "infeasible");
  // The words of each check's reason, by the design it judged and what passed it over.
  std::string expected = none + sd;
  for (std::size_t k = 1; k < j["checks"].items.size(); ++k) {
    const Json& c = j["checks"][k];
    const std::string name =
        c["step"].text == "kept" ? "the kept-C1 second order" : "variant " + std::to_string(c["variant"].i());
    expected += "; " + name + ": ";
    EXPECT_EQ(c["passed"].text, c["step"].text == "kept" ? "match" : "ki2");
    if (c["passed"].text == "ki2") {
      char figures[64];
      std::snprintf(figures, sizeof figures, "MKI %#.3g at 2·F1 is above KI2D 0.0100", c["MKI"].d());
      expected += figures;
    } else {
      char figures[64];
      std::snprintf(figures, sizeof figures, "VSWR at F1 %#.3g against RT", c["VSWR"].d());
      expected += figures;
    }
  }
  const std::string& said = rows[0][reason];
  EXPECT_EQ(said.substr(0, std::min(said.size(), said.find(" (its one designed element"))),
            expected.substr(0, expected.find("; variant 1")));
  EXPECT_EQ(said.substr(said.find("; variant 1")), expected.substr(expected.find("; variant 1"))) << said;
  // The text report says the same, a line each.
  const DesignRun text = run_nkdesign(args);
  std::string lines = none;
  for (std::size_t at = text.out.find("Passed over: "); at != std::string::npos;
       at = text.out.find("Passed over: ", at + 1)) {
    if (lines != none) lines += "; ";
    const std::size_t from = at + std::string("Passed over: ").size();
    lines += text.out.substr(from, text.out.find('\n', from) - from);
  }
  EXPECT_EQ(said, lines);

  // The search's free-C1 candidate.
  std::vector<std::string> search = args;
  search.insert(search.end(), {"--search", "--top", "100"});
  bool seen = false;
  for (const auto& row : csv_of(search))
    if (row[3] == "free") {
      seen = true;
      EXPECT_EQ(row[16 + reason], none + sd);
    }
  EXPECT_TRUE(seen);

  std::vector<std::string> legacy = args;
  legacy[11] = "1e-7";  // KI2D: no variant of the legacy method meets it
  legacy.insert(legacy.end(), {"--method", "legacy"});
  const Json l = design_json(legacy);
  ASSERT_EQ(l["reason"]["kind"].text, "ki2");
  EXPECT_EQ(csv_of(legacy).at(0)[reason],
            "MKI(2*F1) = " + l["reason"]["MKI"].text + " is above KI2D for every variant");
}

// Every parasitic and the generator's 300 pF: the refinement is reported with its steps, and
// the part to buy is the designed shunt less the generator's capacitance.
TEST(NkdesignMatched, RefinementAndTheGeneratorAreReported) {
  const Json j = design_json({"--f1", "7M", "--q", "150", "--c1d", "1n", "--rt", "50", "--rh", "12.5", "--ki2d", "0.7",
                              "--b", "1.1", "--yg", "0.002," + W1_300p, "--l1", "3n", "--l3", "4n", "--l5", "5n", "--c2", "8p",
                              "--c4", "6p", "--c6", "4p"});
  ASSERT_EQ(j["status"].text, "accepted");
  const Json& f = j["refinement"];
  EXPECT_EQ(f["elements"][0].text, "C1");
  EXPECT_EQ(f["elements"][1].text, "L2");
  EXPECT_TRUE(f["converged"].boolean);
  EXPECT_GE(f["iterations"].i(), 1);
  EXPECT_GT(f["VSWR_before"].d(), 1.01);
  EXPECT_LT(seen_vswr(j, j["elements"]), 1.0001L);
  const Json& g = j["generator"];
  EXPECT_NEAR(g["C1_designed"].d() - g["C1_part"].d(), 300e-12, 1e-15);
  EXPECT_EQ(g["C1_part"].f(), j["elements"]["C1"].f());
  EXPECT_NEAR(g["power_share"].d(), 0.1 / 1.1, 1e-5);

  // With L1 = 1 uH (44 ohm at 7 MHz in series with C1) the refinement finds no circuit that
  // presents RT: every design is passed over, and says so with its steps.
  const Json none = design_json({"--f1", "7M", "--q", "150", "--c1d", "2.2n", "--rt", "50", "--rh", "12.5", "--ki2d",
                                 "0.7", "--b", "1.1", "--l1", "1u"});
  EXPECT_EQ(none["status"].text, "infeasible");
  const Json& free = none["checks"][0];
  EXPECT_EQ(free["step"].text, "free");
  EXPECT_EQ(free["passed"].text, "refinement");
  EXPECT_GE(free["iterations"].i(), 1);
  EXPECT_GT(free["VSWR"].d(), 1.0001);
}

}  // namespace
}  // namespace nk::testing
