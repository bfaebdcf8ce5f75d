#include "testing/memory_platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace nk {

class MemoryPlatform::Handle final : public File {
 public:
  Handle(MemoryPlatform& platform, std::shared_ptr<Entry> entry, bool writable)
      : platform_(platform), entry_(std::move(entry)), writable_(writable) {}

  IoResult read_at(std::uint64_t position, char* buffer, std::size_t size) override {
    if (entry_ == nullptr) return {0, EBADF};
    platform_.largest_read_ = std::max(platform_.largest_read_, size);
    const std::string& bytes = entry_->bytes;
    if (position >= bytes.size()) return {0, 0};
    const std::size_t count = std::min<std::size_t>(size, bytes.size() - position);
    std::memcpy(buffer, bytes.data() + position, count);
    return {count, 0};
  }

  IoResult write_at(std::uint64_t position, std::string_view data) override {
    if (entry_ == nullptr || !writable_) return {0, EBADF};
    platform_.largest_write_ = std::max(platform_.largest_write_, data.size());
    std::string& bytes = entry_->bytes;
    const auto start = static_cast<std::size_t>(position);
    const std::size_t end = start + data.size();
    const std::size_t growth = end > bytes.size() ? end - bytes.size() : 0;
    std::size_t count = data.size();
    if (growth > platform_.disk_room_) {
      // Only what fits is written, as a real disk takes the part of a write that fits.
      count -= growth - platform_.disk_room_;
      if (count == 0) return {0, ENOSPC};
    }
    if (start + count > bytes.size()) {
      platform_.disk_room_ -= start + count - bytes.size();
      bytes.resize(start + count, '\0');
    }
    std::memcpy(bytes.data() + start, data.data(), count);
    return {count, 0};
  }

  int truncate(std::uint64_t length) override {
    if (entry_ == nullptr || !writable_) return EBADF;
    std::string& bytes = entry_->bytes;
    if (length < bytes.size()) {
      const std::size_t freed = bytes.size() - static_cast<std::size_t>(length);
      const std::size_t room = platform_.disk_room_;
      platform_.disk_room_ = room > static_cast<std::size_t>(-1) - freed ? room : room + freed;
      bytes.resize(static_cast<std::size_t>(length));
    }
    return 0;
  }

  int close() override {
    entry_ = nullptr;
    return 0;
  }

 private:
  MemoryPlatform& platform_;
  std::shared_ptr<Entry> entry_;
  bool writable_;
};

MemoryPlatform::MemoryPlatform(std::string input, std::vector<std::string> arguments)
    : input_(std::move(input)), arguments_(std::move(arguments)) {}

IoResult MemoryPlatform::read_input(char* buffer, std::size_t size) {
  const std::size_t count = std::min({size, input_chunk, input_.size() - input_position_});
  std::memcpy(buffer, input_.data() + input_position_, count);
  input_position_ += count;
  return {count, 0};
}

int MemoryPlatform::write_output(std::string_view bytes) {
  if (bytes.size() > output_room_) {
    output_.append(bytes.substr(0, output_room_));
    output_room_ = 0;
    return output_error_;
  }
  output_.append(bytes);
  if (output_room_ != static_cast<std::size_t>(-1)) output_room_ -= bytes.size();
  return 0;
}

int MemoryPlatform::write_error(std::string_view bytes) {
  error_.append(bytes);
  return 0;
}

void MemoryPlatform::run_command(std::string_view line) {
  commands_.emplace_back(line);
  if (on_command) on_command(commands_.back());
}

std::unique_ptr<File> MemoryPlatform::open_file(std::string_view name, FileAccess access, int& error) {
  const bool writable = access != FileAccess::read;
  auto found = files_.find(name);
  if (found != files_.end()) {
    const Entry& entry = *found->second;
    if (entry.open_error != 0) {
      error = entry.open_error;
      return nullptr;
    }
    if (writable && entry.read_only) {
      error = EACCES;
      return nullptr;
    }
  } else {
    found = files_.emplace(std::string(name), std::make_shared<Entry>()).first;
  }
  error = 0;
  return std::make_unique<Handle>(*this, found->second, writable);
}

void MemoryPlatform::put_file(const std::string& name, std::string bytes) {
  auto& entry = files_[name];
  if (entry == nullptr) entry = std::make_shared<Entry>();
  entry->bytes = std::move(bytes);
}

const std::string* MemoryPlatform::file(const std::string& name) const {
  const auto found = files_.find(name);
  if (found == files_.end() || found->second->open_error != 0) return nullptr;
  return &found->second->bytes;
}

void MemoryPlatform::fail_open(const std::string& name, int error) {
  auto& entry = files_[name];
  if (entry == nullptr) entry = std::make_shared<Entry>();
  entry->open_error = error;
}

void MemoryPlatform::make_read_only(const std::string& name) {
  auto& entry = files_[name];
  if (entry == nullptr) entry = std::make_shared<Entry>();
  entry->read_only = true;
}

void MemoryPlatform::fail_output_after(std::size_t bytes, int error) {
  output_room_ = bytes;
  output_error_ = error;
}

}  // namespace nk
