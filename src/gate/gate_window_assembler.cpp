#include "gate/gate_window_assembler.h"

#include <stdexcept>
#include <utility>

namespace {

constexpr std::uint32_t start_in_mask = 0x8000;
// A million frames of two doubles and a million levels bound what waits when the streams drift.
constexpr std::size_t backlog_limit = 1000000;

}  // namespace

GateWindowAssembler::GateWindowAssembler(std::uint32_t target, std::uint64_t start_tick, BuildVariant variant,
                                         TickSource tick)
    : target_(target),
      full_(variant == BuildVariant::full),
      tick_(std::move(tick)),
      last_din_activity_(full_ ? start_tick : 0),
      last_gate_edge_(full_ ? start_tick : 0),
      last_progress_(start_tick) {
  windows_.reserve(target);
}

void GateWindowAssembler::addBlock(std::span<const double> adc_values, std::span<const std::uint32_t> din_words,
                                   std::uint64_t now) {
  for (double value : adc_values) {
    if (slot_ == 0) {
      pending_ch1_ = value;
      slot_ = 1;
    } else {
      frames_.push(Frame{pending_ch1_, value});
      if (full_) ++processed_frames_;
      slot_ = 0;
    }
  }

  for (std::uint32_t word : din_words) levels_.push((word & start_in_mask) != 0);
  if (full_ && !din_words.empty()) {
    din_samples_ += din_words.size();
    last_din_activity_ = now;
  }

  if (full_ && (frames_.size() > backlog_limit || levels_.size() > backlog_limit))
    throw std::runtime_error(
        "Internal backlog grew too large while waiting for gate windows. ADC frames and DIN samples are not lining "
        "up as expected.");

  while (!frames_.empty() && !levels_.empty() && !isComplete()) {
    gateStep(frames_.front(), levels_.front(), now);
    frames_.pop();
    levels_.pop();
  }
  frames_.compact();
  levels_.compact();
}

void GateWindowAssembler::gateStep(const Frame& frame, bool level, std::uint64_t now) {
  if (!initialized_) {
    initialized_ = true;
    previous_level_ = level;
    seen_low_ = !level;
    if (full_) last_gate_edge_ = now;
  } else if (!seen_low_ && !level) {
    seen_low_ = true;
  }

  if (level != previous_level_ && full_) {
    ++gate_edges_;
    last_gate_edge_ = now;
  }

  // A window opens only on an observed rise, so a gate already high at the start is skipped.
  if (!in_window_ && seen_low_ && !previous_level_ && level) {
    in_window_ = true;
    current_.ch1.clear();
    current_.ch2.clear();
  }
  if (in_window_ && !level) {
    storeWindow();
    in_window_ = false;
  }
  if (in_window_ && level) {
    current_.ch1.push_back(frame.ch1);
    current_.ch2.push_back(frame.ch2);
  }
  previous_level_ = level;
}

void GateWindowAssembler::storeWindow() {
  const std::size_t length = current_.ch1.size();
  windows_.push_back(std::move(current_));
  current_ = GateWindow{};
  // The next window is most likely as long as this one: one allocation per channel.
  current_.ch1.reserve(length);
  current_.ch2.reserve(length);
  last_progress_ = tick_();
}
