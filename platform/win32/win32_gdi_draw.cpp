// Block transfers, fills and pixels, context attributes, text through the
// installed text renderer, painting, system metrics and colours.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "platform/win32/win32_gdi_internal.h"
#include "platform/win32/win32_text_render.h"

namespace corvane::win32::detail {

namespace {

// Combines two 24-bit colours, red in bits 16 to 23. The inverting operations are masked so that
// the unused top byte stays zero: NOTSRCCOPY of 0xFF00FF gives 0x00FF00, not 0xFF00FF00. SRCCOPY
// takes the default branch, which never looks at dst; NOTSRCCOPY ignores it too, and BitBlt relies
// on that to skip reading the destination.
uint32_t ApplyRop(DWORD rop, uint32_t src, uint32_t dst) {
  switch (rop) {
    case SRCPAINT: return src | dst;
    case SRCAND: return src & dst;
    case SRCINVERT: return (src ^ dst) & 0xFFFFFF;
    case NOTSRCCOPY: return ~src & 0xFFFFFF;
    default: return src;
  }
}

}  // namespace

// Returns false when the window, its class or the class brush is absent, so false means nothing
// was painted. The brush is copied out under the lock and used after it is released, because
// FillRect takes the same lock itself.
bool FillWindowBackground(HWND hwnd, HDC hdc, const RECT& rect) {
  HBRUSH brush;
  {
    std::lock_guard lk(S().mu);
    Window* w = LocalWindowLocked(H(hwnd));
    if (!w || !w->cls || !w->cls->background) return false;
    brush = w->cls->background;
  }
  return FillRect(hdc, &rect, brush) != 0;
}

// Calls the renderer with the lock released, on a function and context copied together, so a slow
// or re-entrant renderer doesn't hold up other GDI calls. Callers pass a font they have already
// copied out of the context.
bool RenderText(const LOGFONTW& font, const char16_t* text, int count, TextRun* out) {
  TextRenderer fn;
  void* ctx;
  {
    std::lock_guard lk(S().mu);
    fn = S().textRenderer;
    ctx = S().textContext;
  }
  // Without an installed renderer the device's own fonts draw the text.
  if (!fn) fn = DeviceFontRenderer;
  *out = TextRun{};
  if (!fn(ctx, font, text, count, out)) return false;
  // DrawTextRun indexes the coverage by row times width without further checks, so a run must hold
  // exactly one value per pixel: 10 by 12 needs 120 entries. Both factors are widened before
  // multiplying, after negative sizes are ruled out.
  if (out->width < 0 || out->height < 0 ||
      out->coverage.size() != static_cast<size_t>(out->width) * static_cast<size_t>(out->height))
    return false;
  return true;
}

// Here x and y are the top left corner of the run in context coordinates, and clip, if given, is
// in the same coordinates. Both are moved by the target's origin before use.
bool DrawTextRun(HDC hdc, int x, int y, const TextRun& run, const RECT* clip) {
  // Changed areas are recorded while the lock is held and sent once it is released, so the object
  // must be declared outside the locked block. The other drawing functions here follow the same
  // order.
  Damage dmg;
  {
    std::lock_guard lk(S().mu);
    Target t;
    if (!ResolveLocked(hdc, &t)) return false;
    GdiObject* o = ObjLocked(hdc, GdiKind::Dc);
    uint32_t fg = FromColorRef(o->dc.text), bg = FromColorRef(o->dc.bk);
    bool opaque = o->dc.bkMode == OPAQUE;
    RECT box{x + t.origin.x, y + t.origin.y, x + t.origin.x + run.width, y + t.origin.y + run.height};
    RECT area = Intersect(box, t.clip);
    if (clip)
      area = Intersect(area, RECT{clip->left + t.origin.x, clip->top + t.origin.y, clip->right + t.origin.x,
                                  clip->bottom + t.origin.y});
    for (LONG py = area.top; py < area.bottom; ++py) {
      for (LONG px = area.left; px < area.right; ++px) {
        // Subtracting the unclipped box, not the clipped area, keeps glyph pixels in place. If
        // clipping cuts the first 3 columns, the loop starts at column 3 of the run.
        uint32_t a = run.coverage[static_cast<size_t>(py - box.top) * static_cast<size_t>(run.width) +
                                  static_cast<size_t>(px - box.left)];
        // In opaque mode an uncovered pixel still has to be written, as it takes the background
        // colour. In transparent mode it is left as it was.
        if (a == 0 && !opaque) continue;
        uint32_t under = opaque ? bg : t.view.Read(px, py);
        uint32_t out = 0;
        for (int sh = 0; sh <= 16; sh += 8) {
          uint32_t f = (fg >> sh) & 0xFF, u = (under >> sh) & 0xFF;
          // Blends each channel separately, adding 127 to round to nearest. With f = 200, u = 100
          // and a = 64, this is (12800 + 19100 + 127) / 255 = 125. Coverage 255 gives exactly f,
          // coverage 0 exactly u.
          out |= ((f * a + u * (255 - a) + 127) / 255) << sh;
        }
        t.view.Write(px, py, out);
      }
    }
    dmg.Record(t, area);
  }
  dmg.Send();
  return true;
}

}  // namespace corvane::win32::detail

