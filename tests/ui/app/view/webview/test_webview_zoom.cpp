// Zoom, page layout and page meta of the controller, and the UI API
// layer's answers.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/fwComponentManager.h"
#include "framework/fwWString.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_strings.h"
#include "tests/ui/app/view/webview/webview_fixture.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiViewport.h"
#include "ui/pages/uiGestureTable.h"

namespace webviewtest {
namespace {

// Fixture for checks that compare the controller's own answers with what arrived in the core. A
// test changes a setting or the zoom, and the helpers then read the core view's settings object or
// scale, so a value that the controller computed but did not pass on is noticed. Each helper takes
// the settings object afresh and releases it before it returns.
class WebViewZoomTest : public WebViewTest {
 protected:
  // What the controller pushed into the core's settings.
  int32_t LayoutCode() {
    IEngineSettings* s = nullptr;
    view_->CoreView()->GetSettings(&s);
    // Starts at -1, which none of the tests expects, so a read that writes nothing cannot pass for
    // a real code.
    int32_t code = -1;
    s->GetInt(CORE_SETTING_LAYOUT_MODE, &code);
    s->Release();
    return code;
  }
  int32_t LayoutWidth() {
    IEngineSettings* s = nullptr;
    view_->CoreView()->GetSettings(&s);
    int32_t width = -1, height = -1;
    s->GetSize(CORE_SETTING_LAYOUT_SIZE, &width, &height);
    s->Release();
    return width;
  }
  // Reads the width that the inline fitting mode lays out at. It is a different setting from
  // LayoutWidth, and the controller divides it by the zoom.
  int32_t InlineWidth() {
    IEngineSettings* s = nullptr;
    view_->CoreView()->GetSettings(&s);
    int32_t width = -1;
    s->GetInt2(4, &width);
    s->Release();
    return width;
  }
  float Scale() {
    float scale = 0;
    view_->CoreView()->GetScale(&scale);
    return scale;
  }
  // The caller owns the one reference and releases it after use. The pointer is null when the
  // component manager cannot create the list.
  IEngineMetaList* NewMetaList() {
    IBase* object = nullptr;
    fwComponentManager::GetInstance()->CreateInstance(CORE_CLSID_META_LIST, &object);
    return static_cast<IEngineMetaList*>(object);
  }
};

// Pages laid out (document sizes, scrolling, find) with the device fonts.
class WebViewLayoutTest : public WebViewZoomTest {
 protected:
  // Set in the constructor because the test framework runs SetUp after it, and the base set-up
  // must already find the flag.
  WebViewLayoutTest() { withFonts_ = true; }
};

// The scale is set on the core directly, so the percentage must be computed from the core's value.
// 0.254 is 25.4 and goes down to 25; 0.255 is 25.5 and goes up to 26; 1.495 is 149.5 and becomes
// 150.
TEST_F(WebViewZoomTest, ZoomPercentRoundsHalfAwayFromZero) {
  struct Case {
    float scale;
    int32_t percent;
  } cases[] = {{1.0f, 100}, {1.495f, 150}, {0.254f, 25}, {0.255f, 26}, {2.0f, 200}};
  for (const Case& c : cases) {
    ASSERT_FALSE(fw_Failed(view_->CoreView()->SetScale(c.scale)));
    int32_t percent = 0;
    EXPECT_EQ(view_->GetZoomPercent(&percent), 1);
    EXPECT_EQ(percent, c.percent) << c.scale;
  }
}

TEST_F(WebViewZoomTest, SetZoomPercentBelowOneChangesNothing) {
  ASSERT_TRUE(LoadAndWait(Url("/plain")));
  ASSERT_EQ(view_->SetZoomPercent(150), 1);
  EXPECT_FLOAT_EQ(Scale(), 1.5f);
  EXPECT_EQ(view_->GetHistoryZoom(), 150) << "outside a load the entry keeps the zoom";
  // Taken after the good zoom of 150 and before the refused ones. Comparing them later shows that
  // a refusal with 4 also leaves the layout alone, not just the scale.
  const int32_t width = LayoutWidth(), code = LayoutCode();
  EXPECT_EQ(view_->SetZoomPercent(0), 4);
  EXPECT_EQ(view_->SetZoomPercent(-5), 4);
  EXPECT_FLOAT_EQ(Scale(), 1.5f);
  EXPECT_EQ(view_->GetHistoryZoom(), 150);
  EXPECT_EQ(LayoutWidth(), width);
  EXPECT_EQ(LayoutCode(), code);
}

// The two rates make the allowed range 50 to 400. "1000" ends at 400 and "10" at 50; "abc" has no
// digits and also ends at 50. In the table a metaZoom of -1 means that the list must not change
// the value at all.
TEST_F(WebViewZoomTest, PageMetaIsReadWithoutCaseAndItsZoomClamped) {
  ASSERT_EQ(ui_SetSettingInt(KEY_ZOOM_IN_MAX_RATE, 400), 1);
  ASSERT_EQ(ui_SetSettingInt(KEY_ZOOM_OUT_MIN_RATE, 50), 1);
  struct Case {
    const char16_t* name;
    const char16_t* value;
    int32_t metaZoom;
    int32_t standard;
  } cases[] = {
      {u"x-marlune-zoom", u"1000", 400, 0},
      {u"X-MARLUNE-ZOOM", u"120", 120, 0},
      {u"x-marlune-zoom", u"abc", 50, 0},
      {u"x-marlune-zoom", u"99999999999999", 400, 0},  // many digits saturate, then clamp
      {u"x-marlune-zoom", u"10", 50, 0},
      {u"X-Marlune-Content", u"STANDARD", -1, 1},
      {u"x-marlune-content", u"mobile", -1, 0},
      {u"other", u"200", -1, 0},
  };
  for (const Case& c : cases) {
    // The flag from the preceding case would otherwise survive, and the case with the name "other"
    // could not show that it leaves the flag at 0.
    view_->SetStandardContent(0);
    IEngineMetaList* list = NewMetaList();
    ASSERT_NE(list, nullptr);
    list->Add(c.name, c.value);
    // A meta zoom of an earlier list would raise the minimum: start fresh.
    ASSERT_EQ(view_->InitCoreSettings(), 1);
    const int32_t before = view_->MetaZoom();
    EXPECT_EQ(before, -1);
    view_->ApplyPageMeta(list);
    list->Release();
    // The label takes the first five characters of the name. "other" has exactly five, so the
    // range stays inside every name in the table.
    EXPECT_EQ(view_->MetaZoom(), c.metaZoom == -1 ? before : c.metaZoom) << std::string(c.name, c.name + 5);
    EXPECT_EQ(view_->StandardContent(), c.standard);
    if (c.standard) {
      EXPECT_EQ(view_->ContentWidth(), 0);
      EXPECT_EQ(view_->ContentHeight(), 0);
    }
  }
}

TEST_F(WebViewZoomTest, ServedMetaPageSetsStandardContentAndItsZoom) {
  ASSERT_EQ(ui_SetSettingInt(KEY_TEXT_WRAPPING, 1), 1);
  ASSERT_EQ(ui_SetSettingInt(KEY_MOBILE_LAYOUT_ALGORITHM, 0), 1);
  // Writing the settings does not move them into the core; ApplySettings does, and the layout code
  // can be checked after it.
  view_->ApplySettings();
  EXPECT_EQ(LayoutCode(), 6);
  ASSERT_TRUE(LoadAndWait(Url("/meta")));
  EXPECT_EQ(view_->StandardContent(), 1);
  EXPECT_EQ(view_->MetaZoom(), 150);
  EXPECT_EQ(view_->GetMinZoomPercent(), 150) << "the meta zoom wins over a lower minimum";
  // Text wrapping and standard content: mode 2 whatever the setting says,
  // laid out at the client width (the content width 0 is below 1).
  EXPECT_EQ(LayoutCode(), 8);
  EXPECT_EQ(LayoutWidth(), 480);
  // The history entry remembers the page kind and meta zoom.
  ASSERT_TRUE(LoadAndWait(Url("/plain")));
  EXPECT_EQ(view_->StandardContent(), 0);
  EXPECT_EQ(view_->MetaZoom(), -1);
  EXPECT_EQ(LayoutCode(), 6);
  // Turns text wrapping off again, so the setting does not stay on after this test.
  ui_SetSettingInt(KEY_TEXT_WRAPPING, 0);
}

// In mode 3 the layout width is the setting divided by the zoom: 960 at 200 percent is 480, and at
// 100 percent it is 960 again. SetZoomPercent pushes the result itself, so no ApplySettings is
// needed after a setting changes. The modes 0, 2 and 3 appear in the core as the codes 6, 8 and 9.
TEST_F(WebViewZoomTest, OsrLayoutWidthFollowsTheZoom) {
  ASSERT_EQ(ui_SetSettingInt(KEY_MOBILE_LAYOUT_ALGORITHM, 3), 1);
  ASSERT_EQ(ui_SetSettingInt(KEY_OSR_LAYOUT_WIDTH, 960), 1);
  ASSERT_EQ(view_->SetZoomPercent(200), 1);
  EXPECT_EQ(LayoutCode(), 9);
  EXPECT_EQ(LayoutWidth(), 480);
  EXPECT_EQ(view_->GetViewportMode(), 3);
  ASSERT_EQ(view_->SetZoomPercent(100), 1);
  EXPECT_EQ(LayoutWidth(), 960);
  // Mode 2 scales the inline fitting width instead.
  ASSERT_EQ(ui_SetSettingInt(KEY_MOBILE_LAYOUT_ALGORITHM, 2), 1);
  ASSERT_EQ(ui_SetSettingInt(KEY_INLINE_FITTING_LAYOUT_WIDTH, 300), 1);
  ASSERT_EQ(view_->SetZoomPercent(150), 1);
  EXPECT_EQ(LayoutCode(), 8);
  // 300 * 100 / 150 = 200.
  EXPECT_EQ(InlineWidth(), 200);
  EXPECT_EQ(view_->GetViewportMode(), 2);
}

TEST_F(WebViewLayoutTest, FitWidthUsesTheFixedZoomInOsrModeRaisedToTheMinimum) {
  ASSERT_TRUE(LoadAndWait(Url("/long")));
  ASSERT_EQ(ui_SetSettingInt(KEY_ZOOM_OUT_MIN_RATE, 25), 1);
  ASSERT_EQ(ui_SetSettingInt(KEY_ZOOM_IN_FIX_RATE, 100), 1);
  ASSERT_EQ(ui_SetSettingInt(KEY_ZOOM_IN_FIX_RATE_OSR, 20), 1);
  ASSERT_EQ(ui_SetSettingInt(KEY_MOBILE_LAYOUT_ALGORITHM, 3), 1);
  ASSERT_EQ(ui_SetSettingInt(KEY_OSR_LAYOUT_WIDTH, 960), 1);
  view_->ApplySettings();
  EXPECT_EQ(view_->GetFixedZoomPercent(), 20);
  // The fixed zoom for this mode is 20, but the smallest allowed zoom is 25, so the answer is
  // raised to 25. With 60 below, the limit no longer matters. That second value is read without
  // ApplySettings in between, so the method has to look at the setting on each call.
  EXPECT_EQ(view_->GetFitWidthPercent(), 25);
  ASSERT_EQ(ui_SetSettingInt(KEY_ZOOM_IN_FIX_RATE_OSR, 60), 1);
  EXPECT_EQ(view_->GetFitWidthPercent(), 60);
  // Other modes: the view width over the document's, rounded, at most the
  // fixed zoom.
  ASSERT_EQ(ui_SetSettingInt(KEY_MOBILE_LAYOUT_ALGORITHM, 0), 1);
  ASSERT_EQ(ui_SetSettingInt(KEY_FIXED_LAYOUT_WIDTH, 960), 1);
  view_->ApplySettings();
  int32_t docWidth = 0, docHeight = 0;
  ASSERT_EQ(view_->GetDocumentSize(&docWidth, &docHeight), 1);
  // A document wider than the view is needed here, or the ratio would reach 100 and the check
  // would see just the cap.
  ASSERT_GT(docWidth, 480);
  // Rounds in steps of 1/128: the ratio is scaled by 128, half a step of 64 is added, and the
  // division drops the rest. A document 960 wide gives 6144000 / 960 = 6400, then 6464 / 128 = 50.
  const int32_t expected = int32_t((int64_t(480) * 100 * 128 / docWidth + 64) / 128);
  EXPECT_EQ(view_->GetFitWidthPercent(), std::max(std::min(expected, 100), 25));
}

TEST_F(WebViewZoomTest, ScreenOptionAndHistoryZoomWithoutAnEntry) {
  // The two methods report a missing entry differently: the read answers -1 and the write answers
  // 0. Once a page is loaded, the entry exists and starts at 100.
  EXPECT_EQ(view_->GetHistoryZoom(), -1) << "no page yet: no entry";
  EXPECT_EQ(view_->SetHistoryZoom(120), 0);
  EXPECT_EQ(view_->SetScreenOption(3), 1);
  int32_t option = -1;
  EXPECT_EQ(view_->GetScreenOption(&option), 1);
  EXPECT_EQ(option, 3);
  EXPECT_EQ(view_->GetScreenOption(nullptr), 2);
  ASSERT_TRUE(LoadAndWait(Url("/plain")));
  EXPECT_EQ(view_->GetHistoryZoom(), 100);
}

// ------------------------------------------------------------ UI API

TEST_F(WebViewZoomTest, UiApiAnswersForANullHandle) {
  int32_t a = 0, b = 0, c = 0, d = 0;
  char buffer[8] = "keep";
  // The calls run while the table is being built, in the order written. The expected codes differ
  // on purpose, 2 for some functions and 3 for others. ui_FindText with both arguments null
  // answers 2 and not 3, so the text is checked before the view.
  struct Case {
    const char* name;
    int answer;
    int expected;
  } cases[] = {
      {"ui_HoldPage", ui_HoldPage(nullptr), 3},
      {"ui_ReleasePage", ui_ReleasePage(nullptr), 3},
      {"ui_SyncViewport", ui_SyncViewport(nullptr), 2},
      {"ui_EndViewportScroll", ui_EndViewportScroll(nullptr, 1), 2},
      {"ui_StartSmartZoom", ui_StartSmartZoom(nullptr), 2},
      {"ui_ClampScroll", ui_ClampScroll(nullptr, 1, 1, &a, &b), 2},
      {"ui_GetReferer", ui_GetReferer(nullptr, 0, sizeof buffer, buffer), 3},
      {"ui_SetViewActive", ui_SetViewActive(nullptr, 1), 3},
      {"ui_FindText", ui_FindText(nullptr, "x"), 3},
      {"ui_FindText null text", ui_FindText(nullptr, nullptr), 2},
      {"ui_GetNodeRect", ui_GetNodeRect(nullptr, 0, &a, &b, &c, &d), 3},
      {"ui_CancelSelection", ui_CancelSelection(nullptr), 3},
      {"ui_GetElementRect", ui_GetElementRect(nullptr, 1, 0, &a, &b, &c, &d), 3},
      {"ui_GetElementPartRect", ui_GetElementPartRect(nullptr, 1, 0, &a, &b, &c, &d), 3},
      {"ui_SetPaintMode", ui_SetPaintMode(nullptr, 1), 3},
  };
  for (const Case& k : cases) EXPECT_EQ(k.answer, k.expected) << k.name;
  // ui_GetReferer got this buffer with a null view, so the old text shows that nothing was
  // written.
  EXPECT_STREQ(buffer, "keep");
}

TEST_F(WebViewLayoutTest, UiApiOnAView) {
  // Holds and releases are counted against each other: one hold allows one release, and the second
  // release answers 2.
  EXPECT_EQ(ui_HoldPage(view_), 1);
  EXPECT_EQ(ui_ReleasePage(view_), 1);
  EXPECT_EQ(ui_ReleasePage(view_), 2) << "nothing held";
  EXPECT_EQ(ui_SyncViewport(view_), 1) << "no viewport: nothing to do";
  EXPECT_EQ(ui_EndViewportScroll(view_, 1), 1);
  EXPECT_EQ(ui_StartSmartZoom(view_), 2);
  int32_t ox = 0, oy = 0;
  EXPECT_EQ(ui_ClampScroll(view_, 1, 1, &ox, &oy), 2);
  EXPECT_EQ(ui_SetViewActive(view_, 0), 1);
  EXPECT_EQ(ui_SetPaintMode(view_, 1), 1);
  EXPECT_EQ(ui_FindText(view_, nullptr), 2);
  // Starting from 9 shows that the call really writes zeros. A null node succeeds with an empty
  // rectangle, while a null element in the next check is refused with 2.
  int32_t x = 9, y = 9, w = 9, h = 9;
  EXPECT_EQ(ui_GetNodeRect(view_, 0, &x, &y, &w, &h), 1);
  EXPECT_EQ(x + y + w + h, 0) << "a null node gives an empty rectangle";
  EXPECT_EQ(ui_GetElementRect(view_, 0, 0, &x, &y, &w, &h), 2);
  EXPECT_EQ(view_->ReplyDialog(1), 2) << "no dialog of the core waits for an answer";

  // Without a viewport ScrollBy moves the core view by the negated deltas.
  ASSERT_TRUE(LoadAndWait(Url("/lines")));
  EXPECT_EQ(view_->ScrollBy(0, -100, &ox, &oy), 1);
  EXPECT_EQ(view_->GetScrollPosition(&x, &y, 0), 1);
  // A delta of -100 moves the position from 0 to +100. Without a viewport no scroll is pending, so
  // both forms of the query must agree.
  EXPECT_EQ(y, 100);
  EXPECT_EQ(view_->GetScrollPosition(&x, &y, 1), 1);
  EXPECT_EQ(y, 100);

  // GoHome loads the home page setting; an empty one loads nothing.
  ASSERT_EQ(ui_SetSettingString(KEY_HOME_URL, Url("/para").c_str()), 1);
  // Reset because an earlier load left it at 1; the wait below would otherwise end before the home
  // page was loaded.
  listener_.loadCompleteMain = -1;
  EXPECT_EQ(view_->GoHome(), 1);
  ASSERT_TRUE(PumpUntil([this] { return listener_.loadCompleteMain == 1; }));
  fwString url;
  view_->GetUrl(&url);
  EXPECT_EQ(std::string(url.GetString()), Url("/para"));
  ASSERT_EQ(ui_SetSettingString(KEY_HOME_URL, ""), 1);
  // Empties the log, so the count below sees just the notices that come after this GoHome.
  listener_.Take();
  EXPECT_EQ(view_->GoHome(), 1);
  // The condition is never true, so this runs for the full time and gives a load started by
  // mistake the chance to be logged.
  PumpUntil([] { return false; }, 200);
  EXPECT_EQ(listener_.Count("before"), 0);

  EXPECT_EQ(view_->SetViewSize(400, 600), 1);
  EXPECT_EQ(view_->SetViewSize(-1, 600), 2);
}

TEST_F(WebViewZoomTest, UiApiSettingsAndSingletonsWithNothingRunning) {
  EXPECT_EQ(ui_SetSettingInt(KEY_ZOOM_IN_MAX_RATE, 321), 1);
  EXPECT_EQ(ui_GetSettingInt(KEY_ZOOM_IN_MAX_RATE), 321);
  EXPECT_EQ(ui_SetSettingInt(KEY_PASSWORD_MANAGER, 0x101), 1);
  // The value written was 0x101, neither 0 nor 1, and the boolean read must still answer exactly
  // 1.
  EXPECT_EQ(ui_GetSettingBool(KEY_PASSWORD_MANAGER), 1);
  EXPECT_EQ(ui_SetSettingString(KEY_HOME_URL, "http://home.example/"), 1);
  char home[64] = {};
  // Goes in as the size of the buffer, ending zero included.
  uint32_t size = sizeof home;
  EXPECT_EQ(ui_GetSetting(KEY_HOME_URL, home, &size), 1);
  EXPECT_STREQ(home, "http://home.example/");
  // An unknown key reads as 0, which the caller cannot tell from a stored 0.
  EXPECT_EQ(ui_GetSettingInt(200), 0) << "no such key";

  uint8_t record[32] = {};
  EXPECT_EQ(ui_GetDownloadStatus(record, sizeof record), 2) << "no transfer";
  EXPECT_EQ(ui_StopDownload(), 1);
  EXPECT_EQ(ui_StopDownload(), 1);
  EXPECT_EQ(ui_GetFaviconImage("http://a.example/"), nullptr);
  EXPECT_EQ(ui_HasFavicon(nullptr), 2);
  // The gesture table loads (or, without a file, takes its defaults) on
  // first use: gesture 1 runs action 8, gesture 8 has none.
  int32_t action = 5;
  EXPECT_EQ(ui_GetGestureAction(1, nullptr), 0);
  EXPECT_EQ(ui_GetGestureAction(8, &action), 0);
  // Still 5, the starting value: a gesture without an action leaves the output untouched.
  EXPECT_EQ(action, 5);
  EXPECT_EQ(ui_GetGestureAction(1, &action), 1);
  EXPECT_EQ(action, 8);
  // The table was created by the first query above. Dropping it makes the next user in this
  // process load it again.
  uiGestureTable::ReleaseInstance();
}

}  // namespace
}  // namespace webviewtest

