#include "parts/tolerance.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "analysis/figures.h"
#include "analysis/ladder.h"
#include "analysis/matched.h"
#include "numeric/fast_path.h"
#include "numeric/rule.h"
#include "numeric/sample_fast.h"
#include "parts/circuit.h"
#include "parts/counter_rng.h"
#include "parts/standard.h"
#include "parts/table_memory.h"
#include "rf/match.h"
#include "rf/verdict.h"
#include "synthesis/second_order.h"

namespace nk::parts {

using fast::drawn;
using fast::drawn2;
using fast::r0_of;
using fast::r0_of2;
using fast::vswr_fast;

namespace {

constexpr int q_slot = 6;
constexpr std::uint64_t numbers_per_sample = 64;
constexpr std::uint64_t numbers_per_slot = 8;
constexpr int panel_bins = 40;

double normal_deviate(std::uint64_t seed, std::uint64_t first) {
  double z = 0.0;
  for (std::uint64_t pair = 0; pair < numbers_per_slot / 2; ++pair) {
    // u1 in (0, 1], so the logarithm is finite.
    const double u1 = unit_interval(splitmix64(seed, first + 2 * pair)) + 0x1.0p-53;
    const double u2 = unit_interval(splitmix64(seed, first + 2 * pair + 1));
    const double r = std::sqrt(-2.0 * std::log(u1));
    const double angle = 2.0 * std::numbers::pi * u2;
    z = r * std::cos(angle);
    if (std::abs(z) <= 3.0) return z;
    z = r * std::sin(angle);
    if (std::abs(z) <= 3.0) return z;
  }
  return std::clamp(z, -3.0, 3.0);
}

// The ordered key of a float: keys compare as the values do, -0 just below +0, and every NaN
// above +infinity.
std::uint32_t key_of(float x) {
  const auto b = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t k = (b & 0x80000000u) != 0 ? ~b : b | 0x80000000u;
  return (b & 0x7FFFFFFFu) > 0x7F800000u ? 0xFFFFFFFFu : k;
}

float value_of_key(std::uint32_t k) {
  if (k == 0xFFFFFFFFu) return std::numeric_limits<float>::quiet_NaN();
  return std::bit_cast<float>((k & 0x80000000u) != 0 ? k & 0x7FFFFFFFu : ~k);
}

std::uint64_t nearest_rank(int p, std::uint64_t n) {
  const std::uint64_t r = (static_cast<std::uint64_t>(p) * n + 99) / 100;
  return r == 0 ? 1 : r;
}

// The sample that is worse: higher VSWR key, then the lower index.
bool worse(std::uint32_t key_a, std::uint64_t index_a, std::uint32_t key_b, std::uint64_t index_b) {
  return key_a != key_b ? key_a > key_b : index_a < index_b;
}

// The bins of a panel: the range of the finite values, widened to take the limit when it lies
// within one span of them; a single value gets a range of +-0.5 % (at least +-1e-6) about it.
struct PanelRange {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  void take(float x) {
    if (!std::isfinite(x)) return;
    lo = std::min(lo, static_cast<double>(x));
    hi = std::max(hi, static_cast<double>(x));
  }
  void merge(const PanelRange& o) {
    lo = std::min(lo, o.lo);
    hi = std::max(hi, o.hi);
  }
};

struct Panel {
  double lo = 0.0, hi = 1.0;
  std::vector<std::uint64_t> counts = std::vector<std::uint64_t>(panel_bins, 0);

  Panel() = default;
  Panel(PanelRange r, double limit) {
    if (!(r.lo <= r.hi)) r.lo = r.hi = std::isfinite(limit) ? limit : 0.0;
    const double span = r.hi - r.lo;
    if (std::isfinite(limit) && limit >= r.lo - span && limit <= r.hi + span) {
      r.lo = std::min(r.lo, limit);
      r.hi = std::max(r.hi, limit);
    }
    if (r.hi - r.lo <= 0.0) {
      const double half = std::max(std::abs(r.lo) * 0.005, 1e-6);
      r.lo -= half;
      r.hi += half;
    }
    lo = r.lo;
    hi = r.hi;
  }
  // The bin of a finite x: floor(at) clamped to the bins. The conversion truncates, which
  // clamps to the same bin: it is floor for at >= 0, and gives at most 0 for any at < 0 (at is
  // within the int range: x lies in [lo, hi] but for the ends' own rounding).
  std::size_t bin_of(float x) const {
    const double at = (static_cast<double>(x) - lo) / (hi - lo) * panel_bins;
    return static_cast<std::size_t>(std::clamp(static_cast<int>(at), 0, panel_bins - 1));
  }
  void take(float x) {
    if (std::isfinite(x)) ++counts[bin_of(x)];
  }
  // values[0 ... n - 1], counted four ways apart (neighbours in one bin do not wait on each
  // other's count).
  void take(const float* values, std::size_t n) {
    std::array<std::array<std::uint64_t, panel_bins>, 4> ways{};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
      for (std::size_t w = 0; w < 4; ++w)
        if (std::isfinite(values[i + w])) ++ways[w][bin_of(values[i + w])];
    for (; i < n; ++i) take(values[i]);
    for (const auto& way : ways)
      for (std::size_t b = 0; b < counts.size(); ++b) counts[b] += way[b];
  }
  void merge(const Panel& o) {
    for (std::size_t i = 0; i < counts.size(); ++i) counts[i] += o.counts[i];
  }
  HistogramData data(std::string title, std::string unit, double limit) const {
    HistogramData h{std::move(title), std::move(unit), {}, counts, std::nullopt};
    for (int i = 0; i <= panel_bins; ++i) h.edges.push_back(lo + (hi - lo) * i / panel_bins);
    if (std::isfinite(limit)) h.limit = limit;
    return h;
  }
};

constexpr int vswr_figure = 0;
// The rows of a figure table, each at its first sample (a row may be absent where noted).
using Rows = std::array<float*, figure_table_rows>;
using ConstRows = std::array<const float*, figure_table_rows>;
constexpr int mki2_figure = 2;
constexpr std::size_t mki2_dB_row = figure_count, passed_row = figure_count + 1;

// What one job gathers over its samples in one pass.
struct JobState {
  std::uint64_t passed = 0;
  bool have_worst = false;
  std::uint32_t worst_key = 0;
  Sample worst;
  std::array<PanelRange, 2> ranges{};
  std::array<Panel, 2> panels{};
  std::vector<std::uint32_t> coarse;  // figure_count * 65536: the first of two passes
  std::vector<std::uint32_t> fine;    // targets * 65536: the second
  std::string csv;
};

// The samples in blocks. With a CSV (ordered == true): rounds of `jobs` blocks, job j takes
// block round * jobs + j, and after_round writes the round's text in order. Without: every job
// takes the next free block until none is left (what a job gathers does not depend on which
// blocks it took: counts, the worst by a total order, figures stored at their index).
template <typename Work, typename AfterRound>
void run_blocks(std::uint64_t samples, int jobs, bool ordered, Work&& work, AfterRound&& after_round) {
  const std::uint64_t block = ordered ? 4096 : 2048;
  if (jobs == 1) {
    for (std::uint64_t b = 0; b < samples; b += block) {
      work(0, b, std::min(samples, b + block));
      if (ordered && !after_round()) return;
    }
    return;
  }
  if (!ordered) {
    std::atomic<std::uint64_t> next{0};
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(jobs));
    for (int j = 0; j < jobs; ++j)
      threads.emplace_back([&, j] {
        for (std::uint64_t b; (b = next.fetch_add(block)) < samples;) work(j, b, std::min(samples, b + block));
      });
    for (std::thread& t : threads) t.join();
    return;
  }
  const auto per_round = block * static_cast<std::uint64_t>(jobs);
  for (std::uint64_t start = 0; start < samples; start += per_round) {
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(jobs));
    for (int j = 0; j < jobs; ++j) {
      const std::uint64_t b = std::min(samples, start + block * static_cast<std::uint64_t>(j));
      threads.emplace_back([&work, j, b, e = std::min(samples, b + block)] { work(j, b, e); });
    }
    for (std::thread& t : threads) t.join();
    if (!after_round()) return;
  }
}

