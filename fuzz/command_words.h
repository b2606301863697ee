#pragma once

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "shared/argument_values.h"

// The fuzz input as command-line words, one per line. The help and version words end the
// process by design, so they are left out: the fuzzer would stop at the first one.
inline std::vector<std::string> commandWords(const uint8_t* data, std::size_t size) {
  std::vector<std::string> words;
  if (size == 0) return words;
  std::string text = textOf(data, size);
  std::size_t start = 0;
  while (start <= text.size() && words.size() < 64) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string word = text.substr(start, end - start);
    if (word != "help" && word != "--help" && word != "-h" && word != "--version") words.push_back(std::move(word));
    start = end + 1;
  }
  return words;
}

struct Argv {
  std::vector<const char*> pointers;
  Argv(const char* program, const std::vector<std::string>& words) {
    pointers.push_back(program);
    for (const std::string& word : words) pointers.push_back(word.c_str());
    pointers.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(pointers.size() - 1); }
  const char* const* argv() const { return pointers.data(); }
};

// What a key's value may fail with: a converter (uint32, double, double_trimmed, range, ipv4),
// text (never fails), or a message in which % stands for the value.
struct Key {
  const char* key;
  const char* kind;
};

inline void addValueMessages(std::vector<std::string>& messages, const std::string& kind, const std::string& name,
                             const std::string& value) {
  if (kind == "uint32") messages.push_back("Invalid integer for " + name + ": " + value);
  if (kind == "double") messages.push_back("Invalid floating point value for " + name + ": " + value);
  // Trimmed before it reaches the converter, so the message repeats the trimmed text.
  if (kind == "double_trimmed") messages.push_back("Invalid floating point value for " + name + ": " + trimBlanks(value));
  if (kind == "range") {
    messages.push_back("Invalid floating point value for range: " + value);
    messages.push_back("Unsupported E-502 range: " + value);
  }
  if (kind == "ipv4") {
    messages.push_back("Invalid IPv4 address: " + value);
    for (const std::string& piece : dottedPieces(value)) {
      messages.push_back("IPv4 byte out of range: " + piece);
      messages.push_back("Invalid integer for ip: " + piece);
    }
  }
  if (const std::size_t at = kind.find('%'); at != std::string::npos)
    messages.push_back(kind.substr(0, at) + value + kind.substr(at + 1));
  else if (kind.find(' ') != std::string::npos)
    messages.push_back(kind);
}

// Every message a parse of these words may end with: a failed rule, an unknown word, or a bad
// value of a key that begins a word.
template <std::size_t rule_count, std::size_t key_count>
std::vector<std::string> allowedMessages(const char* const (&rules)[rule_count], const Key (&keys)[key_count],
                                         const std::vector<std::string>& words) {
  std::vector<std::string> messages(std::begin(rules), std::end(rules));
  for (const std::string& word : words) {
    messages.push_back("Unknown argument: " + word);
    for (const Key& key : keys) {
      const std::string prefix = key.key;
      if (word.starts_with(prefix))
        addValueMessages(messages, key.kind, prefix.substr(0, prefix.size() - 1), word.substr(prefix.size()));
    }
  }
  return messages;
}

inline void expectAllowed(const std::runtime_error& error, const std::vector<std::string>& messages) {
  if (std::find(messages.begin(), messages.end(), error.what()) == messages.end()) unexpectedMessage(error.what());
}
