// Reading text into a URL's parsed record: the URL reader and the "data:"
// reader, both driven by the lexer. Runs on the UI thread; no locks.
#include "network/http/url/nwUrl.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwText.h"
#include "network/http/text/nwBase64.h"
#include "network/http/text/nwLexer.h"
#include "network/http/text/nwMediaTypeClassifier.h"
#include "network/http/text/nwTextUtil.h"
#include "network/http/url/nwUrlInternal.h"
#include "network/http/url/nwUrlText.h"

namespace {

uint32_t ClassifyMediaType(const char* type) {
  nwMediaTypeClassifier classifier;
  return classifier.Classify(type);
}

// ---- the "data:" reader -------------------------------------------------

class DataReader : public nwTokenSink {
 public:
  explicit DataReader(nwUrlDataPart* part) : m_part(part) {}
  void OnToken(int16_t id, char* text, uint32_t) override {
    switch (id) {
      case 42:
        m_part->mediaCode = ClassifyMediaType(text);
        m_part->mediaText.Assign(text);
        break;
      case 78:
        m_charsetNext = true;
        break;
      case 46:
        if (m_charsetNext) {
          m_part->charset = nw_CharsetCode(text + 1);
          m_charsetNext = false;
        }
        break;
      case 89:
        m_base64 = true;
        break;
      case 54:
        TakePayload(text);
        break;
      default:  // 37 ",", 126 "data:", unmatched text
        break;
    }
  }

 private:
  void TakePayload(const char* text) {
    size_t n = std::strlen(text);
    auto* bytes = static_cast<uint8_t*>(fw_Alloc(n + 1));
    if (!bytes) return;
    int32_t length = nw_UnescapeUrlLength(text, reinterpret_cast<char*>(bytes));
    if (m_base64) {
      auto* decoded = static_cast<uint8_t*>(fw_Alloc(size_t(length) + 1));
      if (!decoded) {
        fw_Free(bytes);
        return;
      }
      nwBase64State state;
      length = nw_Base64Decode(&state, reinterpret_cast<const char*>(bytes), decoded);
      fw_Free(bytes);
      bytes = decoded;
      bytes[length] = 0;
    }
    fw_Free(m_part->payload);
    m_part->payload = bytes;
    m_part->payloadLength = uint32_t(length);
  }

  nwUrlDataPart* m_part;
  bool m_charsetNext = false;
  bool m_base64 = false;
};

// ---- the URL reader -----------------------------------------------------

class UrlReader : public nwTokenSink {
 public:
  explicit UrlReader(nwUrlData* record) : r(record) {}

  void OnToken(int16_t id, char* text, uint32_t) override {
    if (r->invalid) return;
    switch (id) {
      case 121: Scheme(NW_SCHEME_HTTPS, text, false); break;
      case 122: Scheme(NW_SCHEME_HTTP, text, true); break;
      case 123: Scheme(NW_SCHEME_FTP, text, false); break;
      case 124: Scheme(NW_SCHEME_FILE, text, false); break;
      case 126: Scheme(NW_SCHEME_DATA, text, false); break;
      case 120: Scheme(NW_SCHEME_CID, text, false); break;
      case 138: Scheme(NW_SCHEME_TEL, text, true); break;
      case 139: Scheme(NW_SCHEME_PUSH, text, false); break;
      case 140:
        r->scheme = NW_SCHEME_OTHER;
        r->relative = 0;
        nwUrlData::SetComponent(r, NW_URL_SCHEME_TEXT, text);
        break;
      case 127: Authority(text); break;
      case 133: AbsolutePath(text); break;
      case 134:
        r->pathForm = NW_PATH_PARENT;
        nwUrlData::SetComponent(r, NW_URL_PATH, text + 2);
        break;
      case 135:
        r->pathForm = NW_PATH_CURRENT;
        nwUrlData::SetComponent(r, NW_URL_PATH, text + 1);
        break;
      case 137: Segment(text); break;
      case 128:
        if (r->pathForm == NW_PATH_UNKNOWN) r->pathForm = NW_PATH_QUERY;
        nwUrlData::SetComponent(r, NW_URL_QUERY, text);
        break;
      case 129:
        if (r->pathForm == NW_PATH_UNKNOWN) r->pathForm = NW_PATH_FRAGMENT;
        nwUrlData::SetComponent(r, NW_URL_FRAGMENT, text);
        if (r->hostIndex == -1) r->relative = 1;
        break;
      default:  // 1: text no rule recognised
        r->invalid = 1;
        break;
    }
  }

 private:
  // A scheme token: sets the scheme of a record that has none; after an
  // unknown scheme the texts of some are appended to it; anything else
  // makes the URL invalid.
  void Scheme(uint8_t code, const char* text, bool appendsToOther) {
    if (r->scheme == NW_SCHEME_NONE) {
      r->scheme = code;
      r->relative = 0;
    } else if (appendsToOther && r->scheme == NW_SCHEME_OTHER) {
      nwUrlData::SetComponent(r, NW_URL_SCHEME_TEXT, text);
    } else {
      r->invalid = 1;
    }
  }

  void Authority(char* text) {
    if (r->scheme == NW_SCHEME_NONE) {
      r->scheme = NW_SCHEME_HTTP;
      r->relative = 0;
    }
    if (r->hostIndex != -1) {
      // A second authority-shaped part is the start of the path.
      nwUrlData::SetComponent(r, NW_URL_PATH, text);
      m_pathStart = text;
      return;
    }
    int slashes = 0;
    while (text[slashes] == '/') ++slashes;
    if (r->scheme == NW_SCHEME_FILE) {
      r->slashCount = uint32_t(slashes);
      ReadAuthority(text + (slashes == 3 ? 2 : 1));
    } else if (slashes > 2 && (r->scheme == NW_SCHEME_HTTP || r->scheme == NW_SCHEME_HTTPS ||
                               r->scheme == NW_SCHEME_FTP)) {
      // "http:///h/" names no host: the third slash would become its first
      // character.
      r->invalid = 1;
    } else {
      if (ReadAuthority(text + 2)) r->relative = 0;
    }
  }

