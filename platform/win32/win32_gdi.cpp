// Device contexts over bitmaps and window surfaces, DIB sections, brushes,
// pens and fonts, block transfers, painting and text through the installed
// text renderer.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "platform/win32/win32_window_internal.h"
#include "platform/win32/win32_text_render.h"

namespace corvane::win32::detail {

Bitmap::~Bitmap() { free(bits); }

namespace {

// Largest pixel block a bitmap may have.
constexpr size_t kMaxBitmapBytes = size_t{512} << 20;
constexpr int kMaxDimension = 32768;

uint32_t FromColorRef(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
COLORREF ToColorRef(uint32_t rgb) { return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16); }

// A block of pixels of one format, read and written as 0x00RRGGBB.
struct View {
  uint8_t* base = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  bool topDown = true;
  PixelFormat format = PixelFormat::Xrgb32;

  int Bpp() const {
    switch (format) {
      case PixelFormat::Rgb565:
      case PixelFormat::Rgb555: return 2;
      case PixelFormat::Bgr24: return 3;
      default: return 4;
    }
  }
  uint8_t* Row(int y) const {
    return base + static_cast<ptrdiff_t>(topDown ? y : height - 1 - y) * static_cast<ptrdiff_t>(stride);
  }
  uint32_t Read(int x, int y) const {
    uint8_t* p = Row(y) + static_cast<ptrdiff_t>(x) * Bpp();
    switch (format) {
      case PixelFormat::Rgb565: {
        uint32_t v = static_cast<uint32_t>(p[0] | (p[1] << 8));
        uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
      }
      case PixelFormat::Rgb555: {
        uint32_t v = static_cast<uint32_t>(p[0] | (p[1] << 8));
        uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        return (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
      }
      case PixelFormat::Bgr24: return (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
      default:
        return (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
    }
  }
  void Write(int x, int y, uint32_t rgb) const {
    uint8_t* p = Row(y) + static_cast<ptrdiff_t>(x) * Bpp();
    uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    switch (format) {
      case PixelFormat::Rgb565: {
        uint32_t v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        break;
      }
      case PixelFormat::Rgb555: {
        uint32_t v = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        break;
      }
      case PixelFormat::Bgr24:
        p[0] = static_cast<uint8_t>(b);
        p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(r);
        break;
      default:
        p[0] = static_cast<uint8_t>(b);
        p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(r);
        p[3] = 0;
        break;
    }
  }
};

// Where a device context draws: the pixels, the clip rectangle in pixel
// coordinates, and the offset of the context's origin.
struct Target {
  View view;
  RECT clip{};
  POINT origin{0, 0};
  uint32_t window = 0;  // the window drawn into, 0 for bitmaps
  uint32_t top = 0;     // its top-level window
};

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right <= r.left || r.bottom <= r.top) r = RECT{0, 0, 0, 0};
  return r;
}
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

GdiObject* ObjLocked(const void* h, GdiKind kind) {
  GdiObject* o = S().gdi.Get(G(h));
  return (o && o->kind == kind) ? o : nullptr;
}

// The same for calls that answer a bad handle: nullptr after setting
// ERROR_INVALID_HANDLE.
GdiObject* ObjOrFailLocked(const void* h, GdiKind kind) {
  GdiObject* o = ObjLocked(h, kind);
  if (!o) SetLastError(ERROR_INVALID_HANDLE);
  return o;
}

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
      uint32_t top = TopLevelOfLocked(d.window);
      Window* tw = LocalWindowLocked(top);
      if (!tw || !tw->surface) return false;
      t->view = ViewOfSurface(*tw->surface);
      t->origin = OriginInTopLevelLocked(d.window);
      t->clip = VisibleClipLocked(d.window);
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

// After drawing into a window: its visible children that the drawing covered
// are painted again over it, since contexts clip to one rectangle and do not
// leave the children out.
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
    RECT local{hit.left - cr.left, hit.top - cr.top, hit.right - cr.left, hit.bottom - cr.top};
    InvalidateLocked(c, &local, false, true);
  }
}

// Finishes a drawing call: tells the surface's listener what changed.
struct Damage {
  uint32_t top = 0;
  RECT rect{};
  void Record(const Target& t, const RECT& r) {
    if (!t.top || Empty(r)) return;
    top = t.top;
    rect = r;
    InvalidateCoveredChildrenLocked(t.window, r);
  }
  void Send() const {
    if (top) NotifySurface(top, rect);
  }
};

uint32_t NewDcLocked(DcKind kind, uint32_t window) {
  State& s = S();
  InitStockObjectsLocked();
  auto o = std::make_unique<GdiObject>();
  o->kind = GdiKind::Dc;
  o->dc.kind = kind;
  o->dc.window = window;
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

std::unique_ptr<Bitmap> AllocBitmap(int width, int height, int bpp, PixelFormat format) {
  if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension) return nullptr;
  auto b = std::make_unique<Bitmap>();
  b->width = width;
  b->height = height;
  b->bpp = bpp;
  b->format = format;
  b->stride = static_cast<int>(((static_cast<int64_t>(width) * bpp + 31) / 32) * 4);
  b->bytes = static_cast<size_t>(b->stride) * static_cast<size_t>(height);
  if (b->bytes > kMaxBitmapBytes) return nullptr;
  b->bits = static_cast<uint8_t*>(calloc(1, b->bytes));
  if (!b->bits) return nullptr;
  return b;
}

COLORREF BrushColorLocked(HBRUSH brush, bool* ok) {
  auto v = reinterpret_cast<uintptr_t>(brush);
  *ok = true;
  if (v > 0 && v <= 31) return GetSysColor(static_cast<int>(v - 1));  // COLOR_x + 1
  GdiObject* o = ObjLocked(brush, GdiKind::Brush);
  if (!o || o->null) {
    *ok = false;
    return 0;
  }
  return o->color;
}

// Fills a rectangle given in the context's coordinates.
bool FillLocked(HDC hdc, const RECT& r, uint32_t rgb, bool invert, Damage* dmg) {
  Target t;
  if (!ResolveLocked(hdc, &t)) return false;
  RECT d{r.left + t.origin.x, r.top + t.origin.y, r.right + t.origin.x, r.bottom + t.origin.y};
  d = Intersect(d, t.clip);
  for (LONG y = d.top; y < d.bottom; ++y)
    for (LONG x = d.left; x < d.right; ++x) t.view.Write(x, y, invert ? (~t.view.Read(x, y) & 0xFFFFFF) : rgb);
  dmg->Record(t, d);
  return true;
}

uint32_t ApplyRop(DWORD rop, uint32_t src, uint32_t dst) {
  switch (rop) {
    case SRCPAINT: return src | dst;
    case SRCAND: return src & dst;
    case SRCINVERT: return (src ^ dst) & 0xFFFFFF;
    case NOTSRCCOPY: return ~src & 0xFFFFFF;
    default: return src;
  }
}

LOGFONTW FontOfDcLocked(HDC hdc) {
  LOGFONTW f{};
  if (GdiObject* o = ObjLocked(hdc, GdiKind::Dc))
    if (GdiObject* fo = S().gdi.Get(o->dc.font); fo && fo->kind == GdiKind::Font) f = fo->font;
  return f;
}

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

bool SelectedAnywhereLocked(uint32_t h) {
  bool used = false;
  S().gdi.ForEach([&](uint32_t, const GdiObject& o) {
    if (o.kind == GdiKind::Dc && (o.dc.brush == h || o.dc.pen == h || o.dc.font == h || o.dc.bitmap == h)) used = true;
  });
  return used;
}

}  // namespace

