#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/output_file.h"
#include "shared/background_sync.h"
#include "record/output_files.h"
#include "record/packet.h"
#include "record/packet_table.h"

// What a spool's name ends in, in place of its CSV's extension.
inline constexpr char kSpoolSuffix[] = ".capture_spool.bin";

// The binary spool beside the CSV file: every packet lands here as soon as it is complete,
// so a run of hours never holds its packets in memory. Its bytes are in spool_format.h.
//
// Beside it lies its packet table (packet_table.h), held, kept and removed with it: a leftover
// spool's refusal covers the table too, and a table left without its spool is started over.
//
// Both files go to the disk on a thread of their own a few times a second while the run writes
// (see BackgroundSync), so that a power cut loses at most the last second of packets; a failed
// sync is told as a failed append, by the next append or by endSyncing.
//
// A run holds its spool for this process alone from before the module is opened until the
// conversion has deleted it, and writes every record through that one handle: a second run
// over the same files finds it taken and touches nothing.
class SpoolFile {
 public:
  static std::string pathFor(const OutputFiles& files) { return replaceExtension(files.csv_path, kSpoolSuffix); }

  // Takes the hold without changing the file. Throws when it cannot be opened or is refused
  // (see requireOpen), and when it is a spool an earlier run left (isLeftoverSpool), which this
  // run must not destroy. A spool that holds no complete record when the run ends goes if this
  // run created or emptied it, and is otherwise cut back to what it held (see OutputFile).
  explicit SpoolFile(const OutputFiles& files);
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;

  const std::string& path() const { return path_; }
  const std::string& tablePath() const { return table_path_; }
  std::uint64_t tableSize() const { return table_.size(); }
  // Whether this run's spool is on disk with at least one complete record.
  bool holdsRecords() const;
  std::uint64_t size() const { return file_.size(); }
  // Ends the syncing after a last sync, before the spool is read; throws when a sync failed.
  void endSyncing() { syncer_.finish(); }
  // Deletes the spool and its table once every final output is on stable storage, while still
  // holding them, and ends the hold.
  void removeConverted() {
    file_.remove();
    table_.remove();
  }

 private:
  friend void initSpool(SpoolFile& spool, int32_t channel_count, bool di1_trace, const PacketTableHeader& table);
  friend void appendSpoolRecord(SpoolFile& spool, const Packet& packet, const PacketRow& row);

  std::string path_;
  platform::OutputFile file_;
  std::string table_path_;
  platform::OutputFile table_;
  BackgroundSync syncer_;  // after the files, which it syncs until it goes
};

// Starts the spool and its packet table with their headers.
void initSpool(SpoolFile& spool, int32_t channel_count, bool di1_trace, const PacketTableHeader& table);

// One record, then its row of the packet table, each written whole before the call returns.
void appendSpoolRecord(SpoolFile& spool, const Packet& packet, const PacketRow& row);