// fn(0) ... fn(count - 1) on up to `jobs` threads, index i on thread i mod jobs.
template <typename Fn>
void for_each_index(int count, int jobs, Fn&& fn) {
  const int threads = std::min(count, jobs);
  if (threads <= 1) {
    for (int i = 0; i < count; ++i) fn(i);
    return;
  }
  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&fn, t, threads, count] {
      for (int i = t; i < count; i += threads) fn(i);
    });
  for (std::thread& t : pool) t.join();
}

void append_float(std::string& out, float x) {
  if (!std::isfinite(x)) {
    out += std::isnan(x) ? "nan" : (x > 0 ? "inf" : "-inf");
    return;
  }
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, x);
  out.append(buffer, r.ptr);
}

// The keys of given ranks among the values of figures, exactly, by counting: each figure's
// keys from the least to the greatest are counted in at most select_bins equal bins (of 2^shift
// keys); a rank lies in one bin, which becomes its window for the next count, until the window
// is one key wide or holds few enough values to be gathered and the rank selected among them.
// Every count and the gathering is one pass over the values, split into shares counted apart
// on the jobs and added up (the counts do not depend on the split). A window narrows by 2^12 a
// count, so at most three counts are needed.
constexpr std::uint64_t select_bins = 4096;
constexpr std::uint64_t gather_limit = std::uint64_t{1} << 15;

struct Window {
  std::uint32_t lo = 0;
  std::uint64_t width = 0;  // keys lo ... lo + width - 1
  int shift = 0;            // bins of 2^shift keys
  bool operator==(const Window&) const = default;
};

Window window_of(std::uint32_t lo, std::uint64_t width) {
  Window w{lo, width, 0};
  while (((width - 1) >> w.shift) >= select_bins) ++w.shift;
  return w;
}

struct RankSearch {
  std::uint64_t rank = 0;   // 1-based within the window
  std::uint64_t count = 0;  // values within the window
  Window window;
  bool found = false;
  std::uint32_t key = 0;
  std::array<std::uint32_t, max_jobs> in_share{};  // of count, in each share
  Window counted_in;                               // the window whose bin `bin` the window is (when it was counted)
  std::uint32_t bin = 0;
  bool counted = false;
};

// The windows of one figure that a pass counts or gathers (at most one a rank) and the
// searches that use each.
struct FigureWork {
  std::vector<Window> windows;
  std::vector<std::size_t> window_of_search;
};

template <typename Wants>
FigureWork work_of(const std::vector<RankSearch>& searches, Wants&& wants) {
  FigureWork w;
  w.window_of_search.assign(searches.size(), static_cast<std::size_t>(-1));
  for (std::size_t r = 0; r < searches.size(); ++r) {
    if (searches[r].found || !wants(searches[r])) continue;
    const auto at = std::find(w.windows.begin(), w.windows.end(), searches[r].window);
    w.window_of_search[r] = static_cast<std::size_t>(at - w.windows.begin());
    if (at == w.windows.end()) w.windows.push_back(searches[r].window);
  }
  return w;
}

NK_FAST_INLINE bool within(const Window& w, std::uint32_t k) { return k >= w.lo && k - w.lo < w.width; }

// The shares of n values for `jobs` threads.
std::size_t share_begin(std::size_t n, int jobs, int t) {
  return n * static_cast<std::size_t>(t) / static_cast<std::size_t>(jobs);
}

// Counts the values of share t in the bins of each window.
void count_share(const float* values, std::size_t begin, std::size_t end, const std::vector<Window>& windows,
                 std::uint32_t* counts) {
  if (windows.size() == 1) {
    const Window w = windows[0];
    for (std::size_t i = begin; i < end; ++i) {
      const std::uint32_t k = key_of(values[i]);
      if (within(w, k)) ++counts[(k - w.lo) >> w.shift];
    }
    return;
  }
  for (std::size_t i = begin; i < end; ++i) {
    const std::uint32_t k = key_of(values[i]);
    for (std::size_t j = 0; j < windows.size(); ++j)
      if (within(windows[j], k)) ++counts[j * select_bins + ((k - windows[j].lo) >> windows[j].shift)];
  }
}

// The keys of values begin ... end - 1 within each of N disjoint windows into out[j] (room for
// their number plus one: every key is written, the place moves on only for those within); the
// numbers gathered.
template <std::size_t N>
std::array<std::size_t, percentile_points.size()> gather_share(
    const float* values, std::size_t begin, std::size_t end, const std::array<Window, percentile_points.size()>& w,
    const std::array<std::uint32_t*, percentile_points.size()>& out) {
  static_assert(N >= 1 && N <= percentile_points.size());
  std::uint32_t lo[N];
  std::uint64_t width[N];
  std::uint32_t* to[N];
  std::size_t at[N];
  for (std::size_t j = 0; j < N; ++j) lo[j] = w[j].lo, width[j] = w[j].width, to[j] = out[j], at[j] = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const std::uint32_t k = key_of(values[i]);
#pragma GCC unroll 5
    for (std::size_t j = 0; j < N; ++j) {
      to[j][at[j]] = k;
      at[j] += k >= lo[j] && k - lo[j] < width[j] ? 1u : 0u;
    }
  }
  std::array<std::size_t, percentile_points.size()> gathered{};
  for (std::size_t j = 0; j < N; ++j) gathered[j] = at[j];
  return gathered;
}

// The open windows of a figure as bins of one counted window: slot[bin] is 1 + the window's
// place, 0 for a bin not gathered.
struct GatherBins {
  Window parent;  // width 0: not all of one window
  std::vector<std::uint8_t> slot;
};

// The keys of values begin ... end - 1 in the bins of g appended to out[j * stride] for window j
// (few: a branch).
void gather_by_bins(const float* values, std::size_t begin, std::size_t end, const GatherBins& g,
                    std::vector<std::uint32_t>* out, std::size_t stride) {
  const Window w = g.parent;
  const std::uint8_t* const slot = g.slot.data();  // select_bins + 1 entries, the last 0
  for (std::size_t i = begin; i < end; ++i) {
    const std::uint32_t k = key_of(values[i]);
    const std::uint64_t at = std::uint64_t{k} - w.lo;  // wraps far above for k < lo
    const std::size_t bin = at < w.width ? static_cast<std::size_t>(at >> w.shift) : select_bins;
    if (const std::uint8_t j = slot[bin]; j != 0) out[(j - 1u) * stride].push_back(k);
  }
}

