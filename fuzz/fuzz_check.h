#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

// A broken promise stops the fuzzer, which then saves the input; assert() would vanish
// under NDEBUG.
#define FUZZ_CHECK(condition)                                                     \
  do {                                                                            \
    if (!(condition)) {                                                           \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                               \
    }                                                                             \
  } while (0)

// An error text that is none of the expected ones is a fault of its own.
[[noreturn]] inline void unexpectedMessage(const std::string& message) {
  std::fprintf(stderr, "unexpected error message: [%s]\n", message.c_str());
  std::abort();
}

inline void expectOneOf(const std::runtime_error& error, std::initializer_list<std::string> messages) {
  for (const std::string& message : messages)
    if (message == error.what()) return;
  unexpectedMessage(error.what());
}

// Command-line words are C strings: a NUL cannot reach a converter.
inline bool holdsNul(const uint8_t* data, std::size_t size) { return std::memchr(data, 0, size) != nullptr; }

inline std::string textOf(const uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// The pieces a line-reading split at dots yields, the empty ones included.
inline std::vector<std::string> dottedPieces(const std::string& value) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start < value.size()) {
    const std::size_t dot = value.find('.', start);
    const std::size_t stop = dot == std::string::npos ? value.size() : dot;
    pieces.push_back(value.substr(start, stop - start));
    start = dot == std::string::npos ? value.size() : dot + 1;
  }
  return pieces;
}

inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
