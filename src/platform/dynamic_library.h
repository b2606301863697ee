#pragma once

#include <string>

namespace platform {

using LibraryHandle = void*;
using SymbolAddress = void*;

// The file name the system loader is asked for: "x502api.dll" on Windows, "libx502api.so" elsewhere.
std::string libraryFileName(const std::string& base_name);

// Both return null on failure; the caller turns that into its own message.
LibraryHandle loadLibrary(const std::string& file_name);
SymbolAddress findSymbol(LibraryHandle library, const char* name);
void releaseLibrary(LibraryHandle library);

}  // namespace platform
