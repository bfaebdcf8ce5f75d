// The exports through the nkdesign binary: the files of every accepted design under numbered
// names, a warning for a design that is not met, a clear error for a file that cannot be
// written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "exports/spice.h"
#include "exports/svg.h"
#include "exports/touchstone.h"
#include "tests/exports_support.h"
#include "tests/nkdesign_support.h"

namespace nk {
namespace {

using namespace nk::testing;

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(NkdesignExports, FilesOfEveryAcceptedDesignAndAWarningForOneNotMet) {
  TempDir dir;
  // Two sweep points: KI2D 0.01 (variant 3) and 0.0001 (not met by any variant).
  std::vector<std::string> args = {
      "--f1",    "1M",        "--q",          "100",       "--c1d",   "5n",        "--rt",    "50",
      "--rh",    "200",       "--b",          "1.1",       "--order", "3",         "--sweep", "KI2D=0.01:0.0001:2",
      "--spice", "out/d.cir", "--touchstone", "out/d.s2p", "--svg",   "out/d.svg", "--z0",    "50"};
  std::filesystem::create_directory(dir.path() / "out");
  const DesignRun r = run_nkdesign_in(dir, args);
  EXPECT_EQ(r.exit_status, 3) << r.err;  // data set 2 has no design
  EXPECT_NE(r.err.find("data set 2: warning: the design is not met"), std::string::npos) << r.err;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "out"))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"d-1.cir", "d-1.s2p", "d-1.svg"}));

  // The files are the writers' texts for that design; the Touchstone file on the default
  // grid (0.1*F1 to 10*F1, 401 points) against 50 ohm.
  const Design design = nk::design(worked_example(0.01f, false), {3, {}});
  ASSERT_EQ(design.outcome.variant, 3);
  const ElementSet& e = design.outcome.elements;
  EXPECT_EQ(read_file(dir.path() / "out/d-1.cir"), spice_deck(design, e));
  // The picture says that the design meets its requirements (VSWR 1.00 at F1, KI2D met).
  SvgExtras verdict;
  verdict.verdict = "Meets its requirements";
  verdict.meets = true;
  verdict.circuit = "nominal values, as designed";
  EXPECT_EQ(read_file(dir.path() / "out/d-1.svg"), svg_picture(design, e, verdict));
  const std::string s2p = read_file(dir.path() / "out/d-1.s2p");
  EXPECT_NE(s2p.find("[Number of Frequencies] 401\n"), std::string::npos);
  EXPECT_NE(s2p.find("[Reference] 50 50\n"), std::string::npos);
  EXPECT_NE(s2p.find("\n100000 "), std::string::npos);    // 0.1*F1
  EXPECT_NE(s2p.find("\n10000000 "), std::string::npos);  // 10*F1
}

TEST(NkdesignExports, StandardValuesAreTheExportedCircuitAndTheYieldAddsItsHistograms) {
  TempDir dir;
  const std::vector<std::string> args = {
      "--f1",    "1M",     "--q",   "100",   "--c1d",       "5n",        "--rt",      "50",       "--rh",
      "200",     "--ki2d", "0.01",  "--b",   "1.1",         "--order",   "3",         "--series", "E24",
      "--spice", "d.cir",  "--svg", "d.svg", "--tolerance", "C=2%,L=5%", "--samples", "200"};
  const DesignRun r = run_nkdesign_in(dir, args);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // Variant 3 designs C3 = 4.46 nF, L4 = 21.5 uH, C5 = 875 pF; their E24 neighbours by ratio are
  // 4.3 nF, 22 uH and 910 pF.
  const std::string deck = read_file(dir.path() / "d.cir");
  // Each written as the decimal it is, and the deck says which circuit it holds.
  for (const char* line : {"\nC3 n3 0 4.3n\n", "\nL4 n3 a4l 22u\n", "\nC5 n5 0 910p\n"})
    EXPECT_NE(deck.find(line), std::string::npos) << line << deck;
  EXPECT_NE(deck.find("\n* circuit: standard values: C E24, L E24\n"), std::string::npos) << deck;
  const std::string svg = read_file(dir.path() / "d.svg");
  EXPECT_NE(svg.find("4.30 nF"), std::string::npos);
  EXPECT_NE(svg.find(">MKI(2*F1)"), std::string::npos);  // the histogram panel of the tolerance run
  const Design design = nk::design(worked_example(0.01f, false), {3, {}});
  EXPECT_NE(svg, svg_picture(design, design.outcome.elements, {}));
}

TEST(NkdesignExports, OneDesignKeepsTheNameSeveralFromAFileAreNumberedAndAFileThatCannotBeWrittenIsAnError) {
  TempDir dir;
  const std::vector<std::string> one = {"--f1", "1M",  "--q",    "100",  "--c1d", "5n",  "--rt",    "50",
                                        "--rh", "200", "--ki2d", "0.01", "--b",   "1.1", "--order", "3"};
  const DesignRun plain = run_nkdesign_in(dir, with(one, {"--spice", "d.cir"}));
  EXPECT_EQ(plain.exit_status, 0) << plain.err;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "d.cir"));

  // Data sets from a file: numbered when it holds more than one.
  const std::string data_set = "1.0 100.0 0.159 1.0 0.1 10.1 1.1 1.1 (1.0,0.0) 6*0\n";
  EXPECT_EQ(run_nkdesign_in(dir, {"--spice", "f.cir", "-"}, data_set).exit_status, 0);
  EXPECT_EQ(run_nkdesign_in(dir, {"--spice", "g.cir", "-"}, data_set + data_set).exit_status, 0);
  for (const char* name : {"f.cir", "g-1.cir", "g-2.cir"})
    EXPECT_TRUE(std::filesystem::exists(dir.path() / name)) << name;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "f-1.cir"));

  const DesignRun bad = run_nkdesign_in(dir, with(one, {"--svg", "missing/d.svg"}));
  EXPECT_EQ(bad.exit_status, 1);
  EXPECT_NE(bad.err.find("cannot write missing/d.svg: the directory does not exist"), std::string::npos) << bad.err;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));

  const DesignRun usage = run_nkdesign_in(dir, with(one, {"--z0", "0"}));
  EXPECT_EQ(usage.exit_status, 2);
  EXPECT_NE(usage.err.find("--z0"), std::string::npos) << usage.err;
}

}  // namespace
}  // namespace nk
