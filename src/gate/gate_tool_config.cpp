/*
 * Turns the command line into one GateToolConfig, starting from the defaults in the struct.
 * parseGateToolConfig builds tables of switches and keys that point straight at the fields of its
 * local config, and applyCommandWords fills them in. Only then are the settings checked against
 * each other and the dependent ones completed, because words may come in any order. The usage text
 * and the channel naming used in reports are kept here too.
 */
#include "gate/gate_tool_config.h"

#include <iostream>
#include <stdexcept>

#include "shared/command_words.h"
#include "shared/hinted_error.h"
#include "shared/program_version.h"
#include "shared/valid_values.h"

namespace {

// Both spellings give the same mode, so the rest of the program sees a single value.
constexpr NamedValue<InputMode> kModeWords[] = {{"diff", InputMode::differential},
                                                {"differential", InputMode::differential}};
constexpr NamedValue<SyncMode> kClockWords[] = {{"di_syn1_rise", SyncMode::di_syn1_rise},
                                                {"di_syn1_fall", SyncMode::di_syn1_fall}};

// This tool accepts a fixed few words for a key and refuses the rest with one fixed message.
template <typename Value, std::size_t count>
KeyWord onlyWords(std::string_view key, Value& field, const NamedValue<Value> (&words)[count], const char* refusal) {
  // The lambda keeps references to the field and the word table, so both must outlive the KeyWord.
  // The tables here have static storage, and the field belongs to the config that
  // parseGateToolConfig is still filling. The refusal is held as a bare pointer, which suits
  // string literals.
  return {key, [&field, &words, refusal](const std::string& value) {
            const std::optional<Value> found = findWord(value, words);
            // Thrown before the assignment, so a refused word leaves the field as it was; the
            // accepted words go along as the hint.
            if (!found) throw HintedError(refusal, validValues(words));
            field = *found;
          }};
}

// Cross-checks run after the last word, in this order; the first failure is the one reported.
void validateAndComplete(GateToolConfig& config) {
  // The channels are unsigned, so the upper bound is the only one to test; a pair of 15 passes and
  // 16 is refused.
  if (config.ch1 >= 16 || config.ch2 >= 16)
    throw std::runtime_error("Differential E-502 channels must be in range 0..15");
  if (config.ch1 == config.ch2) throw std::runtime_error("ch1 and ch2 must be different differential pairs");
  // Written as a negated comparison so that NaN is refused too; clock_hz <= 0 would be false for
  // NaN and let it through.
  if (!(config.clock_hz > 0)) throw std::runtime_error("clock_hz must be > 0");
  if (!(config.gate_hz > 0)) throw std::runtime_error("gate_hz must be > 0");
  if (config.windows == 0) throw std::runtime_error("windows must be > 0");
  if (config.plot_windows == 0) throw std::runtime_error("plot_windows must be > 0");
  if (config.recv_block == 0) throw std::runtime_error("recv_block must be > 0");
  // A step of 0 stands for "the same as recv_block", which is known to be nonzero by now, so
  // step_words never leaves here as 0.
  if (config.step_words == 0) config.step_words = config.recv_block;
  // The buffer must hold at least one receive block, and is raised rather than refused:
  // recv_block:300000 with the default buffer_words of 262144 gives a buffer of 300000.
  if (config.buffer_words < config.recv_block) config.buffer_words = config.recv_block;
}

}  // namespace

