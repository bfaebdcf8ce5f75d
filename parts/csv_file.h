// The per-sample CSV as a file that is never left half-written (files/replacement.h): the rows
// go to a temporary file beside the target, which replaces it only when `commit` is called
// after a run that ended well. Without a commit (an error, an exception) the temporary file is
// removed and the target keeps what it had. A device or a pipe (/dev/null, a FIFO) takes the
// rows where it is; a symbolic link is followed. "-" writes to standard output directly.
#pragma once

#include <memory>
#include <string>

#include "files/replacement.h"
#include "parts/outcome.h"
#include "parts/tolerance.h"

namespace nk::parts {

class CsvFile {
 public:
  static Outcome<std::unique_ptr<CsvFile>> open(const std::string& path);
  CsvFile(const CsvFile&) = delete;
  CsvFile& operator=(const CsvFile&) = delete;

  // The sink for run_tolerance; false once a write has failed.
  TextSink sink();
  // Flushes, closes and puts the file in place; the message says what failed.
  Outcome<bool> commit();
  // A write into the file has failed.
  bool failed() const { return failed_; }

 private:
  explicit CsvFile(std::unique_ptr<FileReplacement> file) : file_(std::move(file)) {}
  std::unique_ptr<FileReplacement> file_;  // null: standard output
  bool failed_ = false;
};

}  // namespace nk::parts
