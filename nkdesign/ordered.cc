#include "nkdesign/ordered.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace nk::nkdesign {

bool run_ordered(std::int64_t count, int jobs, const std::function<void(std::int64_t, std::int64_t, Block&)>& render,
                 const std::function<bool(Block&)>& emit) {
  if (count <= 0) return true;
  jobs = static_cast<int>(std::clamp<std::int64_t>(jobs, 1, count));
  const std::int64_t block_size = std::clamp<std::int64_t>(count / (std::int64_t{jobs} * 8), 1, 64);
  const std::int64_t blocks = (count + block_size - 1) / block_size;
  auto bounds = [&](std::int64_t b, std::int64_t& first, std::int64_t& last) {
    first = b * block_size;
    last = std::min(count, first + block_size);
  };
  if (jobs == 1) {
    Block block;
    for (std::int64_t b = 0; b < blocks; ++b) {
      std::int64_t first = 0, last = 0;
      bounds(b, first, last);
      block.out.clear();
      block.errors.clear();
      block.error_count = 0;
      render(first, last, block);
      if (!emit(block)) return false;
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
  std::int64_t next = 0;     // the next block to hand out
  std::int64_t emitted = 0;  // blocks emitted so far
  bool stop = false;

  auto worker = [&] {
    Block block;
    for (;;) {
      std::int64_t b = 0;
      {
        std::unique_lock lock(mutex);
        work_free.wait(lock, [&] { return stop || next >= blocks || next < emitted + window; });
        if (stop || next >= blocks) return;
        b = next++;
      }
      std::int64_t first = 0, last = 0;
      bounds(b, first, last);
      Block& mine = block;
      mine.out.clear();
      mine.errors.clear();
      mine.error_count = 0;
      render(first, last, mine);
      bool awaited = false;
      {
        std::lock_guard lock(mutex);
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
  for (std::int64_t b = 0; b < blocks && ok; ++b) {
    {
      std::unique_lock lock(mutex);
      Slot& slot = slots[static_cast<std::size_t>(b % window)];
      block_ready.wait(lock, [&] { return slot.ready; });
      std::swap(taken, slot.block);
      slot.ready = false;
      ++emitted;
    }
    work_free.notify_all();
    ok = emit(taken);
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