namespace webviewtest {
namespace {

TEST_F(WebViewLayoutTest, AnAttachedViewportGetsThePointerAndThePendingScroll) {
  uiViewport* viewport = ui_CreateViewport(480, 1200, 480, 700);
  ASSERT_NE(viewport, nullptr);
  EXPECT_EQ(view_->AttachViewport(viewport), 1);
  // Attaching links both ways: the viewport knows its controller and the view knows its viewport.
  // Detaching below must clear the viewport's side again.
  EXPECT_EQ(viewport->Controller(), view_);
  EXPECT_EQ(view_->Viewport(), viewport);
  ASSERT_TRUE(LoadAndWait(Url("/lines")));
  EXPECT_EQ(ui_SyncViewport(view_), 1);
  // This and the ui_ClampScroll call answer 2 on a view without a viewport, and 1 now that one is
  // attached.
  EXPECT_EQ(ui_StartSmartZoom(view_), 1);
  int32_t ox = 0, oy = 0;
  EXPECT_EQ(ui_ClampScroll(view_, 0, 10, &ox, &oy), 1);
  // A scroll step moves only the viewport's picture: the core's position
  // stays, and the shown position is the core's less the pending scroll.
  EXPECT_EQ(view_->ScrollBy(0, -40, &ox, &oy), 1);
  int32_t rawX = 0, rawY = 0, x = 0, y = 0;
  view_->GetScrollPosition(&rawX, &rawY, 1);
  view_->GetScrollPosition(&x, &y, 0);
  EXPECT_NE(viewport->PendingScrollY(), 0);
  // With a core position of 0 and -40 pending, for example, the shown position would be 40.
  EXPECT_EQ(rawY - viewport->PendingScrollY(), y);
  EXPECT_EQ(ui_EndViewportScroll(view_, 1), 1);
  // SetRect moves the overlay with the view.
  EXPECT_EQ(view_->SetRect(0, 20, 480, 680), 1);
  if (mwWindow* overlay = viewport->Overlay()) {
    fwRect r;
    overlay->GetRect(0, &r);
    // The last argument of SetRect is a height and not a bottom edge. With a top of 20, a bottom
    // of 680 would have made the overlay 660 high.
    EXPECT_EQ(r.Height(), 680);
  }
  // Detached before it is deleted, so the view keeps no pointer to a viewport that is gone.
  EXPECT_EQ(view_->AttachViewport(nullptr), 1);
  EXPECT_EQ(viewport->Controller(), nullptr);
  delete viewport;
}

}  // namespace
}  // namespace webviewtest

