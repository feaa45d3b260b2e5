// The core's drawing on a started library: pages from the page server laid
// out and painted into the core's window, read back through the headless
// host (DejaVu Sans from the device root): bands of ink per paragraph at
// the font's line pitch and the paragraphs' margins, wrapping at the pushed layout width, scale and text
// zoom, the same pixels in a window, a surface and a canvas, a relative
// scroll, background colours, pointer input handed back through the pointer
// table, the page held still, and surfaces that clamp what they are handed;
// style sheets and pictures fetched through the network and drawn, and the
// page scrolled by keys, the wheel and fragments; boxes that scroll on
// their own, the focus moved through links and fields by keys, a page of
// floats, a table, a list and an animation's first frame against its
// reviewed picture, element boxes against headless Chromium's, and form
// controls drawn in their states as taps change them.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "framework/fwWString.h"
#include "framework/ids/cvClassIds.h"
#include "framework/ids/mwClassIds.h"
#include "graphics/fonts/gxFont.h"
#include "middleware/windows/mwWindow.h"
#include "network/cache/nwBodyStores.h"
#include "network/http/nwNetworkContext.h"
#include "standins/core/cvStandIn.h"
#include "tests/common/testhost/testhost.h"
#include "tests/network/http/context_fakes.h"
#include "tests/standins/core/core_fixture.h"
#include "tests/middleware/windows/test_canvas_util.h"

namespace coretest {
namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 400;
constexpr uint32_t kWhite = 0xFFFFFF;

// Ink darker than the frames of form fields (a pixel 0xRRGGBB).
bool Dark(uint32_t rgb) {
  const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return r * 299 + g * 587 + b * 114 < 100 * 1000;
}

struct Band {
  int top;
  int bottom;  // exclusive
  int left;    // leftmost ink
  int right;   // exclusive
};

// Rows of ink in a picture (0xRRGGBB pixels), grouped into bands.
std::vector<Band> Bands(const std::vector<uint32_t>& px, int width, int height, uint32_t background = kWhite) {
  std::vector<Band> bands;
  bool in = false;
  for (int y = 0; y < height; ++y) {
    int left = width, right = 0;
    for (int x = 0; x < width; ++x) {
      if (px[size_t(y) * size_t(width) + size_t(x)] != background) {
        left = std::min(left, x);
        right = std::max(right, x + 1);
      }
    }
    if (right > 0) {
      if (!in) bands.push_back({y, y + 1, left, right});
      Band& b = bands.back();
      b.bottom = y + 1;
      b.left = std::min(b.left, left);
      b.right = std::max(b.right, right);
      in = true;
    } else {
      in = false;
    }
  }
  return bands;
}

class CorePaint : public CoreTest {
 protected:
  void SetUp() override {
    withFonts_ = true;
    CoreTest::SetUp();
    ASSERT_NE(server_.port(), 0) << "the page server did not start";
    window_ = E().Create<mwWindow>(CLSID_WINDOW);
    ASSERT_NE(window_, nullptr);
    const fwRect rect(0, 0, kWidth, kHeight);
    ASSERT_EQ(window_->Create(0, &rect, nullptr, reinterpret_cast<uintptr_t>(this)), MW_OK);
    window_->Show(1, 1);
    ASSERT_EQ(rec_->view->SetWindow(window_), FW_OK);
    ASSERT_EQ(rec_->view->Init(0, 0, kWidth, kHeight, u"", u"corvane7"), FW_OK);
  }
  void TearDown() override {
    if (rec_ && rec_->view) rec_->view->SetWindow(nullptr);
    if (window_) {
      window_->Destroy();
      window_->Release();
    }
    CoreTest::TearDown();
  }
  void LoadPath(const std::string& path) {
    rec_->Load(path.rfind("about:", 0) == 0 ? path : server_.Url(path));
    ASSERT_TRUE(rec_->Wait()) << path;
  }
  // The window's pixels after the engine's screen update.
  std::vector<uint32_t> Screen() {
    E().System()->UpdateScreen();
    const std::vector<uint32_t> all = E().host().Snapshot();
    const auto w = size_t(E().host().width());
    std::vector<uint32_t> px;
    px.reserve(size_t(kWidth) * kHeight);
    for (size_t y = 0; y < size_t(kHeight); ++y)
      for (size_t x = 0; x < size_t(kWidth); ++x) px.push_back(x < w && y * w + x < all.size() ? all[y * w + x] : 0);
    return px;
  }
  // The window painted anew: a glyph's first drawing comes from the
  // scaler, later ones from the glyph cache, so comparisons start from a
  // second paint.
  std::vector<uint32_t> Repainted() {
    Screen();
    window_->InvalidateRect(nullptr, 0);
    window_->Update();
    return Screen();
  }
  // The line pitch of DejaVu Sans at a pixel size, as the font object
  // reports its ascent and descent.
  int Pitch(int px) {
    gxFont* font = E().Create<gxFont>(CLSID_FONT);
    EXPECT_NE(font, nullptr);
    if (!font) return 0;
    gxFontDesc d;
    d.size = px;
    d.faceName = "DejaVuSans";
    EXPECT_EQ(font->Create(&d, 1), MW_OK);
    uint16_t a = 0, b = 0;
    font->GetAscent(&a);
    font->GetDescent(&b);
    font->Release();
    return a + b;
  }
  IEngineSettings* Settings() {
    IEngineSettings* s = nullptr;
    rec_->view->GetSettings(&s);
    return s;
  }

