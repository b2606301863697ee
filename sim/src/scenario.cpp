/*
 * Reads a scenario text into a Scenario, one setting per line. A line loses its comment and is
 * split into words; the first word selects a handler from a table of exact keys or, failing that,
 * from a table of prefixes followed by an input number. The handler parses the other words, checks
 * their ranges and writes its fields, while settings that do not appear keep the defaults of
 * Scenario. Parsers and handlers report bad input by throwing, and parseScenario adds the origin
 * and line number to the message. Lines take effect in order, so a later one can replace what an
 * earlier one set.
 */
#include "scenario.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>

#include "shared/din_lines.h"

namespace sim {

// This goes through the same parser as a scenario file, so a change to a key, unit or option must
// keep this text valid as well.
const char* const default_scenario_text =
    R"(# Built-in default: wiring that serves both tools with their default settings.
# External clock on DI_SYN1 at whatever frequency the tool declares.
clock di_syn1
clock_hz declared
# Packet gate on DI_SYN2: 20 ms high every 50 ms, first rise at 5 ms.
di_syn2 square period=50ms duty=0.4 phase=5ms
# Gate on START_IN: 20 kHz square, high first.
start_in square freq=20kHz duty=0.5
# DI1 changes now and then.
di1 runs low 7ms high 300us low 13ms high 200us
analog_2 sine amp=150mV freq=100Hz
analog_3 chirp amp=100mV f0=50Hz f1=500Hz sweep=1s
pacing real_time
)";

namespace {

// A suffix and the factor that brings a number written with it to seconds, hertz, volts or a plain
// number.
struct Unit {
  const char* suffix;
  double factor;
};

// The empty suffix lets a bare number stand for the base unit. The order of the rows does not
// decide the result: for 5ms the suffix "s" would leave "5m", which is not wholly a number and is
// passed over.
constexpr Unit kTimeUnits[] = {{"ns", 1e-9}, {"us", 1e-6}, {"ms", 1e-3}, {"s", 1.0}, {"", 1.0}};
constexpr Unit kFrequencyUnits[] = {{"MHz", 1e6}, {"kHz", 1e3}, {"Hz", 1.0}, {"", 1.0}};
constexpr Unit kVoltageUnits[] = {{"mV", 1e-3}, {"V", 1.0}, {"", 1.0}};
constexpr Unit kPlainUnits[] = {{"", 1.0}};

std::vector<std::string> splitWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Tries each unit whose suffix ends the text and accepts it only if everything before the suffix
// is one number. With the frequency units, 20kHz fails on MHz, then matches kHz with "20" left and
// gives 20000. Suffixes are case-sensitive, and a suffix without a number is refused. Negative
// values pass, so callers must check the sign where it matters.
template <std::size_t N>
double parseQuantity(const std::string& text, const Unit (&units)[N]) {
  for (const Unit& unit : units) {
    const std::string suffix = unit.suffix;
    if (text.size() <= suffix.size() || text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    const std::string number = text.substr(0, text.size() - suffix.size());
    double value = 0.0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // from_chars also reads words such as inf and nan; isfinite keeps them out of the scenario.
    if (error == std::errc() && end == number.data() + number.size() && std::isfinite(value))
      return value * unit.factor;
  }
  throw std::runtime_error("bad number '" + text + "'");
}

// Reads decimal, or hexadecimal after 0x: 0x10 gives 16, while 010 gives 10, as there is no octal
// form. A minus sign, trailing characters, an empty text and a value beyond 64 bits are all
// refused.
uint64_t parseUnsigned(const std::string& text) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* begin = text.data() + (hex ? 2 : 0);
  uint64_t value = 0;
  auto [end, error] = std::from_chars(begin, text.data() + text.size(), value, hex ? 16 : 10);
  if (error != std::errc() || end != text.data() + text.size() || begin == end)
    throw std::runtime_error("bad whole number '" + text + "'");
  return value;
}

// Compares at 64 bits before narrowing, so 4294967296 for a uint32_t is an error instead of
// wrapping to 0. T is meant to be an unsigned type.
template <typename T>
T parseBounded(const std::string& text) {
  const uint64_t value = parseUnsigned(text);
  if (value > std::numeric_limits<T>::max()) throw std::runtime_error("number too large '" + text + "'");
  return static_cast<T>(value);
}

// Status codes may be negative, so this reads a signed decimal number; it parses at 64 bits to
// test the int32_t range before the cast.
int32_t parseStatusCode(const std::string& text) {
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < INT32_MIN || value > INT32_MAX)
    throw std::runtime_error("bad status code '" + text + "'");
  return static_cast<int32_t>(value);
}

