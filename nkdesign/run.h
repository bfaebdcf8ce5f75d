// The whole nkdesign run: command line in, reports out, the exit status back.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <span>
#include <string>
#include <string_view>

#include "parts/tolerance.h"

namespace nk::nkdesign {

enum ExitStatus : int {
  exit_ok = 0,     // every data set was designed and every design meets its requirements
  exit_error = 1,  // a data set was in error, FILE could not be read, or the output failed
  exit_usage = 2,  // the command line is wrong
  exit_unmet = 3,  // no error, but a design does not meet its requirements (or none was found)
};

// At most this many data set errors are shown on standard error one by one; the others are
// counted in the line of more_errors.
inline constexpr std::int64_t shown_errors = 20;

// The last line of a run's standard error when it had more than shown_errors data sets in
// error, else empty.
std::string more_errors(std::int64_t errors);

// The first of the ranges 1 to n of the positions 0 ... total - 1, range k the positions
// share_begin(total, k, n) ... share_begin(total, k + 1, n) - 1: floor(total * (k - 1) / n),
// without overflow.
inline std::uint64_t share_begin(std::uint64_t total, std::uint64_t k, std::uint64_t n) {
  return total / n * (k - 1) + total % n * (k - 1) / n;
}

// Share k of n of a run's points (nkdesign --part K/N of a sweep or of a FILE of data sets).
// The run's positions are its points in order, as many to a data set of FILE as the sweep has;
// the run designs those of range k only (a data set that cannot be read, and one searched, is
// the range's that holds its first position), writes their output through `out` (the CSV
// header with range 1), keeps the messages of its first data sets in error here in place of
// standard error, and counts. Its exit status is then exit_error when it failed itself (FILE
// could not be read, the output failed), else exit_ok.
struct PointShare {
  std::uint64_t k = 1, n = 1;
  std::function<bool(std::string_view)> out;  // false: the output failed
  // Set by the run: its positions, its range, its counts, the messages of its first
  // shown_errors data-set errors (a line each).
  std::uint64_t total = 0, begin = 0, end = 0;
  std::int64_t errors = 0, unmet = 0;
  std::string first_errors;
};

// Runs with the arguments after the program name; reports go to out_fd, messages to err_fd,
// FILE "-" is `standard_input` (read from the descriptor in_fd, when known). Writing into a
// closed pipe ends the run quietly. When the output or the input of FILE "-" is a pipe or a
// terminal, each data set's output is written as soon as it is done and no data set is read
// ahead, so that a program can write one data set and read its answer before the next.
// `tolerance_run`, when given, takes parts::run_tolerance's place (a front end that has the
// samples' figures computed elsewhere). Out of memory ends the run with "nkdesign: out of
// memory" and exit_error, on the caller's thread or a worker's of a sweep. `share`, when given,
// makes it a share of the points (above).
int run(std::span<const std::string_view> args, std::istream& standard_input, int out_fd, int err_fd,
        const parts::ToleranceRun* tolerance_run = nullptr, int in_fd = -1, PointShare* share = nullptr);

// Writes a message whole to the descriptor fd (standard error), retrying after a signal.
void say(int fd, const std::string& text);

}  // namespace nk::nkdesign