// percentile keys of every figure: keys[f][p] is the key of rank ranks[p] among the n values
// of row f of `figures` (rows of stride n), found on `jobs` threads.
template <typename ForShares>
void select_ranks(const ConstRows& figures, std::size_t n, int jobs, const std::uint64_t* ranks, std::size_t rank_count,
                  const std::array<std::uint32_t, figure_count>& least,
                  const std::array<std::uint32_t, figure_count>& greatest,
                  std::array<std::array<std::uint32_t, percentile_points.size()>, figure_count>& keys,
                  ForShares&& for_shares) {
  std::array<std::vector<RankSearch>, figure_count> searches;
  for (std::size_t f = 0; f < figure_count; ++f) {
    const Window all = window_of(least[f], std::uint64_t{greatest[f]} - least[f] + 1);
    for (std::size_t r = 0; r < rank_count; ++r) {
      RankSearch& s = searches[f].emplace_back();
      s.rank = ranks[r];
      s.count = n;
      s.window = all;
      s.found = all.width == 1;
      s.key = least[f];
      for (int t = 0; t < jobs; ++t)
        s.in_share[static_cast<std::size_t>(t)] =
            static_cast<std::uint32_t>(share_begin(n, jobs, t + 1) - share_begin(n, jobs, t));
    }
  }
  const auto jobs_count = static_cast<std::size_t>(jobs);
  for (;;) {
    std::array<FigureWork, figure_count> work;
    bool any = false;
    for (std::size_t f = 0; f < figure_count; ++f) {
      work[f] = work_of(searches[f], [](const RankSearch& r) { return r.count > gather_limit; });
      any = any || !work[f].windows.empty();
    }
    if (!any) break;
    std::array<std::vector<std::uint32_t>, figure_count> counts;
    for (std::size_t f = 0; f < figure_count; ++f)
      counts[f].assign(work[f].windows.size() * select_bins * jobs_count, 0);
    for_shares([&](int t) {
      const std::size_t begin = share_begin(n, jobs, t), end = share_begin(n, jobs, t + 1);
      for (std::size_t f = 0; f < figure_count; ++f)
        if (!work[f].windows.empty())
          count_share(figures[f], begin, end, work[f].windows,
                      counts[f].data() + static_cast<std::size_t>(t) * work[f].windows.size() * select_bins);
    });
    for (std::size_t f = 0; f < figure_count; ++f) {
      const std::size_t per_share = work[f].windows.size() * select_bins;
      std::vector<std::uint32_t> total(counts[f].begin(), counts[f].begin() + static_cast<std::ptrdiff_t>(per_share));
      for (std::size_t t = 1; t < jobs_count; ++t)
        for (std::size_t i = 0; i < per_share; ++i) total[i] += counts[f][t * per_share + i];
      for (std::size_t r = 0; r < searches[f].size(); ++r) {
        const std::size_t j = work[f].window_of_search[r];
        if (j == static_cast<std::size_t>(-1)) continue;
        RankSearch& s = searches[f][r];
        const std::uint32_t* const c = total.data() + j * select_bins;
        std::uint64_t below = 0;
        std::uint32_t bin = 0;
        while (below + c[bin] < s.rank) below += c[bin++];
        const Window& w = s.window;
        const std::uint32_t lo = w.lo + (bin << w.shift);
        const std::uint64_t width = std::min(std::uint64_t{1} << w.shift, w.lo + w.width - lo);
        s.rank -= below;
        s.count = c[bin];
        s.counted_in = w;
        s.bin = bin;
        s.counted = true;
        s.window = window_of(lo, width);
        s.found = width == 1;
        s.key = lo;
        // The values of each share in the new window, for the gathering.
        for (std::size_t t = 0; t < jobs_count; ++t) s.in_share[t] = counts[f][t * per_share + j * select_bins + bin];
      }
    }
  }
  // The values of the windows still open gathered, and each rank selected among them.
  std::array<FigureWork, figure_count> work;
  for (std::size_t f = 0; f < figure_count; ++f) work[f] = work_of(searches[f], [](const RankSearch&) { return true; });
  // Each window's values of each share into a buffer of their number (plus one: every key is
  // written, and the place moves on only for the keys within), the windows of a figure in one
  // pass (they are disjoint).
  // Where every open window of a figure is a bin of one counted window (the common case: one
  // count was enough), a table of those bins finds a key's window in one step.
  std::array<GatherBins, figure_count> bins_of{};
  for (std::size_t f = 0; f < figure_count; ++f) {
    GatherBins& g = bins_of[f];
    bool one_parent = !work[f].windows.empty();
    for (std::size_t r = 0; r < searches[f].size() && one_parent; ++r) {
      const RankSearch& x = searches[f][r];
      if (work[f].window_of_search[r] == static_cast<std::size_t>(-1)) continue;
      one_parent = x.counted && (g.parent.width == 0 || x.counted_in == g.parent);
      g.parent = x.counted_in;
    }
    if (!one_parent) {
      g.parent = {};
      continue;
    }
    g.slot.assign(select_bins + 1, 0);
    for (std::size_t r = 0; r < searches[f].size(); ++r)
      if (const std::size_t j = work[f].window_of_search[r]; j != static_cast<std::size_t>(-1))
        g.slot[searches[f][r].bin] = static_cast<std::uint8_t>(j + 1);
  }
  std::vector<std::vector<std::uint32_t>> gathered(figure_count * rank_count * jobs_count);
  const auto slot = [&](std::size_t f, std::size_t j, std::size_t t) { return (f * rank_count + j) * jobs_count + t; };
  for (std::size_t f = 0; f < figure_count; ++f)
    for (std::size_t r = 0; r < searches[f].size() && bins_of[f].parent.width == 0; ++r)
      if (const std::size_t j = work[f].window_of_search[r]; j != static_cast<std::size_t>(-1))
        for (std::size_t t = 0; t < jobs_count; ++t) gathered[slot(f, j, t)].resize(searches[f][r].in_share[t] + 1u);
  for_shares([&](int t) {
    const std::size_t begin = share_begin(n, jobs, t), end = share_begin(n, jobs, t + 1);
    for (std::size_t f = 0; f < figure_count; ++f) {
      const std::size_t windows = work[f].windows.size();
      if (windows == 0) continue;
      std::array<Window, percentile_points.size()> w{};
      std::array<std::uint32_t*, percentile_points.size()> out{};
      for (std::size_t j = 0; j < windows; ++j) {
        w[j] = work[f].windows[j];
        out[j] = gathered[slot(f, j, static_cast<std::size_t>(t))].data();
      }
      const float* const values = figures[f];
      std::array<std::size_t, percentile_points.size()> at{};
      if (bins_of[f].parent.width != 0) {
        gather_by_bins(values, begin, end, bins_of[f], &gathered[slot(f, 0, static_cast<std::size_t>(t))], jobs_count);
        continue;
      }
      {
        switch (windows) {
          case 1:
            at = gather_share<1>(values, begin, end, w, out);
            break;
          case 2:
            at = gather_share<2>(values, begin, end, w, out);
            break;
          case 3:
            at = gather_share<3>(values, begin, end, w, out);
            break;
          case 4:
            at = gather_share<4>(values, begin, end, w, out);
            break;
          default:
            at = gather_share<5>(values, begin, end, w, out);
            break;
        }
      }
      for (std::size_t j = 0; j < windows; ++j) gathered[slot(f, j, static_cast<std::size_t>(t))].resize(at[j]);
    }
  });
  for (std::size_t f = 0; f < figure_count; ++f) {
    for (std::size_t j = 0; j < work[f].windows.size(); ++j) {
      std::vector<std::uint32_t>& all = gathered[slot(f, j, 0)];
      for (std::size_t t = 1; t < jobs_count; ++t) {
        const std::vector<std::uint32_t>& more = gathered[slot(f, j, t)];
        all.insert(all.end(), more.begin(), more.end());
      }
      for (std::size_t r = 0; r < searches[f].size(); ++r) {
        if (work[f].window_of_search[r] != j) continue;
        RankSearch& s = searches[f][r];
        const auto at = all.begin() + static_cast<std::ptrdiff_t>(s.rank - 1);
        std::nth_element(all.begin(), at, all.end());
        s.key = *at;
        s.found = true;
      }
    }
    for (std::size_t r = 0; r < rank_count; ++r) keys[f][r] = searches[f][r].key;
  }
}

}  // namespace

