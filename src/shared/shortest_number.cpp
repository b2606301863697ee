#include "shared/shortest_number.h"

#include <charconv>

std::string shortestNumber(double value) {
  char text[32];
  char* const end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}
