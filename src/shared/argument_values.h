#pragma once

#include <cstdint>
#include <string>

// ADC input range; the number is handed unchanged to X502_SetLChannel.
enum class AdcRange : uint32_t { v10 = 0, v5 = 1, v2 = 2, v1 = 3, v0_5 = 4, v0_2 = 5 };

// Blanks are exactly space, tab, CR and LF.
std::string trimBlanks(const std::string& text);

// Each converter throws the error line of its kind naming the option; none prints anything.
uint32_t parseUint32(const std::string& value, const std::string& option_name);
double parseDouble(const std::string& value, const std::string& option_name);
// First dotted byte in bits 31..24.
uint32_t parseIpv4(const std::string& value);
AdcRange parseAdcRange(const std::string& value);
double adcRangeVolts(AdcRange range);
