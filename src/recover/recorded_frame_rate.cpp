#include "recover/recorded_frame_rate.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && isBlank(text[at])) ++at;
  return at;
}

// The number at `at`, which a comma or the object's end must follow.
std::optional<double> numberAt(std::string_view text, std::size_t at) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
  if (error != std::errc()) return std::nullopt;
  const std::size_t next = skipBlanks(text, static_cast<std::size_t>(end - text.data()));
  if (next < text.size() && (text[next] == ',' || text[next] == '}')) return value;
  return std::nullopt;
}

}  // namespace

// A string is read whole, escapes included, so that a quote or a brace inside one (a command
// line word) is never taken for the object's own.
std::optional<double> jsonMemberNumber(std::string_view text, std::string_view key) {
  int depth = 0;
  bool after_name = false;  // the last token at the top level was a string equal to key
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (isBlank(c)) continue;
    if (c == '"') {
      const std::size_t start = ++at;
      while (at < text.size() && text[at] != '"') at += text[at] == '\\' ? 2 : 1;
      after_name = depth == 1 && text.substr(start, at - start) == key;
      continue;
    }
    if (c == ':' && after_name) return numberAt(text, skipBlanks(text, at + 1));
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') --depth;
    after_name = false;
  }
  return std::nullopt;
}

std::optional<double> recordedFrameRate(const std::string& path) {
  std::error_code unknown;
  const std::filesystem::file_status status = std::filesystem::status(path, unknown);
  if (status.type() == std::filesystem::file_type::not_found) return std::nullopt;
  std::string text;
  if (std::filesystem::is_regular_file(status)) {
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::optional<double> rate = jsonMemberNumber(text, "frameRateHz");
  if (!rate || !(*rate > 0) || !std::isfinite(*rate))
    throw std::runtime_error("No usable frameRateHz in the run's record " + path);
  return rate;
}
