/*
 * Picks the text for a caught exception by its dynamic type; every branch ends in exit status 1.
 */
#include "shared/error_report.h"

#include <iostream>
#include <new>

#include "shared/hinted_error.h"

int reportError(const std::exception& error, std::string_view out_of_memory_text) {
  // With an empty text, bad_alloc falls through to its own what().
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr && !out_of_memory_text.empty()) {
    std::cerr << "Error: " << out_of_memory_text << '\n';
  } else if (const auto* hinted = dynamic_cast<const HintedError*>(&error)) {
    std::cerr << "Error: " << error.what() << '\n' << hinted->hint() << '\n';
  } else {
    std::cerr << "Error: " << error.what() << '\n';
  }
  return 1;
}
