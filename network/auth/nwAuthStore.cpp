// The authentication store and Digest (see nwAuthStore.h).
#include "network/auth/nwAuthStore.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "crypto/clHashStates.h"
#include "crypto/clRandom.h"
#include "framework/fwMemory.h"
#include "framework/fwText.h"
#include "network/auth/nwNtlm.h"
#include "network/auth/nwSessionConfig.h"
#include "network/http/wire/nwRequestHead.h"
#include "network/http/wire/nwRequestInfo.h"

namespace {


const char* Text(const char* t) { return t ? t : ""; }

// A missing set and an unset field both read as an empty string, so callers test the first
// character instead of checking for null. The index is not checked and must lie within the set.
const char* Field(const nwFieldSet* set, int index) {
  if (!set) return "";
  const char* t = set->fields[index].GetString();
  return t ? t : "";
}

// Needs room for 2 * n + 1 characters, so a 16 byte digest fills a 33 character buffer. The high
// half of a byte comes first: 0xAF gives "af".
void Hex(const uint8_t* bytes, int n, char* out) {
  static const char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < n; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  out[2 * n] = 0;
}

// MD5 of the parts joined by ":" as 32 hex digits.
void Md5Joined(std::initializer_list<const char*> parts, char* out) {
  clMd5State md5;
  bool first = true;
  for (const char* p : parts) {
    // The separator depends on position, not content, so an empty part still counts: "a", "" and
    // "b" are hashed as "a::b".
    if (!first) md5.Update(":", 1);
    first = false;
    md5.UpdateLarge(Text(p), std::strlen(Text(p)));
  }
  uint8_t digest[16];
  md5.Final(digest);
  Hex(digest, 16, out);
}

bool EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a >= 'A' && *a <= 'Z' ? char(*a + 32) : *a;
    char y = *b >= 'A' && *b <= 'Z' ? char(*b + 32) : *b;
    if (x != y) return false;
  }
  // True only when both strings ended together, so "auth" does not equal its longer relative
  // "auth-int".
  return *a == *b;
}

// The name goes into the Digest hash, so it has to agree with the method on the request line.
// Kinds not listed count as GET.
const char* MethodOf(int32_t kind) {
  switch (kind) {
    case NW_KIND_POST:
    case NW_KIND_POST2:
    case NW_KIND_MULTIPART:
    case NW_KIND_POST3: return "POST";
    case NW_KIND_HEAD: return "HEAD";
    case NW_KIND_CONNECT: return "CONNECT";
    case NW_KIND_TRACE: return "TRACE";
    case NW_KIND_OPTIONS: return "OPTIONS";
    case NW_KIND_PUT: return "PUT";
    case NW_KIND_DELETE: return "DELETE";
    default: return "GET";
  }
}

// The body as the writer sends it, when it is held in memory.
bool BodyOf(const nwRequestHead* head, const uint8_t** data, int32_t* length) {
  *data = nullptr;
  *length = 0;
  // True with null data means there is no body, which hashes as zero bytes. False means the body
  // cannot be hashed from memory, which rules out auth-int.
  if (!head) return true;
  switch (head->kind) {
    case NW_KIND_POST:
    case NW_KIND_POST2:
    case NW_KIND_POST3:
      // A body file matters only when no body is held in memory; with both set, the memory body is
      // used.
      if (head->bodyFile && head->bodyFile[0] && !(head->body && head->body[0])) return false;
      if (head->body && head->body[0]) {
        *data = head->body;
        *length = head->bodyLength > 0 ? head->bodyLength : 0;
      }
      return true;
    case NW_KIND_PUT:
      if (head->putFile && head->putFile[0]) return false;
      *data = head->putData;
      *length = head->putLength > 0 ? head->putLength : 0;
      return true;
    case NW_KIND_MULTIPART: return false;
    default: return true;
  }
}

}  // namespace

// ------------------------------------------------------------------ digest

void nw_DigestHA1(const char* algorithm, const char* user, const char* realm, const char* password, const char* nonce,
                  const char* cnonce, char* out) {
  Md5Joined({user, realm, password}, out);
  // For the session variant the first digest is hashed again together with both nonces, as its 32
  // hex digits and not as raw bytes. Any other algorithm name keeps the plain digest.
  if (algorithm && EqualNoCase(algorithm, "md5-sess")) {
    char first[33];
    std::memcpy(first, out, 33);
    Md5Joined({first, nonce, cnonce}, out);
  }
}

