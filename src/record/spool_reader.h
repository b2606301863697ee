#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "record/spool_format.h"

// Reads a spool front to back. Every count that sizes a read comes from the file, so each is
// checked against what the file still holds before anything is allocated for it.
class SpoolReader {
 public:
  explicit SpoolReader(const std::string& path) : path_(path), in_(path, std::ios::binary) {
    if (!in_) throw std::runtime_error("Cannot open CSV spool for reading: " + path_);
    in_.seekg(0, std::ios::end);
    size_ = static_cast<uint64_t>(in_.tellg());
    in_.seekg(0, std::ios::beg);
  }

  // False at a clean end, also when the file ends part-way through a header.
  bool readRecordHeader(SpoolRecordHeader& header) {
    char bytes[SpoolRecordHeader::kSize];
    in_.read(bytes, sizeof bytes);
    if (in_) {
      position_ += sizeof bytes;
      header = SpoolRecordHeader::decode(bytes);
      return true;
    }
    if (in_.eof()) return false;
    throw std::runtime_error("Cannot read packet header from CSV spool: " + path_);
  }

  // Nothing when the file is shorter than the header or not a spool of this version.
  std::optional<SpoolFileHeader> readFileHeader() {
    char bytes[SpoolFileHeader::kSize];
    in_.read(bytes, sizeof bytes);
    if (!in_) return std::nullopt;
    position_ += sizeof bytes;
    return SpoolFileHeader::decode(bytes);
  }

  // Whether every byte from `position` to the end of the file is NUL, which is what a power cut
  // leaves where the file system had grown the file but not yet written its data. Reads until
  // the first other byte, so damage further on costs a few kilobytes.
  bool zeroFrom(uint64_t position) {
    seek(position);
    char chunk[4096];
    while (position_ < size_) {
      const auto count = static_cast<std::size_t>(std::min<uint64_t>(sizeof chunk, size_ - position_));
      in_.read(chunk, static_cast<std::streamsize>(count));
      if (!in_) fail("Cannot read packet header from CSV spool: ");
      position_ += count;
      if (std::any_of(chunk, chunk + count, [](char c) { return c != 0; })) return false;
    }
    return true;
  }

  // The bytes read so far, of size() in all.
  uint64_t position() const { return position_; }
  uint64_t size() const { return size_; }

  // Goes to a byte of the file, for a reader that takes a record's blocks part by part; a
  // position past the end makes the next read fail.
  void seek(uint64_t position) {
    if (position == position_) return;
    in_.seekg(static_cast<std::streamoff>(position));
    position_ = position;
  }

  // Reads count values into values; a damaged count ends with the block's message.
  void readDoubles(double* values, uint64_t count, const char* failure) {
    if (count > remaining() / sizeof(double)) fail(failure);
    in_.read(reinterpret_cast<char*>(values), static_cast<std::streamsize>(count * sizeof(double)));
    if (!in_) fail(failure);
    position_ += count * sizeof(double);
    if constexpr (std::endian::native != std::endian::little) {
      for (uint64_t i = 0; i < count; ++i)
        values[i] = std::bit_cast<double>(getLittleEndian(reinterpret_cast<const char*>(&values[i]), 8));
    }
  }

  void readBytes(uint8_t* values, uint64_t count, const char* failure) {
    if (count > remaining()) fail(failure);
    in_.read(reinterpret_cast<char*>(values), static_cast<std::streamsize>(count));
    if (!in_) fail(failure);
    position_ += count;
  }

 private:
  uint64_t remaining() const { return size_ - std::min(size_, position_); }
  [[noreturn]] void fail(const char* failure) { throw std::runtime_error(failure + path_); }

  std::string path_;
  std::ifstream in_;
  uint64_t size_ = 0;
  uint64_t position_ = 0;  // counted, not asked of the stream: a file position costs a system call
};

// Whether a file is what an earlier run left of its spool: the spool's magic and more than a
// file header, whatever its version or records hold, since a spool damaged past its magic may
// still hold whole packets. A run must not destroy one. A missing or empty file, a header alone
// and a file without the magic are not.
bool isLeftoverSpool(const std::string& path);

// Whether the file holds a valid spool header and at least one whole record after it: whether
// the spool a run wrote holds a packet to keep. A header alone, or a first record cut short by a
// failed append, holds none.
bool spoolHoldsCompleteRecord(const std::string& path);
