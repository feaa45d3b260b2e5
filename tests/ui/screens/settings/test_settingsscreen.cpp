// The settings screen, its restore-defaults dialog and the favorites pick
// dialogs end to end: the library started with the real main frame in the
// headless host, a page of the browser view tests' server loaded, the
// screen opened by the main menu's "Setting" row and driven by taps on its
// rows, choice lists, soft keys and message boxes, and by keys. Saved
// values are read back from "cwconfiguration.ini" with Python after the
// library stopped, and the screen of a restarted library shows them. The
// pictures are kept under tests/data/settingsscreen/ and written anew,
// after a reviewed change of the look, by running with
// CORVANE_UPDATE_SETTINGS_PICTURES=1.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/fwComponentManager.h"
#include "framework/port/fwFile.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "framework/engine/cvEngine.h"
#include "tests/ui/app/view/browser/view_fixture.h"
#include "tests/common/net/peer.h"
#include "tests/ui/screens/settings/settings_fixture.h"
#include "tests/common/testhost/testhost.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/view/uiKeyboard.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/frame/uiMenuPopup.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiWebView.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/screens/uiBookmarkChooserWindow.h"
#include "ui/screens/uiBookmarkPickDialog.h"
#include "ui/screens/uiSettingsOptionDialog.h"
#include "ui/screens/uiSettingsScreen.h"
#include "ui/screens/uiSettingsPanel.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiChoiceBox.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiGridRows.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListDialog.h"
#include "ui/toolkit/uiListItem.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiRadioListView.h"
#include "ui/toolkit/uiRowListView.h"
#include "ui/toolkit/uiStaticText.h"