void nw_DigestResponse(const char* ha1, const char* nonce, const char* nc, const char* cnonce, const char* qop,
                       const char* method, const char* uri, const char* entityHash, char* out) {
  char ha2[33];
  const bool authInt = qop && EqualNoCase(qop, "auth-int");
  if (authInt)
    Md5Joined({method, uri, entityHash}, ha2);
  else
    Md5Joined({method, uri}, ha2);
  // Without a qop the older, shorter form applies: nc and cnonce stay out of the hash, just as the
  // header line leaves them out.
  if (!qop || !*qop) {
    Md5Joined({ha1, nonce, ha2}, out);
  } else {
    char q[16] = {};
    // The qop is hashed in lower case from a bounded copy, so the caller's string is not changed
    // and anything past 15 characters is cut.
    std::snprintf(q, sizeof q, "%s", qop);
    for (char* p = q; *p; ++p)
      if (*p >= 'A' && *p <= 'Z') *p = char(*p + 32);
    Md5Joined({ha1, nonce, nc, cnonce, q, ha2}, out);
  }
}

// Plain auth wins wherever it stands in the list: "auth-int, auth" gives "auth". "auth-int" alone
// is taken only if the body can be hashed, otherwise the result is empty and the response uses the
// form without qop.
const char* nw_DigestChooseQop(const char* list, bool bodyHashable) {
  if (!list || !*list) return "";
  bool auth = false;
  bool authInt = false;
  const char* p = list;
  while (*p) {
    while (*p == ',' || *p == ' ' || *p == '\t') ++p;
    const char* start = p;
    while (*p && *p != ',' && *p != ' ' && *p != '\t') ++p;
    const size_t n = size_t(p - start);
    char word[16] = {};
    // Words of 16 characters or more are skipped rather than cut, so a long unknown word cannot
    // turn into a match. The zeroed buffer terminates the shorter ones.
    if (n && n < sizeof word) {
      std::memcpy(word, start, n);
      if (EqualNoCase(word, "auth")) auth = true;
      if (EqualNoCase(word, "auth-int")) authInt = true;
    }
  }
  if (auth) return "auth";
  if (authInt && bodyHashable) return "auth-int";
  return "";
}

