// The OTA answers and authentication (see nwOTAResponder.h).
#include "network/push/nwOTAResponder.h"

#include <cstdio>
#include <cstring>

#include "crypto/clHashStates.h"
#include "crypto/clRandom.h"
#include "framework/fwComponentManager.h"
#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/fwText.h"
#include "network/auth/nwAuthStore.h"
#include "network/http/text/nwBase64.h"
#include "network/push/nwOTAcache.h"
#include "network/push/nwOTARequest.h"
#include "network/push/nwPushStorage.h"

namespace {

// The answers composed here open with this line, whatever the outcome; accepted or refused is told
// by the X-Wap-Push-Status header. It ends only its own line, so the composing code must still add
// the blank line that closes the head.
constexpr const char kNoContent[] = "HTTP/1.1 204 No Content\r\n";
constexpr int32_t kMaxNonces = 16;

// Null and empty texts feed nothing, so a missing value and an empty one give the same digest.
void HashText(clSha1State* h, const char* text) {
  if (text && *text) h->UpdateLarge(text, std::strlen(text));
}

// The hexadecimal SHA-1 of what was fed (41 bytes); the state starts anew.
void FinalHex(clSha1State* h, char out[41]) {
  // The reset after the digest lets one state serve several hashes in a row, as
  // TerminalAuthorization does for a1, a2 and the response.
  uint8_t digest[20] = {};
  h->Final(digest);
  nw_OTAHex(digest, 20, out);
  h->Reset();
}

void Wipe(char* text, size_t size) { std::memset(text, 0, size); }

void FreeCapabilities(nwPushCapabilities& c) {
  // The list holds the addresses of the members, so the pointers in the record itself become null
  // and not just copies of them.
  for (char** t : {&c.accept, &c.acceptCharset, &c.acceptEncoding, &c.acceptLanguage, &c.acceptAppId}) {
    fw_Free(*t);
    *t = nullptr;
  }
}

// The code of a "X-Wap-Push-Status: NNN" line.
int32_t StatusCode(const char* line) {
  // Reads the first run of digits after the colon: "X-Wap-Push-Status: 412  Precondition Failed"
  // gives 412. A line without a colon, or without a digit there, gives 0.
  const char* p = std::strchr(line, ':');
  if (!p) return 0;
  int32_t code = 0;
  for (++p; *p == ' '; ++p) {
  }
  for (; *p >= '0' && *p <= '9'; ++p) code = code * 10 + (*p - '0');
  return code;
}

}  // namespace

