// Scrap mode on the real browser view (the started library with the stand-in
// core on the headless host, a served page on 127.0.0.1): the hint for 2000
// ms on the driven clock, the drag, the scrap bar with Save and Cancel, the
// PNG file Save writes (read back with Python's zlib), the refusal of an
// unsuitable rectangle; the layout change (zoom that follows the width, the
// scroll position brought back), the find bar mode, the snapshot, the scrap
// wrapper page and the preview loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "framework/fwObject.h"
#include "framework/ids/fwEventIds.h"
#include "framework/port/fwTime.h"
#include "framework/port/fwTimer.h"
#include "graphics/images/gxImage.h"
#include "middleware/windows/mwWindow.h"
#include "middleware/windows/mwWindowSnapshot.h"
#include "framework/engine/cvEngine.h"
#include "tests/ui/app/view/browser/view_fixture.h"
#include "tests/middleware/windows/test_canvas_util.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/view/uiFindBar.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/view/uiNoticeWindow.h"
#include "ui/app/view/uiScrapBar.h"
#include "ui/app/view/uiScrapSelector.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiViewport.h"
#include "ui/app/view/uiWebView.h"
#include "ui/pages/uiFileHelper.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiLayoutManager.h"

namespace {

namespace fs = std::filesystem;
using viewtest::ViewTest;

// The main frame's answers with input byte 0.
viewtest::InputByteAnswers g_answers;

std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  return out;
}

fwSize ImageSize(IBase* image) {
  fwSize size;
  void* itf = nullptr;
  fw_QueryInterface(image, CLSID_IMAGE, &itf);
  if (auto* picture = itf ? static_cast<IImage*>(static_cast<IBase*>(itf)) : nullptr) {
    picture->GetSize(&size);
    picture->Release();
  }
  return size;
}


// Two 0xRRGGBB colours are one colour of the host's 16-bit pixels (5 bits
// red, 6 green, 5 blue).
bool Same565(uint32_t a, uint32_t b) {
  return ((a >> 19) & 0x1f) == ((b >> 19) & 0x1f) && ((a >> 10) & 0x3f) == ((b >> 10) & 0x3f) &&
         ((a >> 3) & 0x1f) == ((b >> 3) & 0x1f);
}

// The picture object behind a captured image (its pixels are read back).
gxImage* PictureOf(IBase* image) {
  void* itf = nullptr;
  fw_QueryInterface(image, CLSID_IMAGE, &itf);
  if (!itf) return nullptr;
  auto* picture = static_cast<gxImage*>(static_cast<IImage*>(static_cast<IBase*>(itf)));
  picture->Release();  // the caller's reference keeps it
  return picture;
}

class ScrapTest : public ViewTest {
 protected:
  // The long page in the active view, and no scrap folder on the device yet.
  void LoadLongPageWithoutScraps() {
    ASSERT_TRUE(Load(view_, Url("/long")));
    std::error_code ec;
    fs::remove_all(fs::path(root_.Path("")) / "scrap", ec);
  }
  void SetUp() override {
    ViewTest::SetUp();
    if (HasFatalFailure()) return;
    view_ = Active();
    ASSERT_NE(view_, nullptr);
    ui_RegisterMainFrame(&g_answers);
  }
  void TearDown() override {
    if (view_ && uiBrowser::IsLive(view_)) view_->ExitScrapMode();
    if (commands_) {
      if (Frame() && Frame()->CommandBar() == commands_.get()) Frame()->SetCommandBar(nullptr);
      commands_->Destroy();
      commands_.reset();
    }
    uiBrowser::SetFindScreenSource(nullptr);
    ui_UnregisterMainFrame(&g_answers);
    if (uiLayoutManager* layout = uiAppContext::LayoutManager()) layout->ChooseNearestOrientation(480, 800);
    ViewTest::TearDown();
  }
  // The file of a device path relative to the program's file root, found
  // by name under the device root ("" when there is none).
  std::string Find(const std::string& name) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_.Path(""), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->path().filename() == name) return it->path().string();
    }
    return "";
  }
  static std::string PngInfo(const std::string& path) {
    return RunCommand("/usr/bin/python3 " SCRAP_TEST_DIR "/png_info.py '" + path + "' 2>&1");
  }
  // Time passes on the driven clock; every 100 ms the platform timer's tick
  // reaches the library.
  void Hold(uint32_t ms) {
    while (ms >= 100) {
      engine::ManualTicks::Advance(100);
      engine_->Send(WM_TIMER, reinterpret_cast<WPARAM>(fw_GetPlatformTimer()), 0);
      ms -= 100;
    }
    engine::ManualTicks::Advance(ms);
  }
  uiScrapBar* Bar() {
    uiScrapSelector* selector = view_->ScrapSelector();
    return selector ? dynamic_cast<uiScrapBar*>(selector->ScrapDialog()) : nullptr;
  }
  // Scrap mode, a drag from (20, 30) to (220, 130) through the view's
  // pointer entries.
  void Drag() {
    view_->EnterScrapMode();
    ASSERT_TRUE(view_->ScrapMode());
    view_->OnPointerDown(20, 30);
    view_->OnPointerMove(120, 80);
    view_->OnPointerMove(220, 130);
    view_->OnPointerUp(220, 130);
  }
  // The drag, then the scrap bar painted on the screen; its screen rectangle.
  void ShowBar(fwRect* screen) {
    ASSERT_NO_FATAL_FAILURE(Drag());
    ASSERT_NE(Bar(), nullptr);
    Bar()->Redraw();
    Pump(100);
    Bar()->Native()->GetRect(2, screen);
  }

  // A command bar on the frame for the scrap bar to fill (the frame's bars
  // are made by the frame's start in the running program).
  uiCommandBar* Commands() {
    if (Frame()->CommandBar()) return Frame()->CommandBar();
    commands_ = std::make_unique<uiCommandBar>();
    fwRect row;
    uiAppContext::LayoutManager()->GetRect(uiCommandBar::kLayoutBar, &row);
    if (!commands_->Create(Frame(), &row)) return nullptr;
    commands_->Show(1, 0, 1);
    Frame()->SetCommandBar(commands_.get());
    return commands_.get();
  }

  uiBrowser* view_ = nullptr;
  std::unique_ptr<uiCommandBar> commands_;
};

