// Frame documents and the panes of frameset pages (see cvFrames.h).
#include "standins/core/cvFrames.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "standins/core/cvAutomation.h"
#include "standins/core/cvPainter.h"
#include "standins/core/cvResources.h"

namespace {

// Loads the documents of frames and shows a frameset page as a set of panes. A frame's location is
// looked up, fetched through the page's shared resources and parsed into a page of its own, which
// is kept on the owning page under the element's index. The view walks the framesets recursively
// to place panes, then lays out, paints and scrolls each one through a state keyed by owning page
// and element. Place must run before the other pane calls, and Layout before Scroll can move
// anything. Following a link only records a new location and asks for it; the panes change at the
// next Place.
bool IsFrame(const cvElement& e) { return e.tag == "frame" || e.tag == "iframe"; }

// The page's fetcher of the network's kind, or null.
cvResources* FetcherOf(const cvPage& page) { return static_cast<cvResources*>(page.resources.get()); }

// The location when the frame's document comes from the network, else "".
std::string FetchedSrc(const cvPage& page, size_t element) {
  std::string src = cv_FrameSrc(page, element);
  // Callers take the empty string as a frame with nothing to fetch.
  return cv_IsNetworkUrl(src) ? src : std::string();
}

// Walks the frames recursively, reading each arrived document so that its own frames can be asked
// for too. A page without resources counts as settled.
bool Settled(cvPage& page, int depth) {
  cvResources* fetcher = FetcherOf(page);
  if (!fetcher) return true;
  bool settled = true;
  for (size_t element : cv_FrameElements(page)) {
    const std::string src = FetchedSrc(page, element);
    if (src.empty()) continue;
    if (fetcher->Document(src, nullptr) == cvResources::DocumentState::kLoading) {
      // The loop goes on after a frame that is still loading, so the remaining frames are asked
      // for in the same pass.
      settled = false;
      continue;
    }
    // Documents at the deepest level are fetched, but their own frames are not followed.
    if (depth >= kMaxFrameDepth) continue;
    // The recursive call stands left of the && so that it runs even when `settled` is already
    // false.
    if (cvPagePtr document = cv_FrameDocument(page, element)) settled = Settled(*document, depth + 1) && settled;
  }
  return settled;
}

// The FRAME and FRAMESET children of a frameset, in order.
std::vector<size_t> FramesetChildren(const cvPage& page, size_t frameset) {
  std::vector<size_t> children;
  // The search starts behind the frameset, which relies on children having higher indices than
  // their parent. Grandchildren are left to the nested frameset that holds them.
  for (size_t i = frameset + 1; i < page.elements.size(); ++i) {
    const cvElement& e = page.elements[i];
    if (e.parent == int(frameset) && (e.tag == "frame" || e.tag == "frameset")) children.push_back(i);
  }
  return children;
}

// The frame named `name` among the page's frames and their documents'.
bool FindNamed(const cvPagePtr& page, const std::string& name, int depth, cvPagePtr* owner, size_t* element) {
  const std::vector<size_t> frames = cv_FrameElements(*page);
  for (size_t i : frames) {
    const std::string* n = page->elements[i].Find("name");
    if (n && *n == name) {
      *owner = page;
      *element = i;
      return true;
    }
  }
  if (depth >= kMaxFrameDepth) return false;
  for (size_t i : frames) {
    auto known = page->frameDocuments.find(i);
    if (known != page->frameDocuments.end() && FindNamed(known->second, name, depth + 1, owner, element))
      return true;
  }
  return false;
}

// The frame whose document is `document` among the page's frames and their
// documents'.
bool FindHolder(const cvPagePtr& page, const cvPage* document, int depth, cvPagePtr* owner, size_t* element) {
  for (const auto& known : page->frameDocuments) {
    if (known.second.get() == document) {
      *owner = page;
      *element = known.first;
      return true;
    }
  }
  if (depth >= kMaxFrameDepth) return false;
  for (const auto& known : page->frameDocuments) {
    if (FindHolder(known.second, document, depth + 1, owner, element)) return true;
  }
  return false;
}

}  // namespace

// ------------------------------------------------------------- documents

