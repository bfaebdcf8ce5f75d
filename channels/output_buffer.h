// The bytes a channel holds before it writes them out: one block made at the first append
// (left uninitialized, so that memory untouched stays unmapped) and enlarged only by an append
// beyond its room. Internal to the channels.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace nk {

class OutputBuffer {
 public:
  explicit OutputBuffer(std::size_t room) : room_(room) {}

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view bytes() const { return {data_.get(), size_}; }
  void clear() { size_ = 0; }

  void append(std::string_view bytes) { std::memcpy(extend(bytes.size()), bytes.data(), bytes.size()); }

  // Makes the buffer count more bytes and returns where they go; the caller writes them.
  char* extend(std::size_t more) {
    if (data_ == nullptr || more > room_ - size_) grow(more);
    char* place = data_.get() + size_;
    size_ += more;
    return place;
  }

 private:
  void grow(std::size_t more) {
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
