/*
 * Finds exact percentiles with a two-digit count over 32-bit float keys, in tables whose size does
 * not depend on the number of samples. The first round counts the top 16 bits of each figure's key
 * and keeps the passes, the ranges and the worst sample. All first counts must be added up before
 * second_plan picks the bin that holds each percentile. The second round evaluates the same
 * samples again and counts the low 16 bits inside those bins, along with the panels.
 * report_of_counts checks the two rounds against each other and joins the halves. Both kinds of
 * counts can travel as bytes.
 */
#include "parts/tolerance_counts.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

#include "jobs/pool.h"

namespace nk::parts {
namespace {

constexpr std::uint64_t block = 2048;
// Each thread of the second round holds its own SecondCounts, with key_bins counters for every
// percentile slot, so this cap bounds memory as well as threads.
constexpr int second_round_jobs = 16;

// count_second and report_of_counts both take the limit from here, so the panel that is filled and
// the panel that is reported are built alike.
double mki2_limit_of(const Nominal& n) { return 20.0 * std::log10(static_cast<double>(n.data.KI2D)); }

// With no samples yet, the stored worst fields mean nothing and the candidate is taken as it is.
// Callers must therefore call this before they raise c.samples.
void take_worst(FirstCounts& c, std::uint32_t key, std::uint64_t index) {
  if (c.samples == 0 || worse_sample(key, index, c.worst_key, c.worst_index)) c.worst_key = key, c.worst_index = index;
}

// fn(thread, begin, end) for blocks of [begin, end) on the pool's first `threads` threads, each
// taking the next free block (the counts do not depend on which thread took which).
template <typename Fn>
void each_block(jobs::Pool& pool, int threads, std::uint64_t begin, std::uint64_t end, Fn&& fn) {
  // fetch_add hands each block to one thread. For 0 to 5000 the blocks are 0-2048, 2048-4096 and
  // 4096-5000; a thread that draws a start at or past the end stops.
  std::atomic<std::uint64_t> next{begin};
  pool.each([&](int t) {
    if (t >= threads) return;
    for (std::uint64_t b; (b = next.fetch_add(block)) < end;) fn(t, b, std::min(end, b + block));
  });
}

// One thread a block at most, plus one when the count divides evenly: 5000 samples give 5000 /
// 2048 + 1 = 3, cut to jobs if that is lower. Zero or negative jobs count as one.
int threads_for(std::uint64_t count, int jobs) {
  return static_cast<int>(std::clamp<std::uint64_t>(count / block + 1, 1, static_cast<std::uint64_t>(std::max(jobs, 1))));
}

// The bytes: a tag, fixed fields, then the number of nonzero counts and each as (place, count).
class Writer {
 public:
  // Copies the object's memory as it lies, so the bytes follow this machine's byte order and T
  // must be a plain value without pointers.
  template <typename T>
  void put(const T& v) {
    out_.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  // A nonzero count costs 8 bytes and a zero one nothing, which keeps mostly empty tables short.
  void put_counts(const std::vector<std::uint32_t>& counts) {
    std::uint64_t nonzero = 0;
    for (const std::uint32_t c : counts) nonzero += c != 0 ? 1u : 0u;
    put(nonzero);
    for (std::size_t i = 0; i < counts.size(); ++i)
      if (counts[i] != 0) {
        put(static_cast<std::uint32_t>(i));
        put(counts[i]);
      }
  }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// Reads a view it does not own, so the bytes must outlive it. at_ never passes the end, which
// keeps the subtraction in get from wrapping.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  template <typename T>
  bool get(T& v) {
    if (in_.size() - at_ < sizeof v) return false;
    std::memcpy(&v, in_.data() + at_, sizeof v);
    at_ += sizeof v;
    return true;
  }
  // Counts in increasing places, each nonzero and within the vector.
  bool get_counts(std::vector<std::uint32_t>& counts) {
    std::uint64_t nonzero = 0;
    // The comparison with counts.size() comes first: it bounds nonzero, so nonzero * 8 cannot
    // overflow. The 8 is a 4-byte place and a 4-byte count.
    if (!get(nonzero) || nonzero > counts.size() || nonzero * 8 > in_.size() - at_) return false;
    std::uint64_t last = 0;
    for (std::uint64_t k = 0; k < nonzero; ++k) {
      std::uint32_t place = 0, count = 0;
      // Strictly rising places rule out a duplicate that would overwrite an earlier count. The
      // first place may be 0, hence the test on k. Places that are not named keep their value, so
      // the vector must come in zeroed.
      if (!get(place) || !get(count) || place >= counts.size() || count == 0 || (k > 0 && place <= last)) return false;
      counts[place] = count;
      last = place;
    }
    return true;
  }
  bool done() const { return at_ == in_.size(); }

 private:
  std::string_view in_;
  std::size_t at_ = 0;
};

constexpr std::uint32_t first_tag = 0x3143464Eu;   // "NFC1"
constexpr std::uint32_t second_tag = 0x3243464Eu;  // "NFC2"

void put_ranges(Writer& w, const std::array<PanelRange, 2>& r) {
  for (const PanelRange& x : r) w.put(x.lo), w.put(x.hi);
}
bool get_ranges(Reader& r, std::array<PanelRange, 2>& out) {
  for (PanelRange& x : out)
    if (!r.get(x.lo) || !r.get(x.hi)) return false;
  return true;
}

// The sum of a figure's counts, as every count of a range adds up to its samples.
std::uint64_t sum_of(const std::uint32_t* c, std::size_t n) {
  // Summed in 64 bits, since a total of 32-bit counts could wrap in 32.
  std::uint64_t s = 0;
  for (std::size_t i = 0; i < n; ++i) s += c[i];
  return s;
}

}  // namespace

// Returns false and changes nothing when the total would pass max_samples; the inner min keeps
// that subtraction from wrapping. An empty `o` leaves before take_worst, as its worst fields
// describe no sample.
bool FirstCounts::add(const FirstCounts& o) {
  if (o.samples > max_samples - std::min(samples, max_samples)) return false;
  if (o.samples == 0) return true;
  take_worst(*this, o.worst_key, o.worst_index);
  samples += o.samples;
  passed += o.passed;
  ranges[0].merge(o.ranges[0]);
  ranges[1].merge(o.ranges[1]);
  for (std::size_t i = 0; i < high.size(); ++i) high[i] += o.high[i];
  return true;
}

bool SecondCounts::add(const SecondCounts& o) {
  // Low counts and panel bins have a meaning only under the plan they were counted with, so counts
  // of different plans are refused.
  if (!(o.plan == plan) || o.samples > max_samples - std::min(samples, max_samples)) return false;
  samples += o.samples;
  for (std::size_t p = 0; p < 2; ++p)
    for (std::size_t b = 0; b < panel_bins; ++b) panels[p][b] += o.panels[p][b];
  for (std::size_t i = 0; i < low.size(); ++i) low[i] += o.low[i];
  return true;
}

SecondPlan second_plan(const FirstCounts& all) {
  SecondPlan plan;
  plan.samples = all.samples;
  plan.ranges = all.ranges;
  for (std::size_t f = 0; f < figure_count; ++f)
    for (std::size_t p = 0; p < percentile_points.size(); ++p) {
      // Ranks count from 1. With rank 500, 480 samples in the bins below and 50 in bin h, the walk
      // stops at h and the rank inside the bin is 500 - 480 = 20.
      const std::uint64_t r = nearest_rank(percentile_points[p], all.samples);
      const std::uint32_t* const c = all.high.data() + f * key_bins;
      std::uint64_t below = 0;
      std::uint32_t h = 0;
      while (h + 1 < key_bins && below + c[h] < r) below += c[h++];
      plan.high[f * percentile_points.size() + p] = h;
      plan.rank_in_bin[f * percentile_points.size() + p] = r - below;
    }
  return plan;
}

FirstCounts count_first(const Nominal& n, const ToleranceSettings& s, std::uint64_t begin, std::uint64_t end,
                        int jobs) {
  FirstCounts all;
  if (begin >= end) return all;
  jobs::Pool pool(threads_for(end - begin, jobs));
  // One set of counts a thread, so counting needs no locks. The sets are added after the pool has
  // finished, and the order does not matter because ties on the worst key go to the lower index.
  std::vector<FirstCounts> each(static_cast<std::size_t>(pool.threads()));
  each_block(pool, pool.threads(), begin, end, [&](int t, std::uint64_t b, std::uint64_t e) {
    FirstCounts& c = each[static_cast<std::size_t>(t)];
    for_each_batch(n, s, b, e, [&](std::span<const Sample> batch) {
      for (const Sample& smp : batch) {
        take_worst(c, key_of(smp.figures[vswr_figure]), smp.index);
        ++c.samples;
        c.passed += smp.passed ? 1u : 0u;
        c.ranges[0].take(smp.figures[vswr_figure]);
        c.ranges[1].take(decibels(smp.figures[mki2_figure]));
        // Every sample adds one count to each figure's row, non-finite values included, so each
        // row sums to c.samples. first_of_bytes and report_of_counts rely on this.
        for (std::size_t f = 0; f < figure_count; ++f) ++c.high[f * key_bins + (key_of(smp.figures[f]) >> 16)];
      }
    });
  });
  for (const FirstCounts& c : each) all.add(c);
  return all;
}

SecondCounts count_second(const Nominal& n, const ToleranceSettings& s, const SecondPlan& plan, std::uint64_t begin,
                          std::uint64_t end, int jobs) {
  SecondCounts all;
  all.plan = plan;
  if (begin >= end) return all;
  const double mki2_limit = mki2_limit_of(n);
  // The ranges come from the plan, that is from the whole run and not from begin to end, so bins
  // counted over separate ranges line up and can be added.
  const Panel vswr_panel(plan.ranges[0], s.requirements.vswr_max), mki2_panel(plan.ranges[1], mki2_limit);
  jobs::Pool pool(std::min(threads_for(end - begin, jobs), second_round_jobs));
  std::vector<SecondCounts> each(static_cast<std::size_t>(pool.threads()));
  // Without the plan set here, SecondCounts::add would refuse the thread's counts.
  for (SecondCounts& c : each) c.plan = plan;
  each_block(pool, pool.threads(), begin, end, [&](int t, std::uint64_t b, std::uint64_t e) {
    SecondCounts& c = each[static_cast<std::size_t>(t)];
    for_each_batch(n, s, b, e, [&](std::span<const Sample> batch) {
      for (const Sample& smp : batch) {
        ++c.samples;
        // Non-finite values have no bin and are left out, so a panel may sum to less than the
        // samples.
        if (const float v = smp.figures[vswr_figure]; std::isfinite(v)) ++c.panels[0][vswr_panel.bin_of(v)];
        if (const float m = decibels(smp.figures[mki2_figure]); std::isfinite(m)) ++c.panels[1][mki2_panel.bin_of(m)];
        for (std::size_t f = 0; f < figure_count; ++f) {
          const std::uint32_t k = key_of(smp.figures[f]);
          for (std::size_t p = 0; p < percentile_points.size(); ++p) {
            const std::size_t slot = f * percentile_points.size() + p;
            // A key 0xBF8ABCDE counts at 0xBCDE in every slot whose planned bin is 0xBF8A.
            // Neighbouring percentiles may share a bin, so the loop goes on after a match and each
            // slot fills its own table.
            if (plan.high[slot] == k >> 16) ++c.low[slot * key_bins + (k & 0xFFFFu)];
          }
        }
      }
    });
  });
  for (const SecondCounts& c : each) all.add(c);
  return all;
}

// The counts may have been made elsewhere, so they are checked against the settings and each other
// before any figure is taken from them. A mismatch gives a failed Outcome with a message.
Outcome<ToleranceReport> report_of_counts(const Nominal& n, const ToleranceSettings& s, const FirstCounts& first,
                                          const SecondCounts& second) {
  using Out = Outcome<ToleranceReport>;
  if (std::string message = check_settings(s); !message.empty()) return Out::fail(message);
  const std::uint64_t N = s.samples;
  if (first.samples != N || second.samples != N)
    return Out::fail("the counts are not those of " + std::to_string(N) + " samples");
  // The plan is worked out again from the first counts. A second round run on partial first counts
  // would have looked in the wrong bins.
  if (!(second.plan == second_plan(first))) return Out::fail("the second counts are not of the first counts' plan");
  if (first.worst_index >= N) return Out::fail("the worst sample is not one of the run");
  // The second round counts again what the first counted: each percentile's bin whole, and
  // every finite VSWR in the panel.
  for (std::size_t slot = 0; slot < percentile_slots; ++slot) {
    const std::size_t f = slot / percentile_points.size();
    if (sum_of(second.low.data() + slot * key_bins, key_bins) != first.high[f * key_bins + second.plan.high[slot]])
      return Out::fail("the second counts are not those of the first counts' samples");
  }
  // Non-finite VSWR keys: -infinity in the top-16 bins up to 0x007F, +infinity and NaN from 0xFF80.
  const std::uint32_t* const vswr_high = first.high.data() + static_cast<std::size_t>(vswr_figure) * key_bins;
  // Takes 0x80 bins off the bottom and those from 0xFF80 off the top; what is left, 0x0080 to
  // 0xFF7F, holds the finite values.
  const std::uint64_t finite = N - sum_of(vswr_high, 0x80) - sum_of(vswr_high + 0xFF80, key_bins - 0xFF80);
  std::uint64_t in_panel = 0;
  for (const std::uint64_t b : second.panels[0]) in_panel += b;
  if (in_panel != finite) return Out::fail("the second counts are not those of the first counts' samples");
  const double mki2_limit = mki2_limit_of(n);
  ToleranceReport rep;
  rep.samples = N;
  rep.seed = s.seed;
  rep.distribution = s.distribution;
  rep.vswr_max = s.requirements.vswr_max;
  rep.two_pass = N > s.stored_limit;
  rep.passed = first.passed;
  rep.yield = static_cast<double>(rep.passed) / static_cast<double>(N);
  rep.yield_ci95 = wilson95(rep.passed, N);
  // The counts keep only the worst sample's index; its values are worked out again from the
  // settings and that index.
  rep.worst = linear_sample(n, s, first.worst_index);
  for (std::size_t f = 0; f < figure_count; ++f)
    for (std::size_t p = 0; p < percentile_points.size(); ++p) {
      const std::size_t slot = f * percentile_points.size() + p;
      // The same walk as in second_plan, now over the low halves and with the rank left inside the
      // bin.
      const std::uint32_t* const c = second.low.data() + slot * key_bins;
      std::uint64_t below = 0;
      std::uint32_t low = 0;
      while (low + 1 < key_bins && below + c[low] < second.plan.rank_in_bin[slot]) below += c[low++];
      // Joins the halves into the full key: 0xBF8A and 0xBCDE give 0xBF8ABCDE. The percentile is
      // thus a sample's own value, not a bin's edge or middle.
      rep.percentiles[f][p] = value_of_key(second.plan.high[slot] << 16 | low);
    }
  Panel vswr_panel(first.ranges[0], s.requirements.vswr_max), mki2_panel(first.ranges[1], mki2_limit);
  vswr_panel.add_counts(second.panels[0]);
  mki2_panel.add_counts(second.panels[1]);
  return finish_report(std::move(rep), vswr_panel, mki2_panel, s.requirements.vswr_max, mki2_limit);
}

// The order of the fields is the format: first_of_bytes reads them in the same order, so the two
// must change together.
std::string counts_bytes(const FirstCounts& c) {
  Writer w;
  w.put(first_tag);
  w.put(c.samples);
  w.put(c.passed);
  w.put(c.worst_index);
  w.put(c.worst_key);
  put_ranges(w, c.ranges);
  w.put_counts(c.high);
  return w.take();
}

// The plan travels with the counts, so that add and report_of_counts can still compare it after
// reading.
std::string counts_bytes(const SecondCounts& c) {
  Writer w;
  w.put(second_tag);
  w.put(c.plan.samples);
  put_ranges(w, c.plan.ranges);
  for (const std::uint32_t h : c.plan.high) w.put(h);
  for (const std::uint64_t r : c.plan.rank_in_bin) w.put(r);
  w.put(c.samples);
  for (const auto& panel : c.panels)
    for (const std::uint64_t b : panel) w.put(b);
  w.put_counts(c.low);
  return w.take();
}

// Gives nothing on a wrong tag, short input, bytes left over or totals that disagree. The reads
// sit in one condition, whose left-to-right order is the order of the bytes.
std::optional<FirstCounts> first_of_bytes(std::string_view bytes) {
  Reader r(bytes);
  FirstCounts c;
  std::uint32_t tag = 0;
  if (!r.get(tag) || tag != first_tag || !r.get(c.samples) || !r.get(c.passed) || !r.get(c.worst_index) ||
      !r.get(c.worst_key) || !get_ranges(r, c.ranges) || !r.get_counts(c.high) || !r.done())
    return std::nullopt;
  if (c.samples > max_samples || c.passed > c.samples) return std::nullopt;
  for (std::size_t f = 0; f < figure_count; ++f)
    if (sum_of(c.high.data() + f * key_bins, key_bins) != c.samples) return std::nullopt;
  return c;
}

std::optional<SecondCounts> second_of_bytes(std::string_view bytes) {
  Reader r(bytes);
  SecondCounts c;
  std::uint32_t tag = 0;
  if (!r.get(tag) || tag != second_tag || !r.get(c.plan.samples) || !get_ranges(r, c.plan.ranges)) return std::nullopt;
  for (std::uint32_t& h : c.plan.high)
    if (!r.get(h) || h >= key_bins) return std::nullopt;
  for (std::uint64_t& x : c.plan.rank_in_bin)
    if (!r.get(x)) return std::nullopt;
  if (!r.get(c.samples) || c.samples > max_samples) return std::nullopt;
  for (auto& panel : c.panels)
    for (std::uint64_t& b : panel)
      if (!r.get(b)) return std::nullopt;
  if (!r.get_counts(c.low) || !r.done()) return std::nullopt;
  for (const auto& panel : c.panels) {
    std::uint64_t in_bins = 0;
    for (const std::uint64_t b : panel) {
      // Bounding each bin before adding it keeps a huge count from wrapping the sum and slipping
      // under the next test.
      if (b > c.samples) return std::nullopt;
      in_bins += b;
    }
    if (in_bins > c.samples) return std::nullopt;
  }
  for (std::size_t slot = 0; slot < percentile_slots; ++slot)
    if (sum_of(c.low.data() + slot * key_bins, key_bins) > c.samples) return std::nullopt;
  return c;
}

}  // namespace nk::parts
