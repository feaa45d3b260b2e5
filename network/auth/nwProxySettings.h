// The network component's proxy configuration: one singleton with two proxy
// kinds (1 HTTP, 2 WAP gateway), each with a first and a second proxy entry
// and a selection word saying which of them is in use; and the proxy entry
// object (class 0x300A, interface IProxyEntry 0x3003) through which an
// application hands a proxy to ICache and reads it back. Runs on the UI
// thread; no locks.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "framework/fwResult.h"
#include "framework/fwString.h"
#include "network/auth/nwSessionConfig.h"

class nwProxySettingsSource;

// IProxyEntry (0x3003): the IBase operations, then these, in this order.
class IProxyEntry : public fwObject {
 public:
  // A null host frees the host and sets port 0 (NW_OK); an empty host is
  // refused (NW_FAIL); otherwise host and port are copied.
  virtual fwResult SetHost(const char* host, uint16_t port) = 0;
  // The host under the size convention and the port: no size word empties
  // the buffer and answers NW_FAIL; no host gives size 0 (NW_OK); a buffer
  // not larger than the host is emptied (NW_E_BUFFER_TOO_SMALL).
  virtual fwResult GetHost(char* buffer, int32_t* size, uint16_t* port) = 0;
  virtual fwResult SetEnabled(uint8_t enabled) = 0;
  virtual fwResult GetEnabled(uint8_t* out) = 0;
  virtual fwResult SetSecondFlag(uint8_t flag) = 0;
  virtual fwResult GetSecondFlag(uint8_t* out) = 0;
  // Both texts are required.
  virtual fwResult SetCredentials(int32_t type, const char* user, const char* password) = 0;
  virtual fwResult SetOption(int32_t option) = 0;
};

class nwProxyEntry final : public fwRefCounted<IProxyEntry> {
 public:
  nwProxyEntry() = default;
  // Stores host and port when the host is not empty.
  nwProxyEntry(const char* host, uint16_t port);
  ~nwProxyEntry() override;

  fwResult QueryInterface(fwClassId localId, void** out) override;

  fwResult SetHost(const char* host, uint16_t port) override;
  fwResult GetHost(char* buffer, int32_t* size, uint16_t* port) override;
  fwResult SetEnabled(uint8_t enabled) override;
  fwResult GetEnabled(uint8_t* out) override;
  fwResult SetSecondFlag(uint8_t flag) override;
  fwResult GetSecondFlag(uint8_t* out) override;
  fwResult SetCredentials(int32_t type, const char* user, const char* password) override;
  fwResult SetOption(int32_t option) override;

  // The authentication type; user and password are copied (with their
  // terminator) only into buffers larger than they are; a buffer that is
  // too small is emptied. Null buffers are skipped.
  int32_t GetCredentials(char* user, int32_t userSize, char* password, int32_t passwordSize) const;
  // Copies flags, option, host, port, type, user and password whole from
  // the source (nothing when it is this entry); the reference count and
  // owner stay. False when memory ran out (the target is then left without
  // host or credentials rather than with a cut copy).
  bool Assign(const nwProxyEntry& source);

  const char* Host() const { return m_host; }
  uint16_t Port() const { return m_port; }
  bool HasHost() const { return m_host && m_host[0]; }
  uint8_t Enabled() const { return m_enabled; }
  uint8_t SecondFlag() const { return m_secondFlag; }
  int32_t AuthType() const { return m_authType; }
  const fwString& User() const { return m_user; }
  const fwString& Password() const { return m_password; }
  int32_t Option() const { return m_option; }

 private:
  uint8_t m_enabled = 0;
  uint8_t m_secondFlag = 0;
  char* m_host = nullptr;  // engine heap, or null
  uint16_t m_port = 0;
  int32_t m_authType = 5;
  fwString m_user;
  fwString m_password;
  int32_t m_option = 1;
};

// The entries of one kind.
class nwProxyGroup {
 public:
  virtual ~nwProxyGroup() = default;
  nwProxyEntry first;
  nwProxyEntry second;
  int32_t set = 0;  // set to 1 by ICache::SetProxy and SetProxyEntry
};

