// Sweeps: every point designed, in point order with its sweep values, the same bytes whatever
// the number of jobs, and memory that does not grow with the number of points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <set>

#include "tests/nkdesign_support.h"

namespace nk::testing {
namespace {

const std::vector<std::string> example_options = {"--f1", "1",    "--q", "100",    "--c1d", ".159", "--rt",
                                                  "1",    "--rh", ".1",  "--ki2d", "10.1",  "--b",  "1.1"};

std::vector<std::string> with(std::vector<std::string> more) {
  std::vector<std::string> args = example_options;
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// One CSV row a cell: fields split at commas, a quoted field taken whole (its doubled quotes
// as one).
std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') rows.back().back() += '"', ++i;
      else if (c == '"') quoted = false;
      else rows.back().back() += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().emplace_back();
    } else if (c == '\n') {
      rows.emplace_back(1);
    } else {
      rows.back().back() += c;
    }
  }
  if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
  return rows;
}

// The CSV has a row for every point, designed or not, in one layout whatever the options: the
// point's status and reason, its data set, elements, KPD and VSWR, and a frequency row each
// (the table's, or the grid's), whose VSWR and MKI in dB follow from its ZO1 and MKI.
TEST(NkdesignSweep, CsvHasEveryPointInOneLayout) {
  // RH from below 0 (a point in error) to loads that need the third order; a KI2D that some
  // loads miss.
  const std::vector<std::string> sweep = with({"--ki2d", "0.01", "--sweep", "RH=-0.1:5:12", "--format", "csv"});
  std::vector<std::string> gridded = sweep;
  gridded.insert(gridded.end(), {"--grid", "0.5:3:7"});
  const DesignRun table = run_nkdesign(sweep), grid = run_nkdesign(gridded);
  std::vector<std::string> as_json = sweep;
  as_json.back() = "json";
  const std::vector<Json> lines = json_lines(run_nkdesign(as_json).out);
  ASSERT_EQ(lines.size(), 12u);
  for (const auto& [run, rows_a_design] : {std::pair{&table, 18}, std::pair{&grid, 7}}) {
    const auto rows = csv_rows(run->out);
    ASSERT_FALSE(rows.empty());
    const std::vector<std::string>& head = rows[0];
    EXPECT_EQ(rows[0], csv_rows(table.out)[0]);  // the same columns with and without --grid
    const auto column = [&head](const std::string& name) {
      const auto at = std::find(head.begin(), head.end(), name);
      EXPECT_NE(at, head.end()) << name;
      return static_cast<std::size_t>(at - head.begin());
    };
    const std::size_t index = column("index"), status = column("status"), reason = column("reason"),
                      RH = column("RH_ohm"), RT = column("RT_ohm"), L2 = column("L2_H"), row = column("row"),
                      F = column("F_Hz"), re = column("ReZO1_ohm"), im = column("ImZO1_ohm"), MKI = column("MKI"),
                      MKI_dB = column("MKI_dB"), VSWR = column("VSWR"), meets = column("meets");
    std::map<long long, int> seen;
    std::set<std::string> statuses;
    for (std::size_t k = 1; k < rows.size(); ++k) {
      const std::vector<std::string>& r = rows[k];
      ASSERT_EQ(r.size(), head.size()) << k;
      const long long i = std::stoll(r[index]);
      ++seen[i];
      const Json& j = lines.at(static_cast<std::size_t>(i - 1));
      EXPECT_EQ(r[status], j["status"].text) << i;
      statuses.insert(r[status]);
      EXPECT_EQ(std::strtof(r[RH].c_str(), nullptr), j["data"]["RH"].f()) << i;
      if (r[status] != "accepted") {
        EXPECT_FALSE(r[reason].empty()) << i;
        EXPECT_TRUE(r[row].empty() && r[F].empty() && r[L2].empty()) << i;
        continue;
      }
      EXPECT_TRUE(r[reason].empty()) << i;
      EXPECT_EQ(r[meets], j["verdict"]["meets"].boolean ? "true" : "false") << i;
      EXPECT_EQ(std::strtof(r[L2].c_str(), nullptr), j["elements"]["L2"].f()) << i;
      const std::complex<double> ZO1(std::strtof(r[re].c_str(), nullptr), std::strtof(r[im].c_str(), nullptr));
      const double rt = std::strtof(r[RT].c_str(), nullptr);
      const double gamma = std::abs((ZO1 - rt) / (ZO1 + rt));
      EXPECT_NEAR(std::strtod(r[VSWR].c_str(), nullptr), (1 + gamma) / (1 - gamma), 1e-9 * (1 + gamma) / (1 - gamma));
      EXPECT_NEAR(std::strtod(r[MKI_dB].c_str(), nullptr),
                  20 * std::log10(static_cast<double>(std::strtof(r[MKI].c_str(), nullptr))), 1e-9);
      EXPECT_EQ(std::stoi(r[row]), seen[i]);
    }
    ASSERT_EQ(seen.size(), 12u);
    for (const auto& [i, count] : seen)
      EXPECT_EQ(count, lines.at(static_cast<std::size_t>(i - 1))["status"].text == "accepted" ? rows_a_design : 1) << i;
    EXPECT_EQ(statuses, (std::set<std::string>{"accepted", "error", "infeasible"}));
  }
}

