// A started engine over a fresh device root laid out as the device has it
// (tools/layout-device.sh: NanumGothic and DejaVu Sans in \Windows\), with
// an optional "FONT_SETTING" section written before the start.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "framework/port/fwFile.h"
#include "graphics/fonts/gxFont.h"
#include "platform/win32/win32_file.h"
#include "platform/win32/win32_strings.h"
#include "tests/common/net/engine.h"
#include "tests/common/testhost/testhost.h"

namespace fonts_test {

constexpr const char* kNanum = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// NanumGothic first, DejaVu Sans second, the persistent caches as asked.
inline std::string TwoFamilies(bool secondFont, bool firstLoading, const std::string& cacheType = "Asian_Cache") {
  return std::string("Language=str:Korean\r\nDefault_Font_Index=int:0\r\nUse_Second_Font=bool:") +
         (secondFont ? "true" : "false") + "\r\nUse_First_Loading=bool:" + (firstLoading ? "true" : "false") +
         "\r\nFamily_Count=int:2\r\nFace_Name_1=str:NanumGothic\r\nFont_Path_1_Normal=str:NanumGothic.ttf\r\n"
         "Face_Name_2=str:DejaVuSans\r\nFont_Path_2_Normal=str:DejaVuSans.ttf\r\nCACHE_TYPE=str:" +
         cacheType + "\r\nUSE_GLYPH_CACHE=bool:true\r\nUSE_NOHINT_GLYPH_CACHE=bool:true\r\n"
         "USE_BITMAP_CACHE=bool:true\r\nHINT_TYPE=str:FULL\r\n";
}

// A font object from the middleware factory's maker, with the one reference
// the component manager gives its caller.
inline gxFont* NewFontObject() {
  gxFont* f = static_cast<gxFont*>(gx_CreateFontObject());
  if (f) f->AddRef();
  return f;
}

class FontEngine {
 public:
  // `fontSection`: lines of the "FONT_SETTING" section, or empty for none.
  // `rootPath`: an existing root to run in again (kept), or empty for a new one.
  explicit FontEngine(const std::string& fontSection, const std::string& rootPath = std::string()) {
    if (rootPath.empty()) {
      root_ = std::make_unique<corvane::testhost::DeviceRoot>();
      path_ = root_->path();
      laidOut_ = root_->Layout();
    } else {
      path_ = rootPath;
      laidOut_ = true;
    }
    Corvane_SetDeviceRoot(path_.c_str());
    std::string folder;
    if (Corvane_MapDevicePath(fw_GetProgramFolder(), folder)) {
      std::filesystem::create_directories(folder);
      programFolder_ = folder;
      if (!fontSection.empty()) {
        std::ofstream out(std::filesystem::path(folder) / "cwconfiguration.ini", std::ios::binary);
        out << "[FONT_SETTING]\r\n" << fontSection;
      }
    }
    engine_ = std::make_unique<engine::Engine>(path_);
  }
  ~FontEngine() { engine_.reset(); }

  bool ready() const { return laidOut_ && engine_ && engine_->started() && !programFolder_.empty(); }
  void Stop() { engine_->Stop(); }
  const std::string& root() const { return path_; }
  std::string ProgramFile(const std::string& name) const {
    return (std::filesystem::path(programFolder_) / name).string();
  }
  // The "FONT_SETTING" section of the settings file as written (after Stop).
  std::map<std::string, std::string> FontSection() const {
    std::ifstream in(ProgramFile("cwconfiguration.ini"), std::ios::binary);
    std::map<std::string, std::string> keys;
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line[0] == '[') {
        inside = line == "[FONT_SETTING]";
        continue;
      }
      const size_t eq = line.find('=');
      if (inside && eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
  }

 private:
  std::unique_ptr<corvane::testhost::DeviceRoot> root_;
  std::string path_;
  std::string programFolder_;
  bool laidOut_ = false;
  std::unique_ptr<engine::Engine> engine_;
};

}  // namespace fonts_test
