/*
 * Turns received WSP bytes into records. A session reply is read straight into its result, while a
 * Reply and a Push take the same path: type byte, headers length, content type, then the remaining
 * fields through nwWspHeaderDecoder, which fills the response. The content type has to come first,
 * because the bytes it took are subtracted from the headers length to bound the fields. The header
 * size answered rests on the declared length, so it can be larger than what the buffer holds.
 */
#include "network/wap/nwWspPdu.h"

#include <cstring>

#include "framework/fwComponentManager.h"
#include "framework/fwMemory.h"
#include "framework/fwText.h"
#include "network/http/wire/nwRequestInfo.h"
#include "network/http/exchange/nwResponseListener.h"
#include "framework/engine/nwICache.h"
#include "network/wap/nwWspCapabilities.h"
#include "network/wap/nwWspContentTypes.h"
#include "network/wap/nwWspHeaderDecoder.h"

namespace {

constexpr uint8_t kRedirectReuse = 0x40;
constexpr uint8_t kAddressBearer = 0x80;
constexpr uint8_t kAddressPort = 0x40;
constexpr uint8_t kAddressLength = 0x3F;

// The header size of a PDU: never past what an int holds.
int32_t HeaderSize(int32_t fixed, uint32_t headersLength) {
  // Added in 64 bits, because a headers length near the 32-bit limit would wrap: 4 + 0xFFFFFFFF
  // would come out as 3.
  const int64_t size = int64_t(fixed) + headersLength;
  return size > INT32_MAX ? INT32_MAX : int32_t(size);
}

// The header bytes after the content type (none when the headers length
// is shorter than the content type).
int32_t FieldBytes(uint32_t headersLength, int32_t contentTypeBytes) {
  // Tested before the unsigned subtraction: a headers length of 2 with a 3-byte content type would
  // otherwise leave 4294967295 bytes.
  if (headersLength <= uint32_t(contentTypeBytes)) return 0;
  const uint32_t rest = headersLength - uint32_t(contentTypeBytes);
  return rest > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(rest);
}

// Stores the low bytes of the value, highest first, whatever the machine's own order: 0x1F90 in 2
// bytes becomes 1F 90. At most 4 bytes fit.
void ToNetworkOrder(uint32_t value, int32_t bytes, void* out) {
  uint8_t b[4] = {};
  for (int32_t i = 0; i < bytes; ++i) b[i] = uint8_t(value >> (8 * (bytes - 1 - i)));
  std::memcpy(out, b, size_t(bytes));
}

}  // namespace

uint16_t wsp_StatusFromByte(uint8_t status) {
  if (status >= 0x10 && status <= 0x11) return uint16_t(100 + (status - 0x10));
  if (status >= 0x20 && status <= 0x26) return uint16_t(200 + (status - 0x20));
  if (status >= 0x30 && status <= 0x37) return uint16_t(300 + (status - 0x30));
  if (status >= 0x40 && status <= 0x51) return uint16_t(400 + (status - 0x40));
  if (status >= 0x60 && status <= 0x65) return uint16_t(500 + (status - 0x60));
  return 0;
}

int32_t wsp_DecodeSessionReply(nwWspConnectReply* result, nwWspBuffer* buffer, nwCapabilityBlock* set) {
  if (!result || !buffer || buffer->Left() <= 0) return 0;
  const uint8_t type = buffer->ReadByte();
  if (type == NW_WSP_CONNECT_REPLY) {
    result->sessionId = buffer->ReadUintvar();
    result->capabilitiesLength = buffer->ReadUintvar();
    result->headersLength = buffer->ReadUintvar();
    const int32_t left = buffer->Left();
    // Compared as unsigned, so a declared length past INT32_MAX is cut to the bytes left and never
    // turns negative.
    const int32_t n = result->capabilitiesLength < uint32_t(left) ? int32_t(result->capabilitiesLength) : left;
    result->capabilities.Append(buffer->Current(), n);
    buffer->Read(n, nullptr);
    // The headers (Encoding-Version and the like) carry nothing the
    // session keeps.
    buffer->Read(result->headersLength < uint32_t(buffer->Left()) ? int32_t(result->headersLength) : buffer->Left(),
                 nullptr);
    if (set) wsp_DecodeCapabilities(set, &result->capabilities);
    return 2;
  }
  if (type != NW_WSP_REDIRECT) return 0;
  result->flags = buffer->ReadByte();
  result->hasAddress = false;
  if (result->flags != kRedirectReuse || buffer->Left() <= 0) return 3;
  // This byte tells what follows, in this order: a bearer byte (0x80), a 2-byte port (0x40), and
  // an address as long as the low six bits say. 0xC4 means all three with 4 address bytes; the
  // bearer is dropped.
  const uint8_t a = buffer->ReadByte();
  if (a & kAddressBearer) buffer->ReadByte();
  uint32_t port = 0;
  if (a & kAddressPort) port = buffer->ReadInt(2);
  const int32_t length = a & kAddressLength;
  // Only an IPv4 address (up to 4 bytes) is taken.
  if (length < 1 || length > 4 || buffer->Left() < length) return 3;
  const uint32_t address = buffer->ReadInt(length);
  ToNetworkOrder(address, 4, &result->address.address);
  ToNetworkOrder(port, 2, &result->address.port);
  result->hasAddress = true;
  if (ICache* cache = static_cast<ICache*>(fw_GetNetworkService())) cache->DeleteAllCache();
  return 3;
}

