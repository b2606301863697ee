// parsePacketToolConfig on any command line: a record that keeps every rule of the tool, or
// exactly one of its messages (an unknown word, a bad value of a word given, a failed rule).
#include <cmath>

#include "command_words.h"
#include "packet/packet_tool_config.h"

namespace {

const Key keys[] = {
    {"serial:", "text"},
    {"ip:", "ipv4"},
    {"mode:", "Unsupported input mode: %"},
    {"channels:", "uint32"},
    {"range:", "range"},
    {"ch1:", "uint32"},
    {"ch2:", "uint32"},
    {"clock:", "Unsupported sync mode: %"},
    {"start:", "Unsupported sync mode: %"},
    {"stop:", "Unsupported stop mode: %"},
    {"di1:", "Unsupported di1 mode: %"},
    {"sample_clock_hz:", "double_trimmed"},
    {"internal_ref_hz:", "Unsupported internal_ref_hz value: %. Use 1500000 or 2000000"},
    {"duration_ms:", "double"},
    {"packet_limit:", "uint32"},
    {"recv_block:", "uint32"},
    {"recv_timeout_ms:", "uint32"},
    {"stats_period_ms:", "uint32"},
    {"live_update_period_ms:", "uint32"},
    {"svg_history_packets:", "uint32"},
    {"start_wait_ms:", "uint32"},
    {"buffer_words:", "uint32"},
    {"step_words:", "uint32"},
    {"csv:", "text"},
    {"svg:", "text"},
    {"format:", "Unsupported format: %"},
    {"hdf5:", "text"},
    {"live_html:", "text"},
    {"live_json:", "text"},
};

// The texts for a shared input name DI_SYN1 or DI_SYN2 without an edge, except for start against
// stop, where the edge is part of the rule.
const char* const rule_messages[] = {
    "channels must be 1 or 2",
    "duration_ms must be > 0",
    "sample_clock_hz:max is only valid together with clock:internal",
    "sample_clock_hz must be > 0",
    "recv_block must be > 0",
    "clock and start cannot both use DI_SYN1; use start_in or immediate start",
    "clock and start cannot both use DI_SYN2; use start_in or immediate start",
    "DI_SYN2 cannot be used simultaneously for clock and stop",
    "start and stop cannot both use the same DI_SYN2 rising edge",
    "start and stop cannot both use the same DI_SYN2 falling edge",
    "For differential mode E-502 ch1 must be in range 0..15",
    "For differential mode E-502 ch2 must be in range 0..15",
    "For common-ground mode E-502 ch1 must be in range 0..31",
    "For common-ground mode E-502 ch2 must be in range 0..31",
};

// Either edge counts as using the input, so a clock on the rising edge and a start on the falling
// edge still collide.
bool onDiSyn1(SyncMode mode) { return mode == SyncMode::di_syn1_rise || mode == SyncMode::di_syn1_fall; }
bool onDiSyn2(SyncMode mode) { return mode == SyncMode::di_syn2_rise || mode == SyncMode::di_syn2_fall; }
// The accepted values have a gap, so one upper bound would not do: 3 and 6 pass, while 4, 5 and 8
// fail.
bool knownSyncMode(SyncMode mode) {
  const auto value = static_cast<uint32_t>(mode);
  return value <= 3 || value == 6 || value == 7;
}

// Tests the returned record field by field, then the combinations of clock, start and stop, and
// last the channel numbers, whose limit depends on the mode.
void checkRecord(const PacketToolConfig& c) {
  FUZZ_CHECK(c.channels == 1 || c.channels == 2);
  FUZZ_CHECK(static_cast<uint32_t>(c.mode) <= 1);
  FUZZ_CHECK(static_cast<uint32_t>(c.range) <= 5);
  FUZZ_CHECK(std::isfinite(c.duration_ms) && c.duration_ms > 0);
  FUZZ_CHECK(std::isfinite(c.sample_clock_hz));
  // The sign of the rate matters only without the max flag. With it, the rate need only be finite,
  // but the clock must be internal and the rate must have been given.
  if (c.sample_clock_max)
    FUZZ_CHECK(c.clock == SyncMode::internal && c.sample_clock_given);
  else
    FUZZ_CHECK(c.sample_clock_hz > 0);
  FUZZ_CHECK(c.recv_block > 0 && c.step_words > 0 && c.buffer_words >= c.recv_block);
  FUZZ_CHECK(knownSyncMode(c.clock) && knownSyncMode(c.start));
  FUZZ_CHECK(static_cast<uint32_t>(c.stop) <= 2 && static_cast<uint32_t>(c.di1) <= 2);
  FUZZ_CHECK(c.internal_ref_hz == 1500000 || c.internal_ref_hz == 2000000);
  FUZZ_CHECK(!(onDiSyn1(c.clock) && onDiSyn1(c.start)));
  FUZZ_CHECK(!(onDiSyn2(c.clock) && onDiSyn2(c.start)));
  // Any stop mode other than frames excludes a DI_SYN2 clock, whichever edge either of them uses.
  FUZZ_CHECK(c.stop == StopMode::frames || !onDiSyn2(c.clock));
  // Start and stop may share DI_SYN2 on opposite edges: a rising start with a falling stop passes,
  // and only equal edges fail.
  FUZZ_CHECK(!(c.stop == StopMode::di_syn2_rise && c.start == SyncMode::di_syn2_rise));
  FUZZ_CHECK(!(c.stop == StopMode::di_syn2_fall && c.start == SyncMode::di_syn2_fall));
  const uint32_t highest = c.mode == InputMode::differential ? 15 : 31;
  // ch2 counts only when two channels are read: with channels 1, a ch2 of 40 passes, while with
  // channels 2 it fails in both modes. Equal channel numbers are accepted.
  FUZZ_CHECK(c.ch1 <= highest && (c.channels == 1 || c.ch2 <= highest));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (holdsNul(data, size)) return 0;
  const std::vector<std::string> words = commandWords(data, size);
  const Argv args("corvane", words);
  try {
    // Only a std::runtime_error is compared with the expected texts; an exception of an unrelated
    // type leaves this function and stops the fuzzer.
    checkRecord(parsePacketToolConfig(args.argc(), args.argv()));
  } catch (const std::runtime_error& error) {
    expectAllowed(error, allowedMessages(rule_messages, keys, words));
  }
  return 0;
}