namespace webviewtest {
namespace {

TEST_F(WebViewLayoutTest, FindTextMovesToEachMatchInTurn) {
  ASSERT_TRUE(LoadAndWait(Url("/lines")));
  EXPECT_EQ(view_->GetFindMode(), 0);
  int32_t x = 0, y = 0;
  ASSERT_EQ(ui_FindText(view_, "line 50"), 1);
  view_->GetScrollPosition(&x, &y, 1);
  EXPECT_GT(y, 0);
  EXPECT_EQ(view_->GetFindMode(), 1);
  // "Line 7" matches lines 7 and 70-79: the first is in view at the top and
  // the page stays; the next is far below, and the page moves to it.
  ASSERT_EQ(view_->ResetFindState(), 1);
  EXPECT_EQ(view_->GetFindMode(), 0);
  // ScrollBy negates its deltas, so the positive y found above takes the page back to 0. The new
  // search must start from the top for its first match to be in view already. Both output pointers
  // may be null.
  view_->ScrollBy(0, y, nullptr, nullptr);
  ASSERT_EQ(ui_FindText(view_, "LINE 7"), 1);
  int32_t first = 0;
  view_->GetScrollPosition(&x, &first, 1);
  EXPECT_EQ(first, 0);
  // Repeating the same text goes on from the last match. If it began again at the top, the page
  // would stay where it is and the check below would fail.
  ASSERT_EQ(ui_FindText(view_, "LINE 7"), 1);
  int32_t second = 0;
  view_->GetScrollPosition(&x, &second, 1);
  EXPECT_GT(second, first);
  // No match and an empty text give the same answer, 2.
  EXPECT_EQ(ui_FindText(view_, "no such words"), 2);
  EXPECT_EQ(ui_FindText(view_, ""), 2);
}

}  // namespace
}  // namespace webviewtest

