// The window manager screen (see uiWindowsScreen.h).
#include "ui/screens/uiWindowsScreen.h"

#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwObject.h"
#include "framework/fwText.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwWindow.h"
#include "middleware/windows/mwWindowSnapshot.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiBrowserAppInterface.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/base/uiScreenTransitions.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/app/view/uiWebView.h"
#include "ui/screens/uiCertificateShared.h"
#include "ui/screens/uiItemListPanel.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiListRow.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiPanel.h"

namespace {

// Images: close button (normal, pressed), no picture, the dots (current and
// other; portrait, then landscape).
constexpr uint32_t kCloseImage = 203, kClosePressedImage = 204, kNoPicture = 230;
constexpr uint32_t kDotCurrent = 396, kDotOther = 397, kDotCurrentWide = 398, kDotOtherWide = 399;
// Texts.
constexpr uint32_t kTextOption = 8, kTextOk = 1, kTextClose = 5, kTextNew = 488;
constexpr uint32_t kTextNewWindow = 500, kTextCloseWindow = 501;
constexpr uint32_t kTextUntitled = 462;
constexpr uint32_t kTextLimit = 588;
constexpr uint32_t kTextExit = 452;
constexpr uint32_t kTextProcessing = 639;
constexpr const char* kTextNoMemory = "Can not open new browser due to the insufficient memory";
constexpr uint32_t kProcessingMs = 1000;
// Kinetic scrolling of the strip.
constexpr int32_t kDecayPercent = 99;
constexpr int32_t kMaxSpeed = 2000;

// A nonzero pointer mode means the screen is driven by keys: the arrows move the current entry,
// the close button is not painted and the soft keys offer Option and OK.
bool KeyNavigation() { return ui_MainFramePointerMode() != 0; }

uiMainFrame* Frame() { return uiMainFrame::Current(); }


// The snapshot object of class 4107, one reference; null when it cannot be
// made.
IWindowSnapshot* NewSnapshot() {
  // The local reference is dropped on return, so the caller keeps the one taken by the query and
  // must release it. A failed creation gives null.
  fwRef object;
  if (!fw_CreateInstance(&object, CLSID_WINDOW_SNAPSHOT) || !object) return nullptr;
  void* itf = nullptr;
  fw_QueryInterface(object.Get(), CLSID_WINDOW_SNAPSHOT, &itf);
  return static_cast<IWindowSnapshot*>(static_cast<IBase*>(itf));
}

}  // namespace

// The entry owns its picture and its snapshot, and either may be null after a failed capture. The
// browser window is only pointed to and stays with the main frame.
uiWindowEntry::~uiWindowEntry() {
  if (picture) picture->Release();
  if (snapshot) snapshot->Release();
}

uiWindowsScreen::uiWindowsScreen() = default;

// Destroy comes before FreeEntries because it may still read the window of the pending entry,
// which lives in the list.
uiWindowsScreen::~uiWindowsScreen() {
  uiWindowsScreen::Destroy();
  FreeEntries();
}

const uiScreenMaker uiWindowsScreen::kMaker = {ui_MakeScreen<uiWindowsScreen>, nullptr};

// ------------------------------------------------------------ rules

fwString uiWindowsScreen::NormaliseUrl(const char* text) {
  fwString url(text ? text : "");
  // The start text of the keyboard sent back untouched counts as no input, so NavigateTyped then
  // loads nothing.
  if (url == uiAppContext::Text(kTextUrlStart, "http://www.")) return fwString();
  if (url.IsEmpty()) return url;
  static const char* const kSchemes[] = {"http://", "https://", "file:///"};
  for (const char* scheme : kSchemes) {
    if (fw_StrNICmp(scheme, url.GetString(), int(std::strlen(scheme))) == 0) return url;
  }
  if (fw_StrICmp(url.GetString(), "about:blank") == 0) return url;
  fwString out("http://");
  out.Append(url.GetString());
  return out;
}

// Rounds to the nearest whole pitch, halves away from zero. With a pitch of 100, a distance of 49
// gives 198 / 200 = 0, 50 gives 200 / 200 = 1 and -150 gives -2. The 64-bit arithmetic keeps the
// doubling and the negation of the smallest int32_t from overflowing. A pitch of zero or less
// gives 0.
int32_t uiWindowsScreen::DragSteps(int32_t distance, int32_t pitch) {
  if (pitch <= 0) return 0;
  const int64_t d = distance < 0 ? -int64_t(distance) : int64_t(distance);
  const int32_t steps = int32_t((2 * d + pitch) / (2 * int64_t(pitch)));
  return distance < 0 ? -steps : steps;
}

