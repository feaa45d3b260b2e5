// Saved logins on pages: the controller's form filler fills login forms of
// pages, framesets and inline frames served on 127.0.0.1 (a frame of
// another port too), and a submitted login is offered for saving, stored,
// and filled into the next load.
#include <string>
#include <vector>

#include "framework/fwString.h"
#include "framework/engine/fwICharset.h"
#include "framework/fwWString.h"
#include "tests/ui/app/view/webview/webview_fixture.h"
#include "ui/app/view/uiLoginFormFiller.h"
#include "ui/app/base/uiSettings.h"
#include "ui/pages/uiPageStorageApi.h"

namespace webviewtest {
namespace {

// A core object's interface (one reference) or null.
template <class T>
T* As(IBase* object, uint32_t id) {
  // A null object and a failed query both come back as null, so callers test the pointer and
  // nothing else. A non-null result holds a reference that the caller must release. T has to be
  // the interface that id names: the cast from void* cannot check the pairing.
  void* out = nullptr;
  if (!object || fw_Failed(fw_QueryInterface(object, id, &out))) return nullptr;
  return static_cast<T*>(out);
}

// GetString can be null when nothing was encoded, so an empty text ends as "" and std::string is
// not built from a null pointer.
std::string Utf8(const std::u16string& text) {
  fwWString wide(text.c_str());
  fwString out;
  if (!text.empty()) wide.Encode(CHARSET_DEFAULT, out);
  return out.GetString() ? out.GetString() : "";
}

template <class Get>
std::string Read(Get get) {
  int32_t length = 0;
  if (fw_Failed(get(nullptr, &length)) || length < 1) return "<none>";
  std::u16string text(size_t(length), u'\0');
  if (fw_Failed(get(text.data(), &length))) return "<none>";
  text.resize(size_t(length - 1));
  return Utf8(text);
}

class LoginTest : public WebViewTest {
 protected:
  void SetUp() override {
    WebViewTest::SetUp();
    ASSERT_EQ(ui_SetSettingInt(KEY_PASSWORD_MANAGER, 1), 1);
  }

