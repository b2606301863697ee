#include "packet_output/final_svg.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>

#include "packet_output/trace_reduction.h"
#include "platform/output_file.h"
#include "shared/chart_frame.h"
#include "shared/chunked_writer.h"
#include "shared/file_error.h"
#include "shared/held_file.h"
#include "shared/fixed_decimal.h"

namespace {

constexpr uint64_t kSvgBuckets = 1200;
constexpr double kLeft = 90;
constexpr double kTop = 40;
constexpr double kWidth = 1270;
constexpr double kHeight = 680;
constexpr double kDi1Top = 50;
constexpr double kDi1Height = 44;
const char* const kFont = "Segoe UI, Arial, sans-serif";

struct ValueRange {
  double low;
  double high;
};

// The smallest and largest value over the packets, gathered one packet at a time. The
// comparisons are those of std::min and std::max, written out so that nothing branches.
class RangeFinder {
 public:
  // The magnitude's extremes are taken on the sums of squares: sqrt is monotonic and correctly
  // rounded, so sqrt of the extreme sum is the extreme of the square roots, with one root a packet.
  void add(const Packet& packet, BuildVariant variant) {
    const uint64_t frames = frameCount(packet);
    // Two running extremes of each kind, so that each comparison waits only on the one two
    // values back; the order does not change the extreme value. Plain locals, so that they
    // stay in registers.
    double low_a = low_, low_b = low_, high_a = high_, high_b = high_;
    if (packet.channel_count > 1) {
      double least_square = std::numeric_limits<double>::infinity();
      double most_square = -least_square;
      for (uint64_t i = 0; i < frames; ++i) {
        const double a = packet.ch1[i];
        const double b = packet.ch2[i];
        low_a = a < low_a ? a : low_a;
        high_a = high_a < a ? a : high_a;
        low_b = b < low_b ? b : low_b;
        high_b = high_b < b ? b : high_b;
        const double square = a * a + b * b;
        least_square = square < least_square ? square : least_square;
        most_square = most_square < square ? square : most_square;
      }
      if (variant == BuildVariant::full && frames > 0) {
        const double least_root = std::sqrt(least_square);
        const double most_root = std::sqrt(most_square);
        low_a = least_root < low_a ? least_root : low_a;
        high_a = high_a < most_root ? most_root : high_a;
      }
    } else {
      uint64_t i = 0;
      for (; i + 1 < frames; i += 2) {
        const double a = packet.ch1[i];
        const double b = packet.ch1[i + 1];
        low_a = a < low_a ? a : low_a;
        high_a = high_a < a ? a : high_a;
        low_b = b < low_b ? b : low_b;
        high_b = high_b < b ? b : high_b;
      }
      if (i < frames) {
        const double a = packet.ch1[i];
        low_a = a < low_a ? a : low_a;
        high_a = high_a < a ? a : high_a;
      }
    }
    low_ = low_b < low_a ? low_b : low_a;
    high_ = high_a < high_b ? high_b : high_a;
  }

  // The same extremes from what the reductions of the packet compared, when they compared
  // exactly the samples that add() would; false when they did not, and nothing is changed.
  bool addFromReductions(const Packet& packet, const ValueSpan& ch1, const ValueSpan& ch2, const ValueSpan& squares,
                         BuildVariant variant) {
    const uint64_t frames = frameCount(packet);
    const bool two_channels = packet.channel_count > 1;
    const bool full = variant == BuildVariant::full;
    if (packet.ch1.size() != frames || !ch1.complete) return false;
    if (two_channels && (packet.ch2.size() != frames || !ch2.complete || (full && !squares.complete))) return false;
    take(ch1.low, ch1.high);
    if (two_channels) {
      take(ch2.low, ch2.high);
      if (full && frames > 0) take(std::sqrt(squares.low), std::sqrt(squares.high));
    }
    return true;
  }

  ValueRange range(double range_volts) const {
    const double low = low_;
    const double high = high_;
    if (!std::isfinite(low) || !std::isfinite(high) || low == high) return {-range_volts, range_volts};
    const double pad = std::max((high - low) * 0.08, 0.1);
    return {low - pad, high + pad};
  }

 private:
  void take(double low, double high) {
    low_ = low < low_ ? low : low_;
    high_ = high_ < high ? high : high_;
  }

