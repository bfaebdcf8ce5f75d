// Threads for work on many items: one pool of threads for a run, given work in any order (each
// thread a share, or every thread taking the next free block) and work in order (items worked
// side by side and finished on the caller's thread in their order, a bounded number in
// flight). A thread that is woken has work to take: a freed slot wakes one thread.
//
// A pool asks for its threads when it is made. A thread the system refuses to start (at the
// user's process limit, say) ends the starting: the pool runs on with the threads it has, and
// with none on the caller's thread alone; threads() says how many the work runs on. An
// exception from the work is passed to the caller of each, blocks or in_order once every thread
// has stopped; none ends the program.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace nk::jobs {

// Work in order: items 0, 1, 2, ... are claimed in their order by the pool's threads, each worked
// into a slot of its own (item i into slot i mod slots), and finished on the caller's thread in
// their order. At most `slots` items are claimed and not yet finished.
class InOrder {
 public:
  virtual ~InOrder() = default;
  // With the run's lock held: claims the item for the slot, or says there are no more items
  // (false; no item is claimed after it).
  virtual bool claim(std::int64_t item, std::size_t slot) = 0;
  // With the lock held: whether another item may be claimed while some claimed ones wait to be
  // finished (the item next in order is claimed whatever this says).
  virtual bool room() const { return true; }
  // On one of the pool's threads (0 ... threads() - 1), without the lock: the item's work.
  virtual void work(std::size_t slot, int thread) = 0;
  // With the lock held, after work.
  virtual void worked(std::size_t slot) { static_cast<void>(slot); }
  // On the caller's thread, in the items' order, without the lock. False stops the run.
  virtual bool finish(std::size_t slot) = 0;
  // With the lock held, after finish.
  virtual void finished(std::size_t slot) { static_cast<void>(slot); }
};

// The first of share t of n items split into `shares` shares.
inline std::size_t share_begin(std::size_t n, int shares, int t) {
  return n * static_cast<std::size_t>(t) / static_cast<std::size_t>(shares);
}

class Pool {
 public:
  // Up to `jobs` threads; 1 (or less) starts none: the work runs on the caller's thread.
  explicit Pool(int jobs);
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  int asked() const { return asked_; }
  // The threads the work runs on: 1 ... asked() (1: the caller's).
  int threads() const { return workers_.empty() ? 1 : static_cast<int>(workers_.size()); }

  // fn(t) for t = 0 ... threads() - 1, each on a thread of its own; returns when every call has.
  void each(const std::function<void(int thread)>& fn);

  // fn(thread, begin, end) for blocks [begin, end) of `block` items covering [0, count), each
  // thread taking the next free block until none is left.
  void blocks(std::uint64_t count, std::uint64_t block,
              const std::function<void(int thread, std::uint64_t begin, std::uint64_t end)>& fn);

  // The items of `work` with `slots` slots (at least 1); false when a finish said false.
  bool in_order(InOrder& work, std::size_t slots);

 private:
  void start(const std::function<void(int)>& task);  // task(t) on every worker
  void wait();                                       // until every worker is done with it
  void serve(int t);

  int asked_ = 1;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable task_given_, task_done_;
  const std::function<void(int)>* task_ = nullptr;
  std::uint64_t generation_ = 0;
  int running_ = 0;
  bool quit_ = false;
  std::exception_ptr failure_;
};

}  // namespace nk::jobs
