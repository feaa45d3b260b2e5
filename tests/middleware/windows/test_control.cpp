// The control base on a started engine: properties and navigation keys, the
// font attributes and the control's font, the second interface on one
// reference count, notifications to a handler or into the parent's
// positions, the transparent background, and the paint dispatch (owner draw
// first, then the kind's painting) on real windows of the headless host.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "graphics/fonts/gxFont.h"
#include "graphics/fonts/gxFontHost.h"
#include "tests/graphics/fonts/font_fixture.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwControl.h"
#include "tests/middleware/windows/windows_fixture.h"
#include "platform/win32/win32_strings.h"

namespace wintest {
namespace {

using Lines = std::vector<std::string>;

// A control kind of the tests: records its owner-draw hook and its own
// painting, answers what the test sets, and counts its destruction.
class ProbeControl : public mwControl {
 public:
  // The object starts without a reference. MakeControl adds one straight away, while some tests
  // put a control on the stack and neither count nor create it.
  explicit ProbeControl(std::string n, int32_t kind = 1) : mwControl(kind), name(std::move(n)) {}
  ~ProbeControl() override {
    // The counter belongs to the test and lies outside the object, so it can still be read once
    // the control is gone.
    if (destroyed) ++*destroyed;
  }

  // The answer decides whether OnDrawControl follows: MW_OK and FW_E_EVT_PROCESS_DEF_HANDLER let
  // it run, while the other answers the tests set end the control's painting here.
  fwResult OnOwnerDraw(mwCanvas* canvas, const fwRect* update) override {
    Trace().push_back(name + ".owner");
    Seen(canvas, update);
    return ownerAnswer;
  }
  fwResult OnDrawControl(mwCanvas* canvas, const fwRect* update) override {
    Trace().push_back(name + ".draw");
    Seen(canvas, update);
    // Without a fill colour the hook only records. The rectangle filled is in the control's own
    // coordinates, so a control at (10, 20, 110, 70) fills (0, 0, 100, 50).
    if (fill != MW_COLOR_NONE && canvas) {
      canvas->SetBrushColor(&fill, nullptr);
      fwRect all(0, 0, Rect().Width(), Rect().Height());
      canvas->FillRect(&all);
    }
    return MW_OK;
  }

  std::string name;
  fwResult ownerAnswer = MW_OK;
  mwColor fill = MW_COLOR_NONE;
  // Optional and not owned; it must point to something that outlives the control.
  int* destroyed = nullptr;
  // What the hooks saw.
  std::vector<fwRect> updates;
  // One entry per hook call, in step with updates and canvases: the same index in all three means
  // the same call.
  std::vector<bool> painting;
  std::vector<mwCanvas*> canvases;

