// The per-sample CSV as a file that is never left half-written: the rows go to a temporary
// file beside the target (the target's name + ".partial"), which replaces the target only when
// `commit` is called after a run that ended well. Without a commit (an error, an exception)
// the temporary file is removed and the target keeps what it had. "-" writes to standard
// output directly, and so does a target that is not a regular file (a device such as
// /dev/null, a FIFO). A symbolic link is followed: the file it names is replaced.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "parts/outcome.h"
#include "parts/tolerance.h"

namespace nk::parts {

class CsvFile {
 public:
  static Outcome<std::unique_ptr<CsvFile>> open(const std::string& path);
  ~CsvFile();
  CsvFile(const CsvFile&) = delete;
  CsvFile& operator=(const CsvFile&) = delete;

  // The sink for run_tolerance; false once a write has failed.
  TextSink sink();
  // Flushes, closes and puts the file in place; the message says what failed.
  Outcome<bool> commit();
  // A write into the file has failed.
  bool failed() const { return failed_; }

 private:
  enum class Place : unsigned char { replaced, in_place, standard_output };
  CsvFile(std::string path, std::FILE* file, Place place);
  std::string path_;   // the file written (a link's target)
  std::string shown_;  // the name as given, when it differs
  std::string temporary_;
  std::FILE* file_ = nullptr;
  Place place_ = Place::replaced;
  bool failed_ = false;
  int error_ = 0;  // errno of the write that failed
  bool committed_ = false;
};

}  // namespace nk::parts
