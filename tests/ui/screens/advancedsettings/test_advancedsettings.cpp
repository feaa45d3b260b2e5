// The advanced settings window and the windows it opens, end to end: the
// library started with the real main frame in the headless host, a page of
// the browser view tests' server loaded, the main menu's "Setting" row, the
// settings screen's "Advanced Setting" button, then the window's own
// buttons, choice lists, soft keys and message boxes, all by taps. What is
// saved is checked where it lands: the User-Agent and Cookie headers the
// server receives, "gesture_info.dat" byte for byte, "cwconfiguration.ini"
// read with Python after the library stopped, the cookie jar, the HTTP
// cache, the history list and the views' back/forward histories. The
// pictures are kept under tests/data/advancedsettings/ and written anew,
// after a reviewed change of the look, by running with
// CORVANE_UPDATE_ADVANCED_PICTURES=1.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/clComponent.h"
#include "framework/fwComponentManager.h"
#include "framework/ids/fwEventIds.h"
#include "framework/engine/nwICache.h"
#include "framework/engine/cvEngine.h"
#include "tests/ui/screens/settings/settings_fixture.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/base/uiMasterPassword.h"
#include "ui/app/view/uiWebView.h"
#include "ui/pages/uiGestureTable.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/screens/uiBrowserSettingsWindow.h"
#include "ui/screens/uiFeedSettingsWindow.h"
#include "ui/screens/uiGestureSettingsWindow.h"
#include "ui/screens/uiMasterPasswordCheckWindow.h"
#include "ui/screens/uiMasterPasswordSetupWindow.h"
#include "ui/screens/uiMemoryManagerWindow.h"
#include "ui/screens/uiSavedLoginListWindow.h"
#include "ui/screens/uiSecuritySettingsWindow.h"
#include "ui/screens/uiSettingsOptionDialog.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiStaticText.h"
#include "platform/win32/win32_strings.h"

