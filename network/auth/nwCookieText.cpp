// Set-Cookie parsing, cookie texts, the cookie list and item objects, and
// the cookie units' plug (see nwCookieText.h).
#include "network/auth/nwCookieText.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwText.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/nwClassIds.h"
#include "network/auth/nwCookieJar.h"
#include "network/auth/nwCookieJarSource.h"
#include "network/auth/nwCookiePolicy.h"
#include "network/auth/nwWriterServices.h"
#include "network/http/url/nwUrl.h"

namespace {

// Parses Set-Cookie text for the policy and turns the cookies a policy or jar hands back into
// other shapes: a Cookie text, a list for the user interface, or blocks for the request writer.
// Lookups follow one pattern: the policy fills a list of decoded records, the function copies what
// it needs, and the list is freed before returning. The cookie list holds its own copies, filled
// by Load through the Collect callback. An item only points at one of those copies, so First or
// Next must point it before its getters work. The remaining functions check their policy or jar
// for null and pass the call on.
char* Copy(const char* text) { return text ? fw_StrDup(text) : nullptr; }

// Releases both kinds of memory an info uses: the texts came from fw_StrDup and go back through
// fw_Free, while the struct came from new and needs delete. Absent fields are null here.
void FreeInfo(nwCookieInfo* info) {
  if (!info) return;
  fw_Free(info->key);
  fw_Free(info->name);
  fw_Free(info->value);
  fw_Free(info->path);
  fw_Free(info->site);
  fw_Free(info->version);
  delete info;
}

}  // namespace

// ------------------------------------------------------------------ texts

int32_t nw_SetCookieText(nwCookiePolicy* policy, const char* url, const char* setCookieValue) {
  // This check is the one path that answers 0. A text that yields no cookie, a URL that does not
  // parse and a null policy all still answer 1.
  if (!setCookieValue || !url) return 0;
  nwSetCookieParser parser;
  parser.Parse(setCookieValue);
  // Take hands the parsed record over, so it is deleted below whether or not the policy saw it.
  nwCookieFields* cookie = parser.Take();
  if (!cookie) return 1;
  nwUrl u;
  if (policy && fw_Succeeded(u.Parse(url))) policy->AcceptCookie(&u, cookie, 0);
  delete cookie;
  return 1;
}

// Joins the policy's cookies in list order. Cookies a=1 and b without a value give "a=1; b=",
// because the equals sign is written even when there is no value.
void nw_GetCookieText(nwCookiePolicy* policy, fwString* out, const char* url, bool forScript) {
  if (!out) return;
  out->Empty();
  if (!url) return;
  nwUrl u;
  if (!policy || fw_Failed(u.Parse(url))) return;
  fwList list;
  policy->GetCookiesForUrl(&u, &list, forScript);
  bool ok = true;
  for (fwWord w = list.GetFirst(); w; w = list.GetNext()) {
    auto* r = reinterpret_cast<nwCookieRecord*>(w);
    // The separator depends on the text so far, so the first cookie gets none. Once an append
    // fails, ok stops all later appends.
    if (!out->IsEmpty()) ok = ok && out->Append("; ");
    ok = ok && out->Append(r->Field(NW_CF_NAME) ? r->Field(NW_CF_NAME) : "");
    ok = ok && out->Append("=");
    if (r->Field(NW_CF_VALUE)) ok = ok && out->Append(r->Field(NW_CF_VALUE));
  }
  nw_FreeCookieList(&list);
  // A text that ran out of memory is dropped whole, so the caller never sends a truncated Cookie
  // text. One that begins with a semicolon is dropped too.
  if (!ok || (out->GetString() && out->GetString()[0] == ';')) out->Empty();
}

// ------------------------------------------------------------ cookie list

nwCookieList::~nwCookieList() { FreeAll(); }

// Frees the infos that items may still point at. After a Load or the list's destruction an item
// must be pointed again before use.
void nwCookieList::FreeAll() {
  while (!m_items.IsEmpty()) FreeInfo(reinterpret_cast<nwCookieInfo*>(m_items.RemoveAt(0)));
}

fwResult nwCookieList::QueryInterface(fwClassId id, void** out) {
  if (!out) return NW_FAIL;
  if (id == CLSID_NW_COOKIE_LIST) {
    *out = static_cast<IBase*>(this);
    return NW_OK;
  }
  *out = nullptr;
  return NW_FAIL;
}

