// The events a protocol session reports about its exchange, by name, each
// with a struct of what it carries. A session hands them to its transaction
// (nwTransactionBase::Report); the transaction acts on the few it must (a
// new location, the group id, a stored part that starts a linked request)
// and turns each into the notice for the caller's event callback: the code
// and three words of the session callback table, which Notice() gives.
// Texts and records an event points to are valid during the call only.
// Plain values; any thread.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"
#include "network/http/transport/nwDispatcher.h"

struct nwCredentialsReport;

// The event kinds; the value is the code the callback table receives.
enum class nwSessionEventKind : uint32_t {
  Cached = 0,          // the response comes from the cache
  Lookup = 1,          // the host name is being resolved
  ConnectPending = 2,  // waiting for the data connection
  Connected = 3,
  RequestSent = 4,
  Response = 5,        // nwResponseEvent
  Location = 6,        // nwLocationEvent
  CacheBody = 7,       // nwBodyEvent
  Content = 8,         // nwContentEvent
  CacheInfo = 9,       // nwCacheInfoEvent
  Progress = 12,       // nwProgressEvent
  Sent = 13,           // nwSentEvent
  Decoded = 14,        // nwDecodedEvent
  Over = 15,           // the exchange is over
  EntryHeldData = 16,  // the store already held the body
  Refresh = 17,        // nwRefreshEvent
  ResetContent = 18,   // a 205 response
  Connecting = 19,
  Retry = 20,          // nwRetryEvent
  Error = 21,          // nwErrorEvent
  AskPlain = 22,       // nwTextEvent: the URL of a plain connection to be asked for
  AskSecure = 23,      // nwTextEvent: the URL of a secure connection to be asked for
  Announce = 24,       // the exchange begins
  Part = 25,           // a part of a listed URL
  ApplicationId = 26,  // nwTextEvent: the push's application id
  Group = 27,          // nwGroupEvent
  PartStored = 28,     // nwTextEvent: the body path of a part other than the root
  RootDone = 29,       // nwStoredPartEvent: the root part was stored
  PartDone = 30,       // nwStoredPartEvent: another part was stored; starts its linked request
  UploadTotals = 31,   // nwUploadTotalsEvent
  UploadFile = 32,     // nwFileEvent: a file to be sent and its size
  FileProgress = 33,   // nwFileEvent: a file being sent and the bytes consumed
  Certificate = 34,    // nwCertificateEvent
  Credentials = 35,    // nwCredentialsEvent
  Disposition = 36,    // nwDispositionEvent
};

// The response head arrived: its raw text and status (words: head, status, 0).
struct nwResponseEvent {
  const char* head;
  int32_t status;
};
// A location of the response. The session reports the location, a mark
// (1 a location that is not followed, 0 a redirect, else the group id of
// a stored part), the status and the URL's fragment; the handler hands the
// transaction the location with its fragment joined, the status and its
// cache mode (words: location, status, cacheMode).
struct nwLocationEvent {
  const char* location;
  const char* fragment;
  uint32_t mark;
  int32_t status;
  uint32_t cacheMode;
};
// The body's file (words: path, length, 0).
struct nwBodyEvent {
  const char* path;
  uint32_t length;
};
// The content type, its media code and charset code (words: type, media, charset).
struct nwContentEvent {
  const char* type;
  uint32_t media;
  uint32_t charset;
};
// The stored response's times (words: expiry, date, last modified).
struct nwCacheInfoEvent {
  uint32_t expiry;
  uint32_t date;
  uint32_t lastModified;
};
// Body bytes arrived: the count to show (the caller reads it through the
// address; null when there is none), bytes received and expected (words:
// shown, received, expected).
struct nwProgressEvent {
  const int32_t* shown;
  int32_t received;
  int32_t expected;
};
// Part of the request went out (words: 0, sent so far, total).
struct nwSentEvent {
  uint32_t sent;
  uint32_t total;
};
// The stored body was decoded (words: 0, length, length before; the length
// before is -1 when it was not known).
struct nwDecodedEvent {
  int32_t length;
  int32_t lengthBefore;
};
// A refresh target and its delay in seconds (words: target, delay, 0).
struct nwRefreshEvent {
  const char* target;
  uint32_t delay;
};
// The exchange is retried: the file being sent, if any, and the retries
// used (words: file, used, 0).
struct nwRetryEvent {
  const char* file;
  int32_t used;
};
// The exchange failed: the session state and its detail (words: 0, state, detail).
struct nwErrorEvent {
  int32_t state;
  int32_t detail;
};
// A text of the event's kind (words: text, 0, 0).
struct nwTextEvent {
  const char* text;
};
// The group id of the exchange's parts (words: 0, group, 0).
struct nwGroupEvent {
  uint32_t groupId;
};
// A part was stored under its key (words: key, group, 0).
struct nwStoredPartEvent {
  const char* key;
  uint32_t groupId;
};
// The files of an upload: how many and their total size (words: 0, count, total).
struct nwUploadTotalsEvent {
  int32_t count;
  int32_t total;
};
// A file of an upload and a byte count (words: path, amount, 0).
struct nwFileEvent {
  const char* path;
  uint32_t amount;
};
// The secure transport's certificate details (words: record, 0, 0).
struct nwCertificateEvent {
  const void* record;
};
// Stored credentials were applied to the request (words: report, 0, 0).
struct nwCredentialsEvent {
  const nwCredentialsReport* report;
};
// The Content-Disposition parameter and type (words: parameter, type, 0).
struct nwDispositionEvent {
  const char* parameter;
  const char* type;
};

