#include "network/wap/nwWapPushListener.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "framework/fwComponentManager.h"
#include "framework/fwIStorageFile.h"
#include "framework/fwISystem.h"
#include "framework/fwMemory.h"
#include "framework/fwText.h"
#include "framework/fwWrappers.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwSettingsStore.h"
#include "network/auth/nwProxySettings.h"
#include "network/cache/nwCacheEntry.h"
#include "network/auth/nwSessionConfig.h"
#include "network/http/wire/nwRequestInfo.h"
#include "network/http/text/nwSettingsSections.h"
#include "network/push/nwPushStorage.h"
#include "network/http/transport/nwRtpChannel.h"
#include "network/wap/nwWapServices.h"
#include "network/wap/nwWtpBearer.h"

namespace {

constexpr uint32_t kConnectionKindWap = 2;
constexpr int32_t kProxyKindWap = 2;
// The handler's events of a push.
constexpr uint32_t kEventBody = 7;
constexpr uint32_t kEventContent = 8;
constexpr uint32_t kEventApplicationId = 26;

// "HTTP_SETTING" "WAP_PUSH_PORT": a port number, or the standard port when
// empty or not a number from 1 to 65535.
uint16_t PushPort() {
  uint16_t port = NW_WAP_PUSH_PORT;
  mwSettingsStore* store = mwSettingsStore::GetInstance();
  if (!store || !store->ReadPort(NW_SETTINGS_HTTP_SETTING, "WAP_PUSH_PORT", &port)) return NW_WAP_PUSH_PORT;
  return port;
}

// The response head of a kept push: when it arrived.
constexpr char kReceived[] = "X-Push-Received: ";

// A gateway push of the inbox: "push://<host>/wap-<serial>".
bool IsGatewayPush(const char* key) {
  return key && std::strncmp(key, "push://", 7) == 0 && std::strstr(key + 7, "/wap-") != nullptr;
}

// The gateway pushes of the inbox, as the record of each tells.
struct KeptPush {
  char* key;
  uint32_t received;  // 0 when the record does not tell
  int32_t size;
};

bool CollectGatewayPush(const char* key, const nwPushRecord& record, void* context) {
  if (!IsGatewayPush(key)) return true;
  uint32_t received = 0;
  const char* head = record.texts[3];
  if (head && std::strncmp(head, kReceived, sizeof kReceived - 1) == 0)
    received = uint32_t(std::strtoul(head + sizeof kReceived - 1, nullptr, 10));
  char* copy = fw_StrCopy(key);
  if (copy) static_cast<std::vector<KeptPush>*>(context)->push_back({copy, received, record.bodySize});
  return true;
}

void Replace(char** field, const char* text) {
  fw_Free(*field);
  *field = text ? fw_StrCopy(text) : nullptr;
}

}  // namespace

// ------------------------------------------------------------------ life

void nwWapPushListener::Stop(nwWapPushListener*& home) {
  nwWapPushListener* listener = home;
  home = nullptr;
  delete listener;
}

void nwWapPushListener::Update(nwWapPushListener*& home, int32_t connectionKind, nwWapServices& services) {
  const char* host = nullptr;
  uint16_t gatewayPort = 0;
  uint32_t address = 0;
  ISystem* system = fw_GetSystem();
  const bool wanted = uint32_t(connectionKind) == kConnectionKindWap &&
                      nw_ProxyHost(services.ProxySettings(), kProxyKindWap, 0, &host, &gatewayPort) && host &&
                      *host && system && fw_Succeeded(system->InetAddr(host, &address)) && address != 0 &&
                      address != 0xFFFFFFFFu;
  if (!wanted) {
    Stop(home);
    return;
  }
  const uint16_t port = PushPort();
  const nwWapPushListener* current = home;
  if (current && current->m_bearer && current->m_port == port && current->m_gatewayAddress == address &&
      current->m_gatewayPort == gatewayPort && std::strcmp(current->m_gatewayHost, host) == 0) {
    return;
  }
  Stop(home);
  auto* listener = new (std::nothrow) nwWapPushListener(services);
  if (!listener) return;
  if (!listener->Open(host, gatewayPort, address, port)) {
    delete listener;
    return;
  }
  home = listener;
}

