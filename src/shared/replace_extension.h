#pragma once

#include <string>

// The path with its file-name extension replaced by `suffix`, or with `suffix` appended.
std::string replaceExtension(const std::string& path, const std::string& suffix);