 private:
  // The canvas state has to be read during the hook, because the control ends the paint afterwards
  // and Painting() would then answer false. A missing update rectangle is stored as (-1, -1, -1,
  // -1), which keeps the three vectors equally long.
  void Seen(mwCanvas* canvas, const fwRect* update) {
    updates.push_back(update ? *update : fwRect(-1, -1, -1, -1));
    painting.push_back(canvas && canvas->Painting() && canvas->PaintedWindow() == this);
    canvases.push_back(canvas);
  }
};

class ControlTest : public WindowTest {
 protected:
  // Only the fixture's own references are given back, and that happens before the base fixture
  // tears down. A test must therefore not release a control it got from MakeControl.
  void TearDown() override {
    for (ProbeControl* c : controls_) c->Release();
    controls_.clear();
    WindowTest::TearDown();
  }
  // A created, shown control with the test's reference.
  ProbeControl* MakeControl(const std::string& name, fwRect rect, mwWindow* parent, uint32_t style = 0) {
    // The reference is taken and the control listed before Create, so TearDown releases it even
    // when creation fails. The control's own address goes in as its user data, which the
    // notification test later expects to get back.
    auto* c = new ProbeControl(name);
    c->AddRef();
    controls_.push_back(c);
    // EXPECT rather than ASSERT, since gtest's fatal checks can only return from a void function.
    // After a failure the caller still gets the control.
    EXPECT_EQ(c->Create(style, &rect, parent, reinterpret_cast<uintptr_t>(c)), MW_OK) << name;
    c->Show(1, 0);
    return c;
  }
  std::vector<ProbeControl*> controls_;
};

// The same on a device root laid out with the device's fonts, so that the
// controls' fonts resolve.
class FontControlTest : public ControlTest {
 protected:
  // The base has already started an engine and a shell on its own root. Both are dropped, shell
  // first, and started again once the new root, its fonts and the configuration are in place.
  void SetUp() override {
    ControlTest::SetUp();
    shell_->Release();
    shell_ = nullptr;
    engine_.reset();
    fontRoot_ = std::make_unique<corvane::testhost::DeviceRoot>();
    ASSERT_TRUE(fontRoot_->Layout());
    // The root is switched before the program folder is mapped, so that the configuration lands
    // below the new root.
    Corvane_SetDeviceRoot(fontRoot_->path().c_str());
    std::string folder;
    ASSERT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
    std::filesystem::create_directories(folder);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the new engine starts. Binary mode keeps the line ends as written.
    std::ofstream(std::filesystem::path(folder) / "cwconfiguration.ini", std::ios::binary)
        << "[FONT_SETTING]\r\n" << fonts_test::TwoFamilies(false, false);
    engine_ = std::make_unique<engine::Engine>(fontRoot_->path());
    ASSERT_TRUE(engine_->started());
    // The glyph caches the text measuring goes through (the library's start
    // does not install them).
    gx_InstallFontHost();
    shell_ = engine_->StartShell(nullptr, this);
    ASSERT_NE(shell_, nullptr);
    // Drops whatever the second start recorded, so a test begins with an empty trace.
    Trace().clear();
  }
  // Outlives the engine (members end after TearDown).
  std::unique_ptr<corvane::testhost::DeviceRoot> fontRoot_;
};

// Packs a position as the events carry it: x in the low 16 bits, y in the high 16. Without the
// mask a negative x would spill its sign bits into y. Point(-3, -5) gives 0xfffbfffd.
uint32_t Point(int x, int y) { return (uint32_t(x) & 0xffffu) | (uint32_t(y) << 16); }

TEST_F(ControlTest, ANewControlHasTheTabledProperties) {
  ProbeControl control("C", 7);
  EXPECT_EQ(control.Kind(), 7);
  // Entries 3 to 5 are the navigation keys and 6 to 8 the directions they belong to, in the order
  // 0, 2, 1. Entry 13 is the font size and 14 the weight.
  const uint32_t expected[MW_CONTROL_PROPERTY_COUNT] = {0, 1, 0, 2056, 2057, 2119, 0, 2, 1, 0, 0, 0, 0, 13, 0};
  for (uint32_t i = 0; i < MW_CONTROL_PROPERTY_COUNT; ++i) {
    // A start value that no entry has, so a getter that answers MW_OK without writing is noticed.
    uint32_t value = 0xdeadbeef;
    ASSERT_EQ(control.GetControlProperty(i, &value), MW_OK);
    EXPECT_EQ(value, expected[i]) << "property " << i;
  }
  // The event manager's default font size counts once it is set.
  ASSERT_EQ(shell_->SetOptionWord1(20), MW_OK);
  // This control is made after the option was set and shows 20 without a call of InitFontSize: the
  // default is read during construction, and existing controls are not updated here.
  ProbeControl sized("S");
  EXPECT_EQ(sized.Property(MW_CPROP_FONT_SIZE), 20u);
  // InitFontSize fills only a size of 0.
  sized.SetFontAttribute(MW_FONT_ATTR_SIZE, 0);
  // The size was just set to 0, so the next InitFontSize has something to fill and takes 17, not
  // the 20 the control was made with.
  ASSERT_EQ(shell_->SetOptionWord1(17), MW_OK);
  EXPECT_EQ(sized.InitFontSize(), MW_OK);
  EXPECT_EQ(sized.Property(MW_CPROP_FONT_SIZE), 17u);
  // With the size already 17 there is nothing to fill, and the answer is still MW_OK.
  EXPECT_EQ(sized.InitFontSize(), MW_OK);
  ASSERT_EQ(shell_->SetOptionWord1(0), MW_OK);
  sized.SetFontAttribute(MW_FONT_ATTR_SIZE, 0);
  sized.InitFontSize();
  EXPECT_EQ(sized.Property(MW_CPROP_FONT_SIZE), 13u) << "13 when the event manager has none";
}

TEST_F(ControlTest, PropertyIndexesOutsideTheTableAreRefused) {
  ProbeControl control("C");
  IControl* itf = &control;
  // 15 is the first index past the table. 0xffffffff would be -1 as a signed number and slip
  // through a signed upper-bound check, so the index has to be compared unsigned.
  const uint32_t bad[] = {15, 16, 0x7fffffffu, 0xffffffffu};
  for (uint32_t index : bad) {
    uint32_t out = 0x55;
    EXPECT_EQ(itf->SetControlProperty(index, 99), MW_E_INVALID_PARAMETER) << index;
    EXPECT_EQ(itf->GetControlProperty(index, &out), MW_E_INVALID_PARAMETER) << index;
    EXPECT_EQ(out, 0x55u);
  }
  // The two getters answer a null result pointer differently: MW_FAIL for a property,
  // MW_E_INVALID_PARAMETER for a font attribute further down.
  EXPECT_EQ(itf->GetControlProperty(0, nullptr), MW_FAIL);
  // The last valid index. The weight attribute is the same storage, so a value written through the
  // property table is read back as the font attribute.
  EXPECT_EQ(itf->SetControlProperty(14, 700), MW_OK);
  uint32_t out = 0;
  EXPECT_EQ(itf->GetFontAttribute(MW_FONT_ATTR_WEIGHT, &out), MW_OK);
  EXPECT_EQ(out, 700u);
  EXPECT_EQ(itf->SetFontAttribute(MW_FONT_ATTR_SIZE, 24), MW_OK);
  EXPECT_EQ(itf->SetFontAttribute(5, 1), MW_OK) << "other attributes are ignored";
  EXPECT_EQ(itf->GetControlProperty(13, &out), MW_OK);
  EXPECT_EQ(out, 24u);
  EXPECT_EQ(itf->GetFontAttribute(MW_FONT_ATTR_SIZE, nullptr), MW_E_INVALID_PARAMETER);
  // The neighbours of the table are untouched by the refused writes.
  EXPECT_EQ(control.Property(0), 0u);
  EXPECT_EQ(control.Property(14), 700u);
}

TEST_F(ControlTest, NavigationKeysTranslateByDirection) {
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, uint32_t>> set;  // direction, key
    std::vector<std::pair<uint32_t, uint32_t>> translate;  // key, expected
  } cases[] = {
      {"defaults", {}, {{KC_SOFT_LEFT, KC_SOFT_LEFT}, {KC_OK, KC_OK}, {KC_SOFT_RIGHT, KC_SOFT_RIGHT}, {KC_UP, KC_UP}}},
      {"direction 1 set to up",
       {{1, KC_UP}},
       {{KC_UP, KC_OK}, {KC_OK, KC_OK}, {KC_DOWN, KC_DOWN}, {KC_SOFT_LEFT, KC_SOFT_LEFT}}},
      {"all three moved",
       {{0, KC_LEFT}, {1, KC_DOWN}, {2, KC_RIGHT}},
       {{KC_LEFT, KC_SOFT_LEFT}, {KC_DOWN, KC_OK}, {KC_RIGHT, KC_SOFT_RIGHT}, {KC_SOFT_LEFT, KC_SOFT_LEFT}}},
      // One key on two directions: direction 0 is tested first.
      {"shared key", {{0, KC_END}, {2, KC_END}}, {{KC_END, KC_SOFT_LEFT}, {KC_SOFT_RIGHT, KC_SOFT_RIGHT}}},
      {"other directions change nothing", {{3, KC_UP}, {-1, KC_UP}}, {{KC_UP, KC_UP}}},
  };
  // A key set for direction 0, 1 or 2 becomes KC_SOFT_LEFT, KC_OK or KC_SOFT_RIGHT, and a key that
  // matches none comes back unchanged. That is why KC_OK still gives KC_OK after direction 1 moved
  // to KC_UP. Directions such as 3 and -1 are accepted with MW_OK but store nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProbeControl control("C");
    for (auto [direction, key] : c.set) EXPECT_EQ(control.SetNavigationKey(direction, key), MW_OK);
    for (auto [key, expected] : c.translate) EXPECT_EQ(control.TranslateNavigationKey(key), expected) << key;
  }
  ProbeControl control("C");
  control.SetNavigationKey(0, 1);
  control.SetNavigationKey(1, 2);
  control.SetNavigationKey(2, 3);
  // Direction 1 is stored last, not in the middle: keys 1, 2, 3 set for directions 0, 1, 2 lie in
  // the table as 1, 3, 2, followed by their directions 0, 2, 1.
  const uint32_t keysAndDirections[] = {1, 3, 2, 0, 2, 1};
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(control.Property(3 + i), keysAndDirections[i]) << 3 + i;
}

