// URL objects over shared parsed records: parsing, resolving relative
// references, the parts' getters and setters, comparing, and the payload of
// "data:" URLs. The readers are in nwUrlReader.cpp, the records in
// nwUrlData.cpp. Runs on the UI thread; no locks.
#include "network/http/url/nwUrl.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwText.h"
#include "framework/ids/mwClassIds.h"
#include "framework/ids/nwClassIds.h"
#include "middleware/services/mwSettingsStore.h"
#include "network/http/text/nwBase64.h"
#include "network/http/text/nwSettingsSections.h"
#include "network/http/text/nwLexer.h"
#include "network/http/text/nwMediaTypeClassifier.h"
#include "network/http/text/nwTextUtil.h"
#include "network/http/url/nwUrlHostTable.h"
#include "network/http/url/nwUrlInternal.h"
#include "network/http/url/nwUrlText.h"

using namespace nw_url;

namespace {

// ---- small text helpers ------------------------------------------------

// A missing text equals only a missing text.
bool SameText(const char* a, const char* b) {
  // At least one side is null here, so the pointers are equal only when both are. An empty text is
  // not a missing one: "" and null differ.
  if (!a || !b) return a == b;
  return std::strcmp(a, b) == 0;
}

// The boolean "TrovikUnkProtocol" of "HTTP_SETTING": an URL of an unknown
// scheme with a host and no path keeps no path. Missing counts as false.
bool KeepsUnknownSchemeWithoutPath() {
  // A failure at any step answers false, and Parse then gives such a URL the path "/".
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_SETTINGS_STORE) || !holder) return false;
  auto* store = holder.As<ISettingsStore>();
  mwSettingsEntry* entry = nullptr;
  if (!fw_Succeeded(store->Find(NW_SETTINGS_HTTP_SETTING, "TrovikUnkProtocol", &entry)) || !entry) return false;
  uint8_t value = 0;
  uint32_t size = 1;
  if (!fw_Succeeded(store->Read(entry, CFG_TYPE_BOOL, &value, &size))) return false;
  return value != 0;
}

// ---- resolving ----------------------------------------------------------

// After the path's first "/", skips the leading "./" and "../" segments;
// counts the "../" ones. Answers the "/" before the first other segment.
const char* SkipDotSegments(const char* path, int* parents) {
  const char* p = path + 1;
  for (;;) {
    if (p[0] == '.' && p[1] == '/') {
      p += 2;
    } else if (p[0] == '.' && p[1] == '.' && p[2] == '/') {
      // A ".." that ends the path without a "/" is not skipped here; RemoveDotSegments deals with
      // it later.
      p += 3;
      ++*parents;
    } else {
      break;
    }
  }
  // Each skipped segment ends in "/", so one step back lands on a slash: "/../../a" answers "/a"
  // with two parents added to the count.
  return p - 1;
}

// Removes the "." and ".." segments of an absolute path in place (RFC 3986
// 5.2.4): the output never runs ahead of the input read.
void RemoveDotSegments(char* path) {
  if (!path || path[0] != '/') return;
  size_t in = 0, out = 0;
  const size_t n = std::strlen(path);
  // rest tests a prefix of what is left to read, restIs the whole of it. The second is needed for
  // "/." and "/.." at the very end, which must not match names such as "/.a".
  auto rest = [&](const char* s) { return std::strncmp(path + in, s, std::strlen(s)) == 0; };
  auto restIs = [&](const char* s) { return std::strcmp(path + in, s) == 0; };
  // Takes the last written segment off together with its "/". With nothing written it does
  // nothing, so "/../a" becomes "/a" and never climbs above the root.
  auto dropLastSegment = [&] {
    while (out > 0 && path[out - 1] != '/') --out;
    if (out > 0) --out;
  };
  // "/a/b/../c/./d" writes "/a" and "/b", drops "/b" at the "/../", writes "/c", skips the "/./"
  // and writes "/d", which leaves "/a/c/d".
  while (in < n) {
    if (rest("/./")) {
      in += 2;
    } else if (restIs("/.")) {
      in += 1;
      // The final dot is overwritten with "/" and copied in the next round, so "/a/." keeps its
      // closing slash and becomes "/a/".
      path[in] = '/';
    } else if (rest("/../")) {
      in += 3;
      dropLastSegment();
    } else if (restIs("/..")) {
      in += 2;
      // As above, for the parent: "/a/b/.." drops "/b" and then copies this slash, giving "/a/".
      path[in] = '/';
      dropLastSegment();
    } else {
      // One segment with its "/".
      path[out++] = path[in++];
      while (in < n && path[in] != '/') path[out++] = path[in++];
    }
  }
  if (out == 0) path[out++] = '/';
  path[out] = 0;
}

}  // namespace

