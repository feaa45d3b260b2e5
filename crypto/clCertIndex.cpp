/*
 * Turns certificates into index records and index records back into names and paths. A rebuild
 * writes the checksum of the listing, then parses each certificate file, collects its values in a
 * record builder and sends the finished record to the sink. Lookups go the other way: the record
 * walker hands each directory entry to a parser, which fills a name or an identifier and copies
 * the path. Writer and parsers must agree on the tags, since a parser refuses a record with a tag
 * it doesn't know, and the path has to come last because it ends the walk.
 */
#include "crypto/clCertIndex.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "crypto/clHash.h"
#include "crypto/clWtlsCertificate.h"
#include "framework/fwMemory.h"

namespace {

// Stores the low 16 bits, high byte first: 0x0123 becomes 01 23. Higher bits are dropped, so
// WriteTo checks its ranges before it calls this.
void Put16(uint8_t* p, int32_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}

bool EndsWith(const char* name, size_t length, const char* tail) {
  const size_t n = std::strlen(tail);
  // The length test comes first, since a name shorter than the tail would make the comparison
  // start before the name. Case counts.
  return length >= n && std::memcmp(name + length - n, tail, n) == 0;
}

// A null text means the field is absent and equals only another absent one; a present text of
// length 0 differs from it.
bool SameText(const clDerText& a, const clDerText& b) {
  if (!a.data || !b.data) return !a.data && !b.data;
  return a.length == b.length && std::memcmp(a.data, b.data, size_t(a.length)) == 0;
}

// Every value of `wanted` occurs among the values of `have`.
bool Contains(const fwList& have, const fwList& wanted) {
  // The test runs one way: values that only `have` holds don't matter, and an empty `wanted` list
  // is always contained. A value wanted twice may be met by a single one.
  for (const fwList::Node* w = wanted.Head(); w; w = w->next) {
    const auto* want = reinterpret_cast<const clDerText*>(w->data);
    bool found = false;
    for (const fwList::Node* h = have.Head(); h && !found; h = h->next)
      found = SameText(*reinterpret_cast<const clDerText*>(h->data), *want);
    if (!found) return false;
  }
  return true;
}

// Copies a path value with its zero; false when it does not fit.
bool TakePath(const clIndexEntry& e, char* path, int32_t pathSize) {
  // The value in the record has no closing zero, so one byte is kept for it: a buffer of 100 takes
  // at most 99 characters.
  if (!path || e.length >= pathSize) return false;
  std::memcpy(path, e.value, size_t(e.length));
  path[e.length] = 0;
  return true;
}

// Lets unique_ptr hold blocks of the engine heap, which must go back through fw_Free and not
// through delete.
struct BlockDeleter {
  void operator()(uint8_t* p) const {
    if (p) fw_Free(p);
  }
};

}  // namespace

// The position restarts at 0 with each name and each lane wraps at 256. For the names "ab" and
// "c", lane 0 gets 97 + 99 = 196 and lane 1 gets 98. The order of the names has no effect, and
// neither do the contents of the files.
void cl_ListingChecksum(const char* names, uint8_t out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0;
  if (!names) return;
  for (const char* name = names; *name; name += std::strlen(name) + 1)
    for (size_t i = 0; name[i]; ++i) out[i % 4] = uint8_t(out[i % 4] + uint8_t(name[i]));
}

int32_t cl_WriteDirectoryEntry(uint8_t* buffer, uint8_t tag, uint16_t offset, const char* text) {
  if (!buffer || !text) return 0;
  buffer[0] = tag;
  Put16(buffer + 1, offset);
  Put16(buffer + 3, int32_t(std::strlen(text)));
  return CL_DIRECTORY_ENTRY_SIZE;
}

// ------------------------------------------------------------ building

clIndexRecordBuilder::clIndexRecordBuilder(int32_t capacity)
    : m_capacity(capacity < CL_RECORD_MIN_BUFFER ? CL_RECORD_MIN_BUFFER : capacity) {}

clIndexRecordBuilder::~clIndexRecordBuilder() = default;

// Keeps the pointer and not the bytes, so each value must stay alive until WriteTo. A failure
// sticks: later values are ignored and WriteTo refuses the record, so callers needn't check after
// each call.
void clIndexRecordBuilder::Add(uint8_t tag, const uint8_t* value, int32_t length) {
  if (m_failed) return;
  // The total is tested before this value is added, so it is the value's own offset that must fit
  // 16 bits. The sum stays below 0x20000 and can't overflow; WriteTo checks the final size.
  if (m_count == kMaxEntries || length < 0 || length > 0xFFFF || m_dataLength > 0xFFFF) {
    m_failed = true;
    return;
  }
  m_entries[m_count++] = {tag, value, length};
  m_dataLength += length;
}

