#pragma once

// An HDF5 file as a user's program reads it, through h5py (Debian's own python3: another python3
// earlier on PATH may not see python3-h5py), as one JSON object: "attrs", the root's attributes,
// and "datasets", each with its "dtype" (numpy's, "<f8"), "shape", "attrs" and "values", flat in
// row order. Numbers are strings of Python's repr ("0.1", "nan"), which read back to the same bits.
#include <cstdio>
#include <optional>
#include <string>

#include "support/json_value.h"

namespace hdf5_contents_detail {

constexpr const char* kPython = "/usr/bin/python3";

constexpr const char* kScript = R"(import sys, json, h5py, numpy
def plain(value):
    if isinstance(value, numpy.ndarray):
        return [plain(item) for item in value.reshape(-1)]
    if isinstance(value, bytes):
        return value.decode('utf-8')
    if isinstance(value, str):
        return value
    return repr(value.item() if isinstance(value, numpy.generic) else value)
with h5py.File(sys.argv[1], 'r') as f:
    out = {'attrs': {name: plain(value) for name, value in sorted(f.attrs.items())}, 'datasets': {}}
    for name in sorted(f):
        d = f[name]
        out['datasets'][name] = {'dtype': d.dtype.str, 'shape': list(d.shape),
                                 'attrs': {a: plain(v) for a, v in sorted(d.attrs.items())},
                                 'values': plain(d[()])}
    print(json.dumps(out))
)";

inline std::string output(const std::string& command, int& status) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
  status = pclose(pipe);
  return text;
}

inline std::string quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace hdf5_contents_detail

// Whether h5py can be used; a test without it skips with this reason.
inline bool h5pyAvailable() {
  int status = -1;
  hdf5_contents_detail::output(std::string(hdf5_contents_detail::kPython) + " -c 'import h5py' 2>&1", status);
  return status == 0;
}
inline constexpr const char* kNoH5py = "python3-h5py is not installed for /usr/bin/python3 (scripts/test installs it as root)";

// Nothing when the file cannot be read.
inline std::optional<JsonValue> hdf5Contents(const std::string& path) {
  using namespace hdf5_contents_detail;
  int status = -1;
  const std::string text =
      output(std::string(kPython) + " -c " + quoted(kScript) + " " + quoted(path) + " 2>/dev/null", status);
  if (status != 0) return std::nullopt;
  return parseJson(text);
}
