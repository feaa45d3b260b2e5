// The proxy settings singleton and the proxy entry object; they plug the
// proxy slots of ICache, the class 0x300A of the component's factory and the
// sessions' view of the global proxies. Runs on the UI thread; no locks.
#include "network/auth/nwProxySettings.h"

#include <cstring>
#include <new>

#include "framework/fwText.h"
#include "framework/fwMemory.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/nwClassIds.h"
#include "network/auth/nwProxySettingsSource.h"
#include "framework/engine/nwICache.h"

namespace {


// Copies a text with its terminator only into a buffer larger than it;
// a smaller buffer is emptied.
void CopyOut(const fwString& text, char* buffer, int32_t size) {
  if (!buffer || size <= 0) return;
  // The length leaves out the terminator, so a text of 5 needs a size of at least 6; with 5 the
  // buffer is emptied, not filled with a cut text.
  if (text.GetLength() < size) {
    std::memcpy(buffer, text.GetString(), size_t(text.GetLength()) + 1);
  } else {
    buffer[0] = 0;
  }
}

}  // namespace

// ------------------------------------------------------------------- entry

nwProxyEntry::nwProxyEntry(const char* host, uint16_t port) {
  // A null or empty host leaves the entry without a host, and the port given is not taken either.
  if (host && host[0]) {
    m_host = fw_StrCopy(host);
    m_port = port;
  }
}

nwProxyEntry::~nwProxyEntry() { fw_Free(m_host); }

// Both ids lead to the same object, handed out as its IBase part. No reference is added here, and
// AsEntry accordingly releases none.
fwResult nwProxyEntry::QueryInterface(fwClassId localId, void** out) {
  if (!out) return NW_FAIL;
  if (localId == CLSID_NW_PROXY_ENTRY || localId == IID_NW_PROXY_ENTRY) {
    *out = static_cast<IBase*>(this);
    return NW_OK;
  }
  *out = nullptr;
  return NW_FAIL;
}

// Null and empty differ: null removes host and port and succeeds, while an empty text is refused
// and leaves the entry as it was.
fwResult nwProxyEntry::SetHost(const char* host, uint16_t port) {
  if (!host) {
    fw_Free(m_host);
    m_host = nullptr;
    m_port = 0;
    return NW_OK;
  }
  if (!host[0]) return NW_FAIL;
  // The copy is made before the old text is freed. A failed allocation so keeps the old host, and
  // passing the entry's own host is harmless.
  char* copy = fw_StrCopy(host);
  if (!copy) return NW_FAIL;
  fw_Free(m_host);
  m_host = copy;
  m_port = port;
  return NW_OK;
}

// Answers the host's length in *size, even when the buffer is null, so a caller can ask for the
// length first. An entry without a host succeeds with length 0. The port is given whenever size is
// not null, also when the buffer proves too small.
fwResult nwProxyEntry::GetHost(char* buffer, int32_t* size, uint16_t* port) {
  if (!size) {
    if (buffer) buffer[0] = 0;
    return NW_FAIL;
  }
  if (port) *port = m_port;
  if (!m_host) {
    *size = 0;
    if (buffer) buffer[0] = 0;
    return NW_OK;
  }
  // Read before *size is overwritten. The capacity counts the terminator and the answer does not:
  // a host of 5 characters in a buffer of 5 gives NW_E_BUFFER_TOO_SMALL and 5, so the retry needs
  // 6.
  const int32_t capacity = *size;
  const int32_t length = int32_t(std::strlen(m_host));
  *size = length;
  if (!buffer) return NW_OK;
  if (capacity > length) {
    std::memcpy(buffer, m_host, size_t(length) + 1);
    return NW_OK;
  }
  buffer[0] = 0;
  return NW_E_BUFFER_TOO_SMALL;
}

fwResult nwProxyEntry::SetEnabled(uint8_t enabled) {
  m_enabled = enabled;
  return NW_OK;
}

fwResult nwProxyEntry::GetEnabled(uint8_t* out) {
  if (!out) return NW_FAIL;
  *out = m_enabled;
  return NW_OK;
}

fwResult nwProxyEntry::SetSecondFlag(uint8_t flag) {
  m_secondFlag = flag;
  return NW_OK;
}

