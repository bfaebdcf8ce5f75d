// Evaluation of the ladder at one angular frequency. Pure: it reads its arguments only.
#pragma once

#include <span>

#include "analysis/element_set.h"
#include "numeric/rule.h"

namespace nk {

struct LadderResult {
  Complex Y1, Y3, Y5;  // admittances of shunt branches 1, 3, 5
  Complex Z2, Z4, Z6;  // impedances of series arms 2, 4, 6
  Complex ZA5, ZA3;    // impedances at nodes 5 and 3 towards the load
  Complex ZO1;         // input impedance
  Complex KI;          // current transfer coefficient
  float MKI = 0.0f;    // |KI|
  // The first non-finite result in the order Y1, Y3, Y5, Z2, Z4, Z6, ZA5, ZA3, ZO1, KI,
  // MKI, or nullptr.
  const char* fault = nullptr;
};

// Evaluates the ladder at W (rad/s) with the loss resistance per henry R0, the load RH and
// the generator admittance YG.
LadderResult evaluate_ladder(float W, float R0, const ElementSet& elements, float RH, Complex YG);

// One evaluation of a batch: the ladder `*elements` at W (rad/s) with R0, RH and YG.
struct LadderCase {
  float W = 0.0f;
  float R0 = 0.0f;
  const ElementSet* elements = nullptr;
  float RH = 0.0f;
  Complex YG;
};

// Many evaluations at once: out[i] is evaluate_ladder of cases[i], for i below the smaller of the
// two sizes. The evaluations run side by side in vector lanes, which is several times faster
// than one call after another.
void evaluate_ladders(std::span<const LadderCase> cases, std::span<LadderResult> out);

// The ladder at every W of `W`: out[i] is evaluate_ladder(W[i], R0, elements, RH, YG).
void evaluate_ladder(std::span<const float> W, float R0, const ElementSet& elements, float RH, Complex YG,
                     std::span<LadderResult> out);

}  // namespace nk

namespace nk::ladder_paths {

// The two computations behind evaluate_ladder. The extended one is the definition (the numeric
// rule). The fast one computes in double with an error bound and returns true when the bound
// proves every stored value equal to the extended one's (numeric/fast_path.h); otherwise
// `out` is not to be used and evaluate_ladder runs the extended one.
LadderResult evaluate_extended(float W, float R0, const ElementSet& elements, float RH, Complex YG);
bool evaluate_fast(float W, float R0, const ElementSet& elements, float RH, Complex YG, LadderResult& out);

// evaluate_ladders with the lanes of the portable build only (no instruction set chosen at run
// time): the same results, for the tests of that choice.
void evaluate_ladders_portable(std::span<const LadderCase> cases, std::span<LadderResult> out);

}  // namespace nk::ladder_paths
