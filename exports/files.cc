#include "exports/files.h"

namespace nk {

std::string numbered_path(std::string_view path, int index, int count) {
  std::string out(path);
  if (count <= 1) return out;
  const std::size_t slash = out.rfind('/');
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = out.rfind('.');
  // A dot that starts the name (a hidden file) or that is not in the name is no extension.
  if (dot == std::string::npos || dot <= name) dot = out.size();
  out.insert(dot, "-" + std::to_string(index));
  return out;
}

}  // namespace nk
