// The page strip shared by the recent-pages screen and the scrapbook (see
// uiPageStripScreen.h).
#include "ui/screens/uiPageStripScreen.h"

#include <new>

#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiPanel.h"

namespace {

// The header pieces over layout rectangles 284 and 285.
constexpr uint32_t kRectHeader = 284;
constexpr uint32_t kRectHeaderButtons = 285;
// Three image pieces: the first is stretched over the header's width, the second drawn as it is,
// and the third stretched over what the second leaves free.
constexpr uint32_t kHeaderStrip = 328, kHeaderLeft = 329, kHeaderRest = 330;
constexpr uint32_t kCloseImage = 331, kClosePressedImage = 332;
constexpr uint32_t kLeftArrow = 107, kRightArrow = 108;
// The placeholder of a card without picture.
constexpr uint32_t kPlaceholderFrame = 350, kPlaceholderPage = 200;
constexpr int32_t kPlaceholderX = 26, kPlaceholderY = 11;
// Distance from a card's edge to its picture; presses on this rim select a card but do not open
// it.
constexpr int32_t kPictureInset = 4;
// Both are measured down from the card's bottom edge, which gives the title a strip 48 pixels
// high.
constexpr int32_t kTitleTop = 6, kTitleBottom = 54;
constexpr int32_t kBorderWidth = 3;
// Space left beside a card that the keys scroll into view.
constexpr int32_t kKeyMargin = 10;
constexpr uint32_t kGround = 0x303030;

}  // namespace

// ------------------------------------------------------------ cards

uiStripCard::uiStripCard(const char* title, const char* url, IBase* picture, int32_t value)
    : uiPageCard(title, url, picture), m_value(value) {
  SetFontHeight(ui_ScaledFontHeight(kFontHeight));
  SetTextColour(kTextColour);
}

// Derives the parts from the card's rectangle. For (100, 50, 300, 250) the picture is (104, 54,
// 296, 246) and the title (100, 256, 300, 304), below the card and outside its frame.
void uiStripCard::Layout(const fwRect& rect) {
  m_rects[0] = rect;
  m_rects[1] = rect;
  m_rects[1].InflateRect(-kPictureInset, -kPictureInset);
  m_rects[2] = rect;
  m_rects[3] = fwRect(rect.left, rect.bottom + kTitleTop, rect.right, rect.bottom + kTitleBottom);
}

// Returns 0 on the picture and -1 elsewhere, the title included.
int uiStripCard::HitTest(int32_t x, int32_t y) { return m_rects[1].PtInRect(fwPoint(x, y)) ? 0 : -1; }

void uiStripCard::Draw(uiPainter* painter) {
  DrawPicture(painter, 255, false);
  DrawTitle(painter);
}

void uiStripCard::DrawPicture(uiPainter* painter, uint32_t alpha, bool selected) {
  if (!painter) return;
  const fwRect& frame = m_rects[0];
  // A card without a picture object shows a frame with a page image set into it, at the same
  // opacity.
  if (m_object) {
    DrawImage(painter, alpha);
  } else {
    painter->DrawImage(kPlaceholderFrame, frame.left, frame.top, 0, 0, alpha);
    painter->DrawImage(kPlaceholderPage, frame.left + kPlaceholderX, frame.top + kPlaceholderY, 0, 0, alpha);
  }
  // The top byte of a colour is its transparency, the reverse of alpha: alpha 255 gives 0 and
  // alpha 200 gives 55. A plain colour with a zero top byte is therefore opaque.
  const uint32_t colour = (selected ? kSelectedBorder : kBorder) | ((255u - (alpha & 0xffu)) << 24);
  const fwRect top(frame.left, frame.top, frame.right, frame.top + kBorderWidth);
  const fwRect bottom(frame.left, frame.bottom - kBorderWidth, frame.right, frame.bottom);
  // The side strips leave out the 3 pixels that the top and bottom strips cover; overlapping
  // corners would show darker when a dragged card is drawn half transparent.
  const fwRect left(frame.left, frame.top + kBorderWidth, frame.left + kBorderWidth, frame.bottom - kBorderWidth);
  const fwRect right(frame.right - kBorderWidth, frame.top + kBorderWidth, frame.right, frame.bottom - kBorderWidth);
  const fwRect* strips[4] = {&top, &bottom, &left, &right};
  for (const fwRect* strip : strips) painter->FillRect(strip, colour);
}

