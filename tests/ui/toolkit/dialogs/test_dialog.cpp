// The dialog header and the dialog base: creation, the key and command
// table, the back button through the headless host, layout change.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/ui/toolkit/grid/grid_fixture.h"
#include "ui/toolkit/uiDialog.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiPanel.h"

namespace gridtest {
namespace {

// Logs what reaches the dialog. OnCommand notes the number before it passes it to the base, so a
// command that closes the dialog is still in the list afterwards.
class TestDialog : public uiDialog {
 public:
  void OnActivate() override { ++activations; }
  fwResult OnCommand(int32_t command) override {
    commands.push_back(command);
    return uiDialog::OnCommand(command);
  }
  // Either sign of closing counts: the destroyed state, or a native window that is already gone.
  bool Destroyed() const { return State() == UISTATE_DESTROYED || !Native(); }
  int activations = 0;
  std::vector<int32_t> commands;
};

class DialogTest : public GridTest {
 protected:
  // header: 0 none, 1 enabled, 2 disabled.
  TestDialog* Make(int header) {
    auto* dialog = new TestDialog();
    // The tests read state and commands after the window is destroyed, so the object handed to
    // lists_ has to outlive its window.
    lists_.emplace_back(dialog);
    const fwRect whole(0, 0, CurrentScreen().width, CurrentScreen().height);
    // A header height of 0 means no header. Values 1 and 2 both take the height from layout entry
    // 94, and only 1 passes true for the enabled flag.
    EXPECT_EQ(dialog->Create(nullptr, &whole, header ? LayoutRect(94).Height() : 0, "Settings", header == 1, 1), 1);
    // Registers the dialog as a listener of its own panel, the window to which the key tests send
    // their events.
    dialog->Panel()->AddListener(dialog);
    dialog->Show(1, 1, 1);
    return dialog;
  }
  // Dispatches straight to the target instead of going through the host. The handler has run when
  // this returns, which lets a test tell an immediate close from one that needs Pump.
  static fwResult Key(uiWindow* target, uintptr_t key) {
    fwEvent e = {EV_KEY_DOWN, 0, key, 0};
    return uiWindow::DispatchEvent(target, &e);
  }
};

TEST_F(DialogTest, CreateMakesPanelHeaderAndDialogArea) {
  TestDialog* dialog = Make(1);
  ASSERT_NE(dialog->Header(), nullptr);
  EXPECT_EQ(dialog->HeaderRect(), fwRect(0, 0, 480, 61));
  EXPECT_EQ(dialog->DialogArea(), LayoutRect(95));
  EXPECT_TRUE(dialog->Header()->IsEnabled());
  EXPECT_STREQ(dialog->Header()->Title(), "Settings");
  EXPECT_EQ(dialog->Header()->ButtonRect(), LayoutRect(98));
  EXPECT_EQ(dialog->Header()->TitleRect(), LayoutRect(96));
  EXPECT_TRUE(dialog->Panel()->Style() & UIWS_SCROLLBAR);
  EXPECT_FALSE(dialog->Panel()->Style() & (UIWS_SCROLLBAR_AUTOHIDE | UIWS_SCROLLBAR_FIXED));
  // A second dialog made without a header reports null, while the first one, which has a header,
  // refuses another with 0.
  EXPECT_EQ(Make(0)->Header(), nullptr);
  EXPECT_EQ(dialog->CreateHeader(0, "x", 1), 0);
}

// The soft keys and OK reach the commands of bar items 0, 1, 2 read at the
// press; Delete is Back in its three forms.
TEST_F(DialogTest, TheKeyTable) {
  // The position in the bar picks the command: the left soft key reads item 0 (31), OK reads item
  // 1 (32) and the right soft key reads item 2 (33).
  bar_.AddItem(31, 0, 0, 0, 0);
  bar_.AddItem(32, 0, 0, 0, 0);
  bar_.AddItem(33, 0, 0, 0, 0);
  // The three forms of Back differ in path and time. Without a header, Delete destroys at once and
  // logs no command. With a disabled header it runs OnCommand(6) and also destroys at once. With
  // an enabled header the dialog is still alive after the key and closes during Pump.
  const struct {
    int header;
    uintptr_t key;
    std::vector<int32_t> commands;
    bool destroyedAtOnce;
    bool destroyedAfterPump;
  } cases[] = {
      {1, KC_SOFT_LEFT, {31}, false, false},   {1, KC_OK, {32}, false, false},
      {1, KC_SOFT_RIGHT, {33}, false, false},  {0, KC_OK, {32}, false, false},
      {0, KC_DELETE, {}, true, true},          {2, KC_DELETE, {6}, true, true},
      {1, KC_DELETE, {}, false, true},         {2, KC_SOFT_LEFT, {31}, false, false},
  };
  for (const auto& c : cases) {
    // The soft key and OK cases leave their dialog open, so each case makes a new one and sends
    // the key to that one's panel.
    TestDialog* dialog = Make(c.header);
    Key(dialog->Panel(), c.key);
    EXPECT_EQ(dialog->commands, c.commands) << "header " << c.header << " key " << c.key;
    EXPECT_EQ(dialog->Destroyed(), c.destroyedAtOnce) << "header " << c.header << " key " << c.key;
    Pump(2);
    EXPECT_EQ(dialog->Destroyed(), c.destroyedAfterPump) << "header " << c.header << " key " << c.key;
    EXPECT_EQ(dialog->commands, c.commands) << "the header's command 6 closes without OnCommand";
  }
}

TEST_F(DialogTest, TheBarIsReadAtThePressAndAMissingItemDoesNothing) {
  TestDialog* dialog = Make(1);
  // The bar is still empty here, so item 2 does not exist and the key produces no command.
  Key(dialog->Panel(), KC_SOFT_RIGHT);
  EXPECT_TRUE(dialog->commands.empty());
  // The items are added after the dialog was shown, and the next key press still finds them. This
  // is what proves the bar is not read at creation.
  bar_.AddItem(40, 0, 0, 0, 0);
  bar_.AddItem(41, 0, 0, 0, 0);
  bar_.AddItem(5, 0, 0, 0, 0);
  Key(dialog->Panel(), KC_SOFT_LEFT);
  EXPECT_EQ(dialog->commands, std::vector<int32_t>({40}));
  Key(dialog->Panel(), KC_SOFT_RIGHT);
  EXPECT_TRUE(dialog->Destroyed()) << "command 5 closes";
}

TEST_F(DialogTest, CommandsFromOthersGoToOnCommandFromTheHeaderClose) {
  TestDialog* dialog = Make(1);
  uiWindow other;
  // The second parameter carries the sender's address, and the dialog uses it to tell its header
  // from other windows. The other window is never created because only its address matters.
  fwEvent fromOther = {UIEV_COMMAND_KEY, 0, 77, reinterpret_cast<uintptr_t>(&other)};
  EXPECT_EQ(uiWindow::DispatchEvent(dialog, &fromOther), UI_HANDLED_SUCCESS);
  EXPECT_EQ(dialog->commands, std::vector<int32_t>({77}));
  // Events of other windows are no dialog commands.
  dialog->OnEvent(uiEvent(EV_KEY_DOWN, &other, KC_DELETE, 0));
  EXPECT_FALSE(dialog->Destroyed());
  // Command 6 from the header closes without OnCommand, so the log still holds just the 77 from
  // before.
  fwEvent fromHeader = {UIEV_COMMAND_KEY, 0, 6, reinterpret_cast<uintptr_t>(dialog->Header())};
  uiWindow::DispatchEvent(dialog, &fromHeader);
  EXPECT_TRUE(dialog->Destroyed());
  EXPECT_EQ(dialog->commands.size(), 1u);
}

TEST_F(DialogTest, FocusAndRefreshActivate) {
  TestDialog* dialog = Make(1);
  // Compared as a difference, because showing the dialog may already have activated it.
  const int before = dialog->activations;
  dialog->OnEvent(uiEvent(UIEV_FOCUSED, dialog, 0, 0));
  EXPECT_EQ(dialog->activations, before + 1);
  dialog->OnEvent(uiEvent(UIEV_FOCUSED, dialog->Panel(), 0, 0));
  EXPECT_EQ(dialog->activations, before + 1) << "a child's focus does not activate";
  // EV_UI_REFRESH reaches the first control, which becomes active.
  auto* control = new Listener();
  lists_.emplace_back(control);
  const fwRect r(0, 100, 100, 150);
  ASSERT_EQ(control->Create(dialog->Panel(), &r, UIWS_VISIBLE), 1);
  dialog->AddControl(control, 1);
  // The total of two is one activation from the dialog's own focus and one from this refresh. The
  // child's focus in between adds none.
  dialog->OnEvent(uiEvent(EV_UI_REFRESH, dialog->Panel(), 1, 0));
  EXPECT_EQ(dialog->activations, before + 2);
  EXPECT_EQ(dialog->Panel()->ActiveControl(), control);
  EXPECT_EQ(control->Of(EV_UI_REFRESH).size(), 1u);
}

class HeaderPointer : public DialogTest {};

TEST_F(HeaderPointer, PressAndReleaseInsideTheButtonCloses) {
  TestDialog* dialog = Make(1);
  const fwRect b = LayoutRect(98);
  // The header starts at 0, 0 on a dialog that covers the screen, so the button's layout rectangle
  // can be used directly as host coordinates.
  Host().Press(b.left + 5, b.top + 5);
  EXPECT_TRUE(dialog->Header()->IsButtonPressed());
  Host().Release(b.left + 6, b.top + 6);
  EXPECT_FALSE(dialog->Header()->IsButtonPressed());
  // The release only posts the close, so the dialog is checked after the queue has been pumped.
  Pump(2);
  EXPECT_TRUE(dialog->Destroyed());
}

TEST_F(HeaderPointer, AReleaseOutsideOrADisabledHeaderPostsNothing) {
  TestDialog* dialog = Make(1);
  const fwRect b = LayoutRect(98);
  Host().Press(b.left + 5, b.top + 5);
  // Forty pixels left of the button's edge is outside it: the pressed state ends, but no close is
  // posted.
  Host().Release(b.left - 40, b.top + 5);
  EXPECT_FALSE(dialog->Header()->IsButtonPressed());
  Pump(2);
  EXPECT_FALSE(dialog->Destroyed());
  // The first dialog covers the whole screen, so it is removed before the next one takes the same
  // taps.
  dialog->Destroy();
  TestDialog* disabled = Make(2);
  Host().Press(b.left + 5, b.top + 5);
  EXPECT_FALSE(disabled->Header()->IsButtonPressed());
  Host().Release(b.left + 5, b.top + 5);
  Pump(2);
  EXPECT_FALSE(disabled->Destroyed());
}

TEST_F(DialogTest, ALayoutChangeKeepsTheHeaderHeightAndReadsTheNewArea) {
  TestDialog* dialog = Make(1);
  // The screen changes first, so the LayoutRect calls below return the new entries. The header
  // grows from 480 to 800 wide and stays 61 high.
  UseScreen(800, 480);
  const fwRect landscape(0, 0, 800, 480);
  dialog->SetRect(&landscape, 0);
  dialog->OnLayoutChanged(1);
  EXPECT_EQ(dialog->HeaderRect(), fwRect(0, 0, 800, 61));
  EXPECT_EQ(dialog->DialogArea(), LayoutRect(95));
  EXPECT_EQ(dialog->Header()->ButtonRect(), LayoutRect(98));
}

}  // namespace
}  // namespace gridtest