uint32_t parseIpv4(const std::string& text) {
  uint32_t address = 0;
  std::istringstream in(text);
  std::string part;
  int parts = 0;
  while (std::getline(in, part, '.')) {
    const uint64_t byte = parseUnsigned(part);
    if (byte > 255 || ++parts > 4) throw std::runtime_error("bad IPv4 address '" + text + "'");
    // The first part ends up in the highest byte: the parts 1, 2, 3 and 4 give 0x01020304.
    address = (address << 8) | static_cast<uint32_t>(byte);
  }
  if (parts != 4) throw std::runtime_error("bad IPv4 address '" + text + "'");
  return address;
}

// Splits "key=value" options after the leading words of a setting.
class Options {
 public:
  // The split is at the first equals sign, and a key given twice keeps its last value.
  Options(const std::vector<std::string>& words, std::size_t first) {
    for (std::size_t i = first; i < words.size(); ++i) {
      const auto equals = words[i].find('=');
      if (equals == std::string::npos) throw std::runtime_error("expected key=value, got '" + words[i] + "'");
      values_[words[i].substr(0, equals)] = words[i].substr(equals + 1);
    }
  }
  bool has(const std::string& key) const { return values_.count(key) != 0; }
  // Reading an option also removes it, so that finish can tell which ones nobody asked for. A
  // second read of the same key would therefore return the fallback.
  template <std::size_t N>
  double quantity(const std::string& key, const Unit (&units)[N], double fallback) {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    const double value = parseQuantity(it->second, units);
    values_.erase(it);
    return value;
  }
  uint64_t whole(const std::string& key, uint64_t fallback) {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    const uint64_t value = parseUnsigned(it->second);
    values_.erase(it);
    return value;
  }
  // Must come after the last read of an option; whatever is still there is a misspelled key or one
  // that does not apply to the chosen kind. Without this call such options would be ignored
  // silently.
  void finish() const {
    if (!values_.empty()) throw std::runtime_error("unknown option '" + values_.begin()->first + "'");
  }

 private:
  std::map<std::string, std::string> values_;
};

bool parseLevel(const std::string& word) {
  if (word == "high") return true;
  if (word == "low") return false;
  throw std::runtime_error("expected low or high, got '" + word + "'");
}

DigitalPattern parsePattern(const std::vector<std::string>& words) {
  if (words.size() < 2) throw std::runtime_error("missing pattern");
  const std::string& kind = words[1];
  // These two take no options; with further words they fall through to the refusal at the end.
  if ((kind == "low" || kind == "high") && words.size() == 2) return DigitalPattern::constant(kind == "high");
  DigitalPattern pattern;
  if (kind == "square") {
    Options options(words, 2);
    double period = options.quantity("period", kTimeUnits, 0.0);
    // When both are given, freq wins over period. A freq of 0 makes the period infinite, which the
    // check below refuses.
    if (options.has("freq")) period = 1.0 / options.quantity("freq", kFrequencyUnits, 0.0);
    const double duty = options.quantity("duty", kPlainUnits, 0.5);
    pattern.phase = options.quantity("phase", kTimeUnits, 0.0);
    options.finish();
    if (!(period > 0.0) || !std::isfinite(period)) throw std::runtime_error("square needs period>0 or freq>0");
    if (!(duty > 0.0 && duty < 1.0)) throw std::runtime_error("duty must lie between 0 and 1 (use low or high)");
    // The high run comes first, so phase is the time of a rising edge. A period of 50 ms with duty
    // 0.4 gives 20 ms high, then 30 ms low.
    pattern.runs = {{true, period * duty}, {false, period * (1.0 - duty)}};
    return pattern;
  }
  if (kind == "runs") {
    std::size_t i = 2;
    // A new pattern already holds one endless low run, which must go before the listed runs are
    // added.
    pattern.runs.clear();
    // Takes level and time in pairs up to the first word with an equals sign. A level left without
    // a time stays for Options, which refuses it because it is not key=value.
    for (; i + 1 < words.size() && words[i].find('=') == std::string::npos; i += 2) {
      const double seconds = parseQuantity(words[i + 1], kTimeUnits);
      if (!(seconds > 0.0)) throw std::runtime_error("run lengths must be > 0");
      pattern.runs.push_back({parseLevel(words[i]), seconds});
    }
    Options options(words, i);
    pattern.phase = options.quantity("phase", kTimeUnits, 0.0);
    options.finish();
    // A single run would make isConstant true whatever its length, so a repeating pattern needs
    // two or more.
    if (pattern.runs.size() < 2)
      throw std::runtime_error("runs needs at least two runs: <level> <time> <level> <time>");
    return pattern;
  }
  throw std::runtime_error("unknown pattern '" + kind + "' (low, high, square, runs)");
}