// Breaks the text between characters, not words, into at most two lines; what does not fit in the
// second is dropped. The caller must supply room for two strings. Returns the number of lines
// filled, 0 for a null argument or an empty text.
int32_t uiWindowsScreen::WrapTitle(const char* text, uiPainter* painter, int32_t width, fwString* lines) {
  int32_t count = 0;
  if (!text || !painter || !lines) return 0;
  const size_t length = std::strlen(text);
  fwString line;
  size_t at = 0;
  while (at < length && count < 2) {
    // Advancing by whole UTF-8 characters keeps a break from cutting a multibyte sequence in two.
    const size_t n = ui_Utf8CharLength(text + at, length - at);
    if (text[at] == '\n') {
      // A newline at the start, or a second one in a row, adds no blank line.
      if (!line.IsEmpty()) lines[count++] = line;
      line.Empty();
      at += n;
      continue;
    }
    fwString longer = line;
    longer.Append(text + at, int(n));
    fwSize size(0, 0);
    painter->MeasureText(longer.GetString(), &size);
    // The first character of a line is taken even when it is wider than the space; otherwise an
    // empty line would be stored and use up one of the two.
    if (size.width < width || line.IsEmpty()) {
      line = longer;
    } else {
      lines[count++] = line;
      line.Empty();
      line.Append(text + at, int(n));
    }
    at += n;
  }
  // Stores the unfinished last line. With two lines already full, the remainder in the buffer is
  // discarded here.
  if (count < 2 && !line.IsEmpty()) lines[count++] = line;
  return count;
}

// ------------------------------------------------------------ making

int uiWindowsScreen::Create(uiWindow* parent, const fwRect* rect) {
  if (!parent) return 0;
  const int32_t header = ui_LayoutRect(kLayoutHeader).Height() + 1;
  if (!uiDialog::Create(parent, rect, header, uiAppContext::Text(kTextTitle, "Manage Tabs"), 0, 1)) return 0;
  if (m_header) {
    m_header->SetIconImage(kHeaderIcon);
    m_header->Redraw();
  }
  // The request is kept in a member because OpenNewWindow posts its address in an event, which is
  // read after that method has returned.
  m_keyboard = {0, nullptr, UI_INPUT_MODE_URL, this, uiAppContext::Text(kTextUrlStart, "http://www."),
                UI_URL_REQUEST_STYLE, kUrlMaxLength};
  SetFont(ui_ScaledFontHeight(kFontHeight), 0);
  // The slots must be laid out before the entries are loaded: the snapshots are made in slot size
  // and the content width comes from the slot positions.
  LayoutSlots();
  LoadEntries();
  // Listening to the panel is what brings its pointer, key and scroll events to OnEvent.
  if (m_panel) {
    m_panel->AddListener(this);
    m_panel->ResetScrollParameters();
  }
  return 1;
}

// Places four slots in a row, each offset from the one before. A first slot at 10 with width 100
// and gap 5 puts the left edges at 10, 115, 220 and 325.
void uiWindowsScreen::LayoutSlots() {
  m_slots[0] = ui_LayoutRect(kLayoutSlot);
  m_slotWidth = m_slots[0].Width();
  m_slotHeight = m_slots[0].Height();
  m_gap = ui_LayoutMetric(kMetricGap);
  for (int i = 1; i < 4; ++i) {
    m_slots[i] = m_slots[i - 1];
    m_slots[i].OffsetRect(m_slotWidth + m_gap, 0);
  }
}

void uiWindowsScreen::FreeEntries() {
  while (uiWindowEntry* entry = m_entries.RemoveAt(0)) delete entry;
  // The pending entry pointed into the list just emptied, so it must not outlive it.
  m_pending = nullptr;
}

// Rebuilds the whole list from the main frame's windows and captures each picture anew. Entry
// pointers held from before are invalid afterwards. When memory runs out, the entries already
// added stay and the rest are left out.
void uiWindowsScreen::LoadEntries() {
  FreeEntries();
  m_current = 0;
  uiMainFrame* frame = Frame();
  if (!frame) return;
  const uint32_t count = frame->WindowCount() < kMaxWindows ? frame->WindowCount() : kMaxWindows;
  for (uint32_t i = 0; i < count; ++i) {
    uiBrowser* window = frame->WindowAt(i);
    auto* entry = new (std::nothrow) uiWindowEntry();
    if (!entry) break;
    entry->window = window;
    // The active window becomes the current entry; when none matches, the current entry stays the
    // first.
    const bool active = window && window == frame->ActiveView();
    if (active) m_current = int32_t(i);
    if (window) window->GetTitle(&entry->title);
    if (entry->title.IsEmpty()) entry->title = uiAppContext::Text(kTextUntitled, "Untitled");
    if (window) Capture(entry, active);
    if (!m_entries.AddTail(entry)) {
      delete entry;
      break;
    }
  }
  if (!m_panel) return;
  fwRect client;
  m_panel->GetClientRect(&client);
  const int32_t last = int32_t(m_entries.GetCount()) - 1;
  // The content ends one left margin after the last slot but is never narrower than the panel.
  // With slots 100 wide at 10, 115 and 220, three entries give 320 + 10 = 330; one entry in a
  // panel 240 wide gives 240.
  const int32_t right = last >= 0 ? m_slots[last].right : 0;
  m_panel->SetContentSize(right > client.Width() ? right + m_slots[0].left : client.Width(), client.Height());
  ScrollToCurrent();
}