// The kind is written only for a kept type, so the caller has to give it a start value.
int32_t wsp_ReadContentType(nwWspBuffer* buffer, bool push, const char** text, uint32_t* kind) {
  *text = nullptr;
  if (!buffer || buffer->Left() <= 0) return 0;
  const int32_t start = buffer->Position();
  const uint8_t b = buffer->Peek();
  uint32_t code = 0;
  if (b <= 31) {
    // The general form: a value length (a uintvar after the quote 31),
    // the media type and its parameters.
    buffer->ReadByte();
    const uint32_t length = b == 31 ? buffer->ReadUintvar() : b;
    const int32_t n = length < uint32_t(buffer->Left()) ? int32_t(length) : buffer->Left();
    // The end is fixed before the type is read, so parameters are passed over however long the
    // type was: 03 94 81 EA gives code 0x94, skips two bytes and answers 4.
    const int32_t end = buffer->Position() + n;
    const uint8_t first = n > 0 ? buffer->Peek() : 0;
    if (first >= 0x80) {
      code = buffer->ReadByte();
    } else if (first >= 32) {
      const int32_t t = buffer->TextLength();
      code = buffer->ReadContentTypeCode(t < n ? t : n);
    }
    buffer->Read(end - buffer->Position(), nullptr);
  } else if (b < 128) {
    code = buffer->ReadContentTypeCode(buffer->TextLength());
  } else {
    code = buffer->ReadByte();
  }
  if (const nwWspKeptType* kept = wsp_FindKeptType(code, push)) {
    *text = kept->text;
    *kind = kept->kind;
  }
  return buffer->Position() - start;
}

int32_t nwWspReplyPdu::Decode(const nwUrl* requestUrl, nwWspBuffer* buffer, nwRequestInfo* response) {
  if (requestUrl) url.Assign(requestUrl);
  // The type byte is only peeked at here, so a buffer that opens with another PDU keeps its read
  // position.
  if (!buffer || !response || buffer->Peek() != NW_WSP_REPLY || buffer->Left() <= 0) return 0;
  buffer->ReadByte();
  status = wsp_StatusFromByte(buffer->ReadByte());
  int32_t lengthBytes = 0;
  headersLength = buffer->ReadUintvar(&lengthBytes);
  // No headers length (cut short, or past 32 bits): no Reply to read.
  if (lengthBytes == 0) return 0;
  const int32_t typeBytes = wsp_ReadContentType(buffer, false, &contentType, &kind);
  nwWspHeaderDecoder fields(m_cookies);
  fields.Decode(buffer, FieldBytes(headersLength, typeBytes), response, url.Record() ? &url : nullptr);
  // The 2 counts the type and status bytes: a headers length of 40 written in one byte gives 2 + 1
  // + 40 = 43.
  headerSize = HeaderSize(2 + lengthBytes, headersLength);
  // Stored after the fields are decoded, so these values stand whatever a field put there.
  response->statusCode = status;
  if (contentType) nwRequestInfo::SetText(&response->contentType, contentType);
  response->mediaCode = kind;
  response->protocol = NW_WSP_PROTOCOL;
  // A consumer that serves the type itself takes the content.
  if (m_consumer && m_consumer->AddPart(&url, contentType ? contentType : "") != 0)
    response->mediaCode = NW_WSP_KIND_CONSUMER;
  return headerSize;
}

nwWspPushPdu::~nwWspPushPdu() { fw_Free(applicationId); }

int32_t nwWspPushPdu::Decode(nwWspBuffer* buffer, nwRequestInfo* response, bool connectionless) {
  if (!buffer || !response) return 0;
  const int32_t need = connectionless ? 2 : 1;
  if (buffer->Left() < need) return 0;
  if (connectionless) transactionId = buffer->ReadByte();
  type = buffer->ReadByte();
  if (type != NW_WSP_PUSH && type != NW_WSP_CONFIRMED_PUSH) return 0;
  int32_t lengthBytes = 0;
  headersLength = buffer->ReadUintvar(&lengthBytes);
  // No headers length (cut short, or past 32 bits): no Push.
  if (lengthBytes == 0) return 0;
  const int32_t typeBytes = wsp_ReadContentType(buffer, true, &contentType, &kind);
  // Made without a cookie store and decoded without a request URL, so a push keeps no cookies.
  nwWspHeaderDecoder fields;
  fields.Decode(buffer, FieldBytes(headersLength, typeBytes), response, nullptr);
  response->mediaCode = kind;
  // An earlier copy is freed first, so the same record can decode more than one push.
  fw_Free(applicationId);
  applicationId = response->applicationId ? fw_StrCopy(response->applicationId) : nullptr;
  headerSize = HeaderSize(need + lengthBytes, headersLength);
  return headerSize;
}