// ---- nwUrl --------------------------------------------------------------

nwUrl::nwUrl(const nwUrl* other) {
  // The two objects share one record from here on. A setter such as SetTag writes into that record
  // and so shows through both; Resolve makes a copy before it writes.
  if (other && other->m_record) {
    m_record = other->m_record;
    nwUrlData::AddRef(m_record);
  }
}

nwUrl::~nwUrl() { DropRecord(); }

void nwUrl::DropRecord() {
  if (m_record) nwUrlData::Release(m_record);
  m_record = nullptr;
}

void nwUrl::Assign(const nwUrl* other) {
  // An empty source leaves this URL as it is instead of clearing it. The test for the same record
  // also guards self-assignment: dropping the only reference first would free the record about to
  // be taken.
  if (!other || !other->m_record || other->m_record == m_record) return;
  DropRecord();
  m_record = other->m_record;
  nwUrlData::AddRef(m_record);
}

bool nwUrl::CopyComposed(const nwUrl* other) {
  const nwUrlData* s = other ? other->m_record : nullptr;
  // Only a valid, absolute, http-like URL is copied; on false this object keeps the record it had.
  if (!s || s->invalid || s->relative || !s->IsHttpLike() || s->dataPart) return false;
  nwUrlData* own = nwUrlData::Create();
  if (!own) return false;
  if (!nwUrlData::CopyInto(s, own)) {
    nwUrlData::Release(own);
    return false;
  }
  // The copy goes without the user, the password and the fragment. They are freed in the private
  // record, so the source keeps its own.
  FreeText(&own->user);
  FreeText(&own->password);
  FreeText(&own->fragment);
  // The old record goes only once the copy is complete. This keeps a failed copy harmless and lets
  // the source be this object or one that shares its record.
  DropRecord();
  m_record = own;
  return true;
}

nwUrl* nwUrl::FromBase(IBase* object) {
  if (!object) return nullptr;
  void* out = nullptr;
  if (!fw_Succeeded(object->QueryInterface(IID_NW_URL, &out)) || !out) return nullptr;
  // QueryInterface stored an IUrl pointer in the void pointer, so the cast has to go back through
  // IUrl before it goes down to nwUrl.
  return static_cast<nwUrl*>(static_cast<IUrl*>(out));
}

fwResult nwUrl::QueryInterface(fwClassId id, void** out) {
  if (!out) return NW_E_MISSING_ARGUMENT;
  // Answers the object without adding a reference, so a caller such as FromBase has none to
  // release.
  if (id == CLSID_NW_URL || id == IID_NW_URL) {
    *out = static_cast<IUrl*>(this);
    return NW_OK;
  }
  *out = nullptr;
  return NW_FAIL;
}

