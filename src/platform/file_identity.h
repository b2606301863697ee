#pragma once

#include <filesystem>
#include <string>

namespace platform {

// Whether two paths lead to one file: the same path once made absolute, normal and free of
// links in the folders that exist (compared as the system compares names), or one existing
// file under two names, as through a hard link.
bool namesSameFile(const std::string& first, const std::string& second);

// The path itself, or, when it is a symbolic link, the file its links lead to: where a writer
// that replaces a file by renaming another over it must put that file, so that the link stays.
std::string fileNamedBy(const std::string& path);

// A path as the system compares names: as it is, or on Windows without regard to case.
std::filesystem::path comparableName(const std::filesystem::path& path);

}  // namespace platform