AnalogSignal parseSignal(const std::vector<std::string>& words) {
  if (words.size() < 2) throw std::runtime_error("missing signal");
  const std::string& kind = words[1];
  AnalogSignal signal;
  // The short form, as in "constant 1.5V"; the form with options is handled below.
  if (kind == "constant" && words.size() == 3 && words[2].find('=') == std::string::npos) {
    signal.offset = parseQuantity(words[2], kVoltageUnits);
    return signal;
  }
  Options options(words, 2);
  signal.offset = options.quantity("offset", kVoltageUnits, 0.0);
  signal.phase = options.quantity("phase", kTimeUnits, 0.0);
  if (kind == "constant") {
    // If value is missing, the offset read above stands; if both are given, value wins.
    signal.offset = options.quantity("value", kVoltageUnits, signal.offset);
  } else if (kind == "sine" || kind == "square") {
    signal.shape = kind == "sine" ? AnalogSignal::Shape::sine : AnalogSignal::Shape::square;
    signal.amplitude = options.quantity("amp", kVoltageUnits, 0.0);
    signal.frequency = options.quantity("freq", kFrequencyUnits, 0.0);
    // Read for a square only, so that a duty on a sine is left over and refused by finish.
    if (kind == "square") signal.duty = options.quantity("duty", kPlainUnits, 0.5);
  } else if (kind == "chirp") {
    signal.shape = AnalogSignal::Shape::chirp;
    signal.amplitude = options.quantity("amp", kVoltageUnits, 0.0);
    signal.frequency = options.quantity("f0", kFrequencyUnits, 0.0);
    signal.end_frequency = options.quantity("f1", kFrequencyUnits, 0.0);
    signal.sweep = options.quantity("sweep", kTimeUnits, 1.0);
    if (!(signal.sweep > 0.0)) throw std::runtime_error("sweep must be > 0");
  } else if (kind == "noise") {
    signal.shape = AnalogSignal::Shape::noise;
    signal.amplitude = options.quantity("rms", kVoltageUnits, 0.0);
    signal.seed = options.whole("seed", 1);
  } else {
    throw std::runtime_error("unknown signal '" + kind + "' (constant, sine, square, chirp, noise)");
  }
  options.finish();
  return signal;
}

GateRing parseGateRing(const std::vector<std::string>& words) {
  Options options(words, 1);
  GateRing ring;
  ring.amplitude = options.quantity("amp", kVoltageUnits, 0.0);
  ring.frequency = options.quantity("freq", kFrequencyUnits, 0.0);
  ring.decay = options.quantity("decay", kTimeUnits, 0.0);
  ring.delay = options.quantity("delay", kTimeUnits, 0.0);
  options.finish();
  // The fallback of 0 above makes decay a required option: leaving it out ends here, and the
  // default in GateRing is not used. The ring's formula divides by decay.
  if (!(ring.decay > 0.0)) throw std::runtime_error("a gate ring needs decay>0");
  if (ring.delay < 0.0) throw std::runtime_error("a gate ring's delay must not be negative");
  return ring;
}

// The input number after a prefix such as "analog_".
std::size_t physicalInput(const std::string& key, std::size_t prefix_length) {
  // For gate_ring_3 the prefix is 10 characters long, which leaves "3". A key that ends with its
  // prefix leaves an empty text, which parseUnsigned refuses.
  const uint64_t input = parseUnsigned(key.substr(prefix_length));
  // The result is used as an index without a further check. The 31 in the message is written out,
  // so it must change together with kPhysicalInputs.
  if (input >= kPhysicalInputs)
    throw std::runtime_error("physical inputs are " + key.substr(0, prefix_length) + "0 to " +
                             key.substr(0, prefix_length) + "31");
  return static_cast<std::size_t>(input);
}

