/*
 * Reads a run's JSON record into a RunRecord in one pass, without building a tree of the document.
 * The reader keeps one position in the text, and each parsing step moves it past what it took, so
 * a step must leave it where the next one expects it. A value that is not wanted is still read
 * past, while a syntax error makes the steps return false up to the caller, which then drops the
 * partly filled record.
 */
#include "recover/recorded_run.h"

#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

namespace {

// The members of the record's one object that the HDF5 file takes: strings, numbers and arrays
// of strings. Anything else (nested objects, the file list) is read past.
class RecordReader {
 public:
  explicit RecordReader(std::string_view text) : text_(text) {}

  // An empty object is a success that leaves the defaults. What follows the closing brace is not
  // looked at, and a comma must be followed by another member, so `{"a":1,}` fails.
  bool read(RunRecord& run) {
    skipBlanks();
    if (!take('{')) return false;
    skipBlanks();
    if (take('}')) return true;
    do {
      skipBlanks();
      std::string key;
      if (!string(key)) return false;
      skipBlanks();
      if (!take(':')) return false;
      skipBlanks();
      if (!member(key, run)) return false;
      skipBlanks();
    } while (take(','));
    return take('}');
  }

 private:
  // Chooses by the kind of value first and by the key second, so a known key with a value of
  // another kind changes nothing. When a key comes twice, the later string or number replaces the
  // earlier one, while arrays are appended.
  bool member(const std::string& key, RunRecord& r) {
    if (peek('"')) {
      std::string value;
      if (!string(value)) return false;
      if (key == "tool") r.tool = value;
      if (key == "startTimeUtc") r.start_time_utc = value;
      if (key == "endTimeUtc") r.end_time_utc = value;
      if (key == "outcome") r.outcome = outcomeOf(value);
      if (key == "error") r.error = value;
      return true;
    }
    // Only these arrays are read as strings, and one element of another kind in them fails the
    // whole record; other arrays go to skipValue.
    if (peek('[') && (key == "commandLine" || key == "settings" || key == "device")) {
      std::vector<std::string>& lines = key == "commandLine" ? r.command_line : key == "settings" ? r.settings : r.device;
      return strings(lines);
    }
    double number = 0;
    // A failed try leaves the position at the value's start, which skipValue needs. So `true`,
    // `null`, an object or a number too large for a double is passed over from its first
    // character.
    if (numberAt(number)) {
      if (key == "frameRateHz") r.frame_rate_hz = number;
      if (key == "adcRateHz") r.adc_rate_hz = number;
      if (key == "channelCount") r.channel_count = static_cast<std::uint32_t>(number);
      if (key == "adcRangeV") r.adc_range_v = number;
      return true;
    }
    return skipValue();
  }

  static RunOutcome outcomeOf(std::string_view text) {
    for (RunOutcome outcome : {RunOutcome::completed, RunOutcome::stopped_by_user, RunOutcome::failed})
      if (text == runOutcomeText(outcome)) return outcome;
    return RunOutcome::running;
  }

  bool strings(std::vector<std::string>& values) {
    take('[');
    skipBlanks();
    if (take(']')) return true;
    do {
      skipBlanks();
      std::string value;
      if (!string(value)) return false;
      values.push_back(std::move(value));
      skipBlanks();
    } while (take(','));
    return take(']');
  }

  bool numberAt(double& value) {
    const auto [end, error] = std::from_chars(text_.data() + at_, text_.data() + text_.size(), value);
    if (error != std::errc()) return false;
    at_ = static_cast<std::size_t>(end - text_.data());
    return true;
  }

  // Whatever value is here, strings and brackets counted so that their insides are passed over.
  bool skipValue() {
    int depth = 0;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '"') {
        std::string ignored;
        if (!string(ignored)) return false;
        // string() has already moved past the closing quote, so stepping on here would lose a
        // character.
        continue;
      }
      // At depth 0 these end the value and stay unread, because read() takes the comma or the
      // brace itself. In `[1,{"a":2}],` the inner comma is at depth 1 and only the last one stops
      // the loop.
      if (depth == 0 && (c == ',' || c == '}' || c == ']')) return true;
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') --depth;
      ++at_;
    }
    return false;
  }

  // Appends to `out` without clearing it, so callers pass an empty string. False when the text
  // ends before the closing quote.
  bool string(std::string& out) {
    if (!take('"')) return false;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return false;
      const char escaped = text_[at_++];
      switch (escaped) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          uint32_t code = 0;
          if (!hex4(code)) return false;
          // A character above 0xFFFF is written as two escapes, each carrying ten bits: D83D then
          // DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
          if (code >= 0xD800 && code <= 0xDBFF) {
            uint32_t low = 0;
            if (!take('\\') || !take('u') || !hex4(low)) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          appendUtf8(out, code);
          break;
        }
        default: out += escaped;  // \" \\ \/
      }
    }
    return false;
  }

  bool hex4(uint32_t& code) {
    if (at_ + 4 > text_.size()) return false;
    const auto [end, error] = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, code, 16);
    // from_chars stops without an error at the first character that is no hex digit, so `00G1` is
    // caught only by the check that all four were used.
    if (error != std::errc() || end != text_.data() + at_ + 4) return false;
    at_ += 4;
    return true;
  }

  // The lead byte tells the length, and each byte after it carries six bits: 0x20AC becomes E2 82
  // AC.
  static void appendUtf8(std::string& out, uint32_t code) {
    const auto put = [&](uint32_t byte) { out += static_cast<char>(byte); };
    if (code < 0x80) {
      put(code);
    } else if (code < 0x800) {
      put(0xC0 | (code >> 6));
      put(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      put(0xE0 | (code >> 12));
      put(0x80 | ((code >> 6) & 0x3F));
      put(0x80 | (code & 0x3F));
    } else {
      put(0xF0 | (code >> 18));
      put(0x80 | ((code >> 12) & 0x3F));
      put(0x80 | ((code >> 6) & 0x3F));
      put(0x80 | (code & 0x3F));
    }
  }

  void skipBlanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\t' || text_[at_] == '\r'))
      ++at_;
  }
  // False at the end of the text, so text cut short fails at the next take() instead of being read
  // past its end.
  bool peek(char c) const { return at_ < text_.size() && text_[at_] == c; }
  bool take(char c) {
    if (!peek(c)) return false;
    ++at_;
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<RunRecord> readRecordedRun(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  RunRecord run;
  if (!RecordReader(text).read(run)) return std::nullopt;
  return run;
}