fwResult nwUrl::Parse(const char* text) {
  if (IsEmpty(text)) return NW_FAIL;
  const nwTextCopy<512> held(text, std::strlen(text));
  char* const copy = held.Get();
  if (!copy) return NW_FAIL;
  // Up to here a failure keeps the old URL. From here on it is gone, and text that cannot be read
  // leaves a new record marked invalid.
  DropRecord();
  m_record = nwUrlData::Create();
  if (!m_record) return NW_FAIL;
  nwUrlData* r = m_record;
  // The first call only asks for the length. With 0 the copy is read as it stands; otherwise a
  // second call writes the normalized text.
  const int32_t n = nw_NormalizeUrl(copy, nullptr);
  if (n != 0) {
    auto* clean = static_cast<char*>(fw_Alloc(size_t(n) + 2));
    if (clean) {
      nw_NormalizeUrl(copy, clean);
      ReadUrl(r, clean);
      fw_Free(clean);
    } else {
      r->invalid = 1;
    }
    // "file:", "tel:" and "cid:" are read as they were written.
    if (r->scheme == NW_SCHEME_FILE || r->scheme == NW_SCHEME_TEL || r->scheme == NW_SCHEME_CID) {
      // Saved first, because the record it is read from is dropped on the next line. A fresh
      // record is used so that nothing of the normalized reading remains.
      const uint8_t scheme = r->scheme;
      DropRecord();
      m_record = r = nwUrlData::Create();
      if (!r) return NW_FAIL;
      r->relative = scheme == NW_SCHEME_FILE ? 0 : 1;
      ReadUrl(r, copy);
    }
  } else {
    ReadUrl(r, copy);
  }
  // A host index of -1 means no host. The "file:", "tel:" and "cid:" schemes count as having a
  // place without one.
  const bool absoluteWithPlace = !r->relative && (r->scheme == NW_SCHEME_FILE || r->scheme == NW_SCHEME_TEL ||
                                                  r->scheme == NW_SCHEME_CID || r->hostIndex != -1);
  if (absoluteWithPlace && !r->path && r->pathForm != NW_PATH_FILE_HOST) {
    r->pathForm = NW_PATH_ABSOLUTE;
    if (!(r->scheme == NW_SCHEME_OTHER && KeepsUnknownSchemeWithoutPath()))
      nwUrlData::SetComponent(r, NW_URL_PATH, "/");
  }
  // A "tel:" URL is made valid and absolute whatever the reader said of it, and keeps only the
  // number, held as its path.
  if (r->scheme == NW_SCHEME_TEL) {
    r->pathForm = NW_PATH_RELATIVE;
    r->relative = 0;
    r->port = 0;
    r->invalid = 0;
    FreeText(&r->path);
    FreeText(&r->fragment);
    FreeText(&r->query);
    FreeText(&r->composed);
    // The number comes from the caller's text, not from the normalized one, and starts after the
    // four characters of "tel:", so "tel:123" gives the path "123".
    if (const char* number = FindTel(text)) nwUrlData::SetComponent(r, NW_URL_PATH, number + 4);
  }
  // An absolute URL's path loses its dot segments.
  if (!r->invalid && !r->relative && r->hostIndex != -1 &&
      (r->scheme == NW_SCHEME_HTTP || r->scheme == NW_SCHEME_HTTPS || r->scheme == NW_SCHEME_FTP) && r->path) {
    // A text composed earlier would still show the dot segments that are removed next, so it is
    // dropped and composed again on demand.
    FreeText(&r->composed);
    RemoveDotSegments(r->path);
  }
  return r->invalid ? NW_FAIL : NW_OK;
}