using namespace corvane::win32::detail;
using corvane::win32::TextRun;

// ---------------------------------------------------------------------------
// Drawing

extern "C" BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
  bool usesSource = rop == SRCCOPY || rop == SRCPAINT || rop == SRCAND || rop == SRCINVERT || rop == NOTSRCCOPY;
  if (!usesSource && rop != PATCOPY && rop != BLACKNESS && rop != WHITENESS && rop != DSTINVERT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Operations without a source go to PatBlt before src is looked at, so src may be null for them.
  if (!usesSource) return PatBlt(dst, x, y, width, height, rop);
  // Negative sizes are refused rather than mirrored. A zero size passes, leaves an empty area
  // below and still returns TRUE.
  if (width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Damage dmg;
  {
    std::lock_guard lk(S().mu);
    Target d, s;
    if (!ResolveLocked(dst, &d) || !ResolveLocked(src, &s)) return FALSE;
    // The destination area in pixel coordinates, clipped on both sides.
    int64_t dx0 = static_cast<int64_t>(x) + d.origin.x, dy0 = static_cast<int64_t>(y) + d.origin.y;
    int64_t sx0 = static_cast<int64_t>(srcX) + s.origin.x, sy0 = static_cast<int64_t>(srcY) + s.origin.y;
    // The source clip is shifted into destination coordinates, so one intersection limits both
    // sides. With dx0 = 10, sx0 = -5 and a source clip starting at 0, left becomes 15: the first
    // five columns have no source and are left untouched.
    int64_t left = std::max<int64_t>({dx0, d.clip.left, dx0 + (s.clip.left - sx0)});
    int64_t top = std::max<int64_t>({dy0, d.clip.top, dy0 + (s.clip.top - sy0)});
    int64_t right = std::min<int64_t>({dx0 + width, d.clip.right, dx0 + (s.clip.right - sx0)});
    int64_t bottom = std::min<int64_t>({dy0 + height, d.clip.bottom, dy0 + (s.clip.bottom - sy0)});
    if (right > left && bottom > top) {
      // Adding these offsets to a destination pixel gives its source pixel. They come from the
      // unclipped corners, so clipping doesn't shift the picture.
      int64_t offX = sx0 - dx0, offY = sy0 - dy0;
      bool same = d.view.base == s.view.base;
      // Raw bytes can be copied only when both formats match and no operation mixes the colours;
      // memmove also copes with overlap within a row.
      bool fast = rop == SRCCOPY && d.view.format == s.view.format;
      // The screen buffer's copy to its window, on every paint.
      bool widen = rop == SRCCOPY && s.view.format == PixelFormat::Rgb565 && d.view.format == PixelFormat::Xrgb32;
      int bpp = d.view.Bpp();
      // Overlapping copies inside one block walk rows from the far side.
      bool upward = same && offY < 0;
      for (int64_t i = 0; i < bottom - top; ++i) {
        // When the source lies above the destination in the same block, going downwards would
        // overwrite source rows before they are read. Starting at the bottom row avoids that.
        int64_t row = upward ? bottom - 1 - i : top + i;
        if (fast) {
          memmove(d.view.Row(static_cast<int>(row)) + left * bpp,
                  s.view.Row(static_cast<int>(row + offY)) + (left + offX) * bpp,
                  static_cast<size_t>((right - left) * bpp));
          continue;
        }
        if (widen) {
          corvane::win32::WidenRgb565Row(reinterpret_cast<uint32_t*>(d.view.Row(static_cast<int>(row))) + left,
                                         s.view.Row(static_cast<int>(row + offY)) + (left + offX) * 2,
                                         static_cast<int>(right - left));
          continue;
        }
        // The same concern within a row: with the source to the left, columns go from right to
        // left so that each is read before it is overwritten.
        bool backwards = same && offX < 0;
        for (int64_t j = 0; j < right - left; ++j) {
          int64_t col = backwards ? right - 1 - j : left + j;
          uint32_t sp = s.view.Read(static_cast<int>(col + offX), static_cast<int>(row + offY));
          uint32_t dp = rop == SRCCOPY || rop == NOTSRCCOPY ? 0 : d.view.Read(static_cast<int>(col), static_cast<int>(row));
          d.view.Write(static_cast<int>(col), static_cast<int>(row), ApplyRop(rop, sp, dp));
        }
      }
      dmg.Record(d, RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right),
                         static_cast<LONG>(bottom)});
    }
  }
  dmg.Send();
  return TRUE;
}