std::vector<size_t> cv_FrameElements(const cvPage& page) {
  std::vector<size_t> frames;
  for (size_t i = 0; i < page.elements.size(); ++i) {
    if (IsFrame(page.elements[i])) frames.push_back(i);
  }
  return frames;
}

std::string cv_FrameSrc(const cvPage& page, size_t element) {
  if (element >= page.elements.size() || !IsFrame(page.elements[element])) return std::string();
  // A location set by a targeted link is taken as it is and outranks the src attribute.
  auto moved = page.frameLocations.find(element);
  if (moved != page.frameLocations.end()) return moved->second;
  const std::string* src = page.elements[element].Find("src");
  if (!src || src->empty()) return std::string();
  return page.url.empty() ? *src : cv_ResolveUrl(page.url, *src);
}

// Only the location changes here. The document already kept for the element stays, and
// cv_FrameDocument notices that its URL no longer matches.
void cv_SetFrameLocation(cvPage& page, size_t element, const std::string& url) {
  if (element >= page.elements.size() || !IsFrame(page.elements[element])) return;
  page.frameLocations[element] = url;
}

bool cv_FramesSettled(cvPage& page) { return Settled(page, 1); }

cvPagePtr cv_FrameDocument(cvPage& page, size_t element) {
  const std::string src = FetchedSrc(page, element);
  auto known = page.frameDocuments.find(element);
  cvPagePtr shown = known != page.frameDocuments.end() ? known->second : nullptr;
  // The document's URL serves as the cache key: the same location is not parsed again, a different
  // one goes on to the fetch.
  if (shown && shown->url == src) return shown;
  // Until the document of a new location is here the frame shows the one
  // it had.
  cvResources* fetcher = FetcherOf(page);
  std::string markup;
  // A failed fetch also ends here, so the frame goes on showing its former document, or null if it
  // had none.
  if (!fetcher || src.empty() || fetcher->Document(src, &markup) != cvResources::DocumentState::kArrived)
    return shown;
  auto document = std::make_shared<cvPage>();
  // The URL is set before parsing because the page's relative links resolve against it, and the
  // next call compares it with the frame's location.
  document->url = src;
  document->charset = "utf-8";
  // Its style sheets, pictures and frames come as the page's do.
  document->resources = page.resources;
  cv_ParseMarkup(markup, *document, cv_Serials());
  // Replaces the former document in the map. Panes that still hold that one keep it alive through
  // their own pointers.
  page.frameDocuments[element] = document;
  return document;
}

// -------------------------------------------------------------- panes

void cvFrameView::Clear() {
  m_top.reset();
  m_panes.clear();
  m_states.clear();
}

bool cvFrameView::Place(const cvPagePtr& page, int32_t width, int32_t height) {
  const int frameset = page ? cv_FramesetOf(*page) : -1;
  if (frameset < 0) {
    if (m_top || !m_panes.empty()) Clear();
    return false;
  }
  // The old states are set aside so that panes which are still the same keep their layout and
  // scroll position. Their owner pointers keep the old pages alive meanwhile, so no new page can
  // take the address used in a key.
  std::map<Key, State> old = std::move(m_states);
  m_states.clear();
  m_panes.clear();
  m_top = page;
  PlaceFrameset(page, size_t(frameset), fwRect(0, 0, std::max(0, width), std::max(0, height)), 1);
  for (const cvFramePane& pane : m_panes) {
    const Key key(pane.owner.get(), pane.element);
    auto kept = old.find(key);
    // A pane whose frame now has another document gets a fresh state and so starts at scroll
    // position 0.
    if (kept != old.end() && kept->second.document == pane.document) {
      m_states.emplace(key, std::move(kept->second));
    } else {
      State fresh;
      fresh.owner = pane.owner;
      fresh.document = pane.document;
      m_states.emplace(key, std::move(fresh));
    }
  }
  return true;
}

