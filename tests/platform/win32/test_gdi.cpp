// Device contexts, DIB sections, block transfers into window surfaces, fills,
// pixel formats, painting clips, metrics and text through a renderer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/win32.h"
#include "platform/win32/win32_text_render.h"
#include "tests/platform/win32/pages.h"

namespace {

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

std::u16string RegisterPlain() {
  static std::u16string name;
  if (name.empty()) {
    std::string s = "GdiPlain-" + std::to_string(getpid());
    name.assign(s.begin(), s.end());
    WNDCLASSW wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = name.c_str();
    RegisterClassW(&wc);
  }
  return name;
}

struct Listener {
  int calls = 0;
  RECT last{};
  static void Fn(void* ctx, HWND, const RECT& r) {
    auto* self = static_cast<Listener*>(ctx);
    self->calls++;
    self->last = r;
  }
};

// The screen buffer of the port: 16-bit RGB565, top-down, one row more than
// the screen.
HBITMAP Make565(HDC dc, int w, int h, uint16_t** bits) {
  struct {
    BITMAPINFOHEADER h;
    DWORD masks[3];
  } bi{};
  bi.h.biSize = sizeof(BITMAPINFOHEADER);
  bi.h.biWidth = w;
  bi.h.biHeight = -h;
  bi.h.biPlanes = 1;
  bi.h.biBitCount = 16;
  bi.h.biCompression = BI_BITFIELDS;
  bi.masks[0] = 0xF800;
  bi.masks[1] = 0x07E0;
  bi.masks[2] = 0x001F;
  void* p = nullptr;
  HBITMAP b = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &p, nullptr, 0);
  *bits = static_cast<uint16_t*>(p);
  return b;
}

class GdiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win = CreateWindowExW(0, RegisterPlain().c_str(), u"", WS_VISIBLE, 0, 0, 64, 48, nullptr, nullptr, nullptr,
                          nullptr);
    ASSERT_TRUE(win);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    ASSERT_TRUE(corvane::win32::GetWindowSurface(win, &surface));
    corvane::win32::SetSurfaceListener(win, Listener::Fn, &listener);
  }
  void TearDown() override { DestroyWindow(win); }
  uint32_t At(int x, int y) const { return surface.pixels[y * surface.stride + x]; }
  HWND win = nullptr;
  corvane::win32::WindowSurface surface{};
  Listener listener;
};