// This object is the base and stays unchanged; the result is written into the reference, which
// must be relative. Scheme, port, host and user data come from the base, and the form of the
// reference's path decides how much of the base's path, query and fragment is used.
fwResult nwUrl::Resolve(IBase* reference) {
  nwUrl* ref = FromBase(reference);
  if (!ref) return NW_FAIL;
  nwUrlData* b = m_record;
  nwUrlData* r = ref->m_record;
  if (!b || !r || !r->relative || b->invalid || r->invalid) return NW_FAIL;
  if (r == b) return NW_FAIL;  // a relative record never resolves against itself
  // The record is about to be changed in place. If other URL objects share it, the reference first
  // gets a copy of its own, so that theirs stays relative.
  if (r->refCount >= 2) {
    nwUrlData* own = nwUrlData::Create();
    if (!own) return NW_FAIL;
    if (!nwUrlData::CopyInto(r, own)) {
      nwUrlData::Release(own);
      return NW_FAIL;
    }
    nwUrlData::Release(r);
    ref->m_record = r = own;
  }
  // Saved because the record's path form is overwritten just below, while the switch still needs
  // the original one.
  const uint8_t form = r->pathForm;
  FreeText(&r->composed);
  r->relative = 0;
  r->pathForm = NW_PATH_ABSOLUTE;
  r->scheme = b->scheme;
  r->port = b->port;
  nwUrlData::SetHostEntry(r, b->hostIndex);
  if (!ReplaceText(&r->user, b->user) || !ReplaceText(&r->password, b->password) ||
      !ReplaceText(&r->schemeText, b->schemeText))
    return NW_FAIL;
  bool ok = true;
  switch (form) {
    case NW_PATH_ABSOLUTE: {
      if (!r->path) break;
      int parents = 0;
      const char* rest = SkipDotSegments(r->path, &parents);
      // An absolute path takes nothing from the base's path; leading "../" segments are cut off,
      // since there is nothing above the root. Other dot segments are left to RemoveDotSegments.
      if (parents > 0) ok = ReplaceText(&r->path, rest);
      break;
    }
    case NW_PATH_PARENT:
    case NW_PATH_CURRENT:
    case NW_PATH_RELATIVE: {
      if (!b->path || !r->path) return NW_FAIL;
      // One level takes away the base's last segment, its file name; the parent form takes one
      // directory more. SkipDotSegments adds a level for each further "../".
      int levels = form == NW_PATH_PARENT ? 2 : 1;
      const char* rest = SkipDotSegments(r->path, &levels);
      // The base path before its levels-th "/" from the end.
      size_t keep = 0;
      int seen = 0;
      // Counts slashes from the end. With the base "/a/b/c" and the rest "/d", one level keeps
      // "/a/b" and gives "/a/b/d"; two levels keep "/a" and give "/a/d".
      for (size_t i = std::strlen(b->path); i-- > 0;) {
        if (b->path[i] == '/' && ++seen == levels) {
          keep = i;
          break;
        }
      }
      // The base has fewer slashes than levels to climb, so nothing of it is kept and the rest
      // alone becomes the path.
      if (seen < levels) keep = 0;
      size_t restLength = std::strlen(rest);
      auto* joined = static_cast<char*>(fw_Alloc(keep + restLength + 1));
      if (!joined) return NW_FAIL;
      std::memcpy(joined, b->path, keep);
      std::memcpy(joined + keep, rest, restLength + 1);
      // The rest points into the old path, so that may be freed only after the copy above.
      fw_Free(r->path);
      r->path = joined;
      break;
    }
    case NW_PATH_FRAGMENT:
      // A reference that is only a fragment keeps its own fragment and takes path and query from
      // the base.
      ok = ReplaceText(&r->path, b->path) && ReplaceText(&r->query, b->query);
      break;
    case NW_PATH_QUERY:
      // A reference that is only a query keeps its own query and takes the path and also the
      // fragment from the base.
      ok = ReplaceText(&r->path, b->path) && ReplaceText(&r->fragment, b->fragment);
      r->port = b->port;
      break;
    default:
      return NW_FAIL;
  }
  if (!ok) return NW_FAIL;
  // Dot segments can still stand in the middle of the reference's path or come from the base's
  // path, so the finished path is cleaned once more.
  RemoveDotSegments(r->path);
  if (!r->invalid) r->CountDownUse();
  return NW_OK;
}

fwResult nwUrl::Clear() {
  DropRecord();
  return NW_OK;
}

