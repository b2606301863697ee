#pragma once

#include <string>

// The shortest text that reads back as the same double (std::to_chars): 62500, 0.1, 2e+06.
std::string shortestNumber(double value);
