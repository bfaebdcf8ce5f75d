#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// The program binary is built and starts.
TEST(Program, BinaryIsBuilt) {
  const std::string command = std::string(NK204_BINARY) + " </dev/null >/dev/null 2>&1";
  EXPECT_NE(std::system(command.c_str()), -1);
}
