#pragma once

#include <string>
#include <string_view>

// "Valid values: " and the words of a table in its order: the hint after a refused value.
template <typename Entries>
std::string validValues(const Entries& entries) {
  std::string line = "Valid values: ";
  std::string_view separator;
  for (const auto& entry : entries) {
    line += separator;
    line += entry.word;
    separator = ", ";
  }
  return line;
}