namespace gridtest {
namespace {

TEST_F(HeaderPointer, InKeyModeTheIconShowsAndTheButtonStillWorks) {
  KeyMode() = 1;
  TestDialog* dialog = Make(1);
  dialog->Header()->SetIconImage(91);
  // Emptied after the dialog is built, so the list holds only the images asked for by the repaint
  // below.
  look_.asked.clear();
  app_.resources = &look_;
  dialog->Header()->InvalidateRect(nullptr);
  PaintAll();
  const auto& asked = look_.asked;
  EXPECT_NE(std::find(asked.begin(), asked.end(), 91u), asked.end()) << "the icon instead of the button";
  EXPECT_EQ(std::find(asked.begin(), asked.end(), 345u), asked.end());
  const fwRect b = LayoutRect(98);
  Host().Press(b.left + 5, b.top + 5);
  Host().Release(b.left + 5, b.top + 5);
  Pump(2);
  EXPECT_TRUE(dialog->Destroyed());
}

// A dialog on a screen wider than high.
class WideDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    // The host size is set before the base SetUp runs, so that it is in place for whatever SetUp
    // builds.
    hostWidth_ = 800;
    hostHeight_ = 480;
    DialogTest::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so this one has to stop by
    // itself.
    if (HasFatalFailure()) return;
    UseScreen(800, 480);
  }
};

