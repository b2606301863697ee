#pragma once

#include <cstdint>

// The values that the module's configuration calls take; sync_modes.h gives the tools' names
// for the sync codes.

// X502_SetMode: the module's FPGA runs the streams.
constexpr uint32_t kFpgaMode = 0;

// X502_SetSyncMode and X502_SetSyncStartMode: where the clock, or the start, comes from.
constexpr uint32_t kSyncInternal = 0;  // as a start source: immediate
constexpr uint32_t kSyncConvIn = 1;    // as a start source: START_IN
constexpr uint32_t kSyncDiSyn1Rise = 2;
constexpr uint32_t kSyncDiSyn1Fall = 3;
constexpr uint32_t kSyncDiSyn2Rise = 6;
constexpr uint32_t kSyncDiSyn2Fall = 7;

// X502_SetRefFreq: the two internal reference frequencies the module has.
constexpr uint32_t kInternalRef2MHz = 2000000;
constexpr uint32_t kInternalRef1500kHz = 1500000;

// X502_StreamsEnable and X502_StreamsDisable: one bit a stream.
constexpr uint32_t kAdcStream = 0x1;
constexpr uint32_t kDinStream = 0x2;
constexpr uint32_t kAllStreams = 0x73;  // every stream the module has

// X502_SetExtRefFreqValue: the module refuses a higher external reference frequency.
constexpr double kMaxExtRefHz = 1500000.0;

// X502_SetStreamBufSize and X502_SetStreamStep: the direction of the stream.
constexpr uint32_t kInputDirection = 0;
constexpr uint32_t kOutputDirection = 1;

// X502_SetDigInPullup: one bit a resistor on a digital line.
constexpr uint32_t kPullupDiSyn1 = 0x04;
constexpr uint32_t kPullupDiSyn2 = 0x08;
constexpr uint32_t kPulldownConvIn = 0x10;
constexpr uint32_t kPulldownStartIn = 0x20;
constexpr uint32_t kAllPulls = 0x3F;  // every resistor the module has

// X502_Configure: no flags.
constexpr uint32_t kConfigureNoFlags = 0;

// X502_ProcessData's flag for ADC values in volts rather than raw codes.
constexpr uint32_t kProcessInVolts = 0x1;
