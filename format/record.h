// Records: a record is a sequence of code-page-866 bytes without its line end. Statements
// produce records through a RecordSink and consume them through a RecordSource; the console
// and the files implement both.
#pragma once

#include <cstddef>
#include <string_view>

#include "format/io_error.h"

namespace nk {

class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // Appends bytes to the current record.
  virtual void append(std::string_view bytes) = 0;
  // Ends the current record; no_advance is the mark that leaves a console line open.
  virtual void end_record(bool no_advance) = 0;
  // A whole record at once: the same as append (when there are bytes) and end_record.
  virtual void put_record(std::string_view bytes, bool no_advance) {
    if (!bytes.empty()) append(bytes);
    end_record(no_advance);
  }
};

class RecordSource {
 public:
  static constexpr int end_of_record = -1;
  virtual ~RecordSource() = default;
  // Moves to the next record: the first one of a statement, or the one after the current
  // one (the rest of the current record is skipped). end_of_file when none is left.
  virtual IoError next_record() = 0;
  // The next byte (0..255) of the current record, or end_of_record once it is used up
  // (and on every later call until next_record).
  virtual int next_byte() = 0;
  // Bytes of the current record that the source holds in one piece, from the next byte on
  // (never its line end); empty where it holds none or does not tell. Taking n of them,
  // take_held(n), is the same as n calls of next_byte; the view lasts until the next call.
  virtual std::string_view held_bytes() { return {}; }
  virtual void take_held(std::size_t /*count*/) {}
};

}  // namespace nk