namespace advancedtest {

// The master password's hash comes from the crypto component: naming its
// entry links it in.
fwComponentEntry volatile g_cryptoEntry = &cl_ComponentEntry;

namespace {

using Window = uiBrowserSettingsWindow;
using Memory = uiMemoryManagerWindow;

constexpr const char* kUpdate = "CORVANE_UPDATE_ADVANCED_PICTURES";

// The file's item of one entry.
std::string Item(int gesture, int action) {
  return "<GESTURE_ITEM>\n\t<GESTURE>" + std::to_string(gesture) + "</GESTURE>\n\t<ACTION>" + std::to_string(action) +
         "</ACTION>\n</GESTURE_ITEM>\n";
}
std::string DefaultItems() {
  std::string text;
  for (const auto& e : uiGestureTable::kDefaults) text += Item(e.gesture, e.action);
  return text;
}

class AdvancedTest : public settingstest::SettingsTest {
 protected:
  std::string ProgramFile(const char* name) {
    std::string folder;
    EXPECT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
    return folder + "/" + name;
  }
  std::string ReadFile(const char* name, bool* exists = nullptr) {
    std::ifstream in(ProgramFile(name), std::ios::binary);
    if (exists) *exists = bool(in);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  void WriteFile(const char* name, const std::string& bytes) {
    std::ofstream out(ProgramFile(name), std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  // The settings screen from the menu, then its "Advanced Setting" button.
  Window* OpenAdvanced() {
    uiSettingsScreen* screen = OpenSettings();
    if (!screen) return nullptr;
    TapRow(screen, 12, screen->AdvancedButton());
    engine_->host().PumpUntil([&] { return screen->AdvancedWindow() && screen->AdvancedWindow()->IsVisible(); },
                              3000);
    Settle(400);
    return screen->AdvancedWindow();
  }
  // The advanced window closes (after "Saved." or at once), then the
  // settings screen by Close.
  void CloseAll() {
    uiSettingsScreen* screen = Screen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(engine_->host().PumpUntil([&] { return screen->AdvancedWindow() == nullptr; }, 5000));
    Pump(400);
    TapBarItem(UI_COMMAND_CLOSE_BACK);
    ASSERT_TRUE(WaitClosed());
  }
  void TapControl(Window* w, int rect, uiWindow* control) { TapScrolled(w->Panel(), w->LayoutRectAt(rect), control); }
  // One of the four buttons (rect 6-9 of the window) and the window it opens.
  template <class Sub>
  Sub* OpenSub(Window* w, uiButton* button, Sub* (Window::*slot)() const, int rect) {
    TapControl(w, rect, button);
    engine_->host().PumpUntil([&] { return (w->*slot)() && (w->*slot)()->IsVisible(); }, 3000);
    Settle(400);
    return (w->*slot)();
  }
  void ChooseAgent(Window* w, const char* text) {
    TapControl(w, 4, w->UserAgentChoice());
    ASSERT_NE(w->ChoiceList(), nullptr) << "the choice opens its list";
    TapListRow(w->ChoiceList(), text);
  }
  // The User-Agent of a fresh load of /agent.
  std::string SentAgent() {
    EXPECT_TRUE(Load(Active(), Url("/agent")));
    std::string agent = "<none>";
    for (const std::string& line : server_->Lines())
      if (line.rfind("agent ", 0) == 0) agent = line.substr(6);
    return agent;
  }
  std::string SentCookie() {
    EXPECT_TRUE(Load(Active(), Url("/cookie")));
    std::string cookie = "<none>";
    for (const std::string& line : server_->Lines())
      if (line.rfind("cookie ", 0) == 0) cookie = line.substr(7);
    return cookie;
  }
  static ICache* Network() { return static_cast<ICache*>(fw_GetNetworkService()); }
  // How often the active view's core was asked to clear its private data
  // and its resource cache; false without the core's test seam.
  bool ClearCounts(uint32_t* privateData, uint32_t* resourceCache) {
    ICoreStandInRaise* seam = nullptr;
    uiBrowser* view = Active();
    if (view && view->Controller() && view->Controller()->CoreView())
      fw_QueryInterface(view->Controller()->CoreView(), CORE_IID_STANDIN_RAISE, reinterpret_cast<void**>(&seam));
    if (!seam) return false;
    seam->GetClearCounts(privateData, resourceCache);
    seam->Release();
    return true;
  }
  void ExpectPicture(const std::string& name) {
    Settle(400);
    CheckScreenPicture("advancedsettings", name, kUpdate);
  }
};

// ---- the gesture table and its file

TEST_F(AdvancedTest, GestureTableDefaultsFileBytesAndLoadCases) {
  uiGestureTable::ReleaseInstance();
  std::remove(ProgramFile(uiGestureTable::kFileName).c_str());
  {
    // No file: the eight defaults, none for gesture 8; the table's release
    // writes them.
    int32_t action = -1;
    ASSERT_EQ(ui_GetGestureAction(2, &action), 1);
    EXPECT_EQ(action, 1);
    EXPECT_EQ(ui_GetGestureAction(8, &action), 0);
    EXPECT_EQ(ui_GetGestureAction(0, nullptr), 0);
    uiGestureTable* table = uiGestureTable::GetInstance();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Count(), 8);
    EXPECT_EQ(table->SetAction(9, 1), UI_GESTURE_BAD_ARGUMENT);
    EXPECT_EQ(table->SetAction(1, 9), UI_GESTURE_BAD_ARGUMENT);
    EXPECT_EQ(table->SetAction(0, -1), UI_GESTURE_BAD_ARGUMENT);
    EXPECT_EQ(table->SetAction(8, 3), UI_GESTURE_OK);
    EXPECT_EQ(table->Count(), 9) << "gesture 8 is appended";
    uiGestureTable::ReleaseInstance();
    EXPECT_EQ(ReadFile(uiGestureTable::kFileName), DefaultItems() + Item(8, 3));
    ASSERT_EQ(ui_GetGestureAction(8, &action), 1) << "the next reader loads the file";
    EXPECT_EQ(action, 3);
    uiGestureTable::ReleaseInstance();
  }
  // One entry is 73 bytes: 15 + 22 + 20 + 16.
  EXPECT_EQ(Item(0, 5).size(), 73u);
  EXPECT_EQ(Item(0, 5), "<GESTURE_ITEM>\n\t<GESTURE>0</GESTURE>\n\t<ACTION>5</ACTION>\n</GESTURE_ITEM>\n");

  const struct Case {
    const char* name;
    std::string file;
    int answer;
    std::string entriesAfter;  // the file the table writes on release
    bool deleted;
  } cases[] = {
      {"a good file", Item(0, 7) + Item(8, 2), 1, Item(0, 7) + Item(8, 2), false},
      {"no end tag of the first item: empty, no defaults", "<GESTURE_ITEM>\n\t<GESTURE>0</GESTURE>\n", 1, "", false},
      {"no ACTION: deleted, the defaults", "<GESTURE_ITEM>\n\t<GESTURE>0</GESTURE>\n</GESTURE_ITEM>\n", 10,
       DefaultItems(), true},
      {"an ACTION of 9 stops, the defaults follow", Item(1, 4) + Item(2, 9) + Item(3, 3), 2,
       Item(1, 4) + DefaultItems(), false},
      {"an ACTION of -1 is out of range too", Item(1, 4) + Item(2, -1), 2, Item(1, 4) + DefaultItems(), false},
      {"a GESTURE of 12", Item(12, 1), 2, DefaultItems(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(uiGestureTable::kFileName, c.file);
    uiGestureTable table;
    bool exists = false;
    ReadFile(uiGestureTable::kFileName, &exists);
    EXPECT_EQ(exists, !c.deleted);
    EXPECT_EQ(std::string(table.Text().GetString() ? table.Text().GetString() : ""), c.entriesAfter);
    // The loader's own answer, on an empty table.
    table.Clear();
    WriteFile(uiGestureTable::kFileName, c.file);
    EXPECT_EQ(table.Load(nullptr), c.answer);
  }
  std::remove(ProgramFile(uiGestureTable::kFileName).c_str());
  uiGestureTable* table = uiGestureTable::GetInstance();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Load(nullptr), UI_GESTURE_BAD_FILE) << "no file";
  uiGestureTable::ReleaseInstance();
}

// ---- the user agent the network sends

TEST_F(AdvancedTest, EveryUserAgentOptionReachesTheServer) {
  const struct {
    const char* option;
    const char* sent;
  } cases[] = {
      {"MRL(default)",
       "Mozilla/5.0 (BREW; U; BREW 3.1.5; en) AppleWebKit/525.26 (KHTML, like Gecko) Corvane/7.0 Safari/525.26 "
       "480X800 Zeq TR48200"},
      {"IE", "Mozilla/5.0 (compatible; MSIE 7.0; Windows NT 6.0; en-US)"},
      {"FireFox", "Mozilla/5.0 (Windows; U; Windows NT 6.1; en-US; rv:1.9.1) Gecko/20090612 Firefox/3.5"},
      {"iPhone Safari",
       "Mozilla/5.0 (iPhone; U; CPU like Mac OS X; en) AppleWebKit/420+ (KHTML, like Gecko) Version/3.0 "
       "Mobile/1C28 Safari/419.3"},
      {"Safari3.1",
       "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US) AppleWebKit/525.26 (KHTML, like Gecko) Version/3.1 "
       "Safari/525.26"},
      {"Safari4.0",
       "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US) AppleWebKit/530.17 (KHTML, like Gecko) Version/4.0 "
       "Safari/530.17"},
      {"Android Webkit",
       "Mozilla/5.0 (Linux; U; Android 1.5; en-us; generic Build/CUPCAKE) AppleWebKit/528.5+ (KHTML, like Gecko) "
       "Version/3.1.2 Mobile Safari/525.20.1"},
      {"Obigo Q7", "Mozilla/5.0 (compatible; U; Windows NT 5.1; en) Gecko/20061206 Firefox/1.5.0.9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    Window* w = OpenAdvanced();
    ASSERT_NE(w, nullptr);
    ChooseAgent(w, c.option);
    EXPECT_FALSE(w->UserAgentField()->IsEditable()) << "a preset is not edited";
    EXPECT_EQ(FieldText(w->UserAgentField()), c.sent);
    // "Saved." for a moment, then the window closes.
    TapBarItem(Window::kCommandSave);
    CloseAll();
    EXPECT_EQ(SentAgent(), c.sent);
  }
  // A text of the user's own: "User Defined" asks for the keyboard; the
  // text alone is a change that Save stores.
  Window* w = OpenAdvanced();
  ASSERT_NE(w, nullptr);
  const uint32_t keyboards = Frame()->KeyboardCount();
  ChooseAgent(w, "User Defined");
  EXPECT_TRUE(w->UserAgentField()->IsEditable());
  ASSERT_EQ(Frame()->KeyboardCount(), keyboards + 1);
  EXPECT_EQ(Frame()->LastKeyboard().listener, w);
  auto* keyboard = dynamic_cast<uiKeyboardPanel*>(Frame()->InputKeyboard());
  ASSERT_NE(keyboard, nullptr);
  keyboard->OwnLine()->SetText("CorvaneTest/1.0 (mine)");
  TapKeyboardKey(keyboard, KBK_ENTER);
  Pump(300);
  EXPECT_EQ(FieldText(w->UserAgentField()), "CorvaneTest/1.0 (mine)");
  TapBarItem(Window::kCommandSave);
  CloseAll();
  EXPECT_EQ(SentAgent(), "CorvaneTest/1.0 (mine)");
  // Reopened: only a new text is a change; the keyboard with an empty
  // text goes back to "MRL(default)".
  w = OpenAdvanced();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->UserAgentIndex(), 0);
  EXPECT_FALSE(w->HasChanges());
  w->UserAgentField()->SetText("CorvaneTest/2.0");
  EXPECT_TRUE(w->HasChanges()) << "the user's own text alone is a change";
  fwEvent empty = {EV_TEXT_INPUT_DONE, 0, reinterpret_cast<uintptr_t>(w->UserAgentField()),
                   reinterpret_cast<uintptr_t>("")};
  w->OnDialogEvent(uiEvent(EV_TEXT_INPUT_DONE, Frame()->InputKeyboard(), empty.param1, empty.param2));
  EXPECT_EQ(w->UserAgentChoice()->Current(), 1);
  // Close with a change asks 597; "No" closes without saving.
  TapBarItem(UI_COMMAND_CLOSE_BACK);
  ASSERT_NE(w->Popup(), nullptr);
  EXPECT_STREQ(w->Popup()->Text(), "Save Changes?");
  Answer(w->Popup(), false);
  CloseAll();
  EXPECT_EQ(Stored(KEY_USER_AGENT), 0);
  EXPECT_EQ(StoredText(KEY_USER_AGENT_PORTRAIT), "CorvaneTest/1.0 (mine)");

  // A settings file that cannot be written (the name of its new copy is
  // taken by a folder): the notice says so instead of "Saved.".
  std::string folder;
  ASSERT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
  const std::string blocked = folder + "/cwconfiguration.ini.tmp";
  ASSERT_EQ(::mkdir(blocked.c_str(), 0700), 0);
  w = OpenAdvanced();
  ASSERT_NE(w, nullptr);
  ChooseAgent(w, "Safari4.0");
  w->OnCommand(Window::kCommandSave);
  ASSERT_NE(w->Popup(), nullptr);
  EXPECT_STREQ(w->Popup()->Text(), "Failed to Save!");
  CloseAll();
  ::rmdir(blocked.c_str());
}

// ---- security switches, cookies and the protocol versions

TEST_F(AdvancedTest, SecurityWindowCookiesAndProtocolsThroughSave) {
  Store(KEY_PROTOVER, 0xF);
  Store(KEY_VERIFYSERVER, 2);
  Store(KEY_ALLOW_COOKIE, 1);
  // Accept Cookies off: a cookie the server sets is not sent back.
  Window* w = OpenAdvanced();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->SecurityFlags(), 0x7fu) << "every switch on, KEY_VERIFYSERVER 2 counts as on";
  auto* security = OpenSub(w, w->SecurityButton(), &Window::SecurityWindow, 8);
  ASSERT_NE(security, nullptr) << "the button opens the security window";
  EXPECT_TRUE(security->Box(0)->IsToggled());
  EXPECT_TRUE(security->Box(4)->IsToggled());
  TapWindow(security->Box(0));  // Accept Cookies
  TapWindow(security->Box(4));  // Enable SSL 3.0
  TapBarItem(uiSecuritySettingsWindow::kCommandSave);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return !security->IsVisible(); }, 3000));
  Settle(400);
  EXPECT_EQ(w->SecurityFlags(), 0x7fu & ~(Window::kFlagCookies | Window::kFlagSsl3));
  EXPECT_TRUE(w->HasChanges());
  TapBarItem(Window::kCommandSave);
  CloseAll();
  EXPECT_EQ(Stored(KEY_PROTOVER), 0xD);
  EXPECT_EQ(Stored(KEY_VERIFYSERVER), 2) << "an unchanged box keeps its key";
  EXPECT_EQ(Stored(KEY_ALLOW_COOKIE) & 0xff, 0);
  ASSERT_TRUE(Load(Active(), Url("/setcookie")));
  EXPECT_EQ(SentCookie(), "-");