// ------------------------------------------------------------ life

uiPageStripScreen::uiPageStripScreen() = default;

uiPageStripScreen::~uiPageStripScreen() {
  // The window goes first and the cards after it, as Destroy leaves them in the list.
  uiPageStripScreen::Destroy();
  FreeEntries();
}

void uiPageStripScreen::Destroy() {
  // Points at a card in m_entries and owns nothing, so it is just cleared.
  m_dragged = nullptr;
  uiFrame::Destroy();
}

// Without a main frame this is false, so the screen behaves as in touch mode.
bool uiPageStripScreen::KeyMode() { return ui_MainFrame::Frame() && ui_MainFrame::InputByte() != 0; }

int uiPageStripScreen::CreateStrip(uiWindow* parent, const fwRect* rect, uint32_t style) {
  if (!parent || !rect) return 0;
  if (!uiFrame::Create(parent, rect, 0, style)) return 0;
  if (m_panel) m_panel->AddListener(this);
  // The derived screen fills the list here; a result other than 1 fails the creation. The cards
  // have to be there before UpdateContentSize, which works from their number.
  const int loaded = LoadEntries();
  if (loaded != 1) return 0;
  LayoutEntries();
  UpdateContentSize();
  return 1;
}

bool uiPageStripScreen::AddEntry(uiStripCard* entry) {
  if (!entry) return false;
  // Takes over the card in any case: a refused one is deleted here, so the caller must not use it
  // after false. The limit of kMaxSlots gives each card a rectangle of its own in m_rects.
  if (EntryCount() >= MaxEntries() || EntryCount() >= kMaxSlots || !m_entries.AddTail(entry)) {
    delete entry;
    return false;
  }
  return true;
}

void uiPageStripScreen::FreeEntries() {
  // Cleared before the cards go, because it may point at one of them.
  m_dragged = nullptr;
  while (uiStripCard* entry = m_entries.GetFirst()) {
    m_entries.Remove(entry);
    delete entry;
  }
}

// Null for an index outside the list; that includes -1, which stands for no selection, so callers
// need not test it first.
uiStripCard* uiPageStripScreen::EntryAt(int32_t index) const {
  int32_t i = 0;
  for (uiStripCard* entry : m_entries)
    if (i++ == index) return entry;
  return nullptr;
}

int32_t uiPageStripScreen::ScrollX() const {
  int32_t x = 0, y = 0;
  if (m_panel) m_panel->GetScrollPosition(&x, &y);
  return x;
}

void uiPageStripScreen::Close() {
  // The change back to the browser comes before Destroy ends this window.
  ui_CloseScreenToBrowser();
  Destroy();
}

void uiPageStripScreen::OpenSelected() {
  uiStripCard* entry = EntryAt(m_selected);
  if (!entry) return;
  OpenEntry(entry);
  // The card belongs to this screen: it is opened before the screen goes.
  Close();
}

// ------------------------------------------------------------ layout

