// The saved-login windows on the started library with the real main frame:
// the master password setup window (modes 0 and 1) and check window, the
// saved-login list and details windows, opened as the settings window opens
// them (Create with the owner and layout rectangle 93) and driven by taps on
// the command bar and on their popups through the headless host; and the
// save-login bar of a login form submitted on a page of the browser view
// tests' server. What is stored is read back from the files the library
// wrote (cwconfiguration.ini, userinfo_list.xml) with Python. The pictures
// are kept under tests/data/savedlogins/ and written anew, after a reviewed
// change of the look, by running with CORVANE_UPDATE_SAVEDLOGIN_PICTURES=1.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "crypto/clComponent.h"
#include "framework/ids/fwEventIds.h"
#include "framework/engine/cvEngine.h"
#include "tests/common/support/hex.h"
#include "tests/ui/app/view/browser/view_fixture.h"
#include "tests/ui/feeds/feed_fixture.h"
#include "tests/ui/pages/storage/page_test_util.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/base/uiMasterPassword.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/frame/uiMenuPopup.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/view/uiWebView.h"
#include "ui/pages/uiLoginSeal.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/screens/uiFormFields.h"
#include "ui/screens/uiItemListPanel.h"
#include "ui/screens/uiLoginWindows.h"
#include "ui/screens/uiMasterPasswordCheckWindow.h"
#include "ui/screens/uiMasterPasswordSetupWindow.h"
#include "ui/screens/uiSavedLoginDetailsWindow.h"
#include "ui/screens/uiSavedLoginListWindow.h"
#include "ui/screens/uiSavedLoginRow.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiListItem.h"
#include "ui/toolkit/uiListView.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPartListView.h"

namespace savedlogins {

// The master password's hash comes from the crypto component: naming its
// entry links it in.
fwComponentEntry volatile g_cryptoEntry = &cl_ComponentEntry;

namespace {

constexpr const char* kUpdate = "CORVANE_UPDATE_SAVEDLOGIN_PICTURES";

class SavedLoginsTest : public viewtest::ViewTest {
 protected:
  SavedLoginsTest() { imagePack_ = true; }
  void SetUp() override {
    ViewTest::SetUp();
    if (HasFatalFailure()) return;
    owner_ = new viewtest::EventProbe();
    const fwRect rect = ui_LayoutRect(UI_LOGIN_SCREEN_LAYOUT);
    ASSERT_EQ(owner_->Create(Frame(), &rect, 0), 1);
    owner_->Show(1, 0, 1);
  }
  void TearDown() override {
    CloseWindows();
    ViewTest::TearDown();
  }

