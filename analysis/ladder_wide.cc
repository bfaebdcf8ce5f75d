// The ladder evaluation in lanes, built for processors with 256-bit vectors (this file alone is
// compiled with them; analysis/ladder.cc chooses it at run time). The same operations on the same
// lanes as the portable build, so the same bits: the instruction set adds no fused operations
// (contraction is off) and its conversions round as the baseline's do.
#include "analysis/ladder_lanes.h"

namespace nk::ladder_paths {

void evaluate_blocks_wide(const LadderCase* cases, std::size_t count, LadderResult* out) {
  lane_path::evaluate_blocks(cases, count, out);
}

}  // namespace nk::ladder_paths