TEST_F(GdiTest, ScreenBufferBlitsIntoTheWindowSurfaceWithExactColours) {
  HDC wdc = GetDC(win);
  HDC mem = CreateCompatibleDC(wdc);
  uint16_t* px = nullptr;
  HBITMAP bmp = Make565(wdc, 32, 21, &px);
  ASSERT_TRUE(bmp);
  ASSERT_TRUE(px);
  DIBSECTION ds{};
  ASSERT_EQ(GetObjectW(bmp, sizeof ds, &ds), static_cast<int>(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmWidth, 32);
  EXPECT_EQ(ds.dsBm.bmHeight, 21);
  EXPECT_EQ(ds.dsBm.bmWidthBytes, 64);
  EXPECT_EQ(ds.dsBm.bmBitsPixel, 16);
  EXPECT_EQ(ds.dsBm.bmBits, px);
  EXPECT_EQ(ds.dsBmih.biHeight, -21);
  EXPECT_EQ(ds.dsBitfields[1], 0x07E0u);

  HGDIOBJ previous = SelectObject(mem, bmp);
  ASSERT_NE(previous, nullptr);
  // Rows are top-down: row 0 is the first block of the memory.
  px[0] = 0xF800;            // red
  px[1] = 0x07E0;            // green
  px[2] = 0x001F;            // blue
  px[32 * 20 + 31] = 0xFFFF;  // last pixel of the extra row
  px[32 * 3 + 4] = 0x8410;   // a grey
  ASSERT_TRUE(BitBlt(wdc, 0, 0, 32, 21, mem, 0, 0, SRCCOPY));
  EXPECT_EQ(At(0, 0), 0xFF0000u);
  EXPECT_EQ(At(1, 0), 0x00FF00u);
  EXPECT_EQ(At(2, 0), 0x0000FFu);
  EXPECT_EQ(At(31, 20), 0xFFFFFFu);
  EXPECT_EQ(At(4, 3), 0x848284u);
  EXPECT_EQ(listener.calls, 1);
  EXPECT_EQ(listener.last.right, 32);
  EXPECT_EQ(listener.last.bottom, 21);

  // Clipped to the window: a blit reaching past its edge changes only what
  // lies inside.
  ASSERT_TRUE(BitBlt(wdc, 50, 40, 32, 21, mem, 0, 0, SRCCOPY));
  EXPECT_EQ(At(50, 40), 0xFF0000u);
  EXPECT_EQ(listener.last.right, 64);
  EXPECT_EQ(listener.last.bottom, 48);

  // A selected bitmap is not deleted; after deselecting it is.
  EXPECT_FALSE(DeleteObject(bmp));
  EXPECT_EQ(SelectObject(mem, previous), bmp);
  EXPECT_TRUE(DeleteObject(bmp));
  EXPECT_EQ(GetObjectW(bmp, sizeof ds, &ds), 0);
  EXPECT_TRUE(DeleteDC(mem));
  EXPECT_FALSE(BitBlt(wdc, 0, 0, 1, 1, mem, 0, 0, SRCCOPY));  // stale context
  ReleaseDC(win, wdc);
}

// The screen copy's widening: the vector form against the plain one on
// random pixels, every length around the vector width, odd byte offsets.
TEST(GdiFormats, WidenedScreenRowsMatchThePlainConversion) {
  uint32_t seed = 565;
  std::vector<uint8_t> in(2 * 80 + 1);
  for (uint8_t& b : in) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
  in[0] = in[1] = 0xFF;
  in[2] = in[3] = 0;
  for (int count = 0; count <= 40; ++count) {
    for (int offset : {0, 1, 2}) {
      std::vector<uint32_t> want(size_t(count) + 1, 0xDEADBEEFu), got = want;
      corvane::win32::WidenRgb565RowPlain(want.data(), in.data() + offset, count);
      corvane::win32::WidenRgb565Row(got.data(), in.data() + offset, count);
      EXPECT_EQ(want, got) << "count " << count << " offset " << offset;
    }
  }
  uint32_t white = 0, black = 1;
  const uint8_t whitePx[2] = {0xFF, 0xFF}, blackPx[2] = {0, 0};
  corvane::win32::WidenRgb565Row(&white, whitePx, 1);
  corvane::win32::WidenRgb565Row(&black, blackPx, 1);
  EXPECT_EQ(white, 0xFFFFFFu);
  EXPECT_EQ(black, 0u);
}

TEST_F(GdiTest, ABitmapIsDrawnThroughOneContextAtATime) {
  HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
  uint16_t* px;
  HBITMAP bmp = Make565(a, 4, 4, &px);
  ASSERT_TRUE(SelectObject(a, bmp));
  EXPECT_EQ(SelectObject(b, bmp), nullptr);
  DeleteDC(a);
  EXPECT_TRUE(SelectObject(b, bmp));  // freed by the deleted context
  DeleteDC(b);
  EXPECT_TRUE(DeleteObject(bmp));
}

TEST_F(GdiTest, HiddenWindowsAndChildWindowsClip) {
  HWND child = CreateWindowExW(0, RegisterPlain().c_str(), u"", WS_CHILD | WS_VISIBLE, 10, 5, 8, 6, win, nullptr,
                               nullptr, nullptr);
  ASSERT_TRUE(child);
  HDC cdc = GetDC(child);
  RECT all{-100, -100, 100, 100};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  ASSERT_TRUE(FillRect(cdc, &all, red));
  // The child's own rectangle in its top-level surface, and nothing else.
  EXPECT_EQ(At(10, 5), 0xFF0000u);
  EXPECT_EQ(At(17, 10), 0xFF0000u);
  EXPECT_EQ(At(18, 10), 0u);
  EXPECT_EQ(At(9, 5), 0u);
  EXPECT_EQ(At(10, 11), 0u);
  corvane::win32::WindowSurface cs;
  ASSERT_TRUE(corvane::win32::GetWindowSurface(child, &cs));
  EXPECT_EQ(cs.origin.x, 10);
  EXPECT_EQ(cs.origin.y, 5);

  // Drawing the parent over the child asks the child to paint again.
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  HDC pdc = GetDC(win);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(pdc, &all, blue);
  RECT u;
  EXPECT_TRUE(GetUpdateRect(child, &u, FALSE));

  ShowWindow(win, SW_HIDE);
  FillRect(cdc, &all, red);
  FillRect(pdc, &all, red);
  EXPECT_EQ(At(0, 0), 0x0000FFu);  // a hidden window's context draws nothing
  ReleaseDC(child, cdc);
  ReleaseDC(win, pdc);
  DeleteObject(red);
  DeleteObject(blue);
}

TEST_F(GdiTest, PaintingIsClippedToTheInvalidArea) {
  RECT part{4, 4, 8, 8};
  InvalidateRect(win, &part, FALSE);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(win, &ps);
  ASSERT_TRUE(dc);
  EXPECT_EQ(ps.rcPaint.left, 4);
  EXPECT_EQ(ps.rcPaint.bottom, 8);
  EXPECT_FALSE(ps.fErase);
  ASSERT_TRUE(PatBlt(dc, 0, 0, 64, 48, WHITENESS));
  EndPaint(win, &ps);
  EXPECT_EQ(At(4, 4), 0xFFFFFFu);
  EXPECT_EQ(At(7, 7), 0xFFFFFFu);
  EXPECT_EQ(At(8, 8), 0u);
  EXPECT_EQ(At(0, 0), 0u);
}

TEST_F(GdiTest, OverlappingCopiesInsideOneBitmapScroll) {
  HDC mem = CreateCompatibleDC(nullptr);
  uint16_t* px;
  HBITMAP bmp = Make565(mem, 8, 8, &px);
  SelectObject(mem, bmp);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) px[y * 8 + x] = static_cast<uint16_t>(y * 8 + x + 1);
  ASSERT_TRUE(BitBlt(mem, 0, 2, 8, 6, mem, 0, 0, SRCCOPY));  // down by two rows
  for (int y = 2; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(px[y * 8 + x], (y - 2) * 8 + x + 1) << x << "," << y;
  ASSERT_TRUE(BitBlt(mem, 0, 0, 7, 8, mem, 1, 0, NOTSRCCOPY));  // left by one, inverted
  EXPECT_NE(px[0], 0);
  DeleteDC(mem);
  DeleteObject(bmp);
}

TEST(GdiFormats, EveryPixelFormatKeepsItsColours) {
  struct Case {
    WORD bits;
    DWORD compression;
    DWORD masks[3];
    COLORREF in;
    COLORREF out;
  } cases[] = {
      {16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, RGB(255, 128, 0), RGB(255, 130, 0)},
      {16, BI_RGB, {0, 0, 0}, RGB(255, 128, 0), RGB(255, 132, 0)},
      {24, BI_RGB, {0, 0, 0}, RGB(1, 2, 3), RGB(1, 2, 3)},
      {32, BI_RGB, {0, 0, 0}, RGB(200, 100, 50), RGB(200, 100, 50)},
      {32, BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF}, RGB(9, 8, 7), RGB(9, 8, 7)},
  };
  for (const Case& c : cases) {
    struct {
      BITMAPINFOHEADER h;
      DWORD masks[3];
    } bi{};
    bi.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 5, 3, 1, c.bits, c.compression, 0, 0, 0, 0, 0};
    memcpy(bi.masks, c.masks, sizeof bi.masks);
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP b = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(b) << c.bits;
    SelectObject(dc, b);
    EXPECT_EQ(SetPixel(dc, 4, 2, c.in), c.out) << c.bits;
    EXPECT_EQ(GetPixel(dc, 4, 2), c.out) << c.bits;
    EXPECT_EQ(GetPixel(dc, 5, 2), CLR_INVALID);
    // Bottom-up: row 2, the bottom row, is the first block of memory.
    int stride = ((5 * c.bits + 31) / 32) * 4;
    auto* mem = static_cast<uint8_t*>(bits);
    bool inFirst = false, inLast = false;
    for (int i = 0; i < stride; ++i) {
      inFirst |= mem[i] != 0;
      inLast |= mem[2 * stride + i] != 0;
    }
    EXPECT_TRUE(inFirst) << c.bits;
    EXPECT_FALSE(inLast) << c.bits;
    // A fill gives each pixel of its rectangle the bytes SetPixel gives one,
    // and touches nothing outside it: neither the pixels beside it nor the
    // padding at the end of a row.
    const int bytes = c.bits / 8;
    const std::vector<uint8_t> pixel(mem + 4 * bytes, mem + 5 * bytes);
    const std::vector<uint8_t> before(mem, mem + 3 * stride);
    HBRUSH brush = CreateSolidBrush(c.in);
    RECT part{1, 0, 4, 2};
    ASSERT_TRUE(FillRect(dc, &part, brush)) << c.bits;
    for (int y = 0; y < 3; ++y) {
      const int row = 2 - y;  // bottom-up
      for (int i = 0; i < stride; ++i) {
        const int x = i / bytes;
        const bool inside = x >= 1 && x < 4 && y < 2;
        const uint8_t want = inside ? pixel[size_t(i % bytes)] : before[size_t(row * stride + i)];
        EXPECT_EQ(mem[row * stride + i], want) << c.bits << " bits, x " << x << " y " << y;
      }
    }
    // Clipped to the bitmap: every pixel, and still not the padding.
    RECT beyond{-3, -2, 99, 99};
    ASSERT_TRUE(FillRect(dc, &beyond, brush)) << c.bits;
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x) EXPECT_EQ(GetPixel(dc, x, y), c.out) << c.bits << " bits, x " << x << " y " << y;
      for (int i = 5 * bytes; i < stride; ++i) EXPECT_EQ(mem[y * stride + i], 0) << c.bits;
    }
    DeleteObject(brush);
    DeleteDC(dc);
    DeleteObject(b);
  }
}

