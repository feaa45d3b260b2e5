// One header applied to the cached record of a URL: what a page's
// http-equiv headers change in the cache after the response was stored
// (the network's nw_StoreResponseInCache, served by ICache::StoreResponse).
// Runs on the UI thread; no locks.
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/fwMemory.h"
#include "framework/fwText.h"
#include "framework/ids/nwClassIds.h"
#include "network/cache/nwCacheEntry.h"
#include "network/cache/nwCacheRecord.h"
#include "network/cache/nwHttpCache.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkStart.h"
#include "network/http/wire/nwRequestInfo.h"
#include "network/http/wire/nwResponseParser.h"
#include "network/http/url/nwUrl.h"
#include "network/http/nwSessionHeads.h"

namespace {
constexpr uint32_t kInfoNoCache = 0x40;
}  // namespace

int32_t nw_ApplyHeaderToCachedUrl(IBase* object, const char* name, const char* value) {
  if (!object || !name || !*name || !value || !*value) return 0;
  void* out = nullptr;
  if (!fw_Succeeded(object->QueryInterface(IID_NW_URL, &out)) || !out) return 0;
  nwUrl* url = static_cast<nwUrl*>(static_cast<IUrl*>(out));
  nwUrlData* data = url->Record();
  if (!data || data->invalid || data->relative) return 0;
  // 2: the record, from the index or from the cache's current entry.
  const char* composed = url->GetText();
  if (!composed) return 0;
  const std::string text = composed;
  data->CountDownUse();
  // Reached from the cache service's entry, which has no context of its own.
  nwNetworkContext& context = nw_Context();
  nwHttpCache* cache = context.HttpCache();
  if (!cache) return 0;
  nwCacheRecord stored;
  uint32_t cacheId = 0;
  nwCacheRecord* record = nullptr;
  nwCacheEntry* current = nullptr;
  if (cache->FindEntry(text.c_str(), &stored, &cacheId)) {
    record = &stored;
  } else {
    current = dynamic_cast<nwCacheEntry*>(cache->CurrentEntry());
    const char* key = current ? current->GetKey() : nullptr;
    if (!key || text != key) return 0;
    record = &current->MutableRecord();
  }
  // 3: the header parsed on its own.
  nwRequestInfo parsed;
  parsed.flags &= ~kInfoNoCache;
  parsed.expiry = 0;
  parsed.mediaCode = 0;
  parsed.lastModified = 0;
  const size_t size = strlen(name) + strlen(value) + 8;
  char* line = static_cast<char*>(fw_Alloc(size));
  if (!line) return 0;
  snprintf(line, size, "%s: %s\r\n", name, value);
  nwResponseParser parser(context.CookieStore(), context.SessionHeads());
  parser.ProcessHeaders(url, line, &parsed);
  fw_Free(line);
  // 4-6
  nwParsedHeaderFacts facts;
  facts.flags = parsed.flags;
  facts.expiry = parsed.expiry;
  facts.mediaCode = parsed.mediaCode;
  nwCachedRecordFacts facts2;
  facts2.flags = record->flags;
  facts2.expiry = record->expiry;
  facts2.lastModified = record->lastModified;
  facts2.mediaCode = record->mediaCode;
  if (!nw_ApplyHeaderToRecord(facts, &facts2)) return 0;
  record->flags = uint16_t(facts2.flags);
  record->expiry = facts2.expiry;
  record->lastModified = facts2.lastModified;
  record->mediaCode = uint16_t(facts2.mediaCode);
  if (facts2.emptyEtag) {
    record->etag[0] = 0;
    record->weakEtag = 0;
  }
  if (!current) cache->UpdateEntry(text.c_str(), record, 0, cacheId);
  return 1;
}
