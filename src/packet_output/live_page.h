#pragma once

#include <string>

#include "shared/build_variant.h"

// The reference to the data script as the page's script inserts it.
std::string dataScriptUrlFor(const std::string& data_script_path);

// The page's text, whose script reads the data script at that reference.
std::string livePageText(const std::string& data_script_url, BuildVariant variant);

// Writes the page into a file of its own; throws "Cannot open live HTML for writing: " + path.
void writeLivePage(const std::string& page_path, const std::string& data_script_url, BuildVariant variant);