// The count goes 1 (window AddRef), 2 (IControl AddRef), 3 (fw_QueryInterface), then back down by
// three releases through IControl. The member QueryInterface adds no reference itself, so its
// results must not be released on their own account.
TEST_F(ControlTest, TheThreeTablesShareOneCount) {
  int destroyed = 0;
  auto* control = new ProbeControl("C");
  control->destroyed = &destroyed;
  mwWindow* window = control;
  window->AddRef();
  void* itf = nullptr;
  ASSERT_EQ(window->QueryInterface(IID_CONTROL, &itf), MW_OK);
  // Compared as plain addresses, because the cast from void* below adjusts nothing: QueryInterface
  // has to return exactly the IControl part of the object.
  ASSERT_EQ(itf, static_cast<void*>(static_cast<IControl*>(control)));
  auto* ctl = static_cast<IControl*>(itf);
  EXPECT_EQ(ctl->AddRef(), FW_OK);
  EXPECT_EQ(control->RefCount(), 2);
  // The window part answers through the second table too.
  void* base = nullptr;
  ASSERT_EQ(ctl->QueryInterface(IID_BASE_OBJECT, &base), MW_OK);
  EXPECT_EQ(base, static_cast<void*>(window));
  EXPECT_EQ(mw_WindowOf(ctl), window);
  // fw_QueryInterface adds the reference on the one count.
  void* counted = nullptr;
  ASSERT_EQ(fw_QueryInterface(window, IID_CONTROL, &counted), MW_OK);
  EXPECT_EQ(control->RefCount(), 3);
  static_cast<IControl*>(counted)->Release();
  EXPECT_EQ(ctl->QueryInterface(IID_CONTROL, nullptr), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(control->ApplyScrollLook(0), MW_FAIL);
  ctl->Release();
  EXPECT_EQ(destroyed, 0);
  ctl->Release();
  EXPECT_EQ(destroyed, 1) << "the last release through IControl ends the control";
}

TEST_F(ControlTest, NotifyMovesPointerCodesIntoTheParentsPositions) {
  ProbeWindow* parent = Make("P", fwRect(0, 0, 400, 400));
  ProbeControl* control = MakeControl("C", fwRect(100, 40, 200, 90), parent);
  struct Case {
    uint32_t code;
    uint32_t point;
    uint32_t expected;
  } cases[] = {
      {EV_MOUSE_DOWN, Point(5, 7), Point(105, 47)},
      {EV_MOUSE_UP, Point(5, 7), Point(105, 47)},
      {0x200d, Point(0, 0), Point(100, 40)},
      {0x200e, Point(1, 2), Point(101, 42)},
      {0x200f, Point(1, 2), Point(101, 42)},
      {0x2010, Point(1, 2), Point(101, 42)},
      {0x2011, Point(1, 2), Point(101, 42)},
      {0x2012, Point(1, 2), Point(101, 42)},
      {EV_MOUSE_MOVE, Point(-3, -5), Point(97, 35)},
      {EV_PRESS_CANCELLED, Point(5, 7), Point(5, 7)},
      {0x4400, Point(5, 7), Point(5, 7)},
  };
  // The control's corner (100, 40) is added to each half as a signed 16-bit number: (5, 7) becomes
  // (105, 47) and (-3, -5) becomes (97, 35). EV_PRESS_CANCELLED and 0x4400 are not pointer
  // positions to move, so their second parameter arrives as sent.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    parent->last = {};
    Trace().clear();
    control->Notify(c.code, 0x11, c.point, 0);
    EXPECT_EQ(parent->last.id, c.code);
    // A release on the pressed window carries flag 8 from the event manager.
    EXPECT_EQ(parent->last.param1 & ~uintptr_t(8), 0x11u);
    EXPECT_EQ(parent->last.param2, c.expected);
    EXPECT_TRUE(std::find(Trace().begin(), Trace().end(), Line("C", c.code)) == Trace().end())
        << "the control itself does not see its notification";
  }
}

