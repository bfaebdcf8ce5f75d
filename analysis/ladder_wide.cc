// The ladder evaluation in lanes, built for processors with 256-bit vectors and fused
// multiply-add (this file alone is compiled with them; analysis/ladder.cc chooses it at run
// time). The same expressions on the same lanes as the portable build, where products and sums
// of numeric/fast_lanes.h are fused (mul_add: one rounding in place of two, inside the same
// bound; contraction stays off, so nothing else is). The double values may then differ from the
// portable build's in their last bits, the stored values never: a lane either decides the
// extended path's floats or takes the extended path.
#include "numeric/ladder_lanes.h"

namespace nk::ladder_paths {

void evaluate_blocks_wide(const LadderCase* cases, std::size_t count, LadderResult* out) {
  lane_path::evaluate_cases(cases, count, out);
}

}  // namespace nk::ladder_paths