// Enumeration callback; context is the list passed by Load. Everything is copied, so the list does
// not depend on the record afterwards. A cookie that finds no memory is left out and the
// enumeration goes on.
void nwCookieList::Collect(const nwCookieRecord* record, void* context) {
  auto* self = static_cast<nwCookieList*>(context);
  auto* info = new (std::nothrow) nwCookieInfo();
  if (!info) return;
  info->key = Copy(record->Field(NW_CF_KEY));
  info->name = Copy(record->Field(NW_CF_NAME));
  info->value = Copy(record->Field(NW_CF_VALUE));
  info->path = Copy(record->Field(NW_CF_PATH));
  info->version = Copy(record->Field(NW_CF_VERSION));
  // Without a domain field the site stays null, and RemoveSite then never matches this cookie.
  if (record->Field(NW_CF_DOMAIN)) {
    fwString site;
    nw_CookieSite(record->Field(NW_CF_DOMAIN), &site);
    info->site = Copy(site.GetString());
  }
  info->expiry = record->header.expiry;
  // The list did not take the info, so it has to be freed here.
  if (!self->m_items.AddTail(reinterpret_cast<fwWord>(info))) FreeInfo(info);
}

// The old content goes first, even when there is no jar. A jar without cookies answers FW_FAIL
// just like a missing one.
fwResult nwCookieList::Load() {
  FreeAll();
  nwCookieJar* jar = m_jars.CookieJar();
  if (!jar) return FW_FAIL;
  jar->EnumerateAll(&Collect, this);
  return m_items.IsEmpty() ? FW_FAIL : FW_OK;
}

// Restarts the list's own cursor, which Next advances. The cursor belongs to the list, so two
// walks at once would disturb each other.
fwResult nwCookieList::First(nwCookieItem* item) {
  if (!item || m_items.IsEmpty()) return FW_FAIL;
  item->Point(reinterpret_cast<nwCookieInfo*>(m_items.GetFirst()));
  return FW_OK;
}

fwResult nwCookieList::Next(nwCookieItem* item) {
  if (!item) return FW_FAIL;
  auto* info = reinterpret_cast<nwCookieInfo*>(m_items.GetNext());
  if (!info) return FW_FAIL;
  item->Point(info);
  return FW_OK;
}

// Site names are compared by exact letter case. Without a jar only the list entries go, and a site
// that matches nothing still answers FW_OK.
fwResult nwCookieList::RemoveSite(const char* site) {
  if (!site) return FW_FAIL;
  nwCookieJar* jar = m_jars.CookieJar();
  fwList::Node* node = m_items.Head();
  while (node) {
    // Read before the removal below, which takes the current node out of the list.
    fwList::Node* next = node->next;
    auto* info = reinterpret_cast<nwCookieInfo*>(node->data);
    if (info->site && std::strcmp(info->site, site) == 0) {
      // The jar needs key and name, so this comes before FreeInfo releases them.
      if (jar) jar->RemoveCookies(info->key, info->name);
      m_items.Remove(node->data);
      FreeInfo(info);
    }
    node = next;
  }
  return FW_OK;
}

// Only adds the site to the reject list; cookies already listed or stored are not touched here.
fwResult nwCookieList::RejectSite(const char* site) {
  return nwRejectDomainList::AddDomain(site) ? FW_OK : FW_FAIL;
}

// ------------------------------------------------------------ cookie item

fwResult nwCookieItem::QueryInterface(fwClassId id, void** out) {
  if (!out) return NW_FAIL;
  if (id == CLSID_NW_COOKIE_ITEM) {
    *out = static_cast<IBase*>(this);
    return NW_OK;
  }
  *out = nullptr;
  return NW_FAIL;
}

// On entry *size is the buffer's capacity with the terminator, on success the length without it:
// "abc" needs 4 and leaves 3. A caller reusing the variable must set it again. An absent text is
// copied as an empty one, and a failure changes neither buffer nor size.
fwResult nwCookieItem::Copy(const char* text, char* buffer, int32_t* size) const {
  if (!buffer || !size || !m_info) return FW_FAIL;
  const int32_t length = text ? int32_t(std::strlen(text)) : 0;
  if (*size < length + 1) return FW_FAIL;
  if (length) std::memcpy(buffer, text, size_t(length));
  buffer[length] = 0;
  *size = length;
  return FW_OK;
}

