#include "parts/draws.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "numeric/sample_fast.h"

namespace nk::parts {

double normal_factor(double t, std::uint64_t seed, std::uint64_t first) {
  double z = 0.0;
  for (std::uint64_t pair = 0; pair < numbers_per_slot / 2; ++pair) {
    // u1 in (0, 1], so the logarithm is finite.
    const double u1 = unit_interval(splitmix64(seed, first + 2 * pair)) + 0x1.0p-53;
    const double u2 = unit_interval(splitmix64(seed, first + 2 * pair + 1));
    const double r = std::sqrt(-2.0 * std::log(u1));
    const double angle = 2.0 * std::numbers::pi * u2;
    z = r * std::cos(angle);
    if (std::abs(z) <= 3.0) return 1.0 + (t / 3.0) * z;
    z = r * std::sin(angle);
    if (std::abs(z) <= 3.0) return 1.0 + (t / 3.0) * z;
  }
  return 1.0 + (t / 3.0) * std::clamp(z, -3.0, 3.0);
}

float drawn_value(float nominal, double factor) { return fast::drawn(nominal, factor); }

float loss_per_henry(float F1, float Q) { return fast::r0_of(F1, Q); }

std::string_view distribution_name(Distribution d) { return d == Distribution::normal ? "normal" : "uniform"; }

}  // namespace nk::parts