  // A window opened as its owner opens it: created over layout rectangle
  // 93, listened to by the owner, shown.
  template <class T, class... Args>
  T* Open(Args... args) {
    auto* w = new T();
    const fwRect rect = ui_LayoutRect(UI_LOGIN_SCREEN_LAYOUT);
    EXPECT_EQ(w->Create(owner_, &rect, args...), 1);
    w->AddListener(owner_);
    w->Show(1, 1, 1);
    windows_.push_back(w);
    Pump(60);
    return w;
  }
  // Taps the first button of a message box (OK, Yes).
  void Answer(uiMessageBox* box) {
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->Button1(), nullptr);
    TapCentreOf(box->Button1());
  }
  // In touch style an error notice gives the empty field the on-screen
  // keyboard: true when it was asked for that field; it is closed again.
  bool KeyboardOfferedFor(uiWindow* field, uiDialog* window) {
    const bool offered = Frame()->KeyboardCount() > keyboards_ && Frame()->LastKeyboard().edit == field;
    keyboards_ = Frame()->KeyboardCount();
    Frame()->DestroyInputKeyboard();
    window->OnActivate();
    Pump(60);
    return offered;
  }
  void TapCentreOf(uiWindow* w) {
    fwRect r;
    w->GetClientRect(&r);
    TapAt(ScreenPoint(w, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
  }
  static std::string FieldText(uiHeaderBar* field) {
    const fwString text = ui_FormFieldText(field);
    return text.GetString() ? text.GetString() : "";
  }
  static std::string TextOf(uiMessageBox* box) { return box && box->Text() ? box->Text() : "<none>"; }
  bool OwnerSaw(uint32_t id, uiWindow* from) {
    return WaitFor([&] {
      const auto* seen = owner_->Last(id);
      return seen && seen->param1 == reinterpret_cast<uintptr_t>(from);
    });
  }
  bool WaitFor(const std::function<bool()>& done, int ms = 8000) { return engine_->host().PumpUntil(done, ms); }
  std::string FindFile(const std::string& name) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.path())) {
      if (entry.path().filename() == name) return entry.path().string();
    }
    return "";
  }
  void CloseWindows() {
    for (uiWindow* w : windows_) {
      w->Destroy();
      delete w;
    }
    windows_.clear();
    if (owner_) {
      owner_->Destroy();
      delete owner_;
      owner_ = nullptr;
    }
  }
  // What master_state.py says of the master password in the settings file
  // and `password`: the store writes its file when the library stops.
  std::string StoredMasterState(const std::string& password) {
    CloseWindows();
    StopEngine();
    const std::string script = std::string(CORVANE_SOURCE_DIR "/tests/ui/screens/savedlogins/master_state.py");
    std::string out = feedtest::RunCommand("/usr/bin/python3 '" + script + "' '" + FindFile("cwconfiguration.ini") +
                                           "' '" + password + "'");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
  static std::vector<std::string> Labels(uiSavedLoginListWindow* list) {
    std::vector<std::string> out;
    for (int32_t i = 0; list->List() && i < list->List()->GetItemCount(); ++i) {
      const char* text = list->List()->GetItem(i)->Text();
      out.push_back(text ? text : "");
    }
    return out;
  }

  viewtest::EventProbe* owner_ = nullptr;
  std::vector<uiWindow*> windows_;
  uint32_t keyboards_ = 0;
};

TEST_F(SavedLoginsTest, Pbkdf2GivesTheStandardKeysAndTextsCompareWhole) {
  const struct {
    uint32_t iterations;
    const char* key;
  } cases[] = {{1, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
               {2, "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"},
               {4096, "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"}};
  for (const auto& c : cases) {
    uint8_t key[32];
    ASSERT_TRUE(ui_Pbkdf2Sha256("password", 8, reinterpret_cast<const uint8_t*>("salt"), 4, c.iterations, key, 32));
    EXPECT_EQ(testbytes::ToHex(key, sizeof key), c.key) << c.iterations;
  }
  const uint8_t a[] = {1, 2, 3}, b[] = {1, 2, 3, 0};
  EXPECT_TRUE(ui_SameBytes(a, 3, a, 3));
  EXPECT_FALSE(ui_SameBytes(a, 3, b, 4)) << "a trailing zero byte still differs";
  EXPECT_FALSE(ui_SameBytes(a, 2, a, 3));
}

// A stored hash text that does not parse (cut, a byte changed, a key of
// fewer than 32 bytes, more iterations than a stored text ever asks for) is
// damaged: neither the password nor the damaged text itself gets through,
// and the refusal is quick (nothing is derived). Texts this and older
// versions stored still verify, a password kept as typed too.
TEST_F(SavedLoginsTest, DamagedHashTextsAreRefusedAndStoredOnesStillVerify) {
  ASSERT_EQ(ui_StoreMasterPassword("pw"), 1);
  char buffer[UI_MASTER_PASSWORD_TEXT_MAX + 1] = {};
  uint32_t size = UI_MASTER_PASSWORD_TEXT_MAX;
  ASSERT_TRUE(ui_GetSetting(KEY_MASTER_PASSWORD, buffer, &size));
  const std::string stored = buffer;
  ASSERT_EQ(stored.rfind("pbkdf2-sha256$", 0), 0u) << stored;
  const size_t keyAt = stored.rfind('$') + 1;
  ASSERT_EQ(stored.size() - keyAt, 64u);
  const std::string head = stored.substr(0, keyAt);
  std::vector<std::pair<std::string, std::string>> damaged = {
      {"key cut to one byte", head + stored.substr(keyAt, 2)},
      {"key cut to 31 bytes", head + stored.substr(keyAt, 62)},
      {"key of an odd digit count", stored.substr(0, stored.size() - 1)},
      {"a key digit flipped to a non-digit", stored.substr(0, stored.size() - 1) + "g"},
      {"no key", head},
      {"scheme only", "pbkdf2-sha256"},
      {"scheme cut", "pbkdf2-sha"},
      {"iterations far above the stored count", "pbkdf2-sha256$10000000$" + stored.substr(stored.find('$', 14) + 1)},
  };
  for (size_t cut = 6; cut < stored.size(); cut += 9) damaged.push_back({"cut at " + std::to_string(cut), stored.substr(0, cut)});
  for (const auto& [name, text] : damaged) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(ui_SetSettingString(KEY_MASTER_PASSWORD, text.c_str()));
    const auto began = std::chrono::steady_clock::now();
    EXPECT_FALSE(ui_CheckMasterPassword("pw"));
    EXPECT_FALSE(ui_CheckMasterPassword(text.c_str()));
    // A refusal derives nothing: far below one derivation of ten million.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(500));
  }
  // What was stored, an older version's text (4096 iterations, a 4-byte
  // salt) and a password kept as typed.
  const std::pair<std::string, const char*> good[] = {
      {stored, "pw"},
      {"pbkdf2-sha256$4096$73616c74$c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a", "password"},
      {"open sesame", "open sesame"},
  };
  for (const auto& [text, password] : good) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(ui_SetSettingString(KEY_MASTER_PASSWORD, text.c_str()));
    EXPECT_TRUE(ui_CheckMasterPassword(password));
    EXPECT_FALSE(ui_CheckMasterPassword("pw2"));
  }
}

