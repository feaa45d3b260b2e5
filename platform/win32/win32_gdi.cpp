// Device contexts over bitmaps and window surfaces, DIB sections, brushes,
// pens and fonts, and the helpers that the drawing calls (win32_gdi_draw.cpp)
// share with them.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "platform/win32/win32_gdi_internal.h"
#include "platform/win32/win32_memory.h"
#include "platform/win32/win32_text_render.h"

namespace corvane::win32::detail {

// Keeps bitmaps, brushes, pens, fonts and device contexts as entries of one handle table, S().gdi,
// guarded by S().mu; the functions whose names end in Locked expect the caller to hold that lock.
// A context stores only the handles of what is selected into it, so drawing first goes through
// ResolveLocked, which turns a context into a pixel view, a clip and an origin. SelectObject swaps
// those handles and marks a bitmap as taken by one context, and DeleteObject refuses an object
// while a context still holds it. Stock objects must exist before the first context, since its
// starting brush, pen and font are their handles.
Bitmap::~Bitmap() { FreeZeroedBlock(bits, bytes); }

namespace {

// Largest pixel block a bitmap may have.
constexpr size_t kMaxBitmapBytes = size_t{512} << 20;
// Applies to each side on its own and keeps a row's byte count well inside an int: 32768 pixels at
// 32 bits are 131072 bytes. The byte limit is a second check: 32768 x 4096 at 32 bits is exactly
// 512 MiB and still passes.
constexpr int kMaxDimension = 32768;

// The view borrows the bitmap's pixels and owns nothing, so it must not be used once the bitmap
// may have been deleted, which in practice means after the lock is released.
View ViewOfBitmap(Bitmap& b) {
  View v;
  v.base = b.bits;
  v.width = b.width;
  v.height = b.height;
  v.stride = b.stride;
  v.topDown = b.topDown;
  v.format = b.format;
  return v;
}

// The view points into the vector's storage, so resizing or reassigning `pixels` leaves it
// dangling. Rows are packed, four bytes a pixel with no padding.
View ViewOfSurface(Surface& s) {
  View v;
  v.base = reinterpret_cast<uint8_t*>(s.pixels.data());
  v.width = s.width;
  v.height = s.height;
  v.stride = s.width * 4;
  v.topDown = true;
  v.format = PixelFormat::Xrgb32;
  return v;
}

// The `stock` mark makes DeleteObject leave the object in place, and `null` marks a brush or pen
// that has no colour to draw with; BrushColorLocked reports such a brush as not ok.
uint32_t MakeStock(GdiKind kind, COLORREF color, bool null) {
  auto o = std::make_unique<GdiObject>();
  o->kind = kind;
  o->stock = true;
  o->color = color;
  o->null = null;
  return S().gdi.Add(std::move(o));
}

uint32_t MakeStockFont(LONG height) {
  auto o = std::make_unique<GdiObject>();
  o->kind = GdiKind::Font;
  o->stock = true;
  o->font.lfHeight = height;
  o->font.lfWeight = FW_NORMAL;
  o->font.lfCharSet = DEFAULT_CHARSET;
  std::u16string face = u"Tahoma";
  std::copy(face.begin(), face.end(), o->font.lfFaceName);
  return S().gdi.Add(std::move(o));
}

// Objects carry no reference count, so the whole table is searched for a context that holds the
// handle. The cost grows with the number of live objects.
bool SelectedAnywhereLocked(uint32_t h) {
  bool used = false;
  S().gdi.ForEach([&](uint32_t, const GdiObject& o) {
    if (o.kind == GdiKind::Dc && (o.dc.brush == h || o.dc.pen == h || o.dc.font == h || o.dc.bitmap == h)) used = true;
  });
  return used;
}

}  // namespace

// A COLORREF has red in its lowest byte, while the views take red in the highest of three, so red
// and blue change places: RGB(255, 128, 0) is 0x0080FF and becomes 0xFF8000. The top byte is
// dropped.
uint32_t FromColorRef(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
COLORREF ToColorRef(uint32_t rgb) { return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16); }

// Right and bottom edges are exclusive. Rectangles that don't meet give all zeros rather than an
// inverted rectangle: {0,0,10,10} and {20,0,30,10} would give left 20 and right 10, and become
// {0,0,0,0}.
RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right <= r.left || r.bottom <= r.top) r = RECT{0, 0, 0, 0};
  return r;
}
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// All kinds share one table, so a live handle may still be of the wrong kind; it counts as not
// found. This form sets no error, for callers that have a fallback or report the failure
// themselves.
GdiObject* ObjLocked(const void* h, GdiKind kind) {
  GdiObject* o = S().gdi.Get(G(h));
  return (o && o->kind == kind) ? o : nullptr;
}

