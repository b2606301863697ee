#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "analog_signal.h"
#include "digital_pattern.h"

namespace sim {

enum class Pacing { real_time, as_fast_as_read };
enum class ClockLine { none, di_syn1, di_syn2, conv_in };

// A return code forced on one vendor function: the first `after` calls behave normally,
// the next `times` calls (0: all of them) return `code` and do nothing else.
struct ForcedStatus {
  int32_t code = 0;
  uint64_t after = 0;
  uint64_t times = 0;
};

constexpr uint64_t kUnlimited = std::numeric_limits<uint64_t>::max();
constexpr std::size_t kPhysicalInputs = 32;

// Everything the simulated bench is wired with; see sim/README.md for the file format.
struct Scenario {
  // Identity record.
  std::string device_name = "E502";
  std::string device_serial = "SIM00001";
  uint16_t fpga_version = 0x0105;
  uint8_t plda_version = 3;
  uint8_t board_revision = 2;
  uint32_t mcu_firmware = 16908800;

  // Which modules answer; empty lists with the `any` flags clear mean nothing opens.
  bool any_serial = true;
  std::vector<std::string> open_serials;
  bool any_ip = true;
  std::vector<uint32_t> open_ips;

  ClockLine clock_line = ClockLine::di_syn1;
  double clock_hz = 0.0;  // 0: the frequency the caller declared with X502_SetExtRefFreqValue
  double clock_stop_after = std::numeric_limits<double>::infinity();  // seconds of stream time
  uint64_t stream_length = kUnlimited;                                // raw words
  // Real-time pacing: from this stream time on, the stream's time stands still for the pause.
  double clock_pause_after = std::numeric_limits<double>::infinity();
  double clock_pause_for = 0.0;  // seconds
  // The DIN clock runs off the rate its divider gives by this fraction plus these hertz.
  double din_rate_error_relative = 0.0;
  double din_rate_error_hz = 0.0;

  std::array<AnalogSignal, kPhysicalInputs> analog{};
  std::array<GateRing, kPhysicalInputs> gate_ring{};  // added to `analog`, started by START_IN
  DigitalPattern di1 = DigitalPattern::constant(false);
  DigitalPattern di_syn1 = DigitalPattern::constant(false);
  DigitalPattern di_syn2 = DigitalPattern::constant(false);
  DigitalPattern start_in = DigitalPattern::constant(false);
  DigitalPattern conv_in = DigitalPattern::constant(false);
  uint32_t din_other_bits = 0;  // ORed into every DIN word (the lines no pattern drives)

  Pacing pacing = Pacing::real_time;
  std::map<std::string, ForcedStatus> forced;
  uint64_t recv_fail_after = kUnlimited;  // words delivered before X502_Recv starts failing
  int32_t recv_fail_code = -12;
  uint64_t overflow_after = kUnlimited;  // words delivered before a forced overflow
};

// Throws std::runtime_error "<origin>:<line>: <reason>" on the first bad line.
Scenario parseScenario(const std::string& text, const std::string& origin);

// E502_SIM_SCENARIO names a file; without it the built-in default applies.
Scenario loadScenarioFromEnvironment();

extern const char* const default_scenario_text;

}  // namespace sim
