/*
 * Fills a VendorApi's function pointers from two libraries loaded at run time, driven by a table.
 * Each row holds a symbol's name, which library has it and a function that stores the found
 * address in the member of that name. The constructor loads both libraries, then looks up and
 * stores the rows it is given in order; any failure releases what was loaded and is thrown on. The
 * gate tool's rows are filtered from the packet tool's, so each row is written once.
 */
#include "shared/vendor_api.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One name gives both the text to look up and the member to fill, so the two cannot drift apart.
// The lambda captures nothing, which lets it convert to the plain function pointer in Slot.
// Copying the bytes avoids a cast between pointer types, and the size check keeps the copy within
// the member.
#define VENDOR_SLOT(name, from_e502)                                                   \
  VendorApi::Slot {                                                                    \
    #name, from_e502, [](VendorApi& api, platform::SymbolAddress address) {            \
      static_assert(sizeof(api.name) == sizeof(address));                              \
      std::memcpy(&api.name, &address, sizeof(address));                              \
    }                                                                                  \
  }

// A row added here needs a member of the same name in VendorApi, and reaches the gate tool too
// unless its name is excluded below.
const VendorApi::Slot kPacketToolSymbols[] = {
    VENDOR_SLOT(X502_Create, false),          VENDOR_SLOT(X502_Free, false),
    VENDOR_SLOT(X502_Close, false),           VENDOR_SLOT(X502_GetErrorString, false),
    VENDOR_SLOT(X502_GetDevInfo2, false),     VENDOR_SLOT(X502_SetMode, false),
    VENDOR_SLOT(X502_StreamsStop, false),     VENDOR_SLOT(X502_StreamsDisable, false),
    VENDOR_SLOT(X502_SetSyncMode, false),     VENDOR_SLOT(X502_SetSyncStartMode, false),
    VENDOR_SLOT(X502_SetLChannelCount, false), VENDOR_SLOT(X502_SetLChannel, false),
    VENDOR_SLOT(X502_SetAdcFreqDivider, false), VENDOR_SLOT(X502_SetAdcInterframeDelay, false),
    VENDOR_SLOT(X502_SetDinFreqDivider, false), VENDOR_SLOT(X502_SetAdcFreq, false),
    VENDOR_SLOT(X502_GetAdcFreq, false),      VENDOR_SLOT(X502_SetDinFreq, false),
    VENDOR_SLOT(X502_SetRefFreq, false),      VENDOR_SLOT(X502_SetStreamBufSize, false),
    VENDOR_SLOT(X502_SetStreamStep, false),   VENDOR_SLOT(X502_SetDigInPullup, false),
    VENDOR_SLOT(X502_SetExtRefFreqValue, false), VENDOR_SLOT(X502_Configure, false),
    VENDOR_SLOT(X502_StreamsEnable, false),   VENDOR_SLOT(X502_StreamsStart, false),
    VENDOR_SLOT(X502_GetRecvReadyCount, false), VENDOR_SLOT(X502_Recv, false),
    VENDOR_SLOT(X502_ProcessData, false),     VENDOR_SLOT(E502_OpenUsb, true),
    VENDOR_SLOT(E502_OpenByIpAddr, true),
};

// The gate tool binds the same list, in the same order, without the calls it never makes.
constexpr std::string_view kNotBoundByGateTool[] = {"X502_SetAdcFreq", "X502_GetAdcFreq", "X502_SetDinFreq",
                                                    "X502_SetRefFreq", "X502_GetRecvReadyCount",
                                                    "E502_OpenByIpAddr"};

#undef VENDOR_SLOT

platform::LibraryHandle loadNamed(const char* base_name) {
  const std::string file_name = platform::libraryFileName(base_name);
  platform::LibraryHandle handle = platform::loadLibrary(file_name);
  if (handle == nullptr) throw std::runtime_error("Cannot load " + file_name);
  return handle;
}

}  // namespace

std::span<const VendorApi::Slot> packetToolSymbols() { return kPacketToolSymbols; }
std::span<const VendorApi::Slot> gateToolSymbols() {
  // Built on the first call and kept until the program exits, so the returned span stays valid: 31
  // rows less 6 excluded leave 25.
  static const std::vector<VendorApi::Slot> symbols = [] {
    std::vector<VendorApi::Slot> kept;
    for (const VendorApi::Slot& slot : kPacketToolSymbols)
      if (std::find(std::begin(kNotBoundByGateTool), std::end(kNotBoundByGateTool), slot.symbol) ==
          std::end(kNotBoundByGateTool))
        kept.push_back(slot);
    return kept;
  }();
  return symbols;
}

VendorApi::VendorApi(std::span<const Slot> symbols) {
  // The destructor does not run for a constructor that throws; release what was loaded here.
  try {
    x502_library = loadNamed("x502api");
    e502_library = loadNamed("e502api");
    for (const Slot& slot : symbols) {
      platform::SymbolAddress address =
          platform::findSymbol(slot.from_e502 ? e502_library : x502_library, slot.symbol);
      if (address == nullptr) throw std::runtime_error(std::string("GetProcAddress failed for symbol: ") + slot.symbol);
      slot.store(*this, address);
    }
  } catch (...) {
    release();
    throw;
  }
}

VendorApi::~VendorApi() { release(); }

// Nulling each handle keeps a repeated call from releasing it twice; the null checks cover a
// constructor that stopped before both libraries were loaded.
void VendorApi::release() {
  if (e502_library != nullptr) platform::releaseLibrary(e502_library);
  e502_library = nullptr;
  if (x502_library != nullptr) platform::releaseLibrary(x502_library);
  x502_library = nullptr;
}
