#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shared/argument_values.h"

// A bare word that sets a flag of the record being filled.
struct SwitchWord {
  std::string_view word;
  bool* flag;
};

// A key written with its colon, and what its value does to the record.
struct KeyWord {
  std::string_view key;
  std::function<void(const std::string& value)> apply;
};

// The value stored as written, or converted under the key's name without its colon.
KeyWord textKey(std::string_view key, std::string& field);
KeyWord uint32Key(std::string_view key, uint32_t& field);
KeyWord doubleKey(std::string_view key, double& field);

// Takes the words after the program name left to right. A help word prints the usage, and
// "--version" the version line of tool_name, and either ends the process with status 0 at once,
// so errors of the words before it win; then come the switches; then the first key that begins
// the word gets the rest of it, unchanged. Anything else throws "Unknown argument: " + word,
// hinted with the nearest word the tool knows when one is within two edits; a word with one or
// two leading dashes is hinted as the key its name comes nearest, with its value
// (`--packet_limit 5` gets "Did you mean packet_limit:5?").
void applyCommandWords(int argc, const char* const* argv, std::string_view tool_name,
                       void (*print_usage)(const std::string& program_name), std::span<const SwitchWord> switches,
                       std::span<const KeyWord> keys);

template <typename Value>
struct NamedValue {
  std::string_view word;
  Value value;
};

// Enumeration words are compared case-sensitively after trimming the blanks.
template <typename Value, std::size_t count>
std::optional<Value> findWord(const std::string& text, const NamedValue<Value> (&table)[count]) {
  const std::string word = trimBlanks(text);
  for (const NamedValue<Value>& entry : table)
    if (entry.word == word) return entry.value;
  return std::nullopt;
}