GdiObject* ObjOrFailLocked(const void* h, GdiKind kind) {
  GdiObject* o = ObjLocked(h, kind);
  if (!o) SetLastError(ERROR_INVALID_HANDLE);
  return o;
}

// Finds where a context draws at this moment. Nothing is cached in the context, so a changed
// selection, a moved window or a new clip takes effect at the next call. The target is usable only
// while the lock is held.
bool ResolveLocked(HDC hdc, Target* t) {
  State& s = S();
  GdiObject* o = ObjOrFailLocked(hdc, GdiKind::Dc);
  if (!o) return false;
  Dc& d = o->dc;
  switch (d.kind) {
    case DcKind::Memory: {
      GdiObject* b = s.gdi.Get(d.bitmap);
      if (!b || !b->bitmap) return false;
      t->view = ViewOfBitmap(*b->bitmap);
      t->clip = RECT{0, 0, t->view.width, t->view.height};
      return true;
    }
    case DcKind::Screen: {
      SIZE sc = ScreenSizeLocked();
      Surface& desk = s.desktop;
      // All screen contexts share this one buffer. When the screen size differs from the buffer's,
      // it is made anew and filled with zero pixels, so earlier drawing on it is lost.
      if (desk.width != sc.cx || desk.height != sc.cy) {
        desk.width = sc.cx;
        desk.height = sc.cy;
        desk.pixels.assign(static_cast<size_t>(sc.cx) * static_cast<size_t>(sc.cy), 0u);
      }
      t->view = ViewOfSurface(desk);
      t->clip = RECT{0, 0, desk.width, desk.height};
      return true;
    }
    case DcKind::Window:
    case DcKind::Paint: {
      Window* w = LocalWindowOrFailLocked(d.window);
      if (!w) return false;
      // A child window is drawn into the surface of its top-level window, which is why the target
      // needs an origin and a clip in top-level coordinates.
      uint32_t top = TopLevelOfLocked(d.window);
      Window* tw = LocalWindowLocked(top);
      if (!tw || !tw->surface) return false;
      Surface& surface = *tw->surface;
      // The flag limits this to the first time the surface is resolved, instead of once for every
      // drawing call.
      if (!surface.pagesMapped) {
        MapPagesForWriting(surface.pixels.data(), surface.pixels.size() * sizeof(uint32_t));
        surface.pagesMapped = true;
      }
      t->view = ViewOfSurface(surface);
      t->origin = OriginInTopLevelLocked(d.window);
      t->clip = VisibleClipLocked(d.window);
      // The paint clip is kept relative to the window, so it is moved by the origin before it
      // narrows the visible clip: with origin (10,20), {0,0,50,30} becomes {10,20,60,50}.
      if (d.kind == DcKind::Paint) {
        RECT pc{d.paintClip.left + t->origin.x, d.paintClip.top + t->origin.y, d.paintClip.right + t->origin.x,
                d.paintClip.bottom + t->origin.y};
        t->clip = Intersect(t->clip, pc);
      }
      t->window = d.window;
      t->top = top;
      return true;
    }
  }
  return false;
}

// Children share the top-level surface, so drawing over a child's area has overwritten its pixels
// and the child has to paint again. `drawn` is in top-level coordinates. This loop looks at direct
// children only.
void InvalidateCoveredChildrenLocked(uint32_t h, const RECT& drawn) {
  Window* w = LocalWindowLocked(h);
  if (!w) return;
  POINT o = OriginInTopLevelLocked(h);
  for (uint32_t c : w->children) {
    Window* cw = LocalWindowLocked(c);
    if (!cw || !(cw->style & WS_VISIBLE)) continue;
    RECT cr{o.x + cw->rect.left, o.y + cw->rect.top, o.x + cw->rect.right, o.y + cw->rect.bottom};
    RECT hit = Intersect(cr, drawn);
    if (Empty(hit)) continue;
    // Goes back to the child's own coordinates: a child at {15,15,35,35} hit by {0,0,20,20} has
    // the overlap {15,15,20,20}, which is {0,0,5,5} inside it.
    RECT local{hit.left - cr.left, hit.top - cr.top, hit.right - cr.left, hit.bottom - cr.top};
    InvalidateLocked(c, &local, false, true);
  }
}

