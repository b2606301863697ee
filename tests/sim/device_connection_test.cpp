// DeviceConnection and the status helpers against the simulated module.
#include "shared/device_connection.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "sim_fixture.h"

namespace {

// Shared base for the suites below. Tests let a DeviceConnection run out of scope and then compare
// the calls recorded by the simulated module, so its lifetime within a block or lambda is part of
// what is tested.
class ConnectionTest : public SimFixture {
 protected:
  // Turns a thrown std::runtime_error into its message so that tests can compare whole texts. An
  // action that throws nothing gives "(no error)", which then shows up as a mismatch. Exceptions
  // of other types are not caught here.
  std::string errorOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const std::runtime_error& error) {
      return error.what();
    }
    return "(no error)";
  }
};

// The name becomes part of the GoogleTest test name, which allows only letters, digits and
// underscores.
struct IdentityCase {
  const char* name;
  const char* fpga_word;
  const char* fpga_line;
};

class DeviceIdentity : public ConnectionTest, public testing::WithParamInterface<IdentityCase> {};

TEST_P(DeviceIdentity, PrintsSixLinesFromTheRecord) {
  // The firmware word is given in hexadecimal but expected in decimal: 0x01020304 is 1*16777216 +
  // 2*65536 + 3*256 + 4 = 16909060.
  useScenario(std::string("device_name E502-P1\ndevice_serial 9Z8Y7X\nfpga_version ") + GetParam().fpga_word +
              "\nplda_version 7\nboard_revision 4\nmcu_firmware 0x01020304\n");
  DeviceConnection device(&api_);
  device.openDevice("", 0, false);
  std::ostringstream out;
  // The identity goes to std::cout, so its buffer is swapped for a local one. The saved buffer has
  // to go back before out is destroyed, or std::cout would keep a pointer to a dead buffer.
  auto* saved = std::cout.rdbuf(out.rdbuf());
  device.printDeviceIdentity();
  std::cout.rdbuf(saved);
  EXPECT_EQ(out.str(), std::string("Device: E502-P1\nSerial: 9Z8Y7X\n") + GetParam().fpga_line +
                           "\nPLDA version: 7\nBoard revision: 4\nMCU firmware: 16909060\n");
}

