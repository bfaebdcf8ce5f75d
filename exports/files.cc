#include "exports/files.h"

#include <sys/stat.h>

#include <filesystem>
#include <vector>

namespace nk {
namespace {

// Where the extension of the last component begins (the size when there is none; a dot that
// starts the name, a hidden file, is no extension).
std::size_t extension_at(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t name = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  return dot == std::string_view::npos || dot <= name ? path.size() : dot;
}

// The path as one spelling: absolute, through the links of what exists, without . and ..
std::string one_spelling(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  if (ec) return std::filesystem::path(path).lexically_normal().string();
  return p.string();
}

// A device, a pipe or a socket: written where it is, by any number of outputs.
bool shared_place(const std::string& path) {
  struct stat s;
  return path == "-" || (::stat(path.c_str(), &s) == 0 && !S_ISREG(s.st_mode) && !S_ISDIR(s.st_mode));
}

}  // namespace

std::string numbered_path(std::string_view path, int index, int count) {
  std::string out(path);
  if (count <= 1) return out;
  out.insert(extension_at(out), "-" + std::to_string(index));
  return out;
}

bool is_numbered_name(std::string_view name, std::string_view path) {
  const std::size_t dot = extension_at(path);
  const std::string_view stem = path.substr(0, dot), extension = path.substr(dot);
  if (name.size() < stem.size() + 2 + extension.size()) return false;
  if (name.substr(0, stem.size()) != stem || name[stem.size()] != '-') return false;
  if (name.substr(name.size() - extension.size()) != extension) return false;
  const std::string_view digits = name.substr(stem.size() + 1, name.size() - stem.size() - 1 - extension.size());
  if (digits.empty() || digits.front() == '0') return false;
  for (const char c : digits)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<std::string> same_file(std::span<const RunFile> files) {
  struct Seen {
    const RunFile* file;
    std::string spelling;
    bool exists;
    struct stat info;
  };
  std::vector<Seen> seen;
  for (const RunFile& f : files) {
    if (shared_place(f.path)) continue;
    Seen s{&f, one_spelling(f.path), false, {}};
    s.exists = ::stat(f.path.c_str(), &s.info) == 0;
    seen.push_back(s);
  }
  for (std::size_t j = 1; j < seen.size(); ++j) {
    for (std::size_t i = 0; i < j; ++i) {
      const Seen &a = seen[i], &b = seen[j];
      const bool one = a.spelling == b.spelling ||
                       (a.exists && b.exists && a.info.st_dev == b.info.st_dev && a.info.st_ino == b.info.st_ino);
      const std::string head = std::string(b.file->who) + " " + b.file->path;
      if (one) return head + " names the same file as " + std::string(a.file->who);
      if (a.file->numbered && is_numbered_name(b.spelling, a.spelling))
        return head + " is one of the numbered names of " + std::string(a.file->who) + " " + a.file->path;
      if (b.file->numbered && is_numbered_name(a.spelling, b.spelling))
        return head + " would write " + std::string(a.file->who) + " " + a.file->path + " as a numbered name";
    }
  }
  return std::nullopt;
}

}  // namespace nk
