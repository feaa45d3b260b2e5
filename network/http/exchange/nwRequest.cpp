/*
 * Keeps what a request is to send in a counted record that several request handles may share.
 * Writable makes the record on first use and copies it while another handle shares it, so a setter
 * that goes through it changes one request; setters that write m_data directly change it for every
 * handle on the record. Form fields are collected apart and become the body only when FoldFields
 * runs, here from Init or GetPostData. The parts chain has a share count of its own, on its first
 * part, and is copied only when AddPart has to change it.
 */
#include "network/http/exchange/nwRequest.h"
#include "framework/ids/fwResultCodes.h"

#include <cstring>
#include <new>

#include "framework/fwText.h"
#include "framework/fwMemory.h"
#include "framework/ids/nwClassIds.h"
#include "middleware/services/mwSettingsStore.h"
#include "network/http/wire/nwHeaderList.h"
#include "network/http/text/nwTextUtil.h"

namespace {

// Replaces an owned text by a copy (a null or empty text leaves none).
void ReplaceText(char** field, const char* text) {
  // The copy is made before the old text is freed, so text may point into the field itself. When
  // the copy fails the field ends up null.
  char* copy = (text && *text) ? fw_StrCopy(text) : nullptr;
  fw_Free(*field);
  *field = copy;
}

bool IsBodyKind(int32_t kind) {
  return kind == NW_REQUEST_POST_FORM || kind == NW_REQUEST_POST_FORM2 || kind == NW_REQUEST_POST_MULTIPART ||
         kind == NW_REQUEST_POST_FORM3;
}

// Texts compare as present or absent, then byte for byte up to the zero byte.
bool SameText(const char* a, const char* b) {
  if (!a || !b) return a == b;
  return std::strcmp(a, b) == 0;
}

// The URL object behind an interface pointer that answers IUrl, or null.
nwUrl* AsUrl(IBase* object) {
  if (!object) return nullptr;
  void* p = nullptr;
  if (!fw_Succeeded(object->QueryInterface(IID_NW_URL, &p)) || !p) return nullptr;
  return static_cast<nwUrl*>(static_cast<IUrl*>(p));
}

// The request behind an interface pointer, or null when the object does not answer as one.
// nwRequest::QueryInterface adds no reference, so there is none to release here.
nwRequest* AsRequest(IBase* object) {
  if (!object) return nullptr;
  void* p = nullptr;
  if (!fw_Succeeded(object->QueryInterface(IID_NW_REQUEST, &p)) || !p) return nullptr;
  return static_cast<nwRequest*>(static_cast<IRequest*>(p));
}

// Two URLs agree when both are empty or their comparison finds nothing.
bool SameUrl(nwUrl& a, nwUrl& b) {
  if (!a.Record() || !b.Record()) return a.Record() == b.Record();
  return a.Compare(&b) == FW_OK;
}

// The buffer protocol of the text getters: *size in the capacity, out the
// length; a null buffer asks for the length; a buffer not larger than the
// length is emptied (NW_E_BUFFER_TOO_SMALL).
fwResult CopyOut(const char* text, char* buffer, int32_t* size) {
  int32_t capacity = *size;
  int32_t length = int32_t(std::strlen(text));
  *size = length;
  if (!buffer) return NW_OK;
  // The closing zero needs room too: a text of 3 characters fits a capacity of 4, while 3 gives an
  // empty buffer and *size 3 for the next try.
  if (capacity <= length) {
    if (capacity > 0) buffer[0] = 0;
    return NW_E_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, text, size_t(length) + 1);
  return NW_OK;
}

// The form encoding of a 'name=value&...' text; null when it fails.
char* FormEncode(const char* text) {
  nwEncodeBuffer out;
  if (!nw_FormEncode(&out, text)) {
    nw_FreeEncodeBuffer(&out);
    return nullptr;
  }
  char* copy = fw_StrNCopy(out.buffer ? out.buffer : "", out.buffer ? out.position : 0);
  nw_FreeEncodeBuffer(&out);
  return copy;
}

// One field name or value, percent-encoded with blanks as "+".
char* EncodeField(const char* text) {
  nwEncodeBuffer out;
  if (!nw_PercentEncodeText(&out, text, 0)) {
    nw_FreeEncodeBuffer(&out);
    return nullptr;
  }
  char* copy = fw_StrNCopy(out.buffer ? out.buffer : "", out.buffer ? out.position : 0);
  nw_FreeEncodeBuffer(&out);
  return copy;
}

// ---- multipart chains ----

void FreePart(nwMultipartPart* p) {
  fw_Free(p->disposition);
  fw_Free(p->name);
  fw_Free(p->fileName);
  fw_Free(p->filePath);
  fw_Free(p->contentType);
  fw_Free(p->contentId);
  fw_Free(p->data);
  fw_Free(p);
}

void FreeChain(nwMultipartPart* first) {
  while (first) {
    nwMultipartPart* next = first->next;
    FreePart(first);
    first = next;
  }
}

// Drops one share of a chain; the last share frees it.
void DropChain(nwMultipartPart* first) {
  if (!first) return;
  // The first part's count stands for the whole chain; the counts of later parts are not read.
  if (first->shareCount > 1) {
    --first->shareCount;
    return;
  }
  FreeChain(first);
}

// A new part with copies of the description's texts and data; null when
// memory runs out.
nwMultipartPart* NewPart(const char* disposition, const char* contentId, const char* name, const char* fileName,
                         const char* filePath, const char* contentType, const char* data, uint32_t dataLength) {
  auto* p = static_cast<nwMultipartPart*>(fw_AllocZero(sizeof(nwMultipartPart)));
  if (!p) return nullptr;
  p->disposition = fw_StrCopy(disposition);
  p->contentId = fw_StrCopy(contentId);
  p->name = fw_StrCopy(name);
  p->fileName = fw_StrCopy(fileName);
  p->filePath = fw_StrCopy(filePath);
  p->contentType = fw_StrCopy(contentType);
  p->data = fw_StrNCopy(data ? data : "", data ? dataLength : 0);
  p->dataLength = data ? dataLength : 0;
  p->shareCount = 1;
  // A text counts as failed only when the description had one, so absent texts are no error. The
  // data copy must succeed even when there is no data, as it is then an empty text.
  bool ok = p->data && (!disposition || p->disposition) && (!contentId || p->contentId) && (!name || p->name) &&
            (!fileName || p->fileName) && (!filePath || p->filePath) && (!contentType || p->contentType);
  if (!ok) {
    FreePart(p);
    return nullptr;
  }
  return p;
}

nwMultipartPart* CopyPart(const nwMultipartPart* s) {
  return NewPart(s->disposition, s->contentId, s->name, s->fileName, s->filePath, s->contentType, s->data,
                 s->dataLength);
}

// A private copy of a chain (share count 1); null when memory runs out.
nwMultipartPart* CopyChain(const nwMultipartPart* first) {
  nwMultipartPart* head = nullptr;
  nwMultipartPart** tail = &head;
  for (const nwMultipartPart* s = first; s; s = s->next) {
    nwMultipartPart* p = CopyPart(s);
    if (!p) {
      FreeChain(head);
      return nullptr;
    }
    *tail = p;
    tail = &p->next;
  }
  return head;
}

bool SameParts(const nwMultipartPart* a, const nwMultipartPart* b) {
  if (!a || !b) return true;  // only two chains compare
  for (; a && b; a = a->next, b = b->next) {
    if (!SameText(a->disposition, b->disposition) || !SameText(a->contentId, b->contentId) ||
        !SameText(a->contentType, b->contentType) || !SameText(a->fileName, b->fileName) ||
        !SameText(a->name, b->name) || !SameText(a->data, b->data) || a->dataLength != b->dataLength)
      return false;
  }
  // Both must end together: a chain that is only the beginning of the other differs.
  return !a && !b;
}

void FreePostData(nwRequestData* d) {
  fw_Free(d->postData);
  d->postData = nullptr;
  d->postLength = 0;
}

}  // namespace