namespace settingstest {
namespace {

using Row = uiSettingsScreen::CheckRow;

// ---- saving, the file and a restart

TEST_F(SettingsTest, SavedValuesReachTheFileAndARestartedScreen) {
  uiSettingsScreen* screen = OpenSettings();
  ASSERT_NE(screen, nullptr);
  EXPECT_FALSE(screen->HasChanges());
  Choose(screen, 2, screen->SearchChoice(), "Google");
  // "Assign New": the field is editable, starts with "http://www." and the
  // frame's keyboard is asked for; the typed host name comes back from it.
  const uint32_t keyboards = Frame()->KeyboardCount();
  Choose(screen, 0, screen->HomeChoiceBox(), "Assign New");
  EXPECT_TRUE(screen->UrlField()->IsEditable());
  EXPECT_EQ(FieldText(screen->UrlField()), "http://www.");
  ASSERT_EQ(Frame()->KeyboardCount(), keyboards + 1);
  EXPECT_EQ(Frame()->LastKeyboard().listener, screen);
  EXPECT_EQ(Frame()->LastKeyboard().inputMode, 3u);
  ASSERT_NE(Frame()->InputKeyboard(), nullptr);
  // The keyboard's own line takes the typed text; its Enter key commits it.
  auto* keyboard = dynamic_cast<uiKeyboardPanel*>(Frame()->InputKeyboard());
  ASSERT_NE(keyboard, nullptr);
  ASSERT_NE(keyboard->OwnLine(), nullptr);
  EXPECT_EQ(FieldText(keyboard->OwnLine()).rfind("http://www.", 0), 0u);
  keyboard->OwnLine()->SetText("example.test/start");
  TapKeyboardKey(keyboard, KBK_ENTER);
  Settle(300);
  // The address mode's line completes the address as it commits.
  EXPECT_EQ(FieldText(screen->UrlField()), "http://example.test/start");
  EXPECT_FALSE(Frame()->IsPanelVisible()) << "the keyboard closed";
  EXPECT_EQ(Frame()->WindowCount(), 1u) << "the typed home page opens no window";
  // The visible rows by taps; the two hidden ones by keys (they are in the
  // focus chain after "Enable JavaScript").
  TapRow(screen, 4, screen->Row(Row::kLoadImage));
  TapRow(screen, 5, screen->Row(Row::kJavaScript));
  screen->Panel()->SetActiveControl(screen->Row(Row::kJavaScript));
  PanelKey(screen, KC_DOWN);
  EXPECT_EQ(screen->Panel()->GetActiveControl(), screen->Row(Row::kHandheldMedia));
  Key(screen->Row(Row::kHandheldMedia), EV_KEY_DOWN, KC_OK);
  PanelKey(screen, KC_DOWN);
  Key(screen->Row(Row::kXmlStylesheet), EV_KEY_DOWN, KC_OK);
  TapRow(screen, 8, screen->Row(Row::kFlash));
  TapRow(screen, 9, screen->Row(Row::kTextWrapping));
  TapRow(screen, 10, screen->Row(Row::kAutoFit));
  TapRow(screen, 11, screen->Row(Row::kBlockPopups));
  const bool flash = screen->Row(Row::kFlash)->IsToggled();
  const bool wrapping = screen->Row(Row::kTextWrapping)->IsToggled();
  const bool fit = screen->Row(Row::kAutoFit)->IsToggled();
  const bool block = screen->Row(Row::kBlockPopups)->IsToggled();
  const bool handheld = screen->Row(Row::kHandheldMedia)->IsToggled();
  const bool xml = screen->Row(Row::kXmlStylesheet)->IsToggled();
  EXPECT_TRUE(screen->HasChanges());
  // Save by the left soft key: the notice "Saved." for a moment, then the
  // screen closes.
  Key(screen->Panel(), EV_KEY_DOWN, KC_SOFT_LEFT);
  ASSERT_NE(screen->Popup(), nullptr);
  EXPECT_STREQ(screen->Popup()->Text(), "Saved.");
  EXPECT_EQ(screen->Popup()->Kind(), UI_MSGBOX_TIMED);
  EXPECT_TRUE(WaitClosed());
  EXPECT_EQ(Frame()->ViewMode(), 1u) << "back on the page";

  StopEngine();
  const std::map<std::string, std::string> ini = ReadIni();
  auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
  const std::map<std::string, std::string> expected = {
      {"WEB_SEARCH_ENGINE", "1"},      {"START_WITH", "4"},
      {"HOME_URL", "http://example.test/start"}, {"TEXT_MODE", "true"},
      {"JAVA_SCRIPT", "false"},        {"HANDHELD_MEDIA", flag(handheld)},
      {"XML_STYLESHEET", flag(xml)},   {"FLASH", flag(flash)},
      {"TEXT_WRAPPING", flag(wrapping)}, {"AUTO_FIT_TO_SCREEN", flag(fit)},
      {"BLOCK_POPUP", flag(block)},    {"MOBILE_LAYOUT_ALGORITHM", wrapping ? "2" : "1"},
  };
  for (const auto& [key, value] : expected) {
    auto it = ini.find(key);
    ASSERT_NE(it, ini.end()) << key;
    EXPECT_EQ(it->second, value) << key;
  }
  EXPECT_EQ(ini.count("FONT_ZOOM_LEVEL"), 0u) << "the text zoom lives in the views only";

  StartEngine();
  ASSERT_TRUE(Load(Active(), Url("/page/2")));
  screen = OpenSettings();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->HomeChoiceBox()->Current(), uiSettingsScreen::kAssignNew);
  EXPECT_EQ(FieldText(screen->UrlField()), "http://example.test/start");
  EXPECT_EQ(screen->SearchChoice()->Current(), 1);
  const bool rows[Row::kCheckRows] = {false, false, handheld, xml, flash, wrapping, fit, block};
  for (int i = 0; i < Row::kCheckRows; ++i) EXPECT_EQ(screen->Row(i)->IsToggled(), rows[i]) << i;
  EXPECT_FALSE(screen->HasChanges());
  // Save without a change closes at once, without the notice.
  TapBarItem(uiSettingsScreen::kCommandSave);
  EXPECT_EQ(Factory()->Slot(UISLOT_SETTINGS), nullptr);

