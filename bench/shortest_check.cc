// json::write_shortest against std::to_chars on every one of the 2^32 floats (with --every N, on a
// sample: testing/shares.h), split over threads, both one float at a time and from the digits that
// json::shortest_digits finds for runs of consecutive floats (of every length from 1 to 16,
// so that each position of the lanes and each partial group meets every kind of float). Prints
// the count of floats whose texts differ (the first few of them in full) and exits 1 if there
// is any.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "json/shortest.h"
#include "testing/shares.h"

int main(int argc, char** argv) {
  const std::uint64_t every = nk::testing::sample_every(argc, argv);
  const int threads = argc > 1 ? std::atoi(argv[1]) : 8;
  if (threads < 1 || every == 0) {
    std::fprintf(stderr, "usage: shortest_check [--every N] [THREADS]\n");
    return 2;
  }
  std::mutex lock;
  std::uint64_t differ = 0;
  std::uint64_t checked = 0;
  const std::uint64_t total = std::uint64_t{1} << 32;
  nk::testing::in_sampled_shares(total, threads, every, [&](int, std::uint64_t first, std::uint64_t last) {
    std::uint64_t mine = 0;
    const auto report = [&](std::uint32_t bits, std::string_view a, std::string_view c, const char* how) {
      if (++mine <= 5) {
        const std::lock_guard<std::mutex> hold(lock);
        std::printf("0x%08x: %.*s (%s), std::to_chars %.*s\n", bits, static_cast<int>(a.size()), a.data(), how,
                    static_cast<int>(c.size()), c.data());
      }
    };
    float run[16];
    nk::json::FloatDigits digits[16];
    std::size_t length = 1;
    for (std::uint64_t b = first; b < last;) {
      // The next run of floats, its digits found together.
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, last - b));
      for (std::size_t i = 0; i < n; ++i) {
        const auto bits = static_cast<std::uint32_t>(b + i);
        std::memcpy(&run[i], &bits, sizeof bits);
      }
      nk::json::shortest_digits(run, n, digits);
      for (std::size_t i = 0; i < n; ++i) {
        const float x = run[i];
        char ours[64], batched[64], theirs[64];
        const std::string_view a(ours, static_cast<std::size_t>(nk::json::write_shortest(ours, x) - ours));
        const std::string_view d(batched,
                                 static_cast<std::size_t>(nk::json::write_shortest(batched, x, digits[i]) - batched));
        const std::string_view c(
            theirs, static_cast<std::size_t>(std::to_chars(theirs, theirs + sizeof theirs, x).ptr - theirs));
        const auto bits = static_cast<std::uint32_t>(b + i);
        if (a != c) report(bits, a, c, "one");
        if (d != c) report(bits, d, c, "batched");
      }
      b += n;
      length = length % 16 + 1;
    }
    const std::lock_guard<std::mutex> hold(lock);
    differ += mine;
    checked += last - first;
  });
  std::printf("%llu floats checked, %llu differ\n", static_cast<unsigned long long>(checked),
              static_cast<unsigned long long>(differ));
  return differ == 0 ? 0 : 1;
}
