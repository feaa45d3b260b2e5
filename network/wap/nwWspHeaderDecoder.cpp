/*
 * Reads the header block of a WSP PDU into a response record. Decode copies the block into a
 * buffer of its own and loops over the fields: a byte of 128 or more is a field code for
 * DecodeField, a text byte starts a named field for DecodeApplicationField. Both return the bytes
 * they used, and that count ends the loop. Named fields are gathered as pairs, and cookies are
 * taken from them once the loop is done, with the request URL as their origin.
 */
#include "network/wap/nwWspHeaderDecoder.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwText.h"
#include "network/http/wire/nwCookieStore.h"
#include "network/http/wire/nwRequestInfo.h"
#include "network/http/wire/nwResponseParser.h"
#include "network/wap/nwWspBuffer.h"

namespace {

constexpr const char kWmlUserAgentId[] = "x-wap-application:wml.ua";

struct CharsetEntry {
  uint32_t number;
  uint32_t code;
};

// Short-integer charsets are listed with their high bit still set, so the byte is looked up as it
// was read: EA gives 51. Several numbers may share one code, as 8B and 90 do.
const CharsetEntry kCharsets[] = {
    {0x83, 47}, {0x84, 22}, {0x85, 23}, {0x86, 24}, {0x87, 25}, {0x88, 26}, {0x89, 27},
    {0x8A, 28}, {0x8B, 29}, {0x90, 29}, {0x8C, 30}, {0x8D, 43}, {0x8E, 13}, {0x8F, 16},
    {0x91, 15}, {0x92, 38}, {0x93, 39}, {0x94, 53}, {0xEA, 51}, {2026, 4},
};

bool IsText(uint8_t b) { return b >= 32 && b <= 127; }
bool IsShortInteger(uint8_t b) { return b >= 128; }

// The text at the read position as an engine-heap copy (null without
// memory), passed over; *length receives the bytes it took.
char* ReadText(nwWspBuffer* buffer, int32_t* length) {
  // The text is passed over even when the copy cannot be allocated, so the fields after it are
  // still read from the right place.
  const int32_t n = buffer->TextLength();
  *length = n;
  auto* text = static_cast<char*>(fw_Alloc(size_t(n) + 1));
  buffer->Read(n, text);
  if (text) text[n] = 0;
  return text;
}

// A value of the form "length L up to 30, then L bytes" read as a
// big-endian number (0 for more than 4 bytes); false for any other form
// or a value cut short by the end of the headers (nothing is read).
bool ReadLongInteger(nwWspBuffer* buffer, uint32_t* value) {
  const uint8_t length = buffer->Peek();
  // Checked before anything is read, so that on false the caller can still skip the value from its
  // first byte. A length of 4 needs 5 bytes left, the length byte included.
  if (length > 30 || buffer->Left() < 1 + length) return false;
  buffer->ReadByte();
  *value = buffer->ReadInt(length);
  return true;
}

}  // namespace

uint32_t wsp_CharsetCode(uint32_t number) {
  for (const CharsetEntry& e : kCharsets) {
    if (e.number == number) return e.code;
  }
  return 0;
}

// Passes over one value of whatever form and returns its size. The first byte decides: below 31 it
// is a length, 31 announces a uintvar length, 32 to 127 begins a text, and 128 or more is the
// whole value.
int32_t wsp_SkipValue(nwWspBuffer* buffer) {
  if (buffer->Left() <= 0) return 0;
  const int32_t start = buffer->Position();
  const uint8_t b = buffer->Peek();
  if (b < 31) {
    buffer->ReadByte();
    buffer->Read(b, nullptr);
  } else if (b == 31) {
    buffer->ReadByte();
    const uint32_t length = buffer->ReadUintvar();
    // 1F 81 00 announces 128 bytes, 131 in total; a length beyond the end is cut to what is left.
    buffer->Read(length > uint32_t(buffer->Left()) ? buffer->Left() : int32_t(length), nullptr);
  } else if (IsText(b)) {
    buffer->Read(buffer->TextLength(), nullptr);
  } else {
    buffer->ReadByte();
  }
  return buffer->Position() - start;
}

nwWspHeaderDecoder::~nwWspHeaderDecoder() {
  // The pairs and their texts come from the engine heap and go back with fw_Free, while the cookie
  // was made with new and needs delete.
  for (Pair* p : m_pairs) {
    fw_Free(p->name);
    fw_Free(p->value);
    fw_Free(p);
  }
  m_pairs.RemoveAll();
  delete m_cookie;
}

// Copies both texts, so the caller keeps its own. A pair is added whole or not at all; when memory
// runs out the header is dropped without an error.
void nwWspHeaderDecoder::AddPair(const char* name, const char* value) {
  if (!name || !value) return;
  auto* pair = static_cast<Pair*>(fw_Alloc(sizeof(Pair)));
  if (!pair) return;
  pair->name = fw_StrCopy(name);
  pair->value = fw_StrCopy(value);
  if (!pair->name || !pair->value || !m_pairs.AddTail(pair)) {
    fw_Free(pair->name);
    fw_Free(pair->value);
    fw_Free(pair);
  }
}