  // The document of the view's page, or of its frame (FRAME, then IFRAME
  // elements in order) numbered `frame` (one reference).
  IEngineDocument* Document(int frame = -1) {
    IEngineFrame* main = nullptr;
    view_->CoreView()->GetMainFrame(&main);
    IEngineDocument* document = nullptr;
    if (main) {
      main->GetDocument(&document);
      main->Release();
    }
    // A negative frame asks for the page itself, so the reference taken above passes straight to
    // the caller. A null document leaves here as well, before anything is searched in it.
    if (!document || frame < 0) return document;
    IEngineDocument* inner = nullptr;
    for (const char16_t* tag : {u"FRAME", u"IFRAME"}) {
      IEngineCollection* frames = Collection(document, tag);
      int32_t count = 0;
      if (frames) frames->GetLength(&count);
      // The numbering runs on from one tag to the next. On a page with two FRAME elements, frame 2
      // fails 2 < 2, becomes 0 below and then picks the first IFRAME.
      if (frame < count) {
        IBase* element = nullptr;
        frames->Item(frame, &element);
        const uint32_t id = tag[0] == u'F' ? CORE_IID_FRAME_ELEMENT : CORE_IID_IFRAME_ELEMENT;
        if (auto* f = As<IEngineFrameElement>(element, id)) {
          IBase* content = nullptr;
          if (fw_Succeeded(f->GetContentDocument(&content)) && content) {
            // The reference that GetContentDocument gave moves into inner and is not released
            // here. If the frame has no document, inner stays null and the caller sees null.
            inner = static_cast<IEngineDocument*>(content);
          }
          f->Release();
        }
        if (element) element->Release();
        frames->Release();
        break;
      }
      frame -= count;
      if (frames) frames->Release();
    }
    document->Release();
    return inner;
  }
  // The collection returned belongs to the caller, who releases it. It starts as null, so callers
  // check the pointer instead of the call's result.
  static IEngineCollection* Collection(IEngineDocument* document, const char16_t* tag) {
    fwWString name(tag);
    IEngineCollection* items = nullptr;
    document->GetElementsByTagName(name.GetBlock(), &items);
    return items;
  }
  // "name=value" of every input of the document, in order.
  std::vector<std::string> Inputs(int frame = -1) {
    std::vector<std::string> out;
    IEngineDocument* document = Document(frame);
    // The marker keeps a frame without a document apart from a document without inputs, which
    // gives an empty list. The frame tests depend on that difference.
    if (!document) return {"<no document>"};
    IEngineCollection* inputs = Collection(document, u"input");
    int32_t count = 0;
    if (inputs) inputs->GetLength(&count);
    for (int32_t i = 0; i < count; ++i) {
      IBase* item = nullptr;
      inputs->Item(i, &item);
      // An element without the input interface is left out of the list, yet its own reference is
      // still released below. Buttons do have the interface, which is why "go=Go" shows up in the
      // expectations.
      if (auto* field = As<IEngineField>(item, CORE_IID_FIELD_INPUT)) {
        out.push_back(Read([&](char16_t* b, int32_t* n) { return field->GetName(b, n); }) + "=" +
                      Read([&](char16_t* b, int32_t* n) { return field->GetValue(b, n); }));
        field->Release();
      }
      if (item) item->Release();
    }
    if (inputs) inputs->Release();
    document->Release();
    return out;
  }
  // The index counts every INPUT element in document order, hidden fields and buttons included; on
  // /login, 0 is "user" and 1 is "pass". The method returns void because the ASSERT macros need
  // that, and a failed ASSERT leaves this method but not the test that called it.
  void SetField(int index, const char16_t* value) {
    IEngineDocument* document = Document();
    ASSERT_NE(document, nullptr);
    IEngineCollection* inputs = Collection(document, u"input");
    IBase* item = nullptr;
    if (inputs) inputs->Item(index, &item);
    auto* field = As<IEngineField>(item, CORE_IID_FIELD_INPUT);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(fw_Succeeded(field->SetValue(value)));
    field->Release();
    item->Release();
    inputs->Release();
    document->Release();
  }
  // Submits the page's first form as its "Go" button does.
  fwResult Submit() {
    // The submission goes through the core's test interface, where 0 picks the form and "go" names
    // the button. A core without that interface gives FW_FAIL, so the caller's check on the result
    // reports it.
    auto* raise = As<ICoreStandInRaise>(view_->CoreView(), CORE_IID_STANDIN_RAISE);
    if (!raise) return FW_FAIL;
    const fwResult r = raise->SubmitForm(0, "go");
    raise->Release();
    return r;
  }
  // Stores the login, then returns the index under which the storage finds the same URL, so a
  // caller can read the entry later. With never set to 1 the site is stored as an exception.
  // EXPECT is used because ASSERT cannot stand in a function that returns a value.
  int32_t Save(const std::string& url, const char* user, const char* password, uint8_t never = 0) {
    EXPECT_EQ(uiWebView::StoreLogin(url.c_str(), "Login", user, password, never), 1) << url;
    return ui_PageStorage_FindUserInfo(url.c_str());
  }
};

TEST_F(LoginTest, CutAtQueryDropsEverythingFromTheFirstQuestionMarkOrAmpersand) {
  struct Case {
    const char* url;
    const char* cut;
  } cases[] = {{"http://a/b?c=1&d", "http://a/b"}, {"http://a/b&c?d", "http://a/b&c"},
               {"http://a/b&c=1", "http://a/b"}, {"http://a/b", "http://a/b"}, {"", ""}};
  for (const Case& c : cases) {
    fwString out;
    EXPECT_EQ(ui_CutUrlAtQuery(c.url, &out), 1);
    EXPECT_STREQ(out.GetString() ? out.GetString() : "", c.cut) << c.url;
  }
  EXPECT_EQ(ui_CutUrlAtQuery("http://a/", nullptr), 0);
}

// One login is stored, for /login, and the later pages are filled from it too, so the lookup must
// accept /login/hidden and /login/two without entries of their own.
TEST_F(LoginTest, ASavedLoginFillsTheLoginFieldsAsTheFormHasThem) {
  Save(Url("/login"), "anna", "pw1");
  ASSERT_TRUE(LoadAndWait(Url("/login?x=1")));
  EXPECT_EQ(Inputs(), (std::vector<std::string>{"user=anna", "pass=pw1", "go=Go"})) << "query cut for the lookup";
  // [hidden, password]: the element at position 0 is the user field.
  ASSERT_TRUE(LoadAndWait(Url("/login/hidden")));
  EXPECT_EQ(Inputs(), (std::vector<std::string>{"h=anna", "pass=pw1"}));
  // A password at position 0 makes no login form.
  ASSERT_TRUE(LoadAndWait(Url("/login/pwfirst")));
  EXPECT_EQ(Inputs(), (std::vector<std::string>{"pass=", "user="}));
  // The first password ends the visit.
  ASSERT_TRUE(LoadAndWait(Url("/login/two")));
  EXPECT_EQ(Inputs(), (std::vector<std::string>{"user=anna", "old=pw1", "new="}));
}

TEST_F(LoginTest, AnExceptedSiteIsNeitherFilledNorUpdated) {
  const int32_t index = Save(Url("/login"), "", "", 1);
  ASSERT_GT(index, 5);
  ASSERT_TRUE(LoadAndWait(Url("/login")));
  EXPECT_EQ(Inputs(), (std::vector<std::string>{"user=", "pass=", "go=Go"}));
  SetField(0, u"bob");
  SetField(1, u"new");
  // The counter is static because the listener entry is a plain function pointer and its lambda
  // can capture nothing. It is set to 0 in the test because a static outlives a single run.
  static int offers;
  offers = 0;
  listener_.table.OnFormSubmit = [](void*, uintptr_t, uintptr_t, uintptr_t) -> int32_t {
    ++offers;
    return 1;
  };
  view_->SetListener(listener_.table);
  EXPECT_TRUE(fw_Succeeded(Submit()));
  EXPECT_EQ(offers, 0);
  char password[40] = {};
  EXPECT_NE(ui_PageStorage_GetPassword(index, 0, password), 1) << "still no password";
}

TEST_F(LoginTest, FramesAreFilledWithTheirOwnUrlsAndAFrameWithoutDocumentStopsTheScan) {
  coretest::PageServer other;
  const std::string otherPort = other.Url("/").substr(0, other.Url("/").size() - 1);
  const std::string port = otherPort.substr(otherPort.rfind(':') + 1);
  // The frame's login and the outer pages' logins differ on purpose. Finding "frank" and not "top"
  // in a frame shows that the lookup used the frame's URL.
  Save(other.Url("/login"), "frank", "fpw");
  // The scan runs for a page whose own site has a saved login.
  Save(Url("/frames"), "top", "tpw");
  Save(Url("/iframe"), "top", "tpw");
  Save(Url("/brokenframes"), "top", "tpw");
  ASSERT_TRUE(LoadAndWait(Url("/frames?other=" + port)));
  EXPECT_EQ(Inputs(1), (std::vector<std::string>{"user=frank", "pass=fpw", "go=Go"}));
  EXPECT_EQ(Inputs(0), (std::vector<std::string>{})) << "the first frame has no form";
  ASSERT_TRUE(LoadAndWait(Url("/iframe?other=" + port)));
  EXPECT_EQ(Inputs(0), (std::vector<std::string>{"user=frank", "pass=fpw", "go=Go"}));
  ASSERT_TRUE(LoadAndWait(Url("/brokenframes?other=" + port)));
  EXPECT_EQ(Inputs(0), (std::vector<std::string>{"<no document>"}));
  EXPECT_EQ(Inputs(1), (std::vector<std::string>{"user=", "pass=", "go=Go"})) << "the scan stopped first";
}

TEST_F(LoginTest, ASubmittedLoginIsOfferedStoredAndFilledIntoTheNextLoad) {
  static std::string offered;
  offered.clear();
  listener_.table.OnFormSubmit = [](void*, uintptr_t, uintptr_t kind, uintptr_t url) -> int32_t {
    // The URL arrives as an address in an integer word. It is copied into a string during the
    // call, so the test does not rely on the pointer afterwards.
    offered = std::to_string(kind) + " " + reinterpret_cast<const char*>(url);
    return 1;
  };
  view_->SetListener(listener_.table);
  ASSERT_TRUE(LoadAndWait(Url("/login?from=1")));
  SetField(0, u"carl");
  SetField(1, u"s\u00e9cret");
  ASSERT_TRUE(fw_Succeeded(Submit()));
  EXPECT_EQ(offered, "2 " + Url("/login?from=1"));
  // SaveLogin stores what the view kept from the submission just made, so it has to run before
  // that view is deleted. The offer still carried the query, but the entry is found under plain
  // /login.
  ASSERT_EQ(view_->SaveLogin(0), 1);
  const int32_t index = ui_PageStorage_FindUserInfo(Url("/login").c_str());
  ASSERT_GT(index, 5) << "stored without the query";
  // A new view (the submitting one scans no more) fills the form.
  delete view_;
  view_ = ui_CreateWebView(0, 0, 480, 700, 0, nullptr);
  ASSERT_NE(view_, nullptr);
  // The table was given to the deleted view, so the new one gets it before the load.
  view_->SetListener(listener_.table);
  ASSERT_TRUE(LoadAndWait(Url("/login")));
  EXPECT_EQ(Inputs(), (std::vector<std::string>{"user=carl", "pass=s\u00e9cret", "go=Go"}));
  // The same user with another password: updated without asking.
  offered.clear();
  SetField(1, u"changed");
  ASSERT_TRUE(fw_Succeeded(Submit()));
  EXPECT_EQ(offered, "");
  char password[40] = {};
  // The old index is used again on purpose: the changed password must land in the entry already
  // there.
  ASSERT_EQ(ui_PageStorage_GetPassword(index, 0, password), 1);
  EXPECT_STREQ(password, "changed");
  // Another user name: offered again.
  SetField(0, u"dora");
  ASSERT_TRUE(fw_Succeeded(Submit()));
  EXPECT_EQ(offered, "2 " + Url("/login"));
}

}  // namespace
}  // namespace webviewtest
