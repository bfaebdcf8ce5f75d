// The files of the exports: their names when there are several designs, and writing a file
// so that it is either complete or not there (an existing file is replaced only by a
// complete one).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nk {

// The name of file `index` (1-based) of `count`: with more than one, "-index" goes before the
// extension of the last path component (design.cir -> design-1.cir, out/design -> out/design-1);
// with one, the path itself.
std::string numbered_path(std::string_view path, int index, int count);

// Writes `text` to a temporary file beside `path`, flushes it to the disk and renames it to
// `path`. On failure nothing is left behind and an existing file is untouched; the result is
// then a message naming the file and what is wrong (a directory that does not exist, one that
// is not writable, a path that names a directory, ...). nullopt on success. A symbolic link
// stays: the file it names is the one replaced. A device, a pipe or a socket (/dev/stdout,
// /dev/full) is written as it is, never replaced; a write it refuses is the message.
std::optional<std::string> write_file_atomically(const std::string& path, std::string_view text);

}  // namespace nk
