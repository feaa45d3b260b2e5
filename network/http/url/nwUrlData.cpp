// The URL's shared parsed records: their parts, reference counts, copies and
// the composed text. Runs on the UI thread; no locks.
#include "network/http/url/nwUrl.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwText.h"
#include "framework/ids/mwClassIds.h"
#include "framework/ids/nwClassIds.h"
#include "middleware/services/mwSettingsStore.h"
#include "network/http/text/nwBase64.h"
#include "network/http/text/nwLexer.h"
#include "network/http/text/nwMediaTypeClassifier.h"
#include "network/http/text/nwTextUtil.h"
#include "network/http/url/nwUrlHostTable.h"
#include "network/http/url/nwUrlInternal.h"
#include "network/http/url/nwUrlText.h"

using namespace nw_url;

namespace {

// ---- small text helpers ------------------------------------------------

// Appends the text to the field (sets it when there is none).
bool AppendText(char** field, const char* text) {
  // A null field has nothing to join, so the text simply becomes the field's first copy.
  if (!*field) return ReplaceText(field, text);
  size_t a = std::strlen(*field), b = std::strlen(text);
  // The joined text is complete before the old one is freed, so when memory runs out the field
  // keeps its old value and the caller gets false.
  auto* joined = static_cast<char*>(fw_Alloc(a + b + 1));
  if (!joined) return false;
  std::memcpy(joined, *field, a);
  std::memcpy(joined + a, text, b + 1);
  fw_Free(*field);
  *field = joined;
  return true;
}

// Every change of a host count is guarded by this test, which looks at the scheme at that moment.
// A record therefore has to have the same answer here when a host reference is given back as when
// it was taken, or the table's counts drift.
bool CountsHost(const nwUrlData* r) { return r->hostIndex != -1 && r->scheme != NW_SCHEME_SPECIAL; }

// ---- composing ----------------------------------------------------------

// A text being built in one engine block sized in advance.
struct Builder {
  char* text = nullptr;
  size_t length = 0;
  // Add does not check for room, so the size reserved here must cover the sum of everything added
  // later; the ending zero is extra and is included by the + 1.
  bool Reserve(size_t n) {
    text = static_cast<char*>(fw_Alloc(n + 1));
    if (text) text[0] = 0;
    return text != nullptr;
  }
  void Add(const char* s) {
    if (!s) return;
    size_t n = std::strlen(s);
    std::memcpy(text + length, s, n + 1);
    length += n;
  }
  // Takes n characters off the end; asking for more than there are leaves an empty text.
  void Cut(size_t n) {
    length = n > length ? 0 : length - n;
    text[length] = 0;
  }
};

size_t Len(const char* s) { return s ? std::strlen(s) : 0; }

// An empty or null text answers false, so callers must test for a missing path separately.
bool OnlySlashes(const char* s) {
  if (IsEmpty(s)) return false;
  for (; *s; ++s)
    if (*s != '/') return false;
  return true;
}

}  // namespace

// ---- nwUrlDataPart ------------------------------------------------------

nwUrlDataPart::~nwUrlDataPart() { fw_Free(payload); }

// ---- nwUrlData ----------------------------------------------------------

nwUrlData* nwUrlData::Create() {
  auto* r = new (std::nothrow) nwUrlData();
  // The new record has no host yet, so this first reference needs no partner in the host table.
  if (r) r->refCount = 1;
  return r;
}

const char* nwUrlData::GetComponent(const nwUrlData* r, int index) {
  if (!r) return nullptr;
  switch (index) {
    case NW_URL_PATH: return r->path;
    case NW_URL_FRAGMENT: return r->fragment;
    case NW_URL_USER: return r->user;
    case NW_URL_PASSWORD: return r->password;
    case NW_URL_QUERY: return r->query;
    case NW_URL_HOST: {
      if (!CountsHost(r)) return nullptr;
      // Reading uses Current, not Get, so asking for a host never makes a table. The answered text
      // belongs to the table entry and lasts only while that entry is held.
      nwUrlHostTable* table = nwUrlHostTable::Current();
      return table ? table->GetText(r->hostIndex) : nullptr;
    }
    case NW_URL_SCHEME_TEXT: return r->schemeText;
    default: return nullptr;
  }
}