  // A settings file that cannot be written (the name of its new copy is
  // taken by a folder): the notice says so instead of "Saved.".
  std::string folder;
  ASSERT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
  const std::string blocked = folder + "/cwconfiguration.ini.tmp";
  ASSERT_EQ(::mkdir(blocked.c_str(), 0700), 0);
  screen = OpenSettings();
  ASSERT_NE(screen, nullptr);
  TapRow(screen, 8, screen->Row(Row::kFlash));
  Key(screen->Panel(), EV_KEY_DOWN, KC_SOFT_LEFT);
  ASSERT_NE(screen->Popup(), nullptr);
  EXPECT_STREQ(screen->Popup()->Text(), "Failed to Save!");
  EXPECT_TRUE(WaitClosed());
  ::rmdir(blocked.c_str());
}

// ---- the views take the saved settings

TEST_F(SettingsTest, SavedSettingsReachEveryOpenView) {
  ASSERT_TRUE(Load(Active(), Url("/long")));
  uiBrowser* first = Active();
  uiWebView* firstController = first->Controller();
  ASSERT_NE(firstController, nullptr);
  auto pageHeight = [&] {
    int32_t width = 0, height = 0;
    firstController->GetDocumentSize(&width, &height);
    return height;
  };
  const int32_t before = pageHeight();
  ASSERT_GT(before, 0);
  // A second window, the first one active again.
  ASSERT_EQ(Frame()->OpenWindowWithUrl(Url("/page/3").c_str(), 0), 1);
  uiBrowser* second = Frame()->WindowAt(1);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(WaitIdle(second));
  Frame()->SetActiveView(first);
  Settle(100);
  ASSERT_EQ(Frame()->WindowCount(), 2u);

  // The core's images property as a core starts with it: on.
  auto coreBool = [](uiBrowser* view, uint32_t id, int set) {
    IEngineView* core = view->Controller() ? view->Controller()->CoreView() : nullptr;
    IEngineSettings* settings = nullptr;
    if (!core || fw_Failed(core->GetSettings(&settings)) || !settings) return -1;
    uint8_t value = 0xee;
    if (set >= 0) settings->SetBool(id, uint8_t(set), 1);
    const int got = fw_Succeeded(settings->GetBool(id, &value)) ? value : -1;
    settings->Release();
    return got;
  };
  constexpr uint32_t kCoreImages = 4, kCoreScript = 9;
  for (uiBrowser* view : {first, second}) ASSERT_EQ(coreBool(view, kCoreImages, 1), 1);

  uiSettingsScreen* screen = OpenSettings();
  ASSERT_NE(screen, nullptr);
  Choose(screen, 3, screen->FontChoice(), "Large");
  TapRow(screen, 4, screen->Row(Row::kLoadImage));
  TapRow(screen, 5, screen->Row(Row::kJavaScript));
  TapBarItem(uiSettingsScreen::kCommandSave);
  ASSERT_TRUE(WaitClosed());
  ASSERT_TRUE(WaitIdle(first));
  Settle(300);
  const double ratio = double(pageHeight()) / double(before);
  EXPECT_NEAR(ratio, 1.3, 0.1) << before << " -> " << pageHeight();
  for (uiBrowser* view : {first, second}) {
    EXPECT_EQ(coreBool(view, kCoreImages, -1), 0) << "images are off in every view";
    EXPECT_EQ(coreBool(view, kCoreScript, -1), 0) << "scripts are off in every view";
  }
}

// ---- the home page, change detection and the ways out

class SettingsCases : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    if (HasFatalFailure()) return;
    weather_ = ui_PageStorage_AddBookmark(PAGE_BOOKMARK_INDEX, "Weather", "http://weather.example/");
    radio_ = ui_PageStorage_AddBookmark(PAGE_BOOKMARK_INDEX, "Radio", "http://radio.example/");
    folder_ = ui_PageStorage_CreateFolder(PAGE_BOOKMARK_INDEX, "News");
    daily_ = ui_PageStorage_AddBookmark(folder_, "Daily", "http://daily.example/");
    ASSERT_GT(weather_, 0);
    ASSERT_GT(radio_, 0);
    ASSERT_GT(daily_, 0);
  }
  // The keyboard the screen asked for commits `text`.
  void TypeUrl(const char* text) {
    auto* keyboard = dynamic_cast<uiKeyboardPanel*>(Frame()->InputKeyboard());
    ASSERT_NE(keyboard, nullptr);
    keyboard->OwnLine()->SetText(text);
    TapKeyboardKey(keyboard, KBK_ENTER);
    Settle(200);
  }
  // The tile of a page item in a pick grid.
  static int32_t TileOf(uiBookmarkPickBase* dialog, int32_t item) {
    for (int32_t i = 0; i < dialog->Grid()->RowCount(); ++i)
      if (dialog->ItemOfTile(i) == item) return i;
    return -1;
  }
  // A tap on a tile's check box, or on its body.
  void TapTile(uiBookmarkPickBase* dialog, int32_t item, bool check) {
    const int32_t tile = TileOf(dialog, item);
    ASSERT_GE(tile, 0) << item;
    engine_->host().Paint();
    const uiBookmarkRow* row = dialog->TileAt(tile);
    const fwRect r = check ? row->CheckRect() : row->IconRect();
    TapAt(ScreenPoint(dialog->Grid(), (r.left + r.right) / 2, (r.top + r.bottom) / 2));
    Settle(100);
  }
  uiBookmarkPickDialog* PickFavorites(uiSettingsScreen* screen) {
    Choose(screen, 0, screen->HomeChoiceBox(), "Use Favorites");
    uiBookmarkPickDialog* pick = screen->PickDialog();
    if (pick) Settle(400);
    return pick;
  }
  int32_t weather_ = 0, radio_ = 0, folder_ = 0, daily_ = 0;
};

