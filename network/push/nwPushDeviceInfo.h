// The terminal's device-info plug-in "Push:OEMDependency:DeviceInfo", which
// the OTA push answers (nwOTAResponder) ask for the terminal's identity, its
// push credentials and its push capabilities. Its component "pushdeviceinfo"
// is a row of the library's component table, registered with the others at
// start; each CreateInstanceByName gives a new nwPushDeviceInfo that reads its
// values when it is made:
// - the terminal id: the platform's model text and system version,
//   "<model>/<major>.<minor>.<build>" (blanks and quotes of the model as
//   '-'); none when the platform tells no model;
// - the credentials from the settings section "HTTP_SETTING": the
//   terminal's "PUSH_USER" and "PUSH_PASSWORD" (answering a proxy that
//   challenges it), the proxy's "PUSH_PROXY_USER" and "PUSH_PROXY_PASSWORD"
//   (checked before a push is taken), the extra realm "PUSH_REALM" besides
//   the terminal id, and the flags "PUSH_HIDE_TERMINAL_ID" and
//   "PUSH_CHALLENGE_PROXY";
// - the capabilities of the push inbox: the types it keeps, UTF-8 and
//   Latin-1 texts, the user interface's languages, the browser's
//   application id, one push at a time of at most the spool's size.
// The body of an OPTIONS request carries nothing this terminal answers.
// UI thread only, as the push session that asks.
#pragma once

#include "framework/fwCoreTables.h"
#include "network/push/nwOTAResponder.h"

// The component's informal name in the registry and its class.
constexpr const char NW_PUSH_DEVICE_COMPONENT[] = "PushDeviceInfo";
constexpr fwClassId NW_PUSH_DEVICE_LOCAL_ID = 1;

// Settings keys of "HTTP_SETTING".
constexpr const char NW_PUSH_KEY_USER[] = "PUSH_USER";
constexpr const char NW_PUSH_KEY_PASSWORD[] = "PUSH_PASSWORD";
constexpr const char NW_PUSH_KEY_PROXY_USER[] = "PUSH_PROXY_USER";
constexpr const char NW_PUSH_KEY_PROXY_PASSWORD[] = "PUSH_PROXY_PASSWORD";
constexpr const char NW_PUSH_KEY_REALM[] = "PUSH_REALM";
constexpr const char NW_PUSH_KEY_HIDE_ID[] = "PUSH_HIDE_TERMINAL_ID";
constexpr const char NW_PUSH_KEY_CHALLENGE[] = "PUSH_CHALLENGE_PROXY";

// The push capabilities the terminal states.
constexpr const char NW_PUSH_ACCEPT[] = "text/plain, text/html, application/vnd.wap.sic, application/vnd.wap.slc";
constexpr const char NW_PUSH_ACCEPT_CHARSET[] = "utf-8, iso-8859-1";
constexpr const char NW_PUSH_ACCEPT_LANGUAGE[] = "en, es, zh";
constexpr const char NW_PUSH_ACCEPT_APP_ID[] = "x-wap-application:wml.ua";
constexpr int32_t NW_PUSH_MAX_REQUESTS = 1;

class nwPushDeviceInfo final : public IPushDeviceInfo {
 public:
  nwPushDeviceInfo();
  ~nwPushDeviceInfo() override;
  nwPushDeviceInfo(const nwPushDeviceInfo&) = delete;
  nwPushDeviceInfo& operator=(const nwPushDeviceInfo&) = delete;

  fwResult GetCapabilities(nwPushCapabilities* out) override;
  fwResult GetFlags(uint32_t* out) override;
  fwResult GetItem(int32_t item, char* buffer, int32_t size, int32_t* length) override;
  fwResult GetRealms(fwList* list) override;
  fwResult HandleOptionsBody(char* buffer, int32_t size, int32_t bodyLength, int32_t* length) override;

 private:
  char m_terminalId[160] = {};
  char m_user[64] = {};
  char m_password[64] = {};
  char m_proxyUser[64] = {};
  char m_proxyPassword[64] = {};
  char m_realm[64] = {};
  uint32_t m_flags = 0;
};

// The terminal id of the platform's model and version (see above) into a
// buffer of `size` bytes; empty when the platform tells no model.
void nw_PushTerminalId(char* out, int32_t size);

int pd_ComponentEntry(fwInitBlock* init);  // "pushdeviceinfo"