// Writes the high half of each byte first, so 0xA7 becomes "a7". `out` must hold 2 * n + 1 bytes.
void nw_OTAHex(const uint8_t* bytes, int32_t n, char* out) {
  static const char kDigits[] = "0123456789abcdef";
  for (int32_t i = 0; i < n; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  out[2 * n] = 0;
}

// Gathers the differences over the whole of `a` instead of stopping at the first, so the time
// taken does not tell where two secrets part. Different lengths set `diff` at once: "abc" against
// "abcd" starts at 1 and stays unequal though the three compared characters agree. Null equals
// nothing, not even another null.
bool nw_OTASameText(const char* a, const char* b) {
  if (!a || !b) return false;
  const size_t na = std::strlen(a), nb = std::strlen(b);
  uint8_t diff = na == nb ? 0 : 1;
  for (size_t i = 0; i < na; ++i) diff |= uint8_t(a[i] ^ (i < nb ? b[i] : 0));
  return diff == 0;
}

// Copies a header text line by line and hides the value of credential headers: "Authorization:
// Basic abc\r\n" becomes "Authorization: [redacted]\r\n". The result is a new heap text that the
// caller owns.
char* nw_OTARedacted(const char* text, int32_t length) {
  if (!text || length < 0) return nullptr;
  fwString out;
  int32_t at = 0;
  while (at < length) {
    const char* line = text + at;
    const void* lf = std::memchr(line, '\n', size_t(length - at));
    // The length includes the line feed; a last line without one runs to the end of the text. It
    // is at least 1, so the loop always advances.
    const int32_t n = lf ? int32_t(static_cast<const char*>(lf) - line) + 1 : length - at;
    const char* colon = static_cast<const char*>(std::memchr(line, ':', size_t(n)));
    bool secret = false;
    if (colon) {
      const int32_t nameLength = int32_t(colon - line);
      for (const char* name : {"authorization", "x-wap-authorization", "proxy-authorization"}) {
        // The lengths must agree first, otherwise a longer name that merely begins with one of
        // these would count as a match.
        if (nameLength == int32_t(std::strlen(name)) && fw_StrNICmp(line, name, nameLength) == 0) secret = true;
      }
    }
    if (secret) {
      out.Append(line, int(colon - line + 1));
      out.Append(" [redacted]");
      // The line end is put back as it was found, and a last line without one gets none.
      if (line[n - 1] == '\n') out.Append(n >= 2 && line[n - 2] == '\r' ? "\r\n" : "\n");
    } else {
      out.Append(line, n);
    }
    at += n;
  }
  return fw_StrCopy(out.GetString());
}

// ========================================================== life

nwOTAResponder::nwOTAResponder() { Load(); }

// The nonces are freed here and not in Unload, so they outlive a Reset and a proxy can still
// answer a challenge sent before it.
nwOTAResponder::~nwOTAResponder() {
  Unload();
  while (m_nonces.GetCount()) fw_Free(reinterpret_cast<char*>(m_nonces.RemoveAt(0)));
}

// Must run before each further Load: Load only sets the two flags to 1 and overwrites the
// pointers, so old flags would stick and the old id and device would be lost.
void nwOTAResponder::Unload() {
  fw_Free(m_terminalId);
  m_terminalId = nullptr;
  if (m_device) {
    m_device->Release();
    m_device = nullptr;
  }
  m_omitId = 0;
  m_challenge = 0;
}

void nwOTAResponder::Load() {
  fwComponentManager* cm = fwComponentManager::GetInstance();
  IBase* object = nullptr;
  // Without the device object all stays unset, and Compose then marks each request as
  // unanswerable.
  if (!cm || fw_Failed(cm->CreateInstanceByName(NW_PUSH_DEVICE_INFO, &object)) || !object) return;
  m_device = static_cast<IPushDeviceInfo*>(object);
  uint32_t flags = 0;
  m_device->GetFlags(&flags);
  // Asking for a proxy challenge also hides the terminal id. That concerns the X-Wap-Terminal-Id
  // header alone; the id is still loaded and used inside authentication headers.
  if (flags & (NW_PUSH_HIDE_TERMINAL_ID | NW_PUSH_CHALLENGE_PROXY)) m_omitId = 1;
  if (flags & NW_PUSH_CHALLENGE_PROXY) m_challenge = 1;
  if (!(flags & NW_PUSH_NO_TERMINAL_ID)) {
    int32_t length = 0;
    // The call without a buffer asks for the length; the second call fills a buffer one byte
    // larger for the ending zero.
    m_device->GetItem(NW_PUSH_ITEM_TERMINAL_ID, nullptr, 0, &length);
    if (length > 0 && length < 4096) {
      auto* id = static_cast<char*>(fw_Alloc(size_t(length) + 1));
      if (id) {
        std::memset(id, 0, size_t(length) + 1);
        m_device->GetItem(NW_PUSH_ITEM_TERMINAL_ID, id, length + 1, &length);
        // Cuts the text at the reported length when it lies within the text, and empties it
        // otherwise: 5 reported for "abcdefgh" leaves "abcde", while 9 leaves "".
        id[length >= 0 && length <= int32_t(std::strlen(id)) ? length : 0] = 0;
        m_terminalId = id;
      }
    }
  }
}

void nwOTAResponder::Reset() {
  Unload();
  m_mismatch = 0;
  Load();
  m_answer.Empty();
  m_sent = 0;
  m_status = 0;
}

// ========================================================== pieces

void nwOTAResponder::Parameter(const char* name, const char* value, bool first) {
  if (!first) Append(", ");
  Append(name);
  Append("=\"");
  Append(value ? value : "");
  Append("\"");
}

// Sending the line and recording its code happen together, so m_status matches the status line
// last appended.
void nwOTAResponder::Status(const char* line) {
  Append(line);
  m_status = StatusCode(line);
}

// The buffer is zero-ended whatever the device writes, and empty without a device, so callers test
// its first character to learn whether the item is set.
void nwOTAResponder::Item(int32_t item, char* buffer, int32_t size) {
  std::memset(buffer, 0, size_t(size));
  if (!m_device) return;
  int32_t length = 0;
  m_device->GetItem(item, buffer, size, &length);
  buffer[size - 1] = 0;
}

bool nwOTAResponder::RealmKnown(const char* realm) {
  if (!m_device || !realm) return false;
  fwList realms;
  m_device->GetRealms(&realms);
  bool known = false;
  // The listed texts are freed here, so the loop runs on after a match until the list is empty.
  while (realms.GetCount()) {
    auto* text = reinterpret_cast<char*>(realms.RemoveAt(0));
    if (text && std::strcmp(text, realm) == 0) known = true;
    fw_Free(text);
  }
  return known;
}

// Turns 16 random bytes into 32 hexadecimal digits and remembers them for IssuedNonce. When the
// random source fails, `out` is left empty and nothing is remembered.
bool nwOTAResponder::NewNonce(char out[33]) {
  uint8_t bytes[16];
  out[0] = 0;
  if (cl_RandomBytes(bytes, sizeof bytes) != int32_t(sizeof bytes)) return false;
  nw_OTAHex(bytes, 16, out);
  // The list is in order of issue, so the oldest nonce makes room: the 17th pushes out the first.
  if (m_nonces.GetCount() >= kMaxNonces) fw_Free(reinterpret_cast<char*>(m_nonces.RemoveAt(0)));
  char* kept = fw_StrCopy(out);
  if (kept && !m_nonces.AddTail(reinterpret_cast<fwWord>(kept))) fw_Free(kept);
  return true;
}

// A match does not remove the nonce; it is recognised until newer ones push it out.
bool nwOTAResponder::IssuedNonce(const char* nonce) {
  if (!nonce || !*nonce) return false;
  bool found = false;
  for (int32_t i = 0; i < int32_t(m_nonces.GetCount()); ++i) {
    const auto* n = reinterpret_cast<const char*>(m_nonces.GetAt(i));
    if (nw_OTASameText(n, nonce)) found = true;
  }
  return found;
}

// ========================================================== compose

void nwOTAResponder::Compose(nwOTAcache* spool, nwOTARequest* r, int32_t* failures) {
  // Stays 0 when no status line is appended, which tells an unanswered request from an answered
  // one.
  m_status = 0;
  if (!r) return;
  if (!m_device) {
    r->flags = NW_OTA_UNANSWERABLE;
    return;
  }
  if (r->method == NW_OTA_OPTIONS && spool && spool->GetBodySize() != 0 && !m_mismatch) {
    OptionsBodyAnswer(spool);
    return;
  }
  // Compares the whole flag value, not a bit of it: once given up, nothing is appended and the
  // flags stay.
  if (r->flags == NW_OTA_GIVEN_UP) return;
  // The groups can occur together and are tried in this order: authorization, challenge, CPI tag.
  // A request with valid credentials and a CPI tag therefore passes the check and then gets the
  // capability answer.
  const uint32_t auth = r->flags & (NW_OTA_AUTH_BASIC | NW_OTA_AUTH_DIGEST);
  const uint32_t challenge = r->flags & (NW_OTA_CHALLENGE_BASIC | NW_OTA_CHALLENGE_DIGEST);
  const uint32_t cpi = r->flags & (NW_OTA_CPI_OPTIONS | NW_OTA_CPI_POST);
  // The proxy's credentials first: nothing is accepted from a proxy whose
  // credentials fail, and a POST without them is challenged when the
  // terminal expects some.
  if (auth) {
    // 1 means verified, 0 that the credentials could not be judged and nothing was appended, and
    // -1 that a refusal was appended which lacks only its closing blank line.
    const int32_t checked = CheckProxy(r, failures);
    if (checked == 0) {
      r->flags = NW_OTA_UNANSWERABLE;
      return;
    }
    if (checked < 0) {
      Append("\r\n");
      return;
    }
  } else if (r->method == NW_OTA_POST && ProxyCredentialsRequired()) {
    Append(kNoContent);
    Challenge();
    Status("X-Wap-Push-Status: 300 Rejected\r\n");
    Append("\r\n");
    r->flags = NW_OTA_CHALLENGED;
    return;
  }
  if (challenge) {
    // False has two meanings, told apart by the flags: a realm refusal is already a complete
    // answer with its own blank line, while any other failure has appended nothing and becomes
    // unanswerable.
    if (TerminalAuthorization(r, auth != 0))
      Append("\r\n");
    else if (r->flags != NW_OTA_REALM_REFUSED)
      r->flags = NW_OTA_UNANSWERABLE;
    return;
  }
  if (cpi) {
    if (CapabilityAnswer(r))
      Append("\r\n");
    else
      r->flags = NW_OTA_UNANSWERABLE;
    return;
  }
  // Reached without a challenge or CPI tag. Verified credentials give 500 for either method;
  // without credentials OPTIONS gives 500 and other methods 400.
  Append(kNoContent);
  if (auth) {
    Status("X-Wap-Push-Status: 500 Accepted\r\n");
  } else if (r->method == NW_OTA_OPTIONS) {
    if (m_terminalId && !m_omitId) {
      Append("X-Wap-Terminal-Id: ");
      Append(m_terminalId);
      Append("\r\n");
    }
    Status("X-Wap-Push-Status: 500\r\n");
  } else {
    Status("X-Wap-Push-Status: 400\r\n");
  }
  Append("\r\n");
}

bool nwOTAResponder::OptionsBodyAnswer(nwOTAcache* spool) {
  fwComponentManager* cm = fwComponentManager::GetInstance();
  fwClassId id = 0;
  IBase* object = nullptr;
  if (!cm || fw_Failed(cm->GetClassIdByName(NW_PUSH_DEVICE_INFO, &id)) ||
      fw_Failed(cm->CreateInstanceByName(NW_PUSH_DEVICE_INFO, &object)) || !object)
    return false;
  auto* device = static_cast<IPushDeviceInfo*>(object);
  Append(kNoContent);
  int32_t length = 0;
  const int32_t body = spool->GetBodySize();
  // The first call only asks for the size of the answer text; the second one below fetches it.
  device->HandleOptionsBody(nullptr, 0, body, &length);
  bool answered = false;
  if (length > 0 && length < 0x100000) {
    auto* text = static_cast<char*>(fw_Alloc(size_t(length) + 1));
    if (text) {
      std::memset(text, 0, size_t(length) + 1);
      int32_t got = 0;
      device->HandleOptionsBody(text, length + 1, body, &got);
      text[length] = 0;
      Append(text);
      Status("X-Wap-Push-Status: 501\r\n\n");
      fw_Free(text);
      answered = true;
    }
  }
  // Without an answer text the spool file is dropped and the head is closed with no status line,
  // so m_status stays 0. The method still returns true, as an answer was appended; false means
  // that nothing was.
  if (!answered) {
    nw_DeleteSpoolFile();
    Append("\r\n");
  }
  device->Release();
  return true;
}

bool nwOTAResponder::ProxyCredentialsRequired() {
  char basic[128];
  char password[64];
  Item(NW_PUSH_ITEM_PROXY_BASIC, basic, sizeof basic);
  Item(NW_PUSH_ITEM_PROXY_PASSWORD, password, sizeof password);
  // Any one suffices: a stored Basic pair, a stored password or the device's challenge flag.
  const bool required = basic[0] || password[0] || m_challenge;
  Wipe(basic, sizeof basic);
  Wipe(password, sizeof password);
  return required;
}

void nwOTAResponder::Challenge() {
  char nonce[33] = {};
  // The nonce must come from NewNonce, since CheckProxy accepts a Digest answer only for a nonce
  // on that list.
  NewNonce(nonce);
  Append("WWW-Authenticate: Digest ");
  Parameter("qop", "auth", true);
  if (m_terminalId) Parameter("realme", m_terminalId);
  Parameter("nonce", nonce);
  Parameter("domain", NW_OTA_PATH);
  Append("\r\n");
}

int32_t nwOTAResponder::CheckProxy(nwOTARequest* r, int32_t* failures) {
  bool ok = false;
  if (r->flags & NW_OTA_AUTH_BASIC) {
    if (r->basicCredentials) {
      char expected[128];
      Item(NW_PUSH_ITEM_PROXY_BASIC, expected, sizeof expected);
      // The test for an empty `expected` keeps an unset item from matching empty credentials.
      ok = expected[0] && nw_OTASameText(expected, r->basicCredentials);
      Wipe(expected, sizeof expected);
    }
  } else {
    const nwOTADigestParams* d = r->authorization;
    if (!d) return 0;
    char user[64] = {};
    if (d->Get(nwOTADigestParams::kUser)) {
      // The copy stops at 63 characters, so the zeroed last byte still ends a longer name.
      std::strncpy(user, d->Get(nwOTADigestParams::kUser), 63);
    } else {
      Item(NW_PUSH_ITEM_PROXY_USER, user, sizeof user);
    }
    if (!user[0]) return 0;
    char password[64];
    Item(NW_PUSH_ITEM_PROXY_PASSWORD, password, sizeof password);
    const char* nonce = d->Get(nwOTADigestParams::kNonce);
    // Only an answer to a nonce of this session counts.
    if (IssuedNonce(nonce)) {
      char ha1[33] = {};
      char expected[33] = {};
      // The hash covers the request's method and NW_OTA_PATH, not the header's own uri parameter,
      // so a response computed for another path fails.
      nw_DigestHA1(d->Get(nwOTADigestParams::kAlgorithm), user, r->authorizationRealm, password, nonce,
                   d->Get(nwOTADigestParams::kCnonce), ha1);
      nw_DigestResponse(ha1, nonce, d->Get(nwOTADigestParams::kNc), d->Get(nwOTADigestParams::kCnonce),
                        d->Get(nwOTADigestParams::kQop), r->method == NW_OTA_OPTIONS ? "OPTIONS" : "POST",
                        NW_OTA_PATH, "", expected);
      ok = d->Get(nwOTADigestParams::kResponse) && nw_OTASameText(expected, d->Get(nwOTADigestParams::kResponse));
      Wipe(ha1, sizeof ha1);
    }
    Wipe(password, sizeof password);
  }
  if (ok) return 1;
  Append(kNoContent);
  Status("X-Wap-Push-Status: 412  Precondition Failed\r\n");
  // The count belongs to the caller and lasts over several requests: failures 1 and 2 invite a
  // retry, the third gives "failed_noretry". Without a counter each failure counts as the first.
  const int32_t count = failures ? ++*failures : 1;
  Append("X-Wap-Authorization: ");
  if (count > 2) {
    Parameter("x-wap-auth-status", "failed_noretry", true);
    r->flags = NW_OTA_AUTH_NO_RETRY;
  } else {
    Parameter("x-wap-auth-status", "failed_retry", true);
    r->flags = NW_OTA_AUTH_RETRY;
  }
  Append("\r\n");
  return -1;
}

bool nwOTAResponder::TerminalAuthorization(nwOTARequest* r, bool proxyVerified) {
  // The terminal answers only challengers of a realm it knows.
  if (!RealmKnown(r->challengeRealm)) {
    // This refusal closes its own head with the second line end below, so Compose must not add
    // another.
    Append(kNoContent);
    Status("X-Wap-Push-Status: 412  Precondition Failed\r\n");
    Append("X-Wap-Authorization: ");
    Parameter("x-wap-auth-status", "failed_noretry", true);
    Append("\r\n");
    r->flags = NW_OTA_REALM_REFUSED;
    Append("\r\n");
    return false;
  }
  if (!(r->flags & NW_OTA_CHALLENGE_BASIC)) {
    const nwOTADigestParams* d = r->challenge;
    if (!d) return false;
    clSha1State sha;
    clSha1State* h = &sha;
    char user[64];
    char password[64];
    Item(NW_PUSH_ITEM_USER, user, sizeof user);
    // Leaves before anything is appended, so that no half-written answer remains when the user
    // name is missing.
    if (!user[0]) return false;
    Item(NW_PUSH_ITEM_PASSWORD, password, sizeof password);
    const char* nonce = d->Get(nwOTADigestParams::kNonce);
    char a1[41], a2[41], response[41];
    // Builds the first hash from user, realm and password joined by colons, "u:r:p". An empty
    // password drops its colon too, giving "u:r".
    HashText(h, user);
    if (r->challengeRealm) {
      HashText(h, ":");
      HashText(h, r->challengeRealm);
    }
    if (password[0]) {
      HashText(h, ":");
      HashText(h, password);
    }
    FinalHex(h, a1);
    HashText(h, r->method == NW_OTA_POST ? "POST" : "OPTIONS");
    HashText(h, ":");
    HashText(h, NW_OTA_PATH);
    FinalHex(h, a2);
    // The response hashes the two earlier results as hexadecimal text with the nonce between them;
    // a missing nonce leaves the two colons side by side.
    HashText(h, a1);
    HashText(h, ":");
    HashText(h, nonce);
    HashText(h, ":");
    HashText(h, a2);
    FinalHex(h, response);
    Wipe(password, sizeof password);
    Wipe(a1, sizeof a1);
    Append(kNoContent);
    Append("X-Wap-Authorization: Digest ");
    Parameter("username", user, true);
    if (m_terminalId && *m_terminalId) Parameter("realm", m_terminalId);
    if (nonce) Parameter("nonce", nonce);
    Parameter("uri", NW_OTA_PATH);
    if (d->Get(nwOTADigestParams::kQop)) Parameter("qop", d->Get(nwOTADigestParams::kQop));
    Parameter("algorithm", "SHA-1");
    Parameter("response", response);
    if (d->Get(nwOTADigestParams::kOpaque)) Parameter("opaque", d->Get(nwOTADigestParams::kOpaque));
    Append("\r\n");
  } else {
    char basic[256];
    Item(NW_PUSH_ITEM_BASIC, basic, sizeof basic);
    fwString encoded;
    nw_Base64Encode(&encoded, reinterpret_cast<const uint8_t*>(basic), int32_t(std::strlen(basic)));
    Wipe(basic, sizeof basic);
    Append(kNoContent);
    Append("X-Wap-Authorization: Basic ");
    Append(encoded.GetString());
    Append("\r\n");
    // Base64 can be turned back into the credentials, so this temporary is cleared as well, once
    // it is in the answer.
    if (encoded.GetLength()) Wipe(encoded.GetBuffer(), size_t(encoded.GetLength()));
  }
  // A proxy whose credentials were just checked is not challenged again.
  if (m_challenge && !proxyVerified) {
    // The terminal challenges back in the scheme the proxy used, and the status is then 300
    // although its own authorization is already in the answer.
    if (r->flags & NW_OTA_CHALLENGE_BASIC) {
      if (m_terminalId) {
        Append("WWW-Authenticate: Basic realm=\"");
        Append(m_terminalId);
        Append("\"\r\n");
      } else {
        Append("WWW-Authenticate: Basic\r\n");
      }
    } else {
      Challenge();
    }
    Status("X-Wap-Push-Status: 300 Rejected\r\n");
  } else {
    Status("X-Wap-Push-Status: 500 Accepted\r\n");
  }
  return true;
}

bool nwOTAResponder::CapabilityAnswer(nwOTARequest* r) {
  clSha1State sha;
  clSha1State* h = &sha;
  nwPushCapabilities caps;
  m_device->GetCapabilities(&caps);
  char number[16];
  std::snprintf(number, sizeof number, "%d", int(caps.messageSize));
  // The tag is a digest of the capabilities run together without separators: size 1400, 1 request
  // and accept "text/html" begin as "14001text/html". Changing the order or the set of values
  // changes the tag, and tags held by proxies no longer match.
  HashText(h, number);
  std::snprintf(number, sizeof number, "%d", int(caps.maxPushRequests));
  HashText(h, number);
  const char* texts[5] = {caps.accept, caps.acceptCharset, caps.acceptEncoding, caps.acceptLanguage,
                          caps.acceptAppId};
  for (const char* t : texts) HashText(h, t);
  char hex[41];
  FinalHex(h, hex);
  char tag[5] = {};
  // Four digits and the zero from the initialiser fill the tag, the same size as the request's
  // cpiTag.
  std::memcpy(tag, hex, 4);
  Append(kNoContent);
  if (m_terminalId && !m_omitId) {
    Append("X-Wap-Terminal-Id: ");
    Append(m_terminalId);
    Append("\r\n");
  }
  if (std::strcmp(tag, r->cpiTag) == 0) {
    Status(r->flags & NW_OTA_CPI_OPTIONS ? "X-Wap-Push-Status: 500 Accepted CPITag match\r\n"
                                         : "X-Wap-Push-Status: 400 Accepted CPITag match\r\n");
  } else if (r->flags & NW_OTA_CPI_POST) {
    // A POST with an outdated tag is rejected and learns only the new tag; the capabilities
    // themselves go out in answer to OPTIONS.
    Status("X-Wap-Push-Status: 256 Rejected CPITag mismatch\r\n");
    Append("X-WAP-CPITag: ");
    Append(tag);
    Append("\r\n");
    r->flags = NW_OTA_CPI_MISMATCH;
  } else {
    Append("X-WAP-CPITag: ");
    Append(tag);
    Append("\r\n");
    static const char* const kHeaders[5] = {"X-Wap-Push-Accept: ", "X-Wap-Push-Accept-Charset: ",
                                            "X-Wap-Push-Accept-Encoding: ", "X-Wap-Push-Accept-Language: ",
                                            "X-Wap-Push-Accept-AppID: "};
    for (int i = 0; i < 5; ++i) {
      // A null text sends no header, while an empty one sends a header without a value; the tag is
      // the same for both.
      if (!texts[i]) continue;
      Append(kHeaders[i]);
      Append(texts[i]);
      Append("\r\n");
    }
    std::snprintf(number, sizeof number, "%d", int(caps.messageSize));
    Append("X-Wap-Push-MsgSize: ");
    Append(number);
    Append("\r\n");
    std::snprintf(number, sizeof number, "%d", int(caps.maxPushRequests));
    Append("X-Wap-Push-MaxPushReq: ");
    Append(number);
    Append("\r\n");
    Status("X-Wap-Push-Status: 501 Accepted CPITag mismatch\r\n");
  }
  // `texts` points into `caps`, so the record can be freed only after the last header is written.
  FreeCapabilities(caps);
  return true;
}
