/*
 * Pins which vendor symbols each tool binds and in what order, then checks that slots store
 * pointers into the matching members. The packet tool's table must equal one written-out list, and
 * the gate tool's must equal that list with six names filtered out, so an added, dropped or moved
 * symbol fails here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/vendor_api.h"

namespace {

std::vector<std::string> names(std::span<const VendorApi::Slot> slots) {
  std::vector<std::string> result;
  for (const auto& slot : slots) result.push_back(slot.symbol);
  return result;
}

const std::vector<std::string> kPacketOrder = {
    "X502_Create",        "X502_Free",          "X502_Close",           "X502_GetErrorString",
    "X502_GetDevInfo2",   "X502_SetMode",       "X502_StreamsStop",     "X502_StreamsDisable",
    "X502_SetSyncMode",   "X502_SetSyncStartMode", "X502_SetLChannelCount", "X502_SetLChannel",
    "X502_SetAdcFreqDivider", "X502_SetAdcInterframeDelay", "X502_SetDinFreqDivider", "X502_SetAdcFreq",
    "X502_GetAdcFreq",    "X502_SetDinFreq",    "X502_SetRefFreq",      "X502_SetStreamBufSize",
    "X502_SetStreamStep", "X502_SetDigInPullup", "X502_SetExtRefFreqValue", "X502_Configure",
    "X502_StreamsEnable", "X502_StreamsStart",  "X502_GetRecvReadyCount", "X502_Recv",
    "X502_ProcessData",   "E502_OpenUsb",       "E502_OpenByIpAddr"};

TEST(VendorSymbols, PacketToolBindsAllThirtyOneInOrder) {
  EXPECT_EQ(names(packetToolSymbols()), kPacketOrder);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test:
  // "E502_OpenUsb" gives 0, "X502_Create" gives npos.
  for (const auto& slot : packetToolSymbols())
    EXPECT_EQ(slot.from_e502, std::string(slot.symbol).rfind("E502_", 0) == 0) << slot.symbol;
}

TEST(VendorSymbols, GateToolDropsTheSixItNeverCalls) {
  std::vector<std::string> expected;
  for (const auto& name : kPacketOrder)
    if (name != "X502_SetAdcFreq" && name != "X502_GetAdcFreq" && name != "X502_SetDinFreq" &&
        name != "X502_SetRefFreq" && name != "X502_GetRecvReadyCount" && name != "E502_OpenByIpAddr")
      expected.push_back(name);
  // 31 names less six; a misspelt name in the filter would drop nothing and leave 26.
  EXPECT_EQ(expected.size(), 25u);
  EXPECT_EQ(names(gateToolSymbols()), expected);
}

TEST(VendorSymbols, EachSlotStoresIntoTheMemberOfItsName) {
  VendorApi::Slot create = packetToolSymbols()[0];
  VendorApi::Slot open_ip = packetToolSymbols()[30];
  // A binding that never loads: the constructor would throw, so exercise the slots on raw storage.
  alignas(VendorApi) unsigned char storage[sizeof(VendorApi)] = {};
  VendorApi& api = *reinterpret_cast<VendorApi*>(storage);
  int marker = 0;
  create.store(api, &marker);
  // One past marker is a second distinct address; it is only compared, never dereferenced.
  open_ip.store(api, &marker + 1);
  EXPECT_EQ(reinterpret_cast<void*>(api.X502_Create), static_cast<void*>(&marker));
  EXPECT_EQ(reinterpret_cast<void*>(api.E502_OpenByIpAddr), static_cast<void*>(&marker + 1));
  // The storage starts zeroed, so null here shows that neither store touched this member.
  EXPECT_EQ(api.X502_Free, nullptr);
}

}  // namespace
