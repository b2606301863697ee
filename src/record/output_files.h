#pragma once

#include <string>

#include "shared/replace_extension.h"

// The four output paths of one capture run, through which every writer is reached.
struct OutputFiles {
  std::string csv_path;
  std::string svg_path;
  std::string live_html_path;
  std::string live_json_path;
};
