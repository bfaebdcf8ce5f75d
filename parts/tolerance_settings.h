// The settings of a tolerance run: the part tolerances, the samples, their generator's seed and
// distribution, the requirements a passing sample meets, the jobs, and where the percentiles change
// from the stored way of counting to the two passes (parts/percentiles.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/requirements.h"

namespace nk::parts {

enum class Distribution : unsigned char { uniform, normal };
std::string_view distribution_name(Distribution d);

struct Tolerances {
  double C = 0.0, L = 0.0, Q = 0.0;  // fractions of the nominal value (0.02 for 2 %), 0 <= t < 1
};

inline constexpr std::uint64_t default_seed = 60063;
inline constexpr std::uint64_t default_samples = 10000;
inline constexpr std::uint64_t max_samples = 1000000000;
inline constexpr std::uint64_t default_stored_limit = std::uint64_t{1} << 21;
inline constexpr int max_jobs = 256;

struct ToleranceSettings {
  Tolerances tolerances;
  std::uint64_t samples = default_samples;
  std::uint64_t seed = default_seed;
  Distribution distribution = Distribution::uniform;
  Requirements requirements;  // what a sample must meet to pass
  int jobs = 1;
  std::uint64_t stored_limit = default_stored_limit;  // above it: the two-pass percentiles
};

// The checks of the settings, as a message (empty when they are good).
std::string check_settings(const ToleranceSettings& settings);

}  // namespace nk::parts
