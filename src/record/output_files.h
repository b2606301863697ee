#pragma once

#include <string>

// The four output paths of one capture run, through which every writer is reached.
struct OutputFiles {
  std::string csv_path;
  std::string svg_path;
  std::string live_html_path;
  std::string live_json_path;
};

// The path with its file-name extension replaced by `suffix`, or with `suffix` appended.
std::string replaceExtension(const std::string& path, const std::string& suffix);
