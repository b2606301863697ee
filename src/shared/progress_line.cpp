/*
 * Redraws one console line in place with carriage returns; drawn_chars_ links the methods, as
 * show() sets it, due() reads 0 as nothing drawn yet and erase() blanks that many columns.
 */
#include "shared/progress_line.h"

#include <utility>

// start_ calls now_, so now_ must stay declared before it.
ProgressLine::ProgressLine(std::ostream& out, bool enabled, std::function<std::uint64_t()> now,
                           std::uint64_t delay_ms, std::uint64_t period_ms)
    : out_(out), enabled_(enabled), now_(std::move(now)), start_(enabled_ ? now_() : 0), delay_ms_(delay_ms),
      period_ms_(period_ms) {}

bool ProgressLine::due() {
  if (!enabled_) return false;
  const std::uint64_t tick = now_();
  if (tick - start_ < delay_ms_) return false;
  return drawn_chars_ == 0 || tick - last_drawn_ >= period_ms_;
}

// Blanks, not an escape sequence, clear what a shorter text leaves: every console takes them.
void ProgressLine::show(const std::string& text) {
  if (!enabled_) return;
  last_drawn_ = now_();
  out_ << '\r' << text;
  // Going from 10 characters to 7 writes three blanks, then the text again to put the cursor at
  // its end.
  if (text.size() < drawn_chars_) out_ << std::string(drawn_chars_ - text.size(), ' ') << '\r' << text;
  out_.flush();
  // An empty text counts as 1, so due() still waits out the period.
  drawn_chars_ = text.empty() ? 1 : text.size();
}

void ProgressLine::erase() {
  if (drawn_chars_ == 0) return;
  out_ << '\r' << std::string(drawn_chars_, ' ') << '\r';
  out_.flush();
  drawn_chars_ = 0;
}