// Needs an entry with a window. Each failure just leaves the picture null, and OnPaint then draws
// the no-picture image. The page is painted through the web view first; capturing the native
// window is the fallback.
void uiWindowsScreen::Capture(uiWindowEntry* entry, bool active) {
  uiBrowser* window = entry->window;
  uiWebView* view = window->Controller();
  int32_t zoom = 100;
  if (view) view->GetZoomPercent(&zoom);
  if (zoom <= 0) zoom = 100;
  IWindowSnapshot* snapshot = NewSnapshot();
  const fwSize size(m_slotWidth, m_slotHeight);
  if (!snapshot || fw_Failed(snapshot->Create(&size, 0))) {
    if (snapshot) snapshot->Release();
    return;
  }
  // From here on the entry's destructor releases the snapshot, so the rest of the method needs no
  // cleanup of its own.
  entry->snapshot = snapshot;
  fwRect client;
  window->GetClientRect(&client);
  // At least 1, since both sizes are divisors below.
  const int32_t width = client.Width() > 0 ? client.Width() : 1;
  const int32_t height = client.Height() > 0 ? client.Height() : 1;
  const int32_t scaleX = m_slotWidth * 100 / width, scaleY = m_slotHeight * 100 / height;
  // The larger scale makes the page cover the slot both ways. A slot of 120 x 150 and a window of
  // 480 x 800 give 25 and 18 percent; at 25 the page is 120 x 200, while at 18 it would be too
  // narrow.
  const int32_t scale = scaleX > scaleY ? scaleX : scaleY;
  mwCanvas* canvas = nullptr;
  snapshot->GetCanvas(&canvas);
  bool painted = false;
  if (active) {
    snapshot->SetScalePercent(scale);
    // The core paints the page under the window, scaled down.
    if (view && canvas && fw_Succeeded(canvas->SetZoom(scale))) {
      painted = view->PaintViewArea(canvas, 0, 0, width, height);
      canvas->SetZoom(100);
    }
  } else if (view) {
    // Another window: zoomed out for the moment, so that its page fills
    // the snapshot, and back again afterwards.
    view->SetZoomPercent(scale * zoom / 100);
    // A page zoomed below 100 percent gets a larger view: width 480 at zoom 50 gives 960. At zoom
    // 200 the result is 240, so the window's own width is kept.
    const int32_t grownW = width * 100 / zoom, grownH = height * 100 / zoom;
    view->SetViewSize(width > grownW ? width : grownW, height > grownH ? height : grownH);
    if (canvas) painted = view->PaintViewArea(canvas, 0, 0, m_slotWidth, m_slotHeight);
    // The window goes on being used, so its zoom and view size are put back whether or not the
    // painting worked.
    view->SetZoomPercent(zoom);
    view->SetViewSize(width, height);
  }
  if (!painted && window->Native()) {
    uint8_t visible = 0;
    window->Native()->IsVisible(&visible);
    // A hidden window is shown just for the capture and hidden again right after it, so its
    // visibility ends as it began.
    if (!visible) window->Native()->Show(1, 0);
    snapshot->SetScalePercent(scale);
    painted = fw_Succeeded(snapshot->CaptureWindow(window->Native(), &client));
    if (!visible) window->Native()->Show(0, 0);
  }
  IBase* image = nullptr;
  // The entry takes over the image reference and releases it in its destructor.
  if (painted && fw_Succeeded(snapshot->GetImage(&image)) && image) entry->picture = image;
}

uiWindowEntry* uiWindowsScreen::EntryAt(int32_t index) const {
  if (index < 0) return nullptr;
  return const_cast<fwTypedList<uiWindowEntry>&>(m_entries).GetAt(index);
}

// ------------------------------------------------------------ geometry

int32_t uiWindowsScreen::ScrollX() const {
  int32_t x = 0, y = 0;
  if (m_panel) m_panel->GetScrollPosition(&x, &y);
  return x;
}

// Turns a slot of the strip into screen position: minus the scroll, plus the drag distance while a
// drag runs. A slot at 115 with scroll 105 and drag -20 lands at -10. The mask keeps the index
// within the four slots.
fwRect uiWindowsScreen::ShiftedSlot(int32_t index) const {
  fwRect slot = m_slots[index & 3];
  slot.OffsetRect(-ScrollX() + (m_dragging ? m_drag : 0), 0);
  return slot;
}

fwRect uiWindowsScreen::EntryRect(int32_t index) const { return ShiftedSlot(index); }

