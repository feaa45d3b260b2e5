// A push proxy's HTTP request as the OTA push session reads it: the framer
// (nwOTAFramer) cuts bytes into a request line, a header block and a body
// (by its declared length, or without end for the spool's message), the
// parser (nwOTARequestParser, the network's response header parser with the
// push header kinds) fills the request record (nwOTARequest: method, push
// OTA version, authentication parameters, CPI tag and the flag value that
// selects the answer), and the request context (nwOTARequestContext) ties
// them together for one request and reports to the session's sink. The
// parser is made with the cookie store and head observer of the push
// services the context is made with.
//
// Every scan is bounded by the bytes given; the texts kept are copies on
// the engine heap. Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

#include "framework/fwCoreTables.h"

#include "network/http/wire/nwResponseParser.h"

class nwPushServices;
class nwRequestInfo;

// Methods.
constexpr int32_t NW_OTA_OTHER = 0;
constexpr int32_t NW_OTA_OPTIONS = 1;
constexpr int32_t NW_OTA_POST = 2;

// Flag values of a request.
enum : uint32_t {
  NW_OTA_UNANSWERABLE = 1,
  NW_OTA_CPI_OPTIONS = 16,
  NW_OTA_CPI_POST = 32,
  NW_OTA_CPI_MISMATCH = 0x40,
  NW_OTA_REALM_REFUSED = 0x100,
  NW_OTA_CHALLENGE_BASIC = 0x1000,
  NW_OTA_CHALLENGE_DIGEST = 0x2000,
  NW_OTA_GIVEN_UP = 0x4000,
  NW_OTA_AUTH_BASIC = 0x10000,
  NW_OTA_AUTH_DIGEST = 0x20000,
  NW_OTA_AUTH_NO_RETRY = 0x40000,
  NW_OTA_AUTH_RETRY = 0x80000,
};

// Digest parameters of one header, each an owned text or none.
struct nwOTADigestParams {
  enum Field { kUser, kDomain, kNonce, kNc, kCnonce, kOpaque, kStale, kAlgorithm, kQop, kReserved, kResponse, kUri,
               kCount };
  char* fields[kCount] = {};

  nwOTADigestParams() = default;
  ~nwOTADigestParams();
  nwOTADigestParams(const nwOTADigestParams&) = delete;
  nwOTADigestParams& operator=(const nwOTADigestParams&) = delete;
  const char* Get(Field f) const { return fields[f]; }
  void Set(Field f, const char* text);
};

struct nwOTARequest {
  int32_t method = NW_OTA_OTHER;
  uint8_t otaVersion = 0;
  char* challengeRealm = nullptr;
  char* authorizationRealm = nullptr;
  // "user:password" of a Basic authorization, decoded.
  char* basicCredentials = nullptr;
  uint32_t flags = 0;
  char cpiTag[5] = {};
  nwOTADigestParams* challenge = nullptr;
  nwOTADigestParams* authorization = nullptr;

  nwOTARequest() = default;
  ~nwOTARequest() { Reset(); }
  nwOTARequest(const nwOTARequest&) = delete;
  nwOTARequest& operator=(const nwOTARequest&) = delete;
  // Flag value 0 and every text and parameter record freed (the method,
  // version and tag stay).
  void Reset();
};

class nwOTARequestParser final : public nwResponseParser {
 public:
  nwOTARequestParser(nwOTARequest* request, nwRequestInfo* info, nwCookieStore* cookies, nwHeadObserver* heads);
  ~nwOTARequestParser() override;
  // Resets the record and parses the zero-ended header block into it and
  // into the request description.
  void Parse(const char* text);
  void OnAction(nwLexerParser* parser, int32_t production, char* text, uint8_t action) override;

 private:
  // The scheme word of a push authentication header: Basic or Digest adds
  // its flag; Digest starts an empty parameter record.
  void OnScheme(const char* text, uint32_t basicFlag, uint32_t digestFlag, nwOTADigestParams** params);
  void OnChallengeAction(char* text, nwAction action);
  void OnAuthorizationAction(char* text, nwAction action);
  void OnOtherHeader(const char* text);
  // The header line of the block that holds `text` (a token of it), or
  // null.
  const char* LineOf(const char* text) const;

