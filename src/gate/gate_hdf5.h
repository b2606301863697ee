#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/output_file.h"
#include "shared/background_writer.h"
#include "shared/run_record.h"

class Hdf5Writer;
template <class T>
class Hdf5Column;
class Hdf5Rows;

// What tessira's HDF5 file tells of its gate besides the windows, at its root.
struct GateHdf5Rates {
  double clock_hz = 0;     // the ADC rate, which window_start_s counts in
  double gate_hz = 0;
  std::uint32_t target_windows = 0;
  double adc_range_v = 0;
  double expected_frames = 0;  // a window's nominal length, which sizes the file's chunks
};

// tessira's windows as an HDF5 file written from the start of `file`: ch1_v and ch2_v [window,
// sample] (NaN past each window's length), window_length and window_start_s, then the run's
// facts at the root at end(). path names it in the error line "Cannot write HDF5 file: " + path.
//
// The HDF5 library is used on a thread of its own alone, fed in order with each window's values
// through a pool of buffers (see gate_hdf5.cpp for its size), so that the receive loop only
// copies them; the file is emptied and the datasets created when the first window comes. A write
// that failed there is told by the next add, by waitForQueuedWrites or by end.
class GateHdf5Writer {
 public:
  GateHdf5Writer(platform::OutputFile& file, std::string path, const GateHdf5Rates& rates);
  // The HDF5 file is given up as it stands, on its thread, which then ends.
  ~GateHdf5Writer();
  GateHdf5Writer(const GateHdf5Writer&) = delete;
  GateHdf5Writer& operator=(const GateHdf5Writer&) = delete;

  // The next window, both channels of one length; start_frame is its first frame's place in
  // the stream, the run's first frame being 0.
  void add(std::span<const double> ch1, std::span<const double> ch2, std::uint64_t start_frame);
  void waitForQueuedWrites();
  // Sets the root's attributes from the run's record, ended when the capture ended (end_time_utc)
  // as it ended (the outcome, and the error line of a failed run), then flushes and closes the
  // file; the caller then syncs it. Only after a window.
  void end(const RunRecord& record, const std::string& end_time_utc, RunOutcome outcome, const char* error);
  bool failed() const { return failed_; }

 private:
  // On the writing thread.
  void receive(const char* data, std::size_t size);
  void begin();
  void appendWindow();
  void finishFile();
  void giveUp() noexcept;
  // In the caller's thread: a message, or values, through the pool.
  void send(const void* data, std::size_t size);
  template <class Call>
  void guarded(Call call);

  platform::OutputFile& file_;
  std::string path_;
  GateHdf5Rates rates_;
  bool failed_ = false;

  // The writing thread's own: the file while it is written, and the window being received.
  std::unique_ptr<Hdf5Writer> writer_;
  Hdf5Rows* ch1_ = nullptr;
  Hdf5Rows* ch2_ = nullptr;
  Hdf5Column<std::uint32_t>* lengths_ = nullptr;
  Hdf5Column<double>* starts_ = nullptr;
  std::vector<double> values_;  // CH1's then CH2's; only grows, so windows of one length allocate nothing
  std::size_t length_ = 0;
  std::uint64_t start_frame_ = 0;
  std::size_t received_ = 0;
  std::size_t pending_ = 0;
  RunRecord record_;  // handed over with the end message

  BackgroundWriter background_writer_;  // last: its thread ends before the rest goes
};
