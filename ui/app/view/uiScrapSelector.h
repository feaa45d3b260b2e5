// The scrap selector: one scrap selection of the browser view. The user
// drags a rectangle over the page; the selector draws the outline and a
// bubble with the size in pixels, scrolls the page by itself while the
// finger rests near an edge moving toward it, keeps the area under a fixed
// maximum, and on release captures the rectangle as an image for the scrap
// dialog or reports an unsuitable rectangle with a self-closing notice. The
// view owns the selector and feeds it its pointer events (Press, Move,
// Release); the selector owns the hint window, the scrap dialog and the
// notice box it opens. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwResult.h"
#include "middleware/services/mwTimerHandle.h"

class IBase;
class uiBrowser;
class uiMessageBox;
class uiPainter;
class uiWindow;

// The scrap dialog and the hint window come with the scrap unit, which
// installs their maker here; until then none can be made and the selector
// goes on without a hint and without a dialog.
class uiScrapWindowMaker {
 public:
  // A created hint window (the hint of scrap mode) at `rect` under
  // `parent`, or null.
  virtual uiWindow* CreateHint(uiWindow* parent, const fwRect* rect) = 0;
  // A created scrap dialog at `rect` under `parent` for the captured image
  // (a reference the dialog may add) of the selection's size, or null.
  virtual uiWindow* CreateDialog(uiWindow* parent, const fwRect* rect, IBase* image, int32_t width,
                                 int32_t height) = 0;

 protected:
  ~uiScrapWindowMaker() = default;
};

class uiScrapSelector {
 public:
  // The largest selected area in square pixels (0.35 x 1048576); an area
  // equal to it is allowed.
  static constexpr double kMaxArea = 367001.6;
  static constexpr uint32_t kNoticeMs = 2000;
  static constexpr uint32_t kScrollMs = 10;
  // Edge flags.
  static constexpr uint32_t kEdgeLeft = 0x1;
  static constexpr uint32_t kEdgeRight = 0x2;
  static constexpr uint32_t kEdgeTop = 0x4;
  static constexpr uint32_t kEdgeBottom = 0x8;
  // Pens and colours.
  static constexpr uint32_t kUnderPen = 0xffffff;
  static constexpr uint16_t kUnderPenWidth = 11;
  static constexpr uint32_t kSelectionPen = 0xffc878;
  static constexpr uint32_t kLimitedPen = 0x1310ea;
  static constexpr uint16_t kSelectionPenWidth = 7;
  static constexpr uint32_t kBubbleTextColour = 0x826432;
  static constexpr uint32_t kImageMarker = 327;
  static constexpr uint32_t kTextUnsuitable = 353;
  static constexpr uint32_t kLayoutDialog = 93;
  static constexpr uint32_t kLayoutHint = 421;

  // What the last DrawSizeBubble drew (for checks): the images in drawing
  // order with their rectangles, and the text with its rectangle.
  struct Bubble {
    int count = 0;
    uint32_t images[3] = {};
    fwRect rects[3];
    char text[32] = {};
    fwRect textRect;
  };

  uiScrapSelector();
  virtual ~uiScrapSelector();

  uiScrapSelector(const uiScrapSelector&) = delete;
  uiScrapSelector& operator=(const uiScrapSelector&) = delete;

  // Installs the maker of the scrap unit (null: none). It stays until it is
  // replaced or taken away.
  static void SetWindowMaker(uiScrapWindowMaker* maker);

  // ---- the view's road
  // Pointer pressed at (x, y), view positions.
  void Press(int32_t x, int32_t y);
  void Move(int32_t x, int32_t y);
  // Commits the selection: capture and scrap dialog, or the notice.
  void Release(int32_t x, int32_t y);
  // Finishes a selection still in progress without commit (no capture, no
  // notice).
  void Abandon(int32_t x, int32_t y);

  // ---- operations
  void ReleaseOverlays();
  void ShowNotice();
  void StartNoticeTimer();
  static fwResult OnNoticeTimer(void* context);
  void HideNotice();
  void StartAutoScroll();
  void StopAutoScroll();
  void UpdateEdgeScroll(int32_t x, int32_t y);
  void ClampScrollStep(int32_t* stepX, int32_t* stepY);
  static fwResult OnAutoScrollTimer(void* context);
  // One auto-scroll step with its feedback.
  void AutoScrollStep();
  static bool IsAreaTooLarge(int32_t width, int32_t height);
  fwPoint LimitArea(fwRect* rect) const;
  void DrawSizeBubble(uiPainter* painter, int32_t x, int32_t y, const fwRect* rect);
  void CaptureArea(const fwRect& rect);
  int ShowScrapDialog();
  void ShowPopup(const char* text, uint32_t kind, uint32_t answerEvent);

