#include "gate/gate_svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "shared/chart_frame.h"
#include "shared/chunked_writer.h"
#include "shared/file_error.h"
#include "shared/held_file.h"
#include "shared/min_max_reduction.h"

namespace {

const char* const font = "Segoe UI, Arial, sans-serif";
constexpr double kPanelLeft = 95;
constexpr double kPanelWidth = 1500 - 95 - 40;
constexpr double kPanelHeight = (980.0 - 55 - 75 - 85) / 2;
constexpr double kUpperTop = 55;
constexpr double kLowerTop = kUpperTop + kPanelHeight + 85;
// A line of more samples than the panel has pixel columns keeps the first minimum and maximum
// of every two columns, as corvane's traces are reduced: no more points than columns, so that
// many overlaid windows stay a picture any renderer draws, the same at the stroke widths drawn.
constexpr std::size_t kColumnsABucket = 2;

// The buffer fits any finite double: up to 309 digits before the point, a sign, the point and
// three decimals. to_chars ignores the locale, so the decimal mark stays a point.
void appendFixed3(std::string& text, double value) {
  char digits[400];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 3).ptr);
}

void writePolyline(std::ostream& out, const char* style, std::span<const double> values, double frame_rate,
                   std::size_t max_len, const ChartFrame& frame, double top) {
  out << "  <polyline fill=\"none\" " << style << " points=\""
      << polylinePoints(values, frame_rate, max_len, frame.y_min, frame.y_max, frame.left, top, frame.width,
                        frame.height)
      << "\"/>\n";
}

}  // namespace

std::string polylinePoints(std::span<const double> values, double frame_rate, std::size_t max_len, double y_min,
                           double y_max, double left, double top, double width, double height) {
  const double span = max_len > 1 ? static_cast<double>(max_len - 1) * 1000000 / frame_rate : 1;
  const double range = std::max(y_max - y_min, 1e-12);
  std::string points;
  const auto add = [&](std::size_t i, double value) {
    appendFixed3(points, left + ((static_cast<double>(i) * 1000000 / frame_rate) / span) * width);
    points += ',';
    appendFixed3(points, (top + height) - ((value - y_min) / range) * height);
    points += ' ';
  };
  const auto columns = static_cast<std::size_t>(width);
  if (values.size() <= columns) {
    points.reserve(values.size() * 20);
    for (std::size_t i = 0; i < values.size(); ++i) add(i, values[i]);
    return points;
  }
  const std::vector<TracePoint> reduced = reduceMinMax(values, columns / kColumnsABucket);
  points.reserve(reduced.size() * 20);
  for (const TracePoint& point : reduced) add(point.frame, point.value);
  return points;
}

