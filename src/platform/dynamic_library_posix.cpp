#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace platform {

std::string libraryFileName(const std::string& base_name) { return "lib" + base_name + ".so"; }

LibraryHandle loadLibrary(const std::string& file_name) { return dlopen(file_name.c_str(), RTLD_NOW | RTLD_LOCAL); }

SymbolAddress findSymbol(LibraryHandle library, const char* name) {
  dlerror();
  void* address = dlsym(library, name);
  // A symbol may legally resolve to null; only dlerror tells a real miss.
  if (dlerror() != nullptr) return nullptr;
  return address;
}

void releaseLibrary(LibraryHandle library) { dlclose(library); }

}  // namespace platform