// Painting and hit testing both take the button from here, so the touch area follows the drawn one
// while the strip moves.
fwRect uiWindowsScreen::CloseRect(int32_t index) const {
  const fwRect slot = ShiftedSlot(index);
  return ui_LayoutRectAt(kLayoutClose, slot.left, slot.top);
}

// Clamps the index into the list. The upper bound is applied first, so that an empty list, whose
// last index is -1, ends at 0.
void uiWindowsScreen::SetCurrent(int32_t index) {
  const int32_t last = int32_t(m_entries.GetCount()) - 1;
  if (index > last) index = last;
  if (index < 0) index = 0;
  m_current = index;
}

void uiWindowsScreen::ScrollToCurrent() {
  // Subtracting the first slot's left edge puts the current slot where the first one sits without
  // scrolling. With left edges at 10 and 220 the strip scrolls to 210.
  if (m_panel) m_panel->ScrollTo(m_slots[m_current & 3].left - m_slots[0].left, 0);
}

// Makes the entry nearest the middle of the panel current once scrolling ends. With slots 100 wide
// at 10, 115 and 220, a panel 240 wide and scroll 130, the middle is 250 and the slot centres are
// 60, 165 and 270, so index 2 wins. On a tie the lower index stays.
void uiWindowsScreen::SnapToCentre() {
  if (!m_panel || m_entries.GetCount() == 0) return;
  fwRect client;
  m_panel->GetClientRect(&client);
  const int32_t centre = ScrollX() + client.Width() / 2;
  int32_t best = 0, bestDistance = INT32_MAX;
  for (int32_t i = 0; i < int32_t(m_entries.GetCount()); ++i) {
    const int32_t slotCentre = m_slots[i].left + (m_slots[i].Width() + 1) / 2;
    const int32_t distance = slotCentre > centre ? slotCentre - centre : centre - slotCentre;
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  m_current = best;
  ScrollToCurrent();
  Redraw();
}

void uiWindowsScreen::ResetScrollParameters() {
  // The base class goes first, so that the values set below are the ones that remain.
  uiDialog::ResetScrollParameters();
  KineticScroll().decayPercent = kDecayPercent;
  KineticScroll().maxSpeedX = kMaxSpeed;
  KineticScroll().maxSpeedY = kMaxSpeed;
}

// ------------------------------------------------------------ painting

fwResult uiWindowsScreen::OnPaint(const fwRect* update) {
  uiDialog::OnPaint(update);
  uiPainter painter(this);
  ICanvas* canvas = painter.Canvas();
  fwRect client = m_clientRect;
  if (canvas) canvas->SetClipRect(&client);
  const fwRect pictureBase = ui_LayoutRect(kLayoutPicture);
  const fwRect frameBase = ui_LayoutRect(kLayoutFrame);
  const fwRect textBase = ui_LayoutRect(kLayoutText);
  const uint32_t count = m_entries.GetCount();
  int32_t index = 0;
  for (uiWindowEntry* entry : m_entries) {
    const fwRect slot = ShiftedSlot(index);
    const bool current = index == m_current;
    // The frame.
    fwRect frame = frameBase;
    // The layout rectangles for frame, picture and text are relative to the slot, so each is
    // offset by the slot's corner.
    frame.OffsetRect(slot.left, slot.top);
    const uint32_t colour = current ? kFrameCurrent : kFrameOther;
    const fwRect bands[4] = {{frame.left, frame.top, frame.right, frame.top + kFrameWidth},
                             {frame.left, frame.bottom - kFrameWidth, frame.right, frame.bottom},
                             {frame.left, frame.top, frame.left + kFrameWidth, frame.bottom},
                             {frame.right - kFrameWidth, frame.top, frame.right, frame.bottom}};
    for (const fwRect& band : bands) painter.FillRect(&band, colour);
    // The picture: its bottom edge at the slot's top + top + bottom of
    // the picture rectangle.
    fwRect picture = pictureBase;
    picture.OffsetRect(slot.left, slot.top);
    picture.bottom = slot.top + pictureBase.top + pictureBase.bottom;
    if (entry->picture) {
      const fwPoint at(picture.left, picture.top);
      const fwSize size(picture.Width(), picture.Height());
      painter.StretchBitmap(entry->picture, &at, &size);
    } else {
      const fwSize own = uiAppContext::ImageSize(kNoPicture);
      painter.DrawImage(kNoPicture, picture.left + (picture.Width() - own.width) / 2,
                        picture.top + (picture.Height() - own.height) / 2, 0, 0, 255);
    }
    if (current) {
      if (count > 1 && !KeyNavigation()) {
        const fwRect close = CloseRect(index);
        painter.DrawImageStretched(entry->closePressed ? kClosePressedImage : kCloseImage, close.left, close.top,
                                   close.Width(), close.Height(), 255);
      }
      fwRect text = textBase;
      text.OffsetRect(slot.left, slot.top);
      // Wrapping needs a painter to measure with, so it is done at the first painting as current
      // entry and then kept. LoadEntries makes new entries, which are wrapped again for the new
      // layout.
      if (!entry->linesReady) {
        entry->lineCount = WrapTitle(entry->title.GetString(), &painter, text.Width(), entry->lines);
        entry->linesReady = 1;
      }
      fwSize line(0, 0);
      // A capital and a letter with a descender give a line height that suits any title.
      painter.MeasureText("Ag", &line);
      painter.SetAlignment(UIALIGN_CENTER, UIALIGN_MIDDLE);
      fwRect row(text.left, text.top, text.right, text.top + line.height);
      for (int32_t l = 0; l < entry->lineCount && l < 2; ++l) {
        painter.DrawTextAligned(&row, entry->lines[l].GetString(), kTitleColour, 1);
        row.OffsetRect(0, line.height + 2);
      }
    }
    ++index;
  }
  // The page-indicator dots.
  if (count > 1) {
    const bool portrait = ui_GetScreenOrientation() == UI_ORIENTATION_PORTRAIT;
    const uint32_t currentDot = portrait ? kDotCurrent : kDotCurrentWide;
    const uint32_t otherDot = portrait ? kDotOther : kDotOtherWide;
    const fwSize dot = uiAppContext::ImageSize(currentDot);
    const int32_t gap = ui_LayoutMetric(kMetricDotGap);
    const fwRect area = ui_LayoutRect(kLayoutDots);
    // The row of dots is centred: three dots 10 wide with gaps of 4 take 38, so in an area 240
    // wide they start 101 from its left edge.
    const int32_t width = int32_t(count) * dot.width + (int32_t(count) - 1) * gap;
    int32_t x = area.left + (area.Width() - width) / 2;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t id = int32_t(i) == m_current ? currentDot : otherDot;
      painter.DrawImage(id, x, area.top, 0, 0, 255);
      x += dot.width + gap;
    }
  }
  if (canvas) canvas->ResetClipRect();
  return UI_HANDLED_SUCCESS;
}