TEST(GdiFormats, UnsupportedOrUnsafeBitmapsAreRefused) {
  struct Case {
    LONG w, h;
    WORD planes, bits;
    DWORD compression;
  } cases[] = {
      {4, 4, 1, 8, BI_RGB},           // palette formats
      {4, 4, 2, 16, BI_RGB},          // planes
      {4, 0, 1, 16, BI_RGB},          // empty
      {0, 4, 1, 16, BI_RGB},          //
      {-4, 4, 1, 32, BI_RGB},         //
      {30000, 30000, 1, 32, BI_RGB},  // larger than any screen buffer needs
      {4, 4, 1, 16, BI_BITFIELDS},    // masks of no known format (all zero)
  };
  for (const Case& c : cases) {
    struct {
      BITMAPINFOHEADER h;
      DWORD masks[3];
    } bi{};
    bi.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), c.w, c.h, c.planes, c.bits, c.compression, 0, 0, 0, 0, 0};
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits, nullptr, 0),
              nullptr)
        << c.w << "x" << c.h;
    EXPECT_EQ(bits, nullptr);
  }
}

// A window's surface is black wherever nothing was drawn: when it is made
// (the later rounds over the memory of a drawn window just gone) and in the
// part a resize adds, while the part a resize keeps keeps its pixels.
TEST(GdiSurfaces, SurfacesStartBlackAndAResizeKeepsWhatWasDrawn) {
  const std::u16string cls = RegisterPlain();
  auto drawn = [](HWND w, int width, int height) {
    corvane::win32::WindowSurface s{};
    if (!corvane::win32::GetWindowSurface(w, &s) || s.width < width || s.height < height) return -1;
    int n = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) n += s.pixels[y * s.stride + x] != 0 ? 1 : 0;
    }
    return n;
  };
  for (int round = 0; round < 3; ++round) {
    HWND w = CreateWindowExW(0, cls.c_str(), u"", WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(w);
    EXPECT_EQ(drawn(w, 300, 200), 0) << "round " << round;
    HDC dc = GetDC(w);
    RECT all{0, 0, 300, 200};
    EXPECT_TRUE(FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))));
    ReleaseDC(w, dc);
    EXPECT_EQ(drawn(w, 300, 200), 300 * 200) << "round " << round;
    EXPECT_TRUE(MoveWindow(w, 0, 0, 400, 260, FALSE));
    EXPECT_EQ(drawn(w, 300, 200), 300 * 200) << "round " << round;
    EXPECT_EQ(drawn(w, 400, 260), 300 * 200) << "round " << round;
    DestroyWindow(w);
  }
}

