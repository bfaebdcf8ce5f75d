// Files that are either complete or not there: the text goes to a temporary file beside the
// target (a new name, made with O_EXCL), which is flushed to the disk and renamed over the
// target only when the writer commits. Without a commit (an error, an exception) the temporary
// file is removed and an existing file keeps what it had.
//
// A symbolic link stays: the file it names is the one replaced (a link to a name not there yet
// creates it; a loop of links is an error). A device, a pipe or a socket (/dev/null,
// /dev/stdout, /dev/full, a FIFO) is written where it is, never replaced. A replaced file keeps
// its permissions, owner and group; a new one gets 0666 less the umask.
//
// An existing file is replaced only where the user could write it with the shell's `>`: one
// that is not writable is refused with the system's reason ("Permission denied"), as is one
// whose owner (another user's file in the user's directory) a new file could not keep, and
// one with more than one hard link (a new file would split the names, and writing it in place
// would not be all-or-nothing). The temporary file is noted for the signal handlers
// (files/temporaries.h), so that SIGINT, SIGTERM and SIGHUP do not leave it behind.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nk {

class FileReplacement {
 public:
  // The writer of `path`, or nullptr with the message in `error` ("cannot write PATH: what is
  // wrong": a directory that does not exist, one that is not writable, a path that names a
  // directory, ...).
  static std::unique_ptr<FileReplacement> open(const std::string& path, std::string& error);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Appends text; false once a write has failed (every later one is refused).
  bool write(std::string_view text);
  // Puts the file in place; nullopt on success, else the message (a write that failed before
  // included).
  std::optional<std::string> commit();

 private:
  FileReplacement(std::string shown, std::string target, std::string temporary, int fd, bool in_place, int slot);
  std::string shown_;      // the name as given
  std::string target_;     // the file written (a link's target)
  std::string temporary_;  // empty when written in place
  int fd_ = -1;
  int error_ = 0;  // errno of the write that failed
  bool committed_ = false;
  int slot_ = -1;  // the temporary file's note for the signal handlers (files/temporaries.h)
};

// The whole text as one FileReplacement: nullopt on success, else the message.
std::optional<std::string> write_file_atomically(const std::string& path, std::string_view text);

}  // namespace nk
