// The canvas's text: 8-bit text (UTF-8 for Unicode fonts), UTF-16 text with
// its white-space modes, small capitals from the font's companion, the
// measuring step of the fonts' width caches (which fonts and text labels
// reach through the graphics layer's port). UI thread.
#include <algorithm>
#include <cstring>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwWString.h"
#include "framework/ids/fwResultCodes.h"
#include "middleware/services/mwCharset.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwCanvasInternal.h"

using namespace mwcanvas;

namespace {

constexpr int32_t kCharsetUtf8 = 70;
constexpr int32_t kCharsetUnicode = 45;  // the fonts' Unicode charset
// This many cells stay in place before the heap is asked. The room is reckoned from the worst
// case, not from the real text: when drawing with tabs kept, 204 characters ask for 1020 cells and
// fit, while 205 ask for 1025 and go to the heap.
constexpr int kLocalCells = 1024;

// Space, tab and the control characters 10 to 13 form runs that can collapse. The no-break space
// (160) is left out on purpose: it becomes a plain space later but does not merge with its
// neighbours.
bool IsCollapsible(char16_t c) { return c == 32 || c == 9 || (c >= 10 && c <= 13); }

// Whether the mode changes anything in the text.
bool NeedsProcessing(const char16_t* text, int32_t length) {
  // One plain space is enough to answer true, even where processing would leave the text as it is.
  // Only text without any of these characters is used straight from the caller's memory.
  for (int32_t i = 0; i < length; ++i)
    if (IsCollapsible(text[i]) || text[i] == 160) return true;
  return false;
}

// The most cells the processing can make of `length` cells.
int64_t ProcessedCapacity(int32_t length, int32_t mode, bool drawing) {
  // This condition must match `keep` in ProcessWhiteSpace, which writes without checking bounds.
  // The worst case is text made of tabs alone, at 5 cells each when drawing and 4 when measuring.
  // Modes 4 and 5 expand only when drawing; for measuring they collapse like the others. The
  // product is taken in 64 bits so that a long text cannot overflow it.
  if (mode == 3 || (drawing && (mode == 4 || mode == 5))) return int64_t(length) * (drawing ? 5 : 4);
  // Collapsing writes at most one cell for each cell read, so the text's own length is enough.
  return length;
}

// White-space processing into out (room for ProcessedCapacity cells); the
// count of cells written.
int32_t ProcessWhiteSpace(const char16_t* text, int32_t length, int32_t mode, bool drawing, char16_t* out) {
  int32_t n = 0;
  const bool keep = mode == 3 || (drawing && (mode == 4 || mode == 5));
  // Here each character keeps its place and no run is merged. Line breaks become spaces only when
  // drawing; a measured text keeps them as they are.
  if (keep) {
    for (int32_t i = 0; i < length; ++i) {
      const char16_t c = text[i];
      if (c == 9) {
        for (int k = drawing ? 5 : 4; k > 0; --k) out[n++] = u' ';
      } else if (c == 160 || (drawing && c >= 10 && c <= 13)) {
        out[n++] = u' ';
      } else {
        out[n++] = c;
      }
    }
    return n;
  }
  int32_t i = 0;
  // Mode 2 also drops the leading run, so text of white space alone comes out with 0 cells. With
  // two spaces, "a", a space, a tab and "b", mode 2 gives "a b" (3 cells), while the other
  // collapsing modes keep one space in front (4 cells). A run at the end leaves one space in each
  // of them.
  if (mode == 2)
    while (i < length && IsCollapsible(text[i])) ++i;
  while (i < length) {
    const char16_t c = text[i];
    // The index has not moved yet, so the inner loop consumes this character together with the
    // rest of its run.
    if (IsCollapsible(c)) {
      out[n++] = u' ';
      while (i < length && IsCollapsible(text[i])) ++i;
      continue;
    }
    // A no-break space is translated one for one: 160 followed by 32 gives two spaces.
    out[n++] = c == 160 ? u' ' : c;
    ++i;
  }
  return n;
}

// The font's own charset for a non-Unicode font: converted text in a heap
// block (freed by the caller with the system's Free), or null.
char* EncodeForFont(const char16_t* text, int32_t length, int32_t charset, int32_t* bytes) {
  ISystem* system = fw_GetSystem();
  mwCharsetConverter* converter = mwCharsetConverter::GetInstance();
  if (!system || !converter) return nullptr;
  // The converter is given no length, so it needs a text that ends in zero. The caller's text may
  // be a slice without one, hence the copy.
  char16_t* zeroEnded = static_cast<char16_t*>(system->Alloc(size_t(length + 1) * sizeof(char16_t)));
  if (!zeroEnded) return nullptr;
  std::memcpy(zeroEnded, text, size_t(length) * sizeof(char16_t));
  zeroEnded[length] = 0;
  int32_t count = 0;
  char* out = nullptr;
  // Two passes: the first asks for the size, the second fills a block of that size plus one byte
  // for the closing zero. If either fails, the result is null and *bytes is left untouched.
  if (!fw_Failed(converter->GetEncodedLength(zeroEnded, &count, mwCharsetId(charset))) && count >= 0) {
    out = static_cast<char*>(system->Alloc(size_t(count) + 1));
    if (out && fw_Failed(converter->Encode(zeroEnded, out, count, mwCharsetId(charset)))) {
      system->Free(out);
      out = nullptr;
    }
    if (out) {
      out[count] = 0;
      *bytes = int32_t(std::strlen(out));
    }
  }
  system->Free(zeroEnded);
  return out;
}

// UTF-8 bytes to UTF-16 in a heap block; null when it cannot be made.
char16_t* DecodeUtf8(const char* text, int32_t offset, int32_t length, int32_t* units) {
  ISystem* system = fw_GetSystem();
  mwCharsetConverter* converter = mwCharsetConverter::GetInstance();
  if (!system || !converter || length < 0) return nullptr;
  char* bytes = static_cast<char*>(system->Alloc(size_t(length) + 1));
  if (!bytes) return nullptr;
  // The slice is copied for its closing zero, as in EncodeForFont. Here the offset is applied by
  // this function, not by the caller.
  std::memcpy(bytes, text + offset, size_t(length));
  bytes[length] = 0;
  int32_t count = 0;
  char16_t* out = nullptr;
  if (!fw_Failed(converter->GetDecodedLength(mwCharsetId(kCharsetUtf8), bytes, &count)) && count >= 0) {
    out = static_cast<char16_t*>(system->Alloc(size_t(count + 1) * sizeof(char16_t)));
    if (out) {
      converter->Decode(mwCharsetId(kCharsetUtf8), bytes, out, count);
      out[count] = 0;
      *units = count;
    }
  }
  system->Free(bytes);
  return out;
}

}  // namespace

