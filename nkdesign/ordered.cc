#include "nkdesign/ordered.h"

#include <algorithm>
#include <string>
#include <utility>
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

bool run_ordered(jobs::Pool* pool, std::int64_t count,
                 const std::function<void(std::int64_t, std::int64_t, Block&)>& render,
                 const std::function<bool(Block&)>& emit) {
  if (count <= 0) return true;
  const int jobs = pool == nullptr ? 1 : static_cast<int>(std::clamp<std::int64_t>(pool->threads(), 1, count));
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

  // The points in blocks, handed out in order and emitted in order; the rendered ones waiting
  // for their turn bounded by their bytes.
  class Blocks : public jobs::InOrder {
   public:
    Blocks(std::int64_t count, std::size_t slots, BlockSizes& sizes,
           const std::function<void(std::int64_t, std::int64_t, Block&)>& render,
           const std::function<bool(Block&)>& emit)
        : count_(count), sizes_(sizes), render_(render), emit_(emit), slots_(slots) {}

    bool claim(std::int64_t, std::size_t slot) override {
      if (next_point_ >= count_) return false;
      Slot& s = slots_[slot];
      // A block whose text was emitted, if there is one: only the blocks in flight hold memory,
      // however many slots there are.
      if (!spare_.empty()) {
        s.block = std::move(spare_.back());
        spare_.pop_back();
      }
      s.first = next_point_;
      s.last = std::min(count_, s.first + sizes_.next());
      next_point_ = s.last;
      return true;
    }
    bool room() const override { return waiting_ < waiting_bytes; }
    void work(std::size_t slot, int) override {
      Slot& s = slots_[slot];
      clear(s.block);
      render_(s.first, s.last, s.block);
    }
    void worked(std::size_t slot) override {
      const Slot& s = slots_[slot];
      const std::size_t bytes = bytes_of(s.block);
      sizes_.rendered(s.last - s.first, bytes);
      waiting_ += bytes;
    }
    bool finish(std::size_t slot) override { return emit_(slots_[slot].block); }
    void finished(std::size_t slot) override {
      Block& b = slots_[slot].block;
      waiting_ -= bytes_of(b);
      clear(b);
      spare_.push_back(std::move(b));
      b = Block();
    }

   private:
    struct Slot {
      Block block;
      std::int64_t first = 0, last = 0;
    };
    std::int64_t count_;
    BlockSizes& sizes_;
    const std::function<void(std::int64_t, std::int64_t, Block&)>& render_;
    const std::function<bool(Block&)>& emit_;
    std::vector<Slot> slots_;
    std::vector<Block> spare_;
    std::int64_t next_point_ = 0;  // the first point not yet handed out
    std::size_t waiting_ = 0;      // the bytes of the blocks rendered and not yet emitted
  };
  // Blocks in flight, 32 a job: a thread descheduled while it holds the oldest block leaves the
  // others room to go on (with 8 a job, a sweep at 15 jobs beside 15 busy loops got 0.28 of what
  // the machine gives, with 32 0.78-0.94: bench/nkdesign_loaded); the waiting text stays within
  // waiting_bytes, a few MiB a job.
  const auto slots = static_cast<std::size_t>(jobs) * 32;
  Blocks blocks(count, slots, sizes, render, emit);
  return pool->in_order(blocks, slots);
}

}  // namespace nk::nkdesign
