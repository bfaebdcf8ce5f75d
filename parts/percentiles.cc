#include "parts/percentiles.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "numeric/fast_path.h"

namespace nk::parts {

std::uint64_t nearest_rank(int p, std::uint64_t n) {
  const std::uint64_t r = (static_cast<std::uint64_t>(p) * n + 99) / 100;
  return r == 0 ? 1 : r;
}

float value_of_key(std::uint32_t k) {
  if (k == 0xFFFFFFFFu) return std::numeric_limits<float>::quiet_NaN();
  return std::bit_cast<float>((k & 0x80000000u) != 0 ? k & 0x7FFFFFFFu : ~k);
}

namespace {

using jobs::share_begin;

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
// of row f of `figures` (rows of stride n), found in `jobs` shares (for_shares(fn) calls fn(t) for
// each share t, side by side).
void select_ranks(const FigureRows& figures, std::size_t n, int jobs, const std::uint64_t* ranks, std::size_t rank_count,
                  const std::array<std::uint32_t, figure_count>& least,
                  const std::array<std::uint32_t, figure_count>& greatest,
                  std::array<std::array<std::uint32_t, percentile_points.size()>, figure_count>& keys,
                  const std::function<void(const std::function<void(int)>&)>& for_shares) {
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

class InMemory : public PercentileCount {
 public:
  InMemory(const FigureRows& table, std::size_t n, const KeyRange& range, jobs::Pool& pool,
           std::function<void(int, std::size_t, std::size_t)> beside)
      : table_(table), n_(n), range_(range), pool_(pool), beside_(std::move(beside)) {}

  bool next_pass() override {
    if (done_) return false;
    done_ = true;
    if (n_ == 0) return false;
    const int shares = pool_.threads();
    std::array<std::uint64_t, percentile_points.size()> ranks{};
    for (std::size_t p = 0; p < ranks.size(); ++p) ranks[p] = nearest_rank(percentile_points[p], n_);
    bool beside_taken = !beside_;
    const auto for_shares = [&](const std::function<void(int)>& fn) {
      const bool with_beside = !beside_taken;
      beside_taken = true;
      pool_.each([&](int t) {
        if (with_beside) beside_(t, share_begin(n_, shares, t), share_begin(n_, shares, t + 1));
        fn(t);
      });
    };
    select_ranks(table_, n_, shares, ranks.data(), ranks.size(), range_.least, range_.greatest, keys_, for_shares);
    return false;
  }
  int jobs() const override { return 1; }
  void take(int, const FigureRows&, std::size_t) override {}
  PercentileKeys keys() const override { return keys_; }

 private:
  FigureRows table_;
  std::size_t n_;
  KeyRange range_;
  jobs::Pool& pool_;
  std::function<void(int, std::size_t, std::size_t)> beside_;
  bool done_ = false;
  PercentileKeys keys_{};
};

// The second pass on at most this many jobs: its counts take 13 MB a job.
constexpr int second_pass_jobs = 16;
constexpr std::size_t bins16 = 65536;
constexpr std::size_t rank_slots = figure_count * percentile_points.size();

class TwoPasses : public PercentileCount {
 public:
  TwoPasses(std::uint64_t n, int jobs) : n_(n), jobs_(std::max(jobs, 1)) {}

  bool next_pass() override {
    ++pass_;
    if (pass_ == 1) {
      coarse_.assign(static_cast<std::size_t>(jobs_), std::vector<std::uint32_t>(figure_count * bins16, 0));
      return true;
    }
    if (pass_ == 2) {
      targets_of_coarse();
      fine_.assign(static_cast<std::size_t>(jobs()), std::vector<std::uint32_t>(rank_slots * bins16, 0));
      return true;
    }
    if (pass_ == 3) keys_of_fine();
    return false;
  }
  int jobs() const override { return pass_ == 2 ? std::min(jobs_, second_pass_jobs) : jobs_; }

  void take(int job, const FigureRows& rows, std::size_t count) override {
    if (pass_ == 1) {
      std::uint32_t* const c = coarse_[static_cast<std::size_t>(job)].data();
      for (std::size_t f = 0; f < figure_count; ++f)
        for (std::size_t i = 0; i < count; ++i) ++c[f * bins16 + (key_of(rows[f][i]) >> 16)];
      return;
    }
    std::uint32_t* const c = fine_[static_cast<std::size_t>(job)].data();
    for (std::size_t f = 0; f < figure_count; ++f)
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t k = key_of(rows[f][i]);
        for (std::size_t p = 0; p < percentile_points.size(); ++p)
          if (targets_[f][p].high == k >> 16) ++c[(f * percentile_points.size() + p) * bins16 + (k & 0xFFFFu)];
      }
  }
  PercentileKeys keys() const override { return keys_; }

 private:
  // The bins of the top 16 bits that hold each rank, and the rank within the bin.
  void targets_of_coarse() {
    std::vector<std::uint64_t> total(figure_count * bins16, 0);
    for (const std::vector<std::uint32_t>& c : coarse_)
      for (std::size_t i = 0; i < total.size(); ++i) total[i] += c[i];
    std::vector<std::vector<std::uint32_t>>().swap(coarse_);
    for (std::size_t f = 0; f < figure_count; ++f)
      for (std::size_t p = 0; p < percentile_points.size(); ++p) {
        const std::uint64_t r = nearest_rank(percentile_points[p], n_);
        std::uint64_t below = 0;
        std::uint32_t h = 0;
        while (below + total[f * bins16 + h] < r) below += total[f * bins16 + h++];
        targets_[f][p] = {h, r - below};
      }
  }
  void keys_of_fine() {
    for (std::size_t f = 0; f < figure_count; ++f)
      for (std::size_t p = 0; p < percentile_points.size(); ++p) {
        const Target t = targets_[f][p];
        const std::size_t base = (f * percentile_points.size() + p) * bins16;
        std::uint64_t below = 0;
        std::uint32_t low = 0;
        for (; low < 0xFFFFu; ++low) {
          std::uint64_t c = 0;
          for (const std::vector<std::uint32_t>& fine : fine_) c += fine[base + low];
          if (below + c >= t.rank_in_bin) break;
          below += c;
        }
        keys_[f][p] = t.high << 16 | low;
      }
    std::vector<std::vector<std::uint32_t>>().swap(fine_);
  }

  struct Target {
    std::uint32_t high = 0;
    std::uint64_t rank_in_bin = 0;
  };
  std::uint64_t n_;
  int jobs_;
  int pass_ = 0;
  std::vector<std::vector<std::uint32_t>> coarse_;  // a job's: figure_count * 65536
  std::vector<std::vector<std::uint32_t>> fine_;    // a job's: rank_slots * 65536
  std::array<std::array<Target, percentile_points.size()>, figure_count> targets_{};
  PercentileKeys keys_{};
};

}  // namespace

std::unique_ptr<PercentileCount> count_in_memory(const FigureRows& table, std::size_t n, const KeyRange& range,
                                                 jobs::Pool& pool,
                                                 std::function<void(int, std::size_t, std::size_t)> beside) {
  return std::make_unique<InMemory>(table, n, range, pool, std::move(beside));
}

std::unique_ptr<PercentileCount> count_in_two_passes(std::uint64_t n, int jobs) {
  return std::make_unique<TwoPasses>(n, jobs);
}

}  // namespace nk::parts
