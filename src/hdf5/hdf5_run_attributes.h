#pragma once

#include "hdf5/hdf5_object.h"
#include "shared/run_record.h"

// The facts of the run that every tool's HDF5 file carries at its root, the same as its record's:
// tool, version, start_time_utc, end_time_utc, outcome ("failed: " and the error line for a
// failed run), command_line (the words as given), settings and device (each the lines as printed,
// joined by "\n"). The record is the one the run built, ended as the file is to tell it; each
// tool adds its own rates beside these.
void setRunAttributes(Hdf5Object& root, const RunRecord& record);