TEST_F(ScrapTest, TheHintShowsFor2000MsOnTheDrivenClock) {
  ASSERT_TRUE(Load(view_, Url("/long")));
  // The driven clock goes on from the real count the timers last read.
  uint32_t real = 0;
  fw_PortGetTickCount(&real);
  engine::ManualTicks ticks;
  engine::ManualTicks::Set(real);
  view_->EnterScrapMode();
  ASSERT_NE(view_->ScrapSelector(), nullptr);
  auto* hint = dynamic_cast<uiNoticeWindow*>(view_->ScrapSelector()->NoticeWindow());
  ASSERT_NE(hint, nullptr) << "the notice window of the scrap unit";
  EXPECT_TRUE(hint->IsVisible());
  fwRect row;
  uiAppContext::LayoutManager()->GetRect(uiNoticeWindow::kLayoutNotice, &row);
  EXPECT_EQ(hint->TextRect(), row);
  // Turned: the band takes the landscape row 421 (800 x 45).
  uiAppContext::LayoutManager()->ChooseNearestOrientation(800, 480);
  hint->OnLayoutChanged(0);
  fwRect turned;
  hint->Native()->GetRect(2, &turned);
  EXPECT_EQ(turned.Width(), 800);
  EXPECT_EQ(turned.Height(), 45);
  EXPECT_EQ(hint->TextRect(), turned);
  for (int i = 0; i < 19; ++i) {
    Hold(100);
    ASSERT_NE(view_->ScrapSelector()->NoticeWindow(), nullptr) << i;
  }
  Hold(200);
  EXPECT_EQ(view_->ScrapSelector()->NoticeWindow(), nullptr) << "gone after 2000 ms";
}

TEST_F(ScrapTest, SaveWritesTheFirstFreeScrapImageAsPng) {
  ASSERT_NO_FATAL_FAILURE(LoadLongPageWithoutScraps());
  ASSERT_NO_FATAL_FAILURE(Drag());
  EXPECT_FALSE(view_->ScrapMode());
  uiScrapBar* bar = Bar();
  ASSERT_NE(bar, nullptr) << "the release opened the scrap bar";
  EXPECT_EQ(bar->ImageWidth(), 200);
  EXPECT_EQ(bar->ImageHeight(), 100);
  ASSERT_NE(bar->Image(), nullptr);
  // The frame's command bar, filled by the scrap bar; a press of its first
  // item reaches the scrap bar as Save.
  uiCommandBar* commands = Commands();
  ASSERT_NE(commands, nullptr);
  bar->OnActivate();
  ASSERT_EQ(commands->ItemCount(), 3u);
  EXPECT_EQ(commands->ItemAt(0)->commandId, 28);
  EXPECT_STREQ(commands->ItemAt(0)->label, "Save");
  EXPECT_EQ(commands->ItemAt(1)->commandId, 0);
  EXPECT_EQ(commands->ItemAt(2)->commandId, 5);
  EXPECT_STREQ(commands->ItemAt(2)->label, "Cancel");
  EXPECT_EQ(commands->owner, bar);
  EXPECT_EQ(commands->mode, 1u);
  EXPECT_EQ(commands->bubbleEnabled, 0);
  Pump(50);  // the bar's repaint lays out its cells
  fwRect client;
  commands->GetClientRect(&client);
  const int32_t y = client.Height() / 2;
  int32_t x = 0, index = -1;
  for (; x < client.Width(); x += 4) {
    if (commands->HitTest(x, y, &index) && index == 0) break;
  }
  ASSERT_EQ(index, 0) << "the Save item is on the bar";
  commands->OnPointerDown(x, y);
  commands->OnPointerUp(x, y);
  EXPECT_EQ(bar->Native(), nullptr) << "the bar closed";
  EXPECT_EQ(Frame()->ViewMode(), 1u);
  EXPECT_STREQ(bar->LastSavedName(), "scrap/scrapimg1.png");
  const std::string file = Find("scrapimg1.png");
  ASSERT_FALSE(file.empty()) << "the folder was made and the file written";
  const std::string info = PngInfo(file);
  EXPECT_EQ(info.substr(0, 8), "200 100 ") << info;
  // The picture is the page (text on white), not a black area.
  int w = 0, h = 0, kind = 0, black = -1, white = -1;
  ASSERT_EQ(std::sscanf(info.c_str(), "%d %d %d %d %d", &w, &h, &kind, &black, &white), 5) << info;
  EXPECT_GT(white, w * h / 2) << info;
  EXPECT_LT(black, w * h / 4) << info;

  // A second scrap takes the next number.
  view_->ExitScrapMode();
  ASSERT_NO_FATAL_FAILURE(Drag());
  ASSERT_NE(Bar(), nullptr);
  Bar()->OnCommand(28);
  EXPECT_FALSE(Find("scrapimg2.png").empty());
}

