#include "nkdesign/data_reader.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string_view>

#include "format/format.h"
#include "format/io_error.h"
#include "nkdesign/quantities.h"

namespace nk::nkdesign {
namespace {

// The lines of the stream as records, with the position of the last byte handed out and
// whether any value byte (not a blank) came since the statement started. A line longer than
// line_limit ends the records (overlong).
class LineSource final : public RecordSource {
 public:
  LineSource(std::istream& in, std::int64_t& line_number, char* buffer, int& read_error)
      : in_(in), line_number_(line_number), buffer_(buffer), read_error_(read_error) {}

  IoError next_record() override {
    if (overlong_) return IoError::end_of_file;
    // Room for the limit and a CR before the LF; one byte more shows a line that is longer.
    constexpr auto room = static_cast<std::streamsize>(DataReader::line_limit + 2);
    errno = 0;
    in_.getline(buffer_, room);
    // The system's reason, when the stream failed on a read.
    if (in_.bad() && read_error_ == 0) read_error_ = errno;
    const auto stored = static_cast<std::size_t>(in_.gcount()) - (in_.fail() || in_.eof() ? 0 : 1);
    if (in_.fail()) {
      if (in_.bad() || stored == 0) return IoError::end_of_file;
      // The buffer filled before the line ended.
      overlong_ = true;
      ++line_number_;
      return IoError::end_of_file;
    }
    std::size_t size = stored;
    if (size > 0 && buffer_[size - 1] == '\r') --size;
    ++line_number_;
    if (size > DataReader::line_limit) {
      overlong_ = true;
      return IoError::end_of_file;
    }
    record_ = std::string_view(buffer_, size);
    at_ = 0;
    return IoError::none;
  }

  int next_byte() override {
    if (at_ >= record_.size()) {
      at_ = record_.size() + 1;
      return end_of_record;
    }
    const auto byte = static_cast<unsigned char>(record_[at_++]);
    if (byte != ' ' && byte != '\t' && first_line_ == 0) first_line_ = line_number_;
    return byte;
  }

  std::int64_t first_line() const { return first_line_; }
  std::string_view record() const { return record_; }
  // The 0-based position of the last byte handed out (record size at the record end).
  std::size_t last() const { return at_ == 0 ? 0 : at_ - 1; }
  bool overlong() const { return overlong_; }

 private:
  std::istream& in_;
  std::int64_t& line_number_;
  char* buffer_;
  int& read_error_;
  std::string_view record_;
  std::size_t at_ = 0;
  std::int64_t first_line_ = 0;
  bool overlong_ = false;
};

std::string describe(IoError error) {
  switch (error) {
    case IoError::invalid_real:
    case IoError::invalid_integer:
      return "not a real number";
    case IoError::real_out_of_range:
    case IoError::integer_overflow:
      return "a number beyond the single-precision range";
    case IoError::wrong_kind:
      return "a value of the wrong kind (YG is (RE,IM), every other quantity a real number)";
    case IoError::bad_repeat_count:
      return "a bad repeat count (r*c needs a whole number r)";
    case IoError::zero_repeat_count:
      return "a repeat count of 0";
    case IoError::invalid_complex:
      return "a malformed complex value (YG is written (RE,IM))";
    case IoError::end_of_file:
      return "the file ends before the data set's fifteen values";
    default:
      break;
  }
  return std::string(io_error_message(error));
}

bool separates(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/'; }

// The length of the UTF-8 character at the start of `bytes`, 0 when none starts there.
std::size_t utf8_length(std::string_view bytes) {
  const auto at = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = at(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length || at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  return length;
}

// The code point of one whole UTF-8 character.
std::uint32_t code_point(std::string_view character) {
  const auto lead = static_cast<unsigned char>(character[0]);
  std::uint32_t code = lead & (0x7Fu >> character.size());
  for (std::size_t i = 1; i < character.size(); ++i)
    code = code << 6 | (static_cast<unsigned char>(character[i]) & 0x3Fu);
  return code;
}

// Characters that show as a blank or as nothing (the C1 controls, the no-break and other
// spaces, the byte order mark an editor may put at the start of a file): a value with one in
// it would look like one that should have been read.
bool invisible(std::uint32_t code) {
  return code <= 0xA0 || code == 0xAD || (code >= 0x2000 && code <= 0x200F) || (code >= 0x2028 && code <= 0x202F) ||
         (code >= 0x205F && code <= 0x2064) || code == 0x3000 || code == 0xFEFF;
}

// A value from FILE as a message shows it: at most `most` of its bytes, whole UTF-8 characters
// as they are but the invisible ones as \uXXXX, any other byte (a control, or not UTF-8: a
// file in another code page) as \xHH, so that the message stays UTF-8 text and shows every
// character that is in the way.
std::string shown(std::string_view bytes, std::size_t most) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      if (i + 1 > most) break;
      out += bytes[i++];
      continue;
    }
    if (const std::size_t length = utf8_length(bytes.substr(i)); length > 0) {
      if (i + length > most) break;
      const std::uint32_t code = code_point(bytes.substr(i, length));
      if (invisible(code)) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += hex[(code >> shift) & 15];
      } else {
        out += bytes.substr(i, length);
      }
      i += length;
      continue;
    }
    if (i + 1 > most) break;
    out += "\\x";
    out += hex[byte >> 4];
    out += hex[byte & 15];
    ++i;
  }
  return out;
}

}  // namespace