// ------------------------------------------------------------ 8-bit text

fwResult mwCanvas::DrawText(IBase* fontObject, const char* text, int32_t offset, int32_t length, const fwRect* rect) {
  // Empty text succeeds before any other check, even outside painting or with null arguments.
  if (length == 0) return MW_OK;
  if (!m_painting) return MW_FAIL;
  if (!fontObject || !rect || !text || offset < 0 || length < 0) return MW_E_INVALID_PARAMETER;
  IBase* font = FontOf(fontObject);
  if (!font) return MW_E_INVALID_PARAMETER;
  // FontOf gives null without a port, so the port needs no check of its own once a font was found.
  mwGraphicsPort* port = Port();
  const fwRect r = Extra(*rect);
  if (!IsVisible(r) || !m_graphics) return MW_FAIL;
  // A non-Unicode font takes the bytes as they are, without conversion or white-space processing.
  // The other fonts go on to DrawWideText.
  if (port->FontCharset(font) != kCharsetUnicode) {
    // The port draws from the baseline, so the ascent is added to the top edge: top 20 with ascent
    // 12 gives 32. The sum is made in double, where two int32 values cannot overflow.
    const mwFixedPoint at = {SaturateFixed(r.left), SaturateFixed(double(r.top) + port->FontAscent(font))};
    m_drawn = 1;
    port->DrawText(m_graphics, font, m_typeface, false, text + offset, length, at);
    return MW_OK;
  }
  int32_t units = 0;
  char16_t* wide = DecodeUtf8(text, offset, length, &units);
  if (!wide) return MW_FAIL;
  // The rectangle was moved by the extra translation already.
  const int32_t ex = m_extraX, ey = m_extraY;
  // DrawWideText applies the extra translation itself. It must be zero during the call or the text
  // would be moved twice, and it is put back before returning.
  m_extraX = m_extraY = 0;
  const fwResult result = DrawWideText(fontObject, wide, 0, units, &r, MW_WS_KEEP, 0);
  m_extraX = ex;
  m_extraY = ey;
  fw_GetSystem()->Free(wide);
  return result;
}