extern "C" BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
  if (width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Damage dmg;
  {
    std::lock_guard lk(S().mu);
    // The context is checked before the operation, so a bad handle fails even for an unsupported
    // rop.
    GdiObject* dc = ObjOrFailLocked(hdc, GdiKind::Dc);
    if (!dc) return FALSE;
    // The rectangle stays in context coordinates; no origin is added here, unlike in BitBlt.
    RECT r{x, y, static_cast<LONG>(static_cast<int64_t>(x) + width), static_cast<LONG>(static_cast<int64_t>(y) + height)};
    uint32_t rgb = 0;
    bool invert = false;
    switch (rop) {
      case BLACKNESS: rgb = 0; break;
      case WHITENESS: rgb = 0xFFFFFF; break;
      case DSTINVERT: invert = true; break;
      case PATCOPY: {
        bool ok;
        COLORREF c = BrushColorLocked(ToGdi(dc->dc.brush), &ok);
        if (!ok) return TRUE;  // the null brush paints nothing
        rgb = FromColorRef(c);
        break;
      }
      default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    }
    if (!FillLocked(hdc, r, rgb, invert, &dmg)) return FALSE;
  }
  dmg.Send();
  return TRUE;
}

extern "C" int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  if (!rect) return 0;
  Damage dmg;
  {
    std::lock_guard lk(S().mu);
    bool ok;
    COLORREF c = BrushColorLocked(brush, &ok);
    // A failed colour lookup can mean a null brush or a bad handle. The second lookup tells them
    // apart: 1 for a real brush, 0 otherwise.
    if (!ok) return ObjOrFailLocked(brush, GdiKind::Brush) ? 1 : 0;  // the null brush paints nothing
    if (!FillLocked(hdc, *rect, FromColorRef(c), false, &dmg)) return 0;
  }
  dmg.Send();
  return 1;
}

