// What the program touches outside itself, behind one small interface, so that tests and
// the fuzzing harness can run the whole program in memory.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace nk {

// TODO(channels): the file-handle part of this interface.
class Platform {
 public:
  virtual ~Platform() = default;
};

}  // namespace nk
