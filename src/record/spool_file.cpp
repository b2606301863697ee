#include "record/spool_file.h"

#include <array>
#include <chrono>
#include <bit>
#include <stdexcept>
#include <vector>

#include "platform/output_file.h"
#include "record/spool_format.h"
#include "record/spool_reader.h"
#include "shared/file_error.h"

namespace {

// False when a write failed; the file then takes no more.
bool writeDoubles(platform::OutputFile& out, const std::vector<double>& values, uint64_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    return out.write(reinterpret_cast<const char*>(values.data()), count * sizeof(double));
  } else {
    // Big-endian hosts convert 64 values at a time, and the last chunk may be shorter.
    std::array<char, 512> chunk;
    std::size_t used = 0;
    bool written = true;
    for (uint64_t i = 0; i < count; ++i) {
      putLittleEndian(chunk.data() + used, std::bit_cast<uint64_t>(values[i]), 8);
      used += 8;
      if (used == chunk.size() || i + 1 == count) {
        written = out.write(chunk.data(), used) && written;
        used = 0;
      }
    }
    return written;
  }
}

// Often enough that a packet is on the disk well within a second of its append, rarely enough
// that packets of a few milliseconds cost a few syncs a second.
constexpr std::chrono::milliseconds kSyncSpacing{400};

void syncOrThrow(const platform::OutputFile& file, const char* what, const std::string& path) {
  std::string reason;
  if (!file.syncAlongsideWrites(reason)) throw fileError(what, path, reason);
}

}  // namespace

SpoolFile::SpoolFile(const OutputFiles& files)
    : path_(pathFor(files)),
      file_(path_, platform::OutputFile::Mode::exclusive),
      table_path_(packetTablePathFor(path_)),
      table_(table_path_, platform::OutputFile::Mode::exclusive),
      syncer_(kSyncSpacing, [this] {
        syncOrThrow(file_, "Cannot append packet to CSV spool: ", path_);
        syncOrThrow(table_, "Cannot append packet to packet table: ", table_path_);
      }) {
  requireOpen(file_, path_, "Cannot open CSV spool for writing: ");
  if (isLeftoverSpool(path_))
    throw std::runtime_error("Leftover CSV spool of an earlier run: " + path_ +
                             " (convert it with corvane-recover, or delete it)");
  requireOpen(table_, table_path_, "Cannot open packet table for writing: ");
  // Its text counts from its first whole record: a spool without one goes while still held, so
  // that no other run can have taken it in between. Its table likewise.
  file_.discardUnlessCommitted();
  table_.discardUnlessCommitted();
}

bool SpoolFile::holdsRecords() const { return file_.isOpen() && spoolHoldsCompleteRecord(path_); }

void initSpool(SpoolFile& spool, int32_t channel_count, bool di1_trace, const PacketTableHeader& table) {
  // What the constructor let through (a spool header alone, a file that is no spool) is
  // replaced; an empty file is kept as it is rather than truncated (see OutputFile).
  platform::OutputFile& file = spool.file_;
  if (!file.isOpen() || (file.size() != 0 && !file.truncate()))
    throw fileError("Cannot open CSV spool for writing: ", spool.path(), file.reason());
  std::array<char, SpoolFileHeader::kSize> header;
  SpoolFileHeader{channel_count, di1_trace ? 1u : 0u}.encode(header.data());
  if (!file.write(header.data(), header.size()))
    throw fileError("Cannot initialize CSV spool: ", spool.path(), file.reason());
  platform::OutputFile& rows = spool.table_;
  std::array<char, PacketTableHeader::kSize> table_header;
  table.encode(table_header.data());
  if (!rows.isOpen() || (rows.size() != 0 && !rows.truncate()) || !rows.write(table_header.data(), table_header.size()))
    throw fileError("Cannot initialize packet table: ", spool.tablePath(), rows.reason());
  spool.syncer_.markDirty();
}

void appendSpoolRecord(SpoolFile& spool, const Packet& packet, const PacketRow& row) {
  platform::OutputFile& file = spool.file_;
  if (!file.isOpen()) throw std::runtime_error("Cannot open CSV spool for appending: " + spool.path());
  spool.syncer_.check();
  const bool two_channels = packet.channel_count > 1;
  const bool with_di1 = hasDi1Trace(packet);
  const uint64_t frames = frameCount(packet);
  const SpoolRecordHeader record{packet.index, two_channels ? 2u : 1u, frames, with_di1 ? 1u : 0u};
  std::array<char, SpoolRecordHeader::kSize> header;
  record.encode(header.data());
  file.reserve(header.size() + frames * record.frameBytes());
  bool written = file.write(header.data(), header.size());
  if (frames != 0) {
    written = writeDoubles(file, packet.ch1, frames) && written;
    if (two_channels) written = writeDoubles(file, packet.ch2, frames) && written;
    // The trace holds 0/1 bytes already, which is the block's own form.
    if (with_di1) written = file.write(reinterpret_cast<const char*>(packet.di1.data()), frames) && written;
  }
  if (!written) throw fileError("Cannot append packet to CSV spool: ", spool.path(), file.reason());
  file.commit();
  platform::OutputFile& rows = spool.table_;
  std::array<char, PacketRow::kSize> row_bytes;
  row.encode(row_bytes.data());
  if (!rows.write(row_bytes.data(), row_bytes.size()))
    throw fileError("Cannot append packet to packet table: ", spool.tablePath(), rows.reason());
  rows.commit();
  spool.syncer_.markDirty();
}
