#include "record/spool_reader.h"

#include <array>
#include <cstring>
#include <filesystem>

bool spoolHoldsCompleteRecord(const std::string& path) {
  std::error_code error;
  const uint64_t size = std::filesystem::file_size(path, error);
  if (error || size < SpoolFile::file_header_size + SpoolFile::record_header_size) return false;
  std::ifstream in(path, std::ios::binary);
  std::array<char, SpoolFile::file_header_size + SpoolFile::record_header_size> head;
  if (!in.read(head.data(), head.size())) return false;
  if (std::memcmp(head.data(), SpoolFile::magic, 4) != 0 ||
      SpoolFile::getLittleEndian(&head[4], 4) != SpoolFile::version)
    return false;
  const char* record = head.data() + SpoolFile::file_header_size;
  const uint64_t channels = SpoolFile::getLittleEndian(record + 8, 8) >= 2 ? 2 : 1;
  const uint64_t frames = SpoolFile::getLittleEndian(record + 16, 8);
  const uint64_t per_frame = channels * sizeof(double) + (SpoolFile::getLittleEndian(record + 24, 8) != 0 ? 1 : 0);
  const uint64_t body = size - head.size();
  return frames <= body / per_frame;
}
