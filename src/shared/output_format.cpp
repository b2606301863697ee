#include "shared/output_format.h"

#include "shared/command_words.h"
#include "shared/hinted_error.h"
#include "shared/replace_extension.h"
#include "shared/valid_values.h"

namespace {

constexpr NamedValue<OutputFormat> kFormatWords[] = {
    {"csv", OutputFormat::csv}, {"hdf5", OutputFormat::hdf5}, {"both", OutputFormat::both}};

}  // namespace

OutputFormat parseOutputFormat(const std::string& value) {
  if (const auto format = findWord(value, kFormatWords)) return *format;
  throw HintedError("Unsupported format: " + value, validValues(kFormatWords));
}

const char* outputFormatName(OutputFormat format) {
  for (const auto& entry : kFormatWords)
    if (entry.value == format) return entry.word.data();  // the words are literals
  return "csv";
}

std::string defaultHdf5Path(const std::string& csv_path) { return replaceExtension(csv_path, ".h5"); }