  // The text after the slashes: [user[:password]@]host[:port] (RFC 3986
  // 3.2). The user information runs to the last "@" and its password from
  // the first ":"; a host in brackets (an IPv6 address) keeps its colons,
  // any other host has none (the port runs from the first one); a port is
  // decimal digits only, up to 65535.
  bool ReadAuthority(char* a) {
    char* hostStart = a;
    if (char* at = std::strrchr(a, '@')) {
      *at = 0;
      char* colon = std::strchr(a, ':');
      if (colon) *colon = 0;
      bool ok = nwUrlData::SetComponent(r, NW_URL_USER, a) &&
                (!colon || nwUrlData::SetComponent(r, NW_URL_PASSWORD, colon + 1));
      if (colon) *colon = ':';
      *at = '@';
      if (!ok) return false;
      hostStart = at + 1;
    }
    char* colon = nullptr;
    if (*hostStart == '[') {
      char* close = std::strchr(hostStart, ']');
      if (!close || (close[1] != 0 && close[1] != ':')) {
        r->invalid = 1;
        return false;
      }
      if (close[1] == ':') colon = close + 1;
    } else {
      colon = std::strchr(hostStart, ':');
    }
    if (colon) {
      if (r->scheme == NW_SCHEME_FILE) {
        r->pathForm = NW_PATH_FILE_HOST;
        return nwUrlData::SetComponent(r, NW_URL_HOST, hostStart);
      }
      int32_t port = 0;
      for (const char* d = colon + 1; *d; ++d) {
        if (*d < '0' || *d > '9' || port > 65535) {
          r->invalid = 1;
          return false;
        }
        port = port * 10 + (*d - '0');
      }
      if (port > 65535) {
        r->invalid = 1;
        return false;
      }
      r->port = port;
      *colon = 0;
      bool ok = nwUrlData::SetComponent(r, NW_URL_HOST, hostStart);
      *colon = ':';
      return ok;
    }
    if (r->scheme == NW_SCHEME_FILE) return nwUrlData::SetComponent(r, NW_URL_PATH, hostStart);
    return nwUrlData::SetComponent(r, NW_URL_HOST, hostStart);
  }

  void AbsolutePath(char* text) {
    r->pathForm = NW_PATH_ABSOLUTE;
    if (m_pathStart) {
      // The cut at this token's end makes the remembered start run to it.
      nwUrlData::SetComponent(r, NW_URL_PATH, m_pathStart);
      m_pathStart = nullptr;
      return;
    }
    if (r->scheme == NW_SCHEME_FILE && r->path) {
      nwUrlData::SetComponent(r, NW_URL_APPEND_PATH, text);
      return;
    }
    if (r->hostIndex == -1 && text[0] == '/' && text[1] == 0) r->relative = 1;
    nwUrlData::SetComponent(r, NW_URL_PATH, text);
  }

  void Segment(char* text) {
    if (r->relative) {
      r->pathForm = NW_PATH_RELATIVE;
      size_t n = std::strlen(text);
      auto* path = static_cast<char*>(fw_Alloc(n + 2));
      if (!path) return;
      path[0] = '/';
      std::memcpy(path + 1, text, n + 1);
      nwUrlData::SetComponent(r, NW_URL_PATH, path);
      fw_Free(path);
      return;
    }
    switch (r->scheme) {
      case NW_SCHEME_CID:
        nwUrlData::SetComponent(r, NW_URL_HOST, "push");
        nwUrlData::SetComponent(r, NW_URL_PATH, text);
        break;
      case NW_SCHEME_OTHER:
      case NW_SCHEME_TEL:
        nwUrlData::SetComponent(r, NW_URL_PATH, text);
        break;
      case NW_SCHEME_DATA:
        nwUrlData::ReadData(r, text);
        break;
      default:
        break;
    }
  }

  nwUrlData* r;
  char* m_pathStart = nullptr;  // a path that began with an authority-shaped part
};

}  // namespace

namespace nw_url {

void ReadUrl(nwUrlData* record, char* text) {
  UrlReader reader(record);
  nwLexerRun run;
  if (!nwLexer::Run(&run, NW_LEX_URL, text, std::strlen(text), &reader)) record->invalid = 1;
}

// Finds "tel:" in a text, case-insensitively.
const char* FindTel(const char* text) {
  for (const char* p = text; *p; ++p) {
    if ((p[0] | 0x20) == 't' && (p[1] | 0x20) == 'e' && (p[2] | 0x20) == 'l' && p[3] == ':') return p;
  }
  return nullptr;
}

}  // namespace nw_url

// ---- the "data:" reader --------------------------------------------------

void nwUrlData::ReadData(nwUrlData* r, const char* text) {
  if (!r || !text) return;
  if (!r->dataPart) {
    r->dataPart = new (std::nothrow) nwUrlDataPart();
    if (!r->dataPart) return;
  }
  char* copy = fw_StrDup(text);
  if (!copy) return;
  DataReader reader(r->dataPart);
  nwLexerRun run;
  nwLexer::Run(&run, NW_LEX_DATA_URL, copy, std::strlen(copy), &reader);
  fw_Free(copy);
}

