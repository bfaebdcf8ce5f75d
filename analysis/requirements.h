// What a design must achieve to be built as it stands: its requirements, one value that the
// verdict (rf/verdict.h), the tolerance run (parts/tolerance.h) and the design methods take.
//
// - harmonics: the current transfer MKI at 2*F1 at most KI2D (the data set's quantity), and/or
//   the suppression at the load of harmonic n = 2 ... 9 at least a number of dB below the
//   fundamental: 20 log10(|KI(F1)| / |KI(n F1)|) - S(n), where S(n) is the generator's own
//   harmonic current at n*F1 relative to its fundamental in dB (0 dB when not given, i.e. the
//   filter's own suppression). With S given, the figure is the level of harmonic n at the load
//   in dB below the carrier, the terms emission limits are written in.
// - match: the VSWR at F1 of the input (ZO1, without YG; with the matched method, with the
//   susceptance of YG across it) against RT at most vswr_max.
// - band (optional): the same VSWR limit held at every frequency of [low, high].
// - sanity: every designed element above 0, and KPD in (0, 1].
#pragma once

#include <array>
#include <cstddef>
#include <optional>

namespace nk {

inline constexpr int first_harmonic = 2;
inline constexpr int last_harmonic = 9;
inline constexpr int harmonic_count = last_harmonic - first_harmonic + 1;

// The default VSWR limit: 1.5, a return loss of 14 dB, 4 % of the power reflected. It is the
// mismatch a generator rated for its nominal load is commonly built to deliver full power into,
// and it leaves room for the spread of real parts around a design that presents RT.
inline constexpr double default_vswr_max = 1.5;

// A frequency band, Hz, low <= high.
struct Band {
  double low = 0.0, high = 0.0;
};

struct Requirements {
  // MKI(2*F1) at most the data set's KI2D: the check of the design engine, on unless turned off
  // (a design judged by its suppression in dB only).
  bool ki2d = true;
  // The least suppression of harmonic n at the load in dB, at [n - first_harmonic]; none: no
  // limit on that harmonic.
  std::array<std::optional<double>, harmonic_count> suppression_dB{};
  // The generator's own harmonic current at n*F1 relative to its fundamental, dB (usually
  // negative), at [n - first_harmonic]; 0: not given.
  std::array<double, harmonic_count> source_dB{};
  // The VSWR at F1 against RT at most this.
  double vswr_max = default_vswr_max;
  // The VSWR limit held over this band as well.
  std::optional<Band> band;

  std::optional<double> suppression_of(int n) const {
    return suppression_dB[static_cast<std::size_t>(n - first_harmonic)];
  }
  double source_of(int n) const { return source_dB[static_cast<std::size_t>(n - first_harmonic)]; }
};

// A well-known emission limit as a suppression for every harmonic: the spurious emissions of an
// amateur station's transmitter, US 47 CFR 97.307(d) and (e), at least 43 dB below the mean power
// of the fundamental for F1 below 30 MHz and 60 dB from 30 to 225 MHz (a transmitter of more than
// 25 W); none above 225 MHz. A ratio of powers into the one load RH is the ratio of the load
// currents squared, so it is a limit on the figure of `suppression_dB` as it stands.
inline std::optional<double> part97_suppression_dB(double F1) {
  if (F1 < 30e6) return 43.0;
  if (F1 <= 225e6) return 60.0;
  return std::nullopt;
}

}  // namespace nk
