// The message box and the main menu on a started library with the real
// main frame, browser views on the stand-in core and the browser view
// tests' page server on 127.0.0.1: a login answers the view that asked for
// it even when another view is active by then, a box takes over the
// command bar, the menu's rows follow the active view's history and the
// saved scraps, a tap outside the menu reaches the main frame as command 0,
// and the landscape menu starts with RSS as number 1.
#include <gtest/gtest.h>

#include <string>

#include "framework/fwObject.h"
#include "tests/ui/app/view/browser/view_fixture.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiMenuPopup.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiEdit.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRow.h"
#include "ui/toolkit/uiListView.h"

namespace msgboxtest {
namespace {

using viewtest::ViewTest;

// A login request of the core as a view keeps it: counts its references and
// keeps what it was answered.
class LoginRequest : public IEngineLoginRequest {
 public:
  fwResult AddRef() override {
    ++refs;
    return FW_OK;
  }
  fwResult Release() override {
    --refs;
    return FW_OK;
  }
  fwResult QueryInterface(fwClassId id, void** out) override {
    if (!out) return FW_FAIL;
    *out = nullptr;
    // fw_QueryInterface adds the reference of the answer.
    if (id != fw_LocalClassId(CORE_IID_LOGIN_REQUEST)) return FW_E_NOT_IMPLEMENTED;
    *out = static_cast<IEngineLoginRequest*>(this);
    return FW_OK;
  }
  fwResult Answer(const char* userName, const char* password) override {
    ++answers;
    user = userName ? userName : "(null)";
    secret = password ? password : "(null)";
    return FW_OK;
  }
  fwResult GetRealm(char16_t*, int32_t*) override { return FW_FAIL; }
  fwResult GetHost(char16_t*, int32_t*) override { return FW_FAIL; }
  int refs = 0;
  int answers = 0;
  std::string user, secret;
};

class FrameTest : public ViewTest {
 protected:
  uiMessageBox* LoginBox() {
    auto* box = new uiMessageBox();
    EXPECT_EQ(box->Show(Frame(), "LOGIN", UI_MSGBOX_LOGIN, 0x5151, 0), 1);
    box->Show(1, 1, 0);
    return box;
  }
  uiBrowser* SecondView() {
    EXPECT_EQ(Frame()->OpenWindowWithUrl(Url("/page/2").c_str(), 0), 1);
    uiBrowser* second = Active();
    WaitIdle(second);
    return second;
  }
  uiMenuPopup* Menu() {
    auto* menu = new uiMenuPopup();
    fwRect r;
    uiAppContext::LayoutManager()->GetRect(uiMenuPopup::kLayoutMenu, &r);
    EXPECT_EQ(menu->Create(Frame(), &r, uiMenuPopup::kCreateFlags), 1);
    return menu;
  }
};

TEST_F(FrameTest, ALoginAnswersTheViewThatAskedForIt) {
  uiBrowser* first = Active();
  ASSERT_NE(first, nullptr);
  LoginRequest asked;
  first->OnAuthRequest(reinterpret_cast<uintptr_t>(static_cast<IBase*>(&asked)));
  EXPECT_EQ(asked.refs, 1);
  uiMessageBox* box = LoginBox();
  EXPECT_EQ(box->LoginView(), first);

  // Another window becomes active, with a login request of its own.
  uiBrowser* second = SecondView();
  ASSERT_NE(second, first);
  LoginRequest other;
  second->OnAuthRequest(reinterpret_cast<uintptr_t>(static_cast<IBase*>(&other)));

  box->Edit1()->SetText("alice");
  box->Edit2()->SetText("s3cr\xc3\xa9t");
  box->Button1()->Click();
  EXPECT_EQ(asked.answers, 1);
  EXPECT_EQ(asked.user, "alice");
  EXPECT_EQ(asked.secret, "s3cr\xc3\xa9t");
  EXPECT_EQ(asked.refs, 0) << "the request is released";
  EXPECT_EQ(first->PendingAuthRequest(), nullptr);
  EXPECT_EQ(other.answers, 0) << "the active view's request is not touched";
  EXPECT_EQ(second->PendingAuthRequest(), &other);
  Pump();
  EXPECT_EQ(box->State(), UISTATE_DESTROYED);
  delete box;
  if (IBase* left = second->TakePendingAuthRequest()) left->Release();  // the request lives on this stack
}

TEST_F(FrameTest, CancelReleasesTheAskingViewsRequestUnanswered) {
  uiBrowser* first = Active();
  LoginRequest asked;
  first->OnAuthRequest(reinterpret_cast<uintptr_t>(static_cast<IBase*>(&asked)));
  uiMessageBox* box = LoginBox();
  box->Button2()->Click();
  EXPECT_EQ(asked.answers, 0);
  EXPECT_EQ(asked.refs, 0);
  EXPECT_EQ(first->PendingAuthRequest(), nullptr);
  Pump();
  delete box;
}

TEST_F(FrameTest, ALoginWhoseViewHasGoneAnswersNobody) {
  uiBrowser* first = Active();
  uiMessageBox* box = LoginBox();
  SecondView();
  LoginRequest late;
  Active()->OnAuthRequest(reinterpret_cast<uintptr_t>(static_cast<IBase*>(&late)));
  ASSERT_EQ(Frame()->CloseWindow(first, 0), 1);
  Pump(100);
  box->Edit1()->SetText("bob");
  box->Button1()->Click();
  EXPECT_EQ(late.answers, 0) << "never the request of another view";
  Pump();
  delete box;
  if (IBase* left = Active()->TakePendingAuthRequest()) left->Release();  // the request lives on this stack
}

TEST_F(FrameTest, AShownBoxOwnsTheCommandBar) {
  auto* bar = new uiCommandBar();
  fwRect rect = {0, 700, 480, 800};
  ASSERT_EQ(bar->Create(Frame()->Panel(), &rect), 1);
  Frame()->SetCommandBar(bar);
  Active()->SetupCommandBar();
  const uint32_t items = bar->ItemCount();
  auto* box = new uiMessageBox();
  ASSERT_EQ(box->Show(Frame(), "Question", UI_MSGBOX_YES_NO, 0, 0), 1);
  box->Show(1, 1, 0);
  EXPECT_EQ(bar->owner, box);
  EXPECT_EQ(bar->filter, nullptr);
  EXPECT_EQ(bar->ItemCount(), items) << "the items stay";
  delete box;
  Frame()->SetCommandBar(nullptr);
  delete bar;
}

TEST_F(FrameTest, RecentPagesNeedHistoryAndTheScrapbookNeedsAScrap) {
  uiMenuPopup* fresh = Menu();
  EXPECT_FALSE(fresh->List()->GetItem(3)->IsSelectable()) << "no pages behind or ahead";
  EXPECT_FALSE(fresh->List()->GetItem(7)->IsSelectable()) << "no saved scrap";
  EXPECT_TRUE(fresh->List()->GetItem(1)->IsSelectable()) << "a view is there";
  delete fresh;

  ASSERT_TRUE(LoadHost(Url("/page/1")));
  ASSERT_TRUE(LoadHost(Url("/page/2")));
  ASSERT_GE(Active()->Controller()->GetBackCount(), 1);
  // A saved scrap is a name in the frame's scrap list (a page-storage
  // scrap item is none).
  ASSERT_GT(ui_PageStorage_CreateFolder(PAGE_SCRAP_INDEX, "Saved"), 0);
  uiMenuPopup* between = Menu();
  EXPECT_FALSE(between->List()->GetItem(7)->IsSelectable());
  delete between;
  ASSERT_NE(*Frame()->MakeScrapImageName(), 0);
  uiMenuPopup* later = Menu();
  EXPECT_TRUE(later->List()->GetItem(3)->IsSelectable());
  EXPECT_TRUE(later->List()->GetItem(7)->IsSelectable());
  delete later;
}

TEST_F(FrameTest, ATapOutsideTheMenuIsCommandZeroForTheMainFrame) {
  uiMenuPopup* menu = Menu();
  menu->Show(1, 1, 0);
  Pump();
  // What the modal background tells the active top-level window on a
  // release outside it.
  fwEvent outside = {UIEV_BACKGROUND_RELEASE, 0, 0, 0};
  uiWindow::DispatchEvent(menu, &outside);
  EXPECT_EQ(probe_->Last(EV_COMMAND), nullptr) << "posted, not dispatched";
  Pump(100);
  const viewtest::EventProbe::Seen* command = probe_->Last(EV_COMMAND);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->param1, 0u);
  EXPECT_EQ(Frame()->ViewMode(), 1u);
  delete menu;
}

TEST(MenuLandscape, RssComesFirstAsNumberOne) {
  corvane::testhost::DeviceRoot root;
  ASSERT_TRUE(root.Layout());
  fwHostCallbacks callbacks = {};
  engine::Engine engine(root.path(), callbacks, 800, 480);
  ASSERT_TRUE(engine.started());
  uiMainFrame* frame = uiBrowserApp::Current()->MainFrame();
  ASSERT_EQ(ui_GetScreenOrientation(), UI_ORIENTATION_LANDSCAPE);
  auto* menu = new uiMenuPopup();
  fwRect r;
  uiAppContext::LayoutManager()->GetRect(uiMenuPopup::kLayoutMenu, &r);
  EXPECT_EQ(r, fwRect(485, 62, 800, 407));
  ASSERT_EQ(menu->Create(frame, &r, uiMenuPopup::kCreateFlags), 1);
  uiListView* list = menu->List();
  ASSERT_EQ(list->GetItemCount(), 12);
  auto* first = static_cast<uiMenuRow*>(list->GetItem(0));
  EXPECT_EQ(first->RowWord(), SCREEN_RSS);
  EXPECT_EQ(first->Badge(), 1);
  EXPECT_FALSE(first->IsTiled()) << "no line above the first row";
  EXPECT_EQ(static_cast<uiMenuRow*>(list->GetItem(9))->Badge(), 0);
  EXPECT_EQ(static_cast<uiMenuRow*>(list->GetItem(10))->Badge(), -1) << "the eleventh row has no number";
  EXPECT_EQ(static_cast<uiMenuRow*>(list->GetItem(11))->RowWord(), CMD_EXIT);
  delete menu;
}

}  // namespace
}  // namespace msgboxtest
