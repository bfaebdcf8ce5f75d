#include "parts/tolerance.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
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
#include "parts/circuit.h"
#include "parts/counter_rng.h"
#include "parts/standard.h"
#include "rf/match.h"
#include "synthesis/fast_path.h"
#include "synthesis/numeric.h"

namespace nk::parts {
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
  if (std::isnan(x)) return 0xFFFFFFFFu;
  const auto b = std::bit_cast<std::uint32_t>(x);
  return (b & 0x80000000u) != 0 ? ~b : b | 0x80000000u;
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
  void take(float x) {
    if (!std::isfinite(x)) return;
    const double at = (static_cast<double>(x) - lo) / (hi - lo) * panel_bins;
    const int bin = std::clamp(static_cast<int>(std::floor(at)), 0, panel_bins - 1);
    ++counts[static_cast<std::size_t>(bin)];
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
  const std::uint64_t block = ordered ? 4096 : 8192;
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

// Below this many values the ranks are selected among the keys themselves: the counting below
// clears some 2 MB of bins a figure, which costs more than a few passes over a few thousand keys.
constexpr std::size_t select_by_moving = 65536;

// The bin of each of the ranks (1-based, ascending, at most the sum of the counts) and the
// rank within that bin, from the counts of the bins in order.
void locate_ranks(const std::uint32_t* counts, const std::uint64_t* ranks, std::size_t count, std::uint32_t* bin,
                  std::uint64_t* rank_in_bin) {
  std::uint64_t below = 0;
  std::uint32_t b = 0;
  for (std::size_t r = 0; r < count; ++r) {
    while (below + counts[b] < ranks[r]) below += counts[b++];
    bin[r] = b;
    rank_in_bin[r] = ranks[r] - below;
  }
}

// The keys of the given ranks (1-based, ascending) among the keys of n values, by counting
// rather than by moving them: the top 16 bits of every key, then the low 16 bits of the keys
// that fall in the bins holding the ranks. Two passes over the values, whatever their order.
// A few values: their keys counted in at most 2048 equal bins between the least and the
// greatest, then each rank selected among the keys of its bin only.
void select_ranks(const float* values, std::size_t n, const std::uint64_t* ranks, std::size_t count,
                  std::uint32_t* out) {
  if (n <= select_by_moving) {
    constexpr std::uint32_t few_bins = 2048;
    std::vector<std::uint32_t> keys(n);
    std::uint32_t least = 0xFFFFFFFFu, greatest = 0;
    for (std::size_t i = 0; i < n; ++i) {
      keys[i] = key_of(values[i]);
      least = std::min(least, keys[i]);
      greatest = std::max(greatest, keys[i]);
    }
    const std::uint32_t span = greatest - least;
    const int shift =
        span < few_bins ? 0 : static_cast<int>(std::bit_width(span / few_bins));  // span >> shift < few_bins
    const auto bin_of = [least, shift](std::uint32_t k) { return (k - least) >> shift; };
    std::vector<std::uint32_t> in_bin(few_bins, 0);
    for (const std::uint32_t k : keys) ++in_bin[bin_of(k)];
    // The bin of each rank and its rank there; then the keys of those bins, each bin apart.
    std::vector<std::uint32_t> bin_of_rank(count);
    std::vector<std::uint64_t> rank_in_bin(count);
    locate_ranks(in_bin.data(), ranks, count, bin_of_rank.data(), rank_in_bin.data());
    std::vector<std::uint8_t> slot(few_bins, 0);  // 1 + the bin's place among the targets
    std::vector<std::vector<std::uint32_t>> groups;
    for (std::size_t r = 0; r < count; ++r) {
      if (const std::uint32_t b = bin_of_rank[r]; slot[b] == 0) {
        groups.emplace_back().reserve(in_bin[b]);
        slot[b] = static_cast<std::uint8_t>(groups.size());
      }
    }
    for (const std::uint32_t k : keys)
      if (const std::uint8_t g = slot[bin_of(k)]; g != 0) groups[g - 1u].push_back(k);
    for (std::size_t r = 0; r < count; ++r) {
      std::vector<std::uint32_t>& group = groups[slot[bin_of_rank[r]] - 1u];
      const auto at = group.begin() + static_cast<std::ptrdiff_t>(rank_in_bin[r] - 1);
      std::nth_element(group.begin(), at, group.end());
      out[r] = *at;
    }
    return;
  }
  constexpr std::size_t bins = 65536;
  std::vector<std::uint32_t> high(bins, 0);
  for (std::size_t i = 0; i < n; ++i) ++high[key_of(values[i]) >> 16];
  // The bin of each rank and the rank within it; the distinct bins in `targets`.
  std::vector<std::uint32_t> bin_of(count), targets;
  std::vector<std::uint64_t> rank_in_bin(count);
  locate_ranks(high.data(), ranks, count, bin_of.data(), rank_in_bin.data());
  for (std::size_t r = 0; r < count; ++r)
    if (targets.empty() || targets.back() != bin_of[r]) targets.push_back(bin_of[r]);
  // Which target bin a top 16 bits name (none: 0), then the low 16 bits counted in it.
  std::vector<std::uint8_t> slot_of(bins, 0);
  for (std::size_t t = 0; t < targets.size(); ++t) slot_of[targets[t]] = static_cast<std::uint8_t>(t + 1);
  std::vector<std::uint32_t> low((targets.size() + 1) * bins, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t k = key_of(values[i]);
    ++low[static_cast<std::size_t>(slot_of[k >> 16]) * bins + (k & 0xFFFFu)];
  }
  for (std::size_t r = 0; r < count; ++r) {
    const auto t = static_cast<std::size_t>(std::find(targets.begin(), targets.end(), bin_of[r]) - targets.begin());
    const std::uint32_t* const counts = low.data() + (t + 1) * bins;
    std::uint64_t seen = 0;
    std::uint32_t l = 0;
    while (seen + counts[l] < rank_in_bin[r]) seen += counts[l++];
    out[r] = bin_of[r] << 16 | l;
  }
}

// The drawn values follow the numeric rule (the extended product or quotient of the stored
// value and its factor, rounded once to a float), first in double with their bound
// (synthesis/fast_path.h): one rounding of double, |D - e| <= u |D| (1 + u); doubled and more,
// 4 u |D|. Where that does not decide the float, the extended computation runs. Neither can
// underflow: the operands are floats and factors near 1 (or F1 2 pi and Q). Inline for the
// loops of a batch (below).
NK_FAST_INLINE float drawn(float nominal, double factor) {
  if (factor == 1.0) return nominal;
  const double D = static_cast<double>(nominal) * factor;
  const fast::Decision d = fast::decide(D, 4 * fast::u * std::fabs(D));
  if (d.decided) return d.value;
  return store(static_cast<ext>(nominal) * static_cast<ext>(factor)).value();
}

}  // namespace

float drawn_value(float nominal, double factor) { return drawn(nominal, factor); }

// R0 = F1 2 pi / Q: the product of two floats is exact in double, the quotient one rounding.
float loss_per_henry(float F1, float Q) {
  const double D = static_cast<double>(F1) * static_cast<double>(two_pi.value()) / static_cast<double>(Q);
  const fast::Decision d = fast::decide(D, 4 * fast::u * std::fabs(D));
  if (d.decided) return d.value;
  return store((static_cast<ext>(F1) * two_pi) / Q).value();
}

// RL = R0 L: the product of two floats is exact in double (and in the extended format), so its
// rounding to a float is the stored value.
float loss_of_inductor(float R0, float L) {
  return static_cast<float>(static_cast<double>(R0) * static_cast<double>(L));
}

namespace {

// VSWR at F1 without the complex quotient: input_match forms gamma = (z - R) / (z + R) =
// (a + jb) / (c + jb) (a = re - R, c = re + R, rounded in double alike here) by the complex
// division of the C runtime, scaled Smith's method: with r = d/c (or c/d), x = (a + b r) / den
// and y = (b - a r) / den, den = c + b r. Its den has no cancellation (b r has the sign of c),
// 3 u; its numerators are within 3 u (|a r| + |b|) <= 3 u sqrt(1 + r^2) |a + jb|, and |den| =
// |c| (1 + r^2), so each part lies within 3 u |gamma| + 4 u |gamma| of the exact one, gamma
// within 10.1 u |gamma|, and its hypot within 12.2 u |gamma| (one unit in the last place
// more); its scalings are by powers of two, exact here. Here m' = sqrt((a^2 + b^2) / (c^2 + b^2))
// in double: within 3 u |gamma| (the squares of floats neither underflow nor overflow in
// double). So |m' - m| <= delta = 32 u m' (doubled). VSWR = (1 + m) / (1 - m) takes at most
// three roundings (3.01 u relative) either way, and moves by at most 2 delta / (1 - m' -
// delta)^2 when m does by delta; the sum, doubled, bounds the distance of this double from
// input_match's. Decided only for m' from 2^-480 to 1 - 2^-20 (VSWR below 2^21).
NK_FAST_INLINE fast::Decision vswr_fast(Complex ZO1, float RT) {
  const double re = ZO1.re, b = ZO1.im, R = RT;
  const double a = re - R, c = re + R;
  const double m = std::sqrt((a * a + b * b) / (c * c + b * b));
  const double V = (1 + m) / (1 - m);
  const double delta = 32 * fast::u * m;
  const double gap = 1 - m - delta;
  const double moved = 2 * delta / (gap * gap);
  fast::Decision d = fast::decide(V, 2 * (moved + 8 * fast::u * (V + moved)));
  d.decided = d.decided && m >= 0x1p-480 && m <= 1.0 - 0x1p-20;
  return d;
}

}  // namespace

// Where the bound does not decide (or ZO1 is not finite), input_match itself gives it.
float vswr_of(Complex ZO1, float RT) {
  const fast::Decision d = vswr_fast(ZO1, RT);
  return d.decided ? d.value : static_cast<float>(input_match(ZO1, RT).VSWR);
}

std::string_view distribution_name(Distribution d) { return d == Distribution::normal ? "normal" : "uniform"; }

namespace {

float decibels(float MKI) { return static_cast<float>(20.0 * std::log10(static_cast<double>(MKI))); }

float ElementSet::*member_of(Part p) {
  switch (p) {
    case Part::C1:
      return &ElementSet::C1;
    case Part::L2:
      return &ElementSet::L2;
    case Part::C3:
      return &ElementSet::C3;
    case Part::L4:
      return &ElementSet::L4;
    case Part::C5:
      return &ElementSet::C5;
    case Part::L6:
      return &ElementSet::L6;
  }
  return &ElementSet::C1;
}

float ElementSet::*loss_member_of(Part p) {
  return p == Part::L2 ? &ElementSet::RL2 : p == Part::L4 ? &ElementSet::RL4 : &ElementSet::RL6;
}

constexpr std::size_t evaluations_per_sample = 9;  // at F1 and at 2 F1 ... 9 F1
constexpr std::size_t per_batch = 8;

// The samples of a run eight at a time: what every batch shares (the parts drawn, their
// nominal values and tolerances, the nine cases of each sample pointing at its element set)
// is set up once; a batch draws its values part by part over the samples, evaluates the 72
// ladders together and forms the figures. The cases point into the batch itself, so it is
// neither copied nor moved.
class SampleBatch {
 public:
  SampleBatch(const Nominal& n, const ToleranceSettings& s) : n_(n), s_(s) {
    for (std::size_t k = 0; k < designed_parts.size(); ++k) {
      const Part p = designed_parts[k];
      const float nominal = value_of(n.elements, p);
      if (nominal == 0.0f) continue;
      Drawn& d = parts_[count_++];
      d.slot = k;
      d.nominal = nominal;
      d.t = is_capacitor(p) ? s.tolerances.C : s.tolerances.L;
      d.value = member_of(p);
      d.inductor = !is_capacitor(p);
      if (d.inductor) {
        d.loss = loss_member_of(p);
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
    const DataSet& d = n_.data;
    for (std::size_t k = 0; k < count; ++k) {
      Sample& smp = samples_[k];
      smp.index = first + k;
      smp.Q = drawn(d.Q, f[k]);
      smp.R0 = f[k] == 1.0 ? n_.R0 : loss_per_henry(d.F1, smp.Q);
    }
    for (std::size_t j = 0; j < count_; ++j) {
      const Drawn& p = parts_[j];
      factors(p.t, static_cast<int>(p.slot), first, count, f);
      for (std::size_t k = 0; k < count; ++k) {
        Sample& smp = samples_[k];
        const float v = drawn(p.nominal, f[k]);
        smp.elements.*p.value = v;
        if (p.inductor)
          smp.elements.*p.loss = v != p.nominal || smp.R0 != n_.R0 ? loss_of_inductor(smp.R0, v) : p.nominal_loss;
      }
    }
    for (std::size_t k = 0; k < count; ++k)
      for (std::size_t h = 0; h < evaluations_per_sample; ++h)
        cases_[k * evaluations_per_sample + h].R0 = samples_[k].R0;
    const std::size_t evaluations = count * evaluations_per_sample;
    evaluate_ladders({cases_.data(), evaluations}, {results_.data(), evaluations});
    for (std::size_t k = 0; k < count; ++k) take_figures(samples_[k], results_.data() + k * evaluations_per_sample);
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

  // The factors of one slot for the samples first ... first + count - 1.
  void factors(double t, int slot, std::uint64_t first, std::size_t count, std::array<double, per_batch>& f) const {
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
  void take_figures(Sample& out, const LadderResult* r) const {
    constexpr float undefined = std::numeric_limits<float>::quiet_NaN();
    const DataSet& d = n_.data;
    const LadderResult& at_W1 = r[0];
    out.figures[0] = at_W1.fault == nullptr ? vswr_of(at_W1.ZO1, d.RT) : undefined;
    out.figures[1] = at_W1.fault == nullptr ? efficiency(at_W1, d.RH) : undefined;
    for (std::size_t NH = 2; NH <= evaluations_per_sample; ++NH)
      out.figures[NH] = r[NH - 1].fault == nullptr ? r[NH - 1].MKI : undefined;
    out.passed = meets_KI2D(out.figures[2], d.KI2D) && static_cast<double>(out.figures[0]) <= s_.vswr_max;
  }

  const Nominal& n_;
  const ToleranceSettings& s_;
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

// The samples begin ... end - 1 into a figure table (row f of sample begin + i at
// out[f * stride + i]), a batch's samples row by row; and their CSV lines after `csv` when it
// is given.
void evaluate_range(const Nominal& n, const ToleranceSettings& s, std::uint64_t begin, std::uint64_t end, float* out,
                    std::size_t stride, std::string* csv) {
  for_each_batch(n, s, begin, end, [&](std::span<const Sample> batch) {
    float* const at = out + static_cast<std::size_t>(batch.front().index - begin);
    for (std::size_t f = 0; f < figure_count; ++f)
      for (std::size_t k = 0; k < batch.size(); ++k) at[f * stride + k] = batch[k].figures[f];
    for (std::size_t k = 0; k < batch.size(); ++k)
      at[mki2_dB_row * stride + k] = decibels(batch[k].figures[mki2_figure]);
    for (std::size_t k = 0; k < batch.size(); ++k) at[passed_row * stride + k] = batch[k].passed ? 1.0f : 0.0f;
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
  if (!(s.vswr_max >= 1.0) || !std::isfinite(s.vswr_max)) return "the VSWR limit must be a number of at least 1";
  if (s.jobs < 1 || s.jobs > max_jobs) return "the number of jobs must be from 1 to 256";
  return {};
}

bool evaluate_samples(const Nominal& n, const ToleranceSettings& s, std::uint64_t begin, std::uint64_t end,
                      std::span<float> out, std::size_t stride) {
  if (begin > end || end > s.samples || stride < end - begin) return false;
  if (begin == end) return true;
  if (out.size() < (figure_table_rows - 1) * stride + (end - begin)) return false;
  evaluate_range(n, s, begin, end, out.data(), stride, nullptr);
  return true;
}

Outcome<ToleranceReport> tolerance_report(const Nominal& n, const ToleranceSettings& s,
                                          std::span<const float> figures) {
  if (std::string message = check_settings(s); !message.empty()) return Outcome<ToleranceReport>::fail(message);
  const std::uint64_t N = s.samples;
  if (figures.size() / figure_table_rows != N || figures.size() % figure_table_rows != 0)
    return Outcome<ToleranceReport>::fail("the figures are not those of " + std::to_string(N) + " samples");
  const int jobs = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(s.jobs), N));
  const double mki2_limit = 20.0 * std::log10(static_cast<double>(n.data.KI2D));
  const auto count = static_cast<std::size_t>(N);  // no more than the figures' size
  const float* const vswr = figures.data() + static_cast<std::size_t>(vswr_figure) * count;
  const float* const mki2_dB = figures.data() + static_cast<std::size_t>(mki2_dB_row) * count;
  const float* const passed = figures.data() + static_cast<std::size_t>(passed_row) * count;

  ToleranceReport rep;
  rep.samples = N;
  rep.seed = s.seed;
  rep.distribution = s.distribution;
  rep.vswr_max = s.vswr_max;
  // The yield, the worst sample (the highest VSWR key, the lowest index on a tie) and the
  // ranges of the panels.
  // Each job scans a share of the samples; the shares are put together in index order, so
  // the lowest index wins a tie of the worst.
  struct Scan {
    std::uint64_t passed = 0;
    std::size_t worst_index = 0;
    std::uint32_t worst_key = 0;
    std::array<PanelRange, 2> ranges{};
  };
  std::vector<Scan> scans(static_cast<std::size_t>(jobs));
  for_each_index(jobs, jobs, [&](int t) {
    const std::size_t begin = count * static_cast<std::size_t>(t) / static_cast<std::size_t>(jobs);
    const std::size_t end = count * static_cast<std::size_t>(t + 1) / static_cast<std::size_t>(jobs);
    Scan& sc = scans[static_cast<std::size_t>(t)];
    sc.worst_index = begin;
    sc.worst_key = key_of(vswr[begin]);
    for (std::size_t i = begin; i < end; ++i) {
      sc.passed += passed[i] != 0.0f ? 1u : 0u;
      const std::uint32_t k = key_of(vswr[i]);
      if (k > sc.worst_key) sc.worst_key = k, sc.worst_index = i;
      sc.ranges[0].take(vswr[i]);
      sc.ranges[1].take(mki2_dB[i]);
    }
  });
  std::array<PanelRange, 2> ranges{};
  std::size_t worst_index = scans[0].worst_index;
  std::uint32_t worst_key = scans[0].worst_key;
  for (const Scan& sc : scans) {
    rep.passed += sc.passed;
    if (sc.worst_key > worst_key) worst_key = sc.worst_key, worst_index = sc.worst_index;
    ranges[0].merge(sc.ranges[0]);
    ranges[1].merge(sc.ranges[1]);
  }
  rep.yield = static_cast<double>(rep.passed) / static_cast<double>(N);
  rep.yield_ci95 = wilson95(rep.passed, N);
  rep.worst = linear_sample(n, s, worst_index);
  Panel vswr_panel(ranges[0], s.vswr_max), mki2_panel(ranges[1], mki2_limit);

  std::array<std::uint64_t, percentile_points.size()> ranks{};
  for (std::size_t p = 0; p < ranks.size(); ++p) ranks[p] = nearest_rank(percentile_points[p], N);
  // The two panels and the ten figures' ranks as twelve tasks on the jobs (the figures are
  // only read).
  for_each_index(figure_count + 2, jobs, [&](int task) {
    if (task == figure_count) {
      for (std::size_t i = 0; i < count; ++i) vswr_panel.take(vswr[i]);
      return;
    }
    if (task == figure_count + 1) {
      for (std::size_t i = 0; i < count; ++i) mki2_panel.take(mki2_dB[i]);
      return;
    }
    const auto f = static_cast<std::size_t>(task);
    std::array<std::uint32_t, percentile_points.size()> keys{};
    select_ranks(figures.data() + f * count, count, ranks.data(), ranks.size(), keys.data());
    for (std::size_t p = 0; p < keys.size(); ++p) rep.percentiles[f][p] = value_of_key(keys[p]);
  });
  return finished(std::move(rep), vswr_panel, mki2_panel, s.vswr_max, mki2_limit);
}

Outcome<ToleranceReport> run_tolerance(const Nominal& n, const ToleranceSettings& s, const TextSink* csv) {
  if (std::string message = check_settings(s); !message.empty()) return Outcome<ToleranceReport>::fail(message);
  const std::uint64_t N = s.samples;
  const int jobs = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(s.jobs), N));
  bool sink_failed = csv != nullptr && !(*csv)(csv_head());
  if (N <= s.stored_limit) {
    // Every sample's figures in a table (each element written once, by the job of its
    // sample), then the report from them: what the figures of ranges computed elsewhere give.
    const auto count = static_cast<std::size_t>(N);
    std::unique_ptr<float[]> table(new float[figure_table_rows * count]);
    std::vector<std::string> text(static_cast<std::size_t>(jobs));
    if (!sink_failed)
      run_blocks(
          N, jobs, csv != nullptr,
          [&](int j, std::uint64_t begin, std::uint64_t end) {
            evaluate_range(n, s, begin, end, table.get() + static_cast<std::size_t>(begin), count,
                           csv != nullptr ? &text[static_cast<std::size_t>(j)] : nullptr);
          },
          [&] {
            for (std::string& t : text) {
              if (!t.empty() && !(*csv)(t)) sink_failed = true;
              t.clear();
            }
            return !sink_failed;
          });
    if (sink_failed) return Outcome<ToleranceReport>::fail("the per-sample CSV could not be written");
    return tolerance_report(n, s, {table.get(), figure_table_rows * count});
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
  rep.vswr_max = s.vswr_max;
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
  Panel vswr_panel(ranges[0], s.vswr_max), mki2_panel(ranges[1], mki2_limit);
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
      js.panels = {Panel(ranges[0], s.vswr_max), Panel(ranges[1], mki2_limit)};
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
  return finished(std::move(rep), vswr_panel, mki2_panel, s.vswr_max, mki2_limit);
}

}  // namespace nk::parts