TEST_F(SettingsCases, EveryHomePageChoiceIsStoredAsItsRuleSays) {
  const std::string current = UrlOf(Active());
  const struct Case {
    const char* name;
    std::function<void(uiSettingsScreen*)> act;
    int32_t start;
    std::string url;
  } cases[] = {
      {"Use Current keeps the page's URL",
       [this](uiSettingsScreen* s) { Choose(s, 0, s->HomeChoiceBox(), "Use Current"); }, 4, current},
      {"Last Page stores an empty field as about:blank",
       [this](uiSettingsScreen* s) { Choose(s, 0, s->HomeChoiceBox(), "Last Page"); }, 1,
       "about:blank"},
      {"a host name gets http://",
       [this](uiSettingsScreen* s) {
         Choose(s, 0, s->HomeChoiceBox(), "Assign New");
         TypeUrl("example.test");
       },
       4, "http://example.test"},
      {"about:blank in capitals stays",
       [this](uiSettingsScreen* s) {
         Choose(s, 0, s->HomeChoiceBox(), "Assign New");
         TypeUrl("ABOUT:BLANK");
       },
       4, "ABOUT:BLANK"},
      {"Use Favorites keeps the ticked bookmark's URL",
       [this](uiSettingsScreen* s) {
         uiBookmarkPickDialog* pick = PickFavorites(s);
         ASSERT_NE(pick, nullptr);
         // One tick at a time: Weather, then Radio.
         TapTile(pick, weather_, true);
         TapTile(pick, radio_, true);
         EXPECT_EQ(pick->TickedTile(), TileOf(pick, radio_));
         EXPECT_FALSE(pick->TileAt(TileOf(pick, weather_))->Checked());
         TapBarItem(uiBookmarkPickBase::kCommandSet);
         EXPECT_EQ(s->PickDialog(), nullptr) << "Set closes the dialog";
         EXPECT_EQ(FieldText(s->UrlField()), "http://radio.example/");
       },
       4, "http://radio.example/"},
      {"a folder's bookmark through the chooser",
       [this](uiSettingsScreen* s) {
         uiBookmarkPickDialog* pick = PickFavorites(s);
         ASSERT_NE(pick, nullptr);
         TapTile(pick, folder_, false);
         uiBookmarkChooserWindow* chooser = pick->Chooser();
         ASSERT_NE(chooser, nullptr);
         Settle(400);
         EXPECT_EQ(chooser->TileAt(0)->Text(), std::string("<<Back"));
         TapBarItem(uiBookmarkPickBase::kCommandSet);
         EXPECT_EQ(s->PickDialog(), pick) << "Set without a tick sends nothing";
         TapTile(chooser, daily_, true);
         TapBarItem(uiBookmarkPickBase::kCommandSet);
         Settle(200);
         EXPECT_EQ(s->PickDialog(), nullptr) << "the chooser's answer closes both";
       },
       4, "http://daily.example/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store(KEY_START_WITH, 0);
    StoreText(KEY_HOME_URL, "http://www.google.com");
    uiSettingsScreen* screen = OpenSettings();
    ASSERT_NE(screen, nullptr);
    c.act(screen);
    ASSERT_EQ(Screen(), screen);
    TapBarItem(uiSettingsScreen::kCommandSave);
    ASSERT_TRUE(WaitClosed());
    EXPECT_EQ(Stored(KEY_START_WITH), c.start);
    EXPECT_EQ(StoredText(KEY_HOME_URL), c.url);
  }
  // Reopened, the stored choice shows "Assign New" with that URL.
  uiSettingsScreen* screen = OpenSettings();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->HomeChoiceBox()->Current(), uiSettingsScreen::kAssignNew);
  EXPECT_EQ(FieldText(screen->UrlField()), "http://daily.example/");
  EXPECT_FALSE(screen->HasChanges());
}

