/*
 * Turns the command line into a PacketToolConfig, and turns its enum values back into words.
 * parsePacketToolConfig starts from the struct's defaults, lets tables of switches and keys write
 * the given words into it, then runs the cross-checks and fills in settings that depend on others.
 * The enum parsers look a word up in a table that also supplies the valid values for the error.
 * Checks that span several settings wait until the words are all in, so they see final values. A
 * bad value or combination leaves as an exception, and no partly filled config is returned.
 */
#include "packet/packet_tool_config.h"

#include <iostream>
#include <stdexcept>

#include "shared/command_words.h"
#include "shared/hinted_error.h"
#include "shared/program_version.h"
#include "shared/valid_values.h"

namespace {

// Either edge counts, because the checks below ask whether a line is shared, not which edge is
// used.
bool onDiSyn1(SyncMode mode) { return mode == SyncMode::di_syn1_rise || mode == SyncMode::di_syn1_fall; }
bool onDiSyn2(SyncMode mode) { return mode == SyncMode::di_syn2_rise || mode == SyncMode::di_syn2_fall; }

// Channels are unsigned, so only the upper bound needs a test. They count from 0, so 15 is the
// last of 16 differential pairs and 31 the last of 32 common-ground inputs: ch1:16 passes with
// mode:comm and fails with mode:diff.
void checkChannel(const PacketToolConfig& config, uint32_t channel, const char* name) {
  if (config.mode == InputMode::differential && channel > 15)
    throw std::runtime_error(std::string("For differential mode E-502 ") + name + " must be in range 0..15");
  if (config.mode == InputMode::common_ground && channel > 31)
    throw std::runtime_error(std::string("For common-ground mode E-502 ") + name + " must be in range 0..31");
}

// Cross-checks run after the last word, in this order; the first failure is the one reported.
void validateAndComplete(PacketToolConfig& config) {
  // The negated comparison also rejects NaN, for which every ordering comparison is false.
  if (!(config.duration_ms > 0)) throw std::runtime_error("duration_ms must be > 0");
  if (config.sample_clock_max) {
    // The default clock is di_syn1_rise, so sample_clock_hz:max alone ends here; clock:internal
    // has to be given too.
    if (config.clock != SyncMode::internal)
      throw std::runtime_error("sample_clock_hz:max is only valid together with clock:internal");
  } else if (!(config.sample_clock_hz > 0)) {
    throw std::runtime_error("sample_clock_hz must be > 0");
  }
  // Must come before the next two lines, which copy recv_block into other settings and would
  // spread a zero.
  if (config.recv_block == 0) throw std::runtime_error("recv_block must be > 0");
  // Zero asks for a step of one receive block: recv_block:65536 step_words:0 gives 65536. Without
  // the word the step stays at 32768.
  if (config.step_words == 0) config.step_words = config.recv_block;
  // Raised without a message to hold at least one block: recv_block:10000000 with the default
  // 8388608 makes it 10000000.
  if (config.buffer_words < config.recv_block) config.buffer_words = config.recv_block;
  if (onDiSyn1(config.clock) && onDiSyn1(config.start))
    throw std::runtime_error("clock and start cannot both use DI_SYN1; use start_in or immediate start");
  // With the default start on di_syn2_rise, clock:di_syn2_fall alone fails here. Adding
  // start:immediate gets it past this check, and it then fails the next one until stop:frames is
  // given too.
  if (onDiSyn2(config.clock) && onDiSyn2(config.start))
    throw std::runtime_error("clock and start cannot both use DI_SYN2; use start_in or immediate start");
  if (config.stop != StopMode::frames && onDiSyn2(config.clock))
    throw std::runtime_error("DI_SYN2 cannot be used simultaneously for clock and stop");
  // Start and stop may share DI_SYN2 on opposite edges, as the defaults do: the rise starts and
  // the fall stops. Only the same edge for both is refused.
  if (config.stop == StopMode::di_syn2_rise && config.start == SyncMode::di_syn2_rise)
    throw std::runtime_error("start and stop cannot both use the same DI_SYN2 rising edge");
  if (config.stop == StopMode::di_syn2_fall && config.start == SyncMode::di_syn2_fall)
    throw std::runtime_error("start and stop cannot both use the same DI_SYN2 falling edge");
  checkChannel(config, config.ch1, "ch1");
  // ch2 is not looked at for one channel, so channels:1 ch2:40 is accepted.
  if (config.channels == 2) checkChannel(config, config.ch2, "ch2");
}

}  // namespace

