// parseIpv4 on any text: an address that reads back from its dotted form, or one of the three
// messages, naming the whole value or one of its dotted pieces as read.
#include "fuzz_check.h"
#include "shared/argument_values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (holdsNul(data, size)) return 0;
  const std::string value = textOf(data, size);
  const std::vector<std::string> pieces = dottedPieces(value);
  try {
    const uint32_t address = parseIpv4(value);
    // Four pieces, or four and the single trailing dot the line reading swallows.
    FUZZ_CHECK(pieces.size() == 4);
    char dotted[32];
    std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFFu,
                  (address >> 8) & 0xFFu, address & 0xFFu);
    FUZZ_CHECK(parseIpv4(dotted) == address);
  } catch (const std::runtime_error& error) {
    const std::string message = error.what();
    if (message == "Invalid IPv4 address: " + value) {
      FUZZ_CHECK(pieces.size() != 4);
      return 0;
    }
    for (std::size_t i = 0; i < pieces.size() && i < 4; ++i)
      if (message == "IPv4 byte out of range: " + pieces[i] || message == "Invalid integer for ip: " + pieces[i])
        return 0;
    unexpectedMessage(message);
  }
  return 0;
}
