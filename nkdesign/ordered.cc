#include "nkdesign/ordered.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nk::nkdesign {
namespace {

// A block's text aims at about this many bytes: its points are fewer where each point writes
// much (a long --grid), so that a block never holds more than a few points' worth of text.
constexpr std::size_t block_bytes = std::size_t{1} << 20;
// The rendered blocks waiting for their turn hold at most about this many bytes together (the
// block next in order is always rendered, whatever they hold).
constexpr std::size_t waiting_bytes = std::size_t{64} << 20;

std::size_t bytes_of(const Block& block) { return block.out.size() + block.errors.size() + block.notes.size(); }

// Empties a block for its next points; the storage of a text far beyond block_bytes (a
// block of one point with a long grid) is given back, not kept for every block after it.
void clear(Block& block) {
  for (std::string* text : {&block.out, &block.errors, &block.notes}) {
    if (text->capacity() > 2 * block_bytes)
      *text = std::string();
    else
      text->clear();
  }
  block.error_count = 0;
}

// The points of the next block: one until a point has been rendered, then at most `most`,
// fewer when the points so far wrote so much that `most` of them would go beyond block_bytes.
class BlockSizes {
 public:
  explicit BlockSizes(std::int64_t most) : most_(most) {}

  std::int64_t next() const {
    if (points_ == 0) return 1;
    if (bytes_ == 0) return most_;
    const double per_point = static_cast<double>(bytes_) / static_cast<double>(points_);
    const double fitting = static_cast<double>(block_bytes) / per_point;
    return fitting >= static_cast<double>(most_) ? most_
                                                 : std::max<std::int64_t>(1, static_cast<std::int64_t>(fitting));
  }

  void rendered(std::int64_t points, std::size_t bytes) {
    points_ += points;
    bytes_ += bytes;
  }

 private:
  std::int64_t most_;
  std::int64_t points_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace

bool run_ordered(std::int64_t count, int jobs, const std::function<void(std::int64_t, std::int64_t, Block&)>& render,
                 const std::function<bool(Block&)>& emit) {
  if (count <= 0) return true;
  jobs = static_cast<int>(std::clamp<std::int64_t>(jobs, 1, count));
  BlockSizes sizes(std::clamp<std::int64_t>(count / (std::int64_t{jobs} * 8), 1, 64));
  if (jobs == 1) {
    Block block;
    for (std::int64_t first = 0; first < count;) {
      const std::int64_t last = std::min(count, first + sizes.next());
      clear(block);
      render(first, last, block);
      sizes.rendered(last - first, bytes_of(block));
      if (!emit(block)) return false;
      first = last;
    }
    return true;
  }

  // Blocks in flight: enough that a worker descheduled with the oldest block does not soon
  // stall the others, few enough that memory stays a few MiB per job.
  const std::int64_t window = std::int64_t{jobs} * 8;
  struct Slot {
    Block block;
    bool ready = false;
  };
  std::vector<Slot> slots(static_cast<std::size_t>(window));
  std::mutex mutex;
  std::condition_variable work_free, block_ready;
  std::int64_t next_point = 0;  // the first point not yet handed out
  std::int64_t next = 0;        // the next block to hand out
  std::int64_t emitted = 0;     // blocks emitted so far
  std::size_t waiting = 0;      // the bytes of the blocks rendered and not yet emitted
  bool stop = false;

  auto worker = [&] {
    Block block;
    for (;;) {
      std::int64_t b = 0, first = 0, last = 0;
      {
        std::unique_lock lock(mutex);
        work_free.wait(lock, [&] {
          return stop || next_point >= count ||
                 (next < emitted + window && (waiting < waiting_bytes || next == emitted));
        });
        if (stop || next_point >= count) return;
        b = next++;
        first = next_point;
        last = std::min(count, first + sizes.next());
        next_point = last;
      }
      Block& mine = block;
      clear(mine);
      render(first, last, mine);
      bool awaited = false;
      {
        std::lock_guard lock(mutex);
        const std::size_t bytes = bytes_of(mine);
        sizes.rendered(last - first, bytes);
        waiting += bytes;
        Slot& slot = slots[static_cast<std::size_t>(b % window)];
        std::swap(slot.block, mine);
        slot.ready = true;
        awaited = b == emitted;  // the block the caller's thread waits for (or will next)
      }
      // Waking the caller's thread for any other block would only put it back to sleep.
      if (awaited) block_ready.notify_one();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(jobs));
  for (int i = 0; i < jobs; ++i) threads.emplace_back(worker);

  bool ok = true;
  Block taken;
  for (std::int64_t b = 0; ok; ++b) {
    {
      std::unique_lock lock(mutex);
      Slot& slot = slots[static_cast<std::size_t>(b % window)];
      // Done when every point is handed out and no block is left after the last emitted.
      block_ready.wait(lock, [&] { return slot.ready || (next_point >= count && b == next); });
      if (!slot.ready) break;
      std::swap(taken, slot.block);
      slot.ready = false;
      waiting -= bytes_of(taken);
      ++emitted;
    }
    work_free.notify_all();
    ok = emit(taken);
    clear(taken);
  }
  {
    std::lock_guard lock(mutex);
    stop = true;
  }
  work_free.notify_all();
  for (std::thread& t : threads) t.join();
  return ok;
}

}  // namespace nk::nkdesign
