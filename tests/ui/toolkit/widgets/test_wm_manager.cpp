// The application context and the window manager over real middleware
// windows: window ids, FindWindow's reference handling, the active frame,
// the modal background behind modal top-level frames (with a plain toolkit
// window standing in for the background window) and its resizing.
#include <gtest/gtest.h>

#include "framework/ids/mwClassIds.h"
#include "middleware/windows/mwWindow.h"
#include "tests/ui/toolkit/widgets/app_fixture.h"
#include "ui/toolkit/uiControl.h"
#include "ui/toolkit/uiFrame.h"

namespace tktest {
namespace {

// Checks how toolkit windows, the application context and the window manager depend on each other.
// Creating a window enters it in the manager and gives it an id. The manager then turns native
// windows back into toolkit ones, climbs from the focus window to a frame, and moves one shared
// background between modal frames. The first test wires the context by hand; the rest use the
// AppTest fixture. The background maker is static, so the modal tests set or clear it before
// creating a top-level frame.
TEST(AppContext, IsOneObjectForTheWholeRun) {
  uiAppContext* context = uiAppContext::Instance();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(uiAppContext::Instance(), context);
  EXPECT_EQ(context->application, nullptr);
  EXPECT_EQ(uiAppContext::WindowManager(), nullptr) << "no application, no parts";
  EXPECT_EQ(uiAppContext::ResourceManager(), nullptr);
  TestApplication app;
  uiWindowManager manager;
  app.windowManager = &manager;
  context->application = &app;
  EXPECT_EQ(uiAppContext::WindowManager(), &manager);
  EXPECT_EQ(uiAppContext::MainFrame(), nullptr);
  // The context outlives this test while app and manager are locals, so the pointer has to be
  // cleared before they go out of scope.
  context->application = nullptr;
  ui_SetWindowRegistry(nullptr);
}

TEST_F(AppTest, WindowIdsCountFromZeroAndAreNeverReused) {
  TraceWindow* a = Ui("A", fwRect(0, 0, 10, 10));
  TraceWindow* b = Ui("B", fwRect(0, 0, 10, 10));
  EXPECT_EQ(a->WindowId(), 0u);
  EXPECT_EQ(b->WindowId(), 1u);
  EXPECT_EQ(manager_->WindowCount(), 2u);
  // Destroy takes the window off the list but leaves the object usable, which is why b can be
  // destroyed again below. The count goes 2, 1, then 2 with c, while the next id runs on to 3.
  b->Destroy();
  EXPECT_EQ(manager_->WindowCount(), 1u);
  TraceWindow* c = Ui("C", fwRect(0, 0, 10, 10));
  EXPECT_EQ(c->WindowId(), 2u) << "the id of a destroyed window is not given again";
  b->Destroy();  // a second run changes nothing
  EXPECT_EQ(manager_->WindowCount(), 2u);
  EXPECT_EQ(manager_->NextId(), 3u);
}

TEST_F(AppTest, WithoutAManagerWindowsKeepIdZeroAndAreListedNowhere) {
  // Clears just the application's pointer; manager_ stays alive, so its count can still be read.
  // Id 0 is therefore ambiguous: it is also the first id a manager gives out.
  app_.windowManager = nullptr;
  TraceWindow* a = Ui("A", fwRect(0, 0, 10, 10));
  TraceWindow* b = Ui("B", fwRect(0, 0, 10, 10));
  EXPECT_EQ(a->WindowId(), 0u);
  EXPECT_EQ(b->WindowId(), 0u);
  EXPECT_EQ(manager_->WindowCount(), 0u);
  app_.windowManager = manager_;
}

TEST_F(AppTest, FindWindowReleasesTheReferenceInEveryCase) {
  TraceWindow* a = Ui("A", fwRect(0, 0, 10, 10));
  TraceWindow* b = Ui("B", fwRect(0, 0, 10, 10), a);
  mwWindow* native = b->Native();
  // The count is taken before AddRef because FindWindow uses up the caller's reference: n goes to
  // n + 1 and must be back at n after the call.
  const int32_t before = native->RefCount();
  native->AddRef();
  EXPECT_EQ(manager_->FindWindow(native), b);
  EXPECT_EQ(native->RefCount(), before);

  // A native window that is no toolkit window: not found, still released.
  auto* plain = E().Create<mwWindow>(CLSID_WINDOW);
  ASSERT_NE(plain, nullptr);
  fwRect r(0, 0, 5, 5);
  // The plain window is a native child of a, so the null result below also shows that FindWindow
  // does not climb to a toolkit parent.
  ASSERT_EQ(plain->Create(0, &r, a->Native(), 0), MW_OK);
  const int32_t plainBefore = plain->RefCount();
  plain->AddRef();
  EXPECT_EQ(manager_->FindWindow(plain), nullptr);
  EXPECT_EQ(plain->RefCount(), plainBefore);
  plain->Destroy();
  plain->Release();

  // A destroyed window is found no more.
  native->AddRef();
  // The extra reference keeps the native window valid through b->Destroy(). FindWindow then
  // releases it, so held must not be used after that call.
  mwWindow* held = native;
  b->Destroy();
  EXPECT_EQ(manager_->FindWindow(held), nullptr);
  EXPECT_EQ(manager_->FindWindow(nullptr), nullptr);
}

TEST_F(AppTest, TheActiveFrameHoldsTheFocusWindow) {
  EXPECT_EQ(manager_->GetActiveFrame(), nullptr) << "empty list";
  TraceWindow* root = Ui("Root", fwRect(0, 0, 480, 800));
  auto* frame = Own(new uiFrame());
  ASSERT_EQ(frame->Create(root, nullptr, 0, UIWS_VISIBLE), 1);
  auto* control = Own(new uiControl());
  const fwRect place(0, 0, 10, 10);
  ASSERT_EQ(control->Create(frame->Panel(), &place, 0), 1);
  frame->AddControl(control, 1);
  frame->Show(1, 0, 1);

  ASSERT_EQ(control->Native()->SetFocus(), MW_OK);
  const int32_t before = control->Native()->RefCount();
  EXPECT_EQ(manager_->GetActiveFrame(), frame) << "control -> panel -> frame";
  EXPECT_EQ(control->Native()->RefCount(), before) << "the focus reference is released once";
  root->Native()->SetFocus();
  // Makes sure the focus really moved to root; otherwise the null frame below could have another
  // cause.
  ASSERT_EQ(shell_->FocusWindow(), root->Native());
  EXPECT_EQ(manager_->GetActiveFrame(), nullptr) << "no frame above the focus window";
}

// The background window of the tests: a plain toolkit window.
std::vector<uiWindow*> g_madeUnder;
// Records the parent of each call, so a test can tell making a background from moving one. The
// window is not handed to the fixture's Own, so its lifetime is left to the caller; if Create
// fails it is deleted here and null is returned.
uiWindow* MakeBackground(uiWindow* parent) {
  g_madeUnder.push_back(parent);
  auto* w = new TraceWindow("Background");
  if (!w->Create(parent, nullptr, 0)) {
    delete w;
    return nullptr;
  }
  return w;
}

// Stays 0 if the property is not written, so the tests compare against non-zero orders.
uintptr_t Order(uiWindow* w) {
  uintptr_t order = 0;
  w->Native()->GetProperty(MW_PROP_ORDER, &order);
  return order;
}

// Gives back the reference from GetParent at once, so the result is good for comparing pointers
// and does not keep the parent alive.
mwWindow* NativeParent(uiWindow* w) {
  mwWindow* parent = nullptr;
  w->Native()->GetParent(&parent);
  if (parent) parent->Release();
  return parent;
}

TEST_F(AppTest, WithoutABackgroundWindowModalFramesGoWithoutOne) {
  // The application installs the maker; this case runs without one.
  uiWindowManager::SetModalBackgroundMaker(nullptr);
  TraceWindow* root = Ui("Root", fwRect(0, 0, 480, 800));
  auto* frame = Own(new uiFrame());
  ASSERT_EQ(frame->Create(root, nullptr, 0, UIWS_TOPLEVEL), 1);
  frame->Show(1, 1, 1);
  EXPECT_EQ(manager_->ModalBackground(), nullptr);
  Drop(frame);
  Pump();  // the panel's child-destroyed event for a frame that is gone
  EXPECT_EQ(manager_->ModalBackground(), nullptr);
  // Having no background to resize still counts as success.
  EXPECT_EQ(manager_->ResizeModalBackground(), 1);
}

TEST_F(AppTest, TwoModalFramesOpenedAndClosed) {
  // The list is global and other tests add to it through MakeBackground, so the exact comparison
  // below needs it empty.
  g_madeUnder.clear();
  uiWindowManager::SetModalBackgroundMaker(&MakeBackground);
  TraceWindow* root = Ui("Root", fwRect(0, 0, 480, 800));

  // A plain frame gets no background.
  auto* plain = Own(new uiFrame());
  ASSERT_EQ(plain->Create(root, nullptr, 0, 0), 1);
  plain->Show(1, 0, 1);
  EXPECT_EQ(manager_->ModalBackground(), nullptr);

  auto* first = Own(new uiFrame());
  const fwRect place(20, 20, 300, 300);
  ASSERT_EQ(first->Create(root, &place, 0, UIWS_TOPLEVEL), 1);
  first->Show(1, 1, 1);
  uiWindow* background = manager_->ModalBackground();
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(g_madeUnder, std::vector<uiWindow*>{root}) << "made once, under the frame's parent";
  EXPECT_TRUE(background->IsVisible());
  EXPECT_EQ(background->Parent(), root);

  // The second frame: the background moves behind it.
  auto* second = Own(new uiFrame());
  ASSERT_EQ(second->Create(root, nullptr, 0, UIWS_TOPLEVEL), 1);
  second->SetProperty(MW_PROP_ORDER, 7);
  EXPECT_EQ(Order(background), 7u) << "stacking of a top-level frame goes to the background too";
  second->Show(1, 1, 1);
  EXPECT_EQ(manager_->ModalBackground(), background) << "made once, then moved";
  EXPECT_EQ(g_madeUnder.size(), 1u);
  EXPECT_EQ(background->Parent(), root);
  EXPECT_EQ(NativeParent(background), root->Native());
  EXPECT_TRUE(background->IsVisible());

  // Closing the second: the focus is back in the first, which is modal:
  // the background goes behind it and the first is shown again with the
  // focus.
  ASSERT_EQ(first->Panel()->Native()->SetFocus(), MW_OK);
  // An order other than the second frame's 7 shows that the background no longer carries that
  // frame's stacking.
  first->SetProperty(MW_PROP_ORDER, 3);
  Drop(second);
  EXPECT_EQ(manager_->ModalBackground(), background);
  EXPECT_EQ(background->Parent(), root);
  EXPECT_EQ(Order(background), 3u);
  EXPECT_TRUE(background->IsVisible());
  EXPECT_TRUE(first->IsVisible());
  EXPECT_EQ(manager_->GetActiveFrame(), first);
  EXPECT_EQ(shell_->FocusWindow(), first->Panel()->Native()) << "the panel takes the focus";

  // Closing the last modal frame: hidden and without parent.
  ASSERT_EQ(plain->Native()->SetFocus(), MW_OK);
  Drop(first);
  EXPECT_EQ(manager_->ModalBackground(), background);
  EXPECT_FALSE(background->IsVisible());
  EXPECT_EQ(background->Parent(), nullptr);
  // The two trees differ here: the toolkit parent is null, while the native window hangs under the
  // shell's root.
  EXPECT_EQ(NativeParent(background), shell_->RootWindow()) << "under the root";
}

TEST_F(AppTest, ABackgroundWithoutParentFollowsTheClientArea) {
  uiWindowManager::SetModalBackgroundMaker(&MakeBackground);
  auto* frame = Own(new uiFrame());
  // There is no Show call: creating a frame with UIWS_TOPLEVEL is enough to bring up the
  // background.
  ASSERT_EQ(frame->Create(nullptr, nullptr, 0, UIWS_TOPLEVEL), 1);
  uiWindow* background = manager_->ModalBackground();
  ASSERT_NE(background, nullptr);
  ASSERT_EQ(background->Parent(), nullptr);
  const fwSize client = uiWindowManager::ClientAreaSize();
  ASSERT_GT(client.width, 0);
  ASSERT_GT(client.height, 0);
  fwRect small(0, 0, 10, 10);
  // Shrinks the background first, so that the full client size found afterwards must come from the
  // resize call.
  background->SetRect(&small, 0);
  EXPECT_EQ(manager_->ResizeModalBackground(), 1);
  fwRect got;
  background->Native()->GetRect(1, &got);
  EXPECT_EQ(got, fwRect(0, 0, client.width, client.height));
  int32_t w = 0, h = 0;
  // The toolkit's own content size must follow as well as the native rectangle.
  background->GetContentSize(&w, &h);
  EXPECT_EQ(fwSize(w, h), client);

  // With a parent it covers only that parent: left as it is.
  TraceWindow* root = Ui("Root", fwRect(0, 0, 200, 200));
  auto* inner = Own(new uiFrame());
  ASSERT_EQ(inner->Create(root, nullptr, 0, UIWS_TOPLEVEL), 1);
  ASSERT_EQ(background->Parent(), root);
  background->SetRect(&small, 0);
  // Returns 1 although nothing is resized, so the result does not tell whether the size changed.
  EXPECT_EQ(manager_->ResizeModalBackground(), 1);
  background->Native()->GetRect(1, &got);
  EXPECT_EQ(got, small);
}

TEST_F(AppTest, AFrameWithoutRectangleCoversTheHostClientArea) {
  auto* frame = Own(new uiFrame());
  // With neither parent nor rectangle, the frame takes its size from the client area, starting at
  // 0,0.
  ASSERT_EQ(frame->Create(nullptr, nullptr, 0, 0), 1);
  fwRect got;
  frame->Native()->GetRect(1, &got);
  const fwSize client = uiWindowManager::ClientAreaSize();
  EXPECT_EQ(got, fwRect(0, 0, client.width, client.height));
}

}  // namespace
}  // namespace tktest
