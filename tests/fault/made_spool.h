#pragma once

// A spool as a two-channel run writes it, made without a run: as large as a test needs, at once.
#include <bit>
#include <cstdint>
#include <string>

#include "record/spool_format.h"

inline std::string madeSpool(uint64_t records, uint64_t frames) {
  std::string spool(SpoolFileHeader::kSize, '\0');
  SpoolFileHeader{2, 0}.encode(spool.data());
  std::string record(SpoolRecordHeader::kSize + frames * 16, '\0');
  for (uint64_t i = 0; i < 2 * frames; ++i)
    putLittleEndian(record.data() + SpoolRecordHeader::kSize + 8 * i,
                    std::bit_cast<uint64_t>(static_cast<double>(i % 400) / 2000.0 - 0.1), 8);
  spool.reserve(spool.size() + records * record.size());
  for (uint64_t index = 1; index <= records; ++index) {
    SpoolRecordHeader{index, 2, frames, 0}.encode(record.data());
    spool += record;
  }
  return spool;
}
