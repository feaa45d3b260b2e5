// The text display window (see uiTextField.h).
#include "framework/ids/uiResultCodes.h"
#include "ui/toolkit/uiTextField.h"

#include <cstring>

#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwWindow.h"
#include "ui/toolkit/uiShared.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiFont.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiResourceInterface.h"

namespace {

// Keeps one text and paints it on a plain or image background. Line breaks are settled when
// SetText stores the text, and OnPaint later draws from that stored state, so with wrapMode 0 the
// text rectangle and font must be in place before SetText. OnPaint draws the background first,
// then picks a text routine from displayMode and m_multiLine. Mode 2 reads wideText instead of
// m_text. The setters here do not repaint.
constexpr int32_t kCreateFontHeight = 24;
constexpr int32_t kLineFontHeight = 28;
constexpr int32_t kLargeFontHeight = 60;
constexpr int32_t kLargeFontStyle = 9;
constexpr uint32_t kMarkerLayout = 78;
constexpr uint32_t kTopOfStack = 0x7fffffff;
// Indexed by markerIndex; the range check in DrawMarker must follow the size of this table.
constexpr uint32_t kMarkerImages[7] = {649, 651, 60, 10, 98, 125, 104};

// Length in characters of a UTF-8 text; `bytes` of the first n characters.
bool IsContinuation(char c) { return (uint8_t(c) & 0xc0) == 0x80; }
// Counts every byte that does not continue a character, so the two bytes C3 A9 count as one.
int32_t CharCount(const char* s, size_t n) {
  int32_t count = 0;
  for (size_t i = 0; i < n; ++i)
    if (!IsContinuation(s[i])) ++count;
  return count;
}
// Bytes of the first `chars` characters of s (at most n bytes).
size_t BytesOf(const char* s, size_t n, int32_t chars) {
  // Each round takes one byte and the continuation bytes after it, so a cut at the result does not
  // split a well-formed character.
  size_t i = 0;
  while (i < n && chars > 0) {
    ++i;
    while (i < n && IsContinuation(s[i])) ++i;
    --chars;
  }
  return i;
}

// One UTF-16 unit (or a pair) as UTF-8.
void Utf8Of(char16_t c, char out[5]) {
  // The longest result is three bytes and a zero, which fits out[5]. For example, 0xE9 becomes C3
  // A9.
  const uint32_t u = c;
  if (u < 0x80) {
    out[0] = char(u);
    out[1] = 0;
  } else if (u < 0x800) {
    out[0] = char(0xc0 | (u >> 6));
    out[1] = char(0x80 | (u & 0x3f));
    out[2] = 0;
  } else if (u >= 0xd800 && u <= 0xdfff) {
    out[0] = '?';  // half of a pair shows as a question mark
    out[1] = 0;
  } else {
    out[0] = char(0xe0 | (u >> 12));
    out[1] = char(0x80 | ((u >> 6) & 0x3f));
    out[2] = char(0x80 | (u & 0x3f));
    out[3] = 0;
  }
}

}  // namespace

int32_t ui_ScaledSize(int32_t base) {
  uiLayoutManager* layout = uiAppContext::LayoutManager();
  if (!layout) return base;
  if (layout->orientation() != uiLayoutManager::kPortrait && layout->orientation() != uiLayoutManager::kLandscape)
    return 0;
  const float factor = layout->scaleY();
  if (factor == 1.0f) return base;
  // The fraction is dropped: 24 at a factor of 1.33 gives 31.
  return int32_t(float(base) * factor);
}

uiTextField::~uiTextField() {
  m_text.Empty();
  wideText.Empty();
}

void uiTextField::Destroy() { uiWindow::Destroy(); }

int uiTextField::Create(uiWindow* parent, const fwRect* rect) {
  const fwRect none;
  if (!uiWindow::Create(parent, rect ? rect : &none, kStyle)) return 0;
  SetFont(ui_ScaledSize(kCreateFontHeight), 0);
  SetProperty(MW_PROP_ORDER, kTopOfStack);
  return 1;
}