// ------------------------------------------------------------ pointer

fwResult uiWindowsScreen::OnPointerDown(int32_t x, int32_t y) {
  m_pending = nullptr;
  const fwPoint point(x, y);
  int32_t index = 0;
  for (uiWindowEntry* entry : m_entries) {
    // The close button is tested before the slot, so that a press on it is not taken as a choice
    // of the window. It counts only on the current entry and with two or more windows.
    if (index == m_current && m_entries.GetCount() >= 2 && CloseRect(index).PtInRect(point)) {
      entry->closePressed = 1;
      m_pending = entry;
      break;
    }
    if (EntryRect(index).PtInRect(point)) {
      entry->pressed = 1;
      m_pending = entry;
      break;
    }
    ++index;
  }
  // A press outside the slots starts a drag at once. A press on an entry stays a press until
  // OnPointerMove sees it leave the slack.
  m_dragging = m_pending ? 0 : 1;
  m_drag = 0;
  m_down = point;
  Redraw();
  return UI_HANDLED_SUCCESS;
}

fwResult uiWindowsScreen::OnPointerMove(int32_t x, int32_t y) {
  if (m_pending && !m_dragging) {
    const int32_t dx = x - m_down.x, dy = y - m_down.y;
    // Past the slack in either direction the press is given up for good: moving back does not
    // restore it, and the release then ends a drag.
    if (dx > kPressSlack || dx < -kPressSlack || dy > kPressSlack || dy < -kPressSlack) {
      m_pending->pressed = 0;
      m_pending->closePressed = 0;
      m_pending = nullptr;
      m_dragging = 1;
    }
  }
  if (m_dragging) {
    // Measured from the point of the press, not from the last move, so the strip does not jump by
    // the slack or gather errors.
    m_drag = x - m_down.x;
    Redraw();
  }
  return UI_HANDLED_SUCCESS;
}

fwResult uiWindowsScreen::OnPointerUp(int32_t, int32_t) {
  if (m_dragging) {
    // Dragging left shows later entries, hence the subtraction below: a drag of -130 at pitch 105
    // gives -1 step and moves the current entry one up. SetCurrent stops it at the ends.
    const int32_t k = DragSteps(m_drag, Pitch());
    m_dragging = 0;
    m_drag = 0;
    SetCurrent(m_current - k);
    ScrollToCurrent();
    Redraw();
  } else if (uiWindowEntry* entry = m_pending) {
    m_current = m_entries.IndexOf(entry);
    // Read before the flags are cleared, since it decides between closing the window and switching
    // to it.
    const bool close = entry->closePressed != 0;
    entry->pressed = 0;
    entry->closePressed = 0;
    if (close) {
      // Cleared first, because closing the window deletes this entry.
      m_pending = nullptr;
      OnMenuCommand(kMenuCloseWindow);
    } else {
      // The pending entry's window becomes active as the screen goes.
      Destroy();
    }
  }
  m_dragging = 0;
  m_drag = 0;
  if (m_state != UISTATE_DESTROYED) m_pending = nullptr;
  return UI_HANDLED_SUCCESS;
}