TEST_F(SavedLoginsTest, SetupChecksTheFieldsAndStoresOnlyASaltedHash) {
  ASSERT_FALSE(ui_MasterPasswordSet());
  auto* setup = Open<uiMasterPasswordSetupWindow>(uint8_t(0));
  ASSERT_EQ(setup->CurrentField(), nullptr) << "mode 0 asks for no current password";
  EXPECT_TRUE(setup->NewField()->Flags() & UIEDIT_PASSWORD);
  EXPECT_EQ(setup->NewField()->MaxLength(), 32);
  const struct {
    const char* fresh;
    const char* again;
    const char* message;
  } refusals[] = {{"", "", "Empty New Password!"},
                  {"   ", "   ", "Empty New Password!"},
                  {"one", "two", "Different password!\nPlease input again."}};
  for (const auto& r : refusals) {
    setup->NewField()->SetText(r.fresh);
    setup->ConfirmField()->SetText(r.again);
    TapBarItem(uiMasterPasswordSetupWindow::kCommandSave);
    EXPECT_EQ(TextOf(setup->Popup()), r.message) << r.fresh;
    Answer(setup->Popup());
    EXPECT_EQ(setup->Popup(), nullptr);
    EXPECT_FALSE(ui_MasterPasswordSet());
    EXPECT_EQ(FieldText(setup->NewField()), r.fresh) << "the fields keep their texts";
  }
  // A leading blank is part of the password.
  setup->NewField()->SetText(" open sesame");
  setup->ConfirmField()->SetText(" open sesame");
  TapBarItem(uiMasterPasswordSetupWindow::kCommandSave);
  EXPECT_EQ(TextOf(setup->Popup()), "Saved.");
  EXPECT_TRUE(OwnerSaw(EV_SETTINGS_EVENT_45, setup)) << "after the notice closed";
  EXPECT_TRUE(ui_CheckMasterPassword(" open sesame"));
  EXPECT_FALSE(ui_CheckMasterPassword("open sesame"));
  EXPECT_FALSE(ui_CheckMasterPassword(""));
  // Back while a field is edited stays; Cancel closes.
  setup->NewField()->SetActive(1);
  EXPECT_EQ(setup->OnBack(), UI_HANDLED_SUCCESS);
  EXPECT_NE(setup->Native(), nullptr);
  setup->NewField()->SetActive(0);
  TapBarItem(UI_COMMAND_CLOSE);
  EXPECT_EQ(setup->Native(), nullptr);
  EXPECT_EQ(StoredMasterState(" open sesame"), "hash ok");
}

