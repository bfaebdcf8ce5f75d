// The ladder evaluation in lanes, built for processors with 256-bit vectors (this file alone is
// compiled with them; analysis/ladder.cc chooses it at run time). The same operations on the same
// lanes as the portable build, so the same bits: the instruction set adds no fused operations
// (contraction is off) and its conversions round as the baseline's do.
#include "analysis/ladder_lanes.h"

namespace nk::ladder_paths {

void evaluate_blocks_wide(const LadderCase* cases, std::size_t count, LadderResult* out) {
  for (std::size_t i = 0; i < count; i += 4) lane_path::evaluate_block<lane_path::lane_count>(cases + i, out + i);
}

}  // namespace nk::ladder_paths
