// The description of one exchange and its authentication challenges (see
// nwRequestInfo.h). UI thread only.
#include "network/http/wire/nwRequestInfo.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"

// ---- nwFieldSet / nwMultipartInfo ---------------------------------------

void nwFieldSet::Clear(nwFieldSet* set) {
  if (!set) return;
  for (int i = kCount - 1; i >= 0; --i) set->fields[i].Empty();
  delete set;
}

void nwMultipartInfo::Free(nwMultipartInfo* info) {
  if (!info) return;
  fw_Free(info->boundary);
  fw_Free(info->start);
  fw_Free(info->startInfo);
  delete info;
}

// ---- nwAuthChallenge ----------------------------------------------------

void nwAuthChallenge::Clear() {
  proxy = 0;
  // The data pointer carries no type, so kind alone decides which type is deleted; kind therefore
  // keeps its value until the data is gone and is reset last.
  if (data) {
    if (kind == NW_AUTH_DIGEST)
      nwFieldSet::Clear(static_cast<nwFieldSet*>(data));
    else if (kind == NW_AUTH_BASIC || (kind >= NW_AUTH_NTLM && kind <= NW_AUTH_MSN))
      delete static_cast<nwAuthSchemeText*>(data);
    data = nullptr;
  }
  kind = NW_AUTH_NONE;
}

void nwAuthChallenge::FreeChain(nwAuthChallenge* first) {
  if (!first) return;
  // The first record is cleared but not deleted: it may be a member of another object, as in
  // nwRequestInfo, or be in the middle of its own destructor, which calls this function.
  first->Clear();
  // Iteratively, so that a long chain cannot exhaust the stack.
  nwAuthChallenge* next = first->next;
  first->next = nullptr;
  while (next) {
    nwAuthChallenge* after = next->next;
    // Cutting the link first matters because the destructor runs FreeChain on the record: with the
    // link in place it would also free the record held in after, and the loop would go on with a
    // dangling pointer.
    next->next = nullptr;
    delete next;  // its destructor clears it; its chain is already cut
    next = after;
  }
}

nwFieldSet* nwAuthChallenge::MakeDigestData() {
  // Clear also sets the proxy flag to 0, so a caller that needs the flag sets it after this call.
  // The link to the next record survives.
  Clear();
  auto* set = new (std::nothrow) nwFieldSet();
  if (!set) return nullptr;
  kind = NW_AUTH_DIGEST;
  data = set;
  return set;
}

nwAuthSchemeText* nwAuthChallenge::MakeTextData(uint32_t schemeKind) {
  Clear();
  // Kinds 0, 2, 3 and 4 get a text record; 1 (Digest) and 5 (none) are refused, and the record has
  // been cleared by then all the same.
  if (!(schemeKind == NW_AUTH_BASIC || (schemeKind >= NW_AUTH_NTLM && schemeKind <= NW_AUTH_MSN))) return nullptr;
  auto* text = new (std::nothrow) nwAuthSchemeText();
  if (!text) return nullptr;
  kind = schemeKind;
  data = text;
  return text;
}

nwAuthChallenge* nwAuthChallenge::AppendNew() {
  nwAuthChallenge* last = this;
  while (last->next) last = last->next;
  last->next = new (std::nothrow) nwAuthChallenge();
  return last->next;
}

// ---- nwRequestInfo ------------------------------------------------------

nwRequestInfo::nwRequestInfo() = default;

nwRequestInfo::~nwRequestInfo() {
  // Texts a user left behind without a Reset are freed too.
  FreeOwned();
  // The member's own destructor calls FreeChain once more afterwards and finds a cleared record
  // with no chain.
  nwAuthChallenge::FreeChain(&challenge);
}

bool nwRequestInfo::SetText(char** field, const char* text, int n) {
  // The old text is freed before the new one is copied, so text must not point into the field's
  // present value.
  FreeText(field);
  if (!text || !*text || n == 0) return true;
  // A count is an upper bound: n = 5 on a text whose zero byte comes after 2 characters gives
  // length 2 and a copy of 3 bytes.
  size_t length = n < 0 ? std::strlen(text) : strnlen(text, size_t(n));
  auto* copy = static_cast<char*>(fw_Alloc(length + 1));
  if (!copy) return false;
  std::memcpy(copy, text, length);
  copy[length] = 0;
  *field = copy;
  return true;
}

void nwRequestInfo::FreeText(char** field) {
  fw_Free(*field);
  *field = nullptr;
}

void nwRequestInfo::FreeOwned() {
  // Each pointer becomes null as soon as its target is freed, since the destructor runs this again
  // after a Reset.
  delete contentRange;
  contentRange = nullptr;
  FreeText(&etag);
  nwMultipartInfo::Free(multipart);
  multipart = nullptr;
  FreeText(&contentId);
  FreeText(&headerContentType);
  FreeText(&contentUri);
  FreeText(&initiatorUri);
  FreeText(&contentType);
  FreeText(&callbackNumber);
  FreeText(&rawHeaders);
  FreeText(&reportSpam);
  FreeText(&applicationId);
  FreeText(&dispositionType);
  FreeText(&dispositionParam);
}

void nwRequestInfo::Reset() {
  FreeOwned();
  // Persistence back to "not known"; bits 4-6 and 8-11 cleared; bit 7 and
  // the bits from 12 up kept.
  flags = (flags & (0x80u | 0xFFFFF000u)) | NW_INFO_PERSIST_UNKNOWN;
  keepAliveTimeoutMs = -1;
  keepAliveMax = -1;
  httpVersion = 0;
  eternity = 0;
  lastModified = 0;
  mediaCode = 0;
  contentLength = -1;
  date = 0;
  expiry = 0;
  statusCode = 0;
  protocol = 0;
  pushFlag = 0;
  refreshDelay = -1;
  transferEncoding = NW_TE_OTHER;
  location.Clear();
  contentLocation.Clear();
  charset = 0;
  etagWeak = 0;
  nwAuthChallenge::FreeChain(&challenge);
}