fwResult mwCanvas::MeasureText(IBase* fontObject, const char* text, int32_t offset, int32_t length, fwSize* out) {
  if (!m_painting) return MW_FAIL;
  if (!fontObject || !text || !out || offset < 0 || length < 0) return MW_E_INVALID_PARAMETER;
  IBase* font = FontOf(fontObject);
  if (!font) return MW_E_INVALID_PARAMETER;
  mwGraphicsPort* port = Port();
  if (port->FontCharset(font) != kCharsetUnicode) {
    if (!m_graphics) return MW_FAIL;
    fwSize s;
    port->MeasureText(m_graphics, font, m_typeface, false, text + offset, length, &s);
    // The port's width includes the zoom and callers expect it without. Only the width passes
    // through the point; the height comes from the font's line height and is not unscaled.
    fwPoint w(s.width, 0);
    mw_UnscalePoint(&w, m_zoom);
    *out = fwSize(w.x, int16_t(port->FontLineHeight(font)));
    return MW_OK;
  }
  int32_t units = 0;
  char16_t* wide = DecodeUtf8(text, offset, length, &units);
  if (!wide) return MW_FAIL;
  const fwResult result = MeasureWideText(fontObject, wide, 0, units, out, MW_WS_KEEP, 0);
  fw_GetSystem()->Free(wide);
  return result;
}

// ------------------------------------------------------------ UTF-16 text

fwResult mwCanvas::DrawWideText(IBase* fontObject, const char16_t* text, int32_t offset, int32_t length,
                                const fwRect* rect, int32_t mode, int reverse) {
  if (length == 0) return MW_OK;
  if (!m_painting) return MW_FAIL;
  if (!rect || !fontObject || !text || offset < 0 || length < 0) return MW_E_INVALID_PARAMETER;
  IBase* font = FontOf(fontObject);
  if (!font) return MW_E_INVALID_PARAMETER;
  mwGraphicsPort* port = Port();
  fwRect r = Extra(*rect);
  if (!IsVisible(r) || !m_graphics) return MW_FAIL;
  text += offset;

  // The drawing copy is sized for the expanded text (a tab takes 5 cells).
  LocalBuffer<char16_t, kLocalCells> buffer;
  // From here text may point into the buffer, which therefore has to live until the drawing at the
  // end of the method.
  if (NeedsProcessing(text, length)) {
    char16_t* processed = buffer.Reserve(ProcessedCapacity(length, mode, true));
    if (!processed) return MW_FAIL;
    length = ProcessWhiteSpace(text, length, mode, true, processed);
    text = processed;
    // Processing can use up the whole text, as in mode 2 with nothing but spaces. That counts as
    // success, like an empty input.
    if (length == 0) return MW_OK;
  }

  // DrawText and DrawWideText call each other, but only once: this branch is taken for non-Unicode
  // fonts, which DrawText draws itself, and DrawText comes here only for Unicode fonts. White
  // space is processed before encoding, so the bytes need no further treatment.
  if (const int32_t charset = port->FontCharset(font); charset != kCharsetUnicode) {
    int32_t bytes = 0;
    char* encoded = EncodeForFont(text, length, charset, &bytes);
    if (!encoded) return MW_FAIL;
    const int32_t ex = m_extraX, ey = m_extraY;
    m_extraX = m_extraY = 0;
    const fwResult result = DrawText(fontObject, encoded, 0, bytes, &r);
    m_extraX = ex;
    m_extraY = ey;
    fw_GetSystem()->Free(encoded);
    return result;
  }

  if (port->FontHasSmallCaps(font) && port->SmallCapsFont(font)) return DrawSmallCaps(font, text, length, r);
  return DrawTextRun(font, text, length, r, reverse);
}

fwResult mwCanvas::DrawTextRun(IBase* font, const char16_t* text, int32_t length, const fwRect& rect, int reverse) {
  LocalBuffer<char16_t, kLocalCells> reversed;
  if (reverse) {
    // The text may still be the caller's own, so the reversal goes into a copy.
    char16_t* copy = reversed.Reserve(length);
    if (!copy) return MW_FAIL;
    std::reverse_copy(text, text + length, copy);
    text = copy;
  }
  mwGraphicsPort* port = Port();
  const mwFixedPoint at = {SaturateFixed(rect.left), SaturateFixed(double(rect.top) + port->FontAscent(font))};
  m_drawn = 1;
  port->DrawText(m_graphics, font, m_typeface, true, text, length, at);
  return MW_OK;
}

