#include "platform/file_identity.h"

#include <windows.h>

#include <filesystem>

namespace platform {

namespace {

// Windows compares names without regard to case.
std::wstring folded(const std::filesystem::path& path) {
  std::wstring text = path.wstring();
  if (!text.empty()) CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

}  // namespace

bool namesSameFile(const std::string& first, const std::string& second) {
  namespace fs = std::filesystem;
  std::error_code error_a, error_b;
  const fs::path a = fs::weakly_canonical(fs::absolute(first, error_a), error_a);
  const fs::path b = fs::weakly_canonical(fs::absolute(second, error_b), error_b);
  if (!error_a && !error_b && folded(a.lexically_normal()) == folded(b.lexically_normal())) return true;
  std::error_code ignored;
  return fs::equivalent(first, second, ignored);
}

}  // namespace platform