// Fills a grid row by row. A missing rows or cols attribute becomes an empty list, which is one
// length of 100%: cols "*,*" alone in a 200 by 100 area gives two cells of 100 by 100.
void cvFrameView::PlaceFrameset(const cvPagePtr& page, size_t frameset, const fwRect& area, int depth) {
  const cvElement& e = page->elements[frameset];
  const std::string* rows = e.Find("rows");
  const std::string* cols = e.Find("cols");
  const std::vector<int32_t> heights = cv_FrameSizes(rows ? *rows : std::string(), area.Height());
  const std::vector<int32_t> widths = cv_FrameSizes(cols ? *cols : std::string(), area.Width());
  const std::vector<size_t> children = FramesetChildren(*page, frameset);
  size_t next = 0;
  int32_t y = area.top;
  for (int32_t h : heights) {
    int32_t x = area.left;
    for (int32_t w : widths) {
      // Cells beyond the last child stay without a pane, and children beyond the last cell are not
      // placed.
      if (next < children.size()) {
        const size_t child = children[next++];
        const fwRect cell(x, y, x + w, y + h);
        if (page->elements[child].tag == "frameset") {
          // A nested frameset belongs to the same page, so the depth stays; it rises only on
          // entering another document.
          PlaceFrameset(page, child, cell, depth);
        } else {
          PlaceFrame(page, child, cell, depth);
        }
      }
      x += w;
    }
    y += h;
  }
}

void cvFrameView::PlaceFrame(const cvPagePtr& page, size_t element, const fwRect& area, int depth) {
  // Tested before the document is asked for, so frames past the limit are not read here.
  if (m_panes.size() >= kMaxFramePanes) return;
  cvPagePtr document = cv_FrameDocument(*page, element);
  // At the deepest level a frameset document is no longer split and becomes a single pane, which
  // ends the recursion for pages that frame themselves.
  if (document && depth < kMaxFrameDepth) {
    const int frameset = cv_FramesetOf(*document);
    if (frameset >= 0) {
      // The frame's document becomes the owner of the panes inside it, which is what Follow relies
      // on for "_parent".
      PlaceFrameset(document, size_t(frameset), area, depth + 1);
      return;
    }
  }
  // A pane is made even when the document is null, so the cell keeps its place and can be painted
  // white.
  cvFramePane pane;
  pane.owner = page;
  pane.element = element;
  pane.rect = area;
  pane.document = std::move(document);
  const std::string* scrolling = page->elements[element].Find("scrolling");
  pane.scrolls = !scrolling || !cv_SameNoCase(*scrolling, "no");
  m_panes.push_back(std::move(pane));
}

// The pointer leads into m_states and is good only until Place or Clear empties the map.
cvFrameView::State* cvFrameView::StateOf(size_t pane) {
  if (pane >= m_panes.size()) return nullptr;
  auto it = m_states.find(Key(m_panes[pane].owner.get(), m_panes[pane].element));
  return it == m_states.end() ? nullptr : &it->second;
}

int cvFrameView::PaneAt(int32_t x, int32_t y) const {
  for (size_t i = 0; i < m_panes.size(); ++i) {
    const fwRect& r = m_panes[i].rect;
    // The right and bottom edges are excluded, so a point on the border of two panes belongs to
    // just one: with panes 0 to 100 and 100 to 200, x = 100 hits the second.
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return int(i);
  }
  return -1;
}