// ---- form fields ----

bool nwFormFields::Add(const char* name, const char* value) {
  // Texts are encoded when they are added, so Encode only has to join them. A null value is kept
  // as null and gives "name=".
  if (!name) return false;
  auto* pair = static_cast<Pair*>(fw_AllocZero(sizeof(Pair)));
  if (!pair) return false;
  pair->name = EncodeField(name);
  pair->value = value ? EncodeField(value) : nullptr;
  // AddTail comes last in the test: the pair joins the list only with its texts complete, so on
  // failure it is in no list and can be freed here.
  if (!pair->name || (value && !pair->value) || !m_pairs.AddTail(pair)) {
    fw_Free(pair->name);
    fw_Free(pair->value);
    fw_Free(pair);
    return false;
  }
  return true;
}

uint32_t nwFormFields::EncodedLength() const {
  uint32_t total = 0;
  // The 2 stands for the separator before the name and the "=" after it, so a total of 0 means
  // that there are no fields. Fields a=1 and b without a value give 4 + 3 = 7, the length of
  // "?a=1&b=".
  for (Pair* p : m_pairs) total += uint32_t(std::strlen(p->name)) + (p->value ? uint32_t(std::strlen(p->value)) : 0) + 2;
  return total;
}

char* nwFormFields::Encode() const {
  uint32_t length = EncodedLength();
  if (!length) return nullptr;
  auto* text = static_cast<char*>(fw_Alloc(size_t(length) + 1));
  if (!text) return nullptr;
  char* at = text;
  for (Pair* p : m_pairs) {
    // The first field gets "?", which lets Init take the text as a query as it stands.
    const char separator = at == text ? '?' : '&';
    *at++ = separator;
    size_t n = std::strlen(p->name);
    std::memcpy(at, p->name, n);
    at += n;
    *at++ = '=';
    if (p->value) {
      n = std::strlen(p->value);
      std::memcpy(at, p->value, n);
      at += n;
    }
  }
  *at = 0;
  return text;
}

