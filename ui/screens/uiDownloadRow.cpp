// The downloads screen's row (see uiDownloadRow.h).
#include "ui/screens/uiDownloadRow.h"

#include <cstring>

#include "ui/app/base/uiCommon.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiPainter.h"

namespace {

constexpr uint32_t kLayoutRow = 166;
constexpr uint32_t kLayoutIcon = 167;
constexpr uint32_t kLayoutText = 168;
constexpr uint32_t kLayoutTextWithButtons = 169;
constexpr uint32_t kLayoutFirstButton = 170;
constexpr uint32_t kLayoutSecondButton = 171;
constexpr uint32_t kLayoutIconBack = 172;
constexpr uint32_t kLayoutIconFront = 173;
constexpr uint32_t kLayoutLabel = 174;

constexpr int32_t kNameFont = 36;
constexpr int32_t kButtonFont = 24;
constexpr uint32_t kNameColour = 0x191919;
constexpr uint32_t kSelectedColour = 0xffffff;
constexpr uint32_t kStatusColour = 0x50320f;

// Back and front images by file kind 0-7.
constexpr uint32_t kBackImages[8] = {385, 383, 380, 382, 381, 385, 384, 386};
constexpr uint32_t kFrontImages[8] = {392, 390, 387, 389, 388, 255, 391, 217};
constexpr uint32_t kHighlightedBack = 386;

// Separator pieces of an unselected row and the selected background.
constexpr uint32_t kSeparator[3] = {359, 360, 361};
constexpr uint32_t kSelected[3] = {246, 247, 254};

// Letter and digit images, plain and highlighted.
constexpr uint32_t kDigits = 256;
constexpr uint32_t kLetters = 257;
constexpr uint32_t kHighlightedDigits = 266;
constexpr uint32_t kHighlightedLetters = 283;

}  // namespace

// The extension is cut out of the name once here and kept, so DrawFileIcon does not search the
// name at each drawing.
uiDownloadRow::uiDownloadRow(const char* fileName, int32_t fileKind, uintptr_t userData)
    : uiListRow(fileName, userData), m_fileKind(fileKind) {
  // Only the height is used, so the origin passed to the layout does not matter.
  m_height = ui_LayoutRectAt(kLayoutRow, 0, 0).Height();
  m_extension = ExtensionOf(fileName);
}

uiDownloadRow::~uiDownloadRow() = default;

// The search runs from the end: "a.tar.gz" gives "gz" and ".profile" gives "profile". Letter case
// is kept as it is, which matters to LabelImages.
fwString uiDownloadRow::ExtensionOf(const char* fileName) {
  fwString out;
  if (!fileName) return out;
  const char* dot = std::strrchr(fileName, '.');
  if (!dot || dot[1] == 0) return out;
  const char* start = dot + 1;
  const size_t total = std::strlen(start);
  size_t length = 0;
  // The limit counts characters while length counts bytes, so a multi-byte character is not split:
  // 20 ASCII letters are cut to 16 bytes, but 16 two-byte characters keep all 32. The second
  // argument is the number of bytes left in the name.
  for (int32_t characters = 0; characters < kMaxExtension && length < total; ++characters) {
    length += ui_Utf8CharLength(start + length, total - length);
  }
  out.Assign(start, int(length));
  return out;
}

void uiDownloadRow::IconImages(int32_t kind, int highlighted, uint32_t* back, uint32_t* front) {
  // Both tables have eight entries, so a kind outside 0-7 has to become 0 before it is used as an
  // index.
  const int32_t k = (kind < 0 || kind > UIDL_KIND_FOLDER) ? UIDL_KIND_OTHER : kind;
  if (back) *back = highlighted ? kHighlightedBack : kBackImages[k];
  if (front) *front = kFrontImages[k] + (highlighted ? 1 : 0);
}

// The loop limit counts bytes read, not images written, so a skipped byte still uses up one of the
// three places and ids cannot overflow. "mp3" gives three images, "Mp3" two, and "JPG" none,
// because capitals are not converted.
int32_t uiDownloadRow::LabelImages(const char* extension, int highlighted, uint32_t ids[kLabelBytes]) {
  int32_t count = 0;
  if (!extension) return 0;
  for (int32_t i = 0; i < kLabelBytes && extension[i]; ++i) {
    const char c = extension[i];
    if (c >= 'a' && c <= 'z') {
      ids[count++] = (highlighted ? kHighlightedLetters : kLetters) + uint32_t(c - 'a');
    } else if (c >= '0' && c <= '9') {
      ids[count++] = (highlighted ? kHighlightedDigits : kDigits) + uint32_t(c - '0');
    }
  }
  return count;
}

// HitTest and the drawing methods share the rectangles set here, so a button that is not shown
// must be left with an empty one.
void uiDownloadRow::Layout() {
  const int32_t x = m_rect.left, y = m_rect.top;
  m_iconRect = ui_LayoutRectAt(kLayoutIcon, x, y);
  m_textRect = ui_LayoutRectAt(m_buttonsShown ? kLayoutTextWithButtons : kLayoutText, x, y);
  // Clearing both first drops the positions of an earlier layout, taken when the buttons were
  // still shown or the input mode was different.
  m_firstButton = fwRect();
  m_secondButton = fwRect();
  if (!m_buttonsShown) return;
  if (!ui_MainFramePointerMode()) m_firstButton = ui_LayoutRectAt(kLayoutFirstButton, x, y);
  m_secondButton = ui_LayoutRectAt(kLayoutSecondButton, x, y);
  // The text ends where the second button begins, whatever right edge its own layout rectangle
  // has.
  m_textRect.right = m_secondButton.left;
}

