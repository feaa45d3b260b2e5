// The session object (class 0x3005) through which a client submits requests
// and receives their events through its callback table, with its
// per-session configuration (nwSessionConfig.h) shared by the connections
// built for its requests; the request handle that carries one submitted request; and the callback holder
// (class 0x3010). Runs on the UI thread; inCallback and closePending guard
// against re-entry from the caller's own callbacks.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "framework/fwResult.h"
#include "network/http/exchange/nwRequest.h"
#include "network/auth/nwSessionConfig.h"
#include "framework/engine/nwClientTables.h"

class nwContentKind;
class nwCookieStore;
class nwDispatcherSource;
class nwNetworkSettings;
class nwScheduler;
class nwHttpWriterServices;

class nwSession;
struct nwRequestLink;
struct nwEventRecord;
struct nwStartedEvent;
struct nwDataEvent;
struct nwAuthEvent;
struct nwNoticeEvent;


// What a session and its request handles reach of the component: the
// network settings, the scheduler its requests go to, the dispatcher its
// posted release goes through, the cookie store and the request writer's
// services its rendered request text is written with, and the record of a
// load's first content kind. The network context implements it; a null
// answer means the service does not exist (not started, or stopped).
class nwSubmitServices {
 public:
  virtual nwNetworkSettings* Settings() = 0;
  virtual nwScheduler* Scheduler() = 0;
  virtual nwDispatcherSource& DispatcherSource() = 0;
  virtual nwCookieStore* CookieStore() = 0;
  virtual nwHttpWriterServices& WriterServices() = 0;
  virtual nwContentKind* ContentKind() = 0;

 protected:
  ~nwSubmitServices() = default;
};

// One submitted request's handle: the services of the session that made it
// (its scheduler counts the handle), the session, or null
// once the session let go of it, and the link of its transaction (one
// reference, taken when the transaction announced itself), whose handle word
// is cleared when the handle goes, so that neither outlives the other's
// pointer.
struct nwRequestHandle {
  nwSubmitServices* services;
  nwSession* session;
  nwRequestLink* link;

  // A handle for the session (the scheduler counts it); null without
  // memory.
  static nwRequestHandle* Create(nwSession* session);
  static void Free(nwRequestHandle* handle);
  // Delivers one event record to its handle, by its kind.
  static void Deliver(nwEventRecord& record);
  // The events, each ignored once the session let go of the handle (the
  // end then only frees it). OnEnd frees the handle.
  void OnStarted(const nwStartedEvent& event);
  void OnData(const nwDataEvent& event);
  void OnDropped();
  void OnAuth(const nwAuthEvent& event);
  // The caller's answer goes into the event.
  void OnNotice(nwNoticeEvent& event);
  void OnEnd();
};


class nwSession final : public ISession {
 public:
  // A session with its configuration, which reads the global proxies from
  // `proxies` (null without memory). Its submissions go to the scheduler of
  // `services`, where it also reads the network settings and the cookie
  // store; the services outlive every session.
  static nwSession* Create(fwComponent* owner, nwProxySource& proxies, nwSubmitServices& services);
  ~nwSession() override;

  fwResult QueryInterface(fwClassId id, void** out) override;

