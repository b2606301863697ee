#pragma once

#include <string>
#include <vector>

#include "gate/gate_window.h"

// Every frame of every window, one line each; throws "Cannot open CSV for writing: " + path.
void writeGateCsv(const std::string& path, const std::vector<GateWindow>& windows, double frame_rate);
