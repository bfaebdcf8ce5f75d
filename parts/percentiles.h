// The exact percentiles of a tolerance run: the nearest-rank method, percentile p of N values
// is the value of rank ceil(p N / 100) (at least 1) in ascending order; a non-finite figure (a
// fault) ranks above every number, so it shows only when more than (100 - p) % of the samples
// fault. The values are ranked by their ordered keys (key_of), and each rank is found by
// counting the keys in passes over the values, in one of two ways:
//   in memory (count_in_memory): every figure is kept in a figure table and the ranks are found
//     by counting each figure's keys in 4096 bins between its least and greatest key, each pass
//     split over the jobs, until a rank's bin is few enough to gather and select among (usually
//     one count and one gathering). The passes run over the table itself.
//   in two passes (count_in_two_passes): the first counts each figure by the top 16 bits of its
//     key, the second by the low 16 bits within the bins that hold the ranks. Memory is bounded
//     (about 2.6 MB a job in the first pass, 13 MB in the second, on at most 16 jobs) whatever N;
//     the caller gives the values in each pass (the tolerance run draws the samples again).
// Both give the same keys for the same values.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

#include "jobs/pool.h"
#include "parts/sample_batch.h"

namespace nk::parts {

inline constexpr std::array<int, 5> percentile_points = {1, 5, 50, 95, 99};

// The ordered key of a float: keys compare as the values do, -0 just below +0, and every NaN
// above +infinity.
inline std::uint32_t key_of(float x) {
  const auto b = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t k = (b & 0x80000000u) != 0 ? ~b : b | 0x80000000u;
  return (b & 0x7FFFFFFFu) > 0x7F800000u ? 0xFFFFFFFFu : k;
}
// The value of a key (every NaN's key gives the quiet NaN).
float value_of_key(std::uint32_t k);
// The rank of percentile p among n values, 1 ... n.
std::uint64_t nearest_rank(int p, std::uint64_t n);

// The rows of the figures of samples, figure f of sample i at rows[f][i].
using FigureRows = std::array<const float*, figure_count>;
// keys[f][p]: the key of percentile_points[p] of figure f.
using PercentileKeys = std::array<std::array<std::uint32_t, percentile_points.size()>, figure_count>;
// The least and the greatest key of each figure over the samples.
struct KeyRange {
  std::array<std::uint32_t, figure_count> least{}, greatest{};
};

// The percentiles of n samples by counting, in passes over their figures. Before each pass
// next_pass() says whether one is needed (false: keys() gives the percentiles) and jobs() how
// many jobs take part in it; in a pass every sample is given once, in chunks of consecutive
// samples each taken by one job (0 ... jobs() - 1), the jobs side by side, the chunks in any
// order.
class PercentileCount {
 public:
  virtual ~PercentileCount() = default;
  virtual bool next_pass() = 0;
  virtual int jobs() const = 0;
  virtual void take(int job, const FigureRows& rows, std::size_t count) = 0;
  virtual PercentileKeys keys() const = 0;
};

// In memory: the table holds the n samples, with their range of keys; its counts run on the
// pool's threads in the first next_pass(), which asks for no pass of its own. `beside`, when
// given, is called once for each share of the samples ([begin, end) of the pool's threads()
// shares) on that share's thread, beside a count of the table (the run counts its panels so).
std::unique_ptr<PercentileCount> count_in_memory(
    const FigureRows& table, std::size_t n, const KeyRange& range, jobs::Pool& pool,
    std::function<void(int share, std::size_t begin, std::size_t end)> beside = {});

// In two passes of the n samples' figures, on up to `jobs` jobs.
std::unique_ptr<PercentileCount> count_in_two_passes(std::uint64_t n, int jobs);

}  // namespace nk::parts