TEST_F(SettingsCases, ChangesTheQuestionTheCancelledPickAndTheKeys) {
  // A stored "about:blank" and a zoom of 120 are no change; 120 shows
  // "Normal".
  Store(KEY_START_WITH, 4);
  StoreText(KEY_HOME_URL, "about:blank");
  ASSERT_TRUE(fw_Succeeded(Active()->Controller()->CoreView()->SetTextZoom(1.2f)));
  uiSettingsScreen* screen = OpenSettings();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->FontChoice()->Current(), 2);
  EXPECT_FALSE(screen->HasChanges());

  // Keys: Down from the last row reaches the first, Up from the search
  // engine passes over the URL field only while it is not editable.
  screen->Panel()->SetActiveControl(screen->RestoreButton());
  PanelKey(screen, KC_DOWN);
  EXPECT_EQ(screen->Panel()->GetActiveControl(), screen->HomeChoiceBox());
  PanelKey(screen, KC_DOWN);
  EXPECT_EQ(screen->Panel()->GetActiveControl(), screen->UrlField()) << "Assign New: the field takes the focus";
  TapBarItem(UI_COMMAND_CLOSE_BACK);
  ASSERT_TRUE(WaitClosed()) << "no change: Close closes at once";

  Store(KEY_START_WITH, 1);
  screen = OpenSettings();
  ASSERT_NE(screen, nullptr);
  screen->Panel()->SetActiveControl(screen->HomeChoiceBox());
  PanelKey(screen, KC_DOWN);
  EXPECT_EQ(screen->Panel()->GetActiveControl(), screen->SearchChoice()) << "the disabled field is passed over";
  PanelKey(screen, KC_UP);
  EXPECT_EQ(screen->Panel()->GetActiveControl(), screen->HomeChoiceBox());

  // A cancelled pick puts "Last Page" back.
  uiBookmarkPickDialog* pick = PickFavorites(screen);
  ASSERT_NE(pick, nullptr);
  TapBarItem(uiBookmarkPickBase::kCommandCancel);
  Settle(200);
  EXPECT_EQ(screen->PickDialog(), nullptr);
  EXPECT_EQ(screen->HomeChoiceBox()->Current(), uiSettingsScreen::kLastPage);
  EXPECT_EQ(screen->StartWith(), uiSettingsScreen::kLastPage);
  EXPECT_FALSE(screen->HasChanges());

  // Close with a change asks 597; "No" closes without saving.
  const int32_t flash = Stored(KEY_FLASH) & 0xff;
  TapRow(screen, 8, screen->Row(Row::kFlash));
  ASSERT_TRUE(screen->HasChanges());
  TapBarItem(UI_COMMAND_CLOSE_BACK);
  ASSERT_NE(screen->Popup(), nullptr);
  EXPECT_STREQ(screen->Popup()->Text(), "Save Changes?");
  Answer(screen->Popup(), false);
  ASSERT_TRUE(WaitClosed());
  EXPECT_EQ(Stored(KEY_FLASH) & 0xff, flash);
}

