// Frame documents (see cvFrames.h).
#include "standins/core/cvFrames.h"

#include <memory>
#include <utility>

#include "standins/core/cvAutomation.h"
#include "standins/core/cvResources.h"

namespace {

bool IsFrame(const cvElement& e) { return e.tag == "frame" || e.tag == "iframe"; }

// The page's fetcher of the network's kind, or null.
cvResources* FetcherOf(const cvPage& page) { return static_cast<cvResources*>(page.resources.get()); }

// The src when the frame's document comes from the network, else "".
std::string FetchedSrc(const cvPage& page, size_t element) {
  std::string src = cv_FrameSrc(page, element);
  return cv_IsNetworkUrl(src) ? src : std::string();
}

}  // namespace

std::vector<size_t> cv_FrameElements(const cvPage& page) {
  std::vector<size_t> frames;
  for (size_t i = 0; i < page.elements.size(); ++i) {
    if (IsFrame(page.elements[i])) frames.push_back(i);
  }
  return frames;
}

std::string cv_FrameSrc(const cvPage& page, size_t element) {
  if (element >= page.elements.size() || !IsFrame(page.elements[element])) return std::string();
  const std::string* src = page.elements[element].Find("src");
  if (!src || src->empty()) return std::string();
  return page.url.empty() ? *src : cv_ResolveUrl(page.url, *src);
}

bool cv_FramesSettled(cvPage& page) {
  cvResources* fetcher = FetcherOf(page);
  if (!fetcher) return true;
  bool settled = true;
  for (size_t element : cv_FrameElements(page)) {
    const std::string src = FetchedSrc(page, element);
    if (!src.empty() && fetcher->Document(src, nullptr) == cvResources::DocumentState::kLoading) settled = false;
  }
  return settled;
}

cvPagePtr cv_FrameDocument(cvPage& page, size_t element) {
  auto known = page.frameDocuments.find(element);
  if (known != page.frameDocuments.end()) return known->second;
  cvResources* fetcher = FetcherOf(page);
  const std::string src = FetchedSrc(page, element);
  std::string markup;
  if (!fetcher || src.empty() || fetcher->Document(src, &markup) != cvResources::DocumentState::kArrived)
    return nullptr;
  auto document = std::make_shared<cvPage>();
  document->url = src;
  document->charset = "utf-8";
  cv_ParseMarkup(markup, *document, cv_Serials());
  page.frameDocuments.emplace(element, document);
  return document;
}