// Builds the complete header line, ending in CR LF, from the challenge, the user and password in
// the credentials URL and the request itself. The caller chooses the nonce count. On false the
// output is empty.
bool nw_BuildDigestAuthorization(nwRequestHead* head, const nwFieldSet* challenge, fwString* out, nwUrl* credentials,
                                 uint8_t isProxy, uint32_t nonceCount) {
  if (!head || !challenge || !out) return false;
  out->Empty();
  const char* user = credentials ? Text(credentials->Component(NW_URL_USER)) : "";
  const char* password = credentials ? Text(credentials->Component(NW_URL_PASSWORD)) : "";
  const char* realm = Field(challenge, NW_DIGEST_REALM);
  const char* nonce = Field(challenge, NW_DIGEST_NONCE);
  const char* opaque = Field(challenge, NW_DIGEST_OPAQUE);
  fwString algorithm(Field(challenge, NW_DIGEST_ALGORITHM));
  // Lowered in place, so the hash selection and the algorithm field sent back both see the same
  // lower case text.
  for (char* p = algorithm.GetBuffer(); p && *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = char(*p + 32);
  const char* algo = algorithm.GetString() ? algorithm.GetString() : "";

  const uint8_t* body = nullptr;
  int32_t bodyLength = 0;
  const bool hashable = BodyOf(head, &body, &bodyLength);
  const char* qop = nw_DigestChooseQop(Field(challenge, NW_DIGEST_QOP), hashable);

  // uri: the request target as the writer sends it.
  fwString uri;
  // A proxy is given the whole URL as the target, a server only path and query, with "/" for an
  // empty path. The same text is hashed and sent as the uri field, so the two cannot differ.
  if (isProxy) {
    uri.Assign(Text(head->url.GetText()));
    // The text has been copied into uri by now, so the use taken on the composed text can be given
    // back.
    if (head->url.Record() && head->url.Record()->composed) head->url.Record()->CountDownUse();
  } else {
    const char* path = head->url.Component(NW_URL_PATH);
    uri.Assign(path && *path ? path : "/");
    uri.Append(Text(head->url.Component(NW_URL_QUERY)));
  }

  char nc[9] = {};
  char cnonce[17] = {};
  if (*qop) {
    // Eight hex digits exactly fill the buffer with its terminator: a count of 10 becomes
    // "0000000a".
    std::snprintf(nc, sizeof nc, "%.8x", nonceCount);
    uint8_t random[8];
    // Without a full set of random bytes no line is built; the output is still empty at this
    // point.
    if (cl_RandomBytes(random, 8) != 8) return false;
    Hex(random, 8, cnonce);
  }
  char entityHash[33] = {};
  if (std::strcmp(qop, "auth-int") == 0) {
    clMd5State md5;
    if (body && bodyLength > 0) md5.Update(body, bodyLength);
    uint8_t digest[16];
    md5.Final(digest);
    Hex(digest, 16, entityHash);
  }
  char ha1[33];
  char response[33];
  nw_DigestHA1(algo, user, realm, password, nonce, cnonce, ha1);
  nw_DigestResponse(ha1, nonce, nc, cnonce, qop, MethodOf(head->kind), Text(uri.GetString()), entityHash, response);

  bool ok = out->Append(isProxy ? "Proxy-Authorization: Digest " : "Authorization: Digest ");
  auto quoted = [&](const char* intro, const char* value) {
    // Once an append fails, ok stays false and the later ones are skipped, so a single test at the
    // end covers the whole line.
    ok = ok && out->Append(intro) && out->Append("\"") && out->Append(value) && out->Append("\"");
  };
  bool comma = false;
  if (*user) {
    quoted("username=", user);
    comma = true;
  }
  // The first field after the scheme has no comma before it.
  auto intro = [&](const char* withComma) {
    // Each intro begins with its comma, so starting one character later removes it: with no user,
    // ",realm=" becomes "realm=".
    const char* text = comma ? withComma : withComma + 1;
    comma = true;
    return text;
  };
  if (*realm) quoted(intro(",realm="), realm);
  if (*algo) quoted(intro(", algorithm="), algo);
  if (*nonce) quoted(intro(",nonce="), nonce);
  quoted(intro(",uri="), Text(uri.GetString()));
  if (*qop) {
    quoted(intro(",qop="), qop);
    // The count is written without quotes, which is why it does not go through quoted.
    ok = ok && out->Append(intro(",nc=")) && out->Append(nc);
    quoted(intro(",cnonce="), cnonce);
  }
  quoted(intro(",response="), response);
  if (*opaque) quoted(intro(",opaque="), opaque);
  ok = ok && out->Append("\r\n");
  // A partly built line is emptied so that no caller can send a truncated header.
  if (!ok) out->Empty();
  return ok;
}

// ------------------------------------------------------------------- store

nwAuthEntry::~nwAuthEntry() {
  if (challenge) nwFieldSet::Clear(challenge);
}

nwAuthStore::nwAuthStore(nwAuthStore** home) : fwNamedObject("network"), m_home(home) {}

// The list holds its entries as plain words and cannot destroy them, so each is deleted here by
// hand.
nwAuthStore::~nwAuthStore() {
  while (!m_entries.IsEmpty()) delete reinterpret_cast<nwAuthEntry*>(m_entries.RemoveAt(0));
  fw_LeaveHome(m_home, this);
}

bool nwAuthStore::ProxyKey(nwSessionConfig* config, fwString* key) {
  nwSessionProxy* proxy = config ? config->GetActiveProxy() : nullptr;
  if (!proxy || !proxy->HasHost()) return false;
  // Host and port: two proxies on one host keep their own credentials.
  char text[300];
  const int n = proxy->port ? std::snprintf(text, sizeof text, "http://%s:%u/", proxy->host, unsigned(proxy->port))
                            : std::snprintf(text, sizeof text, "http://%s/", proxy->host);
  // snprintf returns the length it would have needed, so an overlong key is refused; cut short, it
  // could equal another proxy's key.
  if (n < 0 || n >= int(sizeof text)) return false;
  key->Assign(text);
  return true;
}

void nwAuthStore::Remember(nwSessionConfig* config, uint8_t isProxy, nwUrl* url, const char* headerText,
                           const nwFieldSet* challenge, uint32_t nonceCount) {
  // The URL is required for a proxy too: the key then comes from the session, but user and
  // password are still taken from the URL.
  if (!url || !url->Record() || url->Record()->invalid) return;
  fwString key;
  if (isProxy) {
    if (!ProxyKey(config, &key)) return;
  } else {
    key.Assign(Text(url->GetText()));
    if (url->Record()->composed) url->Record()->CountDownUse();
  }
  if (key.IsEmpty()) return;
  for (fwWord w = m_entries.GetFirst(); w; w = m_entries.GetNext()) {
    auto* e = reinterpret_cast<nwAuthEntry*>(w);
    // An entry already stored under this key stays as it is, so new credentials take hold only
    // after the old entry has been removed.
    if (std::strcmp(Text(e->keyText.GetString()), key.GetString()) == 0) return;
  }
  auto* e = new (std::nothrow) nwAuthEntry();
  if (!e) return;
  e->kind = isProxy ? 1 : 0;
  e->keyText.Assign(key.GetString());
  if (isProxy)
    e->space.Parse(key.GetString());
  else
    e->space.Assign(url);
  e->headerText.Assign(headerText ? headerText : "");
  if (challenge) {
    e->challenge = new (std::nothrow) nwFieldSet();
    if (!e->challenge) {
      delete e;
      return;
    }
    // The challenge is copied field by field; the caller keeps its own set, and the entry's
    // destructor clears the copy.
    for (int i = 0; i < nwFieldSet::kCount; ++i) e->challenge->fields[i].Assign(Field(challenge, i));
    e->nonceCount = nonceCount;
    // The credentials travel with the space.
    if (isProxy) e->space.SetUserInfo(url->Component(NW_URL_USER), url->Component(NW_URL_PASSWORD));
  }
  // New entries go to the front, so ApplyCredentials meets the newest one first when several
  // spaces cover a URL. If the list cannot take the entry, it is still owned here and must be
  // deleted.
  if (!m_entries.AddHead(reinterpret_cast<fwWord>(e))) delete e;
}

// Returns the header line for the first matching entry, or null. The text belongs to that entry:
// it is replaced when the next Digest line is built and goes when the entry is removed, so callers
// copy what they keep.
const char* nwAuthStore::ApplyCredentials(nwSessionConfig* config, uint8_t isProxy, nwUrl* url,
                                          nwRequestHead* head) {
  if (!url || !url->Record() || url->Record()->invalid) return nullptr;
  fwString proxyKey;
  if (isProxy && !ProxyKey(config, &proxyKey)) return nullptr;
  for (fwWord w = m_entries.GetFirst(); w; w = m_entries.GetNext()) {
    auto* e = reinterpret_cast<nwAuthEntry*>(w);
    if (e->kind != (isProxy ? 1 : 0)) continue;
    bool match = false;
    // A proxy entry must match the session's active proxy exactly, while a server entry covers any
    // URL within its space.
    if (isProxy) {
      match = std::strcmp(Text(e->keyText.GetString()), proxyKey.GetString()) == 0;
    } else {
      match = nwUrl::IsInScope(&e->space, url) != 0;
    }
    if (!match) continue;
    // An entry without a challenge does not depend on the request, so its stored line is handed
    // out unchanged.
    if (!e->challenge) return e->headerText.IsEmpty() ? nullptr : e->headerText.GetString();
    if (!head) return nullptr;
    // Digest: a fresh line per request, the nonce count one higher; a
    // request that already took its count (the HTTP handler asks again
    // after writing, to report what was applied) keeps it.
    uint8_t& counted = head->digestCounted[isProxy ? 1 : 0];
    // With a stored count of 1, the next request is sent with 2 and marked; asking again for that
    // same request gives 2 once more, and the request after it gets 3.
    const uint32_t count = counted ? e->nonceCount : e->nonceCount + 1;
    fwString line;
    if (!nw_BuildDigestAuthorization(head, e->challenge, &line, &e->space, isProxy, count)) return nullptr;
    // The count and the mark move only after the line was built, so a failed attempt does not use
    // up a number.
    e->nonceCount = count;
    counted = 1;
    e->headerText.Assign(line.GetString());
    return e->headerText.GetString();
  }
  return nullptr;
}

void nwAuthStore::RemoveForUrl(nwSessionConfig* config, uint8_t isProxy, nwUrl* url) {
  fwString key;
  if (isProxy) {
    if (!ProxyKey(config, &key)) return;
  } else {
    if (!url || !url->Record() || url->Record()->invalid) return;
    key.Assign(Text(url->GetText()));
    if (url->Record()->composed) url->Record()->CountDownUse();
  }
  if (key.IsEmpty()) return;
  for (fwWord w = m_entries.GetFirst(); w; w = m_entries.GetNext()) {
    auto* e = reinterpret_cast<nwAuthEntry*>(w);
    if (e->kind != (isProxy ? 1 : 0)) continue;
    const char* text = Text(e->keyText.GetString());
    if (*text && (isProxy ? std::strcmp(key.GetString(), text) == 0 : std::strstr(key.GetString(), text) != nullptr)) {
      m_entries.Remove(w);
      delete e;
      return;
    }
  }
}

namespace {

// A proxy URL names the entry's proxy: the same host, and the same port
// unless the URL gives none.
bool NamesProxy(nwAuthEntry* e, const char* proxyUrl) {
  nwUrl url;
  if (fw_Failed(url.Parse(proxyUrl)) || !url.Record() || url.Record()->invalid) return false;
  const char* host = url.Component(NW_URL_HOST);
  const char* own = e->space.Component(NW_URL_HOST);
  if (!host || !own || std::strcmp(host, own) != 0) return false;
  const uint16_t port = uint16_t(url.Record()->port);
  return !port || !e->space.Record() || port == e->space.Record()->port;
}

}  // namespace

// A proxy URL selects proxy entries, null selects server entries. With no server URL every entry
// of that kind goes; otherwise only the first match does, and for proxies the match looks at the
// proxy URL alone.
void nwAuthStore::RemoveCredentials(const char* serverUrl, const char* proxyUrl) {
  const uint8_t kind = proxyUrl ? 1 : 0;
  fwList::Node* node = m_entries.Head();
  while (node) {
    // Read before the entry is handled, because removing it takes the current node out of the list
    // while the loop may still go on.
    fwList::Node* next = node->next;
    auto* e = reinterpret_cast<nwAuthEntry*>(node->data);
    if (e->kind == kind) {
      if (!serverUrl) {
        m_entries.Remove(node->data);
        delete e;
      } else {
        const char* text = Text(e->keyText.GetString());
        if (*text && (proxyUrl ? NamesProxy(e, proxyUrl) : std::strstr(serverUrl, text) != nullptr)) {
          m_entries.Remove(node->data);
          delete e;
          return;
        }
      }
    }
    node = next;
  }
}

// ------------------------------------------------- the request writer's

char* nw_StoredCredentialLine(nwAuthStore* store, nwSessionConfig* config, int32_t proxySelector, nwUrl* url,
                              nwRequestHead* head) {
  const char* text = store ? store->ApplyCredentials(config, proxySelector ? 1 : 0, url, head) : nullptr;
  // Hands out a copy the caller owns, since the store may rewrite its own text on the next
  // request. An empty line counts as none.
  return text && *text ? fw_StrDup(text) : nullptr;
}

void nw_RememberCredentials(nwAuthStore* store, nwSessionConfig* config, uint8_t proxy, nwUrl* url,
                            const char* headerLine, nwFieldSet* challenge) {
  // The count starts at 1 because nw_FirstDigestLine already used that number for the first
  // answer; the store's next line then carries 2.
  if (store) store->Remember(config, proxy, url, headerLine, challenge, 1);
}

char* nw_FirstDigestLine(nwRequestHead* head, nwFieldSet* challenge, nwUrl* url, uint8_t proxy) {
  fwString line;
  if (!nw_BuildDigestAuthorization(head, challenge, &line, url, proxy, 1)) return nullptr;
  // Marks the count as taken, so that ApplyCredentials, asked again about this same request,
  // repeats the stored number instead of raising it.
  if (head) head->digestCounted[proxy ? 1 : 0] = 1;
  return fw_StrDup(line.GetString());
}

char* nw_NtlmNegotiateText() {
  fwString text;
  if (!nw_NtlmNegotiateMessage(&text) || text.IsEmpty()) return nullptr;
  return fw_StrDup(text.GetString());
}

char* nw_NtlmAuthenticateText(const char* domain, const char* user, const char* password, const char* challenge) {
  fwString text;
  nw_NtlmAuthenticateMessage(&text, domain, 0, challenge, user, password);
  // Success is judged by the text alone: an empty message becomes null, anything else a copy owned
  // by the caller.
  return text.IsEmpty() ? nullptr : fw_StrDup(text.GetString());
}

