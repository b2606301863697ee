// parseUint32 and trimBlanks on any text: a number that reads back from its own decimal form,
// or exactly the integer message repeating the value as received.
#include "fuzz_check.h"
#include "shared/argument_values.h"

namespace {

void checkTrim(const std::string& value) {
  const std::string trimmed = trimBlanks(value);
  FUZZ_CHECK(trimBlanks(trimmed) == trimmed);
  if (trimmed.empty()) {
    for (char c : value) FUZZ_CHECK(isBlank(c));
    return;
  }
  FUZZ_CHECK(!isBlank(trimmed.front()) && !isBlank(trimmed.back()));
  const std::size_t at = value.find(trimmed);
  FUZZ_CHECK(at != std::string::npos);
  for (std::size_t i = 0; i < at; ++i) FUZZ_CHECK(isBlank(value[i]));
  for (std::size_t i = at + trimmed.size(); i < value.size(); ++i) FUZZ_CHECK(isBlank(value[i]));
}

// Plain decimal digits without a leading zero: the value is known without strtoull.
bool plainDecimal(const std::string& text, uint64_t& number) {
  if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0')) return false;
  number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (holdsNul(data, size)) return 0;
  const std::string value = textOf(data, size);
  checkTrim(value);

  uint64_t expected = 0;
  const bool decimal = plainDecimal(trimBlanks(value), expected);
  try {
    const uint32_t number = parseUint32(value, "packet_limit");
    if (decimal) FUZZ_CHECK(number == expected);
    FUZZ_CHECK(parseUint32(std::to_string(number), "packet_limit") == number);
    FUZZ_CHECK(parseUint32(" \t" + value + "\r\n", "packet_limit") == number);
  } catch (const std::runtime_error& error) {
    expectOneOf(error, {"Invalid integer for packet_limit: " + value});
    FUZZ_CHECK(!decimal || expected > 4294967295u);
  }
  return 0;
}