// Unlike Create, this sets neither a font nor a stacking order itself.
int uiTextField::CreateField(uiWindow* parent, const fwRect* rect) {
  const fwRect none;
  return uiWindow::Create(parent, rect ? rect : &none, 0);
}

void uiTextField::SetText(const char* text) {
  // Must be cleared first, because WrapText can raise the flag but does not lower it.
  m_multiLine = 0;
  if (!text) text = "";
  if (wrapMode == 0) {
    fwString wrapped = WrapText(text);
    m_text = wrapped.GetString();
    return;
  }
  m_text = text;
  if (std::strchr(text, '\n')) m_multiLine = 1;
}

// OnPaint decides on images by the left id, not by m_imageCount.
void uiTextField::SetBackgroundImages(const uiImagePiece& left, const uiImagePiece& middle,
                                      const uiImagePiece& right) {
  m_pieces[0] = left;
  m_pieces[1] = middle;
  m_pieces[2] = right;
  m_imageCount = 3;
}

void uiTextField::GetTextRect(fwRect* out, const fwRect* rect, uintptr_t, int32_t alignment) {
  if (!out || !rect) return;
  fwRect client;
  GetClientRect(&client);
  const int32_t w = client.Width();
  const int32_t h = client.Height();
  int32_t left = rect->left;
  // With rect from 100 to 300, top 400, and a client of 80 by 30, centring gives left 160 and the
  // result (160, 370, 240, 400). A client wider than rect sticks out on both sides.
  if (alignment == 1) left = rect->left + (rect->Width() - w) / 2;
  else if (alignment == 2) left = rect->right - w;
  *out = fwRect(left, rect->top - h, left + w, rect->top);
}

// ------------------------------------------------------------ wrapping

fwString uiTextField::WrapMeasured(const char* text, int32_t measuredWidth, int32_t rectWidth, bool* multiLine) {
  if (!text) text = "";
  const size_t bytes = std::strlen(text);
  int32_t feeds = 0;
  for (size_t i = 0; i < bytes; ++i)
    if (text[i] == '\n') ++feeds;
  bool multi = feeds > 0;
  const int32_t chars = CharCount(text, bytes) - feeds;
  int32_t perLine = 0;
  if (chars > 0 && measuredWidth > 0) {
    // Example: 25 characters measuring 250 average 10, times 0.9 is 9, and a width of 100 then
    // gives 11 per line, so the text splits into 11, 11 and 3.
    const int32_t average = int32_t(double(measuredWidth) / double(chars) * 0.9);
    if (average > 0 && rectWidth > 0) perLine = rectWidth / average;
  }
  fwString result;
  if (perLine <= 0) {
    // Nothing sensible to wrap to: the text stays as it is.
    result = text;
    if (multiLine) *multiLine = multi;
    return result;
  }
  const char* rest = text;
  size_t left = bytes;
  // perLine is at least 1 here, so each pass consumes at least one byte and the loop ends. A
  // remainder of at most perLine characters is appended whole, its own line feeds included.
  while (CharCount(rest, left) > perLine) {
    const size_t window = BytesOf(rest, left, perLine);
    const void* feed = std::memchr(rest, '\n', window);
    // A line feed inside the window ends the line early, and counting starts afresh after it.
    if (feed) {
      const size_t take = size_t(static_cast<const char*>(feed) - rest) + 1;
      result.Append(rest, int(take));
      rest += take;
      left -= take;
    } else {
      result.Append(rest, int(window));
      result += '\n';
      multi = true;
      rest += window;
      left -= window;
    }
  }
  result.Append(rest, int(left));
  if (multiLine) *multiLine = multi;
  return result;
}

fwString uiTextField::WrapText(const char* text) {
  if (!text) text = "";
  fwSize size;
  {
    // The whole text is measured in one call, in the font the painter starts with.
    uiPainter painter(this);
    painter.MeasureText(text, &size);
  }
  bool multi = false;
  fwString result = WrapMeasured(text, size.width, textRect.Width(), &multi);
  if (multi) m_multiLine = 1;
  return result;
}

// ------------------------------------------------------------ painting