void uiPageStripScreen::LayoutEntries() {
  GetClientRect(&m_client);
  // Four layout ids in a row: close button, left arrow, right arrow and the first card's place.
  const uint32_t first = FirstLayoutId();
  m_closeRect = ui_LayoutRect(first);
  m_leftRect = ui_LayoutRect(first + 1);
  m_rightRect = ui_LayoutRect(first + 2);
  m_rects[0] = ui_LayoutRect(first + 3);
  m_gap = EntryGap();
  const int32_t step = m_rects[0].Width() + m_gap;
  // The other places follow from the first at equal steps: a card 200 wide with a gap of 20 puts
  // slot 3 at 660 pixels right of slot 0. These are content coordinates; painting and hit tests
  // take the scroll off.
  for (int32_t i = 1; i < kMaxSlots; ++i) {
    m_rects[i] = m_rects[i - 1];
    m_rects[i].OffsetRect(step, 0);
  }
  // Whole cards that fit: 800 / 220 gives 3. It is at least 1, also when the step is not positive
  // and cannot be divided by.
  m_perScreen = step > 0 ? m_client.Width() / step : 1;
  if (m_perScreen < 1) m_perScreen = 1;
  if (m_selected >= m_perScreen && m_panel) {
    // Brings the selected card in as the last of those that fit: with card 5 selected and 3
    // fitting, slot 3 goes to the left edge.
    m_panel->ScrollTo(m_rects[(m_selected - m_perScreen + 1) % kMaxSlots].left, 0);
  }
  m_pressArea = ClosePressArea();
}

void uiPageStripScreen::UpdateContentSize() {
  const int32_t count = EntryCount();
  if (!m_panel || count < 1) return;
  const int32_t right = m_rects[(count - 1) % kMaxSlots].right + m_gap;
  // The content grows when the cards pass the right edge; otherwise its size is left alone. With
  // the last card ending at 1110, a gap of 20 and a client from 0 to 800, 1130 is past 800 and the
  // content becomes 1150 wide.
  if (right > m_client.right) m_panel->SetContentSize(right + m_client.left + m_gap, m_client.Height());
}

void uiPageStripScreen::OnLayoutChanged(uint32_t value) {
  const fwRect rect = ui_LayoutRect(StripLayout());
  // The window takes its new size first, since LayoutEntries reads the client rectangle from it.
  ui_SetWindowRect(this, &rect);
  LayoutEntries();
  UpdateContentSize();
  uiFrame::OnLayoutChanged(value);
}

// ------------------------------------------------------------ painting

fwResult uiPageStripScreen::OnPaint(const fwRect* update) {
  uiFrame::OnPaint(update);
  uiPainter painter(this);
  // A dark ground under the white titles.
  painter.FillRect(&m_client, kGround);
  // The header: the strip over rectangle 284's width, then the left piece
  // and the rest of rectangle 285.
  const fwRect header = ui_LayoutRect(kRectHeader);
  const fwRect buttons = ui_LayoutRect(kRectHeaderButtons);
  const fwSize strip = uiAppContext::ImageSize(kHeaderStrip);
  if (strip.width >= 1) painter.DrawImageStretched(kHeaderStrip, header.left, header.top, header.Width(), strip.height, 255);
  const fwSize left = uiAppContext::ImageSize(kHeaderLeft);
  const fwSize rest = uiAppContext::ImageSize(kHeaderRest);
  painter.DrawImage(kHeaderLeft, buttons.left, buttons.top, 0, 0, 255);
  painter.DrawImageStretched(kHeaderRest, buttons.left + left.width, buttons.top, buttons.Width() - left.width,
                             rest.height, 255);

  // The cards, clipped to the client area less a pixel.
  const int32_t scroll = ScrollX();
  fwRect clip = m_client;
  clip.InflateRect(-1, -1);
  ICanvas* canvas = painter.Canvas();
  if (canvas) canvas->SetClipRect(&clip);
  int32_t index = 0;
  for (uiStripCard* entry : m_entries) {
    fwRect r = m_rects[index % kMaxSlots];
    // The card keeps this scrolled rectangle after painting, and the release and tap handlers test
    // the pointer against it.
    r.OffsetRect(-scroll, 0);
    entry->Layout(r);
    entry->DrawPicture(&painter, 255, index == m_selected);
    entry->DrawTitle(&painter);
    ++index;
  }
  if (m_dragged) {
    // The dragged card is painted last, so it lies above the others, and then gets its old
    // rectangle back. OnStripPointerUp adds the drag distance to that rectangle and would count it
    // twice without this.
    const fwRect shown = m_dragged->FrameRect();
    fwRect moved = shown;
    moved.OffsetRect(m_dragX, m_dragY);
    m_dragged->Layout(moved);
    m_dragged->DrawPicture(&painter, kDragOpacity, true);
    m_dragged->Layout(shown);
  }
  if (canvas) canvas->ResetClipRect();

  // The close button and the arrows that have something to show.
  const bool closeLit = m_pressedButton == kCloseButton;
  painter.DrawImageStretched(closeLit ? kClosePressedImage : kCloseImage, m_closeRect.left, m_closeRect.top,
                             m_closeRect.Width(), m_closeRect.Height(), 255);
  // Shown once the first card's left edge has been scrolled out.
  if (scroll > m_rects[0].left) {
    painter.DrawImageStretched(kLeftArrow, m_leftRect.left, m_leftRect.top, m_leftRect.Width(), m_leftRect.Height(),
                               255);
  }
  const int32_t count = EntryCount();
  // Shown while the last card reaches past the visible part: with a client 800 wide and the card
  // ending at 1110, until the scroll position is 310.
  if (count > 0 && m_client.Width() + scroll < m_rects[(count - 1) % kMaxSlots].right) {
    painter.DrawImageStretched(kRightArrow, m_rightRect.left, m_rightRect.top, m_rightRect.Width(),
                               m_rightRect.Height(), 255);
  }
  return UI_HANDLED_SUCCESS;
}