void InitStockObjectsLocked() {
  State& s = S();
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
  o->stock = true;
  o->bitmap = std::move(b);
  s.defaultBitmap = s.gdi.Add(std::move(o));
}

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
  if (out->width < 0 || out->height < 0 ||
      out->coverage.size() != static_cast<size_t>(out->width) * static_cast<size_t>(out->height))
    return false;
  return true;
}

bool DrawTextRun(HDC hdc, int x, int y, const TextRun& run, const RECT* clip) {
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
        uint32_t a = run.coverage[static_cast<size_t>(py - box.top) * static_cast<size_t>(run.width) +
                                  static_cast<size_t>(px - box.left)];
        if (a == 0 && !opaque) continue;
        uint32_t under = opaque ? bg : t.view.Read(px, py);
        uint32_t out = 0;
        for (int sh = 0; sh <= 16; sh += 8) {
          uint32_t f = (fg >> sh) & 0xFF, u = (under >> sh) & 0xFF;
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
// Device contexts

extern "C" HDC GetDC(HWND hwnd) {
  std::lock_guard lk(S().mu);
  if (hwnd && !LocalWindowOrFailLocked(H(hwnd))) return nullptr;
  uint32_t h = NewDcLocked(hwnd ? DcKind::Window : DcKind::Screen, H(hwnd));
  return reinterpret_cast<HDC>(ToGdi(h));
}

extern "C" int ReleaseDC(HWND, HDC hdc) {
  std::lock_guard lk(S().mu);
  GdiObject* o = ObjLocked(hdc, GdiKind::Dc);
  if (!o || (o->dc.kind != DcKind::Window && o->dc.kind != DcKind::Screen)) return 0;
  S().gdi.Remove(G(hdc));
  return 1;
}

extern "C" HDC CreateCompatibleDC(HDC hdc) {
  std::lock_guard lk(S().mu);
  if (hdc && !ObjOrFailLocked(hdc, GdiKind::Dc)) return nullptr;
  return reinterpret_cast<HDC>(ToGdi(NewDcLocked(DcKind::Memory, 0)));
}

extern "C" BOOL DeleteDC(HDC hdc) {
  State& s = S();
  std::lock_guard lk(s.mu);
  GdiObject* o = ObjOrFailLocked(hdc, GdiKind::Dc);
  if (!o) return FALSE;
  if (GdiObject* b = s.gdi.Get(o->dc.bitmap); b && b->bitmap && b->bitmap->selectedIn == G(hdc))
    b->bitmap->selectedIn = 0;
  s.gdi.Remove(G(hdc));
  return TRUE;
}

// ---------------------------------------------------------------------------
// Bitmaps

extern "C" HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
  if (bits) *bits = nullptr;
  if (!info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || usage != DIB_RGB_COLORS || section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& hd = info->bmiHeader;
  DWORD masks[3] = {0, 0, 0};
  if (hd.biCompression == BI_BITFIELDS) memcpy(masks, info->bmiColors, sizeof masks);
  PixelFormat format;
  if (hd.biBitCount == 16 && hd.biCompression == BI_BITFIELDS && masks[0] == 0xF800 && masks[1] == 0x07E0 &&
      masks[2] == 0x001F) {
    format = PixelFormat::Rgb565;
  } else if (hd.biBitCount == 16 && (hd.biCompression == BI_RGB ||
                                     (hd.biCompression == BI_BITFIELDS && masks[0] == 0x7C00 &&
                                      masks[1] == 0x03E0 && masks[2] == 0x001F))) {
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
  b->topDown = hd.biHeight < 0;
  b->dib = true;
  b->header = hd;
  b->header.biSize = sizeof(BITMAPINFOHEADER);
  b->header.biSizeImage = static_cast<DWORD>(b->bytes);
  memcpy(b->masks, masks, sizeof masks);
  void* px = b->bits;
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
      BITMAP bm{0, b.width, b.height, b.stride, 1, static_cast<WORD>(b.bpp), b.dib ? b.bits : nullptr};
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
  if (faceName)
    for (int i = 0; i < LF_FACESIZE - 1 && faceName[i]; ++i) f.lfFaceName[i] = faceName[i];
  return CreateFontIndirectW(&f);
}

// ---------------------------------------------------------------------------
// Drawing

extern "C" BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
  bool usesSource = rop == SRCCOPY || rop == SRCPAINT || rop == SRCAND || rop == SRCINVERT || rop == NOTSRCCOPY;
  if (!usesSource && rop != PATCOPY && rop != BLACKNESS && rop != WHITENESS && rop != DSTINVERT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!usesSource) return PatBlt(dst, x, y, width, height, rop);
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
    int64_t left = std::max<int64_t>({dx0, d.clip.left, dx0 + (s.clip.left - sx0)});
    int64_t top = std::max<int64_t>({dy0, d.clip.top, dy0 + (s.clip.top - sy0)});
    int64_t right = std::min<int64_t>({dx0 + width, d.clip.right, dx0 + (s.clip.right - sx0)});
    int64_t bottom = std::min<int64_t>({dy0 + height, d.clip.bottom, dy0 + (s.clip.bottom - sy0)});
    if (right > left && bottom > top) {
      int64_t offX = sx0 - dx0, offY = sy0 - dy0;
      bool same = d.view.base == s.view.base;
      bool fast = rop == SRCCOPY && d.view.format == s.view.format;
      // The screen buffer's copy to its window, on every paint.
      bool widen = rop == SRCCOPY && s.view.format == PixelFormat::Rgb565 && d.view.format == PixelFormat::Xrgb32;
      int bpp = d.view.Bpp();
      // Overlapping copies inside one block walk rows from the far side.
      bool upward = same && offY < 0;
      for (int64_t i = 0; i < bottom - top; ++i) {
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
    GdiObject* dc = ObjOrFailLocked(hdc, GdiKind::Dc);
    if (!dc) return FALSE;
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
    if (px < t.clip.left || px >= t.clip.right || py < t.clip.top || py >= t.clip.bottom) return CLR_INVALID;
    t.view.Write(px, py, FromColorRef(color));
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
  if (count < 0) count = static_cast<int>(std::char_traits<char16_t>::length(text));
  LOGFONTW font;
  {
    std::lock_guard lk(S().mu);
    if (!ObjOrFailLocked(hdc, GdiKind::Dc)) return 0;
    font = FontOfDcLocked(hdc);
  }
  TextRun run;
  if (count > 0 && !RenderText(font, text, count, &run)) return 0;
  if (count == 0) run.height = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
  if (format & DT_CALCRECT) {
    rect->right = rect->left + run.width;
    rect->bottom = rect->top + run.height;
    return run.height;
  }
  int x = rect->left, y = rect->top;
  if (format & DT_CENTER) x = rect->left + (rect->right - rect->left - run.width) / 2;
  else if (format & DT_RIGHT) x = rect->right - run.width;
  if (format & DT_VCENTER) y = rect->top + (rect->bottom - rect->top - run.height) / 2;
  else if (format & DT_BOTTOM) y = rect->bottom - run.height;
  if (count > 0 && !DrawTextRun(hdc, x, y, run, (format & DT_NOCLIP) ? nullptr : rect)) return 0;
  return run.height;
}

extern "C" BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, SIZE* size) {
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
    RECT area = w->hasUpdate ? w->update : RECT{0, 0, 0, 0};
    erase = w->hasUpdate && w->erase;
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
  paint->fErase = erase && !SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  return dc;
}

extern "C" BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
  if (!paint) return FALSE;
  std::lock_guard lk(S().mu);
  GdiObject* o = ObjLocked(paint->hdc, GdiKind::Dc);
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

void WidenRgb565RowPlain(uint32_t* out, const uint8_t* in, int count) {
  for (int j = 0; j < count; ++j, in += 2) {
    uint32_t v = static_cast<uint32_t>(in[0] | (in[1] << 8));
    uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    out[j] = (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
  }
}

void WidenRgb565Row(uint32_t* out, const uint8_t* in, int count) {
  int j = 0;
#if defined(__x86_64__)
  // Eight pixels at a time: the channels widened in 16-bit lanes, then green
  // and blue interleaved with red (its high byte the zero of the x byte).
  const __m128i mask6 = _mm_set1_epi16(0x3f), mask5 = _mm_set1_epi16(0x1f);
  for (; j + 8 <= count; j += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * j));
    const __m128i r = _mm_srli_epi16(v, 11);
    const __m128i g = _mm_and_si128(_mm_srli_epi16(v, 5), mask6);
    const __m128i b = _mm_and_si128(v, mask5);
    const __m128i r8 = _mm_or_si128(_mm_slli_epi16(r, 3), _mm_srli_epi16(r, 2));
    const __m128i g8 = _mm_or_si128(_mm_slli_epi16(g, 2), _mm_srli_epi16(g, 4));
    const __m128i b8 = _mm_or_si128(_mm_slli_epi16(b, 3), _mm_srli_epi16(b, 2));
    const __m128i gb = _mm_or_si128(_mm_slli_epi16(g8, 8), b8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_unpacklo_epi16(gb, r8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j + 4), _mm_unpackhi_epi16(gb, r8));
  }
#endif
  WidenRgb565RowPlain(out + j, in + 2 * j, count - j);
}

void SetTextRenderer(TextRenderer renderer, void* context) {
  std::lock_guard lk(S().mu);
  S().textRenderer = renderer;
  S().textContext = context;
}
}  // namespace corvane::win32
