// Standard values and tolerances through the nkdesign binary: the keys "standard" and
// "tolerance" of the JSON report, the per-sample CSV, the same figures for any --jobs, and
// the usage errors of their options.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "tests/nkdesign_support.h"

namespace nk::testing {
namespace {

// The worked example of the third-order synthesis: variant 1 meets KI2D = .021; in E12 its
// nearest values miss it and a combination of neighbours meets it.
std::vector<std::string> worked_example(std::vector<std::string> more) {
  std::vector<std::string> args = {"--f1", "1M",     "--q",   "100", "--c1d", "5n",      "--rt", "50",       "--rh",
                                   "200",  "--ki2d", "0.021", "--b", "1.1",   "--order", "3",    "--format", "json"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(NkdesignParts, JsonHasTheStandardAndToleranceKeysAndTheCsvItsRows) {
  TempDir dir;
  const DesignRun r =
      run_nkdesign_in(dir, worked_example({"--series", "E12", "--best", "--tolerance", "C=2%,L=5%,Q=20%", "--samples",
                                           "2000", "--samples-csv", "samples.csv", "--jobs", "1"}));
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const std::vector<Json> lines = json_lines(r.out);
  ASSERT_EQ(lines.size(), 1u);
  const Json& s = lines[0]["standard"];
  EXPECT_EQ(s.keys(), (std::vector<std::string>{"series_c", "series_l", "elements", "VSWR", "return_loss_dB", "KPD",
                                                "MKI2", "meets_KI2D", "best", "S21", "insertion_loss_dB"}));
  EXPECT_EQ(s["series_c"].text, "E12");
  EXPECT_TRUE(s["best"].boolean);
  EXPECT_TRUE(s["meets_KI2D"].boolean);
  EXPECT_LE(s["MKI2"].f(), 0.021f);
  EXPECT_EQ(s["elements"].keys().size(), 15u);
  const float C1 = s["elements"]["C1"].f(), L2 = s["elements"]["L2"].f();
  EXPECT_TRUE(C1 == 4.7e-9f || C1 == 5.6e-9f);
  EXPECT_TRUE(L2 == 10e-6f || L2 == 12e-6f);
  // The design's own figures stay where they are.
  EXPECT_NE(lines[0]["elements"]["L2"].f(), L2);

  const Json& t = lines[0]["tolerance"];
  EXPECT_EQ(t.keys(), (std::vector<std::string>{"samples", "seed", "distribution", "yield", "yield_ci95", "percentiles",
                                                "worst"}));
  EXPECT_EQ(t["samples"].i(), 2000);
  EXPECT_EQ(t["seed"].i(), 60063);
  EXPECT_EQ(t["distribution"].text, "uniform");
  EXPECT_LE(t["yield_ci95"][0].d(), t["yield"].d());
  EXPECT_GE(t["yield_ci95"][1].d(), t["yield"].d());
  EXPECT_EQ(t["percentiles"].keys().size(), 10u);
  EXPECT_EQ(t["percentiles"]["MKI9_dB"].keys(), (std::vector<std::string>{"1", "5", "50", "95", "99"}));
  EXPECT_EQ(t["worst"].keys(), (std::vector<std::string>{"VSWR", "KPD", "MKI2_dB"}));
  EXPECT_GE(t["worst"]["VSWR"].f(), t["percentiles"]["VSWR"]["99"].f());

  const std::string csv = read_file(dir.path() / "samples.csv");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2001);
  // Nothing else in the folder but the run's own standard streams: no temporary file stays.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (const std::string name = entry.path().filename(); name != ".stdin" && name != ".stdout" && name != ".stderr")
      names.push_back(name);
  EXPECT_EQ(names, std::vector<std::string>{"samples.csv"});

  // Eight jobs: the same report, byte for byte.
  const DesignRun eight = run_nkdesign(worked_example(
      {"--series", "E12", "--best", "--tolerance", "C=2%,L=5%,Q=20%", "--samples", "2000", "--jobs", "8",
       "--samples-csv", "samples.csv"}));
  ASSERT_EQ(eight.exit_status, 0) << eight.err;
  EXPECT_EQ(eight.out, r.out);
}

// With standard values, their circuit has a verdict of its own: its KI2D and match figures are
// those of the rounded circuit (standard.MKI2 and standard.VSWR), not the designed one's.
TEST(NkdesignParts, TheStandardCircuitIsJudgedAsItIs) {
  const DesignRun r = run_nkdesign({"--f1", "7M", "--q", "150", "--c1d", "1n", "--rt", "12.5", "--rh", "50", "--ki2d",
                                    "0.02", "--b", "1.1", "--series", "E12", "--format", "json"});
  ASSERT_NE(r.exit_status, 2) << r.err;
  const Json line = json_lines(r.out).at(0);
  ASSERT_EQ(line["status"].text, "accepted") << r.out;
  const Json& standard = line["standard"];
  double ki2d = -1, vswr = -1, designed_vswr = -1;
  for (const Json& c : line["standard_verdict"]["criteria"].items) {
    if (c["name"].text == "KI2D") ki2d = c["MKI"].d();
    if (c["name"].text == "match") vswr = c["VSWR"].d();
  }
  for (const Json& c : line["verdict"]["criteria"].items)
    if (c["name"].text == "match") designed_vswr = c["VSWR"].d();
  EXPECT_EQ(static_cast<float>(ki2d), standard["MKI2"].f());
  EXPECT_EQ(vswr, standard["VSWR"].d());
  EXPECT_NE(vswr, designed_vswr);  // rounding moved the match: the two verdicts differ
}

// The CSV report of a tolerance run carries its yield: the JSON's figures, on every row.
TEST(NkdesignParts, CsvCarriesTheYield) {
  const std::vector<std::string> args = {"--tolerance", "C=2%,L=5%,Q=20%", "--samples", "500", "--format"};
  std::vector<std::string> csv = args, json = args;
  csv.push_back("csv");
  json.push_back("json");
  const DesignRun c = run_nkdesign(worked_example(csv)), j = run_nkdesign(worked_example(json));
  ASSERT_EQ(c.exit_status, 0) << c.err;
  const Json tolerance = json_lines(j.out).at(0)["tolerance"];
  std::istringstream lines(c.out);
  std::string head, row;
  std::getline(lines, head);
  EXPECT_NE(head.find(",yield,yield_low,yield_high,samples,"), std::string::npos) << head;
  const auto field = [](const std::string& line, const std::string& of_head, const std::string& name) {
    std::vector<std::string> names, values;
    for (std::istringstream h(of_head); std::getline(h, names.emplace_back(), ',');) {
    }
    for (std::istringstream v(line); std::getline(v, values.emplace_back(), ',');) {
    }
    const auto at = static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
    return at < values.size() ? values[at] : std::string("(none)");
  };
  int rows = 0;
  while (std::getline(lines, row)) {
    ++rows;
    EXPECT_EQ(std::strtod(field(row, head, "yield").c_str(), nullptr), tolerance["yield"].d());
    EXPECT_EQ(field(row, head, "samples"), "500");
  }
  EXPECT_EQ(rows, 18);
}

// A per-sample CSV that cannot be written is an output failure (status 1, named on standard
// error); the yield figures are still reported.
TEST(NkdesignParts, ASamplesCsvThatCannotBeWrittenIsAnError) {
  TempDir dir;
  const DesignRun r = run_nkdesign_in(
      dir, worked_example({"--tolerance", "C=2%", "--samples", "100", "--samples-csv", "no such folder/samples.csv"}));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.err.find("no such folder/samples.csv"), std::string::npos) << r.err;
  const std::vector<Json> lines = json_lines(r.out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["tolerance"]["samples"].i(), 100);
  bool warned = false;
  for (const Json& w : lines[0]["warnings"].items) warned = warned || w.text.find("samples.csv") != std::string::npos;
  EXPECT_TRUE(warned);
}

// A device that takes no rows (/dev/full: the disk is full) is written where it is, and its
// failure is the run's: status 1, named with its reason on standard error.
TEST(NkdesignParts, ASamplesCsvOnAFullDeviceIsAnError) {
  struct stat device {};
  if (::stat("/dev/full", &device) != 0 || !S_ISCHR(device.st_mode)) GTEST_SKIP() << "no /dev/full";
  const DesignRun r =
      run_nkdesign(worked_example({"--tolerance", "C=2%", "--samples", "1000", "--samples-csv", "/dev/full"}));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.err.find("cannot write /dev/full: no space left on the device"), std::string::npos) << r.err;
  ASSERT_EQ(::stat("/dev/full", &device), 0);
  EXPECT_TRUE(S_ISCHR(device.st_mode));
}

// FILE-N only when the run has several designs: a FILE of one data set gives FILE itself.
TEST(NkdesignParts, TheSamplesCsvIsNumberedOnlyAmongSeveralDesigns) {
  const std::string line = "1E6 100 5E-9 50 200 0.021 0 1.1 (0,0) 6*0\n";
  for (const auto& [data, names] : {std::pair<std::string, std::vector<std::string>>{line, {"samples.csv"}},
                                    {line + line, {"samples-1.csv", "samples-2.csv"}}}) {
    TempDir dir;
    write_file(dir.path() / "v.txt", data);
    const DesignRun r = run_nkdesign_in(
        dir, {"--order", "3", "--tolerance", "C=2%", "--samples", "10", "--samples-csv", "samples.csv", "v.txt"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      if (entry.path().extension() == ".csv") written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, names);
  }
}

TEST(NkdesignParts, BadOptionsAreUsageErrors) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--tolerance", "C=-2%"}, "--tolerance: negative tolerance"},
      {{"--tolerance", "L=100%"}, "100 % or more"},
      {{"--tolerance", "C=2"}, "malformed tolerance"},
      {{"--series", "E7"}, "--series: unknown series \"E7\""},
      {{"--series-l", "E25"}, "unknown series"},
      {{"--samples", "0"}, "--samples: number of samples \"0\" out of range"},
      {{"--samples", "1000000001"}, "out of range"},
      {{"--distribution", "gauss"}, "unknown distribution"},
      {{"--vswr-max", "0.5"}, "below 1"},
      {{"--samples-csv", "samples.csv"}, "--samples-csv: no samples are drawn without --tolerance"},
      {{"--best"}, "--best: no standard series to choose from"},
      {{"--best", "--series", "none"}, "--best: no standard series to choose from"},
      {{"--tolerance", "C=2%", "--samples-csv", "-"}, "--samples-csv: standard output carries the report"},
      // An option that has no effect without its partner.
      {{"--samples", "2000"}, "--samples: no samples are drawn without --tolerance"},
      {{"--seed", "7"}, "--seed: no samples are drawn without --tolerance"},
      {{"--distribution", "normal"}, "--distribution: no part values are drawn without --tolerance"},
      {{"--z0", "50"}, "--z0: it sets the reference of the Touchstone file without --touchstone"},
      {{"--touchstone-version", "1.1"}, "--touchstone-version: it chooses the form of the Touchstone file without"},
      {{"--spice-subckt", "filter"}, "--spice-subckt: it shapes the SPICE file without --spice"},
      {{"--spice", "d.cir", "--spice-subckt", "2nd"}, "--spice-subckt: \"2nd\" is not a subcircuit name"},
      {{"--touchstone", "d.s2p", "--touchstone-version", "1.0"}, "--touchstone-version: \"1.0\" is not a Touchstone"},
  };
  for (const auto& [more, message] : cases) {
    const DesignRun r = run_nkdesign(worked_example(more));
    EXPECT_EQ(r.exit_status, 2) << ::testing::PrintToString(more);
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(NkdesignParts, HelpNamesTheGenerator) {
  const DesignRun r = run_nkdesign({"--help"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_NE(r.out.find("SplitMix64"), std::string::npos);
  EXPECT_NE(r.out.find("--tolerance"), std::string::npos);
  EXPECT_NE(r.out.find("--samples-csv"), std::string::npos);
}

}  // namespace
}  // namespace nk::testing
