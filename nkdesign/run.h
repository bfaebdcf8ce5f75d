// The whole nkdesign run: command line in, reports out, the exit status back.
#pragma once

#include <istream>
#include <span>
#include <string_view>

#include "parts/tolerance.h"

namespace nk::nkdesign {

enum ExitStatus : int {
  exit_ok = 0,     // every data set was designed and every design meets its requirements
  exit_error = 1,  // a data set was in error, FILE could not be read, or the output failed
  exit_usage = 2,  // the command line is wrong
  exit_unmet = 3,  // no error, but a design does not meet its requirements (or none was found)
};

// Runs with the arguments after the program name; reports go to out_fd, messages to err_fd,
// FILE "-" is `standard_input` (read from the descriptor in_fd, when known). Writing into a
// closed pipe ends the run quietly. When the output or the input of FILE "-" is a pipe or a
// terminal, each data set's output is written as soon as it is done and no data set is read
// ahead, so that a program can write one data set and read its answer before the next.
// `tolerance_run`, when given, takes parts::run_tolerance's place (a front end that has the
// samples' figures computed elsewhere). Out of memory ends the run with "nkdesign: out of
// memory" and exit_error, on the caller's thread or a worker's of a sweep.
int run(std::span<const std::string_view> args, std::istream& standard_input, int out_fd, int err_fd,
        const parts::ToleranceRun* tolerance_run = nullptr, int in_fd = -1);

}  // namespace nk::nkdesign
