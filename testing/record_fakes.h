// Record sinks and sources in memory, for the tests, the fuzz targets and the benchmarks of
// the formatting: a sink that keeps every record, a sink that only counts them, a source
// over a list of records, the cut of raw bytes into records, and the texts tests write
// expected records in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/record.h"

namespace nk::testing {

// A record as a sink received it.
struct SunkRecord {
  std::string bytes;
  bool no_advance = false;
  friend bool operator==(const SunkRecord&, const SunkRecord&) = default;
};

// Collects whole records; bytes appended after the last end form an unfinished record.
class MemorySink : public RecordSink {
 public:
  void append(std::string_view bytes) override { current_.append(bytes); }
  void end_record(bool no_advance) override {
    records.push_back({std::move(current_), no_advance});
    current_.clear();
  }

  // The bytes of every ended record, in order.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    out.reserve(records.size());
    for (const SunkRecord& record : records) out.push_back(record.bytes);
    return out;
  }
  const std::string& unfinished() const { return current_; }

  std::vector<SunkRecord> records;

 private:
  std::string current_;
};

// Keeps only the record being written, as an internal file does, and counts the ended
// records: a sink whose own cost stays flat however many records pass.
class CountingSink : public RecordSink {
 public:
  CountingSink() { current_.reserve(512); }
  void append(std::string_view bytes) override { current_.append(bytes); }
  void end_record(bool) override {
    current_.clear();
    ++records_;
  }
  std::size_t records() const { return records_; }

 private:
  std::string current_;
  std::size_t records_ = 0;
};

// Delivers a fixed list of records and counts how many of them were entered; with a window,
// it also tells up to that many bytes of the current record at a time as held in one piece.
class MemorySource : public RecordSource {
 public:
  explicit MemorySource(std::vector<std::string> records, std::size_t window = 0)
      : records_(std::move(records)), window_(window) {}

  IoError next_record() override {
    if (entered_ == records_.size()) {
      current_ = nullptr;
      return IoError::end_of_file;
    }
    current_ = &records_[entered_++];
    pos_ = 0;
    return IoError::none;
  }
  int next_byte() override {
    if (current_ == nullptr || pos_ >= current_->size()) return end_of_record;
    return static_cast<unsigned char>((*current_)[pos_++]);
  }
  std::string_view held_bytes() override {
    if (current_ == nullptr || pos_ >= current_->size()) return {};
    return std::string_view(*current_).substr(pos_, window_);
  }
  void take_held(std::size_t count) override { pos_ += count; }

  // Records entered so far (next_record calls that succeeded).
  std::size_t entered() const { return entered_; }
  // Bytes of the current record taken so far.
  std::size_t taken() const { return pos_; }

 private:
  std::vector<std::string> records_;
  std::size_t window_ = 0;
  const std::string* current_ = nullptr;
  std::size_t entered_ = 0;
  std::size_t pos_ = 0;
};

// Records as a file holds them: split at LF, a CR before the LF dropped, a last line
// without a line end still a record; no bytes, no records.
inline std::vector<std::string> split_records(std::string_view bytes) {
  std::vector<std::string> records;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    records.emplace_back(line);
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return records;
}

// Turns each middle dot (U+00B7, two bytes in UTF-8) into one blank, so expected records
// can show their blanks.
inline std::string blanks(std::string_view dotted) {
  std::string out;
  for (std::size_t i = 0; i < dotted.size(); ++i) {
    if (dotted[i] == '\xC2' && i + 1 < dotted.size() && dotted[i + 1] == '\xB7') {
      out.push_back(' ');
      ++i;
    } else {
      out.push_back(dotted[i]);
    }
  }
  return out;
}

// Code page 866 bytes of a UTF-8 text of ASCII and Russian letters (one byte a letter),
// without the channels library.
inline std::string cp866(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      out.push_back(static_cast<char>(byte));
      continue;
    }
    const unsigned code = ((byte & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
    unsigned mapped = '?';
    if (code >= 0x410 && code <= 0x43F)
      mapped = code - 0x410 + 0x80;  // А..Я, а..п
    else if (code >= 0x440 && code <= 0x44F)
      mapped = code - 0x440 + 0xE0;  // р..я
    else if (code == 0x401)
      mapped = 0xF0;  // Ё
    else if (code == 0x451)
      mapped = 0xF1;  // ё
    out.push_back(static_cast<char>(mapped));
  }
  return out;
}

}  // namespace nk::testing
