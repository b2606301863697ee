#pragma once

#include <string>

// Which final files a run writes of its samples: the CSV (as every run did before there was a
// choice), the HDF5 file, or both from one read of the data.
enum class OutputFormat { csv, hdf5, both };

inline bool writesCsv(OutputFormat format) { return format != OutputFormat::hdf5; }
inline bool writesHdf5(OutputFormat format) { return format != OutputFormat::csv; }

// The value of "format:": csv, hdf5 or both; anything else is refused with the valid values.
OutputFormat parseOutputFormat(const std::string& value);
// The word of the format, as "format:" takes it.
const char* outputFormatName(OutputFormat format);
// The HDF5 path a run takes when "hdf5:" is not given: the CSV path with ".h5" in place of its
// extension, as the spool's name is made.
std::string defaultHdf5Path(const std::string& csv_path);
