#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "packet_output/final_csv.h"

// The one line that names what a conversion left out of a spool, for corvane and corvane-recover
// alike; nothing when it converted the whole file.
void printSpoolEndWarning(std::ostream& out, const FinalCsvResult& result);

// The one line that names the packets whose row the packet table lacked; nothing when none.
void printPacketTableWarning(std::ostream& out, uint64_t packets_without_row, const std::string& table_path);
