// The secure connection's certificate work: the chain and host-name check
// of the server's certificates, the report of each error (and the question
// to the user by VERIFYSERVER), and the details record raised when a
// handshake completes. Runs on the UI thread.
#include <cstring>

#include "crypto/clCertificate.h"
#include "crypto/clWtlsCertificate.h"
#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/ids/clClassIds.h"
#include "framework/ids/clResultCodes.h"
#include "framework/ids/spResultCodes.h"
#include "security/spConnection.h"
#include "security/spHostName.h"

namespace {

// Checks the certificates the engine holds, from the server's own at index 0 up to the last, and
// decides whether the handshake may go on. VerifyServer passes the errors it can report to
// ReportCertificateError, which raises a notice and, depending on m_verifyMode, opens a question
// whose answer arrives later through m_listener. The trusted-CA check writes its text to
// m_verification, and FillCertificateDetails copies that text into the details record and then
// empties it, so verification has to run first.
constexpr uint32_t kLow20 = 0xFFFFFu;

// These four errors can be reported and perhaps accepted; VerifyServer fails at once on others.
// The upper 12 bits are ignored, so 0x800D011C counts as 0xD011C.
bool IsCertificateError(fwResult r) {
  const uint32_t low = r & kLow20;
  return low == 0xD011Bu || low == 0xD011Cu || low == 0xD011Du || low == 0xD011Fu;
}

// The two certificate objects, used by the kind of each certificate.
struct spCertObjects {
  fwRef x509;
  fwRef wtls;
  // Both objects are made up front, whatever kinds the chain holds, so the methods below use
  // either one without a null test.
  bool Create() {
    return fw_CreateInstance(&x509, CL_CLSID_CERTIFICATE) && x509 &&
           fw_CreateInstance(&wtls, CL_CLSID_WTLS_CERTIFICATE) && wtls;
  }
  // Kind 1 is X.509 and kind 2 is WTLS. Another kind gives null here and FW_FAIL from the calls
  // below.
  IBase* Of(int32_t kind) const { return kind == 1 ? x509.Get() : kind == 2 ? wtls.Get() : nullptr; }
  fwResult Load(const spCertificateEntry& e) const {
    if (e.kind == 1) return x509.As<ICertificate>()->Load(e.data, e.length);
    if (e.kind == 2) return wtls.As<IWtlsCertificate>()->Load(e.data, e.length);
    return FW_FAIL;
  }
  fwResult VerifyTrusted(const spCertificateEntry& e, fwString* text) const {
    if (e.kind == 1) return x509.As<ICertificate>()->VerifyAgainstTrustedCaPath(e.data, e.length, text);
    if (e.kind == 2) return wtls.As<IWtlsCertificate>()->VerifyAgainstTrustedCaPath(e.data, e.length, text);
    return FW_FAIL;
  }
  fwResult VerifyWithIssuer(const spCertificateEntry& e, const spCertificateEntry& issuer) const {
    if (e.kind == 1)
      return x509.As<ICertificate>()->VerifyWithIssuer(e.data, e.length, issuer.data, issuer.length);
    if (e.kind == 2)
      return wtls.As<IWtlsCertificate>()->VerifyWithIssuer(e.data, e.length, issuer.data, issuer.length);
    return FW_FAIL;
  }
};

}  // namespace

// True means the handshake may go on, which includes the case where a question is still open. A
// missing engine, an empty chain or an unknown kind gives false without a notice.
bool spConnection::VerifyServer() {
  m_verification.Empty();
  const int32_t count = m_engine ? m_engine->CertificateCount() : 0;
  if (count <= 0) return false;
  spCertObjects objects;
  if (!objects.Create()) return false;
  const spCertificateEntry* first = m_engine->CertificateAt(0);
  if (!first || (first->kind != 1 && first->kind != 2)) return false;

  // Set once an error of the chain was reported: whether to go on.
  enum class Verdict { Holds, GoOn, Fail } verdict = Verdict::Holds;
  // A lone certificate has no issuer in the list, so it goes straight to the trusted-CA check.
  // Load comes first, so data that cannot be loaded fails without a notice.
  if (count == 1) {
    if (fw_Failed(objects.Load(*first))) return false;
    const fwResult r = objects.VerifyTrusted(*first, &m_verification);
    if (fw_Failed(r)) {
      if (!IsCertificateError(r)) return false;
      verdict = ReportCertificateError(first->kind, objects.Of(first->kind), r) ? Verdict::GoOn : Verdict::Fail;
    }
  } else {
    // Each certificate is checked with the next one as its issuer: with three entries, 0 by 1 and
    // 1 by 2, which leaves 2 for the trusted-CA check. The first reported error ends the loop.
    for (int32_t i = 0; i + 1 < count && verdict == Verdict::Holds; ++i) {
      const spCertificateEntry* e = m_engine->CertificateAt(i);
      const spCertificateEntry* issuer = m_engine->CertificateAt(i + 1);
      if (!e || !issuer || (e->kind != 1 && e->kind != 2)) return false;
      const fwResult r = objects.VerifyWithIssuer(*e, *issuer);
      if (fw_Failed(r)) {
        if (!IsCertificateError(r)) return false;
        verdict = ReportCertificateError(e->kind, objects.Of(e->kind), r) ? Verdict::GoOn : Verdict::Fail;
      }
    }
    if (verdict == Verdict::Holds) {
      const spCertificateEntry* top = m_engine->CertificateAt(count - 1);
      if (!top || (top->kind != 1 && top->kind != 2)) return false;
      const fwResult r = objects.VerifyTrusted(*top, &m_verification);
      if (fw_Failed(r)) {
        // The top of a longer chain can be reported for two codes only; 0xD011C and 0xD011D fail
        // here directly, unlike for a lone certificate.
        const uint32_t low = r & kLow20;
        if (low != 0xD011Fu && low != 0xD011Bu) return false;
        verdict = ReportCertificateError(top->kind, objects.Of(top->kind), r) ? Verdict::GoOn : Verdict::Fail;
      }
    }
  }
  if (verdict == Verdict::Fail) return false;
  // A trusted chain proves nothing about the host unless the server's own
  // certificate names it.
  if (first->kind == 1 && !sp_CertificateNamesHost(first->data, first->length, m_host)) {
    // The chain branch above works on raw bytes and never calls Load, so the server's certificate
    // is loaded before its object is handed to the report.
    objects.Load(*first);
    return ReportCertificateError(first->kind, objects.Of(first->kind), CL_E_HOST_MISMATCH);
  }
  return true;
}

