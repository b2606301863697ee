// Writes its first argument as the C runtime parsed it from the command line, byte for byte.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  _setmode(_fileno(stdout), _O_BINARY);
  std::fwrite(argv[1], 1, std::strlen(argv[1]), stdout);
  return 0;
}
