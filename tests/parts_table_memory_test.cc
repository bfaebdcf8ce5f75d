// The memory of the figure table: every element of a block holds what was written into it,
// whatever the size; a mapped block starts on a 2 MiB boundary; moving hands the memory on.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "parts/table_memory.h"

namespace nk::parts {
namespace {

constexpr std::size_t page_floats = huge_page_bytes / sizeof(float);

TEST(FloatBlock, HoldsWhatIsWrittenForAnySize) {
  for (const std::size_t count :
       {std::size_t{1}, std::size_t{1000}, page_floats - 1, page_floats, page_floats + 1, 11 * std::size_t{1000000}}) {
    FloatBlock b(count);
    ASSERT_NE(b.data(), nullptr) << count;
    EXPECT_EQ(b.size(), count);
    if (b.mapped()) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.data()) % huge_page_bytes, 0u) << count;
    }
    // Below one huge page a block is an ordinary allocation.
    if (count * sizeof(float) < huge_page_bytes) {
      EXPECT_FALSE(b.mapped()) << count;
    }
    for (std::size_t part = 0; part < 3; ++part) b.touch(part, 3);
    for (std::size_t i = 0; i < count; ++i) b.data()[i] = static_cast<float>(i % 65521);
    bool same = true;
    for (std::size_t i = 0; i < count; ++i) same = same && b.data()[i] == static_cast<float>(i % 65521);
    EXPECT_TRUE(same) << count;
  }
}

TEST(FloatBlock, EmptyAndMovedFrom) {
  FloatBlock none(0);
  EXPECT_EQ(none.data(), nullptr);
  EXPECT_EQ(none.size(), 0u);
  FloatBlock a(3 * page_floats);
  a.data()[3 * page_floats - 1] = 2.5f;
  FloatBlock b(std::move(a));
  EXPECT_EQ(b.size(), 3 * page_floats);
  EXPECT_EQ(b.data()[3 * page_floats - 1], 2.5f);
  FloatBlock c(10);
  c = std::move(b);
  EXPECT_EQ(c.data()[3 * page_floats - 1], 2.5f);
  c.reset();
  EXPECT_EQ(c.data(), nullptr);
  EXPECT_EQ(c.size(), 0u);
}

}  // namespace
}  // namespace nk::parts