namespace webviewtest {
namespace {

TEST_F(WebViewTest, APageComingBackWithoutMetaTakesItsMetaFromTheHistoryEntry) {
  // The range 25 to 400 is wide enough for both 150 and 180 to pass without being clamped.
  ASSERT_EQ(ui_SetSettingInt(KEY_ZOOM_IN_MAX_RATE, 400), 1);
  ASSERT_EQ(ui_SetSettingInt(KEY_ZOOM_OUT_MIN_RATE, 25), 1);
  ASSERT_TRUE(LoadAndWait(Url("/meta")));
  EXPECT_EQ(view_->StandardContent(), 1);
  ASSERT_TRUE(LoadAndWait(Url("/plain")));
  ASSERT_TRUE(LoadAndWait(Url("/para")));
  EXPECT_EQ(view_->StandardContent(), 0);
  // The entry of /meta remembers what its page asked for.
  IEngineHistory* history = nullptr;
  ASSERT_FALSE(fw_Failed(view_->CoreView()->GetHistory(&history)));
  IEngineHistoryEntry* entry = nullptr;
  // The offset counts from the current page: /para is 0, /plain is -1 and /meta is -2.
  ASSERT_FALSE(fw_Failed(history->GetEntry(-2, &entry)));
  int32_t kind = 0, metaZoom = 0;
  entry->GetContentKind(&kind);
  entry->GetMetaZoom(&metaZoom);
  EXPECT_EQ(kind, 7);
  EXPECT_EQ(metaZoom, 150);
  entry->Release();
  // /plain has no meta of its own: give its entry some, then go back to it.
  ASSERT_FALSE(fw_Failed(history->GetEntry(-1, &entry)));
  // Writes the same kind that the entry of /meta was found to hold. The zoom is 180 and not 150,
  // so the value seen after going back can only have come from this entry.
  entry->SetContentKind(7);
  entry->SetMetaZoom(180);
  entry->Release();
  history->Release();
  // The three loads before left this at 1, so it is reset before the wait for the history load.
  listener_.loadCompleteMain = -1;
  view_->GoToHistoryEntry(-1);
  ASSERT_TRUE(PumpUntil([this] { return listener_.loadCompleteMain == 1; }));
  fwString title;
  view_->GetTitle(&title);
  EXPECT_STREQ(title.GetString(), "Plain Page");
  EXPECT_EQ(view_->StandardContent(), 1);
  EXPECT_EQ(view_->MetaZoom(), 180);
  // A new load of the same page (load type 0) does not look at the entry.
  ASSERT_TRUE(LoadAndWait(Url("/plain")));
  EXPECT_EQ(view_->StandardContent(), 0);
  EXPECT_EQ(view_->MetaZoom(), -1);
}

}  // namespace
}  // namespace webviewtest

