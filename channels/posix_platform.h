// The platform of a real run: the process's standard streams, the files of the file
// system and /bin/sh for the commands typed at a pause.
#pragma once

#include <string>
#include <vector>

#include "channels/platform.h"

namespace nk {

class PosixPlatform final : public Platform {
 public:
  // Takes the arguments after argv[0]. Ignores SIGPIPE and SIGXFSZ, so that writing to a
  // closed standard output or beyond the file-size limit fails as a write error instead of
  // killing the run, and notes whether
  // standard output is a terminal in a locale whose codeset is not code page 866.
  PosixPlatform(int argc, const char* const* argv);

  IoResult read_input(char* buffer, std::size_t size) override;
  int write_output(std::string_view bytes) override;
  int write_error(std::string_view bytes) override;
  bool output_wants_utf8() const override { return utf8_; }
  // Runs `/bin/sh -c line` and waits; like system(), the run ignores SIGINT and SIGQUIT
  // while the command runs, and the command gets their default actions (and SIGPIPE's).
  void run_command(std::string_view line) override;
  std::span<const std::string> arguments() const override { return arguments_; }
  std::unique_ptr<File> open_file(std::string_view name, FileAccess access, int& error) override;

 private:
  std::vector<std::string> arguments_;
  bool utf8_ = false;
};

// Whether a locale codeset name is code page 866 ("CP866", "IBM866", "866", any case).
bool is_cp866_codeset(std::string_view codeset);

}  // namespace nk
