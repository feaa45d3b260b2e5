// Request objects (class 0x3008, interface IRequest 0x3002): what a caller
// describes before handing a request to a network session - kind, URL and
// referer, header text, POST data or form fields, body file, PUT body,
// multipart parts, content type and a few words for the transaction. The
// handle is small; its contents live in a shared nwRequestData record that a
// handle copies before its first change while another handle shares it
// (copy on write). A few slots write into the shared record in place; they
// are marked below. Runs on the UI thread.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwObject.h"
#include "framework/fwResult.h"
#include "network/http/text/nwSettingsSections.h"
#include "network/http/url/nwUrl.h"
#include "framework/engine/nwClientTables.h"

// Request kinds that carry their body as it is given (POST forms and
// multipart); the others form-encode a body given without a length.
constexpr int32_t NW_REQUEST_POST_FORM = 7;
constexpr int32_t NW_REQUEST_POST_FORM2 = 8;
constexpr int32_t NW_REQUEST_POST_MULTIPART = 9;
constexpr int32_t NW_REQUEST_POST_FORM3 = 10;

// Bits of IRequest::CompareMask.
enum : uint32_t {
  NW_REQ_MASK_REFERER = 0x1,
  NW_REQ_MASK_KIND = 0x2,
  NW_REQ_MASK_POST_DATA = 0x4,
  NW_REQ_MASK_POST_LENGTH = 0x8,
  NW_REQ_MASK_CONTENT_TYPE = 0x10,
  NW_REQ_MASK_AUX_TEXT = 0x20,
  NW_REQ_MASK_HEADERS = 0x40,
  NW_REQ_MASK_GROUP_ID = 0x80,
  NW_REQ_MASK_PARTS = 0x100,
  NW_REQ_MASK_PROTOCOL_TEXT = 0x200,
  NW_REQ_MASK_PROTOCOL_TYPE = 0x400,
  NW_REQ_MASK_URL = 0x800,
};

// The settings key whose value a new record takes as its content type, and
// the value written back when the key is missing or unreadable.
constexpr const char* NW_KEY_POST_CONTENT_TYPE = "POST_CONTENT_TYPE";
constexpr const char* NW_DEFAULT_POST_CONTENT_TYPE = "application/x-www-form-urlencoded";


// One part of a multipart body. A chain is shared by the records that share
// it; the first part counts them.
struct nwMultipartPart {
  char* disposition;
  char* name;
  char* fileName;
  char* filePath;
  char* contentType;
  char* contentId;
  char* data;  // dataLength bytes and a zero byte
  uint32_t dataLength;
  uint32_t shareCount;  // meaningful in the first part
  nwMultipartPart* next;
};

// Form fields of a request: (name, value) pairs, both already encoded.
class nwFormFields {
 public:
  struct Pair {
    char* name;
    char* value;  // null for a field given without value
  };
  nwFormFields() = default;
  virtual ~nwFormFields() { Clear(); }
  nwFormFields(const nwFormFields&) = delete;
  nwFormFields& operator=(const nwFormFields&) = delete;

  // Encodes and appends a pair; false for a null name or when memory runs out.
  bool Add(const char* name, const char* value);
  // The length of Encode's text: name + value + 2 per pair; 0 when empty.
  uint32_t EncodedLength() const;
  // "?" then name "=" value per pair, "&" between pairs; the caller frees
  // the text (fw_Free). Null when empty or when memory runs out.
  char* Encode() const;
  void Clear();
  // Appends copies of other's pairs; false when memory runs out.
  bool CopyFrom(const nwFormFields& other);
  uint32_t Count() const { return m_pairs.GetCount(); }

 private:
  fwTypedList<Pair> m_pairs;
};

// The shared contents of request handles.
struct nwRequestData {
  nwUrl referer;
  nwUrl url;
  int32_t kind = 0;
  char* postData = nullptr;  // postLength bytes and a zero byte
  uint32_t postLength = 0;
  char* contentType = nullptr;
  char* auxText = nullptr;    // carried, copied and compared only
  char* headers = nullptr;    // lines separated by CR LF, no final line end
  uint32_t groupId = 0;       // the cache group id
  char* sessionText = nullptr;
  char* bodyFile = nullptr;
  char* putData = nullptr;    // putLength bytes
  uint32_t putLength = 0;
  char* putFile = nullptr;
  char* putContentType = nullptr;
  uint16_t shareCount = 0;    // handles that share the record
  uint16_t reserved = 0;
  uint32_t reserved2 = 0;
  nwMultipartPart* parts = nullptr;
  nwFormFields fields;
  uint8_t protocolSet = 0;
  char* protocolText = nullptr;
  uint32_t protocolType = 0;
  uintptr_t callerWord = 0;
  uint32_t sessionFlag = 0;

  nwRequestData() = default;
  ~nwRequestData();
  nwRequestData(const nwRequestData&) = delete;
  nwRequestData& operator=(const nwRequestData&) = delete;