// ------------------------------------------------------------ pointer

int32_t uiPageStripScreen::EntryAtPoint(int32_t x, int32_t y) const {
  // The pointer is in window coordinates, so the scroll is taken off the content rectangles. A
  // point in a gap or on a title gives -1.
  const int32_t scroll = ScrollX();
  const fwPoint point(x, y);
  for (int32_t i = 0; i < EntryCount() && i < kMaxSlots; ++i) {
    fwRect r = m_rects[i];
    r.OffsetRect(-scroll, 0);
    if (r.PtInRect(point)) return i;
  }
  return -1;
}

void uiPageStripScreen::ResetPress() {
  m_entryPressed = 0;
  m_dragged = nullptr;
  // When the keys had moved to the close button (a saved selection and no current one), the reset
  // leaves the button marked; otherwise OnStripChar could not come back from it with Down.
  m_pressedButton = KeyMode() && m_savedSelection >= 0 && m_selected < 0 ? kCloseButton : kNoButton;
  m_dragX = m_dragY = 0;
  m_sampleCount = 0;
}

void uiPageStripScreen::ScrollBy(int32_t dx) {
  if (!m_panel || dx == 0) return;
  int32_t width = 0, height = 0;
  m_panel->GetContentSize(&width, &height);
  int32_t x = ScrollX() + dx;
  // The upper limit comes before the lower one: content 600 wide in a client of 800 gives -200,
  // which the next line raises to 0.
  if (x > width - m_client.Width()) x = width - m_client.Width();
  if (x < 0) x = 0;
  m_panel->ScrollTo(x, 0);
}

fwResult uiPageStripScreen::OnStripPointerDown(int32_t x, int32_t y) {
  // The strip follows the pointer also above itself (a card lifted out).
  if (m_panel && m_panel->Native()) m_panel->Native()->SetCapture();
  m_pressedButton = kNoButton;
  m_dragged = nullptr;
  m_entryPressed = 0;
  const fwPoint point(x, y);
  // The close button's press area is tested first, so it wins over a card or the strip beneath it.
  if (m_pressArea.PtInRect(point)) {
    m_pressedButton = kCloseButton;
    Redraw();
    return UI_HANDLED_SUCCESS;
  }
  if (!m_client.PtInRect(point)) return UI_HANDLED_SUCCESS;
  const int32_t index = EntryAtPoint(x, y);
  if (index >= 0) {
    // The press selects the card at once. Whether it becomes a tap, a scroll or a lift is decided
    // by the moves and the release.
    m_selected = index;
    m_entryPressed = 1;
    Redraw();
  }
  m_downX = m_lastX = x;
  m_downY = y;
  m_dragX = m_dragY = 0;
  m_sampleCount = 0;
  return UI_HANDLED_SUCCESS;
}