fwResult uiTextField::OnPaint(const fwRect*) {
  uiPainter painter(this);
  fwRect client;
  GetClientRect(&client);
  // The rectangle is stored, so later paints keep it even if the client size changes, until
  // someone sets another.
  if (textRect.IsRectNull()) textRect = client;
  if (m_pieces[0].id == 0) {
    painter.FillRect(&client, backgroundColour);
    painter.DrawRect(&client, borderColour, 1);
  } else {
    // A top-level field (the loupe) has nothing of its own under images
    // that are see-through in places.
    if (!Parent()) painter.FillRect(&client, backgroundColour);
    DrawBackgroundImages(&painter, client);
  }
  if (displayMode == 2) {
    DrawFourCharacters(&painter);
  } else if (!m_text.IsEmpty()) {
    if (m_multiLine) DrawLines(&painter);
    else DrawSingleLine(&painter);
  }
  return UI_DONE;
}

void uiTextField::DrawBackgroundImages(uiPainter* painter, const fwRect& client) {
  const int32_t width = client.Width();
  // These are references into m_pieces, so widths shrunk below are stored and Piece() returns them
  // afterwards.
  int32_t& left = m_pieces[0].width;
  int32_t& right = m_pieces[2].width;
  if (left + right > width && left + right > 0) {
    // The sum is taken before left changes, since both caps divide by it. Caps of 30 and 20 in a
    // width of 40 become 24 and 16.
    const int32_t sum = left + right;
    left = int32_t(int64_t(width) * left / sum);
    right = int32_t(int64_t(width) * right / sum);
  }
  uiThreePartImage image = {};
  image.rect = client;
  image.leftWidth = left;
  image.leftHeight = m_pieces[0].height;
  image.leftImage = m_pieces[0].id;
  image.middleWidth = m_pieces[1].width;
  image.middleHeight = m_pieces[1].height;
  image.middleImage = m_pieces[1].id;
  image.rightWidth = right;
  image.rightHeight = m_pieces[2].height;
  image.rightImage = m_pieces[2].id;
  image.fullHeight = 1;
  ui_DrawThreePartImage(painter, image);
  // Comes after the images so that the marker lies over them.
  if (displayMode == 0) DrawMarker(painter, client);
}

void uiTextField::DrawMarker(uiPainter* painter, const fwRect& client) {
  if (markerIndex < 0 || markerIndex > 6) return;
  const bool portrait = ui_GetScreenOrientation() == 1;
  const int32_t positions = portrait ? 5 : 7;
  uint32_t id = kMarkerImages[markerIndex];
  // In portrait index 4 is the last of five places, so it takes the image that index 6 has in
  // landscape.
  if (markerIndex == 4 && portrait) id = 104;
  fwSize size;
  if (IResourceManager* resources = uiAppContext::ResourceManager()) size = resources->GetImageSize(id);
  const fwRect row = ui_LayoutRect(kMarkerLayout);
  const int32_t slot = positions ? row.right / positions : 0;
  // A marker is centred in the field, except at the two ends, where it is centred in the outer
  // slot measured from the field's own edge. With a slot of 100 and an image 20 wide, the first
  // starts at x 40 and the last ends 40 before the right edge.
  int32_t x = (client.Width() - size.width) / 2;
  if (markerIndex == 0) x = (slot - size.width) / 2;
  else if (markerIndex == positions - 1) x = client.Width() - (slot - size.width) / 2 - size.width;
  const int32_t y = client.bottom - row.Height() + 3;
  painter->DrawImageStretched(id, x, y, size.width, size.height, 255);
}

void uiTextField::DrawSingleLine(uiPainter* painter) {
  uiFont font;
  if (displayMode == 1) font.Set(ui_ScaledSize(kLargeFontHeight), kLargeFontStyle);
  else font.Set(ui_ScaledSize(kLineFontHeight), 0);
  // The local font ends with this method, so the painter must get its former font back before the
  // return.
  uiFont* old = painter->Font();
  if (font.Object()) painter->SetFont(&font);
  painter->SetAlignment(UIALIGN_CENTER, UIALIGN_MIDDLE);
  painter->DrawTextAligned(&textRect, m_text.GetString(), textColour, 1);
  painter->SetFont(old);
}

