// Standard component values: the E series of preferred numbers (E6, E12, E24 with two
// significant figures, E48, E96, E192 with three), and the rounding of a designed value to
// its nearest standard value on a log scale.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace nk::parts {

enum class Series : unsigned char { none, E6, E12, E24, E48, E96, E192 };

// "none", "E6", ... "E192".
std::string_view series_name(Series series);
// The series of a name as series_name gives it; nullopt for any other text.
std::optional<Series> series_from_name(std::string_view name);

// The significant figures of the members of one decade, ascending: 10 ... 82 for E6..E24,
// 100 ... 976 for E48..E192. Empty for none.
std::span<const int> decade_figures(Series series);

// The standard values on both sides of x: lower <= x <= upper, with no member of the series
// strictly between them; lower == upper == x when x is itself a member. A member is the
// float nearest to figures * 10^k. For none, or an x that is not positive and finite, both
// are x.
struct Neighbours {
  float lower = 0.0f;
  float upper = 0.0f;
};
Neighbours neighbours(float x, Series series);

// The member of the series nearest to x by ratio (on a log scale): of the neighbours l < u,
// l where x / l < u / x, that is x x < l u, else u (on a tie as well). Both products of two
// floats are exact in double, so the comparison is exact. x itself for none or for an x
// that is not positive and finite.
float nearest(float x, Series series);

}  // namespace nk::parts
