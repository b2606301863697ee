// parseAdcRange and adcRangeVolts: a range whose volts match the number written, or the range or
// floating-point message; an enumeration value outside the table has its own message.
#include <cmath>

#include "fuzz_check.h"
#include "shared/argument_values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto code = static_cast<uint32_t>(data[0]) * 0x01010101u;  // reaches the far end of the type too
  try {
    const double volts = adcRangeVolts(static_cast<AdcRange>(code));
    FUZZ_CHECK(code <= 5);
    FUZZ_CHECK(volts > 0 && volts <= 10);
  } catch (const std::runtime_error& error) {
    expectOneOf(error, {"Unknown ADC range enum"});
    FUZZ_CHECK(code > 5);
  }

  if (holdsNul(data + 1, size - 1)) return 0;
  const std::string value = textOf(data + 1, size - 1);
  try {
    const AdcRange range = parseAdcRange(value);
    FUZZ_CHECK(static_cast<uint32_t>(range) <= 5);
    FUZZ_CHECK(std::fabs(adcRangeVolts(range) - parseDouble(value, "range")) < 1e-9);
  } catch (const std::runtime_error& error) {
    bool number = true;
    try {
      parseDouble(value, "range");
    } catch (const std::runtime_error&) {
      number = false;
    }
    if (number)
      expectOneOf(error, {"Unsupported E-502 range: " + value});
    else
      expectOneOf(error, {"Invalid floating point value for range: " + value});
  }
  return 0;
}
