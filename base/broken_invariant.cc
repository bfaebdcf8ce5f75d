#include "base/broken_invariant.h"

#include <cstdio>
#include <cstdlib>

namespace nk {

void broken_invariant(std::string_view library, std::string_view what) {
  std::fprintf(stderr, "%.*s: broken invariant: %.*s\n", static_cast<int>(library.size()), library.data(),
               static_cast<int>(what.size()), what.data());
  std::abort();
}

}  // namespace nk