  PageServer server_;
  mwWindow* window_ = nullptr;
};

TEST_F(CorePaint, ThreeParagraphsGiveThreeBandsAtTheLinePitch) {
  LoadPath("/para");
  const int pitch = Pitch(16);
  // The font's pitch from the face's typographic ascender and descender
  // (fontTools), as a font object derives it: both at size 2000, then the
  // ascent cut and the descent cut after adding 1, at 16 pixels.
  int status = -1;
  const std::string out = canvas_test::Run(
      "/usr/bin/python3 -",
      "from fontTools.ttLib import TTFont\n"
      "f = TTFont('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf')\n"
      "u = f['head'].unitsPerEm; o = f['OS/2']\n"
      "a = int(o.sTypoAscender * 2000 / u); d = int(-o.sTypoDescender * 2000 / u)\n"
      "print(int(a * 16 * 0.0005) + int(d * 16 * 0.0005 + 1))\n",
      &status, 30);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(pitch, std::stoi(out));
  // A paragraph's margins are 1em (16 pixels) above and below; between two
  // paragraphs they collapse into one, and the first one's with the
  // body's 8.
  std::vector<Band> bands = Bands(Screen(), kWidth, kHeight);
  ASSERT_EQ(bands.size(), 3u);
  EXPECT_EQ(bands[1].top - bands[0].top, pitch + 16);
  EXPECT_EQ(bands[2].top - bands[1].top, pitch + 16);
  for (const Band& b : bands) {
    EXPECT_EQ(b.bottom - b.top, bands[0].bottom - bands[0].top);
    EXPECT_GE(b.left, 8);
  }
  int32_t w = 0, h = 0;
  ASSERT_EQ(rec_->view->GetDocumentSize(&w, &h), FW_OK);
  EXPECT_EQ(w, kWidth);
  EXPECT_EQ(h, 16 + 3 * pitch + 2 * 16 + 16);
}

TEST_F(CorePaint, ALongLineWrapsAtThePushedLayoutWidth) {
  IEngineSettings* settings = Settings();
  ASSERT_NE(settings, nullptr);
  ASSERT_EQ(settings->SetSize(CORE_SETTING_LAYOUT_SIZE, 200, 800, 1), FW_OK);
  settings->Release();
  LoadPath("/long");
  std::vector<Band> bands = Bands(Screen(), kWidth, kHeight);
  // 60 words of four H do not fit in 200 pixels: many lines, none past the
  // layout width less its margin.
  ASSERT_GT(bands.size(), 5u);
  int right = 0;
  for (const Band& b : bands) right = std::max(right, b.right);
  EXPECT_LE(right, 200 - 8);
  EXPECT_GT(right, 100);
  int32_t w = 0, h = 0;
  rec_->view->GetDocumentSize(&w, &h);
  EXPECT_EQ(w, 200);
}

TEST_F(CorePaint, ScaleDoublesBandsAndDocumentAndTextZoomWidensRuns) {
  LoadPath("/para");
  const std::vector<Band> one = Bands(Screen(), kWidth, kHeight);
  ASSERT_EQ(one.size(), 3u);
  int32_t w1 = 0, h1 = 0;
  rec_->view->GetDocumentSize(&w1, &h1);

  ASSERT_EQ(rec_->view->SetScale(2.0f), FW_OK);
  const std::vector<Band> two = Bands(Screen(), kWidth, kHeight);
  ASSERT_EQ(two.size(), 3u);
  EXPECT_EQ(two[1].top - two[0].top, 2 * (one[1].top - one[0].top));
  EXPECT_NEAR(two[0].bottom - two[0].top, 2 * (one[0].bottom - one[0].top), 2);
  int32_t w2 = 0, h2 = 0;
  rec_->view->GetDocumentSize(&w2, &h2);
  EXPECT_EQ(w2, 2 * w1);
  EXPECT_EQ(h2, 2 * h1);

  ASSERT_EQ(rec_->view->SetScale(1.0f), FW_OK);
  ASSERT_EQ(rec_->view->SetTextZoom(1.5f), FW_OK);
  float zoom = 0;
  rec_->view->GetTextZoom(&zoom);
  EXPECT_EQ(zoom, 1.5f);
  const std::vector<Band> wide = Bands(Screen(), kWidth, kHeight);
  ASSERT_EQ(wide.size(), 3u);
  const double ratio = double(wide[0].right - wide[0].left) / double(one[0].right - one[0].left);
  EXPECT_GT(ratio, 1.35);
  EXPECT_LT(ratio, 1.65);
  EXPECT_TRUE(fw_Failed(rec_->view->SetTextZoom(0.0f)));
}

TEST_F(CorePaint, WindowSurfaceAndCanvasGiveTheSamePixels) {
  LoadPath("/lines");
  const std::vector<uint32_t> screen = Repainted();
  // The page rectangle (0, 0)-(480, 200) as the window shows it.
  const fwRect area(0, 0, kWidth, 200);

  // Into a surface render area: origin (0, 0), the area at offset 0.
  IBase* object = E().Create<IBase>(CORE_CLSID_SURFACE);
  ASSERT_NE(object, nullptr);
  auto* surface = static_cast<IEngineSurface*>(object);
  ASSERT_EQ(surface->SetSize(kWidth, 300, 0), FW_OK);
  ASSERT_EQ(rec_->view->SetSurface(surface), FW_OK);
  surface->SetRenderOffset(0, 0);
  surface->SetRenderSize(kWidth, 200);
  ASSERT_EQ(surface->Update(), FW_OK);
  IBase* imageObject = nullptr;
  ASSERT_EQ(surface->GetImage(&imageObject), FW_OK);
  auto* image = static_cast<gxImage*>(imageObject);

  // Into a canvas at an origin.
  gxImage* target = canvas_test::NewImage(kWidth + 20, 240, 16);
  ASSERT_NE(target, nullptr);
  mwCanvas* canvas = canvas_test::NewCanvas();
  ASSERT_NE(canvas, nullptr);
  ASSERT_EQ(canvas->BeginPaintSurface(target), GX_OK);
  ASSERT_EQ(rec_->view->PaintRect(static_cast<ICanvas*>(canvas), &area, 20, 30), FW_OK);

  int inked = 0, surfaceDiffers = 0, canvasDiffers = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t s = screen[size_t(y) * kWidth + size_t(x)];
      inked += s != kWhite;
      surfaceDiffers += canvas_test::Pixel(image, x, y) != s;
      canvasDiffers += canvas_test::Pixel(target, x + 20, y + 30) != s;
    }
  }
  EXPECT_GT(inked, 200);
  EXPECT_EQ(surfaceDiffers, 0);
  EXPECT_EQ(canvasDiffers, 0);
  // Nothing outside the destination was touched.
  EXPECT_EQ(canvas_test::Pixel(target, 10, 100), kWhite);
  EXPECT_EQ(canvas_test::Pixel(target, 100, 235), kWhite);

  canvas->EndPaint();
  canvas->Release();
  target->Release();
  imageObject->Release();
  EXPECT_EQ(rec_->view->DropSurface(), FW_OK);
  surface->Release();
}

TEST_F(CorePaint, ARelativeScrollMovesTheRowsByItsAmount) {
  LoadPath("/lines");
  const std::vector<uint32_t> before = Repainted();
  ASSERT_EQ(rec_->view->ScrollBy(0, 37), FW_OK);
  int32_t x = -1, y = -1;
  rec_->view->GetScrollPosition(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 37);
  const std::vector<uint32_t> after = Screen();
  int differ = 0, inked = 0;
  for (int row = 0; row + 37 < kHeight; ++row) {
    for (int col = 0; col < kWidth; ++col) {
      const uint32_t a = after[size_t(row) * kWidth + size_t(col)];
      inked += a != kWhite;
      differ += a != before[size_t(row + 37) * kWidth + size_t(col)];
    }
  }
  EXPECT_GT(inked, 500);
  EXPECT_EQ(differ, 0);
  // The scroll stops at the page's ends.
  rec_->view->ScrollBy(0, -1000);
  rec_->view->GetScrollPosition(&x, &y);
  EXPECT_EQ(y, 0);
  int32_t w = 0, h = 0;
  rec_->view->GetDocumentSize(&w, &h);
  rec_->view->ScrollBy(5000, 100000);
  rec_->view->GetScrollPosition(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, h - kHeight);
}

TEST_F(CorePaint, BackgroundColoursAndBlankPages) {
  LoadPath("/coloured");
  uint32_t colour = 0;
  ASSERT_EQ(rec_->view->GetBackgroundColor(&colour), FW_OK);
  EXPECT_EQ(colour, 0x996633u);  // #336699, red in the low byte
  const std::vector<uint32_t> coloured = Screen();
  // The screen is RGB565: #336699 as it stores it.
  EXPECT_EQ(coloured[size_t(300) * kWidth + 300], canvas_test::As565(0x336699));

  LoadPath("about:blank");
  ASSERT_EQ(rec_->view->GetBackgroundColor(&colour), FW_OK);
  EXPECT_EQ(colour, kWhite);
  const std::vector<uint32_t> blank = Screen();
  EXPECT_EQ(std::count(blank.begin(), blank.end(), kWhite), std::ptrdiff_t(blank.size()));
}

struct PointerLog {
  std::vector<std::string> calls;
  static fwResult Routine(int which, uintptr_t c, uintptr_t handled, uintptr_t x, uintptr_t y) {
    reinterpret_cast<PointerLog*>(c)->calls.push_back(std::to_string(which) + " " + std::to_string(handled) + " " +
                                                      std::to_string(intptr_t(x)) + "," + std::to_string(intptr_t(y)));
    return 0x80b00000u;
  }
  static fwResult Down(uintptr_t c, uintptr_t h, uintptr_t x, uintptr_t y) { return Routine(1, c, h, x, y); }
  static fwResult Up(uintptr_t c, uintptr_t h, uintptr_t x, uintptr_t y) { return Routine(3, c, h, x, y); }
};

TEST_F(CorePaint, PointerInputGoesBackThroughThePointerTable) {
  LoadPath("/linked");
  PointerLog log;
  corePointerTable table = {};
  table.controller = reinterpret_cast<uintptr_t>(&log);
  table.OnPointer[0] = &PointerLog::Down;
  table.OnPointer[2] = &PointerLog::Up;
  ASSERT_EQ(rec_->view->SetCallbacks(CORE_TABLE_POINTER, &table, sizeof table), FW_OK);
  const std::vector<Band> bands = Bands(Screen(), kWidth, kHeight);
  ASSERT_EQ(bands.size(), 1u);
  const int y = (bands[0].top + bands[0].bottom) / 2;
  // On plain text ("plain" starts at the margin) and on the link (its
  // last letters end the band).
  E().host().Tap(12, y);
  E().host().Tap(bands[0].right - 3, y);
  const std::vector<std::string> want = {"1 0 12," + std::to_string(y), "3 0 12," + std::to_string(y),
                                         "1 1 " + std::to_string(bands[0].right - 3) + "," + std::to_string(y),
                                         "3 1 " + std::to_string(bands[0].right - 3) + "," + std::to_string(y)};
  EXPECT_EQ(log.calls, want);
}

