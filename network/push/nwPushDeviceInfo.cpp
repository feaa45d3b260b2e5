/*
 * Answers the push session's questions about the terminal from values gathered once, when the
 * object is made. The component entry supplies a component whose CreateInstance builds the object;
 * its constructor fills fixed buffers from the platform and the settings store and derives the
 * flag word from them. The getters then copy out of these buffers or out of constants, so a
 * changed setting shows only in an object made later. Password buffers are overwritten when the
 * object ends.
 */
#include "network/push/nwPushDeviceInfo.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwRegistry.h"
#include "framework/fwShared.h"
#include "framework/fwText.h"
#include "middleware/services/mwSettingsStore.h"
#include "network/http/text/nwSettingsSections.h"
#include "network/push/nwOTAcache.h"
#include "platform/win32/win32_sysinfo.h"

namespace {

void Wipe(char* text, size_t size) {
  // Written through a volatile pointer, since the compiler could otherwise drop stores to memory
  // that is about to go out of use.
  volatile char* p = text;
  for (size_t i = 0; i < size; ++i) p[i] = 0;
}

// Leaves a zero-ended text in every case: empty without a store or a value, and ended in the last
// byte whatever the store wrote. The size must be at least 1.
void Setting(const char* key, char* buffer, uint32_t size) {
  buffer[0] = 0;
  mwSettingsStore* store = mwSettingsStore::GetInstance();
  if (!store || !store->ReadString(NW_SETTINGS_HTTP_SETTING, key, buffer, size)) buffer[0] = 0;
  buffer[size - 1] = 0;
}

// A missing store or an unreadable key counts as off.
bool Flag(const char* key) {
  bool on = false;
  mwSettingsStore* store = mwSettingsStore::GetInstance();
  return store && store->ReadBool(NW_SETTINGS_HTTP_SETTING, key, &on) && on;
}

// Copies a text the GetItem way: without a buffer only its length.
fwResult CopyItem(const char* text, char* buffer, int32_t size, int32_t* length) {
  const int32_t n = int32_t(std::strlen(text));
  if (length) *length = n;
  if (!buffer) return FW_OK;
  // The ending zero needs room too: a text of 4 characters takes a size of at least 5. The length
  // is already set by now, so a refused caller knows what to provide.
  if (size <= n) return FW_FAIL;
  std::memcpy(buffer, text, size_t(n) + 1);
  return FW_OK;
}

class nwPushDeviceComponent final : public fwComponent {
 public:
  nwPushDeviceComponent() : fwComponent("pushdeviceinfo") {}

  fwResult CreateInstance(fwClassId localId, IBase** out) override {
    if (out) *out = nullptr;
    if (localId != NW_PUSH_DEVICE_LOCAL_ID) return FW_CM_E_CANNOT_CREATE_INSTANCE;
    auto* device = new (std::nothrow) nwPushDeviceInfo();
    if (out) {
      *out = device;
    } else {
      // Without a receiver the object is made just to tell whether it could be, and must be
      // deleted here.
      delete device;
    }
    return device ? FW_CM_OK : FW_CM_E_INSUFFICIENT_MEMORY;
  }

  fwResult RegisterClasses(fwRef* registry, const char* moduleName) override {
    uint32_t block = 0;
    const fwResult r = fw_RegisterInformalComponent(registry, NW_PUSH_DEVICE_COMPONENT, moduleName, &block);
    // Without a block there is no base for the class id, which is the block plus the local id that
    // CreateInstance checks.
    if (!fw_Succeeded(r) || !block) return r;
    return fw_RegisterClass(registry, NW_PUSH_DEVICE_INFO, block + NW_PUSH_DEVICE_LOCAL_ID);
  }

  fwResult UnregisterClasses(fwRef*) override { return FW_CM_OK; }
};

}  // namespace

void nw_PushTerminalId(char* out, int32_t size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  WCHAR model[64] = {};
  if (!SystemParametersInfoW(SPI_GETOEMINFO, sizeof model, model, 0) || !model[0]) return;
  char text[64] = {};
  // Takes at most 63 characters, so the zero from the initializer always ends the text. A model
  // "Model 7,A" on version 5.2.19 becomes "Model-7-A/5.2.19".
  for (size_t i = 0; i + 1 < sizeof text && model[i]; ++i) {
    const WCHAR c = model[i];
    // The id is sent in header values and quoted parameters.
    text[i] = (c <= ' ' || c >= 0x7F || c == '"' || c == '\\' || c == ',') ? '-' : char(c);
  }
  OSVERSIONINFOW version = {};
  // GetVersionExW fails unless the structure states its size beforehand.
  version.dwOSVersionInfoSize = sizeof version;
  if (GetVersionExW(&version)) {
    std::snprintf(out, size_t(size), "%s/%u.%u.%u", text, unsigned(version.dwMajorVersion),
                  unsigned(version.dwMinorVersion), unsigned(version.dwBuildNumber));
  } else {
    std::snprintf(out, size_t(size), "%s", text);
  }
}

