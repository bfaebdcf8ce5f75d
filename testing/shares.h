// For the check programs: the numbers 0 ... total - 1 cut into `threads` shares in order, share
// t from first to last - 1 (last excluded), each run by fn(t, first, last) on a thread of its own.
// A check over a whole domain also runs on a sample of it, in seconds, in the test command: the
// option `--every N` (sample_every), then in_sampled_shares.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace nk::testing {

template <typename Fn>
void in_shares(std::uint64_t total, int threads, Fn&& fn) {
  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t) {
    const std::uint64_t first = total * static_cast<std::uint64_t>(t) / static_cast<std::uint64_t>(threads);
    const std::uint64_t last = total * static_cast<std::uint64_t>(t + 1) / static_cast<std::uint64_t>(threads);
    pool.emplace_back([&fn, t, first, last] { fn(t, first, last); });
  }
  for (std::thread& t : pool) t.join();
}

// The number of consecutive numbers of a block of in_sampled_shares.
inline constexpr std::uint64_t sample_block = 4096;

// in_shares over a sample of 0 ... total - 1: of its blocks of sample_block consecutive numbers,
// block k when k modulo `every` is 0 or every - 1, and the first and the last block, dealt to the
// threads in turn; fn(t, first, last) runs once for each block, on the thread it is dealt to.
// With every a power of two up to 2^11 and the 2^32 bit patterns of a float, each binade keeps
// its first and its last numbers (its power of two and the largest float below the next). every
// <= 2 takes every number, as in_shares does.
template <typename Fn>
void in_sampled_shares(std::uint64_t total, int threads, std::uint64_t every, Fn&& fn) {
  if (every <= 2) return in_shares(total, threads, fn);
  const std::uint64_t blocks = (total + sample_block - 1) / sample_block;
  std::vector<std::uint64_t> taken;
  for (std::uint64_t k = 0; k < blocks; ++k) {
    if (k % every == 0 || k % every == every - 1 || k + 1 == blocks) taken.push_back(k);
  }
  in_shares(taken.size(), threads, [&](int t, std::uint64_t first, std::uint64_t last) {
    for (std::uint64_t i = first; i < last; ++i) {
      const std::uint64_t begin = taken[i] * sample_block;
      fn(t, begin, begin + sample_block < total ? begin + sample_block : total);
    }
  });
}

// Takes the option `--every N` from the front of a check program's arguments: N, or 1 (every
// number) without it; 0 when N is not a positive number. argv[1] ... then follow it.
inline std::uint64_t sample_every(int& argc, char**& argv) {
  if (argc < 3 || std::strcmp(argv[1], "--every") != 0) return 1;
  const char* text = argv[2];
  char* end = nullptr;
  const unsigned long long n = std::strtoull(text, &end, 10);
  argv[2] = argv[0];
  argc -= 2;
  argv += 2;
  return text[0] >= '0' && text[0] <= '9' && *end == '\0' ? n : 0;
}

}  // namespace nk::testing