  double low_ = std::numeric_limits<double>::infinity();
  double high_ = -std::numeric_limits<double>::infinity();
};

// One packet's reduced traces. They are computed right after the packet's range, while its
// samples are still in the cache, and drawn once the range of all packets is known.
struct PacketTraces {
  std::vector<TracePoint> ch1;
  std::vector<TracePoint> ch2;
  std::vector<TracePoint> magnitude;
  std::vector<TracePoint> di1;
};

// The reductions also gather the packet's part of the value range; only when they cannot
// stand in for the range's own pass (lists longer than the frame count, a bucket that begins
// with a NaN) does that pass run.
PacketTraces reduceForSvg(const Packet& packet, BuildVariant variant, RangeFinder& range) {
  PacketReduction reduced = reducePacket(packet, kSvgBuckets, variant == BuildVariant::full);
  PacketTraces traces;
  traces.ch1 = std::move(reduced.ch1);
  traces.ch2 = std::move(reduced.ch2);
  traces.magnitude = std::move(reduced.magnitude);
  if (hasDi1Trace(packet)) traces.di1 = di1StepPoints(packet.di1);
  if (!range.addFromReductions(packet, reduced.ch1_span, reduced.ch2_span, reduced.square_span, variant))
    range.add(packet, variant);
  return traces;
}

// Places the points of one packet's trace on the shared time axis.
class PointPlacer {
 public:
  PointPlacer(uint64_t total_frames, const ValueRange& range)
      : span_(total_frames >= 2 ? static_cast<double>(total_frames - 1) : 1.0),
        y_min_(range.low),
        y_range_(std::max(range.high - range.low, 1e-12)) {}

  double x(uint64_t frame) const { return static_cast<double>(frame) / span_ * kWidth + kLeft; }
  double analogY(double value) const { return (kTop + kHeight) - (value - y_min_) / y_range_ * kHeight; }
  static double di1Y(double level) { return (kDi1Top + kDi1Height) - (level * 0.7 + 0.15) * kDi1Height; }

 private:
  double span_;
  double y_min_;
  double y_range_;
};

// The picture goes to the file in chunks of this size; a point takes at most two numbers, a
// comma and a blank.
constexpr std::size_t kTextChunk = 256 * 1024;
constexpr std::size_t kPointChars = 2 * kFixed3MaxChars + 2;

// The points are written straight into the text's room, not through the stream.
void polyline(std::ostream& out, ChunkedWriter& text, const std::vector<TracePoint>& points, uint64_t first_frame,
              const PointPlacer& placer, bool di1, const char* colour, const char* width) {
  out << "  <polyline fill=\"none\" stroke=\"" << colour << "\" stroke-width=\"" << width << "\" points=\"";
  char* at = text.room(kPointChars);
  for (const TracePoint& point : points) {
    at = writeFixed3(at, placer.x(first_frame + point.frame));
    *at++ = ',';
    at = writeFixed3(at, di1 ? PointPlacer::di1Y(point.value) : placer.analogY(point.value));
    *at++ = ' ';
    at = text.room(at, kPointChars);
  }
  text.commit(at);
  out << "\"/>\n";
}

// The legend shares the baseline of the time axis title, below the tick labels.
void legendEntry(std::ostream& out, double x1, double x2, const char* colour, double text_x, const char* label) {
  out << "  <line x1=\"" << x1 << "\" y1=\"" << 774.0 << "\" x2=\"" << x2 << "\" y2=\"" << 774.0 << "\" stroke=\""
      << colour << "\" stroke-width=\"3\"/>\n";
  out << "  <text x=\"" << text_x << "\" y=\"" << 778.0 << "\" font-size=\"14\" font-family=\"" << kFont
      << "\" fill=\"#203040\">" << label << "</text>\n";
}

}  // namespace

void writeFinalSvg(const OutputFiles& files, const std::vector<Packet>& packets, double frame_rate,
                   double range_volts, BuildVariant variant) {
  HeldFile file(files.svg_path, "Cannot open SVG for writing: ");
  writeFinalSvg(file, files.svg_path, packets, frame_rate, range_volts, variant);
}

