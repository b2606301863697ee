#include "shared/fixed_decimal.h"

#include <charconv>

char* writeFixed9(char* out, double value) {
  return std::to_chars(out, out + fixed9MaxChars, value, std::chars_format::fixed, 9).ptr;
}
