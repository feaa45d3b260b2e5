// Bounded UTF-8 title wrapping (see uiListRowWrap.h).
#include "ui/toolkit/uiListRowWrap.h"

#include <cstring>

#include "ui/toolkit/uiShared.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPainter.h"

namespace {

// The top two bits mark a continuation byte: 0xa9 & 0xc0 gives 0x80 and passes, while 'A' (0x41)
// gives 0x40 and does not.
bool IsContinuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

// Leading blanks (spaces and tabs) removed.
void TrimLeft(fwString* line) {
  const char* text = line->GetString();
  int skip = 0;
  while (text[skip] == ' ' || text[skip] == '\t') ++skip;
  if (skip > 0) *line = line->Mid(skip, line->GetLength() - skip);
}

int32_t Measure(uiPainter* painter, const char* text) {
  fwSize size;
  painter->MeasureText(text, &size);
  return size.width;
}

}  // namespace

size_t ui_Utf8CharLength(const char* text, size_t available) {
  if (!text || available == 0) return 0;
  const unsigned char lead = static_cast<unsigned char>(text[0]);
  size_t length = 1;
  // A byte outside the three lead ranges, such as a stray 0x80 or 0xc0, keeps length 1, so a walk
  // over broken text still moves forward.
  if (lead >= 0xc2 && lead <= 0xdf) length = 2;
  else if (lead >= 0xe0 && lead <= 0xef) length = 3;
  else if (lead >= 0xf0 && lead <= 0xf4) length = 4;
  if (length > available) length = available;
  // A sequence ends early at a byte that cannot continue it.
  for (size_t i = 1; i < length; ++i) {
    if (!IsContinuation(static_cast<unsigned char>(text[i]))) return i;
  }
  return length;
}

void ui_DrawRowRun(uiPainter* painter, const fwRect& rect, const char* text, uint32_t colour, fwString* drawn) {
  if (!painter || !drawn) return;
  *drawn = text ? text : "";
  ui_EllipsizeText(drawn, painter, rect.Width());
  // The painter's alignment is shared state, so it is saved here and put back after the draw; the
  // clip is likewise reset before returning.
  const int32_t h = painter->HorizontalAlignment(), v = painter->VerticalAlignment();
  painter->SetAlignment(UIALIGN_LEFT, UIALIGN_MIDDLE);
  ICanvas* canvas = painter->Canvas();
  if (canvas) canvas->SetClipRect(&rect);
  painter->DrawTextAligned(&rect, drawn->GetString(), colour, 1);
  if (canvas) canvas->ResetClipRect();
  painter->SetAlignment(h, v);
}

int32_t ui_WrapTitle(const char* text, uiPainter* painter, int32_t width, int32_t maxLines, fwString* lines) {
  if (!text || !painter || !lines || maxLines < 1) return 0;
  // The caller's array must have room for maxLines entries, or for 8 when more are asked for.
  if (maxLines > 8) maxLines = 8;
  const size_t total = strlen(text);
  int32_t count = 0;
  fwString current;
  size_t at = 0;
  while (at < total && count < maxLines) {
    if (text[at] == '\n') {
      TrimLeft(&current);
      if (!current.IsEmpty()) lines[count++] = current;
      current.Empty();
      ++at;
      continue;
    }
    const size_t length = ui_Utf8CharLength(text + at, total - at);
    fwString candidate = current;
    candidate.Append(text + at, int(length));
    // The whole candidate line is measured afresh for each added character instead of summing
    // character widths. The line grows while it fits; the first character that does not fit leaves
    // `current` unchanged and `at` still pointing at it.
    if (Measure(painter, candidate.GetString()) <= width) {
      current = candidate;
      at += length;
      continue;
    }
    // Trimming comes before the empty test because a line made of blanks alone has nothing to
    // store; the character then starts the line instead.
    TrimLeft(&current);
    if (current.IsEmpty()) {
      // A character wider than the whole line stands on a line of its own.
      current.Append(text + at, int(length));
      at += length;
      continue;
    }
    if (count == maxLines - 1) {
      // The last line shows that more follows.
      current.Append(text + at, int(length));
      ui_EllipsizeText(&current, painter, width);
      lines[count++] = current;
      current.Empty();
      at = total;
      break;
    }
    lines[count++] = current;
    current.Empty();
    // The character that did not fit opens the next line, so nothing is lost at the cut.
    current.Append(text + at, int(length));
    at += length;
  }
  if (count < maxLines) {
    TrimLeft(&current);
    if (!current.IsEmpty()) lines[count++] = current;
  }
  return count;
}

int32_t ui_ScaledFontHeight(int32_t base) {
  uiLayoutManager* layout = uiAppContext::LayoutManager();
  if (!layout) return base;
  if (layout->orientation() > uiLayoutManager::kLandscape) return 0;
  // The product is truncated, not rounded: base 15 with a factor of 1.5 gives 22.
  if (layout->scaleY() != 1.0f) return int32_t(float(base) * layout->scaleY());
  return base;
}
