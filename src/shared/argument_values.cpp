#include "shared/argument_values.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "shared/hinted_error.h"
#include "shared/valid_values.h"

std::string trimBlanks(const std::string& text) {
  constexpr const char* kBlanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

uint32_t parseUint32(const std::string& value, const std::string& option_name) {
  const std::string text = trimBlanks(value);
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtoull in base 0 gives the 0x and leading-0 forms; a minus sign wraps, so the limit check rejects it.
  const unsigned long long number = std::strtoull(begin, &end, 0);
  if (end == begin || end != begin + text.size() || number > std::numeric_limits<uint32_t>::max())
    throw std::runtime_error("Invalid integer for " + option_name + ": " + value);
  return static_cast<uint32_t>(number);
}

double parseDouble(const std::string& value, const std::string& option_name) {
  const std::string text = trimBlanks(value);
  const char* begin = text.c_str();
  char* end = nullptr;
  const double number = std::strtod(begin, &end);
  if (end == begin || end != begin + text.size() || !std::isfinite(number))
    throw std::runtime_error("Invalid floating point value for " + option_name + ": " + value);
  return number;
}

uint32_t parseIpv4(const std::string& value) {
  // Pieces are read like lines split at dots: a read fails only when nothing is left,
  // so a single trailing dot is consumed with the last byte and a second one is a fifth piece.
  std::size_t position = 0;
  auto readPiece = [&](std::string& piece) {
    if (position >= value.size()) return false;
    const std::size_t dot = value.find('.', position);
    const std::size_t stop = dot == std::string::npos ? value.size() : dot;
    piece = value.substr(position, stop - position);
    position = dot == std::string::npos ? value.size() : dot + 1;
    return true;
  };
  uint32_t address = 0;
  std::string piece;
  for (int index = 0; index < 4; ++index) {
    if (!readPiece(piece)) throw std::runtime_error("Invalid IPv4 address: " + value);
    const uint32_t byte = parseUint32(piece, "ip");
    if (byte > 255) throw std::runtime_error("IPv4 byte out of range: " + piece);
    address = (address << 8) | byte;
  }
  if (readPiece(piece)) throw std::runtime_error("Invalid IPv4 address: " + value);
  return address;
}

namespace {

struct RangeVolts {
  AdcRange range;
  double volts;
  std::string_view word;  // as the hint lists it
};

// In the order the ranges are matched.
constexpr RangeVolts kRanges[] = {
    {AdcRange::v10, 10.0, "10"}, {AdcRange::v5, 5.0, "5"},     {AdcRange::v2, 2.0, "2"},
    {AdcRange::v1, 1.0, "1"},    {AdcRange::v0_5, 0.5, "0.5"}, {AdcRange::v0_2, 0.2, "0.2"},
};

}  // namespace

AdcRange parseAdcRange(const std::string& value) {
  double volts = 0;
  try {
    volts = parseDouble(value, "range");
  } catch (const std::runtime_error& error) {
    // Not a number at all is as much a wrong range as an unsupported one.
    throw HintedError(error.what(), validValues(kRanges));
  }
  for (const RangeVolts& entry : kRanges)
    if (std::fabs(volts - entry.volts) < 1e-9) return entry.range;
  throw HintedError("Unsupported E-502 range: " + value, validValues(kRanges));
}

double adcRangeVolts(AdcRange range) {
  for (const RangeVolts& entry : kRanges)
    if (entry.range == range) return entry.volts;
  throw std::runtime_error("Unknown ADC range enum");
}
