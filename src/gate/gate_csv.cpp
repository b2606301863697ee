#include "gate/gate_csv.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "shared/fixed_decimal.h"

namespace {

// Two integers of 20 digits, three reals, four commas and the newline.
constexpr std::size_t max_line_chars = 2 * 20 + 3 * fixed9MaxChars + 5;
constexpr std::size_t chunk_chars = 1 << 16;

}  // namespace

GateCsvWriter::GateCsvWriter(platform::OutputFile& file, std::string path, double frame_rate)
    : file_(file),
      path_(std::move(path)),
      frame_rate_(frame_rate),
      text_(chunk_chars, max_line_chars, [this](const char* data, std::size_t size) {
        if (!file_.write(data, size)) fail("Cannot write CSV: ");
      }) {}

void GateCsvWriter::fail(const char* error) {
  failed_ = true;
  throw std::runtime_error(error + path_);
}

// Once begun, the earlier text is gone: what the file holds is this run's.
void GateCsvWriter::begin() {
  begun_ = true;
  if (!file_.isOpen()) fail("Cannot open CSV for writing: ");
  // The windows live nowhere else: a CSV cut short by a full disk must not pass for success.
  if (!file_.truncate()) fail("Cannot write CSV: ");
  constexpr std::string_view header = "window_idx,sample_in_window,time_us,ch1_v,ch2_v\n";
  text_.sputn(header.data(), static_cast<std::streamsize>(header.size()));
}

void GateCsvWriter::add(std::span<const double> ch1, std::span<const double> ch2) {
  if (!begun_) begin();
  const std::size_t length = std::min(ch1.size(), ch2.size());
  char* out = text_.room(max_line_chars);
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
    out = text_.room(out, max_line_chars);
  }
  text_.commit(out);
  ++window_;
}

void GateCsvWriter::finish() {
  if (!begun_) begin();
  text_.flush();
}
