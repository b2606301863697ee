#pragma once

#include <chrono>
#include <string>

// ISO 8601 in UTC to the microsecond: "2027-01-03T22:05:11.123456Z".
std::string utcTimestamp(std::chrono::system_clock::time_point time);
