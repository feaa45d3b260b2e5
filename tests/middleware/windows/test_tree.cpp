// The window tree: creation and linking, the two child lists and stacking
// order, destruction, names and properties, the registry, and a randomised
// run of tree operations whose invariants are checked after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "tests/middleware/windows/windows_fixture.h"

namespace wintest {
namespace {

using Lines = std::vector<std::string>;

std::vector<mwWindow*> ListOf(fwTypedList<mwWindow>& list) {
  std::vector<mwWindow*> out;
  for (mwWindow* w : list) out.push_back(w);
  return out;
}

TEST_F(WindowTest, CreateWithoutRectangleOrParentGivesAFullScreenWindowUnderTheRoot) {
  auto* w = new ProbeWindow("W");
  w->AddRef();
  windows_.push_back(w);
  ASSERT_EQ(w->Create(0, nullptr, nullptr, reinterpret_cast<uintptr_t>(w)), MW_OK);
  mwWindow* root = shell_->RootWindow();
  EXPECT_EQ(w->Parent(), root);
  EXPECT_EQ(root->Parent(), nullptr);
  EXPECT_EQ(w->Rect(), fwRect(0, 0, 480, 800));
  EXPECT_FALSE(w->Visible()) << "creation does not show";
  EXPECT_TRUE(shell_->IsRegistered(w));
  EXPECT_EQ(Trace(), (Lines{"hook:2000", "W:2000"}));
  // A child without rectangle fills its parent's content.
  ProbeWindow* parent = Make("P", fwRect(10, 10, 110, 60));
  parent->SetContentSize(300, 200);
  auto* child = new ProbeWindow("C");
  child->AddRef();
  windows_.push_back(child);
  ASSERT_EQ(child->Create(0, nullptr, parent, reinterpret_cast<uintptr_t>(child)), MW_OK);
  EXPECT_EQ(child->Rect(), fwRect(0, 0, 300, 200));
  EXPECT_EQ(child->ScreenRect(), fwRect(10, 10, 110, 60)) << "cut by the parent";
}

TEST_F(WindowTest, TopLayerChildrenArePaintedAfterAndHitBeforeTheOthers) {
  ProbeWindow* parent = Make("P", fwRect(0, 0, 200, 200));
  ProbeWindow* top = Make("T", fwRect(0, 0, 100, 100), parent, MWS_TOPLAYER);
  ProbeWindow* high = Make("H", fwRect(0, 0, 100, 100), parent);
  high->SetProperty(MW_PROP_ORDER, 50);
  top->SetProperty(MW_PROP_ORDER, -50);
  ProbeWindow* low = Make("L", fwRect(0, 0, 100, 100), parent);
  ProbeWindow* equal = Make("E", fwRect(0, 0, 100, 100), parent);
  EXPECT_EQ(ListOf(parent->Children()), (std::vector<mwWindow*>{low, equal, high}));
  EXPECT_EQ(ListOf(parent->TopLayer()), (std::vector<mwWindow*>{top}));
  EXPECT_EQ(shell_->FindWindowAt(50, 50, 0), top);
  mwWindow* found = nullptr;
  ASSERT_EQ(parent->ChildFromPoint(&found, 50, 50), MW_OK);
  EXPECT_EQ(found, top);
  found->Release();
  // Paint order: the parent, its children in stacking order, the top layer.
  shell_->PaintWindow(nullptr);
  Trace().clear();
  parent->InvalidateRect(nullptr, 0);
  for (ProbeWindow* w : {top, high, low, equal}) w->InvalidateRect(nullptr, 0);
  parent->Update();
  shell_->PaintWindow(nullptr);
  // The top-layer child lies over the three others, which drop out.
  EXPECT_EQ(Trace(), (Lines{"P:2002", "T:2002"}));
  // The sibling walk goes through both lists.
  mwWindow* next = nullptr;
  ASSERT_EQ(high->GetNextSibling(&next), MW_OK);
  EXPECT_EQ(next, top);
  next->Release();
  EXPECT_EQ(top->GetNextSibling(&next), MW_FAIL);
  // Without the hit-test bit a window is passed over.
  top->SetStyle(MWS_TOPLAYER | MWS_NOHITTEST);
  EXPECT_EQ(shell_->FindWindowAt(50, 50, 0), high);
  // Restyling moves a window between the lists.
  top->SetStyle(0);
  EXPECT_EQ(ListOf(parent->Children()), (std::vector<mwWindow*>{top, low, equal, high}));
  EXPECT_TRUE(parent->TopLayer().IsEmpty());
}

TEST_F(WindowTest, DestroyLeavesTopLayerChildrenAliveAndDestroysTheOthers) {
  ProbeWindow* parent = Make("P", fwRect(0, 0, 200, 200));
  ProbeWindow* child = Make("C", fwRect(0, 0, 10, 10), parent);
  ProbeWindow* grandchild = Make("G", fwRect(0, 0, 5, 5), child);
  ProbeWindow* top = Make("T", fwRect(0, 0, 10, 10), parent, MWS_TOPLAYER);
  Trace().clear();
  EXPECT_EQ(parent->Destroy(), MW_OK);
  EXPECT_EQ(Trace(), (Lines{"hook:2001", "G:2001", "hook:2001", "C:2001", "hook:2001", "P:2001"}));
  EXPECT_EQ(child->Parent(), nullptr);
  EXPECT_EQ(grandchild->Parent(), nullptr);
  EXPECT_EQ(top->Parent(), parent) << "still linked to the destroyed window";
  EXPECT_EQ(ListOf(parent->TopLayer()), (std::vector<mwWindow*>{top}));
  EXPECT_EQ(parent->EventHandler(), nullptr);
  // The parent's last reference goes: its destructor destroys the top layer.
  auto it = std::find(windows_.begin(), windows_.end(), parent);
  windows_.erase(it);
  Trace().clear();
  parent->Release();
  EXPECT_EQ(top->Parent(), nullptr);
  EXPECT_EQ(Trace(), (Lines{"hook:2001", "T:2001"}));
  EXPECT_TRUE(shell_->IsRegistered(top)) << "registered until its own end";
}

TEST_F(WindowTest, NamesPropertiesAndSimpleQueries) {
  ProbeWindow* w = Make("W", fwRect(5, 6, 25, 46));
  EXPECT_EQ(w->SetName(""), MW_FAIL);
  EXPECT_EQ(w->Name(), nullptr);
  const char* name = nullptr;
  EXPECT_EQ(w->GetName(0, &name), MW_FAIL);
  int32_t length = -1;
  EXPECT_EQ(w->GetNameLength(&length), MW_OK);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(w->SetName("OstrafeDocument"), MW_OK);
  EXPECT_EQ(w->GetName(0, &name), MW_OK);
  EXPECT_STREQ(name, "OstrafeDocument");
  EXPECT_EQ(w->SetName(nullptr), MW_FAIL);
  EXPECT_EQ(w->Name(), nullptr);
  // Pointer-sized user data survives the round trip.
  const uintptr_t wide = uintptr_t(0x8000000100000002ull);
  EXPECT_EQ(w->SetProperty(MW_PROP_USER_DATA, wide), MW_OK);
  uintptr_t out = 0;
  EXPECT_EQ(w->GetProperty(MW_PROP_USER_DATA, &out), MW_OK);
  EXPECT_EQ(out, wide);
  w->SetProperty(MW_PROP_USER_DATA, reinterpret_cast<uintptr_t>(w));
  EXPECT_EQ(w->SetProperty(4, 0), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(w->GetProperty(3, &out), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(w->GetProperty(1, nullptr), MW_E_INVALID_PARAMETER);
  // Queries of the base object.
  void* base = nullptr;
  EXPECT_EQ(w->QueryInterface(IID_BASE_OBJECT, &base), MW_OK);
  EXPECT_EQ(base, w);
  EXPECT_EQ(w->QueryInterface(CLSID_VSCROLLBAR, &base), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(w->IsSameWindow(w), MW_OK);
  EXPECT_EQ(w->IsSameWindow(shell_->RootWindow()), MW_FAIL);
  EXPECT_EQ(w->IsSameWindow(nullptr), MW_E_INVALID_PARAMETER);
  uint8_t flag = 9;
  EXPECT_EQ(shell_->RootWindow()->IsSelfOrDescendant(w, &flag), MW_OK);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(w->IsSelfOrDescendant(shell_->RootWindow(), &flag), MW_OK);
  EXPECT_EQ(flag, 0);
  int32_t zoom = 0;
  EXPECT_EQ(w->GetExtra(&zoom), MW_FAIL);
  EXPECT_EQ(zoom, 100);
  fwPoint p(1, 2);
  EXPECT_EQ(w->MapPoint(nullptr, &p), MW_OK);
  EXPECT_EQ(p, fwPoint(6, 8));
  EXPECT_EQ(w->MapPoint(nullptr, nullptr), MW_E_INVALID_PARAMETER);
  fwRect update;
  w->Validate();
  w->InvalidateRect(nullptr, 0);
  EXPECT_EQ(w->GetUpdateRect(&update), MW_OK);
  EXPECT_EQ(update, fwRect(0, 0, 20, 40)) << "relative to the window, kept in screen positions";
  EXPECT_EQ(w->InvalidArea(), fwRect(5, 6, 25, 46));
}

TEST_F(WindowTest, ClearingTheVerticalStyleRemovesTheBarAndTellsTheUserHandler) {
  ProbeWindow* w = Make("W", fwRect(0, 0, 100, 100), nullptr, MWS_VSCROLL);
  IBase* bar = w->VerticalBar();
  ASSERT_NE(bar, nullptr) << "made with the window";
  mwWindow* barWindow = mw_WindowOf(bar);
  ASSERT_NE(barWindow, nullptr);
  EXPECT_TRUE(shell_->IsRegistered(barWindow));
  EXPECT_EQ(barWindow->Parent(), w);
  w->SetContentSize(300, 400);
  Trace().clear();
  w->SetStyle(MWS_VSCROLL);  // the same style: the bar stays
  EXPECT_EQ(w->VerticalBar(), bar);
  w->SetStyle(0);
  EXPECT_EQ(w->VerticalBar(), nullptr);
  EXPECT_EQ(Trace(), (Lines{"hook:2001", "W:201b"})) << "the bar's window is destroyed first";
  EXPECT_EQ(w->last.param1, 0x1024u);
  EXPECT_EQ(w->last.param2, uintptr_t(300 | (400 << 16)));
}

// ---------------------------------------------------------------- registry

TEST(WindowRegistry, KeysThatDifferOnlyAboveBit32AreDistinct) {
  mwWindowRegistry registry;
  // Addresses whose low 32 bits agree, and whose differences do not fit
  // in 32 bits: the registry compares them whole.
  const uint64_t keys[] = {0x0000000100001000ull, 0x0000000200001000ull, 0x0000000000001000ull,
                           0x00007fff00001000ull, 0x0000800000001000ull, 0x0000000180001000ull};
  for (uint64_t k : keys) EXPECT_TRUE(registry.Insert(reinterpret_cast<mwWindow*>(uintptr_t(k))));
  EXPECT_EQ(registry.Count(), 6u);
  for (uint64_t k : keys) {
    EXPECT_TRUE(registry.Contains(reinterpret_cast<mwWindow*>(uintptr_t(k))));
    EXPECT_FALSE(registry.Insert(reinterpret_cast<mwWindow*>(uintptr_t(k)))) << "an equal key is refused";
  }
  EXPECT_FALSE(registry.Contains(reinterpret_cast<mwWindow*>(uintptr_t(0x0000000300001000ull))));
  std::vector<uint64_t> walked;
  registry.ForEach([&](mwWindow* w) { walked.push_back(mwWindowRegistry::OrderKey(w)); });
  EXPECT_EQ(walked.size(), 6u);
  EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end()));
  EXPECT_TRUE(registry.Remove(reinterpret_cast<mwWindow*>(uintptr_t(keys[1]))));
  EXPECT_FALSE(registry.Remove(reinterpret_cast<mwWindow*>(uintptr_t(keys[1]))));
  EXPECT_FALSE(registry.Contains(reinterpret_cast<mwWindow*>(uintptr_t(keys[1]))));
  EXPECT_TRUE(registry.Contains(reinterpret_cast<mwWindow*>(uintptr_t(keys[0]))));
  EXPECT_EQ(registry.Count(), 5u);
  // The rest is freed with the registry.
}

// ---------------------------------------------------------------- random

class RandomTree : public WindowTest {
 protected:
  // After every step: the registry holds exactly the live windows (and the
  // root); every child list is sorted by stacking order and holds only
  // registered windows whose parent is the list's owner; the focus window
  // is registered, visible and enabled; capture, key-down and pressed
  // windows are live.
  void CheckInvariants(const std::vector<ProbeWindow*>& live) {
    std::set<const mwWindow*> expected(live.begin(), live.end());
    expected.insert(shell_->RootWindow());
    std::set<const mwWindow*> registered;
    shell_->Registry().ForEach([&](mwWindow* w) { registered.insert(w); });
    ASSERT_EQ(registered, expected);
    for (const mwWindow* cw : expected) {
      auto* w = const_cast<mwWindow*>(cw);
      for (fwTypedList<mwWindow>* list : {&w->Children(), &w->TopLayer()}) {
        int32_t previous = INT32_MIN;
        for (mwWindow* child : *list) {
          ASSERT_TRUE(expected.count(child)) << "a list holds a window that went";
          ASSERT_EQ(child->Parent(), w);
          ASSERT_LE(previous, child->Order());
          ASSERT_EQ((child->Style() & MWS_TOPLAYER) != 0, list == &w->TopLayer());
          previous = child->Order();
        }
      }
    }
    if (mwWindow* focus = shell_->FocusWindow()) {
      ASSERT_TRUE(expected.count(focus));
      ASSERT_TRUE(focus->Visible());
      ASSERT_TRUE(focus->Enabled());
    }
    for (mwWindow* w : {shell_->CaptureWindow(), shell_->KeyDownWindow(), shell_->PressedWindow()}) {
      if (w) {
        ASSERT_TRUE(expected.count(w));
      }
    }
  }
};

TEST_F(RandomTree, CreateDestroyReparentRestyleFocusAndCaptureKeepTheTreeSound) {
  std::mt19937 rng(20261212);
  std::vector<ProbeWindow*> live;
  auto pick = [&]() -> ProbeWindow* { return live.empty() ? nullptr : live[rng() % live.size()]; };
  int counter = 0;
  for (int step = 0; step < 1500; ++step) {
    SCOPED_TRACE(step);
    int op = int(rng() % 10);
    ProbeWindow* w = pick();
    switch (op) {
      case 0:
      case 1: {
        auto* n = new ProbeWindow("R" + std::to_string(counter++));
        n->AddRef();
        ProbeWindow* parent = (rng() % 3) ? pick() : nullptr;
        uint32_t style = (rng() % 4 == 0) ? MWS_TOPLAYER : 0;
        fwRect r(int32_t(rng() % 400), int32_t(rng() % 700), 0, 0);
        r.right = r.left + 1 + int32_t(rng() % 200);
        r.bottom = r.top + 1 + int32_t(rng() % 200);
        ASSERT_EQ(n->Create(style, &r, parent, reinterpret_cast<uintptr_t>(n)), MW_OK);
        n->SetProperty(MW_PROP_ORDER, rng() % 5);
        if (rng() % 2) n->Show(1, rng() % 2);
        live.push_back(n);
        break;
      }
      case 2:
        if (w) {
          // Destroy, then drop the last reference: children go with it.
          w->Destroy();
          live.erase(std::find(live.begin(), live.end(), w));
          std::vector<ProbeWindow*> before = live;
          w->Release();
          // Windows destroyed through it stay alive (the test holds them)
          // but are no longer linked below a live window.
          (void)before;
        }
        break;
      case 3:
        if (w) {
          ProbeWindow* parent = (rng() % 3) ? pick() : nullptr;
          w->SetParent(parent);  // refused when it would go below itself
        }
        break;
      case 4:
        if (w) w->SetStyle((rng() % 3 == 0 ? MWS_TOPLAYER : 0) | (rng() % 5 == 0 ? MWS_DISABLED : 0));
        break;
      case 5:
        if (w) w->SetFocus();
        break;
      case 6:
        if (w) {
          if (rng() % 2) w->SetCapture();
          else w->ReleaseCapture();
        }
        break;
      case 7:
        if (w) w->Show(int(rng() % 2), int(rng() % 2));
        break;
      case 8:
        if (w) w->SetProperty(MW_PROP_ORDER, rng() % 5);
        break;
      case 9: {
        int x = int(rng() % 480), y = int(rng() % 800);
        Press(x, y);
        ReleaseAt(int(rng() % 480), int(rng() % 800));
        KeyDown('K');
        break;
      }
    }
    // A destroyed window stays registered while it lives; every live one
    // here is one the test holds.
    std::vector<ProbeWindow*> alive;
    for (ProbeWindow* x : live) alive.push_back(x);
    CheckInvariants(alive);
    if (HasFatalFailure()) return;
  }
  for (ProbeWindow* w : live) w->Release();
}

}  // namespace
}  // namespace wintest