TEST(NkdesignSweep, OutputWithSeveralJobsIsTheOutputWithOne) {
  // RH from below 0 (points in error) to a load that needs the third order; Q log-spaced.
  for (const char* format : {"json", "csv", "text"}) {
    SCOPED_TRACE(format);
    const std::vector<std::string> args =
        with({"--sweep", "RH=-0.1:5:9", "--sweep", "Q=20:500:300:log", "--grid", "0.5:3:4", "--format", format});
    std::vector<std::string> one = args, eight = args;
    one.insert(one.end(), {"--jobs", "1"});
    eight.insert(eight.end(), {"--jobs", "8"});
    const DesignRun a = run_nkdesign(one), b = run_nkdesign(eight);
    EXPECT_EQ(a.exit_status, 1);  // the points with RH not above 0
    EXPECT_EQ(b.exit_status, 1);
    EXPECT_GT(a.out.size(), 100000u);
    EXPECT_TRUE(a.out == b.out);
    EXPECT_EQ(a.err, b.err);
  }
}

// A point's warning on standard error comes once, whatever the number of jobs: every point
// not met has the one warning that no export files are written for it.
TEST(NkdesignSweep, EachPointsWarningComesOnceWhateverTheJobs) {
  for (const char* jobs : {"1", "8"}) {
    SCOPED_TRACE(jobs);
    TempDir dir;
    const DesignRun r = run_nkdesign_in(dir, with({"--ki2d", "1e-6", "--sweep", "RH=0.05:0.2:200", "--spice",
                                                   "deck.cir", "--format", "json", "--jobs", jobs}));
    EXPECT_EQ(r.exit_status, 3) << r.err;  // the points without a design
    const std::vector<Json> lines = json_lines(r.out);
    ASSERT_EQ(lines.size(), 200u);
    std::size_t not_met = 0;
    for (const Json& j : lines) {
      if (j["status"].text == "accepted") continue;
      ++not_met;
      const std::string warning =
          "data set " + j["index"].text + ": warning: the design is not met, no export files are written\n";
      std::size_t times = 0;
      for (std::size_t at = r.err.find(warning); at != std::string::npos; at = r.err.find(warning, at + 1)) ++times;
      EXPECT_EQ(times, 1u) << warning;
    }
    EXPECT_GT(not_met, 100u);
    EXPECT_EQ(static_cast<std::size_t>(std::count(r.err.begin(), r.err.end(), '\n')), not_met) << r.err;
  }
}

TEST(NkdesignSweep, PointsComeInOrderWithTheLastSweepVaryingFastest) {
  const DesignRun r = run_nkdesign(
      with({"--sweep", "RT=1:3:3", "--sweep", "RH=10m:1:3:log", "--format", "json", "--method", "legacy"}));
  // RT = RH = 1 needs no circuit: C1 = L2 = 0 are not elements above 0 (the legacy method takes
  // that design; the matched one passes it over).
  ASSERT_EQ(r.exit_status, 3) << r.err;
  const std::vector<Json> lines = json_lines(r.out);
  ASSERT_EQ(lines.size(), 9u);
  const float RT[] = {1.0f, 2.0f, 3.0f};
  const float RH[] = {0.01f, 0.1f, 1.0f};  // 10m * (1 / 10m)^(i/2)
  for (std::size_t i = 0; i < 9; ++i) {
    const Json& j = lines[i];
    EXPECT_EQ(j["index"].i(), static_cast<long long>(i + 1));
    EXPECT_EQ(j["sweep"].keys(), (std::vector<std::string>{"RT", "RH"}));
    EXPECT_EQ(j["sweep"]["RT"].f(), RT[i / 3]);
    EXPECT_NEAR(j["sweep"]["RH"].f(), RH[i % 3], 1e-7);
    EXPECT_EQ(j["data"]["RT"].f(), j["sweep"]["RT"].f());
    EXPECT_EQ(j["data"]["RH"].f(), j["sweep"]["RH"].f());
  }
}