// ---- restoring defaults

// Turning the screen while the form is open: the screen takes the whole new
// screen, every control its rectangle of the new orientation, and the
// panel keeps its scroll offset within the new content.
TEST_F(SettingsCases, TurningTheScreenMovesTheFormToTheNewRectangles) {
  uiSettingsScreen* screen = OpenSettings();
  ASSERT_NE(screen, nullptr);
  uiLayoutManager* layout = uiAppContext::LayoutManager();
  ASSERT_NE(layout, nullptr);
  const auto width = [](uiWindow* w) {
    fwRect r;
    w->GetClientRect(&r);
    return r.right - r.left;
  };
  const struct {
    int32_t screenWidth, screenHeight;
    int32_t fontRight;  // the font-size row's right edge: 464 or 784
  } turns[] = {{800, 480, 784}, {480, 800, 464}};
  for (const auto& turn : turns) {
    SCOPED_TRACE(turn.screenWidth);
    screen->Panel()->ScrollTo(0, 300);
    int32_t x = 0, before = 0;
    screen->Panel()->GetScrollPosition(&x, &before);
    layout->ChooseNearestOrientation(turn.screenWidth, turn.screenHeight);
    screen->OnLayoutChanged(0);
    Settle(100);
    EXPECT_EQ(width(screen), turn.screenWidth);
    EXPECT_EQ(screen->RowRect(3).right, turn.fontRight);
    EXPECT_EQ(width(screen->FontChoice()), turn.fontRight - 18);
    EXPECT_EQ(width(screen->RestoreButton()), screen->RowRect(13).right - screen->RowRect(13).left);
    int32_t after = 0;
    screen->Panel()->GetScrollPosition(&x, &after);
    EXPECT_EQ(after, before) << "a scrolled form stays where it was";
    // An offset past the end is brought back within the content.
    screen->Panel()->ScrollTo(0, 10000);
    screen->OnLayoutChanged(0);
    int32_t contentWidth = 0, contentHeight = 0;
    screen->Panel()->GetContentSize(&contentWidth, &contentHeight);
    screen->Panel()->GetScrollPosition(&x, &after);
    EXPECT_GT(after, 0);
    EXPECT_LT(after, contentHeight);
  }
  // The form still works after the turns: Close asks nothing.
  TapBarItem(UI_COMMAND_CLOSE_BACK);
  EXPECT_TRUE(WaitClosed());
}

