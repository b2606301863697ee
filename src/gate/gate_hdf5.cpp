#include "gate/gate_hdf5.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "hdf5/hdf5_run_attributes.h"
#include "hdf5/hdf5_writer.h"

namespace {

// A window's values travel in buffers of this size: 8192 doubles, a default receive block.
constexpr std::size_t kBufferBytes = 1 << 16;
// 16 MiB, about 0.4 s of both channels at the highest clock: the file may stall through a long
// truncation of an earlier file or a chunk that HDF5 writes and reads back.
constexpr std::size_t kPoolBuffers = 256;
constexpr std::size_t kValuesPerBuffer = kBufferBytes / sizeof(double);

enum class Message : std::uint64_t { window = 1, end = 2, give_up = 3 };

// What comes before a window's values, which follow in as many buffers as they fill.
struct MessageHeader {
  Message kind;
  std::uint64_t length;
  std::uint64_t start_frame;
};

}  // namespace

GateHdf5Writer::GateHdf5Writer(platform::OutputFile& file, std::string path, const GateHdf5Rates& rates)
    : file_(file),
      path_(std::move(path)),
      rates_(rates),
      background_writer_(kBufferBytes, kPoolBuffers, [this](const char* data, std::size_t size) { receive(data, size); }) {}

// The HDF5 library's objects go on the thread that made them.
GateHdf5Writer::~GateHdf5Writer() {
  try {
    const MessageHeader header{Message::give_up, 0, 0};
    background_writer_.write(reinterpret_cast<const char*>(&header), sizeof header);
  } catch (...) {
    // The writing failed, and took the file with it already.
  }
  background_writer_.stop();
}

template <class Call>
void GateHdf5Writer::guarded(Call call) {
  try {
    call();
  } catch (...) {
    failed_ = true;
    throw;
  }
}

void GateHdf5Writer::send(const void* data, std::size_t size) {
  background_writer_.write(static_cast<const char*>(data), size);
}

void GateHdf5Writer::add(std::span<const double> ch1, std::span<const double> ch2, std::uint64_t start_frame) {
  guarded([&] {
    background_writer_.check();
    const std::size_t length = std::min(ch1.size(), ch2.size());
    const MessageHeader header{Message::window, length, start_frame};
    send(&header, sizeof header);
    for (const std::span<const double> values : {ch1.first(length), ch2.first(length)})
      for (std::size_t at = 0; at < length; at += kValuesPerBuffer)
        send(values.data() + at, std::min(kValuesPerBuffer, length - at) * sizeof(double));
  });
}

void GateHdf5Writer::waitForQueuedWrites() {
  guarded([&] { background_writer_.finish(); });
}

void GateHdf5Writer::end(const RunRecord& record, const std::string& end_time_utc, RunOutcome outcome,
                         const char* error) {
  guarded([&] {
    background_writer_.check();
    record_ = record;
    record_.end_time_utc = end_time_utc;
    record_.outcome = outcome;
    if (error != nullptr) record_.error = error;
    const MessageHeader header{Message::end, 0, 0};
    send(&header, sizeof header);
    background_writer_.finish();
  });
}

// On the writing thread, as every call below. A failure gives the file up there and then.
void GateHdf5Writer::receive(const char* data, std::size_t size) {
  try {
    if (pending_ > 0) {
      const std::size_t count = std::min(pending_, size / sizeof(double));
      std::memcpy(values_.data() + received_, data, count * sizeof(double));
      received_ += count;
      pending_ -= count;
      if (pending_ == 0) appendWindow();
      return;
    }
    MessageHeader header{};
    std::memcpy(&header, data, std::min(size, sizeof header));
    switch (header.kind) {
      case Message::window:
        if (!writer_) begin();
        length_ = header.length;
        start_frame_ = header.start_frame;
        if (values_.size() < 2 * length_) values_.resize(2 * length_);
        received_ = 0;
        pending_ = 2 * length_;
        if (pending_ == 0) appendWindow();
        break;
      case Message::end:
        finishFile();
        break;
      case Message::give_up:
        giveUp();
        break;
    }
  } catch (...) {
    giveUp();
    throw;
  }
}

void GateHdf5Writer::begin() {
  writer_ = std::make_unique<Hdf5Writer>(file_, path_);
  const auto expected = static_cast<std::size_t>(std::max(1.0, std::ceil(rates_.expected_frames)));
  ch1_ = &writer_->rows("ch1_v", expected);
  ch2_ = &writer_->rows("ch2_v", expected);
  lengths_ = &writer_->column<std::uint32_t>("window_length", Hdf5Volume::records);
  starts_ = &writer_->column<double>("window_start_s", Hdf5Volume::records);
  ch1_->setAttribute("units", "V");
  ch2_->setAttribute("units", "V");
  lengths_->setAttribute("units", "1");
  starts_->setAttribute("units", "s");
}

// The start counts ADC samples, two a frame, at the ADC rate, as the module delivered them.
void GateHdf5Writer::appendWindow() {
  ch1_->append(std::span<const double>(values_.data(), length_));
  ch2_->append(std::span<const double>(values_.data() + length_, length_));
  lengths_->append(static_cast<std::uint32_t>(length_));
  starts_->append(static_cast<double>(2 * start_frame_) / rates_.clock_hz);
}

void GateHdf5Writer::finishFile() {
  if (!writer_) return;
  Hdf5Object& root = writer_->root();
  setRunAttributes(root, record_);
  root.setAttribute("clock_hz", rates_.clock_hz);
  root.setAttribute("gate_hz", rates_.gate_hz);
  root.setAttribute("target_windows", std::uint64_t{rates_.target_windows});
  root.setAttribute("channel_count", std::uint64_t{record_.channel_count});
  root.setAttribute("adc_range_v", rates_.adc_range_v);
  root.setAttribute("frame_rate_hz", record_.frame_rate_hz);
  writer_->close();
  giveUp();
}

void GateHdf5Writer::giveUp() noexcept {
  ch1_ = ch2_ = nullptr;
  lengths_ = nullptr;
  starts_ = nullptr;
  writer_.reset();
}