  // On again: the cookie comes back.
  w = OpenAdvanced();
  ASSERT_NE(w, nullptr);
  security = OpenSub(w, w->SecurityButton(), &Window::SecurityWindow, 8);
  ASSERT_NE(security, nullptr);
  EXPECT_FALSE(security->Box(0)->IsToggled());
  TapWindow(security->Box(0));
  TapBarItem(uiSecuritySettingsWindow::kCommandSave);
  Settle(400);
  TapBarItem(Window::kCommandSave);
  CloseAll();
  ASSERT_TRUE(Load(Active(), Url("/setcookie")));
  EXPECT_EQ(SentCookie(), "memo=kept");

  // The stored values after a restart, as Python reads the file.
  StopEngine();
  const std::map<std::string, std::string> ini = ReadIni();
  auto value = [&](const char* key) {
    auto it = ini.find(key);
    return it == ini.end() ? std::string("<missing>") : it->second;
  };
  EXPECT_EQ(value("PROTOVER"), "13");
  EXPECT_EQ(value("ALLOW_COOKIE"), "true");
  StartEngine();
  ASSERT_TRUE(Load(Active(), Url("/page/1")));
  w = OpenAdvanced();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->SecurityFlags(), 0x7fu & ~Window::kFlagSsl3);
}

// ---- gestures and feeds through their windows