// Brings the pane's document up to date in two stages, styling and then layout, and reuses the
// kept layout if nothing it depends on has changed. The result points into the pane's state.
const cvLayout* cvFrameView::Layout(size_t pane, cvPainter* painter, const cvDocumentSettings& base) {
  State* state = StateOf(pane);
  if (!state || !painter) return nullptr;
  const cvFramePane& p = m_panes[pane];
  if (!p.document || !p.document->document) return nullptr;
  cvPage& page = *p.document;
  const cvPainter::MeasuringScope measuring(painter);
  const int32_t width = std::max(1, p.rect.Width());
  cvDocumentSettings settings = base;
  settings.viewWidth = width;
  settings.viewHeight = std::max(1, p.rect.Height());
  // Read again with the view's fonts once, and whenever the font size, the
  // media or the style sheets changed.
  const cvDocumentSettings& has = page.document->Settings();
  if (state->styled != page.document.get() || has.fontPx != settings.fontPx || has.handheld != settings.handheld ||
      page.document->SheetsOutOfDate()) {
    if (!page.Restyle(settings, painter)) page.document->SheetsTaken();
    // The pointer is read after Restyle, so it names the document the page has now.
    state->styled = page.document.get();
    state->laidOut = false;
  } else if (page.document->SetViewSize(settings.viewWidth, settings.viewHeight, painter)) {
    state->laidOut = false;
  }
  // Each condition stands for something the layout was made from; one mismatch forces a new
  // layout.
  if (state->laidOut && state->width == width && state->height == settings.viewHeight &&
      state->font == settings.fontPx && state->revision == page.revision &&
      state->laidOutDocument == page.document.get() && page.document->LaidOutBy(painter, width))
    return &state->layout;
  if (!painter->Layout(page, width, &state->layout)) {
    // After a failure the contents of state->layout must not be reused, so the next call tries
    // again.
    state->laidOut = false;
    return nullptr;
  }
  state->laidOut = true;
  state->width = width;
  state->height = settings.viewHeight;
  state->font = settings.fontPx;
  state->revision = page.revision;
  state->laidOutDocument = page.document.get();
  // Runs once laidOut is true, because Clamp allows no scrolling otherwise. If a new layout is 500
  // high in a pane of 400, a scrollY of 300 drops to 100.
  Clamp(pane, state);
  return &state->layout;
}

void cvFrameView::Clamp(size_t pane, State* state) {
  const fwRect& r = m_panes[pane].rect;
  // The limit never falls below 0, which std::clamp needs when the document is smaller than the
  // pane.
  const int32_t maxX = state->laidOut ? std::max(0, state->layout.width - r.Width()) : 0;
  const int32_t maxY = state->laidOut ? std::max(0, state->layout.height - r.Height()) : 0;
  state->scrollX = std::clamp(state->scrollX, 0, maxX);
  state->scrollY = std::clamp(state->scrollY, 0, maxY);
}

void cvFrameView::ToDocument(size_t pane, int32_t x, int32_t y, int32_t* dx, int32_t* dy) const {
  *dx = x;
  *dy = y;
  // For an index out of range the point is returned unchanged.
  if (pane >= m_panes.size()) return;
  auto it = m_states.find(Key(m_panes[pane].owner.get(), m_panes[pane].element));
  // With a pane at left 100 scrolled by 30, view x 120 is document x 50.
  const int32_t sx = it == m_states.end() ? 0 : it->second.scrollX;
  const int32_t sy = it == m_states.end() ? 0 : it->second.scrollY;
  *dx = x - m_panes[pane].rect.left + sx;
  *dy = y - m_panes[pane].rect.top + sy;
}

// Scroll positions and styling are kept. Scroll refuses to move a pane until Layout has run again.
void cvFrameView::Invalidate() {
  for (auto& kept : m_states) {
    State& state = kept.second;
    state.laidOut = false;
    if (state.document && state.document->document) state.document->document->Invalidate();
  }
}

void cvFrameView::Paint(ICanvas* canvas, cvPainter* painter, const cvDocumentSettings& settings, float scale,
                        const fwRect& area, int32_t x, int32_t y) {
  static const cvPage kEmpty;
  const mwColor white = mw_Rgb(255, 255, 255);
  // What no pane covers (a frameset of fewer frames than cells) is white.
  painter->Paint(canvas, kEmpty, cvLayout(), scale, white, area, x, y);
  const auto at = [scale](int32_t v) { return int32_t(std::lround(double(v) * double(scale))); };
  for (size_t i = 0; i < m_panes.size(); ++i) {
    const fwRect& rect = m_panes[i].rect;
    // Edges are scaled, not widths, so neighbouring panes meet without a gap or overlap: at scale
    // 1.5 an edge at 33 becomes 50 for both.
    const fwRect r(at(rect.left), at(rect.top), at(rect.right), at(rect.bottom));
    const fwRect in(std::max(r.left, area.left), std::max(r.top, area.top), std::min(r.right, area.right),
                    std::min(r.bottom, area.bottom));
    if (in.left >= in.right || in.top >= in.bottom) continue;
    const int32_t destX = x + (in.left - area.left), destY = y + (in.top - area.top);
    // Must come before the scroll position is read below, since a new layout may clamp it.
    const cvLayout* layout = Layout(i, painter, settings);
    const State* state = StateOf(i);
    if (!layout || !state) continue;
    // The part of the pane's document shown there, at the view's scale.
    const int32_t sx = at(state->scrollX), sy = at(state->scrollY);
    // With a pane at 100, a visible part starting at 120 and a scroll of 30, the document is drawn
    // from 50.
    const fwRect part(in.left - r.left + sx, in.top - r.top + sy, in.right - r.left + sx, in.bottom - r.top + sy);
    const cvPage& page = *m_panes[i].document;
    mwColor background = white;
    if (!page.document->Background(&background)) background = white;
    painter->Paint(canvas, page, *layout, scale, background, part, destX, destY);
  }
}

