/*
 * Two checks on a spool's first bytes, made with a size query and one short read, that answer
 * false when the file is missing or too short.
 */
#include "record/spool_reader.h"

#include <array>
#include <cstring>
#include <filesystem>

bool isLeftoverSpool(const std::string& path) {
  // The size first: a folder or a pipe at the path is no spool, and is never read.
  std::error_code error;
  const uint64_t size = std::filesystem::file_size(path, error);
  if (error || size <= SpoolFileHeader::kSize) return false;
  std::ifstream in(path, std::ios::binary);
  char magic[sizeof SpoolFileHeader::kMagic];
  return in.read(magic, sizeof magic) && std::memcmp(magic, SpoolFileHeader::kMagic, sizeof magic) == 0;
}

bool spoolHoldsCompleteRecord(const std::string& path) {
  std::error_code error;
  const uint64_t size = std::filesystem::file_size(path, error);
  if (error || size < SpoolFileHeader::kSize + SpoolRecordHeader::kSize) return false;
  std::ifstream in(path, std::ios::binary);
  std::array<char, SpoolFileHeader::kSize + SpoolRecordHeader::kSize> head;
  if (!in.read(head.data(), head.size())) return false;
  if (!SpoolFileHeader::decode(head.data())) return false;
  const SpoolRecordHeader record = SpoolRecordHeader::decode(head.data() + SpoolFileHeader::kSize);
  const uint64_t body = size - head.size();
  // Dividing keeps a damaged frame count from overflowing a product. Two channels with DI1 take 17
  // bytes a frame, so 100 frames need a body of 1700; a record of 0 frames is whole with its
  // header alone.
  return record.frames <= body / record.frameBytes();
}