// A window's surface is drawn whole when the window first shows, and a DIB
// section's bits are drawn by their owner at once: the pages of both are
// mapped together at the first drawing (the surface, again after a resize
// made it anew) or at the making (the DIB), with their pixels unchanged.
// Until then a surface's pages stay untouched, even where the heap holds a
// freed block of its size and where a resize made it from a surface never
// drawn.
TEST(GdiSurfaces, LargeSurfacesAndDibSectionsAreMappedWholeForTheirFirstDrawing) {
  if (!pagestest::SystemMapsPagesOnRequest()) GTEST_SKIP() << "the system cannot map pages on request";
  const std::u16string cls = RegisterPlain();
  HWND w = CreateWindowExW(0, cls.c_str(), u"", WS_VISIBLE, 0, 0, 512, 400, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(w);
  struct Step {
    const char* what;
    int width, height;  // the window's size for this step
    int keptRows;       // rows of earlier drawing that the resize copies
  };
  const Step steps[] = {{"first drawing", 512, 400, 0},
                        {"first drawing after a resize", 640, 480, 400},
                        {"resize of a surface never drawn", 640, 480, 0}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.keptRows == 0 && step.width == 640) {
      // A window made small and sized before anything is drawn in it.
      DestroyWindow(w);
      w = CreateWindowExW(0, cls.c_str(), u"", WS_VISIBLE, 0, 0, 200, 150, nullptr, nullptr, nullptr, nullptr);
      ASSERT_TRUE(w);
    }
    // The heap keeps a freed block of the surface's size, full of other
    // bytes: the new surface is not made from it.
    const size_t bytes = size_t(step.width) * size_t(step.height) * 4;
    void* used = std::malloc(bytes);
    ASSERT_NE(used, nullptr);
    std::memset(used, 0xAB, bytes);
    std::free(used);
    ASSERT_TRUE(MoveWindow(w, 0, 0, step.width, step.height, FALSE));
    corvane::win32::WindowSurface s{};
    ASSERT_TRUE(corvane::win32::GetWindowSurface(w, &s));
    ASSERT_EQ(size_t(s.stride) * size_t(s.height) * 4, bytes);
    if (step.keptRows == 0) {
      EXPECT_EQ(pagestest::UnmappedWholePages(s.pixels, bytes), bytes / pagestest::PageSize())
          << "made without touching its pages";
    }
    HDC dc = GetDC(w);
    EXPECT_NE(SetPixel(dc, 7, 5, RGB(255, 0, 0)), static_cast<COLORREF>(-1));
    ReleaseDC(w, dc);
    EXPECT_EQ(pagestest::UnmappedWholePages(s.pixels, bytes), 0u);
    size_t lit = 0;
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) lit += s.pixels[y * s.stride + x] != 0 ? 1 : 0;
    }
    EXPECT_EQ(lit, 1u);
    EXPECT_EQ(s.pixels[5 * s.stride + 7], 0xFF0000u);
  }
  DestroyWindow(w);

  HDC screen = GetDC(nullptr);
  uint16_t* px = nullptr;
  HBITMAP dib = Make565(screen, 600, 400, &px);
  ASSERT_TRUE(dib);
  EXPECT_EQ(pagestest::UnmappedWholePages(px, 600 * 400 * 2), 0u);
  EXPECT_EQ(std::count(px, px + 600 * 400, uint16_t{0}), 600 * 400);
  DeleteObject(dib);
  ReleaseDC(nullptr, screen);
}