bool cvFrameView::Scroll(size_t pane, int32_t dx, int32_t dy) {
  State* state = StateOf(pane);
  if (!state || !state->laidOut || !m_panes[pane].scrolls) return false;
  const int32_t x = state->scrollX, y = state->scrollY;
  // The sum is made in 64 bits, so a huge dx can't overflow; Clamp then applies the document's
  // real limits.
  state->scrollX = int32_t(std::clamp<int64_t>(int64_t(x) + dx, 0, INT32_MAX));
  state->scrollY = int32_t(std::clamp<int64_t>(int64_t(y) + dy, 0, INT32_MAX));
  Clamp(pane, state);
  return state->scrollX != x || state->scrollY != y;
}

bool cvFrameView::ScrollAt(int32_t x, int32_t y, int32_t dx, int32_t dy) {
  const int pane = PaneAt(x, y);
  return pane >= 0 && Scroll(size_t(pane), dx, dy);
}

// Finds the link, then its target frame. `url` is written as soon as a link is found, so it is
// also set for kTop but left alone for kNone.
cvFrameView::LinkGo cvFrameView::Follow(size_t pane, int32_t number, std::string* url) {
  if (pane >= m_panes.size() || !m_top || !url) return LinkGo::kNone;
  // A copy, whose pointers keep the owner and the document alive until the call ends.
  const cvFramePane p = m_panes[pane];
  if (!p.document) return LinkGo::kNone;
  const cvPage& page = *p.document;
  const cvElement* link = nullptr;
  int32_t n = 0;
  for (const cvElement& e : page.elements) {
    // Numbers start at 1, and only anchors with an href are counted.
    if ((e.tag == "a" || e.tag == "wml:anchor") && e.Find("href") && ++n == number) {
      link = &e;
      break;
    }
  }
  if (!link) return LinkGo::kNone;
  *url = cv_ResolveUrl(page.url, *link->Find("href"));
  // The link's target, else the one its page's <base> gives.
  std::string target;
  // A target attribute on the link wins over <base> even when empty, and an empty one means the
  // pane's own frame.
  if (const std::string* t = link->Find("target")) {
    target = *t;
  } else {
    for (const cvElement& e : page.elements) {
      const std::string* t = e.tag == "base" ? e.Find("target") : nullptr;
      if (t) {
        target = *t;
        break;
      }
    }
  }
  cvPagePtr owner = p.owner;
  size_t element = p.element;
  // Nothing to do here: owner and element already name the pane's own frame.
  if (target.empty() || cv_SameNoCase(target, "_self")) {
  } else if (cv_SameNoCase(target, "_top") || cv_SameNoCase(target, "_blank")) {
    return LinkGo::kTop;
  } else if (cv_SameNoCase(target, "_parent")) {
    // The frame that holds the pane's frameset page; the top page is the
    // view's.
    if (p.owner == m_top || !FindHolder(m_top, p.owner.get(), 1, &owner, &element)) return LinkGo::kTop;
  } else if (!FindNamed(m_top, target, 1, &owner, &element)) {
    return LinkGo::kTop;
  }
  // Recorded on the page that owns the found frame, which may differ from the pane's owner.
  cv_SetFrameLocation(*owner, element, *url);
  // Asks for the new document (shown once it arrived).
  cv_FrameDocument(*owner, element);
  return LinkGo::kFrame;
}
