/*
 * Walks a DER certificate and hands its fields to handler objects that copy them. ParseCertificate
 * takes one header or primitive at a time: ReadElement tracks depth and remaining bytes,
 * ReadPrimitive passes values to the current handler, and the root names the next handler once a
 * field is used up. The walk stops after the public key, and ReadExtensions and ReadSignature deal
 * with what follows it. Text is kept in heap copies, so the fields do not point into the input. A
 * clTbsCertificate must be cleared before it is filled again, because some handlers append or fill
 * the first empty slot.
 */
#include "crypto/clDer.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/fwMemory.h"

namespace {

// Object identifiers, as their DER content bytes.
const uint8_t kMd5Rsa[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x04};
const uint8_t kSha1Rsa[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x05};
const uint8_t kMd2Rsa[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x02};
const uint8_t kSha256Rsa[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B};
const uint8_t kPkcs7SignedData[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
const uint8_t kDsaSha1[] = {0x2A, 0x86, 0x48, 0xCE, 0x38, 0x04, 0x03};
const uint8_t kRsaEncryption[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};
const uint8_t kIdDsa[] = {0x2A, 0x86, 0x48, 0xCE, 0x38, 0x04, 0x01};
const uint8_t kCountry[] = {0x55, 0x04, 0x06};
const uint8_t kState[] = {0x55, 0x04, 0x08};
const uint8_t kLocality[] = {0x55, 0x04, 0x07};
const uint8_t kOrganization[] = {0x55, 0x04, 0x0A};
const uint8_t kCommonName[] = {0x55, 0x04, 0x03};
const uint8_t kEmail[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x01};
const uint8_t kOrganizationalUnit[] = {0x55, 0x04, 0x0B};
const uint8_t kDomainComponent[] = {0x09, 0x92, 0x26, 0x89, 0x93, 0xF2, 0x2C, 0x64, 0x01, 0x19};
const uint8_t kBasicConstraints[] = {0x55, 0x1D, 0x13};
const uint8_t kExtKeyUsage[] = {0x55, 0x1D, 0x25};
const uint8_t kAuthorityKeyId[] = {0x55, 0x1D, 0x23};
const uint8_t kKeyUsage[] = {0x55, 0x1D, 0x0F};

// Takes the entry's length from its array type. Lengths must match exactly, and the whole OID is
// compared because several RSA entries differ only in their last byte.
template <size_t N>
bool Is(const uint8_t* oid, int32_t length, const uint8_t (&entry)[N]) {
  return cl_OidEquals(oid, length, entry, int32_t(N));
}

// Identifier and length of one element inside [bytes, bytes + available):
// *header the octets they take, *content the content length, which must fit.
fwResult ReadHeader(const uint8_t* bytes, int32_t available, clDerIdentifier* id, int32_t* header,
                    int32_t* content) {
  int32_t used = 0;
  if (fw_Failed(clDerReader::ReadIdentifier(bytes, available, &used, id))) return FW_FAIL;
  int32_t lengthUsed = 0;
  uint32_t length = 0;
  if (fw_Failed(clDerReader::ReadLength(bytes + used, available - used, &lengthUsed, &length))) return FW_FAIL;
  *header = used + lengthUsed;
  // ReadLength never uses more than it was given, so the difference can't be negative. This test
  // also keeps a length such as 0xFFFFFFFF from reaching the signed cast below.
  if (length > uint32_t(available - *header)) return FW_FAIL;
  *content = int32_t(length);
  return FW_OK;
}

}  // namespace

bool cl_OidEquals(const uint8_t* oid, int32_t length, const uint8_t* entry, int32_t entryLength) {
  return oid && length == entryLength && std::memcmp(oid, entry, size_t(length)) == 0;
}

// ------------------------------------------------------------ clDerText

bool clDerText::Set(const uint8_t* bytes, int32_t n) {
  // The old text is freed first, so bytes must not point into this object's own data.
  Free();
  if (n < 0) n = 0;
  // One byte more than n is allocated for a closing zero that length does not count. An empty
  // value therefore still has non-null data, which sets it apart from an absent one.
  data = static_cast<uint8_t*>(fw_Alloc(size_t(n) + 1));
  if (!data) return false;
  if (n && bytes) std::memcpy(data, bytes, size_t(n));
  data[n] = 0;
  length = n;
  return true;
}

void clDerText::Free() {
  if (data) fw_Free(data);
  data = nullptr;
  length = 0;
}

// ------------------------------------------------------------ primitives

fwResult clDerReader::ReadIdentifier(const uint8_t* bytes, int32_t available, int32_t* used, clDerIdentifier* out) {
  // A zero octet is refused, and the tag is always taken from this single octet. For example, 0xA3
  // gives class 2, constructed, tag 3, and 0x30 gives class 0, constructed, tag 16.
  if (!bytes || !used || !out || available < 1 || bytes[0] == 0) return CL_E_BAD_ENCODING;
  const uint8_t o = bytes[0];
  out->octet = o;
  out->tagClass = uint8_t(o >> 6);
  out->constructed = (o & 0x20) != 0;
  out->tag = uint8_t(o & 0x1F);
  *used = 1;
  return CL_OK;
}

fwResult clDerReader::ReadLength(const uint8_t* bytes, int32_t available, int32_t* used, uint32_t* length) {
  if (!bytes || !used || !length || available < 1) return CL_E_BAD_ENCODING;
  const uint8_t first = bytes[0];
  if (first < 0x80) {
    *length = first;
    *used = 1;
    return CL_OK;
  }
  const int n = first & 0x7F;
  // More than four length octets would not fit the 32-bit value.
  if (n > 4) return CL_E_BAD_LENGTH;
  if (n >= available) return CL_E_BAD_ENCODING;
  uint32_t value = 0;
  // Big-endian: 82 03 10 has n = 2, gives 0x0310 = 784 and uses 3 octets.
  for (int i = 1; i <= n; ++i) value = (value << 8) | bytes[i];
  *length = value;
  *used = n + 1;
  return CL_OK;
}

// ------------------------------------------------------------ the walk

fwResult clDerReader::ParseCertificate(const uint8_t* bytes, int32_t length, IDerSequence* root, int32_t* consumed) {
  if (!root || !bytes || length < 1) return CL_E_BAD_ENCODING;
  m_current = root->FirstChild();
  if (!m_current) return CL_E_BAD_ENCODING;
  m_depth = 0;
  m_remaining = 0;
  m_root = root;

  clDerIdentifier id;
  int32_t used = 0;
  if (fw_Failed(ReadIdentifier(bytes, length, &used, &id))) return FW_FAIL;
  if (id.tagClass != 0) return CL_E_BAD_ENCODING;
  int32_t lengthUsed = 0;
  uint32_t content = 0;
  if (fw_Failed(ReadLength(bytes + used, length - used, &lengthUsed, &content))) return FW_FAIL;
  // The outer length must be in the long form, so a certificate with fewer than 128 content bytes
  // in the short form is refused.
  if (lengthUsed < 2) return CL_E_BAD_ENCODING;
  const int32_t header = used + lengthUsed;
  if (content > uint32_t(length - header)) return FW_FAIL;

  int32_t walked = 0;
  while (m_current && uint32_t(walked) < content) {
    const int32_t before = m_remaining;
    int32_t size = 0;
    bool primitive = false;
    if (fw_Failed(ReadElement(bytes + header + walked, int32_t(content) - walked, &size, &primitive))) return FW_FAIL;
    // Counts down the bytes left in the current field. The header that opens a field set
    // m_remaining itself, with before at 0, so it is not deducted. For an algorithm field 30 0D,
    // m_remaining becomes 13; the OID (11 bytes) and its NULL (2 bytes) come back as one element
    // of 13, which leaves 0.
    if (before != 0 && m_remaining == before) m_remaining -= size;
    // The field is used up, so the next handler takes over. After the public key there is none,
    // and the null m_current ends the loop.
    if (primitive && m_remaining == 0) {
      m_depth = 1;
      m_current = m_root->NextChild(m_current);
    }
    walked += size;
  }
  // This offset, counted from the start of bytes, is where extensions would begin.
  if (consumed) *consumed = header + walked;
  return CL_OK;
}

fwResult clDerReader::ReadElement(const uint8_t* bytes, int32_t available, int32_t* size, bool* primitive) {
  clDerIdentifier id;
  int32_t used = 0;
  if (fw_Failed(ReadIdentifier(bytes, available, &used, &id))) return FW_FAIL;
  // Tag 0 is the wrapper around the version. It adds no depth, so the INTEGER inside is still
  // treated as a field of its own, and OnContextTag may switch to the version handler first.
  if (id.tag == 0)
    m_current = m_root->OnContextTag(m_current);
  else
    ++m_depth;
  if (id.constructed) {
    int32_t lengthUsed = 0;
    uint32_t length = 0;
    if (fw_Failed(ReadLength(bytes + used, available - used, &lengthUsed, &length))) return FW_FAIL;
    const int32_t header = used + lengthUsed;
    if (length > uint32_t(available - header)) return FW_FAIL;
    // Depth 1 is the TBS sequence and depth 2 a field in it, so only a field's own header sets the
    // byte count. Depth is not lowered when a nested element ends; it just climbs until
    // ParseCertificate puts it back to 1 at the end of the field.
    if (m_depth == 2) m_remaining = int32_t(length);
    *size = header;
    *primitive = false;
    return CL_OK;
  }
  if (fw_Failed(ReadPrimitive(bytes, available, id, size))) return FW_FAIL;
  // Undoes the increment above, so that sibling primitives are all read at the same depth.
  --m_depth;
  *primitive = true;
  return CL_OK;
}

fwResult clDerReader::ReadPrimitive(const uint8_t* bytes, int32_t available, const clDerIdentifier& id,
                                    int32_t* size) {
  clDerIdentifier own;
  int32_t header = 0, content = 0;
  if (fw_Failed(ReadHeader(bytes, available, &own, &header, &content))) return FW_FAIL;
  const int32_t end = header + content;
  const uint8_t* value = bytes + header;
  // m_current can be null only after OnContextTag gave none; nothing is
  // handed on then.
  switch (id.octet) {
    case 0x06: {
      // No element after the OID, or a constructed or non-universal one:
      // the OID alone.
      if (end >= available || bytes[end] >= 0x1F) {
        if (m_current) m_current->OnValue(0x06, value, content);
        *size = end;
        return CL_OK;
      }
      clDerIdentifier next;
      int32_t nextHeader = 0, nextContent = 0;
      if (fw_Failed(ReadHeader(bytes + end, available - end, &next, &nextHeader, &nextContent))) return FW_FAIL;
      if (m_current) {
        // The OID and the value after it go to the handler together and count as one element: 06
        // 03 55 04 06 13 02 55 53 has end = 5 and a size of 5 + 2 + 2 = 9.
        fwResult r = m_current->OnTypedValue(0x06, value, content, next.octet, bytes + end + nextHeader, nextContent);
        // A refusal here stops the whole walk, whereas the results of OnValue are not looked at.
        // An unknown signature algorithm followed by NULL thus fails the parse, but one with no
        // parameter leaves the code unset.
        if (fw_Failed(r)) return FW_FAIL;
      }
      *size = end + nextHeader + nextContent;
      return CL_OK;
    }
    case 0x02:
    case 0x03:
    case 0x17:
    case 0x18:  // GeneralizedTime (validity from 2050 on)
      if (m_current) m_current->OnValue(id.octet, value, content);
      *size = end;
      return CL_OK;
    // Other primitives are stepped over without telling the handler.
    default:
      *size = end;
      return CL_OK;
  }
}

fwResult clDerReader::LocateTbs(const uint8_t* bytes, int32_t length, int32_t* offset, int32_t* tbsLength) {
  if (!offset || !tbsLength) return CL_E_BAD_ENCODING;
  clDerIdentifier id;
  int32_t used = 0, lengthUsed = 0;
  uint32_t content = 0;
  if (fw_Failed(ReadIdentifier(bytes, length, &used, &id))) return FW_FAIL;
  if (fw_Failed(ReadLength(bytes + used, length - used, &lengthUsed, &content))) return FW_FAIL;
  const int32_t start = used + lengthUsed;
  int32_t header = 0, tbsContent = 0;
  // The TBS range includes its own header, because the certificate's signature is computed over
  // the complete encoded element. With an outer header of 30 82 and two more length octets,
  // *offset is 4.
  if (fw_Failed(ReadHeader(bytes + start, length - start, &id, &header, &tbsContent))) return FW_FAIL;
  *offset = start;
  *tbsLength = header + tbsContent;
  return CL_OK;
}

fwResult clDerReader::ReadExtensions(const uint8_t* bytes, int32_t length, clExtensionSet* set, int32_t* consumed) {
  m_depth = 0;
  if (!set || !consumed) return CL_E_BAD_ENCODING;
  *consumed = 0;
  clDerIdentifier id;
  int32_t used = 0;
  if (fw_Failed(ReadIdentifier(bytes, length, &used, &id))) return FW_FAIL;
  // Extensions are optional in a v3 certificate: the signature algorithm
  // may follow the public key at once.
  if (id.octet == 0x30) return CL_OK;
  // Extensions sit in an explicit [3] wrapper, octet 0xA3, around a SEQUENCE of Extension
  // elements.
  if (id.tagClass != 2 || id.tag != 3) return CL_E_BAD_ENCODING;
  int32_t lengthUsed = 0;
  uint32_t outer = 0;
  if (fw_Failed(ReadLength(bytes + used, length - used, &lengthUsed, &outer))) return FW_FAIL;
  int32_t pos = used + lengthUsed;
  int32_t header = 0, sequenceLength = 0;
  if (fw_Failed(ReadHeader(bytes + pos, length - pos, &id, &header, &sequenceLength))) return FW_FAIL;
  if (sequenceLength < 1) return CL_OK;
  pos += header;

  int32_t total = 0;
  while (total < sequenceLength) {
    const int32_t start = pos;
    int32_t h = 0, c = 0;
    if (fw_Failed(ReadHeader(bytes + pos, length - pos, &id, &h, &c))) return FW_FAIL;  // Extension
    pos += h;
    if (fw_Failed(ReadHeader(bytes + pos, length - pos, &id, &h, &c))) return FW_FAIL;  // extnID
    // Looked up before the critical flag is read, because whether that flag is acceptable depends
    // on having a handler.
    clExtension* handler = set->FindByOid(bytes + pos + h, c);
    pos += h + c;
    if (fw_Failed(ReadHeader(bytes + pos, length - pos, &id, &h, &c))) return FW_FAIL;
    if (id.tag == 1) {  // critical
      // A critical extension without a handler must fail the certificate; an uncritical one is
      // skipped. The flag has to be exactly one byte long.
      if (c != 1 || (bytes[pos + h] != 0 && !handler)) return CL_E_CRITICAL_EXTENSION;
      pos += h + c;
      // The flag is optional. When it was there, the header of the OCTET STRING still has to be
      // read; otherwise id, h and c already describe it.
      if (fw_Failed(ReadHeader(bytes + pos, length - pos, &id, &h, &c))) return FW_FAIL;
    }
    if (id.tag != 4) return CL_E_EXPECTED_OCTET_STRING;
    if (handler) handler->ParseValue(bytes + pos + h, c);
    pos += h + c;
    // Adds the full size of this extension, header included, to compare with the sequence length.
    // *consumed moves on after each complete extension, so after an error it marks the end of the
    // last good one.
    total += pos - start;
    *consumed = pos;
  }
  return CL_OK;
}

// Reads the algorithm identifier and the BIT STRING that follow the TBS part. *consumed advances
// past the OID, the NULL and the signature in turn, so an early return shows how far the reading
// got.
fwResult clDerReader::ReadSignature(const uint8_t* bytes, int32_t length, clSignatureValue* value, int32_t* consumed) {
  if (!value) return CL_E_BAD_ENCODING;
  if (consumed) *consumed = 0;
  clDerIdentifier id;
  int32_t used = 0, lengthUsed = 0;
  uint32_t sequenceLength = 0;
  if (fw_Failed(ReadIdentifier(bytes, length, &used, &id))) return FW_FAIL;
  if (id.tagClass != 0 || id.tag != 16) return CL_E_BAD_ENCODING;
  if (fw_Failed(ReadLength(bytes + used, length - used, &lengthUsed, &sequenceLength))) return FW_FAIL;
  int32_t pos = used + lengthUsed;
  int32_t h = 0, c = 0;
  if (fw_Failed(ReadHeader(bytes + pos, length - pos, &id, &h, &c))) return FW_FAIL;
  const uint8_t* oid = bytes + pos + h;
  if (Is(oid, c, kMd5Rsa))
    value->code = CL_ALG_MD5_RSA;
  else if (Is(oid, c, kSha1Rsa))
    value->code = CL_ALG_SHA1_RSA;
  else if (Is(oid, c, kMd2Rsa))
    value->code = CL_ALG_MD2_RSA;
  else if (Is(oid, c, kSha256Rsa))
    value->code = CL_ALG_SHA256_RSA;
  else
    value->code = CL_ALG_NONE;
  pos += h + c;
  if (consumed) *consumed = pos;

  if (fw_Failed(ReadHeader(bytes + pos, length - pos, &id, &h, &c))) return FW_FAIL;
  // The algorithm must carry a NULL parameter; one that leaves it out is refused, even if its OID
  // was recognised.
  if (id.tag != 5) return CL_E_EXPECTED_NULL;
  if (c != 0) return CL_S_SIGNATURE_INCOMPLETE;
  pos += h;
  if (consumed) *consumed = pos;
  if (pos >= length) return CL_S_SIGNATURE_INCOMPLETE;
  if (fw_Failed(ReadHeader(bytes + pos, length - pos, &id, &h, &c))) return FW_FAIL;
  if (id.tag != 3 || c == 0) return CL_S_SIGNATURE_INCOMPLETE;
  const uint8_t* content = bytes + pos + h;
  int32_t n = c;
  // The first octet of a BIT STRING counts its unused bits. Just one zero is dropped, because a
  // further zero belongs to the signature: 129 content bytes give a signature of 128.
  if (content[0] == 0) {
    ++content;
    --n;
  }
  if (!value->signature.Set(content, n)) return CL_FAIL;
  if (consumed) *consumed = pos + h + c;
  return CL_OK;
}

// ------------------------------------------------------------ handlers

fwResult clDerVersion::OnValue(uint8_t tag, const uint8_t* value, int32_t length) {
  // Only a one-byte INTEGER is taken. Otherwise version keeps the value it had, which is 0 after
  // Clear.
  if (tag != 0x02 || length != 1 || !value) return CL_E_BAD_FIELD;
  version = value[0];
  return CL_OK;
}

fwResult clDerSerial::OnValue(uint8_t tag, const uint8_t* value, int32_t length) {
  if (tag != 0x02 || !value || length < 1) return CL_E_BAD_FIELD;
  // The content is kept as encoded, including a leading zero byte that marks a positive number.
  return serial.Set(value, length) ? CL_OK : CL_FAIL;
}

fwResult clAlgorithmId::Match(const uint8_t* oid, int32_t length) {
  if (Is(oid, length, kMd5Rsa))
    code = CL_ALG_MD5_RSA;
  else if (Is(oid, length, kSha1Rsa))
    code = CL_ALG_SHA1_RSA;
  else if (Is(oid, length, kPkcs7SignedData))
    code = CL_ALG_PKCS7_SIGNED_DATA;
  else if (Is(oid, length, kMd2Rsa))
    code = CL_ALG_MD2_RSA;
  else if (Is(oid, length, kSha256Rsa))
    code = CL_ALG_SHA256_RSA;
  else if (Is(oid, length, kDsaSha1))
    code = CL_ALG_DSA_SHA1;
  else
    return CL_E_UNKNOWN_ALGORITHM;
  return CL_OK;
}

fwResult clAlgorithmId::OnValue(uint8_t tag, const uint8_t* oid, int32_t length) {
  if (tag != 0x06 || !oid || length < 1) return CL_E_BAD_FIELD;
  return Match(oid, length);
}

fwResult clAlgorithmId::OnTypedValue(uint8_t tag, const uint8_t* oid, int32_t oidLength, uint8_t valueTag,
                                     const uint8_t*, int32_t valueLength) {
  // The parameter that comes with the OID must be an empty NULL.
  if (tag != 0x06 || !oid || oidLength < 1 || valueTag != 0x05 || valueLength != 0) return CL_E_BAD_FIELD;
  return Match(oid, oidLength);
}

// Writes the OID in dotted form and copies the value beside it. Returns 0, with both texts empty,
// when the OID has fewer than 3 bytes or memory runs out.
int clNameAttribute::Set(const uint8_t* oid, int32_t oidLength, const uint8_t* valueBytes, int32_t valueLength) {
  oidText.Free();
  value.Free();
  if (!oid || oidLength < 3) return 0;
  // Four characters per OID byte and the zero byte.
  const size_t size = size_t(oidLength) * 4 + 1;
  char* text = static_cast<char*>(fw_Alloc(size));
  if (!text) return 0;
  // The first octet packs two arcs: 0x55 is 85, and 85 / 40 and 85 % 40 give "2.5".
  int at = std::snprintf(text, size, "%d.%d", oid[0] / 40, oid[0] % 40);
  uint32_t arc = 0;
  for (int32_t i = 1; i < oidLength; ++i) {
    // Each octet adds 7 bits, and a set top bit means the arc goes on: 86 48 gives 6 * 128 + 72 =
    // 840.
    arc = (arc << 7) | (oid[i] & 0x7F);
    if (oid[i] & 0x80) continue;
    at += std::snprintf(text + at, size - size_t(at), ".%d", int32_t(arc));
    arc = 0;
  }
  oidText.data = reinterpret_cast<uint8_t*>(text);
  oidText.length = at;
  value.Set(valueBytes, valueLength);
  return 1;
}

void clX509Name::SetText(clDerText& text, const uint8_t* b, int32_t n) {
  // A null pointer without a length leaves the earlier text in place; anything else replaces it,
  // so a repeated attribute keeps its last value.
  if (!b && n < 1) return;
  text.Set(b, n);
}

void clX509Name::AddText(fwList& list, const uint8_t* b, int32_t n) {
  auto* text = new (std::nothrow) clDerText();
  if (!text) return;
  // Once AddTail succeeds the list holds the only pointer, as a plain word, and Clear must delete
  // it. On failure it is still owned here.
  if (!text->Set(b, n) || !list.AddTail(reinterpret_cast<fwWord>(text))) delete text;
}

// Sorts one attribute by its OID. Organizational units and domain components may occur several
// times and are appended in certificate order; the other known attributes have one slot each.
fwResult clX509Name::OnTypedValue(uint8_t tag, const uint8_t* oid, int32_t oidLength, uint8_t, const uint8_t* value,
                                  int32_t valueLength) {
  if (tag != 0x06 || !oid || oidLength < 1 || !value || valueLength < 1) return CL_E_BAD_FIELD;
  if (Is(oid, oidLength, kCountry))
    SetCountry(value, valueLength);
  else if (Is(oid, oidLength, kState))
    SetState(value, valueLength);
  else if (Is(oid, oidLength, kLocality))
    SetLocality(value, valueLength);
  else if (Is(oid, oidLength, kOrganization))
    SetOrganization(value, valueLength);
  else if (Is(oid, oidLength, kCommonName))
    SetCommonName(value, valueLength);
  else if (Is(oid, oidLength, kEmail))
    SetEmail(value, valueLength);
  else if (Is(oid, oidLength, kOrganizationalUnit))
    AddOrganizationalUnit(value, valueLength);
  else if (Is(oid, oidLength, kDomainComponent))
    AddDomainComponent(value, valueLength);
  else {
    // An unknown attribute is kept with its dotted OID instead of being refused, and Other gives
    // access to it.
    auto* attribute = new (std::nothrow) clNameAttribute();
    if (!attribute) return CL_FAIL;
    attribute->Set(oid, oidLength, value, valueLength);
    if (!others.AddTail(reinterpret_cast<fwWord>(attribute))) {
      delete attribute;
      return CL_FAIL;
    }
  }
  return CL_OK;
}

// Builds a name from C strings, copying each one, so the record may go away afterwards. Null
// strings are left out. The caller owns the result, which is null when memory runs out.
clX509Name* clX509Name::FromRecord(const clNameRecord& r) {
  auto* name = new (std::nothrow) clX509Name();
  if (!name) return nullptr;
  auto set = [](clDerText& t, const char* s) {
    if (s) t.Set(reinterpret_cast<const uint8_t*>(s), int32_t(std::strlen(s)));
  };
  set(name->country, r.country);
  set(name->state, r.state);
  set(name->locality, r.locality);
  set(name->organization, r.organization);
  set(name->commonName, r.commonName);
  set(name->email, r.email);
  for (const clNameChainNode* n = r.domainComponents; n; n = n->next)
    if (n->text) AddText(name->domainComponents, reinterpret_cast<const uint8_t*>(n->text), int32_t(std::strlen(n->text)));
  for (const clNameChainNode* n = r.organizationalUnits; n; n = n->next)
    if (n->text)
      AddText(name->organizationalUnits, reinterpret_cast<const uint8_t*>(n->text), int32_t(std::strlen(n->text)));
  return name;
}

// The lists store pointers as words and can't free them, so each is cast back to the type it was
// added as: clDerText for two lists, clNameAttribute for others.
void clX509Name::Clear() {
  country.Free();
  state.Free();
  locality.Free();
  organization.Free();
  commonName.Free();
  email.Free();
  while (organizationalUnits.GetCount()) delete reinterpret_cast<clDerText*>(organizationalUnits.RemoveAt(int32_t(organizationalUnits.GetCount()) - 1));
  while (domainComponents.GetCount()) delete reinterpret_cast<clDerText*>(domainComponents.RemoveAt(int32_t(domainComponents.GetCount()) - 1));
  while (others.GetCount()) delete reinterpret_cast<clNameAttribute*>(others.RemoveAt(0));
}

namespace {

// The word at a position of a list, walked without its cursor; 0 past the end.
fwWord WordAt(const fwList& list, int32_t index) {
  // The 0 returned here becomes a null pointer in ListItem and Other.
  if (index < 0 || uint32_t(index) >= list.GetCount()) return 0;
  const fwList::Node* n = list.Head();
  for (int32_t i = 0; n && i < index; ++i) n = n->next;
  return n ? n->data : 0;
}

}  // namespace

const clDerText* clX509Name::ListItem(const fwList& list, int32_t index) {
  return reinterpret_cast<const clDerText*>(WordAt(list, index));
}

const clNameAttribute* clX509Name::Other(int32_t index) const {
  return reinterpret_cast<const clNameAttribute*>(WordAt(others, index));
}

fwResult clValidity::OnValue(uint8_t tag, const uint8_t* value, int32_t length) {
  if ((tag != 0x17 && tag != 0x18) || !value || length < 1) return CL_E_BAD_FIELD;
  // The two dates are told apart by order alone. A notBefore left over from an earlier certificate
  // would push the new one into notAfter, which is why Clear must come first.
  if (!notBefore.IsSet())
    notBefore.Set(value, length);
  else
    notAfter.Set(value, length);
  return CL_OK;
}

fwResult clPublicKeyInfo::OnTypedValue(uint8_t tag, const uint8_t* oid, int32_t oidLength, uint8_t, const uint8_t*,
                                       int32_t) {
  if (tag != 0x06 || !oid || oidLength < 1) return CL_E_BAD_FIELD;
  if (Is(oid, oidLength, kRsaEncryption))
    keyType = CL_KEY_RSA;
  else if (Is(oid, oidLength, kIdDsa))
    keyType = CL_KEY_DSA;
  // An unknown key algorithm is not an error: keyType stays as it is, and after Clear OnValue then
  // ignores the key bits.
  return CL_OK;
}

fwResult clPublicKeyInfo::OnValue(uint8_t tag, const uint8_t* value, int32_t length) {
  if (!value || length < 1) return CL_E_BAD_FIELD;
  if (tag == 0x06) {
    if (Is(value, length, kRsaEncryption)) {
      keyType = CL_KEY_RSA;
      return CL_OK;
    }
    if (Is(value, length, kIdDsa)) {
      keyType = CL_KEY_DSA;
      return CL_OK;
    }
  }
  if (keyType == CL_KEY_RSA) {
    // For RSA the value is the whole BIT STRING, copied first because the positions ReadRsaKey
    // finds are offsets into that copy.
    if (key.Set(value, length)) ReadRsaKey();
  } else if (keyType == CL_KEY_DSA) {
    // DSA values arrive one by one: the three parameters from the algorithm identifier, then the
    // public key.
    TakeDsaValue(value, length);
  }
  return CL_OK;
}

void clPublicKeyInfo::ReadRsaKey() {
  // Zeroed first and set only after all three headers have been read, so a malformed key leaves
  // both lengths 0 and its parts count as absent.
  exponentPosition = exponentLength = modulusPosition = modulusLength = 0;
  const uint8_t* b = key.data;
  const int32_t n = key.length;
  int32_t pos = 0;
  while (pos < n && b[pos] == 0) ++pos;  // the unused-bits octet
  clDerIdentifier id;
  int32_t h = 0, c = 0;
  if (fw_Failed(ReadHeader(b + pos, n - pos, &id, &h, &c))) return;  // RSAPublicKey
  pos += h;
  if (fw_Failed(ReadHeader(b + pos, n - pos, &id, &h, &c))) return;  // modulus
  int32_t mPos = pos + h, mLen = c;
  // Drops the sign byte, so that a 1024-bit modulus encoded in 129 bytes gets a length of 128. The
  // exponent is kept as encoded, for example 01 00 01 with length 3.
  if (mLen > 0 && b[mPos] == 0) {
    ++mPos;
    --mLen;
  }
  pos += h + c;
  if (fw_Failed(ReadHeader(b + pos, n - pos, &id, &h, &c))) return;  // public exponent
  modulusPosition = mPos;
  modulusLength = mLen;
  exponentPosition = pos + h;
  exponentLength = c;
}

// Assigns by arrival order, p, q, g and then y, since the tag is not passed in. It depends on all
// four being empty when a new certificate starts.
void clPublicKeyInfo::TakeDsaValue(const uint8_t* value, int32_t length) {
  clDerText* slots[3] = {&p, &q, &g};
  for (clDerText* slot : slots) {
    if (slot->IsSet()) continue;
    int32_t skip = 0;
    while (skip < length && value[skip] == 0) ++skip;
    // Leading zeros are dropped from p, q and g.
    slot->Set(value + skip, length - skip);
    return;
  }
  if (y.IsSet()) return;
  int32_t pos = 0;
  while (pos < length && value[pos] == 0) ++pos;
  clDerIdentifier id;
  int32_t h = 0, c = 0;
  if (fw_Failed(ReadHeader(value + pos, length - pos, &id, &h, &c))) return;
  // y comes as an INTEGER inside a BIT STRING, so the unused-bits octet and the INTEGER header are
  // skipped. Unlike p, q and g, its content keeps a leading zero.
  y.Set(value + pos + h, c);
}

clTbsCertificate::clTbsCertificate()
    : handlers{&version, &serial, &signature, &issuer, &validity, &subject, &publicKey} {}

IDerElement* clTbsCertificate::OnContextTag(IDerElement* current) {
  // A tag 0 met while the serial number is expected means a version is present; NextChild then
  // leads from version back to serial. Anywhere else the handler stays the same.
  return current == &serial ? static_cast<IDerElement*>(&version) : current;
}

IDerElement* clTbsCertificate::NextChild(IDerElement* current) {
  // Stops at 6 so that handlers[i + 1] stays inside the seven entries; publicKey has no successor
  // and gives null.
  for (int i = 0; i < 6; ++i)
    if (handlers[i] == current) return handlers[i + 1];
  return nullptr;
}

// Besides freeing memory, this restores the empty state the handlers depend on: the names append
// to lists, while the dates and DSA values look for the first free slot.
void clTbsCertificate::Clear() {
  version.version = 0;
  serial.serial.Free();
  signature.code = CL_ALG_NONE;
  issuer.Clear();
  validity.notBefore.Free();
  validity.notAfter.Free();
  subject.Clear();
  publicKey.keyType = CL_KEY_NONE;
  publicKey.key.Free();
  publicKey.exponentPosition = publicKey.exponentLength = 0;
  publicKey.modulusPosition = publicKey.modulusLength = 0;
  publicKey.p.Free();
  publicKey.q.Free();
  publicKey.g.Free();
  publicKey.y.Free();
}

// ------------------------------------------------------------ extensions

bool clBasicConstraints::MatchesOid(const uint8_t* oid, int32_t length) const {
  return Is(oid, length, kBasicConstraints);
}

void clBasicConstraints::ParseValue(const uint8_t* value, int32_t length) {
  // BasicConstraints ::= SEQUENCE { cA BOOLEAN DEFAULT FALSE, pathLen ... }
  present = true;
  certificateAuthority = false;
  clDerIdentifier id;
  int32_t h = 0, c = 0;
  if (fw_Failed(ReadHeader(value, length, &id, &h, &c)) || id.octet != 0x30) return;
  const int32_t end = h + c;
  // An empty SEQUENCE (30 00) is valid and means the default, not a CA.
  if (h >= end) return;
  int32_t h2 = 0, c2 = 0;
  if (fw_Failed(ReadHeader(value + h, end - h, &id, &h2, &c2))) return;
  // The flag counts only when it is the first element: 30 03 01 01 FF has h = 2 and h2 = 2, and
  // value[4] = FF makes it a CA. A sequence that starts with the path length leaves it false.
  certificateAuthority = id.octet == 0x01 && c2 == 1 && value[h + h2] != 0;
}

bool clExtKeyUsage::MatchesOid(const uint8_t* oid, int32_t length) const { return Is(oid, length, kExtKeyUsage); }

bool clAuthorityKeyId::MatchesOid(const uint8_t* oid, int32_t length) const {
  return Is(oid, length, kAuthorityKeyId);
}

bool clKeyUsage::MatchesOid(const uint8_t* oid, int32_t length) const { return Is(oid, length, kKeyUsage); }

void clKeyUsage::ParseValue(const uint8_t* value, int32_t length) {
  // KeyUsage ::= BIT STRING; keyCertSign is bit 5.
  present = true;
  keyCertSign = false;
  clDerIdentifier id;
  int32_t h = 0, c = 0;
  // Two content bytes are needed, the unused-bits count and the first byte of flags.
  if (fw_Failed(ReadHeader(value, length, &id, &h, &c)) || id.octet != 0x03 || c < 2) return;
  // Bits are numbered from the top, so bit 5 is 0x80 >> 5 = 0x04. In 03 02 01 06 the flag byte is
  // 06, which has it set.
  keyCertSign = (value[h + 1] & 0x04) != 0;
}

clExtensionSet::clExtensionSet() : handlers{&basicConstraints, &extKeyUsage, &authorityKeyId, &keyUsage} {}

// Null means that no handler knows the OID; ReadExtensions then skips the extension or, if it is
// critical, refuses it.
clExtension* clExtensionSet::FindByOid(const uint8_t* oid, int32_t length) {
  for (clExtension* e : handlers)
    if (e->MatchesOid(oid, length)) return e;
  return nullptr;
}