fwResult nwProxyEntry::GetSecondFlag(uint8_t* out) {
  if (!out) return NW_FAIL;
  *out = m_secondFlag;
  return NW_OK;
}

// Both texts must be given, though either may be empty.
fwResult nwProxyEntry::SetCredentials(int32_t type, const char* user, const char* password) {
  if (!user || !password) return NW_FAIL;
  fwString u;
  fwString p;
  // The copies that can fail are checked on temporaries, so running out of memory here leaves
  // type, user and password as they were.
  if (!u.Assign(user) || !p.Assign(password)) return NW_FAIL;
  m_authType = type;
  m_user = u;
  m_password = p;
  return NW_OK;
}

fwResult nwProxyEntry::SetOption(int32_t option) {
  m_option = option;
  return NW_OK;
}

// The type is answered even when a text did not fit and its buffer was emptied. A null buffer is
// skipped, so a caller can ask for the type alone.
int32_t nwProxyEntry::GetCredentials(char* user, int32_t userSize, char* password, int32_t passwordSize) const {
  CopyOut(m_user, user, userSize);
  CopyOut(m_password, password, passwordSize);
  return m_authType;
}

// Copies all it can and answers whether every text arrived. After false the entry is a mixture:
// flags, option, port and type are the source's, and a text that found no memory is empty or null.
bool nwProxyEntry::Assign(const nwProxyEntry& source) {
  if (&source == this) return true;
  m_enabled = source.m_enabled;
  m_secondFlag = source.m_secondFlag;
  m_option = source.m_option;
  bool whole = true;
  char* host = nullptr;
  // A source without a host is no failure; it leaves this entry without one too.
  if (source.m_host) {
    host = fw_StrCopy(source.m_host);
    whole = host != nullptr;
  }
  fw_Free(m_host);
  m_host = host;
  m_port = source.m_port;
  m_authType = source.m_authType;
  // User and password are copied whole, whatever their length.
  if (!m_user.Assign(source.m_user.GetString(), source.m_user.GetLength())) {
    m_user.Empty();
    whole = false;
  }
  if (!m_password.Assign(source.m_password.GetString(), source.m_password.GetLength())) {
    m_password.Empty();
    whole = false;
  }
  return whole;
}

// ---------------------------------------------------------------- settings

nwProxySettings::nwProxySettings(nwProxySettings** home) : fwNamedObject("network"), m_home(home) {}

nwProxySettings::~nwProxySettings() {
  fw_LeaveHome(m_home, this);
}

// An unknown kind gives null, which Entry and the usability tests below turn into a null entry or
// a 0.
const nwProxyGroup* nwProxySettings::Group(int32_t kind) const {
  if (kind == NW_PROXY_HTTP) return &m_http;
  if (kind == NW_PROXY_WAP) return &m_wap;
  return nullptr;
}

nwProxyGroup* nwProxySettings::Group(int32_t kind) {
  // Reuses the const lookup, so the kinds are listed once. Casting const away is sound because
  // this object is not const here.
  return const_cast<nwProxyGroup*>(static_cast<const nwProxySettings*>(this)->Group(kind));
}

nwProxyEntry* nwProxySettings::Entry(int32_t kind, int32_t which) {
  nwProxyGroup* g = Group(kind);
  if (!g) return nullptr;
  // Zero means the first entry, and any other value the second.
  return which == 0 ? &g->first : &g->second;
}

int32_t nwProxySettings::Selection(int32_t kind) const {
  if (kind == NW_PROXY_HTTP) return m_httpSelection;
  if (kind == NW_PROXY_WAP) return m_wapSelection;
  // An unknown kind answers 0, a selection under which neither entry counts as usable.
  return 0;
}

void nwProxySettings::SetSelection(int32_t kind, int32_t value) {
  if (kind == NW_PROXY_HTTP) m_httpSelection = value;
  if (kind == NW_PROXY_WAP) m_wapSelection = value;
}