// One event: its kind and the struct of that kind (kinds without a struct
// carry nothing). Made with the functions below.
struct nwSessionEvent {
  nwSessionEventKind kind;
  union {
    nwResponseEvent response;
    nwLocationEvent location;
    nwBodyEvent body;
    nwContentEvent content;
    nwCacheInfoEvent cacheInfo;
    nwProgressEvent progress;
    nwSentEvent sent;
    nwDecodedEvent decoded;
    nwRefreshEvent refresh;
    nwRetryEvent retry;
    nwErrorEvent error;
    nwTextEvent text;
    nwGroupEvent group;
    nwStoredPartEvent part;
    nwUploadTotalsEvent uploadTotals;
    nwFileEvent file;
    nwCertificateEvent certificate;
    nwCredentialsEvent credentials;
    nwDispositionEvent disposition;
  };

  // A kind that carries nothing.
  static nwSessionEvent Bare(nwSessionEventKind kind);
  static nwSessionEvent Response(const char* head, int32_t status);
  static nwSessionEvent Location(const nwLocationEvent& location);
  static nwSessionEvent CacheBody(const char* path, uint32_t length);
  static nwSessionEvent Content(const char* type, uint32_t media, uint32_t charset);
  static nwSessionEvent CacheInfo(uint32_t expiry, uint32_t date, uint32_t lastModified);
  static nwSessionEvent Progress(const int32_t* shown, int32_t received, int32_t expected);
  static nwSessionEvent Sent(uint32_t sent, uint32_t total);
  static nwSessionEvent Decoded(int32_t length, int32_t lengthBefore);
  static nwSessionEvent Refresh(const char* target, uint32_t delay);
  static nwSessionEvent Retry(const char* file, int32_t used);
  static nwSessionEvent Error(int32_t state, int32_t detail);
  // AskPlain, AskSecure, ApplicationId or PartStored.
  static nwSessionEvent Text(nwSessionEventKind kind, const char* text);
  static nwSessionEvent Group(uint32_t groupId);
  // RootDone or PartDone.
  static nwSessionEvent StoredPart(nwSessionEventKind kind, const char* key, uint32_t groupId);
  static nwSessionEvent UploadTotals(int32_t count, int32_t total);
  // UploadFile or FileProgress.
  static nwSessionEvent File(nwSessionEventKind kind, const char* path, uint32_t amount);
  static nwSessionEvent Certificate(const void* record);
  static nwSessionEvent Credentials(const nwCredentialsReport* report);
  static nwSessionEvent Disposition(const char* parameter, const char* type);

  // The notice for the caller's event callback: the code and the words the
  // session callback table takes; its answer not yet given (a failure).
  nwNoticeEvent Notice() const;
};