void nwFormFields::Clear() {
  for (Pair* p : m_pairs) {
    fw_Free(p->name);
    fw_Free(p->value);
    fw_Free(p);
  }
  m_pairs.RemoveAll();
}

// Adds the other's pairs behind those already here. Their texts are already encoded, so they are
// copied as they are; encoding them again would turn a "%" into "%25". On failure the pairs copied
// so far stay in the list.
bool nwFormFields::CopyFrom(const nwFormFields& other) {
  for (Pair* s : other.m_pairs) {
    auto* pair = static_cast<Pair*>(fw_AllocZero(sizeof(Pair)));
    if (!pair) return false;
    pair->name = fw_StrCopy(s->name);
    pair->value = fw_StrCopy(s->value);
    if (!pair->name || (s->value && !pair->value) || !m_pairs.AddTail(pair)) {
      fw_Free(pair->name);
      fw_Free(pair->value);
      fw_Free(pair);
      return false;
    }
  }
  return true;
}

// ---- the shared record ----

nwRequestData::~nwRequestData() {
  fw_Free(postData);
  fw_Free(contentType);
  fw_Free(auxText);
  fw_Free(headers);
  fw_Free(sessionText);
  fw_Free(bodyFile);
  fw_Free(putData);
  fw_Free(putFile);
  fw_Free(putContentType);
  fw_Free(protocolText);
  DropChain(parts);
}

nwRequestData* nwRequestData::Create() {
  auto* d = new (std::nothrow) nwRequestData();
  if (!d) return nullptr;
  d->shareCount = 1;
  // The content type of a new record comes from the settings; a missing or
  // unreadable key gets the built-in type, which is written back.
  char type[257] = {};
  bool read = false;
  mwSettingsEntry* entry = nullptr;
  mwSettingsStore* store = mwSettingsStore::GetInstance();
  if (store && fw_Succeeded(store->Find(NW_SETTINGS_HTTP_HEADER, NW_KEY_POST_CONTENT_TYPE, &entry))) {
    uint32_t size = sizeof type;
    read = fw_Succeeded(store->Read(entry, CFG_TYPE_STRING, type, &size));
  }
  if (!read) {
    std::strcpy(type, NW_DEFAULT_POST_CONTENT_TYPE);
    // Writing needs the entry that Find gave out; without the store or the entry the type serves
    // this record only.
    if (store && entry)
      store->Write(entry, CFG_TYPE_STRING, NW_DEFAULT_POST_CONTENT_TYPE,
                   uint32_t(std::strlen(NW_DEFAULT_POST_CONTENT_TYPE)));
  }
  ReplaceText(&d->contentType, type);
  return d;
}

// Makes a private record with count 1. The source keeps its own count, so the caller still has to
// drop its share of it. Texts and bodies are duplicated, while the parts chain is shared. Null
// when a copy fails.
nwRequestData* nwRequestData::Copy(const nwRequestData* s) {
  auto* d = new (std::nothrow) nwRequestData();
  if (!d) return nullptr;
  d->shareCount = 1;
  d->referer.Assign(&s->referer);
  d->url.Assign(&s->url);
  d->kind = s->kind;
  bool ok = true;
  auto text = [&ok](char** field, const char* source) {
    if (!source) return;
    *field = fw_StrCopy(source);
    ok = ok && *field;
  };
  if (s->postData) {
    d->postData = fw_StrNCopy(s->postData, s->postLength);
    d->postLength = s->postLength;
    ok = ok && d->postData;
  }
  text(&d->contentType, s->contentType);
  text(&d->auxText, s->auxText);
  text(&d->headers, s->headers);
  d->groupId = s->groupId;
  text(&d->sessionText, s->sessionText);
  text(&d->bodyFile, s->bodyFile);
  if (s->putData) {
    d->putData = fw_StrNCopy(s->putData, s->putLength);
    d->putLength = s->putLength;
    ok = ok && d->putData;
  }
  text(&d->putFile, s->putFile);
  text(&d->putContentType, s->putContentType);
  d->reserved = s->reserved;
  d->reserved2 = s->reserved2;
  d->parts = s->parts;
  // The chain stays shared until AddPart has to change it. If this copy fails later, the
  // destructor run by delete gives the share back.
  if (d->parts) ++d->parts->shareCount;
  ok = ok && d->fields.CopyFrom(s->fields);
  d->protocolSet = s->protocolSet;
  text(&d->protocolText, s->protocolText);
  d->protocolType = s->protocolType;
  d->callerWord = s->callerWord;
  d->sessionFlag = s->sessionFlag;
  if (!ok) {
    delete d;
    return nullptr;
  }
  return d;
}