namespace webviewtest {
namespace {

TEST_F(WebViewLayoutTest, TheBlockUnderAPointIsTheFirstBlockElementAboveIt) {
  ASSERT_TRUE(LoadAndWait(Url("/linked")));  // <p>plain <a>LINK</a></p>
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  // Over "plain": the text, then the paragraph (a block) ends the walk. The
  // paragraph's 1em top margin (16) takes in the body's 8.
  ASSERT_EQ(view_->GetBlockRectAt(10, 20, &left, &top, &right, &bottom), 1);
  EXPECT_EQ(left, 8);
  EXPECT_EQ(top, 16);
  EXPECT_GT(bottom, top);
  // Kept from the first point, to be compared after the zoom changes.
  const int32_t width = right - left;
  // Over "LINK": the link is no block; its rectangle joins the paragraph's.
  int32_t l2 = 0, t2 = 0, r2 = 0, b2 = 0;
  ASSERT_EQ(view_->GetBlockRectAt(right - 2, 20, &l2, &t2, &r2, &b2), 1);
  EXPECT_EQ(l2, left);
  EXPECT_EQ(r2, right);
  // Positions are those of the current scale.
  ASSERT_EQ(view_->SetZoomPercent(200), 1);
  ASSERT_EQ(view_->GetBlockRectAt(20, 40, &left, &top, &right, &bottom), 1);
  EXPECT_EQ(left, 16);
  // Edges are rounded to whole pixels at each scale, so the doubled width may be off by up to 2.
  EXPECT_NEAR(right - left, 2 * width, 2);
  // Nothing under the point: 2.
  EXPECT_EQ(view_->GetBlockRectAt(5000, 5000, &left, &top, &right, &bottom), 2);

  // A page of plain text has only text nodes: no block ends the walk.
  std::string host;
  // The view loads the file by its device path, but the test writes it with the standard library
  // and therefore needs the matching host path.
  ASSERT_TRUE(Corvane_MapDevicePath("/corefiles/plain.txt", host));
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  // The stream is a temporary and closes at the end of this statement, so the text is on disk
  // before the view loads the file.
  std::ofstream(host, std::ios::binary) << "just words";
  ASSERT_EQ(view_->SetZoomPercent(100), 1);
  ASSERT_TRUE(LoadAndWait("file:///corefiles/plain.txt"));
  EXPECT_EQ(view_->GetBlockRectAt(10, 10, &left, &top, &right, &bottom), 2);
  // The node rectangle of the UI API: empty for a null node.
  int32_t x = 1, y = 1, w = 1, h = 1;
  EXPECT_EQ(ui_GetNodeRect(view_, 0, &x, &y, &w, &h), 1);
  EXPECT_EQ(x + y + w + h, 0);
  EXPECT_EQ(ui_CancelSelection(view_), 1);
  EXPECT_EQ(view_->GetFocusedRect(&x, &y, &w, &h), 0) << "nothing has the focus";
}

}  // namespace
}  // namespace webviewtest