TEST(NkdesignSweep, WithAFileEveryDataSetIsSweptAndAnOptionReplacesItsQuantityInEach) {
  TempDir dir;
  write_file(dir.path() / "v.txt",
             "1.0 100.0 0.159 1.0 0.1 10.1 1.1 1.1 (1.0,0.0) 6*0\n"
             "2.0 ,,,,,,,,,1E-3/\n");
  const DesignRun r = run_nkdesign_in(dir, {"--q", "50", "--sweep", "RH=0.1:0.2:2", "--format", "json", "v.txt"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const std::vector<Json> lines = json_lines(r.out);
  ASSERT_EQ(lines.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(lines[i]["index"].i(), static_cast<long long>(i + 1));
    EXPECT_EQ(lines[i]["data"]["Q"].f(), 50.0f);
    EXPECT_EQ(lines[i]["data"]["F1"].f(), i < 2 ? 1.0f : 2.0f);
    EXPECT_EQ(lines[i]["data"]["RH"].f(), i % 2 == 0 ? 0.1f : 0.2f);
  }
  // The second data set keeps the first one's values where it has nulls.
  EXPECT_EQ(lines[2]["data"]["C1D"].f(), 0.159f);
  EXPECT_EQ(lines[2]["data"]["YG"][0].f(), 1.0f);
  EXPECT_EQ(lines[2]["data"]["L1"].f(), 1e-3f);
}

// A data set of FILE that cannot be read is one line in error for all its points: its "sweep"
// is null (no one point's values apply), and the next data set's points keep their indices.
TEST(NkdesignSweep, ADataSetThatCannotBeReadIsOneLineForItsPoints) {
  const std::string good = "1.0 100.0 0.159 1.0 0.1 10.1 1.1 1.1 (1.0,0.0) 6*0\n";
  const DesignRun r = run_nkdesign({"--sweep", "RH=0.1:0.2:3", "--format", "json", "-"}, good + "x\n" + good);
  EXPECT_EQ(r.exit_status, 1);
  const std::vector<Json> lines = json_lines(r.out);
  ASSERT_EQ(lines.size(), 7u) << r.out;
  const long long indices[] = {1, 2, 3, 4, 7, 8, 9};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i]["index"].i(), indices[i]);
    if (i == 3) {
      EXPECT_EQ(lines[i]["status"].text, "error");
      EXPECT_TRUE(lines[i]["sweep"].is_null());
    } else {
      const float RH[] = {0.1f, 0.15f, 0.2f};
      EXPECT_EQ(lines[i]["sweep"]["RH"].f(), RH[i < 3 ? i : i - 4]);
      EXPECT_EQ(lines[i]["data"]["RH"].f(), RH[i < 3 ? i : i - 4]);
    }
  }
}

// A quantity given as an option has the value that FILE gives it for the same number: the
// decimal rounded once to single precision, the SI prefix moving its exponent. 34.032e9 and
// 523.55e6 lie exactly between two floats (to the even one: 34032001024, 523550016); 100 +
// 2^-18 + 1e-19 is just above the tie between 100 and 100 + 2^-17.
TEST(NkdesignSweep, AnOptionGivesAQuantityTheValueThatFileGivesTheSameNumber) {
  const struct {
    const char* option;
    const char* option_text;
    const char* file_text;  // in its place in the data set below
    const char* quantity;
    float value;
  } cases[] = {{"--f1", "34.032G", "34.032e9", "F1", 34032001024.0f},
               {"--rh", "523.55M", "523.55E6", "RH", 523550016.0f},
               {"--q", "100.0000038146972656251", "100.0000038146972656251", "Q", 100.0f + 0x1p-17f},
               {"--c2", "1e-400", "1e-400", "C2", 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option_text);
    std::map<std::string, std::string> values = {{"F1", "1.0"}, {"Q", "100.0"}, {"RH", "0.1"}, {"C2", "0"}};
    values[c.quantity] = c.file_text;
    const std::string data_set = values["F1"] + " " + values["Q"] + " 0.159 1.0 " + values["RH"] +
                                 " 10.1 1.1 1.1 (1.0,0.0) 3*0 " + values["C2"] + " 2*0\n";
    const DesignRun from_file = run_nkdesign({"--format", "json", "-"}, data_set);
    std::vector<std::string> args = {"--f1", "1",  "--q",    "100",  "--c1d", ".159", "--rt", "1",
                                     "--rh", ".1", "--ki2d", "10.1", "--b",   "1.1",  "--yg", "1,0"};
    args.insert(args.end(), {c.option, c.option_text, "--format", "json"});
    const DesignRun from_options = run_nkdesign(args);
    const std::vector<Json> file_lines = json_lines(from_file.out), option_lines = json_lines(from_options.out);
    ASSERT_EQ(file_lines.size(), 1u) << from_file.err;
    ASSERT_EQ(option_lines.size(), 1u) << from_options.err;
    EXPECT_EQ(file_lines[0]["data"][c.quantity].f(), c.value);
    EXPECT_EQ(option_lines[0]["data"][c.quantity].f(), c.value);
    EXPECT_EQ(option_lines[0]["data"][c.quantity].text, file_lines[0]["data"][c.quantity].text);
  }
}

