#pragma once

#include <optional>
#include <string>

#include "shared/run_record.h"

// The run's record beside a left-behind spool, read back for its HDF5 file's root: the record at
// `path`, or none when the file is missing or holds no JSON object. Members that are missing or
// of another kind keep their defaults; an outcome it does not name is "running", as a record
// that a kill left says.
std::optional<RunRecord> readRecordedRun(const std::string& path);
