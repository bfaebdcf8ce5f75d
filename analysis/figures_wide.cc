// The phase FAZA built for processors with 256-bit vectors (this file alone is compiled for them;
// analysis/figures.cc chooses it at run time): the operations of numeric/figures_fast.h on the
// same lanes, so the same bits.
#include "numeric/figures_fast.h"

namespace nk::figure_paths {

bool phase_fast_wide(const LadderResult& r, float rh, Complex yg, float& out) {
  return phase_fast_inline(r, rh, yg, out);
}

void phases_wide(std::span<const LadderResult> rows, float rh, Complex yg, std::span<float> FAZA) {
  phases_inline(rows, rh, yg, FAZA);
}

}  // namespace nk::figure_paths