class nwProxySettings final : public fwNamedObject {
 public:
  // One in the network context, made by it (see the constructor).
  void Destroy() override { delete this; }

  // 1 when the kind's first entry has a host and its selection word is 1
  // or 2.
  int IsProxyUsable(int32_t kind) const;
  // 1 when the kind's second entry has a host and its selection word is 3
  // or 4.
  int IsAltProxyUsable(int32_t kind) const;
  // 1 when the kind's second entry has a host.
  int HasAltProxy(int32_t kind) const;
  // 1 when a kind-1 proxy is in use.
  int IsProxyEnabled() const;

  // The kind's group (null for other kinds), entry 0 first, 1 second.
  nwProxyGroup* Group(int32_t kind);
  nwProxyEntry* Entry(int32_t kind, int32_t which);
  // The selection word of the kind (0 for other kinds); setting it for
  // other kinds does nothing.
  int32_t Selection(int32_t kind) const;
  void SetSelection(int32_t kind, int32_t value);

 private:
  friend class nwNetworkContext;
  // Held in `home` (the context's member), which the destructor empties.
  explicit nwProxySettings(nwProxySettings** home);
  ~nwProxySettings() override;
  const nwProxyGroup* Group(int32_t kind) const;

  nwProxyGroup m_http;
  nwProxyGroup m_wap;
  int32_t m_httpSelection = 0;
  int32_t m_wapSelection = 1;
  nwProxySettings** m_home;
};

// The ICache proxy slots, on entry `which` (0 first, 1 second) of a kind (1
// or 2) of the settings the caller hands (null: they could not be made).
// nw_ProxyHost: the entry's host (null when none; owned by the settings)
// and port; false without the settings. nw_SetProxyHost: sets host and
// port (an empty host is refused by the entry, which keeps what it had;
// still NW_OK); select 1 also marks the group set and the kind selected;
// NW_FAIL without the settings.
bool nw_ProxyHost(nwProxySettings* settings, int32_t kind, int32_t which, const char** host, uint16_t* port);
fwResult nw_SetProxyHost(nwProxySettings* settings, int32_t kind, int32_t which, const char* host, uint16_t port,
                         int32_t select);
// ICache's proxy entry slots: toEntry 1 assigns the object's proxy entry to
// entry `which` of the kind (select 1 also selects the kind); 0 assigns the
// entry to the object. NW_FAIL without the settings or a proxy entry object,
// or when the copy is not whole.
fwResult nw_AssignProxyEntry(nwProxySettings* settings, int32_t kind, int32_t which, IBase* object, int32_t toEntry,
                             int32_t select);

// The request writer's nwProxyEntry::GetCredentials and option word for a
// session's proxy, from the entry of the settings (null: none) it was
// copied from; a proxy of no entry answers as a fresh entry (type 5, empty
// texts, option 1).
int32_t nw_ProxyEntryCredentials(nwProxySettings* settings, const nwSessionProxy* proxy, char* user,
                                 int32_t userSize, char* password, int32_t passwordSize);
int32_t nw_ProxyEntryOption(nwProxySettings* settings, const nwSessionProxy* proxy);

// The sessions' view of the global proxies: the settings of its source,
// asked each time (a session made before a stop reads the settings made
// after it).
class nwSettingsProxies final : public nwProxySource {
 public:
  explicit nwSettingsProxies(nwProxySettingsSource& settings) : m_settings(settings) {}

  bool GetEntry(int32_t kind, int which, nwSessionProxy* out) override;
  int32_t GetSelection(int32_t kind) override;
  void SetSelection(int32_t kind, int32_t value) override;
  uint8_t GetFirstSecondFlag() override;
  void ClearFirstSecondFlag() override;
  bool ReadEntryObject(IBase* object, nwSessionProxy* out) override;
  bool WriteEntryObject(IBase* object, const nwSessionProxy* from) override;

 private:
  nwProxySettingsSource& m_settings;
};