TEST_F(SettingsCases, RestoreWritesTheDefaultsOfTheChosenGroups) {
  auto defaultOf = [](uint32_t key) {
    int32_t value = 0;
    uint32_t size = 4;
    uiSettings::GetInstance()->Access(nullptr, UI_SETTING_READ, key, &value, &size, 1);
    return value;
  };
  auto bools = [](std::initializer_list<uint32_t> keys) {
    std::vector<int32_t> out;
    for (uint32_t key : keys) out.push_back(Stored(key) & 0xff);
    return out;
  };
  // Homepage and Others through the dialog.
  Store(KEY_START_WITH, 1);
  StoreText(KEY_HOME_URL, "http://mine.example/");
  for (uint32_t key : {KEY_JAVA_SCRIPT, KEY_XML_STYLESHEET, KEY_FLASH, KEY_BLOCK_POPUP}) Store(key, !defaultOf(key));
  Store(KEY_WEB_SEARCH_ENGINE, 3);
  Store(KEY_CHECK_FOR_UPDATE, 1);
  uiSettingsScreen* screen = OpenSettings();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->SearchChoice()->Current(), 3);
  TapRow(screen, 13, screen->RestoreButton());
  uiSettingsOptionDialog* dialog = screen->RestoreDialog();
  ASSERT_NE(dialog, nullptr);
  Settle(400);
  // "All" follows the six: on with the sixth, off with any one.
  for (int i = 0; i < 6; ++i) TapWindow(dialog->Box(i));
  EXPECT_TRUE(dialog->Box(uiSettingsOptionDialog::kAllBox)->IsToggled());
  TapWindow(dialog->Box(2));
  EXPECT_FALSE(dialog->Box(uiSettingsOptionDialog::kAllBox)->IsToggled());
  EXPECT_TRUE(dialog->Box(1)->IsToggled());
  TapWindow(dialog->Box(uiSettingsOptionDialog::kAllBox));
  TapWindow(dialog->Box(uiSettingsOptionDialog::kAllBox));
  for (int i = 0; i < 7; ++i) EXPECT_FALSE(dialog->Box(i)->IsToggled()) << i;
  TapWindow(dialog->Box(0));
  TapWindow(dialog->Box(5));
  TapBarItem(1);
  Answer(dialog->Popup(), true);
  Settle(200);
  EXPECT_EQ(screen->RestoreDialog(), nullptr);
  EXPECT_EQ(Stored(KEY_START_WITH), defaultOf(KEY_START_WITH));
  EXPECT_EQ(StoredText(KEY_HOME_URL), "http://www.google.com");
  EXPECT_EQ(bools({KEY_JAVA_SCRIPT, KEY_FLASH, KEY_BLOCK_POPUP}),
            (std::vector<int32_t>{defaultOf(KEY_JAVA_SCRIPT) & 0xff, defaultOf(KEY_FLASH) & 0xff,
                                  defaultOf(KEY_BLOCK_POPUP) & 0xff}));
  EXPECT_EQ(Stored(KEY_XML_STYLESHEET) & 0xff, !defaultOf(KEY_XML_STYLESHEET)) << "Others leaves the style sheets";
  EXPECT_EQ(Stored(KEY_CHECK_FOR_UPDATE), 1) << "feeds were not chosen";
  EXPECT_EQ(screen->SearchChoice()->Current(), defaultOf(KEY_WEB_SEARCH_ENGINE)) << "the controls are reloaded";
  EXPECT_EQ(screen->Row(Row::kXmlStylesheet)->IsToggled(), !defaultOf(KEY_XML_STYLESHEET));

  // The other groups by the dialog's answer, one at a time.
  const struct Group {
    uint32_t mask;
    std::function<void()> before;
    std::function<void()> check;
  } groups[] = {
      {0x08, [] { Store(KEY_CHECK_FOR_UPDATE, 1); Store(KEY_MAXIMUM_FEED_ITEMS, 7); },
       [] {
         EXPECT_EQ(Stored(KEY_CHECK_FOR_UPDATE), 0);
         EXPECT_EQ(Stored(KEY_MAXIMUM_FEED_ITEMS), 25);
       }},
      {0x10,
       [&] {
         for (uint32_t key : {KEY_ALLOW_COOKIE, KEY_AUTOFILL, KEY_SUPPORT_REFERRER, KEY_VERIFYSERVER})
           Store(key, !defaultOf(key));
         Store(KEY_PROTOVER, defaultOf(KEY_PROTOVER) + 1);
       },
       [&] {
         for (uint32_t key : {KEY_ALLOW_COOKIE, KEY_AUTOFILL, KEY_SUPPORT_REFERRER, KEY_VERIFYSERVER})
           EXPECT_EQ(Stored(key) & 0xff, defaultOf(key) & 0xff) << key;
         EXPECT_EQ(Stored(KEY_PROTOVER), defaultOf(KEY_PROTOVER));
       }},
      {0x02,
       [] {
         Store(KEY_MOBILE_LAYOUT_ALGORITHM, 0);
         Store(KEY_TEXT_WRAPPING, 1);
       },
       [&] {
         const int32_t layout = defaultOf(KEY_MOBILE_LAYOUT_ALGORITHM);
         EXPECT_EQ(Stored(KEY_MOBILE_LAYOUT_ALGORITHM), layout == 3 ? 3 : 2);
       }},
  };
  for (const Group& g : groups) {
    SCOPED_TRACE(g.mask);
    g.before();
    fwEvent answer = {EV_SETTINGS_ITEM_CHANGED, 0, 18, g.mask};
    uiWindow::DispatchEvent(screen, &answer);
    g.check();
  }
}

// ---- the screen's way in, its form and its pieces, in both orientations

struct ScreenSize {
  int width, height;
};