uint32_t NewDcLocked(DcKind kind, uint32_t window) {
  State& s = S();
  // Must come before the slots are filled, or the first context ever made would start with empty
  // handles.
  InitStockObjectsLocked();
  auto o = std::make_unique<GdiObject>();
  o->kind = GdiKind::Dc;
  o->dc.kind = kind;
  o->dc.window = window;
  // Only a memory context draws into a selected bitmap; the other kinds find their pixels through
  // the window or the desktop buffer.
  o->dc.bitmap = kind == DcKind::Memory ? s.defaultBitmap : 0;
  o->dc.brush = s.stock[WHITE_BRUSH];
  o->dc.pen = s.stock[BLACK_PEN];
  o->dc.font = s.stock[SYSTEM_FONT];
  return s.gdi.Add(std::move(o));
}

uint32_t NewBitmapLocked(std::unique_ptr<Bitmap> b) {
  auto o = std::make_unique<GdiObject>();
  o->kind = GdiKind::Bitmap;
  o->bitmap = std::move(b);
  return S().gdi.Add(std::move(o));
}

// Returns null for a bad size, a block over the limit or failed memory, and sets no error: each
// caller picks its own code. It touches no shared state, so it can run without the lock.
std::unique_ptr<Bitmap> AllocBitmap(int width, int height, int bpp, PixelFormat format) {
  if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension) return nullptr;
  auto b = std::make_unique<Bitmap>();
  b->width = width;
  b->height = height;
  b->bpp = bpp;
  b->format = format;
  // Rows are padded to a multiple of four bytes: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 =
  // 3 words, so 12 bytes, of which 9 hold pixels.
  b->stride = static_cast<int>(((static_cast<int64_t>(width) * bpp + 31) / 32) * 4);
  b->bytes = static_cast<size_t>(b->stride) * static_cast<size_t>(height);
  if (b->bytes > kMaxBitmapBytes) return nullptr;
  b->bits = static_cast<uint8_t*>(AllocateZeroedBlock(b->bytes));
  if (!b->bits) return nullptr;
  return b;
}

COLORREF BrushColorLocked(HBRUSH brush, bool* ok) {
  auto v = reinterpret_cast<uintptr_t>(brush);
  *ok = true;
  // A brush argument may be a system colour index plus one instead of a handle, so small values
  // are tested before the table is asked: 6 means GetSysColor(5). Zero is not an index and falls
  // through to the lookup.
  if (v > 0 && v <= 31) return GetSysColor(static_cast<int>(v - 1));  // COLOR_x + 1
  GdiObject* o = ObjLocked(brush, GdiKind::Brush);
  // The caller sees no difference between an empty brush and an invalid handle; `ok` is false for
  // both.
  if (!o || o->null) {
    *ok = false;
    return 0;
  }
  return o->color;
}

namespace {

// Writes `rgb` to the pixels of `r` (inside the view): the first pixel is
// encoded as View::Write does, the rest of its row copies its bytes, and the
// other rows copy that row.
void FillView(const View& view, const RECT& r, uint32_t rgb) {
  // Needed because the first pixel is written unconditionally below; an empty rectangle has no
  // pixel to write.
  if (Empty(r)) return;
  view.Write(r.left, r.top, rgb);
  const size_t bpp = size_t(view.Bpp());
  const size_t bytes = size_t(r.right - r.left) * bpp;
  uint8_t* first = view.Row(r.top) + size_t(r.left) * bpp;
  // The filled part of the row doubles with each copy.
  for (size_t done = bpp; done < bytes;) {
    // Never copies more than is already filled, so source and destination don't overlap, as memcpy
    // requires. For 40 bytes at 4 a pixel, the filled length goes 4, 8, 16, 32, and the last copy
    // is cut to 8.
    const size_t n = std::min(done, bytes - done);
    memcpy(first + done, first, n);
    done += n;
  }
  // Each row's address is asked of the view, because rows may be stored bottom-up and `first` plus
  // a stride would then go the wrong way.
  for (LONG y = r.top + 1; y < r.bottom; ++y) memcpy(view.Row(y) + size_t(r.left) * bpp, first, bytes);
}

}  // namespace

