// A session's configuration as the units that write and route its requests
// read it: the proxies it copied from the proxy settings (or was given),
// the source it copies them from, its connection kind and the headers it
// adds. The session makes the configuration; it and every connection built
// for its requests hold a reference. Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "network/http/wire/nwHeaderList.h"

// Connection kinds (a configuration's connectionKind, the kind of the
// protocol chain built for it).
constexpr int32_t NW_CHAIN_HTTP = 1;
constexpr int32_t NW_CHAIN_WAP = 2;

// A proxy as the session keeps it: a copy of an entry of the proxy
// settings (or one the caller gave).
struct nwSessionProxy {
  char* host = nullptr;  // engine heap, or null
  uint16_t port = 0;
  uint8_t enabled = 0;
  uint8_t secondFlag = 0;  // the pipelining flag

  nwSessionProxy() = default;
  ~nwSessionProxy() { Clear(); }
  nwSessionProxy(const nwSessionProxy&) = delete;
  nwSessionProxy& operator=(const nwSessionProxy&) = delete;
  void Clear();
  // Copies host, port and flags; false without memory (the entry is then
  // left without host).
  bool Assign(const nwSessionProxy& other);
  bool SetHost(const char* text, uint16_t newPort);
  bool HasHost() const { return host && host[0]; }
};

// Where a session reads the global proxies from, handed to it when it is
// made: the proxy settings (nwSettingsProxies), or a test's.
class nwProxySource {
 public:
  // Copies the kind's first (which 0) or second (which 1) entry into out;
  // false when there is none.
  virtual bool GetEntry(int32_t kind, int which, nwSessionProxy* out) = 0;
  virtual int32_t GetSelection(int32_t kind) = 0;
  virtual void SetSelection(int32_t kind, int32_t value) = 0;
  // The kind-1 first entry's second flag, and clearing it.
  virtual uint8_t GetFirstSecondFlag() = 0;
  virtual void ClearFirstSecondFlag() = 0;
  // A proxy entry object (IProxyEntry) read into a copy, and a copy written
  // into one; false when the object is no proxy entry.
  virtual bool ReadEntryObject(IBase* entry, nwSessionProxy* out) = 0;
  virtual bool WriteEntryObject(IBase* entry, const nwSessionProxy* from) = 0;

 protected:
  ~nwProxySource() = default;
};

// Per-session configuration, counted by the one rule: the session and every
// connection built for its requests hold a reference; the last one to go
// destroys it.
class nwSessionConfig : public fwRefCounted<IBase> {
 public:
  nwSessionConfig() = default;
  ~nwSessionConfig() override;
  nwSessionConfig(const nwSessionConfig&) = delete;
  nwSessionConfig& operator=(const nwSessionConfig&) = delete;

  // The entry in use: selector 1 or 2 the first, 3 or 4 the second, else
  // none.
  nwSessionProxy* GetActiveProxy();
  // Replaces the session text by a copy (null or empty leaves none).
  bool SetText(const char* value);

  int32_t connectionKind = NW_CHAIN_HTTP;
  int32_t sessionValue = 0;
  int32_t authKind = 0;
  char* text = nullptr;
  uint8_t partsEnabled = 1;
  nwSessionProxy firstProxy;
  nwSessionProxy secondProxy;
  int32_t proxySelector = 0;
  nwHeaderList headers;
  int32_t redirectKind = 0;
  uint8_t immediateStart = 0;
};