class SettingsPictures : public SettingsTest, public ::testing::WithParamInterface<ScreenSize> {
 protected:
  void SetUp() override {
    screenWidth_ = GetParam().width;
    screenHeight_ = GetParam().height;
    SettingsTest::SetUp();
  }
};

TEST_P(SettingsPictures, TheFormTheRestoreDialogAndThePickDialogs) {
  const int32_t folder = ui_PageStorage_CreateFolder(PAGE_BOOKMARK_INDEX, "News");
  ASSERT_GT(folder, 0);
  ASSERT_GT(ui_PageStorage_AddBookmark(folder, "Daily", "http://daily.example/"), 0);
  ASSERT_GT(ui_PageStorage_AddBookmark(PAGE_BOOKMARK_INDEX, "Weather", "http://weather.example/"), 0);

  uiSettingsScreen* screen = OpenSettings();
  ASSERT_NE(screen, nullptr) << "the menu's Setting row opens the screen";
  uiCommandBar* bar = Frame()->CommandBar();
  ASSERT_EQ(bar->ItemCount(), 3u);
  EXPECT_EQ(bar->ItemAt(0)->commandId, uiSettingsScreen::kCommandSave);
  EXPECT_EQ(bar->ItemAt(2)->commandId, UI_COMMAND_CLOSE_BACK);
  EXPECT_EQ(screen->SearchChoice()->ItemCount(), 6) << "the active view has its controller";
  CheckPicture("form");
  // The lower half of the form, scrolled up by the panel.
  TapRow(screen, 13, screen->RestoreButton());
  ASSERT_NE(screen->RestoreDialog(), nullptr);
  uiSettingsOptionDialog* restore = screen->RestoreDialog();
  Settle(400);
  TapWindow(restore->Box(0));  // Homepage
  TapWindow(restore->Box(5));  // Others
  CheckPicture("restore");
  TapBarItem(1);
  ASSERT_NE(restore->Popup(), nullptr);
  EXPECT_STREQ(restore->Popup()->Text(), "Are you sure you want to restore \ndefaults for [Home Page, Others] ?");
  CheckPicture("question");
  Answer(restore->Popup(), false);
  EXPECT_EQ(screen->RestoreDialog(), restore) << "No keeps the dialog";
  TapBarItem(UI_COMMAND_CLOSE_BACK);
  engine_->host().PumpUntil([&] { return screen->RestoreDialog() == nullptr; }, 3000);
  ASSERT_EQ(screen->RestoreDialog(), nullptr);

  // "Use Favorites": the top level, then the folder in the chooser.
  screen->Panel()->ScrollTo(0, 0);
  Choose(screen, 0, screen->HomeChoiceBox(), "Use Favorites");
  uiBookmarkPickDialog* pick = screen->PickDialog();
  ASSERT_NE(pick, nullptr);
  Settle(400);
  CheckPicture("pick");
  // The top level's folders and "MRL Home" in child order, then its
  // bookmarks.
  std::vector<std::string> titles;
  int32_t news = -1;
  for (int32_t i = 0; i < pick->Grid()->RowCount(); ++i) {
    titles.push_back(pick->TileAt(i)->Text() ? pick->TileAt(i)->Text() : "");
    if (pick->ItemOfTile(i) == folder) news = i;
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"FavoriteBar", "MRL Home", "News", "Weather"}));
  ASSERT_GE(news, 0);
  EXPECT_FALSE(pick->TileAt(news)->HasCheckBoxB()) << "a folder has no check box";
  EXPECT_TRUE(pick->TileAt(news + 1)->HasCheckBoxB());
  const fwRect tile = pick->Grid()->RowAt(news)->Rect();
  TapAt(ScreenPoint(pick->Grid(), tile.left + 10, tile.top + 10));
  ASSERT_NE(pick->Chooser(), nullptr) << "a folder tile opens the chooser";
  Settle(400);
  CheckPicture("chooser");
}

INSTANTIATE_TEST_SUITE_P(Screens, SettingsPictures, ::testing::Values(ScreenSize{480, 800}, ScreenSize{800, 480}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace settingstest
