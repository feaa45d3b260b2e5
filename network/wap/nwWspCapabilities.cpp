/*
 * Turns capability settings into the length, identifier, value triples that go out in a WSP
 * session PDU, and reads such triples back into a capability block. Encoding runs through two
 * small writers, one for uintvar values and one for plain big-endian numbers. Decoding walks the
 * buffer by the length fields and hands each triple to Store, which picks the number format by
 * identifier. A value that does not parse leaves its field as it was, so a block filled with the
 * defaults first keeps them wherever the peer sends nothing usable.
 */
#include "network/wap/nwWspCapabilities.h"

#include <cstring>

#include "framework/fwMemory.h"
#include "network/wap/nwWspBuffer.h"

namespace {

// Bounds the decoding loop; a capability with length 0 uses up one of the nine turns too.
constexpr int32_t kMaxCapabilities = 9;

// The length byte counts the identifier as well as the value: 0x50000 encodes to the three bytes
// 94 80 00, so the length written is 4.
bool WriteUintvarCapability(nwWspBuffer* buffer, uint8_t id, uint32_t value) {
  uint8_t bytes[NW_WSP_UINTVAR_MAX];
  const int32_t n = wsp_EncodeUintvar(value, bytes);
  return buffer->WriteByte(uint8_t(1 + n)) && buffer->WriteByte(id) && buffer->Append(bytes, n);
}

// wsp_RawIntLength has to agree with the number of bytes WriteInt appends, since the reader finds
// the next capability by this length alone.
bool WriteRawCapability(nwWspBuffer* buffer, uint8_t id, uint32_t value) {
  return buffer->WriteByte(uint8_t(1 + wsp_RawIntLength(value))) && buffer->WriteByte(id) && buffer->WriteInt(value);
}

// The value of a uintvar that fills the value bytes exactly; false when
// they hold none.
bool UintvarValue(const uint8_t* bytes, int32_t length, uint32_t* out) {
  if (length < 1 || length > NW_WSP_UINTVAR_MAX) return false;
  // Every byte but the last needs its continuation bit and the last must lack it, so the number
  // ends exactly where the capability does. 94 80 00 passes; 00 94 fails on its first byte.
  for (int32_t i = 0; i < length - 1; ++i) {
    if (!(bytes[i] & 0x80)) return false;
  }
  if (bytes[length - 1] & 0x80 || !wsp_UintvarFits(bytes, length)) return false;
  *out = wsp_DecodeUintvar(bytes, length);
  return true;
}

// A big-endian number of 1-4 value bytes; false for none or more.
bool RawValue(const uint8_t* bytes, int32_t length, uint32_t* out) {
  if (length < 1 || length > 4) return false;
  *out = wsp_BytesToInt(bytes, length);
  return true;
}

// The length is that of the value without the identifier and may be 0. When an identifier comes
// twice, the later value that parses wins.
void Store(nwCapabilityBlock* set, uint8_t id, const uint8_t* value, int32_t length) {
  uint32_t v = 0;
  switch (id) {
    case NW_WSP_CAP_CLIENT_SDU:
      if (UintvarValue(value, length, &v)) set->clientSduSize = v;
      break;
    case NW_WSP_CAP_SERVER_SDU:
      if (UintvarValue(value, length, &v)) set->serverSduSize = v;
      break;
    case NW_WSP_CAP_CLIENT_MESSAGE:
      if (UintvarValue(value, length, &v)) set->clientMessageSize = v;
      break;
    case NW_WSP_CAP_SERVER_MESSAGE:
      if (UintvarValue(value, length, &v)) set->serverMessageSize = v;
      break;
    case NW_WSP_CAP_PROTOCOL_OPTIONS:
      if (RawValue(value, length, &v)) set->protocolOptions = v;
      break;
    case NW_WSP_CAP_METHOD_MOR:
      if (RawValue(value, length, &v)) set->methodMaxOutstanding = v;
      break;
    case NW_WSP_CAP_PUSH_MOR:
      if (RawValue(value, length, &v)) set->pushMaxOutstanding = v;
      break;
    case NW_WSP_CAP_HEADER_CODE_PAGES:
      if (RawValue(value, length, &v)) set->headerCodePages = v;
      break;
    case NW_WSP_CAP_EXTENDED_METHODS: {
      if (length < 1) break;
      // The text is delimited by the capability's length, so a copy with room for a closing 0 is
      // made before it is passed on as a string.
      auto* text = static_cast<char*>(fw_Alloc(size_t(length) + 1));
      if (!text) break;
      std::memcpy(text, value, size_t(length));
      text[length] = 0;
      set->SetText(text);
      fw_Free(text);
      break;
    }
    default: break;  // aliases and identifiers not known
  }
}

}  // namespace

void wsp_DefaultCapabilities(nwCapabilityBlock* set) {
  if (!set) return;
  // The old text is freed before the pointer is cleared, so the block must come in with this
  // pointer null or holding engine-heap memory, not uninitialised.
  fw_Free(set->extendedMethods);
  set->extendedMethods = nullptr;
  set->clientSduSize = 0x50000;
  set->serverSduSize = 0x50000;
  set->protocolOptions = 0xF0;
  set->methodMaxOutstanding = 3;
  set->pushMaxOutstanding = 1;
  set->clientMessageSize = 256;
  set->serverMessageSize = 256;
  set->headerCodePages = 0;
  set->spare = 0;
}

bool wsp_EncodeCapabilities(const nwConnectionBlock* set, nwWspBuffer* buffer) {
  if (!set || !buffer) return false;
  // The chain stops at the first write that fails, and what was appended before it stays in the
  // buffer.
  return WriteUintvarCapability(buffer, NW_WSP_CAP_CLIENT_SDU, set->clientSduSize) &&
         WriteUintvarCapability(buffer, NW_WSP_CAP_SERVER_SDU, set->serverSduSize) &&
         buffer->WriteByte(2) && buffer->WriteByte(NW_WSP_CAP_PROTOCOL_OPTIONS) &&
         buffer->WriteByte(uint8_t(set->protocolOptions)) &&
         WriteRawCapability(buffer, NW_WSP_CAP_METHOD_MOR, set->methodMaxOutstanding) &&
         WriteRawCapability(buffer, NW_WSP_CAP_PUSH_MOR, set->pushMaxOutstanding);
}

void wsp_DecodeCapabilities(nwCapabilityBlock* set, nwWspBuffer* buffer) {
  if (!set || !buffer) return;
  for (int32_t count = 0; count < kMaxCapabilities && buffer->Left() > 0; ++count) {
    int32_t fieldBytes = 0;
    const uint32_t length = buffer->ReadUintvar(&fieldBytes);
    if (fieldBytes == 0) break;  // no length field: the rest is unreadable
    if (length == 0) continue;
    const int32_t n = length < uint32_t(buffer->Left()) ? int32_t(length) : buffer->Left();
    // Taken before the read below moves the position past the capability.
    const uint8_t* at = buffer->Current();
    buffer->Read(n, nullptr);
    if (n < int32_t(length)) break;  // cut short: not taken
    // For 04 80 94 80 00 the length is 4, at[0] is the identifier 80 and the three bytes after it
    // give a client SDU size of 0x50000.
    Store(set, at[0], at + 1, n - 1);
  }
}
