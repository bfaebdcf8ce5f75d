// The histogram panels of a tolerance run (VSWR at F1 and MKI(2*F1) in dB): the range of the
// values, forty equal bins over it and the count of each, and the data a picture takes.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace nk::parts {

// The data of one histogram panel: bin edges (counts.size() + 1 of them, ascending), the
// count of each bin and the limit to mark, if any.
struct HistogramData {
  std::string title;
  std::string unit;
  std::vector<double> edges;
  std::vector<std::uint64_t> counts;
  std::optional<double> limit;
};

inline constexpr int panel_bins = 40;

// The range of a panel's finite values; ranges of any parts of the values merge into the range
// of all.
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
  bool operator==(const PanelRange&) const = default;
};

// The bins of a panel: the range of the finite values, widened to take the limit when it lies
// within one span of them; a single value gets a range of +-0.5 % (at least +-1e-6) about it.
// Counts of any parts of the values, in panels of one range, merge into the counts of all.
class Panel {
 public:
  Panel() = default;
  Panel(PanelRange r, double limit);

  // The bin of a finite x: floor(at) clamped to the bins. The conversion truncates, which
  // clamps to the same bin: it is floor for at >= 0, and gives at most 0 for any at < 0 (at is
  // within the int range: x lies in [lo, hi] but for the ends' own rounding).
  std::size_t bin_of(float x) const {
    const double at = (static_cast<double>(x) - lo_) / (hi_ - lo_) * panel_bins;
    return static_cast<std::size_t>(std::clamp(static_cast<int>(at), 0, panel_bins - 1));
  }
  void take(float x) {
    if (std::isfinite(x)) ++counts_[bin_of(x)];
  }
  // values[0 ... n - 1], counted four ways apart (neighbours in one bin do not wait on each
  // other's count).
  void take(const float* values, std::size_t n);
  void merge(const Panel& o);
  // The count of each bin, and counts of other values in the same bins added.
  const std::vector<std::uint64_t>& counts() const { return counts_; }
  void add_counts(const std::array<std::uint64_t, panel_bins>& more) {
    for (std::size_t i = 0; i < counts_.size(); ++i) counts_[i] += more[i];
  }
  HistogramData data(std::string title, std::string unit, double limit) const;

 private:
  double lo_ = 0.0, hi_ = 1.0;
  std::vector<std::uint64_t> counts_ = std::vector<std::uint64_t>(panel_bins, 0);
};

}  // namespace nk::parts
