// The UI settings' tests: a device root of their own whose program folder
// holds the real "cwconfiguration.ini", starts of the library on it
// (tests/common/net/engine.h) during which the settings singleton is made, and the
// file's bytes and modification time afterwards.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "framework/port/fwFile.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_strings.h"
#include "tests/common/net/engine.h"
#include "tests/common/testhost/testhost.h"
#include "ui/app/base/uiSettings.h"

namespace settingstest {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// What uisettings_golden.py prints.
inline std::string GoldenFile() {
  std::string command = "/usr/bin/python3 " CORVANE_SOURCE_DIR "/tests/ui/app/settings/uisettings_golden.py";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    if (pclose(p) != 0) out.clear();
  }
  return out;
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Corvane_SetDeviceRoot(root_.path().c_str());
    std::string folder;
    ASSERT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
    fs::create_directories(folder);
    file_ = fs::path(folder) / "cwconfiguration.ini";
  }
  void TearDown() override { Stop(); }
  // What a test holds of the library goes before it stops.
  virtual void BeforeStop() {}

  // Starts the library on the test's device root (the settings singleton is
  // not made yet).
  void Start() {
    engine_ = std::make_unique<engine::Engine>(root_.path());
    ASSERT_TRUE(engine_->started());
  }
  // Lets the settings go and stops the library: the store writes its file.
  void Stop() {
    BeforeStop();
    uiSettings::ReleaseInstance();
    engine_.reset();
  }
  // One whole start: the settings are made (and `work` runs), then the
  // library stops.
  void RunStart(const std::function<void(uiSettings*)>& work = nullptr) {
    Start();
    uiSettings* s = uiSettings::GetInstance();
    ASSERT_NE(s, nullptr);
    if (work) work(s);
    Stop();
  }

  std::string FileText() const { return ReadFile(file_); }
  void WriteFileText(const std::string& text) const {
    std::ofstream out(file_, std::ios::binary | std::ios::trunc);
    out << text;
  }
  // Modification time in nanoseconds; -1 without a file.
  int64_t ModifiedAt() const {
    struct stat st;
    if (stat(file_.c_str(), &st) != 0) return -1;
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }

  corvane::testhost::DeviceRoot root_;
  fs::path file_;
  std::unique_ptr<engine::Engine> engine_;
};

}  // namespace settingstest
