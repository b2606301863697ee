// writeFixed9 against the C library's "%.9f", byte for byte. Eight bytes are taken as the bits of
// a double (every NaN, infinity and subnormal); any other input as decimal text, which reaches the
// values next to a rounding boundary that random bits almost never hit.
#include <bit>
#include <memory>

#include "fuzz_check.h"
#include "shared/fixed_decimal.h"

namespace {

void compare(double value) {
  // Exactly the promised room, so AddressSanitizer sees one byte too many.
  const auto out = std::make_unique<char[]>(kFixed9MaxChars);
  const char* end = writeFixed9(out.get(), value);
  FUZZ_CHECK(end >= out.get() && end <= out.get() + kFixed9MaxChars);
  char expected[kFixed9MaxChars + 1];
  const int length = std::snprintf(expected, sizeof expected, "%.9f", value);
  const std::string written(out.get(), static_cast<std::size_t>(end - out.get()));
  if (written != std::string(expected, static_cast<std::size_t>(length))) {
    std::fprintf(stderr, "bits %016llx: writeFixed9 [%s], printf [%s]\n",
                 static_cast<unsigned long long>(std::bit_cast<uint64_t>(value)), written.c_str(), expected);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == sizeof(double)) {
    uint64_t bits = 0;
    std::memcpy(&bits, data, sizeof bits);
    compare(std::bit_cast<double>(bits));
    return 0;
  }
  if (holdsNul(data, size)) return 0;
  const std::string text = textOf(data, size);
  const double value = std::strtod(text.c_str(), nullptr);
  compare(value);
  compare(-value);
  return 0;
}
