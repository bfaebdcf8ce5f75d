// The draws of a tolerance run: SplitMix64 as a counter-based generator (parts/counter_rng.h);
// sample s, part slot k (C1 L2 C3 L4 C5 L6 Q = 0 ... 6) takes numbers 64s + 8k ... 64s + 8k + 7
// of the stream of the seed, so the samples and every figure are the same for any number of
// jobs.
//   uniform: factor 1 + t(2u - 1), u from number 64s + 8k.
//   normal:  the tolerance is 3 sigma, truncated there (a part outside its tolerance is not
//            shipped): Box-Muller pairs from numbers 64s + 8k + 2i, 2i + 1 (i = 0 ... 3), the
//            first of z = r cos, r sin within |z| <= 3 taken; after eight misses (about 1 in
//            10^20) the last is clamped to +-3. factor 1 + (t/3) z.
// A drawn value is store(nominal * factor); a tolerance of 0 draws nothing (factor exactly 1).
// R0 follows Q as the synthesis forms it, R0 = (F1 * 6.28318) / Q, and every loss follows its
// inductor and R0 (RLn = R0 * Ln).
#pragma once

#include <cstdint>

#include "parts/counter_rng.h"
#include "parts/tolerance_settings.h"

namespace nk::parts {

inline constexpr int q_slot = 6;
inline constexpr std::uint64_t numbers_per_sample = 64;
inline constexpr std::uint64_t numbers_per_slot = 8;

// The first number of slot `slot` of sample `sample`.
constexpr std::uint64_t first_number(std::uint64_t sample, int slot) {
  return sample * numbers_per_sample + static_cast<std::uint64_t>(slot) * numbers_per_slot;
}

// The factor of a uniform draw within +-t from number `first` of the seed's stream.
inline double uniform_factor(double t, std::uint64_t seed, std::uint64_t first) {
  return 1.0 + t * (2.0 * unit_interval(splitmix64(seed, first)) - 1.0);
}

// The factor of a normal draw (t = 3 sigma, truncated there) from numbers first ... first + 7.
double normal_factor(double t, std::uint64_t seed, std::uint64_t first);

// The drawn value of a stored quantity: nominal * factor under the numeric rule (the extended
// product rounded once to a float); and R0 = F1 2 pi / Q and RL = R0 L the same way.
float drawn_value(float nominal, double factor);
float loss_per_henry(float F1, float Q);
// RL = R0 L: the product of two floats is exact in double (and in the extended format), so its
// rounding to a float is the stored value.
inline float loss_of_inductor(float R0, float L) {
  return static_cast<float>(static_cast<double>(R0) * static_cast<double>(L));
}

}  // namespace nk::parts