namespace webviewtest {
namespace {

TEST_F(WebViewZoomTest, SettingsWrittenForTheControllerReachItsCoreView) {
  IEngineSettings* s = nullptr;
  ASSERT_FALSE(fw_Failed(view_->CoreView()->GetSettings(&s)));
  int32_t height = 0;
  // The height in use now is the base for the values below, so each written value is sure to
  // differ from it whatever the default is.
  ASSERT_FALSE(fw_Failed(s->GetInt2(CORE_SETTING_FONT_HEIGHT, &height)));
  int32_t value = height + 7;
  uint32_t size = sizeof value;
  // Passing the view as the first argument is what carries the value on to the core.
  // ui_SetSettingInt below takes no view, so the core keeps height + 7 while the stored setting
  // moves to height + 9.
  ASSERT_EQ(uiSettings::GetInstance()->Access(view_, UI_SETTING_WRITE, KEY_DEFAULT_FONT_HEIGHT, &value, &size, 0), 1);
  int32_t pushed = 0;
  s->GetInt2(CORE_SETTING_FONT_HEIGHT, &pushed);
  EXPECT_EQ(pushed, height + 7);
  // Without a controller only the setting changes.
  value = height + 9;
  ASSERT_EQ(ui_SetSettingInt(KEY_DEFAULT_FONT_HEIGHT, value), 1);
  s->GetInt2(CORE_SETTING_FONT_HEIGHT, &pushed);
  EXPECT_EQ(pushed, height + 7);
  s->Release();
}

}  // namespace
}  // namespace webviewtest