bool clIndexRecordBuilder::WriteTo(clIndexSink* sink) {
  const int32_t d = m_count * CL_DIRECTORY_ENTRY_SIZE;
  // N leaves out its own two bytes. Two values of 1 and 26 bytes give D = 10 and N = 2 + 10 + 2 +
  // 27 = 41, so 43 bytes are written.
  const int32_t n = 2 + d + 2 + m_dataLength;
  // Offsets are 16-bit: the last value must start below 0x10000.
  const int32_t lastOffset = m_count ? m_dataLength - m_entries[m_count - 1].length : 0;
  if (m_failed || !sink || m_count == 0 || n > 0xFFFF || n + 2 > m_capacity || lastOffset > 0xFFFF) return false;
  std::unique_ptr<uint8_t, BlockDeleter> block(static_cast<uint8_t*>(fw_AllocZero(size_t(n) + 2)));
  if (!block) return false;
  uint8_t* b = block.get();
  Put16(b, n);
  Put16(b + 2, d);
  // The data follows N, D, the directory and the data size; with D = 10 it starts at byte 16.
  // Entry offsets count from here, as cl_WalkRecord expects.
  uint8_t* data = b + 4 + d + 2;
  Put16(b + 4 + d, m_dataLength);
  int32_t offset = 0;
  for (int32_t i = 0; i < m_count; ++i) {
    const Entry& e = m_entries[i];
    uint8_t* entry = b + 4 + i * CL_DIRECTORY_ENTRY_SIZE;
    entry[0] = e.tag;
    Put16(entry + 1, offset);
    Put16(entry + 3, e.length);
    // A value of length 0 may have a null pointer, which memcpy must not be given.
    if (e.length) std::memcpy(data + offset, e.value, size_t(e.length));
    offset += e.length;
  }
  // One call for the whole record. The length at its front leads a reader to the next record, so a
  // half-written one would spoil all that follow.
  return sink->Write(b, n + 2);
}

bool cl_KeyIdentifier(const uint8_t* modulus, int32_t length, uint8_t out[CL_KEY_ID_SIZE]) {
  std::memset(out, 0, CL_KEY_ID_SIZE);
  std::unique_ptr<IHash> sha1(cl_CreateHash(CL_CLSID_SHA1ALT));
  if (!sha1) return false;
  // Gives the digest a valid pointer when there is no modulus; the identifier is then the digest
  // of zero bytes.
  static const uint8_t kNothing = 0;
  return fw_Succeeded(sha1->Digest(modulus ? modulus : &kNothing, modulus ? length : 0, out));
}

bool cl_WriteX509Record(const clTbsCertificate& tbs, const clX509Name& filing, const char* path, int32_t capacity,
                        clIndexSink* sink) {
  uint8_t keyId[CL_KEY_ID_SIZE];
  if (!path || !cl_KeyIdentifier(tbs.publicKey.Modulus(), tbs.publicKey.modulusLength, keyId)) return false;
  // The builder holds pointers to kind, version and keyId, so these locals have to live until
  // WriteTo at the end.
  const uint8_t kind = CL_RECORD_X509;
  const uint8_t version = uint8_t(tbs.version.version);
  clIndexRecordBuilder r(capacity);
  r.Add(CL_TAG_KIND, &kind, 1);
  r.Add(CL_TAG_VERSION, &version, 1);
  // An absent text adds no entry, so the field stays unset when the record is read back and can
  // match only a wanted name that lacks it too.
  r.AddText(CL_TAG_COUNTRY, filing.country);
  r.AddText(CL_TAG_STATE, filing.state);
  r.AddText(CL_TAG_LOCALITY, filing.locality);
  r.AddText(CL_TAG_ORGANIZATION, filing.organization);
  r.AddText(CL_TAG_COMMON_NAME, filing.commonName);
  r.AddText(CL_TAG_EMAIL, filing.email);
  // Each unit gets an entry of its own under the same tag, in list order; the parser adds them
  // back one at a time.
  for (const fwList::Node* n = filing.organizationalUnits.Head(); n; n = n->next)
    r.AddText(CL_TAG_OU, *reinterpret_cast<const clDerText*>(n->data));
  for (const fwList::Node* n = filing.domainComponents.Head(); n; n = n->next)
    r.AddText(CL_TAG_DC, *reinterpret_cast<const clDerText*>(n->data));
  r.AddText(CL_TAG_NOT_BEFORE, tbs.validity.notBefore);
  r.AddText(CL_TAG_NOT_AFTER, tbs.validity.notAfter);
  r.Add(CL_TAG_KEY_ID, keyId, CL_KEY_ID_SIZE);
  // Stored without the closing zero, which TakePath puts back. Nothing may be added after this
  // entry, as readers stop at it.
  r.Add(CL_TAG_PATH, reinterpret_cast<const uint8_t*>(path), int32_t(std::strlen(path)));
  return r.WriteTo(sink);
}

