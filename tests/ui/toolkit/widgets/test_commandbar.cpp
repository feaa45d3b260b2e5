// The command bar on the headless host in both orientations, with the real
// image pack: its items (inserting, replacing, label cuts), the events of
// taps, digits, arrows and soft keys in browsing and screen mode, the
// find-in-page rule, the bubble's placement, an empty bar, and its pixels
// against bar_oracle.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "tests/ui/toolkit/widgets/bar_fixture.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiTextField.h"

namespace tktest {
namespace {

// Drives one uiCommandBar with pointer input from the headless host and with events dispatched
// straight to it, then compares what comes out: commands recorded by the frame, events recorded by
// the bar's owner, the selection and the painted pixels. SetUp builds the bar and its owner, and
// Fill replaces the items. Commands runs the queue before it reads and clears the frame's record,
// so posted commands show up only after that call. Tests change the frame's answers through
// State() between steps. The picture tests describe the expected scene as text, built by Items and
// BarScene, and hand it to ExpectPicture.
uiCommandItem Item(int32_t command, uint32_t normal = 0, uint32_t selected = 0, const char* label = "") {
  uiCommandItem item;
  item.commandId = command;
  item.normalImage = normal;
  item.selectedImage = selected;
  std::strncpy(item.label, label, sizeof item.label - 1);
  return item;
}

class CommandBar : public BarTest {
 protected:
  void SetUp() override {
    BarTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so without this check the
    // lines below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    bar_ = Own(new uiCommandBar());
    const fwRect r = Layout(uiCommandBar::kLayoutBar);
    ASSERT_EQ(bar_->Create(frame_, &r), 1);
    bar_->Show(1, 0, 0);
    owner_ = Own(new Recorder());
    // The owner only records events and its picture is never checked, so a single pixel is enough.
    const fwRect none(0, 0, 1, 1);
    ASSERT_EQ(owner_->Create(frame_, &none, 0), 1);
    bar_->owner = owner_;
  }
  // Fills the bar with `n` items: commands 1..n (or the given ones), images
  // 20 + i and 40 + i, no labels.
  void Fill(int n, const std::vector<int32_t>& commands = {}) {
    // InsertItem replaces at positions that exist, so without clearing, a shorter fill such as
    // Fill(2) after Fill(7) would keep five old items.
    bar_->ClearItems();
    for (int i = 0; i < n; ++i) {
      // A list shorter than n is allowed: positions past its end fall back to i + 1. A listed 0 is
      // kept as command 0, which the tap test uses for an item that does nothing.
      const int32_t command = i < int(commands.size()) ? commands[size_t(i)] : i + 1;
      const uiCommandItem item = Item(command, 20 + uint32_t(i), 40 + uint32_t(i));
      ASSERT_EQ(bar_->InsertItem(i, &item), 1);
    }
    PaintAll();
  }
  // Dispatches at once and returns the bar's own answer, but a command that the key posts stays
  // queued until Commands runs. The tests send arrows as EV_CHAR and digits, OK, delete and soft
  // keys as EV_KEY_DOWN.
  fwResult Key(uint32_t id, uintptr_t key) {
    fwEvent event = {id, 0, key, 0};
    return uiWindow::DispatchEvent(bar_, &event);
  }
  // The commands the main frame received (after the queue ran), as
  // {command, sender}.
  std::vector<std::pair<int32_t, uintptr_t>> Commands() {
    Pump();
    std::vector<std::pair<int32_t, uintptr_t>> out;
    for (const Recorder::Seen& s : frame_->Of(EV_COMMAND)) out.emplace_back(int32_t(s.param1), s.param2);
    // Drops every recorded event, not just the commands, so other frame events must be read before
    // this method is called.
    frame_->seen.clear();
    return out;
  }
  // The centre of cell i on the screen.
  fwPoint Cell(int i, int n) {
    const fwRect bar = Layout(uiCommandBar::kLayoutBar);
    // Whole-pixel division, so n must not be 0 and should match the number of items. For a bar 480
    // wide starting at x 0 with 5 items, a cell is 96 wide and cell 2 has its centre at 2 * 96 +
    // 48 = 240.
    const int cell = bar.Width() / n;
    return fwPoint(bar.left + i * cell + cell / 2, bar.top + bar.Height() / 2);
  }
  // The bar's address as an event word, to compare with the sender of a posted command.
  uintptr_t Self() const { return reinterpret_cast<uintptr_t>(bar_); }
  using Commands_t = std::vector<std::pair<int32_t, uintptr_t>>;