TEST_F(ScrapTest, TheScrapBarShowsThePictureInAGreenFrame) {
  ASSERT_TRUE(Load(view_, Url("/long")));
  fwRect screen;
  ASSERT_NO_FATAL_FAILURE(ShowBar(&screen));
  uiScrapBar* bar = Bar();
  const fwRect image = bar->ImageRect();
  ASSERT_EQ(image.Width(), 200) << "a picture smaller than the bar keeps its size";
  fwRect client;
  bar->GetClientRect(&client);
  EXPECT_EQ(image.left, (client.Width() - 200) / 2) << "centred";
  // The frame colour 0x00ff78 (red in the low byte) on the screen as
  // 0x78ff00, in the host's 16-bit pixels.
  const int32_t midY = screen.top + image.top + image.Height() / 2;
  const int32_t midX = screen.left + image.left + image.Width() / 2;
  int left = 0, top = 0;
  for (int32_t d = -2; d <= 2; ++d) {
    if (Same565(engine_->host().Pixel(screen.left + image.left + d, midY), 0x78ff00u)) ++left;
    if (Same565(engine_->host().Pixel(midX, screen.top + image.top + d), 0x78ff00u)) ++top;
  }
  EXPECT_EQ(left, 2) << "the left side of the frame, 2 pixels wide";
  EXPECT_EQ(top, 2) << "the top side of the frame, 2 pixels wide";
  EXPECT_FALSE(Same565(engine_->host().Pixel(midX, midY), 0x78ff00u)) << "the picture inside";
}

TEST_F(ScrapTest, TheScrapBarShowsThePagePixelsOfTheSelection) {
  ASSERT_TRUE(Load(view_, Url("/long")));
  view_->Redraw();
  Pump(100);
  fwRect viewScreen;
  view_->Native()->GetRect(2, &viewScreen);
  // The page as the screen shows it where the drag goes: (20, 30)-(220, 130).
  std::vector<uint32_t> page;
  int inked = 0;
  for (int y = 30; y < 130; ++y)
    for (int x = 20; x < 220; ++x) {
      page.push_back(engine_->host().Pixel(viewScreen.left + x, viewScreen.top + y));
      inked += !Same565(page.back(), 0xffffff);
    }
  ASSERT_GT(inked, 100) << "the selection holds text of the page";
  fwRect barScreen;
  ASSERT_NO_FATAL_FAILURE(ShowBar(&barScreen));
  const fwRect image = Bar()->ImageRect();
  ASSERT_EQ(image.Width(), 200);
  ASSERT_EQ(image.Height(), 100);
  // Inside the 2-pixel frame the picture is the page, pixel for pixel.
  int differ = 0, black = 0, compared = 0;
  for (int y = 3; y < 97; ++y)
    for (int x = 3; x < 197; ++x) {
      const uint32_t shown = engine_->host().Pixel(barScreen.left + image.left + x, barScreen.top + image.top + y);
      differ += !Same565(shown, page[size_t(y) * 200 + size_t(x)]);
      black += (shown & 0xffffff) == 0;
      ++compared;
    }
  EXPECT_EQ(differ, 0) << "of " << compared << " pixels; black: " << black;
}

TEST_F(ScrapTest, ACaptureIsPaintedByTheCoreEvenOutOfView) {
  ASSERT_TRUE(Load(view_, Url("/long")));
  uiWebView* controller = view_->Controller();
  int32_t dw = 0, dh = 0;
  controller->GetDocumentSize(&dw, &dh);
  const int32_t below = controller->Height() + 120;
  ASSERT_GT(dh, below + controller->Height()) << "a page long enough to scroll to the area";
  // An area below the visible part of the page, and one the scrap bar will
  // cover.
  IBase* away = nullptr;
  ASSERT_EQ(controller->CaptureArea(10, below, 200, 100, &away), 1);
  ASSERT_NE(away, nullptr);
  gxImage* awayPixels = PictureOf(away);
  ASSERT_NE(awayPixels, nullptr);
  fwRect barScreen, viewScreen;
  ASSERT_NO_FATAL_FAILURE(ShowBar(&barScreen));
  view_->Native()->GetRect(2, &viewScreen);
  // An area of the view that lies under the bar.
  const int32_t coveredY = std::max(barScreen.top, viewScreen.top) - viewScreen.top + 20;
  ASSERT_LE(viewScreen.top + coveredY + 100, barScreen.bottom) << "the area lies under the bar";
  IBase* covered = nullptr;
  ASSERT_EQ(controller->CaptureArea(10, coveredY, 200, 100, &covered), 1);
  gxImage* coveredPixels = PictureOf(covered);
  ASSERT_NE(coveredPixels, nullptr);
  Bar()->OnCommand(5);
  view_->ExitScrapMode();

  // Each area brought into view and painted on the screen: the pictures
  // hold what the screen then shows.
  struct Area {
    gxImage* picture;
    int32_t y;
  } areas[] = {{awayPixels, below}, {coveredPixels, coveredY}};
  for (const Area& a : areas) {
    int32_t x0 = 0, y0 = 0;
    controller->GetScrollPosition(&x0, &y0, 0);
    controller->ScrollBy(0, -(a.y - y0), nullptr, nullptr);
    if (controller->Viewport()) controller->Viewport()->EndScroll(1);
    view_->Redraw();
    Pump(100);
    int32_t x1 = 0, y1 = 0;
    controller->GetScrollPosition(&x1, &y1, 0);
    ASSERT_EQ(y1, a.y) << "scrolled to the area";
    int differ = 0, inked = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x) {
        const uint32_t shown = engine_->host().Pixel(viewScreen.left + 10 + x, viewScreen.top + y);
        inked += !Same565(shown, 0xffffff);
        differ += !Same565(shown, canvas_test::Pixel(a.picture, x, y));
      }
    EXPECT_GT(inked, 100) << a.y;
    EXPECT_EQ(differ, 0) << a.y;
  }
  away->Release();
  covered->Release();
}