TEST_F(AdvancedTest, GestureAndFeedWindowsEditTheWorkingCopiesUntilSave) {
  uiGestureTable::ReleaseInstance();
  std::remove(ProgramFile(uiGestureTable::kFileName).c_str());
  Store(KEY_CHECK_FOR_UPDATE, 0);
  Store(KEY_MAXIMUM_FEED_ITEMS, 100);
  Window* w = OpenAdvanced();
  ASSERT_NE(w, nullptr);
  auto* gestures = OpenSub(w, w->GestureButton(), &Window::GestureWindow, 6);
  ASSERT_NE(gestures, nullptr);
  EXPECT_STREQ(gestures->Choice(0)->Text(), "Favorites");
  EXPECT_STREQ(gestures->Choice(2)->Text(), "Back");
  // A choice, then Close: the working copy stays.
  TapWindow(gestures->Choice(0));
  TapListRow(gestures->OptionList(), "Reload");
  EXPECT_STREQ(gestures->Choice(0)->Text(), "Reload");
  EXPECT_STREQ(gestures->Choice(1)->Text(), "History") << "only the box that opened the list";
  TapBarItem(UI_COMMAND_CLOSE_BACK);
  Settle(400);
  EXPECT_EQ(w->GestureActions()[0], 5);
  EXPECT_FALSE(w->HasChanges());
  gestures = OpenSub(w, w->GestureButton(), &Window::GestureWindow, 6);
  ASSERT_NE(gestures, nullptr);
  TapWindow(gestures->Choice(0));
  TapListRow(gestures->OptionList(), "Reload");
  TapBarItem(uiGestureSettingsWindow::kCommandSave);
  Settle(400);
  EXPECT_EQ(w->GestureActions()[0], 3);

  auto* feeds = OpenSub(w, w->FeedButton(), &Window::FeedWindow, 7);
  ASSERT_NE(feeds, nullptr);
  EXPECT_STREQ(feeds->UpdateChoice()->Text(), "Automatic");
  EXPECT_STREQ(feeds->ItemsChoice()->Text(), "50") << "a count the box does not have shows 50";
  TapWindow(feeds->UpdateChoice());
  TapListRow(feeds->OptionList(), "Manual");
  TapWindow(feeds->ItemsChoice());
  TapListRow(feeds->OptionList(), "75");
  TapBarItem(uiFeedSettingsWindow::kCommandSave);
  Settle(400);
  EXPECT_EQ(w->FeedValues()[0], 1);
  EXPECT_EQ(w->FeedValues()[1], 75);
  // Nothing is stored before the window's own Save.
  EXPECT_EQ(Stored(KEY_MAXIMUM_FEED_ITEMS), 100);
  bool exists = true;
  ReadFile(uiGestureTable::kFileName, &exists);
  EXPECT_FALSE(exists);
  TapBarItem(Window::kCommandSave);
  CloseAll();
  EXPECT_EQ(Stored(KEY_CHECK_FOR_UPDATE), 1);
  EXPECT_EQ(Stored(KEY_MAXIMUM_FEED_ITEMS), 75);
  std::string expected;
  for (const auto& e : uiGestureTable::kDefaults) expected += Item(e.gesture, e.gesture == 0 ? 3 : e.action);
  EXPECT_EQ(ReadFile(uiGestureTable::kFileName), expected);
  int32_t action = 0;
  ASSERT_EQ(ui_GetGestureAction(0, &action), 1);
  EXPECT_EQ(action, 3);

  // The restore dialog's "Gesture Settings" puts the defaults back in the
  // file.
  uiSettingsScreen* screen = OpenSettings();
  ASSERT_NE(screen, nullptr);
  TapRow(screen, 13, screen->RestoreButton());
  uiSettingsOptionDialog* dialog = screen->RestoreDialog();
  ASSERT_NE(dialog, nullptr);
  Settle(400);
  TapWindow(dialog->Box(2));
  TapBarItem(1);
  Answer(dialog->Popup(), true);
  Settle(200);
  EXPECT_EQ(ReadFile(uiGestureTable::kFileName), DefaultItems());
}

