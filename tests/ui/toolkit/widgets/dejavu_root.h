// One laid-out device root for a test suite whose one font family is
// DejaVu Sans (fonts-dejavu-core), the toolkit windows' default font, with
// the UI language the suite names. Laying a root out takes a while, so a
// suite makes it once (SetUpTestSuite) and selects it in each test; the
// fixture DejaVuTest does both over any started-engine fixture. Test
// thread only.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "framework/port/fwFile.h"
#include "graphics/fonts/gxFontHost.h"
#include "platform/win32/win32_file.h"
#include "platform/win32/win32_strings.h"
#include "tests/graphics/fonts/font_fixture.h"
#include "tests/common/testhost/testhost.h"

namespace toolkit_test {

class DejaVuRoot {
 public:
  static bool FontInstalled() { return std::filesystem::exists(fonts_test::kDejaVu); }

  // Lays the root out and writes its font settings; false (not ready) when
  // the font is missing or the root could not be laid out.
  bool Make(const char* language) {
    Drop();
    if (!FontInstalled()) return false;
    root_ = std::make_unique<corvane::testhost::DeviceRoot>();
    if (!root_->Layout()) return false;
    Corvane_SetDeviceRoot(root_->path().c_str());
    if (!Corvane_MapDevicePath(fw_GetProgramFolder(), folder_)) return false;
    std::filesystem::create_directories(folder_);
    std::ofstream out(std::filesystem::path(folder_) / "cwconfiguration.ini", std::ios::binary);
    out << "[FONT_SETTING]\r\nLanguage=str:" << language
        << "\r\nDefault_Font_Index=int:0\r\nFamily_Count=int:1\r\n"
           "Face_Name_1=str:DejaVuSans\r\nFont_Path_1_Normal=str:DejaVuSans.ttf\r\n";
    ready_ = bool(out);
    return ready_;
  }
  // Forgets the root (the process's root choice too).
  void Drop() {
    if (root_) Corvane_SetDeviceRoot(nullptr);
    root_.reset();
    folder_.clear();
    ready_ = false;
  }
  // Makes it the process's device root again (each test's SetUp).
  void Select() const {
    if (root_) Corvane_SetDeviceRoot(root_->path().c_str());
  }

  bool ready() const { return ready_; }
  const std::string& path() const { return root_->path(); }
  // The program folder on the host, where the settings file lies.
  const std::string& programFolder() const { return folder_; }

 private:
  std::unique_ptr<corvane::testhost::DeviceRoot> root_;
  std::string folder_;
  bool ready_ = false;
};

inline constexpr char kEnglish[] = "English";
inline constexpr char kKorean[] = "Korean";

// The started-engine fixture `Base` (one with a `deviceRoot_` to start in) on
// the suite's DejaVu root in `Language`: a test is skipped without the font,
// fails when the root could not be laid out, and has the font host installed
// once the base is set up.
template <class Base, const char* Language = kEnglish>
class DejaVuTest : public Base {
 protected:
  static void SetUpTestSuite() { root_.Make(Language); }
  static void TearDownTestSuite() { root_.Drop(); }
  void SetUp() override {
    if (!DejaVuRoot::FontInstalled()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    ASSERT_TRUE(root_.ready()) << "the device root could not be laid out";
    root_.Select();
    this->deviceRoot_ = root_.path();
    Base::SetUp();
    if (this->HasFatalFailure()) return;
    gx_InstallFontHost();
  }
  // Nothing of the base was set up without the root.
  void TearDown() override {
    if (!root_.ready()) return;
    Base::TearDown();
  }

  static inline DejaVuRoot root_;
};

}  // namespace toolkit_test