namespace webviewtest {
namespace {

TEST_F(WebViewLayoutTest, ElementRectanglesFollowTheLayoutAndTheScale) {
  ASSERT_TRUE(LoadAndWait(Url("/linked")));  // <p>plain <a>LINK</a></p>
  IEngineFrame* frame = nullptr;
  ASSERT_FALSE(fw_Failed(view_->CoreView()->GetMainFrame(&frame)));
  IEngineDocument* document = nullptr;
  frame->GetDocument(&document);
  frame->Release();
  ASSERT_NE(document, nullptr);
  fwWStrBlock* tag = fw_WStrAlloc(u"a", 1);
  IEngineCollection* links = nullptr;
  document->GetElementsByTagName(tag, &links);
  fw_WStrRelease(tag);
  document->Release();
  ASSERT_NE(links, nullptr);
  IBase* link = nullptr;
  links->Item(0, &link);
  links->Release();
  ASSERT_NE(link, nullptr);
  // The word holds no reference; link must stay referenced until the last call that uses it.
  const auto word = reinterpret_cast<uintptr_t>(link);

  int32_t x = 0, y = 0, w = 0, h = 0;
  ASSERT_EQ(ui_GetElementRect(view_, word, 0, &x, &y, &w, &h), 1);
  EXPECT_GT(x, 8) << "the link follows the word before it";
  EXPECT_EQ(y, 16) << "below the paragraph's top margin";
  EXPECT_GT(w, 0);
  int32_t px = 0, py = 0, pw = 0, ph = 0;
  ASSERT_EQ(ui_GetElementPartRect(view_, word, 0, &px, &py, &pw, &ph), 1);
  // The link's text is one run, so part 0 starts where the whole element does and part 1 does not
  // exist.
  EXPECT_EQ(px, x);
  EXPECT_EQ(ui_GetElementPartRect(view_, word, 1, &px, &py, &pw, &ph), 2) << "one run only";
  fwRect at;
  // One point lies a pixel inside the link's corner. The other, at (1, 1), is above the link,
  // whose top is at 16.
  const fwPoint inside(x + 1, y + 1), outside(1, 1);
  EXPECT_EQ(view_->GetElementPoint(word, &inside, &at), 1);
  EXPECT_EQ(at.left, x);
  EXPECT_EQ(view_->GetElementPoint(word, &outside, &at), 0);
  EXPECT_EQ(view_->GetElementPoint(word, &inside, nullptr), 0);
  // At twice the scale the rectangle doubles.
  ASSERT_EQ(view_->SetZoomPercent(200), 1);
  int32_t x2 = 0, y2 = 0, w2 = 0, h2 = 0;
  ASSERT_EQ(ui_GetElementRect(view_, word, 0, &x2, &y2, &w2, &h2), 1);
  EXPECT_EQ(x2, 2 * x);
  EXPECT_NEAR(w2, 2 * w, 2);
  // The scale is 200 percent by now, so the old x and y no longer lie on the link; the expected
  // answer is still 1, because the element is no field.
  EXPECT_EQ(view_->HitTestField(word, x, y), 1) << "not a field: 1";
  link->Release();
}

}  // namespace
}  // namespace webviewtest

