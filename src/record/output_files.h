#pragma once

#include <string>

#include "shared/output_format.h"
#include "shared/replace_extension.h"

// The output paths of one capture run, through which every writer is reached, and which final
// files it writes of its samples: the CSV, the HDF5 file, or both.
struct OutputFiles {
  std::string csv_path;
  std::string svg_path;
  std::string live_html_path;
  std::string live_json_path;
  std::string hdf5_path = {};  // used only when the format writes it
  OutputFormat format = OutputFormat::csv;
};
