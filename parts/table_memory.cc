#include "parts/table_memory.h"

#include <cstdint>
#include <new>
#include <utility>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#define NK_HUGE_PAGES 1
#endif

namespace nk::parts {
namespace {

#ifdef NK_HUGE_PAGES
// A mapping of `bytes` (whole 2 MiB pages) on a 2 MiB boundary, huge pages asked for; nullptr when the
// system refuses the mapping. A mapping of one page more is trimmed to the boundary at both
// ends.
float* map_huge(std::size_t bytes) {
  const std::size_t span = bytes + huge_page_bytes;
  void* const raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  char* const start = static_cast<char*>(raw);
  const std::size_t head =
      (huge_page_bytes - reinterpret_cast<std::uintptr_t>(raw) % huge_page_bytes) % huge_page_bytes;
  char* const aligned = start + head;
  if (head != 0) munmap(start, head);
  if (const std::size_t tail = span - head - bytes; tail != 0) munmap(aligned + bytes, tail);
  // Advice only: without huge pages the mapping still works in ordinary pages.
  madvise(aligned, bytes, MADV_HUGEPAGE);
  return reinterpret_cast<float*>(aligned);
}
#endif

}  // namespace

FloatBlock::FloatBlock(std::size_t count) : count_(count) {
  if (count == 0) return;
#ifdef NK_HUGE_PAGES
  if (count <= (SIZE_MAX - huge_page_bytes) / sizeof(float) / 2 && count * sizeof(float) >= huge_page_bytes) {
    const std::size_t bytes = (count * sizeof(float) + huge_page_bytes - 1) & ~(huge_page_bytes - 1);
    if (float* const p = map_huge(bytes); p != nullptr) {
      data_ = p;
      mapped_bytes_ = bytes;
      return;
    }
  }
#endif
  data_ = new float[count];
}

FloatBlock::FloatBlock(FloatBlock&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)),
      count_(std::exchange(o.count_, 0)),
      mapped_bytes_(std::exchange(o.mapped_bytes_, 0)) {}

FloatBlock& FloatBlock::operator=(FloatBlock&& o) noexcept {
  if (this != &o) {
    reset();
    data_ = std::exchange(o.data_, nullptr);
    count_ = std::exchange(o.count_, 0);
    mapped_bytes_ = std::exchange(o.mapped_bytes_, 0);
  }
  return *this;
}

void FloatBlock::touch(std::size_t part, std::size_t parts) {
  if (mapped_bytes_ == 0 || parts == 0) return;
  constexpr std::size_t per_page = huge_page_bytes / sizeof(float);
  for (std::size_t at = part * per_page; at < count_; at += parts * per_page) data_[at] = 0.0f;
}

void FloatBlock::reset() {
  if (data_ == nullptr) return;
#ifdef NK_HUGE_PAGES
  if (mapped_bytes_ != 0)
    munmap(data_, mapped_bytes_);
  else
#endif
    delete[] data_;
  data_ = nullptr;
  count_ = 0;
  mapped_bytes_ = 0;
}

}  // namespace nk::parts