TEST_F(ControlTest, NotifyPrefersTheHandlerAndFailsWithoutParent) {
  // Static because the handler is a plain function pointer and a local struct's function cannot
  // reach the test's automatic variables.
  static fwEvent seen;
  static uintptr_t seenData;
  struct Handler {
    static fwResult Call(fwEvent* event, uintptr_t userData) {
      seen = *event;
      seenData = userData;
      return 0x40360123u;
    }
  };
  ProbeWindow* parent = Make("P", fwRect(0, 0, 400, 400));
  ProbeControl* control = MakeControl("C", fwRect(100, 40, 200, 90), parent);
  control->SetNotifyHandler(&Handler::Call);
  // Cleared so that an id of 0 after the call proves the parent received nothing once a handler
  // was set.
  parent->last = {};
  EXPECT_EQ(control->Notify(EV_MOUSE_DOWN, 3, Point(5, 7), 0), 0x40360123u);
  EXPECT_EQ(seen.id, EV_MOUSE_DOWN);
  EXPECT_EQ(seen.reserved, 0u);
  EXPECT_EQ(seen.param2, Point(5, 7)) << "a handler gets the control's own positions";
  EXPECT_EQ(seenData, reinterpret_cast<uintptr_t>(control)) << "the window's user data for 0";
  EXPECT_EQ(parent->last.id, 0u);
  // A fourth argument other than 0 reaches the handler in place of the window's user data.
  control->Notify(0x4500, 0, 0, 0x77);
  EXPECT_EQ(seenData, 0x77u);
  // Neither handler nor parent.
  ProbeControl loose("L");
  // Never created and given no handler, so there is nobody to notify.
  EXPECT_EQ(loose.Notify(0x4500, 0, 0, 0), MW_FAIL);
}