fwResult uiPageStripScreen::OnStripPointerMove(int32_t x, int32_t y) {
  m_dragX = x - m_downX;
  m_dragY = y - m_downY;
  // Positive when the pointer goes left, which moves the strip on to later cards.
  const int32_t dx = m_lastX - x;
  m_lastX = x;
  if (m_pressedButton == kCloseButton) return UI_HANDLED_SUCCESS;
  if (m_dragged) {
    Redraw();
    return UI_HANDLED_SUCCESS;
  }
  if (!m_entryPressed) {
    // The strip follows the pointer sideways.
    ScrollBy(dx);
    Redraw();
    return UI_HANDLED_SUCCESS;
  }
  // The first kSamples moves on a card are just recorded, so that a small tremble neither scrolls
  // nor lifts it; the move after them decides.
  if (m_sampleCount < kSamples) {
    m_sampleX[m_sampleCount] = m_dragX;
    m_sampleY[m_sampleCount] = m_dragY;
    ++m_sampleCount;
    Redraw();
    return UI_HANDLED_SUCCESS;
  }
  // Compares the sums of the squared distances. Offsets of 3 and 4 across give 25, 5 and 6 up give
  // 61, so the card is lifted. Squaring drops the sign, so a move down lifts as well. 64 bits keep
  // the squares from overflowing, and a tie scrolls.
  int64_t across = 0, up = 0;
  for (int32_t i = 0; i < kSamples; ++i) {
    across += int64_t(m_sampleX[i]) * m_sampleX[i];
    up += int64_t(m_sampleY[i]) * m_sampleY[i];
  }
  if (up <= across) {
    // Mostly sideways: the press goes and the strip scrolls.
    m_entryPressed = 0;
    // Scrolls by the whole way since the press, to make up for the moves spent on sampling; later
    // moves add their own distance.
    ScrollBy(m_downX - x);
  } else {
    m_dragged = EntryAt(m_selected);
  }
  Redraw();
  return UI_HANDLED_SUCCESS;
}

fwResult uiPageStripScreen::OnStripPointerUp(int32_t x, int32_t y) {
  if (m_panel && m_panel->Native()) m_panel->Native()->ReleaseCapture();
  if (uiStripCard* dragged = m_dragged) {
    // The line is a rectangle of the screen: the card's place is taken
    // there too.
    fwRect moved(dragged->FrameRect().left, dragged->FrameRect().top + m_dragY, dragged->FrameRect().left,
                 dragged->FrameRect().top + m_dragY);
    ClientToScreen(&moved);
    // Opens the card when its top edge was released above the line. In screen coordinates, a top
    // of 200 dragged by -150 is at 50, above a line at 80. Released lower down, the card falls
    // back through ResetPress.
    if (moved.top < ui_LayoutRect(DropLineLayout()).top) {
      m_dragged = nullptr;
      // m_selected still names the dragged card, since the press that lifted it set it.
      OpenSelected();
      return UI_HANDLED_SUCCESS;
    }
  } else if (m_pressedButton == kCloseButton) {
    // The release has to be on the button too, so sliding off it cancels the close.
    if (m_pressArea.PtInRect(fwPoint(x, y))) {
      Close();
      return UI_HANDLED_SUCCESS;
    }
  } else if (m_entryPressed && m_sampleCount < kSamples) {
    // A press that did not move away: a tap on the picture opens it.
    uiStripCard* entry = EntryAt(m_selected);
    if (entry && entry->PictureRect().PtInRect(fwPoint(x, y))) {
      OpenSelected();
      return UI_HANDLED_SUCCESS;
    }
  }
  ResetPress();
  Redraw();
  return UI_HANDLED_SUCCESS;
}

fwResult uiPageStripScreen::OnStripTap(int32_t x, int32_t y) {
  // The release has decided already; a tap that comes after it finds the
  // press reset.
  uiStripCard* entry = m_entryPressed ? EntryAt(m_selected) : nullptr;
  if (entry && entry->PictureRect().PtInRect(fwPoint(x, y))) {
    OpenSelected();
    return UI_HANDLED_SUCCESS;
  }
  if (m_pressedButton == kCloseButton && m_closeRect.PtInRect(fwPoint(x, y))) {
    Close();
    return UI_HANDLED_SUCCESS;
  }
  ResetPress();
  Redraw();
  return UI_HANDLED_SUCCESS;
}

