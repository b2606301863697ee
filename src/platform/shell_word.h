#pragma once

#include <string>
#include <string_view>

namespace platform {

// `text` as one word of the command line of this system's shell (POSIX sh, Windows cmd), to
// paste into a command the tool prints: as it is when the shell takes every character of it
// literally, else quoted.
std::string shellWord(std::string_view text);

}  // namespace platform