TEST_F(ScrapTest, AnAutoScrolledSelectionCapturesThePageFromItsPressPoint) {
  ASSERT_TRUE(Load(view_, Url("/long")));
  uiWebView* controller = view_->Controller();
  fwRect client;
  view_->GetClientRect(&client);
  const int32_t h = client.Height();
  int32_t x0 = 0, y0 = 0;
  controller->GetScrollPosition(&x0, &y0, 0);
  view_->EnterScrapMode();
  uiScrapSelector* selector = view_->ScrapSelector();
  ASSERT_NE(selector, nullptr);
  view_->OnPointerDown(20, 30);
  view_->OnPointerMove(120, h / 2);
  view_->OnPointerMove(120, h - 2);  // into the bottom edge zone, moving toward it
  ASSERT_EQ(selector->EdgeFlagsNow(), uiScrapSelector::kEdgeBottom);
  for (int i = 0; i < 3; ++i) uiScrapSelector::OnAutoScrollTimer(selector);
  int32_t x1 = 0, y1 = 0;
  controller->GetScrollPosition(&x1, &y1, 0);
  ASSERT_GT(y1, y0) << "the page moved up under the selection";
  view_->OnPointerMove(220, h / 2);
  view_->OnPointerUp(220, h / 2);
  ASSERT_NE(selector->CapturedImage(), nullptr);
  gxImage* captured = PictureOf(selector->CapturedImage());
  ASSERT_NE(captured, nullptr);
  // The press point is where the page's point (20, 30 + y0) lies now.
  const int32_t top = 30 + y0 - y1;
  IBase* expected = nullptr;
  ASSERT_EQ(controller->CaptureArea(20, top, 200, h / 2 - top, &expected), 1);
  gxImage* reference = PictureOf(expected);
  ASSERT_NE(reference, nullptr);
  int differ = 0, inked = 0;
  for (int y = 0; y < h / 2 - top; ++y)
    for (int x = 0; x < 200; ++x) {
      const uint32_t want = canvas_test::Pixel(reference, x, y);
      inked += !Same565(want, 0xffffff);
      differ += !Same565(canvas_test::Pixel(captured, x, y), want);
    }
  EXPECT_GT(inked, 100);
  EXPECT_EQ(differ, 0);
  expected->Release();
}

TEST_F(ScrapTest, CancelWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(LoadLongPageWithoutScraps());
  ASSERT_NO_FATAL_FAILURE(Drag());
  uiScrapBar* bar = Bar();
  ASSERT_NE(bar, nullptr);
  fwEvent event = {UIEV_COMMAND_KEY, 0, 5, 0};
  uiWindow::DispatchEvent(bar, &event);
  EXPECT_EQ(bar->Native(), nullptr);
  EXPECT_EQ(Frame()->ViewMode(), 1u);
  EXPECT_EQ(Find("scrapimg1.png"), "");
  EXPECT_STREQ(bar->LastSavedName(), "");
}

TEST_F(ScrapTest, AZeroSelectionIsRefusedAndALayoutChangeEndsTheDragSilently) {
  ASSERT_TRUE(Load(view_, Url("/long")));
  view_->EnterScrapMode();
  view_->OnPointerDown(100, 100);
  view_->OnPointerUp(100, 100);
  uiScrapSelector* selector = view_->ScrapSelector();
  ASSERT_NE(selector, nullptr);
  ASSERT_NE(selector->MessageBox(), nullptr);
  EXPECT_STREQ(selector->MessageBox()->Text(), "Scrap rectangle is unsuitable.");
  EXPECT_EQ(Bar(), nullptr);

  view_->EnterScrapMode();
  ASSERT_NE(view_->ScrapSelector(), nullptr);
  view_->OnPointerDown(20, 20);
  view_->OnPointerMove(200, 200);
  view_->OnLayoutChanged(0);
  EXPECT_FALSE(view_->ScrapMode());
  EXPECT_EQ(view_->ScrapSelector()->MessageBox(), nullptr) << "no popup";
  EXPECT_EQ(view_->ScrapSelector()->ScrapDialog(), nullptr) << "no capture";
  EXPECT_EQ(view_->ScrapSelector()->SelWidth(), 20) << "ended at (0, 0)";
}

