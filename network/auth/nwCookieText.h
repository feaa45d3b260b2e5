// The two text operations of ICache on cookies (store from a Set-Cookie
// value; the Cookie text of a URL), and the objects through which the user
// interface lists, inspects and deletes stored cookies: the cookie list
// (class 0x300D) and the cookie item (class 0x300C). Also the plug that
// hands the cookie classes to the component. Runs on the UI thread.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwObject.h"
#include "framework/fwString.h"
#include "framework/engine/nwICache.h"
#include "network/auth/nwSetCookieParser.h"

class nwCookieJar;
class nwCookieJarSource;
class nwCookiePolicy;

// The cookie texts, settings and bulk operations of ICache and of the
// network's stop, each on the policy or the jar its caller hands (null: it
// could not be made).
// ICache::SetCookie: 1, or 0 for a null value or no memory (whether the
// cookie was stored is not told).
int32_t nw_SetCookieText(nwCookiePolicy* policy, const char* url, const char* setCookieValue);
// The Cookie text ("a=1; b=2") of a URL into out (empty when none).
// forScript leaves HttpOnly cookies out (ICache::GetCookie).
void nw_GetCookieText(nwCookiePolicy* policy, fwString* out, const char* url, bool forScript);
// The ICache cookie settings and the jar's bulk operations, each NW_FAIL
// without the policy or the jar: whether cookies are accepted, the
// confirmation callback, emptying the jar, the number of cookies.
fwResult nw_SetCookiesAccepted(nwCookiePolicy* policy, uint8_t accept);
fwResult nw_GetCookiesAccepted(nwCookiePolicy* policy, uint8_t* accept);
fwResult nw_SetCookieConfirm(nwCookiePolicy* policy, nwCookieConfirmCallback callback, void* context);
fwResult nw_FlushCookies(nwCookieJar* jar);
fwResult nw_CookieCount(nwCookieJar* jar, int32_t* count);
// The network stop's purge: the jar keeps only the persistent cookies of
// earlier runs.
void nw_PurgeCookies(nwCookieJar* jar);

// One stored cookie as the list holds it (private copies, null when absent).
struct nwCookieInfo {
  char* key = nullptr;
  char* name = nullptr;
  char* value = nullptr;
  char* path = nullptr;
  char* site = nullptr;
  char* version = nullptr;
  uint32_t expiry = 0;
};

class nwCookieItem;

// 0x300D. Lists the cookies of the jar its source answers (the component's
// context); the source outlives the list.
class nwCookieList : public fwRefObject {
 public:
  explicit nwCookieList(nwCookieJarSource& jars) : m_jars(jars) {}
  ~nwCookieList() override;
  fwResult QueryInterface(fwClassId id, void** out) override;
  virtual fwResult Load();
  virtual fwResult First(nwCookieItem* item);
  virtual fwResult Next(nwCookieItem* item);
  virtual fwResult RemoveSite(const char* site);
  virtual fwResult RejectSite(const char* site);

  int32_t Count() const { return int32_t(m_items.GetCount()); }

 private:
  void FreeAll();
  static void Collect(const struct nwCookieRecord* record, void* context);
  nwCookieJarSource& m_jars;
  fwList m_items;  // nwCookieInfo words
};

// 0x300C.
class nwCookieItem : public fwRefObject {
 public:
  nwCookieItem() = default;
  fwResult QueryInterface(fwClassId id, void** out) override;
  virtual fwResult GetKey(char* buffer, int32_t* size);
  virtual fwResult GetName(char* buffer, int32_t* size);
  virtual fwResult GetValue(char* buffer, int32_t* size);
  virtual fwResult GetPath(char* buffer, int32_t* size);
  virtual fwResult GetSite(char* buffer, int32_t* size);
  virtual fwResult GetVersion(char* buffer, int32_t* size);
  virtual fwResult GetExpiry(uint32_t* out);

  void Point(nwCookieInfo* info) { m_info = info; }
  nwCookieInfo* Info() const { return m_info; }

 private:
  fwResult Copy(const char* text, char* buffer, int32_t* size) const;
  nwCookieInfo* m_info = nullptr;
};

struct nwWriterCookie;
class nwUrl;
// The request writer's view of the policy's cookie list for the URL: name,
// value and the secure mark of each cookie in one engine-heap block, first
// to last, or null; nw_FreeWriterCookie frees one block.
nwWriterCookie* nw_WriterCookies(nwCookiePolicy* policy, nwUrl* url);
void nw_FreeWriterCookie(nwWriterCookie* cookie);