namespace webviewtest {
namespace {

TEST_F(WebViewZoomTest, DuringAMainFrameLoadTheZoomReachesTheEntryOnlyWhenAskedFor) {
  ASSERT_TRUE(LoadAndWait(Url("/plain")));
  EXPECT_EQ(view_->GetHistoryZoom(), 100);
  view_->LoadUrl(Url("/slow").c_str());
  // Waits for both signs of a running load, the status notice and the main frame flag. Zooming
  // earlier could still reach the entry and hide the rule under test.
  ASSERT_TRUE(PumpUntil([this] { return listener_.Count("status 3") >= 1 && view_->MainFrameLoading() == 1; }));
  ASSERT_EQ(view_->SetZoomPercent(130), 1);
  EXPECT_EQ(view_->GetHistoryZoom(), 100) << "a load runs: the entry keeps its zoom";
  view_->SetHistoryZoomPending(1);
  // The request holds for one zoom change: this call writes 140 into the entry and clears the flag
  // again.
  ASSERT_EQ(view_->SetZoomPercent(140), 1);
  EXPECT_EQ(view_->GetHistoryZoom(), 140);
  EXPECT_EQ(view_->HistoryZoomPending(), 0);
  // The end of the load stores the zoom of the page in its entry.
  view_->StopLoading();
  EXPECT_EQ(view_->GetHistoryZoom(), 140);
}

}  // namespace
}  // namespace webviewtest
