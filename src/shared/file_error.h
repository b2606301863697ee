#pragma once

#include <stdexcept>
#include <string>

#include "platform/output_file.h"

// The error line of a file call that failed: what failed and the path, as the tools have always
// said it, then the system's reason in parentheses when it gave one.
std::runtime_error fileError(const std::string& what, const std::string& path, const std::string& reason);

// Throws unless the file opened: a refusal in its own words ("Output file is in use by another
// capture: ", "Not a regular file: ", "Output path is a link owned by another user: "), any
// other failure as fileError(what, path, reason).
void requireOpen(const platform::OutputFile& file, const std::string& path, const std::string& what);