// ---- the memory window

TEST_F(AdvancedTest, MemoryWindowAsksThenClearsWhatIsTicked) {
  ASSERT_TRUE(Load(Active(), Url("/setcookie")));
  ASSERT_TRUE(Load(Active(), Url("/page/2")));
  ASSERT_TRUE(Load(Active(), Url("/page/3")));
  const std::string cached = Url("/page/3");
  ASSERT_TRUE(fw_Succeeded(Network()->IsCached(cached.c_str(), 2)));
  ASSERT_GT(ui_PageStorage_GetChildCount(PAGE_HISTORY_INDEX), 0);
  Settle(300);
  ASSERT_EQ(Frame()->CanGoBackShown(), 1);
  uint32_t clears = 0, cacheClears = 0;
  ASSERT_TRUE(ClearCounts(&clears, &cacheClears));

  Window* w = OpenAdvanced();
  ASSERT_NE(w, nullptr);
  auto* memory = OpenSub(w, w->MemoryButton(), &Window::MemoryWindow, 9);
  ASSERT_NE(memory, nullptr);
  // "Clear All" follows the other five.
  TapWindow(memory->BoxAt(Memory::kAll));
  for (int i = 0; i < Memory::kAll; ++i) EXPECT_TRUE(memory->BoxAt(i)->IsToggled()) << i;
  TapWindow(memory->BoxAt(Memory::kUrlList));
  EXPECT_FALSE(memory->BoxAt(Memory::kAll)->IsToggled());
  TapWindow(memory->BoxAt(Memory::kUrlList));
  EXPECT_TRUE(memory->BoxAt(Memory::kAll)->IsToggled());
  TapBarItem(Memory::kCommandOk);
  ASSERT_NE(memory->Popup(), nullptr);
  EXPECT_STREQ(memory->Popup()->Text(), "Are you sure you want to clear\nAll ?");
  // No keeps the window and its ticks.
  Answer(memory->Popup(), false);
  EXPECT_TRUE(memory->IsVisible());
  EXPECT_TRUE(memory->BoxAt(Memory::kAll)->IsToggled());
  TapWindow(memory->BoxAt(Memory::kAll));
  for (int i = 0; i < Memory::kBoxes; ++i) EXPECT_FALSE(memory->BoxAt(i)->IsToggled()) << i;
  for (int box : {Memory::kHistory, Memory::kCookies, Memory::kCache}) TapWindow(memory->BoxAt(box));
  TapBarItem(Memory::kCommandOk);
  ASSERT_NE(memory->Popup(), nullptr);
  EXPECT_STREQ(memory->Popup()->Text(), "Are you sure you want to clear\nCache, Cookies, History ?");
  Answer(memory->Popup(), true);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return !memory->IsVisible(); }, 3000));
  Settle(400);

  uint32_t clearsAfter = 0, cacheClearsAfter = 0;
  ASSERT_TRUE(ClearCounts(&clearsAfter, &cacheClearsAfter));
  EXPECT_EQ(clearsAfter, clears + 1);
  EXPECT_EQ(cacheClearsAfter, cacheClears + 1);
  EXPECT_TRUE(fw_Failed(Network()->IsCached(cached.c_str(), 2))) << "the HTTP cache is empty";
  EXPECT_EQ(ui_PageStorage_GetChildCount(PAGE_HISTORY_INDEX), 0);
  EXPECT_EQ(Frame()->CanGoBackShown(), 0);
  uint8_t back = 1;
  Active()->Controller()->CoreView()->CanGoBack(&back);
  EXPECT_EQ(back, 0);
  EXPECT_FALSE(w->HasChanges()) << "nothing of it is a setting";
  TapBarItem(UI_COMMAND_CLOSE_BACK);
  CloseAll();
  EXPECT_EQ(SentCookie(), "-") << "the cookie jar is empty";

  // OK with nothing ticked closes at once; the view's core is not asked.
  w = OpenAdvanced();
  ASSERT_NE(w, nullptr);
  memory = OpenSub(w, w->MemoryButton(), &Window::MemoryWindow, 9);
  ASSERT_NE(memory, nullptr);
  TapBarItem(Memory::kCommandOk);
  EXPECT_EQ(memory->Popup(), nullptr);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return !memory->IsVisible(); }, 3000));
  uint32_t unchanged = 0;
  ASSERT_TRUE(ClearCounts(&unchanged, nullptr));
  EXPECT_EQ(unchanged, clearsAfter);
}

