// The shortest text of a float and of a double: std::to_chars against json::write_shortest, on
// floats of magnitudes 1e-9 to 1e9 with up to nine significant digits (a sixteenth of them
// small integers), the mix of a report line; and on the doubles of a line.
#include <benchmark/benchmark.h>

#include <algorithm>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/text_loops.h"
#include "json/shortest.h"

namespace {

std::vector<float> mixed_floats() {
  // Magnitudes from 1e-9 to 1e9 with seven to nine significant digits, and a few short ones.
  std::vector<float> out;
  std::uint32_t state = 12345;
  for (int i = 0; i < 4096; ++i) {
    state = state * 1664525u + 1013904223u;
    const int decade = static_cast<int>(state >> 27) % 19 - 9;
    const double fraction = 1.0 + static_cast<double>(state & 0xFFFFFF) / 16777216.0 * 9.0;
    double x = fraction;
    for (int k = 0; k < decade; ++k) x *= 10;
    for (int k = 0; k > decade; --k) x /= 10;
    out.push_back(i % 16 == 0 ? static_cast<float>(decade) : static_cast<float>(x));
  }
  return out;
}

void FloatStdToChars(benchmark::State& state) { nk::bench::write_each(state, mixed_floats(), nk::bench::std_to_chars); }
BENCHMARK(FloatStdToChars);

void FloatWriteShortest(benchmark::State& state) { nk::bench::write_each(state, mixed_floats(), nk::bench::shortest); }
BENCHMARK(FloatWriteShortest);

// The same floats, their digits found a table's worth at a time (72: eighteen rows of four)
// by json::shortest_digits, then each written from them.
void FloatWriteShortestBatched(benchmark::State& state) { nk::bench::write_in_groups(state, mixed_floats(), 72); }
BENCHMARK(FloatWriteShortestBatched);

// The digits alone, a table's worth at a time: the part that the lanes take.
void FloatDigitsBatched(benchmark::State& state) {
  const std::vector<float> values = mixed_floats();
  constexpr std::size_t group = 72;
  nk::json::FloatDigits digits[group];
  for (auto _ : state) {
    for (std::size_t i = 0; i < values.size(); i += group) {
      nk::json::shortest_digits(values.data() + i, std::min(group, values.size() - i), digits);
      benchmark::DoNotOptimize(digits);
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(FloatDigitsBatched);

// The doubles of a report line: reflection coefficients (down to 1e-17), return losses in dB
// (0 to 300), VSWRs (1 to 3), all with their 15 to 17 significant digits.
std::vector<double> line_doubles() {
  std::vector<double> out;
  std::uint64_t state = 12345;
  for (int i = 0; i < 4096; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const double u = static_cast<double>(state >> 11) / 9007199254740992.0;  // [0, 1)
    switch (i % 4) {
      case 0:
        out.push_back((u - 0.5) * std::pow(10.0, -static_cast<int>(state % 17)));
        break;
      case 1:
        out.push_back(u * 300);
        break;
      default:
        out.push_back(1 + 2 * u);
    }
  }
  return out;
}

void DoubleStdToChars(benchmark::State& state) {
  nk::bench::write_each(state, line_doubles(), nk::bench::std_to_chars);
}
BENCHMARK(DoubleStdToChars);

void DoubleWriteShortest(benchmark::State& state) { nk::bench::write_each(state, line_doubles(), nk::bench::shortest); }
BENCHMARK(DoubleWriteShortest);

}  // namespace
