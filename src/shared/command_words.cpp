#include "shared/command_words.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "shared/program_version.h"

namespace {

std::string optionName(std::string_view key) { return std::string(key.substr(0, key.size() - 1)); }

[[noreturn]] void exitAfterOutput() {
  std::cout.flush();
  std::exit(0);
}

}  // namespace

KeyWord textKey(std::string_view key, std::string& field) {
  return {key, [&field](const std::string& value) { field = value; }};
}

KeyWord uint32Key(std::string_view key, uint32_t& field) {
  return {key, [&field, name = optionName(key)](const std::string& value) { field = parseUint32(value, name); }};
}

KeyWord doubleKey(std::string_view key, double& field) {
  return {key, [&field, name = optionName(key)](const std::string& value) { field = parseDouble(value, name); }};
}

void applyCommandWords(int argc, const char* const* argv, std::string_view tool_name,
                       void (*print_usage)(const std::string& program_name), std::span<const SwitchWord> switches,
                       std::span<const KeyWord> keys) {
  const std::string program_name = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  for (int index = 1; index < argc; ++index) {
    const std::string word = argv[index];
    if (word == "help" || word == "--help" || word == "-h") {
      print_usage(program_name);
      exitAfterOutput();
    }
    if (word == "--version") {
      printVersion(tool_name);
      exitAfterOutput();
    }
    const auto flag =
        std::ranges::find_if(switches, [&](const SwitchWord& entry) { return word == entry.word; });
    if (flag != switches.end()) {
      *flag->flag = true;
      continue;
    }
    const auto key = std::ranges::find_if(keys, [&](const KeyWord& entry) { return word.starts_with(entry.key); });
    if (key == keys.end()) throw std::runtime_error("Unknown argument: " + word);
    key->apply(word.substr(key->key.size()));
  }
}
