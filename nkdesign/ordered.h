// Work on many points with several threads, handed out in point order: blocks of consecutive
// points are rendered by the workers and emitted by the caller's thread in order, with a
// bounded number of blocks in flight, each of about 1 MiB of text at most (fewer points where a
// point writes much) and the rendered ones waiting for their turn bounded by their bytes, so
// memory grows neither with the number of points nor with what each point writes (beyond one
// point a job).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "jobs/pool.h"

namespace nk::nkdesign {

struct Block {
  std::string out;     // the rendered points
  std::string errors;  // messages for standard error
  std::string notes;   // warnings for standard error, not errors
  std::int64_t error_count = 0;
  std::int64_t unmet_count = 0;  // designs that do not meet their requirements
  // A point that the command line asks what it does not have: the block ends before it, and
  // the run with this usage error.
  std::string usage_error;
};

// Renders points [0, count) into blocks on the pool's threads (without a pool: on the caller's
// thread) and emits the blocks in order on the caller's thread. `emit` returns false to stop
// early (the output failed); then run_ordered returns false.
bool run_ordered(jobs::Pool* pool, std::int64_t count,
                 const std::function<void(std::int64_t first, std::int64_t last, Block& block)>& render,
                 const std::function<bool(Block& block)>& emit);

}  // namespace nk::nkdesign
