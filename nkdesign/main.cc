// nkdesign: the design engine of nk204 from the command line.
#include <unistd.h>

#include <csignal>
#include <exception>
#include <iostream>
#include <new>
#include <string_view>
#include <vector>

#include "files/temporaries.h"
#include "nkdesign/run.h"
#include "nkdesign/split.h"

namespace {

void say(std::string_view text) { (void)!::write(2, text.data(), text.size()); }

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe shows as EPIPE on the write, and the run ends quietly; a write beyond the
  // file-size limit fails with EFBIG and is reported, the target left as it was.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // An interrupted run leaves no temporary file.
  nk::on_signal_remove_temporaries();
  try {
    std::ios::sync_with_stdio(false);
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (const auto status = nk::nkdesign::run_split(args, std::cin, 1, 2)) return *status;
    return nk::nkdesign::run(args, std::cin, 1, 2, nullptr, 0);
  } catch (const std::bad_alloc&) {
    // Before the run's own handler (the copy of the arguments).
    say("nkdesign: out of memory\n");
  } catch (const std::exception& e) {
    say("nkdesign: internal error: ");
    say(e.what());
    say("\n");
  } catch (...) {
    say("nkdesign: internal error\n");
  }
  // The files being written are removed as the stack unwound; what was written stays.
  return nk::nkdesign::exit_error;
}