bool nwUrlData::SetComponent(nwUrlData* r, int index, const char* text) {
  // Empty text counts as success and changes nothing, so a component cannot be removed through
  // this call.
  if (!r || IsEmpty(text) || index < 0 || index > NW_URL_APPEND_PATH) return true;
  // Whatever changes, an earlier composition no longer holds.
  FreeText(&r->composed);
  switch (index) {
    case NW_URL_PATH: return ReplaceText(&r->path, text);
    case NW_URL_FRAGMENT: return ReplaceText(&r->fragment, text);
    case NW_URL_USER: return ReplaceText(&r->user, text);
    case NW_URL_PASSWORD: return ReplaceText(&r->password, text);
    case NW_URL_QUERY: return ReplaceText(&r->query, text);
    case NW_URL_HOST: {
      nwUrlHostTable* table = nwUrlHostTable::Get();
      if (!table) return false;
      // Every reference on the record carries one on its host entry.
      const int32_t holders = r->refCount > 0 ? r->refCount : 1;
      // All holders move to the new host together. With a refCount of 3, the old entry is released
      // three times, Intern counts the first new reference and the loop below adds the other two.
      // The text must not be the old entry's own string, because these releases may free it.
      if (CountsHost(r))
        for (int32_t i = 0; i < holders; ++i) table->Release(r->hostIndex);
      r->hostIndex = table->Intern(text);
      // The old host is already given back at this point, so a failure leaves the record without a
      // host.
      if (r->hostIndex == -1) return false;
      for (int32_t i = 1; i < holders; ++i) table->AddRef(r->hostIndex);
      return true;
    }
    // The scheme text and the appended path grow piece by piece over several calls, while the
    // other components are replaced whole.
    case NW_URL_SCHEME_TEXT: return AppendText(&r->schemeText, text);
    case NW_URL_APPEND_PATH: return AppendText(&r->path, text);
    default: return true;
  }
}

void nwUrlData::SetHostEntry(nwUrlData* r, int32_t index) {
  if (!r) return;
  nwUrlHostTable* table = nwUrlHostTable::Current();
  // Moving to another entry gives back a single reference on the old one, matched by the single
  // one added at the end. With an unchanged index nothing is released and the composed text stays
  // valid.
  if (index != r->hostIndex) {
    if (CountsHost(r) && table) table->Release(r->hostIndex);
    r->hostIndex = index;
    FreeText(&r->composed);
  }
  if (CountsHost(r) && table) table->AddRef(index);
}

void nwUrlData::AddRef(nwUrlData* r) {
  if (!r) return;
  ++r->refCount;
  if (CountsHost(r))
    if (nwUrlHostTable* table = nwUrlHostTable::Current()) table->AddRef(r->hostIndex);
}

void nwUrlData::Release(nwUrlData* r) {
  if (!r) return;
  // The host reference goes first, while hostIndex is still known, since Clear forgets it. With
  // two holders, record and entry both drop from 2 to 1; the next call takes both to 0 and frees
  // the record.
  if (CountsHost(r))
    if (nwUrlHostTable* table = nwUrlHostTable::Current()) table->Release(r->hostIndex);
  if (--r->refCount > 0) return;
  Clear(r);
  delete r;
}

void nwUrlData::Clear(nwUrlData* r) {
  FreeText(&r->path);
  FreeText(&r->fragment);
  FreeText(&r->query);
  FreeText(&r->user);
  FreeText(&r->password);
  FreeText(&r->tag);
  FreeText(&r->schemeText);
  FreeText(&r->composed);
  delete r->dataPart;
  r->dataPart = nullptr;
  // Only the index is dropped here, without touching the table. Scheme, port, path form and the
  // counters keep their values, so a cleared record is not the same as a new one.
  r->hostIndex = -1;
}

bool nwUrlData::CopyInto(const nwUrlData* s, nwUrlData* t) {
  if (!s || !t || s == t) return false;
  t->relative = s->relative;
  t->scheme = s->scheme;
  t->pathForm = s->pathForm;
  t->port = s->port;
  t->invalid = s->invalid;
  // Equal indexes need no change, as the target already holds its reference on that entry.
  if (s->hostIndex != t->hostIndex) {
    nwUrlHostTable* table = nwUrlHostTable::Current();
    if (CountsHost(t) && table) table->Release(t->hostIndex);
    t->hostIndex = s->hostIndex;
    if (CountsHost(t) && table) table->AddRef(t->hostIndex);
  }
  FreeText(&t->composed);
  // The chain stops at the first copy that fails, and the fields after it keep their former texts.
  // After false the target may be a mixture and must not be used as a copy.
  bool ok = ReplaceText(&t->path, s->path) && ReplaceText(&t->fragment, s->fragment) &&
            ReplaceText(&t->query, s->query) && ReplaceText(&t->user, s->user) &&
            ReplaceText(&t->password, s->password) && ReplaceText(&t->schemeText, s->schemeText);
  delete t->dataPart;
  t->dataPart = nullptr;
  if (s->dataPart) {
    auto* d = new (std::nothrow) nwUrlDataPart();
    if (!d) return false;
    // The part is attached before it is filled, so on a later failure the target owns it and Clear
    // frees it.
    t->dataPart = d;
    d->mediaCode = s->dataPart->mediaCode;
    d->mediaText.Assign(s->dataPart->mediaText.GetString());
    d->charset = s->dataPart->charset;
    if (s->dataPart->payload) {
      // The extra byte carries the ending zero along. payloadLength is set only once the bytes are
      // there, so it stays 0 when this allocation fails.
      d->payload = static_cast<uint8_t*>(fw_Alloc(s->dataPart->payloadLength + 1));
      if (!d->payload) return false;
      std::memcpy(d->payload, s->dataPart->payload, s->dataPart->payloadLength + 1);
      d->payloadLength = s->dataPart->payloadLength;
    }
  }
  return ok;
}

