#pragma once

#include <span>

#include "platform/dynamic_library.h"
#include "shared/vendor_functions.h"

// The vendor libraries bound at run time: both handles and one slot per function,
// each named and typed after its symbol. Slots a tool does not bind stay null.
struct VendorApi {
  struct Slot;

  // Binds the tool's symbols in their order, or throws naming the first failure.
  explicit VendorApi(std::span<const Slot> symbols);
  ~VendorApi();
  VendorApi(const VendorApi&) = delete;
  VendorApi& operator=(const VendorApi&) = delete;

  platform::LibraryHandle x502_library = nullptr;
  platform::LibraryHandle e502_library = nullptr;

  decltype(&::X502_Create) X502_Create = nullptr;
  decltype(&::X502_Free) X502_Free = nullptr;
  decltype(&::X502_Close) X502_Close = nullptr;
  decltype(&::X502_GetErrorString) X502_GetErrorString = nullptr;
  decltype(&::X502_GetDevInfo2) X502_GetDevInfo2 = nullptr;
  decltype(&::X502_SetMode) X502_SetMode = nullptr;
  decltype(&::X502_StreamsStop) X502_StreamsStop = nullptr;
  decltype(&::X502_StreamsDisable) X502_StreamsDisable = nullptr;
  decltype(&::X502_SetSyncMode) X502_SetSyncMode = nullptr;
  decltype(&::X502_SetSyncStartMode) X502_SetSyncStartMode = nullptr;
  decltype(&::X502_SetLChannelCount) X502_SetLChannelCount = nullptr;
  decltype(&::X502_SetLChannel) X502_SetLChannel = nullptr;
  decltype(&::X502_SetAdcFreqDivider) X502_SetAdcFreqDivider = nullptr;
  decltype(&::X502_SetAdcInterframeDelay) X502_SetAdcInterframeDelay = nullptr;
  decltype(&::X502_SetDinFreqDivider) X502_SetDinFreqDivider = nullptr;
  decltype(&::X502_SetAdcFreq) X502_SetAdcFreq = nullptr;
  decltype(&::X502_GetAdcFreq) X502_GetAdcFreq = nullptr;
  decltype(&::X502_SetDinFreq) X502_SetDinFreq = nullptr;
  decltype(&::X502_SetRefFreq) X502_SetRefFreq = nullptr;
  decltype(&::X502_SetStreamBufSize) X502_SetStreamBufSize = nullptr;
  decltype(&::X502_SetStreamStep) X502_SetStreamStep = nullptr;
  decltype(&::X502_SetDigInPullup) X502_SetDigInPullup = nullptr;
  decltype(&::X502_SetExtRefFreqValue) X502_SetExtRefFreqValue = nullptr;
  decltype(&::X502_Configure) X502_Configure = nullptr;
  decltype(&::X502_StreamsEnable) X502_StreamsEnable = nullptr;
  decltype(&::X502_StreamsStart) X502_StreamsStart = nullptr;
  decltype(&::X502_GetRecvReadyCount) X502_GetRecvReadyCount = nullptr;
  decltype(&::X502_Recv) X502_Recv = nullptr;
  decltype(&::X502_ProcessData) X502_ProcessData = nullptr;
  decltype(&::E502_OpenUsb) E502_OpenUsb = nullptr;
  decltype(&::E502_OpenByIpAddr) E502_OpenByIpAddr = nullptr;

 private:
  void release();
};

struct VendorApi::Slot {
  const char* symbol;
  bool from_e502;
  void (*store)(VendorApi& api, platform::SymbolAddress address);
};

// The ordered symbol lists: 31 for the packet tool, 25 for the gate tool.
std::span<const VendorApi::Slot> packetToolSymbols();
std::span<const VendorApi::Slot> gateToolSymbols();
