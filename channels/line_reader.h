// Buffered reading of lines (records) from a byte stream: a record ends at LF, at CR LF or at
// the end of the stream, and a line of any length passes through a buffer of fixed size. The
// console and the file units read through it; each supplies the bytes in its own way.
// Internal to the channels.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "format/record.h"

namespace nk {

class LineReader {
 public:
  // Fills the buffer with up to size bytes and returns how many; 0 at the end of the stream
  // and after an error (which the owner keeps).
  using Refill = std::function<std::size_t(char* buffer, std::size_t size)>;

  LineReader(std::size_t buffer_size, Refill refill) : size_(buffer_size), refill_(std::move(refill)) {}

  // The next byte (0..255) without taking it, or -1 at the end of the stream.
  int peek() {
    if (position_ == end_ && !fill()) return -1;
    return static_cast<unsigned char>(buffer_[position_]);
  }
  // The next byte taken, or -1 at the end of the stream.
  int get() {
    const int byte = peek();
    if (byte >= 0) ++position_;
    return byte;
  }

  // Bytes held that no read has taken yet.
  std::size_t held() const { return end_ - position_; }
  // Drops the bytes held (the owner moves elsewhere in its stream, or has failed).
  void discard() { position_ = end_ = 0; }

  // Enters the next record: false at the end of the stream.
  bool start_record();
  // The next byte of the current record, or RecordSource::end_of_record once its line end
  // (or the end of the stream) has been taken, and on every later call until the next record
  // is entered.
  int next_byte() {
    if (!in_record_ || record_ended_) return RecordSource::end_of_record;
    const int byte = get();
    if (byte < 0 || byte == '\n') {
      record_ended_ = true;
      return RecordSource::end_of_record;
    }
    if (byte == '\r' && peek() == '\n') {
      get();
      record_ended_ = true;
      return RecordSource::end_of_record;
    }
    return byte;
  }
  // The bytes of the current record held in the buffer from the position on, up to its line
  // end or the end of what is held; a CR at their end is left out (it may begin the line end).
  std::string_view held_bytes() const {
    if (!in_record_ || record_ended_ || position_ == end_) return {};
    const char* begin = buffer_.get() + position_;
    const std::size_t held = end_ - position_;
    const void* lf = std::memchr(begin, '\n', held);
    std::size_t count = lf == nullptr ? held : static_cast<std::size_t>(static_cast<const char*>(lf) - begin);
    if (count > 0 && begin[count - 1] == '\r') --count;
    return {begin, count};
  }
  // Takes count bytes of held_bytes.
  void take_held(std::size_t count) { position_ += count; }
  // Leaves the current record: the rest of its line is skipped.
  void end_record();
  // Forgets the current record without reading on (a new statement begins where the
  // position is).
  void forget_record() { in_record_ = record_ended_ = false; }

  // Reads one line outside any record, keeping at most limit bytes of it (the rest of the
  // line is dropped); nothing at the end of the stream.
  std::optional<std::string> read_line(std::size_t limit);

 private:
  bool fill();

  std::size_t size_;
  Refill refill_;
  std::unique_ptr<char[]> buffer_;  // made at the first fill, left uninitialized
  std::size_t position_ = 0;
  std::size_t end_ = 0;
  bool in_record_ = false;     // a record is being read
  bool record_ended_ = false;  // its line end (or the end of the stream) has been taken
};

}  // namespace nk