// The common form of the text getters. The size is the buffer's capacity on entry and the text's
// length, without the terminator, on return; a null buffer asks for the length alone and succeeds.
fwResult nwUrl::TextGetter(const char* text, char* buffer, int32_t* size) const {
  if (!size) {
    if (buffer) buffer[0] = 0;
    return NW_FAIL;
  }
  // An empty part is reported like a missing one: size 0 and NW_FAIL.
  if (!m_record || IsEmpty(text)) {
    *size = 0;
    if (buffer) buffer[0] = 0;
    return NW_FAIL;
  }
  const int32_t capacity = *size;
  const auto length = static_cast<int32_t>(std::strlen(text));
  *size = length;
  if (!buffer) return NW_OK;
  // The terminator needs a place as well: a text of 4 characters needs a capacity of at least 5.
  // When it does not fit, the size still tells the length, so the caller can allocate and ask
  // again.
  if (capacity > length) {
    std::memcpy(buffer, text, size_t(length) + 1);
    return NW_OK;
  }
  if (capacity > 0) buffer[0] = 0;
  return NW_E_BUFFER_TOO_SMALL;
}

fwResult nwUrl::GetPath(char* buffer, int32_t* size) { return TextGetter(Component(NW_URL_PATH), buffer, size); }
fwResult nwUrl::GetFragment(char* buffer, int32_t* size) { return TextGetter(Component(NW_URL_FRAGMENT), buffer, size); }
fwResult nwUrl::GetSchemeText(char* buffer, int32_t* size) {
  return TextGetter(Component(NW_URL_SCHEME_TEXT), buffer, size);
}
fwResult nwUrl::GetTag(char* buffer, int32_t* size) {
  return TextGetter(m_record ? m_record->tag : nullptr, buffer, size);
}
fwResult nwUrl::GetHost(char* buffer, int32_t* size) { return TextGetter(Component(NW_URL_HOST), buffer, size); }
fwResult nwUrl::GetQuery(char* buffer, int32_t* size) { return TextGetter(Component(NW_URL_QUERY), buffer, size); }
fwResult nwUrl::GetUser(char* buffer, int32_t* size) { return TextGetter(Component(NW_URL_USER), buffer, size); }
fwResult nwUrl::GetPassword(char* buffer, int32_t* size) {
  return TextGetter(Component(NW_URL_PASSWORD), buffer, size);
}

// Answers the stored port as it is. A 0 is not replaced by the scheme's default; EffectivePort
// does that for the scope test.
fwResult nwUrl::GetPort(int32_t* out) {
  if (!out) return NW_E_MISSING_ARGUMENT;
  *out = m_record ? m_record->port : 0;
  return NW_OK;
}

fwResult nwUrl::GetSchemeCode(int32_t* out) {
  if (!out) return NW_E_MISSING_ARGUMENT;
  *out = m_record ? m_record->scheme : 0;
  return NW_OK;
}

fwResult nwUrl::GetText(char* buffer, int32_t* size) {
  if (!size) {
    if (buffer) buffer[0] = 0;
    return NW_FAIL;
  }
  if (m_record) {
    nwUrlData::Compose(m_record);
    if (!m_record->invalid && !IsEmpty(m_record->composed)) {
      const auto length = static_cast<int32_t>(std::strlen(m_record->composed));
      const int32_t capacity = *size;
      *size = length;
      if (buffer) {
        // Unlike TextGetter, a buffer that is too small gets size 0 and stays untouched. The
        // needed length comes from a call with a null buffer.
        if (capacity <= length) {
          *size = 0;
          return NW_E_BUFFER_TOO_SMALL;
        }
        std::memcpy(buffer, m_record->composed, size_t(length) + 1);
      }
      m_record->CountDownUse();
      return NW_OK;
    }
  }
  *size = 0;
  if (buffer) buffer[0] = 0;
  return NW_FAIL;
}