extern "C" COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  Damage dmg;
  COLORREF result;
  {
    std::lock_guard lk(S().mu);
    Target t;
    if (!ResolveLocked(hdc, &t)) return CLR_INVALID;
    LONG px = x + t.origin.x, py = y + t.origin.y;
    // The right and bottom edges are exclusive. A point outside the clip yields CLR_INVALID and
    // nothing is written.
    if (px < t.clip.left || px >= t.clip.right || py < t.clip.top || py >= t.clip.bottom) return CLR_INVALID;
    t.view.Write(px, py, FromColorRef(color));
    // Reading the pixel back returns the colour as stored, which may differ from the one requested
    // when the surface has fewer bits per channel.
    result = ToColorRef(t.view.Read(px, py));
    dmg.Record(t, RECT{px, py, px + 1, py + 1});
  }
  dmg.Send();
  return result;
}

extern "C" COLORREF GetPixel(HDC hdc, int x, int y) {
  std::lock_guard lk(S().mu);
  Target t;
  if (!ResolveLocked(hdc, &t)) return CLR_INVALID;
  LONG px = x + t.origin.x, py = y + t.origin.y;
  if (px < t.clip.left || px >= t.clip.right || py < t.clip.top || py >= t.clip.bottom) return CLR_INVALID;
  return ToColorRef(t.view.Read(px, py));
}

// ---------------------------------------------------------------------------
// Context attributes

template <class F>
static auto WithDc(HDC hdc, F&& f, decltype(f(std::declval<Dc&>())) fail) {
  std::lock_guard lk(S().mu);
  GdiObject* o = ObjOrFailLocked(hdc, GdiKind::Dc);
  if (!o) return fail;
  return f(o->dc);
}

extern "C" COLORREF SetTextColor(HDC hdc, COLORREF color) {
  // Returns the previous colour. Masking to 24 bits means a colour stored here can't be mistaken
  // for CLR_INVALID when it is later returned.
  return WithDc(hdc, [&](Dc& d) { return std::exchange(d.text, color & 0xFFFFFF); }, CLR_INVALID);
}
extern "C" COLORREF GetTextColor(HDC hdc) {
  return WithDc(hdc, [](Dc& d) { return d.text; }, CLR_INVALID);
}
extern "C" COLORREF SetBkColor(HDC hdc, COLORREF color) {
  return WithDc(hdc, [&](Dc& d) { return std::exchange(d.bk, color & 0xFFFFFF); }, CLR_INVALID);
}
extern "C" int SetBkMode(HDC hdc, int mode) {
  if (mode != TRANSPARENT && mode != OPAQUE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Zero can signal failure because neither accepted mode is 0.
  return WithDc(hdc, [&](Dc& d) { return std::exchange(d.bkMode, mode); }, 0);
}

// ---------------------------------------------------------------------------
// Text

extern "C" BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                            const INT*) {
  LOGFONTW font;
  COLORREF bk;
  {
    std::lock_guard lk(S().mu);
    GdiObject* o = ObjOrFailLocked(hdc, GdiKind::Dc);
    if (!o) return FALSE;
    font = FontOfDcLocked(hdc);
    bk = o->dc.bk;
  }
  // The fill comes before the check for empty text, so a call with count 0 can be used just to
  // paint the rectangle. It uses the background colour whatever the background mode is.
  if ((options & ETO_OPAQUE) && rect) {
    HBRUSH b = CreateSolidBrush(bk);
    FillRect(hdc, rect, b);
    DeleteObject(b);
  }
  if (count == 0 || !text) return TRUE;
  TextRun run;
  if (!RenderText(font, text, static_cast<int>(count), &run)) return FALSE;
  return DrawTextRun(hdc, x, y, run, (options & ETO_CLIPPED) ? rect : nullptr) ? TRUE : FALSE;
}