bool nwWapPushListener::Open(const char* gatewayHost, uint16_t gatewayPort, uint32_t gatewayAddress, uint16_t port) {
  m_gatewayHost = fw_StrCopy(gatewayHost);
  m_gatewayPort = gatewayPort;
  m_gatewayAddress = gatewayAddress;
  m_port = port;
  // The scheduler's layer registry serves the socket's readiness.
  if (!m_gatewayHost || !m_services.Scheduler()) return false;
  m_config = new (std::nothrow) nwSessionConfig();
  if (!m_config) return false;
  m_config->AddRef();
  m_config->connectionKind = kConnectionKindWap;
  m_config->firstProxy.SetHost(gatewayHost, gatewayPort);
  m_config->proxySelector = 1;
  m_channel = new (std::nothrow) nwRtpChannel(nullptr, m_services.LayerServices());
  if (!m_channel) return false;
  // The bearer owns the transport from here on.
  m_bearer = new (std::nothrow) nwWtpBearer(m_channel, m_services);
  if (!m_bearer) {
    delete m_channel;
    m_channel = nullptr;
    return false;
  }
  const fwSocketAddress local = {0, port};
  if (fw_Failed(m_channel->OpenReceiverSocket()) || fw_Failed(m_channel->Bind(&local, nullptr))) return false;
  return Renew();
}

bool nwWapPushListener::Renew() {
  delete m_handler;
  m_handler = m_services.MakePushTaker(m_bearer, m_config);
  if (!m_handler) return false;
  ISystem* system = fw_GetSystem();
  uint16_t port = 0;
  if (system) system->HToNS(m_gatewayPort, &port);
  m_handler->TakePushesFor(this, fwSocketAddress{m_gatewayAddress, port});
  // The bearer reports to the listener, which hands each datagram on.
  m_bearer->SetUpper(this);
  return true;
}

nwWapPushListener::~nwWapPushListener() {
  delete m_handler;
  if (m_bearer) m_bearer->SetUpper(nullptr);
  delete m_bearer;  // and the transport with its socket
  if (m_config) m_config->Release();
  fw_Free(m_gatewayHost);
  fw_Free(m_contentType);
  fw_Free(m_applicationId);
}

fwResult nwWapPushListener::OnCloseCompleted() {
  m_bearer = nullptr;
  m_channel = nullptr;
  delete m_handler;
  m_handler = nullptr;
  return FW_OK;
}

// ---------------------------------------------------------------- pushes

fwResult nwWapPushListener::OnReadable() {
  if (!m_handler) return FW_OK;
  m_completed = false;
  m_hasBody = false;
  m_mediaCode = 0;
  Replace(&m_contentType, nullptr);
  Replace(&m_applicationId, nullptr);
  const fwResult r = m_handler->OnReadable();
  if (m_completed) Keep();
  // A handler takes one push: the next goes to a new one. A datagram that
  // was not a push left the handler as it was.
  if (m_handler->PushReceived()) Renew();
  return r;
}

fwResult nwWapPushListener::Notify(uint32_t code, uintptr_t p1, uintptr_t p2, uintptr_t) {
  const char* text = reinterpret_cast<const char*>(p1);
  switch (code) {
    case kEventContent:
      Replace(&m_contentType, text);
      m_mediaCode = uint32_t(p2);
      break;
    case kEventApplicationId:
      Replace(&m_applicationId, text);
      break;
    case kEventBody:
      m_hasBody = text && std::strcmp(text, NW_WAP_PUSH_FILE) == 0;
      break;
    default:
      break;
  }
  return FW_OK;
}

void nwWapPushListener::Complete() { m_completed = true; }