bool cl_WriteWtlsRecord(const clWtlsCertData& cert, const clWtlsIdentifier& filing, const char* path,
                        int32_t capacity, clIndexSink* sink) {
  uint8_t keyId[CL_KEY_ID_SIZE];
  if (!path || !cl_KeyIdentifier(cert.modulus.data, cert.modulus.length, keyId)) return false;
  const uint8_t kind = CL_RECORD_WTLS;
  const uint8_t version = uint8_t(cert.version);
  // The times are stored as four bytes, highest first: 0x01020304 becomes 01 02 03 04.
  const uint8_t notBefore[4] = {uint8_t(cert.notBefore >> 24), uint8_t(cert.notBefore >> 16),
                                uint8_t(cert.notBefore >> 8), uint8_t(cert.notBefore)};
  const uint8_t notAfter[4] = {uint8_t(cert.notAfter >> 24), uint8_t(cert.notAfter >> 16),
                               uint8_t(cert.notAfter >> 8), uint8_t(cert.notAfter)};
  clIndexRecordBuilder r(capacity);
  r.Add(CL_TAG_KIND, &kind, 1);
  r.Add(CL_TAG_WTLS_VERSION, &version, 1);
  // An identifier of another type leaves no entry, yet the record is still written; a lookup then
  // sees it as one without text.
  if (filing.type == CL_WTLS_ID_TEXT) r.AddText(CL_TAG_WTLS_IDENTIFIER, filing.text);
  r.Add(CL_TAG_WTLS_NOT_BEFORE, notBefore, 4);
  r.Add(CL_TAG_WTLS_NOT_AFTER, notAfter, 4);
  r.Add(CL_TAG_KEY_ID, keyId, CL_KEY_ID_SIZE);
  r.Add(CL_TAG_PATH, reinterpret_cast<const uint8_t*>(path), int32_t(std::strlen(path)));
  return r.WriteTo(sink);
}

// ------------------------------------------------------------ reading

bool cl_SetNameField(clX509Name* name, const clIndexEntry& e) {
  switch (e.tag) {
    case CL_TAG_COUNTRY:
      name->SetCountry(e.value, e.length);
      return true;
    case CL_TAG_STATE:
      name->SetState(e.value, e.length);
      return true;
    case CL_TAG_LOCALITY:
      name->SetLocality(e.value, e.length);
      return true;
    case CL_TAG_ORGANIZATION:
      name->SetOrganization(e.value, e.length);
      return true;
    case CL_TAG_COMMON_NAME:
      name->SetCommonName(e.value, e.length);
      return true;
    case CL_TAG_EMAIL:
      name->SetEmail(e.value, e.length);
      return true;
    case CL_TAG_OU:
      name->AddOrganizationalUnit(e.value, e.length);
      return true;
    case CL_TAG_DC:
      name->AddDomainComponent(e.value, e.length);
      return true;
    default:
      return false;
  }
}

// The name is filled in as the walk goes, so a refused record can leave it partly set. Callers
// should pass a fresh name and use it only when the result is 1.
int cl_ParseX509Record(const uint8_t* record, int32_t n, clX509Name* name, char* path, int32_t pathSize) {
  if (!name) return 0;
  bool pathTaken = false;
  const bool ok = cl_WalkRecord(record, n, [&](const clIndexEntry& e) {
    switch (e.tag) {
      case CL_TAG_KIND:
      case CL_TAG_VERSION:
      case CL_TAG_NOT_BEFORE:
      case CL_TAG_NOT_AFTER:
      case CL_TAG_KEY_ID:
        // Known but not needed for a lookup: accepted so that the walk goes on, where an unknown
        // tag would refuse the record.
        return true;
      case CL_TAG_COUNTRY:
      case CL_TAG_STATE:
      case CL_TAG_LOCALITY:
      case CL_TAG_ORGANIZATION:
      case CL_TAG_COMMON_NAME:
      case CL_TAG_EMAIL:
      case CL_TAG_OU:
      case CL_TAG_DC:
        return cl_SetNameField(name, e);
      case CL_TAG_PATH:
        pathTaken = TakePath(e, path, pathSize);
        return pathTaken;
      default:
        // This is also what keeps the kinds apart. The value of the kind entry isn't looked at,
        // but the WTLS version tag ends up here and refuses the record.
        return false;
    }
  });
  return ok && pathTaken ? 1 : 0;
}