TEST_F(ControlTest, TransparentBackgroundFollowsTheColour) {
  ProbeWindow* parent = Make("P", fwRect(0, 0, 400, 400));
  ProbeControl* control = MakeControl("C", fwRect(0, 0, 50, 50), parent);
  uint32_t style = 0;
  // Transparency() tells where the style came from: 2 when the missing background colour set it, 1
  // when the user's style did, 0 when opaque. Only mode 2 is undone by giving a colour.
  EXPECT_EQ(control->SetTransparentBackground(MW_COLOR_NONE), MW_OK);
  control->GetStyle(&style);
  EXPECT_TRUE(style & MWS_TRANSPARENT);
  EXPECT_EQ(control->Transparency(), 2);
  // A style change keeps a mode-2 control transparent.
  control->SetStyle(0);
  control->GetStyle(&style);
  EXPECT_TRUE(style & MWS_TRANSPARENT);
  control->SetTransparentBackground(0x00ffffff);
  control->GetStyle(&style);
  EXPECT_FALSE(style & MWS_TRANSPARENT) << "opaque again";
  EXPECT_EQ(control->Transparency(), 0);
  control->SetTransparentBackground(0x00ffffff);
  EXPECT_EQ(control->Transparency(), 0);
  // The user's transparency stays whatever the colour.
  control->SetStyle(MWS_TRANSPARENT);
  EXPECT_EQ(control->Transparency(), 1);
  for (uint32_t colour : {MW_COLOR_NONE, 0x00ffffffu}) {
    control->SetTransparentBackground(colour);
    control->GetStyle(&style);
    EXPECT_TRUE(style & MWS_TRANSPARENT);
    EXPECT_EQ(control->Transparency(), 1);
  }
}

