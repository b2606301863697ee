#include "gate/gate_csv.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "shared/file_error.h"
#include "shared/fixed_decimal.h"

namespace {

// Two integers of 20 digits, three reals, four commas and the newline.
constexpr std::size_t kMaxLineChars = 2 * 20 + 3 * kFixed9MaxChars + 5;
constexpr std::size_t kChunkChars = 1 << 16;
// 16 MiB of lines: the file may stall through a long truncation of an earlier CSV.
constexpr std::size_t kPoolBuffers = 256;
// A window's lines are on the disk well within a second of its close: handed on within this,
// then written, then synced within the spacing.
constexpr std::uint64_t kHandOnMs = 250;
constexpr std::chrono::milliseconds kSyncSpacing{400};

}  // namespace

GateCsvWriter::GateCsvWriter(platform::OutputFile& file, std::string path, double frame_rate)
    : file_(file),
      path_(std::move(path)),
      frame_rate_(frame_rate),
      syncer_(kSyncSpacing,
              [this] {
                std::string reason;
                if (!file_.syncAlongsideWrites(reason)) throw fileError("Cannot write CSV: ", path_, reason);
              }),
      // The flush hands on the rest, up to a chunk and a line.
      background_writer_(kChunkChars + kMaxLineChars, kPoolBuffers,
                         [this](const char* data, std::size_t size) { writeBuffer(data, size); }),
      text_(kChunkChars, kMaxLineChars,
            [this](const char* data, std::size_t size) { background_writer_.write(data, size); }) {}

// On the writing thread. The empty buffer of the first window empties the file there.
void GateCsvWriter::writeBuffer(const char* data, std::size_t size) {
  // The windows live nowhere else: a CSV cut short by a full disk must not pass for success.
  const bool written = size == 0 ? file_.truncate() : file_.write(data, size);
  if (!written) throw fileError("Cannot write CSV: ", path_, file_.reason());
  syncer_.markDirty();
}

// Once begun, the earlier text is on its way out: what the file holds is this run's.
void GateCsvWriter::begin() {
  begun_ = true;
  if (!file_.isOpen()) throw fileError("Cannot open CSV for writing: ", path_, file_.reason());
  background_writer_.write(nullptr, 0);
  constexpr std::string_view kHeader = "window_idx,sample_in_window,time_us,ch1_v,ch2_v\n";
  text_.sputn(kHeader.data(), static_cast<std::streamsize>(kHeader.size()));
}

void GateCsvWriter::add(std::span<const double> ch1, std::span<const double> ch2) {
  try {
    background_writer_.check();
    syncer_.check();
    if (!begun_) begin();
    const std::size_t length = std::min(ch1.size(), ch2.size());
    char* out = text_.room(kMaxLineChars);
    for (std::size_t k = 0; k < length; ++k) {
      out = std::to_chars(out, out + 20, window_).ptr;
      *out++ = ',';
      out = std::to_chars(out, out + 20, k).ptr;
      *out++ = ',';
      out = writeFixed9(out, static_cast<double>(k) * 1000000.0 / frame_rate_);
      *out++ = ',';
      out = writeFixed9(out, ch1[k]);
      *out++ = ',';
      out = writeFixed9(out, ch2[k]);
      *out++ = '\n';
      out = text_.room(out, kMaxLineChars);
    }
    text_.commit(out);
  } catch (...) {
    failed_ = true;
    throw;
  }
  ++window_;
}

void GateCsvWriter::handOnDue(std::uint64_t now_ms) {
  if (!begun_ || now_ms - handed_on_ms_ < kHandOnMs) return;
  handed_on_ms_ = now_ms;
  try {
    text_.flush();
  } catch (...) {
    failed_ = true;
    throw;
  }
}

void GateCsvWriter::flushAndSync() {
  try {
    if (!begun_) begin();
    text_.flush();
    background_writer_.finish();
    syncer_.finish();
    // The summary names the CSV as written: it must be on the disk by then.
    if (!file_.sync()) throw fileError("Cannot write CSV: ", path_, file_.reason());
  } catch (...) {
    failed_ = true;
    throw;
  }
}

void GateCsvWriter::waitForQueuedWrites() {
  try {
    background_writer_.finish();
  } catch (...) {
    failed_ = true;
    throw;
  }
}
