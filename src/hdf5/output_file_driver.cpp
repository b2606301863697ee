#include "hdf5/output_file_driver.h"

#include <hdf5.h>

#include <cstring>
#include <exception>
#include <type_traits>

static_assert(std::is_same_v<hid_t, std::int64_t> && std::is_same_v<herr_t, int>,
              "src/hdf5 spells HDF5's identifiers and statuses as std::int64_t and int");

namespace {

// What the file access property list carries to the open callback; HDF5 copies it byte for byte.
struct AccessInfo {
  OutputFileDriver* driver;
};

// HDF5's open file: its own part first, as in every driver, then ours.
struct DriverFile {
  H5FD_t pub;
  OutputFileDriver* driver;  // null once cut loose
  haddr_t eoa;               // where HDF5's allocated space ends
};

DriverFile* fileOf(H5FD_t* file) { return reinterpret_cast<DriverFile*>(file); }
const DriverFile* fileOf(const H5FD_t* file) { return reinterpret_cast<const DriverFile*>(file); }

}  // namespace

struct OutputFileDriver::Callbacks {
  // The first failure's words; an allocation that fails here leaves them unsaid.
  static void note(OutputFileDriver& driver, const char* text) noexcept {
    try {
      if (driver.failure_.empty()) driver.failure_ = *text != '\0' ? text : "unknown error";
    } catch (...) {
    }
  }

  // One call on the OutputFile, which reports false on failure and keeps the reason; done, as
  // HDF5 is told, whatever it did. A file cut loose from its driver goes nowhere.
  template <class Call>
  static herr_t guarded(H5FD_t* file, Call call) noexcept {
    OutputFileDriver* driver = fileOf(file)->driver;
    if (driver == nullptr) return 0;
    try {
      if (!call(*driver->file_)) note(*driver, driver->file_->reason().c_str());
    } catch (const std::exception& error) {
      note(*driver, error.what());
    } catch (...) {
      note(*driver, "unknown error");
    }
    return 0;
  }

  // The name HDF5 passes is the caller's path; the file itself is the one already open.
  static H5FD_t* open(const char*, unsigned, hid_t access, haddr_t) noexcept {
    const auto* info = static_cast<const AccessInfo*>(H5Pget_driver_info(access));
    if (info == nullptr || info->driver->opened_ != nullptr) return nullptr;
    try {
      auto* file = new DriverFile{};
      file->driver = info->driver;
      info->driver->opened_ = file;
      return &file->pub;
    } catch (...) {
      return nullptr;
    }
  }

  static herr_t close(H5FD_t* file) noexcept {
    DriverFile* opened = fileOf(file);
    if (opened->driver != nullptr) opened->driver->opened_ = nullptr;
    delete opened;
    return 0;
  }

  // What sec2, HDF5's own POSIX driver, allows: small metadata and raw data gathered into
  // larger writes.
  static herr_t query(const H5FD_t*, unsigned long* flags) noexcept {
    if (flags != nullptr) {
      *flags = H5FD_FEAT_AGGREGATE_METADATA | H5FD_FEAT_ACCUMULATE_METADATA | H5FD_FEAT_DATA_SIEVE |
               H5FD_FEAT_AGGREGATE_SMALLDATA | H5FD_FEAT_DEFAULT_VFD_COMPATIBLE;
    }
    return 0;
  }

  static haddr_t getEoa(const H5FD_t* file, H5FD_mem_t) noexcept { return fileOf(file)->eoa; }

  static herr_t setEoa(H5FD_t* file, H5FD_mem_t, haddr_t address) noexcept {
    fileOf(file)->eoa = address;
    return 0;
  }

  static haddr_t getEof(const H5FD_t* file, H5FD_mem_t) noexcept {
    const DriverFile* opened = fileOf(file);
    return opened->driver != nullptr ? opened->driver->file_->size() : opened->eoa;
  }

  static herr_t read(H5FD_t* file, H5FD_mem_t, hid_t, haddr_t address, size_t size, void* buffer) noexcept {
    std::memset(buffer, 0, size);
    return guarded(file, [&](platform::OutputFile& out) {
      if (out.readAt(address, static_cast<char*>(buffer), size)) return true;
      std::memset(buffer, 0, size);
      return false;
    });
  }

  static herr_t write(H5FD_t* file, H5FD_mem_t, hid_t, haddr_t address, size_t size, const void* buffer) noexcept {
    return guarded(file,
                   [&](platform::OutputFile& out) { return out.writeAt(address, static_cast<const char*>(buffer), size); });
  }

  // At close, once HDF5 gave back the room it kept in hand: the file ends where its space does.
  static herr_t truncate(H5FD_t* file, hid_t, hbool_t) noexcept {
    const haddr_t end = fileOf(file)->eoa;
    return guarded(file, [end](platform::OutputFile& out) { return out.size() == end || out.resize(end); });
  }

  // No flush: the OutputFile keeps nothing back from the system, and syncing is its owner's call.
  // The strong close degree has H5Fclose close every object of the file, so that the file is
  // whole and this driver done with when it returns.
  static constexpr H5FD_class_t kClass = {
      .name = "output_file",
      .maxaddr = (static_cast<haddr_t>(1) << 63) - 1,
      .fc_degree = H5F_CLOSE_STRONG,
      .terminate = nullptr,
      .sb_size = nullptr,
      .sb_encode = nullptr,
      .sb_decode = nullptr,
      .fapl_size = sizeof(AccessInfo),
      .fapl_get = nullptr,
      .fapl_copy = nullptr,
      .fapl_free = nullptr,
      .dxpl_size = 0,
      .dxpl_copy = nullptr,
      .dxpl_free = nullptr,
      .open = open,
      .close = close,
      .cmp = nullptr,
      .query = query,
      .get_type_map = nullptr,
      .alloc = nullptr,
      .free = nullptr,
      .get_eoa = getEoa,
      .set_eoa = setEoa,
      .get_eof = getEof,
      .get_handle = nullptr,
      .read = read,
      .write = write,
      .flush = nullptr,
      .truncate = truncate,
      .lock = nullptr,
      .unlock = nullptr,
      .fl_map = H5FD_FLMAP_DICHOTOMY,
  };

  static hid_t registered() {
    static const hid_t id = H5FDregister(&kClass);
    return id;
  }
};

OutputFileDriver::~OutputFileDriver() {
  if (opened_ != nullptr) static_cast<DriverFile*>(opened_)->driver = nullptr;
}

std::int64_t OutputFileDriver::accessList() {
  const hid_t driver = Callbacks::registered();
  if (driver < 0) return -1;
  const hid_t access = H5Pcreate(H5P_FILE_ACCESS);
  if (access < 0) return -1;
  const AccessInfo info{this};
  if (H5Pset_driver(access, driver, &info) < 0) {
    H5Pclose(access);
    return -1;
  }
  return access;
}
