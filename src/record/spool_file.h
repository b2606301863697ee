#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/output_file.h"
#include "record/output_files.h"
#include "record/packet.h"

// The binary spool beside the CSV file: every packet lands here as soon as it is complete,
// so a run of hours never holds its packets in memory. Little-endian throughout:
//   file header (16): "SCVL", u32 version 2, i32 channel count, i32 DI1 trace flag
//   record (32 + blocks): u64 index, u64 channel count (1|2), u64 frames N, u64 DI1 flag,
//                         N doubles CH1, N doubles CH2 (2 channels), N bytes DI1 (flag 1)
//
// A run holds its spool for this process alone from before the module is opened until the
// conversion has deleted it, and writes every record through that one handle: a second run
// over the same files finds it taken and touches nothing.
class SpoolFile {
 public:
  static constexpr char magic[4] = {'S', 'C', 'V', 'L'};
  static constexpr uint32_t version = 2;
  static constexpr std::size_t file_header_size = 16;
  static constexpr std::size_t record_header_size = 32;

  static std::string pathFor(const OutputFiles& files) {
    return replaceExtension(files.csv_path, ".capture_spool.bin");
  }

  static void putLittleEndian(char* out, uint64_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
  }
  static uint64_t getLittleEndian(const char* in, std::size_t bytes) {
    uint64_t value = 0;
    for (std::size_t i = bytes; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(in[i]);
    return value;
  }

  // Takes the hold without changing the file. Throws when another run holds it, and when it
  // holds a complete record of an earlier run, which this run must not destroy. A spool that
  // cannot be opened at all is reported by initSpool, where the run starts writing it.
  explicit SpoolFile(const OutputFiles& files);
  // A spool this run created or started and that holds no complete record goes, while still
  // held, so that no other run can have taken it in between; one with records stays.
  ~SpoolFile();
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;

  const std::string& path() const { return path_; }
  // Whether this run's spool is on disk with at least one complete record.
  bool holdsRecords() const;
  // Ends the hold once the conversion has deleted the spool.
  void release() { file_.close(); }

 private:
  friend void initSpool(SpoolFile& spool, const OutputFiles& files, int32_t channel_count, bool di1_trace);
  friend void appendPacket(SpoolFile& spool, const Packet& packet);

  std::string path_;
  platform::OutputFile file_;
  bool started_ = false;  // emptied or written by this run
};

// Empties the CSV file (it stays empty until writeFinalCsv) and starts the spool with its header.
void initSpool(SpoolFile& spool, const OutputFiles& files, int32_t channel_count, bool di1_trace);

// One record, written whole before the call returns.
void appendPacket(SpoolFile& spool, const Packet& packet);
