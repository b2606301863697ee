#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

// One line of progress on a terminal that a long step redraws in place: it appears only once
// the step has taken `delay_ms`, is redrawn at most once a `period_ms`, and is erased when the
// step ends, so that what the step prints afterwards starts on a clean line. Disabled (off a
// terminal), due() is false at once and nothing is ever printed.
class ProgressLine {
 public:
  ProgressLine(std::ostream& out, bool enabled, std::function<std::uint64_t()> now, std::uint64_t delay_ms = 1000,
               std::uint64_t period_ms = 250);
  ~ProgressLine() { erase(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Whether show() would draw now; cheap enough to ask once per piece of work.
  bool due();
  void show(const std::string& text);
  // Clears the line if one is drawn.
  void erase();
  // Milliseconds since the step began.
  std::uint64_t elapsedMs() const { return now_() - start_; }

 private:
  std::ostream& out_;
  bool enabled_;
  std::function<std::uint64_t()> now_;
  std::uint64_t start_;
  std::uint64_t delay_ms_;
  std::uint64_t period_ms_;
  std::uint64_t last_drawn_ = 0;
  std::size_t drawn_chars_ = 0;  // what erase() must blank; 0 when nothing is drawn
};
