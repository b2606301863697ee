#pragma once

// What a folder holds, entry by entry, read without opening anything but regular files: a FIFO
// or a device at an output path stays as it was, and looking at it cannot hang the test.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/tool_runner.h"

// The kind of the entry and its owner; a regular file's text, a link's target.
inline std::string entryState(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return "nothing";
  const std::string owner = " of uid " + std::to_string(info.st_uid);
  if (S_ISREG(info.st_mode)) return "file" + owner + ": " + readFile(path);
  if (S_ISLNK(info.st_mode)) return "link" + owner + " to " + std::filesystem::read_symlink(path).string();
  if (S_ISDIR(info.st_mode)) return "folder" + owner;
  if (S_ISFIFO(info.st_mode)) return "fifo" + owner;
  if (S_ISSOCK(info.st_mode)) return "socket" + owner;
  if (S_ISCHR(info.st_mode))
    return "character device " + std::to_string(major(info.st_rdev)) + "," + std::to_string(minor(info.st_rdev)) +
           owner;
  return "other" + owner;
}

inline std::map<std::string, std::string> folderState(const std::string& dir) {
  std::map<std::string, std::string> state;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    state[entry.path().filename().string()] = entryState(entry.path().string());
  return state;
}