void nwRequestData::Drop(nwRequestData* record) {
  if (!record) return;
  if (record->shareCount > 1) {
    --record->shareCount;
    return;
  }
  delete record;
}

// ---- the handle ----

nwRequest::~nwRequest() { nwRequestData::Drop(m_data); }

void nwRequest::Share(const nwRequest* other) {
  // Sharing with itself has to stop here: at count 1 the Drop below would delete the record that
  // is to be taken.
  if (!other || other == this || other->m_data == m_data) return;
  nwRequestData::Drop(m_data);
  m_data = other->m_data;
  if (m_data) ++m_data->shareCount;
}

// The record a setter may change: made when there is none, copied when its count is above 1. From
// a count of 2 the copy starts at 1 and the old record falls to 1. Null means that memory ran out;
// a shared record is then still held. The record may be a new one, so an m_data pointer read
// before this call must not be used after it.
nwRequestData* nwRequest::Writable() {
  if (!m_data) {
    m_data = nwRequestData::Create();
  } else if (m_data->shareCount > 1) {
    nwRequestData* copy = nwRequestData::Copy(m_data);
    if (!copy) return nullptr;
    nwRequestData::Drop(m_data);
    m_data = copy;
  }
  return m_data;
}

fwResult nwRequest::QueryInterface(fwClassId localId, void** out) {
  if (!out) return NW_FAIL;
  if (localId == CLSID_NW_REQUEST || localId == IID_NW_REQUEST) {
    *out = this;
    return NW_OK;
  }
  *out = nullptr;
  return NW_FAIL;
}

// Puts a body into the record in one of two forms. A post kind, or a length above 0, keeps the
// bytes as they are, where length 0 stands for the text's own length. Other kinds with length 0
// get the form encoding. Replacing an existing body also drops the collected fields; without an
// earlier body they stay.
bool nwRequest::StorePostData(nwRequestData* d, const char* data, uint32_t length) {
  if (d->postData) {
    d->fields.Clear();
    FreePostData(d);
  }
  if (!data) return false;
  if (IsBodyKind(d->kind) || length) {
    if (!length) length = uint32_t(std::strlen(data));
    d->postData = fw_StrNCopy(data, length);
    if (!d->postData) return false;
    d->postLength = length;
    return true;
  }
  // The encoding's length is kept whole, however long the body is.
  d->postData = FormEncode(data);
  if (!d->postData) return false;
  d->postLength = uint32_t(std::strlen(d->postData));
  return true;
}

// Turns the collected fields into the body, replacing one that is there. Encode runs first, since
// StorePostData may clear the fields; the length is passed along so that the encoded text is not
// encoded a second time. No fields, or a failed Encode, leaves the body as it is.
void nwRequest::FoldFields(nwRequestData* d) {
  uint32_t length = d->fields.EncodedLength();
  if (!length) return;
  char* encoded = d->fields.Encode();
  if (!encoded) return;
  StorePostData(d, encoded, length);
  fw_Free(encoded);
}

fwResult nwRequest::Init(IBase* url, IBase* referer, int32_t kind, const char* data, uint32_t groupId) {
  if (!url) return NW_E_MISSING_ARGUMENT;
  nwUrl* given = AsUrl(url);
  if (!given) return NW_FAIL;
  nwUrl* from = AsUrl(referer);
  // A URL of this scheme is answered with NW_OK and leaves the request untouched.
  if (given->Record() && given->Record()->scheme == NW_SCHEME_SPECIAL) return NW_OK;
  nwRequestData* d = Writable();
  if (!d) return NW_FAIL;
  // StorePostData chooses the body's form by the kind, so the kind has to be stored first.
  d->kind = kind;
  if (from)
    d->referer.Assign(from);
  else
    d->referer.Clear();
  if (d->postData) {
    d->fields.Clear();
    FreePostData(d);
  }
  const bool hasData = data && *data;
  if (hasData) StorePostData(d, data, 0);
  d->groupId = groupId;

  const bool inQuery = hasData && kind != NW_REQUEST_POST_FORM && kind != NW_REQUEST_POST_FORM2 &&
                       kind != NW_REQUEST_POST_FORM3;
  if (inQuery && d->postData) {
    // Earlier form fields replace the data; either way the query starts
    // with one "?".
    FoldFields(d);
    const char* body = d->postData ? d->postData : "";
    fwString query;
    bool ok = (body[0] == '?' || query.Append("?")) && query.Append(body);
    nwUrl reference;
    // Resolve leaves its result in reference, which becomes the address, and the body is dropped
    // because its data is now in the query. When a step fails, the given URL is stored without the
    // query and the data stays as the body.
    if (ok && fw_Succeeded(reference.Parse(query.GetString())) && fw_Succeeded(given->Resolve(&reference))) {
      d->url.Assign(&reference);
      FreePostData(d);
      return NW_OK;
    }
  }
  if (given->Record())
    d->url.Assign(given);
  else
    d->url.Clear();
  return NW_OK;
}