TEST_F(SavedLoginsTest, EditingAsksForTheCurrentPasswordFirst) {
  ASSERT_EQ(ui_StoreMasterPassword("first"), 1);
  auto* setup = Open<uiMasterPasswordSetupWindow>(uint8_t(1));
  ASSERT_NE(setup->CurrentField(), nullptr);
  TapBarItem(uiMasterPasswordSetupWindow::kCommandSave);
  EXPECT_EQ(TextOf(setup->Popup()), "Empty Current Password!");
  Answer(setup->Popup());
  // A wrong current password is refused before the empty new one is seen.
  setup->CurrentField()->SetText("First");
  TapBarItem(uiMasterPasswordSetupWindow::kCommandSave);
  EXPECT_EQ(TextOf(setup->Popup()), "Current Password is\r\n incorrect!");
  Answer(setup->Popup());
  setup->CurrentField()->SetText("first");
  setup->NewField()->SetText("second");
  setup->ConfirmField()->SetText("second");
  TapBarItem(uiMasterPasswordSetupWindow::kCommandSave);
  EXPECT_EQ(TextOf(setup->Popup()), "Saved.");
  EXPECT_FALSE(ui_CheckMasterPassword("first"));
  EXPECT_EQ(StoredMasterState("second"), "hash ok");
}

TEST_F(SavedLoginsTest, TheCheckWindowLetsOnlyTheExactPasswordThrough) {
  ASSERT_EQ(ui_StoreMasterPassword("pass word"), 1);
  auto* check = Open<uiMasterPasswordCheckWindow>();
  ASSERT_NE(check->PasswordField(), nullptr);
  EXPECT_TRUE(check->PasswordField()->Flags() & UIEDIT_PASSWORD);
  for (const char* wrong : {"", "pass word ", "Pass word"}) {
    check->PasswordField()->SetText(wrong);
    TapBarItem(uiMasterPasswordCheckWindow::kCommandOk);
    EXPECT_EQ(TextOf(check->Popup()), "Input Valid Password!") << '"' << wrong << '"';
    Answer(check->Popup());
    EXPECT_EQ(check->Popup(), nullptr);
    EXPECT_TRUE(KeyboardOfferedFor(check->PasswordField(), check));
    EXPECT_EQ(FieldText(check->PasswordField()), wrong) << "the typed text stays";
  }
  EXPECT_EQ(owner_->Count(EV_SETTINGS_EVENT_43), 0);
  check->PasswordField()->SetText("pass word");
  TapBarItem(uiMasterPasswordCheckWindow::kCommandOk);
  EXPECT_TRUE(OwnerSaw(EV_SETTINGS_EVENT_43, check));
  // The button leads to editing without looking at the field.
  check->PasswordField()->SetText("");
  TapCentreOf(check->EditButton());
  EXPECT_TRUE(OwnerSaw(EV_SETTINGS_EVENT_44, check));
  EXPECT_EQ(StoredMasterState("pass word"), "hash ok") << "nothing else written";
}

