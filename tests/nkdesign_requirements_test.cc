// The requirements from nkdesign's options, and the exit status that tells a script whether every
// design met them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nkdesign/options.h"
#include "nkdesign/report.h"
#include "tests/nkdesign_support.h"

namespace nk::testing {
namespace {

using Levels = std::array<std::optional<double>, harmonic_count>;

Levels levels(std::initializer_list<std::pair<int, double>> given, std::optional<double> rest = std::nullopt) {
  Levels out;
  out.fill(rest);
  for (const auto& [n, dB] : given) out[static_cast<std::size_t>(n - first_harmonic)] = dB;
  return out;
}

nkdesign::Options parsed(std::vector<std::string_view> args) {
  const nkdesign::ParseResult r = nkdesign::parse_command_line(args);
  EXPECT_FALSE(r.error) << *r.error;
  return r.options;
}

TEST(NkdesignRequirements, OptionsGiveTheirLevelsAndLimits) {
  const struct {
    std::vector<std::string_view> args;
    Levels suppression;
    bool part97;
  } cases[] = {
      {{}, levels({}), false},
      {{"--harmonics", "40dB"}, levels({}, 40.0), false},
      {{"--harmonics", "40dB,3=50dB"}, levels({{3, 50.0}}, 40.0), false},
      {{"--harmonics=3=50,2=45.5dB"}, levels({{2, 45.5}, {3, 50.0}}), false},
      {{"--harmonics", "3=50dB,40dB"}, levels({}, 40.0), false},  // the later item replaces
      {{"--harmonics", "part97,5=30dB"}, levels({{5, 30.0}}), true},
  };
  for (const auto& c : cases) {
    const nkdesign::Options o = parsed(c.args);
    EXPECT_EQ(o.requirements.suppression_dB, c.suppression) << (c.args.empty() ? "" : c.args.back());
    EXPECT_EQ(o.part97, c.part97);
  }
  const nkdesign::Options defaults = parsed({});
  EXPECT_EQ(defaults.requirements.vswr_max, 1.5);
  EXPECT_TRUE(defaults.requirements.ki2d);
  EXPECT_FALSE(defaults.requirements.band);

  const nkdesign::Options o =
      parsed({"--source-harmonics", "2=-10dB,3=-15dB", "--vswr-max", "1.2", "--band", "7M:7.3M"});
  EXPECT_EQ(o.requirements.source_dB, (std::array<double, harmonic_count>{-10, -15, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(o.requirements.vswr_max, 1.2);
  ASSERT_TRUE(o.requirements.band);
  EXPECT_EQ(o.requirements.band->low, 7e6);
  EXPECT_EQ(o.requirements.band->high, 7.3e6);
}

// part97 at each data set's F1: 43 dB below 30 MHz, 60 dB from 30 to 225 MHz, none above; a
// harmonic given its own level keeps it.
TEST(NkdesignRequirements, Part97FollowsF1) {
  const nkdesign::Options o = parsed({"--harmonics", "part97,5=30dB"});
  for (const auto& [F1, expected] : {std::pair{7e6f, levels({{5, 30.0}}, 43.0)},
                                     {29.9e6f, levels({{5, 30.0}}, 43.0)},
                                     {30e6f, levels({{5, 30.0}}, 60.0)},
                                     {225e6f, levels({{5, 30.0}}, 60.0)},
                                     {300e6f, levels({{5, 30.0}})}}) {
    DataSet d;
    d.F1 = F1;
    EXPECT_EQ(nkdesign::requirements_for(o, d).suppression_dB, expected) << F1;
  }
}

const std::vector<std::string> built_in = {"--f1", "1",    "--q", "100",    "--c1d", ".159", "--rt",
                                           "1",    "--rh", ".1",  "--ki2d", "10.1",  "--b",  "1.1"};
// 7 MHz, 12.5 ohm into 50 ohm with C1 kept at 1 nF: designed by the legacy method, but the
// input at F1 is 41.4 ohm (the matched method passes that design over).
const std::vector<std::string> mismatched = {"--f1", "7M",    "--q",  "150", "--c1d", "1n",    "--rt",     "12.5",
                                             "--rh", "50",    "--ki2d", "0.01", "--b", "1.1", "--c1", "fixed",
                                             "--method", "legacy"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(NkdesignRequirements, ExitStatusSaysWhetherEveryDesignMetItsRequirements) {
  const std::string good = "1.0 100.0 0.159 1.0 0.1 10.1 1.1 1.1 (1.0,0.0) 6*0\n";
  const std::string mismatched_line = "7e6 150 1e-9 12.5 50 0.01 0 1.1 (0,0) 6*0\n";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    int status;
  } cases[] = {
      {"met", built_in, "", 0},
      {"met with a loose VSWR limit", with(mismatched, {"--vswr-max", "3.5"}), "", 0},
      {"the match missed", mismatched, "", 3},
      {"a harmonic limit missed", with(built_in, {"--harmonics", "3=200dB"}), "", 3},
      {"the band missed", with(built_in, {"--band", "0.5:2"}), "", 3},
      {"no design found", with(built_in, {"--ki2d", "1e-9", "--order", "3"}), "", 3},
      {"one of a file missed", {"--c1", "fixed", "--method", "legacy", "-"}, good + mismatched_line, 3},
      {"an error wins over a design missed",
       {"--c1", "fixed", "--method", "legacy", "-"},
       mismatched_line + "1 100 .159 1 -1 6*1\n",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DesignRun r = run_nkdesign(c.args, c.input);
    EXPECT_EQ(r.exit_status, c.status) << r.err;
  }
}

// The first line of the text report says whether the design meets its requirements, or names
// what fails with its figure and limit; the JSON carries the same verdict.
TEST(NkdesignRequirements, TheReportsSayTheVerdict) {
  const DesignRun met = run_nkdesign(built_in);
  EXPECT_EQ(met.out.substr(0, met.out.find('\n')), "Data set 1: meets its requirements (accepted, second order)");
  const DesignRun missed = run_nkdesign(mismatched);
  // VSWR 3.31 at F1 (41.4 ohm against 12.5 ohm, as the nodal check found it).
  EXPECT_EQ(
      missed.out.substr(0, missed.out.find('\n')),
      "Data set 1: does not meet its requirements: VSWR 3.31 at F1 is above 1.50 (accepted, third order, variant 4)");
  EXPECT_NE(missed.out.find("\n    NOT met: VSWR 3.31 at F1 is above 1.50\n"), std::string::npos) << missed.out;
  EXPECT_NE(missed.out.find("\n    met: every designed element above 0\n"), std::string::npos);

  const DesignRun json = run_nkdesign(with(mismatched, {"--format", "json", "--harmonics", "2=30dB"}));
  const Json j = json_lines(json.out).at(0);
  const Json& v = j["verdict"];
  EXPECT_FALSE(v["meets"].boolean);
  const Json& harmonic = v["criteria"][1];
  EXPECT_EQ(harmonic.keys(), (std::vector<std::string>{"name", "met", "n", "value_dB", "limit_dB", "margin_dB"}));
  EXPECT_EQ(harmonic["n"].i(), 2);
  EXPECT_EQ(harmonic["limit_dB"].d(), 30.0);
  EXPECT_DOUBLE_EQ(harmonic["margin_dB"].d(), harmonic["value_dB"].d() - 30.0);
  const Json& match = v["criteria"][2];
  EXPECT_EQ(match["name"].text, "match");
  EXPECT_FALSE(match["met"].boolean);
  EXPECT_NEAR(match["VSWR"].d(), 3.31, 0.005);
  EXPECT_EQ(match["VSWR"].d(), j["input"]["VSWR"].d());  // the figure the report shows

  // No design: not met, no criteria; a data set in error: no verdict.
  const Json none =
      json_lines(run_nkdesign(with(built_in, {"--ki2d", "1e-9", "--order", "3", "--format", "json"})).out).at(0);
  EXPECT_FALSE(none["verdict"]["meets"].boolean);
  EXPECT_TRUE(none["verdict"]["criteria"].items.empty());
  const Json error = json_lines(run_nkdesign(with(built_in, {"--rh", "-1", "--format", "json"})).out).at(0);
  EXPECT_TRUE(error["verdict"].is_null());
}

// Figures compared in a message are told apart: never "1.00 is above 1.00".
TEST(NkdesignRequirements, ComparedFiguresDiffer) {
  const struct {
    double a, b;
    const char *first, *second;
  } cases[] = {
      {0.0123, 0.01, "0.0123", "0.0100"},
      {1.0000001, 1.0, "1.0000001", "1.0000000"},
      {static_cast<double>(1.00002f), static_cast<double>(1.00001f), "1.00002", "1.00001"},
      {0.5, 0.5, "0.500", "0.500"},
  };
  for (const auto& c : cases) {
    const auto [first, second] = nkdesign::compared_figures(c.a, c.b);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
  }
}

}  // namespace
}  // namespace nk::testing