// The first entry needs a host and a selection of 1 or 2, the second a host and 3 or 4. With both
// hosts set and selection 3, this answers 0 and IsAltProxyUsable 1.
int nwProxySettings::IsProxyUsable(int32_t kind) const {
  const nwProxyGroup* g = Group(kind);
  const int32_t s = Selection(kind);
  return g && g->first.HasHost() && (s == 1 || s == 2) ? 1 : 0;
}

int nwProxySettings::IsAltProxyUsable(int32_t kind) const {
  const nwProxyGroup* g = Group(kind);
  const int32_t s = Selection(kind);
  return g && g->second.HasHost() && (s == 3 || s == 4) ? 1 : 0;
}

// Asks only whether a second host is stored; the selection plays no part, unlike in
// IsAltProxyUsable.
int nwProxySettings::HasAltProxy(int32_t kind) const {
  const nwProxyGroup* g = Group(kind);
  return g && g->second.HasHost() ? 1 : 0;
}

// Looks at the HTTP kind alone, so a WAP proxy that is set and selected does not make this 1.
int nwProxySettings::IsProxyEnabled() const {
  return (m_http.first.HasHost() && IsProxyUsable(NW_PROXY_HTTP)) ||
                 (m_http.second.HasHost() && IsAltProxyUsable(NW_PROXY_HTTP))
             ? 1
             : 0;
}

// ------------------------------------------------ what the component reaches

namespace {

// Turns a foreign object into an entry, or null when it does not answer the entry's class id. This
// check is what makes the downcast valid.
nwProxyEntry* AsEntry(IBase* object) {
  void* itf = nullptr;
  if (!object || !fw_Succeeded(object->QueryInterface(CLSID_NW_PROXY_ENTRY, &itf)) || !itf) return nullptr;
  // The pointer was stored as an IBase, so it must be read back as one before the step down to the
  // entry.
  return static_cast<nwProxyEntry*>(static_cast<IBase*>(itf));
}

void Select(nwProxySettings* s, int32_t kind) {
  // The group is used without a null test: callers come here only after Entry succeeded, which
  // proves the kind is known.
  s->Group(kind)->set = 1;
  s->SetSelection(kind, 1);
}

}  // namespace

// True means the slot exists, not that it has a host. The text is not copied here, so it should be
// used before the entry changes.
bool nw_ProxyHost(nwProxySettings* s, int32_t kind, int32_t which, const char** host, uint16_t* port) {
  nwProxyEntry* e = s ? s->Entry(kind, which) : nullptr;
  if (!e) return false;
  if (host) *host = e->Host();
  if (port) *port = e->Port();
  return true;
}

fwResult nw_SetProxyHost(nwProxySettings* s, int32_t kind, int32_t which, const char* host, uint16_t port,
                         int32_t select) {
  nwProxyEntry* e = s ? s->Entry(kind, which) : nullptr;
  if (!e) return NW_FAIL;
  // An empty host is refused by the entry, which then keeps what it had;
  // the slot still answers NW_OK.
  e->SetHost(host, port);
  // Done whatever SetHost answered.
  if (select) Select(s, kind);
  return NW_OK;
}

// A nonzero toEntry copies the object into the settings, zero copies the settings into the object.
// The selection changes only in the first direction.
fwResult nw_AssignProxyEntry(nwProxySettings* s, int32_t kind, int32_t which, IBase* object, int32_t toEntry,
                             int32_t select) {
  nwProxyEntry* e = s ? s->Entry(kind, which) : nullptr;
  nwProxyEntry* other = AsEntry(object);
  if (!e || !other) return NW_FAIL;
  const bool whole = toEntry ? e->Assign(*other) : other->Assign(*e);
  if (toEntry && select) Select(s, kind);
  // An incomplete copy is reported, but it is not undone, and the selection above has already been
  // made.
  return whole ? NW_OK : NW_FAIL;
}

// ------------------------------------------------- the sessions' proxies

bool nwSettingsProxies::GetEntry(int32_t kind, int which, nwSessionProxy* out) {
  // The settings are asked for on each call and may be null, so every method of this class has an
  // answer for that case.
  nwProxySettings* s = m_settings.ProxySettings();
  nwProxyEntry* e = s ? s->Entry(kind, which) : nullptr;
  // An entry without a host counts as missing here, unlike in ReadEntryObject.
  if (!out || !e || !e->HasHost()) return false;
  // The host goes first because it can fail; the flags are then left as they were.
  if (!out->SetHost(e->Host(), e->Port())) return false;
  out->enabled = e->Enabled();
  out->secondFlag = e->SecondFlag();
  return true;
}

