// The two sides of an exchange in flight: the protocol session at the top
// of a connection's chain (nwProtocolSession) and the operations it calls
// on the transaction that carries the request (nwTransactionBase), with the
// chain builder that makes a session for a transaction (nwChainBuilder,
// asked with an nwChainRequest). The scheduler's transaction, the HTTP
// session, the plug-ins' adapters and WAP's push listener implement them.
// Interfaces only; the objects behind them run on the UI thread.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"
#include "network/http/exchange/nwSessionEvent.h"
#include "network/http/url/nwUrl.h"

class nwSessionConfig;
class nwTransactionBase;

// UrlOperation selectors of the request URL's user and password.
constexpr uintptr_t NW_URLOP_USER = 2;
constexpr uintptr_t NW_URLOP_PASSWORD = 3;

// What the transaction, the scheduler and the session ask of the protocol
// session at the top of a connection's chain (the HTTP session and the other
// upper objects implement it).
class nwProtocolSession {
 public:
  virtual ~nwProtocolSession() = default;
  // Starts the exchange on the URL text (null when the URL is not valid).
  virtual fwResult Start(const char* url, nwTransactionBase* transaction) = 0;
  // The same on a URL the caller holds parsed: a session that keeps a
  // parsed URL of its own may take it from the caller's record instead of
  // reading the text again. Here: Start on the URL's composed text.
  virtual fwResult StartOn(nwUrl* url, nwTransactionBase* transaction);
  virtual fwResult Abort() = 0;
  virtual fwResult OnPromptAnswer(uintptr_t answer, nwTransactionBase* transaction) = 0;
  virtual fwResult SetCredentials(const char* user, const char* password) = 0;
  // Attaches the session to a transaction (null detaches it).
  virtual void SetTransaction(nwTransactionBase* transaction) = 0;
  virtual uint32_t GetPromptMode() = 0;
  virtual void SetPromptMode(uint32_t mode) = 0;
};

// What a chain builder is given: the chain kind of the session
// configuration, the request's protocol type for push requests, the
// priority byte, the URL, and for a redirect the new location and the
// session that carried the exchange so far.
struct nwChainRequest {
  int32_t chainKind;
  uint32_t pushType;
  uint8_t priority;
  nwUrl* url;
  nwUrl* newLocation;  // null for a first start
  nwProtocolSession* current;
  nwSessionConfig* config;
};

// The protocol chain factory as the transaction reaches it: builds the
// protocol session of a chain (for a redirect it may answer the current
// session). The transaction is made with its builder (its maker's: the
// protocol factory, or a test's). When no chain can be built
// (null) Start answers CannotStart and the transaction stays queued.
class nwChainBuilder {
 public:
  virtual ~nwChainBuilder() = default;
  virtual nwProtocolSession* Build(const nwChainRequest& request) = 0;
};

// The operations that the protocol session calls on its transaction.
class nwTransactionBase {
 public:
  virtual ~nwTransactionBase() = default;                                              // 1
  virtual void SetSession(nwProtocolSession* session, uintptr_t arg) = 0;              // 2
  virtual fwResult GetContentType(char* buffer, int32_t size) = 0;                     // 3
  // 4: without a buffer the length of the post data; a buffer larger than
  // it gets the bytes and a zero byte; a smaller one (or one of exactly the
  // length) gets the data's address in its first word when it holds a word.
  virtual int32_t GetPostData(void* buffer, int32_t* length) = 0;
  virtual fwResult GetUrlText(char* buffer, int32_t size) = 0;                         // 5
  // 6: the buffer holds length + 1 bytes: a zero byte follows the bytes
  // while they are delivered.
  virtual fwResult DeliverData(int32_t length, uint8_t* bytes) = 0;
  virtual void OnDropped() = 0;                                                        // 7
  virtual fwResult SetSessionWord(uintptr_t arg, uint32_t word) = 0;                   // 8
  virtual fwResult GetCacheInfo(uint32_t* cacheMode, uint32_t* groupId, char* buffer, int32_t size) = 0;  // 9
  virtual fwResult ReportConnectionWord() = 0;                                         // 10
  virtual fwResult Notify(uint32_t code, uintptr_t p1, uintptr_t p2, uintptr_t p3) = 0;  // 11
  virtual void Complete() = 0;                                                         // 12
  virtual fwResult GetBodyFileName(char* buffer, int32_t* length) = 0;                 // 13
  virtual uintptr_t GetPartChain() = 0;                                                // 14
  virtual fwResult GetPutData(uint8_t* buffer, int32_t* length) = 0;                   // 15
  virtual fwResult GetPutFileName(char* buffer, int32_t* length) = 0;                  // 16
  virtual fwResult GetPutContentType(char* buffer, int32_t size) = 0;                  // 17
  // p1 selects a text getter of the request URL (an IUrl slot, or one of
  // the NW_URLOP_ selectors above), p2 and p3 are its buffer and size.
  virtual fwResult UrlOperation(uintptr_t p1, uintptr_t p2, uintptr_t p3, uintptr_t p4) = 0;  // 18
  // 19: an event of the protocol session, by kind. The transaction keeps
  // it typed up to the caller's notice; an object that only hands events
  // on (a plug-in's table, a test's recorder) gets its words through
  // Notify, which is what this base does.
  virtual fwResult Report(const nwSessionEvent& event) {
    const nwNoticeEvent n = event.Notice();
    return Notify(n.code, n.p1, n.p2, n.p3);
  }
};