PacketToolConfig parsePacketToolConfig(int argc, const char* const* argv, BuildVariant variant) {
  PacketToolConfig config;
  // Remembers that the word was seen, since the default path can be worked out only once csv is
  // final.
  bool hdf5_given = false;
  // Words without a value. Each entry points at a flag in the local config, which must stay in
  // place while the table is used.
  const SwitchWord switches[] = {
      {"pullup_syn1", &config.pullup_syn1},
      {"pullup_syn2", &config.pullup_syn2},
      {"pulldown_conv_in", &config.pulldown_conv_in},
      {"pulldown_start_in", &config.pulldown_start_in},
  };
  // Plain numbers and text use the key helpers. The others have a lambda because they go through a
  // parser, set a second field or check the value on the spot. The lambdas capture locals by
  // reference, so the table must not outlive this call.
  const KeyWord keys[] = {
      textKey("serial:", config.serial),
      {"ip:",
       [&](const std::string& value) {
         config.ip = parseIpv4(value);
         config.use_ip = true;
       }},
      {"mode:", [&](const std::string& value) { config.mode = parseInputMode(value); }},
      {"channels:",
       [&](const std::string& value) {
         config.channels = parseUint32(value, "channels");
         // Checked at the word itself; validateAndComplete relies on this, as it only compares the
         // count with 2.
         if (config.channels != 1 && config.channels != 2) throw std::runtime_error("channels must be 1 or 2");
       }},
      {"range:", [&](const std::string& value) { config.range = parseAdcRange(value); }},
      uint32Key("ch1:", config.ch1),
      uint32Key("ch2:", config.ch2),
      {"clock:", [&](const std::string& value) { config.clock = parseSyncMode(value); }},
      {"start:", [&](const std::string& value) { config.start = parseSyncMode(value); }},
      {"stop:", [&](const std::string& value) { config.stop = parseStopMode(value); }},
      {"di1:", [&](const std::string& value) { config.di1 = parseDi1Mode(value); }},
      {"sample_clock_hz:",
       [&](const std::string& value) {
         // A maximum request keeps the last number, so a later numeric word still has one to replace.
         const std::string trimmed = trimBlanks(value);
         // Set for a number and for max alike, which tells a requested 125000 from the default of
         // the same value.
         config.sample_clock_given = true;
         // Assigned both ways, so a number applied after max clears the request: max followed by
         // 50000 ends as 50000 with the flag off.
         config.sample_clock_max = trimmed == "max" || trimmed == "maximum";
         if (!config.sample_clock_max) config.sample_clock_hz = parseDouble(trimmed, "sample_clock_hz");
       }},
      {"internal_ref_hz:", [&](const std::string& value) { config.internal_ref_hz = parseInternalRefHz(value); }},
      doubleKey("duration_ms:", config.duration_ms),
      uint32Key("packet_limit:", config.packet_limit),
      uint32Key("recv_block:", config.recv_block),
      uint32Key("recv_timeout_ms:", config.recv_timeout_ms),
      uint32Key("stats_period_ms:", config.stats_period_ms),
      uint32Key("live_update_period_ms:", config.live_update_period_ms),
      uint32Key("svg_history_packets:", config.svg_history_packets),
      uint32Key("start_wait_ms:", config.start_wait_ms),
      uint32Key("buffer_words:", config.buffer_words),
      uint32Key("step_words:", config.step_words),
      textKey("csv:", config.csv),
      textKey("svg:", config.svg),
      textKey("live_html:", config.live_html),
      textKey("live_json:", config.live_json),
      {"format:", [&](const std::string& value) { config.format = parseOutputFormat(value); }},
      {"hdf5:",
       [&](const std::string& value) {
         config.hdf5 = value;
         hdf5_given = true;
       }},
  };
  applyCommandWords(argc, argv, programName("corvane", variant), printPacketUsage, switches, keys);
  validateAndComplete(config);
  // Comes after the words so that csv: counts wherever it stood: csv:run.csv gives run.h5. It does
  // not depend on format, so the path is filled in for CSV-only output too.
  if (!hdf5_given) config.hdf5 = defaultHdf5Path(config.csv);
  return config;
}

