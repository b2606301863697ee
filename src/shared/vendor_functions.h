/*
 * Declares, with C linkage, the calls that drive one module through an opaque handle, from opening
 * and configuring it to receiving and decoding its data. A run creates the handle, opens it,
 * configures it, enables and starts the streams, then stops, closes and frees in that order.
 * Binding finds a symbol by its name alone, so neither compiler nor loader can tell when a
 * signature here disagrees with the library's.
 */
#pragma once

// The C interface of the module's two libraries, as both tools call it and as the
// simulated module implements it. The tools never link these symbols: they take
// the types with decltype and bind the addresses at run time.

#include <cstdint>

#ifndef VENDOR_EXPORT
#define VENDOR_EXPORT
#endif

extern "C" {

typedef struct X502Module* X502Handle;

// Gives the handle itself rather than a status, so a failure here has no code to pass to
// X502_GetErrorString.
VENDOR_EXPORT X502Handle X502_Create(void);
VENDOR_EXPORT int32_t X502_Free(X502Handle h);
VENDOR_EXPORT int32_t X502_Close(X502Handle h);
VENDOR_EXPORT const char* X502_GetErrorString(int32_t status);
VENDOR_EXPORT int32_t X502_GetDevInfo2(X502Handle h, void* info, uint32_t size);
VENDOR_EXPORT int32_t X502_SetMode(X502Handle h, uint32_t mode);
VENDOR_EXPORT int32_t X502_StreamsStop(X502Handle h);
VENDOR_EXPORT int32_t X502_StreamsDisable(X502Handle h, uint32_t streams);
VENDOR_EXPORT int32_t X502_SetSyncMode(X502Handle h, uint32_t sync_mode);
VENDOR_EXPORT int32_t X502_SetSyncStartMode(X502Handle h, uint32_t sync_start_mode);
VENDOR_EXPORT int32_t X502_SetLChannelCount(X502Handle h, uint32_t count);
// With ch1:5 and range:2 the gate tool calls this with 0 5 1 2 1: logical channel 0 reads physical
// input 5, which the settings print as X6-Y6.
VENDOR_EXPORT int32_t X502_SetLChannel(X502Handle h, uint32_t lch, uint32_t phy, uint32_t mode, uint32_t range,
                                       uint32_t avg);
VENDOR_EXPORT int32_t X502_SetAdcFreqDivider(X502Handle h, uint32_t divider);
VENDOR_EXPORT int32_t X502_SetAdcInterframeDelay(X502Handle h, uint32_t delay);
VENDOR_EXPORT int32_t X502_SetDinFreqDivider(X502Handle h, uint32_t divider);
VENDOR_EXPORT int32_t X502_SetAdcFreq(X502Handle h, double* adc_freq, double* frame_freq);
VENDOR_EXPORT int32_t X502_GetAdcFreq(X502Handle h, double* adc_freq, double* frame_freq);
VENDOR_EXPORT int32_t X502_SetDinFreq(X502Handle h, double* din_freq);
VENDOR_EXPORT int32_t X502_SetRefFreq(X502Handle h, uint32_t freq);
VENDOR_EXPORT int32_t X502_SetStreamBufSize(X502Handle h, uint32_t dir, uint32_t size);
VENDOR_EXPORT int32_t X502_SetStreamStep(X502Handle h, uint32_t dir, uint32_t step);
// The mask is the sum of the chosen bits: pullup_syn1 with pulldown_start_in gives 0x04 + 0x20 =
// 36.
VENDOR_EXPORT int32_t X502_SetDigInPullup(X502Handle h, uint32_t pullups);
VENDOR_EXPORT int32_t X502_SetExtRefFreqValue(X502Handle h, double freq);
VENDOR_EXPORT int32_t X502_Configure(X502Handle h, uint32_t flags);
VENDOR_EXPORT int32_t X502_StreamsEnable(X502Handle h, uint32_t streams);
VENDOR_EXPORT int32_t X502_StreamsStart(X502Handle h);
VENDOR_EXPORT int32_t X502_GetRecvReadyCount(X502Handle h, uint32_t* count);
// A positive result is the number of words received, not an error: a full block of 4096 returns
// 4096. Failures are negative, such as -12.
VENDOR_EXPORT int32_t X502_Recv(X502Handle h, uint32_t* buf, uint32_t count, uint32_t timeout_ms);
VENDOR_EXPORT int32_t X502_ProcessData(X502Handle h, const uint32_t* raw, uint32_t raw_count, uint32_t flags,
                                       double* adc, uint32_t* adc_count, uint32_t* din, uint32_t* din_count);
VENDOR_EXPORT int32_t E502_OpenUsb(X502Handle h, const char* serial);
VENDOR_EXPORT int32_t E502_OpenByIpAddr(X502Handle h, uint32_t ip_addr, uint32_t flags, uint32_t timeout_ms);

}  // extern "C"