// `r` is in the context's coordinates and is moved and clipped here, so it may reach outside the
// drawing area. A rectangle clipped away entirely still succeeds. False means that the context
// could not be resolved, and then `dmg` is untouched.
bool FillLocked(HDC hdc, const RECT& r, uint32_t rgb, bool invert, Damage* dmg) {
  Target t;
  if (!ResolveLocked(hdc, &t)) return false;
  RECT d{r.left + t.origin.x, r.top + t.origin.y, r.right + t.origin.x, r.bottom + t.origin.y};
  d = Intersect(d, t.clip);
  if (invert) {
    // Each result depends on the pixel already there, so the row copying of FillView can't be
    // used. The mask keeps the three colour bytes: 0x00FF00 becomes 0xFF00FF.
    for (LONG y = d.top; y < d.bottom; ++y)
      for (LONG x = d.left; x < d.right; ++x) t.view.Write(x, y, ~t.view.Read(x, y) & 0xFFFFFF);
  } else {
    FillView(t.view, d, rgb);
  }
  dmg->Record(t, d);
  return true;
}

// Returns a font description filled with zeros when the context or its font can't be found, and
// sets no error.
LOGFONTW FontOfDcLocked(HDC hdc) {
  LOGFONTW f{};
  if (GdiObject* o = ObjLocked(hdc, GdiKind::Dc))
    if (GdiObject* fo = S().gdi.Get(o->dc.font); fo && fo->kind == GdiKind::Font) f = fo->font;
  return f;
}

void InitStockObjectsLocked() {
  State& s = S();
  // The default bitmap is made last and doubles as the sign that everything else is ready, so new
  // stock objects belong above it.
  if (s.defaultBitmap) return;
  s.stock[WHITE_BRUSH] = MakeStock(GdiKind::Brush, RGB(255, 255, 255), false);
  s.stock[LTGRAY_BRUSH] = MakeStock(GdiKind::Brush, RGB(192, 192, 192), false);
  s.stock[GRAY_BRUSH] = MakeStock(GdiKind::Brush, RGB(128, 128, 128), false);
  s.stock[DKGRAY_BRUSH] = MakeStock(GdiKind::Brush, RGB(64, 64, 64), false);
  s.stock[BLACK_BRUSH] = MakeStock(GdiKind::Brush, RGB(0, 0, 0), false);
  s.stock[NULL_BRUSH] = MakeStock(GdiKind::Brush, 0, true);
  s.stock[WHITE_PEN] = MakeStock(GdiKind::Pen, RGB(255, 255, 255), false);
  s.stock[BLACK_PEN] = MakeStock(GdiKind::Pen, RGB(0, 0, 0), false);
  s.stock[NULL_PEN] = MakeStock(GdiKind::Pen, 0, true);
  s.stock[SYSTEM_FONT] = MakeStockFont(16);
  s.stock[DEFAULT_GUI_FONT] = MakeStockFont(13);
  // The 1 x 1 bitmap that a new memory context holds until another is
  // selected into it.
  auto b = AllocBitmap(1, 1, 32, PixelFormat::Xrgb32);
  auto o = std::make_unique<GdiObject>();
  o->kind = GdiKind::Bitmap;
  // Being stock exempts this bitmap from the one-context rule in SelectObject; every new memory
  // context holds it at the same time.
  o->stock = true;
  o->bitmap = std::move(b);
  s.defaultBitmap = s.gdi.Add(std::move(o));
}

}  // namespace corvane::win32::detail

using namespace corvane::win32::detail;
using corvane::win32::TextRun;

// ---------------------------------------------------------------------------
// Device contexts

extern "C" HDC GetDC(HWND hwnd) {
  std::lock_guard lk(S().mu);
  if (hwnd && !LocalWindowOrFailLocked(H(hwnd))) return nullptr;
  // Each call makes a new context with default objects, even for the same window, so each needs
  // its own ReleaseDC. A null window gives a context on the desktop buffer.
  uint32_t h = NewDcLocked(hwnd ? DcKind::Window : DcKind::Screen, H(hwnd));
  return reinterpret_cast<HDC>(ToGdi(h));
}

extern "C" int ReleaseDC(HWND, HDC hdc) {
  std::lock_guard lk(S().mu);
  GdiObject* o = ObjLocked(hdc, GdiKind::Dc);
  // Takes back only what GetDC hands out; memory and paint contexts are refused with 0. The window
  // argument is ignored.
  if (!o || (o->dc.kind != DcKind::Window && o->dc.kind != DcKind::Screen)) return 0;
  S().gdi.Remove(G(hdc));
  return 1;
}