int32_t nwWspHeaderDecoder::Decode(nwWspBuffer* buffer, int32_t headersLength, nwRequestInfo* response,
                                   const nwUrl* requestUrl) {
  if (!buffer || !response) return 0;
  m_response = response;
  if (requestUrl) m_url.Assign(requestUrl);
  // A sub-buffer of the header bytes alone: no value reads past them.
  const int32_t length = headersLength < buffer->Left() ? (headersLength > 0 ? headersLength : 0) : buffer->Left();
  nwWspBuffer fields;
  // Without memory the headers are lost, but their bytes are still passed over and counted, so the
  // caller finds the body where it starts.
  if (length > 0 && !fields.Append(buffer->Current(), length)) {
    buffer->Read(length, nullptr);
    return length;
  }
  // The caller's buffer moves past the whole block before any field is decoded, so a malformed
  // field cannot shift the start of the body.
  buffer->Read(length, nullptr);
  int32_t counted = 0;
  while (counted < length) {
    const uint8_t b = fields.Peek();
    // A byte below 32 begins neither a field code nor a name, so the rest of the block is given
    // up; fields decoded before it stay.
    if (b < 32) break;
    if (IsText(b)) {
      counted += DecodeApplicationField(&fields, length - counted);
    } else {
      fields.ReadByte();
      counted += 1 + DecodeField(b, &fields);
    }
  }
  StoreCookies();
  return length;
}

// Returns the size of the value without the code byte. A case that has read its value returns at
// once; a case that has only peeked at it breaks, and wsp_SkipValue at the end passes over it.
// Breaking after a read would skip part of the next field.
int32_t nwWspHeaderDecoder::DecodeField(uint8_t code, nwWspBuffer* buffer) {
  const uint8_t v = buffer->Peek();
  nwRequestInfo* r = m_response;
  uint32_t number = 0;
  switch (code) {
    case NW_WSP_FIELD_ACCEPT_CHARSET:
      if (v < 31 && buffer->Left() >= 2) {
        r->charset = wsp_CharsetCode(buffer->ReadInt(2));
        return 2;
      }
      if (IsShortInteger(v)) {
        // The byte goes to the lookup with its high bit on, unlike the length and the push flag,
        // which have 128 taken off.
        r->charset = wsp_CharsetCode(buffer->ReadByte());
        return 1;
      }
      break;
    case NW_WSP_FIELD_CACHE_CONTROL:
      if (v == 0x80) r->flags |= NW_INFO_NO_CACHE;
      if (v == 0x87) r->flags |= NW_INFO_NO_STORE;  // private
      break;
    case NW_WSP_FIELD_CONTENT_ENCODING:
      if (v >= 0x80 && v <= 0x82) r->flags |= NW_INFO_ENCODED;
      break;
    case NW_WSP_FIELD_CONTENT_LENGTH:
      if (IsShortInteger(v)) {
        // The low seven bits are the length: A0 gives 32.
        r->contentLength = int32_t(buffer->ReadByte() - 128);
        return 1;
      }
      if (v >= 1 && v <= 4) {
        const int32_t start = buffer->Position();
        // 02 01 00 gives 256 and uses 3 bytes. A number above INT32_MAX is passed over without
        // being stored. A value cut short reads nothing and returns 0, and the loop in Decode then
        // stops at its length byte, which is below 32.
        if (ReadLongInteger(buffer, &number) && number <= uint32_t(INT32_MAX)) r->contentLength = int32_t(number);
        return buffer->Position() - start;
      }
      break;
    case NW_WSP_FIELD_CONTENT_TYPE:
      if (IsText(v)) {
        int32_t n = 0;
        char* text = ReadText(buffer, &n);
        nwRequestInfo::SetText(&r->headerContentType, text);
        fw_Free(text);
        return n;
      }
      break;
    case NW_WSP_FIELD_DATE:
    case NW_WSP_FIELD_EXPIRES:
    case NW_WSP_FIELD_LAST_MODIFIED: {
      const int32_t start = buffer->Position();
      // Nothing has been read when this fails, so breaking to the general skip is right for a date
      // in another form.
      if (!ReadLongInteger(buffer, &number)) break;
      uint32_t* field = code == NW_WSP_FIELD_DATE ? &r->date : code == NW_WSP_FIELD_EXPIRES ? &r->expiry : &r->lastModified;
      *field = number;
      return buffer->Position() - start;
    }
    case NW_WSP_FIELD_LOCATION:
      if (IsText(v)) {
        int32_t n = 0;
        char* text = ReadText(buffer, &n);
        if (text) {
          r->location.Parse(text);
          // A relative target is resolved against the request URL; when none was given it stays
          // relative.
          if (r->location.Record() && r->location.Record()->relative && m_url.Record()) m_url.Resolve(&r->location);
        }
        fw_Free(text);
        return n;
      }
      break;
    case NW_WSP_FIELD_TRANSFER_ENCODING:
      if (v == 0x80) r->flags |= NW_INFO_CHUNKED;
      break;
    case NW_WSP_FIELD_APPLICATION_ID:
    case NW_WSP_FIELD_CONTENT_URI:
    case NW_WSP_FIELD_INITIATOR_URI:
      if (IsText(v)) {
        int32_t n = 0;
        char* text = ReadText(buffer, &n);
        char** field = code == NW_WSP_FIELD_APPLICATION_ID ? &r->applicationId
                       : code == NW_WSP_FIELD_CONTENT_URI  ? &r->contentUri
                                                           : &r->initiatorUri;
        nwRequestInfo::SetText(field, text);
        fw_Free(text);
        return n;
      }
      // The one-byte form is stored as the full text, so later readers see one spelling. The byte
      // itself is passed over by the skip below.
      if (code == NW_WSP_FIELD_APPLICATION_ID && v == 0x82) nwRequestInfo::SetText(&r->applicationId, kWmlUserAgentId);
      break;
    case NW_WSP_FIELD_PUSH_FLAG:
      if (IsShortInteger(v)) r->pushFlag = uint32_t(v - 128);
      break;
    default: break;  // Connection, Server, Warning, Set-Cookie and the rest
  }
  return wsp_SkipValue(buffer);
}