extern "C" int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format) {
  if (!text || !rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A negative count means the text is null-terminated. GetTextExtentPoint32W, by contrast,
  // rejects one.
  if (count < 0) count = static_cast<int>(std::char_traits<char16_t>::length(text));
  LOGFONTW font;
  {
    std::lock_guard lk(S().mu);
    if (!ObjOrFailLocked(hdc, GdiKind::Dc)) return 0;
    font = FontOfDcLocked(hdc);
  }
  TextRun run;
  if (count > 0 && !RenderText(font, text, count, &run)) return 0;
  // Empty text is not rendered, so the height comes from the font's lfHeight without its sign: -16
  // gives 16.
  if (count == 0) run.height = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
  // Only measures: the rectangle's top left corner stays, the other two edges are moved to fit the
  // run, and nothing is drawn.
  if (format & DT_CALCRECT) {
    rect->right = rect->left + run.width;
    rect->bottom = rect->top + run.height;
    return run.height;
  }
  int x = rect->left, y = rect->top;
  // Left and top are the defaults because their flags are zero, and centring wins if right is also
  // set. A run of 40 in a rectangle from 0 to 100 starts at 30; a run of 120 starts at -10 and
  // loses 10 on each side unless DT_NOCLIP is set.
  if (format & DT_CENTER) x = rect->left + (rect->right - rect->left - run.width) / 2;
  else if (format & DT_RIGHT) x = rect->right - run.width;
  if (format & DT_VCENTER) y = rect->top + (rect->bottom - rect->top - run.height) / 2;
  else if (format & DT_BOTTOM) y = rect->bottom - run.height;
  if (count > 0 && !DrawTextRun(hdc, x, y, run, (format & DT_NOCLIP) ? nullptr : rect)) return 0;
  return run.height;
}

extern "C" BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, SIZE* size) {
  // Null text is accepted when count is 0, since that case never reads it.
  if (!size || (!text && count > 0) || count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  LOGFONTW font;
  {
    std::lock_guard lk(S().mu);
    if (!ObjOrFailLocked(hdc, GdiKind::Dc)) return FALSE;
    font = FontOfDcLocked(hdc);
  }
  TextRun run;
  if (count == 0) {
    // Measure a space for the line height of an empty text.
    if (!RenderText(font, u" ", 1, &run)) return FALSE;
    *size = SIZE{0, run.height};
    return TRUE;
  }
  if (!RenderText(font, text, count, &run)) return FALSE;
  *size = SIZE{run.width, run.height};
  return TRUE;
}

// ---------------------------------------------------------------------------
// Painting

extern "C" HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
  uint32_t h = H(hwnd);
  if (!paint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool erase;
  HDC dc;
  {
    std::lock_guard lk(S().mu);
    Window* w = LocalWindowOrFailLocked(h);
    if (!w) return nullptr;
    // Without a pending update the area is empty, yet a context is still created and returned. The
    // same area becomes the paint clip and rcPaint.
    RECT area = w->hasUpdate ? w->update : RECT{0, 0, 0, 0};
    erase = w->hasUpdate && w->erase;
    // The update is consumed before any message is sent, so an invalidation made by the erase
    // handler or during painting counts as a new one and is not lost.
    w->hasUpdate = false;
    w->erase = false;
    w->update = RECT{0, 0, 0, 0};
    ClearPaintPendingLocked(h, *w);
    uint32_t d = NewDcLocked(DcKind::Paint, h);
    S().gdi.Get(d)->dc.paintClip = area;
    dc = reinterpret_cast<HDC>(ToGdi(d));
    *paint = PAINTSTRUCT{};
    paint->hdc = dc;
    paint->rcPaint = area;
  }
  // Sent after the lock is released, as the handler will call back into drawing functions, and
  // after the context exists, as it is passed along. A nonzero reply means the background was
  // erased, so fErase stays set only when the caller still has to do it.
  paint->fErase = erase && !SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  return dc;
}

extern "C" BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
  if (!paint) return FALSE;
  std::lock_guard lk(S().mu);
  GdiObject* o = ObjLocked(paint->hdc, GdiKind::Dc);
  // Only contexts made by BeginPaint are removed here; any other kind is left alone and the call
  // returns FALSE. The window argument plays no part, the context in the paint structure decides.
  if (!o || o->dc.kind != DcKind::Paint) return FALSE;
  S().gdi.Remove(G(paint->hdc));
  return TRUE;
}

