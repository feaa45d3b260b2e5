// Host-name resolution, the failure list, the pool's address cache and the
// IDN conversion. Runs on the UI thread; no locks: lookups that answer later
// come back through the network component's event hook.
#include "network/http/transport/nwHostResolver.h"

#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/engine/fwICharset.h"
#include "framework/fwISystem.h"
#include "framework/fwMemory.h"
#include "framework/fwString.h"
#include "framework/fwValueOr.h"
#include "framework/fwWString.h"
#include "framework/fwWrappers.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "framework/port/fwSocket.h"
#include "middleware/services/mwNetwork.h"
#include "network/http/transport/nwConnectionPool.h"
#include "network/http/transport/nwLayerRegistry.h"
#include "network/http/url/nwPunycode.h"
#include "network/http/url/nwUrlText.h"

namespace {

// Automation test agent events.
constexpr uintptr_t kAgentLookupStarts = 0x8001;
constexpr uintptr_t kAgentHostResolved = 0x8010;

// The longest label of a host name, "xn--" included.
constexpr int32_t kMaxLabel = 63;
// AppendAceLabel appends this text by the length held in the next constant, so the two must change
// together.
constexpr char kAcePrefix[] = "xn--";
// Also sets how much punycode a label may hold: 63 - 4 = 59 characters.
constexpr int32_t kAcePrefixLength = 4;

// The copy lives on the engine heap and belongs to the caller, who releases it with fw_Free; null
// without memory. The terminating zero is counted in n and copied along.
char* CopyText(const char* text) {
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(fw_Alloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

void ReportToAgent(uintptr_t event) {
  if (ISystem* system = fw_GetSystem()) system->TestHandleEvent(0, event, 0);
}

// The clock's seconds, or its failure.
fwValueOr<uint32_t> Now() {
  uint32_t seconds = 0;
  const fwResult r = fw_GetCurrentTime(&seconds);
  if (!fw_Succeeded(r)) return fwValueOr<uint32_t>::Failure(r);
  return seconds;
}

// ---- IDN ------------------------------------------------------------------

bool HasHighByte(const char* text, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // Plain char may be signed, in which case a byte such as 0xC3 would compare as negative and
    // the test would miss it.
    if (static_cast<unsigned char>(text[i]) >= 0x80) return true;
  }
  return false;
}

// Strict UTF-8 (no overlong forms, no surrogates, at most U+10FFFF) into
// UTF-16 units; false when the bytes are not UTF-8.
bool DecodeUtf8(const char* text, size_t n, char16_t* out, int32_t room, int32_t* count) {
  // Each turn reads one lead byte, folds in its continuation bytes six bits at a time, then checks
  // the value. E2 82 AC gives 0x02, then 0x82, then 0x20AC, which passes the three-byte minimum of
  // 0x800 and is written as one unit. *count is set only on success, though out may already hold
  // some units when the function fails.
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  int32_t k = 0;
  size_t i = 0;
  while (i < n) {
    uint32_t c = s[i];
    int extra = 0;
    uint32_t min = 0;
    if (c < 0x80) {
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, c &= 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, c &= 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, c &= 0x07, min = 0x10000;
    } else {
      // A continuation byte where a lead byte belongs, or a lead of 0xF8 and above.
      return false;
    }
    // Must come before the loop below, which reads up to s[i + extra].
    if (extra > 0 && i + size_t(extra) >= n) return false;  // cut short
    for (int j = 1; j <= extra; ++j) {
      const uint32_t b = s[i + size_t(j)];
      if ((b & 0xC0) != 0x80) return false;
      c = (c << 6) | (b & 0x3F);
    }
    // Refuses overlong forms: C1 81 would decode to 0x41, below the 0x80 that a two-byte form must
    // reach.
    if (extra > 0 && c < min) return false;
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += size_t(extra) + 1;
    if (c >= 0x10000) {
      if (room - k < 2) return false;
      // The 20 bits left after the subtraction are split into two halves of ten. U+1F600 becomes
      // 0xF600, whose upper half 0x3D gives 0xD83D and whose lower half 0x200 gives 0xDE00.
      c -= 0x10000;
      out[k++] = char16_t(0xD800 + (c >> 10));
      out[k++] = char16_t(0xDC00 + (c & 0x3FF));
    } else {
      if (room - k < 1) return false;
      out[k++] = char16_t(c);
    }
  }
  *count = k;
  return true;
}

// The label's bytes as UTF-16: UTF-8 when they are valid UTF-8, else
// KS_C_5601 through the charset converter. False when neither reads them or
// the label is too long to fit a host name anyway.
bool DecodeLabel(const char* label, size_t n, char16_t* out, int32_t room, int32_t* count) {
  // UTF-8 goes first because its strict form rejects most text of other charsets, while a
  // double-byte charset could misread valid UTF-8 as other characters.
  if (DecodeUtf8(label, n, out, room, count)) return true;
  fwString bytes;
  // The label is a slice of the whole name with no zero after it, and the converter is handed a
  // terminated string.
  if (!bytes.Assign(label, int(n))) return false;
  fwWString text;
  if (!text.Decode(CHARSET_KS_C_5601, bytes.GetString())) return false;
  const int32_t length = text.GetLength();
  // The converter sizes its own result, so the length is checked here before it is copied into the
  // caller's fixed array.
  if (length <= 0 || length > room) return false;
  std::memcpy(out, text.GetBuffer(), size_t(length) * sizeof(char16_t));
  *count = length;
  return true;
}

// Appends "xn--" and the punycode form of one label; false when the label
// cannot be read or its form does not fit in a label.
bool AppendAceLabel(const char* label, size_t n, fwString& result) {
  char16_t units[kMaxLabel * 4];
  int32_t count = 0;
  if (!DecodeLabel(label, n, units, int32_t(sizeof units / sizeof units[0]), &count)) return false;
  // Sized so that the prefix and the encoded text together stay within 63 characters; a longer
  // form makes the encoder fail instead of being cut. The label "bücher" encodes to "bcher-kva", 9
  // characters, and the result grows by 13.
  char encoded[kMaxLabel - kAcePrefixLength];
  // In: the room in the array. Out: the characters written, which are not zero-terminated, hence
  // the explicit length in the append.
  int32_t length = int32_t(sizeof encoded);
  if (nw_PunycodeEncode(count, units, &length, encoded) != NW_PUNY_OK) return false;
  return result.Append(kAcePrefix, kAcePrefixLength) && result.Append(encoded, length);
}

// ---- lookups --------------------------------------------------------------

void Fill(nwHostAddress* out, uint32_t address) {
  out->address = address;
  out->length = 4;
}

}  // namespace

// ------------------------------------------------------------- failure list

nwHostFailureList::nwHostFailureList(nwHostFailureList** home) : fwNamedObject("network"), m_home(home) {}

nwHostFailureList::~nwHostFailureList() {
  // Each entry owns two heap blocks, the host text and the record itself.
  while (nwHostFailure* e = m_entries.RemoveAt(0)) {
    fw_Free(e->host);
    fw_Free(e);
  }
  fw_LeaveHome(m_home, this);
}

nwHostFailure* nwHostFailureList::Find(const char* host) {
  if (!host) return nullptr;
  for (nwHostFailure* e : m_entries) {
    if (std::strcmp(e->host, host) == 0) return e;
  }
  return nullptr;
}

bool nwHostFailureList::RecordFailure(const char* host) {
  if (!host || !host[0]) return false;
  const fwValueOr<uint32_t> clock = Now();
  // Without a time IsRefused could not judge the entry, so the failure is not recorded at all.
  if (!clock) return false;
  const uint32_t now = clock.Value();
  if (nwHostFailure* e = Find(host)) {
    ++e->count;
    e->lastFailure = now;
    return true;
  }
  auto* e = static_cast<nwHostFailure*>(fw_Alloc(sizeof(nwHostFailure)));
  char* copy = CopyText(host);
  // The record is linked while still unfilled; nothing walks the list before the assignment below.
  // If any of the three steps fails, both blocks are given back and the list is as before.
  if (!e || !copy || !m_entries.AddTail(e)) {
    fw_Free(e);
    fw_Free(copy);
    return false;
  }
  *e = nwHostFailure{copy, 0, now};
  return true;
}

bool nwHostFailureList::Remove(const char* host) {
  nwHostFailure* e = Find(host);
  if (!e) return false;
  m_entries.Remove(e);
  fw_Free(e->host);
  fw_Free(e);
  return true;
}

bool nwHostFailureList::IsRefused(const nwHostFailure& entry, uint32_t now) {
  // A clock that went back counts as no time passed.
  const uint32_t elapsed = now >= entry.lastFailure ? now - entry.lastFailure : 0;
  // With a count of 2 the name is refused at 9 elapsed seconds and looked up again at 10; with a
  // count of 3 it is refused through second 59.
  const uint32_t wait = entry.count >= kBarredCount ? kBarredSeconds : kRetrySeconds;
  return elapsed < wait;
}

// ------------------------------------------------------------ address cache

int nw_GetCachedHostAddress(nwConnectionPool* pool, const char* host, nwHostAddress* out) {
  nwPoolHost* entry = pool ? pool->FindHost(host, 0) : nullptr;
  // addressState doubles as the address length, and 0 marks a host record that holds no address.
  if (!entry || entry->addressState == 0) return 0;
  if (out) {
    out->address = entry->address;
    out->length = entry->addressState;
  }
  return 1;
}

void nw_StoreHostAddress(nwConnectionPool* pool, const char* host, uint32_t address, uint8_t length) {
  if (address == 0) return;
  nwPoolHost* entry = pool ? pool->FindHost(host, 1) : nullptr;
  // The first stored address stays until nw_ForgetHostAddress resets the state; later answers do
  // not replace it.
  if (!entry || entry->addressState != 0) return;
  entry->address = address;
  entry->addressState = length;
}

void nw_ForgetHostAddress(nwConnectionPool* pool, const char* host) {
  if (!host || !host[0]) return;
  // Seeded with the host because the conversion leaves the string alone when the name has no high
  // bytes. Pool and service are then asked under the same converted name that nw_ResolveHost uses.
  fwString name(host);
  if (!nw_ToAsciiHost(host, &name)) return;
  if (pool) {
    if (nwPoolHost* entry = pool->FindHost(name.GetString(), 0)) {
      entry->address = 0;
      entry->addressState = 0;
    }
  }
  if (mwNetwork* service = mwNetwork::PeekInstance()) service->ForgetAddress(name.GetString());
}

// ---------------------------------------------------------------------- IDN

bool nw_ToAsciiHost(const char* host, fwString* out) {
  if (!host || !out) return false;
  const size_t length = std::strlen(host);
  auto* decoded = static_cast<char*>(fw_Alloc(length * 3 + 1));
  if (!decoded) return false;
  const int32_t n = nw_UnescapeUrlLength(host, decoded);
  // A decoded zero byte ends the name.
  const size_t used = std::strlen(decoded) < size_t(n) ? std::strlen(decoded) : size_t(n);
  if (!HasHighByte(decoded, used)) {
    fw_Free(decoded);
    return true;
  }
  fwString result;
  bool ok = true;
  size_t start = 0;
  // Runs label by label, with start == used allowed so that an empty label after a final dot still
  // gets its turn. For UTF-8 "bücher.de" used is 10: the first pass ends at the dot at 7 and
  // appends "xn--bcher-kva" and ".", the second appends "de", and start becomes 11.
  while (ok && start <= used) {
    size_t end = start;
    while (end < used && decoded[end] != '.') ++end;
    const char* label = decoded + start;
    const size_t labelLength = end - start;
    if (HasHighByte(label, labelLength)) {
      ok = AppendAceLabel(label, labelLength, result);
    } else {
      ok = labelLength == 0 || result.Append(label, int(labelLength));
    }
    if (ok && end < used) ok = result.Append(".", 1);
    start = end + 1;
  }
  fw_Free(decoded);
  if (!ok) return false;
  *out = result;
  return true;
}

// ------------------------------------------------------------------ lookups

fwResult nw_ResolveHost(const nwResolverTables& tables, const char* host, nwHostAddress* out, nwHostLookup** pending,
                        uintptr_t asynchronous) {
  if (!host || !host[0] || !out) return FW_FAIL;
  if (pending) *pending = nullptr;
  fwString converted(host);
  if (!nw_ToAsciiHost(host, &converted)) return NW_FAIL;
  const char* name = converted.GetString();

  if (nw_GetCachedHostAddress(tables.pool, name, out)) return FW_OK;

  ISystem* system = fw_GetSystem();
  uint32_t address = 0;
  // Comes before the failure list, so an address text is answered without being refused or sent to
  // the network service.
  if (system && fw_Succeeded(system->InetAddr(name, &address))) {
    nw_StoreHostAddress(tables.pool, name, address, 4);
    Fill(out, address);
    return FW_OK;
  }

  nwHostFailureList* failures = tables.failures;
  if (nwHostFailure* e = failures ? failures->Find(name) : nullptr) {
    const fwValueOr<uint32_t> now = Now();
    // When the clock fails the waiting time cannot be judged, and the listed name stays refused.
    if (!now || nwHostFailureList::IsRefused(*e, now.Value())) return NW_FAIL;
  }

  ReportToAgent(kAgentLookupStarts);
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_NETWORK) || !holder) return FW_FAIL;
  auto* service = holder.As<INetwork>();
  address = 0;
  const fwResult r = service->ResolveHost(tables.answers, name, &address, nullptr, asynchronous ? 1 : 0);
  // Tested before success and failure, because a pending code counts as a failed result and would
  // otherwise put the name on the failure list.
  if (fw_IsWouldBlock(r)) {
    if (pending) {
      // The record needs its own copy of the name, since the converted string ends with this call.
      // Its address is 0 until the answer comes, and its state of 1 makes nw_FinishHostLookup
      // store that address in the pool. Without memory the pending code is still returned, with
      // *pending left null.
      auto* lookup = static_cast<nwHostLookup*>(fw_Alloc(sizeof(nwHostLookup)));
      char* copy = CopyText(name);
      if (lookup && copy) {
        *lookup = nwHostLookup{copy, 0, 1};
        *pending = lookup;
      } else {
        fw_Free(lookup);
        fw_Free(copy);
      }
    }
    return r;
  }
  if (fw_Succeeded(r)) {
    ReportToAgent(kAgentHostResolved);
    Fill(out, address);
    // Clears the count too, so a later failure starts again at 0 with the short wait.
    if (failures) failures->Remove(name);
    return FW_OK;
  }
  if (failures) failures->RecordFailure(name);
  return r;
}

// An address of 0 means the lookup brought no result: nothing is stored and no layer is told, but
// the host text is still freed.
void nw_FinishHostLookup(nwConnectionPool* pool, nwHostLookup* record) {
  if (!record) return;
  if (record->host && record->address != 0) {
    if (record->state != 0) nw_StoreHostAddress(pool, record->host, record->address, 4);
    // Handed on as a delivered answer (state 4), whatever the record's own
    // storing byte says.
    nwHostLookup delivered = {record->host, record->address, 4};
    if (nwLayerRegistry* registry = nwLayerRegistry::Current()) registry->OnHostResolved(&delivered);
  }
  // Only after the registry call, because the delivered record borrows this text.
  fw_Free(record->host);
  record->host = nullptr;
}