fwResult nwRequest::GetKind(int32_t* out) {
  if (!out) return NW_E_MISSING_ARGUMENT;
  *out = m_data ? m_data->kind : 0;
  return NW_OK;
}

fwResult nwRequest::SetKind(int32_t kind) {
  nwRequestData* d = Writable();
  if (!d) return NW_FAIL;
  d->kind = kind;
  return NW_OK;
}

fwResult nwRequest::SetUrl(IBase* url) {
  if (!url) return NW_E_MISSING_ARGUMENT;
  nwUrl* u = AsUrl(url);
  if (!u) return NW_FAIL;
  nwRequestData* d = Writable();
  if (!d) return NW_FAIL;
  if (u->Record()) d->url.Assign(u);
  return NW_OK;
}

fwResult nwRequest::SetReferer(IBase* url) {
  if (!url) return NW_E_MISSING_ARGUMENT;
  nwUrl* u = AsUrl(url);
  nwRequestData* d = Writable();
  if (!d) return NW_FAIL;
  // A filled URL is stored, an object that is no URL clears the referer, and an empty URL leaves
  // it alone.
  if (u && u->Record())
    d->referer.Assign(u);
  else if (!u)
    d->referer.Clear();
  return NW_OK;
}

fwResult nwRequest::GetHeaders(char* buffer, int32_t* size) {
  // Without headers the answer is a failure with size 0. The buffer is emptied without a look at
  // its capacity, so one that is given must hold at least a byte.
  if (!size || !m_data || !m_data->headers) {
    if (size) *size = 0;
    if (buffer) buffer[0] = 0;
    return NW_FAIL;
  }
  return CopyOut(m_data->headers, buffer, size);
}

fwResult nwRequest::SetHeaders(const char* text) {
  if (!text) return NW_E_MISSING_ARGUMENT;
  nwRequestData* d = Writable();
  if (!d) return NW_FAIL;
  ReplaceText(&d->headers, text);
  return NW_OK;
}

// Waiting fields are folded before the body is read, so a call with a null buffer already gives
// the length of the folded body. A body whose first byte is zero counts as empty.
fwResult nwRequest::GetPostData(char* buffer, int32_t* size) {
  if (!size) {
    if (buffer) buffer[0] = 0;
    return NW_FAIL;
  }
  if (m_data) FoldFields(m_data);  // in the shared record
  if (!m_data || !m_data->postData || !m_data->postData[0]) {
    *size = 0;
    if (buffer) buffer[0] = 0;
    return NW_FAIL;
  }
  int32_t capacity = *size;
  int32_t length = int32_t(m_data->postLength);
  *size = length;
  if (!buffer) return NW_OK;
  // A body of 10 bytes needs a capacity of 11, yet only its 10 bytes are copied and no zero is
  // added.
  if (capacity <= length) {
    if (capacity > 0) buffer[0] = 0;
    return NW_E_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, m_data->postData, size_t(length));
  return NW_OK;
}

fwResult nwRequest::SetPostData(const char* data, int32_t length) {
  if (!data) return NW_E_MISSING_ARGUMENT;
  nwRequestData* d = Writable();
  if (!d) return NW_FAIL;
  // A length of 0 or less leaves the choice to StorePostData: the text's own length for a post
  // kind, the form encoding for others. The kind must therefore be set before the data.
  return StorePostData(d, data, length > 0 ? uint32_t(length) : 0) ? NW_OK : NW_FAIL;
}

fwResult nwRequest::AddField(const char* name, const char* value) {
  if (!name) return NW_FAIL;
  nwRequestData* d = Writable();
  if (!d) return NW_FAIL;
  // The field only waits in the list here; a body already set is replaced by the fields at the
  // next fold.
  return d->fields.Add(name, value) ? NW_OK : NW_FAIL;
}

fwResult nwRequest::GetGroupId(uint32_t* out) {
  if (!out) return NW_E_MISSING_ARGUMENT;
  *out = m_data ? m_data->groupId : 0;
  return NW_OK;
}

fwResult nwRequest::SetGroupId(uint32_t value) {
  if (m_data) m_data->groupId = value;
  return NW_OK;
}