  uiCommandBar* bar_ = nullptr;
  Recorder* owner_ = nullptr;
};

// ------------------------------------------------------------ items

TEST_P(CommandBar, InsertingAppendsOrReplacesAndLabelsKeepWholeCharacters) {
  const uiCommandItem a = Item(1, 0, 0, "a"), b = Item(2, 0, 0, "b"), c = Item(3, 0, 0, "c");
  bar_->ClearItems();
  // Positions 3, 4 and 5 each lie past the end of a list that holds 0, 1 and 2 items at that
  // moment, so all three append and no gaps appear.
  EXPECT_EQ(bar_->InsertItem(3, &a), 1);
  EXPECT_EQ(bar_->InsertItem(4, &b), 1);
  EXPECT_EQ(bar_->InsertItem(5, &c), 1);
  ASSERT_EQ(bar_->ItemCount(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(bar_->ItemAt(i)->commandId, i + 1);
  // A null item is refused with 0 and leaves the list as it was.
  EXPECT_EQ(bar_->InsertItem(0, nullptr), 0);
  EXPECT_EQ(bar_->ItemCount(), 3u);
  // Replacing: the first, a middle and the last position.
  for (int32_t at : {0, 1, 2}) {
    const uiCommandItem x = Item(10 + at);
    EXPECT_EQ(bar_->InsertItem(at, &x), 1);
    ASSERT_EQ(bar_->ItemCount(), 3u);
    EXPECT_EQ(bar_->ItemAt(at)->commandId, 10 + at) << at;
  }
  // Checked again after the loop to show that replacing a later item did not disturb the earlier
  // ones.
  EXPECT_EQ(bar_->ItemAt(0)->commandId, 10);
  EXPECT_EQ(bar_->ItemAt(1)->commandId, 11);
  EXPECT_EQ(bar_->ItemAt(2)->commandId, 12);

  struct Case {
    const char* label;
    const char* stored;
  };
  // A label holds at most 23 bytes and a terminator, and the cut falls back to a whole UTF-8
  // character. Twelve two-byte characters are 24 bytes; 23 would split the last one, so eleven (22
  // bytes) stay. Nineteen digits and two three-byte characters are 25 bytes; 23 would keep one
  // stray byte of the second, so 22 stay.
  const Case cases[] = {
      {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvw"},  // 30 characters: the first 23 bytes
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
       "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"},  // 22 bytes
      {"0123456789012345678\xe4\xb8\xad\xe6\x96\x87", "0123456789012345678\xe4\xb8\xad"},  // 22 bytes
      {"short", "short"},
  };
  bar_->ClearItems();
  for (const Case& k : cases) {
    uiCommandItem item;
    item.commandId = 5;
    // Unlike Item, this may fill the whole array and leave no terminator, so the cut has to come
    // from InsertItem itself. The short label relies on the rest of a new item's label being zero.
    std::memcpy(item.label, k.label, std::min(std::strlen(k.label), sizeof item.label));
    // Position 99 is past the end, so the item is appended and can be read back as the last one.
    ASSERT_EQ(bar_->InsertItem(99, &item), 1);
    EXPECT_STREQ(bar_->ItemAt(int32_t(bar_->ItemCount()) - 1)->label, k.stored);
  }
  // AddItem takes the UI text of the id, cut the same way.
  ASSERT_EQ(bar_->AddItem(8, 1, 2, 0, 1), 1);
  const uiCommandItem* added = bar_->ItemAt(int32_t(bar_->ItemCount()) - 1);
  const std::string text = resources_->GetString(1);
  ASSERT_FALSE(text.empty());
  // Checks that the stored label is a prefix of the text. Its own length is used because it may be
  // shorter than 23 bytes where a character would have been split.
  EXPECT_EQ(std::string(added->label), text.substr(0, uiCommandItem::kLabelSize - 1).substr(0, std::strlen(added->label)));
  EXPECT_LE(std::strlen(added->label), 23u);
  EXPECT_EQ(added->normalImage, 1u);
  EXPECT_EQ(added->selectedImage, 2u);
  EXPECT_EQ(added->disabledImage, 0u);
}

// ------------------------------------------------------------ pointer

TEST_P(CommandBar, TapsInBrowsingModePostCommandsToTheMainFrame) {
  // The last item has command 0 on purpose: it is a cell that can be hit but must not post
  // anything.
  Fill(5, {11, 12, 13, 14, 0});
  const fwPoint c2 = Cell(2, 5), c4 = Cell(4, 5), c3 = Cell(3, 5);
  // Pressing on cell 2 and dragging to cell 3 before releasing activates
  // the item of cell 3.
  E().host().Press(c2.x, c2.y);
  // The selection follows the pointer from the press on, before anything is activated.
  EXPECT_EQ(bar_->Selection(), 2);
  E().host().Move(c3.x, c3.y);
  EXPECT_EQ(bar_->Selection(), 3);
  E().host().Release(c3.x, c3.y);
  EXPECT_EQ(Commands(), (Commands_t{{14, Self()}}));
  EXPECT_EQ(bar_->Selection(), -1);
  EXPECT_TRUE(owner_->seen.empty()) << "browsing mode leaves the owner alone";
  // Releasing on an item with command 0 activates nothing.
  E().host().Press(c2.x, c2.y);
  // The press began on cell 2, which has command 13, so an empty result also shows that the
  // pressed cell is not what counts on release.
  E().host().Release(c4.x, c4.y);
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(bar_->Selection(), -1);
  // A filter that rejects an item keeps it from being activated.
  bar_->filter = [](const uiCommandItem* item, uiWindow*) { return item->commandId == 12 ? 0 : 1; };
  const fwPoint c1 = Cell(1, 5), c0 = Cell(0, 5);
  // The filter answers 0 for command 12, the item of cell 1, and 1 for the others, so this tap is
  // refused and the next one, on cell 0, goes through.
  E().host().Tap(c1.x, c1.y);
  EXPECT_TRUE(Commands().empty());
  E().host().Tap(c0.x, c0.y);
  EXPECT_EQ(Commands(), (Commands_t{{11, Self()}}));
}

TEST_P(CommandBar, TapsInScreenModeReachTheOwnerAtOnce) {
  Fill(3, {21, 22, 23});
  bar_->mode = 1;
  const fwPoint c1 = Cell(1, 3);
  E().host().Press(c1.x, c1.y);
  // Released by hand (no queue run before looking).
  fwEvent up = {EV_MOUSE_UP, 0, 0, ui_PackPoint(c1.x, c1.y - Layout(78).top)};
  // This goes straight to the bar, so its y is relative to the bar and not to the screen. The
  // owner is looked at before Commands pumps the queue; a posted event would not have arrived yet.
  uiWindow::DispatchEvent(bar_, &up);
  const std::vector<Recorder::Seen> keys = owner_->Of(UIEV_COMMAND_KEY);
  ASSERT_EQ(keys.size(), 1u) << "dispatched synchronously";
  EXPECT_EQ(keys[0].param1, 22u);
  EXPECT_EQ(keys[0].param2, 0u);
  EXPECT_TRUE(Commands().empty()) << "not to the main frame";
  // Digits and OK still post EV_COMMAND to the frame.
  Key(EV_KEY_DOWN, '4');
  EXPECT_EQ(Commands(), (Commands_t{{21, Self()}}));
  bar_->SetSelection(2);
  Key(EV_KEY_DOWN, KC_OK);
  EXPECT_EQ(Commands(), (Commands_t{{23, Self()}}));
  EXPECT_EQ(bar_->Selection(), -1);
  // Still the one event from the tap: in screen mode keys go to the frame and add nothing to the
  // owner's record.
  EXPECT_EQ(owner_->Of(UIEV_COMMAND_KEY).size(), 1u);
}

// ------------------------------------------------------------ keys

TEST_P(CommandBar, DigitKeys) {
  Fill(7, {31, 32, 33, 34, 35, 36, 37});
  Recorder* title = Own(new Recorder());
  const fwRect none(0, 0, 1, 1);
  ASSERT_EQ(title->Create(frame_, &none, 0), 1);
  State().titleBar = title;
  struct Case {
    uintptr_t key;
    int32_t command;  // 0: none posted
  };
  // Keys '4' to '9' stand for cells 0 to 5 and '0' for the last cell, here index 6 with command
  // 37. Keys '1' to '3' belong to no cell and go to the title bar.
  const Case cases[] = {{'4', 31}, {'5', 32}, {'6', 33}, {'7', 34}, {'8', 35}, {'9', 36}, {'0', 37},
                        {'1', 0},  {'2', 0},  {'3', 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(char(c.key));
    // Set anew for each key, so that both outcomes can be told apart: an activated cell resets it
    // to -1, a digit passed to the title bar leaves it at 3.
    bar_->SetSelection(3);
    const fwResult r = Key(EV_KEY_DOWN, c.key);
    const Commands_t got = Commands();
    if (c.command) {
      EXPECT_EQ(got, (Commands_t{{c.command, Self()}}));
      EXPECT_EQ(bar_->Selection(), -1);
      EXPECT_TRUE(title->seen.empty());
    } else {
      EXPECT_TRUE(got.empty());
      EXPECT_EQ(r, fwResult(0x40360101u));
      ASSERT_EQ(title->Of(EV_KEY_DOWN).size(), 1u) << "the title bar gets the digit";
      EXPECT_EQ(title->Of(EV_KEY_DOWN)[0].param1, c.key);
      EXPECT_EQ(bar_->Selection(), 3) << "nothing else changes";
      // Cleared so that the count of one holds for each digit separately.
      title->seen.clear();
    }
  }
  // Keys of cells that do not exist do nothing.
  Fill(2, {41, 42});
  // With two items, '6' would mean cell 2, which does not exist. '0' still works because it
  // follows the last cell, now index 1.
  Key(EV_KEY_DOWN, '6');
  EXPECT_TRUE(Commands().empty());
  Key(EV_KEY_DOWN, '0');
  EXPECT_EQ(Commands(), (Commands_t{{42, Self()}}));
  // Without a main frame, keys are answered and change nothing.
  app_.mainFrame = nullptr;
  // Each of the next three keys would have an effect with a main frame: '4' and OK would post a
  // command and the left arrow would move the selection. The unchanged selection of 1 shows that
  // none of them did.
  bar_->SetSelection(1);
  EXPECT_EQ(Key(EV_KEY_DOWN, '4'), fwResult(0x80360101u));
  EXPECT_EQ(Key(EV_CHAR, KC_LEFT), fwResult(0x80360101u));
  EXPECT_EQ(Key(EV_KEY_DOWN, KC_OK), fwResult(0x80360101u));
  EXPECT_EQ(bar_->Selection(), 1);
  app_.mainFrame = frame_;
  EXPECT_TRUE(Commands().empty());
}

TEST_P(CommandBar, ArrowKeysWalkTheCellsAndLeaveAtTheEnds) {
  Fill(4);
  struct Step {
    uintptr_t key;
    int32_t selection;
    bool passedOn;  // the panel posts a focus exit to the frame
  };
  // Each step starts from the selection the previous one left, so the order matters. Left and up
  // go back, right and down go forward. From no selection, going back enters at the last cell (3)
  // and going forward at cell 0. Stepping past either end resets the selection to -1 and passes
  // the focus on.
  const Step steps[] = {{KC_LEFT, 3, false}, {KC_UP, 2, false},   {KC_RIGHT, 3, false}, {KC_RIGHT, -1, true},
                        {KC_DOWN, 0, false}, {KC_LEFT, -1, true}, {KC_DOWN, 0, false},  {KC_DOWN, 1, false}};
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.key) + " to " + std::to_string(s.selection));
    const fwResult r = Key(EV_CHAR, s.key);
    EXPECT_EQ(bar_->Selection(), s.selection);
    Pump();
    // Any of the four directions counts as an exit; the test does not fix which one is sent.
    const bool exited = !frame_->Of(UIEV_FOCUS_EXIT_RIGHT).empty() || !frame_->Of(UIEV_FOCUS_EXIT_LEFT).empty() ||
                        !frame_->Of(UIEV_FOCUS_EXIT_DOWN).empty() || !frame_->Of(UIEV_FOCUS_EXIT_UP).empty();
    EXPECT_EQ(exited, s.passedOn);
    if (!s.passedOn) {
      EXPECT_EQ(r, fwResult(0x80360101u));
    }
    // Without this, an exit from one step would still be seen in the next.
    frame_->seen.clear();
  }
}

TEST_P(CommandBar, SoftKeysOkAndDelete) {
  Fill(3, {51, 52, 53});
  Recorder* view = Own(new Recorder());
  const fwRect none(0, 0, 1, 1);
  ASSERT_EQ(view->Create(frame_, &none, 0), 1);
  // The view is registered because the show-menu command below names it as sender, where cell
  // commands name the bar.
  State().view = view;
  // Soft left: zoom mode, no sender, only while the view is idle.
  Key(EV_KEY_DOWN, KC_SOFT_LEFT);
  EXPECT_EQ(Commands(), (Commands_t{{int32_t(CMD_ZOOM_MODE), 0}}));
  State().idle = 0;
  Key(EV_KEY_DOWN, KC_SOFT_LEFT);
  EXPECT_TRUE(Commands().empty());
  // Soft right by view mode.
  bar_->SetSelection(1);
  Key(EV_KEY_DOWN, KC_SOFT_RIGHT);
  EXPECT_EQ(Commands(), (Commands_t{{int32_t(CMD_SHOW_MENU), reinterpret_cast<uintptr_t>(view)}}));
  EXPECT_EQ(bar_->Selection(), -1);
  State().menuOpen = 1;
  Key(EV_KEY_DOWN, KC_SOFT_RIGHT);
  EXPECT_TRUE(Commands().empty()) << "the menu is open already";
  State().viewMode = 1;
  Key(EV_KEY_DOWN, KC_SOFT_RIGHT);
  // State().setViewMode lists the modes the bar asked for, while State().viewMode is what the
  // frame answers. In view mode 1 the soft right key asks for mode 0 and posts no menu command.
  EXPECT_EQ(State().setViewMode, (std::vector<int32_t>{0}));
  State().viewMode = 2;
  Key(EV_KEY_DOWN, KC_SOFT_RIGHT);
  EXPECT_TRUE(Commands().empty());
  // In view mode 2 the key does neither: no command, and the list has not grown.
  EXPECT_EQ(State().setViewMode.size(), 1u);
  // OK: only with a selection.
  Key(EV_KEY_DOWN, KC_OK);
  // The soft right key cleared the selection further up and nothing has set it since, so OK has no
  // cell to activate.
  EXPECT_TRUE(Commands().empty());
  bar_->SetSelection(2);
  Key(EV_KEY_DOWN, KC_OK);
  EXPECT_EQ(Commands(), (Commands_t{{53, Self()}}));
  // Delete in view mode 0: the menu goes first, then back to the view.
  State().viewMode = 0;
  State().menuOpen = 1;
  Key(EV_KEY_DOWN, KC_DELETE);
  // With the menu open, delete only hides it. The second press, with the menu closed, asks for
  // view mode 1, which makes the list {0, 1}.
  EXPECT_EQ(State().hideMenu, 1);
  State().menuOpen = 0;
  Key(EV_KEY_DOWN, KC_DELETE);
  EXPECT_EQ(State().setViewMode, (std::vector<int32_t>{0, 1}));
  // Closing the menu while keys drive the UI selects the last cell.
  bar_->SetSelection(-1);
  State().input = 1;
  bar_->SetMenuOpen(1);
  EXPECT_TRUE(bar_->MenuOpen());
  bar_->SetMenuOpen(0);
  // Three items, so the last cell is index 2. The same opening and closing with the input byte at
  // 0 leaves the selection at -1.
  EXPECT_EQ(bar_->Selection(), 2);
  State().input = 0;
  bar_->SetSelection(-1);
  bar_->SetMenuOpen(1);
  bar_->SetMenuOpen(0);
  EXPECT_EQ(bar_->Selection(), -1);
  // Activation clears the selection in view mode 0.
  bar_->SetSelection(1);
  fwEvent activate = {UIEV_APP_ACTIVATE, 0, 0, 0};
  // The same event is sent twice: in view mode 0 it clears the selection, in view mode 1 further
  // down it leaves it at 1.
  EXPECT_EQ(uiWindow::DispatchEvent(bar_, &activate), fwResult(0x40360101u));
  EXPECT_EQ(bar_->Selection(), -1);
  State().viewMode = 1;
  bar_->SetSelection(1);
  uiWindow::DispatchEvent(bar_, &activate);
  EXPECT_EQ(bar_->Selection(), 1);
}

TEST_P(CommandBar, FindInPageIsNotOfferedOnAScrapImage) {
  Fill(3, {int32_t(SCREEN_FIND_IN_PAGE), 2, 3});
  const fwPoint c0 = Cell(0, 3);
  State().url = "file:///scrap/scrapimg0001.jpg";
  // All three ways to activate the item are tried, a tap, its digit and OK on the selection, since
  // each must obey the rule.
  E().host().Tap(c0.x, c0.y);
  Key(EV_KEY_DOWN, '4');
  bar_->SetSelection(0);
  Key(EV_KEY_DOWN, KC_OK);
  EXPECT_TRUE(Commands().empty());
  // This address also contains "/scrap/" but is an ordinary web page, so that part alone must not
  // block the command. The tap and the digit then give one command each.
  State().url = "http://example.com/scrap/";
  E().host().Tap(c0.x, c0.y);
  Key(EV_KEY_DOWN, '4');
  EXPECT_EQ(Commands(), (Commands_t{{int32_t(SCREEN_FIND_IN_PAGE), Self()}, {int32_t(SCREEN_FIND_IN_PAGE), Self()}}));
}

TEST_P(CommandBar, AnEmptyBarPaintsAndHitsNothing) {
  frame_->SetBackgroundColor(0x123456);
  bar_->ClearItems();
  PaintAll();
  const fwRect r = Layout(uiCommandBar::kLayoutBar);
  // The frame's colour as the screen holds it, above the bar.
  const uint32_t frame = E().host().Pixel(r.left + 5, r.top - 20) & 0xffffff;
  // Guards the comparisons below: matching a plain white screen would not show that the frame's
  // colour comes through.
  EXPECT_NE(frame, 0xffffffu);
  EXPECT_EQ(E().host().Pixel(r.left + 5, r.top + 5) & 0xffffff, frame) << "the frame shows through: the bar drew nothing";
  EXPECT_EQ(E().host().Pixel(r.right - 5, r.bottom - 5) & 0xffffff, frame);
  EXPECT_EQ(bar_->CellWidth(), 0);
  // Starts at a value that is neither valid nor -1, so the check below proves that HitTest wrote
  // the index even though it found no item.
  int32_t index = 7;
  EXPECT_EQ(bar_->HitTest(10, 10, &index), nullptr);
  EXPECT_EQ(index, -1);
  // Asks for one cell, not zero, because Cell divides by the count. The result is the middle of
  // the bar.
  const fwPoint c = Cell(0, 1);
  E().host().Press(c.x, c.y);
  E().host().Move(c.x + 20, c.y);
  E().host().Release(c.x + 20, c.y);
  Key(EV_KEY_DOWN, '0');
  Key(EV_KEY_DOWN, KC_OK);
  Key(EV_CHAR, KC_LEFT);
  Key(EV_CHAR, KC_RIGHT);
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(bar_->Selection(), -1);
  EXPECT_TRUE(owner_->Of(UIEV_COMMAND_KEY).empty());
  // Without an owner, a filled bar paints nothing either.
  Fill(3);
  bar_->owner = nullptr;
  // Fill has already painted the bar with its owner set, so this repaint must bring the frame's
  // colour back over those pixels.
  PaintAll();
  EXPECT_EQ(E().host().Pixel(r.left + 5, r.top + 5) & 0xffffff, frame);
  // With an owner it paints.
  bar_->owner = owner_;
  PaintAll();
  EXPECT_NE(E().host().Pixel(r.left + 5, r.top + 5) & 0xffffff, frame);
}

// ------------------------------------------------------------ bubble

TEST_P(CommandBar, TheBubbleRisesAboveTheSelectedCellWithinTheBar) {
  bar_->ClearItems();
  for (int i = 0; i < 5; ++i) {
    const uiCommandItem item = Item(i + 1, 20, 40, "Label");
    bar_->InsertItem(i, &item);
  }
  bar_->bubbleEnabled = 1;
  PaintAll();
  uiTextField* bubble = bar_->Bubble();
  ASSERT_NE(bubble, nullptr);
  const fwRect bubbleRow = Layout(uiCommandBar::kLayoutBubble);
  const int width = bubbleRow.Width();
  const int screenWidth = screen_.width;
  const int cell = screenWidth / 5;
  struct Case {
    int index;
    int left;
    uint32_t leftPiece, rightPiece;
  };
  // The bubble is centred over its cell and then kept on the screen. Take a screen 480 wide, cells
  // of 96 and a bubble of, say, 136: cell 2 gives 192 - 20 = 172, cell 0 would give -20 and
  // becomes 0, and cell 4 gives 384 - 20 = 364, whose right edge at 500 is too far, so it moves to
  // 344. In landscape the last cell's bubble sits 2 pixels further left before that limit is
  // applied.
  int lastLeft = 4 * cell - (width - cell) / 2 - (Landscape() ? 2 : 0);
  if (lastLeft + width > screenWidth) lastLeft = screenWidth - width;
  const Case cases[] = {
      {0, 0, 85, 87},
      {2, 2 * cell - (width - cell) / 2, 82, 84},
      {4, lastLeft, 88, 86},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const fwPoint p = Cell(c.index, 5);
    E().host().Press(p.x, p.y);
    ASSERT_TRUE(bubble->IsVisible());
    fwRect r;
    bubble->Native()->GetRect(1, &r);
    EXPECT_EQ(r, fwRect(c.left, bubbleRow.top, c.left + width, bubbleRow.bottom));
    // The two end pieces depend on whether the cell is the first, a middle or the last one. The
    // middle piece keeps its image and width, and the three widths must add up to the whole
    // bubble.
    EXPECT_EQ(bubble->Piece(0).id, c.leftPiece);
    EXPECT_EQ(bubble->Piece(1).id, 83u);
    EXPECT_EQ(bubble->Piece(1).width, 18);
    EXPECT_EQ(bubble->Piece(2).id, c.rightPiece);
    EXPECT_EQ(bubble->Piece(0).width + bubble->Piece(1).width + bubble->Piece(2).width, width);
    EXPECT_STREQ(bubble->Text(), "Label");
    EXPECT_EQ(bubble->TextRect(), Layout(uiCommandBar::kLayoutBubbleText));
    // Releases 50 pixels below the row, outside every cell, so the bubble must hide even when the
    // release activates nothing.
    E().host().Release(p.x, bar_->Native() ? Layout(78).bottom + 50 : 0);
    EXPECT_FALSE(bubble->IsVisible()) << "hidden after the release";
  }
  // Not while the input byte is set, nor with the flag clear.
  State().input = 1;
  const fwPoint p = Cell(1, 5);
  E().host().Press(p.x, p.y);
  EXPECT_FALSE(bubble->IsVisible());
  E().host().Release(p.x, p.y);
  State().input = 0;
  bar_->bubbleEnabled = 0;
  E().host().Press(p.x, p.y);
  EXPECT_FALSE(bubble->IsVisible());
  E().host().Release(p.x, p.y);
}

TEST_P(CommandBar, LayoutChangesTakeTheBarRowAndHideTheBubble) {
  Fill(3);
  bar_->bubbleEnabled = 1;
  const fwPoint p = Cell(1, 3);
  E().host().Press(p.x, p.y);
  ASSERT_TRUE(bar_->Bubble()->IsVisible());
  // A rectangle that matches no layout row, so the position checked later can only come from
  // OnLayoutChanged.
  const fwRect moved(0, 0, 100, 30);
  bar_->SetRect(&moved, 1);
  bar_->mode = 1;
  bar_->OnLayoutChanged(0);
  // The pointer is still down here, so it is the layout change that hides the bubble and not a
  // release.
  EXPECT_FALSE(bar_->Bubble()->IsVisible());
  fwRect r;
  bar_->Native()->GetRect(1, &r);
  // With mode 1 the bar takes its screen-mode row, while the bubble keeps the same row as in
  // browsing mode.
  EXPECT_EQ(r, Layout(uiCommandBar::kLayoutBarScreen));
  EXPECT_EQ(bar_->BubbleRect(), Layout(uiCommandBar::kLayoutBubble));
  EXPECT_EQ(bar_->LabelFontHeight(), 28);
  E().host().Release(p.x, p.y);
}

// ------------------------------------------------------------ pixels

std::string Items(const std::vector<std::array<int, 4>>& items) {
  // Builds a JSON array of arrays; {61, 0, 0, 0} and {62, 0, 0, 0} become [[61,0,0,0],[62,0,0,0]],
  // and an empty list becomes []. The first three numbers are the command, the normal image and
  // the selected image.
  std::string s = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) s += ",";
    s += "[" + std::to_string(items[i][0]) + "," + std::to_string(items[i][1]) + "," + std::to_string(items[i][2]) +
         "," + std::to_string(items[i][3]) + "]";
  }
  return s + "]";
}