extern "C" HDC CreateCompatibleDC(HDC hdc) {
  std::lock_guard lk(S().mu);
  // The given context is only checked for validity. Nothing is copied from it, and the new context
  // starts on the 1 x 1 default bitmap.
  if (hdc && !ObjOrFailLocked(hdc, GdiKind::Dc)) return nullptr;
  return reinterpret_cast<HDC>(ToGdi(NewDcLocked(DcKind::Memory, 0)));
}

extern "C" BOOL DeleteDC(HDC hdc) {
  State& s = S();
  std::lock_guard lk(s.mu);
  GdiObject* o = ObjOrFailLocked(hdc, GdiKind::Dc);
  if (!o) return FALSE;
  // Frees the bitmap for other contexts. Without this its mark would name a context that no longer
  // exists, and SelectObject would refuse it elsewhere.
  if (GdiObject* b = s.gdi.Get(o->dc.bitmap); b && b->bitmap && b->bitmap->selectedIn == G(hdc))
    b->bitmap->selectedIn = 0;
  s.gdi.Remove(G(hdc));
  return TRUE;
}

// ---------------------------------------------------------------------------
// Bitmaps

extern "C" HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
  // Cleared before any check, so every failure below leaves the caller with a null pointer.
  if (bits) *bits = nullptr;
  if (!info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || usage != DIB_RGB_COLORS || section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& hd = info->bmiHeader;
  DWORD masks[3] = {0, 0, 0};
  // The colour masks follow the header only with BI_BITFIELDS; otherwise they stay zero and
  // GetObjectW reports them so.
  if (hd.biCompression == BI_BITFIELDS) memcpy(masks, info->bmiColors, sizeof masks);
  PixelFormat format;
  if (hd.biBitCount == 16 && hd.biCompression == BI_BITFIELDS && masks[0] == 0xF800 && masks[1] == 0x07E0 &&
      masks[2] == 0x001F) {
    format = PixelFormat::Rgb565;
  } else if (hd.biBitCount == 16 && (hd.biCompression == BI_RGB ||
                                     (hd.biCompression == BI_BITFIELDS && masks[0] == 0x7C00 &&
                                      masks[1] == 0x03E0 && masks[2] == 0x001F))) {
    // Plain BI_RGB at 16 bits means five bits for each colour; the layout with six green bits has
    // to be asked for by its masks.
    format = PixelFormat::Rgb555;
  } else if (hd.biBitCount == 24 && hd.biCompression == BI_RGB) {
    format = PixelFormat::Bgr24;
  } else if (hd.biBitCount == 32 && (hd.biCompression == BI_RGB ||
                                     (hd.biCompression == BI_BITFIELDS && masks[0] == 0xFF0000 &&
                                      masks[1] == 0xFF00 && masks[2] == 0xFF))) {
    format = PixelFormat::Xrgb32;
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // INT32_MIN is refused because it has no positive counterpart: negating it below would overflow.
  if (hd.biPlanes != 1 || hd.biHeight == 0 || hd.biHeight == INT32_MIN) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int height = hd.biHeight < 0 ? -hd.biHeight : hd.biHeight;
  auto b = AllocBitmap(hd.biWidth, height, hd.biBitCount, format);
  if (!b) {
    SetLastError(hd.biWidth <= 0 ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // A negative height means that the top row comes first in memory: -240 gives 240 rows, top-down.
  // The stored header keeps the sign.
  b->topDown = hd.biHeight < 0;
  b->dib = true;
  b->header = hd;
  // Only the basic header is kept, so the size field is corrected in case the caller passed a
  // longer header.
  b->header.biSize = sizeof(BITMAPINFOHEADER);
  b->header.biSizeImage = static_cast<DWORD>(b->bytes);
  memcpy(b->masks, masks, sizeof masks);
  // Fetched now because `b` is moved into the table below. The pixel block itself stays where it
  // is, so the pointer remains valid until the bitmap is deleted.
  void* px = b->bits;
  // The caller draws into the bits itself, at once and whole (a screen).
  corvane::win32::MapPagesForWriting(px, b->bytes);
  std::lock_guard lk(S().mu);
  uint32_t h = NewBitmapLocked(std::move(b));
  if (!h) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (bits) *bits = px;
  return ToGdi(h);
}

extern "C" HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  std::lock_guard lk(S().mu);
  GdiObject* o = ObjOrFailLocked(hdc, GdiKind::Dc);
  if (!o) return nullptr;
  PixelFormat format = PixelFormat::Xrgb32;
  int bpp = 32;
  // The new bitmap takes the format of the one selected in a memory context, unless that is still
  // the default one. In the other cases it gets 32 bits, the format of the window and desktop
  // surfaces.
  if (o->dc.kind == DcKind::Memory && o->dc.bitmap != S().defaultBitmap)
    if (GdiObject* b = S().gdi.Get(o->dc.bitmap); b && b->bitmap) {
      format = b->bitmap->format;
      bpp = b->bitmap->bpp;
    }
  auto b = AllocBitmap(width, height, bpp, format);
  if (!b) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return ToGdi(NewBitmapLocked(std::move(b)));
}

// ---------------------------------------------------------------------------
// Objects

extern "C" HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  // Returns the handle that was selected before, so that the caller can put it back, which also
  // releases its own object for deletion. The context changes only after every check has passed.
  State& s = S();
  std::lock_guard lk(s.mu);
  GdiObject* dc = ObjLocked(hdc, GdiKind::Dc);
  GdiObject* o = s.gdi.Get(G(object));
  if (!dc || !o || o->kind == GdiKind::Dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  uint32_t h = G(object);
  uint32_t* slot = nullptr;
  switch (o->kind) {
    case GdiKind::Bitmap: {
      if (dc->dc.kind != DcKind::Memory) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      Bitmap& b = *o->bitmap;
      if (!o->stock && b.selectedIn && b.selectedIn != G(hdc)) {
        // A bitmap is drawn through one context at a time.
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      // The old mark is cleared before the new one is set. When the same bitmap is selected again,
      // the reverse order would leave it unmarked while in use.
      if (GdiObject* old = s.gdi.Get(dc->dc.bitmap); old && old->bitmap && !old->stock) old->bitmap->selectedIn = 0;
      if (!o->stock) b.selectedIn = G(hdc);
      slot = &dc->dc.bitmap;
      break;
    }
    case GdiKind::Brush: slot = &dc->dc.brush; break;
    case GdiKind::Pen: slot = &dc->dc.pen; break;
    case GdiKind::Font: slot = &dc->dc.font; break;
    default: return nullptr;
  }
  uint32_t old = *slot;
  *slot = h;
  return ToGdi(old);
}

extern "C" BOOL DeleteObject(HGDIOBJ object) {
  State& s = S();
  std::lock_guard lk(s.mu);
  GdiObject* o = s.gdi.Get(G(object));
  if (!o || o->kind == GdiKind::Dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Reported as success although nothing is removed: the handle is shared by contexts throughout
  // the process.
  if (o->stock) return TRUE;
  // An object still selected into a context stays: deleting it would leave
  // the context drawing with freed memory.
  if (SelectedAnywhereLocked(G(object))) {
    SetLastError(ERROR_BUSY);
    return FALSE;
  }
  s.gdi.Remove(G(object));
  return TRUE;
}

// With a null `out` it returns the size needed. Bitmaps, brushes and pens refuse a buffer that is
// too small, while a font is cut to fit.
extern "C" int GetObjectW(HGDIOBJ object, int size, LPVOID out) {
  std::lock_guard lk(S().mu);
  GdiObject* o = S().gdi.Get(G(object));
  if (!o || o->kind == GdiKind::Dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  switch (o->kind) {
    case GdiKind::Bitmap: {
      Bitmap& b = *o->bitmap;
      int need = b.dib ? static_cast<int>(sizeof(DIBSECTION)) : static_cast<int>(sizeof(BITMAP));
      if (!out) return need;
      // The pixel address is given only for DIB sections; other bitmaps report null there.
      BITMAP bm{0, b.width, b.height, b.stride, 1, static_cast<WORD>(b.bpp), b.dib ? b.bits : nullptr};
      // A DIB section asked for with a smaller buffer falls through and gives just the BITMAP
      // part, if that fits.
      if (b.dib && size >= static_cast<int>(sizeof(DIBSECTION))) {
        DIBSECTION ds{};
        ds.dsBm = bm;
        ds.dsBmih = b.header;
        memcpy(ds.dsBitfields, b.masks, sizeof ds.dsBitfields);
        memcpy(out, &ds, sizeof ds);
        return sizeof(DIBSECTION);
      }
      if (size < static_cast<int>(sizeof(BITMAP))) return 0;
      memcpy(out, &bm, sizeof bm);
      return sizeof(BITMAP);
    }
    case GdiKind::Brush: {
      if (!out) return sizeof(LOGBRUSH);
      if (size < static_cast<int>(sizeof(LOGBRUSH))) return 0;
      LOGBRUSH lb{static_cast<UINT>(o->null ? BS_NULL : BS_SOLID), o->color, 0};
      memcpy(out, &lb, sizeof lb);
      return sizeof(LOGBRUSH);
    }
    case GdiKind::Pen: {
      if (!out) return sizeof(LOGPEN);
      if (size < static_cast<int>(sizeof(LOGPEN))) return 0;
      LOGPEN lp{static_cast<UINT>(o->null ? PS_NULL : PS_SOLID), {o->penWidth, 0}, o->color};
      memcpy(out, &lp, sizeof lp);
      return sizeof(LOGPEN);
    }
    case GdiKind::Font: {
      if (!out) return sizeof(LOGFONTW);
      int n = std::min(size, static_cast<int>(sizeof(LOGFONTW)));
      if (n <= 0) return 0;
      memcpy(out, &o->font, static_cast<size_t>(n));
      return n;
    }
    default: return 0;
  }
}

extern "C" DWORD GetObjectType(HGDIOBJ object) {
  std::lock_guard lk(S().mu);
  GdiObject* o = S().gdi.Get(G(object));
  if (!o) return 0;
  switch (o->kind) {
    // Window, paint and screen contexts are all reported as OBJ_DC.
    case GdiKind::Dc: return o->dc.kind == DcKind::Memory ? OBJ_MEMDC : OBJ_DC;
    case GdiKind::Bitmap: return OBJ_BITMAP;
    case GdiKind::Brush: return OBJ_BRUSH;
    case GdiKind::Pen: return OBJ_PEN;
    case GdiKind::Font: return OBJ_FONT;
  }
  return 0;
}

extern "C" HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  std::lock_guard lk(S().mu);
  GdiObject* dc = ObjLocked(hdc, GdiKind::Dc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_BITMAP: return ToGdi(dc->dc.bitmap);
    case OBJ_BRUSH: return ToGdi(dc->dc.brush);
    case OBJ_PEN: return ToGdi(dc->dc.pen);
    case OBJ_FONT: return ToGdi(dc->dc.font);
    default: return nullptr;
  }
}

extern "C" HGDIOBJ GetStockObject(int index) {
  std::lock_guard lk(S().mu);
  InitStockObjectsLocked();
  if (index < 0 || index >= static_cast<int>(std::size(S().stock))) return nullptr;
  return ToGdi(S().stock[index]);
}

extern "C" HBRUSH CreateSolidBrush(COLORREF color) {
  auto o = std::make_unique<GdiObject>();
  o->kind = GdiKind::Brush;
  o->color = color & 0xFFFFFF;
  std::lock_guard lk(S().mu);
  return ToGdi(S().gdi.Add(std::move(o)));
}

extern "C" HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (!font) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto o = std::make_unique<GdiObject>();
  o->kind = GdiKind::Font;
  o->font = *font;
  // The caller's array may be filled to its last character with no terminator, so the last place
  // is forced to zero.
  o->font.lfFaceName[LF_FACESIZE - 1] = 0;
  std::lock_guard lk(S().mu);
  return ToGdi(S().gdi.Add(std::move(o)));
}

extern "C" HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                             DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                             DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName) {
  LOGFONTW f{};
  f.lfHeight = height;
  f.lfWidth = width;
  f.lfEscapement = escapement;
  f.lfOrientation = orientation;
  f.lfWeight = weight;
  f.lfItalic = static_cast<BYTE>(italic);
  f.lfUnderline = static_cast<BYTE>(underline);
  f.lfStrikeOut = static_cast<BYTE>(strikeOut);
  f.lfCharSet = static_cast<BYTE>(charSet);
  f.lfOutPrecision = static_cast<BYTE>(outPrecision);
  f.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  f.lfQuality = static_cast<BYTE>(quality);
  f.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  // Copies at most LF_FACESIZE - 1 characters; the zeros set at the start end the name. A longer
  // name is cut, and a null one leaves the face empty.
  if (faceName)
    for (int i = 0; i < LF_FACESIZE - 1 && faceName[i]; ++i) f.lfFaceName[i] = faceName[i];
  return CreateFontIndirectW(&f);
}