// The numbers in this text are typed by hand, not read from PacketToolConfig, so a changed
// default, range or accepted word has to be changed here as well. The name is a parameter so that
// the usage line and both examples show the name the caller passes.
void printPacketUsage(const std::string& program_name) {
  const std::string& p = program_name;
  std::cout
      << "Usage:\n"
      << "  " << p << " [serial:SN] [ip:192.168.0.10] [channels:2] [ch1:2] [ch2:3]\n"
      << "                [mode:diff|comm] [range:0.2] [clock:di_syn1_rise]\n"
         "                [start:di_syn2_rise] [stop:di_syn2_fall] [sample_clock_hz:125000|max]\n"
         "                [internal_ref_hz:2000000]\n"
         "                [di1:zero|trace|ignore]\n"
         "                [duration_ms:100] [packet_limit:0] [csv:capture.csv] [svg:capture.svg]\n"
         "                [live_html:live_plot.html] [live_json:live_plot.json]\n"
         "                [format:csv|hdf5|both] [hdf5:capture.h5]\n"
         "                [recv_block:32768] [stats_period_ms:1000] [live_update_period_ms:1000]"
         " [svg_history_packets:50] [start_wait_ms:10000]\n"
         "                [buffer_words:8388608] [step_words:32768]\n"
         "                [pullup_syn1] [pullup_syn2] [pulldown_conv_in] [pulldown_start_in]\n"
         "\n"
         "Defaults for E-502:\n"
         "  channels:2        -> capture CH1 and CH2\n"
         "  ch1:2, ch2:3      -> X3-Y3 and X4-Y4\n"
         "  mode:diff         -> differential measurement\n"
         "  range:0.2         -> +/-0.2 V range\n"
         "  supported ranges  -> 10, 5, 2, 1, 0.5, 0.2 V\n"
         "  channels:1        -> capture only CH1, CH2 is ignored\n"
         "  clock:di_syn1_rise-> external sample clock on DI_SYN1 rising edge\n"
         "  clock:internal    -> module generates its own clock\n"
         "  start:di_syn2_rise-> packet starts on DI_SYN2 rising edge\n"
         "  stop:di_syn2_fall -> packet stops on DI_SYN2 falling edge\n"
         "  sample_clock_hz:125000 -> requested ADC sample rate; for external clock it is the expected rate\n"
         "  sample_clock_hz:max -> with clock:internal, use the maximum ADC speed\n"
         "  internal_ref_hz:2000000 -> internal base clock for clock:internal (1500000 or 2000000)\n"
         "  di1:zero         -> write ADC sample as 0 on each DI1 level change\n"
         "  di1:trace        -> keep ADC unchanged and store DI1 as a separate synchronous trace\n"
         "  di1:ignore       -> ignore DI1 for both zeroing and plotting\n"
         "  stats_period_ms:1000 -> print online transfer/capture statistics every 1000 ms (0 disables)\n"
         "  recv_block:32768 -> request up to 32768 raw 32-bit words per X502_Recv() call\n"
         "  live_update_period_ms:1000 -> refresh live HTML/JSON no more than once per second\n"
         "  svg_history_packets:50 -> keep last 50 packets in RAM for final SVG (0 keeps all, risky)\n"
         "  duration_ms:100   -> max packet length if stop edge does not arrive\n"
         "  packet_limit:0    -> 0 means continuous until Ctrl+C, N means stop after N packets;\n"
         "                       with a hardware start (start:start_in|di_syn1_rise|di_syn1_fall) the run ends\n"
         "                       after its one packet, whatever the limit\n"
         "  buffer_words:8388608 -> input stream buffer size in 32-bit words\n"
         "  step_words:32768 -> input stream transfer step in 32-bit words\n"
         "  live_html/live_json -> live graph files updated as packets arrive\n"
         "  format:csv        -> final samples as CSV; format:hdf5 writes the HDF5 file instead (no CSV),\n"
         "                       format:both writes both from one read of the spool\n"
         "  hdf5:capture.h5   -> the HDF5 file; default: the CSV path with .h5 in place of its extension\n"
         "  If sample_clock_hz is omitted together with clock:internal, the maximum ADC speed is used\n"
         "\n"
         "Differential physical channel mapping:\n"
         "  0..15  -> X1-Y1 .. X16-Y16\n"
         "\n"
         "Common-ground physical channel mapping:\n"
         "  0..15  -> X1..X16\n"
         "  16..31 -> Y1..Y16\n"
         "\n"
         "Useful sync lines on E-502:\n"
         "  clock: conv_in | di_syn1_rise | di_syn1_fall | di_syn2_rise | di_syn2_fall\n"
         "  start: immediate | start_in | di_syn1_rise | di_syn1_fall | di_syn2_rise | di_syn2_fall\n"
         "  stop:  frames | di_syn2_rise | di_syn2_fall\n"
         "\n"
         "This build enables synchronous DIN together with ADC. DI_SYN2 stop edges are detected\n"
         "inside the same input stream, packets are split continuously by DI_SYN2 edges, and DI1\n"
         "can either zero ADC samples on change, be exported as a separate synchronous trace, or be ignored.\n"
         "Open live_plot.html in a browser to see the live graph update over time.\n"
         "The live HTML supports X/Y zoom buttons, mouse-wheel zoom, and reset.\n"
         "\n"
         "Recommended working example:\n"
      << "  " << p
      << " clock:di_syn1_rise start:di_syn2_rise stop:di_syn2_fall sample_clock_hz:125000"
         " duration_ms:100 packet_limit:10 csv:chirp.csv svg:chirp.svg\n"
         "\n"
         "Internal-clock example:\n"
      << "  " << p
      << " clock:internal internal_ref_hz:2000000 start:di_syn2_rise stop:di_syn2_fall"
         " sample_clock_hz:max duration_ms:100 packet_limit:0 csv:chirp.csv svg:chirp.svg\n";
}

