#include "parts/series.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "numeric/rule.h"

namespace nk::parts {
namespace {

// IEC 60063. The two-figure series keep their historical members (2.7 3.0 3.3 3.6 3.9 4.3
// 4.7 5.1 5.6 6.2 6.8 8.2 9.1 in E24), which differ from the rounded geometric series; E192
// has 9.20 where the rounded series gives 9.19. E12 is every other member of E24, E6 every
// other of E12; E96 is every other member of E192, E48 every other of E96.
constexpr std::array<int, 24> e24 = {10, 11, 12, 13, 15, 16, 18, 20, 22, 24, 27, 30,
                                     33, 36, 39, 43, 47, 51, 56, 62, 68, 75, 82, 91};
constexpr std::array<int, 192> e192 = {
    100, 101, 102, 104, 105, 106, 107, 109, 110, 111, 113, 114, 115, 117, 118, 120, 121, 123, 124, 126, 127, 129,
    130, 132, 133, 135, 137, 138, 140, 142, 143, 145, 147, 149, 150, 152, 154, 156, 158, 160, 162, 164, 165, 167,
    169, 172, 174, 176, 178, 180, 182, 184, 187, 189, 191, 193, 196, 198, 200, 203, 205, 208, 210, 213, 215, 218,
    221, 223, 226, 229, 232, 234, 237, 240, 243, 246, 249, 252, 255, 258, 261, 264, 267, 271, 274, 277, 280, 284,
    287, 291, 294, 298, 301, 305, 309, 312, 316, 320, 324, 328, 332, 336, 340, 344, 348, 352, 357, 361, 365, 370,
    374, 379, 383, 388, 392, 397, 402, 407, 412, 417, 422, 427, 432, 437, 442, 448, 453, 459, 464, 470, 475, 481,
    487, 493, 499, 505, 511, 517, 523, 530, 536, 542, 549, 556, 562, 569, 576, 583, 590, 597, 604, 612, 619, 626,
    634, 642, 649, 657, 665, 673, 681, 690, 698, 706, 715, 723, 732, 741, 750, 759, 768, 777, 787, 796, 806, 816,
    825, 835, 845, 856, 866, 876, 887, 898, 909, 920, 931, 942, 953, 965, 976, 988};

template <std::size_t N, std::size_t Step>
constexpr std::array<int, N / Step> every(const std::array<int, N>& all) {
  std::array<int, N / Step> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = all[i * Step];
  return out;
}

constexpr auto e12 = every<24, 2>(e24);
constexpr auto e6 = every<24, 4>(e24);
constexpr auto e96 = every<192, 2>(e192);
constexpr auto e48 = every<192, 4>(e192);

// The members of a series by a running index: member i is figures[i mod n] * 10^(i div n),
// so member 0 is 10 (two figures) or 100 (three figures).
class Members {
 public:
  explicit Members(std::span<const int> figures) : figures_(figures) {}

  float at(std::int64_t i) const {
    const auto n = static_cast<std::int64_t>(figures_.size());
    std::int64_t decade = i / n, k = i % n;
    if (k < 0) k += n, decade -= 1;
    // Powers of ten are exact in extended precision up to 10^27; one rounding to float.
    const ext figures = figures_[static_cast<std::size_t>(k)];
    const ext scale = std::pow(ext{10}, static_cast<ext>(decade < 0 ? -decade : decade));
    return store(decade < 0 ? figures / scale : figures * scale).value();
  }

  // The index of the largest member <= x, for a positive finite x.
  std::int64_t floor_index(float x) const {
    const auto n = static_cast<std::int64_t>(figures_.size());
    const ext first = figures_[0];  // 10 or 100
    std::int64_t i = static_cast<std::int64_t>(std::floor(std::log10(static_cast<ext>(x) / first) * n));
    while (at(i) > x) --i;
    while (at(i + 1) <= x) ++i;
    return i;
  }

 private:
  std::span<const int> figures_;
};

}  // namespace

std::string_view series_name(Series series) {
  switch (series) {
    case Series::none:
      return "none";
    case Series::E6:
      return "E6";
    case Series::E12:
      return "E12";
    case Series::E24:
      return "E24";
    case Series::E48:
      return "E48";
    case Series::E96:
      return "E96";
    case Series::E192:
      return "E192";
  }
  return "none";
}

std::optional<Series> series_from_name(std::string_view name) {
  for (Series s : {Series::none, Series::E6, Series::E12, Series::E24, Series::E48, Series::E96, Series::E192})
    if (name == series_name(s)) return s;
  return std::nullopt;
}

std::span<const int> decade_figures(Series series) {
  switch (series) {
    case Series::none:
      return {};
    case Series::E6:
      return e6;
    case Series::E12:
      return e12;
    case Series::E24:
      return e24;
    case Series::E48:
      return e48;
    case Series::E96:
      return e96;
    case Series::E192:
      return e192;
  }
  return {};
}

Neighbours neighbours(float x, Series series) {
  const std::span<const int> figures = decade_figures(series);
  if (figures.empty() || !(x > 0.0f) || !std::isfinite(x)) return {x, x};
  const Members members(figures);
  const std::int64_t i = members.floor_index(x);
  const float lower = members.at(i);
  return {lower, lower == x ? x : members.at(i + 1)};
}

float nearest(float x, Series series) {
  const Neighbours n = neighbours(x, series);
  if (n.lower == n.upper) return n.lower;
  const auto X = static_cast<double>(x);
  return X * X < static_cast<double>(n.lower) * static_cast<double>(n.upper) ? n.lower : n.upper;
}

}  // namespace nk::parts