float drawn_value(float nominal, double factor) { return drawn(nominal, factor); }

float loss_per_henry(float F1, float Q) { return r0_of(F1, Q); }

// RL = R0 L: the product of two floats is exact in double (and in the extended format), so its
// rounding to a float is the stored value.
float loss_of_inductor(float R0, float L) {
  return static_cast<float>(static_cast<double>(R0) * static_cast<double>(L));
}

// Where the bound does not decide (or ZO1 is not finite), input_match itself gives it.
float vswr_of(Complex ZO1, float RT) {
  const fast::Decision d = vswr_fast(ZO1, RT);
  return d.decided ? d.value : static_cast<float>(input_match(ZO1, static_cast<double>(RT)).VSWR);
}

std::string_view distribution_name(Distribution d) { return d == Distribution::normal ? "normal" : "uniform"; }

namespace {

float decibels(float MKI) { return static_cast<float>(20.0 * std::log10(static_cast<double>(MKI))); }

constexpr std::size_t evaluations_per_sample = 9;  // at F1 and at 2 F1 ... 9 F1
constexpr std::size_t per_batch = 8;

// The samples of a run eight at a time: what every batch shares (the parts drawn, their
// nominal values and tolerances, the nine cases of each sample pointing at its element set)
// is set up once; a batch draws its values part by part over the samples, evaluates the 72
// ladders together and forms the figures. The cases point into the batch itself, so it is
// neither copied nor moved.
// R0 = F1 2 pi / Q of the matched method, 2 pi in extended precision: in double, 2 pi within
// u of the exact value and two roundings, so within 3 u of the exact quotient, the extended
// value within 3 * 2^-64 of it; decided as the float nearest both when no float boundary lies
// within 4 u (doubled: 8 u), else the extended expression itself.
float matched_r0(float F1, float Q) {
  const double D = static_cast<double>(F1) * (2 * std::numbers::pi) / static_cast<double>(Q);
  const fast::Decision d = fast::decide(D, 8 * fast::u * std::fabs(D));
  if (d.decided) return d.value;
  return store(Single(F1) * two_pi_of(Method::matched) / Single(Q)).value();
}

class SampleBatch {
 public:
  SampleBatch(const Nominal& n, const ToleranceSettings& s) : n_(n), s_(s), seen_(n.matched && n.data.YG.im != 0.0f) {
    for (std::size_t k = 0; k < designed_parts.size(); ++k) {
      const Part p = designed_parts[k];
      const float nominal = value_of(n.elements, p);
      if (nominal == 0.0f) continue;
      Drawn& d = parts_[count_++];
      d.slot = k;
      d.nominal = nominal;
      d.t = is_capacitor(p) ? s.tolerances.C : s.tolerances.L;
      d.value = value_member(p);
      d.inductor = !is_capacitor(p);
      if (d.inductor) {
        d.loss = loss_member(p);
        d.nominal_loss = n.elements.*d.loss;
      }
    }
    std::array<float, evaluations_per_sample> W{};
    W[0] = n.W1;
    for (std::size_t NH = 2; NH <= evaluations_per_sample; ++NH)
      W[NH - 1] = harmonic_W(n.W1, static_cast<std::int32_t>(NH));
    for (std::size_t k = 0; k < per_batch; ++k) {
      samples_[k].elements = n.elements;
      samples_[k].R0 = n.R0;
      for (std::size_t h = 0; h < evaluations_per_sample; ++h)
        cases_[k * evaluations_per_sample + h] = LadderCase{W[h], n.R0, &samples_[k].elements, n.data.RH, n.data.YG};
    }
  }
  SampleBatch(const SampleBatch&) = delete;
  SampleBatch& operator=(const SampleBatch&) = delete;

  // Draws and evaluates the samples first ... first + count - 1 (count <= 8): samples()[k] is
  // sample first + k, its figures linear.
  void run(std::uint64_t first, std::size_t count) {
    count_in_batch_ = count;
    std::array<double, per_batch> f{};
    factors(s_.tolerances.Q, q_slot, first, count, f);
    // The values a loop needs in locals: the stores into the samples cannot change them.
    const float Q = n_.data.Q, F1 = n_.data.F1, R0 = n_.R0;
    std::array<float, per_batch> R0s{};
    std::array<float, per_batch> Qs{};
    drawn_values(Q, f, count, Qs);
    // R0 follows a drawn Q (two at a time); an undrawn one keeps the design's. The matched
    // method's 2 pi is not a float: its R0 in extended precision.
    std::size_t paired = 0;
    if (n_.matched) {
      for (std::size_t i = 0; i < count; ++i) R0s[i] = f[i] == 1.0 ? R0 : matched_r0(F1, Qs[i]);
      paired = count;
    }
    for (; paired + 2 <= count; paired += 2)
      if (f[paired] != 1.0 && f[paired + 1] != 1.0)
        r0_of2(F1, Qs.data() + paired, R0s.data() + paired);
      else
        for (std::size_t i = paired; i < paired + 2; ++i) R0s[i] = f[i] == 1.0 ? R0 : r0_of(F1, Qs[i]);
    for (; paired < count; ++paired) R0s[paired] = f[paired] == 1.0 ? R0 : r0_of(F1, Qs[paired]);
    for (std::size_t k = 0; k < count; ++k) {
      Sample& smp = samples_[k];
      smp.index = first + k;
      smp.Q = Qs[k];
      smp.R0 = R0s[k];
    }
    for (std::size_t j = 0; j < count_; ++j) {
      const Drawn p = parts_[j];
      factors(p.t, static_cast<int>(p.slot), first, count, f);
      std::array<float, per_batch> v{};
      drawn_values(p.nominal, f, count, v);
      for (std::size_t k = 0; k < count; ++k) samples_[k].elements.*p.value = v[k];
      if (p.inductor)
        for (std::size_t k = 0; k < count; ++k)
          samples_[k].elements.*p.loss =
              v[k] != p.nominal || R0s[k] != R0 ? loss_of_inductor(R0s[k], v[k]) : p.nominal_loss;
    }
    for (std::size_t k = 0; k < count; ++k)
      for (std::size_t h = 0; h < evaluations_per_sample; ++h)
        cases_[k * evaluations_per_sample + h].R0 = samples_[k].R0;
    const std::size_t evaluations = count * evaluations_per_sample;
    evaluate_ladders({cases_.data(), evaluations}, {results_.data(), evaluations});
    // The VSWR of the batch first, side by side (its quotients and root do not wait on each
    // other), then each sample's figures.
    std::array<fast::Decision, per_batch> vswr{};
    if (!seen_)
      for (std::size_t k = 0; k < count; ++k) vswr[k] = vswr_fast(results_[k * evaluations_per_sample].ZO1, n_.data.RT);
    for (std::size_t k = 0; k < count; ++k)
      take_figures(samples_[k], results_.data() + k * evaluations_per_sample, vswr[k]);
  }

