// What nkdesign does to the files around it and under the limits of its process: no file of
// the run written over by another, no file replaced that `>` could not write, nothing left
// behind by a signal, a write beyond the file-size limit or a full disk reported with the
// target as it was, out of memory a message, a read and a long grid bounded, and the files a
// run wrote named.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "testing/process_run.h"
#include "tests/nkdesign_support.h"

namespace nk::testing {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

const std::vector<std::string> example = {"--f1", "1M",   "--q", "100",    "--c1d", "5n",  "--rt",
                                          "50",   "--rh", "200", "--ki2d", "0.01",  "--b", "1.1"};
// A data set of FILE: the same design as `example`.
const std::string data_set = "1e6 100 5e-9 50 200 0.01 0 1.1 (0,0) 6*0\n";

std::vector<std::string> with(std::vector<std::string> more) {
  std::vector<std::string> args = example;
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

std::string command_line(const std::string& binary, const std::vector<std::string>& args) {
  std::string command = shell_quote(binary);
  for (const std::string& a : args) command += " " + shell_quote(a);
  return command;
}

void put(const fs::path& dir, const Files& files) {
  for (const auto& [name, bytes] : files) write_file(dir / name, bytes);
}

// Each file of a run has a name of its own: an output named like FILE or like another
// output (through another spelling, a link, or one of its numbered names) is a usage error,
// and nothing is written.
TEST(NkdesignFiles, AnOutputNamedLikeTheInputOrAnotherOutputIsAUsageErrorAndNothingIsWritten) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<std::string> tolerance = {"--tolerance", "C=2%", "--samples", "100"};
  const auto plus = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {"the SPICE deck over FILE", {"VHOD", "--spice", "VHOD"}, "--spice VHOD names the same file as FILE"},
      {"the Touchstone file over FILE",
       {"VHOD", "--touchstone", "./VHOD"},
       "--touchstone ./VHOD names the same file as FILE"},
      {"the picture over FILE through a link", {"VHOD", "--svg", "link"}, "--svg link names the same file as FILE"},
      {"the CSV over FILE", plus({"VHOD", "--samples-csv", "VHOD"}, tolerance),
       "--samples-csv VHOD names the same file as FILE"},
      {"FILE among the CSV's numbered names", plus({"d-2.csv", "--samples-csv", "d.csv"}, tolerance),
       "--samples-csv d.csv would write FILE d-2.csv as a numbered name"},
      {"the deck over the file that standard input reads",
       {"-", "--spice", ".stdin"},
       "--spice .stdin names the same file as FILE"},
      {"three exports on one name", with({"--spice", "x", "--touchstone", "x", "--svg", "x"}),
       "--touchstone x names the same file as --spice"},
      {"an export among another's numbered names",
       with({"--sweep", "RH=100:200:2", "--spice", "d.cir", "--svg", "d-1.cir"}),
       "--svg d-1.cir is one of the numbered names of --spice d.cir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Files before = {{"VHOD", data_set}, {"d-2.csv", data_set}, {"x", "an earlier file\n"}};
    put(dir.path(), before);
    fs::create_symlink("VHOD", dir.path() / "link");
    const DesignRun r = run_nkdesign_in(dir, c.args);
    EXPECT_EQ(r.exit_status, 2) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Try 'nkdesign --help'."), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    Files after = files_of(dir.path());
    after.erase("link");
    EXPECT_EQ(after, before);
  }
  // A device takes any number of outputs.
  const DesignRun shared = run_nkdesign(with({"--spice", "/dev/null", "--svg", "/dev/null"}));
  EXPECT_EQ(shared.exit_status, 0) << shared.err;
}

// A target is replaced only where the user could write it with `>`, and only by a file with
// its owner and mode; else it is refused with the reason and left as it is. The user is nobody
// (setpriv) when the tests run as root.
TEST(NkdesignFiles, ATargetTheUserCouldNotWriteIsRefusedAndOneThatIsReplacedKeepsItsOwnerAndMode) {
  const bool root = ::geteuid() == 0;
  if (root && ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to run as an ordinary user";
  const uid_t user = root ? 65534 : ::geteuid();
  const gid_t group = root ? 65534 : ::getegid();
  struct Case {
    const char* name;
    bool needs_root;
    std::function<void(const fs::path&)> make;  // makes f.cir (and anything beside it)
    int status;
    std::string message;  // "" for a file written
    mode_t mode;          // the mode f.cir has afterwards
    uid_t owner;
  };
  const auto file = [](const fs::path& dir, mode_t mode, uid_t owner, gid_t g) {
    write_file(dir / "f.cir", "an earlier deck\n");
    ASSERT_EQ(::chmod((dir / "f.cir").c_str(), mode), 0);
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown((dir / "f.cir").c_str(), owner, g), 0);
    }
  };
  const Case cases[] = {
      {"the user's read-only file", false, [&](const fs::path& d) { file(d, 0444, user, group); }, 1,
       "cannot write f.cir: Permission denied", 0444, user},
      {"root's file in the user's folder", true, [&](const fs::path& d) { file(d, 0644, 0, 0); }, 1,
       "cannot write f.cir: Permission denied", 0644, 0},
      {"root's file that anyone may write", true, [&](const fs::path& d) { file(d, 0666, 0, 0); }, 1,
       "cannot write f.cir: it belongs to another user", 0666, 0},
      {"a file with a second hard link", false,
       [&](const fs::path& d) {
         file(d, 0644, user, group);
         fs::create_hard_link(d / "f.cir", d / "g.cir");
       },
       1, "cannot write f.cir: it has 2 hard links", 0644, user},
      {"the user's file of mode 0640", false, [&](const fs::path& d) { file(d, 0640, user, group); }, 0, "", 0640,
       user},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && !root) continue;
    TempDir dir;
    const fs::path& p = dir.path();
    std::string binary = NKDESIGN_BINARY, prefix;
    if (root) {
      // nobody may not reach the build tree: it runs a copy in its own folder.
      fs::copy_file(binary, p / ".nkdesign");
      ASSERT_EQ(::chmod((p / ".nkdesign").c_str(), 0755), 0);
      binary = (p / ".nkdesign").string();
      ASSERT_EQ(::chown(p.c_str(), user, group), 0);
      prefix = "exec setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    c.make(p);
    const ProcessRun r = shell_in(p, prefix + command_line(binary, with({"--spice", "f.cir"})) + " >/dev/null");
    EXPECT_EQ(r.status, c.status) << r.err;
    struct stat s {};
    ASSERT_EQ(::stat((p / "f.cir").c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 07777, c.mode);
    EXPECT_EQ(s.st_uid, c.owner);
    const std::string deck = read_file(p / "f.cir");
    if (c.message.empty()) {
      EXPECT_TRUE(deck.starts_with("* ")) << deck;
    } else {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      EXPECT_EQ(deck, "an earlier deck\n");
    }
    Files names = files_of(p);
    for (const auto& [name, bytes] : names) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
  }
}

// Root replacing another user's file keeps its owner and group.
TEST(NkdesignFiles, AReplacedFileKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root writes another user's file";
  TempDir dir;
  write_file(dir.path() / "f.cir", "an earlier deck\n");
  ASSERT_EQ(::chown((dir.path() / "f.cir").c_str(), 65534, 65534), 0);
  const DesignRun r = run_nkdesign_in(dir, with({"--spice", "f.cir"}));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  struct stat s {};
  ASSERT_EQ(::stat((dir.path() / "f.cir").c_str(), &s), 0);
  EXPECT_EQ(s.st_uid, 65534u);
  EXPECT_EQ(s.st_gid, 65534u);
  EXPECT_NE(read_file(dir.path() / "f.cir"), "an earlier deck\n");
}

// SIGINT, SIGTERM and SIGHUP while a large per-sample CSV is being written: the temporary
// file is removed, the earlier CSV stays, and the run ends with 128 + the signal.
TEST(NkdesignFiles, ASignalDuringALongCsvLeavesNoTemporaryFileAndEndsWith128PlusIt) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    TempDir dir;
    const fs::path& p = dir.path();
    write_file(p / "samples.csv", "an earlier CSV\n");
    std::vector<std::string> argv = {NKDESIGN_BINARY};
    for (const std::string& a :
         with({"--tolerance", "C=2%,L=5%", "--samples", "1000000000", "--samples-csv", "samples.csv", "--jobs", "2"}))
      argv.push_back(a);
    const pid_t pid = start_in(p, argv, "/dev/null", "/dev/null", (p / ".stderr").string());
    ASSERT_GT(pid, 0);
    // Until the temporary file has rows in it.
    bool writing = false;
    for (int i = 0; i < 1000 && !writing; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      for (const auto& entry : fs::directory_iterator(p)) {
        std::error_code ec;
        if (entry.path().filename().string().starts_with(".samples.csv.tmp-") && fs::file_size(entry, ec) > 4096)
          writing = true;
      }
    }
    EXPECT_TRUE(writing);
    ::kill(pid, signal);
    ProcessRun r;
    finish(pid, r);
    EXPECT_FALSE(r.signaled);
    EXPECT_EQ(r.status, 128 + signal);
    EXPECT_EQ(files_of(p), (Files{{"samples.csv", "an earlier CSV\n"}}));
  }
}