fwResult mwCanvas::DrawSmallCaps(IBase* font, const char16_t* text, int32_t length, fwRect rect) {
  mwGraphicsPort* port = Port();
  IBase* small = port->SmallCapsFont(font);
  // The ascent is taken from the main font for both fonts; the companion's own would lift or lower
  // its capitals off the common baseline.
  const int32_t ascent = port->FontAscent(font);
  // Capitals of the companion stand on the baseline of the other
  // characters.
  m_drawn = 1;
  for (int32_t i = 0; i < length; ++i) {
    char16_t c = text[i];
    // Only a to z go to the companion font. Other characters, accented small letters among them,
    // are drawn unchanged in the main font.
    const bool lower = c >= u'a' && c <= u'z';
    IBase* f = font;
    if (lower) {
      // Small and capital ASCII letters lie 32 apart: "b" is 98 and becomes 66, "B".
      c = char16_t(c - 32);
      f = small;
    }
    const mwFixedPoint at = {SaturateFixed(rect.left), SaturateFixed(double(rect.top) + ascent)};
    port->DrawText(m_graphics, f, m_typeface, true, &c, 1, at);
    // The step is the width of the original character in the main font, not of the capital drawn.
    // MeasureWideText adds up the same widths, so measured and drawn text advance alike.
    rect.left += port->FontCharWidth(font, text[i], m_letterSpacing, this);
  }
  return MW_OK;
}

fwResult mwCanvas::MeasureWideText(IBase* fontObject, const char16_t* text, int32_t offset, int32_t length,
                                   fwSize* out, int32_t mode, int reverse) {
  if (!m_painting) return MW_FAIL;
  if (!fontObject || !text || !out || offset < 0 || length < 0) return MW_E_INVALID_PARAMETER;
  IBase* font = FontOf(fontObject);
  if (!font) return MW_E_INVALID_PARAMETER;
  mwGraphicsPort* port = Port();
  text += offset;

  // Sized for the expanded text: a tab measures as 4 cells.
  LocalBuffer<char16_t, kLocalCells> buffer;
  // Reversing needs a writable copy too, even when no white space has to change. The capacity is
  // at least the text's length, so the plain copy fits as well.
  if (NeedsProcessing(text, length) || reverse) {
    char16_t* processed = buffer.Reserve(ProcessedCapacity(length, mode, false));
    if (!processed) return MW_FAIL;
    if (NeedsProcessing(text, length))
      length = ProcessWhiteSpace(text, length, mode, false, processed);
    else
      std::copy_n(text, length, processed);
    // Reversal comes after the processing, so mode 2 drops the white space at the start of the
    // text as it was passed in.
    if (reverse) std::reverse(processed, processed + length);
    text = processed;
  }

  int32_t width = 0;
  if (port->FontHasSmallCaps(font)) {
    if (!port->SmallCapsFont(font)) return MW_FAIL;
    // The cached widths are unzoomed already.
    int64_t sum = 0;
    // The sum is kept in 64 bits and clamped afterwards, so a very long text gives the largest
    // int32 instead of wrapping round.
    for (int32_t i = 0; i < length; ++i) sum += port->FontCharWidth(font, text[i], m_letterSpacing, this);
    width = int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
  } else {
    if (!m_graphics) return MW_FAIL;
    fwSize s;
    port->MeasureText(m_graphics, font, m_typeface, true, text, length, &s);
    fwPoint w(s.width, 0);
    mw_UnscalePoint(&w, m_zoom);
    width = w.x;
  }
  *out = fwSize(width, int16_t(port->FontLineHeight(font)));
  return MW_OK;
}

bool mwCanvas::MeasureChar(IBase* fontObject, char16_t character, fwSize* out) {
  // Failure is told by false alone, and *out is then left unwritten.
  if (!m_painting || !fontObject || !out || !m_graphics) return false;
  IBase* font = FontOf(fontObject);
  if (!font) return false;
  mwGraphicsPort* port = Port();
  fwSize s;
  if (const int32_t charset = port->FontCharset(font); charset == kCharsetUnicode) {
    if (port->MeasureText(m_graphics, font, m_typeface, true, &character, 1, &s) != GX_OK) return false;
  } else {
    int32_t bytes = 0;
    char* encoded = EncodeForFont(&character, 1, charset, &bytes);
    if (!encoded) return false;
    // At most two bytes of the encoded character are measured, even if the encoding gave more.
    const uint32_t r = port->MeasureText(m_graphics, font, m_typeface, false, encoded, std::min<int32_t>(bytes, 2), &s);
    fw_GetSystem()->Free(encoded);
    if (r != GX_OK) return false;
  }
  fwPoint w(s.width, 0);
  mw_UnscalePoint(&w, m_zoom);
  *out = fwSize(w.x, int16_t(port->FontLineHeight(font)));
  return true;
}

// ------------------------------------------------------------ fonts' access

void mw_InstallCanvasText() {
  // Without a graphics layer this does nothing, so it has to be called once the layer is there.
  if (mwGraphicsPort* port = Port()) port->InstallCanvasText();
}