// Describes a bar scene as one JSON object. The values must match what the test has set on the bar
// and in State(), with -1 for no selection. The items text is inserted as it is, so it has to be
// valid JSON already, as Items returns it.
std::string BarScene(const Screen& s, int mode, int input, int selection, int menu, int windows,
                     const std::string& items) {
  return "{\"kind\":\"bar\",\"screen\":[" + std::to_string(s.width) + "," + std::to_string(s.height) +
         "],\"mode\":" + std::to_string(mode) + ",\"input\":" + std::to_string(input) +
         ",\"selection\":" + std::to_string(selection) + ",\"menu\":" + std::to_string(menu) +
         ",\"windows\":" + std::to_string(windows) + ",\"items\":" + items + "}";
}

TEST_P(CommandBar, BrowsingModePixels) {
  const std::vector<std::array<int, 4>> items = {{1, 20, 40, 0}, {39, 21, 41, 0}, {3, 22, 42, 0}, {4, 23, 43, 0},
                                                 {5, 24, 44, 0}};
  bar_->ClearItems();
  for (size_t i = 0; i < items.size(); ++i) {
    const uiCommandItem item = Item(items[i][0], uint32_t(items[i][1]), uint32_t(items[i][2]));
    bar_->InsertItem(int32_t(i), &item);
  }
  const fwRect area = Layout(uiCommandBar::kLayoutBar);
  // Plain: icons, separators, three open windows on the windows item.
  State().windows = 3;
  PaintAll();
  // The last scene differs from the first only in the feature being tested, here the window count
  // of 0 instead of 3. The later picture checks pair their scenes the same way.
  ExpectPicture(BarScene(screen_, 0, 0, -1, 0, 3, Items(items)), area, BarScene(screen_, 0, 0, -1, 0, 0, Items(items)));
  // Painting replaces the images given to the item with command 39 (21 and 41) by ones chosen from
  // the window count: 12 and 16 for three windows, 13 and 17 for four.
  EXPECT_EQ(bar_->ItemAt(1)->normalImage, 12u);
  EXPECT_EQ(bar_->ItemAt(1)->selectedImage, 16u);
  // Four windows, the most there are: the badge counts them too.
  State().windows = 4;
  PaintAll();
  ExpectPicture(BarScene(screen_, 0, 0, -1, 0, 4, Items(items)), area, BarScene(screen_, 0, 0, -1, 0, 0, Items(items)));
  EXPECT_EQ(bar_->ItemAt(1)->normalImage, 13u);
  EXPECT_EQ(bar_->ItemAt(1)->selectedImage, 17u);
  // Back to three, since the scenes that follow are described with three windows.
  State().windows = 3;
  // Keys drive the UI: highlight behind the selection and digit badges.
  State().input = 1;
  bar_->SetSelection(2);
  PaintAll();
  ExpectPicture(BarScene(screen_, 0, 1, 2, 0, 3, Items(items)), area, BarScene(screen_, 0, 1, 1, 0, 3, Items(items)));
  // The menu is open: the last cell is highlighted.
  State().input = 0;
  // The selection of 2 from the previous step is still in force, so both scenes below name it and
  // differ only in the menu.
  bar_->SetMenuOpen(1);
  PaintAll();
  ExpectPicture(BarScene(screen_, 0, 0, 2, 1, 3, Items(items)), area, BarScene(screen_, 0, 0, 2, 0, 3, Items(items)));
}

