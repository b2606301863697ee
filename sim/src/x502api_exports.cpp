// The x502api library: every vendor function but the two open calls of e502api. Each
// one traces itself and turns any exception into a status, so none crosses the C ABI.
#include <cstdio>
#include <memory>
#include <new>
#include <set>

#include "call_trace.h"
#include "sim_export.h"
#include "simulated_module.h"
#include "status_codes.h"

using namespace sim;

namespace {

// Handles given out by X502_Create and not yet passed to X502_Free. The set does not own the
// modules. A lookup compares addresses only, so a stale handle can be turned down without reading
// freed memory.
std::set<X502Module*>& liveModules() {
  static std::set<X502Module*> modules;
  return modules;
}

// Runs `body(module, line)` for a live handle unless the scenario forces the status,
// then writes the trace line with the result.
template <typename Args, typename Body>
int32_t call(const char* function, X502Handle h, Args&& args, Body&& body) noexcept {
  // Two nested handlers: the inner one turns a failure of the body into a status that still gets
  // its trace line, the outer one catches failures of the tracing itself. If writing the line
  // throws, the body has already run and its effect on the module stays, although the caller sees
  // kStatusInternalError.
  try {
    TraceLine line(function);
    // Runs before the handle check and the body, so the line shows the arguments of rejected calls
    // too, and in/out values as the caller passed them.
    args(line);
    int32_t status = kStatusInternalError;
    try {
      // The order matters: forcedStatus reads the module, so the handle must be known as live
      // first. A forced status replaces the body, so the module's state and the caller's output
      // variables stay untouched; even a forced kStatusOk skips the work.
      if (h == nullptr || liveModules().count(h) == 0)
        status = kStatusInvalidHandle;
      else if (auto forced = h->forcedStatus(function))
        status = *forced;
      else
        status = body(*h, line);
    } catch (const std::bad_alloc&) {
      status = kStatusOutOfMemory;
    } catch (...) {
      status = kStatusInternalError;
    }
    line.result(status).write();
    return status;
  } catch (...) {
    return kStatusInternalError;
  }
}

// Also serves calls whose pointers are pure outputs, since the caller need not have set what they
// point to.
auto noArgs = [](TraceLine&) {};

// A call with plain arguments and no values written back.
template <typename... T>
auto argsOf(T... values) {
  // The comma fold runs left to right, so argsOf(dir, size) traces dir, then size. The order given
  // must follow the function's parameters for the trace to read correctly.
  return [=](TraceLine& line) { (line.arg(values), ...); };
}

}  // namespace