void uiDownloadRow::PrepareDraw(uiPainter*) { Layout(); }

// Lays the row out again first, so the answer fits the current rectangle, button flag and input
// mode even if nothing was drawn since they changed. Buttons are tested before the body, because a
// point inside both must count as the button.
int uiDownloadRow::HitTest(int32_t x, int32_t y) {
  Layout();
  const fwPoint p(x, y);
  if (m_buttonsShown) {
    if (!ui_MainFramePointerMode() && m_firstButton.PtInRect(p)) return UIDL_PART_FIRST_BUTTON;
    if (m_secondButton.PtInRect(p)) return UIDL_PART_SECOND_BUTTON;
  }
  return m_rect.PtInRect(p) ? UIDL_PART_BODY : UIDL_PART_NONE;
}

void uiDownloadRow::DrawDecoration(uiPainter* painter) { DrawBackground(painter); }

void uiDownloadRow::DrawBackground(uiPainter* painter) {
  if (m_selected) {
    ui_DrawThreePartImage(painter, ui_ThreePartImage(m_rect, kSelected));
    return;
  }
  ui_DrawBottomSeparator(painter, m_rect, kSeparator);
}

void uiDownloadRow::DrawText(uiPainter* painter) {
  // Leaves before UseFont, so that each UseFont is still matched by one RestoreFont.
  if (!m_text) return;
  UseFont(painter, kNameFont, 0);
  DrawTextRun(painter, m_selected ? kSelectedColour : kNameColour);
  RestoreFont(painter);
}

// Draws the buttons as well as the icon, from the rectangles the last Layout left; PrepareDraw
// must therefore have run for the present position.
void uiDownloadRow::DrawIcon(uiPainter* painter) {
  DrawFileIcon(painter);
  if (!m_buttonsShown) return;
  if (!ui_MainFramePointerMode()) {
    const uint32_t id = IsPartPressedByte(UIDL_PART_FIRST_BUTTON) ? 204 : 203;
    const fwRect& b = m_firstButton;
    painter->DrawImageStretched(id, b.left, b.top, b.Width(), b.Height(), 255);
  }
  uint32_t id = 377, colour = kNameColour;
  // A press wins over the status: a pressed button looks the same whatever the status is, and a
  // nonzero status shows only while the button is up.
  if (IsPartPressedByte(UIDL_PART_SECOND_BUTTON)) {
    id = 378;
    colour = kSelectedColour;
  } else if (m_status != 0) {
    id = 379;
    colour = kStatusColour;
  }
  const fwRect& b = m_secondButton;
  painter->DrawImageStretched(id, b.left, b.top, b.Width(), b.Height(), 255);
  if (m_buttonText.IsEmpty()) return;
  UseFont(painter, kButtonFont, 0);
  // The painter goes on to other drawing after this row, so its alignment is saved here and put
  // back after the text.
  const int32_t h = painter->HorizontalAlignment(), v = painter->VerticalAlignment();
  painter->SetAlignment(UIALIGN_CENTER, UIALIGN_MIDDLE);
  ICanvas* canvas = painter->Canvas();
  // Clipping keeps a long text inside the button. Without a canvas the text is still drawn, just
  // not clipped.
  if (canvas) canvas->SetClipRect(&b);
  painter->DrawTextAligned(&b, m_buttonText.GetString(), colour, 1);
  if (canvas) canvas->ResetClipRect();
  painter->SetAlignment(h, v);
  RestoreFont(painter);
}

void uiDownloadRow::DrawFileIcon(uiPainter* painter) {
  const int32_t x = m_iconRect.left, y = m_iconRect.top;
  uint32_t back = 0, front = 0;
  IconImages(m_fileKind, m_iconHighlight != 0, &back, &front);
  const fwRect backAt = ui_LayoutRectAt(kLayoutIconBack, x, y);
  const fwRect frontAt = ui_LayoutRectAt(kLayoutIconFront, x, y);
  painter->DrawImage(back, backAt.left, backAt.top, 0, 0, 255);
  painter->DrawImage(front, frontAt.left, frontAt.top, 0, 0, 255);
  if (m_extension.IsEmpty()) return;
  uint32_t ids[kLabelBytes] = {};
  const int32_t count = LabelImages(m_extension.GetString(), m_iconHighlight != 0, ids);
  if (count == 0) return;
  // The widths are added up first because the images may differ in width and the label is centred
  // as a whole. With a label 30 wide and three images of 8, drawing starts 3 from its left edge; a
  // sum of 36 starts 3 before it.
  int32_t width = 0;
  for (int32_t i = 0; i < count; ++i) width += uiAppContext::ImageSize(ids[i]).width;
  const fwRect label = ui_LayoutRectAt(kLayoutLabel, x, y);
  int32_t at = label.left + (label.Width() - width) / 2;
  for (int32_t i = 0; i < count; ++i) {
    painter->DrawImage(ids[i], at, label.top, 0, 0, 255);
    at += uiAppContext::ImageSize(ids[i]).width;
  }
}