void writeFinalSvg(platform::OutputFile& file, const std::string& path, const std::vector<Packet>& packets,
                   double frame_rate, double range_volts, BuildVariant variant) {
  // A picture left by an earlier run is overwritten in place (see OutputFile).
  file.startOver();
  // A failed write is kept by the file and told by its close.
  ChunkedWriter text(kTextChunk, kPointChars, [&file](const char* data, std::size_t size) { file.write(data, size); });
  std::ostream out(&text);

  const bool full = variant == BuildVariant::full;
  const bool two_channel_mode = packets.empty() || packets.front().channel_count >= 2;
  const bool di1_shown = std::any_of(packets.begin(), packets.end(), hasDi1Trace);
  uint64_t total_frames = 0;
  for (const Packet& packet : packets) total_frames += frameCount(packet);
  RangeFinder range_finder;
  std::vector<PacketTraces> traces(packets.size());
  for (std::size_t k = 0; k < packets.size(); ++k) {
    if (frameCount(packets[k]) != 0) {
      traces[k] = reduceForSvg(packets[k], variant, range_finder);
    } else {
      range_finder.add(packets[k], variant);
    }
  }
  const ValueRange range = range_finder.range(range_volts);

  ChartFrame frame;
  frame.left = kLeft;
  frame.top = kTop;
  frame.width = kWidth;
  frame.height = kHeight;
  frame.y_min = range.low;
  frame.y_max = range.high;
  frame.x_span = total_frames >= 2 ? static_cast<double>(total_frames - 1) / frame_rate : 0.0;
  frame.tick_decimals = 6;

  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1400\" height=\"800\" viewBox=\"0 0 1400 800\">\n";
  out << "  <rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  drawPanel(out, frame);

  if (di1_shown) {
    out << "  <rect x=\"" << kLeft << "\" y=\"" << kDi1Top << "\" width=\"" << kWidth << "\" height=\"" << kDi1Height
        << "\" fill=\"#edf8f0\" opacity=\"0.85\"/>\n";
    out << "  <rect x=\"" << kLeft << "\" y=\"" << kDi1Top << "\" width=\"" << kWidth << "\" height=\"" << kDi1Height
        << "\" fill=\"none\" stroke=\"#9fcdab\" stroke-width=\"1\"/>\n";
    // Low in the band, below the packet labels that open each packet's band.
    out << "  <text x=\"" << 98.0 << "\" y=\"" << 80.0 << "\" font-size=\"12\" font-family=\"" << kFont
        << "\" fill=\"#1b8f3a\">DI1</text>\n";
  }

  const PointPlacer placer(total_frames, range);
  const bool labelled = packets.size() <= 24;
  uint64_t frames_before = 0;
  for (std::size_t k = 0; k < packets.size(); ++k) {
    const Packet& packet = packets[k];
    const uint64_t frames = frameCount(packet);
    if (frames == 0) continue;

    double x0 = kLeft;
    double band_width = kWidth;
    if (total_frames >= 2) {
      const double span = static_cast<double>(total_frames - 1);
      x0 = static_cast<double>(frames_before) / span * kWidth + kLeft;
      band_width = std::max(1.0, static_cast<double>(frames_before + frames - 1) / span * kWidth + kLeft - x0);
    }
    out << "  <rect x=\"" << x0 << "\" y=\"" << kTop << "\" width=\"" << band_width << "\" height=\"" << kHeight
        << "\" fill=\"" << (k % 2 == 0 ? "#f7fafc" : "#fdfefe") << "\" opacity=\"0.55\"/>\n";
    if (k > 0)
      out << "  <line x1=\"" << x0 << "\" y1=\"" << kTop << "\" x2=\"" << x0 << "\" y2=\"" << kTop + kHeight
          << "\" stroke=\"#c8d2dc\" stroke-width=\"1.2\" stroke-dasharray=\"4 4\"/>\n";

    polyline(out, text, traces[k].ch1, frames_before, placer, false, "#005bbb", "1.2");
    if (packet.channel_count > 1) {
      polyline(out, text, traces[k].ch2, frames_before, placer, false, "#d62828", "1.2");
      if (full) polyline(out, text, traces[k].magnitude, frames_before, placer, false, "#ee8a12", "1.2");
    }
    if (hasDi1Trace(packet)) polyline(out, text, traces[k].di1, frames_before, placer, true, "#1b8f3a", "1.3");
    if (labelled)
      out << "  <text x=\"" << x0 + 6 << "\" y=\"" << 58.0 << "\" font-size=\"12\" font-family=\"" << kFont
          << "\" fill=\"#5c6f82\">P" << packet.index << "</text>\n";
    frames_before += frames;
  }

  out << "  <text x=\"" << kLeft << "\" y=\"24\" font-size=\"22\" font-family=\"" << kFont
      << "\" fill=\"#203040\">E-502 capture: " << packets.size() << " packet(s), "
      << (two_channel_mode ? "CH1 and CH2" : "CH1 only") << (di1_shown ? ", DI1 trace" : "") << "</text>\n";
  out << "  <text x=\"" << kLeft << "\" y=\"" << 778.0 << "\" font-size=\"16\" font-family=\"" << kFont
      << "\" fill=\"#425466\">time, s</text>\n";
  // Above the top tick label, which six decimals make wide enough to reach x = 18.
  out << "  <text x=\"18\" y=\"" << 30.0 << "\" font-size=\"16\" font-family=\"" << kFont
      << "\" fill=\"#425466\">V</text>\n";

  drawTicks(out, frame);

  // Entries 100 apart, so that a label ends well before the next line even in capitals,
  // which are wider than the average letter; the long magnitude label goes first.
  legendEntry(out, 1120, 1160, "#005bbb", 1170, "CH1");
  if (two_channel_mode) {
    legendEntry(out, 1220, 1260, "#d62828", 1270, "CH2");
    if (full) legendEntry(out, 920, 960, "#ee8a12", 970, "sqrt(CH1^2+CH2^2)");
  }
  if (di1_shown) legendEntry(out, 1320, 1360, "#1b8f3a", 1370, "DI1");
  out << "</svg>\n";
  text.flush();
  // A picture cut short by a full disk must not pass for a finished report, nor one that a power
  // cut right after the run could take back.
  if (!file.cut() || !file.sync()) throw fileError("Cannot write SVG: ", path, file.reason());
}
