/*
 * Gives each test a private temporary folder, points the simulated libraries at it through
 * environment variables, and wraps the vendor calls that tests share. The tests call useScenario
 * before openModule, then startStream, then receiveWords. Setup calls that must succeed throw on a
 * nonzero status, while receiveWords hands a decoding status back to the test. The variables
 * belong to the whole process, so the destructor clears them again.
 */
#include "sim_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::string makeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sim_test_XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

void expectOk(int32_t status, const char* call) {
  if (status != 0) throw std::runtime_error(std::string(call) + " returned " + std::to_string(status));
}

}  // namespace

SimFixture::SimFixture() : dir_(makeTempDir()) {
  setenv("E502_SIM_TRACE", (dir_ + "/trace.txt").c_str(), 1);
  // A scenario inherited from the environment must not leak into a test that sets none.
  unsetenv("E502_SIM_SCENARIO");
}

SimFixture::~SimFixture() {
  freeModule();
  unsetenv("E502_SIM_TRACE");
  unsetenv("E502_SIM_SCENARIO");
  std::filesystem::remove_all(dir_);
}

void SimFixture::useScenario(const std::string& text) {
  const std::string path = dir_ + "/scenario.txt";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // variable names it.
  std::ofstream(path, std::ios::binary) << text;
  setenv("E502_SIM_SCENARIO", path.c_str(), 1);
}

X502Handle SimFixture::openModule() {
  handle_ = api_.X502_Create();
  if (handle_ == nullptr) throw std::runtime_error("X502_Create returned null");
  // handle_ is already stored, so the destructor still frees it if opening throws.
  expectOk(api_.E502_OpenUsb(handle_, nullptr), "E502_OpenUsb");
  return handle_;
}

void SimFixture::freeModule() {
  if (handle_ != nullptr) api_.X502_Free(handle_);
  // Clearing the handle makes a second call harmless, as when a test frees early and the
  // destructor follows.
  handle_ = nullptr;
}

std::vector<std::string> SimFixture::traceLines() const {
  std::ifstream in(dir_ + "/trace.txt", std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> SimFixture::configurationTrace() const {
  std::vector<std::string> lines;
  for (const std::string& line : traceLines()) {
    // Without a space, find gives npos and the whole line is the name.
    const std::string name = line.substr(0, line.find(' '));
    if (name != "X502_Recv" && name != "X502_ProcessData" && name != "X502_GetRecvReadyCount" &&
        name != "X502_GetErrorString")
      lines.push_back(line);
  }
  return lines;
}

void startStream(const VendorApi& api, X502Handle h, const StreamSetup& s) {
  expectOk(api.X502_SetMode(h, 0), "X502_SetMode");
  expectOk(api.X502_SetSyncMode(h, s.sync_mode), "X502_SetSyncMode");
  expectOk(api.X502_SetSyncStartMode(h, s.start_mode), "X502_SetSyncStartMode");
  if (s.sync_mode == 0) expectOk(api.X502_SetRefFreq(h, s.ref_hz), "X502_SetRefFreq");
  // The status is ignored here, so a refused value does not end the setup.
  if (s.ext_ref_hz >= 0) api.X502_SetExtRefFreqValue(h, s.ext_ref_hz);
  expectOk(api.X502_SetLChannelCount(h, s.channels), "X502_SetLChannelCount");
  // physical has two entries, so channels must not exceed 2.
  for (uint32_t c = 0; c < s.channels; ++c)
    expectOk(api.X502_SetLChannel(h, c, s.physical[c], 1, s.range, 1), "X502_SetLChannel");
  double adc = s.adc_hz, frame = s.frame_hz, din = s.din_hz;
  if (s.adc_hz > 0) expectOk(api.X502_SetAdcFreq(h, &adc, s.frame_hz > 0 ? &frame : nullptr), "X502_SetAdcFreq");
  if (s.din_hz > 0) expectOk(api.X502_SetDinFreq(h, &din), "X502_SetDinFreq");
  expectOk(api.X502_SetStreamBufSize(h, 0, s.buffer_words), "X502_SetStreamBufSize");
  expectOk(api.X502_SetStreamStep(h, 0, s.step_words), "X502_SetStreamStep");
  expectOk(api.X502_Configure(h, 0), "X502_Configure");
  expectOk(api.X502_StreamsEnable(h, 3), "X502_StreamsEnable");
  expectOk(api.X502_StreamsStart(h), "X502_StreamsStart");
}

Decoded receiveWords(const VendorApi& api, X502Handle h, uint64_t words, uint32_t block, uint32_t timeout_ms) {
  Decoded result;
  std::vector<uint32_t> raw(block), din(block);
  std::vector<double> adc(block);
  while (result.raw_words < words) {
    // For 6000 words in blocks of 4096, a full first receive leaves 1904 to ask for.
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(block, words - result.raw_words));
    const int32_t got = api.X502_Recv(h, raw.data(), want, timeout_ms);
    if (got < 0) throw std::runtime_error("X502_Recv returned " + std::to_string(got));
    if (got == 0) break;
    result.raw_words += static_cast<uint32_t>(got);
    // The counts go in as capacities and come back as values written, so they are reset on each
    // pass.
    uint32_t adc_count = block, din_count = block;
    result.status = api.X502_ProcessData(h, raw.data(), static_cast<uint32_t>(got), 1, adc.data(), &adc_count,
                                         din.data(), &din_count);
    result.adc.insert(result.adc.end(), adc.begin(), adc.begin() + adc_count);
    result.din.insert(result.din.end(), din.begin(), din.begin() + din_count);
    // Checked after the inserts, so values decoded before the failure are kept.
    if (result.status != 0) break;
  }
  return result;
}
