#include "parts/sample_batch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "analysis/engine.h"
#include "analysis/figures.h"
#include "analysis/matched.h"
#include "numeric/fast_path.h"
#include "numeric/sample_fast.h"
#include "parts/circuit.h"
#include "rf/match.h"
#include "rf/verdict.h"
#include "synthesis/second_order.h"

namespace nk::parts {

static_assert(designed_parts.size() == 6);

// Where the bound does not decide (or ZO1 is not finite), input_match itself gives it.
float vswr_of(Complex ZO1, float RT) {
  const fast::Decision d = fast::vswr_fast(ZO1, RT);
  return d.decided ? d.value : static_cast<float>(input_match(ZO1, static_cast<double>(RT)).VSWR);
}

float decibels(float MKI) { return static_cast<float>(20.0 * std::log10(static_cast<double>(MKI))); }

Sample in_decibels(Sample s) {
  for (std::size_t f = 2; f < figure_count; ++f) s.figures[f] = decibels(s.figures[f]);
  return s;
}

namespace {

// The drawn values of nominal by the factors of a batch's count samples, two at a time.
NK_FAST_INLINE void drawn_values(float nominal, const std::array<double, per_batch>& f, std::size_t count,
                                 std::array<float, per_batch>& out) {
  std::size_t k = 0;
  for (; k + 2 <= count; k += 2) fast::drawn2(nominal, f.data() + k, out.data() + k);
  for (; k < count; ++k) out[k] = fast::drawn(nominal, f[k]);
}

// The factors of one slot for the samples first ... first + count - 1.
NK_FAST_INLINE void factors(const ToleranceSettings& s, double t, int slot, std::uint64_t first, std::size_t count,
                            std::array<double, per_batch>& f) {
  if (t == 0.0) {
    f.fill(1.0);
    return;
  }
  const std::uint64_t base = first_number(first, slot);
  if (s.distribution == Distribution::uniform) {
    for (std::size_t k = 0; k < per_batch; ++k) f[k] = uniform_factor(t, s.seed, base + k * numbers_per_sample);
    return;
  }
  for (std::size_t k = 0; k < count; ++k) f[k] = normal_factor(t, s.seed, base + k * numbers_per_sample);
}

// The figures of a drawn sample from its evaluations at F1, 2 F1, ..., 9 F1, MKI(NH*F1) linear;
// with `seen`, the VSWR of the input the generator sees.
void take_figures(const DataSet& d, const Requirements& requirements, bool seen, Sample& out, const LadderResult* r,
                  fast::Decision vswr) {
  constexpr float undefined = std::numeric_limits<float>::quiet_NaN();
  const LadderResult& at_W1 = r[0];
  if (at_W1.fault != nullptr)
    out.figures[0] = undefined;
  else if (seen)
    out.figures[0] = static_cast<float>(seen_VSWR(at_W1.ZO1, d.YG, static_cast<double>(d.RT)));
  else
    out.figures[0] =
        vswr.decided ? vswr.value : static_cast<float>(input_match(at_W1.ZO1, static_cast<double>(d.RT)).VSWR);
  out.figures[1] = at_W1.fault == nullptr ? efficiency(at_W1, d.RH) : undefined;
  for (std::size_t NH = 2; NH <= evaluations_per_sample; ++NH)
    out.figures[NH] = r[NH - 1].fault == nullptr ? r[NH - 1].MKI : undefined;
  SampleFigures f;
  f.KI2D = d.KI2D;
  f.MKI_F1 = at_W1.fault == nullptr ? at_W1.MKI : undefined;
  std::copy(out.figures.begin() + 2, out.figures.end(), f.MKI_n.begin());
  f.VSWR = static_cast<double>(out.figures[0]);
  f.KPD = out.figures[1];
  out.passed = figures_meet(requirements, f);
}

}  // namespace

SampleBatch::SampleBatch(const Nominal& n, const ToleranceSettings& s)
    : n_(n), s_(s), seen_(n.matched && n.data.YG.im != 0.0f) {
  for (std::size_t k = 0; k < designed_parts.size(); ++k) {
    const Part p = designed_parts[k];
    const float nominal = value_of(n.elements, p);
    if (nominal == 0.0f) continue;
    Drawn& d = parts_[count_++];
    d.slot = k;
    d.nominal = nominal;
    d.t = is_capacitor(p) ? s.tolerances.C : s.tolerances.L;
    d.value = value_member(p);
    d.inductor = !is_capacitor(p);
    if (d.inductor) {
      d.loss = loss_member(p);
      d.nominal_loss = n.elements.*d.loss;
    }
  }
  std::array<float, evaluations_per_sample> W{};
  W[0] = n.W1;
  for (std::size_t NH = 2; NH <= evaluations_per_sample; ++NH)
    W[NH - 1] = harmonic_W(n.W1, static_cast<std::int32_t>(NH));
  for (std::size_t k = 0; k < per_batch; ++k) {
    samples_[k].elements = n.elements;
    samples_[k].R0 = n.R0;
    for (std::size_t h = 0; h < evaluations_per_sample; ++h)
      cases_[k * evaluations_per_sample + h] = LadderCase{W[h], n.R0, &samples_[k].elements, n.data.RH, n.data.YG};
  }
}

void SampleBatch::run(std::uint64_t first, std::size_t count) {
  count_in_batch_ = count;
  std::array<double, per_batch> f{};
  factors(s_, s_.tolerances.Q, q_slot, first, count, f);
  // The values a loop needs in locals: the stores into the samples cannot change them.
  const float Q = n_.data.Q, F1 = n_.data.F1, R0 = n_.R0;
  std::array<float, per_batch> R0s{};
  std::array<float, per_batch> Qs{};
  drawn_values(Q, f, count, Qs);
  // R0 follows a drawn Q (two at a time); an undrawn one keeps the design's. The matched
  // method's 2 pi is not a float: its R0 in extended precision.
  std::size_t paired = 0;
  if (n_.matched) {
    for (std::size_t i = 0; i < count; ++i) R0s[i] = f[i] == 1.0 ? R0 : fast::r0_of_extended_pi(F1, Qs[i], two_pi_of(Method::matched));
    paired = count;
  }
  for (; paired + 2 <= count; paired += 2)
    if (f[paired] != 1.0 && f[paired + 1] != 1.0)
      fast::r0_of2(F1, Qs.data() + paired, R0s.data() + paired);
    else
      for (std::size_t i = paired; i < paired + 2; ++i) R0s[i] = f[i] == 1.0 ? R0 : fast::r0_of(F1, Qs[i]);
  for (; paired < count; ++paired) R0s[paired] = f[paired] == 1.0 ? R0 : fast::r0_of(F1, Qs[paired]);
  for (std::size_t k = 0; k < count; ++k) {
    Sample& smp = samples_[k];
    smp.index = first + k;
    smp.Q = Qs[k];
    smp.R0 = R0s[k];
  }
  for (std::size_t j = 0; j < count_; ++j) {
    const Drawn p = parts_[j];
    factors(s_, p.t, static_cast<int>(p.slot), first, count, f);
    std::array<float, per_batch> v{};
    drawn_values(p.nominal, f, count, v);
    for (std::size_t k = 0; k < count; ++k) samples_[k].elements.*p.value = v[k];
    if (p.inductor)
      for (std::size_t k = 0; k < count; ++k)
        samples_[k].elements.*p.loss =
            v[k] != p.nominal || R0s[k] != R0 ? loss_of_inductor(R0s[k], v[k]) : p.nominal_loss;
  }
  for (std::size_t k = 0; k < count; ++k)
    for (std::size_t h = 0; h < evaluations_per_sample; ++h)
      cases_[k * evaluations_per_sample + h].R0 = samples_[k].R0;
  const std::size_t evaluations = count * evaluations_per_sample;
  evaluate_ladders({cases_.data(), evaluations}, {results_.data(), evaluations});
  // The VSWR of the batch first, side by side (its quotients and root do not wait on each
  // other), then each sample's figures.
  std::array<fast::Decision, per_batch> vswr{};
  if (!seen_)
    for (std::size_t k = 0; k < count; ++k)
      vswr[k] = fast::vswr_fast(results_[k * evaluations_per_sample].ZO1, n_.data.RT);
  for (std::size_t k = 0; k < count; ++k)
    take_figures(n_.data, s_.requirements, seen_, samples_[k], results_.data() + k * evaluations_per_sample,
                 vswr[k]);
}

Sample linear_sample(const Nominal& n, const ToleranceSettings& s, std::uint64_t index) {
  Sample out;
  for_each_sample(n, s, index, index + 1, [&out](const Sample& x) { out = x; });
  return out;
}

Sample draw_sample(const Nominal& n, const ToleranceSettings& s, std::uint64_t index) {
  return in_decibels(linear_sample(n, s, index));
}

}  // namespace nk::parts