fwResult nwRequest::GetPart(nwPartDesc* description, int32_t index) {
  if (!description) return NW_E_MISSING_ARGUMENT;
  nwRequestData* d = Writable();
  if (!d) return NW_FAIL;
  const nwMultipartPart* p = d->parts;
  for (int32_t i = 0; p && i < index; ++i) p = p->next;
  // A negative index skips the loop and would otherwise answer the first part.
  if (!p || index < 0) return NW_FAIL;
  // The description gets copies of its own, so they outlive the chain; texts it held before are
  // overwritten, not freed.
  description->disposition = fw_StrCopy(p->disposition);
  description->contentId = fw_StrCopy(p->contentId);
  description->name = fw_StrCopy(p->name);
  description->fileName = fw_StrCopy(p->fileName);
  description->filePath = fw_StrCopy(p->filePath);
  description->contentType = fw_StrCopy(p->contentType);
  description->data = fw_StrNCopy(p->data, p->dataLength);
  description->dataLength = int32_t(p->dataLength);
  return NW_OK;
}

fwResult nwRequest::AddPart(const nwPartDesc* description, int32_t position) {
  if (!description) return NW_E_MISSING_ARGUMENT;
  if (position < 0) return NW_FAIL;
  nwRequestData* d = Writable();
  if (!d) return NW_FAIL;
  nwMultipartPart* part =
      NewPart(description->disposition, description->contentId, description->name, description->fileName,
              description->filePath, description->contentType, description->data,
              description->dataLength > 0 ? uint32_t(description->dataLength) : 0);
  if (!part) return NW_FAIL;
  // The chain of another record is not changed: a shared chain is copied.
  if (d->parts && d->parts->shareCount > 1) {
    // Writable has made the record private, but its parts may still be shared with the record it
    // was copied from.
    nwMultipartPart* own = CopyChain(d->parts);
    if (!own) {
      FreePart(part);
      return NW_FAIL;
    }
    DropChain(d->parts);
    d->parts = own;
  }
  if (!d->parts) {
    d->parts = part;
    return NW_OK;
  }
  nwMultipartPart* after = d->parts;
  // The new part goes behind the one at position, or behind the last when the chain is shorter.
  // With A, B, C and position 1, X lands as A, B, X, C; position 0 gives A, X, B, C. The first
  // part stays first, and with it the chain's share count.
  for (int32_t i = 0; i < position && after->next; ++i) after = after->next;
  part->next = after->next;
  after->next = part;
  part->shareCount = 1;
  return NW_OK;
}

fwResult nwRequest::SetContentType(const char* text) {
  if (!text) return NW_E_MISSING_ARGUMENT;
  if (!m_data) m_data = nwRequestData::Create();
  if (!m_data) return NW_FAIL;
  ReplaceText(&m_data->contentType, text);
  return NW_OK;
}

fwResult nwRequest::SetProtocol(const char* text, uint32_t type) {
  nwRequestData* d = Writable();
  if (!d) return NW_FAIL;
  // A null or empty text removes the stored one, yet the type is stored and the protocol counts as
  // set.
  ReplaceText(&d->protocolText, text);
  d->protocolSet = 1;
  d->protocolType = type;
  return NW_OK;
}

fwResult nwRequest::AppendHeaders(IBase* headerList) {
  if (!headerList) return NW_E_MISSING_ARGUMENT;
  void* p = nullptr;
  if (!fw_Succeeded(headerList->QueryInterface(IID_NW_HEADER_LIST, &p)) || !p) return NW_FAIL;
  const auto* list = static_cast<nwHeaderList*>(static_cast<IHeaderList*>(p));
  // An empty list returns before Writable, so no record is made or copied for it.
  if (!list->Count()) return NW_OK;
  nwRequestData* d = Writable();
  if (!d) return NW_FAIL;
  fwString text;
  bool ok = true;
  if (d->headers) {
    ok = text.Append(d->headers);
    // A header text that ends with its own line end gets no second one.
    int n = text.GetLength();
    // One line end is cut because the loop puts one before each pair. "A: 1\r\n" with the pair B
    // and 2 gives "A: 1\r\nB: 2", with none at the end.
    if (n >= 2 && text[n - 2] == '\r' && text[n - 1] == '\n') ok = ok && text.Assign(d->headers, n - 2);
  }
  for (nwHeaderList::Pair* pair : list->Pairs()) {
    if (!text.IsEmpty()) ok = ok && text.Append("\r\n");
    ok = ok && text.Append(pair->name) && text.Append(": ") && text.Append(pair->value);
  }
  if (!ok) return NW_FAIL;
  // The old headers go only after the whole text and its copy exist, so running out of memory
  // leaves them whole.
  char* copy = fw_StrCopy(text.GetString());
  if (!copy) return NW_FAIL;
  fw_Free(d->headers);
  d->headers = copy;
  return NW_OK;
}

