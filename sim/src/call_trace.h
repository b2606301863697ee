#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace sim {

// One line per vendor call: "<function>[ <argument>]... -> <result>[ <name>=<value>]...".
// The file named by E502_SIM_TRACE is opened for appending when a handle is created, so
// each run (and each test) may name its own.
class CallTrace {
 public:
  static CallTrace& instance();

  void reopenFromEnvironment();
  bool enabled() const { return file_ != nullptr; }
  void write(const std::string& line);

 private:
  CallTrace() = default;
  ~CallTrace();
  std::string path_;
  std::FILE* file_ = nullptr;
};

// Builds one trace line; does nothing when tracing is off.
class TraceLine {
 public:
  explicit TraceLine(const char* function);
  TraceLine& arg(uint64_t value);
  TraceLine& arg(int64_t value);
  TraceLine& arg(uint32_t value) { return arg(static_cast<uint64_t>(value)); }
  TraceLine& arg(int32_t value) { return arg(static_cast<int64_t>(value)); }
  TraceLine& arg(double value);
  TraceLine& arg(const double* value);  // the pointed-to value, or null
  TraceLine& text(const char* value);   // quoted, or null
  TraceLine& raw(const std::string& word);
  TraceLine& result(int32_t status);
  TraceLine& result(const std::string& word);
  TraceLine& out(const char* name, double value);
  TraceLine& out(const char* name, uint64_t value);
  void write();

 private:
  bool on_;
  std::string line_;
  std::string outs_;  // values written back, placed after the result
};

std::string formatNumber(double value);
std::string formatIpv4(uint32_t address);
std::string quoted(const char* text);  // "text", or null

}  // namespace sim