  std::span<const Sample> samples() const { return {samples_.data(), count_in_batch_}; }

 private:
  struct Drawn {
    std::size_t slot = 0;  // C1 L2 C3 L4 C5 L6 = 0 ... 5
    float nominal = 0.0f;
    double t = 0.0;
    float ElementSet::*value = nullptr;
    bool inductor = false;
    float ElementSet::*loss = nullptr;
    float nominal_loss = 0.0f;
  };

  // The drawn values of nominal by the factors of the batch's count samples, two at a time.
  NK_FAST_INLINE static void drawn_values(float nominal, const std::array<double, per_batch>& f, std::size_t count,
                                          std::array<float, per_batch>& out) {
    std::size_t k = 0;
    for (; k + 2 <= count; k += 2) drawn2(nominal, f.data() + k, out.data() + k);
    for (; k < count; ++k) out[k] = drawn(nominal, f[k]);
  }

  // The factors of one slot for the samples first ... first + count - 1.
  NK_FAST_INLINE void factors(double t, int slot, std::uint64_t first, std::size_t count,
                              std::array<double, per_batch>& f) const {
    if (t == 0.0) {
      f.fill(1.0);
      return;
    }
    const std::uint64_t base = first * numbers_per_sample + static_cast<std::uint64_t>(slot) * numbers_per_slot;
    if (s_.distribution == Distribution::uniform) {
      for (std::size_t k = 0; k < per_batch; ++k)
        f[k] = 1.0 + t * (2.0 * unit_interval(splitmix64(s_.seed, base + k * numbers_per_sample)) - 1.0);
      return;
    }
    for (std::size_t k = 0; k < count; ++k)
      f[k] = 1.0 + (t / 3.0) * normal_deviate(s_.seed, base + k * numbers_per_sample);
  }

  // The figures of a drawn sample from its evaluations at F1, 2 F1, ..., 9 F1, with MKI(NH*F1)
  // as it is (figures 2 ... 9 linear): the percentiles are taken on these and written in dB
  // after (20 log10, then the rounding to float, keeps the order, so the value of a rank is the
  // same either way).
  void take_figures(Sample& out, const LadderResult* r, fast::Decision vswr) const {
    constexpr float undefined = std::numeric_limits<float>::quiet_NaN();
    const DataSet& d = n_.data;
    const LadderResult& at_W1 = r[0];
    if (at_W1.fault != nullptr)
      out.figures[0] = undefined;
    else if (seen_)
      out.figures[0] = static_cast<float>(seen_VSWR(at_W1.ZO1, d.YG, static_cast<double>(d.RT)));
    else
      out.figures[0] =
          vswr.decided ? vswr.value : static_cast<float>(input_match(at_W1.ZO1, static_cast<double>(d.RT)).VSWR);
    out.figures[1] = at_W1.fault == nullptr ? efficiency(at_W1, d.RH) : undefined;
    for (std::size_t NH = 2; NH <= evaluations_per_sample; ++NH)
      out.figures[NH] = r[NH - 1].fault == nullptr ? r[NH - 1].MKI : undefined;
    SampleFigures f;
    f.KI2D = d.KI2D;
    f.MKI_F1 = at_W1.fault == nullptr ? at_W1.MKI : undefined;
    std::copy(out.figures.begin() + 2, out.figures.end(), f.MKI_n.begin());
    f.VSWR = static_cast<double>(out.figures[0]);
    f.KPD = out.figures[1];
    out.passed = figures_meet(s_.requirements, f);
  }

  const Nominal& n_;
  const ToleranceSettings& s_;
  bool seen_;  // the VSWR of the input the generator sees (Nominal::matched, with Im(YG))
  std::array<Drawn, designed_parts.size()> parts_{};
  std::size_t count_ = 0;
  std::size_t count_in_batch_ = 0;
  std::array<Sample, per_batch> samples_{};
  std::array<LadderCase, per_batch * evaluations_per_sample> cases_{};
  std::array<LadderResult, per_batch * evaluations_per_sample> results_{};
};

// fn(batch) for the samples begin ... end - 1 in order, eight at a time, figures linear.
template <typename Fn>
void for_each_batch(const Nominal& n, const ToleranceSettings& s, std::uint64_t begin, std::uint64_t end, Fn&& fn) {
  SampleBatch batch(n, s);
  for (std::uint64_t first = begin; first < end; first += per_batch) {
    batch.run(first, static_cast<std::size_t>(std::min<std::uint64_t>(per_batch, end - first)));
    fn(batch.samples());
  }
}

// fn(sample) for the samples begin ... end - 1 in order, figures linear.
template <typename Fn>
void for_each_sample(const Nominal& n, const ToleranceSettings& s, std::uint64_t begin, std::uint64_t end, Fn&& fn) {
  for_each_batch(n, s, begin, end, [&fn](std::span<const Sample> batch) {
    for (const Sample& smp : batch) fn(smp);
  });
}

Sample linear_sample(const Nominal& n, const ToleranceSettings& s, std::uint64_t index) {
  Sample out;
  for_each_sample(n, s, index, index + 1, [&out](const Sample& x) { out = x; });
  return out;
}

Sample in_decibels(Sample s) {
  for (std::size_t f = 2; f < figure_count; ++f) s.figures[f] = decibels(s.figures[f]);
  return s;
}

// What the report takes from every sample besides the percentiles: the samples that pass, the
// worst one (the highest VSWR key, the lowest index on a tie), the ranges of the panels and the
// least and greatest key of every figure. Summaries of any parts of the samples merge into the
// summary of all.
struct alignas(64) Summary {
  std::uint64_t samples = 0;
  std::uint64_t passed = 0;
  std::uint64_t worst_index = 0;
  std::uint32_t worst_key = 0;
  std::array<PanelRange, 2> ranges{};
  std::array<std::uint32_t, figure_count> least = filled(0xFFFFFFFFu), greatest = filled(0);

