// The toolkit's push button (see uiButton.h).
#include "ui/toolkit/uiButton.h"

#include <cstring>

#include "framework/fwMemory.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwCanvas.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiResourceInterface.h"

namespace {

constexpr uint32_t kOpaque = 255;
// Badges of digit keys: 563 + d, and 573 + d while selected.
constexpr uint32_t kBadge = 563;
constexpr uint32_t kBadgeSelected = 573;

// A heap copy of a text (null for null or when the heap is out).
char* CopyText(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text);
  // The extra byte holds the terminator. The block belongs to the caller, who frees it with
  // fw_Free.
  auto* copy = static_cast<char*>(fw_Alloc(n + 1));
  if (copy) std::memcpy(copy, text, n + 1);
  return copy;
}

// The byte length of the UTF-8 character that starts with `lead` (1 for a
// stray continuation byte, so that a walk always moves on).
size_t CharLength(unsigned char lead) {
  // The lead byte alone decides: 0x41 gives 1, 0xc3 gives 2, 0xe2 gives 3. The length is what the
  // lead promises; Utf8Prefix checks which bytes are really there.
  if (lead < 0xc0) return 1;
  if (lead < 0xe0) return 2;
  if (lead < 0xf0) return 3;
  return 4;
}

}  // namespace

// ------------------------------------------------------------ helpers

size_t uiButton::Utf8Prefix(const char* text, size_t limit) {
  if (!text) return 0;
  size_t at = 0;
  while (text[at]) {
    const size_t n = CharLength(static_cast<unsigned char>(text[at]));
    // Counts the continuation bytes actually present. The terminator is not one, so a character
    // cut off at the end of the text cannot lead the walk past it.
    size_t k = 1;
    while (k < n && (static_cast<unsigned char>(text[at + k]) & 0xc0) == 0x80) ++k;
    // A character that does not fit whole is left out. For "a" followed by the bytes c3 a9 and a
    // limit of 2, the answer is 1.
    if (at + k > limit) break;
    at += k;
  }
  return at;
}

void uiButton::DrawThreePart(uiPainter& painter, const fwRect& rect, const uint32_t ids[3], int32_t leftWidth,
                             int32_t rightWidth) {
  const int32_t width = rect.Width();
  const int32_t height = rect.Height();
  if (width <= 0 || height <= 0) return;
  if (leftWidth < 0) leftWidth = 0;
  if (rightWidth < 0) rightWidth = 0;
  const int64_t caps = int64_t(leftWidth) + rightWidth;
  // Caps wider than the rectangle are shrunk in proportion. For a width of 30, caps of 40 and 20
  // become 20 and 10 and no middle is left. Rounding down keeps their sum within the width.
  if (caps > width) {
    leftWidth = int32_t(int64_t(width) * leftWidth / caps);
    rightWidth = int32_t(int64_t(width) * rightWidth / caps);
  }
  painter.DrawImageStretched(ids[0], rect.left, rect.top, leftWidth, height, kOpaque);
  painter.DrawImageStretched(ids[2], rect.right - rightWidth, rect.top, rightWidth, height, kOpaque);
  const int32_t middle = width - leftWidth - rightWidth;
  if (middle > 0) painter.DrawImageStretched(ids[1], rect.left + leftWidth, rect.top, middle, height, kOpaque);
}

// Edits the text in place; `size` is the capacity of the buffer, not the length of the text, since
// ".." may be written past the old end. Text that already fits is left alone.
void uiButton::EllipsizeText(uiPainter& painter, char* text, size_t size, int32_t width) {
  if (!text || size < 3) return;
  fwSize measured;
  painter.MeasureText(text, &measured);
  if (measured.width <= width) return;
  // Whole characters are dropped from the end until the rest and ".." fit
  // (or nothing is left but "..").
  size_t length = Utf8Prefix(text, size - 3);
  for (;;) {
    // The three bytes are the two dots and the terminator, for which the starting length left
    // room. Bytes before `length` are still the original text, so the step back below finds true
    // character starts.
    std::memcpy(text + length, "..", 3);
    painter.MeasureText(text, &measured);
    if (measured.width <= width || length == 0) return;
    size_t back = length - 1;
    while (back > 0 && (static_cast<unsigned char>(text[back]) & 0xc0) == 0x80) --back;
    length = back;
  }
}

// ------------------------------------------------------------ life

uiButton::~uiButton() {
  fw_Free(m_text);
  // Destroy and the destructor both free the text; the null keeps the second from freeing the same
  // block again.
  m_text = nullptr;
}