// ------------------------------------------------------------ keys

fwResult uiWindowsScreen::OnKeyDown(uint32_t) { return UI_NOT_HANDLED; }

fwResult uiWindowsScreen::OnChar(uint32_t key) {
  if (key != KC_LEFT && key != KC_RIGHT) return UI_NOT_HANDLED;
  // In pointer mode the arrows are swallowed without effect.
  if (!KeyNavigation()) return UI_HANDLED_SUCCESS;
  SetCurrent(m_current + (key == KC_LEFT ? -1 : 1));
  ScrollToCurrent();
  Redraw();
  return UI_HANDLED_SUCCESS;
}

// ------------------------------------------------------------ events

fwResult uiWindowsScreen::OnEvent(const uiEvent& event) {
  const bool fromPanel = m_panel && event.Window() == m_panel;
  const bool fromSelf = event.Window() == this;
  if (fromPanel) {
    // The panel's positions are in its content: into the screen's.
    int32_t scrollX = 0, scrollY = 0;
    m_panel->GetScrollPosition(&scrollX, &scrollY);
    const int32_t x = event.X() - scrollX;
    // The hit tests subtract the scroll as well, so both sides must be in screen coordinates. With
    // scroll 210, a content x of 300 becomes 90; y also gains the header's height, as the panel
    // lies below it.
    const int32_t y = event.Y() + ui_LayoutRect(kLayoutHeader).bottom - scrollY;
    switch (event.Id()) {
      case EV_MOUSE_DOWN: return OnPointerDown(x, y);
      case EV_MOUSE_MOVE: return OnPointerMove(x, y);
      case EV_MOUSE_UP: return OnPointerUp(x, y);
      case EV_CHAR: return OnChar(event.Key());
      // The scroll event is reported as not handled even after snapping.
      case UIEV_SCROLL_END: SnapToCentre(); return UI_NOT_HANDLED;
      default: break;
    }
  }
  if (m_menu && event.Window() == m_menu) {
    if (event.Id() == EV_COMMAND) {
      // The command is read before the menu that sent it is released, and the menu goes before the
      // command runs, as that may close this screen.
      const int32_t command = event.SignedCode();
      ReleaseMenu();
      if (command == kMenuNewWindow) OnMenuCommand(kMenuNewWindow);
      else if (command == kMenuItemClose) OnMenuCommand(kMenuCloseWindow);
      return UI_HANDLED_SUCCESS;
    }
    if (event.Id() == UIEV_OUTSIDE_TAP) {
      ReleaseMenu();
      return UI_HANDLED_SUCCESS;
    }
  }
  if (m_box && event.Window() == m_box && event.Id() == EV_POPUP_ANSWER) {
    // Both values are read before the box is released. Other boxes and other answers just close
    // the box.
    const bool exit = event.Code() == EV_CONFIRM_EXIT && event.Value() == UI_ANSWER_FIRST;
    ReleaseBox();
    // Yes to the exit question leaves the browser, as the main frame's own
    // question does.
    if (exit) {
      if (uiBrowserAppInterface* app = ui_RunningBrowserApp()) app->Stop();
    }
    return UI_HANDLED_SUCCESS;
  }
  uiMainFrame* frame = Frame();
  if (event.Id() == EV_TEXT_INPUT_DONE && frame && frame->InputKeyboard() && event.Window() == frame->InputKeyboard()) {
    // The text is copied before the keyboard that sent it is destroyed.
    m_url = event.Pointer<const char>() ? event.Pointer<const char>() : "";
    m_url.Trim();
    frame->DestroyInputKeyboard();
    // Posted rather than called, so that the screen is not torn down within the keyboard's own
    // event.
    PostEvent(this, EV_NAVIGATE_URL, this, 0);
    return UI_HANDLED_SUCCESS;
  }
  if (event.Id() == EV_NAVIGATE_URL && fromSelf) {
    NavigateTyped();
    return UI_HANDLED_SUCCESS;
  }
  return uiDialog::OnEvent(event);
}

// The screen closes first, and the address then goes to the browser active at that point. An empty
// address leaves its page as it is.
void uiWindowsScreen::NavigateTyped() {
  Destroy();
  const fwString url = NormaliseUrl(m_url.GetString());
  uiBrowser* view = ui_ActiveBrowser();
  if (url.IsEmpty() || !view) return;
  if (fwBrowserHandle* handle = view->Handle()) handle->control->Navigate(handle, url.GetString());
}

// ------------------------------------------------------------ commands

