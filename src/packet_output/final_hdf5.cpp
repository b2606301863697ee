/*
 * Turns the pieces of one pass over the spool into HDF5 columns: the constructor writes the root
 * attributes, start() opens the packet table and creates the columns, append() takes the pieces in
 * row order, and finish() completes the file and gives it its final name. Samples go straight to
 * their columns, while a packet's row waits in pending_row_ until the next packet begins or
 * finish() is called. start() must come before the first append(), which uses the column pointers
 * it sets.
 */
#include "packet_output/final_hdf5.h"

#include <algorithm>
#include <limits>
#include <span>
#include <string_view>

#include "hdf5/hdf5_run_attributes.h"
#include "hdf5/hdf5_writer.h"
#include "record/packet.h"
#include "shared/file_error.h"

namespace {

constexpr const char* kVolts = "V";
constexpr const char* kSeconds = "s";
constexpr const char* kCount = "1";

// Hands the column back so that start() can create it, label it and take its address in one
// expression.
template <class Column>
Column& withUnits(Column& column, const char* units) {
  column.setAttribute("units", units);
  return column;
}

}  // namespace

FinalHdf5::FinalHdf5(platform::OutputFile& part, const std::string& path, const RunRecord& record)
    : part_(part), path_(path), writer_(std::make_unique<Hdf5Writer>(part, path)) {
  adc_rate_hz_ = record.adc_rate_hz;
  Hdf5Object& root = writer_->root();
  setRunAttributes(root, record);
  root.setAttribute("frame_rate_hz", record.frame_rate_hz);
  root.setAttribute("adc_rate_hz", record.adc_rate_hz);
  root.setAttribute("channel_count", std::uint64_t{record.channel_count});
  root.setAttribute("adc_range_v", record.adc_range_v);
}

// Defined here because the header only declares Hdf5Writer, and the unique_ptr needs the whole
// type to delete it.
FinalHdf5::~FinalHdf5() = default;

void FinalHdf5::start(bool two_channels, bool di1_trace, const std::string& spool_path) {
  table_path_ = packetTablePathFor(spool_path);
  table_ = std::make_unique<PacketTableReader>(table_path_);
  const std::optional<PacketTableHeader>& header = table_->header();
  // A positive rate in the table replaces the run record's, but only for packet_start_s; the root
  // attribute keeps the record's value.
  if (header && header->adc_rate_hz > 0) adc_rate_hz_ = header->adc_rate_hz;
  Hdf5Writer& w = *writer_;
  ch1_ = &withUnits(w.column<double>("ch1_v", Hdf5Volume::samples), kVolts);
  if (two_channels) ch2_ = &withUnits(w.column<double>("ch2_v", Hdf5Volume::samples), kVolts);
  if (di1_trace) di1_ = &withUnits(w.column<std::uint8_t>("di1", Hdf5Volume::samples), kCount);
  index_ = &withUnits(w.column<std::uint64_t>("packet_index", Hdf5Volume::records), kCount);
  first_frame_ = &withUnits(w.column<std::uint64_t>("packet_first_frame", Hdf5Volume::records), kCount);
  frames_ = &withUnits(w.column<std::uint64_t>("packet_frames", Hdf5Volume::records), kCount);
  close_reason_ = &w.textColumn("packet_close_reason");
  if (header && header->di1_zeroing)
    zeroed_ = &withUnits(w.column<std::uint64_t>("packet_zeroed", Hdf5Volume::records), kCount);
  start_s_ = &withUnits(w.column<double>("packet_start_s", Hdf5Volume::records), kSeconds);
}

void FinalHdf5::append(const CsvPiece& piece) {
  const auto rows = static_cast<std::size_t>(piece.rows);
  ch1_->append(std::span<const double>(piece.ch1.data(), rows));
  if (ch2_ != nullptr) ch2_->append(std::span<const double>(piece.ch2.data(), rows));
  if (di1_ != nullptr) {
    // A record without its own trace reads as DI1 low, as its CSV rows do.
    const bool all_traced = std::all_of(piece.records.begin(), piece.records.end(),
                                        [](const CsvPieceRecord& record) { return record.has_di1; });
    if (all_traced) {
      di1_->append(std::span<const std::uint8_t>(piece.di1.data(), rows));
    } else {
      // Zeros first, so that only traced records need copying. The offset moves on past untraced
      // records too, since piece.di1 is indexed by the piece's rows.
      di1_rows_.assign(rows, 0);
      std::size_t at = 0;
      for (const CsvPieceRecord& record : piece.records) {
        if (record.has_di1) std::copy_n(piece.di1.begin() + static_cast<std::ptrdiff_t>(at), record.frames, di1_rows_.begin() + static_cast<std::ptrdiff_t>(at));
        at += static_cast<std::size_t>(record.frames);
      }
      di1_->append(std::span<const std::uint8_t>(di1_rows_));
    }
  }
  uint64_t row = piece.first_row;
  for (const CsvPieceRecord& record : piece.records) {
    // Frame 0 opens a new packet; any other first frame continues the pending one. A packet split
    // as frames 0 to 599 in one piece and 600 to 999 in the next thus gives a single row of 1000
    // frames, at the file row where it began.
    if (record.first_frame == 0) {
      if (pending_) addRow(pending_row_);
      pending_ = true;
      pending_row_ = {record.index, row, 0};
    }
    pending_row_.frames += record.frames;
    row += record.frames;
  }
  appendRows();
}

void FinalHdf5::addRow(const PacketRowOut& packet) {
  const std::optional<PacketRow> row = table_->rowFor(packet.index);
  if (!row) ++without_row_;
  indexes_.push_back(packet.index);
  first_frames_.push_back(packet.first_frame);
  frame_counts_.push_back(packet.frames);
  reasons_.emplace_back(row ? closeReasonText(static_cast<CloseReason>(row->close_reason)) : "unknown");
  zeroed_counts_.push_back(row ? row->zeroed : 0);
  // Sample 500000 at 1000000 Hz starts at 0.5 s.
  starts_.push_back(row && adc_rate_hz_ > 0 ? static_cast<double>(row->first_adc_sample) / adc_rate_hz_
                                            : std::numeric_limits<double>::quiet_NaN());
}

void FinalHdf5::appendRows() {
  // A piece that lies wholly inside one long packet completes no row.
  if (indexes_.empty()) return;
  index_->append(std::span<const std::uint64_t>(indexes_));
  first_frame_->append(std::span<const std::uint64_t>(first_frames_));
  frames_->append(std::span<const std::uint64_t>(frame_counts_));
  close_reason_->append(std::span<const std::string>(reasons_));
  if (zeroed_ != nullptr) zeroed_->append(std::span<const std::uint64_t>(zeroed_counts_));
  start_s_->append(std::span<const double>(starts_));
  for (auto* list : {&indexes_, &first_frames_, &frame_counts_, &zeroed_counts_}) list->clear();
  reasons_.clear();
  starts_.clear();
}

void FinalHdf5::finish(platform::OutputFile* old) {
  // No later packet comes to push out the last one, so it is added here.
  if (pending_) addRow(pending_row_);
  pending_ = false;
  appendRows();
  writer_->close();
  // Built only on failure, so that the reason is read after the call that failed.
  const auto failed = [&] { return fileError("Cannot write HDF5 file: ", path_, part_.reason()); };
  // The contents reach stable storage before the rename, so the final name does not pass to a file
  // whose data could still be lost. commit() comes last, after every step that can throw.
  if (!part_.sync()) throw failed();
  if (!(old != nullptr ? part_.takeNameOf(*old) : part_.takeName(path_))) throw failed();
  part_.commit();
}