// Sets a bit for each difference between two records and puts the code of the earliest one in
// first. Fields not yet folded, put data and the body file do not take part.
uint32_t nwRequest::Differences(const nwRequestData* a, const nwRequestData* b, fwResult* first) {
  uint32_t bits = 0;
  *first = FW_OK;
  auto mark = [&](bool differs, uint32_t bit, fwResult code) {
    if (!differs) return;
    bits |= bit;
    // With kind and headers both different, bits gets both but *first keeps the kind's code. The
    // order of the calls below is thus the order of precedence.
    if (*first == FW_OK) *first = code;
  };
  auto& ua = const_cast<nwRequestData*>(a)->url;
  auto& ub = const_cast<nwRequestData*>(b)->url;
  auto& ra = const_cast<nwRequestData*>(a)->referer;
  auto& rb = const_cast<nwRequestData*>(b)->referer;
  mark(a->kind != b->kind, NW_REQ_MASK_KIND, NW_REQUEST_DIFFERS_KIND);
  mark(!SameUrl(ua, ub), NW_REQ_MASK_URL, NW_REQUEST_DIFFERS_URL);
  mark(!SameUrl(ra, rb), NW_REQ_MASK_REFERER, NW_REQUEST_DIFFERS_REFERER);
  mark(!SameText(a->postData, b->postData), NW_REQ_MASK_POST_DATA, NW_REQUEST_DIFFERS_POST_DATA);
  mark(a->postLength != b->postLength, NW_REQ_MASK_POST_LENGTH, NW_REQUEST_DIFFERS_POST_LENGTH);
  mark(!SameText(a->contentType, b->contentType), NW_REQ_MASK_CONTENT_TYPE, NW_REQUEST_DIFFERS_CONTENT_TYPE);
  mark(!SameText(a->auxText, b->auxText), NW_REQ_MASK_AUX_TEXT, NW_REQUEST_DIFFERS_AUX_TEXT);
  mark(!SameText(a->headers, b->headers), NW_REQ_MASK_HEADERS, NW_REQUEST_DIFFERS_HEADERS);
  mark(a->groupId != b->groupId, NW_REQ_MASK_GROUP_ID, NW_REQUEST_DIFFERS_GROUP_ID);
  mark(!SameParts(a->parts, b->parts), NW_REQ_MASK_PARTS, NW_REQUEST_DIFFERS_PARTS);
  mark(!SameText(a->protocolText, b->protocolText), NW_REQ_MASK_PROTOCOL_TEXT, NW_REQUEST_DIFFERS_PROTOCOL_TEXT);
  mark(a->protocolType != b->protocolType, NW_REQ_MASK_PROTOCOL_TYPE, NW_REQUEST_DIFFERS_PROTOCOL_TYPE);
  return bits;
}

fwResult nwRequest::Compare(IBase* other) {
  if (!other) return NW_E_MISSING_ARGUMENT;
  nwRequest* o = AsRequest(other);
  if (!o || !m_data || !o->m_data) return FW_FAIL;
  fwResult first = FW_OK;
  Differences(m_data, o->m_data, &first);
  return first;
}

fwResult nwRequest::CompareMask(IBase* other, uint32_t* mask) {
  if (!other) return NW_E_MISSING_ARGUMENT;
  nwRequest* o = AsRequest(other);
  if (!mask || !o || !m_data || !o->m_data) return FW_FAIL;
  // The bits are added to what *mask already holds, so a caller that wants only this comparison
  // starts from 0. Differences are no failure: the answer is FW_OK with or without them.
  fwResult first = FW_OK;
  *mask |= Differences(m_data, o->m_data, &first);
  return FW_OK;
}

fwResult nwRequest::GetSessionText(char* buffer, int32_t* size) {
  if (!size) {
    if (buffer) buffer[0] = 0;
    return NW_E_MISSING_ARGUMENT;
  }
  if (!m_data) return NW_FAIL;
  if (!m_data->sessionText) {
    *size = 0;
    if (buffer) buffer[0] = 0;
    return NW_FAIL;
  }
  return CopyOut(m_data->sessionText, buffer, size);
}

fwResult nwRequest::SetSessionText(const char* text) {
  if (!text) return NW_E_MISSING_ARGUMENT;
  // No record is made for this text; Init or a setter that goes through Writable must have run
  // before.
  if (!m_data) return NW_FAIL;
  ReplaceText(&m_data->sessionText, text);
  return NW_OK;
}

