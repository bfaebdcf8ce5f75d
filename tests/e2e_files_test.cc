// nk204's files as pipes and under the limits of its process: a FIFO as VHOD or VYHOD works as
// the regular file does (and waits for its other end, with the console written out first), a
// write beyond the file-size limit ends the run with F6422 and VYHOD at a record's end, endless
// input under a memory limit is a quick input error, and a typed report name never cuts VHOD.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "testing/binary_run.h"
#include "testing/process_run.h"
#include "testing/texts.h"

namespace nk::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One exercise with C1 chosen freely: order, C1, the pause after SD and the nine pauses of the
// table.
const std::string free_c1 = "2\n0\n" + blank_lines(10);
const std::string example_run = "0\n" + free_c1;                 // the built-in example
const std::string two_exercises = "1\n2\n" + free_c1 + free_c1;  // two data sets of VHOD

// Opens a FIFO's end (O_RDONLY or O_WRONLY) once its other end is there, within seconds; -1
// when it is not.
int open_end(const fs::path& fifo, int way, double seconds) {
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    const int fd = ::open(fifo.c_str(), way | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      if (way == O_RDONLY) {
        // A reader opens at once: it waits for the writer by polling for its first byte.
        pollfd p{fd, POLLIN, 0};
        while (Clock::now() < until && ::poll(&p, 1, 10) == 0) {
        }
      }
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    if (Clock::now() >= until) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string read_all(int fd) {
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
  return bytes;
}

// nk204 started in dir on `input`; its outcome once it has ended.
struct Started {
  pid_t pid = -1;
  ProcessRun end(const fs::path& dir) const {
    ProcessRun r;
    if (pid > 0) finish(pid, r);
    r.out = read_file(dir / ".stdout");
    r.err = read_file(dir / ".stderr");
    return r;
  }
};

Started start(const fs::path& dir, const std::string& input) {
  write_file(dir / ".stdin", input);
  return {
      start_in(dir, {NK204_BINARY}, (dir / ".stdin").string(), (dir / ".stdout").string(), (dir / ".stderr").string())};
}

// A FIFO at VYHOD or VHOD gives the run the regular file's outcome, byte for byte: the same
// exit status, console, error report and report; when its other end comes late the run
// waits for it, with the console written out before the wait.
TEST(Nk204Files, AFifoAsVhodOrVyhodWorksAsTheRegularFileDoes) {
  struct Case {
    const char* name;
    const char* fifo;          // VHOD or VYHOD
    std::string input;         // the answers
    std::string vhod;          // the data the regular VHOD holds, or that the FIFO's writer writes
    double other_end_after;    // seconds before the test opens the FIFO's other end
    std::string shown_before;  // what the console must show while the run waits for it
  };
  const Case cases[] = {
      {"a reader at VYHOD from the start", "VYHOD", example_run, "", 0.0, ""},
      {"a reader at VYHOD that comes late", "VYHOD", example_run, "", 0.3, ""},
      {"a writer at VHOD that ends after one data set of two", "VHOD", two_exercises, example_data, 0.0, ""},
      {"a writer at VHOD that comes late", "VHOD", two_exercises, example_data + example_data, 0.3, cp(ask_ku)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult regular =
        c.vhod.empty() || std::string(c.fifo) == "VYHOD" ? run(c.input) : run(c.input, {{"VHOD", c.vhod}});
    TempDir dir;
    const fs::path fifo = dir.path() / c.fifo;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const Started nk204 = start(dir.path(), c.input);
    ASSERT_GT(nk204.pid, 0);
    std::this_thread::sleep_for(std::chrono::duration<double>(c.other_end_after));
    if (!c.shown_before.empty()) {
      const std::string shown = read_file(dir.path() / ".stdout");
      EXPECT_NE(shown.find(c.shown_before), std::string::npos) << shown;
    }
    std::string report;
    if (std::string(c.fifo) == "VYHOD") {
      const int fd = open_end(fifo, O_RDONLY, 10);
      ASSERT_GE(fd, 0);
      report = read_all(fd);
      ::close(fd);
    } else {
      const int fd = open_end(fifo, O_WRONLY, 10);
      ASSERT_GE(fd, 0);
      EXPECT_EQ(::write(fd, c.vhod.data(), c.vhod.size()), static_cast<ssize_t>(c.vhod.size()));
      ::close(fd);
    }
    const ProcessRun r = nk204.end(dir.path());
    EXPECT_EQ(r.status, regular.exit_status) << r.err;
    EXPECT_EQ(r.out, regular.out);
    EXPECT_EQ(r.err, regular.err);
    if (std::string(c.fifo) == "VYHOD") {
      EXPECT_EQ(report, regular.file("VYHOD"));
    } else {
      EXPECT_EQ(read_file(dir.path() / "VYHOD"), regular.file("VYHOD"));
    }
  }
}

// The limits of the process and inputs that never end: each is a quick error report with its
// number, VYHOD ending with a whole record and VHOD as it was.
TEST(Nk204Files, LimitsAndEndlessInputsEndTheRunWithTheirErrorNumber) {
  const RunResult whole = run(example_run);
  ASSERT_EQ(whole.exit_status, 0);
  struct Case {
    const char* name;
    std::string command;  // after cd into the run's folder; NK is the binary
    std::string input;
    std::string report;  // the first line of the error report
    bool vhod_kept;      // VHOD holds the example data set afterwards
  };
  const Case cases[] = {
      {"VYHOD beyond the file-size limit", "ulimit -f 1 && exec NK <.stdin >/dev/null", example_run,
       "run-time error F6422: WRITE(VYHOD)", false},
      {"VHOD a device without line ends, under a memory limit",
       "ln -s /dev/zero VHOD && ulimit -v 262144 && exec NK <.stdin >/dev/null", "1\n1\n",
       "run-time error F6102: READ(VHOD)", false},
      {"answers without line ends, under a memory limit", "ulimit -v 262144 && exec NK </dev/zero >/dev/null", "",
       "run-time error F6101: READ(CON)", false},
      {"a typed report name that is VHOD's", "exec NK <.stdin >/dev/null", "1\n0\nVHOD\n",
       "run-time error F6418: OPEN(VHOD)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves more address space than any memory limit a test would set.
    if (c.command.find("ulimit -v") != std::string::npos) continue;
#endif
    TempDir dir;
    write_file(dir.path() / ".stdin", c.input);
    if (c.vhod_kept) write_file(dir.path() / "VHOD", example_data);
    std::string command = c.command;
    command.replace(command.find("NK"), 2, shell_quote(NK204_BINARY));
    const auto begun = Clock::now();
    const ProcessRun r = shell_in(dir.path(), command);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - begun).count(), 10.0);
    EXPECT_FALSE(r.signaled) << r.status;
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("\r\n" + c.report + "\r\n")) << r.err;
    if (fs::exists(dir.path() / "VYHOD")) {
      // Whole records of the report, the first ones of a run without the limit.
      const std::string vyhod = read_file(dir.path() / "VYHOD");
      EXPECT_TRUE(vyhod.empty() || vyhod.ends_with("\r\n")) << vyhod;
      EXPECT_TRUE(whole.file("VYHOD").starts_with(vyhod));
    }
    if (c.vhod_kept) {
      EXPECT_EQ(read_file(dir.path() / "VHOD"), example_data);
    }
  }
}

}  // namespace
}  // namespace nk::testing
