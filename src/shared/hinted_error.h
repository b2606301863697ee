#pragma once

#include <stdexcept>
#include <string>
#include <utility>

// An error whose line is followed on standard error by a second line that tells the user what
// to do about it; `main` prints both.
class HintedError : public std::runtime_error {
 public:
  HintedError(const std::string& message, std::string hint) : std::runtime_error(message), hint_(std::move(hint)) {}
  const std::string& hint() const { return hint_; }

 private:
  std::string hint_;
};