  fwResult SetCredentials(const char* user, const char* password) override;
  fwResult SubmitRequest(IBase* request, const nwSessionCallbacks* callbacks) override;
  fwResult SubmitRequestFlagged(IBase* request, const nwSessionCallbacks* callbacks, uint32_t flag) override;
  fwResult SubmitRequestWithValue(IBase* request, const nwSessionCallbacks* callbacks, uint32_t value) override;
  fwResult GetProperty(const char* name, char* buffer, int32_t* size) override;
  fwResult SetCallbacks(const nwSessionCallbacks* callbacks) override;
  fwResult Cancel() override;
  fwResult Abort(uint32_t mode) override;
  fwResult AnswerPrompt(uintptr_t answer) override;
  fwResult SetSessionValue(int32_t value) override;
  fwResult GetConnectionKind(int32_t* out) override;
  fwResult SetConnectionKind(int32_t value) override;
  fwResult GetProxy(char* buffer, int32_t* size, uint16_t* port) override;
  fwResult SetProxy(const char* host, uint16_t port) override;
  fwResult SetProxyEntry(IBase* entry) override;
  fwResult GetProxyEntry(IBase* entry) override;
  fwResult SetHeaders(IBase* headerList) override;
  fwResult GetHeaders(IBase* headerList) override;
  fwResult SetPartsFlag(uint8_t value) override;
  fwResult GetPartsFlag(uint8_t* out) override;
  fwResult SetAltProxy(const char* host, uint16_t port) override;
  fwResult GetAltProxy(char* buffer, int32_t* size, uint16_t* port) override;
  fwResult SetAltProxyEntry(IBase* entry) override;
  fwResult GetAltProxyEntry(IBase* entry) override;
  fwResult RenderRequestText(IBase* request, char* buffer, int32_t* size) override;

  // The common submission.
  fwResult Submit(IRequest* request, const nwSessionCallbacks* callbacks, uint32_t value);
  uint32_t CallEventCallback(uint32_t code, uintptr_t p1, uintptr_t p2, uintptr_t p3);
  void UseProxyEntry(const nwSessionProxy* entry);
  // From the event loop, after a cancel asked for inside a callback.
  void OnPostedRelease();

  nwRequestLink* Link() const { return m_link; }
  void SetLink(nwRequestLink* link) { m_link = link; }
  // Lets go of the current link (count - 1).
  void LetGoLink();
  // Cancels the request of the current link and lets go of the link.
  void CancelLink(int keepHandle);
  nwSessionConfig* Config() const { return m_config; }
  nwSubmitServices& Services() const { return m_services; }
  const nwSessionCallbacks* Callbacks() const { return m_callbacks; }
  uint8_t InCallback() const { return m_inCallback; }
  uint8_t ClosePending() const { return m_closePending; }

 private:
  nwSession(nwProxySource& proxies, nwSubmitServices& services) : m_proxies(proxies), m_services(services) {}
  bool Init();
  fwResult SubmitSlot(IBase* request, const nwSessionCallbacks* callbacks, uint32_t value);
  void FreeCallbacks();
  bool CopyCallbacks(const nwSessionCallbacks* callbacks);
  void CancelInsideCallback();
  static fwResult GetProxyText(nwSessionProxy& entry, char* buffer, int32_t* size, uint16_t* port);

  nwProxySource& m_proxies;
  nwSubmitServices& m_services;
  nwRequestLink* m_link = nullptr;
  nwSessionCallbacks* m_callbacks = nullptr;
  nwSessionConfig* m_config = nullptr;
  uint8_t m_inCallback = 0;
  uint8_t m_closePending = 0;
};

// Class 0x3010: carries a callback of (context, a, b) that nothing in the
// component sets; SetCallback is the setter a client uses.
class nwCallbackInvoker {
 public:
  virtual fwResult Invoke(uintptr_t a, uintptr_t b) = 0;

 protected:
  ~nwCallbackInvoker() = default;
};

class nwCallbackHolder final : public fwRefObject, public nwCallbackInvoker {
 public:
  typedef void (*Callback)(uintptr_t context, uintptr_t a, uintptr_t b);
  explicit nwCallbackHolder(fwComponent* owner) { SetOwner(owner); }

  fwResult QueryInterface(fwClassId id, void** out) override;
  // 6: answers NW_E_RESERVED and does nothing.
  virtual fwResult Reserved6() { return kReserved6; }
  fwResult Invoke(uintptr_t a, uintptr_t b) override;
  void SetCallback(Callback callback, uintptr_t context) {
    m_callback = callback;
    m_context = context;
  }
  nwCallbackInvoker* Invoker() { return this; }

  static constexpr fwResult kReserved6 = NW_E_RESERVED;

 private:
  Callback m_callback = nullptr;
  uintptr_t m_context = 0;
  uintptr_t m_unused = 0;
};
