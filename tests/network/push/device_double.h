// The device-info plug-in "Push:OEMDependency:DeviceInfo", which lies
// outside the system, as a double of the tests: its answers come from
// g_device, and Register() adds it to a started library's component table
// and registry under its name (lb_InstallComponentTable takes it away).
#pragma once

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "framework/fwComponentManager.h"
#include "framework/fwMemory.h"
#include "framework/fwRegistry.h"
#include "framework/fwText.h"
#include "network/push/nwOTAResponder.h"
#include "tests/network/http/test_component.h"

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

// Resets the double's answers and registers it (`rows` keeps the component
// table while it is installed): false when the registry refused it.
inline bool RegisterDevice(std::vector<fwStaticComponent>& rows) {
  g_device = Device();
  DeviceComponent::Install(rows);
  fwRef* registry = fwComponentManager::GetInstance()->Registry();
  uint32_t block = 0;
  return fw_Succeeded(fw_RegisterInformalComponent(registry, kDeviceComponent, kDeviceComponent, &block)) &&
         fw_Succeeded(fw_RegisterClass(registry, NW_PUSH_DEVICE_INFO, block + 1));
}

}  // namespace pushtest