  static std::array<std::uint32_t, figure_count> filled(std::uint32_t k) {
    std::array<std::uint32_t, figure_count> a{};
    a.fill(k);
    return a;
  }
  void take_worst(std::uint32_t key, std::uint64_t index) {
    if (samples == 0 || worse(key, index, worst_key, worst_index)) worst_key = key, worst_index = index;
  }
  // A batch of samples whose figures are at rows[f][0 ... count - 1] (MKI linear).
  void take_batch(std::span<const Sample> batch, const Rows& rows, std::size_t at, const float* mki2_dB) {
    for (std::size_t k = 0; k < batch.size(); ++k) {
      take_worst(key_of(batch[k].figures[vswr_figure]), batch[k].index);
      ++samples;
      passed += batch[k].passed ? 1u : 0u;
      ranges[0].take(batch[k].figures[vswr_figure]);
      ranges[1].take(mki2_dB[k]);
    }
    for (std::size_t f = 0; f < figure_count; ++f) {
      std::uint32_t lo = least[f], hi = greatest[f];
      for (std::size_t k = 0; k < batch.size(); ++k) {
        const std::uint32_t key = key_of(rows[f][at + k]);
        lo = std::min(lo, key);
        hi = std::max(hi, key);
      }
      least[f] = lo;
      greatest[f] = hi;
    }
  }
  void merge(const Summary& o) {
    if (o.samples == 0) return;
    take_worst(o.worst_key, o.worst_index);
    samples += o.samples;
    passed += o.passed;
    ranges[0].merge(o.ranges[0]);
    ranges[1].merge(o.ranges[1]);
    for (std::size_t i = 0; i < figure_count; ++i) {
      least[i] = std::min(least[i], o.least[i]);
      greatest[i] = std::max(greatest[i], o.greatest[i]);
    }
  }
};

// The summary of samples begin ... end - 1 (begin < end) of a figure table of `count` samples,
// row by row.
Summary summary_of_rows(const ConstRows& table, std::size_t begin, std::size_t end) {
  Summary sum;
  sum.samples = end - begin;
  const float* const vswr = table[vswr_figure];
  const float* const mki2_dB = table[mki2_dB_row];
  const float* const passed = table[passed_row];
  sum.worst_index = begin;
  sum.worst_key = key_of(vswr[begin]);
  for (std::size_t i = begin; i < end; ++i)
    if (const std::uint32_t k = key_of(vswr[i]); k > sum.worst_key) sum.worst_key = k, sum.worst_index = i;
  for (std::size_t i = begin; i < end; ++i) sum.passed += passed[i] != 0.0f ? 1u : 0u;
  for (std::size_t i = begin; i < end; ++i) sum.ranges[0].take(vswr[i]);
  for (std::size_t i = begin; i < end; ++i) sum.ranges[1].take(mki2_dB[i]);
  for (std::size_t f = 0; f < figure_count; ++f) {
    const float* const values = table[f];
    std::uint32_t lo = 0xFFFFFFFFu, hi = 0;
    for (std::size_t i = begin; i < end; ++i) {
      const std::uint32_t k = key_of(values[i]);
      lo = std::min(lo, k);
      hi = std::max(hi, k);
    }
    sum.least[f] = lo;
    sum.greatest[f] = hi;
  }
  return sum;
}

// The samples begin ... end - 1 into the rows of a figure table (sample begin + i at rows[f][i];
// the row of passing may be absent), a batch's samples row by row;
// their CSV lines after `csv` when it is given; their summary into `sum` when it is given.
void evaluate_range(const Nominal& n, const ToleranceSettings& s, std::uint64_t begin, std::uint64_t end,
                    const Rows& rows, std::string* csv, Summary* sum = nullptr) {
  for_each_batch(n, s, begin, end, [&](std::span<const Sample> batch) {
    const auto at = static_cast<std::size_t>(batch.front().index - begin);
    for (std::size_t f = 0; f < figure_count; ++f)
      for (std::size_t k = 0; k < batch.size(); ++k) rows[f][at + k] = batch[k].figures[f];
    std::array<float, per_batch> mki2_dB{};
    for (std::size_t k = 0; k < batch.size(); ++k) mki2_dB[k] = decibels(batch[k].figures[mki2_figure]);
    if (float* const row = rows[mki2_dB_row]; row != nullptr)
      for (std::size_t k = 0; k < batch.size(); ++k) row[at + k] = mki2_dB[k];
    if (float* const row = rows[passed_row]; row != nullptr)
      for (std::size_t k = 0; k < batch.size(); ++k) row[at + k] = batch[k].passed ? 1.0f : 0.0f;
    if (sum != nullptr) sum->take_batch(batch, rows, at, mki2_dB.data());
    if (csv != nullptr)
      for (const Sample& smp : batch) append_csv_row(*csv, in_decibels(smp));
  });
}

// The report's last steps, the same for both ways of counting: the worst sample and the
// percentiles of MKI in dB, and the panels' histograms.
Outcome<ToleranceReport> finished(ToleranceReport rep, const Panel& vswr_panel, const Panel& mki2_panel,
                                  double vswr_max, double mki2_limit) {
  rep.worst = in_decibels(rep.worst);
  for (std::size_t f = 2; f < figure_count; ++f)
    for (float& x : rep.percentiles[f]) x = decibels(x);
  rep.vswr_histogram = vswr_panel.data("VSWR at F1", "", vswr_max);
  rep.mki2_histogram = mki2_panel.data("MKI(2*F1)", "dB", mki2_limit);
  return Outcome<ToleranceReport>::ok(std::move(rep));
}

// The report from the figure table of every sample (rows of stride settings.samples) and their
// summary.
Outcome<ToleranceReport> report_of_table(const Nominal& n, const ToleranceSettings& s, const ConstRows& figures,
                                         const Summary& all) {
  const std::uint64_t N = s.samples;
  const int jobs = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(s.jobs), N));
  const double mki2_limit = 20.0 * std::log10(static_cast<double>(n.data.KI2D));
  const auto count = static_cast<std::size_t>(N);
  const float* const vswr = figures[vswr_figure];
  const float* const mki2_dB = figures[mki2_dB_row];

  ToleranceReport rep;
  rep.samples = N;
  rep.seed = s.seed;
  rep.distribution = s.distribution;
  rep.vswr_max = s.requirements.vswr_max;
  rep.passed = all.passed;
  rep.yield = static_cast<double>(rep.passed) / static_cast<double>(N);
  rep.yield_ci95 = wilson95(rep.passed, N);
  rep.worst = linear_sample(n, s, all.worst_index);
  Panel vswr_panel(all.ranges[0], s.requirements.vswr_max), mki2_panel(all.ranges[1], mki2_limit);

  // The panels, each share's counts apart, then added up, in the first pass of the percentiles.
  std::vector<std::array<Panel, 2>> panels(static_cast<std::size_t>(jobs), {vswr_panel, mki2_panel});
  const auto take_panels = [&](int t) {
    const std::size_t begin = share_begin(count, jobs, t), end = share_begin(count, jobs, t + 1);
    std::array<Panel, 2>& p = panels[static_cast<std::size_t>(t)];
    p[0].take(vswr + begin, end - begin);
    p[1].take(mki2_dB + begin, end - begin);
  };
  std::array<std::uint64_t, percentile_points.size()> ranks{};
  for (std::size_t p = 0; p < ranks.size(); ++p) ranks[p] = nearest_rank(percentile_points[p], N);
  std::array<std::array<std::uint32_t, percentile_points.size()>, figure_count> keys{};
  bool panels_taken = false;
  const auto for_shares = [jobs, &panels_taken, &take_panels](auto&& fn) {
    const bool with_panels = !panels_taken;
    panels_taken = true;
    for_each_index(jobs, jobs, [&](int t) {
      if (with_panels) take_panels(t);
      fn(t);
    });
  };
  select_ranks(figures, count, jobs, ranks.data(), ranks.size(), all.least, all.greatest, keys, for_shares);
  if (!panels_taken) for_each_index(jobs, jobs, take_panels);
  for (const std::array<Panel, 2>& p : panels) {
    vswr_panel.merge(p[0]);
    mki2_panel.merge(p[1]);
  }
  for (std::size_t f = 0; f < figure_count; ++f)
    for (std::size_t p = 0; p < ranks.size(); ++p) rep.percentiles[f][p] = value_of_key(keys[f][p]);
  return finished(std::move(rep), vswr_panel, mki2_panel, s.requirements.vswr_max, mki2_limit);
}

}  // namespace