// Returns whether to go on, not whether the user accepted: true can also mean that the question
// has just been opened. The notice goes out before the mode is looked at, so it is raised even
// when nothing is asked.
bool spConnection::ReportCertificateError(int32_t kind, IBase* certificate, uint32_t code) {
  OnNotice({SP_EVENT_CERTIFICATE, 0, code});
  bool ask = false;
  // Mode 1 asks only while the host has not been accepted, mode 2 asks regardless of that. In
  // other modes the notice is the whole report.
  if (m_verifyMode == 1) ask = !m_hostAccepted;
  else if (m_verifyMode == 2) ask = true;
  if (!ask) return true;
  // This connection asks already: the user answers for the whole chain.
  if (m_prompt) return true;
  // Another connection's question is open: this handshake cannot be asked
  // about, so it fails rather than going on unchecked.
  if (sp_Context().PromptOpen()) return false;
  spCertificatePrompt* prompt = sp_Context().Prompts().ShowPrompt(kind, certificate, &m_listener, code);
  // No question can be shown: nobody can accept the certificate.
  if (!prompt) return false;
  // m_prompt marks the question as this connection's, the context flag tells the other
  // connections. Both are set only once a prompt exists, because each keeps later reports from
  // opening another.
  m_prompt = prompt;
  sp_Context().SetPromptOpen(true);
  return true;
}

// ------------------------------------------------------------ details