nwPushDeviceInfo::nwPushDeviceInfo() {
  nw_PushTerminalId(m_terminalId, int32_t(sizeof m_terminalId));
  Setting(NW_PUSH_KEY_USER, m_user, sizeof m_user);
  Setting(NW_PUSH_KEY_PASSWORD, m_password, sizeof m_password);
  Setting(NW_PUSH_KEY_PROXY_USER, m_proxyUser, sizeof m_proxyUser);
  Setting(NW_PUSH_KEY_PROXY_PASSWORD, m_proxyPassword, sizeof m_proxyPassword);
  Setting(NW_PUSH_KEY_REALM, m_realm, sizeof m_realm);
  // Must follow nw_PushTerminalId above, as an empty buffer is what tells that there is no id.
  if (!m_terminalId[0]) m_flags |= NW_PUSH_NO_TERMINAL_ID;
  if (Flag(NW_PUSH_KEY_HIDE_ID)) m_flags |= NW_PUSH_HIDE_TERMINAL_ID;
  if (Flag(NW_PUSH_KEY_CHALLENGE)) m_flags |= NW_PUSH_CHALLENGE_PROXY;
}

nwPushDeviceInfo::~nwPushDeviceInfo() {
  Wipe(m_password, sizeof m_password);
  Wipe(m_proxyPassword, sizeof m_proxyPassword);
}

fwResult nwPushDeviceInfo::GetCapabilities(nwPushCapabilities* out) {
  if (!out) return FW_FAIL;
  // The texts are copies because the receiver frees them; a copy that fails for lack of memory
  // leaves its field null.
  out->accept = fw_StrCopy(NW_PUSH_ACCEPT);
  out->acceptCharset = fw_StrCopy(NW_PUSH_ACCEPT_CHARSET);
  out->acceptEncoding = nullptr;  // pushed bodies are kept as they come
  out->acceptLanguage = fw_StrCopy(NW_PUSH_ACCEPT_LANGUAGE);
  out->acceptAppId = fw_StrCopy(NW_PUSH_ACCEPT_APP_ID);
  out->messageSize = NW_OTA_SPOOL_LIMIT;
  out->maxPushRequests = NW_PUSH_MAX_REQUESTS;
  return FW_OK;
}

fwResult nwPushDeviceInfo::GetFlags(uint32_t* out) {
  if (!out) return FW_FAIL;
  *out = m_flags;
  return FW_OK;
}

fwResult nwPushDeviceInfo::GetItem(int32_t item, char* buffer, int32_t size, int32_t* length) {
  switch (item) {
    case NW_PUSH_ITEM_BASIC:
    case NW_PUSH_ITEM_PROXY_BASIC: {
      const char* user = item == NW_PUSH_ITEM_BASIC ? m_user : m_proxyUser;
      const char* password = item == NW_PUSH_ITEM_BASIC ? m_password : m_proxyPassword;
      // "user:password", or nothing without a user.
      char joined[sizeof m_user + sizeof m_password + 1] = {};
      // Each part has at most 63 characters, so 63 + 1 + 63 and the ending zero fit the 129 bytes
      // uncut. Without a user the item is an empty text, which still counts as success.
      if (user[0]) std::snprintf(joined, sizeof joined, "%s:%s", user, password);
      const fwResult r = CopyItem(joined, buffer, size, length);
      // The joined text contains the password, so it is cleared from the stack once it is copied
      // out.
      Wipe(joined, sizeof joined);
      return r;
    }
    case NW_PUSH_ITEM_USER: return CopyItem(m_user, buffer, size, length);
    case NW_PUSH_ITEM_PASSWORD: return CopyItem(m_password, buffer, size, length);
    case NW_PUSH_ITEM_PROXY_USER: return CopyItem(m_proxyUser, buffer, size, length);
    case NW_PUSH_ITEM_PROXY_PASSWORD: return CopyItem(m_proxyPassword, buffer, size, length);
    case NW_PUSH_ITEM_TERMINAL_ID: return CopyItem(m_terminalId, buffer, size, length);
    default:
      if (length) *length = 0;
      return FW_FAIL;
  }
}

fwResult nwPushDeviceInfo::GetRealms(fwList* list) {
  if (!list) return FW_FAIL;
  // Empty realms are left out, so a terminal without id or extra realm yields an unchanged list. A
  // copy the list does not take is freed here, since no one else would own it.
  for (const char* realm : {static_cast<const char*>(m_terminalId), static_cast<const char*>(m_realm)}) {
    if (!realm[0]) continue;
    char* copy = fw_StrCopy(realm);
    if (copy && !list->AddTail(reinterpret_cast<fwWord>(copy))) fw_Free(copy);
  }
  return FW_OK;
}

fwResult nwPushDeviceInfo::HandleOptionsBody(char* buffer, int32_t size, int32_t, int32_t* length) {
  if (length) *length = 0;
  if (buffer && size > 0) buffer[0] = 0;
  return FW_OK;
}

int pd_ComponentEntry(fwInitBlock* init) {
  if (!init) return 0;
  // The shared context is attached first, so that the component is already constructed with it in
  // place.
  fw_AttachSharedContext(init->sharedBlock);
  init->component = new (std::nothrow) nwPushDeviceComponent();
  return 1;
}
