#pragma once

#include <string>
#include <string_view>

// Appends value as a JSON string, quotes included. Quotes, backslashes and control characters
// are escaped, and each byte that is not part of well-formed UTF-8 becomes U+FFFD: a path on
// the command line comes in whatever encoding the system gave it, and a JSON text must be UTF-8.
void appendJsonString(std::string& text, std::string_view value);