void nwUrlData::Compose(nwUrlData* r) {
  if (!r || r->invalid) return;
  // The text is built once and reused. Code that writes fields such as port directly must free
  // composed itself, or this branch hands out the old text.
  if (r->composed) {
    ++r->useCount;
    return;
  }
  const char* host = GetComponent(r, NW_URL_HOST);
  const bool hasHost = !IsEmpty(host);
  Builder b;
  if (r->relative) {
    // The 6 characters are "http:" plus "/", giving "http:/".
    if (r->scheme == NW_SCHEME_HTTP && r->path && std::strcmp(r->path, "/") == 0) {
      if (!b.Reserve(6)) return;
      b.Add("http:");
      b.Add(r->path);
    } else {
      // A reference with only a fragment ends here with composed still null, because fragments and
      // user information are not part of any composed text.
      if (IsEmpty(r->path) && IsEmpty(r->query)) return;
      if (!b.Reserve(Len(r->path) + Len(r->query))) return;
      b.Add(r->path);
      b.Add(r->query);
    }
    r->composed = b.text;
    ++r->useCount;
    return;
  }
  const char* prefix;
  switch (r->scheme) {
    case NW_SCHEME_OTHER:
      // The invalid mark stays on the record, so later calls return at the top.
      if (Len(r->schemeText) >= 100) {
        r->invalid = 1;
        return;
      }
      prefix = nullptr;  // the scheme text, below
      break;
    case NW_SCHEME_HTTPS: prefix = "https://"; break;
    case NW_SCHEME_HTTP: prefix = "http://"; break;
    case NW_SCHEME_FTP: prefix = "ftp://"; break;
    case NW_SCHEME_FILE: prefix = r->slashCount == 3 ? "file://" : "file:/"; break;
    case NW_SCHEME_TELNET: prefix = "telnet://"; break;
    case NW_SCHEME_TEL: prefix = r->pathForm == NW_PATH_ABSOLUTE ? "tel://" : "tel:"; break;
    case NW_SCHEME_PUSH: prefix = "push://"; break;
    case NW_SCHEME_CID: prefix = "cid:"; break;
    default: return;  // none, special, data: not composed
  }
  // Prefix (up to 9), "//" and ":" with a port of up to 11 characters.
  if (!b.Reserve(Len(r->schemeText) + 32 + Len(host) + Len(r->path) + Len(r->query))) return;
  if (prefix) {
    b.Add(prefix);
  } else {
    b.Add(r->schemeText);
    if (hasHost) b.Add("//");
  }
  if (r->scheme == NW_SCHEME_CID) {
    b.Add(r->path);
    r->composed = b.text;
    return;
  }
  if (r->scheme == NW_SCHEME_TEL) {
    // Either the host or the path is written, never both; port and query are left out.
    b.Add(hasHost ? host : r->path);
    r->composed = b.text;
    return;
  }
  if (hasHost) b.Add(host);
  // An explicit port is written even if it is the scheme's usual one, so port 80 on http stays
  // visible.
  if (r->port != 0) {
    char port[NW_PORT_TEXT_SIZE];
    nw_FormatPortText(r->port, port);
    b.Add(port);
  }
  if (!hasHost) {
    if ((r->scheme == NW_SCHEME_HTTP || r->scheme == NW_SCHEME_HTTPS) && OnlySlashes(r->path)) b.Cut(2);
    else if (r->scheme == NW_SCHEME_HTTP && IsEmpty(r->path)) b.Cut(2);
  }
  b.Add(r->path);
  b.Add(r->query);
  // The record takes over the block. Builder has no destructor, so every path after Reserve has to
  // store the text.
  r->composed = b.text;
  ++r->useCount;
}