Sample draw_sample(const Nominal& n, const ToleranceSettings& s, std::uint64_t index) {
  return in_decibels(linear_sample(n, s, index));
}

std::string csv_head() {
  std::string h = "sample,C1,L2,C3,L4,C5,L6,RL2,RL4,RL6,Q,R0";
  for (const char* name : figure_names) (h += ',') += name;
  return h + ",passed\n";
}

void append_csv_row(std::string& out, const Sample& s) {
  out += std::to_string(s.index);
  const ElementSet& e = s.elements;
  for (float x : {e.C1, e.L2, e.C3, e.L4, e.C5, e.L6, e.RL2, e.RL4, e.RL6, s.Q, s.R0}) {
    out += ',';
    append_float(out, x);
  }
  for (float x : s.figures) {
    out += ',';
    append_float(out, x);
  }
  out += s.passed ? ",1\n" : ",0\n";
}

std::array<double, 2> wilson95(std::uint64_t passed, std::uint64_t n) {
  if (n == 0) return {0.0, 1.0};
  constexpr double z = 1.959963984540054;
  const double nn = static_cast<double>(n), p = static_cast<double>(passed) / nn;
  const double denominator = 1 + z * z / nn;
  const double centre = (p + z * z / (2 * nn)) / denominator;
  const double half = z * std::sqrt(p * (1 - p) / nn + z * z / (4 * nn * nn)) / denominator;
  // At 0 and at n the interval reaches its end exactly.
  return {passed == 0 ? 0.0 : std::max(0.0, centre - half), passed == n ? 1.0 : std::min(1.0, centre + half)};
}

std::string check_settings(const ToleranceSettings& s) {
  const auto bad_tolerance = [](double t) { return !(t >= 0.0 && t < 1.0); };
  if (bad_tolerance(s.tolerances.C) || bad_tolerance(s.tolerances.L) || bad_tolerance(s.tolerances.Q))
    return "a tolerance must be at least 0 % and below 100 %";
  if (s.samples < 1 || s.samples > max_samples) return "the number of samples must be from 1 to 1000000000";
  if (!(s.requirements.vswr_max >= 1.0) || !std::isfinite(s.requirements.vswr_max))
    return "the VSWR limit must be a number of at least 1";
  if (s.jobs < 1 || s.jobs > max_jobs) return "the number of jobs must be from 1 to 256";
  return {};
}

bool evaluate_samples(const Nominal& n, const ToleranceSettings& s, std::uint64_t begin, std::uint64_t end,
                      std::span<float> out, std::size_t stride) {
  if (begin > end || end > s.samples || stride < end - begin) return false;
  if (begin == end) return true;
  if (out.size() < (figure_table_rows - 1) * stride + (end - begin)) return false;
  Rows rows{};
  for (std::size_t r = 0; r < figure_table_rows; ++r) rows[r] = out.data() + r * stride;
  evaluate_range(n, s, begin, end, rows, nullptr);
  return true;
}

Outcome<ToleranceReport> tolerance_report(const Nominal& n, const ToleranceSettings& s,
                                          std::span<const float> figures) {
  if (std::string message = check_settings(s); !message.empty()) return Outcome<ToleranceReport>::fail(message);
  const std::uint64_t N = s.samples;
  if (figures.size() / figure_table_rows != N || figures.size() % figure_table_rows != 0)
    return Outcome<ToleranceReport>::fail("the figures are not those of " + std::to_string(N) + " samples");
  const int jobs = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(s.jobs), N));
  const auto count = static_cast<std::size_t>(N);  // no more than the figures' size
  ConstRows rows{};
  for (std::size_t r = 0; r < figure_table_rows; ++r) rows[r] = figures.data() + r * count;
  // Each job sums up a share of the samples.
  std::vector<Summary> shares(static_cast<std::size_t>(jobs));
  for_each_index(jobs, jobs, [&](int t) {
    const std::size_t begin = share_begin(count, jobs, t), end = share_begin(count, jobs, t + 1);
    if (begin < end) shares[static_cast<std::size_t>(t)] = summary_of_rows(rows, begin, end);
  });
  Summary all;
  for (const Summary& sum : shares) all.merge(sum);
  return report_of_table(n, s, rows, all);
}

