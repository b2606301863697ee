#pragma once

#include <optional>
#include <string>
#include <string_view>

// The frameRateHz of the run's record at `path`, or none when no file is there. Throws "No usable
// frameRateHz in the run's record " + path when the file is there but gives no positive, finite
// frameRateHz.
std::optional<double> recordedFrameRate(const std::string& path);

// The number that member `key` of the JSON object `text` holds; none when the object has no such
// member or its value is no number. Members of nested objects and text inside strings never count.
std::optional<double> jsonMemberNumber(std::string_view text, std::string_view key);
