// The loops of the number-text benchmarks (json_bench.cc, nkdesign_bench.cc): every value of a
// set written into a buffer in turn, one at a time or with the digits of `group` floats found
// together first; the items are the values written.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "json/shortest.h"

namespace nk::bench {

inline constexpr std::size_t text_room = 64;

// write(buffer, x) for every x.
template <typename T, typename Write>
void write_each(benchmark::State& state, const std::vector<T>& values, Write write) {
  char buffer[text_room];
  for (auto _ : state) {
    for (const T x : values) {
      benchmark::DoNotOptimize(write(buffer, x));
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

// The ways of writing that the benchmarks compare.
inline constexpr auto std_to_chars = [](char* buffer, auto x) {
  return std::to_chars(buffer, buffer + text_room, x).ptr;
};
inline constexpr auto shortest = [](char* buffer, auto x) { return json::write_shortest(buffer, x); };

// The digits of `group` floats at a time by json::shortest_digits, then each float written
// from its digits.
inline void write_in_groups(benchmark::State& state, const std::vector<float>& values, std::size_t group) {
  std::vector<json::FloatDigits> digits(group);
  char buffer[text_room];
  for (auto _ : state) {
    for (std::size_t i = 0; i < values.size(); i += group) {
      const std::size_t n = std::min(group, values.size() - i);
      json::shortest_digits(values.data() + i, n, digits.data());
      for (std::size_t j = 0; j < n; ++j) {
        benchmark::DoNotOptimize(json::write_shortest(buffer, values[i + j], digits[j]));
        benchmark::ClobberMemory();
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

}  // namespace nk::bench