void uiWindowsScreen::OnActivate() {
  uiMainFrame* frame = Frame();
  const bool full = frame && frame->WindowCount() >= kMaxWindows;
  // With keys, Option is offered even when no more windows fit, since the menu disables its own
  // row. In pointer mode the New key is left blank instead.
  if (KeyNavigation()) {
    ui_ShowSoftKeys(this, {{kCommandOption, kTextOption, "Option"}, {kCommandOk, kTextOk, "OK"},
                           {UI_COMMAND_CLOSE_BACK, kTextClose, "Close"}});
  } else if (full) {
    ui_ShowSoftKeys(this, {{0, 0, ""}, {0, 0, ""}, {UI_COMMAND_CLOSE_BACK, kTextClose, "Close"}});
  } else {
    ui_ShowSoftKeys(this, {{kCommandNew, kTextNew, "New"}, {0, 0, ""}, {UI_COMMAND_CLOSE_BACK, kTextClose, "Close"}});
  }
}

fwResult uiWindowsScreen::OnCommand(int32_t commandId) {
  switch (commandId) {
    case kCommandOk:
      // Marking the current entry as pending makes Destroy activate its window. Closing with the
      // back command sets no such mark.
      if (KeyNavigation()) m_pending = EntryAt(m_current);
      Destroy();
      return UI_HANDLED_SUCCESS;
    case UI_COMMAND_CLOSE_BACK: Destroy(); return UI_HANDLED_SUCCESS;
    case kCommandNew:
      if (!KeyNavigation()) OnMenuCommand(kMenuNewWithUrl);
      return UI_HANDLED_SUCCESS;
    case kCommandOption:
      if (KeyNavigation()) OnMenuCommand(kMenuOption);
      return UI_HANDLED_SUCCESS;
    case kCommandClose: OnMenuCommand(kMenuCloseWindow); return UI_HANDLED_SUCCESS;
    default: return UI_HANDLED_SUCCESS;
  }
}

// The soft keys, the popup menu and the close button all come through here, so an action behaves
// the same whichever way it was started.
fwResult uiWindowsScreen::OnMenuCommand(int32_t command) {
  switch (command) {
    case kMenuOption: OpenMenu(); return UI_HANDLED_SUCCESS;
    case kMenuNewWindow: OpenNewWindow(false); return UI_HANDLED_SUCCESS;
    case kMenuClose: Destroy(); return UI_HANDLED_SUCCESS;
    case kMenuNewWithUrl: OpenNewWindow(true); return UI_HANDLED_SUCCESS;
    case kMenuCloseWindow: CloseCurrentWindow(); return UI_HANDLED_SUCCESS;
    default: return UI_NOT_HANDLED;
  }
}

void uiWindowsScreen::ReleaseMenu() {
  m_menuOpen = 0;
  uiItemListPanel* menu = m_menu;
  if (!menu) return;
  // The member is cleared before the release, so later events no longer match it. The release is
  // deferred because this also runs while the menu's own event is being handled.
  m_menu = nullptr;
  uiDeferredRelease::End(menu);
}

void uiWindowsScreen::OpenMenu() {
  // Releasing the old menu first keeps at most one open and lets OnLayoutChanged call this again
  // for the new layout.
  ReleaseMenu();
  auto* menu = new (std::nothrow) uiItemListPanel();
  if (!menu) return;
  const fwRect rect = ui_LayoutRect(kLayoutMenu);
  if (!menu->Create(this, &rect, 0)) {
    delete menu;
    return;
  }
  uiMainFrame* frame = Frame();
  const uint32_t windows = frame ? frame->WindowCount() : 0;
  const struct {
    int32_t command;
    uint32_t text;
    bool enabled;
  } rows[] = {{kMenuNewWindow, kTextNewWindow, windows < kMaxWindows}, {kMenuItemClose, kTextCloseWindow, windows >= 2}};
  for (const auto& r : rows) {
    auto* row = new (std::nothrow) uiIconTextRow(r.command, r.text, 1);
    if (!row) continue;
    // A row that does not apply stays visible but cannot be chosen: a new window at the limit, or
    // closing with fewer than two windows.
    if (!r.enabled) row->SetFlags(row->Flags() & ~UILI_SELECTABLE);
    menu->AddItem(row);
  }
  menu->AddListener(this);
  m_menu = menu;
  m_menuOpen = 1;
  menu->Show(1, 1, 0);
}

void uiWindowsScreen::ReleaseBox() {
  uiMessageBox* box = m_box;
  if (!box) return;
  m_box = nullptr;
  uiDeferredRelease::End(box);
}

