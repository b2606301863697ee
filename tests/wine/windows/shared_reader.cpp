// Reads a file while another process holds it, as a browser reads a page and its data: read
// access, sharing reading, writing and deletion with every other handle. Prints the bytes.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: shared_reader FILE\n");
    return 2;
  }
  const HANDLE file = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "Cannot open %s: error %lu\n", argv[1], GetLastError());
    return 1;
  }
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      std::fprintf(stderr, "Cannot read %s: error %lu\n", argv[1], GetLastError());
      return 1;
    }
    if (got == 0) return 0;
    DWORD written = 0;
    if (!WriteFile(out, buffer, got, &written, nullptr) || written != got) return 1;
  }
}