// ---- the saved logins, only through the window's button

TEST_F(AdvancedTest, SavedPasswordsButtonLeadsThroughTheMasterPassword) {
  Store(KEY_PASSWORD_MANAGER, 0);
  Window* w = OpenAdvanced();
  ASSERT_NE(w, nullptr);
  // Off: the button is passed over by keys and does not open anything.
  w->Panel()->SetActiveControl(w->SavePasswordsCheck());
  Key(w->Panel(), EV_KEY_DOWN, KC_DOWN);
  Key(w->Panel(), EV_CHAR, KC_DOWN);
  Pump(30);
  EXPECT_EQ(w->Panel()->GetActiveControl(), w->UserAgentChoice());
  TapControl(w, 2, w->SavedPasswordsButton());
  EXPECT_EQ(w->MasterSetupWindow(), nullptr);
  TapControl(w, 1, w->SavePasswordsCheck());
  ASSERT_TRUE(w->SavePasswordsCheck()->IsToggled());
  // No master password yet: the setup window, then the list.
  ASSERT_FALSE(ui_MasterPasswordSet());
  auto* setup = OpenSub(w, w->SavedPasswordsButton(), &Window::MasterSetupWindow, 2);
  ASSERT_NE(setup, nullptr);
  setup->NewField()->SetText("opensesame");
  setup->ConfirmField()->SetText("opensesame");
  TapBarItem(uiMasterPasswordSetupWindow::kCommandSave);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return w->SavedLoginList() != nullptr; }, 5000));
  Settle(400);
  EXPECT_TRUE(ui_MasterPasswordSet());
  EXPECT_TRUE(w->SavedLoginList()->IsVisible());
  TapBarItem(UI_COMMAND_CLOSE_BACK);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return !w->SavedLoginList()->IsVisible(); }, 3000));
  Settle(400);
  // Set: the check window; the right password opens the list.
  auto* check = OpenSub(w, w->SavedPasswordsButton(), &Window::MasterCheckWindow, 2);
  ASSERT_NE(check, nullptr);
  check->PasswordField()->SetText("opensesame");
  TapBarItem(uiMasterPasswordCheckWindow::kCommandOk);
  ASSERT_TRUE(engine_->host().PumpUntil(
      [&] { return w->SavedLoginList() && w->SavedLoginList()->IsVisible() && !w->MasterCheckWindow(); }, 5000));
  Settle(400);
  TapBarItem(UI_COMMAND_CLOSE_BACK);
  Settle(400);
  TapBarItem(Window::kCommandSave);
  CloseAll();
  EXPECT_EQ(Stored(KEY_PASSWORD_MANAGER) & 0xff, 1);
}

