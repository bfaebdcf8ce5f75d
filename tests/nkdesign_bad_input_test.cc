// Bad input of nkdesign, one table: every malformed option is a usage error (status 2) that
// names the option; every invalid quantity and every unreadable data set is an error of its
// data set (status 1) that names what is wrong, and the other data sets are still designed.
#include <gtest/gtest.h>

#include <filesystem>

#include "testing/utf8.h"
#include "tests/nkdesign_support.h"

namespace nk::testing {
namespace {

// The seven quantities that a run without FILE cannot do without (the case "required quantities
// missing" gives two and is told the other five). They make a valid data set, so a case that adds
// one bad option to them fails for that option and not for a missing one.
const std::vector<std::string> example_options = {"--f1", "1",    "--q", "100",    "--c1d", ".159", "--rt",
                                                  "1",    "--rh", ".1",  "--ki2d", "10.1",  "--b",  "1.1"};
const std::string good = "1.0 100.0 0.159 1.0 0.1 10.1 1.1 1.1 (1.0,0.0) 6*0\n";

// Puts the case's options after the example's, so that a quantity given again replaces the
// example's: with --f1 0 appended the program is expected to complain of F1 = 0, though --f1 1
// stands before it. Since --format json follows, the added options must not end in one that lacks
// its value; the case "missing value" spells out its own arguments for that reason.
std::vector<std::string> example_with(std::vector<std::string> more) {
  std::vector<std::string> args = example_options;
  args.insert(args.end(), more.begin(), more.end());
  // The statuses of a case are read from JSON lines, so the format is asked for here. It comes
  // after the case's own options, and the case "--format xml" still expects its error: a bad value
  // is reported even when a good one follows.
  args.insert(args.end(), {"--format", "json"});
  return args;
}

// One run of the program and what is expected of it. The fields are filled by position in the
// table below, so a new field or another order of them means changing every row.
struct BadCase {
  const char* name;
  // The whole command line after the program's name. A case that expects JSON lines and does not
  // use example_with has to give --format json itself.
  std::vector<std::string> args;
  std::map<std::string, std::string> files;  // written into the run's directory; "/" makes a folder
  // Status 1 does not imply a data set in error: an export that cannot be written gives 1 beside
  // an "accepted" line, and a FILE that cannot be read gives 1 with no line at all.
  int status;
  // Looked for as a part of standard error, so a case may give just the piece of the message that
  // matters to it.
  std::string message;                // standard error holds this
  // Their number is checked too: an empty list says that standard output holds no JSON line, as
  // after a usage error.
  std::vector<std::string> statuses;  // the "status" of every JSON line, in order
};

TEST(NkdesignBadInput, EachIsReportedWithItsStatusAndTheRunGoesOnWhereItCan) {
  // Columns in the expected messages count from 1 and point at the start of the value. In "1 100
  // .159 1 .1 1e40" the values start at columns 1, 3, 7, 12, 14 and 17, hence "column 17" for
  // 1e40. In the last case 39 x and a two-byte character make 41 bytes; a cut at 40 would split
  // that character, so 39 x are shown. Anyone who edits such a line has to count its columns
  // again.
  const BadCase cases[] = {
      // Options.
      {"missing value", {"--f1"}, {}, 2, "--f1: the value X is missing", {}},
      {"not a number", example_with({"--q", "abc"}), {}, 2, "--q: \"abc\" is not a number", {}},
      {"bad prefix", example_with({"--f1", "14X"}), {}, 2, "--f1: \"14X\" is not a number", {}},
      {"unknown option", example_with({"--frequency", "1"}), {}, 2, "unknown option \"--frequency\"", {}},
      {"order 4", example_with({"--order", "4"}), {}, 2, "--order: \"4\" is not 2 or 3", {}},
      {"c1 maybe", example_with({"--c1", "maybe"}), {}, 2, "--c1: \"maybe\" is not free or fixed", {}},
      {"method exact", example_with({"--method", "exact"}), {}, 2, "--method: \"exact\" is not matched or legacy", {}},
      {"grid without points", example_with({"--grid", "2:1:0"}), {}, 2, "--grid: N: \"0\" is not between 1", {}},
      {"grid going down", example_with({"--grid", "2:1:5"}), {}, 2, "--grid: STOP is below START", {}},
      // Its points inside would all be undefined (1e-300 * 1e600^0.5 is 1).
      {"grid of a ratio beyond double",
       example_with({"--grid", "1e-300:1e300:3"}),
       {},
       2,
       "--grid: STOP/START is beyond the range of numbers",
       {}},
      {"sweep count not a number",
       example_with({"--sweep", "RH=1:2:x"}),
       {},
       2,
       "--sweep: N: \"x\" is not a whole",
       {}},
      {"sweep of no quantity", example_with({"--sweep", "XY=1:2:3"}), {}, 2, "--sweep: \"XY\" is not a quantity", {}},
      {"one quantity swept twice",
       example_with({"--sweep", "RH=1:2:2", "--sweep", "rh=3:4:2"}),
       {},
       2,
       "--sweep: RH is swept twice",
       {}},
      {"log sweep through 0", example_with({"--sweep", "RH=0:2:3:log"}), {}, 2, "a log sweep needs", {}},
      {"format", example_with({"--format", "xml"}), {}, 2, "--format: \"xml\" is not text, json or csv", {}},
      {"jobs 0", example_with({"--jobs", "0"}), {}, 2, "--jobs: \"0\" is not between 1 and 1024", {}},
      {"power not above 0", example_with({"--power", "-1"}), {}, 2, "--power: \"-1\" is not a power above 0", {}},
      {"load VSWR without power",
       example_with({"--load-vswr", "2"}),
       {},
       2,
       "--load-vswr: there is no power to find the stress at without --power",
       {}},
      {"load VSWR below 1",
       example_with({"--power", "1", "--load-vswr", "0.5"}),
       {},
       2,
       "--load-vswr: \"0.5\" is not a VSWR (a finite number of 1 or more)",
       {}},
      {"yg of one part", example_with({"--yg", "1"}), {}, 2, "--yg: \"1\" is not RE,IM", {}},
      {"flag with a value", {"--help=yes"}, {}, 2, "--help takes no value", {}},
      {"two files", {"a", "b"}, {}, 2, "more than one FILE", {}},
      {"required quantities missing",
       {"--f1", "1M", "--rt", "50"},
       {},
       2,
       "without FILE the data set needs --q --c1d --rh --ki2d --b",
       {}},
      // Invalid quantities.
      {"F1 zero", example_with({"--f1", "0"}), {}, 1, "data set 1: F1 = 0 is not above 0", {"error"}},
      {"Q negative", example_with({"--q", "-1"}), {}, 1, "data set 1: Q = -1 is not above 0", {"error"}},
      {"C1D zero", example_with({"--c1d", "0"}), {}, 1, "C1D = 0 is not above 0", {"error"}},
      {"RT zero", example_with({"--rt", "0"}), {}, 1, "RT = 0 is not above 0", {"error"}},
      {"RH negative", example_with({"--rh", "-5"}), {}, 1, "RH = -5 is not above 0", {"error"}},
      {"negative parasitic inductance", example_with({"--l3", "-1n"}), {}, 1, "L3 = -1e-09 is negative", {"error"}},
      {"negative parasitic capacitance", example_with({"--c6", "-1p"}), {}, 1, "C6 = -1e-12 is negative", {"error"}},
      {"Re(YG) below 0", example_with({"--yg", "-1,0"}), {}, 1, "Re(YG) = -1 is below 0", {"error"}},
      {"infinite value", example_with({"--f1", "inf"}), {}, 1, "F1 is not a finite number", {"error"}},
      {"beyond single precision",
       example_with({"--rh", "1e39"}),
       {},
       2,
       "--rh: 1e39 is above 3.4e38, the largest value a data set holds",
       {}},
      {"below single precision", example_with({"--b", "-4e38"}), {}, 2, "--b: -4e38 is below -3.4e38, the least", {}},
      {"sweep beyond single precision",
       example_with({"--sweep", "KI2D=1:1e40:3"}),
       {},
       2,
       "--sweep: 1e40 is above 3.4e38, the largest value a data set holds",
       {}},
      {"KI2D zero",
       example_with({"--ki2d", "0"}),
       {},
       1,
       "data set 1: KI2D = 0: KI2D is a current ratio above 0; for dB use --harmonics",
       {"error"}},
      {"KI2D in dB", example_with({"--ki2d", "-40"}), {}, 1, "KI2D = -40: KI2D is a current ratio above 0", {"error"}},
      // Requirements.
      {"harmonics not in dB",
       example_with({"--harmonics", "40dBc"}),
       {},
       2,
       "--harmonics: \"40dBc\" is not a level in dB",
       {}},
      {"harmonic 10",
       example_with({"--harmonics", "10=40dB"}),
       {},
       2,
       "--harmonics: harmonic \"10\" is not between 2 and 9",
       {}},
      {"harmonic without a level",
       example_with({"--harmonics", "3="}),
       {},
       2,
       "--harmonics: \"\" is not a level in dB",
       {}},
      {"source harmonics of no number",
       example_with({"--source-harmonics", "x=-10dB"}),
       {},
       2,
       "--source-harmonics: harmonic \"x\" is not a whole number",
       {}},
      {"vswr limit below 1",
       example_with({"--vswr-max", "0.9"}),
       {},
       2,
       "--vswr-max: VSWR limit \"0.9\" is below 1",
       {}},
      {"band of one end", example_with({"--band", "7M"}), {}, 2, "--band: \"7M\" is not FLO:FHI", {}},
      {"band going down", example_with({"--band", "7.3M:7M"}), {}, 2, "--band: FHI is below FLO", {}},
      {"band at 0", example_with({"--band", "0:7M"}), {}, 2, "--band: FLO and FHI must be finite and above 0", {}},
      {"underflowing single precision", example_with({"--rh", "1e-46"}), {}, 2,
       "--rh: 1e-46 is below 1.4e-45, the least magnitude above 0 a data set holds (it would be 0)", {}},
      {"a sweep underflowing single precision", example_with({"--sweep", "RH=1e-46:1:3"}), {}, 2,
       "--sweep: 1e-46 is below 1.4e-45, the least magnitude above 0", {}},
      {"a grid beyond single precision at F1", example_with({"--grid", "1e-45:3e38:3"}), {}, 1,
       // 3e38 times W1 = 2 pi F1 (the matched method's) = 6.2831855 rad/s.
       "the --grid angular frequency 1.88496e+39 rad/s (STOP·W1) is beyond the range of single precision", {"error"}},
      {"an export below a file", example_with({"--spice", "f.cir/y"}), {{"f.cir", "x"}}, 1,
       "cannot write f.cir/y: f.cir is a file, not a directory", {"accepted"}},
      {"a line that never ends", {"--format", "json", "/dev/zero"}, {}, 1,
       "/dev/zero: data set 1: line 1: the line is longer than 65536 bytes", {"error"}},
      {"a VSWR limit with an exponent", example_with({"--tolerance", "C=1e1%", "--samples", "10", "--vswr-max", "1e308"}),
       {}, 0, "", {"accepted"}},
      {"nan is no number", example_with({"--ki2d", "nan"}), {}, 2, "--ki2d: \"nan\" is not a number", {}},
      {"nan with a prefix", example_with({"--f1", "nanM"}), {}, 2, "--f1: \"nanM\" is not a number", {}},
      // FILE.
      {"file missing", {"--format", "json", "none.txt"}, {}, 1, "none.txt: cannot be read", {}},
      {"file unreadable", {"--format", "json", "/proc/self/mem"}, {}, 1, "/proc/self/mem: the read failed", {}},
      {"file a directory", {"--format", "json", "sets"}, {{"sets", "/"}}, 1, "sets: is a directory", {}},
      {"file empty", {"--format", "json", "v.txt"}, {{"v.txt", ""}}, 1, "v.txt: holds no data set", {}},
      {"file of blank lines", {"--format", "json", "v.txt"}, {{"v.txt", "\n  \n\n"}}, 1, "holds no data set", {}},
      {"standard input empty", {"--format", "json", "-"}, {}, 1, "nkdesign: standard input: holds no data set", {}},
      {"malformed data set in the middle",
       {"--format", "json", "v.txt"},
       {{"v.txt", good + "2.0 1x0 0.159 1.0 0.1 10.1 1.1 1.1 (1.0,0.0) 6*0\n" + good}},
       1,
       "v.txt: data set 2: line 2, column 5: not a real number: \"1x0\"",
       {"accepted", "error", "accepted"}},
      {"a value beyond single precision",
       {"--format", "json", "v.txt"},
       {{"v.txt", good + "1 100 .159 1 .1 1e40 1.1 1.1 (1.0,0.0) 6*0\n"}},
       1,
       "data set 2: line 2, column 17: 1e40 is above 3.4e38, the largest value a data set holds",
       {"accepted", "error"}},
      {"real in place of YG",
       {"--format", "json", "v.txt"},
       {{"v.txt", good + "1 100 .159 1 .1 10.1 1.1 1.1 1.0 6*0\n"}},
       1,
       "data set 2: line 2, column 30: a value of the wrong kind",
       {"accepted", "error"}},
      {"data set cut short",
       {"--format", "json", "v.txt"},
       {{"v.txt", good + "1 2 3\n"}},
       1,
       "data set 2: line 2: the file ends before the data set's fifteen values",
       {"accepted", "error"}},
      {"invalid quantity in a file",
       {"--format", "json", "v.txt"},
       {{"v.txt", good + "1,,,,-1/\n" + good}},
       1,
       "v.txt: line 2: data set 2: RH = -1 is not above 0",
       {"accepted", "error", "accepted"}},
      // A value that is not UTF-8 (a file in another code page) or has a control in it is shown
      // with those bytes as \xHH, and one cut at 40 bytes is cut between characters: the
      // message stays UTF-8 text in the JSON line and on standard error.
      {"bytes that are not UTF-8",
       {"--format", "json", "v.txt"},
       {{"v.txt", good + "1 100 .159 1 .1 10.1 1.1 1.1 (1,0) 5*0 5\xb5\x1b[0m\n"}},
       1,
       "line 2, column 40: not a real number: \"5\\xB5\\x1B[0m\"",
       {"accepted", "error"}},
      {"a byte order mark and a no-break space, which do not show",
       {"--format", "json", "v.txt"},
       {{"v.txt", "\ufeff" + good + "1 100 .159 1 .1 10.1 1.1 1.1 (1,0) 5*0\u00a0\n"}},
       1,
       "line 1, column 1: not a real number: \"\\uFEFF1.0\"",
       {"error", "error"}},
      {"a long value cut between characters",
       {"--format", "json", "v.txt"},
       {{"v.txt", good + "1 100 .159 1 .1 10.1 1.1 1.1 (1,0) 5*0 " + std::string(39, 'x') + "\u00b5\n"}},
       1,
       "line 2, column 40: not a real number: \"" + std::string(39, 'x') + "\"",
       {"accepted", "error"}},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for every case: many of them use the name v.txt, and none may find the file
    // of the one before.
    TempDir dir;
    // The files have to be there before the run starts. Contents of "/" alone are the mark for a
    // directory, so no case can have a file that holds just that.
    for (const auto& [name, bytes] : c.files) {
      if (bytes == "/")
        std::filesystem::create_directory(dir.path() / name);
      else
        write_file(dir.path() / name, bytes);
    }
    // No text is passed for standard input; the case "standard input empty" relies on this.
    const DesignRun r = run_nkdesign_in(dir, c.args);
    EXPECT_EQ(r.exit_status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Checked for every case, not just for those with odd bytes, since most messages quote
    // something the user typed or a file held.
    EXPECT_TRUE(is_utf8(r.out)) << r.out;
    EXPECT_TRUE(is_utf8(r.err)) << r.err;
    // A usage error is found before any data set is designed: nothing may reach standard output,
    // and the message is followed by the hint to the help.
    if (c.status == 2) {
      EXPECT_TRUE(r.out.empty()) << r.out;
      EXPECT_NE(r.err.find("Try 'nkdesign --help'."), std::string::npos);
    }
    const std::vector<Json> lines = json_lines(r.out);
    // ASSERT and not EXPECT, because the loop below indexes both lists with one counter. A wrong
    // count therefore ends the whole test, and the cases after this one do not run.
    ASSERT_EQ(lines.size(), c.statuses.size()) << r.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // The index counts from 1 and counts data sets in error as well: good, bad, good gives 1, 2,
      // 3.
      EXPECT_EQ(lines[i]["index"].i(), static_cast<long long>(i + 1));
      EXPECT_EQ(lines[i]["status"].text, c.statuses[i]);
      if (c.statuses[i] == "error") {
        EXPECT_EQ(lines[i]["reason"]["kind"].text, "error");
        // The message in the JSON line has to stand word for word on standard error. This also
        // covers errors that the case's own message does not name, such as the second one of the
        // byte order mark case.
        EXPECT_NE(r.err.find(lines[i]["reason"]["message"].text), std::string::npos)
            << lines[i]["reason"]["message"].text;
        // A data set in error comes without element values, so a reader of the JSON cannot take it
        // for a design.
        EXPECT_TRUE(lines[i]["elements"].is_null());
      }
    }
  }
}

// The first twenty data sets in error are named one by one on standard error, the others
// counted; every one of them has its JSON line.
TEST(NkdesignBadInput, ErrorsBeyondTwentyAreCounted) {
  // 20 is the last count with every error named, 21 leaves one over (the singular wording) and 25
  // leaves five (the plural).
  for (const int bad : {20, 21, 25}) {
    SCOPED_TRACE(bad);
    std::string sets;
    // RH is the fifth value; -1 there reads well as a number and fails as a quantity, so the
    // reading goes on to the next line.
    for (int i = 0; i < bad; ++i) sets += "1 100 .159 1 -1 10.1 1.1 1.1 (1,0) 6*0\n";
    // The good data set comes first, so the bad ones are numbers 2 to bad + 1: with 25 of them, 2
    // to 26.
    const DesignRun r = run_nkdesign({"--format", "json", "-"}, good + sets);
    EXPECT_EQ(r.exit_status, 1);
    // The limit of twenty holds for standard error alone; with 25 bad sets there are still 26 JSON
    // lines.
    EXPECT_EQ(json_lines(r.out).size(), static_cast<std::size_t>(bad + 1));
    std::size_t named = 0;
    // Counts the places where the text occurs, starting each search one char after the last find
    // so that it moves on.
    for (std::size_t at = r.err.find("RH = -1 is not above 0"); at != std::string::npos;
         at = r.err.find("RH = -1 is not above 0", at + 1))
      ++named;
    EXPECT_EQ(named, 20u) << r.err;
    // The first is data set 2: the twentieth is data set 21, and none after it is named.
    EXPECT_NE(r.err.find("data set 21: RH = -1"), std::string::npos) << r.err;
    // With 21 or 25 bad sets, number 22 is the first that is counted and not named; with 20 the
    // numbers end at 21.
    EXPECT_EQ(r.err.find("data set 22:"), std::string::npos) << r.err;
    // What is left after the twenty named: 21 - 20 = 1 and 25 - 20 = 5.
    const std::string more = bad == 20   ? ""
                             : bad == 21 ? "nkdesign: 1 more data set in error\n"
                                         : "nkdesign: 5 more data sets in error\n";
    // The count has to be the last thing on standard error, after the named errors.
    EXPECT_TRUE(r.err.ends_with(more)) << r.err;
    // With exactly twenty there is nothing left to count, so no such line may appear anywhere, not
    // even one that says 0.
    if (bad == 20) {
      EXPECT_EQ(r.err.find("more data set"), std::string::npos) << r.err;
    }
  }
}

// Writing into a pipe whose reader has gone ends the run at once and without a message.
TEST(NkdesignBadInput, ClosedPipeEndsQuietly) {
  TempDir dir;
  // A shell is needed to build the pipe. head leaves after 1000 bytes while the sweep has ten
  // million points, so the program is still writing when its reader goes. 2>err belongs to
  // nkdesign alone and, after the cd, lands in the temporary directory; both paths are quoted for
  // the shell.
  const std::string command = "cd " + shell_quote(dir.path().string()) + " && " + shell_quote(NKDESIGN_BINARY) +
                              " --f1 1 --q 100 --c1d .159 --rt 1 --rh .1 --ki2d 10.1 --b 1.1"
                              " --sweep RH=10m:500m:10000000 --format json 2>err | head -c 1000 >/dev/null";
  // A pipeline's status is that of its last command, here head, so this shows that the command ran
  // and ended, not which status nkdesign gave.
  ASSERT_EQ(std::system(command.c_str()), 0);
  // The shell creates err even if nothing is written to it, so the file is there to be read and
  // has to be empty.
  EXPECT_EQ(read_file(dir.path() / "err"), "");
}

// --version answers the version that the installed package carries (find_package(nk204 X)),
// on standard output alone, with status 0.
TEST(NkdesignBadInput, VersionIsThePackagesVersion) {
  // No FILE and no quantities are given: the answer must not depend on a data set.
  const DesignRun r = run_nkdesign({"--version"});
  EXPECT_EQ(r.exit_status, 0);
  // NK_PROJECT_VERSION has to be a string literal, as it is joined to its neighbours at compile
  // time. The whole output is compared, so an extra line would fail too.
  EXPECT_EQ(r.out, "nkdesign " NK_PROJECT_VERSION "\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace nk::testing
