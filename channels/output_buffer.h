// The bytes a channel holds before it writes them out: one block made at the first append
// (left uninitialized, so that memory untouched stays unmapped) and enlarged only by an append
// beyond its room. Internal to the channels.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace nk {

// Copies n bytes; those of records and texts up to 128 and line ends by a few fixed-size moves,
// which overlap where n is not their size.
inline void copy_bytes(char* to, const char* from, std::size_t n) {
  if (n > 128) {
    std::memcpy(to, from, n);
  } else if (n > 64) {
    std::memcpy(to, from, 64);
    std::memcpy(to + n - 64, from + n - 64, 64);
  } else if (n >= 16) {
    if (n >= 32) {
      std::memcpy(to, from, 32);
      std::memcpy(to + n - 32, from + n - 32, 32);
    } else {
      std::memcpy(to, from, 16);
      std::memcpy(to + n - 16, from + n - 16, 16);
    }
  } else if (n >= 4) {
    if (n >= 8) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else {
      std::memcpy(to, from, 4);
      std::memcpy(to + n - 4, from + n - 4, 4);
    }
  } else if (n >= 2) {
    std::memcpy(to, from, 2);
    std::memcpy(to + n - 2, from + n - 2, 2);
  } else if (n == 1) {
    *to = *from;
  }
}

class OutputBuffer {
 public:
  explicit OutputBuffer(std::size_t room) : room_(room) {}

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view bytes() const { return {data_.get(), size_}; }
  void clear() { size_ = 0; }

  void append(std::string_view bytes) { copy_bytes(extend(bytes.size()), bytes.data(), bytes.size()); }

  // Makes the buffer count more bytes and returns where they go; the caller writes them.
  char* extend(std::size_t more) {
    if (data_ == nullptr || more > room_ - size_) grow(more);
    return extend_in_room(more);
  }
  // Whether the buffer is made and has room for `more` bytes after those it counts.
  bool has_room(std::size_t more) const { return data_ != nullptr && more <= room_ - size_; }
  // extend for bytes that has_room found room for; the room beyond them up to the amount that
  // has_room was asked about may be written too (the next bytes go over it).
  char* extend_in_room(std::size_t more) {
    char* place = data_.get() + size_;
    size_ += more;
    return place;
  }

 private:
  [[gnu::noinline]] void grow(std::size_t more) {
    if (size_ + more > room_) room_ = size_ + more > 2 * room_ ? size_ + more : 2 * room_;
    std::unique_ptr<char[]> larger(new char[room_]);
    if (size_ > 0) std::memcpy(larger.get(), data_.get(), size_);
    data_ = std::move(larger);
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t room_;
};

}  // namespace nk
