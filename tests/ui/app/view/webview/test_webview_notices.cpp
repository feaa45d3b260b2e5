// The notices a core without scripts never raises (driven through the
// stand-in's test seam), form fields of a served page, saved logins, form
// submissions and the look-and-feel routine.
#include <cstring>
#include <string>

#include "framework/fwComponentManager.h"
#include "framework/fwString.h"
#include "framework/fwWString.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwTheme.h"
#include "middleware/windows/mwWindow.h"
#include "tests/ui/app/view/webview/webview_fixture.h"
#include "ui/app/base/uiSettings.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"

namespace webviewtest {
namespace {

// Fixture for notices that no served page can trigger. It takes the core's test interface from the
// view and holds it in raise_; a test calls a Raise method, the view's own handler runs, and the
// test then compares the returned result with what the listener recorded. The interface belongs to
// the view's core object, so it is fetched after the base set-up and given back before the base
// tear-down.
class WebViewSeamTest : public WebViewTest {
 protected:
  void SetUp() override {
    WebViewTest::SetUp();
    // A failed ASSERT in the base set-up returns from that function alone. Without this check the
    // query below could run on a view that was not created.
    if (HasFatalFailure()) return;
    void* out = nullptr;
    ASSERT_FALSE(fw_Failed(fw_QueryInterface(view_->CoreView(), CORE_IID_STANDIN_RAISE, &out)));
    raise_ = static_cast<ICoreStandInRaise*>(out);
  }
  void TearDown() override {
    // raise_ is still null when the set-up stopped early, hence the test. The release comes before
    // the base tear-down, while the view is still there.
    if (raise_) raise_->Release();
    WebViewTest::TearDown();
  }
  ICoreStandInRaise* raise_ = nullptr;
};

// The structure is returned by value with borrowed pointers, so the bytes are static and stay
// valid after the return. Clearing it first leaves texts[1] null, which the test later expects to
// find null in the record. The default version 2 is recorded as "v3".
coreCertificate Certificate(const char* fileName, int32_t version = 2) {
  static const uint8_t first[] = {1, 2, 3};
  coreCertificate c = {};
  c.version = version;
  c.first = first;
  c.firstLength = sizeof first;
  c.value = 7;
  c.texts[0] = "subject";
  c.texts[2] = "issuer";
  c.fileName = fileName;
  return c;
}

// All cases run on one view, so "kept" is the running total and not the outcome of one case. The
// count stays at 1 through the repeated, short and missing ids and rises to 2 with eir_5678. The
// earlier ca_5678 did not block it, since that name gave no id. Changing the order of the cases
// changes the totals.
TEST_F(WebViewSeamTest, CertificatesAreKeptOncePerIdAndOnlyWithAFullId) {
  struct Case {
    const char* fileName;
    size_t kept;
  } cases[] = {
      {"/security/certtrustedca/eir_1234.der", 1},
      {"/security/certtrustedca/eir_1234.der", 1},  // same id: not again
      {"/security/certtrustedca/eir_12", 1},        // two characters: no id
      {"/security/certtrustedca/ca_5678.der", 1},   // no "eir_": no id
      {nullptr, 1},                                 // no file name
      {"/security/certpublic/eir_5678.der", 2},
  };
  for (const Case& c : cases) {
    coreCertificate cert = Certificate(c.fileName);
    // The core gets the same answer whether or not the certificate was kept, so the list has to be
    // counted to see the difference.
    EXPECT_EQ(raise_->RaiseCertificate(&cert), fwResult(0x40000000u)) << (c.fileName ? c.fileName : "null");
    size_t n = 0;
    for (uiCertificateRecord* r : view_->Certificates()) {
      (void)r;
      ++n;
    }
    EXPECT_EQ(n, c.kept) << (c.fileName ? c.fileName : "null");
  }
  // The record checked is the one made by the first case, so the list has to begin with the oldest
  // entry.
  uiCertificateRecord* first = *view_->Certificates().begin();
  EXPECT_STREQ(first->id, "1234");
  EXPECT_STREQ(first->version, "v3");
  ASSERT_EQ(first->firstLength, 3u);
  EXPECT_EQ(first->first[2], 3);
  EXPECT_STREQ(first->texts[0], "subject");
  EXPECT_EQ(first->texts[1], nullptr);
  EXPECT_EQ(first->value, 7u);
}

// The listener's answer decides the result. With no view to offer, the call fails and the out word
// stays 0; once newWindowAnswer is set, the word carries that view's core view. The refused call
// is logged too, which is why three "new-window" entries are expected for two successes.
TEST_F(WebViewSeamTest, NewWindowHandsTheOtherViewsCoreViewBack) {
  uiWebView* other = ui_CreateWebView(0, 0, 480, 700, 0, nullptr);
  ASSERT_NE(other, nullptr);
  uintptr_t answer = 0;
  EXPECT_EQ(raise_->RaiseNewWindow(1, &answer), fwResult(0x80000000u)) << "the listener left the out word";
  EXPECT_EQ(answer, 0u);
  listener_.newWindowAnswer = other;
  EXPECT_EQ(raise_->RaiseNewWindow(1, &answer), fwResult(0x40000000u));
  // The core gets the address of the core view, not of the uiWebView that the listener named.
  EXPECT_EQ(answer, reinterpret_cast<uintptr_t>(other->CoreView()));
  EXPECT_EQ(raise_->RaiseNewWindow(0, &answer), fwResult(0x40000000u));
  EXPECT_EQ(listener_.Take(), (std::vector<std::string>{"new-window 2", "new-window 2", "new-window 1"}));
  EXPECT_EQ(raise_->RaiseCloseWindow(9), fwResult(0x40000000u));
  EXPECT_EQ(listener_.Take(), std::vector<std::string>{"close-window 2 9"});
  // The test created this view itself and deletes it after the last notice that could hand it out.
  delete other;
}

// The loop number selects a core dialog and the number in the log is the kind the listener gets;
// they are not the same. Dialogs 0 and 7 both arrive as kind 1, and 1, 3 and 5 as kind 3. Dialogs
// 2 and 6 pass the second text on, and 7 alone brings a completion. The UTF-16 text must arrive as
// UTF-8, with the accented letter as two bytes.
TEST_F(WebViewSeamTest, ScriptDialogsReachTheListenerWithTheirKinds) {
  for (int which = 0; which < 8; ++which) {
    EXPECT_EQ(raise_->RaiseDialog(which, u"m\u00e9ssage", u"second"), fwResult(0x40000000u));
  }
  EXPECT_EQ(listener_.dialogs, (std::vector<std::string>{
                                   "1 m\xC3\xA9ssage []", "3 m\xC3\xA9ssage []", "6 m\xC3\xA9ssage [second]",
                                   "3 m\xC3\xA9ssage []", "7 m\xC3\xA9ssage []", "3 m\xC3\xA9ssage []",
                                   "6 m\xC3\xA9ssage [second]", "1 m\xC3\xA9ssage [] completion"}));
}

// An empty entry does not mean the same thing everywhere. Text prompt and script scroll answer
// with a failure code when nobody listens, while download, select list and the authentication
// request answer with a success code. An entry that returns 0 turns the authentication request
// into a failure of its own, 0x80120100.
TEST_F(WebViewSeamTest, RoutinesAnswerAsTheirEntriesSay) {
  // Static, because the listener entries are plain function pointers and their lambdas cannot
  // capture a local.
  static std::string seen;
  struct Case {
    const char* name;
    std::function<void(uiWebViewListener&)> fill;  // null: the entry stays empty
    std::function<fwResult()> raise;
    fwResult expected;
  };
  // A local copy of the pointer lets the lambdas capture it by value; the member could be reached
  // only by capturing this.
  ICoreStandInRaise* r = raise_;
  const Case cases[] = {
      {"text prompt missing", nullptr, [r] { return r->RaiseTextPrompt(u"a", 1, u"b", 2); }, 0x80200000u},
      {"text prompt handled",
       [](uiWebViewListener& l) {
         l.OnTextPrompt = [](void*, const char* t1, uintptr_t v1, const char* t2, uintptr_t v2) -> int32_t {
           seen = std::string(t1) + std::to_string(v1) + t2 + std::to_string(v2);
           return 1;
         };
       },
       [r] { return r->RaiseTextPrompt(u"a", 1, u"b", 2); }, 0x40200000u},
      {"script scroll missing", nullptr, [r] { return r->RaiseScriptScroll(1, 0, 0); }, 0x80b00000u},
      {"script scroll handled",
       [](uiWebViewListener& l) { l.OnScriptScroll = [](void*, uintptr_t, uintptr_t) -> int32_t { return 1; }; },
       [r] { return r->RaiseScriptScroll(1, 0, 0); }, 0x40b00000u},
      {"script scroll refused",
       [](uiWebViewListener& l) { l.OnScriptScrollEnd = [](void*, uintptr_t, uintptr_t) -> int32_t { return 0; }; },
       [r] { return r->RaiseScriptScroll(2, 0, 0); }, 0x80b00000u},
      {"download missing", nullptr, [r] { return r->RaiseDownload(0, 1, 2); }, 0x40b00000u},
      {"select list", nullptr, [r] { return r->RaiseSelectList(1, 2, 3); }, 0x40b00000u},
      {"auth missing", nullptr, [r] { return r->RaiseAuthRequest(5, 6); }, 0x40100000u},
      {"auth refused",
       [](uiWebViewListener& l) { l.OnAuthRequest = [](void*, uintptr_t, uintptr_t) -> int32_t { return 0; }; },
       [r] { return r->RaiseAuthRequest(5, 6); }, 0x80120100u},
      {"auth handled",
       [](uiWebViewListener& l) {
         l.OnAuthRequest = [](void*, uintptr_t third, uintptr_t second) -> int32_t {
           seen = std::to_string(third) + "," + std::to_string(second);
           return 1;
         };
       },
       [r] { return r->RaiseAuthRequest(5, 6); }, 0x40100000u},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy of the table. An entry filled for one case is therefore
    // gone in the next, and the "missing" cases really have an empty entry.
    uiWebViewListener table = listener_.table;
    if (c.fill) c.fill(table);
    view_->SetListener(table);
    // Cleared before each call, so a text left by an earlier case cannot satisfy the checks below.
    seen.clear();
    EXPECT_EQ(c.raise(), c.expected) << c.name;
    if (std::string(c.name) == "text prompt handled") {
      EXPECT_EQ(seen, "a1b2");
    }
    if (std::string(c.name) == "auth handled") {
      // RaiseAuthRequest(5, 6) must reach the entry as 6 and then 5. The lambda writes its
      // parameters in the order received, so a handler that passed them straight through would
      // give "5,6".
      EXPECT_EQ(seen, "6,5") << "the core's third argument first";
    }
  }
}

// ---------------------------------------------------------------- fields

class WebViewFormTest : public WebViewTest {
 protected:
  // The n-th element of a tag on the page shown (one reference).
  IBase* Element(const char16_t* tag, int index) {
    IEngineFrame* frame = nullptr;
    view_->CoreView()->GetMainFrame(&frame);
    IEngineDocument* document = nullptr;
    if (frame) frame->GetDocument(&document);
    // Each object is released as soon as the next one is held: the frame after the document, the
    // document after the collection, the collection after the item. The item keeps a reference of
    // its own for the caller.
    if (frame) frame->Release();
    if (!document) return nullptr;
    int n = 0;
    while (tag[n]) ++n;
    fwWStrBlock* block = fw_WStrAlloc(tag, n);
    IEngineCollection* items = nullptr;
    document->GetElementsByTagName(block, &items);
    fw_WStrRelease(block);
    document->Release();
    // Stays null when there is no collection or no element at that index, so callers check the
    // result before they use it.
    IBase* item = nullptr;
    if (items) {
      items->Item(index, &item);
      items->Release();
    }
    return item;
  }
};

// The length goes in as the buffer's size with room for the ending zero and comes out as the
// text's bytes without it. "start" is therefore reported as 5 but needs 6. A buffer that is too
// small answers 0 and sets the length to 0, yet still leaves a zero-ended beginning of the text.
TEST_F(WebViewFormTest, FieldTextsCopyWholeCharactersAndAlwaysEndWithZero) {
  ASSERT_TRUE(LoadAndWait(Url("/form")));
  IBase* input = Element(u"input", 0);
  ASSERT_NE(input, nullptr);
  // The view takes the element as a bare integer word, which holds no reference. The test's own
  // reference must last until the final call that uses the word.
  const auto word = reinterpret_cast<uintptr_t>(input);
  uint32_t length = 99;
  EXPECT_EQ(view_->GetFieldValue(word, nullptr, &length), 1);
  EXPECT_EQ(length, 5u);
  char buffer[16];
  length = 6;
  EXPECT_EQ(view_->GetFieldValue(word, buffer, &length), 1);
  EXPECT_STREQ(buffer, "start");
  EXPECT_EQ(length, 5u);
  // Too small: 0, and still a zero-ended text.
  length = 3;
  EXPECT_EQ(view_->GetFieldValue(word, buffer, &length), 0);
  EXPECT_EQ(length, 0u);
  // A size of 3 leaves room for two letters and the zero.
  EXPECT_STREQ(buffer, "st");

  ASSERT_EQ(view_->SetFieldValue(word, "h\xC3\xA9llo"), 1);
  length = 0;
  EXPECT_EQ(view_->GetFieldValue(word, nullptr, &length), 1);
  EXPECT_EQ(length, 6u) << "UTF-8 bytes";
  length = 3;
  // Filled with "x" so that the ending zero must come from the call and not from the earlier
  // contents. Size 3 would hold "h" and one byte of the two-byte letter before the zero, so the
  // copy stops after "h".
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(view_->GetFieldText(word, buffer, &length), 0);
  EXPECT_STREQ(buffer, "h") << "the cut character is left out whole";
  // Six bytes of text and the ending zero: the smallest size that holds everything.
  length = 7;
  EXPECT_EQ(view_->GetFieldText(word, buffer, &length), 1);
  EXPECT_STREQ(buffer, "h\xC3\xA9llo");
  input->Release();

  IBase* select = Element(u"select", 0);
  ASSERT_NE(select, nullptr);
  const auto sw = reinterpret_cast<uintptr_t>(select);
  length = sizeof buffer;
  // For a select element the value and the text differ: the chosen option has the value "a" and
  // shows "Alpha". Setting a value moves the choice, so the text follows to "Beta", and a value
  // that no option has is refused with 0.
  EXPECT_EQ(view_->GetFieldValue(sw, buffer, &length), 1);
  EXPECT_STREQ(buffer, "a");
  length = sizeof buffer;
  EXPECT_EQ(view_->GetFieldText(sw, buffer, &length), 1);
  EXPECT_STREQ(buffer, "Alpha");
  EXPECT_EQ(view_->SetFieldValue(sw, "b"), 1);
  length = sizeof buffer;
  EXPECT_EQ(view_->GetFieldText(sw, buffer, &length), 1);
  EXPECT_STREQ(buffer, "Beta");
  EXPECT_EQ(view_->SetFieldValue(sw, "zzz"), 0);
  select->Release();

  // A link has none of the field interfaces.
  IBase* link = Element(u"a", 0);
  ASSERT_NE(link, nullptr);
  length = sizeof buffer;
  EXPECT_EQ(view_->GetFieldValue(reinterpret_cast<uintptr_t>(link), buffer, &length), 0);
  EXPECT_EQ(view_->GetFieldText(reinterpret_cast<uintptr_t>(link), buffer, &length), 0);
  EXPECT_EQ(view_->SetFieldValue(reinterpret_cast<uintptr_t>(link), "x"), 0);
  link->Release();
  EXPECT_EQ(view_->GetFieldValue(0, buffer, &length), 0);
}

// ---------------------------------------------------------- saved logins

TEST_F(WebViewTest, SavedLoginsStopAtTwentyAndRefuseCredentialsThatDoNotFit) {
  // The lengths sit around the limits: a password of 32 characters is accepted and one of 33
  // refused, and a user name of 257 is refused. A refusal answers 2 and must leave the storage
  // empty, not with a shortened entry.
  const std::string longUser(257, 'u'), longPassword(33, 'p'), password(32, 'p');
  EXPECT_EQ(uiWebView::StoreLogin("http://a.example/login", "A", longUser.c_str(), "pw", 0), 2);
  EXPECT_EQ(uiWebView::StoreLogin("http://a.example/login", "A", "user", longPassword.c_str(), 0), 2);
  EXPECT_EQ(ui_PageStorage_GetChildCount(PAGE_USERINFO_INDEX), 0) << "nothing stored";
  EXPECT_EQ(uiWebView::StoreLogin("", "A", "user", "pw", 0), 2);
  // The never flag keeps no credentials, so long ones do not matter.
  EXPECT_EQ(uiWebView::StoreLogin("http://never.example/", "N", longUser.c_str(), longPassword.c_str(), 1), 1);
  EXPECT_EQ(uiWebView::StoreLogin("http://b.example/login", "B", "user", password.c_str(), 0), 1);
  int32_t index = ui_PageStorage_FindUserInfo("http://b.example/login");
  ASSERT_GT(index, 5);
  char name[300] = {};
  ASSERT_EQ(ui_PageStorage_GetUserName(index, 0, name), 1);
  // Compares the first four characters; the buffer is larger than any name this test stores.
  EXPECT_EQ(std::string(name, 4), "user");
  // Two entries exist already, the excepted site and b.example. The loop from 2 to 19 adds
  // eighteen with different hosts and so reaches exactly twenty.
  for (int i = 2; i < 20; ++i) {
    std::string url = "http://h" + std::to_string(i) + ".example/";
    ASSERT_EQ(uiWebView::StoreLogin(url.c_str(), "T", "u", "p", 0), 1) << i;
  }
  EXPECT_EQ(ui_PageStorage_GetChildCount(PAGE_USERINFO_INDEX), 20);
  EXPECT_EQ(uiWebView::StoreLogin("http://c.example/", "C", "u", "p", 0), 2);
  EXPECT_EQ(view_->SaveLogin(0), 2);
  EXPECT_EQ(ui_PageStorage_GetChildCount(PAGE_USERINFO_INDEX), 20);
}

// SaveLogin takes its credentials from an earlier submission. A fresh view has none, so both
// argument values answer 2 and no entry appears.
TEST_F(WebViewTest, SaveLoginWithNoSubmittedLoginStoresNothing) {
  EXPECT_EQ(view_->SaveLogin(0), 2);
  EXPECT_EQ(view_->SaveLogin(1), 2);
  EXPECT_EQ(ui_PageStorage_GetChildCount(PAGE_USERINFO_INDEX), 0);
}

TEST_F(WebViewTest, FormSubmissionTouchesNothingWithThePasswordManagerOff) {
  ASSERT_EQ(ui_SetSettingInt(KEY_PASSWORD_MANAGER, 0), 1);
  // The words 1, 2 and 3 are no valid addresses. With the password manager off, the handler has to
  // return success before it uses them as pointers.
  EXPECT_EQ(view_->OnFormSubmit(1, 2, 3), fwResult(0x40000000u));
  EXPECT_EQ(view_->FormSubmitted(), 0);
  ASSERT_EQ(ui_SetSettingInt(KEY_PASSWORD_MANAGER, 1), 1);
  // An element without a document to read fails, but the flag is set for
  // the rest of the controller's life.
  EXPECT_EQ(view_->OnFormSubmit(0, 0, 0), fwResult(0x80000000u));
  EXPECT_EQ(view_->FormSubmitted(), 1);
  ASSERT_EQ(ui_SetSettingInt(KEY_PASSWORD_MANAGER, 0), 1);
  view_->OnFormSubmit(0, 0, 0);
  EXPECT_EQ(view_->FormSubmitted(), 1);
}

// ------------------------------------------------------- look and feel

TEST_F(WebViewTest, TheLookAndFeelRoutineAsksTheListenerAndGoesWithTheController) {
  mwTheme* theme = mwTheme::Instance();
  ASSERT_NE(theme, nullptr);
  // The controller has registered itself as the hook's context, so the hook can find the listener
  // from that word alone.
  ASSERT_EQ(theme->HookContext(), reinterpret_cast<uintptr_t>(view_));
  mwMessageBoxHook hook = theme->HookFunction();
  ASSERT_NE(hook, nullptr);
  const fwEvent event = {1, 0, 0, 0};
  EXPECT_EQ(hook(&event, theme->HookContext()), UI_THEME_NOT_TAKEN) << "no entry: the control goes on";
  // Answers 1 only if both the value and the context are non-zero. A "taken" result therefore also
  // shows that the hook passed both on.
  listener_.table.IsThemeTarget = [](uintptr_t value, void* context, uintptr_t) -> int32_t {
    return value && context ? 1 : 2;
  };
  view_->SetListener(listener_.table);
  EXPECT_EQ(hook(&event, theme->HookContext()), UI_THEME_TAKEN);
  delete view_;
  // Cleared at once, so the fixture does not touch the deleted view again.
  view_ = nullptr;
  EXPECT_EQ(theme->HookContext(), 0u) << "a deleted controller is not called";
  EXPECT_EQ(theme->HookFunction(), nullptr);
}

}  // namespace
}  // namespace webviewtest

