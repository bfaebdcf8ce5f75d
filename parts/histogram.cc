#include "parts/histogram.h"

#include <utility>

namespace nk::parts {

Panel::Panel(PanelRange r, double limit) {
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
  lo_ = r.lo;
  hi_ = r.hi;
}

void Panel::take(const float* values, std::size_t n) {
  std::array<std::array<std::uint64_t, panel_bins>, 4> ways{};
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4)
    for (std::size_t w = 0; w < 4; ++w)
      if (std::isfinite(values[i + w])) ++ways[w][bin_of(values[i + w])];
  for (; i < n; ++i) take(values[i]);
  for (const auto& way : ways)
    for (std::size_t b = 0; b < counts_.size(); ++b) counts_[b] += way[b];
}

void Panel::merge(const Panel& o) {
  for (std::size_t i = 0; i < counts_.size(); ++i) counts_[i] += o.counts_[i];
}

HistogramData Panel::data(std::string title, std::string unit, double limit) const {
  HistogramData h{std::move(title), std::move(unit), {}, counts_, std::nullopt};
  for (int i = 0; i <= panel_bins; ++i) h.edges.push_back(lo_ + (hi_ - lo_) * i / panel_bins);
  if (std::isfinite(limit)) h.limit = limit;
  return h;
}

}  // namespace nk::parts