// One line of a scenario file, split into words; the first is the setting's key.
struct SettingLine {
  // Both members refer to variables of the loop in parseScenario, so a SettingLine must not be
  // kept beyond the handler's call. The words must not be empty, because key reads the first one.
  const std::string& text;
  const std::vector<std::string>& words;

  const std::string& key() const { return words[0]; }
  const std::string& value() const {
    // For settings with exactly one argument: a missing value and a surplus word are both refused
    // here, so handlers need not count words themselves.
    if (words.size() != 2) throw std::runtime_error(key() + " takes one value");
    return words[1];
  }
  // All after the key, for a name that may hold blanks.
  std::string rest() const {
    // Works on the line's text rather than its words, so that several blanks inside a name
    // survive. A carriage return is also cut from the end, because scenario files are read in
    // binary mode.
    const std::string after = text.substr(text.find(key()) + key().size());
    const auto first = after.find_first_not_of(" \t");
    const auto last = after.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : after.substr(first, last - first + 1);
  }
};

template <typename Value>
struct NamedValue {
  std::string_view word;
  Value value;
};

constexpr NamedValue<ClockLine> kClockLines[] = {{"none", ClockLine::none},
                                                 {"di_syn1", ClockLine::di_syn1},
                                                 {"di_syn2", ClockLine::di_syn2},
                                                 {"conv_in", ClockLine::conv_in}};
constexpr NamedValue<Pacing> kPacings[] = {{"real_time", Pacing::real_time},
                                           {"as_fast_as_read", Pacing::as_fast_as_read}};

// The refusal text lists the accepted words by hand, so a new row in a table needs a change to the
// caller's message too.
template <typename Value, std::size_t count>
Value namedValue(const std::string& word, const NamedValue<Value> (&names)[count], const char* refusal) {
  for (const NamedValue<Value>& name : names)
    if (name.word == word) return name.value;
  throw std::runtime_error(refusal);
}

// The field is a template argument, so each field gets a plain function of its own that fits the
// pointer in Setting.
template <auto field>
void setText(Scenario& scenario, const SettingLine& line) {
  scenario.*field = line.rest();
}

template <auto field>
void setWhole(Scenario& scenario, const SettingLine& line) {
  // The limit comes from the field's own type: an 8-bit field would refuse 256. Changing a field's
  // type changes the accepted range with it.
  scenario.*field = parseBounded<std::remove_reference_t<decltype(scenario.*field)>>(line.value());
}

template <auto field>
void setPattern(Scenario& scenario, const SettingLine& line) {
  scenario.*field = parsePattern(line.words);
}

// `any`, `none` or a list: the words of the list, none for either word.
std::span<const std::string> openList(const SettingLine& line, const char* refusal, bool& any) {
  const auto& words = line.words;
  if (words.size() < 2) throw std::runtime_error(refusal);
  // Both words have their special meaning only when they stand alone; next to others they count as
  // list entries. The returned span looks into line.words, so callers must copy what they keep.
  any = words.size() == 2 && words[1] == "any";
  if (any || (words.size() == 2 && words[1] == "none")) return {};
  return std::span(words).subspan(1);
}

void setOpenSerials(Scenario& scenario, const SettingLine& line) {
  const auto serials = openList(line, "open_serials needs any, none or serial numbers", scenario.any_serial);
  scenario.open_serials.assign(serials.begin(), serials.end());
}

void setOpenIps(Scenario& scenario, const SettingLine& line) {
  // Addresses are appended one by one, so without this a second open_ips line would add to the
  // first instead of replacing it.
  scenario.open_ips.clear();
  for (const std::string& ip : openList(line, "open_ips needs any, none or IPv4 addresses", scenario.any_ip))
    scenario.open_ips.push_back(parseIpv4(ip));
}

void setClockHz(Scenario& scenario, const SettingLine& line) {
  // The word "declared" is stored as 0.
  scenario.clock_hz = line.value() == "declared" ? 0.0 : parseQuantity(line.value(), kFrequencyUnits);
  if (scenario.clock_hz < 0.0) throw std::runtime_error("clock_hz must be > 0 or declared");
}

