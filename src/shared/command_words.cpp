#include "shared/command_words.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "shared/edit_distance.h"
#include "shared/hinted_error.h"
#include "shared/program_version.h"

namespace {

std::string optionName(std::string_view key) { return std::string(key.substr(0, key.size() - 1)); }

// A typo is at most this many edits away from the word meant; further, the hint would be a guess.
constexpr std::size_t kMaxHintDistance = 2;
// Not -h: every word of up to two characters is within reach of it.
constexpr std::string_view kWordsOfEveryTool[] = {"help", "--help", "--version"};

// The word is compared as far as its first colon, the end of a key; a colonless word is compared
// whole, as a switch or a key with its colon forgotten. Keys come before switches, then the
// words every tool knows, and the first of equally near candidates wins.
std::optional<std::string_view> nearestWord(const std::string& word, std::span<const SwitchWord> switches,
                                            std::span<const KeyWord> keys) {
  const std::size_t colon = word.find(':');
  const std::string_view typed = std::string_view(word).substr(0, colon == std::string::npos ? colon : colon + 1);
  std::optional<std::string_view> nearest;
  std::size_t nearest_distance = kMaxHintDistance + 1;
  auto consider = [&](std::string_view candidate) {
    const std::size_t distance = editDistance(typed, candidate);
    if (distance < nearest_distance) {
      nearest = candidate;
      nearest_distance = distance;
    }
  };
  for (const KeyWord& key : keys) consider(key.key);
  for (const SwitchWord& flag : switches) consider(flag.word);
  for (std::string_view bare : kWordsOfEveryTool) consider(bare);
  return nearest;
}

const SwitchWord* switchNamed(const std::string& word, std::span<const SwitchWord> switches) {
  const auto found = std::ranges::find_if(switches, [&](const SwitchWord& entry) { return word == entry.word; });
  return found == switches.end() ? nullptr : &*found;
}

const KeyWord* keyBeginning(const std::string& word, std::span<const KeyWord> keys) {
  const auto found = std::ranges::find_if(keys, [&](const KeyWord& entry) { return word.starts_with(entry.key); });
  return found == keys.end() ? nullptr : &*found;
}

// A key spelt as the option of another program, `--packet_limit 5`, `-packet_limit=5`: the key
// the name after the dashes comes nearest, with the value after '=' or ':' or else the next
// word, unless that word is one the tool takes on its own or another dashed option. Other
// dashed words are left to the nearest word as typed, which keeps `--verison` for `--version`.
std::optional<std::string> dashedKeyHint(const std::string& word, const char* next_word,
                                         std::span<const SwitchWord> switches, std::span<const KeyWord> keys) {
  const std::size_t dashes = word.starts_with("--") ? 2 : word.starts_with('-') ? 1 : 0;
  if (dashes == 0) return std::nullopt;
  const std::size_t value_at = word.find_first_of("=:", dashes);
  const std::string name = word.substr(dashes, value_at == std::string::npos ? value_at : value_at - dashes);
  const auto nearest = name.empty() ? std::nullopt : nearestWord(name, switches, keys);
  if (!nearest || !nearest->ends_with(':')) return std::nullopt;
  const std::string key(*nearest);
  if (value_at != std::string::npos) return key + word.substr(value_at + 1);
  if (next_word == nullptr) return key;
  const std::string next = next_word;
  const bool a_word_of_its_own =
      next.starts_with("--") || switchNamed(next, switches) != nullptr || keyBeginning(next, keys) != nullptr;
  return a_word_of_its_own ? key : key + next;
}

[[noreturn]] void exitAfterOutput() {
  std::cout.flush();
  std::exit(0);
}

[[noreturn]] void throwUnknownArgument(const std::string& word, const char* next_word,
                                       std::span<const SwitchWord> switches, std::span<const KeyWord> keys) {
  const std::string message = "Unknown argument: " + word;
  if (const auto dashed = dashedKeyHint(word, next_word, switches, keys))
    throw HintedError(message, "Did you mean " + *dashed + "?");
  if (const auto nearest = nearestWord(word, switches, keys))
    throw HintedError(message, "Did you mean " + std::string(*nearest) + "?");
  throw std::runtime_error(message);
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
    if (const SwitchWord* flag = switchNamed(word, switches)) {
      *flag->flag = true;
      continue;
    }
    const KeyWord* key = keyBeginning(word, keys);
    if (key == nullptr) throwUnknownArgument(word, index + 1 < argc ? argv[index + 1] : nullptr, switches, keys);
    key->apply(word.substr(key->key.size()));
  }
}