// The pointer belongs to the record and stays good only until the composed text is freed, for
// instance by SetQuery or by dropping the record.
const char* nwUrl::GetText() {
  if (!m_record) return nullptr;
  nwUrlData::Compose(m_record);
  return m_record->invalid ? nullptr : m_record->composed;
}

fwResult nwUrl::SetQuery(const char* text) {
  if (!text) return NW_FAIL;
  // Without a record there is nothing to store the query in, and the call still answers NW_OK.
  if (!m_record) return NW_OK;
  // Composing the text anew here is not a use of the URL, so the count is remembered and put back
  // afterwards.
  const int32_t useCount = m_record->useCount;
  const bool wasComposed = m_record->composed != nullptr;
  const int32_t n = nw_NormalizeUrl(text, nullptr);
  bool ok;
  if (n != 0) {
    auto* clean = static_cast<char*>(fw_Alloc(size_t(n) + 1));
    if (!clean) return NW_FAIL;
    nw_NormalizeUrl(text, clean);
    ok = nwUrlData::SetComponent(m_record, NW_URL_QUERY, clean);
    fw_Free(clean);
  } else {
    ok = nwUrlData::SetComponent(m_record, NW_URL_QUERY, text);
  }
  if (!ok) return NW_FAIL;
  // The composed text holds the old query and is rebuilt. If none had been composed yet, the next
  // GetText does it with the new query.
  if (wasComposed) {
    FreeText(&m_record->composed);
    nwUrlData::Compose(m_record);
    m_record->useCount = useCount;
  }
  return NW_OK;
}

fwResult nwUrl::SetTag(const char* text) {
  if (!text) return NW_FAIL;
  if (!m_record) return NW_OK;
  return ReplaceText(&m_record->tag, text) ? NW_OK : NW_FAIL;
}

// Answers the code of the first difference found, so the order of the tests is part of the result:
// two URLs that differ in port and path report the port. User and password are not compared.
fwResult nwUrl::Compare(IBase* other) {
  if (!other) return NW_E_MISSING_ARGUMENT;
  nwUrl* o = FromBase(other);
  if (!o) return NW_FAIL;
  const nwUrlData* a = m_record;
  const nwUrlData* b = o->m_record;
  if (!a || !b) return FW_FAIL;
  if (a->relative != b->relative) return NW_URL_DIFFERS_RELATIVE;
  if (a->scheme != b->scheme) return NW_URL_DIFFERS_SCHEME;
  // Stored ports are compared, so 0 and a written default port count as different, unlike in
  // IsInScope.
  if (a->port != b->port) return NW_URL_DIFFERS_PORT;
  if (!SameText(nwUrlData::GetComponent(a, NW_URL_HOST), nwUrlData::GetComponent(b, NW_URL_HOST)))
    return NW_URL_DIFFERS_HOST;
  if (!SameText(a->path, b->path)) return NW_URL_DIFFERS_PATH;
  if (!SameText(a->fragment, b->fragment)) return NW_URL_DIFFERS_FRAGMENT;
  if (!SameText(a->query, b->query)) return NW_URL_DIFFERS_QUERY;
  if (!SameText(a->tag, b->tag)) return NW_URL_DIFFERS_TAG;
  if (!SameText(a->schemeText, b->schemeText)) return NW_URL_DIFFERS_SCHEME_TEXT;
  return FW_OK;
}

