// The toolkit window over real middleware windows: the style map, the scroll
// bar a style asks for, the one-pixel content rule, stacking passed to the
// modal background, the background painted into the screen buffer (RGB565),
// the capture of a hidden window, the deferred-release list with a popup
// that ends itself in its own event, and the font holder.
#include <gtest/gtest.h>

#include "framework/ids/mwClassIds.h"
#include "graphics/fonts/gxFont.h"
#include "graphics/images/gxImage.h"
#include "graphics/service/gxGraphicsService.h"
#include "middleware/mwFactory.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwWindow.h"
#include "tests/ui/toolkit/widgets/toolkit_fixture.h"
#include "ui/toolkit/uiFont.h"

namespace tktest {
namespace {

using Lines = std::vector<std::string>;

// ------------------------------------------------------------ styles

struct StyleCase {
  // Becomes the suffix of the test's name through the generator lambda below, so it must be unique
  // in the suite and hold only letters, digits and underscores.
  const char* name;
  uint32_t style;
  uint32_t kept;    // the toolkit style stored
  uint32_t native;  // the middleware style
  bool visible;
};

void PrintTo(const StyleCase& c, std::ostream* os) { *os << c.name; }

class Styles : public ToolkitTest, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(Styles, CreateMapsTheToolkitStyle) {
  const StyleCase& c = GetParam();
  TraceWindow* w = Ui("W", fwRect(0, 0, 50, 50), nullptr, c.style);
  // Preset to a value no row expects, so a GetStyle that writes nothing cannot pass for the rows
  // whose native style is 0.
  uint32_t native = 0xffffffff;
  w->Native()->GetStyle(&native);
  EXPECT_EQ(native, c.native);
  EXPECT_EQ(w->Style(), c.kept);
  EXPECT_EQ(w->IsVisible() != 0, c.visible);
  // A window that was never shown is CREATED, not HIDDEN; HIDDEN is reached only by a later Show
  // that hides it.
  EXPECT_EQ(w->State(), c.visible ? UISTATE_SHOWN : UISTATE_CREATED);
  EXPECT_EQ(uiWindow::FromNative(w->Native()), w);
}

// Not every toolkit bit has a middleware twin: UIWS_OVERSCROLL is kept in the last row but adds
// nothing to the native style, and UIWS_OFFSCREEN alone is stored while the native style stays 0.
INSTANTIATE_TEST_SUITE_P(
    Window, Styles,
    ::testing::Values(StyleCase{"None", 0, 0, 0, false},
                      StyleCase{"Absolute", UIWS_ABSOLUTE, UIWS_ABSOLUTE, MWS_TOPLAYER, false},
                      StyleCase{"Transparent", UIWS_TRANSPARENT, UIWS_TRANSPARENT, MWS_TRANSPARENT, false},
                      StyleCase{"NoHit", UIWS_NOHIT, UIWS_NOHIT, MWS_NOHITTEST, false},
                      // Shown after creation: the middleware's 0x100000 is
                      // its root-painted bit.
                      StyleCase{"Visible", UIWS_VISIBLE, UIWS_VISIBLE, 0, true},
                      StyleCase{"OffscreenDropsTransparent", UIWS_OFFSCREEN | UIWS_TRANSPARENT, UIWS_OFFSCREEN, 0,
                                false},
                      StyleCase{"TheSum", UIWS_ABSOLUTE | UIWS_TRANSPARENT | UIWS_NOHIT | UIWS_OVERSCROLL,
                                UIWS_ABSOLUTE | UIWS_TRANSPARENT | UIWS_NOHIT | UIWS_OVERSCROLL,
                                MWS_TOPLAYER | MWS_TRANSPARENT | MWS_NOHITTEST, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolkitTest, AnOffscreenWindowGetsItsOwnBufferAndStaysOpaque) {
  TraceWindow* w = Ui("W", fwRect(0, 0, 50, 50), nullptr, UIWS_OFFSCREEN | UIWS_VISIBLE);
  EXPECT_TRUE(w->HasOwnBuffer());
  EXPECT_TRUE(w->Native()->OwnsOffscreen());
  // SetStyle must apply the same rule as creation: offscreen wins over transparent, so the
  // transparent bit is dropped from both the stored style and the native one.
  w->SetStyle(UIWS_OFFSCREEN | UIWS_TRANSPARENT | UIWS_VISIBLE);
  EXPECT_EQ(w->Style(), UIWS_OFFSCREEN | UIWS_VISIBLE);
  uint32_t native = 0;
  w->Native()->GetStyle(&native);
  EXPECT_EQ(native & MWS_TRANSPARENT, 0u);
}

TEST(ToolkitStyles, ScrollBarFlagsByPrecedence) {
  struct Row {
    uint32_t style;
    int32_t flags;
  };
  // One flag value is chosen, the bits are not combined: UIWS_SCROLLBAR beats both others and
  // auto-hide beats fixed. UIWS_SCROLLBAR with UIWS_SCROLLBAR_FIXED therefore gives 8, neither 4
  // nor 12.
  const Row rows[] = {
      {0, 0},
      {UIWS_SCROLLBAR, 8},
      {UIWS_SCROLLBAR_AUTOHIDE, 2},
      {UIWS_SCROLLBAR_FIXED, 4},
      {UIWS_SCROLLBAR | UIWS_SCROLLBAR_AUTOHIDE, 8},
      {UIWS_SCROLLBAR_AUTOHIDE | UIWS_SCROLLBAR_FIXED, 2},
      {UIWS_SCROLLBAR | UIWS_SCROLLBAR_FIXED, 8},
  };
  for (const Row& r : rows) EXPECT_EQ(ui_ScrollBarFlags(r.style), r.flags) << std::hex << r.style;
}

// A scroll bar side made of plain toolkit windows, recording its calls.
struct BarLog {
  // Gets one entry for each Create call, so its length also tells how many bars were asked for.
  std::vector<int32_t> flags;
  std::vector<std::pair<int32_t, int32_t>> ranges;
  // Read with operator[], so a bar that was never positioned reports 0.
  std::map<uiWindow*, int32_t> positions;
};
BarLog g_bars;

// Bars that record what a window asks of them.
class TestBars final : public uiScrollBarControl {
 public:
  // The bar gets style 0 and so starts hidden; the IsVisible checks below therefore see what the
  // owning window decided. On failure the half-made bar is deleted here and the owner receives
  // null.
  uiWindow* Create(uiWindow* owner, const fwRect* rect, int32_t flags) override {
    g_bars.flags.push_back(flags);
    auto* bar = new TraceWindow("Bar");
    if (!bar->Create(owner, rect, 0)) {
      delete bar;
      return nullptr;
    }
    return bar;
  }
  void SetRange(uiWindow*, int32_t start, int32_t end) override { g_bars.ranges.emplace_back(start, end); }
  int32_t GetPosition(uiWindow* bar) override { return g_bars.positions[bar]; }
  void SetPosition(uiWindow* bar, int32_t p) override { g_bars.positions[bar] = p; }
};

TEST_F(ToolkitTest, TheScrollBarAStyleAsksFor) {
  // Without the scroll bar control no bar is made; the window works on.
  TraceWindow* plain = Ui("P", fwRect(0, 0, 100, 100), nullptr, UIWS_SCROLLBAR | UIWS_VISIBLE);
  EXPECT_EQ(plain->ScrollBar(), nullptr);
  EXPECT_EQ(plain->CreateScrollBar(), 0);
  plain->SetContentSize(100, 500);
  EXPECT_TRUE(plain->ContentExceedsView());

  g_bars = {};
  // Static, because the toolkit keeps using the registered pointer while the windows made below,
  // which outlive this body, still have their bars.
  static TestBars bars;
  ui_SetScrollBarControl(&bars);
  // Created without UIWS_VISIBLE and without any content size, yet its bar must be visible:
  // auto-hide shows the bar regardless of content, and IsVisible on the bar does not depend on its
  // owner being shown.
  TraceWindow* both = Ui("B", fwRect(0, 0, 100, 100), nullptr, UIWS_SCROLLBAR | UIWS_SCROLLBAR_AUTOHIDE);
  ASSERT_NE(both->ScrollBar(), nullptr);
  EXPECT_EQ(g_bars.flags, (std::vector<int32_t>{8})) << "0x2 wins over 0x8";
  EXPECT_TRUE(both->ScrollBar()->IsVisible()) << "an auto-hiding style shows it at once";
  TraceWindow* w = Ui("W", fwRect(0, 0, 100, 100), nullptr, UIWS_SCROLLBAR | UIWS_VISIBLE);
  ASSERT_NE(w->ScrollBar(), nullptr);
  EXPECT_EQ(g_bars.flags, (std::vector<int32_t>{8, 8}));
  // 0 is also the answer when no control is registered, so the return value alone does not tell
  // the two cases apart.
  EXPECT_EQ(w->CreateScrollBar(), 0) << "only one bar";
  EXPECT_FALSE(w->ScrollBar()->IsVisible()) << "shown only while the content is taller";
  w->SetContentSize(100, 350);
  EXPECT_TRUE(w->ScrollBar()->IsVisible());
  ASSERT_FALSE(g_bars.ranges.empty());
  // The range ends at the largest scroll offset, not at the content height: 350 of content less
  // 100 of view leaves 250.
  EXPECT_EQ(g_bars.ranges.back(), std::make_pair(0, 250));
  w->ScrollTo(0, 120);
  EXPECT_EQ(g_bars.positions[w->ScrollBar()], 120);
  // Content of 90 fits the view of 100 again. The bar is only hidden, not removed, since
  // ScrollBar() still returns it.
  w->SetContentSize(100, 90);
  EXPECT_FALSE(w->ScrollBar()->IsVisible());
  // A new scroll-bar bit makes a new bar; none deletes it.
  w->SetStyle(UIWS_SCROLLBAR | UIWS_SCROLLBAR_FIXED | UIWS_VISIBLE);
  // The flags stay 8 because UIWS_SCROLLBAR outranks the added fixed bit, so only the third entry
  // shows that a new bar was made.
  EXPECT_EQ(g_bars.flags, (std::vector<int32_t>{8, 8, 8}));
  w->SetStyle(UIWS_VISIBLE);
  EXPECT_EQ(w->ScrollBar(), nullptr);
  TraceWindow* fixed = Ui("F", fwRect(0, 0, 100, 100), nullptr, UIWS_SCROLLBAR_FIXED | UIWS_VISIBLE);
  ASSERT_NE(fixed->ScrollBar(), nullptr);
  EXPECT_EQ(g_bars.flags.back(), 4);
  EXPECT_TRUE(fixed->ScrollBar()->IsVisible()) << "a fixed bar is always shown";
}

// ------------------------------------------------------------ geometry

struct ContentCase {
  fwSize content;
  bool exceeds;
};

// An axis exceeds the view only when content > view + 1. With a width of 100, 101 still fits and
// 102 does not. The axes are judged apart: 101 x 81 is one pixel over on both and still fits.
TEST_F(ToolkitTest, ContentExceedsTheViewOnlyBeyondOnePixel) {
  TraceWindow* w = Ui("W", fwRect(10, 10, 110, 90));  // 100 x 80
  const ContentCase rows[] = {
      {{100, 80}, false}, {{101, 80}, false}, {{102, 80}, true}, {{100, 81}, false},
      {{100, 82}, true},  {{101, 81}, false}, {{0, 0}, false},
  };
  for (const ContentCase& r : rows) {
    w->SetContentSize(r.content.width, r.content.height);
    EXPECT_EQ(w->ContentExceedsView(), r.exceeds) << r.content.width << "x" << r.content.height;
    // Preset to -1 so that the 0 x 0 row fails if GetContentSize leaves the values alone.
    int32_t cw = -1, ch = -1;
    w->GetContentSize(&cw, &ch);
    EXPECT_EQ(fwSize(cw, ch), r.content);
  }
  // SetRect judges the content against the new size.
  w->SetContentSize(200, 150);
  // The content stays 200 x 150 while the window changes. At 199 x 149 both axes are one over,
  // which is allowed; at 198 x 150 the width is two over, and at 200 x 148 the height is.
  const struct {
    fwRect rect;
    bool exceeds;
  } moves[] = {{fwRect(0, 0, 199, 149), false}, {fwRect(0, 0, 198, 150), true}, {fwRect(5, 5, 205, 154), false},
               {fwRect(0, 0, 200, 148), true}};
  for (const auto& m : moves) {
    w->SetRect(&m.rect, 0);
    EXPECT_EQ(w->ContentExceedsView(), m.exceeds) << m.rect.Width() << "x" << m.rect.Height();
    fwRect got;
    w->Native()->GetRect(1, &got);
    EXPECT_EQ(got, m.rect);
  }
}

TEST_F(ToolkitTest, OverscrollHidesTheOffsetFromTheContentSize) {
  TraceWindow* w = Ui("W", fwRect(0, 0, 100, 100), nullptr, UIWS_OVERSCROLL | UIWS_VISIBLE);
  w->SetContentSize(100, 300);
  int32_t cw = 0, ch = 0;
  w->Native()->GetContentSize(&cw, &ch);
  EXPECT_EQ(ch, 300);
  w->GetContentSize(&cw, &ch);
  EXPECT_EQ(ch, 300);
  w->GetContentSize(nullptr, &ch);  // nothing for a missing pointer
}

TEST_F(ToolkitTest, ScreenAndClientPositionsAndChildren) {
  TraceWindow* p = Ui("P", fwRect(40, 60, 240, 260));
  TraceWindow* c = Ui("C", fwRect(10, 20, 60, 70), p);
  TraceWindow* d = Ui("D", fwRect(0, 0, 5, 5), p);
  fwRect r(0, 0, 10, 10);
  c->ClientToScreen(&r);
  // The parent's origin and the child's add up: 40 + 10 and 60 + 20 put the child's corner at (50,
  // 80) on the screen.
  EXPECT_EQ(r, fwRect(50, 80, 60, 90));
  c->ScreenToClient(&r);
  EXPECT_EQ(r, fwRect(0, 0, 10, 10));
  fwPoint pt(1, 2);
  c->ClientToScreenPoint(&pt);
  EXPECT_EQ(pt, fwPoint(51, 82));
  // Children are linked in creation order, so the first one made is the first child.
  EXPECT_EQ(p->GetFirstChild(), c);
  EXPECT_EQ(c->GetNextSibling(), d);
  EXPECT_EQ(d->GetNextSibling(), nullptr);
  // A native child that is not a toolkit window maps to nothing.
  auto* plain = E().Create<mwWindow>(CLSID_WINDOW);
  ASSERT_NE(plain, nullptr);
  fwRect pr(0, 0, 5, 5);
  ASSERT_EQ(plain->Create(0, &pr, d->Native(), 0), MW_OK);
  EXPECT_EQ(d->GetFirstChild(), nullptr);
  // Made directly and not through Ui, so the test has to destroy it and drop its reference itself,
  // while its parent still exists.
  plain->Destroy();
  plain->Release();
}

TEST_F(ToolkitTest, ATransparentWindowRedrawsThroughItsParent) {
  TraceWindow* p = Ui("P", fwRect(40, 60, 240, 260));
  TraceWindow* glass = Ui("G", fwRect(10, 20, 60, 70), p, UIWS_TRANSPARENT | UIWS_VISIBLE);
  TraceWindow* solid = Ui("S", fwRect(100, 100, 150, 150), p);
  // Paints what creation left pending; otherwise that area would be mixed into the InvalidArea
  // compared below.
  Cycle();
  p->recordPaint = glass->recordPaint = solid->recordPaint = true;
  Trace().clear();
  glass->Redraw();
  // The glass window's 50 x 50 starts at (40 + 10, 60 + 20), giving (50, 80, 100, 130). The solid
  // window covers (140, 160) to (190, 210) on the screen, which is why it must not paint.
  EXPECT_EQ(p->Native()->InvalidArea(), fwRect(50, 80, 100, 130)) << "the parent takes the window's screen area";
  Cycle();
  Lines seen = Seen();
  EXPECT_NE(std::find(seen.begin(), seen.end(), "P.OnPaint"), seen.end());
  EXPECT_EQ(std::find(seen.begin(), seen.end(), "S.OnPaint"), seen.end()) << "outside the area";
  // An opaque window paints its own pending area at once.
  Trace().clear();
  fwRect part(0, 0, 10, 10);
  solid->InvalidateRect(&part);
  solid->Redraw();
  Cycle();
  seen = Seen();
  EXPECT_NE(std::find(seen.begin(), seen.end(), "S.OnPaint"), seen.end());
  EXPECT_EQ(std::find(seen.begin(), seen.end(), "G.OnPaint"), seen.end());
}

// The area marked in a scrolled parent is the one the window covers on the
// screen, whatever part of the parent's content is shown.
TEST_F(ToolkitTest, ATransparentWindowMarksItsOwnAreaOfAScrolledParent) {
  struct Case {
    int32_t scrollX, scrollY;
  };
  // Each axis is scrolled alone and then both together, so that a swapped or forgotten offset
  // shows up in at least one round. Every round builds its own pair of windows.
  for (const Case c : {Case{0, 0}, Case{0, 100}, Case{30, 0}, Case{30, 100}}) {
    SCOPED_TRACE(std::to_string(c.scrollX) + "," + std::to_string(c.scrollY));
    TraceWindow* p = Ui("P", fwRect(40, 60, 240, 260));
    // 400 x 800 of content in a 200 x 200 view leaves room to scroll by 200 and 600, so the
    // offsets of 30 and 100 are not clamped.
    p->SetContentSize(400, 800);
    TraceWindow* glass = Ui("G", fwRect(50, 150, 100, 200), p, UIWS_TRANSPARENT | UIWS_VISIBLE);
    p->ScrollTo(c.scrollX, c.scrollY);
    Cycle();
    fwRect onScreen;
    glass->Native()->GetRect(2, &onScreen);
    // Unscrolled, the corner is (40 + 50, 60 + 150) = (90, 210). Scrolled by (30, 100) it is (60,
    // 110), since scrolling moves the child against the offset.
    ASSERT_EQ(onScreen, fwRect(90 - c.scrollX, 210 - c.scrollY, 140 - c.scrollX, 260 - c.scrollY));
    // Scrolling may mark the parent too. The area has to be empty here, or the next comparison
    // would not measure Redraw alone.
    ASSERT_TRUE(p->Native()->InvalidArea().IsRectEmpty());
    glass->Redraw();
    EXPECT_EQ(p->Native()->InvalidArea(), onScreen);
    Cycle();
  }
}

TEST_F(ToolkitTest, ShowSetsStateFocusAndReleasesTheCapture) {
  TraceWindow* w = Ui("W", fwRect(0, 0, 100, 100), nullptr, 0);
  // The second argument asks for the focus, and the third, used further down, asks for the mouse
  // capture to be released.
  w->Show(1, 1, 0);
  EXPECT_EQ(w->State(), UISTATE_SHOWN);
  EXPECT_EQ(shell_->FocusWindow(), w->Native());
  ASSERT_EQ(w->Native()->SetCapture(), MW_OK);
  EXPECT_EQ(shell_->CaptureWindow(), w->Native());
  w->Show(0, 0, 0);
  EXPECT_EQ(shell_->CaptureWindow(), w->Native()) << "kept unless asked";
  // Shown again first, so that the call which releases the capture really hides a visible window.
  w->Show(1, 0, 0);
  w->Show(0, 0, 1);
  EXPECT_EQ(w->State(), UISTATE_HIDDEN);
  EXPECT_EQ(shell_->CaptureWindow(), nullptr);
  EXPECT_FALSE(w->IsVisible());
}

TEST_F(ToolkitTest, ALayoutChangeReachesEveryChildWindow) {
  TraceWindow* p = Ui("P", fwRect(0, 0, 100, 100));
  TraceWindow* a = Ui("A", fwRect(0, 0, 10, 10), p);
  Ui("B", fwRect(0, 0, 10, 10), p);
  Ui("A1", fwRect(0, 0, 5, 5), a);
  Trace().clear();
  p->OnLayoutChanged(1);
  // The order is depth first: a window comes before its children, and a whole branch before the
  // next sibling. A1 was created after B but is still reached before it.
  EXPECT_EQ(Seen(), (Lines{"P.OnLayoutChanged(1)", "A.OnLayoutChanged(1)", "A1.OnLayoutChanged(1)",
                           "B.OnLayoutChanged(1)"}));
}

TEST_F(ToolkitTest, StackingOfATopLevelFrameIsAppliedToTheModalBackground) {
  // Static so that the registry's lambda can read it without a capture. It is set back to null at
  // the end, so the lambda cannot hand out this test's window later.
  static uiWindow* background = nullptr;
  TraceWindow* bg = Ui("Bg", fwRect(0, 0, 480, 800));
  background = bg;
  registry_.background = []() { return background; };
  ui_SetWindowRegistry(&registry_);
  TraceWindow* frame = Ui("F", fwRect(0, 0, 100, 100), nullptr, UIWS_TOPLEVEL | UIWS_VISIBLE);
  TraceWindow* other = Ui("O", fwRect(0, 0, 100, 100));
  EXPECT_EQ(frame->SetProperty(MW_PROP_ORDER, 0x7fffffff), 1);
  EXPECT_EQ(frame->Native()->Order(), 0x7fffffff);
  EXPECT_EQ(bg->Native()->Order(), 0x7fffffff);
  EXPECT_EQ(other->SetProperty(MW_PROP_ORDER, 5), 1);
  EXPECT_EQ(bg->Native()->Order(), 0x7fffffff) << "only top-level frames move it";
  // Never created, so it has no native window. Each call must fail by its return value instead of
  // reaching for one: 0 from the calls that report a count or flag, FW_FAIL from those that return
  // a result.
  uiWindow none;
  EXPECT_EQ(none.SetProperty(MW_PROP_ORDER, 1), 0) << "no native window";
  EXPECT_EQ(none.Show(1, 0, 0), 0u);
  EXPECT_EQ(none.Redraw(), 0u);
  EXPECT_EQ(none.InvalidateRect(nullptr), FW_FAIL);
  EXPECT_EQ(uiWindow::PostEvent(&none, UIEV_TAP, nullptr, 0), FW_FAIL);
  background = nullptr;
}

// ------------------------------------------------------------ painting

// The RGB565 screen's pixel as the host widens it.
uint32_t Rgb565(mwColor c) {
  // mwColor holds red in its lowest byte, while the result is 0xRRGGBB. Each channel is cut to 5,
  // 6 or 5 bits and widened by copying its top bits into the low ones, so full intensity stays
  // 255. For 0x00a08030, red 0x30 becomes 6 and then 0x31, green 0x80 becomes 0x82 and blue 0xa0
  // becomes 0xa5: 0x3182a5.
  uint32_t r = (c & 0xff) >> 3, g = ((c >> 8) & 0xff) >> 2, b = ((c >> 16) & 0xff) >> 3;
  return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}

TEST_F(ToolkitTest, OnPaintFillsTheBackgroundIntoTheScreenBuffer) {
  const mwColor kTeal = 0x00a08030;  // red 0x30, green 0x80, blue 0xa0
  const mwColor kGrey = 0x00dfdfdf;
  TraceWindow* w = Ui("W", fwRect(20, 30, 220, 130));
  w->SetBackgroundColor(kTeal);
  TraceWindow* c = Ui("C", fwRect(50, 20, 100, 60), w);
  c->SetBackgroundColor(kGrey);
  TraceWindow* glass = Ui("G", fwRect(150, 20, 190, 60), w, UIWS_TRANSPARENT | UIWS_VISIBLE);
  // Red, so that any fill by the transparent window would show against the teal behind it.
  glass->SetBackgroundColor(0x000000ff);
  w->recordPaint = glass->recordPaint = true;
  Trace().clear();
  Repaint(shell_->RootWindow());
  auto px = [this](int x, int y) { return E().host().Pixel(x, y) & 0xffffffu; };
  EXPECT_EQ(px(25, 35), Rgb565(kTeal));
  // The last pixel inside: the right and bottom edges, 220 and 130, are exclusive.
  EXPECT_EQ(px(219, 129), Rgb565(kTeal));
  EXPECT_EQ(px(75, 55), Rgb565(kGrey)) << "the child's own background";
  EXPECT_EQ(px(175, 55), Rgb565(kTeal)) << "a transparent window paints nothing";
  EXPECT_NE(px(221, 131), Rgb565(kTeal));
  // The transparent window does get its OnPaint call; the teal pixel above shows that this call
  // fills nothing.
  EXPECT_NE(std::find(Trace().begin(), Trace().end(), "G.OnPaint"), Trace().end());

  // PaintBackground follows the scroll position: a canvas's window
  // positions are content positions.
  w->SetContentSize(200, 400);
  // The window now shows content rows 50 to 149. Screen pixel (219, 129) is client (199, 99) and
  // content (199, 149), so a fill that ignored the offset and covered rows 0 to 99 would leave it
  // in the old colour.
  w->ScrollTo(0, 50);
  const mwColor kRed = 0x000000ff;
  w->SetBackgroundColor(kRed);
  Repaint(shell_->RootWindow());
  EXPECT_EQ(px(25, 35), Rgb565(kRed));
  EXPECT_EQ(px(219, 129), Rgb565(kRed));
}

// The colour of an image's pixel, 0x00RRGGBB, read through a canvas bound
// to it.
uint32_t ImagePixel(engine::Engine& e, IBase* image, int x, int y) {
  auto* canvas = e.Create<ICanvas>(CLSID_CANVAS);
  if (!canvas) return 0xdeadbeef;
  void* surface = nullptr;
  // The surface comes with a reference of its own, dropped once EndPaint has finished with it; the
  // caller's reference to the image is untouched.
  fw_QueryInterface(image, IID_IMAGE_BASE, &surface);
  uint32_t argb = 0xdeadbeef;
  if (surface) {
    canvas->BeginPaintSurface(static_cast<IBase*>(surface));
    canvas->GetPixelColor(x, y, &argb);
    canvas->EndPaint();
    static_cast<IBase*>(surface)->Release();
  }
  canvas->Release();
  return argb & 0xffffffu;
}

TEST_F(ToolkitTest, CaptureImageOfAHiddenWindowReturnsItsPixelsAndLeavesItHidden) {
  const mwColor kOrange = 0x000080f8;  // red 0xf8, green 0x80
  TraceWindow* w = Ui("W", fwRect(30, 40, 130, 100), nullptr, 0);
  w->SetBackgroundColor(kOrange);
  TraceWindow* c = Ui("C", fwRect(10, 10, 30, 30), w);
  c->SetBackgroundColor(0x00ff0000);  // blue
  ASSERT_FALSE(w->IsVisible());
  // Moves the state from CREATED to HIDDEN, so the check after the capture shows that the state
  // was restored and not merely never changed.
  w->Show(0, 0, 1);
  ASSERT_EQ(w->State(), UISTATE_HIDDEN);
  uint32_t before = E().host().Pixel(60, 60);
  // Must start as null, because CaptureImage releases an image it finds here, as the second
  // capture below relies on.
  IBase* image = nullptr;
  ASSERT_EQ(w->CaptureImage(&image), 1);
  ASSERT_NE(image, nullptr);
  EXPECT_FALSE(w->IsVisible());
  EXPECT_EQ(w->State(), UISTATE_HIDDEN);
  fwSize size;
  static_cast<IImage*>(image)->GetSize(&size);
  EXPECT_EQ(size, fwSize(100, 60));
  EXPECT_EQ(ImagePixel(E(), image, 2, 2), Rgb565(kOrange));
  // Image positions count from the window's own corner, so (99, 59) is the last pixel of 100 x 60,
  // and (15, 15) falls in the child at (10, 10) to (30, 30).
  EXPECT_EQ(ImagePixel(E(), image, 99, 59), Rgb565(kOrange));
  EXPECT_EQ(ImagePixel(E(), image, 15, 15), Rgb565(0x00ff0000));
  // Runs a paint cycle before the screen is compared, so that anything the capture had left
  // pending would show.
  Cycle();
  EXPECT_EQ(E().host().Pixel(60, 60), before) << "nothing of it reached the screen";
  // A second capture releases the image the caller held.
  IBase* first = image;
  // The extra reference keeps the first image alive through the second capture. Without it the new
  // image could be given the same address and the comparison of pointers would mean nothing.
  first->AddRef();
  ASSERT_EQ(w->CaptureImage(&image), 1);
  EXPECT_NE(image, first);
  first->Release();
  image->Release();
}

// ------------------------------------------------------------ deferred release

class Counted : public fwRefObject {
 public:
  explicit Counted(bool* freed) : freed_(freed) {}
  ~Counted() override { *freed_ = true; }

 private:
  bool* freed_;
};

// A popup that closes itself in its own answer and hands itself and the
// image it showed to the deferred-release list.
class SelfClosingPopup : public TraceWindow {
 public:
  using TraceWindow::TraceWindow;
  fwResult OnEvent(const uiEvent& event) override {
    // The base class runs first, so the event is traced before the window is destroyed.
    fwResult r = TraceWindow::OnEvent(event);
    if (event.Id() != UIEV_CLICKED || event.Window() != this) return r;
    Destroy();
    EXPECT_TRUE(uiDeferredRelease::Add(this));
    EXPECT_TRUE(uiDeferredRelease::Add(image));
    EXPECT_TRUE(uiDeferredRelease::Add(this)) << "listed once";
    // A nested dispatch ends before this one: nothing is freed by it.
    fwEvent tap = {UIEV_TAP, 0, 0, 0};
    if (neighbour) uiWindow::DispatchEvent(neighbour, &tap);
    // Members are still read after Destroy and Add: the object's memory has to stay valid until
    // the outermost dispatch ends.
    EXPECT_FALSE(*imageFreed) << "kept while the event runs";
    EXPECT_FALSE(*destroyedFlag);
    EXPECT_EQ(State(), UISTATE_DESTROYED);
    // Lets the dispatcher carry on with a window that is already destroyed, which works only
    // because the release is deferred.
    return UI_NOT_HANDLED;
  }
  Counted* image = nullptr;
  bool* imageFreed = nullptr;
  uiWindow* neighbour = nullptr;
};

TEST_F(ToolkitTest, APopupThatClosesItselfInItsOwnEventIsFreedAfterTheEvent) {
  bool popupFreed = false, imageFreed = false;
  // Not made through Ui: the deferred-release list frees the popup, so the fixture must not own it
  // as well.
  auto* popup = new SelfClosingPopup("Pop");
  fwRect r(0, 0, 100, 50);
  ASSERT_EQ(popup->Create(nullptr, &r, UIWS_VISIBLE), 1);
  popup->destroyedFlag = &popupFreed;
  popup->image = new Counted(&imageFreed);
  // This is the reference the list gives up later; nothing else here releases the image.
  popup->image->AddRef();
  popup->imageFreed = &imageFreed;
  TraceWindow* listener = Ui("L", fwRect(0, 0, 1, 1));
  popup->AddListener(listener);
  popup->neighbour = listener;
  Trace().clear();
  ASSERT_TRUE(fw_Succeeded(uiWindow::PostEvent(popup, UIEV_CLICKED, popup, 0)));
  // Queued before the click is handled, so it comes up when its target has already been freed and
  // must be dropped.
  ASSERT_TRUE(fw_Succeeded(uiWindow::PostEvent(popup, UIEV_TAP, popup, 0)));
  Pump();
  EXPECT_TRUE(popupFreed);
  EXPECT_TRUE(imageFreed);
  EXPECT_EQ(uiDeferredRelease::Count(), 0u);
  EXPECT_EQ(uiDeferredRelease::Depth(), 0u);
  EXPECT_EQ(Seen(), (Lines{"L.OnEvent:200015@Pop", "Pop.OnEvent:200015@Pop", "L.OnEvent:200004@L", "L.OnTap(0,0)"}))
      << "the tap queued for it went nowhere";
}

TEST_F(ToolkitTest, AWindowDeletedWhileListedLeavesTheDeferredList) {
  auto* w = new TraceWindow("W");
  fwRect r(0, 0, 10, 10);
  ASSERT_EQ(w->Create(nullptr, &r, 0), 1);
  // Added outside any dispatch, so it waits on the list until something drains it.
  ASSERT_TRUE(uiDeferredRelease::Add(w));
  EXPECT_EQ(uiDeferredRelease::Count(), 1u);
  delete w;
  EXPECT_EQ(uiDeferredRelease::Count(), 0u);
  // Would release a window that no longer exists if the destructor had left its entry behind.
  uiDeferredRelease::Drain();
}

// ------------------------------------------------------------ font holder

// A font object of the test's: records the description it is given and can
// report failure.
class FakeFont : public IFont {
 public:
  // Static because the fonts are made inside the provider and the tests never hold one; this
  // counts the objects alive, the vectors record across all of them.
  static inline int live = 0;
  static inline std::vector<gxFontDesc> descs;
  static inline std::vector<int> keeps;
  static inline bool fail = false;
  FakeFont() { ++live; }
  ~FakeFont() override { --live; }
  fwResult QueryInterface(fwClassId id, void** out) override {
    *out = id == CLSID_FONT ? this : nullptr;
    return *out ? FW_OK : FW_FAIL;
  }
  fwResult Create(gxFontDesc* desc, int keep) override {
    // Recorded before failure is decided, so refused descriptions are listed too.
    descs.push_back(*desc);
    keeps.push_back(keep);
    size_ = int16_t(desc->size);
    return fail ? GX_E_FONT_NOT_CREATED : FW_OK;
  }
  fwResult GetDescriptor(gxFontDesc*) override { return FW_FAIL; }
  fwResult GetAscent(uint16_t*) override { return FW_FAIL; }
  fwResult GetDescent(uint16_t*) override { return FW_FAIL; }
  fwResult GetSize(int16_t* out) override {
    // Looked up at each call, so setting fail also breaks a font that was created successfully.
    if (fail) return GX_E_FONT_NOT_CREATED;
    *out = size_;
    return FW_OK;
  }
  fwResult GetSizeUnsigned(int16_t* out) override { return GetSize(out); }
  fwResult GetSteppedSize(int32_t, int32_t*) override { return FW_FAIL; }
  fwResult SetColors(const uint32_t*) override { return FW_FAIL; }
  fwResult GetColors(uint32_t*) override { return FW_FAIL; }
  fwResult Reserved15() override { return FW_FAIL; }
  fwResult Matches(const gxFontDesc*) override { return FW_FAIL; }
  fwResult SetAttribute(int32_t, float) override { return FW_FAIL; }
  fwResult Reserved18(int16_t*) override { return FW_FAIL; }
  fwResult SetStyleFlag2(int) override { return FW_FAIL; }

 private:
  int16_t size_ = 0;
};

class FontHolder : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    // The statics outlive a test and are reset here. live is left alone, since TearDown demands
    // that it return to 0 by itself.
    FakeFont::descs.clear();
    FakeFont::keeps.clear();
    FakeFont::fail = false;
    mw_SetGraphicsProvider(&fakeFonts_);
  }
  void TearDown() override {
    gx_InstallGraphics();  // the graphics layer's own provider again
    ToolkitTest::TearDown();
    // Checked only after the base teardown, because windows the fixture still holds own fonts as
    // well.
    EXPECT_EQ(FakeFont::live, 0);
  }

  // Fonts only, the fake's.
  class FakeFontProvider final : public mwGraphicsProvider {
   public:
    // Without a reference: the component's creation adds the caller's.
    IBase* CreateFont() override { return new FakeFont(); }
  };
  FakeFontProvider fakeFonts_;
};

TEST_F(FontHolder, StylesOneToNineArePassedAndTheRestBecomeZero) {
  const struct {
    int32_t style;
    int32_t passed;
  } rows[] = {{0, 0}, {1, 1}, {5, 5}, {9, 9}, {10, 0}, {-1, 0}, {100, 0}};
  for (const auto& r : rows) {
    uiFont font;
    // Leaves only the description of this row's Set, so that index 0 below is the right one.
    FakeFont::descs.clear();
    EXPECT_EQ(font.Set(22, r.style), FW_OK);
    ASSERT_EQ(FakeFont::descs.size(), 1u);
    const gxFontDesc& d = FakeFont::descs[0];
    EXPECT_EQ(d.weight, r.passed) << r.style;
    EXPECT_EQ(d.size, 22);
    EXPECT_EQ(d.selector, 0u);
    EXPECT_EQ(d.faceName, nullptr);
    EXPECT_EQ(d.italic + d.strikeThrough + d.style18 + d.smallCaps + d.underline + d.style21, 0);
    EXPECT_EQ(FakeFont::keeps[0], 1);
    // The holder remembers the style as given even when the font gets 0: for 10 the weight passed
    // is 0 but Style() returns 10.
    EXPECT_EQ(font.Style(), r.style) << "kept unchanged";
    EXPECT_EQ(font.GetHeight(), 22);
  }
}

TEST_F(FontHolder, SetTwiceHoldsOneFontAndFailureGivesMinusOne) {
  {
    uiFont font;
    EXPECT_EQ(font.GetHeight(), -1) << "no font object";
    font.Set(12, 0);
    font.Set(14, 2);
    // The second Set must release the font of the first, or two would be alive.
    EXPECT_EQ(FakeFont::live, 1);
    EXPECT_EQ(font.GetHeight(), 14);
    FakeFont::fail = true;
    EXPECT_EQ(font.GetHeight(), -1);
    EXPECT_EQ(font.Set(18, 0), GX_E_FONT_NOT_CREATED);
    EXPECT_EQ(font.GetHeight(), -1);
    font.Release();
    EXPECT_EQ(FakeFont::live, 0);
    EXPECT_EQ(font.Object(), nullptr);
    font.Set(18, 0);
  }
  EXPECT_EQ(FakeFont::live, 0) << "the holder's end releases its font";
  // Without a font maker the holder holds nothing.
  mw_SetGraphicsProvider(nullptr);
  uiFont font;
  // A missing font maker gives FW_FAIL, while a font that refuses its description passes its own
  // error code through.
  EXPECT_EQ(font.Set(16, 0), FW_FAIL);
  EXPECT_EQ(font.GetHeight(), -1);
}

TEST_F(FontHolder, AWindowOwnsAFontOfHeightSixteenAndSetFontReplacesIt) {
  FakeFont::fail = false;
  TraceWindow* w = Ui("W", fwRect(0, 0, 10, 10));
  ASSERT_NE(w->Font(), nullptr);
  EXPECT_EQ(w->Font()->GetHeight(), 16);
  // Compared as a difference, so the test does not depend on how many other fonts are alive.
  int live = FakeFont::live;
  EXPECT_EQ(w->SetFont(30, 6), FW_OK);
  EXPECT_EQ(FakeFont::live, live);
  EXPECT_EQ(w->Font()->GetHeight(), 30);
  EXPECT_EQ(FakeFont::descs.back().weight, 6);
  // Destroy alone must release the font, without waiting for the window object to be deleted.
  w->Destroy();
  EXPECT_EQ(w->Font(), nullptr);
  EXPECT_EQ(FakeFont::live, live - 1);
}

}  // namespace
}  // namespace tktest

namespace tktest {
namespace {

// Owners may delete a parent before its children: the children no longer
// post to it (the sanitizer build sees any touch of freed memory).
TEST_F(ToolkitTest, DeletingAParentBeforeItsDescendantsTouchesNothingFreed) {
  TraceWindow* p = Ui("P", fwRect(0, 0, 100, 100));
  TraceWindow* a = Ui("A", fwRect(0, 0, 50, 50), p);
  TraceWindow* a1 = Ui("A1", fwRect(0, 0, 5, 5), a);
  // Taken from the fixture's ownership because the test deletes them itself; otherwise they would
  // be deleted twice.
  for (uiWindow* w : {static_cast<uiWindow*>(p), static_cast<uiWindow*>(a), static_cast<uiWindow*>(a1)}) Disown(w);
  delete p;
  EXPECT_EQ(a->Parent(), nullptr);
  // Its direct parent is still alive as an object, but deleting the top window has cut the links
  // through the whole branch, not just those of its own children.
  EXPECT_EQ(a1->Parent(), nullptr);
  delete a;
  delete a1;
  // Delivers whatever the deletions left in the queue, so that a notice aimed at a freed parent
  // would be noticed.
  Pump();
}

}  // namespace
}  // namespace tktest