TEST_F(ScrapTest, ZoomFollowsTheWidthUnlessThePageFixedIt) {
  ASSERT_TRUE(Load(view_, Url("/long")));
  uiWebView* controller = view_->Controller();
  view_->OnLayoutChanged(0);
  ASSERT_EQ(controller->SetZoomPercent(100), 1);
  fwRect before;
  view_->Native()->GetRect(1, &before);
  ASSERT_EQ(before.Width(), 480);
  uiAppContext::LayoutManager()->ChooseNearestOrientation(800, 480);
  view_->OnLayoutChanged(0);
  fwRect after;
  view_->Native()->GetRect(1, &after);
  EXPECT_EQ(after.Width(), 800);
  int32_t zoom = 0;
  controller->GetZoomPercent(&zoom);
  EXPECT_EQ(zoom, std::min(167, controller->GetMaxZoomPercent()));
}

TEST(ScrapRules, ZoomAndScrollArithmetic) {
  struct Case {
    int32_t zoom, neww, oldw, max, min, want;
  } cases[] = {
      {100, 800, 480, 400, 25, 167}, {100, 800, 480, 150, 25, 150}, {167, 480, 800, 400, 25, 100},
      {100, 800, 0, 400, 25, 100},   {100, 480, 800, 400, 70, 70},  {100, 800, 480, 50, 80, 80},
  };
  for (const Case& c : cases)
    EXPECT_EQ(uiBrowser::FollowWidthZoom(c.zoom, c.neww, c.oldw, c.max, c.min), c.want)
        << c.zoom << " " << c.neww << "/" << c.oldw;
  EXPECT_EQ(uiBrowser::IntoPageAxis(-30, 480, 1000), -30);
  EXPECT_EQ(uiBrowser::IntoPageAxis(700, 480, 1000), 180);
  EXPECT_EQ(uiBrowser::IntoPageAxis(520, 480, 1000), 0);
}

TEST_F(ScrapTest, TheScrollPositionComesBackIntoThePage) {
  ASSERT_TRUE(Load(view_, Url("/long")));
  uiWebView* controller = view_->Controller();
  ASSERT_NE(controller->Viewport(), nullptr);
  int32_t dw = 0, dh = 0;
  controller->GetDocumentSize(&dw, &dh);
  controller->ScrollBy(0, -(dh + 500), nullptr, nullptr);
  Pump(50);
  int32_t x = 0, y = 0;
  controller->GetScrollPosition(&x, &y, 0);
  view_->OnLayoutChanged(0);
  Pump(50);
  controller->GetDocumentSize(&dw, &dh);
  controller->GetScrollPosition(&x, &y, 0);
  EXPECT_LE(y + controller->Height(), std::max(dh, controller->Height()));
  EXPECT_GE(y, 0);
}

TEST_F(ScrapTest, TheFindBarModeChangesOnlyOnAChange) {
  ASSERT_TRUE(Load(view_, Url("/bare")));
  view_->OnLayoutChanged(0);
  fwRect full;
  view_->Native()->GetRect(1, &full);
  // Without a find screen the mode is kept and nothing moves.
  view_->SetViewMode(1);
  EXPECT_EQ(view_->FindBarMode(), 1u);
  fwRect same;
  view_->Native()->GetRect(1, &same);
  EXPECT_EQ(same, full);
  // The layout change now leaves room for the find bar above the page.
  view_->OnLayoutChanged(0);
  fwRect shorter;
  view_->Native()->GetRect(1, &shorter);
  fwRect bar;
  uiAppContext::LayoutManager()->GetRect(178, &bar);
  EXPECT_EQ(shorter.top, full.top + bar.Height());
  view_->SetViewMode(1);
  EXPECT_EQ(view_->FindBarMode(), 1u);
  view_->SetViewMode(0);
  EXPECT_EQ(view_->FindBarMode(), 0u);
  fwRect back;
  view_->Native()->GetRect(1, &back);
  EXPECT_EQ(back.top, full.top);
}

TEST_F(ScrapTest, SnapshotIsAQuarterOfTheView) {
  ASSERT_TRUE(Load(view_, Url("/bare")));
  const fwRect rect(0, 0, 480, 800);
  static_cast<uiWindow*>(view_)->SetRect(&rect, 1);
  IBase* image = reinterpret_cast<IBase*>(1);
  ASSERT_EQ(view_->CaptureSnapshot(&image), 1);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(ImageSize(image), fwSize(120, 200));
  image->Release();
  EXPECT_EQ(view_->CaptureSnapshot(nullptr), 3);
  SetInt(KEY_OPTIMIZATION_MODE, 1);
  EXPECT_EQ(view_->CaptureSnapshot(&image), 2);
  SetInt(KEY_OPTIMIZATION_MODE, 0);
}

