// The files of the exports: their names when there are several designs, each written so that
// it is either complete or not there (files/replacement.h), and the check that no two files of
// a run are one.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "files/replacement.h"  // IWYU pragma: export: write_file_atomically

namespace nk {

// The name of file `index` (1-based) of `count`: with more than one, "-index" goes before the
// extension of the last path component (design.cir -> design-1.cir, out/design -> out/design-1);
// with one, the path itself.
std::string numbered_path(std::string_view path, int index, int count);

// Whether `name` is one of the numbered names of `path` (design-7.cir of design.cir).
bool is_numbered_name(std::string_view name, std::string_view path);

// A file a run reads or writes: who names it ("FILE", "--spice"), its path, and whether the
// run may give it numbered names (several designs).
struct RunFile {
  std::string_view who;
  std::string path;
  bool numbered = false;
};

// The first two files that are one (the same name, the same file through links or another
// spelling, or one among the other's numbered names), as a message: "--spice VHOD is FILE".
// A device, a pipe or a socket (/dev/null for several outputs) and "-" are never one with
// another.
std::optional<std::string> same_file(std::span<const RunFile> files);

}  // namespace nk
