#pragma once

#include <ostream>
#include <string>
#include <vector>

// Prints `text` to `out` as it is, flushed, and returns its lines without their line ends: what
// the console showed, for the run's record.
std::vector<std::string> printedLines(std::ostream& out, const std::string& text);