TEST(GdiObjects, StockObjectsStayAndBrushesFill) {
  HGDIOBJ white = GetStockObject(WHITE_BRUSH);
  ASSERT_TRUE(white);
  EXPECT_TRUE(DeleteObject(white));
  EXPECT_EQ(GetObjectType(white), static_cast<DWORD>(OBJ_BRUSH));
  LOGBRUSH lb{};
  ASSERT_EQ(GetObjectW(GetStockObject(BLACK_BRUSH), sizeof lb, &lb), static_cast<int>(sizeof lb));
  EXPECT_EQ(lb.lbColor, RGB(0, 0, 0));

  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(dc, 4, 4);
  ASSERT_TRUE(bmp);
  SelectObject(dc, bmp);
  RECT r{0, 0, 4, 4};
  EXPECT_TRUE(FillRect(dc, &r, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1))));
  EXPECT_EQ(GetPixel(dc, 3, 3), RGB(255, 255, 255));
  HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
  HGDIOBJ old = SelectObject(dc, brush);
  EXPECT_EQ(old, GetStockObject(WHITE_BRUSH));
  EXPECT_FALSE(DeleteObject(brush));  // still selected
  PatBlt(dc, 1, 1, 1, 1, PATCOPY);
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(10, 20, 30));
  PatBlt(dc, 1, 1, 1, 1, DSTINVERT);
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(245, 235, 225));
  SelectObject(dc, old);
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
  EXPECT_EQ(SetTextColor(dc, RGB(1, 2, 3)), RGB(0, 0, 0));
  EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
  DeleteDC(dc);
  DeleteObject(bmp);
}

