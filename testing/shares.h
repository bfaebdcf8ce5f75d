// For the check programs: the numbers 0 ... total - 1 cut into `threads` shares in order, share
// t from first to last - 1 (last excluded), each run by fn(t, first, last) on a thread of its own.
#pragma once

#include <cstdint>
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

}  // namespace nk::testing