// The high byte of the word is the part before the dot and the low byte the part after it, each in
// decimal without padding: 0x0105 gives 1.5 and 0x0A00 gives 10.0.
INSTANTIATE_TEST_SUITE_P(FpgaWords, DeviceIdentity,
                         testing::Values(IdentityCase{"one_five", "0x0105", "FPGA version: 1.5"},
                                         IdentityCase{"ten_zero", "0x0A00", "FPGA version: 10.0"},
                                         IdentityCase{"both_bytes_high", "0xFFFF", "FPGA version: 255.255"}),
                         [](const testing::TestParamInfo<IdentityCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

TEST_F(ConnectionTest, EmptySerialOpensWithANullSerialAndAGivenOneIsPassed) {
  {
    // Each block ends the life of its device, so the close and free of one connection are recorded
    // before the next one is created.
    DeviceConnection device(&api_);
    device.openDevice("", 0, false);
  }
  {
    DeviceConnection device(&api_);
    device.openDeviceOverUsb("1A2B3C");
  }
  {
    DeviceConnection device(&api_);
    device.openDeviceOverUsb("");
  }
  const std::vector<std::string> lines = configurationTrace();
  // Three connections of four calls each: create, open, close, free. The opens therefore stand at
  // indexes 1, 5 and 9, and the size must be asserted before those are read.
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[1], "E502_OpenUsb null -> 0");
  EXPECT_EQ(lines[5], "E502_OpenUsb \"1A2B3C\" -> 0");
  EXPECT_EQ(lines[9], "E502_OpenUsb null -> 0");
}

TEST_F(ConnectionTest, IpAddressOpensOverEthernetWithZeroAnd5000AndIgnoresTheSerial) {
  // With no serial to open, a fallback to USB would fail, and it would also leave an E502_OpenUsb
  // line in the trace.
  useScenario("open_serials none\nopen_ips 10.1.2.3\n");
  {
    DeviceConnection device(&api_);
    // The address is packed with its first octet in the highest byte: 0x0A, 0x01, 0x02, 0x03 is
    // 10.1.2.3.
    device.openDevice("1A2B3C", 0x0A010203u, true);
  }
  EXPECT_EQ(configurationTrace(),
            (std::vector<std::string>{"X502_Create -> ok", "E502_OpenByIpAddr 10.1.2.3 0 5000 -> 0", "X502_Close -> 0",
                                      "X502_Free -> 0"}));
}

TEST_F(ConnectionTest, FailedOpenNamesTheStepAndLeavesOnlyFree) {
  useScenario("open_serials none\nopen_ips none\n");
  // The device lives inside the lambda, so unwinding destroys it before errorOf catches the
  // exception. Its teardown calls are thus already in the trace when the next case starts.
  EXPECT_EQ(errorOf([&] {
              DeviceConnection device(&api_);
              device.openDevice("", 0, false);
            }),
            "Open device: err=-4 (Module not found)");
  EXPECT_EQ(errorOf([&] {
              DeviceConnection device(&api_);
              device.openDevice("", 0x0A010203u, true);
            }),
            "Open device: err=-4 (Module not found)");
  // openDeviceOverUsb reports its own step name, "Open device over USB", although a failed
  // openDevice with no address makes the same vendor call.
  EXPECT_EQ(errorOf([&] {
              DeviceConnection device(&api_);
              device.openDeviceOverUsb("ABC");
            }),
            "Open device over USB: err=-4 (Module not found)");
  // No X502_Close appears after a failed open: the handle exists and must be freed, but no
  // connection was made that could be closed.
  EXPECT_EQ(configurationTrace(),
            (std::vector<std::string>{"X502_Create -> ok", "E502_OpenUsb null -> -4", "X502_Free -> 0",
                                      "X502_Create -> ok", "E502_OpenByIpAddr 10.1.2.3 0 5000 -> -4", "X502_Free -> 0",
                                      "X502_Create -> ok", "E502_OpenUsb \"ABC\" -> -4", "X502_Free -> 0"}));
}

TEST_F(ConnectionTest, NullHandleFailsConstruction) {
  // Creation hands back a pointer and not a status, so the forced code cannot reach the message,
  // which only names the call.
  useScenario("force X502_Create -1\n");
  EXPECT_EQ(errorOf([&] { DeviceConnection device(&api_); }), "X502_Create failed");
}

// The code is kept as text because it is pasted into a scenario line.
struct StatusCase {
  const char* name;
  const char* forced_code;
  const char* message;
};

class StatusMessage : public ConnectionTest, public testing::WithParamInterface<StatusCase> {};

// A positive status fails like a negative one; an empty or missing vendor text leaves
// the parentheses out.
TEST_P(StatusMessage, ReadsLabelCodeAndVendorText) {
  // Only the device info call is forced, so the open still succeeds and the error can come only
  // from printDeviceIdentity.
  useScenario(std::string("force X502_GetDevInfo2 ") + GetParam().forced_code + "\n");
  DeviceConnection device(&api_);
  device.openDevice("", 0, false);
  EXPECT_EQ(errorOf([&] { device.printDeviceIdentity(); }), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Codes, StatusMessage,
                         testing::Values(StatusCase{"negative", "-2", "Get device info: err=-2 (Invalid argument)"},
                                         StatusCase{"positive", "3", "Get device info: err=3 (Unknown error code)"},
                                         StatusCase{"empty_text", "-20", "Get device info: err=-20"},
                                         StatusCase{"null_text", "-21", "Get device info: err=-21"}),
                         [](const testing::TestParamInfo<StatusCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// Any non-zero status throws, positive ones included. describeStatus builds the same text without
// the leading label and returns it for zero-free use in other messages.
TEST_F(ConnectionTest, CheckStatusPassesOnlyZero) {
  EXPECT_NO_THROW(checkStatus(api_, 0, "Set sync mode"));
  EXPECT_EQ(errorOf([&] { checkStatus(api_, 1, "Set sync mode"); }), "Set sync mode: err=1 (Unknown error code)");
  EXPECT_EQ(describeStatus(api_, -11), "err=-11 (Input stream buffer overflow)");
}

// The teardown undoes exactly what was done, in reverse order.
TEST_F(ConnectionTest, TeardownStopsClosesAndFreesAsFarAsNeeded) {
  { DeviceConnection device(&api_); }
  {
    DeviceConnection device(&api_);
    device.openDevice("", 0, false);
  }
  {
    DeviceConnection device(&api_);
    device.openDevice("", 0, false);
    // The streams are started through api_ directly, behind the device's back, so markStreaming is
    // what tells its teardown that there is something to stop.
    ASSERT_EQ(api_.X502_StreamsEnable(device.handle(), 3), 0);
    ASSERT_EQ(api_.X502_StreamsStart(device.handle()), 0);
    device.markStreaming(true);
  }
  // The three runs in order: created only, so just freed; opened, so closed and freed; streaming,
  // so stopped, closed and freed.
  EXPECT_EQ(configurationTrace(),
            (std::vector<std::string>{
                "X502_Create -> ok", "X502_Free -> 0", "X502_Create -> ok", "E502_OpenUsb null -> 0", "X502_Close -> 0",
                "X502_Free -> 0", "X502_Create -> ok", "E502_OpenUsb null -> 0", "X502_StreamsEnable 3 -> 0",
                "X502_StreamsStart -> 0", "X502_StreamsStop -> 0", "X502_Close -> 0", "X502_Free -> 0"}));
}

TEST_F(ConnectionTest, TeardownIgnoresFailuresAndStillFrees) {
  // Both teardown steps before the free are made to fail. The destructor must neither stop at them
  // nor throw, since an exception leaving a destructor ends the program.
  useScenario("force X502_StreamsStop -13\nforce X502_Close -13\n");
  {
    DeviceConnection device(&api_);
    device.openDevice("", 0, false);
    ASSERT_EQ(api_.X502_StreamsStart(device.handle()), 0);
    device.markStreaming(true);
  }
  const std::vector<std::string> lines = configurationTrace();
  // Guards the iterator arithmetic below, which needs at least three lines.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"X502_StreamsStop -> -13", "X502_Close -> -13", "X502_Free -> 0"}));
}

}  // namespace