// A quarter-size capture of the view's window as it paints (the window
// snapshot of the view's client rectangle at 25 percent).
IBase* CaptureWindowQuarter(uiBrowser* view) {
  fwRect client;
  view->GetClientRect(&client);
  const fwSize size(client.right / 4, client.bottom / 4);
  fwRef object;
  if (!fw_CreateInstance(&object, CLSID_WINDOW_SNAPSHOT)) return nullptr;
  void* itf = nullptr;
  fw_QueryInterface(object.Get(), CLSID_WINDOW_SNAPSHOT, &itf);
  if (!itf) return nullptr;
  fwRef held(static_cast<IBase*>(itf));
  static_cast<IBase*>(itf)->Release();
  auto* snapshot = static_cast<IWindowSnapshot*>(static_cast<IBase*>(itf));
  IBase* image = nullptr;
  if (fw_Succeeded(snapshot->Create(&size, 0)) && fw_Succeeded(snapshot->SetScalePercent(25)) &&
      fw_Succeeded(snapshot->CaptureWindow(view->Native(), &client)))
    snapshot->GetImage(&image);
  return image;
}

TEST_F(ScrapTest, ASnapshotOfAHeldPageShowsThePageScaled) {
  ASSERT_TRUE(Load(view_, Url("/long")));
  view_->Redraw();
  Pump(100);
  fwRect client;
  view_->GetClientRect(&client);
  const int w = client.right / 4, h = client.bottom / 4;
  ASSERT_GT(h, 100);
  // The page as its window paints it, a quarter of the size.
  IBase* shown = CaptureWindowQuarter(view_);
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(ImageSize(shown), fwSize(w, h));
  gxImage* reference = PictureOf(shown);
  ASSERT_NE(reference, nullptr);
  int referenceInk = 0, referenceBlack = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t pixel = canvas_test::Pixel(reference, x, y);
      referenceInk += !Same565(pixel, 0xffffff);
      referenceBlack += (pixel & 0xffffff) == 0;
    }
  ASSERT_GT(referenceInk, 100) << "the page's text shows in the window's capture";
  ASSERT_EQ(referenceBlack, 0);

  // Scrap mode holds the page still: its window paints nothing then.
  view_->EnterScrapMode();
  ASSERT_TRUE(view_->ScrapMode());
  IBase* window = CaptureWindowQuarter(view_);
  ASSERT_NE(window, nullptr);
  int windowBlack = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) windowBlack += (canvas_test::Pixel(PictureOf(window), x, y) & 0xffffff) == 0;
  window->Release();
  EXPECT_GT(windowBlack, w * h / 2) << "a held page's window is captured black";

  // The snapshot of the held page is the page as its window showed it,
  // pixel for pixel; and the same once the page is released.
  auto compare = [&](IBase* image) {
    ASSERT_EQ(ImageSize(image), fwSize(w, h));
    gxImage* picture = PictureOf(image);
    int differ = 0, black = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t pixel = canvas_test::Pixel(picture, x, y);
        black += (pixel & 0xffffff) == 0;
        differ += !Same565(pixel, canvas_test::Pixel(reference, x, y));
      }
    EXPECT_EQ(differ, 0) << "of " << w * h << "; black: " << black;
  };
  IBase* snapshot = nullptr;
  ASSERT_EQ(view_->CaptureSnapshot(&snapshot), 1);
  ASSERT_NE(snapshot, nullptr);
  compare(snapshot);
  snapshot->Release();
  // The selection ends without a capture: the page is let go.
  view_->FinishScrapSelection(0, 0, 0);
  view_->ExitScrapMode();
  ASSERT_EQ(view_->CaptureSnapshot(&snapshot), 1);
  compare(snapshot);
  snapshot->Release();
  shown->Release();

  // Leaving scrap mode while the selection is still on lets the page go too:
  // its window paints the page again.
  view_->EnterScrapMode();
  ASSERT_TRUE(view_->ScrapMode());
  view_->ExitScrapMode();
  EXPECT_FALSE(view_->ScrapMode());
  view_->Redraw();
  Pump(100);
  IBase* again = CaptureWindowQuarter(view_);
  ASSERT_NE(again, nullptr);
  int againBlack = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) againBlack += (canvas_test::Pixel(PictureOf(again), x, y) & 0xffffff) == 0;
  again->Release();
  EXPECT_EQ(againBlack, 0) << "the released page's window paints it";
}

TEST_F(ScrapTest, ACapturedAreaIsSavedAsPngInAFolderMadeOnDemand) {
  ASSERT_NO_FATAL_FAILURE(LoadLongPageWithoutScraps());
  IBase* image = nullptr;
  // Odd sizes are raised to the next even ones.
  ASSERT_EQ(view_->Controller()->CaptureArea(10, 10, 101, 51, &image), 1);
  EXPECT_EQ(view_->Controller()->SaveCapturedScrap(image, "scrap/area.png"), 1);
  const std::string file = Find("area.png");
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(PngInfo(file).substr(0, 7), "102 52 ") << PngInfo(file);
  EXPECT_EQ(view_->Controller()->SaveCapturedScrap(nullptr, "scrap/none.png"), 3);
  EXPECT_EQ(view_->Controller()->SaveCapturedScrap(image, ""), 9);
  EXPECT_EQ(Find("none.png"), "");
  // The preview loader reads it back.
  IBase* preview = ui_LoadImageFromFile("scrap/area.png");
  ASSERT_NE(preview, nullptr);
  const fwSize size = ImageSize(preview);
  EXPECT_GT(size.width, 0);
  EXPECT_LE(size.width, 256);
  EXPECT_LE(size.height, 256);
  preview->Release();
  image->Release();
  // An empty file and a missing one give no image.
  std::ofstream(fs::path(file).parent_path() / "empty.png").close();
  EXPECT_EQ(ui_LoadImageFromFile("scrap/empty.png"), nullptr);
  EXPECT_EQ(ui_LoadImageFromFile("scrap/missing.png"), nullptr);
  EXPECT_EQ(ui_LoadImageFromFile(""), nullptr);
}