// One table serves both clock and start, so the synonyms work for either: clock:immediate means
// internal, and start:conv_in means start_in. syncModeName picks the fitting word again when a
// mode is printed.
SyncMode parseSyncMode(const std::string& value) {
  static constexpr NamedValue<SyncMode> kWords[] = {
      {"internal", SyncMode::internal},         {"immediate", SyncMode::internal},
      {"conv_in", SyncMode::conv_in},           {"start_in", SyncMode::conv_in},
      {"external_master", SyncMode::conv_in},   {"di_syn1_rise", SyncMode::di_syn1_rise},
      {"di_syn1_fall", SyncMode::di_syn1_fall}, {"di_syn2_rise", SyncMode::di_syn2_rise},
      {"di_syn2_fall", SyncMode::di_syn2_fall},
  };
  if (const auto mode = findWord(value, kWords)) return *mode;
  throw HintedError("Unsupported sync mode: " + value, validValues(kWords));
}

// Three words give StopMode::frames, the one mode that leaves DI_SYN2 free for the clock in the
// cross-checks.
StopMode parseStopMode(const std::string& value) {
  static constexpr NamedValue<StopMode> kWords[] = {
      {"frames", StopMode::frames},
      {"duration", StopMode::frames},
      {"none", StopMode::frames},
      {"di_syn2_rise", StopMode::di_syn2_rise},
      {"di_syn2_fall", StopMode::di_syn2_fall},
  };
  if (const auto mode = findWord(value, kWords)) return *mode;
  throw HintedError("Unsupported stop mode: " + value, validValues(kWords));
}