  // ---- the arithmetic, shared with the tests
  // Edge flags for a pointer at (x, y) after (prevX, prevY) in a view of
  // w x h over a document of docW x docH.
  static uint32_t EdgeFlags(int32_t x, int32_t y, int32_t prevX, int32_t prevY, int32_t w, int32_t h, int32_t docW,
                            int32_t docH);
  // The auto-scroll step of one axis: (2 x document) / view, 0 for an
  // empty view.
  static int32_t StepFor(int32_t view, int32_t document);
  // One axis of the step clamp: the step accepted (or 0) and the scroll
  // estimate moved by it.
  static int32_t ClampAxis(int32_t view, int32_t document, int32_t* scroll, int32_t step);
  // The rectangle limited to the maximum area, its dragged corner moving
  // (the anchor's side stays); the new corner (a component whose anchor
  // and pointer values are equal stays 0).
  static fwPoint LimitRect(fwRect* rect, int32_t anchorX, int32_t anchorY, int32_t curX, int32_t curY);
  // The rectangle spanned by two points (left and top the smaller values).
  static fwRect Span(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

  // ---- state for the view and checks
  IBase* CapturedImage() const { return m_capturedImage; }
  int32_t SelWidth() const { return m_selWidth; }
  int32_t SelHeight() const { return m_selHeight; }
  fwPoint Anchor() const { return {m_anchorX, m_anchorY}; }
  fwPoint Previous() const { return {m_prevX, m_prevY}; }
  fwPoint Start() const { return {m_startX, m_startY}; }
  fwPoint Scroll() const { return {m_scrollX, m_scrollY}; }
  fwPoint Shift() const { return {m_shiftX, m_shiftY}; }
  void SetScroll(int32_t x, int32_t y) {
    m_scrollX = x;
    m_scrollY = y;
  }
  void SetCurrent(int32_t x, int32_t y) {
    m_curX = x;
    m_curY = y;
  }
  void SetAnchor(int32_t x, int32_t y) {
    m_anchorX = x;
    m_anchorY = y;
  }
  uiWindow* ScrapDialog() const { return m_scrapDialog; }
  uiWindow* NoticeWindow() const { return m_noticeWindow; }
  uiMessageBox* MessageBox() const { return m_messageBox; }
  bool NoticeTimerRunning() const { return m_noticeTimer.IsRunning(); }
  bool ScrollTimerRunning() const { return m_scrollTimer.IsRunning(); }
  // How many times the auto-scroll timer was started.
  uint32_t ScrollTimerStarts() const { return m_scrollStarts; }
  uint32_t EdgeFlagsNow() const { return m_edgeFlags; }
  uint32_t PrevEdgeFlags() const { return m_prevEdgeFlags; }
  const Bubble& LastBubble() const { return m_bubble; }
  // The pen of the last outline drawn.
  uint32_t LastPen() const { return m_lastPen; }
  const fwRect& LastOutline() const { return m_lastOutline; }

 private:
  uiBrowser* ActiveView() const;
  // The active view's client size and its document's size.
  void Sizes(int32_t* w, int32_t* h, int32_t* docW, int32_t* docH) const;
  void DrawOutline(uiPainter* painter, const fwRect& rect, uint32_t pen);

  IBase* m_capturedImage = nullptr;  // one reference
  int32_t m_selWidth = 0, m_selHeight = 0;
  int32_t m_anchorX = 0, m_anchorY = 0;
  int32_t m_prevX = 0, m_prevY = 0;
  int32_t m_startX = 0, m_startY = 0;
  int32_t m_scrollX = 0, m_scrollY = 0;
  int32_t m_curX = 0, m_curY = 0;
  int32_t m_shiftX = 0, m_shiftY = 0;
  uiWindow* m_scrapDialog = nullptr;   // owned
  uiWindow* m_noticeWindow = nullptr;  // owned
  uiMessageBox* m_messageBox = nullptr;  // owned
  mwTimerHandle m_noticeTimer;
  mwTimerHandle m_scrollTimer;
  uint32_t m_edgeFlags = 0;
  uint32_t m_prevEdgeFlags = 0;
  uint32_t m_scrollStarts = 0;
  Bubble m_bubble;
  uint32_t m_lastPen = 0;
  fwRect m_lastOutline;
};
