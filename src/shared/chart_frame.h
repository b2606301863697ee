#pragma once

#include <optional>
#include <ostream>
#include <string>

// One plot area of an SVG report. The stream's number format is shared with the rest of
// the document: general format until drawTicks switches it to fixed with tick_decimals.
struct ChartFrame {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  double y_min = 0;
  double y_max = 0;
  double x_span = 0;
  int tick_decimals = 3;
  std::optional<std::string> title;
};

void drawPanel(std::ostream& out, const ChartFrame& frame);
void drawTitle(std::ostream& out, const ChartFrame& frame, const std::string& title);
void drawTicks(std::ostream& out, const ChartFrame& frame);
// The gate report's form: sets top for this panel, then panel, title and ticks.
void drawFrame(std::ostream& out, ChartFrame& frame, double top, const std::string& title);