// The null test keeps an item that was never pointed from being dereferenced; Copy then answers
// FW_FAIL.
fwResult nwCookieItem::GetKey(char* buffer, int32_t* size) { return Copy(m_info ? m_info->key : nullptr, buffer, size); }
fwResult nwCookieItem::GetName(char* buffer, int32_t* size) { return Copy(m_info ? m_info->name : nullptr, buffer, size); }
fwResult nwCookieItem::GetValue(char* buffer, int32_t* size) {
  return Copy(m_info ? m_info->value : nullptr, buffer, size);
}
fwResult nwCookieItem::GetPath(char* buffer, int32_t* size) { return Copy(m_info ? m_info->path : nullptr, buffer, size); }
fwResult nwCookieItem::GetSite(char* buffer, int32_t* size) { return Copy(m_info ? m_info->site : nullptr, buffer, size); }
fwResult nwCookieItem::GetVersion(char* buffer, int32_t* size) {
  return Copy(m_info ? m_info->version : nullptr, buffer, size);
}
fwResult nwCookieItem::GetExpiry(uint32_t* out) {
  if (!out || !m_info) return FW_FAIL;
  *out = m_info->expiry;
  return FW_OK;
}

// ------------------------------------------------------------------- plug

fwResult nw_SetCookiesAccepted(nwCookiePolicy* p, uint8_t accept) {
  if (!p) return NW_FAIL;
  // Any nonzero value is stored as 1, so the getter answers 0 or 1 after this.
  p->acceptCookies = accept ? 1 : 0;
  return NW_OK;
}

fwResult nw_GetCookiesAccepted(nwCookiePolicy* p, uint8_t* accept) {
  if (!p || !accept) return NW_FAIL;
  *accept = p->acceptCookies;
  return NW_OK;
}

fwResult nw_FlushCookies(nwCookieJar* jar) {
  if (!jar) return NW_FAIL;
  jar->Clear();
  return NW_OK;
}

fwResult nw_CookieCount(nwCookieJar* jar, int32_t* count) {
  if (!jar || !count) return NW_FAIL;
  jar->GetInfo(count);
  return NW_OK;
}

fwResult nw_SetCookieConfirm(nwCookiePolicy* p, nwCookieConfirmCallback callback, void* context) {
  if (!p) return NW_FAIL;
  p->confirmCallback = callback;
  p->confirmContext = context;
  return NW_OK;
}

void nw_PurgeCookies(nwCookieJar* jar) {
  if (jar) jar->RemoveCookies(nullptr, nullptr);
}

// Puts each cookie's struct, name and value in one allocation, so one free releases all three. The
// caller must read next before freeing a block.
nwWriterCookie* nw_WriterCookies(nwCookiePolicy* p, nwUrl* url) {
  if (!p || !url) return nullptr;
  fwList list;
  p->GetCookiesForUrl(url, &list, false);
  nwWriterCookie* first = nullptr;
  nwWriterCookie** tail = &first;
  for (fwWord w = list.GetFirst(); w; w = list.GetNext()) {
    auto* r = reinterpret_cast<nwCookieRecord*>(w);
    const char* name = r->Field(NW_CF_NAME);
    const char* value = r->Field(NW_CF_VALUE);
    // Lengths include the terminator, and 0 marks an absent text. For name "a" and value "12", n
    // is 2 and v is 3, so the value starts at text + 2.
    const size_t n = name ? std::strlen(name) + 1 : 0;
    const size_t v = value ? std::strlen(value) + 1 : 0;
    auto* c = static_cast<nwWriterCookie*>(fw_Alloc(sizeof(nwWriterCookie) + n + v));
    // Out of memory ends the chain early: the blocks already linked are returned, and the record
    // list is still freed below.
    if (!c) break;
    char* text = reinterpret_cast<char*>(c + 1);
    c->name = nullptr;
    c->value = nullptr;
    if (n) {
      std::memcpy(text, name, n);
      c->name = text;
    }
    if (v) {
      std::memcpy(text + n, value, v);
      c->value = text + n;
    }
    c->secure = (r->header.flags & NW_COOKIE_SECURE) ? 1 : 0;
    c->next = nullptr;
    *tail = c;
    // Pointing at the last next field appends in list order without a special case for the first
    // block.
    tail = &c->next;
  }
  nw_FreeCookieList(&list);
  return first;
}

void nw_FreeWriterCookie(nwWriterCookie* cookie) { fw_Free(cookie); }
