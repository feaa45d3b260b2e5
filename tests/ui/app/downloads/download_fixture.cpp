// The downloads tests' fixture: server, driver window, device files.
#include "tests/ui/app/downloads/download_fixture.h"

#include <cstring>

#include "framework/fwIFile.h"
#include "framework/fwMemory.h"
#include "ui/pages/uiFileHelper.h"

namespace dltest {

// The values repeat after 256 bytes and none comes twice within them, since 7 is odd: byte 0 is 3,
// byte 1 is 10, byte 36 is 255, byte 37 is 6. A block lost or doubled thus shows, unless it is a
// multiple of 256 long; then only the size tells.
std::string Bytes(size_t n) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = char((i * 7 + 3) & 0xff);
  return bytes;
}

// An empty file also gives "", so only DeviceFileExists tells it from a missing one.
std::string ReadDeviceFile(const std::string& path) {
  uiFileHelper file;
  if (!file.File() || !fw_Succeeded(file.Open(path.c_str(), "rb"))) return "";
  std::string bytes;
  char block[65536];
  for (;;) {
    uint32_t count = 0;
    // A read that fails midway ends the loop like the end of the file: the bytes read so far are
    // returned.
    if (!fw_Succeeded(file.File()->Read(block, sizeof block, &count)) || count == 0) break;
    bytes.append(block, count);
  }
  file.File()->Close();
  return bytes;
}

::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  // When one string is the start of the other, the offset is the shorter size: 5 equal bytes
  // against 8 give 5.
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                       << " were expected; the first difference at offset " << at;
}

bool DeviceFileExists(const std::string& path) { return fw_Succeeded(uiFileHelper::FileExists(path.c_str())); }

// A failed ASSERT here leaves only this function; the calling test runs on.
void WriteDeviceFile(const std::string& path, const std::string& bytes) {
  uiFileHelper file;
  ASSERT_TRUE(file.File() && fw_Succeeded(file.Open(path.c_str(), "wb"))) << path;
  uint32_t written = 0;
  file.File()->Write(bytes.data(), uint32_t(bytes.size()), &written);
  // Closed before the count is checked, so that a short write leaves no open file.
  file.File()->Close();
  ASSERT_EQ(written, bytes.size());
}

fwResult Driver::OnEvent(const uiEvent& event) {
  if (event.Id() != EV_DOWNLOAD_STATUS) return UI_NOT_HANDLED;
  const uintptr_t code = event.FirstWord();
  const uintptr_t value = event.SecondWord();
  if (code == UI_DLSTEP_PROGRESS) {
    auto* record = event.Pointer<uiDownloadProgress>();
    if (record) progress.push_back(record->received);
    // The record is the receiver's to free, so its count is copied out first.
    fw_Free(record);
    return UI_HANDLED_SUCCESS;
  }
  int32_t answer = 0;
  // The manager may be gone when a posted step arrives; the answer then stays 0.
  if (autoStep && uiDownloadManager::Peek()) answer = uiDownloadManager::Peek()->Step(event.Code(), value);
  // Recorded after Step returns: a code that Saw finds has already been handled, its callbacks
  // included.
  steps.push_back({code, value, answer});
  return UI_HANDLED_SUCCESS;
}

// The answer matters for the permission question: with callbackAnswer 0 the manager does not start
// the transfer.
int32_t Driver::Callback(void* context, int32_t code, uintptr_t value1, uintptr_t) {
  auto* self = static_cast<Driver*>(context);
  self->callbacks.push_back({code, value1});
  return self->callbackAnswer;
}

// Progress reports are kept apart from the steps, so UI_DLSTEP_PROGRESS is never found here.
bool Driver::Saw(uintptr_t code) const {
  for (const Step& step : steps)
    if (step.code == code) return true;
  return false;
}

bool Driver::Called(int32_t code) const {
  for (const auto& call : callbacks)
    if (call.first == code) return true;
  return false;
}

void DownloadTest::SetUp() {
  viewtest::ViewTest::SetUp();
  // A fatal failure in the base SetUp only returns from it; without this check the driver would be
  // created on a frame that may not exist.
  if (HasFatalFailure()) return;
  dl_ = std::make_unique<peer::ScriptServer>(std::string(CORVANE_SOURCE_DIR "/tests/ui/app/downloads/download_server.py"));
  ASSERT_NE(dl_->port(), 0) << "the downloads server did not start";
  driver_ = new Driver();
  fwRect rect = {0, 0, 10, 10};
  ASSERT_TRUE(driver_->Create(Frame(), &rect, 0));
}

void DownloadTest::TearDown() {
  // The manager goes first because it holds the driver as its listener; the driver's window goes
  // before the frame it was created on.
  uiDownloadManager::Destroy();
  // Null when SetUp stopped early or the test deleted the driver itself.
  if (driver_) {
    driver_->Destroy();
    delete driver_;
    driver_ = nullptr;
  }
  viewtest::ViewTest::TearDown();
}

int32_t DownloadTest::StartDownload(const std::string& url, int32_t mode, const char* tempPath) {
  uiDownloadManager* manager = uiDownloadManager::Instance();
  manager->SetListener(driver_, &Driver::Callback);
  const int32_t answer = manager->Start(driver_->Native(), url.c_str(), "audio/mpeg", nullptr, 0);
  // The transfer starts with the next step: its mode can change until then.
  if (manager->Transfer()) {
    manager->Transfer()->SetMode(mode);
    if (tempPath) manager->Transfer()->SetTempPath(tempPath);
  }
  return answer;
}

// Steps recorded earlier count too: clear them before waiting for the same code of a second
// download.
bool DownloadTest::WaitStep(uintptr_t code, int ms) {
  return engine_->host().PumpUntil([&] { return driver_->Saw(code); }, ms);
}

bool DownloadTest::WaitCallback(int32_t code, int ms) {
  if (engine_->host().PumpUntil([&] { return driver_->Called(code); }, ms)) return true;
  // On a timeout the failure lists callbacks, then steps, each as code:value, such as "step4:901";
  // the order between the two groups is lost.
  std::string seen;
  for (const auto& call : driver_->callbacks) seen += " cb" + std::to_string(call.first) + ":" + std::to_string(call.second);
  for (const auto& step : driver_->steps) seen += " step" + std::to_string(step.code) + ":" + std::to_string(step.value);
  ADD_FAILURE() << "no callback " << code << "; seen" << seen;
  return false;
}

}  // namespace dltest
