#include "platform/file_identity.h"

#include <filesystem>

namespace platform {

bool namesSameFile(const std::string& first, const std::string& second) {
  namespace fs = std::filesystem;
  std::error_code error_a, error_b;
  const fs::path a = fs::weakly_canonical(fs::absolute(first, error_a), error_a);
  const fs::path b = fs::weakly_canonical(fs::absolute(second, error_b), error_b);
  if (!error_a && !error_b && a == b) return true;
  std::error_code ignored;
  return fs::equivalent(first, second, ignored);
}

}  // namespace platform