// Makes the tests of Compare without stopping, one bit for each difference. The result is NW_OK
// even when the URLs differ; only the bits tell.
fwResult nwUrl::Diff(IBase* other, uint32_t* bits) {
  if (!other) return NW_E_MISSING_ARGUMENT;
  nwUrl* o = FromBase(other);
  if (!o) return NW_FAIL;
  const nwUrlData* a = m_record;
  const nwUrlData* b = o->m_record;
  if (!a || !b) return FW_FAIL;
  uint32_t d = 0;
  if (a->relative != b->relative) d |= NW_URL_DIFF_RELATIVE;
  if (a->scheme != b->scheme) d |= NW_URL_DIFF_SCHEME;
  if (a->port != b->port) d |= NW_URL_DIFF_PORT;
  if (!SameText(nwUrlData::GetComponent(a, NW_URL_HOST), nwUrlData::GetComponent(b, NW_URL_HOST)))
    d |= NW_URL_DIFF_HOST;
  if (!SameText(a->path, b->path)) d |= NW_URL_DIFF_PATH;
  if (!SameText(a->fragment, b->fragment)) d |= NW_URL_DIFF_FRAGMENT;
  if (!SameText(a->query, b->query)) d |= NW_URL_DIFF_QUERY;
  if (!SameText(a->tag, b->tag)) d |= NW_URL_DIFF_TAG;
  if (!SameText(a->schemeText, b->schemeText)) d |= NW_URL_DIFF_SCHEME_TEXT;
  if (bits) *bits = d;
  return NW_OK;
}

fwResult nwUrl::GetData(char* buffer, int32_t* size) {
  if (!size || !m_record || !m_record->dataPart) return NW_FAIL;
  const nwUrlDataPart* d = m_record->dataPart;
  const auto length = static_cast<int32_t>(d->payloadLength);
  // Asking for the length answers NW_E_BUFFER_TOO_SMALL here, where TextGetter answers NW_OK, so a
  // caller must not take this code for a failure when it passed no buffer.
  if (!buffer) {
    *size = length;
    return NW_E_BUFFER_TOO_SMALL;
  }
  if (*size <= 0 || *size <= length) return NW_E_BUFFER_TOO_SMALL;
  // Copied by length, because a payload may hold zero bytes. The terminator added after it is not
  // counted in the size.
  if (length > 0) std::memcpy(buffer, d->payload, size_t(length));
  buffer[length] = 0;
  *size = length;
  return NW_OK;
}

fwResult nwUrl::GetDataInfo(char* buffer, int32_t* size, uint32_t* mediaCode, uint32_t* charset) {
  if (!size || !m_record || !m_record->dataPart) return NW_FAIL;
  const nwUrlDataPart* d = m_record->dataPart;
  // Filled in before the buffer is looked at, so a call that only asks for the length gets the
  // media code and the charset too.
  if (mediaCode) *mediaCode = d->mediaCode;
  if (charset) *charset = d->charset;
  const int32_t length = d->mediaText.GetLength();
  if (!buffer) {
    *size = length;
    return NW_E_BUFFER_TOO_SMALL;
  }
  if (*size <= 0 || *size <= length) return NW_E_BUFFER_TOO_SMALL;
  std::memcpy(buffer, d->mediaText.GetString(), size_t(length) + 1);
  *size = length;
  return NW_OK;
}

fwResult nwUrl::SetUserInfo(const char* user, const char* password) {
  if (m_record) {
    if (!nwUrlData::SetComponent(m_record, NW_URL_USER, user) ||
        !nwUrlData::SetComponent(m_record, NW_URL_PASSWORD, password))
      return NW_FAIL;
  }
  return NW_OK;
}

fwResult nwUrl::GetUserInfo(char* user, int32_t* userSize, char* password, int32_t* passwordSize) {
  // Both texts must be present; a URL with a user but no password answers NW_FAIL.
  if (!m_record || !m_record->user || !m_record->password) return NW_FAIL;
  const char* texts[2] = {m_record->user, m_record->password};
  char* buffers[2] = {user, password};
  int32_t* sizes[2] = {userSize, passwordSize};
  for (int i = 0; i < 2; ++i) {
    const auto length = static_cast<int32_t>(std::strlen(texts[i]));
    if (!buffers[i]) {
      if (sizes[i]) *sizes[i] = length;
    } else if (sizes[i] && *sizes[i] > length) {
      std::memcpy(buffers[i], texts[i], size_t(length) + 1);
    }
  }
  return NW_OK;
}

