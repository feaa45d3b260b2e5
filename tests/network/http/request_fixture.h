// Request tests: a device root of the test's own with the program folder,
// so that the settings store reads and writes a real "cwconfiguration.ini";
// helpers for handles and URL objects.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/fwObject.h"
#include "framework/port/fwFile.h"
#include "network/http/exchange/nwRequest.h"
#include "network/http/url/nwUrl.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_strings.h"
#include "tests/common/testhost/testhost.h"

namespace reqtest {

namespace fs = std::filesystem;

class RequestTest : public ::testing::Test {
 public:
  static std::string UrlText(IUrl* u) {
    if (!u) return "(none)";
    char buf[512] = {};
    int32_t size = sizeof buf;
    if (!fw_Succeeded(u->GetText(buf, &size))) return "";
    return buf;
  }

 protected:
  void SetUp() override {
    Corvane_SetDeviceRoot(root_.path().c_str());
    std::string folder;
    ASSERT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
    fs::create_directories(folder);
    settings_ = fs::path(folder) / "cwconfiguration.ini";
  }
  void TearDown() override {
    for (IBase* o : objects_) o->Release();
    objects_.clear();
    UnloadSettings();
    Corvane_SetDeviceRoot(nullptr);
  }

  // Ends the settings store as the middleware's unload does (which saves
  // the file); the next use reads the file again.
  void UnloadSettings() { fw_DestroyComponentObjects("middleware"); }
  void WriteSettings(const std::string& text) {
    std::ofstream out(settings_, std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::string SettingsText() const {
    std::ifstream in(settings_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // A handle with one reference, released at the end of the test.
  nwRequest* NewRequest() {
    auto* r = new nwRequest();
    r->AddRef();
    objects_.push_back(r);
    return r;
  }
  // A handle that shares other's record.
  nwRequest* SharedWith(nwRequest* other) {
    auto* r = new nwRequest(other);
    r->AddRef();
    objects_.push_back(r);
    return r;
  }
  // A URL object parsed from text (none parsed for null).
  nwUrl* Url(const char* text) {
    auto* u = new nwUrl();
    u->AddRef();
    if (text) u->Parse(text);
    objects_.push_back(u);
    return u;
  }
  static std::string RequestUrl(nwRequest* r) { return r->Record() ? UrlText(&r->Record()->url) : "(no record)"; }
  static std::string PostData(nwRequest* r) {
    int32_t size = 0;
    if (r->GetPostData(nullptr, &size) != NW_OK) return "(none)";
    std::vector<char> buf(size_t(size) + 1);
    size = int32_t(buf.size());
    if (r->GetPostData(buf.data(), &size) != NW_OK) return "(failed)";
    return std::string(buf.data(), size_t(size));
  }
  static std::string Headers(nwRequest* r) {
    char buf[512] = {};
    int32_t size = sizeof buf;
    if (r->GetHeaders(buf, &size) != NW_OK) return "(none)";
    return buf;
  }

  corvane::testhost::DeviceRoot root_;
  fs::path settings_;
  std::vector<IBase*> objects_;
};

}  // namespace reqtest
