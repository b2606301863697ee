#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "shared/build_variant.h"

// Runs `action` and returns the text of the error it throws, or "" when it throws nothing.
template <typename Action>
std::string errorOf(Action action) {
  try {
    action();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

// Calls a command-line parser with the words after a program name, as main would.
template <typename Config>
Config parseWords(Config (*parse)(int, const char* const*, BuildVariant), const std::vector<std::string>& words,
                  BuildVariant variant = BuildVariant::full) {
  std::vector<const char*> argv{"tool"};
  for (const std::string& word : words) argv.push_back(word.c_str());
  return parse(static_cast<int>(argv.size()), argv.data(), variant);
}
