/*
 * Writes one plot area as SVG elements, taking the geometry and value ranges from a ChartFrame.
 * The functions append to the same stream, so their order decides both what is painted on top and
 * which number format applies. SVG y grows downwards, so values are measured up from the bottom
 * edge.
 */
#include "shared/chart_frame.h"

#include <algorithm>
#include <ios>

namespace {

const char* const kFont = "Segoe UI, Arial, sans-serif";

void gridLine(std::ostream& out, double x1, double y1, double x2, double y2) {
  out << "  <line x1=\"" << x1 << "\" y1=\"" << y1 << "\" x2=\"" << x2 << "\" y2=\"" << y2
      << "\" stroke=\"#edf1f5\" stroke-width=\"1\"/>\n";
}

}  // namespace

void drawPanel(std::ostream& out, const ChartFrame& frame) {
  out << "  <rect x=\"" << frame.left << "\" y=\"" << frame.top << "\" width=\"" << frame.width << "\" height=\""
      << frame.height << "\" fill=\"#fbfcfe\" stroke=\"#ccd4dd\"/>\n";
  const double right = frame.left + frame.width;
  const double bottom = frame.top + frame.height;
  // Eleven lines each way mark ten equal divisions, the outer ones lying on the panel's edges.
  // drawTicks uses the same steps, so labels and lines agree.
  for (int i = 0; i <= 10; ++i) {
    const double x = frame.left + frame.width * i / 10;
    gridLine(out, x, frame.top, x, bottom);
    const double y = frame.top + frame.height * i / 10;
    gridLine(out, frame.left, y, right, y);
  }
  if (frame.y_min <= 0 && frame.y_max >= 0) {
    // The floor keeps the division below defined when y_min and y_max are both 0.
    const double range = std::max(frame.y_max - frame.y_min, 1e-12);
    // With y_min -5, y_max 15, top 100 and height 200, bottom is 300 and the zero line lies at 300
    // - 5/20 * 200 = 250.
    const double y0 = bottom - ((0 - frame.y_min) / range) * frame.height;
    out << "  <line x1=\"" << frame.left << "\" y1=\"" << y0 << "\" x2=\"" << right << "\" y2=\"" << y0
        << "\" stroke=\"#8fa1b3\" stroke-width=\"1.2\"/>\n";
  }
}

// Close above the panel, so that a report title of 24 px fits above the first panel's title.
void drawTitle(std::ostream& out, const ChartFrame& frame, const std::string& title) {
  out << "  <text x=\"" << frame.left << "\" y=\"" << frame.top - 7 << "\" font-size=\"20\" font-family=\"" << kFont
      << "\" fill=\"#203040\">" << title << "</text>\n";
}

void drawTicks(std::ostream& out, const ChartFrame& frame) {
  // Deliberately left in force: everything written after the ticks uses the same fixed form.
  out << std::fixed;
  out.precision(frame.tick_decimals);
  const double bottom = frame.top + frame.height;
  for (int i = 0; i <= 10; ++i) {
    out << "  <text x=\"" << frame.left + frame.width * i / 10 << "\" y=\"" << bottom + 24
        << "\" text-anchor=\"middle\" font-size=\"12\" font-family=\"" << kFont << "\" fill=\"#607080\">"
        << frame.x_span * i / 10 << "</text>\n";
    // Step 0 is y_min at the bottom edge and step 10 is y_max at the top. The 4 added to y lowers
    // the text baseline, so the digits sit about level with their grid line.
    out << "  <text x=\"" << frame.left - 10 << "\" y=\"" << (bottom - frame.height * i / 10) + 4
        << "\" text-anchor=\"end\" font-size=\"12\" font-family=\"" << kFont << "\" fill=\"#607080\">"
        << frame.y_min + (frame.y_max - frame.y_min) * i / 10 << "</text>\n";
  }
}

// The panel goes first because its filled rectangle would cover anything drawn earlier in the same
// place. The ticks go last because they change the stream's number format, which the panel and
// title would otherwise pick up.
void drawFrame(std::ostream& out, ChartFrame& frame, double top, const std::string& title) {
  frame.top = top;
  drawPanel(out, frame);
  drawTitle(out, frame, title);
  drawTicks(out, frame);
}