TEST_F(ScrapTest, TheWrapperPageOfAScrapIsWrittenAndLoadedByTheCore) {
  ASSERT_NO_FATAL_FAILURE(LoadLongPageWithoutScraps());
  // A real scrap first: the picture the wrapper page shows.
  IBase* image = nullptr;
  ASSERT_EQ(view_->Controller()->CaptureArea(0, 0, 120, 60, &image), 1);
  ASSERT_EQ(view_->Controller()->SaveCapturedScrap(image, "scrap/pic.png"), 1);
  image->Release();
  EXPECT_EQ(view_->Controller()->SaveScrap("scrap/pic.png"), 1);
  const std::string file = Find("pic.html");
  ASSERT_FALSE(file.empty());
  std::stringstream text;
  text << std::ifstream(file).rdbuf();
  EXPECT_EQ(text.str(),
            "<html><head><title>scrap/pic.html</title></head><body><img src=\"pic.png\" /></body></html>");
  ASSERT_TRUE(WaitIdle(view_));
  EXPECT_EQ(UrlOf(view_), "file:///scrap/pic.html");
  // The core found the page (its own title, no error page) ...
  EXPECT_EQ(TitleOf(view_), "scrap/pic.html");
  // ... and the picture beside it, where the page's relative source leads.
  EXPECT_EQ(fs::path(Find("pic.png")).parent_path(), fs::path(file).parent_path());
  IBase* shown = ui_LoadImageFromFile("file:///scrap/pic.png");
  ASSERT_NE(shown, nullptr) << "the page's picture decodes";
  EXPECT_GT(ImageSize(shown).width, 0);
  shown->Release();
  // Three characters are always cut; paths too short for that are refused.
  EXPECT_EQ(view_->Controller()->SaveScrap("scrap/x.jpeg"), 1);
  EXPECT_FALSE(Find("x.jhtml").empty());
  EXPECT_EQ(view_->Controller()->SaveScrap("png"), 3);
  EXPECT_EQ(view_->Controller()->SaveScrap(""), 3);
  EXPECT_EQ(view_->Controller()->SaveScrap(nullptr), 3);
  EXPECT_EQ(view_->Controller()->SaveScrap("nofolder/a.png"), 9);
}

TEST(ScrapFilePaths, ScrapNamesAreReachedByTheirFileUrl) {
  struct Case {
    const char* name;
    size_t size;
    bool ok;
    const char* want;
  } cases[] = {
      {"scrap/pic.html", 64, true, "file:///scrap/pic.html"},
      {"file:///scrap/a.png", 64, true, "file:///scrap/a.png"},
      {"FILE:///scrap/b.png", 64, true, "FILE:///scrap/b.png"},
      {"/NANDFlash/x.png", 64, true, "file:////NANDFlash/x.png"},
      {"scrap/pic.html", 23, true, "file:///scrap/pic.html"},  // exactly fits
      {"scrap/pic.html", 22, false, ""},                       // one byte short: nothing cut
      {nullptr, 64, false, ""},
  };
  for (const Case& c : cases) {
    char out[64];
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(uiFileHelper::FileUrlPath(c.name, out, c.size), c.ok) << (c.name ? c.name : "null") << c.size;
    EXPECT_STREQ(out, c.want);
  }
}

uiFindBar* g_findBar = nullptr;

TEST_F(ScrapTest, TheFindBarSlidesInAboveThePageAndOutAgain) {
  ASSERT_TRUE(Load(view_, Url("/bare")));
  view_->OnLayoutChanged(0);
  fwRect full;
  view_->Native()->GetRect(1, &full);
  uiFindBar findBar;
  g_findBar = &findBar;
  uiBrowser::SetFindScreenSource([] { return g_findBar; });
  view_->SetViewMode(1);
  fwRect bar;
  uiAppContext::LayoutManager()->GetRect(178, &bar);
  ASSERT_NE(findBar.Native(), nullptr) << "the find bar was made";
  EXPECT_TRUE(findBar.IsVisible());
  fwRect moved;
  view_->Native()->GetRect(1, &moved);
  EXPECT_EQ(moved.top, full.top + bar.Height());
  EXPECT_EQ(moved.bottom, full.bottom);
  EXPECT_EQ(view_->Controller()->Height(), full.Height() - bar.Height()) << "the core view's size";
  view_->SetViewMode(0);
  EXPECT_FALSE(findBar.IsVisible());
  fwRect back;
  view_->Native()->GetRect(1, &back);
  EXPECT_EQ(back, full);
  uiBrowser::SetFindScreenSource(nullptr);
  findBar.Destroy();
}