namespace webviewtest {
namespace {

TEST_F(WebViewTest, PointerInputOfTheCoreWindowReachesTheListener) {
  static std::vector<std::string> seen;
  seen.clear();
  listener_.table.OnPointerDown = [](void*, uintptr_t handled, uintptr_t x, uintptr_t y) -> int32_t {
    seen.push_back("down " + std::to_string(handled) + " " + std::to_string(intptr_t(x)) + " " +
                   std::to_string(intptr_t(y)));
    return 1;
  };
  listener_.table.OnDoubleClick = [](void*, uintptr_t, uintptr_t x, uintptr_t y) -> int32_t {
    seen.push_back("double " + std::to_string(intptr_t(x)) + " " + std::to_string(intptr_t(y)));
    return 0;
  };
  view_->SetListener(listener_.table);
  ASSERT_TRUE(LoadAndWait(Url("/plain")));
  mwWindow* window = view_->CoreWindow();
  ASSERT_NE(window, nullptr);
  // Packs a point into one word with x in the low 16 bits and y in the high 16: (30, 40) becomes
  // 40 * 65536 + 30 = 2621470. The casts to uint16_t keep a negative x from spilling into y's
  // half.
  auto pack = [](int32_t x, int32_t y) { return uintptr_t(uint32_t(uint16_t(x)) | (uint32_t(uint16_t(y)) << 16)); };
  fwEvent down = {EV_MOUSE_DOWN, 0, 0, pack(30, 40)};
  // SendEvent has to deliver before it returns: nothing pumps messages between here and the check.
  window->SendEvent(&down);
  fwEvent twice = {EV_MOUSE_DBLCLK, 0, 0, pack(5, 41)};
  window->SendEvent(&twice);
  EXPECT_EQ(seen, (std::vector<std::string>{"down 0 30 40", "double 5 41"}));
}

}  // namespace
}  // namespace webviewtest

