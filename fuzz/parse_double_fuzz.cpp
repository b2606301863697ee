// parseDouble on any text: a finite number, unchanged by blanks around the text, or exactly the
// floating-point message repeating the value as received.
#include <cmath>

#include "fuzz_check.h"
#include "shared/argument_values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (holdsNul(data, size)) return 0;
  const std::string value = textOf(data, size);
  try {
    const double number = parseDouble(value, "duration_ms");
    FUZZ_CHECK(std::isfinite(number));
    FUZZ_CHECK(parseDouble("\n " + value + " \t", "duration_ms") == number);
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", number);
    FUZZ_CHECK(parseDouble(text, "duration_ms") == number);
  } catch (const std::runtime_error& error) {
    expectOneOf(error, {"Invalid floating point value for duration_ms: " + value});
    // Blanks around a text that does not convert cannot make it convert.
    bool refused = false;
    try {
      parseDouble(" " + value + " ", "duration_ms");
    } catch (const std::runtime_error&) {
      refused = true;
    }
    FUZZ_CHECK(refused);
  }
  return 0;
}
