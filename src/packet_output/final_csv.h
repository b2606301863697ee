#pragma once

#include "packet_output/output_files.h"

// Converts the whole spool into the CSV file in one pass, one packet in memory at a time,
// then deletes the spool. frame_rate is the per-channel frame frequency in Hz.
void writeFinalCsv(const OutputFiles& files, double frame_rate);
