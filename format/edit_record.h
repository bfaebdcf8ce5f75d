// Collects the bytes of the record under construction and its pending blanks, and hands
// them to a record sink in few large appends rather than one call per piece.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "format/record.h"

namespace nk {

class RecordBuilder {
 public:
  explicit RecordBuilder(RecordSink& sink) : sink_(sink) {}
  RecordBuilder(const RecordBuilder&) = delete;
  RecordBuilder& operator=(const RecordBuilder&) = delete;

  // Blanks that are written only when a later byte is appended to the same record.
  void add_pending(std::size_t count) { pending_ += count; }
  void drop_pending() { pending_ = 0; }

  // Appends the pending blanks, then the bytes.
  void append(std::string_view bytes) {
    write_pending();
    if (bytes.size() > sizeof buffer_ - size_) {
      flush();
      if (bytes.size() > sizeof buffer_) {
        sink_.append(bytes);
        handed_ = true;
        return;
      }
    }
    std::memcpy(buffer_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
  }

  // Appends the pending blanks, then count copies of the byte.
  void append_repeated(char byte, std::size_t count) {
    write_pending();
    fill(byte, count);
  }

  // Appends the pending blanks and returns room for up to `count` bytes (at most 64) that the
  // caller writes in place and then hands over with commit.
  char* reserve(std::size_t count) {
    write_pending();
    if (count > sizeof buffer_ - size_) flush();
    return buffer_ + size_;
  }
  void commit(const char* end) { size_ = static_cast<std::size_t>(end - buffer_); }

  // Ends the record (the pending blanks are dropped); a new empty record follows. A record
  // whose bytes are all still here goes to the sink in one piece.
  void end_record(bool no_advance) {
    pending_ = 0;
    if (!handed_) {
      sink_.put_record({buffer_, size_}, no_advance);
      size_ = 0;
      return;
    }
    flush();
    handed_ = false;
    sink_.end_record(no_advance);
  }

 private:
  void write_pending() {
    if (pending_ == 0) return;
    const std::size_t count = pending_;
    pending_ = 0;
    fill(' ', count);
  }

  void fill(char byte, std::size_t count) {
    if (count <= 16 && sizeof buffer_ - size_ >= 16) {
      // The common case of a few blanks: sixteen bytes stored at once, of which count are
      // kept (the buffer beyond size_ holds nothing yet).
      char run[16];
      std::memset(run, byte, sizeof run);
      std::memcpy(buffer_ + size_, run, sizeof run);
      size_ += count;
      return;
    }
    while (count > 0) {
      if (size_ == sizeof buffer_) flush();
      const std::size_t part = std::min(count, sizeof buffer_ - size_);
      std::memset(buffer_ + size_, byte, part);
      size_ += part;
      count -= part;
    }
  }

  void flush() {
    if (size_ == 0) return;
    sink_.append({buffer_, size_});
    size_ = 0;
    handed_ = true;
  }

  RecordSink& sink_;
  std::size_t size_ = 0;
  std::size_t pending_ = 0;
  bool handed_ = false;  // bytes of the record under construction have gone to the sink
  char buffer_[320];
};

}  // namespace nk