TEST_F(SavedLoginsTest, DetailsTrimAndStoreAndAnExceptedSiteShowsPlaceholders) {
  ASSERT_EQ(uiWebView::StoreLogin("http://a.example/login", "Site A", "anna", "pw", 0), 1);
  const int32_t index = ui_PageStorage_FindUserInfo("http://a.example/login");
  auto* details = Open<uiSavedLoginDetailsWindow>(index);
  EXPECT_EQ(FieldText(details->SiteField()), "http://a.example/login");
  EXPECT_FALSE(details->SiteField()->IsEditable());
  EXPECT_EQ(FieldText(details->IdField()), "anna");
  EXPECT_EQ(FieldText(details->PasswordField()), "pw");
  EXPECT_FALSE(details->PasswordField()->Flags() & UIEDIT_PASSWORD) << "shown plain";
  details->IdField()->SetText("   ");
  TapBarItem(uiSavedLoginDetailsWindow::kCommandSave);
  EXPECT_EQ(TextOf(details->Popup()), "User ID Empty!");
  EXPECT_EQ(details->FocusTarget(), details->IdField());
  Answer(details->Popup());
  EXPECT_TRUE(KeyboardOfferedFor(details->IdField(), details));
  details->IdField()->SetText(" bob ");
  details->PasswordField()->SetText("");
  TapBarItem(uiSavedLoginDetailsWindow::kCommandSave);
  EXPECT_EQ(TextOf(details->Popup()), "Password Empty!");
  EXPECT_EQ(details->FocusTarget(), details->PasswordField());
  Answer(details->Popup());
  EXPECT_TRUE(KeyboardOfferedFor(details->PasswordField(), details));
  details->PasswordField()->SetText(" new pw ");
  TapBarItem(uiSavedLoginDetailsWindow::kCommandSave);
  EXPECT_EQ(TextOf(details->Popup()), "Saved.");
  EXPECT_TRUE(OwnerSaw(EV_USERINFO_EVENT_46, details));
  char user[300] = {}, password[40] = {};
  ASSERT_EQ(ui_PageStorage_GetUserName(index, 0, user), PAGE_OK);
  ASSERT_EQ(ui_PageStorage_GetPassword(index, 0, password), PAGE_OK);
  EXPECT_STREQ(user, "bob");
  EXPECT_STREQ(password, "new pw");

  // A site the user never saves: the placeholders are no credentials.
  ASSERT_EQ(uiWebView::StoreLogin("http://never.example/", "Never", "", "", 1), 1);
  const int32_t never = ui_PageStorage_FindUserInfo("http://never.example/");
  auto* excepted = Open<uiSavedLoginDetailsWindow>(never);
  EXPECT_EQ(FieldText(excepted->IdField()), "");
  EXPECT_EQ(FieldText(excepted->PasswordField()), "");
  TapBarItem(uiSavedLoginDetailsWindow::kCommandSave);
  EXPECT_EQ(TextOf(excepted->Popup()), "User ID Empty!");
  Answer(excepted->Popup());
  EXPECT_TRUE(KeyboardOfferedFor(excepted->IdField(), excepted));
  excepted->IdField()->SetText("carl");
  excepted->PasswordField()->SetText("secret");
  TapBarItem(uiSavedLoginDetailsWindow::kCommandSave);
  EXPECT_EQ(TextOf(excepted->Popup()), "Saved.");
  uint8_t flag = 1;
  ASSERT_EQ(ui_PageStorage_GetExcepted(never, &flag), PAGE_OK);
  EXPECT_EQ(flag, 0) << "saving clears EXCEPTED";
}

