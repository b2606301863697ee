// Writes a live page for the browser tests and prints the data script reference it inserted.
// Usage: live_page_writer PAGE_PATH DATA_SCRIPT_PATH full|basic
#include <exception>
#include <iostream>
#include <string>

#include "packet_output/live_page.h"

int main(int argc, char** argv) {
  const std::string variant = argc == 4 ? argv[3] : "";
  if (variant != "full" && variant != "basic") {
    std::cerr << "Usage: live_page_writer PAGE_PATH DATA_SCRIPT_PATH full|basic\n";
    return 2;
  }
  try {
    const std::string reference = dataScriptUrlFor(argv[2]);
    writeLivePage(argv[1], reference, variant == "basic" ? BuildVariant::basic : BuildVariant::full);
    std::cout << reference;
  } catch (const std::exception& error) {
    std::cerr << "Error: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