TEST_F(CorePaint, AHeldPageIsNotPainted) {
  LoadPath("/para");
  ASSERT_EQ(Bands(Screen(), kWidth, kHeight).size(), 3u);
  ASSERT_EQ(rec_->view->HoldPage(), FW_OK);
  // While held a scroll changes the position but not the window.
  window_->InvalidateRect(nullptr, 0);
  const std::vector<uint32_t> held = Screen();
  ASSERT_EQ(rec_->view->SetScale(2.0f), FW_OK);
  EXPECT_EQ(Screen(), held);
  ASSERT_EQ(rec_->view->ReleasePage(), FW_OK);
  const std::vector<Band> after = Bands(Screen(), kWidth, kHeight);
  ASSERT_FALSE(after.empty());
  EXPECT_NE(Screen(), held);
  EXPECT_TRUE(fw_Failed(rec_->view->ReleasePage()));
}

TEST_F(CorePaint, SurfacesClampAreasAndOriginsToTheirImage) {
  LoadPath("/lines");
  IBase* object = E().Create<IBase>(CORE_CLSID_SURFACE);
  ASSERT_NE(object, nullptr);
  auto* surface = static_cast<IEngineSurface*>(object);
  IBase* none = nullptr;
  EXPECT_TRUE(fw_Failed(surface->GetImage(&none)));
  ASSERT_EQ(surface->SetSize(100, 50, 0), FW_OK);
  ASSERT_EQ(rec_->view->SetSurface(surface), FW_OK);
  struct Case {
    int32_t ox, oy, w, h;  // render offset and size handed in
    int32_t gx, gy, gw, gh;  // as the surface keeps them
  };
  const Case cases[] = {
      {0, 0, 100, 50, 0, 0, 100, 50},       {-20, 40, 500, 500, 0, 40, 100, 10},
      {90, -5, 30, 30, 90, 0, 10, 30},      {200, 200, 10, 10, 100, 50, 0, 0},
      {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX, 100, 0, 0, 50},
  };
  for (const Case& c : cases) {
    surface->SetRenderOffset(0, 0);
    surface->SetRenderSize(100, 50);
    surface->SetRenderOffset(c.ox, c.oy);
    surface->SetRenderSize(c.w, c.h);
    int32_t x = -1, y = -1, w = -1, h = -1;
    surface->GetRenderOffset(&x, &y);
    surface->GetRenderSize(&w, &h);
    EXPECT_EQ((std::vector<int32_t>{x, y, w, h}), (std::vector<int32_t>{c.gx, c.gy, c.gw, c.gh}))
        << c.ox << "," << c.oy << " " << c.w << "x" << c.h;
    EXPECT_EQ(surface->Update(), FW_OK);
  }
  // Origins stay on the page; flag 1 renders at once.
  for (auto o : {std::pair{-5, -7}, std::pair{INT32_MIN, INT32_MAX}}) {
    EXPECT_EQ(surface->SetOrigin(o.first, o.second, 1), FW_OK);
    int32_t x = -1, y = -1;
    surface->GetOrigin(&x, &y);
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
  }
  // A resize keeps the render area inside the new image, whose pixels start
  // over white; an image asked for after sizes set one after another has
  // the last size, and none is there after a size that fails.
  IBase* drawn = nullptr;
  ASSERT_EQ(surface->GetImage(&drawn), FW_OK);
  surface->SetRenderOffset(50, 20);
  surface->SetRenderSize(50, 30);
  ASSERT_EQ(surface->Resize(2000, 1000), FW_OK);
  EXPECT_TRUE(fw_Failed(surface->Resize(0, 30)));
  IBase* none2 = nullptr;
  EXPECT_TRUE(fw_Failed(surface->GetImage(&none2)));
  ASSERT_EQ(surface->Resize(40, 30), FW_OK);
  IBase* fresh = nullptr;
  ASSERT_EQ(surface->GetImage(&fresh), FW_OK);
  EXPECT_NE(fresh, drawn);
  gxBitmap* pixels = static_cast<gxImage*>(fresh)->Bitmap();
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels->Width(), 40);
  EXPECT_EQ(pixels->Height(), 30);
  const std::vector<uint32_t> all = canvas_test::Pixels(static_cast<gxImage*>(fresh));
  const auto notWhite = std::count_if(all.begin(), all.end(), [](uint32_t p) { return p != kWhite; });
  EXPECT_EQ(notWhite, 0);
  fresh->Release();
  drawn->Release();
  int32_t x = -1, y = -1, w = -1, h = -1;
  surface->GetRenderOffset(&x, &y);
  surface->GetRenderSize(&w, &h);
  EXPECT_LE(x + w, 40);
  EXPECT_LE(y + h, 30);
  surface->GetSize(&w, &h);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  EXPECT_EQ(surface->Update(), FW_OK);
  IBase* canvas = nullptr;
  ASSERT_EQ(surface->GetCanvas(&canvas), FW_OK);
  canvas->Release();
  EXPECT_EQ(surface->Stop(), FW_OK);
  rec_->view->ReleaseViewport();
  surface->Release();
}

// A surface sized away and back before its pixels are used again keeps
// them (the same canvas), white again; once its image was handed out, the
// holder's image stays as it was and the surface makes new pixels.
TEST_F(CorePaint, ASurfaceSizedBackKeepsItsPixelsUnlessItsImageIsHeld) {
  LoadPath("/lines");
  IBase* object = E().Create<IBase>(CORE_CLSID_SURFACE);
  ASSERT_NE(object, nullptr);
  auto* surface = static_cast<IEngineSurface*>(object);
  ASSERT_EQ(surface->SetSize(kWidth, 200, 0), FW_OK);
  ASSERT_EQ(rec_->view->SetSurface(surface), FW_OK);
  surface->SetRenderOffset(0, 0);
  surface->SetRenderSize(kWidth, 200);
  ASSERT_EQ(surface->Update(), FW_OK);
  auto inked = [](IBase* image) {
    const std::vector<uint32_t> all = canvas_test::Pixels(static_cast<gxImage*>(image));
    return std::count_if(all.begin(), all.end(), [](uint32_t p) { return p != kWhite; });
  };
  // Each canvas is held until the end, so no later one can take its place.
  IBase *first = nullptr, *again = nullptr, *third = nullptr, *image = nullptr;
  ASSERT_EQ(surface->GetCanvas(&first), FW_OK);
  ASSERT_EQ(surface->Resize(kWidth, 300), FW_OK);
  ASSERT_EQ(surface->Resize(kWidth, 200), FW_OK);
  ASSERT_EQ(surface->GetCanvas(&again), FW_OK);
  EXPECT_EQ(again, first) << "pixels made anew at the size they had";
  ASSERT_EQ(surface->GetImage(&image), FW_OK);
  EXPECT_EQ(inked(image), 0) << "the pixels did not start over";
  ASSERT_EQ(surface->Update(), FW_OK);
  const auto drawn = inked(image);
  EXPECT_GT(drawn, 200);
  ASSERT_EQ(surface->Resize(kWidth, 300), FW_OK);
  ASSERT_EQ(surface->Resize(kWidth, 200), FW_OK);
  ASSERT_EQ(surface->GetCanvas(&third), FW_OK);
  EXPECT_NE(third, again) << "the held image was taken back";
  EXPECT_EQ(inked(image), drawn) << "the held image was changed";
  for (IBase* held : {first, again, third, image}) held->Release();
  EXPECT_EQ(rec_->view->DropSurface(), FW_OK);
  surface->Release();
}

}  // namespace
}  // namespace coretest

