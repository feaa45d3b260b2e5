// The OTA push tests' fixture: a started library whose network takes
// "push://" requests, the device-info plug-in "Push:OEMDependency:DeviceInfo"
// (outside the system) as a double registered under its name, and the
// push initiator of tests/net playing a push proxy on loopback.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "framework/fwMemory.h"
#include "framework/fwRegistry.h"
#include "framework/fwText.h"
#include "framework/port/fwFile.h"
#include "network/push/nwOTAResponder.h"
#include "network/cache/nwCacheEntry.h"
#include "network/push/nwPushStorage.h"
#include "storage/stStorage.h"
#include "tests/http/e2e_fixture.h"
#include "platform/win32/win32_file.h"
#include "tests/http/test_component.h"

namespace pushtest {

// What the device-info double answers.
struct Device {
  std::string terminalId = "T-100";
  uint32_t flags = 0;
  std::string basic = "term:tpass";
  std::string user = "term";
  std::string password = "tpass";
  std::string proxyBasic;
  std::string proxyUser;
  std::string proxyPassword;
  std::vector<std::string> realms = {"wap.test"};
  std::vector<const char*> accept = {"text/html", "utf-8", nullptr, "en", "x-wap-application:wml.ua"};
  int32_t messageSize = 4096;
  int32_t maxPush = 2;
  std::string optionsText;
  int live = 0;
};
inline Device g_device;

// The request kind of a normal page load (the cache mode that stores).
constexpr int32_t kNormal = 1;

inline char* HeapText(const char* text) { return text ? fw_StrCopy(text) : nullptr; }

class DeviceInfo final : public IPushDeviceInfo {
 public:
  DeviceInfo() { ++g_device.live; }
  ~DeviceInfo() override { --g_device.live; }
  fwResult GetCapabilities(nwPushCapabilities* out) override {
    out->accept = HeapText(g_device.accept[0]);
    out->acceptCharset = HeapText(g_device.accept[1]);
    out->acceptEncoding = HeapText(g_device.accept[2]);
    out->acceptLanguage = HeapText(g_device.accept[3]);
    out->acceptAppId = HeapText(g_device.accept[4]);
    out->messageSize = g_device.messageSize;
    out->maxPushRequests = g_device.maxPush;
    return FW_OK;
  }
  fwResult GetFlags(uint32_t* out) override {
    *out = g_device.flags;
    return FW_OK;
  }
  fwResult GetItem(int32_t item, char* buffer, int32_t size, int32_t* length) override {
    const std::string* texts[] = {&g_device.basic,      &g_device.user,          &g_device.password,
                                  &g_device.proxyBasic, &g_device.proxyUser,     &g_device.proxyPassword,
                                  &g_device.terminalId};
    if (item < 0 || item > 6) return FW_FAIL;
    return Copy(*texts[item], buffer, size, length);
  }
  fwResult GetRealms(fwList* list) override {
    for (const std::string& r : g_device.realms) list->AddTail(reinterpret_cast<fwWord>(fw_StrCopy(r.c_str())));
    return FW_OK;
  }
  fwResult HandleOptionsBody(char* buffer, int32_t size, int32_t, int32_t* length) override {
    return Copy(g_device.optionsText, buffer, size, length);
  }

 private:
  static fwResult Copy(const std::string& text, char* buffer, int32_t size, int32_t* length) {
    if (length) *length = int32_t(text.size());
    if (!buffer) return FW_OK;
    if (size <= 0) return FW_FAIL;
    const size_t n = std::min(text.size(), size_t(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    if (length) *length = int32_t(n);
    return FW_OK;
  }
};

inline IBase* MakeDevice(fwClassId localId) { return localId == 1 ? new (std::nothrow) DeviceInfo() : nullptr; }
inline constexpr char kDeviceComponent[] = "pushdevicetest";
using DeviceComponent = nwtest::TestComponent<kDeviceComponent, &MakeDevice>;

// One exchange with the push initiator: its printed lines (answers as JSON
// texts) and what the browser's request delivered.
struct Push {
  std::vector<std::string> answers;
  std::vector<std::string> lines;  // all but the port
  e2e::Fetch fetch;
};

class PushTest : public e2e::EndToEndTest {
 protected:
  void SetUp() override {
    e2e::EndToEndTest::SetUp();
    // The program folder holds the spool "OTA.temp".
    std::string folder;
    ASSERT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
    std::filesystem::create_directories(folder);
    programFolder_ = folder;
    g_device = Device();
    DeviceComponent::Install(rows_);
    fwRef* registry = fwComponentManager::GetInstance()->Registry();
    uint32_t block = 0;
    ASSERT_TRUE(fw_Succeeded(fw_RegisterInformalComponent(registry, kDeviceComponent, kDeviceComponent, &block)));
    ASSERT_TRUE(fw_Succeeded(fw_RegisterClass(registry, NW_PUSH_DEVICE_INFO, block + 1)));
  }
  void TearDown() override {
    e2e::EndToEndTest::TearDown();
    lb_InstallComponentTable();
    EXPECT_EQ(g_device.live, 0) << "every device-info object was released";
  }

  // Plays the scenario (JSON, see tests/net/push_initiator.py) against the
  // browser's request for "push://127.0.0.1:<port>/<path>".
  Push Run(const std::string& scenario, const std::string& path = "") {
    Push p;
    peer::Process initiator({std::string(CORVANE_SOURCE_DIR) + "/tests/net/push_initiator.py", scenario}, 60);
    const int port = peer::ReadPort(initiator);
    EXPECT_NE(port, 0) << "the push initiator did not start";
    if (!port) return p;
    url_ = "push://127.0.0.1:" + std::to_string(port) + "/" + path;
    // A normal load: its body store is the inbox's message.
    p.fetch = Get(url_, kNormal, 30000);
    for (;;) {
      std::string line = initiator.ReadLine(8000);
      if (line.empty()) break;
      p.lines.push_back(line);
      if (std::getenv("PUSH_TRACE")) std::printf("%s\n", line.c_str());
      if (line.rfind("answer ", 0) == 0) p.answers.push_back(Json(line.substr(7)));
      if (line == "closed" || line == "open") break;
    }
    return p;
  }

  // A JSON string's text (the initiator's escapes: \r \n \" \\ \uXXXX).
  static std::string Json(const std::string& s) {
    std::string out;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
      if (s[i] != '\\') {
        out += s[i];
        continue;
      }
      const char c = s[++i];
      if (c == 'r') out += '\r';
      else if (c == 'n') out += '\n';
      else if (c == 't') out += '\t';
      else if (c == 'u') {
        out += char(std::stoi(s.substr(i + 1, 4), nullptr, 16));
        i += 4;
      } else out += c;
    }
    return out;
  }

  std::vector<fwStaticComponent> rows_;
  std::string url_;
  std::string programFolder_;
};

}  // namespace pushtest
