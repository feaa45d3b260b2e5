// URL objects of the network component and the parsed records they share.
// An nwUrl (class 0x3007, interface IUrl 0x3001) holds one reference on an
// nwUrlData record; copying a URL object shares the record, resolving a
// relative reference copies a shared record first. Host names live in the
// process-wide host table (nwUrlHostTable), so records compare hosts by
// index. Everything here runs on the UI thread; no locks.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "framework/fwString.h"
#include "framework/engine/nwClientTables.h"

// Scheme codes of a record.
enum : uint8_t {
  NW_SCHEME_NONE = 0,
  NW_SCHEME_OTHER = 1,  // the text is in schemeText
  NW_SCHEME_HTTPS = 2,
  NW_SCHEME_HTTP = 3,
  NW_SCHEME_FTP = 4,
  NW_SCHEME_FILE = 5,
  NW_SCHEME_TELNET = 6,
  NW_SCHEME_SPECIAL = 7,  // hostIndex is not an index of the host table
  NW_SCHEME_TEL = 8,
  NW_SCHEME_PUSH = 9,
  NW_SCHEME_CID = 10,
  NW_SCHEME_DATA = 12,
};

// Path forms of a record.
enum : uint8_t {
  NW_PATH_UNKNOWN = 0,
  NW_PATH_FILE_HOST = 1,  // "file:" with a drive-like host ("c:")
  NW_PATH_ABSOLUTE = 2,
  NW_PATH_PARENT = 3,    // "../" reference
  NW_PATH_CURRENT = 4,   // "./" reference
  NW_PATH_RELATIVE = 5,
  NW_PATH_FRAGMENT = 6,  // fragment-only reference
  NW_PATH_QUERY = 7,     // query-only reference
};

// Component numbers of nwUrlData::GetComponent / SetComponent.
enum : int {
  NW_URL_PATH = 0,
  NW_URL_FRAGMENT = 1,
  NW_URL_USER = 2,
  NW_URL_PASSWORD = 3,
  NW_URL_QUERY = 4,
  NW_URL_HOST = 5,
  NW_URL_SCHEME_TEXT = 6,
  NW_URL_APPEND_PATH = 7,  // SetComponent only
};

// Difference bits of IUrl::Diff.
enum : uint32_t {
  NW_URL_DIFF_RELATIVE = 0x1,
  NW_URL_DIFF_SCHEME = 0x2,
  NW_URL_DIFF_PORT = 0x4,
  NW_URL_DIFF_HOST = 0x8,
  NW_URL_DIFF_PATH = 0x10,
  NW_URL_DIFF_FRAGMENT = 0x20,
  NW_URL_DIFF_QUERY = 0x40,
  NW_URL_DIFF_TAG = 0x80,
  NW_URL_DIFF_SCHEME_TEXT = 0x100,
};

// The payload of a "data:" URL.
class nwUrlDataPart {
 public:
  nwUrlDataPart() = default;
  virtual ~nwUrlDataPart();
  nwUrlDataPart(const nwUrlDataPart&) = delete;
  nwUrlDataPart& operator=(const nwUrlDataPart&) = delete;

  uint32_t mediaCode = 0;    // media-type classification of the media text
  fwString mediaText;        // "type/subtype" as written
  uint32_t charset = 0;      // nw_CharsetCode of the charset parameter
  uint8_t* payload = nullptr;  // decoded bytes plus a zero byte (engine heap)
  uint32_t payloadLength = 0;
};

// A parsed URL. Texts are zero-ended copies on the engine heap (null when
// absent). Records are made by nwUrlData::Create with one reference and end
// when nwUrlData::Release drops the last one.
struct nwUrlData {
  uint8_t relative = 1;   // 1 while no scheme has been seen
  uint8_t scheme = NW_SCHEME_NONE;
  uint8_t pathForm = NW_PATH_UNKNOWN;
  int32_t hostIndex = -1;  // host table index, -1 for none
  int32_t port = 0;        // explicit port, 0 for none
  uint8_t invalid = 0;     // 1: unparsable; composes to nothing
  char* path = nullptr;        // 0
  char* fragment = nullptr;    // 1, with its "#"
  char* query = nullptr;       // 4, with its "?"
  char* user = nullptr;        // 2
  char* password = nullptr;    // 3
  char* tag = nullptr;         // free text of IUrl::SetTag
  char* schemeText = nullptr;  // 6, the scheme as written (scheme 1)
  char* composed = nullptr;    // composed text, null until composed
  int32_t refCount = 0;
  int32_t useCount = 0;        // + 1 per Compose; readers count it down
  uint32_t slashCount = 0;     // "/" after "file:" (2 or 3)
  nwUrlDataPart* dataPart = nullptr;