// The left count covers the name and its value together. The return value is correct even when a
// copy fails, since the reads advance regardless and AddPair ignores null.
int32_t nwWspHeaderDecoder::DecodeApplicationField(nwWspBuffer* buffer, int32_t left) {
  int32_t n = 0;
  char* name = ReadText(buffer, &n);
  if (n >= left) {
    // The name runs to the end of the headers: no value follows.
    fw_Free(name);
    return n;
  }
  const int32_t room = left - n;
  int32_t m = buffer->TextLength();
  // Keeps the value inside the header bytes that remain after the name.
  if (m > room) m = room;
  auto* value = static_cast<char*>(fw_Alloc(size_t(m) + 1));
  buffer->Read(m, value);
  if (value) value[m] = 0;
  AddPair(name, value);
  fw_Free(name);
  fw_Free(value);
  return n + m;
}

void nwWspHeaderDecoder::StoreCookies() {
  for (Pair* p : m_pairs) {
    // The name is matched in any letter case, and each such header is handled in turn.
    if (fw_StrICmp(p->name, "Set-Cookie") == 0) StoreCookie(p->value);
  }
}

// Splits one Set-Cookie text at semicolons. For "id=7; Path=/a" the first 4 bytes give name id and
// value 7, and the attribute search finds the path /a.
void nwWspHeaderDecoder::StoreCookie(const char* value) {
  const char* semicolon = std::strchr(value, ';');
  const size_t pairLength = semicolon ? size_t(semicolon - value) : std::strlen(value);
  fwString nameValue;
  if (!nameValue.Assign(value, int(pairLength))) return;
  nameValue.Trim();
  if (nameValue.IsEmpty()) return;
  auto* cookie = new (std::nothrow) nwCookieFields();
  if (!cookie) return;
  // The previous cookie goes only once the new one exists. m_cookie owns the latest cookie until
  // the next one or the destructor, also after the store has been handed it.
  delete m_cookie;
  m_cookie = cookie;
  const char* text = nameValue.GetString();
  // The first equals sign splits, so "a=b=c" has the value "b=c"; without one the whole text
  // becomes the name and the value stays empty.
  if (const char* equals = std::strchr(text, '=')) {
    cookie->name.Assign(text, int(equals - text));
    cookie->value.Assign(equals + 1);
    cookie->name.Trim();
    cookie->value.Trim();
  } else {
    cookie->name.Assign(text);
  }
  // The path attribute, in any letter case.
  const char* path = nullptr;
  // Starts at the semicolon after the name and value, so a path= inside the value is not taken.
  // With no semicolon the loop does not run. The first path attribute wins.
  for (const char* at = semicolon; at && !path; at = std::strchr(at + 1, ';')) {
    const char* attribute = at + 1;
    while (*attribute == ' ' || *attribute == '\t') ++attribute;
    if (fw_StrNICmp("path=", attribute, 5) == 0) path = attribute + 5;
  }
  // A cookie without a path, or with an empty one, stays in m_cookie and is not offered to the
  // store.
  if (!path) return;
  const char* end = std::strchr(path, ';');
  cookie->path.Assign(path, end ? int(end - path) : -1);
  cookie->path.Trim();
  if (cookie->path.IsEmpty()) return;
  cookie->flags |= NW_COOKIE_PATH;
  // The URL passed is the request URL copied in Decode, not the location of a redirect.
  if (m_cookies && m_cookies->AcceptsCookies()) m_cookies->TakeCookie(&m_url, cookie, false);
}
