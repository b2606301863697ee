#include "gate/gate_csv.h"

#include <charconv>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "shared/chunked_writer.h"
#include "shared/fixed_decimal.h"

namespace {

// Two integers of 20 digits, three reals, four commas and the newline.
constexpr std::size_t max_line_chars = 2 * 20 + 3 * fixed9MaxChars + 5;
constexpr std::size_t chunk_chars = 1 << 16;

}  // namespace

void writeGateCsv(platform::OutputFile& file, const std::string& path, const std::vector<GateWindow>& windows,
                  double frame_rate) {
  if (!file.isOpen()) throw std::runtime_error("Cannot open CSV for writing: " + path);
  // The windows live only in memory: a CSV cut short by a full disk must not pass for success.
  if (!file.truncate()) throw std::runtime_error("Cannot write CSV: " + path);

  ChunkedWriter text(chunk_chars, max_line_chars, [&](const char* data, std::size_t size) {
    if (!file.write(data, size)) throw std::runtime_error("Cannot write CSV: " + path);
  });
  constexpr std::string_view header = "window_idx,sample_in_window,time_us,ch1_v,ch2_v\n";
  text.sputn(header.data(), static_cast<std::streamsize>(header.size()));
  char* out = text.room(max_line_chars);
  for (std::size_t w = 0; w < windows.size(); ++w) {
    const GateWindow& window = windows[w];
    const std::size_t length = windowLength(window);
    for (std::size_t k = 0; k < length; ++k) {
      out = std::to_chars(out, out + 20, w).ptr;
      *out++ = ',';
      out = std::to_chars(out, out + 20, k).ptr;
      *out++ = ',';
      out = writeFixed9(out, static_cast<double>(k) * 1000000.0 / frame_rate);
      *out++ = ',';
      out = writeFixed9(out, window.ch1[k]);
      *out++ = ',';
      out = writeFixed9(out, window.ch2[k]);
      *out++ = '\n';
      out = text.room(out, max_line_chars);
    }
  }
  text.commit(out);
  text.flush();
}
