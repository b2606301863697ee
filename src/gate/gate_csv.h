#pragma once

#include <string>
#include <vector>

#include "gate/gate_window.h"
#include "platform/output_file.h"

// Every frame of every window, one line each, written from the start of `file`, whatever it
// held; path names it in the errors "Cannot open CSV for writing: " (file not open) and
// "Cannot write CSV: " + path.
void writeGateCsv(platform::OutputFile& file, const std::string& path, const std::vector<GateWindow>& windows,
                  double frame_rate);