  // A new record with one reference (relative 1, host -1), or null.
  static nwUrlData* Create();
  // The text of a component (0-6; 5 through the host table); null above 6.
  static const char* GetComponent(const nwUrlData* record, int index);
  // Sets a component from a text; a null or empty text or an index above 7
  // does nothing. False when memory ran out.
  static bool SetComponent(nwUrlData* record, int index, const char* text);
  // Makes `index` the record's host entry and counts one reference on it
  // (called with the record's own index it only counts one more).
  static void SetHostEntry(nwUrlData* record, int32_t index);
  // One more holder: a record reference and a host-entry reference. Every
  // reference on a record carries one on its host entry.
  static void AddRef(nwUrlData* record);
  // Composes the record into `composed` (see nwUrl::GetText).
  static void Compose(nwUrlData* record);
  // Drops one reference (and its host-entry reference); at 0 the record is
  // cleared and freed.
  static void Release(nwUrlData* record);
  // Copies everything but the tag, the composed text, useCount and
  // slashCount from source into target (one more host reference). False
  // when memory ran out.
  static bool CopyInto(const nwUrlData* source, nwUrlData* target);
  // The "data:" reader: reads the text after "data:" (media type, charset,
  // ";base64", payload) into the record's data part, made on first use.
  static void ReadData(nwUrlData* record, const char* text);
  // Frees the texts and the data part and forgets the host (not the record;
  // the host-entry references went with the record references).
  static void Clear(nwUrlData* record);

  // Counts useCount down by one, never below 0.
  void CountDownUse() {
    if (useCount > 0) --useCount;
  }
  bool IsHttpLike() const { return scheme == NW_SCHEME_HTTP || scheme == NW_SCHEME_HTTPS; }
};


class nwUrl : public fwRefCounted<IUrl> {
 public:
  nwUrl() = default;
  // Shares the other object's record (an empty object for null or an
  // object without a record).
  explicit nwUrl(const nwUrl* other);
  nwUrl(const nwUrl& other) : nwUrl(&other) {}
  nwUrl& operator=(const nwUrl& other) {
    Assign(&other);
    return *this;
  }
  ~nwUrl() override;

  fwResult QueryInterface(fwClassId id, void** out) override;

  fwResult Parse(const char* text) override;
  fwResult Resolve(IBase* reference) override;
  fwResult Clear() override;
  fwResult GetPath(char* buffer, int32_t* size) override;
  fwResult GetFragment(char* buffer, int32_t* size) override;
  fwResult GetPort(int32_t* out) override;
  fwResult GetSchemeCode(int32_t* out) override;
  fwResult GetSchemeText(char* buffer, int32_t* size) override;
  fwResult GetText(char* buffer, int32_t* size) override;
  fwResult GetTag(char* buffer, int32_t* size) override;
  fwResult GetHost(char* buffer, int32_t* size) override;
  fwResult GetQuery(char* buffer, int32_t* size) override;
  fwResult SetQuery(const char* text) override;
  fwResult SetTag(const char* text) override;
  fwResult Compare(IBase* other) override;
  fwResult Diff(IBase* other, uint32_t* bits) override;
  fwResult GetData(char* buffer, int32_t* size) override;
  fwResult GetDataInfo(char* buffer, int32_t* size, uint32_t* mediaCode, uint32_t* charset) override;
  fwResult SetUserInfo(const char* user, const char* password) override;
  fwResult GetUserInfo(char* user, int32_t* userSize, char* password, int32_t* passwordSize) override;
  // The user and password of the URL one at a time, as the other text
  // getters answer (size in and out; a null buffer asks for the length).
  fwResult GetUser(char* buffer, int32_t* size);
  fwResult GetPassword(char* buffer, int32_t* size);

  // Shares other's record; nothing when other is null, has no record or
  // already shares this one.
  void Assign(const nwUrl* other);
  // Makes this URL what reading other's composed text (GetText) would make
  // it, from other's record without the text: a copy of the record without
  // the user information and the fragment, which the composition leaves
  // out. Only for an absolute http or https record; false otherwise or when
  // memory ran out (this URL is then unchanged).
  bool CopyComposed(const nwUrl* other);
  // Composes the record and answers its text; null without a record or for
  // an invalid one. The text belongs to the record.
  const char* GetText();
  // The shared record (null when nothing was parsed).
  nwUrlData* Record() const { return m_record; }
  // The text of a component of the record, null when absent.
  const char* Component(int index) const { return m_record ? nwUrlData::GetComponent(m_record, index) : nullptr; }

  // Same record, or equal relative, scheme, path form, host, port, path,
  // query and data part. 1 or 0.
  static int Equal(const nwUrl* a, const nwUrl* b);
  // Equal plus equal fragments (a missing fragment counts as empty).
  static int EqualWithFragment(const nwUrl* a, const nwUrl* b);
  // The protection space of an authentication realm covers the URL: same
  // scheme, host and port, and the space's directory (its path up to the
  // last "/") is a prefix of the URL's directory. 1 or 0.
  static int IsInScope(const nwUrl* space, const nwUrl* url);

 private:
  void DropRecord();
  fwResult TextGetter(const char* text, char* buffer, int32_t* size) const;
  static nwUrl* FromBase(IBase* object);

  nwUrlData* m_record = nullptr;
};
