// The data sets of a file in the VHOD form, one after the other, with the list-directed
// reader of nk204: separators, r*c, nulls keeping the previous data set's value, the slash.
// A malformed data set is an error naming its line and column; reading goes on at the line
// after the one where it failed, with the values of the last good data set. A line is read
// into a buffer of its own limit, so memory stays flat on any input.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include "analysis/data_set.h"

namespace nk::nkdesign {

struct ReadItem {
  enum class Kind : unsigned char { data_set, error, end };
  Kind kind = Kind::end;
  DataSet data;             // for data_set
  std::int64_t line = 0;    // the line where the data set begins (for an error: where it failed)
  std::int64_t column = 0;  // for an error: the column of the value that failed (1-based)
  std::string message;      // for an error
};

class DataReader {
 public:
  // The longest line (its line end not counted); a longer one is an error of its line, and
  // the file is read no further.
  static constexpr std::size_t line_limit = 65536;

  explicit DataReader(std::istream& in) : in_(in) {}
  // The next data set, the error of a malformed one, or the end of the file.
  ReadItem next();
  // True when the stream failed (not at its end) while reading.
  bool failed() const { return in_.bad(); }
  // The system's reason for the failed read (an errno value), 0 when it gave none.
  int read_error() const { return read_error_; }

 private:
  std::istream& in_;
  DataSet carried_;  // the values a null keeps
  std::int64_t line_number_ = 0;
  std::unique_ptr<char[]> buffer_;  // one line
  int read_error_ = 0;
  bool ended_ = false;  // after an overlong line
};

}  // namespace nk::nkdesign
