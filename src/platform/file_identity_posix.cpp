/*
 * Names stay byte for byte as given, so case remains significant.
 */
#include "platform/file_identity.h"

namespace platform {

std::filesystem::path comparableName(const std::filesystem::path& path) { return path; }

}  // namespace platform