  nwOTARequest* m_request;
  nwRequestInfo* m_info;
  char* m_block = nullptr;   // the block being parsed (the lexer's copy)
  char* m_pristine = nullptr;  // an untouched copy of it
  int32_t m_blockLength = 0;
  uint8_t m_retries = 0;
  uint8_t m_inChallenge = 0;
  uint8_t m_inAuthorization = 0;
};

// What the framer reports, in this order.
class nwOTAFramerSink {
 public:
  virtual void OnStartLine(char* line) = 0;
  // The header block with the line end of its last line, zero-ended.
  virtual void OnHeaders(char* text) = 0;
  virtual void OnBody(const uint8_t* data, int32_t length) = 0;
  virtual void OnComplete() = 0;
  // The body's declared length; -1 for a body without a known end.
  virtual int32_t DeclaredLength() = 0;

 protected:
  ~nwOTAFramerSink() = default;
};

class nwOTAFramer {
 public:
  enum State : int32_t { kStartLine = 1, kHeaders = 3, kBody = 4, kDone = 5 };
  explicit nwOTAFramer(nwOTAFramerSink* sink) : m_sink(sink) {}
  ~nwOTAFramer();
  nwOTAFramer(const nwOTAFramer&) = delete;
  nwOTAFramer& operator=(const nwOTAFramer&) = delete;

  // Bytes of the stream: the bytes consumed (kept ones count); -1 without
  // memory.
  int32_t OnData(const uint8_t* data, int32_t length);
  // Back to the start line for the next message (pending bytes dropped).
  void Restart();
  // The next header block is skipped (a continued message's).
  void SkipNextHeaders() {
    m_state = kHeaders;
    m_skipHeaders = 1;
  }
  // Nothing more of this message is taken.
  void Finish() { m_state = kDone; }
  int32_t State() const { return m_state; }
  int32_t Received() const { return m_received; }

 private:
  bool Keep(const uint8_t* data, int32_t length);
  int32_t BodyStep(const uint8_t* data, int32_t length);

  nwOTAFramerSink* m_sink;
  uint8_t* m_pending = nullptr;
  int32_t m_pendingLength = 0;
  int32_t m_received = 0;
  int32_t m_state = kStartLine;
  uint8_t m_skipHeaders = 0;
};

// What the request context reports to the session.
class nwOTARequestSink {
 public:
  virtual void OnRequestHeaders() = 0;
  virtual void OnRequestBody(const uint8_t* data, int32_t length, int32_t received, int32_t declared) = 0;
  virtual void OnRequestComplete(int32_t length) = 0;

 protected:
  ~nwOTARequestSink() = default;
};

// One request: its description, record and framer. Counted by the one
// rule; destroyed at 0.
class nwOTARequestContext final : public fwRefCounted<IBase>, private nwOTAFramerSink {
 public:
  // A context with count 1, or null without memory.
  static nwOTARequestContext* Create(nwOTARequestSink* owner, nwPushServices& services);
  // Bytes of the request: the bytes consumed, -1 without memory.
  int32_t Feed(const uint8_t* data, int32_t length);
  void SetOwner(nwOTARequestSink* owner) { m_owner = owner; }
  nwOTARequestSink* GetOwner() const { return m_owner; }
  nwRequestInfo* GetRequestInfo() const { return m_info; }
  nwOTARequest& Request() { return m_request; }
  int32_t FramerState() const { return m_framer.State(); }

 private:
  nwOTARequestContext(nwOTARequestSink* owner, nwPushServices& services)
      : m_owner(owner), m_services(services), m_framer(this) {}
  ~nwOTARequestContext() override;

  void OnStartLine(char* line) override;
  void OnHeaders(char* text) override;
  void OnBody(const uint8_t* data, int32_t length) override;
  void OnComplete() override;
  int32_t DeclaredLength() override;

  nwOTARequestSink* m_owner;
  nwPushServices& m_services;
  nwRequestInfo* m_info = nullptr;
  nwOTARequest m_request;
  nwOTAFramer m_framer;
  int32_t m_lastPiece = 0;
};

// The CPI tag of a header line: the part after its first ":", without
// leading blanks and tabs or trailing line ends, cut to 4 characters. False
// (tag unchanged) when the line has no ":" or nothing follows it.
bool nw_OTACpiTag(const char* line, char tag[5]);