// ---------------------------------------------------------------------------
// Metrics

extern "C" int GetSystemMetrics(int index) {
  std::lock_guard lk(S().mu);
  SIZE sc = ScreenSizeLocked();
  switch (index) {
    case SM_CXSCREEN: return sc.cx;
    case SM_CYSCREEN: return sc.cy;
    // An unsupported index gives 0 and sets no error.
    default: return 0;
  }
}

extern "C" DWORD GetSysColor(int index) {
  switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_BTNFACE: return RGB(192, 192, 192);
    default: return RGB(192, 192, 192);
  }
}

namespace corvane::win32 {

// Each pixel is read as two bytes, low byte first, so the input needs no alignment. Repeating a
// channel's top bits in its low bits makes full scale reach 255: red 31 becomes 248 | 7 = 255, red
// 16 becomes 128 | 4 = 132. The x byte is left zero.
void WidenRgb565RowPlain(uint32_t* out, const uint8_t* in, int count) {
  for (int j = 0; j < count; ++j, in += 2) {
    uint32_t v = static_cast<uint32_t>(in[0] | (in[1] << 8));
    uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    out[j] = (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
  }
}

// Must give the same result as WidenRgb565RowPlain for every count, since which of the two handles
// a pixel depends only on its position and the platform.
void WidenRgb565Row(uint32_t* out, const uint8_t* in, int count) {
  int j = 0;
#if defined(__x86_64__)
  // Eight pixels at a time: the channels widened in 16-bit lanes, then green
  // and blue interleaved with red (its high byte the zero of the x byte).
  const __m128i mask6 = _mm_set1_epi16(0x3f), mask5 = _mm_set1_epi16(0x1f);
  for (; j + 8 <= count; j += 8) {
    // Unaligned loads and stores are needed because a clipped blit can begin at any column.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * j));
    // Red needs no mask: the logical shift leaves only its five bits.
    const __m128i r = _mm_srli_epi16(v, 11);
    const __m128i g = _mm_and_si128(_mm_srli_epi16(v, 5), mask6);
    const __m128i b = _mm_and_si128(v, mask5);
    const __m128i r8 = _mm_or_si128(_mm_slli_epi16(r, 3), _mm_srli_epi16(r, 2));
    const __m128i g8 = _mm_or_si128(_mm_slli_epi16(g, 2), _mm_srli_epi16(g, 4));
    const __m128i b8 = _mm_or_si128(_mm_slli_epi16(b, 3), _mm_srli_epi16(b, 2));
    const __m128i gb = _mm_or_si128(_mm_slli_epi16(g8, 8), b8);
    // Each 16-bit green and blue lane is followed by its red lane, which in little-endian order
    // reads as 0x00RRGGBB. The low half holds pixels 0 to 3, the high half 4 to 7.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_unpacklo_epi16(gb, r8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j + 4), _mm_unpackhi_epi16(gb, r8));
  }
#endif
  // Finishes what the vector loop left: of 19 pixels, 16 are done above and 3 here. Without the
  // vector loop j is 0 and the whole row is done here.
  WidenRgb565RowPlain(out + j, in + 2 * j, count - j);
}

// Both values change under one lock, so RenderText never pairs one renderer with another's
// context. A null renderer brings back the device fonts. A RenderText call that has already copied
// the old pair may still be using it after this returns, so the old context must outlive such
// calls.
void SetTextRenderer(TextRenderer renderer, void* context) {
  std::lock_guard lk(S().mu);
  S().textRenderer = renderer;
  S().textContext = context;
}
}  // namespace corvane::win32
