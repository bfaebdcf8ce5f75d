// The pool: every share and block taken once, work in order finished in order with its bounds
// kept, failures passed to the caller, and a pool that the system gives fewer threads than
// asked (none at all, at the process limit) running its work on the threads it has.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "jobs/pool.h"

namespace nk::jobs {
namespace {

TEST(Pool, EachThreadOnceAndEveryBlockOnce) {
  struct Case {
    int jobs;
    std::uint64_t count, block;
  } cases[] = {{1, 1000, 64}, {4, 1000, 64}, {8, 7, 64}, {3, 0, 16}, {5, 100001, 1}, {16, 4096, 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jobs);
    Pool pool(c.jobs);
    EXPECT_EQ(pool.threads(), c.jobs);
    std::vector<std::atomic<int>> calls(static_cast<std::size_t>(pool.threads()));
    pool.each([&](int t) { ++calls[static_cast<std::size_t>(t)]; });
    for (const auto& n : calls) EXPECT_EQ(n.load(), 1);
    std::vector<std::atomic<int>> taken(c.count);
    pool.blocks(c.count, c.block, [&](int t, std::uint64_t begin, std::uint64_t end) {
      EXPECT_TRUE(t >= 0 && t < pool.threads());
      EXPECT_LE(end - begin, c.block);
      for (std::uint64_t i = begin; i < end; ++i) ++taken[i];
    });
    for (const auto& n : taken) ASSERT_EQ(n.load(), 1);
  }
}

// Items of uneven work: finished in order, each once, never more than `slots` claimed and not
// finished, and with room() false none claimed beyond the one next in order.
class Items : public InOrder {
 public:
  Items(std::int64_t count, std::size_t slots, bool roomy) : count_(count), slots_(slots), roomy_(roomy) {
    item_of_.resize(slots);
  }
  bool claim(std::int64_t item, std::size_t slot) override {
    EXPECT_EQ(item, claimed_);
    EXPECT_EQ(slot, static_cast<std::size_t>(item) % slots_);
    if (item >= count_) return false;
    EXPECT_LT(claimed_ - finished_, static_cast<std::int64_t>(slots_));
    if (!roomy_) {
      EXPECT_EQ(claimed_, finished_);
    }
    item_of_[slot] = item;
    ++claimed_;
    return true;
  }
  bool room() const override { return roomy_; }
  void work(std::size_t slot, int) override {
    if (item_of_[slot] % 7 == 3) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  bool finish(std::size_t slot) override {
    order_.push_back(item_of_[slot]);
    return item_of_[slot] != stop_at_;
  }
  void finished(std::size_t) override { ++finished_; }

  std::int64_t stop_at_ = -1;
  std::vector<std::int64_t> order_;
  std::int64_t claimed_ = 0;

 protected:
  std::int64_t count_;
  std::size_t slots_;
  bool roomy_;
  std::int64_t finished_ = 0;
  std::vector<std::int64_t> item_of_;
};

TEST(Pool, InOrderFinishesEveryItemInOrderWithinItsSlots) {
  struct Case {
    int jobs;
    std::int64_t count;
    std::size_t slots;
    bool roomy;
  } cases[] = {{1, 50, 4, true}, {4, 500, 32, true}, {8, 3, 64, true}, {6, 200, 1, true}, {5, 200, 16, false},
               {3, 0, 8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jobs * 1000 + c.count);
    Pool pool(c.jobs);
    Items items(c.count, c.slots, c.roomy);
    EXPECT_TRUE(pool.in_order(items, c.slots));
    std::vector<std::int64_t> want(static_cast<std::size_t>(c.count));
    for (std::size_t i = 0; i < want.size(); ++i) want[i] = static_cast<std::int64_t>(i);
    EXPECT_EQ(items.order_, want);
  }
  // A finish that says false ends the run there: nothing after it is finished.
  Pool pool(4);
  Items items(1000, 16, true);
  items.stop_at_ = 100;
  EXPECT_FALSE(pool.in_order(items, 16));
  EXPECT_EQ(items.order_.size(), 101u);
  EXPECT_LE(items.claimed_, 101 + 16);
}

// An exception from the work reaches the caller once every thread has stopped, and the pool
// takes work after it.
TEST(Pool, FailuresReachTheCaller) {
  Pool pool(4);
  EXPECT_THROW(pool.each([](int t) {
    if (t == 2) throw std::runtime_error("share");
  }),
               std::runtime_error);
  EXPECT_THROW(pool.blocks(1000, 10, [](int, std::uint64_t begin, std::uint64_t) {
    if (begin == 500) throw std::bad_alloc();
  }),
               std::bad_alloc);
  class Failing : public Items {
   public:
    using Items::Items;
    void work(std::size_t slot, int t) override {
      Items::work(slot, t);
      if (item_of_[slot] == 50) throw std::runtime_error("item");
    }
  };
  Failing failing(1000, 8, true);
  EXPECT_THROW(pool.in_order(failing, 8), std::runtime_error);
  // A claim that fails (with the run's lock held), and a finish.
  class ClaimFails : public Items {
   public:
    using Items::Items;
    bool claim(std::int64_t item, std::size_t slot) override {
      if (item == 30) throw std::length_error("claim");
      return Items::claim(item, slot);
    }
  };
  ClaimFails claim_fails(1000, 8, true);
  EXPECT_THROW(pool.in_order(claim_fails, 8), std::length_error);
  class FinishFails : public Items {
   public:
    using Items::Items;
    bool finish(std::size_t slot) override {
      if (item_of_[slot] == 40) throw std::out_of_range("finish");
      return Items::finish(slot);
    }
  };
  FinishFails finish_fails(1000, 8, true);
  EXPECT_THROW(pool.in_order(finish_fails, 8), std::out_of_range);
  Items after(100, 8, true);
  EXPECT_TRUE(pool.in_order(after, 8));
  EXPECT_EQ(after.order_.size(), 100u);
  std::atomic<int> calls{0};
  pool.each([&](int) { ++calls; });
  EXPECT_EQ(calls.load(), 4);
}

// At the process limit (as an ordinary user: the limit does not bind the superuser) the system
// starts no thread: the pool says it has one, the caller's, and does all its work there.
TEST(Pool, RunsOnTheCallersThreadWhenTheSystemStartsNone) {
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
    const rlimit one{1, 1};
    if (setrlimit(RLIMIT_NPROC, &one) != 0) _exit(11);
    Pool pool(8);
    if (pool.asked() != 8 || pool.threads() != 1) _exit(12);
    int calls = 0;
    pool.each([&](int t) { calls += t == 0 ? 1 : 100; });
    std::uint64_t sum = 0;
    pool.blocks(1000, 7, [&](int, std::uint64_t b, std::uint64_t e) {
      for (std::uint64_t i = b; i < e; ++i) sum += i;
    });
    Items items(300, 8, true);
    const bool ok = pool.in_order(items, 8);
    _exit(calls == 1 && sum == 999 * 1000 / 2 && ok && items.order_.size() == 300 ? 0 : 13);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace nk::jobs