TEST_F(ControlTest, OwnerDrawRunsFirstAndTheKindPaintsOnlyWhenItLetsIt) {
  ProbeWindow* parent = Make("P", fwRect(0, 0, 400, 400));
  ProbeControl* control = MakeControl("C", fwRect(10, 20, 110, 70), parent);
  struct Case {
    fwResult ownerAnswer;
    Lines expected;
  } cases[] = {
      {MW_OK, {"C.owner", "C.draw"}},
      {FW_E_EVT_PROCESS_DEF_HANDLER, {"C.owner", "C.draw"}},
      {0x40360101u, {"C.owner"}},
      {MW_FAIL, {"C.owner"}},
  };
  // Works off the painting left over from creating the windows, so that it does not show up in the
  // first case.
  shell_->PaintWindow(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ownerAnswer);
    control->ownerAnswer = c.ownerAnswer;
    control->updates.clear();
    control->painting.clear();
    control->canvases.clear();
    control->InvalidateRect(nullptr, 0);
    control->Update();
    // Cleared after Update, so the comparison covers just the paint pass that follows.
    Trace().clear();
    shell_->PaintWindow(nullptr);
    EXPECT_EQ(Trace(), c.expected);
    // Fatal, because the loop and the checks after it use the first recorded canvas.
    ASSERT_FALSE(control->updates.empty());
    for (size_t i = 0; i < control->updates.size(); ++i) {
      EXPECT_EQ(control->updates[i], fwRect(0, 0, 100, 50)) << "the update rectangle, unchanged";
      EXPECT_TRUE(control->painting[i]) << "a canvas painting the control";
      EXPECT_EQ(control->canvases[i], control->canvases[0]) << "one canvas for both";
    }
    // The control keeps the canvas, its paint ended, with its own reference.
    ASSERT_NE(control->ControlCanvas(), nullptr);
    EXPECT_EQ(control->ControlCanvas(), control->canvases[0]);
    EXPECT_FALSE(control->ControlCanvas()->Painting());
    EXPECT_EQ(control->ControlCanvas()->RefCount(), 1);
  }
}

TEST_F(ControlTest, GetCanvasHoldsOneCanvasAndFreshReplacesIt) {
  ProbeWindow* parent = Make("P", fwRect(0, 0, 400, 400));
  ProbeControl* control = MakeControl("C", fwRect(10, 20, 110, 70), parent);
  // Each call adds a reference for the caller on top of the control's own, and the canvas comes
  // back with a paint begun. Every GetCanvas therefore needs its ReleaseCanvas.
  mwCanvas* first = control->GetCanvas(0);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->Painting());
  EXPECT_EQ(first->RefCount(), 2) << "the control's and the caller's";
  mwCanvas* again = control->GetCanvas(0);
  EXPECT_EQ(again, first);
  EXPECT_EQ(first->RefCount(), 3);
  control->ReleaseCanvas(again, 0);
  control->ReleaseCanvas(nullptr, 0);  // null: the held canvas
  EXPECT_EQ(first->RefCount(), 1);
  EXPECT_FALSE(first->Painting());
  // Fresh: the held canvas goes back to the pool and another is taken.
  uint32_t pooled = M()->PooledCanvasCount();
  // The old canvas may no longer be used after this call. Its address is not compared with the new
  // one, since the pool is free to hand the same object out again.
  mwCanvas* second = control->GetCanvas(1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->RefCount(), 2);
  EXPECT_EQ(control->ControlCanvas(), second);
  EXPECT_TRUE(second->Painting());
  EXPECT_EQ(M()->PooledCanvasCount(), pooled) << "the old canvas went back and the pool's head came out";
  control->ReleaseCanvas(second, 1);
  EXPECT_EQ(second->RefCount(), 1);
}