// The limits of the process: a file-size limit (SIGXFSZ ignored, the write fails with EFBIG),
// a full disk, a memory limit. Each failure is named, exit status 1, and the target is as it
// was; the yield is reported whenever it was computed.
TEST(NkdesignFiles, AFailedWriteOrAllocationIsNamedWithExitOneAndTheTargetAsItWas) {
  struct Case {
    const char* name;
    std::string limit;  // the ulimit options
    std::vector<std::string> args;
    std::string redirect;
    std::string message;
    std::function<void(const ProcessRun&, const fs::path&)> check;
  };
  const auto csv_as_before = [](const ProcessRun&, const fs::path& p) {
    EXPECT_EQ(files_of(p), (Files{{"s.csv", "an earlier CSV\n"}}));
  };
  const auto yield_given = [](const ProcessRun& r, const fs::path&) {
    const std::vector<Json> lines = json_lines(r.out);
    ASSERT_EQ(lines.size(), 1u) << r.out;
    EXPECT_FALSE(lines[0]["tolerance"].is_null());
    EXPECT_EQ(lines[0]["tolerance"]["yield"].kind, Json::Kind::number);
    EXPECT_TRUE(lines[0]["files"].items.empty());
  };
  const Case cases[] = {
      {"a CSV beyond the file-size limit", "-f 64",
       with({"--tolerance", "C=2%,L=5%", "--samples", "100000", "--samples-csv", "s.csv", "--format", "json"}), "",
       "cannot write s.csv: the file would exceed the file-size limit",
       [&](const ProcessRun& r, const fs::path& p) {
         csv_as_before(r, p);
         yield_given(r, p);
       }},
      {"the CSV on a full disk", "",
       with({"--tolerance", "C=2%,L=5%", "--samples", "1000", "--samples-csv", "/dev/full", "--format", "json"}), "",
       "cannot write /dev/full: no space left on the device", yield_given},
      {"standard output beyond the file-size limit", "-f 16", with({"--grid", "0.1:10:100000"}), ">out.txt",
       "nkdesign: cannot write standard output: File too large", nullptr},
      {"out of memory", "-v 262144", with({"--grid", "0.1:10:1000000", "--format", "json"}), ">/dev/null",
       "nkdesign: out of memory", nullptr},
      {"a FILE without line ends under a memory limit",
       "-v 262144",
       {"/dev/zero"},
       ">/dev/null",
       "/dev/zero: data set 1: line 1: the line is longer than 65536 bytes",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves more address space than any memory limit a test would set.
    if (c.limit.starts_with("-v")) continue;
#endif
    TempDir dir;
    write_file(dir.path() / "s.csv", "an earlier CSV\n");
    const std::string limit = c.limit.empty() ? "" : "ulimit " + c.limit + " && ";
    const auto start = std::chrono::steady_clock::now();
    // The shell's own standard output is .stdout: the command sends the program's elsewhere or
    // there.
    const ProcessRun r =
        shell_in(dir.path(), limit + "exec " + command_line(NKDESIGN_BINARY, c.args) + " " + c.redirect);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(r.signaled) << r.status;
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_LT(seconds, 20.0);
    for (const auto& [name, bytes] : files_of(dir.path())) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    if (c.check) c.check(r, dir.path());
  }
}

// A sweep with a long grid holds at most 2^20 grid rows in the works: with a grid of 10^6
// points, eight jobs take the memory of one.
TEST(NkdesignFiles, ALongGridTakesNoMoreMemoryWithEightJobsThanWithOne) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine";
#endif
  long peak[2] = {0, 0};
  for (const int jobs : {1, 8}) {
    TempDir dir;
    const DesignRun r = run_nkdesign_in(dir,
                                        with({"--grid", "0.1:10:1000000", "--sweep", "RH=100:200:2", "--format", "json",
                                              "--jobs", std::to_string(jobs)}),
                                        "", "/dev/null");
    EXPECT_EQ(r.exit_status, 0) << r.err;
    peak[jobs == 1 ? 0 : 1] = r.peak_kib;
  }
  EXPECT_LT(peak[1], peak[0] + peak[0] / 4) << peak[0] << " KiB with one job, " << peak[1] << " KiB with eight";
}

