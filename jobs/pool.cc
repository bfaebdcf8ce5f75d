#include "jobs/pool.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <utility>

namespace nk::jobs {

Pool::Pool(int jobs) : asked_(std::max(jobs, 1)) {
  if (asked_ == 1) return;
  workers_.reserve(static_cast<std::size_t>(asked_));
  for (int t = 0; t < asked_; ++t) {
    try {
      workers_.emplace_back([this, t] { serve(t); });
    } catch (const std::system_error&) {
      break;  // the system starts no more: the pool runs with those it has
    }
  }
}

Pool::~Pool() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  task_given_.notify_all();
  for (std::thread& w : workers_) w.join();
}

void Pool::serve(int t) {
  std::uint64_t seen = 0;
  for (;;) {
    const std::function<void(int)>* task = nullptr;
    {
      std::unique_lock lock(mutex_);
      task_given_.wait(lock, [&] { return quit_ || generation_ != seen; });
      if (quit_) return;
      seen = generation_;
      task = task_;
    }
    std::exception_ptr failed;
    try {
      (*task)(t);
    } catch (...) {
      failed = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    if (failed && !failure_) failure_ = failed;
    if (--running_ == 0) task_done_.notify_one();
  }
}

void Pool::start(const std::function<void(int)>& task) {
  {
    std::lock_guard lock(mutex_);
    task_ = &task;
    running_ = static_cast<int>(workers_.size());
    failure_ = nullptr;
    ++generation_;
  }
  task_given_.notify_all();  // every worker has its part of the task
}

void Pool::wait() {
  std::exception_ptr failed;
  {
    std::unique_lock lock(mutex_);
    task_done_.wait(lock, [&] { return running_ == 0; });
    task_ = nullptr;
    failed = std::exchange(failure_, nullptr);
  }
  if (failed) std::rethrow_exception(failed);
}

void Pool::each(const std::function<void(int)>& fn) {
  if (workers_.empty()) return fn(0);
  start(fn);
  wait();
}

void Pool::blocks(std::uint64_t count, std::uint64_t block,
                  const std::function<void(int, std::uint64_t, std::uint64_t)>& fn) {
  block = std::max<std::uint64_t>(block, 1);
  std::atomic<std::uint64_t> next{0};
  each([&](int t) {
    for (std::uint64_t b; (b = next.fetch_add(block)) < count;) fn(t, b, std::min(count, b + block));
  });
}

bool Pool::in_order(InOrder& work, std::size_t slots) {
  slots = std::max<std::size_t>(slots, 1);
  if (workers_.empty()) {
    for (std::int64_t item = 0;; ++item) {
      const std::size_t slot = static_cast<std::size_t>(item) % slots;
      if (!work.claim(item, slot)) return true;
      work.work(slot, 0);
      work.worked(slot);
      const bool ok = work.finish(slot);
      work.finished(slot);
      if (!ok) return false;
    }
  }

  std::mutex mutex;
  std::condition_variable claimable, ready;
  std::vector<char> done(slots, 0);   // the slot's item is worked
  std::int64_t next = 0;              // the next item to claim
  std::int64_t finished = 0;          // the items finished
  bool all_claimed = false, stop = false;
  int idle = 0;                       // threads waiting for an item to claim
  std::exception_ptr failed;
  const auto count = static_cast<std::int64_t>(slots);
  const auto may_claim = [&] { return next < finished + count && (next == finished || work.room()); };

  const auto fail = [&](std::exception_ptr e) {
    {
      std::lock_guard lock(mutex);
      if (!failed) failed = std::move(e);
      stop = true;
    }
    claimable.notify_all();
    ready.notify_one();
  };
  const std::function<void(int)> worker = [&](int t) {
    try {
      std::unique_lock lock(mutex);
      for (;;) {
        ++idle;
        claimable.wait(lock, [&] { return stop || all_claimed || may_claim(); });
        --idle;
        if (stop || all_claimed) return;
        const std::int64_t item = next;
        const std::size_t slot = static_cast<std::size_t>(item % count);
        if (!work.claim(item, slot)) {
          all_claimed = true;
          lock.unlock();
          claimable.notify_all();  // once a run: the others end
          ready.notify_one();
          return;
        }
        ++next;
        // Another item may be claimed now (a finish freed more than one item's room): pass it on.
        if (idle > 0 && may_claim()) claimable.notify_one();
        lock.unlock();
        work.work(slot, t);
        lock.lock();
        work.worked(slot);
        done[slot] = 1;
        // Only the item the caller's thread waits for (or will next) is worth waking it for.
        if (item == finished) ready.notify_one();
      }
    } catch (...) {
      fail(std::current_exception());
    }
  };
  start(worker);

  bool ok = true;
  try {
    for (;;) {
      std::unique_lock lock(mutex);
      const std::size_t slot = static_cast<std::size_t>(finished % count);
      ready.wait(lock, [&] { return stop || done[slot] != 0 || (all_claimed && next == finished); });
      if (stop || done[slot] == 0) break;
      lock.unlock();
      ok = work.finish(slot);
      lock.lock();
      work.finished(slot);
      done[slot] = 0;
      ++finished;
      const bool wake = idle > 0;
      lock.unlock();
      if (!ok) break;
      if (wake) claimable.notify_one();  // one slot freed: one thread
    }
  } catch (...) {
    std::lock_guard lock(mutex);
    if (!failed) failed = std::current_exception();
  }
  {
    std::lock_guard lock(mutex);
    stop = true;
  }
  claimable.notify_all();
  wait();
  if (failed) std::rethrow_exception(failed);
  return ok;
}

}  // namespace nk::jobs
