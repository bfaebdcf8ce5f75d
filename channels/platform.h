// What the program touches outside itself, behind one small interface, so that tests and
// the fuzzing harness can run the whole program in memory: the standard streams, the
// terminal's encoding, the command interpreter of the pause, the command line and files.
// Errors are errno values (<cerrno>), 0 for success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace nk {

// The outcome of a transfer: bytes moved, or the error that stopped it.
struct IoResult {
  std::size_t count = 0;
  int error = 0;
};

// What a file is opened for.
enum class FileAccess : unsigned char { read, write, read_write };

// An open file, addressed by byte position (the caller keeps the position).
class File {
 public:
  virtual ~File() = default;
  // Reads up to size bytes at position; count 0 with no error is the end of the file.
  virtual IoResult read_at(std::uint64_t position, char* buffer, std::size_t size) = 0;
  // Writes bytes at position; a count below size without an error may be retried.
  virtual IoResult write_at(std::uint64_t position, std::string_view bytes) = 0;
  // Cuts the file off at length.
  virtual int truncate(std::uint64_t length) = 0;
  // Releases the file; reports an error that only shows at the end.
  virtual int close() = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Standard input: up to size bytes, count 0 with no error at the end of input.
  virtual IoResult read_input(char* buffer, std::size_t size) = 0;
  // Standard output and standard error: writes all the bytes or reports why not.
  virtual int write_output(std::string_view bytes) = 0;
  virtual int write_error(std::string_view bytes) = 0;
  // Whether standard output is a terminal that shows UTF-8 rather than code page 866.
  virtual bool output_wants_utf8() const = 0;

  // Hands a command line to the command interpreter and waits until it has finished.
  virtual void run_command(std::string_view line) = 0;

  // The program's command-line arguments, the program's own name not included.
  virtual std::span<const std::string> arguments() const = 0;

  // Opens a file for reading, for writing or for both, creating it empty when it is missing
  // (a pipe opened for one way waits for its other end, as the shell's < and > do). Sets
  // error on failure.
  virtual std::unique_ptr<File> open_file(std::string_view name, FileAccess access, int& error) = 0;
};

}  // namespace nk
