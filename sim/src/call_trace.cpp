/*
 * Builds one text line per traced call and appends it to the file named by E502_SIM_TRACE. A
 * TraceLine asks the shared CallTrace once, at construction, whether tracing is on; if not, its
 * later calls add nothing. Otherwise arguments and results collect in the line until write() hands
 * it over, so a line that is never written leaves no trace. The file has to be opened through
 * reopenFromEnvironment() first.
 */
#include "call_trace.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace sim {

CallTrace& CallTrace::instance() {
  static CallTrace trace;
  return trace;
}

CallTrace::~CallTrace() {
  if (file_ != nullptr) std::fclose(file_);
}

// An unset variable and an empty one both turn tracing off. An unchanged path keeps the open file,
// but one that failed to open is tried again on the next call. Append mode preserves earlier
// lines.
void CallTrace::reopenFromEnvironment() {
  const char* path = std::getenv("E502_SIM_TRACE");
  const std::string wanted = path == nullptr ? std::string() : std::string(path);
  if (wanted == path_ && (file_ != nullptr || wanted.empty())) return;
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  path_ = wanted;
  if (!path_.empty()) file_ = std::fopen(path_.c_str(), "ab");
}

void CallTrace::write(const std::string& line) {
  if (file_ == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fputc('\n', file_);
  // The caller may crash or be killed; every line already written must be on disk.
  std::fflush(file_);
}

std::string formatNumber(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
  char buffer[64];
  // Without a precision, to_chars gives the shortest digits that read back as the same double, so
  // 0.1 stays 0.1. Fixed notation can outgrow the buffer: 1e100 needs 101 digits and becomes "?".
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (error != std::errc()) return "?";
  return std::string(buffer, end);
}

std::string quoted(const char* text) {
  if (text == nullptr) return "null";
  std::string result(1, '"');
  result.append(text).push_back('"');
  return result;
}

std::string formatIpv4(uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFFu) + "." +
         std::to_string((address >> 8) & 0xFFu) + "." + std::to_string(address & 0xFFu);
}

TraceLine::TraceLine(const char* function) : on_(CallTrace::instance().enabled()) {
  if (on_) line_ = function;
}

TraceLine& TraceLine::arg(uint64_t value) { return on_ ? raw(std::to_string(value)) : *this; }
TraceLine& TraceLine::arg(int64_t value) { return on_ ? raw(std::to_string(value)) : *this; }
TraceLine& TraceLine::arg(double value) { return on_ ? raw(formatNumber(value)) : *this; }
TraceLine& TraceLine::arg(const double* value) { return value == nullptr ? raw("null") : arg(*value); }

TraceLine& TraceLine::text(const char* value) {
  if (!on_) return *this;
  return raw(quoted(value));
}

TraceLine& TraceLine::raw(const std::string& word) {
  if (on_) line_ += " " + word;
  return *this;
}

TraceLine& TraceLine::result(int32_t status) { return on_ ? result(std::to_string(status)) : *this; }

TraceLine& TraceLine::result(const std::string& word) {
  if (on_) line_ += " -> " + word;
  return *this;
}

// Outputs gather apart from the line, so they end up behind the result even when added before it:
// "f 1 -> 0 x=2".
TraceLine& TraceLine::out(const char* name, double value) {
  if (on_) outs_ += std::string(" ") + name + "=" + formatNumber(value);
  return *this;
}

TraceLine& TraceLine::out(const char* name, uint64_t value) {
  if (on_) outs_ += std::string(" ") + name + "=" + std::to_string(value);
  return *this;
}

void TraceLine::write() {
  if (on_) CallTrace::instance().write(line_ + outs_);
}

}  // namespace sim
