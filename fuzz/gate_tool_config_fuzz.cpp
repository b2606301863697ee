// parseGateToolConfig on any command line: a record that keeps every rule of the tool, or
// exactly one of its messages.
#include <cmath>

#include "command_words.h"
#include "gate/gate_tool_config.h"

namespace {

// Each entry pairs the prefix of a word with either a short kind, such as uint32, or the text of a
// message. The table is read only after a parse has thrown.
const Key keys[] = {
    {"serial:", "text"},
    {"mode:", "tessira supports only mode:diff"},
    {"range:", "range"},
    {"ch1:", "uint32"},
    {"ch2:", "uint32"},
    {"clock:", "Only clock:di_syn1_rise or clock:di_syn1_fall are supported"},
    {"clock_hz:", "double"},
    {"sample_clock_hz:", "double"},
    {"gate_hz:", "double"},
    {"windows:", "uint32"},
    {"plot_windows:", "uint32"},
    {"recv_block:", "uint32"},
    {"recv_timeout_ms:", "uint32"},
    {"clock_wait_ms:", "uint32"},
    {"window_wait_ms:", "uint32"},
    {"buffer_words:", "uint32"},
    {"step_words:", "uint32"},
    {"csv:", "text"},
    {"svg:", "text"},
    {"format:", "Unsupported format: %"},
    {"hdf5:", "text"},
};

const char* const rule_messages[] = {
    "Differential E-502 channels must be in range 0..15",
    "ch1 and ch2 must be different differential pairs",
    "clock_hz must be > 0",
    "gate_hz must be > 0",
    "windows must be > 0",
    "plot_windows must be > 0",
    "recv_block must be > 0",
};

// Sees only records the parser returned, so each condition here must hold after a successful
// parse. A failed check aborts instead of throwing, so the catch below cannot swallow it.
void checkRecord(const GateToolConfig& c) {
  FUZZ_CHECK(c.mode == InputMode::differential);
  FUZZ_CHECK(static_cast<uint32_t>(c.range) <= 5);
  FUZZ_CHECK(c.ch1 <= 15 && c.ch2 <= 15 && c.ch1 != c.ch2);
  FUZZ_CHECK(c.clock == SyncMode::di_syn1_rise || c.clock == SyncMode::di_syn1_fall);
  // The finite test is needed beside the sign test because infinity is also greater than zero.
  FUZZ_CHECK(std::isfinite(c.clock_hz) && c.clock_hz > 0);
  FUZZ_CHECK(std::isfinite(c.gate_hz) && c.gate_hz > 0);
  FUZZ_CHECK(c.windows > 0 && c.plot_windows > 0);
  // With recv_block above zero, the last comparison also rules out an empty buffer. rule_messages
  // has no text for a short buffer or a zero step.
  FUZZ_CHECK(c.recv_block > 0 && c.step_words > 0 && c.buffer_words >= c.recv_block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // A C string ends at its first NUL, so such input could not arrive as a command line.
  if (holdsNul(data, size)) return 0;
  const std::vector<std::string> words = commandWords(data, size);
  const Argv args("tessira", words);
  try {
    checkRecord(parseGateToolConfig(args.argc(), args.argv()));
  } catch (const std::runtime_error& error) {
    expectAllowed(error, allowedMessages(rule_messages, keys, words));
  }
  return 0;
}