void writeGateSvg(platform::OutputFile& file, const std::string& path, const GateWindowTally& windows,
                  double frame_rate, double range_volts, const GateToolConfig& config) {
  const std::size_t longest = windows.maxLength();
  double y_min = windows.yMin();
  double y_max = windows.yMax();
  if (std::isfinite(y_min) && std::isfinite(y_max) && y_min != y_max) {
    const double pad = std::max(0.1, 0.1 * (y_max - y_min));
    y_min -= pad;
    y_max += pad;
  } else {
    y_min = -range_volts;
    y_max = range_volts;
  }

  // Each position averages the windows that reach it, so the tail rests on the longer windows only.
  std::vector<double> average1(longest), average2(longest);
  for (std::size_t i = 0; i < longest; ++i) {
    average1[i] = windows.sum1()[i] / static_cast<double>(windows.contributors()[i]);
    average2[i] = windows.sum2()[i] / static_cast<double>(windows.contributors()[i]);
  }

  const std::size_t max_len = std::max<std::size_t>(longest, 2);
  ChartFrame frame;
  frame.left = kPanelLeft;
  frame.width = kPanelWidth;
  frame.height = kPanelHeight;
  frame.y_min = y_min;
  frame.y_max = y_max;
  frame.x_span = static_cast<double>(max_len - 1) * 1000000 / frame_rate;
  frame.tick_decimals = 3;

  // A picture left by an earlier run is overwritten in place (see OutputFile); a failed write is
  // kept by the file and told at the end.
  file.startOver();
  ChunkedWriter text(256 * 1024, 1, [&file](const char* data, std::size_t size) { file.write(data, size); });
  std::ostream out(&text);
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << 1500 << "\" height=\"" << 980 << "\" viewBox=\"0 0 "
      << 1500 << ' ' << 980 << "\">\n";
  out << "  <rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  out << "  <text x=\"" << kPanelLeft << "\" y=\"28\" font-size=\"24\" font-family=\"" << font
      << "\" fill=\"#203040\">E-502 tessira</text>\n";
  // Beside the title: the upper panel's title needs the room below it.
  out << "  <text x=\"300\" y=\"28\" font-size=\"14\" font-family=\"" << font << "\" fill=\"#425466\">"
      << differentialChannelName(config.ch1) << ", " << differentialChannelName(config.ch2)
      << ", clock=" << config.clock_hz << " Hz, gate=" << config.gate_hz << " Hz, windows=" << windows.count()
      << "</text>\n";

  drawFrame(out, frame, kUpperTop, "Overlay of first windows");
  drawFrame(out, frame, kLowerTop, "Average waveform");

  for (const GateWindow& window : windows.firstWindows()) {
    const std::size_t length = windowLength(window);
    if (length < 2) continue;
    writePolyline(out, "stroke=\"#005bbb\" stroke-opacity=\"0.20\" stroke-width=\"1.1\"",
                  std::span(window.ch1).first(length), frame_rate, max_len, frame, kUpperTop);
    writePolyline(out, "stroke=\"#d62828\" stroke-opacity=\"0.20\" stroke-width=\"1.1\"",
                  std::span(window.ch2).first(length), frame_rate, max_len, frame, kUpperTop);
  }
  if (longest >= 2) {
    writePolyline(out, "stroke=\"#005bbb\" stroke-width=\"2.4\"", average1, frame_rate, max_len, frame, kLowerTop);
    writePolyline(out, "stroke=\"#d62828\" stroke-width=\"2.4\"", average2, frame_rate, max_len, frame, kLowerTop);
  }

  // The stream is in fixed notation with three decimals since the first tick labels. The
  // legend shares the baseline of the time axis title, below the lower panel's tick labels.
  out << "  <text x=\"" << 1250.0 << "\" y=\"" << 962.0 << "\" font-size=\"14\" font-family=\"" << font
      << "\" fill=\"#203040\">CH1</text>\n";
  out << "  <line x1=\"" << 1180.0 << "\" y1=\"" << 958.0 << "\" x2=\"" << 1230.0 << "\" y2=\"" << 958.0
      << "\" stroke=\"#005bbb\" stroke-width=\"3\"/>\n";
  out << "  <text x=\"" << 1390.0 << "\" y=\"" << 962.0 << "\" font-size=\"14\" font-family=\"" << font
      << "\" fill=\"#203040\">CH2</text>\n";
  out << "  <line x1=\"" << 1320.0 << "\" y1=\"" << 958.0 << "\" x2=\"" << 1370.0 << "\" y2=\"" << 958.0
      << "\" stroke=\"#d62828\" stroke-width=\"3\"/>\n";
  out << "  <text x=\"" << kPanelLeft << "\" y=\"" << 962.0 << "\" font-size=\"16\" font-family=\"" << font
      << "\" fill=\"#425466\">time within window, us</text>\n";
  out << "  <text x=\"18\" y=\"" << kUpperTop + 16 << "\" font-size=\"16\" font-family=\"" << font
      << "\" fill=\"#425466\">V</text>\n";
  out << "  <text x=\"18\" y=\"" << kLowerTop + 16 << "\" font-size=\"16\" font-family=\"" << font
      << "\" fill=\"#425466\">V</text>\n";
  out << "</svg>\n";
  text.flush();
  // A picture cut short by a full disk must not pass for a finished report, nor one that a power
  // cut right after the run could take back.
  if (!file.cut() || !file.sync()) throw fileError("Cannot write SVG: ", path, file.reason());
}

void writeGateSvg(const std::string& path, const GateWindowTally& windows, double frame_rate, double range_volts,
                  const GateToolConfig& config) {
  HeldFile file(path, "Cannot open SVG for writing: ");
  writeGateSvg(file, path, windows, frame_rate, range_volts, config);
}
