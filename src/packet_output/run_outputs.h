#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "packet_output/live_files.h"
#include "packet_output/live_snapshot.h"
#include "packet_output/packet_history.h"
#include "packet_output/packet_sink.h"
#include "record/output_files.h"
#include "record/spool_file.h"
#include "shared/build_variant.h"
#include "shared/held_file.h"
#include "shared/run_record.h"
#include "shared/run_record_file.h"

// What the outputs know of a run before the module is opened.
struct RunOutputSettings {
  uint32_t channel_count = 1;
  bool di1_trace = false;
  bool di1_zeroing = false;  // DI1 mode zero: the HDF5 file counts the zeroed samples a packet
  uint32_t live_update_period_ms = 0;  // 0: a live snapshot after every packet
  uint32_t svg_history_packets = 0;    // the newest packets the SVG draws; 0: all
  double range_volts = 10.0;
  BuildVariant variant = BuildVariant::full;
};

// Every output of a corvane run, and the one place a finished packet goes. Its steps:
//   the constructor holds every file, before the module is opened;
//   start() writes the waiting page and the spool's header, once the rates are known;
//   startRecord() writes the run's record once the streams have started;
//   takePacket() appends each packet's record to the spool, keeps the newest packets for the
//     SVG, and shows the packet in the live files at most once per live_update_period_ms;
//   finish() ends the live files with the newest packet, turns the spool into the final CSV
//     and/or the HDF5 file in one pass, and draws the SVG; or, when the run fails with nothing more to write, endWithError();
//   endRecord() writes the record of the run's end, once its files are written.
// A file that this run created and never wrote goes when the outputs do (see OutputFile).
class RunOutputs : public PacketSink {
 public:
  // Throws when a path is empty or two outputs lead to one file, then holds every output in the
  // order they are checked: CSV, spool and its packet table, SVG, live page, live JSON, data
  // script, run record, then an earlier file under the HDF5 name and the HDF5 file's ".part". The
  // first one that cannot be held ends the run with its message; none is changed. With
  // format:hdf5 no CSV is held, and the run record lies beside the HDF5 file.
  RunOutputs(const OutputFiles& files, const RunOutputSettings& settings);

  // frame_rate: per channel, in Hz, as the module returned it; adc_rate likewise.
  void start(double frame_rate, double adc_rate);
  Packet takePacket(Packet&& packet, const PacketFacts& facts) override;
  // Tells an error of the outputs from one of the stream when both reach the caller through the
  // receive loop.
  bool packetWriteFailed() const { return in_packet_write_; }

  // What a run writes once its loop has ended, after a stop and after a stream failure alike
  // (run_error: its line, else null; outcome: how the capture ended otherwise, which the HDF5
  // file tells). Returns the packets the SVG drew, for the summary.
  std::vector<Packet> finish(const char* run_error, RunOutcome outcome = RunOutcome::completed);
  // The live files' end of a run that fails with nothing else written, naming its error: the
  // newest packet, or that there was none. A live file that cannot take it hides no error.
  void endWithError(const char* error);
  // The same for a failure that reached no other end of the run (the spool's header, the
  // stream's start, the buffers), told only to a page that still waits for its first packet.
  void endWaitingPage(const char* error);

  // The record of a run whose streams have just started (see RunRecordFile), with what the
  // caller knows of it: the tool, its command line, rates, settings and module.
  void startRecord(RunRecord record);
  // The record of the run's end: the packets completed and the files that hold this run's text.
  // Nothing before startRecord, and nothing the second time. Throws when it cannot be written.
  void endRecord(RunOutcome outcome, const char* error);

  // Whether the spool holds packets that this run could not write out: they stay for
  // corvane-recover, with the command that recoveryHint() gives.
  bool keepsRecords() const { return spool_.holdsRecords(); }
  // The command names no frame rate where the run's record gives it.
  std::string recoveryHint() const;

 private:
  LiveSnapshotSettings liveSettings() const;
  void endLiveFiles(const char* error);
  std::vector<RecordedFile> keptFiles() const;

  void writeFinalFiles(RunOutcome outcome, const char* run_error);

  OutputFiles files_;
  RunOutputSettings settings_;
  std::unique_ptr<HeldFile> csv_;  // none with format:hdf5
  SpoolFile spool_;
  HeldFile svg_;
  LiveFiles live_;
  RunRecordFile record_;
  // With an HDF5 file: the file under its name when there was one already, and its ".part".
  std::optional<HeldFile> hdf5_old_;
  std::optional<HeldFile> hdf5_part_;
  PacketHistory history_;
  double frame_rate_ = 0.0;
  double adc_rate_ = 0.0;
  PacketFacts newest_;  // of the newest packet in the history; packets_seen 0 before the first
  bool snapshot_written_ = false;
  uint64_t last_snapshot_ms_ = 0;
  uint64_t packets_ = 0;  // in the spool
  uint64_t frames_ = 0;   // per channel, of those packets
  bool in_packet_write_ = false;  // still set after a write that threw
};
