// The verdict of a design against its requirements (analysis/requirements.h): whether it meets
// them, and every criterion with its figure, its limit and its margin (positive: met with room,
// negative: missed by that much).
//
// The figures come from the design's own evaluations: MKI and KI at F1 and at n*F1 from the
// outcome (the analysis and its table rows 2*F1 ... 9*F1), the VSWR at F1 from ZO1 at W1 against
// RT (rf/match.h), in the matched method of the input the generator sees (ZO1 with j Im(YG)
// across it, analysis/matched.h: the method absorbs the generator's susceptance). The band's
// VSWR is the ladder's input in double (rf/network.h) at w = 2 pi f, with the matched method
// with the generator's susceptance across it, on band_points frequencies spread evenly over the
// band, ends included; around the greatest of them, golden-section search between its two
// neighbours finds the peak (band_refinements steps, the interval shrinking to 1e-8 of the
// spacing).
#pragma once

#include <array>
#include <vector>

#include "analysis/design.h"
#include "analysis/engine.h"  // meets_KI2D
#include "analysis/requirements.h"

namespace nk {

inline constexpr int band_points = 201;
inline constexpr int band_refinements = 40;  // golden-section steps around the greatest sample

struct Criterion {
  enum class Kind : unsigned char {
    ki2d,      // value MKI(2*F1), limit KI2D, margin 20 log10(KI2D / MKI) dB
    harmonic,  // value the suppression of harmonic n in dB, limit the least one, margin value - limit
    match,     // value the VSWR at F1, limit vswr_max, margin limit - value
    band,      // value the greatest VSWR over the band (at frequency F), limit vswr_max, margin limit - value
    elements,  // value the least designed element's value, limit 0; `failing` names those not above 0
    kpd,       // value KPD, limit 1 (above 0 and at most 1); margin min(KPD, 1 - KPD)
  };
  Kind kind = Kind::match;
  bool met = false;
  int n = 0;         // harmonic: its number
  double value = 0;  // the figure (NaN when not defined: then not met)
  double limit = 0;
  double margin = 0;
  double F = 0;                      // band: the frequency of the greatest VSWR, Hz
  double low = 0, high = 0;          // band: its ends, Hz
  std::vector<const char*> failing;  // elements: the names of those not above 0
};

struct Verdict {
  // True when the design was made (accepted by the engine) and meets every criterion.
  bool meets = false;
  bool designed = false;  // the engine gave a design to judge; false: no criteria
  std::vector<Criterion> criteria;
};

// The names of a criterion for the reports: "KI2D", "harmonic", "match", "band", "elements",
// "KPD".
const char* criterion_name(Criterion::Kind kind);

// The designed elements of a design of `variant` (0: the second order): C1 and L2; then
// C3 (variant 1), L4 (2), C5 (3), L6 (4). Their values as stored, with their names.
struct DesignedElement {
  const char* name;
  float value;
};
std::vector<DesignedElement> designed_elements(const ElementSet& e, int variant);

// The verdict of the design `d` against `r`.
Verdict judge(const Design& d, const Requirements& r);

// The suppression of harmonic n at the load, dB: 20 log10(MKI_F1 / MKI_n) - r.source_of(n), from
// |KI| at F1 and at n*F1; NaN when MKI_F1 is not above 0 or either is not finite.
double suppression_dB(const Requirements& r, int n, double MKI_F1, double MKI_n);

// The criteria that a circuit known by its figures alone can be judged by (a Monte Carlo sample):
// KI2D, the harmonics in dB, the match at F1 and KPD. MKI_n[i] is MKI at (i + 2)*F1.
struct SampleFigures {
  float KI2D = 0;
  float MKI_F1 = 0;
  std::array<float, harmonic_count> MKI_n{};
  double VSWR = 0;
  float KPD = 0;
};
bool figures_meet(const Requirements& r, const SampleFigures& f);

}  // namespace nk