// Synonyms are not kept once parsed, so a mode given as mark comes back from di1ModeName as zero.
Di1Mode parseDi1Mode(const std::string& value) {
  static constexpr NamedValue<Di1Mode> kWords[] = {
      {"zero", Di1Mode::zero},   {"zero_on_change", Di1Mode::zero}, {"mark", Di1Mode::zero},
      {"trace", Di1Mode::trace}, {"plot", Di1Mode::trace},          {"stream", Di1Mode::trace},
      {"ignore", Di1Mode::ignore}, {"off", Di1Mode::ignore},        {"none", Di1Mode::ignore},
  };
  if (const auto mode = findWord(value, kWords)) return *mode;
  throw HintedError("Unsupported di1 mode: " + value, validValues(kWords));
}

// The result decides which limit checkChannel applies: 31 for the common-ground words, 15 for the
// differential ones.
InputMode parseInputMode(const std::string& value) {
  static constexpr NamedValue<InputMode> kWords[] = {
      {"comm", InputMode::common_ground},
      {"gnd", InputMode::common_ground},
      {"single_ended", InputMode::common_ground},
      {"diff", InputMode::differential},
      {"differential", InputMode::differential},
  };
  if (const auto mode = findWord(value, kWords)) return *mode;
  throw HintedError("Unsupported input mode: " + value, validValues(kWords));
}

// Looks the value up as a word instead of reading a number, so the result is one of the two
// constants internalRefName knows; 1000000 is refused although it is a number.
uint32_t parseInternalRefHz(const std::string& value) {
  static constexpr NamedValue<uint32_t> kWords[] = {
      {"2000000", kInternalRef2MHz},    {"2000khz", kInternalRef2MHz},    {"2mhz", kInternalRef2MHz},
      {"1500000", kInternalRef1500kHz}, {"1500khz", kInternalRef1500kHz}, {"1.5mhz", kInternalRef1500kHz},
  };
  if (const auto hz = findWord(value, kWords)) return *hz;
  throw HintedError("Unsupported internal_ref_hz value: " + value + ". Use 1500000 or 2000000", validValues(kWords));
}

// as_start chooses between two names of one value: SyncMode::internal is immediate for a start and
// internal for a clock. Each name returned from the switch is a word parseSyncMode takes back.
std::string syncModeName(SyncMode mode, bool as_start) {
  switch (mode) {
    case SyncMode::internal: return as_start ? "immediate" : "internal";
    case SyncMode::conv_in: return as_start ? "start_in" : "conv_in";
    case SyncMode::di_syn1_rise: return "di_syn1_rise";
    case SyncMode::di_syn1_fall: return "di_syn1_fall";
    case SyncMode::di_syn2_rise: return "di_syn2_rise";
    case SyncMode::di_syn2_fall: return "di_syn2_fall";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer. The switch
  // has no default, so a compiler can warn when a new enumerator is left out.
  return "unknown";
}

// frames comes out as target_frames, which is not in the table of parseStopMode, so this name
// cannot be given back as a stop: word.
std::string stopModeName(StopMode mode) {
  switch (mode) {
    case StopMode::frames: return "target_frames";
    case StopMode::di_syn2_rise: return "di_syn2_rise";
    case StopMode::di_syn2_fall: return "di_syn2_fall";
  }
  return "unknown";
}

std::string di1ModeName(Di1Mode mode) {
  switch (mode) {
    case Di1Mode::zero: return "zero";
    case Di1Mode::trace: return "trace";
    case Di1Mode::ignore: return "ignore";
  }
  return "unknown";
}

// The digits returned are words parseInternalRefHz accepts; a rate other than the two constants
// gives unknown, not its own digits.
std::string internalRefName(uint32_t hz) {
  if (hz == kInternalRef2MHz) return "2000000";
  if (hz == kInternalRef1500kHz) return "1500000";
  return "unknown";
}