void setClockPause(Scenario& scenario, const SettingLine& line) {
  Options options(line.words, 1);
  // The fallbacks below would turn a forgotten option into 0 without a word, so both are checked
  // for first.
  if (!options.has("after") || !options.has("for"))
    throw std::runtime_error("clock_pause needs after=<time> for=<time>");
  scenario.clock_pause_after = options.quantity("after", kTimeUnits, 0.0);
  scenario.clock_pause_for = options.quantity("for", kTimeUnits, 0.0);
  options.finish();
  if (scenario.clock_pause_after < 0.0 || scenario.clock_pause_for < 0.0)
    throw std::runtime_error("clock_pause times must be >= 0");
}

// A bare number would read as hertz everywhere else; here it could as well mean a fraction,
// so the unit is required.
void setDinRateError(Scenario& scenario, const SettingLine& line) {
  const std::string& error = line.value();
  // Both forms are cleared first, so that a later line in the other unit replaces the earlier one
  // instead of adding to it. 50ppm is stored as the relative error 0.00005, and 2kHz, which also
  // ends in Hz, as 2000 Hz.
  scenario.din_rate_error_relative = 0.0;
  scenario.din_rate_error_hz = 0.0;
  if (error.ends_with("ppm"))
    scenario.din_rate_error_relative = parseQuantity(error.substr(0, error.size() - 3), kPlainUnits) * 1e-6;
  else if (error.ends_with("Hz"))
    scenario.din_rate_error_hz = parseQuantity(error, kFrequencyUnits);
  else
    throw std::runtime_error("din_rate_error needs a unit: Hz, kHz, MHz or ppm");
  // -1000000ppm is a relative error of -1, which would take away the entire rate. An error given
  // in hertz leaves the relative part at 0 and passes.
  if (!(scenario.din_rate_error_relative > -1.0))
    throw std::runtime_error("din_rate_error must stay above -1000000ppm");
}

void setDinOtherBits(Scenario& scenario, const SettingLine& line) {
  scenario.din_other_bits = parseBounded<uint32_t>(line.value());
  // 0x3FFFF sets all 18 lines and passes; 0x40000 would be a nineteenth and is refused.
  if ((scenario.din_other_bits & ~kDinLinesMask) != 0)
    throw std::runtime_error("DIN words have 18 lines (mask 0x3FFFF)");
}

// Keeps one entry per function name, so a second line for the same function replaces the first
// entirely, counts included. The name is not checked against any list here.
void setForce(Scenario& scenario, const SettingLine& line) {
  const auto& words = line.words;
  if (words.size() < 3) throw std::runtime_error("force needs a function name and a status code");
  ForcedStatus forced;
  forced.code = parseStatusCode(words[2]);
  Options options(words, 3);
  forced.after = options.whole("after", 0);
  forced.times = options.whole("times", 0);
  options.finish();
  scenario.forced[words[1]] = forced;
}

void setRecvFailAfter(Scenario& scenario, const SettingLine& line) {
  const auto& words = line.words;
  if (words.size() != 2 && words.size() != 3)
    throw std::runtime_error("recv_fail_after takes words and an optional code");
  scenario.recv_fail_after = parseUnsigned(words[1]);
  // Without a code the one already in the scenario stands, be it the default or one from an
  // earlier line. The check that follows covers that one too.
  if (words.size() == 3) scenario.recv_fail_code = parseStatusCode(words[2]);
  if (scenario.recv_fail_code >= 0) throw std::runtime_error("a receive failure needs a negative code");
}

// One row of the settings table. The handler is a plain function pointer, so a lambda used here
// cannot capture anything.
struct Setting {
  std::string_view key;
  void (*apply)(Scenario& scenario, const SettingLine& line);
};

