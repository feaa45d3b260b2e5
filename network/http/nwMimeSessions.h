// Content-type handler sessions: a response whose content type has a
// handler plug-in registered under "NET:MIME:" plus the lower-cased type is
// handed to that plug-in. The HTTP session keeps one nwMimeSessionList
// (made on first use); each record joins a document URL to its
// nwMimeSession, which registers the names of the document's parts, runs
// the plug-in's start sequence, feeds it the body bytes and, when the
// plug-in reports completion, removes itself and deletes its registered
// names through the storage of the scheduler that the list's session
// services name. Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwObject.h"
#include "framework/fwResult.h"

class nwHttpSession;
class nwMimeSessionList;
class nwSessionServices;
class nwUrl;

// What the registry's prefix and the type make the plug-in's name.
constexpr const char NW_MIME_PLUGIN_PREFIX[] = "NET:MIME:";

// The completion callback a handler plug-in is given: done not 0 ends the
// session; the middle word is not read.
typedef void (*nwMimeDoneFn)(int32_t done, uintptr_t unused, void* context);

// The outside handler plug-in (slots 6-12 after the object's own).
class IMimeHandler : public fwObject {
 public:
  virtual fwResult RegisterCallback(nwMimeDoneFn callback, void* context) = 0;  // 6
  virtual fwResult SetMainName(const char* name) = 0;                           // 7
  virtual fwResult AddName(const char* name) = 0;                               // 8
  virtual int32_t Write(const uint8_t* data, int32_t length) = 0;               // 9
  virtual fwResult Start() = 0;                                                 // 10
  virtual fwResult Reserved11() { return FW_OK; }                               // 11
  virtual fwResult SetUrl(const char* url) = 0;                                 // 12
};

class nwMimeSession {
 public:
  explicit nwMimeSession(nwMimeSessionList* owner) : owner_(owner) {}
  ~nwMimeSession();
  nwMimeSession(const nwMimeSession&) = delete;
  nwMimeSession& operator=(const nwMimeSession&) = delete;

  // Takes one reference on the handler.
  void SetHandler(IMimeHandler* handler);
  IMimeHandler* Handler() const { return handler_; }
  // A name copy for the list (none twice); with the first-name flag set
  // the first one is also kept as the main name.
  void AddName(const char* name);
  // The start sequence: without names the URL and Start; else the
  // callback, then (unless registerOnly) the main name first, the other
  // names, the URL and Start. Names and URL that a write already gave are
  // not given again (only names registered since then follow, as further
  // names). Answers the handler's last result (FW_FAIL without handler).
  fwResult Start(const char* url, int32_t registerOnly);
  // Body bytes for the handler; 0 without handler. The first write
  // registers the completion callback and, with the document URL given,
  // first hands over the names registered so far and the URL, so that a
  // handler learns what the bytes belong to before it gets them.
  int32_t Write(const uint8_t* data, int32_t length, const char* url = nullptr);
  // Tells the HTTP session the handler session ended, deletes every
  // registered name through the storage and lets the handler go.
  void Close();
  static void OnDone(int32_t done, uintptr_t unused, void* context);

  void MarkFirst() { firstFlag_ = 1; }
  nwMimeSessionList* Owner() const { return owner_; }
  void ClearOwner() { owner_ = nullptr; }
  uint32_t NameCount() const { return names_.GetCount(); }
  const char* NameAt(int32_t i) { return reinterpret_cast<const char*>(names_.GetAt(i)); }
  const char* FirstName() const { return firstName_; }
  uint8_t Started() const { return started_; }

 private:
  void FreeNames();
  // Names and URL to the handler, once: the main name first, then the
  // others, then the URL. Answers the first refusal or the URL's result.
  fwResult Introduce(IMimeHandler* h, const char* url);

  IMimeHandler* handler_ = nullptr;
  fwList names_;  // char* copies
  char* firstName_ = nullptr;
  uint8_t firstFlag_ = 0;
  nwMimeSessionList* owner_;
  uint8_t started_ = 0;
  uint8_t introduced_ = 0;  // names and URL were handed over
  uint32_t namesGiven_ = 0;  // names of the list handed over so far
};

class nwMimeSessionList {
 public:
  // For the session (null: none), reaching the scheduler's storage through
  // `services`, which outlive the list.
  nwMimeSessionList(nwHttpSession* session, nwSessionServices& services) : session_(session), services_(services) {}
  virtual ~nwMimeSessionList();
  nwMimeSessionList(const nwMimeSessionList&) = delete;
  nwMimeSessionList& operator=(const nwMimeSessionList&) = delete;

  // 1 when a handler serves the URL (an existing record counts), else 0.
  int32_t Open(nwUrl* request, const char* contentType);
  nwMimeSession* FindByUrl(const char* url);
  nwMimeSession* FindByRequest(nwUrl* request);
  void AddName(const char* url, const char* name);
  // Takes the session's record out, closes and deletes the session.
  void Remove(nwMimeSession* session);
  // The owning HTTP session is going: nothing is told to it any more.
  void ClearSession() { session_ = nullptr; }
  nwHttpSession* Session() const { return session_; }
  nwSessionServices& Services() const { return services_; }
  uint32_t Count() const { return records_.GetCount(); }

 private:
  struct Record {
    nwMimeSession* session;
    char* url;
    IMimeHandler* handler;
  };
  Record* RecordOf(const char* url);

  fwList records_;  // Record*
  nwHttpSession* session_;
  nwSessionServices& services_;
};

