/*
 * Checks a run's output list in two passes, throwing at the first problem found; an empty list or
 * a single named output passes.
 */
#include "shared/distinct_outputs.h"

#include <stdexcept>

#include "platform/file_identity.h"

void requireDistinctOutputs(std::span<const NamedOutput> outputs) {
  for (const NamedOutput& output : outputs)
    if (output.path.empty()) throw std::runtime_error("No file name given for " + output.label);
  // Starting j after i compares each pair once and no output with itself.
  for (std::size_t i = 0; i < outputs.size(); ++i)
    for (std::size_t j = i + 1; j < outputs.size(); ++j)
      if (platform::namesSameFile(outputs[i].path, outputs[j].path))
        throw std::runtime_error("Output paths must differ: " + outputs[i].label + " and " + outputs[j].label +
                                 " name the same file " + outputs[j].path);
}