int32_t nwSettingsProxies::GetSelection(int32_t kind) {
  nwProxySettings* s = m_settings.ProxySettings();
  return s ? s->Selection(kind) : 0;
}

void nwSettingsProxies::SetSelection(int32_t kind, int32_t value) {
  if (nwProxySettings* s = m_settings.ProxySettings()) s->SetSelection(kind, value);
}

uint8_t nwSettingsProxies::GetFirstSecondFlag() {
  nwProxySettings* s = m_settings.ProxySettings();
  // Entry needs no null test here, since the HTTP kind is one that Group knows.
  return s ? s->Entry(NW_PROXY_HTTP, 0)->SecondFlag() : 0;
}

void nwSettingsProxies::ClearFirstSecondFlag() {
  if (nwProxySettings* s = m_settings.ProxySettings()) s->Entry(NW_PROXY_HTTP, 0)->SetSecondFlag(0);
}

bool nwSettingsProxies::ReadEntryObject(IBase* object, nwSessionProxy* out) {
  nwProxyEntry* e = AsEntry(object);
  if (!e || !out) return false;
  // Cleared first, so an entry without a host gives an empty proxy that still takes the flags, and
  // true is answered.
  out->Clear();
  if (e->HasHost() && !out->SetHost(e->Host(), e->Port())) return false;
  out->enabled = e->Enabled();
  out->secondFlag = e->SecondFlag();
  return true;
}

bool nwSettingsProxies::WriteEntryObject(IBase* object, const nwSessionProxy* from) {
  nwProxyEntry* e = AsEntry(object);
  if (!e || !from) return false;
  // A proxy without a host is passed as null, which SetHost takes as a removal; an empty text
  // would be refused. The flags are written only after the host was accepted.
  if (!fw_Succeeded(e->SetHost(from->HasHost() ? from->host : nullptr, from->port))) return false;
  e->SetEnabled(from->enabled);
  e->SetSecondFlag(from->secondFlag);
  return true;
}

namespace {

// The entry of the settings a session's proxy was copied from: the first
// entry of the HTTP kind, then of the WAP kind, with the same host (letter
// case aside) and port. The session keeps host, port and flags only; the
// type, credentials and option stay with this entry, where the answer to a
// 407 is stored (the HTTP session's SetCredentials).
const nwProxyEntry* EntryOf(nwProxySettings* s, const nwSessionProxy* proxy) {
  if (!s || !proxy || !proxy->HasHost()) return nullptr;
  for (int32_t kind : {NW_PROXY_HTTP, NW_PROXY_WAP}) {
    for (int32_t which = 0; which < 2; ++which) {
      const nwProxyEntry* e = s->Entry(kind, which);
      // Host and port must both match, and the first hit wins. If HTTP and WAP entries both hold
      // "proxy" with port 8080, the HTTP entry supplies the credentials, even if the session's
      // copy came from the WAP one.
      if (e && e->HasHost() && e->Port() == proxy->port && fw_StrICmp(e->Host(), proxy->host) == 0) return e;
    }
  }
  return nullptr;
}

}  // namespace

int32_t nw_ProxyEntryCredentials(nwProxySettings* settings, const nwSessionProxy* proxy, char* user,
                                 int32_t userSize, char* password, int32_t passwordSize) {
  if (const nwProxyEntry* e = EntryOf(settings, proxy)) return e->GetCredentials(user, userSize, password, passwordSize);
  // No entry matched: both buffers are emptied so the caller reads no leftover text, and 5 is
  // answered as the type.
  if (user && userSize > 0) user[0] = 0;
  if (password && passwordSize > 0) password[0] = 0;
  return 5;
}

int32_t nw_ProxyEntryOption(nwProxySettings* settings, const nwSessionProxy* proxy) {
  const nwProxyEntry* e = EntryOf(settings, proxy);
  // Without a matching entry the option is 1.
  return e ? e->Option() : 1;
}