void uiTextField::DrawLines(uiPainter* painter) {
  const int32_t h = m_font ? m_font->GetHeight() : -1;
  if (h <= 0) return;  // a font without height draws no line
  // Margins lower the number of lines that fit but do not shift the block, which is centred on
  // textRect.
  const int32_t k = (textRect.Height() - topMargin - bottomMargin) / h;
  if (k <= 0) return;  // not even one line fits
  // Centres room for k lines, even if the text has fewer. For a top of 0, a bottom of 100, no
  // margins and h 28, k is 3, span is 16 and the first line starts at 8.
  const uint32_t span = uint32_t(textRect.top) + uint32_t(textRect.bottom) - uint32_t(h) * uint32_t(k);
  int32_t top = int32_t(span / 2);
  painter->SetAlignment(UIALIGN_CENTER, UIALIGN_MIDDLE);
  const char* rest = m_text.GetString();
  // Lines beyond the k that fit are not drawn.
  for (int32_t drawn = 0; drawn < k && rest; ++drawn) {
    const char* feed = std::strchr(rest, '\n');
    fwString line;
    if (feed) {
      line.Append(rest, int(feed - rest));
    } else {
      // The final line is shortened to the rectangle's width.
      line = rest;
      ui_EllipsizeText(&line, painter, textRect.Width());
    }
    const fwRect box(textRect.left, top, textRect.right, top + h);
    painter->DrawTextAligned(&box, line.GetString(), textColour, 1);
    // An empty line between two feeds still takes up its height.
    top += h;
    rest = feed ? feed + 1 : nullptr;
    // A feed at the very end of the text does not open another line.
    if (rest && !*rest) rest = nullptr;
  }
}

void uiTextField::DrawFourCharacters(uiPainter* painter) {
  ICanvas* canvas = painter->Canvas();
  fwRect screen = textRect;
  if (canvas) canvas->SetClipRect(&screen);
  painter->FillRect(&textRect, kMode2Fill);
  const int32_t centre = textRect.left + textRect.Width() / 2;
  const fwRect bar(centre - kMode2BarWidth / 2, textRect.top, centre + kMode2BarWidth / 2, textRect.bottom);
  painter->FillRect(&bar, kMode2Bar);
  const char16_t* units = wideText.GetBuffer();
  const int32_t count = wideText.GetLength();
  painter->SetAlignment(UIALIGN_CENTER, UIALIGN_MIDDLE);
  // Characters 1 and 0 leftwards from the bar, 2 and 3 rightwards.
  int32_t leftEdge = bar.left;
  int32_t rightEdge = bar.right;
  // Character 1 goes before 0 because 0 is placed against the left edge of 1. With the bar at 98
  // and widths of 20 and 18, they take 78 to 98 and 60 to 78.
  const int order[4] = {1, 0, 2, 3};
  for (int position : order) {
    // Missing characters take no room: with a single character, 0 stands directly beside the bar.
    if (position >= count || !units) continue;
    char utf8[5];
    Utf8Of(units[position], utf8);
    fwSize size;
    painter->MeasureText(utf8, &size);
    fwRect box;
    if (position <= 1) {
      box = fwRect(leftEdge - size.width, textRect.top, leftEdge, textRect.bottom);
      leftEdge = box.left;
    } else {
      box = fwRect(rightEdge, textRect.top, rightEdge + size.width, textRect.bottom);
      rightEdge = box.right;
    }
    uint32_t colour = textColour;
    // The end is exclusive: 1 to 3 marks characters 1 and 2, and equal values mark none.
    if (position >= highlightStart && position < highlightEnd) {
      const fwRect grown(box.left - 1, box.top - 1, box.right + 1, box.bottom + 1);
      painter->FillRect(&grown, kMode2Bar);
      colour = kMode2HighlightText;
    }
    painter->DrawTextAligned(&box, utf8, colour, 1);
  }
  if (canvas) canvas->ResetClipRect();
}