TEST_F(SavedLoginsTest, TheListDeletesOneOrAllAfterAskingAndOpensDetails) {
  ASSERT_EQ(uiWebView::StoreLogin("http://a.example/", "Site A", "a", "1", 0), 1);
  ASSERT_EQ(uiWebView::StoreLogin("http://b.example/", "Site B", "", "", 1), 1);
  ASSERT_EQ(uiWebView::StoreLogin("http://c.example/", "Site C", "c", "3", 0), 1);
  auto* list = Open<uiSavedLoginListWindow>();
  EXPECT_EQ(Labels(list), (std::vector<std::string>{"Site A", "[Excepted Site] Site B", "Site C"}));
  // A row's delete button asks first; "Yes" deletes that login.
  auto* row = dynamic_cast<uiSavedLoginRow*>(list->List()->GetItem(0));
  ASSERT_NE(row, nullptr);
  row->LayoutParts();
  const fwRect button = row->ButtonRect();
  TapAt(ScreenPoint(list->List(), (button.left + button.right) / 2, (button.top + button.bottom) / 2));
  EXPECT_EQ(TextOf(list->Popup()), "Delete?");
  Answer(list->Popup());
  EXPECT_EQ(Labels(list), (std::vector<std::string>{"[Excepted Site] Site B", "Site C"}));
  EXPECT_EQ(ui_PageStorage_FindUserInfo("http://a.example/"), -1);
  // A tap on a row opens its details.
  const fwRect second = list->List()->GetItem(1)->Rect();
  TapAt(ScreenPoint(list->List(), second.left + 100, (second.top + second.bottom) / 2));
  ASSERT_TRUE(WaitFor([&] { return list->Details() != nullptr; }));
  EXPECT_EQ(FieldText(list->Details()->SiteField()), "http://c.example/");
  TapBarItem(UI_COMMAND_CLOSE);
  // "Delete All" asks, removes every login and says so.
  TapBarItem(uiSavedLoginListWindow::kCommandBarDeleteAll);
  EXPECT_EQ(TextOf(list->Popup()), "Delete All?");
  Answer(list->Popup());
  EXPECT_EQ(TextOf(list->Popup()), "Add Saved Password is\r\n Deleted.");
  EXPECT_EQ(Labels(list), std::vector<std::string>{});
  EXPECT_EQ(ui_PageStorage_GetChildCount(PAGE_USERINFO_INDEX), 0);
  fwPoint unused;
  EXPECT_FALSE(BarItem(uiSavedLoginListWindow::kCommandBarDeleteAll, &unused)) << "nothing left to delete";
  EXPECT_EQ(list->OnCommand(uiSavedLoginListWindow::kCommandBarDeleteAll), UI_HANDLED);
}

TEST_F(SavedLoginsTest, TheOptionMenuOffersOnlyWhatCanBeDone) {
  auto* list = Open<uiSavedLoginListWindow>();
  list->ShowOptionMenu();
  ASSERT_NE(list->OptionMenu(), nullptr);
  auto selectable = [&](int32_t i) { return list->OptionMenu()->List()->GetItem(i)->IsSelectable(); };
  EXPECT_FALSE(selectable(0));
  EXPECT_FALSE(selectable(1)) << "no logins: nothing to delete";
  list->CloseOptionMenu();
  ASSERT_EQ(uiWebView::StoreLogin("http://a.example/", "Site A", "a", "1", 0), 1);
  list->FillList();
  list->List()->SelectItem(0, 1);
  list->ShowOptionMenu();
  EXPECT_TRUE(selectable(0));
  EXPECT_TRUE(selectable(1));
  // "Delete" from the menu asks first.
  fwEvent chosen = {EV_COMMAND, 0, uintptr_t(uiSavedLoginListWindow::kCommandDelete), 0};
  uiWindow::DispatchEvent(list, &chosen);
  EXPECT_EQ(list->OptionMenu(), nullptr);
  EXPECT_EQ(TextOf(list->Popup()), "Delete?");
}

// ---- pictures in both orientations

class SavedLoginPictures : public SavedLoginsTest, public ::testing::WithParamInterface<fwPoint> {
 protected:
  void SetUp() override {
    screenWidth_ = GetParam().x;
    screenHeight_ = GetParam().y;
    SavedLoginsTest::SetUp();
  }
};

