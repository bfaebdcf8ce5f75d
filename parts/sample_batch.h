// The samples of a tolerance run. In every sample each used designed part (C1, L2, C3, L4, C5,
// L6) and Q are drawn independently around their nominal values (parts/draws.h); a loss whose
// inductor and R0 both keep their nominal values stays as designed. Each sample is evaluated
// at W1 and at NH*W1, NH = 2 ... 9.
//
// Figures of a sample: VSWR at F1 (against RT), KPD, and MKI at NH*F1 in dB (20 log10 MKI),
// each as a float. A sample passes when it meets the run's requirements by its figures
// (rf/verdict.h figures_meet): MKI(2*F1) within KI2D (as the design engine tests it), the
// suppression of each harmonic given in dB, the VSWR at F1 at most the limit and KPD in (0, 1].
// The band and the signs of the elements are the design's own (a drawn part keeps the sign of its
// nominal value).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "analysis/data_set.h"
#include "analysis/element_set.h"
#include "analysis/ladder.h"
#include "parts/draws.h"
#include "parts/tolerance_settings.h"

namespace nk::parts {

// The figures of a sample, in this order.
inline constexpr int figure_count = 10;
inline constexpr std::array<const char*, figure_count> figure_names = {
    "VSWR", "KPD", "MKI2_dB", "MKI3_dB", "MKI4_dB", "MKI5_dB", "MKI6_dB", "MKI7_dB", "MKI8_dB", "MKI9_dB"};
inline constexpr int vswr_figure = 0;
inline constexpr int mki2_figure = 2;

// The circuit the run draws around: the data set (F1, Q, RT, RH, KI2D, YG), the design's W1
// and R0, and its element set (the rounded one when standard values are used).
struct Nominal {
  DataSet data;
  float W1 = 0.0f;
  float R0 = 0.0f;
  ElementSet elements;
  // A design of the matched method: its R0 follows a drawn Q as 2 pi F1 / Q with 2 pi in
  // extended precision, and its VSWR at F1 is of the input the generator sees (ZO1 with
  // j Im(YG) across it; the generator's susceptance is part of its design).
  bool matched = false;
};

struct Sample {
  std::uint64_t index = 0;
  ElementSet elements;  // as drawn, with the losses that follow
  float Q = 0.0f, R0 = 0.0f;
  std::array<float, figure_count> figures{};
  bool passed = false;
};

// VSWR at F1 as a figure of a sample: the float of input_match(ZO1, RT).VSWR, found without
// its return loss and mostly without hypot.
float vswr_of(Complex ZO1, float RT);

// 20 log10 MKI as a float.
float decibels(float MKI);

// The sample with MKI(NH*F1), figures 2 ... 9, in dB (a batch gives them linear).
Sample in_decibels(Sample s);

inline constexpr std::size_t evaluations_per_sample = 9;  // at F1 and at 2 F1 ... 9 F1
inline constexpr std::size_t per_batch = 8;

// The samples of a run eight at a time: what every batch shares (the parts drawn, their
// nominal values and tolerances, the nine cases of each sample pointing at its element set)
// is set up once; a batch draws its values part by part over the samples, evaluates the 72
// ladders together and forms the figures. The cases point into the batch itself, so it is
// neither copied nor moved.
class SampleBatch {
 public:
  SampleBatch(const Nominal& n, const ToleranceSettings& s);
  SampleBatch(const SampleBatch&) = delete;
  SampleBatch& operator=(const SampleBatch&) = delete;

  // Draws and evaluates the samples first ... first + count - 1 (count <= 8): samples()[k] is
  // sample first + k, with MKI(NH*F1) as it is (figures 2 ... 9 linear): the percentiles are
  // taken on these and written in dB after (20 log10, then the rounding to float, keeps the
  // order, so the value of a rank is the same either way).
  void run(std::uint64_t first, std::size_t count);

  std::span<const Sample> samples() const { return {samples_.data(), count_in_batch_}; }

 private:
  struct Drawn {
    std::size_t slot = 0;  // C1 L2 C3 L4 C5 L6 = 0 ... 5
    float nominal = 0.0f;
    double t = 0.0;
    float ElementSet::*value = nullptr;
    bool inductor = false;
    float ElementSet::*loss = nullptr;
    float nominal_loss = 0.0f;
  };

  const Nominal& n_;
  const ToleranceSettings& s_;
  bool seen_;  // the VSWR of the input the generator sees (Nominal::matched, with Im(YG))
  std::array<Drawn, 6> parts_{};
  std::size_t count_ = 0;
  std::size_t count_in_batch_ = 0;
  std::array<Sample, per_batch> samples_{};
  std::array<LadderCase, per_batch * evaluations_per_sample> cases_{};
  std::array<LadderResult, per_batch * evaluations_per_sample> results_{};
};

// fn(batch) for the samples begin ... end - 1 in order, eight at a time, figures linear.
template <typename Fn>
void for_each_batch(const Nominal& n, const ToleranceSettings& s, std::uint64_t begin, std::uint64_t end, Fn&& fn) {
  SampleBatch batch(n, s);
  for (std::uint64_t first = begin; first < end; first += per_batch) {
    batch.run(first, static_cast<std::size_t>(std::min<std::uint64_t>(per_batch, end - first)));
    fn(batch.samples());
  }
}

// fn(sample) for the samples begin ... end - 1 in order, figures linear.
template <typename Fn>
void for_each_sample(const Nominal& n, const ToleranceSettings& s, std::uint64_t begin, std::uint64_t end, Fn&& fn) {
  for_each_batch(n, s, begin, end, [&fn](std::span<const Sample> batch) {
    for (const Sample& smp : batch) fn(smp);
  });
}

// Sample `index`, figures linear; draw_sample: with MKI in dB.
Sample linear_sample(const Nominal& n, const ToleranceSettings& s, std::uint64_t index);
Sample draw_sample(const Nominal& n, const ToleranceSettings& s, std::uint64_t index);

}  // namespace nk::parts
