#include "parts/tolerance.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "jobs/pool.h"
#include "parts/table_memory.h"

namespace nk::parts {
namespace {

// The rows of a figure table, each at its first sample (a row may be absent where noted).
using Rows = std::array<float*, figure_table_rows>;
using ConstRows = std::array<const float*, figure_table_rows>;
constexpr std::size_t mki2_dB_row = figure_count, passed_row = figure_count + 1;

FigureRows figure_rows(const ConstRows& table) {
  FigureRows rows{};
  for (std::size_t f = 0; f < figure_count; ++f) rows[f] = table[f];
  return rows;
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

// The samples [0, samples) in blocks on the pool's first `threads` threads: with a CSV, blocks
// handed out in order and their text written in order (two blocks a thread in flight); without,
// each thread taking the next free block (what a thread gathers does not depend on which blocks
// it took: counts, the worst by a total order, figures stored at their index). work(thread,
// begin, end, text) appends the block's CSV lines to text (nullptr without a CSV). False when the
// CSV could not take the text.
constexpr std::uint64_t ordered_block = 4096;
using BlockWork = std::function<void(int thread, std::uint64_t begin, std::uint64_t end, std::string* text)>;
bool run_blocks(jobs::Pool& pool, int threads, std::uint64_t samples, const TextSink* csv, const BlockWork& work) {
  if (csv == nullptr) {
    constexpr std::uint64_t block = 2048;
    std::atomic<std::uint64_t> next{0};
    pool.each([&](int t) {
      if (t >= threads) return;
      for (std::uint64_t b; (b = next.fetch_add(block)) < samples;) work(t, b, std::min(samples, b + block), nullptr);
    });
    return true;
  }
  class InOrder : public jobs::InOrder {
   public:
    InOrder(std::uint64_t samples, std::size_t slots, const TextSink& csv, const BlockWork& work)
        : samples_(samples), csv_(csv), work_(work), slots_(slots) {}
    bool claim(std::int64_t item, std::size_t slot) override {
      const std::uint64_t begin = static_cast<std::uint64_t>(item) * ordered_block;
      if (begin >= samples_) return false;
      slots_[slot].begin = begin;
      return true;
    }
    void work(std::size_t slot, int thread) override {
      Slot& s = slots_[slot];
      s.text.clear();
      work_(thread, s.begin, std::min(samples_, s.begin + ordered_block), &s.text);
    }
    bool finish(std::size_t slot) override { return slots_[slot].text.empty() || csv_(slots_[slot].text); }

   private:
    struct Slot {
      std::uint64_t begin = 0;
      std::string text;
    };
    std::uint64_t samples_;
    const TextSink& csv_;
    const BlockWork& work_;
    std::vector<Slot> slots_;
  };
  const auto slots = static_cast<std::size_t>(pool.threads()) * 2;
  InOrder blocks(samples, slots, *csv, work);
  return pool.in_order(blocks, slots);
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
    if (samples == 0 || worse_sample(key, index, worst_key, worst_index)) worst_key = key, worst_index = index;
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

ToleranceReport report_head(const ToleranceSettings& s, const jobs::Pool& pool) {
  ToleranceReport rep;
  rep.samples = s.samples;
  rep.seed = s.seed;
  rep.distribution = s.distribution;
  rep.vswr_max = s.requirements.vswr_max;
  rep.threads_asked = pool.asked();
  rep.threads = pool.threads();
  return rep;
}

// The report from the figure table of every sample (rows of stride settings.samples) and their
// summary.
Outcome<ToleranceReport> report_of_table(const Nominal& n, const ToleranceSettings& s, const ConstRows& figures,
                                         const Summary& all, jobs::Pool& pool) {
  const std::uint64_t N = s.samples;
  const double mki2_limit = 20.0 * std::log10(static_cast<double>(n.data.KI2D));
  const float* const vswr = figures[vswr_figure];
  const float* const mki2_dB = figures[mki2_dB_row];

  ToleranceReport rep = report_head(s, pool);
  rep.passed = all.passed;
  rep.yield = static_cast<double>(rep.passed) / static_cast<double>(N);
  rep.yield_ci95 = wilson95(rep.passed, N);
  rep.worst = linear_sample(n, s, all.worst_index);
  Panel vswr_panel(all.ranges[0], s.requirements.vswr_max), mki2_panel(all.ranges[1], mki2_limit);

  // The panels, each share's counts apart, then added up, beside the first count of the
  // percentiles.
  std::vector<std::array<Panel, 2>> panels(static_cast<std::size_t>(pool.threads()), {vswr_panel, mki2_panel});
  const auto take_panels = [&](int t, std::size_t begin, std::size_t end) {
    std::array<Panel, 2>& p = panels[static_cast<std::size_t>(t)];
    p[0].take(vswr + begin, end - begin);
    p[1].take(mki2_dB + begin, end - begin);
  };
  const auto counted = count_in_memory(figure_rows(figures), static_cast<std::size_t>(N),
                                       KeyRange{all.least, all.greatest}, pool, take_panels);
  while (counted->next_pass()) {
  }
  const PercentileKeys keys = counted->keys();
  for (const std::array<Panel, 2>& p : panels) {
    vswr_panel.merge(p[0]);
    mki2_panel.merge(p[1]);
  }
  for (std::size_t f = 0; f < figure_count; ++f)
    for (std::size_t p = 0; p < percentile_points.size(); ++p) rep.percentiles[f][p] = value_of_key(keys[f][p]);
  return finish_report(std::move(rep), vswr_panel, mki2_panel, s.requirements.vswr_max, mki2_limit);
}

// What one thread gathers over its samples in the first of two passes.
struct PassState {
  std::uint64_t passed = 0;
  bool have_worst = false;
  std::uint32_t worst_key = 0;
  Sample worst;
  std::array<PanelRange, 2> ranges{};
  std::array<Panel, 2> panels{};
};

// The figures of a batch as rows.
struct BatchRows {
  std::array<std::array<float, per_batch>, figure_count> values{};
  FigureRows rows{};
  BatchRows() {
    for (std::size_t f = 0; f < figure_count; ++f) rows[f] = values[f].data();
  }
  void take(std::span<const Sample> batch) {
    for (std::size_t f = 0; f < figure_count; ++f)
      for (std::size_t k = 0; k < batch.size(); ++k) values[f][k] = batch[k].figures[f];
  }
};

// Above the stored limit: two passes over the same samples (the generator repeats them).
Outcome<ToleranceReport> run_two_passes(const Nominal& n, const ToleranceSettings& s, const TextSink* csv,
                                        jobs::Pool& pool) {
  const std::uint64_t N = s.samples;
  const double mki2_limit = 20.0 * std::log10(static_cast<double>(n.data.KI2D));
  const auto counted = count_in_two_passes(N, pool.threads());

  // Pass 1: the yield, the worst sample, the ranges of the panels, the first count of the
  // percentiles; the CSV.
  counted->next_pass();
  std::vector<PassState> state(static_cast<std::size_t>(counted->jobs()));
  const bool written = run_blocks(
      pool, counted->jobs(), N, csv, [&](int j, std::uint64_t begin, std::uint64_t end, std::string* text) {
        PassState& js = state[static_cast<std::size_t>(j)];
        BatchRows rows;
        for_each_batch(n, s, begin, end, [&](std::span<const Sample> batch) {
          for (const Sample& smp : batch) {
            js.passed += smp.passed ? 1 : 0;
            const std::uint32_t vkey = key_of(smp.figures[vswr_figure]);
            if (!js.have_worst || worse_sample(vkey, smp.index, js.worst_key, js.worst.index)) {
              js.have_worst = true;
              js.worst_key = vkey;
              js.worst = smp;
            }
            js.ranges[0].take(smp.figures[vswr_figure]);
            js.ranges[1].take(decibels(smp.figures[mki2_figure]));
            if (text != nullptr) append_csv_row(*text, in_decibels(smp));
          }
          rows.take(batch);
          counted->take(j, rows.rows, batch.size());
        });
      });
  if (!written) return Outcome<ToleranceReport>::fail("the per-sample CSV could not be written");

  ToleranceReport rep = report_head(s, pool);
  rep.two_pass = true;
  std::array<PanelRange, 2> ranges{};
  bool have_worst = false;
  std::uint32_t worst_key = 0;
  for (const PassState& js : state) {
    rep.passed += js.passed;
    ranges[0].merge(js.ranges[0]);
    ranges[1].merge(js.ranges[1]);
    if (js.have_worst && (!have_worst || worse_sample(js.worst_key, js.worst.index, worst_key, rep.worst.index))) {
      have_worst = true;
      worst_key = js.worst_key;
      rep.worst = js.worst;
    }
  }
  rep.yield = static_cast<double>(rep.passed) / static_cast<double>(N);
  rep.yield_ci95 = wilson95(rep.passed, N);
  Panel vswr_panel(ranges[0], s.requirements.vswr_max), mki2_panel(ranges[1], mki2_limit);

  // Pass 2: the same samples again; the second count of the percentiles, and the panels.
  counted->next_pass();
  state.assign(static_cast<std::size_t>(counted->jobs()), PassState{});
  for (PassState& js : state) js.panels = {vswr_panel, mki2_panel};
  run_blocks(pool, counted->jobs(), N, nullptr, [&](int j, std::uint64_t begin, std::uint64_t end, std::string*) {
    PassState& js = state[static_cast<std::size_t>(j)];
    BatchRows rows;
    for_each_batch(n, s, begin, end, [&](std::span<const Sample> batch) {
      for (const Sample& smp : batch) {
        js.panels[0].take(smp.figures[vswr_figure]);
        js.panels[1].take(decibels(smp.figures[mki2_figure]));
      }
      rows.take(batch);
      counted->take(j, rows.rows, batch.size());
    });
  });
  counted->next_pass();
  const PercentileKeys keys = counted->keys();
  for (std::size_t f = 0; f < figure_count; ++f)
    for (std::size_t p = 0; p < percentile_points.size(); ++p) rep.percentiles[f][p] = value_of_key(keys[f][p]);
  for (const PassState& js : state) {
    vswr_panel.merge(js.panels[0]);
    mki2_panel.merge(js.panels[1]);
  }
  return finish_report(std::move(rep), vswr_panel, mki2_panel, s.requirements.vswr_max, mki2_limit);
}

int jobs_of(const ToleranceSettings& s) {
  return static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(s.jobs), s.samples));
}

}  // namespace

Outcome<ToleranceReport> finish_report(ToleranceReport rep, const Panel& vswr_panel, const Panel& mki2_panel,
                                  double vswr_max, double mki2_limit) {
  rep.worst = in_decibels(rep.worst);
  for (std::size_t f = 2; f < figure_count; ++f)
    for (float& x : rep.percentiles[f]) x = decibels(x);
  rep.vswr_histogram = vswr_panel.data("VSWR at F1", "", vswr_max);
  rep.mki2_histogram = mki2_panel.data("MKI(2*F1)", "dB", mki2_limit);
  return Outcome<ToleranceReport>::ok(std::move(rep));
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
  jobs::Pool pool(jobs_of(s));
  const int shares = pool.threads();
  const auto count = static_cast<std::size_t>(N);  // no more than the figures' size
  ConstRows rows{};
  for (std::size_t r = 0; r < figure_table_rows; ++r) rows[r] = figures.data() + r * count;
  // Each thread sums up a share of the samples.
  std::vector<Summary> sums(static_cast<std::size_t>(shares));
  pool.each([&](int t) {
    const std::size_t begin = jobs::share_begin(count, shares, t), end = jobs::share_begin(count, shares, t + 1);
    if (begin < end) sums[static_cast<std::size_t>(t)] = summary_of_rows(rows, begin, end);
  });
  Summary all;
  for (const Summary& sum : sums) all.merge(sum);
  return report_of_table(n, s, rows, all, pool);
}

Outcome<ToleranceReport> run_tolerance(const Nominal& n, const ToleranceSettings& s, const TextSink* csv) {
  if (std::string message = check_settings(s); !message.empty()) return Outcome<ToleranceReport>::fail(message);
  const std::uint64_t N = s.samples;
  if (csv != nullptr && !(*csv)(csv_head()))
    return Outcome<ToleranceReport>::fail("the per-sample CSV could not be written");
  jobs::Pool pool(jobs_of(s));
  if (N > s.stored_limit) return run_two_passes(n, s, csv, pool);

  // Every sample's figures in a table (each element written once, by the thread of its sample),
  // then the report from them: what the figures of ranges computed elsewhere give. The rows of
  // the figures and of MKI(2 F1) in dB in one block (passing is in the summaries), each row on a
  // cache line of its own, in huge pages where there are: at 10^6 samples 21 page faults in
  // place of some 11,000, and one quick return of it all at the end.
  const int threads = pool.threads();
  const auto count = static_cast<std::size_t>(N);
  const std::size_t stride = (count + 15) / 16 * 16;
  FloatBlock storage(stride * (mki2_dB_row + 1));
  Rows rows{};
  ConstRows table{};
  for (std::size_t f = 0; f <= mki2_dB_row; ++f) table[f] = rows[f] = storage.data() + f * stride;
  if (threads > 1 && storage.mapped())
    pool.each([&](int t) { storage.touch(static_cast<std::size_t>(t), static_cast<std::size_t>(threads)); });
  std::vector<Summary> sums(static_cast<std::size_t>(threads));
  const bool written =
      run_blocks(pool, threads, N, csv, [&](int t, std::uint64_t begin, std::uint64_t end, std::string* text) {
        Rows at{};
        for (std::size_t f = 0; f <= mki2_dB_row; ++f) at[f] = rows[f] + begin;
        evaluate_range(n, s, begin, end, at, text, &sums[static_cast<std::size_t>(t)]);
      });
  if (!written) return Outcome<ToleranceReport>::fail("the per-sample CSV could not be written");
  // The report from the table and the threads' summaries: what tolerance_report gives from the
  // table alone.
  Summary all;
  for (const Summary& sum : sums) all.merge(sum);
  return report_of_table(n, s, table, all, pool);
}

}  // namespace nk::parts