TEST_F(FontControlTest, TheFontIsMadeOnceAndSetFontTakesTheFontsSize) {
  ProbeWindow* parent = Make("P", fwRect(0, 0, 400, 400));
  ProbeControl* control = MakeControl("C", fwRect(10, 20, 110, 70), parent);
  control->SetFontAttribute(MW_FONT_ATTR_SIZE, 18);
  IBase* font = control->GetFont();
  ASSERT_NE(font, nullptr) << "a font of the device's fonts";
  auto* gx = static_cast<gxFont*>(font);
  EXPECT_EQ(gx->size, 18);
  EXPECT_EQ(gx->RefCount(), 2) << "the control's and the caller's";
  // Later size changes do not replace a font already held.
  control->SetFontAttribute(MW_FONT_ATTR_SIZE, 30);
  IBase* same = control->GetFont();
  EXPECT_EQ(same, font);
  // Both references from GetFont are given back; the control's own keeps the font alive for the
  // comparison with HeldFont below.
  same->Release();
  font->Release();
  // SetFont: refused without a font object, else it takes the font's size.
  EXPECT_EQ(control->SetFont(nullptr), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(control->HeldFont(), font) << "a null font changes nothing";
  fwRef other;
  ASSERT_TRUE(fw_CreateInstance(&other, CLSID_FONT));
  gxFontDesc desc;
  desc.size = 22;
  ASSERT_TRUE(fw_Succeeded(other.As<gxFont>()->Create(&desc, 1)));
  // The control adds its own reference, making two with the test's, and its size property changes
  // from 30 to the font's 22.
  EXPECT_EQ(control->SetFont(other.Get()), MW_OK);
  EXPECT_EQ(control->HeldFont(), other.Get());
  EXPECT_EQ(control->Property(MW_CPROP_FONT_SIZE), 22u);
  EXPECT_EQ(other.As<gxFont>()->RefCount(), 2);
  // Unlike a null argument, which is refused before anything changes, an object that is no font is
  // only found out after the held font was released. The control is then left without one.
  EXPECT_EQ(control->SetFont(parent), MW_FAIL) << "a window is no font";
  EXPECT_EQ(control->HeldFont(), nullptr) << "the old font was let go first";
  EXPECT_EQ(other.As<gxFont>()->RefCount(), 1);
  // A size of 0 or less makes a font of 13.
  ProbeControl* small = MakeControl("S", fwRect(0, 0, 10, 10), parent);
  // The property is unsigned and holds 0xfffffffc; it has to be read as signed to count as below
  // 0.
  small->SetFontAttribute(MW_FONT_ATTR_SIZE, uint32_t(-4));
  IBase* f13 = small->GetFont();
  ASSERT_NE(f13, nullptr);
  EXPECT_EQ(static_cast<gxFont*>(f13)->size, 13);
  f13->Release();
}

TEST_F(FontControlTest, TextsAreMeasuredInTheControlsFont) {
  ProbeWindow* parent = Make("P", fwRect(0, 0, 400, 400));
  ProbeControl* control = MakeControl("C", fwRect(10, 20, 110, 70), parent);
  // Set before the first measurement, because the font is made once and later sizes would not
  // replace it.
  control->SetFontAttribute(MW_FONT_ATTR_SIZE, 20);
  EXPECT_EQ(control->MeasureText(nullptr), fwSize());
  EXPECT_EQ(control->MeasureText(""), fwSize());
  EXPECT_EQ(control->MeasureWideText(fwWString()), fwSize());
  EXPECT_EQ(control->MeasureCharsWidth(0), fwSize());
  fwSize one = control->MeasureText("A");
  fwSize three = control->MeasureText("AAA");
  EXPECT_GT(one.width, 0);
  EXPECT_GT(one.height, 0);
  // Holds for a repeated letter: the string's width is the sum of its characters' widths, with
  // nothing added between them.
  EXPECT_EQ(three.width, 3 * one.width);
  EXPECT_EQ(control->MeasureCharsWidth(3), three);
  EXPECT_EQ(control->MeasureWideText(fwWString(u"AAA")), three);
  // Measuring leaves the held canvas ended with the control's reference.
  ASSERT_NE(control->ControlCanvas(), nullptr);
  EXPECT_FALSE(control->ControlCanvas()->Painting());
  EXPECT_EQ(control->ControlCanvas()->RefCount(), 1);
  IBase* font = control->GetFont();
  ASSERT_NE(font, nullptr);
  // GetCanvas also begins the paint, without which a canvas cannot measure text.
  mwCanvas* canvas = control->GetCanvas(0);
  EXPECT_EQ(mw_MeasureString(fwWString(u"AAA"), canvas, font), three);
  EXPECT_EQ(mw_MeasureString(fwWString(), canvas, font), fwSize());
  control->ReleaseCanvas(canvas, 0);
  font->Release();
}

}  // namespace
}  // namespace wintest

