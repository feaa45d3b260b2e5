// The downloads tests: the browser view's started library (real network,
// the stand-in core, the main frame) with the downloads server of this
// folder on 127.0.0.1, and a driver window that takes the manager's
// EV_DOWNLOAD_STATUS steps as the listener does and records them and the
// manager's callbacks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/ui/app/view/browser/view_fixture.h"
#include "ui/app/base/uiDownloadManager.h"
#include "ui/app/base/uiDownloadTransfer.h"

namespace dltest {

// Byte i of the served objects.
std::string Bytes(size_t n);
// The whole of a file under the device root's program folder ("" when it
// cannot be read) and whether it exists.
std::string ReadDeviceFile(const std::string& path);
bool DeviceFileExists(const std::string& path);
void WriteDeviceFile(const std::string& path, const std::string& bytes);
// Two byte strings alike; a difference is told by sizes and the first
// differing offset, never by the bytes themselves.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected);

class Driver : public uiWindow {
 public:
  struct Step {
    uintptr_t code, value;
    int32_t answer;
  };
  fwResult OnEvent(const uiEvent& event) override;
  static int32_t Callback(void* context, int32_t code, uintptr_t value1, uintptr_t value2);
  // Steps the manager with what arrives (else only records).
  bool autoStep = true;
  std::vector<Step> steps;
  std::vector<uint32_t> progress;
  std::vector<std::pair<int32_t, uintptr_t>> callbacks;
  int32_t callbackAnswer = 1;
  bool Saw(uintptr_t code) const;
  bool Called(int32_t code) const;
};

class DownloadTest : public viewtest::ViewTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string DlUrl(const std::string& path) { return dl_->Url(path); }
  // A manager with the driver as its listener, started on the driver's
  // window; the answer of Start.
  int32_t StartDownload(const std::string& url, int32_t mode = UI_DL_MEMORY_MODE, const char* tempPath = nullptr);
  // Pumps until the driver saw the code (or the callback), up to `ms`.
  bool WaitStep(uintptr_t code, int ms = 30000);
  bool WaitCallback(int32_t code, int ms = 30000);
  uiDownloadManager* Manager() { return uiDownloadManager::Peek(); }
  // The lines the downloads server printed.
  const std::vector<std::string>& ServerLines(int settleMs = 100) { return dl_->Lines(settleMs); }

  std::unique_ptr<peer::ScriptServer> dl_;
  Driver* driver_ = nullptr;
};

}  // namespace dltest