int cl_ParseWtlsRecord(const uint8_t* record, int32_t n, clWtlsIdentifier* id, char* path, int32_t pathSize) {
  if (!id) return 0;
  bool pathTaken = false;
  const bool ok = cl_WalkRecord(record, n, [&](const clIndexEntry& e) {
    switch (e.tag) {
      case CL_TAG_KIND:
      case CL_TAG_WTLS_VERSION:
      case CL_TAG_WTLS_NOT_BEFORE:
      case CL_TAG_WTLS_NOT_AFTER:
      case CL_TAG_KEY_ID:
        return true;
      case CL_TAG_WTLS_IDENTIFIER:
        id->type = CL_WTLS_ID_TEXT;
        id->characterSet = clWtlsIdentifier::kCharacterSetUtf8;
        // A text that can't be set refuses the whole record, so it isn't compared as if it had no
        // identifier.
        return id->text.Set(e.value, e.length);
      case CL_TAG_PATH:
        pathTaken = TakePath(e, path, pathSize);
        return pathTaken;
      default:
        return false;
    }
  });
  return ok && pathTaken ? 1 : 0;
}

// The order of the arguments matters. A wanted name with the unit "Sales" matches a record with
// "Sales" and "East", but not the other way round.
bool cl_FilingNameMatches(const clX509Name& wanted, const clX509Name& record) {
  return SameText(wanted.country, record.country) && SameText(wanted.state, record.state) &&
         SameText(wanted.locality, record.locality) && SameText(wanted.organization, record.organization) &&
         SameText(wanted.commonName, record.commonName) && SameText(wanted.email, record.email) &&
         Contains(record.organizationalUnits, wanted.organizationalUnits) &&
         Contains(record.domainComponents, wanted.domainComponents);
}

// ------------------------------------------------------------ rebuild

int cl_RebuildIndex(const char* root, const char* names, clFiling filing, clCertFolder* folder, clIndexSink* sink) {
  if (!root || !folder || !sink) return 0;
  uint8_t checksum[4];
  // Taken over every listed name, including files skipped below, because the start-up check sums
  // the same full listing. A file that doesn't parse therefore doesn't make the index look stale.
  cl_ListingChecksum(names, checksum);
  if (!sink->Write(checksum, 4)) return 0;
  // A null listing is no failure: the index then consists of four zero bytes.
  if (!names) return 1;
  const size_t rootLength = std::strlen(root);
  for (const char* name = names; *name; name += std::strlen(name) + 1) {
    const size_t length = std::strlen(name);
    const bool x509 = EndsWith(name, length, "der") || EndsWith(name, length, "cer");
    const bool wtls = EndsWith(name, length, "wtls");
    if (!x509 && !wtls) continue;  // not a certificate file: the others still count
    // Path and closing zero must fit the buffer that lookups use too: under a root of 17
    // characters a name may have up to 82. Longer names get no record.
    if (rootLength + length >= size_t(CL_PATH_BUFFER)) continue;
    char path[CL_PATH_BUFFER];
    std::snprintf(path, sizeof path, "%s%s", root, name);
    uint8_t* raw = nullptr;
    int32_t size = 0;
    if (!folder->ReadWhole(path, &raw, &size)) return 0;
    // Takes over the block at once, so that each continue below frees it.
    std::unique_ptr<uint8_t, BlockDeleter> bytes(raw);
    if (!raw || size < 1) continue;
    if (x509) {
      clTbsCertificate tbs;
      clDerReader reader;
      int32_t consumed = 0;
      if (fw_Failed(reader.ParseCertificate(raw, size, &tbs, &consumed))) continue;
      // Refers into tbs, so the record must be written before tbs is cleared.
      const clX509Name& name509 = filing == clFiling::kIssuer ? tbs.issuer : tbs.subject;
      // The file size becomes the record's capacity, which the builder raises to at least 512: a
      // file of 300 bytes still allows a record of 512.
      cl_WriteX509Record(tbs, name509, path, size, sink);
      tbs.Clear();
    } else {
      clWtlsCertData cert;
      if (!cert.Parse(raw, size)) continue;
      cl_WriteWtlsRecord(cert, filing == clFiling::kIssuer ? cert.issuer : cert.subject, path, size, sink);
    }
  }
  return 1;
}