// ---- the windows in both orientations

struct ScreenSize {
  int width, height;
};

class AdvancedPictures : public AdvancedTest, public ::testing::WithParamInterface<ScreenSize> {
 protected:
  void SetUp() override {
    screenWidth_ = GetParam().width;
    screenHeight_ = GetParam().height;
    AdvancedTest::SetUp();
  }
};

TEST_P(AdvancedPictures, TheWindowAndItsSubWindows) {
  uiGestureTable::ReleaseInstance();
  std::remove(ProgramFile(uiGestureTable::kFileName).c_str());
  Store(KEY_USER_AGENT, 2);
  Store(KEY_PASSWORD_MANAGER, 1);
  Window* w = OpenAdvanced();
  ASSERT_NE(w, nullptr) << "the settings screen's button opens the window";
  uiCommandBar* bar = Frame()->CommandBar();
  ASSERT_EQ(bar->ItemCount(), 3u);
  EXPECT_EQ(bar->ItemAt(0)->commandId, Window::kCommandSave);
  EXPECT_EQ(bar->ItemAt(2)->commandId, UI_COMMAND_CLOSE_BACK);
  EXPECT_EQ(FieldText(w->UserAgentField()), "Mozilla/5.0 (compatible; MSIE 7.0; Windows NT 6.0; en-US)");
  ExpectPicture("window");
  auto* gestures = OpenSub(w, w->GestureButton(), &Window::GestureWindow, 6);
  ASSERT_NE(gestures, nullptr);
  ExpectPicture("gestures");
  TapBarItem(UI_COMMAND_CLOSE_BACK);
  Settle(400);
  auto* feeds = OpenSub(w, w->FeedButton(), &Window::FeedWindow, 7);
  ASSERT_NE(feeds, nullptr);
  ExpectPicture("feeds");
  TapBarItem(UI_COMMAND_CLOSE_BACK);
  Settle(400);
  auto* memory = OpenSub(w, w->MemoryButton(), &Window::MemoryWindow, 9);
  ASSERT_NE(memory, nullptr);
  for (int box : {Memory::kCache, Memory::kHistory}) TapWindow(memory->BoxAt(box));
  ExpectPicture("memory");
  TapBarItem(UI_COMMAND_CLOSE_BACK);
  Settle(400);
  // "MRL(default)" follows the orientation.
  ChooseAgent(w, "MRL(default)");
  const std::string mrl = FieldText(w->UserAgentField());
  EXPECT_EQ(mrl, Window::PresetUserAgent(1));
  EXPECT_NE(mrl.find(GetParam().width < GetParam().height ? "480X800" : "800X480"), std::string::npos);
  TapBarItem(Window::kCommandSave);
  CloseAll();
  EXPECT_EQ(SentAgent(), mrl) << "the orientation's own string is sent";
}

INSTANTIATE_TEST_SUITE_P(Screens, AdvancedPictures, ::testing::Values(ScreenSize{480, 800}, ScreenSize{800, 480}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// The chosen User-Agent is stored under the key that the network reads for
// the screen's shape, a square one included (where the network reads the
// portrait key).
class AdvancedAgentKeys : public AdvancedPictures {};

TEST_P(AdvancedAgentKeys, TheSavedAgentIsTheOneSent) {
  const char* firefox = "Mozilla/5.0 (Windows; U; Windows NT 6.1; en-US; rv:1.9.1) Gecko/20090612 Firefox/3.5";
  Window* w = OpenAdvanced();
  ASSERT_NE(w, nullptr);
  ChooseAgent(w, "FireFox");
  ASSERT_EQ(FieldText(w->UserAgentField()), firefox);
  TapBarItem(Window::kCommandSave);
  CloseAll();
  EXPECT_EQ(SentAgent(), firefox);
}

INSTANTIATE_TEST_SUITE_P(Screens, AdvancedAgentKeys,
                         ::testing::Values(ScreenSize{480, 800}, ScreenSize{800, 480}, ScreenSize{480, 480}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace advancedtest