TEST_F(ScrapTest, TheKeyboardOfAnEditedFieldShortensTheView) {
  ASSERT_TRUE(Load(view_, Url("/bare")));
  view_->OnLayoutChanged(0);
  fwRect full;
  view_->Native()->GetRect(1, &full);
  auto* keyboard = new uiWindow();
  const fwRect keys(0, 500, 480, 800);
  ASSERT_EQ(keyboard->Create(Frame(), &keys, 0), 1);
  keyboard->Show(1, 0, 1);
  Frame()->SetInputKeyboard(keyboard, 1);
  view_->SetTextInputState(2);
  view_->OnLayoutChanged(0);
  fwRect shorter;
  view_->Native()->GetRect(1, &shorter);
  EXPECT_EQ(shorter.bottom, full.bottom - 300);
  EXPECT_EQ(view_->Controller()->Height(), shorter.Height()) << "the core view gets the shortened size";
  // Without the keyboard the core view gets the view's whole place again.
  Frame()->DestroyInputKeyboard();
  view_->OnLayoutChanged(0);
  fwRect again;
  view_->Native()->GetRect(1, &again);
  EXPECT_EQ(again, full);
  EXPECT_EQ(view_->Controller()->Height(), full.Height());
  // Scrap mode takes the keyboard away and gives the view its whole place.
  auto* second = new uiWindow();
  ASSERT_EQ(second->Create(Frame(), &keys, 0), 1);
  second->Show(1, 0, 1);
  Frame()->SetInputKeyboard(second, 1);
  view_->OnLayoutChanged(0);
  view_->EnterScrapMode();
  EXPECT_EQ(Frame()->InputKeyboard(), nullptr);
  view_->Native()->GetRect(1, &again);
  EXPECT_EQ(again, full);
  EXPECT_TRUE(view_->ScrapMode());
  view_->SetTextInputState(1);
}

TEST_F(ScrapTest, TheScrapBarFollowsTheLayoutAndRefillsTheCommandBar) {
  ASSERT_TRUE(Load(view_, Url("/long")));
  ASSERT_NO_FATAL_FAILURE(Drag());
  uiScrapBar* bar = Bar();
  ASSERT_NE(bar, nullptr);
  uiCommandBar* commands = Commands();
  ASSERT_NE(commands, nullptr);
  commands->ClearItems();
  uiAppContext::LayoutManager()->ChooseNearestOrientation(800, 480);
  bar->OnLayoutChanged(0);
  fwRect screen, row;
  bar->Native()->GetRect(2, &screen);
  uiAppContext::LayoutManager()->GetRect(uiScrapBar::kLayoutBar, &row);
  EXPECT_EQ(screen, row);
  EXPECT_EQ(commands->ItemCount(), 3u) << "filled again";
  EXPECT_EQ(commands->owner, bar);
  // The paint fits the 200 x 100 picture into the bar.
  bar->OnPaint(0);
  EXPECT_EQ(bar->ImageRect().Width(), bar->ImageWidth());
  EXPECT_LE(bar->ImageWidth(), 200);
  EXPECT_GT(bar->ImageWidth(), 0);
}

TEST_F(ScrapTest, SaveNamesTheFileThroughTheFramesScrapList) {
  ASSERT_NO_FATAL_FAILURE(LoadLongPageWithoutScraps());
  uiFileHelper::MakeDirectory("file:///scrap");
  auto touch = [](const char* path) {
    uiFileHelper file;
    ASSERT_TRUE(fw_Succeeded(file.Open(path, "wb")));
    file.File()->Close();
  };
  touch("file:///scrap/scrapimg1.png");
  touch("file:///scrap/scrapimg3.png");
  const uint32_t known = Frame()->ScrapNameCount();
  // Each Save takes the first free number and leaves the name in the
  // frame's list, so the next Save goes on from there.
  for (const char* want : {"scrap/scrapimg2.png", "scrap/scrapimg4.png"}) {
    view_->ExitScrapMode();
    ASSERT_NO_FATAL_FAILURE(Drag());
    uiScrapBar* bar = Bar();
    ASSERT_NE(bar, nullptr);
    bar->OnCommand(uiScrapBar::kCommandSave);
    EXPECT_STREQ(bar->LastSavedName(), want);
    ASSERT_GT(Frame()->ScrapNameCount(), 0u);
    EXPECT_STREQ(Frame()->ScrapNameAt(Frame()->ScrapNameCount() - 1), want);
    EXPECT_FALSE(Find(fs::path(want).filename().string()).empty()) << want;
  }
  EXPECT_EQ(Frame()->ScrapNameCount(), known + 2);
}

TEST(ScrapBarRules, ThePictureIsFittedAndCentred) {
  struct Case {
    fwRect client;
    int32_t header, headerBottom, w, h;
    fwRect want;
    int32_t ww, wh;
  } cases[] = {
      // Smaller than the free area: its own size, centred.
      {{0, 0, 480, 600}, 60, 60, 200, 100, {140, 250, 340, 350}, 200, 100},
      // Twice as high as the free area: halved in both directions first.
      {{0, 0, 480, 600}, 60, 60, 200, 1080, {190, 30, 290, 570}, 100, 540},
      // Too wide: the width test after the height test.
      {{0, 0, 480, 600}, 60, 60, 960, 200, {0, 250, 480, 350}, 480, 100},
  };
  for (const Case& c : cases) {
    int32_t w = c.w, h = c.h;
    EXPECT_EQ(uiScrapBar::FitImage(c.client, c.header, c.headerBottom, &w, &h), c.want) << c.w << "x" << c.h;
    EXPECT_EQ(w, c.ww);
    EXPECT_EQ(h, c.wh);
  }
}

}  // namespace
