/*
 * Flattens a run record into text attributes on the root object, joining its lists of lines into
 * single strings.
 */
#include "hdf5/hdf5_run_attributes.h"

#include <string>
#include <vector>

#include "shared/program_version.h"

namespace {

std::string joinedLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    // The separator goes before a line, so "a" and "b" give "a\nb" with no trailing newline.
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

}  // namespace

void setRunAttributes(Hdf5Object& root, const RunRecord& record) {
  std::string outcome = runOutcomeText(record.outcome);
  if (record.outcome == RunOutcome::failed && record.error) outcome += ": " + *record.error;
  root.setAttribute("tool", record.tool);
  root.setAttribute("version", projectVersion());
  root.setAttribute("start_time_utc", record.start_time_utc);
  // A run without an end time still gets the attribute, as an empty string.
  root.setAttribute("end_time_utc", record.end_time_utc.value_or(""));
  root.setAttribute("outcome", outcome);
  root.setAttribute("command_line", record.command_line);
  root.setAttribute("settings", joinedLines(record.settings));
  root.setAttribute("device", joinedLines(record.device));
}