// Shows one box at a time, replacing the previous one. The answer event comes back as the code of
// EV_POPUP_ANSWER, which is how OnEvent recognises the exit question. If the box cannot be made,
// nothing is shown and m_box stays null.
void uiWindowsScreen::ShowBox(const char* text, uint32_t kind, uint32_t answerEvent, uint32_t timeoutMs) {
  ReleaseBox();
  auto* box = new (std::nothrow) uiMessageBox();
  if (!box) return;
  if (!box->Show(m_panel ? static_cast<uiWindow*>(m_panel) : this, text, kind, answerEvent, timeoutMs)) {
    delete box;
    return;
  }
  box->AddListener(this);
  m_box = box;
}

void uiWindowsScreen::OpenNewWindow(bool askUrl) {
  uiMainFrame* frame = Frame();
  if (!frame) return;
  if (frame->WindowCount() >= kMaxWindows) {
    ShowBox(uiAppContext::Text(kTextLimit, "The new window can't open more than 4."), UI_MSGBOX_OK, 0, 0);
    return;
  }
  uiBrowserAppInterface* app = ui_RunningBrowserApp();
  const uint8_t effects = app ? app->EffectsFlag() : 0;
  // The effects flag is off only while the window opens. It is restored before the result is
  // checked, so a failure does not leave it off.
  if (app) app->SetEffectsFlag(0);
  const int opened = frame->OpenWindowWithUrl("", 0);
  if (app) app->SetEffectsFlag(effects);
  if (!opened) {
    ShowBox(kTextNoMemory, UI_MSGBOX_OK, 0, 0);
    return;
  }
  // The list is rebuilt so that the new window has its entry, and the soft keys are set again
  // because the limit may now be reached.
  LoadEntries();
  Show(1, 1, 0);
  OnActivate();
  Redraw();
  if (!askUrl) {
    Destroy();
    PostEvent(frame, EV_WINDOW_CLOSED, this, 0);
    return;
  }
  if (frame->Native()) {
    // The typed text returns to OnEvent as EV_TEXT_INPUT_DONE and ends in NavigateTyped. Until
    // then this screen stays open behind the keyboard.
    fwEvent event = {EV_SHOW_KEYBOARD, 0, 0, reinterpret_cast<uintptr_t>(&m_keyboard)};
    frame->Native()->PostEvent(&event);
  }
}

void uiWindowsScreen::CloseCurrentWindow() {
  uiMainFrame* frame = Frame();
  if (!frame) return;
  // The last window is not closed here; the user is asked about leaving the browser instead.
  if (m_entries.GetCount() <= 1) {
    ShowBox(uiAppContext::Text(kTextExit, "Will you exit the browser?"), UI_MSGBOX_YES_NO, EV_CONFIRM_EXIT, 0);
    return;
  }
  uiWindowEntry* entry = m_entries.RemoveAt(m_current);
  if (!entry) return;
  // The window pointer is saved before the entry holding it is deleted, and a pending mark on that
  // entry is dropped so that it does not dangle.
  uiBrowser* window = entry->window;
  if (m_pending == entry) m_pending = nullptr;
  delete entry;
  ShowBox(uiAppContext::Text(kTextProcessing, "Task Processing..."), UI_MSGBOX_TIMED, 0, kProcessingMs);
  // Brings the box onto the screen before the window is closed.
  if (ISystem* system = fw_GetSystem()) system->UpdateScreen();
  if (window) frame->CloseWindow(window, 0);
  // The same index now names the entry after the removed one. If the last was removed, it is
  // clamped: closing index 3 of four leaves index 2 current.
  SetCurrent(m_current);
  if (m_panel) {
    int32_t width = 0, height = 0;
    m_panel->GetContentSize(&width, &height);
    m_panel->SetContentSize(width - Pitch(), height);
  }
  ScrollToCurrent();
  if (uiCommandBar* bar = frame->CommandBar()) bar->Show(1, 0, 0);
  OnActivate();
  Show(1, 1, 0);
  Redraw();
}

// ------------------------------------------------------------ life

void uiWindowsScreen::OnLayoutChanged(uint32_t value) {
  const fwRect rect = ui_LayoutRect(kLayoutScreen);
  ui_SetWindowRect(this, &rect);
  OnActivate();
  // New slots come before new entries, so that the pictures are captured again at the new slot
  // size.
  LayoutSlots();
  LoadEntries();
  if (m_menuOpen) OpenMenu();
  uiDialog::OnLayoutChanged(value);
}

// May run more than once: the destructor calls it again. The first block is skipped once the
// screen is destroyed, and the releases do nothing when there is no menu or box.
void uiWindowsScreen::Destroy() {
  if (m_native && m_state != UISTATE_DESTROYED) {
    uiMainFrame* frame = Frame();
    if (m_pending && frame && frame->ActiveView()) {
      uiBrowser* window = m_pending->window;
      // Cleared before the switch, so that a further call finds no window left to activate.
      m_pending = nullptr;
      if (window && frame->WindowCount() > 0) frame->SetActiveView(window);
    }
    ui_CloseScreenToBrowser();
  }
  ReleaseMenu();
  ReleaseBox();
  uiDialog::Destroy();
}