TEST_P(SavedLoginPictures, EveryWindow) {
  ASSERT_EQ(uiWebView::StoreLogin("http://a.example/login", "Site A", "anna", "pw", 0), 1);
  ASSERT_EQ(uiWebView::StoreLogin("http://b.example/", "Site B", "", "", 1), 1);
  auto close = [&](uiWindow* w) {
    w->Destroy();
    Pump(60);
  };
  auto* setup = Open<uiMasterPasswordSetupWindow>(uint8_t(0));
  setup->NewField()->SetText("abc");
  CheckScreenPicture("savedlogins", "setup_mode0", kUpdate);
  close(setup);
  ASSERT_EQ(ui_StoreMasterPassword("abc"), 1);
  auto* edit = Open<uiMasterPasswordSetupWindow>(uint8_t(1));
  CheckScreenPicture("savedlogins", "setup_mode1", kUpdate);
  close(edit);
  auto* check = Open<uiMasterPasswordCheckWindow>();
  check->PasswordField()->SetText("abc");
  CheckScreenPicture("savedlogins", "check", kUpdate);
  close(check);
  auto* list = Open<uiSavedLoginListWindow>();
  CheckScreenPicture("savedlogins", "list", kUpdate);
  close(list);
  auto* details = Open<uiSavedLoginDetailsWindow>(ui_PageStorage_FindUserInfo("http://b.example/"));
  CheckScreenPicture("savedlogins", "details_excepted", kUpdate);
  close(details);
}

// A login form submitted on a page: the bar asks, OK stores the login.
TEST_P(SavedLoginPictures, ASubmittedLoginShowsTheBarAndOkStoresIt) {
  ASSERT_TRUE(LoadHost(Url("/fields")));
  uiBrowser* view = Active();
  ICoreStandInRaise* seam = nullptr;
  fw_QueryInterface(view->Controller()->CoreView(), CORE_IID_STANDIN_RAISE, reinterpret_cast<void**>(&seam));
  ASSERT_NE(seam, nullptr);
  ASSERT_TRUE(fw_Succeeded(seam->SubmitForm(0, "go")));
  seam->Release();
  ASSERT_TRUE(WaitFor([&] { return Frame()->MenuButtonPopup() != nullptr; }));
  ASSERT_TRUE(WaitIdle(view));
  CheckScreenPicture("savedlogins", "save_bar", kUpdate);
  TapCentreOf(Frame()->MenuButtonPopup()->OkButton());
  ASSERT_TRUE(WaitFor([&] { return ui_PageStorage_GetChildCount(PAGE_USERINFO_INDEX) == 1; }));
  EXPECT_EQ(Frame()->MenuButtonPopup(), nullptr);
  const std::string file = FindFile("userinfo_list.xml");
  ASSERT_FALSE(file.empty());
  const std::string script =
      "import re,sys; t=open(sys.argv[1],encoding='utf-8').read(); "
      "print(*[re.search('<%s>(.*?)</%s>'%(k,k),t).group(1) for k in ('URL','USERNAME','EXCEPTED')])";
  EXPECT_EQ(feedtest::RunCommand("/usr/bin/python3 -c \"" + script + "\" '" + file + "'"),
            Url("/fields") + " hello 0\n");
  // The password is in the file only sealed, and reads back as typed.
  const std::string text = pagetest::Slurp(file);
  const std::vector<std::string> passwords = pagetest::PasswordTexts(text);
  ASSERT_EQ(passwords.size(), 1u) << text;
  EXPECT_EQ(passwords[0].rfind(kLoginSealMarker, 0), 0u) << text;
  EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
  char password[40] = {};
  ASSERT_EQ(ui_PageStorage_GetPassword(ui_PageStorage_FindUserInfo(Url("/fields").c_str()), 0, password), PAGE_OK);
  EXPECT_STREQ(password, "s3cret");
}

INSTANTIATE_TEST_SUITE_P(Orientations, SavedLoginPictures, ::testing::Values(fwPoint(480, 800), fwPoint(800, 480)),
                         [](const ::testing::TestParamInfo<fwPoint>& info) {
                           return std::to_string(info.param.x) + "x" + std::to_string(info.param.y);
                         });

}  // namespace
}  // namespace savedlogins