// The run names the files it wrote, in the text and the JSON, and warns by name of a file with
// one of its numbered names that it did not write (an earlier run's), which it leaves alone.
TEST(NkdesignFiles, TheRunNamesTheFilesItWroteAndWarnsOfOthersWithItsNumberedNames) {
  TempDir dir;
  write_file(dir.path() / "d-7.cir", "an earlier run's deck\n");
  const DesignRun r = run_nkdesign_in(dir, with({"--sweep", "RH=100:200:2", "--spice", "d.cir", "--format", "json"}));
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const std::vector<Json> lines = json_lines(r.out);
  ASSERT_EQ(lines.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    ASSERT_EQ(lines[i]["files"].items.size(), 1u);
    EXPECT_EQ(lines[i]["files"][0].text, "d-" + std::to_string(i + 1) + ".cir");
  }
  EXPECT_NE(r.err.find("warning: d-7.cir was not written by this run"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("d-1.cir"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(dir.path() / "d-7.cir"), "an earlier run's deck\n");
  const DesignRun text = run_nkdesign_in(dir, with({"--spice", "d.cir"}));
  ASSERT_EQ(text.exit_status, 0) << text.err;
  EXPECT_NE(text.out.find("  Files written: d.cir\n"), std::string::npos) << text.out;
  for (const char* other : {"d-1.cir", "d-2.cir", "d-7.cir"})
    EXPECT_NE(text.err.find(std::string("warning: ") + other + " was not written"), std::string::npos) << text.err;
}

}  // namespace
}  // namespace nk::testing
