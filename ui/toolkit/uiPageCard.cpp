// The page card base (see uiPageCard.h).
#include "ui/toolkit/uiPageCard.h"

#include <cstring>

#include "framework/fwMemory.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiPainter.h"

namespace {

// Wraps a page title into cached lines and draws them centred. DrawTitle calls WrapTitle while
// m_linesReady is 0; WrapTitle measures the text with the painter and StoreLine keeps heap copies
// of the pieces. A new title or font height drops the cache, but a change made through PartRect or
// TitleRect does not, so code that alters the title's width must call FreeLines itself.
constexpr uint32_t kLinePitchMetric = 36;

void TrimLeft(fwString* line) {
  const char* text = line->GetString();
  int skip = 0;
  while (text[skip] == ' ' || text[skip] == '\t') ++skip;
  if (skip > 0) *line = line->Mid(skip, line->GetLength() - skip);
}

}  // namespace

uiPageCard::uiPageCard(const char* title, const char* url, IBase* object) : m_object(object) {
  if (title) m_title = title;
  if (url) m_url = url;
  m_fontHeight = ui_ScaledFontHeight(20);
}

uiPageCard::~uiPageCard() {
  if (IBase* object = m_object) {
    m_object = nullptr;
    // Without the storage the reference is still the card's to give back.
    if (ui_PageStorage_ReleaseObject(object) == PAGE_NO_STORAGE) object->Release();
  }
  m_font.Release();
  FreeLines();
}

void uiPageCard::SetTitle(const char* title) {
  m_title.Empty();
  if (title) m_title = title;
  FreeLines();
}

void uiPageCard::SetFontHeight(int32_t height) {
  m_fontHeight = height;
  // The font is made only when it has no object, so without this release the old height would stay
  // in use.
  m_font.Release();
  FreeLines();
}

void uiPageCard::FreeLines() {
  for (int32_t i = 0; i < m_lineCount; ++i) fw_Free(m_lines[i]);
  fw_Free(m_lines);
  m_lines = nullptr;
  m_lineCount = 0;
  m_lineCapacity = 0;
  m_linesReady = 0;
}

void uiPageCard::StoreLine(fwString* line) {
  TrimLeft(line);
  if (line->IsEmpty()) return;
  if (m_lineCount == m_lineCapacity) {
    // Capacity grows 4, 8, 16 and so on. The old array is freed only after the copy, so a failed
    // allocation leaves the stored lines intact.
    const int32_t capacity = m_lineCapacity ? m_lineCapacity * 2 : 4;
    auto** grown = static_cast<char**>(fw_Alloc(sizeof(char*) * size_t(capacity)));
    if (!grown) return;  // the line is skipped
    if (m_lineCount) std::memcpy(grown, m_lines, sizeof(char*) * size_t(m_lineCount));
    fw_Free(m_lines);
    m_lines = grown;
    m_lineCapacity = capacity;
  }
  const size_t length = size_t(line->GetLength());
  char* copy = static_cast<char*>(fw_Alloc(length + 1));
  if (!copy) return;  // the line is skipped
  std::memcpy(copy, line->GetString(), length);
  copy[length] = 0;
  // Counted only once the copy exists, so the entries below m_lineCount are never null.
  m_lines[m_lineCount++] = copy;
}

void uiPageCard::WrapTitle(uiPainter* painter) {
  FreeLines();
  if (!painter) return;
  if (!m_font.Object()) m_font.Set(m_fontHeight, 0);
  uiFont* saved = painter->Font();
  // Without a font object the painter's own font stays set and is used for measuring.
  if (m_font.Object()) painter->SetFont(&m_font);
  const int32_t width = m_rects[3].Width();
  const char* text = m_title.GetString();
  const size_t total = size_t(m_title.GetLength());
  fwString current;
  size_t at = 0;
  while (at < total) {
    if (text[at] == '\n') {
      // A line feed ends the line and is not shown.
      StoreLine(&current);
      current.Empty();
      ++at;
      continue;
    }
    // One whole character, never read past the title's end.
    const size_t length = ui_Utf8CharLength(text + at, total - at);
    fwString candidate = current;
    candidate.Append(text + at, int(length));
    fwSize size;
    painter->MeasureText(candidate.GetString(), &size);
    // The comparison is strict: at a width of 100, a candidate measuring 99 is kept and one
    // measuring 100 ends the line. Breaks fall between characters, not words.
    if (size.width < width) {
      current = candidate;
    } else {
      TrimLeft(&current);
      if (!current.IsEmpty()) {
        StoreLine(&current);
        current.Empty();
        current.Append(text + at, int(length));
      }
      // A character that does not fit an empty line is dropped.
    }
    // Steps over the whole character, so a multi-byte one is never split between lines. The loop
    // relies on the length being at least 1.
    at += length;
  }
  // The last line has no line feed or overflow to end it, so it is stored here. An empty title
  // stores nothing but still counts as ready, which avoids wrapping it on every draw.
  StoreLine(&current);
  m_linesReady = 1;
  painter->SetFont(saved);
}

int32_t uiPageCard::LinePitch() { return ui_ScaledFontHeight(ui_LayoutMetric(kLinePitchMetric)); }

void uiPageCard::DrawTitle(uiPainter* painter) {
  if (!painter) return;
  if (!m_linesReady) WrapTitle(painter);
  if (!m_font.Object()) m_font.Set(m_fontHeight, 0);
  uiFont* saved = painter->Font();
  if (m_font.Object()) painter->SetFont(&m_font);
  const int32_t h = painter->HorizontalAlignment(), v = painter->VerticalAlignment();
  painter->SetAlignment(UIALIGN_CENTER, UIALIGN_MIDDLE);
  const fwRect& title = m_rects[3];
  const int32_t pitch = LinePitch();
  // Wrapping may store more lines than m_lineLimit; the extra ones are kept but not drawn. With a
  // title top of 10 and a pitch of 24, the lines start at 10 and 34.
  for (int32_t i = 0; i < m_lineCount && i < m_lineLimit; ++i) {
    const int32_t top = title.top + i * pitch;
    const fwRect band(title.left, top, title.right, top + m_fontHeight);
    painter->DrawTextAligned(&band, m_lines[i], m_textColour, 1);
  }
  // The painter belongs to the caller, so its alignment and font are put back for whatever is
  // drawn next.
  painter->SetAlignment(h, v);
  painter->SetFont(saved);
}
