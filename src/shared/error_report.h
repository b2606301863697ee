#pragma once

#include <exception>
#include <string_view>

// Prints a failure that reached a tool's entry as its "Error: " line on standard error, with a
// hinted error's hint on the line after it, and returns exit status 1. An allocation failure
// is printed with `out_of_memory_text` when one is given, else with the library's own text.
int reportError(const std::exception& error, std::string_view out_of_memory_text);

// Runs a tool's body: its exit status, or that of the failure it threw, reported.
template <typename Body>
int runReportingErrors(const Body& body, std::string_view out_of_memory_text = {}) {
  try {
    return body();
  } catch (const std::exception& error) {
    return reportError(error, out_of_memory_text);
  }
}