namespace coretest {
namespace {

class CoreResources : public CorePaint {
 protected:
  void TearDown() override {
    if (pages_) pages_->Release();
    CorePaint::TearDown();
  }
  ICoreStandInPages* Pages() {
    if (pages_) return pages_;
    IBase* object = E().Create<IBase>(ENGINE_CLSID_AUTOMATION);
    void* pages = nullptr;
    if (object) {
      fw_QueryInterface(object, CORE_IID_STANDIN_PAGES, &pages);
      object->Release();
    }
    pages_ = static_cast<ICoreStandInPages*>(pages);
    return pages_;
  }
  // Pumps until the shown page's sheets and pictures all arrived and were
  // taken (a sheet taken by a new layout may ask for more).
  bool Settled() {
    for (int round = 0; round < 8; ++round) {
      if (!Pages() || !E().host().PumpUntil([&] { return Pages()->PendingResources() == 0; }, 10000)) return false;
      Repainted();
      if (Pages()->PendingResources() == 0) return true;
    }
    return false;
  }
  // The paths the server was asked for, in order.
  std::vector<std::string> Paths() {
    std::vector<std::string> out;
    for (const std::string& line : server_.Requests()) {
      const size_t a = line.find(' ', 7), b = line.find(' ', a + 1);
      if (line.rfind("req GET ", 0) == 0 && a != std::string::npos) out.push_back(line.substr(a + 1, b - a - 1));
    }
    return out;
  }
  ICoreStandInPages* pages_ = nullptr;
};

TEST_F(CoreResources, SheetsAndPicturesArriveOnceThroughTheNetworkAndDraw) {
  ASSERT_TRUE(AllowReferrer());
  LoadPath("/styled");
  ASSERT_TRUE(Settled());
  const std::vector<uint32_t> px = Repainted();
  // The linked sheet's colour is the page's.
  uint32_t colour = 0;
  ASSERT_EQ(rec_->view->GetBackgroundColor(&colour), FW_OK);
  EXPECT_EQ(colour, 0xC0C0C0u);
  // Each picture fills its box: every format, sized by its attributes or
  // its own size, the tile repeated along its box.
  auto count = [&](uint32_t rgb) { return std::count(px.begin(), px.end(), canvas_test::As565(rgb)); };
  EXPECT_GE(count(0xFF0000), 40 * 30 + 20 * 10);  // PNG twice
  EXPECT_GE(count(0x00FF00), 40 * 30);            // GIF
  EXPECT_GE(count(0xFFFF00), 40 * 30);            // ICO
  EXPECT_GE(count(0x000000), 40 * 30 + 24 * 10);  // BMP, WBMP
  EXPECT_GE(count(0x0000FF), 20 * 10);            // BMP at its own size
  EXPECT_EQ(count(0x000080), 200 * 10);           // the tile along its 200 pixels
  const auto blueish = std::count_if(px.begin(), px.end(), [](uint32_t p) {
    return (p & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x40 && (p >> 16) < 0x40;
  });
  EXPECT_GE(blueish, 40 * 30 - 40);  // JPEG, give or take its edges
  const std::string picture = std::string(CORVANE_SOURCE_DIR "/tests/data/core/styled_480x400.png");
  EXPECT_EQ(corvane::testhost::ComparePicture(picture, px, kWidth, kHeight, 24, "CORVANE_UPDATE_CORE_PICTURES"), 0)
      << "differs from its picture " << picture;
  // At most one GET each (the network's cache may answer for a sheet or a
  // picture), none for the local URLs, and the imports cut at their depth.
  std::vector<std::string> paths;
  E().host().PumpUntil([&] { return (paths = Paths()).size() >= 5; }, 10000);
  E().host().PumpFor(200);
  paths = Paths();
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(std::adjacent_find(paths.begin(), paths.end()), paths.end());
  const std::vector<std::string> known = {"/deep/1.css",    "/deep/2.css",   "/deep/3.css",     "/img/black.bmp",
                                          "/img/black.wbmp", "/img/blue.bmp", "/img/blue.jpg",   "/img/lime.gif",
                                          "/img/missing.png", "/img/navy.png", "/img/red.png",    "/img/yellow.ico",
                                          "/sheet.css",      "/styled"};
  for (const std::string& path : paths) EXPECT_TRUE(std::count(known.begin(), known.end(), path)) << path;
  EXPECT_TRUE(std::count(paths.begin(), paths.end(), "/styled"));
  for (const std::string& line : server_.Requests()) {
    if (line.find("/styled ") == std::string::npos) {
      EXPECT_NE(line.find("\"Referer\": \"" + server_.Url("/styled") + "\""), std::string::npos) << line;
    }
  }
}

TEST_F(CoreResources, ArrowKeysSpacePageKeysAndTheWheelScrollThePage) {
  LoadPath("/lines");
  window_->SetFocus();
  int32_t x = -1, y = -1;
  auto at = [&]() {
    rec_->view->GetScrollPosition(&x, &y);
    return y;
  };
  E().host().Key(40);  // down
  EXPECT_EQ(at(), 40);
  E().host().Key(32);  // space: a page less a line
  EXPECT_EQ(at(), 40 + kHeight - 40);
  E().host().Key(38);  // up
  EXPECT_EQ(at(), kHeight - 40);
  // A notch towards the user shows what is below, away what is above.
  E().Send(WM_MOUSEWHEEL, WPARAM(-120), MAKELPARAM(100, 100));
  E().host().PumpUntil([&] { return at() != kHeight - 40; }, 10000);
  EXPECT_EQ(at(), kHeight - 40 + 120);
  E().Send(WM_MOUSEWHEEL, WPARAM(240), MAKELPARAM(100, 100));
  E().host().PumpUntil([&] { return at() != kHeight + 80; }, 10000);
  EXPECT_EQ(at(), kHeight - 40 - 120);
  // The page keys move by the view's height, never past the ends.
  E().host().Key(34);  // page down
  EXPECT_EQ(at(), 2 * kHeight - 160);
  E().host().Key(33);  // page up
  EXPECT_EQ(at(), kHeight - 160);
  E().host().Key(33);
  EXPECT_EQ(at(), 0);
  int32_t w = 0, h = 0;
  ASSERT_EQ(rec_->view->GetDocumentSize(&w, &h), FW_OK);
  for (int i = 0; i < 20; ++i) E().host().Key(34);
  EXPECT_EQ(at(), h - kHeight);
  for (int i = 0; i < 20; ++i) E().host().Key(38);
  EXPECT_EQ(at(), h - kHeight - 20 * 40);
  EXPECT_EQ(x, 0);
}

TEST_F(CoreResources, FragmentsScrollToTheirElementWithoutALoad) {
  LoadPath("/anchors#p1");
  int32_t x = 0, y1 = -1, y40 = -1, y = -1;
  rec_->view->GetScrollPosition(&x, &y1);
  EXPECT_GT(y1, 0);
  LoadPath("/anchors#p40");
  rec_->view->GetScrollPosition(&x, &y40);
  ASSERT_GT(y40, y1);
  // The links to "#p60" and "#top" move the page and fetch nothing.
  const size_t asked = server_.Requests().size();
  ASSERT_EQ(rec_->frame->FollowLink(1), FW_OK);
  rec_->view->GetScrollPosition(&x, &y);
  EXPECT_EQ(y - y1, (y40 - y1) * 59 / 39);
  // The anchor "top" is in the first paragraph, below its margin.
  ASSERT_EQ(rec_->frame->FollowLink(2), FW_OK);
  rec_->view->GetScrollPosition(&x, &y);
  EXPECT_EQ(y, 16);
  E().host().PumpUntil([] { return false; }, 100);
  EXPECT_EQ(server_.Requests().size(), asked);
}


// The box of the focus ring's pixels in a picture; empty when none shows.
fwRect RingOf(const std::vector<uint32_t>& px) {
  const uint32_t ring = canvas_test::As565(0xFF8000);
  fwRect box(kWidth, kHeight, 0, 0);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (px[size_t(y) * kWidth + size_t(x)] == ring) box = fwRect(std::min<int32_t>(box.left, x), std::min<int32_t>(box.top, y),
                                                           std::max<int32_t>(box.right, x + 1), std::max<int32_t>(box.bottom, y + 1));
  return box.right > box.left ? box : fwRect();
}

std::string Box(const fwRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

TEST_F(CoreResources, UpAndDownMoveTheFocusThroughLinksAndFieldsAndEnterActsOnIt) {
  static int focused = 0;
  focused = 0;
  coreUiRequestTable ui = {};
  ui.OnFocusElement = [](uintptr_t, uintptr_t, uintptr_t) -> fwResult {
    ++focused;
    return 1;
  };
  rec_->view->SetCallbacks(CORE_TABLE_UI_REQUEST, &ui, sizeof ui);
  LoadPath("/focus");
  window_->SetFocus();
  int32_t sx = 0, sy = -1;
  auto scrolled = [&] {
    rec_->view->GetScrollPosition(&sx, &sy);
    return sy;
  };
  EXPECT_TRUE(RingOf(Repainted()).IsRectEmpty());
  // Down: the first link, then the check box below it.
  E().host().Key(40);
  const fwRect first = RingOf(Repainted());
  ASSERT_FALSE(first.IsRectEmpty());
  EXPECT_LT(first.top, 40) << Box(first);
  E().host().Key(40);
  const fwRect check = RingOf(Repainted());
  EXPECT_GT(check.top, first.bottom) << Box(check);
  EXPECT_LT(check.Width(), 30) << Box(check);
  // Enter checks it: ink inside the ring.
  auto inkIn = [&](const fwRect& r) {
    const std::vector<uint32_t> px = Repainted();
    int n = 0;
    for (int y = r.top + 4; y < r.bottom - 4; ++y)
      for (int x = r.left + 4; x < r.right - 4; ++x) n += Dark(px[size_t(y) * kWidth + size_t(x)]);
    return n;
  };
  const int unchecked = inkIn(check);
  E().host().Key(13);
  EXPECT_GT(inkIn(check), unchecked + 8);
  EXPECT_EQ(RingOf(Repainted()), check);
  // Up goes back; the disabled field is passed over, the hidden one never
  // shows; nothing scrolled.
  E().host().Key(38);
  EXPECT_EQ(RingOf(Repainted()), first);
  E().host().Key(40);
  E().host().Key(40);
  const fwRect second = RingOf(Repainted());
  EXPECT_LT(second.top, check.bottom) << Box(second);  // on the check box's line
  EXPECT_GT(second.bottom, check.top) << Box(second);
  EXPECT_GT(second.left, check.right + 40) << Box(second);
  E().host().Key(40);
  const fwRect field = RingOf(Repainted());
  EXPECT_GT(field.top, second.bottom) << Box(field);
  EXPECT_GT(field.Width(), 60) << Box(field);
  EXPECT_EQ(scrolled(), 0);
  // Further down no link or field is in view: the page scrolls a line at a
  // time, the ring staying on the field, until the last link shows.
  E().host().Key(40);
  EXPECT_EQ(scrolled(), 40);
  fwRect moved = field;
  moved.OffsetRect(0, -40);
  EXPECT_EQ(RingOf(Repainted()), moved);
  fwRect last;
  for (int i = 0; i < 60 && scrolled() < 2000; ++i) {
    E().host().Key(40);
    last = RingOf(Repainted());
    if (!last.IsRectEmpty() && last.top > kHeight / 2) break;
  }
  ASSERT_FALSE(last.IsRectEmpty());
  EXPECT_GT(scrolled(), 40);
  EXPECT_LE(last.bottom, kHeight) << Box(last);
  EXPECT_GT(last.top, kHeight / 2) << Box(last);
  // Enter follows it.
  const size_t asked = server_.Requests().size();
  rec_->ended = false;
  E().host().Key(13);
  ASSERT_TRUE(rec_->Wait());
  ASSERT_GT(server_.Requests().size(), asked);
  EXPECT_NE(server_.Requests().back().find("GET /plain?last "), std::string::npos) << server_.Requests().back();
  EXPECT_TRUE(RingOf(Repainted()).IsRectEmpty());
  // On a fresh page Up takes the last one in view; Enter on a text field
  // edits it, Enter on a link follows it.
  LoadPath("/focus");
  E().host().Key(38);
  EXPECT_EQ(RingOf(Repainted()), field);
  EXPECT_EQ(focused, 0);
  E().host().Key(13);
  EXPECT_EQ(focused, 1);
  LoadPath("/focus");
  for (int i = 0; i < 3; ++i) E().host().Key(40);
  EXPECT_EQ(RingOf(Repainted()), second);
  rec_->ended = false;
  E().host().Key(13);
  ASSERT_TRUE(rec_->Wait());
  EXPECT_NE(server_.Requests().back().find("GET /echo?second "), std::string::npos) << server_.Requests().back();
}


struct MoveLog {
  static fwResult Routine(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { return 0x80b00000u; }
};

TEST_F(CoreResources, ABoxThatScrollsTakesTheWheelDragsAndKeysBeforeThePage) {
  // The box of /boxes: its inside at rows 21-120 of the page, 20 lines
  // 25 px apart, 400 px more than it shows.
  constexpr int kInsideTop = 21, kInsideBottom = 121, kPitch = 25, kRange = 400;
  LoadPath("/boxes");
  window_->SetFocus();
  corePointerTable table = {};
  for (auto& routine : table.OnPointer) routine = &MoveLog::Routine;
  ASSERT_EQ(rec_->view->SetCallbacks(CORE_TABLE_POINTER, &table, sizeof table), FW_OK);
  int32_t sx = 0, sy = -1;
  auto pageY = [&] {
    rec_->view->GetScrollPosition(&sx, &sy);
    return sy;
  };
  // The tops of the text lines wholly inside the box as the window shows
  // it (the box's border and what is around it left out).
  auto lines = [&](const std::vector<uint32_t>& px, int* height = nullptr) {
    const int top = std::max(0, kInsideTop - pageY()), bottom = kInsideBottom - pageY();
    std::vector<uint32_t> part;
    for (int y = top; y < bottom; ++y)
      for (int x = 4; x < 200; ++x) part.push_back(px[size_t(y) * kWidth + size_t(x)]);
    std::vector<int> tops;
    for (const Band& b : Bands(part, 196, bottom - top)) {
      if (b.top > 0 && b.bottom < bottom - top) tops.push_back(b.top + top);
      if (height) *height = b.bottom - b.top;
    }
    return tops;
  };
  int h = 0;
  const std::vector<int> start = lines(Repainted(), &h);
  ASSERT_GE(start.size(), 3u);
  ASSERT_LT(start[0], kInsideTop + kPitch);
  // Where the lines are with the box's content moved by `offset`.
  auto expected = [&](int offset) {
    std::vector<int> tops;
    const int top = std::max(0, kInsideTop - pageY()), bottom = kInsideBottom - pageY();
    for (int i = 0; i < 20; ++i) {
      const int t = start[0] + i * kPitch - offset - pageY();
      if (t > top && t + h < bottom) tops.push_back(t);
    }
    return tops;
  };
  EXPECT_EQ(start, expected(0));
  // The box's content goes no further than the box: nothing between it and
  // the next paragraph.
  {
    const std::vector<uint32_t> px = Repainted();
    for (int y = kInsideBottom + 2; y < kInsideBottom + 14; ++y)
      for (int x = 0; x < kWidth; ++x) ASSERT_EQ(px[size_t(y) * kWidth + size_t(x)], kWhite) << x << "," << y;
  }
  auto settle = [&](const std::vector<int>& want) {
    E().host().PumpUntil([&] { return lines(Screen()) == want; }, 5000);
    return lines(Repainted());
  };
  // A wheel's notch over the box moves its content, not the page.
  E().Send(WM_MOUSEWHEEL, WPARAM(-120), MAKELPARAM(100, 60));
  EXPECT_EQ(settle(expected(120)), expected(120));
  EXPECT_EQ(pageY(), 0);
  // A drag begun in the box moves it with the pointer.
  E().host().Press(100, 100);
  E().host().Move(100, 80);
  E().host().Move(100, 60);
  E().host().Release(100, 60);
  EXPECT_EQ(settle(expected(160)), expected(160));
  EXPECT_EQ(pageY(), 0);
  // Keys after a press in it: a line, a box's height, then its end; at
  // its end the page takes the key.
  E().host().Key(40);
  EXPECT_EQ(lines(Repainted()), expected(200));
  E().host().Key(34);
  EXPECT_EQ(lines(Repainted()), expected(300));
  E().host().Key(32);
  EXPECT_EQ(lines(Repainted()), expected(kRange));
  EXPECT_EQ(pageY(), 0);
  E().host().Key(40);
  EXPECT_EQ(pageY(), 40);
  EXPECT_EQ(lines(Repainted()), expected(kRange));
  E().host().Key(38);
  EXPECT_EQ(lines(Repainted()), expected(kRange - 40));
  EXPECT_EQ(pageY(), 40);
  // The wheel below the box moves the page.
  E().Send(WM_MOUSEWHEEL, WPARAM(-120), MAKELPARAM(100, 300));
  E().host().PumpUntil([&] { return pageY() != 40; }, 5000);
  EXPECT_EQ(pageY(), 160);
}


// The border boxes of elements (an inline element's: its text's), from our
// layout and from headless Chromium's, for pages of blocks, inline text and
// tables at the same width and glyph size: each edge within 4 pixels.
TEST_F(CoreResources, ElementBoxesAgreeWithHeadlessChromiumWithinFourPixels) {
  if (access("/usr/bin/chromium", X_OK) != 0)
    GTEST_SKIP() << "no /usr/bin/chromium (tools/install-deps.sh installs it): the boxes are not compared";
  const std::vector<std::string> pages = {"blocks", "inline", "table"};
  std::string command = "/usr/bin/python3 " + std::string(CORVANE_SOURCE_DIR "/tests/standins/core/chromium_boxes.py");
  for (const std::string& name : pages) command += " '" + server_.Url("/diff/" + name + "?probe=1") + "'";
  // Chromium's boxes by page and id: left, top, right, bottom.
  std::map<std::string, std::map<std::string, std::vector<double>>> theirs;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::istringstream in(line);
    std::string word, url, id;
    std::vector<double> box(4);
    if (!(in >> word >> url >> id >> box[0] >> box[1] >> box[2] >> box[3]) || word != "box") continue;
    for (const std::string& name : pages)
      if (url.find("/diff/" + name + "?") != std::string::npos) theirs[name][id] = box;
  }
  ASSERT_EQ(pclose(pipe), 0) << command;
  const std::vector<const char*> tags = {"h1", "p", "div", "ul", "ol", "li", "table", "tr", "th", "td",
                                         "span", "a", "b", "em"};
  for (const std::string& name : pages) {
    SCOPED_TRACE(name);
    ASSERT_GE(theirs[name].size(), 6u) << "Chromium gave too few boxes";
    LoadPath("/diff/" + name);
    Repainted();
    IEngineDocument* document = nullptr;
    ASSERT_EQ(rec_->frame->GetDocument(&document), FW_OK);
    size_t compared = 0;
    for (const char* tag : tags) {
      std::u16string wide(tag, tag + std::char_traits<char>::length(tag));
      fwWStrBlock* block = fw_WStrAlloc(wide.data(), int(wide.size()));
      IEngineCollection* items = nullptr;
      document->GetElementsByTagName(block, &items);
      fw_WStrRelease(block);
      int32_t count = 0;
      if (items) items->GetLength(&count);
      for (int32_t i = 0; i < count; ++i) {
        IBase* item = nullptr;
        items->Item(i, &item);
        if (!item) continue;
        void* element = nullptr;
        void* geometry = nullptr;
        fw_QueryInterface(item, ENGINE_IID_ELEMENT, &element);
        fw_QueryInterface(item, CORE_IID_GEOMETRY, &geometry);
        item->Release();
        std::string id;
        if (element) {
          fwWStrBlock* value = nullptr;
          static_cast<IEngineElement*>(element)->GetAttribute("id", 0, &value);
          if (value) id = Narrow(std::u16string(fw_WStrText(value), size_t(fw_WStrLength(value))));
          if (value) fw_WStrRelease(value);
          static_cast<IEngineElement*>(element)->Release();
        }
        auto* g = static_cast<IEngineGeometry*>(geometry);
        const auto it = theirs[name].find(id);
        if (g && it != theirs[name].end()) {
          fwRect ours;
          EXPECT_EQ(g->GetRect(CORE_GEOMETRY_BORDER_BOX, &ours), FW_OK) << id;
          const std::vector<double>& box = it->second;
          const std::vector<double> mine = {double(ours.left), double(ours.top), double(ours.right),
                                            double(ours.bottom)};
          for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(mine[k], box[k], 4.0) << id << " edge " << k << ": ours " << Box(ours) << ", Chromium's "
                                              << box[0] << "," << box[1] << "-" << box[2] << "," << box[3];
          ++compared;
        }
        if (g) g->Release();
      }
      if (items) items->Release();
    }
    document->Release();
    EXPECT_EQ(compared, theirs[name].size()) << "elements of Chromium's not found in ours";
  }
}


TEST_F(CoreResources, PicturesInDataUrlsDrawWithoutAFetch) {
  LoadPath("/inline");
  ASSERT_TRUE(Settled());
  const std::vector<uint32_t> px = Repainted();
  auto count = [&](uint32_t rgb) { return std::count(px.begin(), px.end(), canvas_test::As565(rgb)); };
  // The table's background attribute tiles its whole box, and border="0"
  // draws no lines over it.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x)
      ASSERT_EQ(px[size_t(y) * kWidth + size_t(x)], canvas_test::As565(0x000080)) << x << "," << y;
  EXPECT_EQ(count(0x000080), 200 * 100);
  // Base64 and percent-encoded pictures fill their boxes; the broken one
  // draws nothing.
  EXPECT_EQ(count(0x00FF00), 40 * 30);
  EXPECT_EQ(count(0xFF0000), 40 * 30);
  // Only the page itself was asked of the server.
  E().host().PumpFor(100);
  for (const std::string& path : Paths()) EXPECT_EQ(path, "/inline");
}

// A picture of one pixel repeated over a box larger than the part drawn:
// far more tiles than one canvas call takes, drawn all the same, at the
// scale the page is shown.
TEST_F(CoreResources, ATinyPictureRepeatedOverALargeBoxFillsWhatIsShown) {
  LoadPath("/tinytiles");
  ASSERT_TRUE(Settled());
  for (float scale : {1.0f, 0.5f, 0.25f}) {
    SCOPED_TRACE(scale);
    ASSERT_EQ(rec_->view->SetScale(scale), FW_OK);
    const std::vector<uint32_t> px = Repainted();
    // The box (1200 by 900 on the page) where it lies on the canvas.
    const int shownWidth = std::min(kWidth, int(1200 * scale)), shownHeight = std::min(kHeight, int(900 * scale));
    EXPECT_EQ(std::count(px.begin(), px.end(), canvas_test::As565(0x000080)), shownWidth * shownHeight);
  }
}

// A local page (a saved scrap's wrapper) shows the pictures of the device's
// scrap folder; no page shows any other file of the device, and a page from
// the network never reads one, the scrap folder's neither.
TEST_F(CoreResources, OnlyALocalPageShowsPicturesOfTheScrapFolder) {
  const std::vector<uint32_t> red(40 * 30, 0xFF0000u);
  for (const char* path : {"/scrap/red.png", "/corefiles/red.png"}) {
    const std::string host = DeviceFile(path);
    ASSERT_FALSE(host.empty()) << path;
    ASSERT_TRUE(corvane::testhost::WritePng(host, red.data(), 40, 30, 40)) << path;
  }
  const std::string img = "<html><body style='margin:0'><img src='%s' width=40 height=30></body></html>";
  auto page = [&](const std::string& src) {
    std::string out = img;
    return out.replace(out.find("%s"), 2, src);
  };
  ASSERT_TRUE(PutDeviceFile("/scrap/scrapimg1.html", page("red.png")));
  ASSERT_TRUE(PutDeviceFile("/corefiles/own.html", page("red.png")));
  ASSERT_TRUE(PutDeviceFile("/corefiles/toscrap.html", page("file:///scrap/red.png")));
  ASSERT_TRUE(PutDeviceFile("/scrap/climb.html", page("../corefiles/red.png")));
  ASSERT_TRUE(PutDeviceFile("/scrap/background.html",
                            "<html><body style='margin:0'><div style='width:40px;height:30px;"
                            "background:url(red.png)'></div></body></html>"));
  struct Case {
    std::string url;
    long shown;  // red pixels
  };
  const std::vector<Case> cases = {
      {"file:///scrap/scrapimg1.html", 40 * 30},
      {"file:///scrap/background.html", 40 * 30},
      {"file:///corefiles/toscrap.html", 40 * 30},
      {"file:///corefiles/own.html", 0},
      {"file:///scrap/climb.html", 0},
      {server_.Url("/scrapref"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    rec_->Load(c.url);
    ASSERT_TRUE(rec_->Wait());
    ASSERT_TRUE(Settled());
    const std::vector<uint32_t> px = Repainted();
    EXPECT_EQ(std::count(px.begin(), px.end(), canvas_test::As565(0xFF0000)), c.shown);
  }
}

TEST_F(CoreResources, FloatsATableAListAndAnAnimationsFirstFrame) {
  LoadPath("/combined");
  ASSERT_TRUE(Settled());
  std::vector<uint32_t> px = Repainted();
  auto count = [&](uint32_t rgb) { return std::count(px.begin(), px.end(), canvas_test::As565(rgb)); };
  // The animation shows its first frame (magenta), filling its box, and
  // stays there.
  EXPECT_EQ(count(0xFF00FF), 40 * 30);
  E().host().PumpFor(300);
  px = Repainted();
  EXPECT_EQ(count(0xFF00FF), 40 * 30);
  EXPECT_EQ(count(0x00FFFF), 0);
  // Both floats with their sizes (the left one inside its border).
  EXPECT_EQ(count(0x336699), 120 * 60);
  EXPECT_EQ(count(0xCC3333), 80 * 40);
  const std::string picture = std::string(CORVANE_SOURCE_DIR "/tests/data/core/combined_480x400.png");
  EXPECT_EQ(corvane::testhost::ComparePicture(picture, px, kWidth, kHeight, 24, "CORVANE_UPDATE_CORE_PICTURES"), 0)
      << "differs from its picture " << picture;
}

// A cache that can never keep a response, as on a cache volume that is full
// or gone: its index opens no entry.
class NoStores final : public nwtest::ForwardingIndex {
 public:
  IHTTPcache* OpenEntry(const char*, uint32_t) override {
    ++asked;
    return nullptr;
  }
  int asked = 0;
};

TEST_F(CoreResources, APageAndItsPicturesShowWhenTheCacheCannotKeepThem) {
  NoStores stores;
  nwtest::InContext<nwCacheIndex> use(&nw_Context().cacheIndex, &stores);
  LoadPath("/combined");
  ASSERT_TRUE(Settled());
  EXPECT_GE(stores.asked, 2) << "the page and its pictures asked for cache entries";
  std::vector<uint32_t> px = Repainted();
  auto count = [&](uint32_t rgb) { return std::count(px.begin(), px.end(), canvas_test::As565(rgb)); };
  EXPECT_EQ(count(0xFF00FF), 40 * 30) << "the picture came over the network";
  EXPECT_EQ(count(0x336699), 120 * 60) << "the page was laid out";
  EXPECT_EQ(count(0xCC3333), 80 * 40);
}

// Form controls on /controls (their boxes at fixed places, the page at the
// window's top left): every field shows its value or state, taps toggle
// the box and move the radio group's dot, and the form sends what is shown.
struct ControlBox {
  const char* what;
  int x, y, w, h;
};

int DarkIn(const std::vector<uint32_t>& px, const ControlBox& b, int inset) {
  int n = 0;
  for (int y = b.y + inset; y < b.y + b.h - inset; ++y)
    for (int x = b.x + inset; x < b.x + b.w - inset; ++x) n += Dark(px[size_t(y) * kWidth + size_t(x)]);
  return n;
}

uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[size_t(y) * kWidth + size_t(x)]; }

// The radio button at (x, y) as its 13 pixel box shows it: the corners
// stay the page's white (the ring is round), the ring's top shows, and
// the centre is dark when it is chosen.
void ExpectRadio(const std::vector<uint32_t>& px, int x, int y, bool on, const char* what) {
  SCOPED_TRACE(what);
  for (const auto& [cx, cy] : {std::pair{0, 0}, {12, 0}, {0, 12}, {12, 12}, {2, 2}, {10, 2}, {2, 10}, {10, 10}})
    EXPECT_EQ(At(px, x + cx, y + cy), kWhite) << "corner " << cx << "," << cy;
  EXPECT_NE(At(px, x + 6, y + 1), kWhite) << "the ring's top";
  EXPECT_EQ(Dark(At(px, x + 6, y + 6)), on) << "the centre";
}

TEST_F(CoreResources, FormControlsShowTheirStateAndTapsChangeIt) {
  PointerLog log;
  corePointerTable table = {};
  table.controller = reinterpret_cast<uintptr_t>(&log);
  table.OnPointer[0] = &PointerLog::Down;
  table.OnPointer[2] = &PointerLog::Up;
  ASSERT_EQ(rec_->view->SetCallbacks(CORE_TABLE_POINTER, &table, sizeof table), FW_OK);
  LoadPath("/controls");
  ASSERT_TRUE(Settled());
  std::vector<uint32_t> px = Repainted();
  // Text inside every field that shows one (the frame itself is grey, not
  // dark).
  const ControlBox texts[] = {{"t1", 10, 20, 160, 22},   {"t2", 200, 20, 160, 22}, {"t3", 390, 20, 80, 22},
                              {"ta", 10, 60, 210, 40},   {"select", 10, 120, 150, 22},
                              {"submit", 200, 120, 38, 22}, {"button input", 260, 120, 36, 22},
                              {"button", 320, 120, 36, 22}, {"reset", 380, 120, 36, 22}};
  for (const ControlBox& b : texts) EXPECT_GE(DarkIn(px, b, 2), 20) << b.what;
  const ControlBox c1 = {"c1", 250, 60, 13, 13}, c2 = {"c2", 280, 60, 13, 13};
  EXPECT_GE(DarkIn(px, c1, 1), 6) << "the tick of the checked box";
  EXPECT_EQ(DarkIn(px, c2, 0), 0) << "the box not checked";
  ExpectRadio(px, 250, 90, true, "one");
  ExpectRadio(px, 280, 90, false, "two");
  ExpectRadio(px, 310, 90, false, "three");
  // The box's frame is the control's, not a square of the page's grey.
  EXPECT_EQ(At(px, 280, 60), kWhite);

  // A tap checks the second box; one on the second radio button moves the
  // dot there.
  E().host().Tap(286, 66);
  E().host().Tap(286, 96);
  px = Repainted();
  EXPECT_GE(DarkIn(px, c2, 1), 6) << "the tapped box is checked";
  EXPECT_GE(DarkIn(px, c1, 1), 6) << "the other box stays checked";
  ExpectRadio(px, 250, 90, false, "one after the tap");
  ExpectRadio(px, 280, 90, true, "two after the tap");
  // And again: the box goes off, the chosen radio button stays on.
  E().host().Tap(286, 66);
  E().host().Tap(286, 96);
  px = Repainted();
  EXPECT_EQ(DarkIn(px, c2, 0), 0) << "the box tapped twice";
  ExpectRadio(px, 280, 90, true, "two tapped twice");
  E().host().Tap(286, 66);

  // The form sends the states drawn.
  E().host().Tap(215, 131);
  std::vector<std::string> paths;
  E().host().PumpUntil([&] { return (paths = Paths()).size() >= 2; }, 10000);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[1], "/echo?t1=Alpha&t2=Bravo&t3=Charlie&ta=Delta&c1=on&c2=on&r=two&s=b&go=Send");
}

// ------------------------------------------------------------ typing into fields

// Keys as the window system names them.
constexpr WPARAM kVkReturn = 0x0D, kVkLeft = 0x25, kVkRight = 0x27;

// One thing done on the keyboard: a key pressed (its key event alone), or
// characters typed (a character event for each UTF-16 unit).
struct KeyStep {
  WPARAM key;
  std::u16string text;
};
KeyStep Pressed(WPARAM key) { return {key, u""}; }
KeyStep Typed(std::u16string text) { return {0, std::move(text)}; }

// The text fields of /typing (the page at the window's top left) typed
// into: a tap gives a field the focus, its caret at the end of its value;
// the values are read back from the entries the form routine is handed.
class CoreTyping : public CorePaint {
 protected:
  // Inside the boxes of t, m, the text area a and the submit button.
  static constexpr fwPoint kText = {20, 31}, kMost = {210, 31}, kArea = {20, 71}, kSend = {20, 151};

  void SetUp() override {
    CorePaint::SetUp();
    if (HasFatalFailure()) return;
    // Taps reach the core through the pointer routines.
    corePointerTable table = {};
    table.controller = reinterpret_cast<uintptr_t>(&pointer_);
    table.OnPointer[0] = &PointerLog::Down;
    table.OnPointer[2] = &PointerLog::Up;
    ASSERT_EQ(rec_->view->SetCallbacks(CORE_TABLE_POINTER, &table, sizeof table), FW_OK);
    LoadPath("/typing");
    window_->SetFocus();
  }
  void TearDown() override {
    if (other_) {
      other_->Destroy();
      other_->Release();
    }
    CorePaint::TearDown();
  }
  void Do(const KeyStep& step) {
    if (step.key) E().host().Key(step.key);
    else E().host().Type(step.text);
  }
  // The entries of a form (0 the first) as its routine is handed them; the
  // routine refuses, so nothing is sent.
  std::vector<std::string> Entries(int32_t form) {
    void* out = nullptr;
    if (fw_Failed(fw_QueryInterface(rec_->view, CORE_IID_STANDIN_RAISE, &out)) || !out) return {"<no seam>"};
    auto* raise = static_cast<ICoreStandInRaise*>(out);
    const fwResult answer = rec_->formAnswer;
    rec_->formAnswer = FW_FAIL;
    rec_->submitted.clear();
    const fwResult r = raise->SubmitForm(form, nullptr);
    rec_->formAnswer = answer;
    raise->Release();
    if (r != CORE_E_REFUSED || rec_->submitted.empty()) return {"<not submitted>"};
    return std::vector<std::string>(rec_->submitted.begin() + 1, rec_->submitted.end());
  }
  // A second window of the screen, to take the focus from the page's.
  mwWindow* Other() {
    if (other_) return other_;
    other_ = E().Create<mwWindow>(CLSID_WINDOW);
    const fwRect rect(0, kHeight, kWidth, kHeight + 40);
    if (other_ && other_->Create(0, &rect, nullptr, 0) == MW_OK) other_->Show(1, 1);
    return other_;
  }
  // The requests of the server for /echo, as "METHOD /path" or "body ...".
  std::vector<std::string> Sent() {
    std::vector<std::string> out;
    for (const std::string& line : server_.Requests()) {
      if (line.rfind("req ", 0) == 0 && line.find(" /echo") != std::string::npos)
        out.push_back(line.substr(4, line.find(" {") - 4));
      if (line.rfind("body ", 0) == 0) out.push_back(line);
    }
    return out;
  }

  PointerLog pointer_;
  mwWindow* other_ = nullptr;
};

// What typing does at the caret of t ("ab") or of m (empty, maxlength 3):
// characters of one, two and three UTF-8 bytes and one of two UTF-16 halves
// go in at the caret, Backspace takes the character before it away (a pair
// whole), the left and right keys move it by a character, never past the
// value's ends, and m takes no more than three characters (a pair one).
TEST_F(CoreTyping, KeysEditTheFocusedFieldAtItsCaret) {
  const std::u16string face = u"\U0001F600";  // typed as its two UTF-16 halves
  const std::string faceUtf8 = "\xF0\x9F\x98\x80";
  struct Case {
    const char* what;
    fwPoint field;
    std::vector<KeyStep> steps;
    std::string t, m;
  } cases[] = {
      {"ASCII at the end", kText, {Typed(u"cd")}, "abcd", ""},
      {"not ASCII", kText, {Typed(u"\u00e9\u2713")}, "ab\xC3\xA9\xE2\x9C\x93", ""},
      {"two halves", kText, {Typed(face)}, "ab" + faceUtf8, ""},
      {"a low half alone", kText, {Typed(u"\xDE00" "c")}, "abc", ""},
      {"Backspace", kText, {Typed(u"\b")}, "a", ""},
      {"Backspace on a pair", kText, {Typed(face), Typed(u"\b")}, "ab", ""},
      {"Backspace at the start", kText, {Pressed(kVkLeft), Pressed(kVkLeft), Typed(u"\b")}, "ab", ""},
      {"Left", kText, {Pressed(kVkLeft), Typed(u"X")}, "aXb", ""},
      {"Left past the start", kText, {Pressed(kVkLeft), Pressed(kVkLeft), Pressed(kVkLeft), Typed(u"X")}, "Xab", ""},
      {"Left and Right", kText, {Pressed(kVkLeft), Pressed(kVkLeft), Pressed(kVkRight), Typed(u"X")}, "aXb", ""},
      {"Right past the end", kText, {Pressed(kVkRight), Typed(u"X")}, "abX", ""},
      {"Left over a pair", kText, {Typed(face), Pressed(kVkLeft), Typed(u"X")}, "abX" + faceUtf8, ""},
      {"Backspace at the caret", kText, {Pressed(kVkLeft), Typed(u"\b")}, "b", ""},
      {"maxlength", kMost, {Typed(u"abcd")}, "ab", "abc"},
      {"maxlength counts a pair once", kMost, {Typed(u"a" + face + u"bc")}, "ab", "a" + faceUtf8 + "b"},
      {"maxlength after Backspace", kMost, {Typed(u"abc\bde")}, "ab", "abd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadPath("/typing");
    E().host().Tap(c.field.x, c.field.y);
    for (const KeyStep& step : c.steps) Do(step);
    EXPECT_EQ(Entries(0), (std::vector<std::string>{"t=" + c.t + " (text)", "m=" + c.m + " (text)"}));
  }
  EXPECT_EQ(Sent(), std::vector<std::string>()) << "typing sends nothing";
}

// Enter in a text area is a new line (its key and then its character are
// one press: one line end), and the form posts it as CR LF.
TEST_F(CoreTyping, EnterInATextAreaBeginsALineThatIsPostedAsCrLf) {
  E().host().Tap(kArea.x, kArea.y);
  E().host().Type(u"one");
  E().host().Key(kVkReturn);
  E().host().Type(u"\r");
  E().host().Type(u"two");
  EXPECT_EQ(rec_->formCalls, 0) << "Enter in a text area sends nothing";
  rec_->ended = false;
  E().host().Tap(kSend.x, kSend.y);
  ASSERT_TRUE(rec_->Wait());
  std::vector<std::string> sent;
  E().host().PumpUntil([&] { return (sent = Sent()).size() >= 2; }, 10000);
  EXPECT_EQ(sent, (std::vector<std::string>{"POST /echo", "body a=xone%0D%0Atwo&send=Send"}));
}

// Enter in a single-line field sends its form, once: the character that
// comes after the key of the same press is not a second Enter.
TEST_F(CoreTyping, EnterInATextFieldSendsItsFormOnce) {
  E().host().Tap(kText.x, kText.y);
  E().host().Type(u"c");
  rec_->ended = false;
  E().host().Key(kVkReturn);
  E().host().Type(u"\r");
  ASSERT_TRUE(rec_->Wait());
  EXPECT_EQ(rec_->formCalls, 1);
  std::vector<std::string> sent;
  E().host().PumpUntil([&] { return !(sent = Sent()).empty(); }, 10000);
  EXPECT_EQ(sent, (std::vector<std::string>{"GET /echo?t=abc&m="}));
}

// The focus going to another window ends the field's editing, as a native
// edit's: keys that come back to the page's window later are not the
// field's, and its Enter sends nothing. The page's window hidden and shown
// again (with the focus) keeps the field edited.
TEST_F(CoreTyping, TheFocusLeavingThePagesWindowEndsTheEditing) {
  static int blurred = 0;
  blurred = 0;
  coreUiRequestTable ui = {};
  ui.OnBlurElement = [](uintptr_t, uintptr_t, uintptr_t) -> fwResult {
    ++blurred;
    return 1;
  };
  ASSERT_EQ(rec_->view->SetCallbacks(CORE_TABLE_UI_REQUEST, &ui, sizeof ui), FW_OK);
  E().host().Tap(kText.x, kText.y);
  E().host().Type(u"c");
  // Hidden for a moment, the window keeps the field.
  window_->Show(0, 0);
  window_->Show(1, 1);
  window_->SetFocus();
  E().host().Type(u"d");
  EXPECT_EQ(blurred, 0);
  EXPECT_EQ(Entries(0), (std::vector<std::string>{"t=abcd (text)", "m= (text)"}));
  // The focus elsewhere: the field is blurred.
  ASSERT_NE(Other(), nullptr);
  Other()->SetFocus();
  EXPECT_EQ(blurred, 1);
  window_->SetFocus();
  const int calls = rec_->formCalls;
  E().host().Type(u"e");
  E().host().Key(kVkReturn);
  E().host().Type(u"\r");
  EXPECT_EQ(rec_->formCalls, calls) << "the Enter was not the field's";
  EXPECT_EQ(Entries(0), (std::vector<std::string>{"t=abcd (text)", "m= (text)"}));
  EXPECT_EQ(Sent(), std::vector<std::string>());
}

}  // namespace
}  // namespace coretest
