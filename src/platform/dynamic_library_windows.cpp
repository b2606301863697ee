/*
 * Loads DLLs and finds their functions through the Win32 loader, handing both out as plain void
 * pointers.
 */
#include "platform/dynamic_library.h"

#include <windows.h>

#include <cstring>

namespace platform {

std::string libraryFileName(const std::string& base_name) { return base_name + ".dll"; }

LibraryHandle loadLibrary(const std::string& file_name) {
  // A missing dependent DLL must become our error line, not a dialog box.
  DWORD previous_mode = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous_mode);
  HMODULE module = LoadLibraryA(file_name.c_str());
  // The mode belongs to the thread and would otherwise outlast this call.
  SetThreadErrorMode(previous_mode, nullptr);
  return reinterpret_cast<LibraryHandle>(module);
}

SymbolAddress findSymbol(LibraryHandle library, const char* name) {
  FARPROC proc = GetProcAddress(static_cast<HMODULE>(library), name);
  SymbolAddress address = nullptr;
  static_assert(sizeof(proc) == sizeof(address));
  // Copies the bits, since C++ only conditionally supports casting a function pointer to void*; a
  // null proc gives null.
  std::memcpy(&address, &proc, sizeof(address));
  return address;
}

void releaseLibrary(LibraryHandle library) { FreeLibrary(static_cast<HMODULE>(library)); }

}  // namespace platform