  // A new record with one share, its content type from the settings store
  // (written back with the default when missing); null when out of memory.
  static nwRequestData* Create();
  // A private copy of every field but the share count (set to 1): texts
  // duplicated, both URLs sharing the source's parsed records, the part
  // chain shared; null when out of memory.
  static nwRequestData* Copy(const nwRequestData* source);
  // Drops one share; the last one destroys the record.
  static void Drop(nwRequestData* record);
};


class nwRequest : public fwRefCounted<IRequest> {
 public:
  nwRequest() = default;
  // A handle that shares other's record (none when other has none).
  explicit nwRequest(const nwRequest* other) { Share(other); }
  ~nwRequest() override;
  nwRequest(const nwRequest&) = delete;
  nwRequest& operator=(const nwRequest&) = delete;

  fwResult QueryInterface(fwClassId localId, void** out) override;

  // Init(url, referer, kind, data, group id): with a URL of the special
  // scheme nothing changes. Otherwise the kind, the referer, the POST data
  // (nothing but data given here) and the group id are stored; for kinds
  // other than 7, 8 and 10 given data travels in the request URL's query
  // (one "?", then the data, or the earlier form fields that replace it)
  // and no POST data is left. A null URL: NW_E_MISSING_ARGUMENT.
  fwResult Init(IBase* url, IBase* referer, int32_t kind, const char* data, uint32_t groupId) override;
  fwResult GetKind(int32_t* out) override;
  fwResult SetKind(int32_t kind) override;
  fwResult SetUrl(IBase* url) override;
  // A referer that gives no IUrl leaves the request without referer.
  fwResult SetReferer(IBase* url) override;
  fwResult GetHeaders(char* buffer, int32_t* size) override;
  fwResult SetHeaders(const char* text) override;
  // Form fields are first folded into the POST data (in the shared record).
  fwResult GetPostData(char* buffer, int32_t* size) override;
  // Kinds 7-10, or a length given: the bytes as they are (length 0: up to
  // the zero byte). Other kinds without length: the text form-encoded. Any
  // earlier POST data goes, with the form fields.
  fwResult SetPostData(const char* data, int32_t length) override;
  fwResult AddField(const char* name, const char* value) override;
  fwResult GetGroupId(uint32_t* out) override;
  fwResult SetGroupId(uint32_t value) override;
  fwResult GetPart(nwPartDesc* description, int32_t index) override;
  // Inserted after the part of index `position` (0 the first part), or at
  // the end when there is none; a negative position NW_FAIL.
  fwResult AddPart(const nwPartDesc* description, int32_t position) override;
  fwResult SetContentType(const char* text) override;
  fwResult SetProtocol(const char* text, uint32_t type) override;
  // Appends a "name: value" line for each pair of the header list to the
  // header text, lines separated by CR LF and no final line end.
  fwResult AppendHeaders(IBase* headerList) override;
  fwResult Compare(IBase* other) override;
  fwResult CompareMask(IBase* other, uint32_t* mask) override;
  fwResult GetSessionText(char* buffer, int32_t* size) override;
  fwResult SetSessionText(const char* text) override;
  fwResult GetUrl(IUrl** out) override;
  fwResult GetReferer(IUrl** out) override;
  // A null buffer gives the length (0 when none); a buffer whose capacity
  // exceeds it gets the text (empty when none), a smaller one
  // NW_E_BUFFER_TOO_SMALL.
  fwResult GetBodyFile(char* buffer, int32_t* size) override;
  fwResult SetBodyFile(const char* text) override;
  // Null data or length 0 leaves no PUT data.
  fwResult SetPutData(const char* data, int32_t length) override;
  fwResult GetPutData(char* buffer, int32_t* size) override;
  fwResult SetPutFile(const char* text) override;
  fwResult GetPutFile(char* buffer, int32_t* size) override;
  fwResult SetPutContentType(const char* bytes, int32_t length) override;
  fwResult GetCallerWord(uintptr_t* out) override;
  fwResult SetCallerWord(uintptr_t value) override;
  fwResult SetSessionFlag(uint32_t value) override;

  // Shares other's record, dropping this handle's own share first.
  void Share(const nwRequest* other);
  nwRequestData* Record() const { return m_data; }

 private:
  // The record, created when missing and copied when shared; null when
  // memory runs out.
  nwRequestData* Writable();
  // Stores POST data in the record (see SetPostData); false when nothing
  // could be stored.
  static bool StorePostData(nwRequestData* record, const char* data, uint32_t length);
  // Replaces the POST data by the form fields' encoding when there are any.
  static void FoldFields(nwRequestData* record);
  // The bits of the fields in which two records differ, and the code of the
  // first of them in comparison order (FW_OK when none).
  static uint32_t Differences(const nwRequestData* a, const nwRequestData* b, fwResult* first);

  nwRequestData* m_data = nullptr;
};