int nwUrl::Equal(const nwUrl* x, const nwUrl* y) {
  const nwUrlData* a = x ? x->m_record : nullptr;
  const nwUrlData* b = y ? y->m_record : nullptr;
  // Covers a shared record as well as two URLs that both have none.
  if (a == b) return 1;
  if (!a || !b) return 0;
  // Hosts are compared by their table index, not by text. Fragment, tag and user data are left
  // out; EqualWithFragment adds the fragment.
  if (a->relative != b->relative || a->scheme != b->scheme || a->pathForm != b->pathForm ||
      a->hostIndex != b->hostIndex || a->port != b->port || !SameText(a->path, b->path) ||
      !SameText(a->query, b->query))
    return 0;
  const nwUrlDataPart* p = a->dataPart;
  const nwUrlDataPart* q = b->dataPart;
  // Two URLs without a data part are equal at this point; if just one has it, they differ.
  if (!p || !q) return p == q ? 1 : 0;
  if (p->mediaCode != q->mediaCode || p->charset != q->charset || p->mediaText != q->mediaText ||
      p->payloadLength != q->payloadLength)
    return 0;
  if (p->payloadLength && std::memcmp(p->payload, q->payload, p->payloadLength) != 0) return 0;
  return 1;
}

int nwUrl::EqualWithFragment(const nwUrl* x, const nwUrl* y) {
  if (!Equal(x, y)) return 0;
  const nwUrlData* a = x ? x->m_record : nullptr;
  const nwUrlData* b = y ? y->m_record : nullptr;
  // Equal has said yes, so a missing record on one side means that both are missing.
  if (!a || !b || a == b) return 1;
  // A missing fragment counts as an empty one here, which SameText would tell apart.
  const char* f = a->fragment ? a->fragment : "";
  const char* g = b->fragment ? b->fragment : "";
  return std::strcmp(f, g) == 0 ? 1 : 0;
}

namespace {
int32_t EffectivePort(const nwUrlData* r) {
  // A written port wins; 0 stands for the scheme's default, so that a URL with port 80 and one
  // without a port lie in the same http scope.
  if (r->port != 0) return r->port;
  switch (r->scheme) {
    case NW_SCHEME_HTTP: return 80;
    case NW_SCHEME_HTTPS: return 443;
    case NW_SCHEME_FTP: return 21;
    case NW_SCHEME_TELNET: return 23;
    default: return 0;
  }
}

// Length of the directory of a path: up to and including its last "/".
size_t DirectoryLength(const char* path) {
  // "/a/b.html" gives 3, the length of "/a/"; a path without a slash gives 0, which IsInScope
  // turns down.
  const char* slash = std::strrchr(path, '/');
  return slash ? size_t(slash - path) + 1 : 0;
}
}  // namespace

int nwUrl::IsInScope(const nwUrl* space, const nwUrl* url) {
  const nwUrlData* s = space ? space->m_record : nullptr;
  const nwUrlData* u = url ? url->m_record : nullptr;
  if (!s || !u || s->invalid || u->invalid) return 0;
  if (s->scheme != u->scheme || s->hostIndex != u->hostIndex || EffectivePort(s) != EffectivePort(u)) return 0;
  // Unknown schemes share one code, so only their text can tell them apart.
  if (s->scheme == NW_SCHEME_OTHER && !SameText(s->schemeText, u->schemeText)) return 0;
  if (!s->path || !u->path) return 0;
  const size_t sd = DirectoryLength(s->path);
  const size_t ud = DirectoryLength(u->path);
  if (sd == 0 || ud == 0 || sd > ud) return 0;
  // The directory's closing slash is part of the comparison. The space "/docs/index.html" has the
  // directory "/docs/", 6 characters: "/docs/api/x" matches it, while "/docs2/x" differs at the
  // sixth character and lies outside.
  return std::strncmp(s->path, u->path, sd) == 0 ? 1 : 0;
}
