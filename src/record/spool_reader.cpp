/*
 * Decides from the file's size and its first 48 bytes, without reading any samples.
 */
#include "record/spool_reader.h"

#include <array>
#include <filesystem>

bool spoolHoldsCompleteRecord(const std::string& path) {
  std::error_code error;
  const uint64_t size = std::filesystem::file_size(path, error);
  if (error || size < SpoolFileHeader::size + SpoolRecordHeader::size) return false;
  std::ifstream in(path, std::ios::binary);
  std::array<char, SpoolFileHeader::size + SpoolRecordHeader::size> head;
  if (!in.read(head.data(), head.size())) return false;
  if (!SpoolFileHeader::decode(head.data())) return false;
  const SpoolRecordHeader record = SpoolRecordHeader::decode(head.data() + SpoolFileHeader::size);
  const uint64_t body = size - head.size();
  // Dividing avoids the overflow a damaged frame count could cause in a product; with 170 bytes
  // left and 17 per frame, up to 10 frames pass.
  return record.frames <= body / record.frameBytes();
}