namespace wintest {
namespace {

// One paint pass, then the screen surface copied to the host's window (the
// copy is the paint cycle's; doing it once more here changes nothing).
void PaintAndShow(mwWindow* window, mwEventManager* shell, engine::Engine& engine) {
  // The steps build on each other: mark the window for painting, paint it, copy the screen surface
  // to the host's window, then pump the host before the caller reads its pixels.
  window->Update();
  shell->PaintWindow(nullptr);
  fwRect screen(0, 0, engine.host().width(), engine.host().height());
  mwCanvas::FlushScreenRect(&screen);
  engine.host().Pump();
}

// What a kind paints reaches the host's window; an owner-draw hook that
// takes the paint keeps the kind's painting off the screen.
TEST_F(ControlTest, TheKindsPaintingReachesTheScreen) {
  ProbeWindow* parent = Make("P", fwRect(0, 0, 400, 400));
  ProbeControl* control = MakeControl("C", fwRect(10, 20, 110, 70), parent);
  control->fill = mw_Rgb(255, 0, 0);
  parent->InvalidateRect(nullptr, 0);
  control->InvalidateRect(nullptr, 0);
  PaintAndShow(parent, shell_, E());
  EXPECT_EQ(E().host().Pixel(50, 40), 0xff0000u);
  EXPECT_EQ(E().host().Pixel(10, 20), 0xff0000u) << "top-left corner";
  // Right and bottom edges are exclusive: (10, 20, 110, 70) covers x 10 to 109 and y 20 to 69, so
  // x 110 and y 70 must stay free of red.
  EXPECT_EQ(E().host().Pixel(109, 69), 0xff0000u) << "bottom-right corner";
  EXPECT_NE(E().host().Pixel(110, 40), 0xff0000u) << "beside the control";
  EXPECT_NE(E().host().Pixel(50, 70), 0xff0000u) << "below the control";
  // The owner draws (here: nothing) and passes: the kind's blue never shows.
  control->fill = mw_Rgb(0, 0, 255);
  control->ownerAnswer = 0x40360101u;
  control->InvalidateRect(nullptr, 0);
  PaintAndShow(control, shell_, E());
  EXPECT_NE(E().host().Pixel(50, 40), 0x0000ffu);
  // The counter-check: with the hook letting the painting through, the same blue does appear, so
  // its absence before was due to the owner's answer.
  control->ownerAnswer = MW_OK;
  control->InvalidateRect(nullptr, 0);
  PaintAndShow(control, shell_, E());
  EXPECT_EQ(E().host().Pixel(50, 40), 0x0000ffu);
}

}  // namespace
}  // namespace wintest
