// nkdesign at the process limit: the system starts no thread, the sweep and the tolerance run go
// on with the caller's thread alone, say so, and give the output of a run with every thread.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/binary_run.h"

namespace nk::testing {
namespace {

struct Limited {
  int exit_status = -1;
  std::string out, err;
};

// nkdesign with the arguments, limited to one process of its user (as nobody when run as the
// superuser, whom the limit does not bind) or not limited.
Limited nkdesign(const std::vector<std::string>& args, bool limited) {
  TempDir dir;
  std::string command = "cd " + shell_quote(dir.path().string()) + " && ";
#if defined(__SANITIZE_ADDRESS__)
  // LeakSanitizer's check at exit starts a thread of its own, which the limit refuses.
  if (limited) command += "ASAN_OPTIONS=detect_leaks=0 ";
#endif
  if (limited) {
    if (geteuid() == 0) command += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    command += "prlimit --nproc=1 -- ";
  }
  command += shell_quote(NKDESIGN_BINARY);
  for (const std::string& a : args) command += " " + shell_quote(a);
  command += " > out 2> err";
  const int status = std::system(command.c_str());
  Limited r;
  r.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = read_file(dir.path() / "out");
  r.err = read_file(dir.path() / "err");
  return r;
}

bool have_tools() {
  return std::filesystem::exists("/usr/bin/prlimit") && (geteuid() != 0 || std::filesystem::exists("/usr/bin/setpriv"));
}

TEST(NkdesignThreads, AtTheProcessLimitASweepRunsOnTheCallersThreadAndSaysSo) {
  if (!have_tools()) GTEST_SKIP() << "prlimit (and setpriv for the superuser) are needed";
  const std::vector<std::string> sweep = {"--f1", "1M", "--q", "100", "--c1d", "5n", "--rt", "50", "--ki2d", "0.01",
                                          "--b", "1.1", "--sweep", "RH=100:300:300", "--format", "json", "--jobs", "8"};
  const Limited all = nkdesign(sweep, false), one = nkdesign(sweep, true);
  ASSERT_EQ(all.exit_status, 0) << all.err;
  EXPECT_EQ(one.exit_status, 0) << one.err;
  EXPECT_EQ(one.out, all.out);
  EXPECT_EQ(one.err, "nkdesign: warning: the sweep runs on 1 of the 8 threads asked: the system would start no more\n");
}

TEST(NkdesignThreads, AtTheProcessLimitAToleranceRunHasItsFiguresAndSaysSo) {
  if (!have_tools()) GTEST_SKIP() << "prlimit (and setpriv for the superuser) are needed";
  const std::vector<std::string> run = {"--f1",      "1M",   "--q",         "100",          "--c1d",     "5n",
                                        "--rt",      "50",   "--ki2d",      "0.01",         "--b",       "1.1",
                                        "--rh",      "150",  "--tolerance", "C=2%,L=5%,Q=20%", "--samples", "30000",
                                        "--format",  "json", "--jobs",      "6"};
  const Limited all = nkdesign(run, false), one = nkdesign(run, true);
  ASSERT_EQ(all.exit_status, 0) << all.err;
  EXPECT_EQ(one.exit_status, 0) << one.err;
  const std::string warning = ",\"tolerances: the run had 1 of the 6 threads asked: the system would start no more\"";
  const std::size_t at = one.out.find(warning);
  ASSERT_NE(at, std::string::npos) << one.out;
  EXPECT_EQ(one.out.substr(0, at) + one.out.substr(at + warning.size()), all.out);
}

}  // namespace
}  // namespace nk::testing
