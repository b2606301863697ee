#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "shared/vendor_api.h"

// One simulated bench per test: its own scenario file and call trace in a fresh folder,
// and the libraries bound as the packet tool binds them.
class SimFixture : public testing::Test {
 protected:
  SimFixture();
  ~SimFixture() override;

  // Writes the scenario text to a file and points E502_SIM_SCENARIO at it.
  void useScenario(const std::string& text);
  // A handle created and opened over USB, freed by the fixture.
  X502Handle openModule();
  void freeModule();

  std::vector<std::string> traceLines() const;
  // The trace without the receive loop's calls and the error texts.
  std::vector<std::string> configurationTrace() const;

  std::string dir_;
  VendorApi api_{packetToolSymbols()};
  X502Handle handle_ = nullptr;
};

// A stream configuration made of the calls the tools make; -1 fields are left out.
struct StreamSetup {
  uint32_t sync_mode = 0;
  uint32_t start_mode = 0;
  double ext_ref_hz = -1;
  uint32_t ref_hz = 2000000;
  uint32_t channels = 2;
  std::array<uint32_t, 2> physical{2, 3};
  uint32_t range = 2;  // +/-2 V
  double adc_hz = 1000000;
  double frame_hz = 500000;
  double din_hz = 1000000;
  uint32_t buffer_words = 1u << 20;
  uint32_t step_words = 1024;
};

// Configures and starts the streams; throws when a call that must succeed fails.
void startStream(const VendorApi& api, X502Handle h, const StreamSetup& setup);

struct Decoded {
  std::vector<double> adc;
  std::vector<uint32_t> din;
  uint64_t raw_words = 0;
  int32_t status = 0;  // the first nonzero X502_ProcessData status, which ends the reading
};

// Receives until `words` raw words came, a receive returned nothing, or decoding failed.
Decoded receiveWords(const VendorApi& api, X502Handle h, uint64_t words, uint32_t block = 4096,
                     uint32_t timeout_ms = 20);