TEST(NkdesignSweep, StandardInputIsTheFileMinus) {
  const DesignRun r = run_nkdesign({"--format", "json", "-"}, "1.0 100.0 0.159 1.0 0.1 10.1 1.1 1.1 (1.0,0.0) 6*0\n");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const std::vector<Json> lines = json_lines(r.out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["status"].text, "accepted");
}

TEST(NkdesignSweep, ASweptQuantityNeedsNoOption) {
  const DesignRun r = run_nkdesign({"--f1", "1", "--q", "100", "--c1d", ".159", "--rt", "1", "--ki2d", "10.1", "--b",
                                    "1.1", "--sweep", "RH=0.1:0.2:2", "--format", "json"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(json_lines(r.out).size(), 2u);
}

// The peak memory of a sweep of RH over `points` points with four jobs, the JSON into
// /dev/null, with `more` options: the least of three runs. (How many finished blocks wait for an
// earlier one depends on how the threads are scheduled, and on a loaded machine one run's peak
// can hold a few more than another's; the least of three is the sweep's own need.)
long sweep_peak_kib(const std::string& points, std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"--sweep", "RH=10m:500m:" + points, "--format", "json", "--jobs", "4"};
  args.insert(args.end(), more.begin(), more.end());
  long least = 0;
  for (int run = 0; run < 3; ++run) {
    TempDir dir;
    const DesignRun r = run_nkdesign_in(dir, with(args), "", "/dev/null");
    EXPECT_EQ(r.exit_status, 0) << r.err;
    least = run == 0 ? r.peak_kib : std::min(least, r.peak_kib);
  }
  return least;
}

// A sweep ten times as long takes no more memory: the points stream out as they are done. (A
// sweep of 10^7 points runs the same way, but takes about a minute; the closed-pipe test starts
// one and stops it by closing its output.)
TEST(NkdesignSweep, MemoryDoesNotGrowWithThePoints) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine, so the peak grows with the allocations";
#endif
  // The rendered blocks that wait for an earlier one hold at most 64 MiB together
  // (nkdesign/ordered.cc), however many points: on a quiet machine both peaks are the same
  // within a few blocks, on a loaded one the longer run can hold more of them, never more than
  // that bound. Held whole, 10^5 points would take some 150 MB.
  constexpr long waiting_kib = 64 * 1024;
  const long small = sweep_peak_kib("10000");
  const long large = sweep_peak_kib("100000");
  EXPECT_LT(large, small + waiting_kib) << small << " KiB for 10^4 points, " << large << " KiB for 10^5";
}

// Nor with a long grid, where each point writes some 300 KB: blocks of fewer points, and the
// blocks waiting for their turn bounded by what they hold.
TEST(NkdesignSweep, MemoryDoesNotGrowWithThePointsOfALongGrid) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine, so the peak grows with the allocations";
#endif
  const long small = sweep_peak_kib("300", {"--grid", "0.1:10:2000"});
  const long large = sweep_peak_kib("3000", {"--grid", "0.1:10:2000"});
  // At most the waiting blocks' 64 MiB more (above); held whole, 3000 points would take 900 MB.
  EXPECT_LT(large, small + 64 * 1024) << small << " KiB for 300 points, " << large << " KiB for 3000";
}

}  // namespace
}  // namespace nk::testing
