// A platform held wholly in memory, for tests and the fuzzing harness: standard input is
// a script, standard output and standard error are captured, files live in a map from
// name to bytes, and commands typed at a pause are recorded, never run.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "channels/platform.h"

namespace nk {

class MemoryPlatform final : public Platform {
 public:
  explicit MemoryPlatform(std::string input = {}, std::vector<std::string> arguments = {});

  IoResult read_input(char* buffer, std::size_t size) override;
  int write_output(std::string_view bytes) override;
  int write_error(std::string_view bytes) override;
  bool output_wants_utf8() const override { return utf8_output; }
  void run_command(std::string_view line) override;
  std::span<const std::string> arguments() const override { return arguments_; }
  std::unique_ptr<File> open_file(std::string_view name, FileAccess access, int& error) override;

  // What the program wrote to standard output and standard error.
  const std::string& output() const { return output_; }
  const std::string& error() const { return error_; }
  // The command lines handed to the command interpreter, in order.
  const std::vector<std::string>& commands() const { return commands_; }

  // Files: set, look up (nullptr when missing), and faults to simulate.
  void put_file(const std::string& name, std::string bytes);
  const std::string* file(const std::string& name) const;
  void fail_open(const std::string& name, int error);  // every open of the name fails
  void make_read_only(const std::string& name);        // opening for writing fails (EACCES)
  // The room left on the disk, over all files; writes beyond it fail with ENOSPC.
  void set_disk_room(std::size_t bytes) { disk_room_ = bytes; }
  // Standard output takes this many more bytes, then fails with error.
  void fail_output_after(std::size_t bytes, int error);

  // Standard input hands out at most this many bytes per read (a terminal gives a line).
  std::size_t input_chunk = 4096;
  // Whether standard output behaves as a UTF-8 terminal.
  bool utf8_output = false;
  // Called for each command line, so a test can act as the command would.
  std::function<void(const std::string&)> on_command;

  // The largest single request seen on any file, to show that transfers stay bounded.
  std::size_t largest_file_read() const { return largest_read_; }
  std::size_t largest_file_write() const { return largest_write_; }

 private:
  struct Entry {
    std::string bytes;
    bool read_only = false;
    int open_error = 0;
  };
  class Handle;

  std::string input_;
  std::size_t input_position_ = 0;
  std::vector<std::string> arguments_;
  std::string output_;
  std::string error_;
  std::vector<std::string> commands_;
  std::map<std::string, std::shared_ptr<Entry>, std::less<>> files_;
  std::size_t disk_room_ = static_cast<std::size_t>(-1);
  std::size_t output_room_ = static_cast<std::size_t>(-1);
  int output_error_ = 0;
  std::size_t largest_read_ = 0;
  std::size_t largest_write_ = 0;
};

}  // namespace nk