void uiButton::Destroy() {
  fw_Free(m_text);
  m_text = nullptr;
  uiControl::Destroy();
}

int uiButton::Create(uiWindow* parent, const fwRect* r, uintptr_t, uint32_t focused, uint32_t normal) {
  if (!parent || !r) return 0;
  // An empty text, not a null one, so that GetText has something to copy.
  SetText("");
  m_parent = parent;
  // The fields are stored before the window is made, so they stay set even when that fails and 0
  // is returned.
  focusedImage = focused;
  normalImage = normal;
  rect = *r;
  framed = 1;
  if (!uiWindow::Create(parent, r, 0)) return 0;
  SetAlignment(UIALIGN_CENTER, UIALIGN_MIDDLE);
  return 1;
}

int uiButton::CreateWithText(uiWindow* parent, const fwRect* r, const char* text) {
  if (!parent || !r) return 0;
  // A null text leaves one set earlier in place.
  if (text) SetText(text);
  // An icon would take the place of the caption in OnPaint.
  icon = 0;
  m_parent = parent;
  rect = *r;
  framed = 1;
  if (!uiWindow::Create(parent, r, 0)) return 0;
  SetAlignment(UIALIGN_CENTER, UIALIGN_MIDDLE);
  return 1;
}

void uiButton::SetText(const char* text) {
  // The copy is made before the old text is freed, so the button's own text may be passed in.
  // After a null text or a failed allocation the button has no text.
  char* copy = CopyText(text);
  fw_Free(m_text);
  m_text = copy;
}

void uiButton::GetText(char* buffer) {
  // Without a text the buffer is left untouched. Otherwise it must hold kTextBufferSize bytes, and
  // a longer text is cut at a whole character.
  if (!buffer || !m_text) return;
  const size_t n = Utf8Prefix(m_text, kTextBufferSize - 1);
  std::memcpy(buffer, m_text, n);
  buffer[n] = 0;
}

// ------------------------------------------------------------ focus and input

fwResult uiButton::SetFocus(int focus, int) {
  const uint8_t flag = focus ? 1 : 0;
  if (m_hasFocus != flag) {
    m_hasFocus = flag;
    // The parent is told on gaining the focus, not on losing it or on a repeated call. The flag is
    // already set, so the handler sees the new state.
    if (flag && m_parent) {
      fwEvent event = {UIEV_FOCUSED, 0, reinterpret_cast<uintptr_t>(this), 0};
      uiWindow::DispatchEvent(m_parent, &event);
    }
  }
  InvalidateRect(nullptr);
  return Redraw();
}

fwResult uiButton::Click() {
  fwEvent event = {UIEV_CLICKED, 0, reinterpret_cast<uintptr_t>(this), 0};
  // The event goes to the button itself and carries its address, so that a receiver can tell which
  // button was clicked.
  return uiWindow::DispatchEvent(this, &event);
}

bool uiButton::IsTransparent() const {
  if (style & UIBS_TRANSPARENT) return true;
  // Three-part buttons count as transparent when they have no normal pieces, whatever their
  // focused pieces are.
  return (style & UIBS_THREE_PART) && !normalPieces[0] && !normalPieces[1] && !normalPieces[2];
}

void uiButton::RedrawParentIfTransparent() {
  // Such a button does not cover its ground, so the parent has to paint that again.
  if (m_parent && IsTransparent()) m_parent->Redraw();
}

fwResult uiButton::OnTap(int32_t, int32_t) {
  // Without the focus look the tap is consumed but makes no click.
  if (!focusLook) return UI_HANDLED;
  RedrawParentIfTransparent();
  Click();
  return UI_HANDLED;
}

fwResult uiButton::OnFlick(int32_t vx, int32_t vy) {
  RedrawParentIfTransparent();
  // A button with more content than fits scrolls itself; otherwise the flick goes to the parent,
  // with the signed speeds packed into the event's words.
  if (ContentExceedsView()) return uiWindow::OnFlick(vx, vy);
  if (!m_parent) return UI_NOT_HANDLED;
  fwEvent event = {UIEV_FLICK, 0, ui_SignedWord(vx), ui_SignedWord(vy)};
  return uiWindow::DispatchEvent(m_parent, &event);
}

fwResult uiButton::OnCommandKey(uint32_t key) {
  if (key == KC_OK) Click();
  // Other keys are reported as handled too, so they go no further from here.
  return UI_HANDLED;
}

// ------------------------------------------------------------ painting