TEST(GdiMetrics, ScreenSizeDefaultsAndCanBeConfigured) {
  SIZE before = corvane::win32::GetScreenSize();
  if (!getenv("CORVANE_SCREEN")) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 480);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 800);
  }
  corvane::win32::SetScreenSize(800, 480);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
  corvane::win32::SetScreenSize(-1, 5);  // ignored
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  corvane::win32::SetScreenSize(before.cx, before.cy);
}

// A renderer that draws every character as a full cell of 4 x 6 pixels.
bool BoxRenderer(void* ctx, const LOGFONTW& font, const char16_t*, int count, corvane::win32::TextRun* out) {
  *static_cast<LONG*>(ctx) = font.lfHeight;
  out->width = 4 * count;
  out->height = 6;
  out->baseline = 5;
  out->coverage.assign(static_cast<size_t>(out->width * out->height), 255);
  return true;
}

TEST_F(GdiTest, TextGoesThroughTheInstalledRenderer) {
  HDC dc = GetDC(win);
  corvane::win32::SetTextRenderer(nullptr, nullptr);
  // Without an installed renderer the device's fonts draw: none on a device
  // without fonts, the font of "\Windows\Fonts" once there is one.
  std::string previous = Corvane_DeviceRoot();
  std::filesystem::path root = std::filesystem::temp_directory_path() / ("corvane-gdi-" + std::to_string(getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  Corvane_SetDeviceRoot(root.c_str());
  SetLastError(0);
  EXPECT_FALSE(ExtTextOutW(dc, 0, 0, 0, nullptr, u"ab", 2, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  const char* fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (std::filesystem::exists(fontFile)) {
    std::filesystem::create_directories(root / "Windows" / "Fonts");
    std::filesystem::copy_file(fontFile, root / "Windows" / "Fonts" / "DejaVuSans.ttf");
    SetTextColor(dc, RGB(0, 0, 255));
    int oldMode = SetBkMode(dc, TRANSPARENT);
    EXPECT_TRUE(ExtTextOutW(dc, 0, 30, 0, nullptr, u"Hx", 2, nullptr));
    SetBkMode(dc, oldMode);
    // Glyph pixels only: blue over the black window, nothing else drawn.
    int inked = 0, other = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        uint32_t p = At(x, y);
        if (p == 0u) continue;
        if ((p & 0xFFFF00u) == 0 && y >= 30) ++inked;
        else ++other;
      }
    EXPECT_GT(inked, 20);
    EXPECT_EQ(other, 0);
    RECT all{0, 0, 64, 48};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  Corvane_SetDeviceRoot(previous.c_str());
  std::filesystem::remove_all(root);

  LONG seenHeight = 0;
  corvane::win32::SetTextRenderer(BoxRenderer, &seenHeight);
  HFONT font = CreateFontW(21, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
  HGDIOBJ old = SelectObject(dc, font);
  SIZE sz;
  ASSERT_TRUE(GetTextExtentPoint32W(dc, u"abc", 3, &sz));
  EXPECT_EQ(sz.cx, 12);
  EXPECT_EQ(sz.cy, 6);
  EXPECT_EQ(seenHeight, 21);

  SetTextColor(dc, RGB(0, 255, 0));
  RECT box{0, 0, 20, 10};
  RECT calc = box;
  EXPECT_EQ(DrawTextW(dc, u"ab", -1, &calc, DT_CALCRECT | DT_SINGLELINE), 6);
  EXPECT_EQ(calc.right, 8);
  ASSERT_EQ(DrawTextW(dc, u"ab", 2, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE), 6);
  // Centred: x from 6 to 14, y from 2 to 8.
  EXPECT_EQ(At(6, 2), 0x00FF00u);
  EXPECT_EQ(At(13, 7), 0x00FF00u);
  EXPECT_EQ(At(5, 2), 0u);
  EXPECT_EQ(At(14, 2), 0u);
  EXPECT_EQ(At(6, 8), 0u);

  // Clipped to the rectangle given.
  RECT narrow{30, 20, 33, 30};
  ExtTextOutW(dc, 30, 20, ETO_CLIPPED, &narrow, u"a", 1, nullptr);
  EXPECT_EQ(At(32, 20), 0x00FF00u);
  EXPECT_EQ(At(33, 20), 0u);
  SelectObject(dc, old);
  DeleteObject(font);
  corvane::win32::SetTextRenderer(nullptr, nullptr);
  ReleaseDC(win, dc);
}

// The device's fonts and a font file of the host's go through one drawing:
// the same face gives the same line, pixel for pixel.
TEST(TextRenderer, AFontFileDrawsLikeTheSameFontOfTheDevice) {
  const std::string fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  ASSERT_TRUE(std::filesystem::exists(fontFile));
  std::string previous = Corvane_DeviceRoot();
  std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("corvane-fonts-" + std::to_string(getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "Windows" / "Fonts");
  std::filesystem::copy_file(fontFile, root / "Windows" / "Fonts" / "Tahoma.ttf");
  std::ofstream(root / "not-a-font.ttf") << "no glyphs here";
  Corvane_SetDeviceRoot(root.c_str());

  LOGFONTW font{};
  font.lfHeight = -20;
  std::u16string face = u"Tahoma";
  std::copy(face.begin(), face.end(), font.lfFaceName);
  const std::u16string text = u"Hxg \U0001F600";  // a surrogate pair too
  const int count = static_cast<int>(text.size());
  corvane::win32::TextRun device, file;
  ASSERT_TRUE(corvane::win32::DeviceFontRenderer(nullptr, font, text.data(), count, &device));
  ASSERT_TRUE(corvane::win32::FontFileRenderer(const_cast<char*>(fontFile.c_str()), font, text.data(), count, &file));
  EXPECT_GT(device.width, 30);
  EXPECT_GE(device.height, 20);
  EXPECT_GT(std::count_if(device.coverage.begin(), device.coverage.end(), [](uint8_t a) { return a > 128; }), 50);
  EXPECT_EQ(file.width, device.width);
  EXPECT_EQ(file.height, device.height);
  EXPECT_EQ(file.baseline, device.baseline);
  EXPECT_EQ(file.coverage, device.coverage);

  // No font behind the context: refused, as a device without fonts is.
  std::string notAFont = (root / "not-a-font.ttf").string();
  for (char* context : {const_cast<char*>(notAFont.c_str()), static_cast<char*>(nullptr)}) {
    SetLastError(0);
    corvane::win32::TextRun none;
    EXPECT_FALSE(corvane::win32::FontFileRenderer(context, font, text.data(), count, &none));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  }
  Corvane_SetDeviceRoot(previous.c_str());
  std::filesystem::remove_all(root);
}

// A character the chosen face lacks is drawn with another font of the
// device: Hangul and Chinese next to Latin text show as glyphs, not boxes.
TEST(TextRenderer, CharactersTheFaceLacksComeFromAnotherDeviceFont) {
  const std::string latin = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const std::string cjk = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
  ASSERT_TRUE(std::filesystem::exists(latin));
  ASSERT_TRUE(std::filesystem::exists(cjk));
  std::string previous = Corvane_DeviceRoot();
  std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("corvane-fallback-" + std::to_string(getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "Windows" / "Fonts");
  std::filesystem::create_symlink(latin, root / "Windows" / "Fonts" / "Tahoma.ttf");
  std::filesystem::create_symlink(cjk, root / "Windows" / "Fonts" / "zenhei.ttf");
  Corvane_SetDeviceRoot(root.c_str());

  LOGFONTW font{};
  font.lfHeight = -24;
  std::u16string face = u"Tahoma";
  std::copy(face.begin(), face.end(), font.lfFaceName);
  const std::u16string wide = u"\uD55C\uAE00\u4E2D\u6587";  // Hangul, then Chinese
  const int count = static_cast<int>(wide.size());
  corvane::win32::TextRun device, cjkOnly, latinOnly;
  ASSERT_TRUE(corvane::win32::DeviceFontRenderer(nullptr, font, wide.data(), count, &device));
  ASSERT_TRUE(corvane::win32::FontFileRenderer(const_cast<char*>(cjk.c_str()), font, wide.data(), count, &cjkOnly));
  ASSERT_TRUE(
      corvane::win32::FontFileRenderer(const_cast<char*>(latin.c_str()), font, wide.data(), count, &latinOnly));
  // The advances are the CJK font's, not the Latin face's missing-glyph box.
  EXPECT_EQ(device.width, cjkOnly.width);
  EXPECT_NE(device.width, latinOnly.width);
  EXPECT_GT(std::count_if(device.coverage.begin(), device.coverage.end(), [](uint8_t a) { return a > 128; }), 100);

  // Latin text keeps its own face: the same line as the Latin font file's
  // in width.
  const std::u16string mixed = u"Go \uD55C";
  corvane::win32::TextRun mixedRun, latinWord;
  ASSERT_TRUE(corvane::win32::DeviceFontRenderer(nullptr, font, mixed.data(), 3, &latinWord));
  ASSERT_TRUE(corvane::win32::FontFileRenderer(const_cast<char*>(latin.c_str()), font, mixed.data(), 3, &mixedRun));
  EXPECT_EQ(latinWord.width, mixedRun.width);
  Corvane_SetDeviceRoot(previous.c_str());
  std::filesystem::remove_all(root);
}

}  // namespace