GateToolConfig parseGateToolConfig(int argc, const char* const* argv, BuildVariant variant) {
  GateToolConfig config;
  bool hdf5_given = false;  // an empty hdf5: is refused as an empty csv: is
  const SwitchWord switches[] = {
      {"pullup_syn1", &config.pullup_syn1},
      {"pulldown_start_in", &config.pulldown_start_in},
  };
  const KeyWord keys[] = {
      textKey("serial:", config.serial),
      onlyWords("mode:", config.mode, kModeWords, "tessira supports only mode:diff"),
      {"range:", [&](const std::string& value) { config.range = parseAdcRange(value); }},
      uint32Key("ch1:", config.ch1),
      uint32Key("ch2:", config.ch2),
      onlyWords("clock:", config.clock, kClockWords, "Only clock:di_syn1_rise or clock:di_syn1_fall are supported"),
      // Two spellings of one setting; the later word wins.
      doubleKey("clock_hz:", config.clock_hz),
      doubleKey("sample_clock_hz:", config.clock_hz),
      doubleKey("gate_hz:", config.gate_hz),
      uint32Key("windows:", config.windows),
      uint32Key("plot_windows:", config.plot_windows),
      uint32Key("recv_block:", config.recv_block),
      uint32Key("recv_timeout_ms:", config.recv_timeout_ms),
      uint32Key("clock_wait_ms:", config.clock_wait_ms),
      uint32Key("window_wait_ms:", config.window_wait_ms),
      uint32Key("buffer_words:", config.buffer_words),
      uint32Key("step_words:", config.step_words),
      {"format:", [&](const std::string& value) { config.format = parseOutputFormat(value); }},
      textKey("csv:", config.csv),
      {"hdf5:", [&](const std::string& value) {
         // The flag is set whatever the value, so an empty path given on purpose is not replaced
         // by the default below.
         config.hdf5 = value;
         hdf5_given = true;
       }},
      textKey("svg:", config.svg),
  };
  // The tables hold pointers and references into config and hdf5_given, so they are of use only
  // within this call.
  applyCommandWords(argc, argv, programName("tessira", variant), printGateUsage, switches, keys);
  validateAndComplete(config);
  // Derived after the last word, since csv: may follow any other word and the default name comes
  // from its final value.
  if (!hdf5_given) config.hdf5 = defaultHdf5Path(config.csv);
  return config;
}

// The defaults shown are literal text, not read from GateToolConfig, so a changed default has to
// be changed here as well.
void printGateUsage(const std::string& program_path) {
  std::cout
      << "Usage:\n"
      << "  " << program_path << " [serial:SN] [mode:diff] [ch1:2] [ch2:3] [range:5]\n"
      << "                [clock:di_syn1_rise] [clock_hz:2000000] [gate_hz:20000]\n"
         "                [windows:1000] [plot_windows:50]\n"
         "                [format:csv] [csv:tessira.csv] [hdf5:tessira.h5] [svg:tessira.svg]\n"
         "                [recv_block:8192] [recv_timeout_ms:50]\n"
         "                [clock_wait_ms:5000] [window_wait_ms:5000]\n"
         "                [buffer_words:262144] [step_words:8192]\n"
         "                [pullup_syn1] [pulldown_start_in]\n"
         "\n"
         "Fixed sync scheme for this utility:\n"
         "  DI_SYN1   -> external ADC clock\n"
         "  START_IN  -> gate input read from synchronous digital input (DI16 mirror)\n"
         "  streams   -> start immediately; windows are cut in software while START_IN is high\n"
         "\n"
         "Defaults for E-502:\n"
         "  mode:diff         -> differential measurement only\n"
         "  ch1:2, ch2:3      -> X3-Y3 and X4-Y4\n"
         "  range:5           -> +/-5 V range\n"
         "  clock:di_syn1_rise\n"
         "  clock_hz:2000000  -> nominal external clock frequency for timing/plots\n"
         "  gate_hz:20000     -> nominal square gate frequency for reporting\n"
         "  windows:1000      -> capture 1000 complete gate windows\n"
         "  plot_windows:50   -> overlay first 50 windows in SVG\n"
         "  format:csv        -> the windows as CSV; format:hdf5 as an HDF5 file, format:both as both\n"
         "  hdf5:tessira.h5   -> the HDF5 file's name: the CSV's with .h5 unless given\n"
         "\n"
         "Differential physical channel mapping:\n"
         "  0..15 -> X1-Y1 .. X16-Y16\n"
         "\n"
         "Important behavior:\n"
         "  The program ignores a gate that is already high at startup and waits for the next\n"
         "  clean low->high transition. This avoids saving a partial first window.\n"
         "\n"
         "Recommended example:\n"
      << "  " << program_path
      << " clock:di_syn1_rise clock_hz:2000000 gate_hz:20000 windows:1000 csv:tessira.csv svg:tessira.svg\n";
}

std::string differentialChannelName(uint32_t pair) {
  // Widened to 64 bits before adding 1, so the largest 32-bit pair does not wrap to 0; pair 2
  // gives X3-Y3.
  const std::string number = std::to_string(uint64_t{pair} + 1);
  return "X" + number + "-Y" + number;
}
