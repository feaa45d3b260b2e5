/*
 * Passes what a response head reveals to the network context's host rules, cache index and content
 * kind, and does nothing where the record concerned does not exist. For the content kind the first
 * report wins, and OnMediaType has to come before OnMultipartType.
 */
#include "network/http/nwSessionHeads.h"

#include "network/cache/nwCacheIndex.h"
#include "network/http/nwContentKind.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/text/nwMediaTypeClassifier.h"
#include "network/http/transport/nwHostRuleList.h"
#include "network/http/url/nwUrl.h"

void nwSessionHeads::OnHeaderName(nwUrl* requestUrl, const char* line) {
  nwHostRuleList* rules = m_context.hostRuleList;
  if (!rules || rules->GetCount() == 0) return;
  nwUrlData* data = requestUrl ? requestUrl->Record() : nullptr;
  const char* url = nullptr;
  if (data) {
    nwUrlData::Compose(data);
    if (!data->invalid) url = data->composed;
  }
  rules->Offer(url, line);
  // Offer is given the composed text itself, so the use is counted down only after it returns.
  if (data && !data->invalid) data->CountDownUse();
}

void nwSessionHeads::OnGroupStamp(const char* group) {
  if (nwCacheIndex* index = m_context.CacheIndex()) index->SetGroupStamp(group, uint32_t(-1));
}

void nwSessionHeads::OnMediaType(uint32_t mediaCode) {
  nwContentKind* kind = m_context.ContentKind();
  if (!kind || kind->Kind() != nwContentKind::KIND_NONE) return;
  // The multipart bit is tested first, so a code with that bit set counts as multipart whatever
  // its other bits say.
  kind->SetKind((mediaCode & NW_MEDIA_MULTIPART) ? nwContentKind::KIND_MULTIPART
                : mediaCode == NW_MEDIA_PLUGIN   ? nwContentKind::KIND_PLUGIN
                                                 : nwContentKind::KIND_OTHER);
}

void nwSessionHeads::OnMultipartType(const char* type) {
  nwContentKind* kind = m_context.contentKind;
  if (kind && kind->Kind() == nwContentKind::KIND_MULTIPART && !kind->TypeText()) kind->SetTypeText(type);
}

nwHeadObserver* nwNetworkContext::SessionHeads() {
  static nwSessionHeads heads(*this);
  return &heads;
}