extern "C" {

// Cannot go through call, which needs a live handle. With no status to return, each kind of
// failure ends as a null handle.
X502Handle X502_Create(void) {
  try {
    // Comes before the TraceLine, so that the trace is set up from the current environment when
    // this call's own line is made.
    CallTrace::instance().reopenFromEnvironment();
    TraceLine line("X502_Create");
    std::unique_ptr<X502Module> module;
    try {
      // The scenario is loaded anew for each module, so a changed environment takes effect at the
      // next create.
      module = std::make_unique<X502Module>(loadScenarioFromEnvironment(), RecvGapRecord::fromEnvironment());
    } catch (const std::exception& error) {
      // A broken scenario is the bench's fault, not the caller's; say why on the console.
      std::fprintf(stderr, "Simulated E-502: %s\n", error.what());
      line.result("null").write();
      return nullptr;
    }
    // Any forced status counts here, whatever its value, because a handle cannot carry it. The
    // unique_ptr deletes the module on return, before it was ever registered.
    if (module->forcedStatus("X502_Create")) {
      line.result("null").write();
      return nullptr;
    }
    // Registered while the unique_ptr still owns it: if the insert throws, the module is destroyed
    // and no handle is left behind.
    liveModules().insert(module.get());
    line.result("ok").write();
    return module.release();
  } catch (...) {
    return nullptr;
  }
}

// Does not use call, because there a forced status would skip the body and the module would never
// be deleted.
int32_t X502_Free(X502Handle h) {
  try {
    TraceLine line("X502_Free");
    int32_t status = kStatusInvalidHandle;
    // The erase is test and removal in one: it returns 1 for a live handle and 0 for an unknown
    // one, so freeing the same handle twice in a row gives kStatusInvalidHandle the second time,
    // with no second delete.
    if (h != nullptr && liveModules().erase(h) != 0) {
      // Must be read before the delete, as the module holds the answer. A forced error is
      // reported, yet the module is gone all the same.
      status = h->forcedStatus("X502_Free").value_or(kStatusOk);
      delete h;
    }
    line.result(status).write();
    return status;
  } catch (...) {
    return kStatusInternalError;
  }
}

// Closing leaves the handle in liveModules, so later calls still reach the module and X502_Free is
// still needed.
int32_t X502_Close(X502Handle h) {
  return call("X502_Close", h, noArgs, [](X502Module& m, TraceLine&) { return m.close(); });
}

const char* X502_GetErrorString(int32_t status) {
  // Looked up outside the try, so a failure in tracing cannot change the answer. The text may be
  // null, and quoted receives it that way.
  const char* text = statusText(status);
  try {
    TraceLine("X502_GetErrorString").arg(status).result(quoted(text)).write();
  } catch (...) {
  }
  return text;
}

int32_t X502_GetDevInfo2(X502Handle h, void* info, uint32_t size) {
  // Capturing the parameters by reference works because call runs the body before it returns; a
  // body kept for later would need copies.
  return call("X502_GetDevInfo2", h, argsOf(size), [&](X502Module& m, TraceLine&) { return m.getDevInfo(info, size); });
}

int32_t X502_SetMode(X502Handle h, uint32_t mode) {
  // The quoted name is both the trace label and the key by which a scenario forces a status. A
  // misspelt one still compiles, but the scenario's entry would no longer match.
  return call("X502_SetMode", h, argsOf(mode), [&](X502Module& m, TraceLine&) { return m.setMode(mode); });
}

int32_t X502_StreamsStop(X502Handle h) {
  return call("X502_StreamsStop", h, noArgs, [](X502Module& m, TraceLine&) { return m.streamsStop(); });
}

int32_t X502_StreamsDisable(X502Handle h, uint32_t streams) {
  return call("X502_StreamsDisable", h, argsOf(streams),
              [&](X502Module& m, TraceLine&) { return m.streamsDisable(streams); });
}

int32_t X502_SetSyncMode(X502Handle h, uint32_t sync_mode) {
  return call("X502_SetSyncMode", h, argsOf(sync_mode),
              [&](X502Module& m, TraceLine&) { return m.setSyncMode(sync_mode); });
}

int32_t X502_SetSyncStartMode(X502Handle h, uint32_t sync_start_mode) {
  return call("X502_SetSyncStartMode", h, argsOf(sync_start_mode),
              [&](X502Module& m, TraceLine&) { return m.setSyncStartMode(sync_start_mode); });
}

int32_t X502_SetLChannelCount(X502Handle h, uint32_t count) {
  return call("X502_SetLChannelCount", h, argsOf(count),
              [&](X502Module& m, TraceLine&) { return m.setLChannelCount(count); });
}

int32_t X502_SetLChannel(X502Handle h, uint32_t lch, uint32_t phy, uint32_t mode, uint32_t range, uint32_t avg) {
  return call("X502_SetLChannel", h, argsOf(lch, phy, mode, range, avg),
              [&](X502Module& m, TraceLine&) { return m.setLChannel(lch, phy, mode, range, avg); });
}

int32_t X502_SetAdcFreqDivider(X502Handle h, uint32_t divider) {
  return call("X502_SetAdcFreqDivider", h, argsOf(divider),
              [&](X502Module& m, TraceLine&) { return m.setAdcFreqDivider(divider); });
}

int32_t X502_SetAdcInterframeDelay(X502Handle h, uint32_t delay) {
  return call("X502_SetAdcInterframeDelay", h, argsOf(delay),
              [&](X502Module& m, TraceLine&) { return m.setAdcInterframeDelay(delay); });
}

int32_t X502_SetDinFreqDivider(X502Handle h, uint32_t divider) {
  return call("X502_SetDinFreqDivider", h, argsOf(divider),
              [&](X502Module& m, TraceLine&) { return m.setDinFreqDivider(divider); });
}

int32_t X502_SetAdcFreq(X502Handle h, double* adc_freq, double* frame_freq) {
  return call(
      "X502_SetAdcFreq", h,
      [&](TraceLine& line) {
        line.arg(static_cast<const double*>(adc_freq)).arg(static_cast<const double*>(frame_freq));
      },
      [&](X502Module& m, TraceLine& line) {
        const int32_t status = m.setAdcFreq(adc_freq, frame_freq);
        // Reading *adc_freq relies on setAdcFreq returning kStatusOk only for a non-null pointer;
        // frame_freq may be null even on success. The values traced here are those left by the
        // module, next to the requested ones above.
        if (status == kStatusOk) {
          line.out("adc", *adc_freq);
          if (frame_freq != nullptr) line.out("frame", *frame_freq);
        }
        return status;
      });
}

int32_t X502_GetAdcFreq(X502Handle h, double* adc_freq, double* frame_freq) {
  return call("X502_GetAdcFreq", h, noArgs, [&](X502Module& m, TraceLine& line) {
    const int32_t status = m.getAdcFreq(adc_freq, frame_freq);
    // Unlike in X502_SetAdcFreq, either pointer may be null on success, so both are tested.
    if (status == kStatusOk) {
      if (adc_freq != nullptr) line.out("adc", *adc_freq);
      if (frame_freq != nullptr) line.out("frame", *frame_freq);
    }
    return status;
  });
}

int32_t X502_SetDinFreq(X502Handle h, double* din_freq) {
  return call(
      "X502_SetDinFreq", h, [&](TraceLine& line) { line.arg(static_cast<const double*>(din_freq)); },
      [&](X502Module& m, TraceLine& line) {
        const int32_t status = m.setDinFreq(din_freq);
        // Needs setDinFreq to refuse a null din_freq with an error status, as the value is read
        // without a test.
        if (status == kStatusOk) line.out("din", *din_freq);
        return status;
      });
}

int32_t X502_SetRefFreq(X502Handle h, uint32_t freq) {
  return call("X502_SetRefFreq", h, argsOf(freq), [&](X502Module& m, TraceLine&) { return m.setRefFreq(freq); });
}

int32_t X502_SetStreamBufSize(X502Handle h, uint32_t dir, uint32_t size) {
  return call("X502_SetStreamBufSize", h, argsOf(dir, size),
              [&](X502Module& m, TraceLine&) { return m.setStreamBufSize(dir, size); });
}

int32_t X502_SetStreamStep(X502Handle h, uint32_t dir, uint32_t step) {
  return call("X502_SetStreamStep", h, argsOf(dir, step),
              [&](X502Module& m, TraceLine&) { return m.setStreamStep(dir, step); });
}

int32_t X502_SetDigInPullup(X502Handle h, uint32_t pullups) {
  return call("X502_SetDigInPullup", h, argsOf(pullups),
              [&](X502Module& m, TraceLine&) { return m.setDigInPullup(pullups); });
}

int32_t X502_SetExtRefFreqValue(X502Handle h, double freq) {
  return call("X502_SetExtRefFreqValue", h, argsOf(freq),
              [&](X502Module& m, TraceLine&) { return m.setExtRefFreqValue(freq); });
}

int32_t X502_Configure(X502Handle h, uint32_t flags) {
  return call("X502_Configure", h, argsOf(flags), [&](X502Module& m, TraceLine&) { return m.configure(flags); });
}

int32_t X502_StreamsEnable(X502Handle h, uint32_t streams) {
  return call("X502_StreamsEnable", h, argsOf(streams),
              [&](X502Module& m, TraceLine&) { return m.streamsEnable(streams); });
}

int32_t X502_StreamsStart(X502Handle h) {
  return call("X502_StreamsStart", h, noArgs, [](X502Module& m, TraceLine&) { return m.streamsStart(); });
}

int32_t X502_GetRecvReadyCount(X502Handle h, uint32_t* count) {
  return call("X502_GetRecvReadyCount", h, noArgs, [&](X502Module& m, TraceLine& line) {
    const int32_t status = m.getRecvReadyCount(count);
    if (status == kStatusOk) line.out("count", uint64_t{*count});
    return status;
  });
}

int32_t X502_Recv(X502Handle h, uint32_t* buf, uint32_t count, uint32_t timeout_ms) {
  // The trace holds the requested count, the timeout and the value recv returns, but not the
  // received words.
  return call("X502_Recv", h, argsOf(count, timeout_ms),
              [&](X502Module& m, TraceLine&) { return m.recv(buf, count, timeout_ms); });
}

int32_t X502_ProcessData(X502Handle h, const uint32_t* raw, uint32_t raw_count, uint32_t flags, double* adc,
                         uint32_t* adc_count, uint32_t* din, uint32_t* din_count) {
  return call(
      "X502_ProcessData", h,
      [&](TraceLine& line) {
        line.arg(raw_count).arg(flags);
        // The counts on entry, before processData can change them. A null pointer is traced as a
        // word instead of being read: 1024 and a null din_count give "1024" and "null".
        line.raw(adc_count == nullptr ? "null" : std::to_string(*adc_count));
        line.raw(din_count == nullptr ? "null" : std::to_string(*din_count));
      },
      [&](X502Module& m, TraceLine& line) {
        const int32_t status = m.processData(raw, raw_count, flags, adc, adc_count, din, din_count);
        // Not tied to the status, so the counts are traced after a failed decode too. Both
        // pointers must be present; with one null, neither count is written.
        if (adc_count != nullptr && din_count != nullptr)
          line.out("adc", uint64_t{*adc_count}).out("din", uint64_t{*din_count});
        return status;
      });
}

// Traced and forced as E502_OpenUsb, so a scenario has to use that name, not the exported one.
int32_t x502sim_OpenUsb(X502Handle h, const char* serial) {
  return call(
      "E502_OpenUsb", h, [&](TraceLine& line) { line.text(serial); },
      [&](X502Module& m, TraceLine&) { return m.openUsb(serial); });
}

int32_t x502sim_OpenByIpAddr(X502Handle h, uint32_t ip_addr, uint32_t flags, uint32_t timeout_ms) {
  // The flags and the timeout go into the trace only; openByIpAddr gets just the address, so they
  // have no influence on the simulated connection.
  return call(
      "E502_OpenByIpAddr", h, [&](TraceLine& line) { line.raw(formatIpv4(ip_addr)).arg(flags).arg(timeout_ms); },
      [&](X502Module& m, TraceLine&) { return m.openByIpAddr(ip_addr); });
}

}  // extern "C"