fwResult nwRequest::GetUrl(IUrl** out) {
  if (!out) return NW_E_MISSING_ARGUMENT;
  // Each call makes a new object with a reference for the caller to release. When memory runs out
  // *out is null though the answer is NW_OK, so the pointer has to be checked.
  nwUrl* u = new (std::nothrow) nwUrl(m_data ? &m_data->url : nullptr);
  if (u) u->AddRef();
  *out = u;
  return NW_OK;
}

fwResult nwRequest::GetReferer(IUrl** out) {
  if (!out) return NW_E_MISSING_ARGUMENT;
  nwUrl* u = new (std::nothrow) nwUrl(m_data ? &m_data->referer : nullptr);
  if (u) u->AddRef();
  *out = u;
  return NW_OK;
}

fwResult nwRequest::GetBodyFile(char* buffer, int32_t* size) {
  if (!m_data) return NW_FAIL;
  if (!size) return NW_E_MISSING_ARGUMENT;
  // A missing name is answered as an empty text, not with the failure GetSessionText gives.
  return CopyOut(m_data->bodyFile ? m_data->bodyFile : "", buffer, size);
}

fwResult nwRequest::SetBodyFile(const char* text) {
  if (!text) return NW_E_MISSING_ARGUMENT;
  if (!m_data) return NW_FAIL;
  ReplaceText(&m_data->bodyFile, text);
  return NW_OK;
}

fwResult nwRequest::SetPutData(const char* data, int32_t length) {
  if (!m_data) return NW_FAIL;
  char* copy = nullptr;
  // Null data or a length not above 0 removes the stored bytes. The copy is made before the old
  // ones go, so NW_E_NO_MEMORY leaves them in place.
  if (data && length > 0) {
    copy = fw_StrNCopy(data, size_t(length));
    if (!copy) return NW_E_NO_MEMORY;
  }
  fw_Free(m_data->putData);
  m_data->putData = copy;
  m_data->putLength = copy ? uint32_t(length) : 0;
  return NW_OK;
}

fwResult nwRequest::GetPutData(char* buffer, int32_t* size) {
  if (!m_data) return NW_FAIL;
  if (!size) return NW_E_MISSING_ARGUMENT;
  int32_t capacity = *size;
  int32_t length = int32_t(m_data->putLength);
  // Asking for the length with a null buffer stores it in *size but answers NW_FAIL, unlike the
  // text getters.
  if (!buffer) {
    *size = length;
    return NW_FAIL;
  }
  // Raw bytes get no closing zero, so a capacity equal to the length is enough; a smaller one
  // leaves *size as it was.
  if (capacity < length) return NW_FAIL;
  if (length) std::memcpy(buffer, m_data->putData, size_t(length));
  *size = length;
  return NW_OK;
}

fwResult nwRequest::SetPutFile(const char* text) {
  if (!m_data || !text) return NW_FAIL;
  // ReplaceText would lose the old name when memory runs out; here a failed copy is reported and
  // the old name stays.
  char* copy = fw_StrCopy(text);
  if (!copy) return NW_FAIL;
  fw_Free(m_data->putFile);
  m_data->putFile = copy;
  return NW_OK;
}

fwResult nwRequest::GetPutFile(char* buffer, int32_t* size) {
  if (!m_data) return NW_FAIL;
  if (!size) return NW_E_MISSING_ARGUMENT;
  int32_t capacity = *size;
  int32_t length = m_data->putFile ? int32_t(std::strlen(m_data->putFile)) : 0;
  *size = length;
  if (!m_data->putFile) return NW_FAIL;
  if (!buffer) return NW_OK;
  // A name of 5 characters fits 5 bytes and comes without a closing zero, so the reader must go by
  // *size.
  if (capacity < length) return NW_E_BUFFER_TOO_SMALL;
  std::memcpy(buffer, m_data->putFile, size_t(length));
  return NW_OK;
}

fwResult nwRequest::SetPutContentType(const char* bytes, int32_t length) {
  // Unlike in SetPutData, a length of 0 is refused and does not clear the stored value.
  if (!m_data || !bytes || length <= 0) return NW_FAIL;
  char* copy = fw_StrNCopy(bytes, size_t(length));
  if (!copy) return NW_FAIL;
  fw_Free(m_data->putContentType);
  m_data->putContentType = copy;
  return NW_OK;
}

fwResult nwRequest::GetCallerWord(uintptr_t* out) {
  if (!out) return NW_E_MISSING_ARGUMENT;
  if (!m_data) return NW_FAIL;
  *out = m_data->callerWord;
  return NW_OK;
}

fwResult nwRequest::SetCallerWord(uintptr_t value) {
  // The word needs a record that is already there; none is made for it.
  if (!m_data) return NW_FAIL;
  m_data->callerWord = value;
  return NW_OK;
}

fwResult nwRequest::SetSessionFlag(uint32_t value) {
  if (!m_data) return NW_FAIL;
  m_data->sessionFlag = value;
  return NW_OK;
}