Outcome<ToleranceReport> run_tolerance(const Nominal& n, const ToleranceSettings& s, const TextSink* csv,
                                       RunPhases* phases) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point mark = Clock::now();
  const auto lap = [&](double RunPhases::*phase) {
    if (phases == nullptr) return;
    const Clock::time_point now = Clock::now();
    phases->*phase = std::chrono::duration<double>(now - mark).count();
    mark = now;
  };
  if (std::string message = check_settings(s); !message.empty()) return Outcome<ToleranceReport>::fail(message);
  const std::uint64_t N = s.samples;
  const int jobs = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(s.jobs), N));
  bool sink_failed = csv != nullptr && !(*csv)(csv_head());
  if (N <= s.stored_limit) {
    // Every sample's figures in a table (each element written once, by the job of its
    // sample), then the report from them: what the figures of ranges computed elsewhere give.
    // The rows of the figures and of MKI(2 F1) in dB in one block (passing is in the
    // summaries), each row on a cache line of its own, in huge pages where there are: at 10^6
    // samples 21 page faults in place of some 11,000, and one quick return of it all at the end
    // (bench/RESULTS.md).
    const auto count = static_cast<std::size_t>(N);
    const std::size_t stride = (count + 15) / 16 * 16;
    FloatBlock storage(stride * (mki2_dB_row + 1));
    Rows rows{};
    ConstRows table{};
    for (std::size_t f = 0; f <= mki2_dB_row; ++f) table[f] = rows[f] = storage.data() + f * stride;
    const auto release = [&] { storage.reset(); };
    if (jobs > 1 && storage.mapped())
      for_each_index(jobs, jobs,
                     [&](int t) { storage.touch(static_cast<std::size_t>(t), static_cast<std::size_t>(jobs)); });
    lap(&RunPhases::table);
    std::vector<std::string> text(static_cast<std::size_t>(jobs));
    std::vector<Summary> sums(static_cast<std::size_t>(jobs));
    if (!sink_failed)
      run_blocks(
          N, jobs, csv != nullptr,
          [&](int j, std::uint64_t begin, std::uint64_t end) {
            Rows at{};
            for (std::size_t f = 0; f <= mki2_dB_row; ++f) at[f] = rows[f] + begin;
            evaluate_range(n, s, begin, end, at, csv != nullptr ? &text[static_cast<std::size_t>(j)] : nullptr,
                           &sums[static_cast<std::size_t>(j)]);
          },
          [&] {
            for (std::string& t : text) {
              if (!t.empty() && !(*csv)(t)) sink_failed = true;
              t.clear();
            }
            return !sink_failed;
          });
    lap(&RunPhases::evaluation);
    if (sink_failed) {
      release();
      return Outcome<ToleranceReport>::fail("the per-sample CSV could not be written");
    }
    // The report from the table and the jobs' summaries: what tolerance_report gives from the
    // table alone.
    Summary all;
    for (const Summary& sum : sums) all.merge(sum);
    Outcome<ToleranceReport> report = report_of_table(n, s, table, all);
    lap(&RunPhases::report);
    release();
    lap(&RunPhases::release);
    return report;
  }

  // Above the limit: two passes over the same samples (the generator repeats them).
  constexpr std::size_t bins16 = 65536;
  const double mki2_limit = 20.0 * std::log10(static_cast<double>(n.data.KI2D));
  std::vector<JobState> state(static_cast<std::size_t>(jobs));
  for (JobState& j : state) j.coarse.assign(figure_count * bins16, 0);

  // Pass 1: the yield, the worst sample, the ranges of the panels, and the figures counted by
  // their top 16 bits; the CSV.
  if (!sink_failed) {
    run_blocks(
        N, jobs, csv != nullptr,
        [&](int j, std::uint64_t begin, std::uint64_t end) {
          JobState& js = state[static_cast<std::size_t>(j)];
          for_each_sample(n, s, begin, end, [&](const Sample& smp) {
            const std::uint64_t i = smp.index;
            js.passed += smp.passed ? 1 : 0;
            const std::uint32_t vkey = key_of(smp.figures[vswr_figure]);
            if (!js.have_worst || worse(vkey, i, js.worst_key, js.worst.index)) {
              js.have_worst = true;
              js.worst_key = vkey;
              js.worst = smp;
            }
            js.ranges[0].take(smp.figures[vswr_figure]);
            js.ranges[1].take(decibels(smp.figures[mki2_figure]));
            for (int f = 0; f < figure_count; ++f)
              ++js.coarse[static_cast<std::size_t>(f) * bins16 +
                          (key_of(smp.figures[static_cast<std::size_t>(f)]) >> 16)];
            if (csv != nullptr) append_csv_row(js.csv, in_decibels(smp));
          });
        },
        [&] {
          if (csv == nullptr) return true;
          for (JobState& js : state) {
            if (!js.csv.empty() && !(*csv)(js.csv)) sink_failed = true;
            js.csv.clear();
          }
          return !sink_failed;
        });
  }
  if (sink_failed) return Outcome<ToleranceReport>::fail("the per-sample CSV could not be written");

  ToleranceReport rep;
  rep.samples = N;
  rep.seed = s.seed;
  rep.distribution = s.distribution;
  rep.vswr_max = s.requirements.vswr_max;
  rep.two_pass = true;
  std::array<PanelRange, 2> ranges{};
  bool have_worst = false;
  std::uint32_t worst_key = 0;
  for (const JobState& js : state) {
    rep.passed += js.passed;
    ranges[0].merge(js.ranges[0]);
    ranges[1].merge(js.ranges[1]);
    if (js.have_worst && (!have_worst || worse(js.worst_key, js.worst.index, worst_key, rep.worst.index))) {
      have_worst = true;
      worst_key = js.worst_key;
      rep.worst = js.worst;
    }
  }
  rep.yield = static_cast<double>(rep.passed) / static_cast<double>(N);
  rep.yield_ci95 = wilson95(rep.passed, N);
  Panel vswr_panel(ranges[0], s.requirements.vswr_max), mki2_panel(ranges[1], mki2_limit);
  {
    // The bins of the top 16 bits that hold each rank, and the rank within the bin.
    std::vector<std::uint64_t> total(figure_count * bins16, 0);
    for (const JobState& js : state)
      for (std::size_t i = 0; i < total.size(); ++i) total[i] += js.coarse[i];
    for (JobState& js : state) std::vector<std::uint32_t>().swap(js.coarse);
    struct Target {
      std::uint32_t high = 0;
      std::uint64_t rank_in_bin = 0;
    };
    std::array<std::array<Target, percentile_points.size()>, figure_count> targets{};
    for (int f = 0; f < figure_count; ++f) {
      for (std::size_t p = 0; p < percentile_points.size(); ++p) {
        const std::uint64_t r = nearest_rank(percentile_points[p], N);
        std::uint64_t below = 0;
        std::uint32_t h = 0;
        while (below + total[static_cast<std::size_t>(f) * bins16 + h] < r)
          below += total[static_cast<std::size_t>(f) * bins16 + h++];
        targets[static_cast<std::size_t>(f)][p] = {h, r - below};
      }
    }
    // The second pass on at most 16 jobs: its counts take 13 MB a job.
    const int second_jobs = std::min(jobs, 16);
    state.resize(static_cast<std::size_t>(second_jobs));
    const std::size_t slots = figure_count * percentile_points.size();
    for (JobState& js : state) {
      js.fine.assign(slots * bins16, 0);
      js.panels = {Panel(ranges[0], s.requirements.vswr_max), Panel(ranges[1], mki2_limit)};
    }
    // Pass 2: the same samples again; the low 16 bits within the target bins, and the panels.
    run_blocks(
        N, second_jobs, false,
        [&](int j, std::uint64_t begin, std::uint64_t end) {
          JobState& js = state[static_cast<std::size_t>(j)];
          for_each_sample(n, s, begin, end, [&](const Sample& smp) {
            js.panels[0].take(smp.figures[vswr_figure]);
            js.panels[1].take(decibels(smp.figures[mki2_figure]));
            for (int f = 0; f < figure_count; ++f) {
              const std::uint32_t k = key_of(smp.figures[static_cast<std::size_t>(f)]);
              for (std::size_t p = 0; p < percentile_points.size(); ++p)
                if (targets[static_cast<std::size_t>(f)][p].high == k >> 16)
                  ++js.fine[(static_cast<std::size_t>(f) * percentile_points.size() + p) * bins16 + (k & 0xFFFFu)];
            }
          });
        },
        [] { return true; });
    for (int f = 0; f < figure_count; ++f) {
      for (std::size_t p = 0; p < percentile_points.size(); ++p) {
        const Target t = targets[static_cast<std::size_t>(f)][p];
        const std::size_t base = (static_cast<std::size_t>(f) * percentile_points.size() + p) * bins16;
        std::uint64_t below = 0;
        std::uint32_t low = 0;
        for (; low < 0xFFFFu; ++low) {
          std::uint64_t c = 0;
          for (const JobState& js : state) c += js.fine[base + low];
          if (below + c >= t.rank_in_bin) break;
          below += c;
        }
        rep.percentiles[static_cast<std::size_t>(f)][p] = value_of_key(t.high << 16 | low);
      }
    }
    for (const JobState& js : state) {
      vswr_panel.merge(js.panels[0]);
      mki2_panel.merge(js.panels[1]);
    }
  }
  lap(&RunPhases::evaluation);
  return finished(std::move(rep), vswr_panel, mki2_panel, s.requirements.vswr_max, mki2_limit);
}

}  // namespace nk::parts
