// Host-name matching of server certificates (see spHostName.h).
#include "security/spHostName.h"

#include <arpa/inet.h>

#include <cstring>

#include "crypto/clDer.h"
#include "framework/fwResult.h"
#include "network/http/url/nwPublicSuffix.h"

namespace {

// Parses a DER certificate and answers whether it names the host of a connection.
// sp_CertificateNamesHost gives the extension reader a set that routes the subjectAltName to a
// spSubjectAltName, which tests the entries while they are parsed and keeps flags and counts. The
// answer is picked from those flags afterwards, with the common name as the fallback.
// sp_HostAddress tells addresses from names on both paths, so an address host can match neither a
// dNSName nor a common name.
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool SameFolded(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

// The dNSName entries of a subjectAltName value (GeneralNames), and its
// iPAddress entries when the host is an address.
class spSubjectAltName final : public clExtension {
 public:
  explicit spSubjectAltName(const char* host) : m_host(host) { m_ipLength = sp_HostAddress(host, m_ip); }
  bool MatchesOid(const uint8_t* oid, int32_t length) const override {
    // The OID's content octets: the first packs two arcs as 2 * 40 + 5 = 0x55, then 29 is 0x1D and
    // 17 is 0x11.
    static const uint8_t kOid[] = {0x55, 0x1D, 0x11};  // 2.5.29.17
    return length == int32_t(sizeof kOid) && std::memcmp(oid, kOid, sizeof kOid) == 0;
  }
  void ParseValue(const uint8_t* value, int32_t length) override {
    m_seen = true;
    clDerIdentifier id;
    int32_t used = 0, lengthUsed = 0;
    uint32_t n = 0;
    // 0x30 is a constructed SEQUENCE, the wrapper of GeneralNames; another identifier marks the
    // whole value broken.
    if (fw_Failed(clDerReader::ReadIdentifier(value, length, &used, &id)) || id.octet != 0x30) return Broken();
    if (fw_Failed(clDerReader::ReadLength(value + used, length - used, &lengthUsed, &n))) return Broken();
    int32_t pos = used + lengthUsed;
    const int32_t end = pos + int32_t(n);
    if (n > uint32_t(length) || end > length) return Broken();
    // The walk goes on after a match, so a malformed entry later in the list still sets m_broken
    // and cancels it.
    while (pos < end) {
      if (fw_Failed(clDerReader::ReadIdentifier(value + pos, end - pos, &used, &id))) return Broken();
      if (fw_Failed(clDerReader::ReadLength(value + pos + used, end - pos - used, &lengthUsed, &n))) return Broken();
      const int32_t start = pos + used + lengthUsed;
      if (n > uint32_t(end - start)) return Broken();
      if (id.octet == 0x82) {  // [2] dNSName, IA5String
        ++m_names;
        if (sp_HostMatchesPattern(reinterpret_cast<const char*>(value + start), int32_t(n), m_host)) m_match = true;
      } else if (id.octet == 0x87) {  // [7] iPAddress, 4 or 16 bytes
        ++m_addresses;
        // m_ipLength is 0 for a host name, so address entries are counted but cannot match one.
        // The length must agree too: a 4-byte entry never equals an IPv6 host.
        if (m_ipLength > 0 && int32_t(n) == m_ipLength && std::memcmp(value + start, m_ip, n) == 0) m_match = true;
      }
      // Entries of other kinds are stepped over by their length and leave both counts alone.
      pos = start + int32_t(n);
    }
  }
  bool Seen() const { return m_seen; }
  int Names() const { return m_names; }
  int Addresses() const { return m_addresses; }
  bool Match() const { return m_match && !m_broken; }
  bool BrokenValue() const { return m_broken; }

 private:
  void Broken() { m_broken = true; }
  const char* m_host;
  bool m_seen = false;
  bool m_broken = false;
  bool m_match = false;
  int m_names = 0;
  int m_addresses = 0;
  uint8_t m_ip[16] = {};
  int32_t m_ipLength = 0;
};

class spNameExtensions final : public clExtensionSet {
 public:
  explicit spNameExtensions(spSubjectAltName* san) : m_san(san) {}
  clExtension* FindByOid(const uint8_t* oid, int32_t length) override {
    if (m_san->MatchesOid(oid, length)) return m_san;
    return clExtensionSet::FindByOid(oid, length);
  }

 private:
  // Borrowed: the object lives on the stack of sp_CertificateNamesHost, which reads its flags
  // after the set is gone.
  spSubjectAltName* m_san;
};

}  // namespace

int32_t sp_HostAddress(const char* host, uint8_t* address) {
  if (!host || !*host) return 0;
  char text[64];
  size_t n = std::strlen(host);
  if (host[0] == '[') {
    // Brackets must come as a pair with something between them: "[::1]" has n = 5 and leaves the 3
    // characters "::1".
    if (n < 3 || host[n - 1] != ']') return 0;
    ++host;
    n -= 2;
  }
  if (n >= sizeof text) return 0;
  std::memcpy(text, host, n);
  text[n] = 0;
  if (inet_pton(AF_INET, text, address) == 1) return 4;
  if (inet_pton(AF_INET6, text, address) == 1) return 16;
  return 0;
}

bool sp_HostMatchesPattern(const char* pattern, int32_t patternLength, const char* host) {
  if (!pattern || !host || patternLength <= 0) return false;
  const size_t p = size_t(patternLength);
  const size_t h = std::strlen(host);
  // The pattern is counted, not terminated, so a zero byte inside it is refused before parts of it
  // are handled as C strings.
  if (h == 0 || std::memchr(pattern, 0, p)) return false;
  // An address is matched against the certificate's addresses only.
  uint8_t address[16];
  if (sp_HostAddress(host, address) > 0) return false;
  if (pattern[0] == '*') {
    // "*" is a whole left-most label standing for one non-empty label, and
    // at least two labels follow it ("*.com" names no host) that are no
    // public suffix ("*.co.uk", "*.github.io" would name every site under
    // it).
    if (p < 3 || pattern[1] != '.' || std::memchr(pattern + 1, '*', p - 1)) return false;
    if (!std::memchr(pattern + 2, '.', p - 2) || pattern[p - 1] == '.') return false;
    // nw_IsPublicSuffix gets a terminated string, so what follows "*." is copied out first:
    // "*.co.uk" is looked up as "co.uk".
    char suffix[256];
    if (p - 2 >= sizeof suffix) return false;
    std::memcpy(suffix, pattern + 2, p - 2);
    suffix[p - 2] = 0;
    if (nw_IsPublicSuffix(suffix)) return false;
    const char* dot = std::strchr(host, '.');
    if (!dot || dot == host) return false;
    const size_t rest = h - size_t(dot - host);
    return rest == p - 1 && SameFolded(pattern + 1, dot, rest);
  }
  if (std::memchr(pattern, '*', p)) return false;
  return h == p && SameFolded(pattern, host, h);
}

bool sp_CertificateNamesHost(const uint8_t* der, int32_t length, const char* host) {
  if (!der || length <= 0 || !host || !host[0]) return false;
  clDerReader reader;
  clTbsCertificate tbs;
  int32_t position = 0;
  if (fw_Failed(reader.ParseCertificate(der, length, &tbs, &position))) {
    tbs.Clear();
    return false;
  }
  spSubjectAltName san(host);
  // The version field counts from 0, so 0 is X.509 v1, which has no extensions to read; san then
  // stays unseen.
  if (tbs.version.version > 0) {
    spNameExtensions set(&san);
    int32_t used = 0;
    if (fw_Failed(reader.ReadExtensions(der + position, length - position, &set, &used))) {
      tbs.Clear();
      return false;
    }
  }
  bool match = false;
  uint8_t address[16];
  if (sp_HostAddress(host, address) > 0) {
    // An address host: the subjectAltName's iPAddress entries, never the
    // common name.
    match = san.Seen() && san.Match();
  } else if (san.Seen() && (san.Names() > 0 || san.BrokenValue())) {
    // Once there is a dNSName or a broken value the common name is not consulted, even when
    // nothing matched. A value with other kinds of entries only falls through to it.
    match = san.Match();
  } else if (tbs.subject.commonName.IsSet()) {
    match = sp_HostMatchesPattern(tbs.subject.commonName.Text(), tbs.subject.commonName.length, host);
  }
  tbs.Clear();
  return match;
}
