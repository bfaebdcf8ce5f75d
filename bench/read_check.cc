// The list-directed reading of a real (parse_list_real, whose short path takes mantissas up to
// 2^24 with powers of ten up to 10^10) against std::from_chars on every mantissa 0 to 2^24 with
// every exponent -11 to 11 (with --every N, on a sample of the mantissas: testing/shares.h), each
// spelt as "mEk" and with a point before its last digit ("m/10.dE(k+1)"), both signs. Prints the
// count of texts whose floats differ (the first few in full) and exits 1 if there is any.
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "format/list_directed_number.h"
#include "testing/shares.h"

namespace {

// from_chars of the text with its letter as 'e', as the reader hands it over.
float reference(std::string_view text) {
  char buffer[64];
  std::size_t n = 0;
  for (const char c : text) buffer[n++] = c == 'E' ? 'e' : c;
  float value = 0.0f;
  std::from_chars(buffer, buffer + n, value);
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t every = nk::testing::sample_every(argc, argv);
  const int threads = argc > 1 ? std::atoi(argv[1]) : 8;
  if (threads < 1 || every == 0) {
    std::fprintf(stderr, "usage: read_check [--every N] [THREADS]\n");
    return 2;
  }
  constexpr std::uint64_t mantissas = (std::uint64_t{1} << 24) + 1;
  std::mutex lock;
  std::uint64_t differ = 0;
  std::uint64_t texts = 0;
  nk::testing::in_sampled_shares(mantissas, threads, every, [&](int, std::uint64_t first, std::uint64_t last) {
    std::uint64_t mine = 0;
    std::uint64_t count = 0;
    for (std::uint64_t m = first; m < last; ++m) {
      char digits[16];
      const auto end = std::to_chars(digits, digits + sizeof digits, m).ptr;
      const auto size = static_cast<std::size_t>(end - digits);
      for (int k = -11; k <= 11; ++k) {
        for (int spelling = 0; spelling < 4; ++spelling) {
          char text[48];
          char* p = text;
          if (spelling >= 2) *p++ = '-';
          int e = k;
          if (spelling % 2 == 0) {
            std::memcpy(p, digits, size);
            p += size;
          } else {
            std::memcpy(p, digits, size - 1);
            p += size - 1;
            *p++ = '.';
            *p++ = digits[size - 1];
            e += 1;
          }
          p += std::snprintf(p, 16, "E%d", e);
          const std::string_view s(text, static_cast<std::size_t>(p - text));
          float ours = 0.0f;
          const nk::IoError error = nk::parse_list_real(s, ours);
          const float theirs = reference(s);
          ++count;
          if (error != nk::IoError::none ||
              std::bit_cast<std::uint32_t>(ours) != std::bit_cast<std::uint32_t>(theirs)) {
            if (++mine <= 5) {
              const std::lock_guard<std::mutex> guard(lock);
              std::printf("%.*s: %a against %a\n", static_cast<int>(s.size()), s.data(), static_cast<double>(ours),
                          static_cast<double>(theirs));
            }
          }
        }
      }
    }
    const std::lock_guard<std::mutex> guard(lock);
    differ += mine;
    texts += count;
  });
  std::printf("read_check: %llu texts, %llu differ\n", static_cast<unsigned long long>(texts),
              static_cast<unsigned long long>(differ));
  return differ == 0 ? 0 : 1;
}