void nwWapPushListener::Keep() {
  nwPushStorage* storage = m_services.PushStorage();
  if (!m_hasBody || !storage) return;
  // A key of its own for every push, also across runs: the inbox's next
  // file serial.
  nwPushStore& store = storage->Store();
  if (!store.OpenIndex()) return;
  m_serial = store.NextSerial();
  store.CloseIndex();
  char key[sizeof m_lastKey];
  std::snprintf(key, sizeof key, "push://%s/wap-%u", m_gatewayHost, unsigned(m_serial));
  IStorageFile* file = nw_NewStorageFile();
  if (!file) return;
  if (!fw_Succeeded(file->Open(NW_WAP_PUSH_FILE, STG_OPEN_READ))) {
    nw_CloseBodyFile(&file);
    return;
  }
  // A body larger than a push may bring is not kept.
  int32_t size = 0;
  if (!fw_Succeeded(file->GetSize(&size)) || size <= 0 || size > kMaxBody) {
    nw_CloseBodyFile(&file);
    return;
  }
  uint32_t now = 0;
  fw_GetCurrentTime(&now);
  MakeRoom(now, size);
  nwPushMessage* message = store.OpenMessage(key);
  nwRequestInfo info;
  info.statusCode = 200;
  info.mediaCode = m_mediaCode;
  nwRequestInfo::SetText(&info.contentType, m_contentType);
  nwRequestInfo::SetText(&info.applicationId, m_applicationId);
  char received[48];
  std::snprintf(received, sizeof received, "%s%u\r\n", kReceived, unsigned(now));
  nwRequestInfo::SetText(&info.rawHeaders, received);
  bool ok = message && message->Fill(&info, 0, 0) == 1;
  int32_t total = 0;
  while (ok && total <= kMaxBody) {
    char buffer[1024];
    int32_t n = 0;
    if (!fw_Succeeded(file->Read(buffer, sizeof buffer, &n)) || n <= 0) break;
    ok = message->Write(buffer, n) == 1;
    total += n;
  }
  nw_CloseBodyFile(&file);
  if (!message) return;
  if (total > kMaxBody) ok = false;
  message->SetContentLength(total);
  // An empty push has nothing to keep. A message the inbox did not keep is
  // still ours: Discard takes its file and the message away on every path.
  if (!ok || total == 0 || message->Commit(0, 0) != 1) {
    message->Discard();
    return;
  }
  ++m_kept;
  std::memcpy(m_lastKey, key, sizeof m_lastKey);
}

void nwWapPushListener::MakeRoom(uint32_t now, int32_t size) {
  nwPushStorage* storage = m_services.PushStorage();
  if (!storage) return;
  std::vector<KeptPush> kept;
  storage->Store().ForEachMessage(CollectGatewayPush, &kept);
  // Oldest first: by arrival, then by key (the serial) for the same second.
  int32_t count = int32_t(kept.size());
  int64_t bytes = 0;
  for (const KeptPush& p : kept) bytes += p.size;
  std::vector<bool> gone(kept.size(), false);
  for (;;) {
    int32_t oldest = -1;
    bool expired = false;
    for (size_t i = 0; i < kept.size(); ++i) {
      if (gone[i]) continue;
      // An arrival in the future (the clock was set back) or unknown counts
      // as old.
      const bool old = kept[i].received == 0 || kept[i].received > now || now - kept[i].received > kMaxAgeSeconds;
      if (old && !expired) {
        oldest = int32_t(i);
        expired = true;
        break;
      }
      if (oldest < 0 || kept[i].received < kept[size_t(oldest)].received ||
          (kept[i].received == kept[size_t(oldest)].received &&
           std::strlen(kept[i].key) < std::strlen(kept[size_t(oldest)].key)) ||
          (kept[i].received == kept[size_t(oldest)].received &&
           std::strlen(kept[i].key) == std::strlen(kept[size_t(oldest)].key) &&
           std::strcmp(kept[i].key, kept[size_t(oldest)].key) < 0)) {
        oldest = int32_t(i);
      }
    }
    if (oldest < 0) break;
    if (!expired && count < kMaxKept && bytes + size <= kMaxBytes) break;
    storage->Store().RemoveMessage(kept[size_t(oldest)].key);
    gone[size_t(oldest)] = true;
    --count;
    bytes -= kept[size_t(oldest)].size;
  }
  for (KeptPush& p : kept) fw_Free(p.key);
}
