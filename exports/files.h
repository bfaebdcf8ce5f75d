// The files of the exports: their names when there are several designs, each written so that
// it is either complete or not there (files/replacement.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "files/replacement.h"  // IWYU pragma: export: write_file_atomically

namespace nk {

// The name of file `index` (1-based) of `count`: with more than one, "-index" goes before the
// extension of the last path component (design.cir -> design-1.cir, out/design -> out/design-1);
// with one, the path itself.
std::string numbered_path(std::string_view path, int index, int count);

}  // namespace nk
