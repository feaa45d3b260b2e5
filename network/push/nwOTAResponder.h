// The answers of the OTA push session: nwOTAResponder composes, for each
// request the session has read, the answer text ("HTTP/1.1 204 No Content"
// and the push headers, above all "X-Wap-Push-Status"): capability queries
// with the CPI tag, the terminal's authorization towards the push proxy
// (SHA-1 Digest or Basic), the check of the proxy's own credentials (MD5
// Digest of RFC 2617 or Basic) and the terminal's challenge. The terminal's
// identity, credentials and capabilities come from the device-info plug-in
// "Push:OEMDependency:DeviceInfo", which lies outside the system.
//
// The proxy's credentials are always checked before anything is accepted;
// a Digest answer counts only with a nonce that this responder issued
// (random, kept for the session) and is compared in constant time. Runs on
// the UI thread; no locks.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwCoreTables.h"
#include "framework/fwString.h"

class nwOTAcache;
struct nwOTARequest;

constexpr const char NW_PUSH_DEVICE_INFO[] = "Push:OEMDependency:DeviceInfo";
constexpr const char NW_OTA_PATH[] = "/wappush";

// The push capabilities of the terminal; texts from the engine heap (the
// receiver frees them) or none.
struct nwPushCapabilities {
  char* accept = nullptr;
  char* acceptCharset = nullptr;
  char* acceptEncoding = nullptr;
  char* acceptLanguage = nullptr;
  char* acceptAppId = nullptr;
  int32_t messageSize = 0;
  int32_t maxPushRequests = 0;
};

// Device-info flags.
enum : uint32_t {
  NW_PUSH_NO_TERMINAL_ID = 1,
  NW_PUSH_HIDE_TERMINAL_ID = 0x100,
  NW_PUSH_CHALLENGE_PROXY = 0x200,
};

// Items of GetItem.
enum : int32_t {
  NW_PUSH_ITEM_BASIC = 0,
  NW_PUSH_ITEM_USER = 1,
  NW_PUSH_ITEM_PASSWORD = 2,
  NW_PUSH_ITEM_PROXY_BASIC = 3,
  NW_PUSH_ITEM_PROXY_USER = 4,
  NW_PUSH_ITEM_PROXY_PASSWORD = 5,
  NW_PUSH_ITEM_TERMINAL_ID = 6,
};

// The device-info plug-in's table after the base interface.
class IPushDeviceInfo : public fwRefObject {
 public:
  virtual fwResult GetCapabilities(nwPushCapabilities* out) = 0;
  virtual fwResult GetFlags(uint32_t* out) = 0;
  // Copies the item's text (zero-ended) into the buffer; without a buffer
  // only *length is set.
  virtual fwResult GetItem(int32_t item, char* buffer, int32_t size, int32_t* length) = 0;
  // Appends realm texts (engine heap, the caller frees them).
  virtual fwResult GetRealms(fwList* list) = 0;
  // The text answering an OPTIONS request that carried a body of
  // `bodyLength` bytes (in the spool file); without a buffer only *length.
  virtual fwResult HandleOptionsBody(char* buffer, int32_t size, int32_t bodyLength, int32_t* length) = 0;
};

// Flag value of a POST that was challenged for the proxy's credentials: the
// session reads the next request on the connection.
constexpr uint32_t NW_OTA_CHALLENGED = 0x200;

class nwOTAResponder {
 public:
  nwOTAResponder();
  ~nwOTAResponder();
  nwOTAResponder(const nwOTAResponder&) = delete;
  nwOTAResponder& operator=(const nwOTAResponder&) = delete;

  // Before the next request: the plug-in is made again and the answer
  // emptied (the nonces issued stay).
  void Reset();
  // Appends the answer; may change the request's flag value (1: no answer
  // can be given).
  void Compose(nwOTAcache* spool, nwOTARequest* request, int32_t* failures);

  // The answer and the part of it that went out.
  const char* Answer() const { return m_answer.GetString(); }
  int32_t AnswerLength() const { return m_answer.GetLength(); }
  bool IsEmpty() const { return m_answer.GetLength() <= m_sent; }
  int32_t Sent() const { return m_sent; }
  void Consume(int32_t count) { m_sent += count; }
  // The X-Wap-Push-Status code of the last answer (0 when none).
  int32_t LastStatus() const { return m_status; }
  // The last answer accepted the request (a status of 400 or 500).
  bool Accepted() const { return m_status == 400 || m_status == 500; }

  void SetMismatchMark() { m_mismatch = 1; }
  const char* TerminalId() const { return m_terminalId; }
  bool HasDeviceInfo() const { return m_device != nullptr; }

  // A fresh nonce (32 hexadecimal digits of random bytes), remembered as
  // issued; false when no random bytes could be had.
  bool NewNonce(char out[33]);
  bool IssuedNonce(const char* nonce);

 private:
  void Load();
  void Unload();
  void Append(const char* text) { m_answer.Append(text); }
  // A parameter: name="value", with ", " before all but the first.
  void Parameter(const char* name, const char* value, bool first = false);
  void Status(const char* line);
  // An item's text (at most size - 1 characters); empty when missing.
  void Item(int32_t item, char* buffer, int32_t size);
  bool RealmKnown(const char* realm);
  bool OptionsBodyAnswer(nwOTAcache* spool);
  // 1 checked and accepted, 0 not answerable; -1 refused (the answer has
  // its failure part).
  int32_t CheckProxy(nwOTARequest* r, int32_t* failures);
  bool ProxyCredentialsRequired();
  void Challenge();
  bool TerminalAuthorization(nwOTARequest* r, bool proxyVerified);
  bool CapabilityAnswer(nwOTARequest* r);

  fwString m_answer;
  int32_t m_sent = 0;
  int32_t m_status = 0;
  char* m_terminalId = nullptr;
  IPushDeviceInfo* m_device = nullptr;
  uint8_t m_omitId = 0;
  uint8_t m_challenge = 0;
  uint8_t m_mismatch = 0;
  fwList m_nonces;  // engine-heap texts
};

// Lower-case hexadecimal of the bytes, zero-ended (out holds 2n + 1).
void nw_OTAHex(const uint8_t* bytes, int32_t n, char* out);
// Equal texts, compared in time independent of where they differ.
bool nw_OTASameText(const char* a, const char* b);
// A copy of a request or answer text for the log with the values of the
// authorization headers replaced by "[redacted]" (engine heap), or null.
char* nw_OTARedacted(const char* text, int32_t length);