TEST_P(CommandBar, SevenCellsShowTheirDigitBadges) {
  std::vector<std::array<int, 4>> items;
  bar_->ClearItems();
  for (int i = 0; i < 7; ++i) {
    items.push_back({i + 1, 0, 0, 0});
    const uiCommandItem item = Item(i + 1);
    bar_->InsertItem(i, &item);
  }
  State().input = 1;
  PaintAll();
  const fwRect area = Layout(uiCommandBar::kLayoutBar);
  // With seven cells every one has a key: '4' to '9' for cells 0 to 5 and '0' for cell 6, the
  // last.
  ExpectPicture(BarScene(screen_, 0, 1, -1, 0, 0, Items(items)), area, BarScene(screen_, 0, 0, -1, 0, 0, Items(items)));
  bar_->SetSelection(6);
  PaintAll();
  ExpectPicture(BarScene(screen_, 0, 1, 6, 0, 0, Items(items)), area, BarScene(screen_, 0, 1, -1, 0, 0, Items(items)));
  // An eighth cell: no key reaches cell 6 any more, so it has no badge (and
  // the last cell, index 7, has badge 0).
  items.push_back({8, 0, 0, 0});
  const uiCommandItem eighth = Item(8);
  bar_->InsertItem(7, &eighth);
  // The scene below has no selection, so the highlight left from the previous check has to go
  // first.
  bar_->SetSelection(-1);
  PaintAll();
  ExpectPicture(BarScene(screen_, 0, 1, -1, 0, 0, Items(items)), area, "");
  // The top 24 rows of cell 6. On a bar 480 wide a cell is 480 / 8 = 60, so this spans 360 to 420
  // from the bar's left edge; at 800 it spans 600 to 700.
  const fwRect cell6(area.left + (area.Width() / 8) * 6, area.top, area.left + (area.Width() / 8) * 7, area.top + 24);
  // The same eight items drawn with the input byte at 0. The screen was painted with it at 1, so
  // no difference within cell 6 means the keys added nothing there.
  const std::vector<uint32_t> before = Oracle(BarScene(screen_, 0, 0, -1, 0, 0, Items(items)));
  EXPECT_EQ(Differences(before, cell6), 0) << "cell 6 looks as without keys";
}

TEST_P(CommandBar, ScreenModePixels) {
  const std::vector<std::array<int, 4>> items = {{61, 0, 0, 0}, {62, 0, 0, 0}, {63, 0, 0, 0}};
  bar_->ClearItems();
  for (size_t i = 0; i < items.size(); ++i) {
    const uiCommandItem item = Item(items[i][0]);
    bar_->InsertItem(int32_t(i), &item);
  }
  bar_->mode = 1;
  bar_->SetSelection(1);
  PaintAll();
  // Setting the mode alone does not move the bar. It takes its screen-mode row only in
  // OnLayoutChanged, which is not called here, so the browsing row is still the area to compare.
  const fwRect area = Layout(uiCommandBar::kLayoutBar);
  ExpectPicture(BarScene(screen_, 1, 0, 1, 0, 0, Items(items)), area, BarScene(screen_, 0, 0, 1, 0, 0, Items(items)));
}

// Each test above runs once in portrait and once in landscape, so expected positions have to come
// from Layout, screen_ or Landscape() and not from fixed numbers.
INSTANTIATE_TEST_SUITE_P(Screens, CommandBar, ::testing::Values(Screen{480, 800}, Screen{800, 480}), ScreenName);

}  // namespace
}  // namespace tktest
