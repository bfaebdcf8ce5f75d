// The memory of a large table of floats (the tolerance run's figure table: 44 MB at 10^6
// samples). Where the platform offers transparent huge pages (Linux; not WebAssembly), a block
// of at least huge_page_bytes is mapped on a 2 MiB boundary, in whole 2 MiB pages, and asked to
// be backed by huge pages: its first touch and its return then take a few dozen page operations
// in place of one a 4 KiB page (about 11,000 at 10^6 samples). Smaller blocks, other
// platforms, and a mapping the system refuses take an ordinary allocation. The contents start
// undefined either way: a table's every element is written before it is read.
#pragma once

#include <cstddef>

namespace nk::parts {

inline constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;

class FloatBlock {
 public:
  FloatBlock() = default;
  explicit FloatBlock(std::size_t count);
  FloatBlock(FloatBlock&& o) noexcept;
  FloatBlock& operator=(FloatBlock&& o) noexcept;
  FloatBlock(const FloatBlock&) = delete;
  FloatBlock& operator=(const FloatBlock&) = delete;
  ~FloatBlock() { reset(); }

  float* data() const { return data_; }
  std::size_t size() const { return count_; }
  // True when the block is a mapping of its own (on a 2 MiB boundary), false for an ordinary
  // allocation.
  bool mapped() const { return mapped_bytes_ != 0; }
  // Writes a 0 into each page of part `part` of `parts` of a mapped block (pages part, part +
  // parts, ...), so that threads may take the block's first touches side by side, each its own
  // pages: two threads touching one huge page first would each clear a page of 2 MiB and one
  // of them throw its page away. Nothing for an ordinary allocation.
  void touch(std::size_t part, std::size_t parts);
  // Hands the memory back; the block is then empty.
  void reset();

 private:
  float* data_ = nullptr;
  std::size_t count_ = 0;
  std::size_t mapped_bytes_ = 0;
};

}  // namespace nk::parts
