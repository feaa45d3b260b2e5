// The frames of a page: the documents of its FRAME and IFRAME elements, and
// the panes a frameset page is shown in.
//
// Documents. Each frame's location (its src resolved against its page, or
// the URL a link targeted at it loaded since) is fetched through the page's
// resources (the network, the top page as the referrer) and read into a
// page of its own once it arrived, the first time it is asked for. A frame
// document fetches its style sheets, pictures and frames through the same
// resources, so a frame's own frames load too, down to kMaxFrameDepth
// levels. A page without resources (one given to the automation) has no
// frame documents.
//
// Panes. A page whose body is a FRAMESET is shown as its frames: the
// frameset's rows and cols split the view into a grid whose cells take the
// frameset's FRAME and FRAMESET children in order, row by row (HTML 4.01
// frames); a nested frameset splits its cell again, and a frame whose
// document is itself a frameset page splits its cell by that frameset. Each
// leaf frame is a pane: its document laid out at the pane's width, drawn in
// the pane's rectangle and scrolled within it on its own; its links are
// followed (in the frame their target names), its fields are not edited.
// Panes have no borders between them. The NOFRAMES content of a page shown
// as frames is not shown. An IFRAME's document is loaded (for saved-login
// filling) but not drawn.
//
// Owned by the page (cvPage::frameDocuments, frameLocations) and by the view
// that shows it (cvFrameView); UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/engine/gxGraphicsTables.h"
#include "framework/fwRect.h"
#include "standins/core/cvFrameGeometry.h"
#include "standins/core/cvLayout.h"
#include "standins/core/cvPage.h"

class cvPainter;

// How deep frames load: the top page's frames are level 1.
constexpr int kMaxFrameDepth = 4;
// The most panes a page is shown in.
constexpr size_t kMaxFramePanes = 64;

// ------------------------------------------------------------- documents

// The FRAME and IFRAME elements of the page, in document order.
std::vector<size_t> cv_FrameElements(const cvPage& page);
// The frame's location: the URL a targeted link loaded into it, else its
// src resolved against the page ("" without one).
std::string cv_FrameSrc(const cvPage& page, size_t element);
// A link targeted at the frame loads `url` into it: the frame shows its
// document once it arrived (the one before until then).
void cv_SetFrameLocation(cvPage& page, size_t element, const std::string& url);
// Asks for the document of every frame whose location is an http or https
// URL, and of their frames: true once none of them is still loading (each
// arrived or failed).
bool cv_FramesSettled(cvPage& page);
// The document of the frame element (read once for each location), or null
// when it has none (no src, another scheme, a failed or unfinished fetch).
cvPagePtr cv_FrameDocument(cvPage& page, size_t element);

// -------------------------------------------------------------- panes

// A leaf frame shown in a rectangle of the view.
struct cvFramePane {
  cvPagePtr owner;       // the page whose FRAME element it is
  size_t element = 0;    // that element's index
  fwRect rect;           // in the top page's positions at scale 1
  cvPagePtr document;    // null while it has none
  bool scrolls = true;   // its scrolling attribute is not "no"
};

// The panes of the frameset page a view shows, with each pane's layout and
// scroll position (positions at scale 1).
class cvFrameView {
 public:
  // Places the panes of `page` in a view of width by height pixels; false
  // (and no panes) when the page is no frameset page.
  bool Place(const cvPagePtr& page, int32_t width, int32_t height);
  const std::vector<cvFramePane>& Panes() const { return m_panes; }
  // Forgets the panes and their states.
  void Clear();

  // The pane under a point, or -1.
  int PaneAt(int32_t x, int32_t y) const;
  // The pane's layout (its document laid out at its width with the view's
  // fonts and settings), or null when it has no document.
  const cvLayout* Layout(size_t pane, cvPainter* painter, const cvDocumentSettings& settings);
  // A point of the view as a position in the pane's document.
  void ToDocument(size_t pane, int32_t x, int32_t y, int32_t* dx, int32_t* dy) const;
  // The layouts are out of date (a picture arrived).
  void Invalidate();

  // Paints the page rectangle `area` (positions at `scale`) of the panes
  // into `canvas` with its top-left at (x, y); a pane without a document is
  // white.
  void Paint(ICanvas* canvas, cvPainter* painter, const cvDocumentSettings& settings, float scale,
             const fwRect& area, int32_t x, int32_t y);

  // Moves the content of the pane under a point by (dx, dy) pixels, held
  // within its document; false when it did not move.
  bool ScrollAt(int32_t x, int32_t y, int32_t dx, int32_t dy);
  bool Scroll(size_t pane, int32_t dx, int32_t dy);

  // Link `number` (counted as IEngineFrame::FollowLink counts) of a pane's
  // document: its URL, and where it loads. kFrame: it was loaded into the
  // frame its target names (or the pane's own); kTop: the view loads it
  // (_top, _blank, a name no frame has, or the parent that is the top page).
  enum class LinkGo { kNone, kFrame, kTop };
  LinkGo Follow(size_t pane, int32_t number, std::string* url);

 private:
  struct State {
    cvPagePtr owner;     // keeps the key's page alive
    cvPagePtr document;  // the document the state is of
    const cvDocument* styled = nullptr;  // the document read with the view's fonts (compared only)
    cvLayout layout;
    bool laidOut = false;
    int32_t width = 0, height = 0, font = 0;
    uint32_t revision = 0;
    const cvDocument* laidOutDocument = nullptr;  // compared only
    int32_t scrollX = 0, scrollY = 0;
  };
  using Key = std::pair<const cvPage*, size_t>;
  void PlaceFrameset(const cvPagePtr& page, size_t frameset, const fwRect& area, int depth);
  void PlaceFrame(const cvPagePtr& page, size_t element, const fwRect& area, int depth);
  State* StateOf(size_t pane);
  void Clamp(size_t pane, State* state);

  cvPagePtr m_top;
  std::vector<cvFramePane> m_panes;
  std::map<Key, State> m_states;
};