// A new setting needs one row here and, if no existing template fits, a handler. Keys must match
// entirely, and the first matching row is used.
constexpr Setting kSettings[] = {
    {"device_name", setText<&Scenario::device_name>},
    {"device_serial", setText<&Scenario::device_serial>},
    {"fpga_version", setWhole<&Scenario::fpga_version>},
    {"plda_version", setWhole<&Scenario::plda_version>},
    {"board_revision", setWhole<&Scenario::board_revision>},
    {"mcu_firmware", setWhole<&Scenario::mcu_firmware>},
    {"open_serials", setOpenSerials},
    {"open_ips", setOpenIps},
    {"clock",
     [](Scenario& scenario, const SettingLine& line) {
       scenario.clock_line = namedValue(line.value(), kClockLines, "clock is none, di_syn1, di_syn2 or conv_in");
     }},
    {"clock_hz", setClockHz},
    {"clock_stop_after",
     [](Scenario& scenario, const SettingLine& line) {
       // Infinity stands for "never", as it lies after every finite time and needs no separate
       // flag.
       scenario.clock_stop_after =
           line.value() == "never" ? std::numeric_limits<double>::infinity() : parseQuantity(line.value(), kTimeUnits);
     }},
    {"clock_pause", setClockPause},
    {"stream_length",
     [](Scenario& scenario, const SettingLine& line) {
       scenario.stream_length = line.value() == "unlimited" ? kUnlimited : parseUnsigned(line.value());
     }},
    {"din_rate_error", setDinRateError},
    {"di1", setPattern<&Scenario::di1>},
    {"di_syn1", setPattern<&Scenario::di_syn1>},
    {"di_syn2", setPattern<&Scenario::di_syn2>},
    {"start_in", setPattern<&Scenario::start_in>},
    {"conv_in", setPattern<&Scenario::conv_in>},
    {"din_other_bits", setDinOtherBits},
    {"pacing",
     [](Scenario& scenario, const SettingLine& line) {
       scenario.pacing = namedValue(line.value(), kPacings, "pacing is real_time or as_fast_as_read");
     }},
    {"force", setForce},
    {"recv_fail_after", setRecvFailAfter},
    {"overflow_after",
     [](Scenario& scenario, const SettingLine& line) { scenario.overflow_after = parseUnsigned(line.value()); }},
};

// A setting of one physical input, whose number follows the key: analog_2, gate_ring_3.
struct InputSetting {
  std::string_view prefix;
  void (*apply)(Scenario& scenario, std::size_t input, const SettingLine& line);
};

void setAnalog(Scenario& scenario, std::size_t input, const SettingLine& line) {
  scenario.analog[input] = parseSignal(line.words);
}

void setGateRing(Scenario& scenario, std::size_t input, const SettingLine& line) {
  scenario.gate_ring[input] = parseGateRing(line.words);
}

constexpr InputSetting kInputSettings[] = {{"analog_", setAnalog}, {"gate_ring_", setGateRing}};

// Exact keys are tried before prefixes, so a plain setting could start with "analog_" without
// being taken for an input. Once a prefix matches, the rest must be a valid input number: analog_x
// is reported as a bad number, not as an unknown setting.
void applySetting(Scenario& scenario, const SettingLine& line) {
  const std::string& key = line.key();
  for (const Setting& setting : kSettings)
    if (setting.key == key) return setting.apply(scenario, line);
  for (const InputSetting& setting : kInputSettings)
    if (key.starts_with(setting.prefix))
      return setting.apply(scenario, physicalInput(key, setting.prefix.size()), line);
  throw std::runtime_error("unknown setting '" + key + "'");
}

}  // namespace

// The first line that fails ends the parse with an exception, so a caller never receives a
// half-filled Scenario. An empty text is valid and gives the defaults.
Scenario parseScenario(const std::string& text, const std::string& origin) {
  Scenario scenario;
  std::istringstream in(text);
  int line_number = 0;
  for (std::string line; std::getline(in, line);) {
    // Counted before blank and comment lines are skipped, so the number in an error message
    // matches the line in the file.
    ++line_number;
    const auto hash = line.find('#');
    // A hash starts a comment anywhere in a line, so a device name cannot contain one.
    if (hash != std::string::npos) line.erase(hash);
    const std::vector<std::string> words = splitWords(line);
    if (words.empty()) continue;
    try {
      applySetting(scenario, SettingLine{line, words});
    } catch (const std::exception& error) {
      // Handlers know neither the file nor the line; both are added here, giving messages of the
      // form "origin:3: bad number '5x'".
      throw std::runtime_error(origin + ":" + std::to_string(line_number) + ": " + error.what());
    }
  }
  return scenario;
}

// An unset or empty variable selects the built-in text, but a named file that cannot be opened is
// an error and does not fall back to it. An empty file is not the same as no file: it gives the
// defaults of Scenario, without the clock and signals of the built-in text.
Scenario loadScenarioFromEnvironment() {
  const char* path = std::getenv("E502_SIM_SCENARIO");
  if (path == nullptr || path[0] == '\0') return parseScenario(default_scenario_text, "built-in default scenario");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot read scenario file ") + path);
  std::ostringstream text;
  text << in.rdbuf();
  return parseScenario(text.str(), path);
}

}  // namespace sim
