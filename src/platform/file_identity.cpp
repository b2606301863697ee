#include "platform/file_identity.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

// weakly_canonical leaves a link to a file not yet there as it is; the file the link will
// create is what counts, so such links are followed by hand first.
fs::path resolved(const std::string& text, std::error_code& error) {
  fs::path path = fs::absolute(text, error);
  for (int hops = 0; hops < 40 && !error && fs::is_symlink(fs::symlink_status(path, error)); ++hops) {
    const fs::path target = fs::read_symlink(path, error);
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return fs::weakly_canonical(path, error);
}

}  // namespace

std::string fileNamedBy(const std::string& path) {
  std::error_code error;
  if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
  const fs::path target = resolved(path, error);
  return error ? path : target.string();
}

bool namesSameFile(const std::string& first, const std::string& second) {
  std::error_code error_a, error_b;
  const fs::path a = resolved(first, error_a);
  const fs::path b = resolved(second, error_b);
  if (!error_a && !error_b && comparableName(a.lexically_normal()) == comparableName(b.lexically_normal())) return true;
  std::error_code ignored;
  return fs::equivalent(first, second, ignored);
}

}  // namespace platform