// ------------------------------------------------------------ keys

fwResult uiPageStripScreen::OnStripKeyDown(uint32_t key) {
  // Delete closes in touch mode as well; OK needs key mode and at least one card.
  if (key == KC_DELETE) return OnCommand(kCommandClose);
  if (key == KC_OK && KeyMode() && EntryCount() > 0) return OnCommand(kCommandOpen);
  return UI_NOT_HANDLED;
}

fwResult uiPageStripScreen::OnStripChar(uint32_t key) {
  if (!KeyMode() || EntryCount() < 1) return UI_NOT_HANDLED;
  switch (key) {
    case KC_UP:
      // Up remembers the card and moves to the close button: from card 4, the saved index is 4 and
      // the selection -1. A second Up skips this, so the 4 is not lost, and Down brings it back.
      if (m_selected >= 0) {
        m_savedSelection = m_selected;
        m_selected = -1;
      }
      m_pressedButton = kCloseButton;
      break;
    case KC_DOWN:
      if (m_pressedButton == kCloseButton) {
        m_pressedButton = kNoButton;
        m_selected = m_savedSelection >= 0 ? m_savedSelection : 0;
        m_savedSelection = -1;
      }
      break;
    case KC_LEFT:
      // Left and Right stop at the ends of the strip and do nothing while the close button is
      // marked.
      if (m_pressedButton != kCloseButton && m_selected > 0) --m_selected;
      break;
    case KC_RIGHT:
      if (m_pressedButton != kCloseButton && m_selected < EntryCount() - 1) ++m_selected;
      break;
    default: return UI_NOT_HANDLED;
  }
  ScrollSelectedIntoView();
  Redraw();
  return UI_HANDLED_SUCCESS;
}

void uiPageStripScreen::ScrollSelectedIntoView() {
  if (m_selected < 0 || m_pressedButton == kCloseButton) return;
  fwRect r = m_rects[m_selected % kMaxSlots];
  r.OffsetRect(-ScrollX(), 0);
  // Scrolls a little further than needed: a card starting at -30 against an edge at 0 scrolls by
  // -40, one ending at 830 against 800 by 40.
  if (r.left < m_client.left) ScrollBy(r.left - m_client.left - kKeyMargin);
  else if (r.right > m_client.right) ScrollBy(r.right - m_client.right + kKeyMargin);
}

fwResult uiPageStripScreen::OnCommand(int32_t command) {
  if (command == kCommandOpen) {
    // In key mode the open command acts on what is marked, so with the close button marked it
    // closes the screen.
    if (KeyMode() && m_pressedButton == kCloseButton) Close();
    else OpenSelected();
  } else if (command == kCommandClose) {
    Close();
  }
  return UI_HANDLED_SUCCESS;
}

fwResult uiPageStripScreen::OnEvent(const uiEvent& event) {
  // Input is taken from the panel alone; events of other windows, or with no panel, go to the
  // frame class.
  if (!m_panel || event.Window() != m_panel) return uiFrame::OnEvent(event);
  const int32_t scroll = ScrollX();
  // The panel reports positions in its scrolled content; taking the scroll off gives the place on
  // the window, which the handlers and the painted card rectangles use. The strip does not scroll
  // vertically, so y stays.
  const int32_t x = event.X() - scroll, y = event.Y();
  switch (event.Id()) {
    case EV_KEY_DOWN: return OnStripKeyDown(event.Key());
    case EV_CHAR: return OnStripChar(event.Key());
    case EV_MOUSE_DOWN: return OnStripPointerDown(x, y);
    case EV_MOUSE_MOVE: return OnStripPointerMove(x, y);
    case EV_MOUSE_UP: return OnStripPointerUp(x, y);
    case UIEV_TAP: return OnStripTap(x, y);
    default: return uiFrame::OnEvent(event);
  }
}
