#pragma once

#include <ostream>

#include "packet_output/final_csv.h"

// The one line that names what a conversion left out of a spool, for corvane and corvane-recover
// alike; nothing when it converted the whole file.
void printSpoolEndWarning(std::ostream& out, const FinalCsvResult& result);
