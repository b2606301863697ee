#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "packet_output/csv_piece.h"
#include "platform/output_file.h"
#include "record/packet_table.h"
#include "shared/run_record.h"

class Hdf5Writer;
template <class T>
class Hdf5Column;
class Hdf5TextColumn;

// The final HDF5 file of a spool, written in the same pass as the CSV (writeFinalOutputs):
// at the root, the samples one value a frame in the CSV's row order (ch1_v, ch2_v with two
// channels, di1 with a DI1 trace) and a row a packet (packet_index, packet_first_frame,
// packet_frames, packet_close_reason, packet_zeroed with DI1 zeroing, packet_start_s), the
// last from the spool's packet table. Written into `part`, which the caller holds under the
// final name + ".part" and which stands for a result only once finish() has renamed it.
class FinalHdf5 {
 public:
  // The root attributes go in at once, the facts of the run's record (its end time and outcome
  // those of the capture's end, before the final outputs; see setRunAttributes) and its rates;
  // `path` is the final name, for error lines and finish().
  FinalHdf5(platform::OutputFile& part, const std::string& path, const RunRecord& record);
  ~FinalHdf5();
  FinalHdf5(const FinalHdf5&) = delete;
  FinalHdf5& operator=(const FinalHdf5&) = delete;

  // The datasets, once the spool's file header tells its channels and DI1 trace; the packet
  // table is read beside the spool from here on.
  void start(bool two_channels, bool di1_trace, const std::string& spool_path);
  // The piece's values and the rows of the packets it completes.
  void append(const CsvPiece& piece);
  // The last packet's row, the file closed, sent to stable storage and renamed over `old` (the
  // final name's earlier file, which the caller holds), or onto the final name when `old` is
  // null; the folder follows.
  void finish(platform::OutputFile* old);

  // The packets whose row the table lacked (a table cut by a kill), written with close reason
  // "unknown", zeroed 0 and start NaN.
  uint64_t packetsWithoutRow() const { return without_row_; }
  const std::string& tablePath() const { return table_path_; }

 private:
  struct PacketRowOut {
    uint64_t index = 0;
    uint64_t first_frame = 0;
    uint64_t frames = 0;
  };
  // The rows of the packets gathered so far, each with its table row.
  void addRow(const PacketRowOut& packet);
  void appendRows();

  platform::OutputFile& part_;
  std::string path_;
  std::unique_ptr<Hdf5Writer> writer_;
  double adc_rate_hz_ = 0;  // of the run's record, unless the table gives it
  Hdf5Column<double>* ch1_ = nullptr;
  Hdf5Column<double>* ch2_ = nullptr;
  Hdf5Column<std::uint8_t>* di1_ = nullptr;
  Hdf5Column<std::uint64_t>* index_ = nullptr;
  Hdf5Column<std::uint64_t>* first_frame_ = nullptr;
  Hdf5Column<std::uint64_t>* frames_ = nullptr;
  Hdf5TextColumn* close_reason_ = nullptr;
  Hdf5Column<std::uint64_t>* zeroed_ = nullptr;
  Hdf5Column<double>* start_s_ = nullptr;
  std::string table_path_;
  std::unique_ptr<PacketTableReader> table_;
  // A packet's row waits until its last frame has been seen.
  bool pending_ = false;
  PacketRowOut pending_row_;
  uint64_t without_row_ = 0;
  // One append's worth of each column, kept from piece to piece.
  std::vector<std::uint64_t> indexes_, first_frames_, frame_counts_, zeroed_counts_;
  std::vector<std::string> reasons_;
  std::vector<double> starts_;
  std::vector<std::uint8_t> di1_rows_;  // for a piece whose records do not all carry DI1
};