// The resource images a repaint of the dialog asks for.
std::vector<uint32_t> DialogImages(listtest::LookSizes* look, TestDialog* dialog, const std::function<void()>& paint) {
  // Clearing the log first limits the result to this one paint. The paint step comes in as a
  // callback because this free function has no fixture to call PaintAll on.
  look->asked.clear();
  dialog->InvalidateRect(nullptr);
  paint();
  return look->asked;
}

// On the fixture's 480 wide screen image 356 is requested and 357 is not. The wide test below
// expects both at 800 by 480.
TEST_F(DialogTest, OnAHighScreenOnlyTheCornerImageIsDrawn) {
  app_.resources = &look_;
  TestDialog* dialog = Make(0);
  const auto asked = DialogImages(&look_, dialog, [this] { PaintAll(); });
  EXPECT_NE(std::find(asked.begin(), asked.end(), 356u), asked.end());
  EXPECT_EQ(std::find(asked.begin(), asked.end(), 357u), asked.end());
}

TEST_F(WideDialogTest, OnAWideScreenTheSideStripIsDrawnToo) {
  app_.resources = &look_;
  TestDialog* dialog = Make(0);
  const auto asked = DialogImages(&look_, dialog, [this] { PaintAll(); });
  EXPECT_NE(std::find(asked.begin(), asked.end(), 356u), asked.end());
  EXPECT_NE(std::find(asked.begin(), asked.end(), 357u), asked.end());
}

}  // namespace
}  // namespace gridtest
