#include "packet/capture_stats.h"

#include <algorithm>
#include <iomanip>

namespace {

double secondsSince(uint64_t start, uint64_t now) {
  // Ticks are milliseconds, so a difference of 250 gives 0.25 s. The floor keeps the rates finite
  // when both ticks are equal, and the unsigned subtraction needs now to be no earlier than start.
  return std::max(static_cast<double>(now - start) / 1000.0, 1e-9);
}

// ", zeroed on DI1 change=p% (zeroed/kept)" or ", DI1 trace=enabled"; nothing in ignore mode.
void printDi1Figures(std::ostream& out, Di1Mode di1_mode, const StatCounters& counters) {
  if (di1_mode == Di1Mode::zero) {
    // With nothing kept the share is 0 rather than a division by zero; 5 zeroed of 200 kept gives
    // 2.5%. The decimals printed are those the caller has set on the stream.
    const double percent = counters.kept_samples == 0 ? 0.0
                                                      : static_cast<double>(counters.zeroed_samples) * 100.0 /
                                                            static_cast<double>(counters.kept_samples);
    out << ", zeroed on DI1 change=" << percent << "% (" << counters.zeroed_samples << "/" << counters.kept_samples
        << ")";
  } else if (di1_mode == Di1Mode::trace) {
    out << ", DI1 trace=enabled";
  }
}

}  // namespace

void CaptureStats::start(uint64_t now) {
  window = StatCounters{};
  total = StatCounters{};
  // One tick for all three, so the first window and the whole run are measured from the same
  // moment.
  capture_start = window_start = last_line = now;
}

void CaptureStats::addRawWords(uint64_t count) {
  window.raw_words += count;
  total.raw_words += count;
}

void CaptureStats::addDecoded(uint64_t adc_count, uint64_t din_count) {
  window.adc_samples += adc_count;
  total.adc_samples += adc_count;
  window.din_samples += din_count;
  total.din_samples += din_count;
}

void CaptureStats::addKeptSample() {
  ++window.kept_samples;
  ++total.kept_samples;
}

void CaptureStats::addFrame() {
  ++window.frames;
  ++total.frames;
}

void CaptureStats::addZeroedSample() {
  ++window.zeroed_samples;
  ++total.zeroed_samples;
}

void CaptureStats::addPacket() {
  ++window.packets;
  ++total.packets;
}

bool CaptureStats::windowHasData() const {
  return window.raw_words != 0 || window.adc_samples != 0 || window.din_samples != 0 || window.kept_samples != 0 ||
         window.zeroed_samples != 0 || window.frames != 0;
}

void CaptureStats::printOnlineStats(std::ostream& out, Di1Mode di1_mode, uint64_t now) {
  const double t = secondsSince(window_start, now);
  // A raw word is 4 bytes and a MB is 1,000,000 bytes, so 500000 words in one second print as
  // 2.000.
  out << std::fixed << std::setprecision(3) << "Online stats: MB/s="
      << static_cast<double>(window.raw_words) * 4.0 / t / 1000.0 / 1000.0
      << ", ADC samples/s=" << static_cast<double>(window.adc_samples) / t
      << ", DIN samples/s=" << static_cast<double>(window.din_samples) / t
      << ", frames/s per channel=" << static_cast<double>(window.frames) / t
      << ", packets/s=" << static_cast<double>(window.packets) / t;
  printDi1Figures(out, di1_mode, window);
  out << '\n' << std::flush;
  // The window is cleared only after the line is written, since every rate above reads it.
  window_start = last_line = now;
  window = StatCounters{};
}

void printCaptureSummary(std::ostream& out, const CaptureStats& stats, Di1Mode di1_mode,
                         const std::vector<Packet>& retained, const OutputFiles& files, const TickSource& now) {
  uint64_t retained_frames = 0;
  for (const Packet& packet : retained) retained_frames += frameCount(packet);
  const StatCounters& total = stats.total;
  out << std::fixed << std::setprecision(3);
  out << "Captured " << total.packets << " packet(s), " << retained_frames
      << " total frames per channel kept for final SVG\n";
  if (di1_mode == Di1Mode::zero) out << "ADC samples forced to 0 on DI1 change: " << total.zeroed_samples << "\n";
  if (di1_mode == Di1Mode::trace) out << "DI1 synchronous trace exported to CSV/live plot/SVG\n";
  // Each figure reads the clock anew, so the time includes writing the final files.
  out << "Average stats: MB/s="
      << static_cast<double>(total.raw_words) * 4.0 / secondsSince(stats.capture_start, now()) / 1000.0 / 1000.0;
  out << ", ADC samples/s=" << static_cast<double>(total.adc_samples) / secondsSince(stats.capture_start, now());
  out << ", DIN samples/s=" << static_cast<double>(total.din_samples) / secondsSince(stats.capture_start, now());
  out << ", frames/s per channel=" << static_cast<double>(total.frames) / secondsSince(stats.capture_start, now());
  out << ", packets/s=" << static_cast<double>(total.packets) / secondsSince(stats.capture_start, now());
  out << ", packets captured=" << total.packets;
  printDi1Figures(out, di1_mode, total);
  out << '\n';
  out << "Final SVG packets retained in memory: " << retained.size() << "\n";
  if (writesCsv(files.format)) out << "CSV: " << files.csv_path << "\n";
  if (writesHdf5(files.format)) out << "HDF5: " << files.hdf5_path << "\n";
  out << "SVG: " << files.svg_path << "\n" << std::flush;
}