namespace {

// The extra zeroed byte ends the text. The caller frees the copy; null means that memory ran out.
char* CopyText(const uint8_t* bytes, uint32_t n) {
  char* t = static_cast<char*>(fw_AllocZero(n + 1));
  if (t && n) std::memcpy(t, bytes, n);
  return t;
}

// Also takes a half-built record: ReadNames allocates it zeroed, so slots it has not reached are
// null. The next pointer is read before its node is freed.
void FreeNames(spCertificateNames* names) {
  if (!names) return;
  for (char* t : names->texts) fw_Free(t);
  for (spNameNode* head : names->lists) {
    while (head) {
      spNameNode* next = head->next;
      fw_Free(head->text);
      fw_Free(head);
      head = next;
    }
  }
  fw_Free(names);
}

// Frees what the description points to, not d itself, which lies inside the details record.
void FreeDescription(spCertificateDescription& d) {
  fw_Free(d.serial);
  fw_Free(d.validFrom);
  fw_Free(d.validTo);
  fw_Free(d.key);
  FreeNames(d.issuer);
  FreeNames(d.subject);
}

// A single attribute's bytes (null with length 0 when absent); false when
// a query fails.
bool ReadBytes(ICertificate* c, int32_t id, uint8_t** out, uintptr_t* length) {
  uint32_t size = 0;
  if (fw_Failed(c->GetAttributeSize(id, &size))) return false;
  *out = nullptr;
  *length = 0;
  if (size == 0) return true;
  // The block is zeroed and one byte longer than the attribute, which lets ReadText hand it out as
  // text: 5 bytes get a block of 6.
  uint8_t* b = static_cast<uint8_t*>(fw_AllocZero(size + 1));
  if (!b) return false;
  uint32_t got = 0;
  if (fw_Failed(c->GetAttribute(id, b, size + 1, &got))) {
    fw_Free(b);
    return false;
  }
  *out = b;
  *length = got;
  return true;
}

// An absent attribute leaves a null text and still counts as success.
bool ReadText(ICertificate* c, int32_t id, char** out) {
  uintptr_t n = 0;
  uint8_t* b = nullptr;
  if (!ReadBytes(c, id, &b, &n)) return false;
  *out = reinterpret_cast<char*>(b);
  return true;
}

// Attribute numbers run on from base: base to base + 5 are single texts, base + 6 and base + 7 are
// the two lists. Null on failure, with all that was read so far freed.
spCertificateNames* ReadNames(ICertificate* c, int32_t base) {
  auto* names = static_cast<spCertificateNames*>(fw_AllocZero(sizeof(spCertificateNames)));
  if (!names) return nullptr;
  for (int i = 0; i < 6; ++i) {
    if (!ReadText(c, base + i, &names->texts[i])) {
      FreeNames(names);
      return nullptr;
    }
  }
  for (int l = 0; l < 2; ++l) {
    uint32_t count = 0;
    if (fw_Failed(c->GetAttributeCount(base + 6 + l, &count))) {
      FreeNames(names);
      return nullptr;
    }
    // Points at the link to fill next, so the nodes keep the attribute order without walking the
    // list.
    spNameNode** tail = &names->lists[l];
    for (uint32_t k = 0; k < count; ++k) {
      uint32_t size = 0;
      auto* node = static_cast<spNameNode*>(fw_AllocZero(sizeof(spNameNode)));
      if (!node) {
        FreeNames(names);
        return nullptr;
      }
      *tail = node;
      // The node is already linked before its text is read, so FreeNames reaches it when a later
      // call fails.
      tail = &node->next;
      if (fw_Failed(c->GetAttributeItemSize(base + 6 + l, int32_t(k), &size))) {
        FreeNames(names);
        return nullptr;
      }
      node->text = static_cast<char*>(fw_AllocZero(size + 1));
      uint32_t got = 0;
      if (!node->text || fw_Failed(c->GetAttributeItem(base + 6 + l, int32_t(k),
                                                       reinterpret_cast<uint8_t*>(node->text), size + 1, &got))) {
        FreeNames(names);
        return nullptr;
      }
    }
  }
  return names;
}

// Needs d zeroed: on failure the fields not reached stay untouched, and the caller frees the rest
// with FreeDescription.
bool Describe(ICertificate* c, const spCertificateEntry& e, spCertificateDescription* d) {
  if (fw_Failed(c->Load(e.data, e.length))) return false;
  int32_t version = 0, algorithm = 0;
  if (fw_Failed(c->GetVersion(nullptr, &version))) return false;
  d->version = uintptr_t(version);
  if (!ReadBytes(c, CL_CERT_SERIAL, &d->serial, &d->serialLength)) return false;
  if (fw_Failed(c->GetSignatureAlgorithm(&algorithm))) return false;
  d->signatureAlgorithm = uintptr_t(algorithm);
  if (!ReadText(c, CL_CERT_NOT_BEFORE, &d->validFrom) || !ReadText(c, CL_CERT_NOT_AFTER, &d->validTo)) return false;
  if (!(d->issuer = ReadNames(c, CL_CERT_ISSUER_C))) return false;
  if (!(d->subject = ReadNames(c, CL_CERT_SUBJECT_C))) return false;
  return ReadBytes(c, CL_CERT_RSA_MODULUS, &d->key, &d->keyLength);
}

}  // namespace

void spConnection::FillCertificateDetails() {
  const int32_t count = m_engine ? m_engine->CertificateCount() : 0;
  const spCertificateEntry* first = count > 0 ? m_engine->CertificateAt(0) : nullptr;
  // With one certificate this is the same entry as first, and the record describes it twice, each
  // time in memory of its own.
  const spCertificateEntry* last = count > 0 ? m_engine->CertificateAt(count - 1) : nullptr;
  // Only X.509 chains are described.
  if (!first || !last || first->kind != 1 || last->kind != 1) {
    m_verification.Empty();
    return;
  }
  fwRef one, two;
  if (!fw_CreateInstance(&one, CL_CLSID_CERTIFICATE) || !fw_CreateInstance(&two, CL_CLSID_CERTIFICATE)) return;
  auto* record = static_cast<spCertificateDetails*>(fw_AllocZero(sizeof(spCertificateDetails)));
  if (!record) return;
  bool ok = Describe(one.As<ICertificate>(), *first, &record->server) &&
            Describe(two.As<ICertificate>(), *last, &record->top);
  // An empty text is no error: the record then goes out with a null verification.
  if (ok && !m_verification.IsEmpty()) {
    record->verification = CopyText(reinterpret_cast<const uint8_t*>(m_verification.GetString()),
                                    uint32_t(m_verification.GetLength()));
    ok = record->verification != nullptr;
  }
  // The record is freed right after this call, so a receiver must copy what it wants to keep.
  // Error notices carry 0 here and a code instead.
  if (ok) OnNotice({SP_EVENT_CERTIFICATE, reinterpret_cast<uintptr_t>(record), 0});
  FreeDescription(record->server);
  FreeDescription(record->top);
  fw_Free(record->verification);
  fw_Free(record);
  m_verification.Empty();
}
