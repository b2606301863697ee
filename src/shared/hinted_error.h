#pragma once

#include <stdexcept>
#include <string>
#include <utility>

// An error whose line is followed by a second one that suggests the fix. what() stays the error
// line alone, so code that knows only std::runtime_error sees the same text as before.
class HintedError : public std::runtime_error {
 public:
  HintedError(const std::string& message, std::string hint) : std::runtime_error(message), hint_(std::move(hint)) {}
  const std::string& hint() const { return hint_; }

 private:
  std::string hint_;
};
