// json::write_shortest on doubles against std::to_chars, on COUNT doubles of each of three kinds,
// split over threads: any bit pattern; doubles of 2^-110 to 2^63 (across the ends of the writer's
// own range) with any significand; and short decimals (up to seven digits, exponents -35 to 20)
// read as doubles, whose shortest text is short. Then, in full: every power of two from 2^-1074 to
// 2^1023 with its two neighbours, the integers below 10^6 and those within 10^6 of 2^53, and the
// extremes. Prints the count of doubles whose texts differ (the first few in full) and exits 1 if
// there is any.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string_view>
#include <vector>

#include "json/shortest.h"
#include "testing/shares.h"

namespace {

std::mutex lock;

// Compares the two texts of x; returns whether they differ (printing the first few).
bool differs(double x, std::uint64_t& shown) {
  char ours[64], theirs[64];
  const std::string_view a(ours, static_cast<std::size_t>(nk::json::write_shortest(ours, x) - ours));
  const std::string_view c(theirs,
                           static_cast<std::size_t>(std::to_chars(theirs, theirs + sizeof theirs, x).ptr - theirs));
  if (a == c) return false;
  const std::lock_guard<std::mutex> hold(lock);
  if (++shown <= 8) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    std::printf("0x%016llx: %.*s, std::to_chars %.*s\n", static_cast<unsigned long long>(bits),
                static_cast<int>(a.size()), a.data(), static_cast<int>(c.size()), c.data());
  }
  return true;
}

double from_bits(std::uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// splitmix64: a generator of its own per thread, the same sequence in every run.
std::uint64_t next(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
  return z ^ (z >> 31);
}

}  // namespace

int main(int argc, char** argv) {
  const double count_arg = argc > 1 ? std::atof(argv[1]) : 1e9;
  const int threads = argc > 2 ? std::atoi(argv[2]) : 8;
  if (!(count_arg >= 1) || threads < 1) {
    std::fprintf(stderr, "usage: shortest_double_check [COUNT [THREADS]]\n");
    return 2;
  }
  const auto count = static_cast<std::uint64_t>(count_arg);
  std::uint64_t differ = 0, shown = 0, checked = 0;
  nk::testing::in_shares(count, threads, [&](int t, std::uint64_t first, std::uint64_t last) {
    std::uint64_t state = 0x1234567 + static_cast<std::uint64_t>(t);
    std::uint64_t mine = 0, seen = 0;
    for (std::uint64_t i = first; i < last; ++i) {
      // Any bit pattern.
      mine += differs(from_bits(next(state)), shown);
      // 2^-110 to 2^63, any significand, either sign.
      const std::uint64_t r = next(state);
      const std::uint64_t biased = 1023 - 110 + (r >> 52) % 174;
      mine += differs(from_bits((r & 0x800FFFFFFFFFFFFF) | biased << 52), shown);
      // A short decimal: up to seven digits, exponent -35 to 20.
      const std::uint64_t d = next(state);
      char text[32];
      const int length = std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(d % 10000000),
                                       static_cast<int>((d >> 32) % 56) - 35);
      double x = 0;
      std::from_chars(text, text + length, x);
      mine += differs(x, shown);
      seen += 3;
    }
    const std::lock_guard<std::mutex> hold(lock);
    differ += mine;
    checked += seen;
  });
  // The edge cases, in full.
  std::uint64_t edges = 0;
  for (std::uint64_t biased = 0; biased < 2047; ++biased) {
    const std::uint64_t p = biased << 52;
    for (const std::uint64_t bits : {p, p + 1, p - 1, p | 1, p | 0x000FFFFFFFFFFFFF}) {
      if (bits >= 0x7FF0000000000000) continue;
      differ += differs(from_bits(bits), shown);
      differ += differs(-from_bits(bits), shown);
      edges += 2;
    }
  }
  const double two53 = 9007199254740992.0;
  for (int i = 0; i < 1000000; ++i) {
    differ += differs(i, shown);
    differ += differs(two53 - i, shown);
    differ += differs(two53 + 2.0 * i, shown);
    edges += 3;
  }
  for (const double x : {std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
                         std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 0.0, -0.0,
                         0.1, 0.2, 0.3, 1e-5, 1e-4, 1e15, 1e16, 123456789012345678.0}) {
    differ += differs(x, shown);
    ++edges;
  }
  std::printf("%llu doubles checked (%llu random, %llu edge cases), %llu differ\n",
              static_cast<unsigned long long>(checked) + static_cast<unsigned long long>(edges),
              static_cast<unsigned long long>(checked), static_cast<unsigned long long>(edges),
              static_cast<unsigned long long>(differ));
  return differ == 0 ? 0 : 1;
}