void uiButton::DrawCaption(uiPainter& painter, const fwRect& client, bool fill) {
  // With no text nothing is done at all, not even the plain fill.
  if (!m_text || !m_text[0]) return;
  const fwRect area(client.left + insetLeft, client.top + insetTop, client.right - insetRight,
                    client.bottom - insetBottom);
  ICanvas* canvas = painter.Canvas();
  fwRect clip = area;
  if (canvas) canvas->SetClipRect(&clip);
  if (fill) painter.FillRect(&area, UIBUTTON_PLAIN_FILL);
  // A local copy, because shortening works in place and m_text must stay whole for later paints
  // and GetText.
  char shown[kTextBufferSize];
  const size_t n = Utf8Prefix(m_text, sizeof shown - 1);
  std::memcpy(shown, m_text, n);
  shown[n] = 0;
  if (style & UIBS_ELLIPSIZE) EllipsizeText(painter, shown, sizeof shown, area.Width());
  const uint32_t colour = !focusLook ? flatTextColour : (m_hasFocus ? focusedTextColour : normalTextColour);
  painter.SetAlignment(m_textHorizontal, m_textVertical);
  painter.DrawTextAligned(&area, shown, colour, 1);
  if (canvas) {
    // The clip is widened from the caption's area again, or the badge and decoration painted
    // afterwards would be cut to it.
    fwRect whole = client;
    canvas->SetClipRect(&whole);
  }
}

fwResult uiButton::OnPaint(const fwRect*) {
  uiPainter painter(this);
  ICanvas* canvas = painter.Canvas();
  fwRect client;
  GetClientRect(&client);
  int32_t sx = 0, sy = 0;
  GetScrollPosition(&sx, &sy);
  // The clip follows the scroll position, so that it covers the part of the content now in view.
  fwRect clip(client.left + sx, client.top + sy, client.right + sx, client.bottom + sy);
  if (canvas) canvas->SetClipRect(&clip);
  const bool focused = ShowsFocused();
  const uint32_t stateImage = focused ? focusedImage : normalImage;

  if (!framed) {
    DrawCaption(painter, client, true);
  } else if (icon) {
    const fwSize own = uiAppContext::ImageSize(icon);
    // Centres an icon smaller than the client: 40 pixels in a client of 100 starting at 0 are
    // drawn at 30. One as wide or wider starts at 0, and the height is treated alike.
    const int32_t x = client.Width() > own.width ? client.left + (client.Width() - own.width) / 2 : 0;
    const int32_t y = client.Height() > own.height ? client.top + (client.Height() - own.height) / 2 : 0;
    painter.DrawImage(icon, x, y, 0, 0, kOpaque);
    if (focusedImage && normalImage) {
      painter.DrawImage(stateImage, client.left + overlayX, client.top + overlayY, 0, 0, kOpaque);
    }
  } else {
    if (style & UIBS_THREE_PART) {
      const uint32_t* pieces = focused ? focusedPieces : normalPieces;
      DrawThreePart(painter, client, pieces, uiAppContext::ImageSize(pieces[0]).width, uiAppContext::ImageSize(pieces[2]).width);
    } else if (stateImage) {
      painter.DrawImageStretched(stateImage, client.left, client.top, client.Width(), client.Height(), kOpaque);
    }
    // With this style the image at its own size takes the place of the caption.
    if (style & UIBS_IMAGE) {
      const fwSize own = uiAppContext::ImageSize(stateImage);
      painter.DrawImage(stateImage, client.left + (client.Width() - own.width) / 2,
                        client.top + (client.Height() - own.height) / 2, 0, 0, kOpaque);
    } else {
      DrawCaption(painter, client, false);
    }
  }

  if (badgeIndex >= 0 && badgeIndex <= 9 && ui_MainFrame::InputByte() && ui_MainFrame::ViewMode() != 2) {
    // Digit 4 gives image 567, or 577 with the focus.
    const uint32_t badge = (m_hasFocus ? kBadgeSelected : kBadge) + uint32_t(badgeIndex);
    painter.DrawImage(badge, client.left + 2, client.top + 3, 0, 0, kOpaque);
  }

  const int32_t dw = decorationRect.Width();
  const int32_t dh = decorationRect.Height();
  // A bitmap takes precedence over a decoration image; both are stretched to the decoration's
  // rectangle, over everything painted before.
  if (decorationBitmap) {
    const fwPoint at(decorationRect.left, decorationRect.top);
    const fwSize size(dw, dh);
    painter.StretchBitmap(decorationBitmap, &at, &size);
  } else if (decorationImage) {
    painter.DrawImageStretched(decorationImage, decorationRect.left, decorationRect.top, dw, dh, kOpaque);
  }

  if (canvas) canvas->ResetClipRect();
  return UI_HANDLED;
}