ReadItem DataReader::next() {
  if (ended_) return ReadItem{};
  if (!buffer_) buffer_ = std::make_unique<char[]>(line_limit + 2);
  LineSource source(in_, line_number_, buffer_.get(), read_error_);
  DataSet d = carried_;
  const std::array<Target, 15> targets = {Target::of(d.F1), Target::of(d.Q),  Target::of(d.C1D),
                                          Target::of(d.RT), Target::of(d.RH), Target::of(d.KI2D),
                                          Target::of(d.A),  Target::of(d.B),  Target::of(d.YG.re, d.YG.im),
                                          Target::of(d.L1), Target::of(d.L3), Target::of(d.L5),
                                          Target::of(d.C2), Target::of(d.C4), Target::of(d.C6)};
  const IoError error = read_list_directed(targets, source);
  ReadItem item;
  if (source.overlong()) {
    // The rest of the file is not read: a file of data sets has no such line, and what it
    // holds instead (a file that is not text, a device such as /dev/zero) may never end.
    ended_ = true;
    item.kind = ReadItem::Kind::error;
    item.line = line_number_;
    item.message = "the line is longer than " + std::to_string(line_limit) +
                   " bytes, the longest line of a file of data sets; the file is read no further";
    return item;
  }
  if (error == IoError::end_of_file && source.first_line() == 0) return item;  // only blank lines were left
  if (error == IoError::none) {
    carried_ = d;
    item.kind = ReadItem::Kind::data_set;
    item.data = d;
    item.line = source.first_line();
    return item;
  }
  item.kind = ReadItem::Kind::error;
  item.message = describe(error);
  if (error == IoError::end_of_file) {
    item.line = line_number_;
    item.column = 0;
    return item;
  }
  // The value that failed: back from the last byte read, over the separator that ended it,
  // to the start of the value.
  const std::string_view record = source.record();
  std::size_t end = source.last();
  if (end > 0 && (end >= record.size() || separates(record[end]))) --end;
  std::size_t begin = std::min(end, record.size());
  while (begin > 0 && !separates(record[begin - 1])) --begin;
  std::size_t stop = begin;
  while (stop < record.size() && !separates(record[stop])) ++stop;
  item.line = line_number_;
  item.column = static_cast<std::int64_t>(begin) + 1;
  if (stop > begin) {
    const std::string_view value = record.substr(begin, stop - begin);
    // A number too large for single precision is named for what it is, by its own text.
    if (error == IoError::real_out_of_range)
      item.message = beyond_single(shown(value, 40), value.starts_with('-'));
    else
      item.message += ": \"" + shown(value, 40) + "\"";
  }
  return item;
}

}  // namespace nk::nkdesign