namespace webviewtest {
namespace {

TEST_F(WebViewFormTest, AFormSubmittedWithoutSentValuesIsTakenByTheFiller) {
  static std::string seen;
  seen.clear();
  // This entry would write to seen if it were called, so a text that stays empty proves that the
  // listener was passed over.
  listener_.table.OnFormSubmit = [](void*, uintptr_t element, uintptr_t kind, uintptr_t url) -> int32_t {
    seen = std::to_string(kind) + " " + reinterpret_cast<const char*>(url) + (element ? " element" : "");
    return 1;
  };
  view_->SetListener(listener_.table);
  ASSERT_TRUE(LoadAndWait(Url("/form")));
  IBase* input = Element(u"input", 0);
  ASSERT_NE(input, nullptr);
  const auto word = reinterpret_cast<uintptr_t>(input);
  // Switched on after the load but before the submission, since with the manager off the handler
  // returns early and the submitted flag would stay 0.
  ASSERT_EQ(ui_SetSettingInt(KEY_PASSWORD_MANAGER, 1), 1);
  // Without the sent values there is no login to offer: the form filler
  // takes the submission and the view hears nothing.
  EXPECT_EQ(view_->OnFormSubmit(0, word, 0), fwResult(0x40000000u));
  EXPECT_EQ(seen, "");
  EXPECT_EQ(view_->FormSubmitted(), 1);
  input->Release();
}

}  // namespace
}  // namespace webviewtest
