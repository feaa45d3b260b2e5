// The message box on real toolkit windows: the answers of every kind to
// taps, keys, the confirm key and the modal background, the owner hearing
// the answer before the box goes, the kind-4 time-out and the kind-2 and
// kind-9 ticks on the driven clock, progress records, the rich and the
// low-memory look read back from the screen, the text block's place for
// one, two and many lines, and the line breaking over UTF-8.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/fwISystem.h"
#include "middleware/mwHeap.h"
#include "middleware/mwSystem.h"
#include "middleware/windows/mwWindow.h"
#include "tests/ui/toolkit/popups/popup_fixture.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiEdit.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiStaticText.h"

namespace msgboxtest {
namespace {

using poptest::PopupTest;

// Must not be 0, since a box shown with answer event 0 closes without telling its owner.
constexpr uint32_t kAnswerEvent = 0x7777;

fwRect ScreenRectOf(uiWindow* w) {
  fwRect r;
  w->Native()->GetRect(2, &r);
  return r;
}

// The owner: records the answers and whether the box was still there when
// the answer came.
class Owner : public uiWindow {
 public:
  // The box's state is copied while the answer is being delivered, because a look at the box after
  // Pump() would only find it destroyed.
  struct Answer {
    uintptr_t event;
    uintptr_t value;
    uint32_t boxState;
  };
  // The first word is the answer event given to Show(); the second is a button code or, after a
  // time-out or a tap on the background, the address of the box. Returning UI_NOT_HANDLED lets the
  // owner listen without taking the event from others.
  fwResult OnEvent(const uiEvent& event) override {
    if (event.Id() == EV_POPUP_ANSWER) answers.push_back({event.FirstWord(), event.SecondWord(), event.Window()->State()});
    return UI_NOT_HANDLED;
  }
  std::vector<Answer> answers;
};

// Texts the box shows: the download line and the button captions.
class Texts : public tktest::TestResources {
 public:
  // An unknown id gives an empty string and not null, so a caption or line without an entry here
  // is simply blank.
  const char* GetString(uint32_t id) override {
    switch (id) {
      case 1: return "OK";
      case 4: return "Cancel";
      case 13: return "Yes";
      case 14: return "No";
      case 177: return "File Downloading...";
      default: return "";
    }
  }
};

class MsgBoxTest : public PopupTest {
 protected:
  void SetUp() override {
    PopupTest::SetUp();
    if (HasFatalFailure()) return;
    UseLayout();
    app_.resources = &texts_;
    root_ = Gw(fwRect(0, 0, 480, 800));
  }
  // The memory state goes back to 4 first, because the low-memory test leaves it at 2 on the
  // system's heap, which would turn later boxes plain. The resources are detached from the app
  // before their images are cleared.
  void TearDown() override {
    SetMemoryState(4);
    app_.resources = nullptr;
    texts_.Clear();
    PopupTest::TearDown();
  }
  // Each image is a single flat colour, so one pixel read back from the screen tells which image
  // was drawn there. The ASSERT leaves only this helper; a caller goes on with its next image.
  void AddImage(uint32_t id, int w, int h, uint32_t rgb) {
    const std::string folder = testing::TempDir() + "msgbox_images";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(texts_.Add(id, w, h, rgb, folder)) << id;
  }
  static void SetMemoryState(int state) {
    auto* system = static_cast<mwSystem*>(fw_GetSystem());
    if (system && system->Heap()) system->Heap()->NotifyMemoryEvent(state);
  }
  // A shown box of the kind with the owner listening.
  uiMessageBox* Open(uint32_t kind, uint32_t answerEvent = kAnswerEvent, const char* text = "Message",
                     uint32_t timeout = 0) {
    auto* box = Own(new uiMessageBox());
    // The two calls differ: this Show() builds the box for its kind and parent, and the
    // three-argument one below makes it visible. The listener goes in between, before any tap or
    // timer can produce an answer. A timeout of 0 leaves a kind-4 box at its two seconds.
    EXPECT_EQ(box->Show(root_, text, kind, answerEvent, timeout), 1);
    box->AddListener(&owner_);
    box->Show(1, 1, 0);
    PaintAll();
    return box;
  }
  // Taps the middle of the control and then runs the queue, so the answer has reached the owner
  // when this returns. A null control fails the ASSERT, but the calling test still continues.
  void TapOn(uiWindow* w) {
    ASSERT_NE(w, nullptr);
    const fwRect r = ScreenRectOf(w);
    Host().Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Pump();
  }
  // The key enters at the panel and not at the box, so a control that is being edited can take it
  // before the box does.
  fwResult Key(uiMessageBox* box, uintptr_t key) {
    fwEvent e = {EV_KEY_DOWN, 0, key, 0};
    return uiWindow::DispatchEvent(box->Panel(), &e);
  }

  Texts texts_;
  Owner owner_;
  uiWindow* root_ = nullptr;
};

// ------------------------------------------------------------ answers

TEST_F(MsgBoxTest, EveryButtonAnswersItsCodeAndTheOwnerHearsItBeforeTheBoxGoes) {
  // The code depends on the button and not on the kind: the first button answers 18, the second 19
  // and the third, the cancel of the download and busy boxes, 5.
  struct Case {
    uint32_t kind;
    int button;  // 1, 2 or 3
    uintptr_t code;
  } cases[] = {{1, 1, 18}, {3, 1, 18}, {3, 2, 19}, {5, 1, 18}, {6, 1, 18}, {6, 2, 19}, {7, 1, 18},
               {7, 2, 19}, {8, 1, 18}, {8, 2, 19}, {2, 3, 5},  {9, 3, 5},  {10, 2, 19}};
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " button " + std::to_string(c.button));
    owner_.answers.clear();
    uiMessageBox* box = Open(c.kind);
    uiButton* button = c.button == 1 ? box->Button1() : c.button == 2 ? box->Button2() : box->Button3();
    TapOn(button);
    ASSERT_EQ(owner_.answers.size(), 1u);
    EXPECT_EQ(owner_.answers[0].event, kAnswerEvent);
    EXPECT_EQ(owner_.answers[0].value, c.code);
    EXPECT_NE(owner_.answers[0].boxState, UISTATE_DESTROYED) << "the owner hears the answer first";
    // Destroying ends the window but not the C++ object, so its state can still be read through
    // the pointer.
    EXPECT_EQ(box->State(), UISTATE_DESTROYED) << "then the box destroys itself";
  }
}

TEST_F(MsgBoxTest, KindsBuildTheirControls) {
  // Kinds 0 and 4 have no control at all; the background tap or the time-out has to end them. Kind
  // 10 is the only one with two fields, and kind 6 the only one with a check box.
  struct Case {
    uint32_t kind;
    bool b1, b2, b3, check, edit1, edit2;
  } cases[] = {
      {0, false, false, false, false, false, false}, {1, true, false, false, false, false, false},
      {2, false, false, true, false, false, false},  {3, true, true, false, false, false, false},
      {4, false, false, false, false, false, false}, {5, true, false, false, false, false, false},
      {6, true, true, false, true, false, false},    {7, true, true, false, false, false, false},
      {8, true, true, false, false, true, false},    {9, false, false, true, false, false, false},
      {10, true, true, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    uiMessageBox* box = Open(c.kind);
    EXPECT_EQ(box->Button1() != nullptr, c.b1);
    EXPECT_EQ(box->Button2() != nullptr, c.b2);
    EXPECT_EQ(box->Button3() != nullptr, c.b3);
    EXPECT_EQ(box->CheckBox() != nullptr, c.check);
    EXPECT_EQ(box->Edit1() != nullptr, c.edit1);
    EXPECT_EQ(box->Edit2() != nullptr, c.edit2);
    if (c.edit2) {
      EXPECT_TRUE(box->Edit2()->Flags() & UIEDIT_PASSWORD) << "the password shows stars";
    }
    // Each box is taken away before the next kind opens, so that boxes do not pile up on the same
    // parent.
    box->Destroy();
  }
}

TEST_F(MsgBoxTest, FramesFollowTheKind) {
  // The portrait frames share their left and right edges and differ in height: 225 for the timed
  // box, 299 for plain ones and 372 for those with more controls.
  const struct {
    uint32_t kind;
    fwRect frame;
  } cases[] = {{0, fwRect(34, 242, 447, 541)}, {4, fwRect(34, 279, 447, 504)}, {2, fwRect(34, 215, 447, 587)},
               {6, fwRect(34, 215, 447, 587)}, {10, fwRect(34, 215, 447, 587)}, {7, fwRect(34, 242, 447, 541)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    uiMessageBox* box = Open(c.kind);
    EXPECT_EQ(ScreenRectOf(box), c.frame);
    box->Destroy();
  }
}

TEST_F(MsgBoxTest, TheConfirmKeyAnswersByTheFocus) {
  // "No" is the active control of a question.
  uiMessageBox* question = Open(3);
  EXPECT_EQ(question->Panel()->ActiveControl(), question->Button2());
  // Here 1 stands for the confirm key, not for the first button. As "No" is the active control,
  // the answer is 19 and not 18.
  EXPECT_EQ(question->OnButton(1), uiMessageBox::kConsumed);
  Pump();
  ASSERT_EQ(owner_.answers.size(), 1u);
  EXPECT_EQ(owner_.answers[0].value, 19u);

  // With the check set, kind 6 says "never" whatever is focused or pressed.
  owner_.answers.clear();
  uiMessageBox* never = Open(6);
  // Sets the check directly, without a tap, so the focus stays where the box put it and only the
  // check can account for the answer 15.
  never->CheckBox()->toggled = 1;
  EXPECT_EQ(never->OnButton(1), uiMessageBox::kConsumed);
  Pump();
  ASSERT_EQ(owner_.answers.size(), 1u);
  EXPECT_EQ(owner_.answers[0].value, 15u);

  // A code outside the list leaves the box as it is.
  uiMessageBox* plain = Open(7);
  EXPECT_EQ(plain->OnButton(1), uiMessageBox::kNotHandled);
  EXPECT_EQ(plain->OnButton(42), uiMessageBox::kNotHandled);
  EXPECT_NE(plain->State(), UISTATE_DESTROYED);
}

TEST_F(MsgBoxTest, TheCheckTurnsYesAndNoIntoNever) {
  for (int button : {1, 2}) {
    owner_.answers.clear();
    uiMessageBox* box = Open(6);
    // The tap on the check box must not answer by itself: the single answer counted below has to
    // come from the button, which would give 18 or 19 without the check.
    TapOn(box->CheckBox());
    ASSERT_TRUE(box->CheckBox()->IsToggled()) << "a tap sets the check";
    TapOn(button == 1 ? box->Button1() : box->Button2());
    ASSERT_EQ(owner_.answers.size(), 1u) << button;
    EXPECT_EQ(owner_.answers[0].value, 15u) << button;
  }
}

TEST_F(MsgBoxTest, DeleteCancelsTheBusyBoxAndClosesTheOthers) {
  uiMessageBox* busy = Open(9);
  // For a busy box Delete is the same as its cancel button: the owner gets code 5.
  EXPECT_EQ(Key(busy, KC_DELETE), uiMessageBox::kConsumed);
  Pump();
  ASSERT_EQ(owner_.answers.size(), 1u);
  EXPECT_EQ(owner_.answers[0].value, 5u);
  EXPECT_EQ(busy->State(), UISTATE_DESTROYED);

  for (uint32_t kind : {0u, 1u, 3u, 5u, 7u}) {
    SCOPED_TRACE(kind);
    owner_.answers.clear();
    uiMessageBox* box = Open(kind);
    Key(box, KC_DELETE);
    // Read before Pump() on purpose, to show that the box closes inside the key's dispatch. The
    // Pump() that follows only gives a stray posted answer the chance to appear.
    EXPECT_EQ(box->State(), UISTATE_DESTROYED) << "closed at once";
    Pump();
    EXPECT_TRUE(owner_.answers.empty()) << "without an answer";
  }
}

TEST_F(MsgBoxTest, DeleteIsLeftToAFieldThatIsEditing) {
  uiMessageBox* box = Open(8);
  // The same key is sent twice and only the field's editing state differs: while it edits, Delete
  // belongs to the text; afterwards it closes the box.
  box->Edit1()->SetActive(1);
  Key(box, KC_DELETE);
  EXPECT_NE(box->State(), UISTATE_DESTROYED);
  box->Edit1()->SetActive(0);
  Key(box, KC_DELETE);
  EXPECT_EQ(box->State(), UISTATE_DESTROYED);
}

TEST_F(MsgBoxTest, ABoxWithoutAnAnswerEventClosesItselfOnAnyFinalCode) {
  // The owner is added as a listener by Open() even here, so the empty answer list shows that the
  // box stays silent, not that nobody was listening.
  uiMessageBox* box = Open(3, 0);
  TapOn(box->Button1());
  EXPECT_EQ(box->State(), UISTATE_DESTROYED);
  EXPECT_TRUE(owner_.answers.empty());
}

TEST_F(MsgBoxTest, ATapOnTheBackgroundAnswersWithTheBoxForPlainAndTimedBoxes) {
  uiMessageBox* plain = Open(0);
  // The plain box's frame starts at (34, 242), so (10, 10) is on the modal background.
  Host().Tap(10, 10);
  Pump();
  ASSERT_EQ(owner_.answers.size(), 1u);
  // The second word is the address of the box, which tells an owner that no button was pressed.
  EXPECT_EQ(owner_.answers[0].value, reinterpret_cast<uintptr_t>(plain));
  EXPECT_EQ(plain->State(), UISTATE_DESTROYED);

  owner_.answers.clear();
  uiMessageBox* question = Open(3);
  Host().Tap(10, 10);
  Pump();
  EXPECT_TRUE(owner_.answers.empty()) << "a question waits for its buttons";
  EXPECT_NE(question->State(), UISTATE_DESTROYED);
  // The question is still open after the tap, and its background would otherwise remain on the
  // screen for the next step.
  question->Destroy();

  uiMessageBox* silent = Open(0, 0);
  Host().Tap(10, 10);
  Pump();
  EXPECT_EQ(silent->State(), UISTATE_DESTROYED) << "without an answer event it just closes";
}

TEST_F(MsgBoxTest, ATapOnTheBoxItselfAnswersSomeKinds) {
  struct Case {
    uint32_t kind;
    bool answers;
    uintptr_t code;
  } cases[] = {{1, true, 18}, {2, true, 5}, {3, false, 0}, {7, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    owner_.answers.clear();
    uiMessageBox* box = Open(c.kind);
    const fwRect r = ScreenRectOf(box);
    Host().Tap(r.left + 30, r.top + 30);  // on the icon's row, away from the controls
    Pump();
    if (c.answers) {
      ASSERT_EQ(owner_.answers.size(), 1u);
      EXPECT_EQ(owner_.answers[0].value, c.code);
    } else {
      EXPECT_TRUE(owner_.answers.empty());
      // Kinds 3 and 7 ignore the tap and stay open, so the test has to remove them before the next
      // case.
      box->Destroy();
    }
  }
}

TEST_F(MsgBoxTest, ALayoutChangeMovesTheBoxAndItsControls) {
  uiMessageBox* question = Open(6);
  uiMessageBox* login = Open(10);
  // Answers a screen of 800 by 480. Nothing moves until UpdateScreenMetrics() has read the new
  // size and each box has been told with OnLayoutChanged().
  layout_.SetSystemValueReader([](uint32_t id, uintptr_t* out) -> fwResult {
    *out = id == uiLayoutManager::kValueClientWidth ? 800 : id == uiLayoutManager::kValueClientHeight ? 480 : 0;
    return FW_OK;
  });
  layout_.UpdateScreenMetrics();
  question->OnLayoutChanged(0);
  login->OnLayoutChanged(0);
  // Kind 6 takes the smaller frame after a change.
  EXPECT_EQ(ScreenRectOf(question), fwRect(194, 82, 607, 381));
  // The login box keeps its tall frame, 424 - 51 = 373 pixels, while the kind-6 box above is now
  // 381 - 82 = 299 high, after 372 in portrait.
  EXPECT_EQ(ScreenRectOf(login), fwRect(194, 51, 607, 424));
  const fwRect right = ScreenRectOf(question->Button2());
  EXPECT_EQ(right.left - 194, 213) << "the landscape right button";
  const fwRect text = login->TextRect();
  EXPECT_EQ(text, fwRect(44, 70, 369, 105)) << "the landscape login text";
  const fwRect field = ScreenRectOf(login->Edit2());
  // Taking off the frame's left edge 194 and top edge 51 turns screen positions into positions
  // inside the box.
  EXPECT_EQ(field.left - 194, 168);
  EXPECT_EQ(field.top - 51, 230);
}

// ------------------------------------------------------------ timers

TEST_F(MsgBoxTest, ATimedBoxAnswersWithItselfAfterTwoSeconds) {
  uiMessageBox* box = Open(4);
  // The driven clock stands at 1900 ms here, still short of the two seconds; the next 200 ms bring
  // it to 2100 and past them.
  Hold(1900);
  Pump(0);
  EXPECT_TRUE(owner_.answers.empty());
  Hold(200);
  Pump();
  ASSERT_EQ(owner_.answers.size(), 1u);
  EXPECT_EQ(owner_.answers[0].event, kAnswerEvent);
  EXPECT_EQ(owner_.answers[0].value, reinterpret_cast<uintptr_t>(box)) << "the box itself, not a code";
  EXPECT_EQ(box->State(), UISTATE_DESTROYED);
}

TEST_F(MsgBoxTest, ATimedBoxKeepsItsOwnTimeOutAndClosesQuietlyWithoutAnAnswerEvent) {
  // The 500 ms given here replace the default: the box is still there at 400 ms and gone at 600
  // ms, long before two seconds.
  uiMessageBox* quick = Open(4, 0, "Saved", 500);
  Hold(400);
  EXPECT_NE(quick->State(), UISTATE_DESTROYED);
  Hold(200);
  Pump();
  EXPECT_EQ(quick->State(), UISTATE_DESTROYED);
  EXPECT_TRUE(owner_.answers.empty());
}

TEST_F(MsgBoxTest, ACancelledDownloadAlsoTellsTheParent) {
  auto* parent = static_cast<tktest::GestureWindow*>(root_);
  uiMessageBox* box = Open(2);
  TapOn(box->Button3());
  Pump();
  ASSERT_EQ(owner_.answers.size(), 1u);
  // Both kinds answer the owner with 5, but only the download box also sends its parent a download
  // status. The count therefore stays at 1 after the busy box's cancel.
  const auto status = parent->Of(EV_DOWNLOAD_STATUS);
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].param1, 2u);
  EXPECT_EQ(status[0].param2, 4u) << "the user's cancel, which the download manager takes";

  // A busy box's cancel is no download's.
  uiMessageBox* busy = Open(9);
  TapOn(busy->Button3());
  Pump();
  EXPECT_EQ(parent->Of(EV_DOWNLOAD_STATUS).size(), 1u);
}

TEST_F(MsgBoxTest, TheBusyAnimationRunsThroughItsEightImages) {
  uiMessageBox* box = Open(9);
  EXPECT_EQ(box->AnimationImage(), 607u);
  // Paints alone do not move it on.
  for (int i = 0; i < 3; ++i) PaintAll();
  EXPECT_EQ(box->AnimationImage(), 607u);
  // Every 100 ms tick shows the next image, 614 back to 607.
  std::vector<uint32_t> seen;
  // Nine ticks are one more than a full round: the seventh shows 614, the eighth goes back to 607
  // and the ninth shows 608.
  for (int i = 0; i < 9; ++i) {
    Hold(100);
    seen.push_back(box->AnimationImage());
  }
  const std::vector<uint32_t> expected = {608, 609, 610, 611, 612, 613, 614, 607, 608};
  EXPECT_EQ(seen, expected);
}

TEST_F(MsgBoxTest, TheProgressTickCountsModuloItsMetric) {
  uiMessageBox* box = Open(2);
  EXPECT_EQ(box->FrameCounter(), 0u);
  for (int i = 0; i < 10; ++i) Hold(100);
  // The counter goes back to 0 at the ninth tick, so ten ticks leave it at 1.
  EXPECT_EQ(box->FrameCounter(), 10u % 9u);
}

TEST_F(MsgBoxTest, ProgressRecordsKeepThePercentInRange) {
  uiMessageBox* box = Open(2);
  uiProgressRecord half = {512 * 1024, 1024 * 1024, "a.zip", "detail"};
  EXPECT_EQ(box->SetProgress(&half), 1);
  EXPECT_EQ(box->ProgressPercent(), 50);
  EXPECT_EQ(box->ProgressShown(), 1u);
  // A total of 0 cannot be divided by, so the percent of the last good record, 50, has to stay.
  uiProgressRecord unknown = {700 * 1024, 0, "a.zip", ""};
  box->SetProgress(&unknown);
  EXPECT_EQ(box->ProgressPercent(), 50) << "no total keeps the previous percent";
  // 3000 of 1000 would be 300 percent; the box limits it to 100.
  uiProgressRecord over = {3000, 1000, "a.zip", ""};
  box->SetProgress(&over);
  EXPECT_EQ(box->ProgressPercent(), 100);
  // 2000000000 times 100 does not fit into 32 bits, so the percent needs wider arithmetic. The
  // exact value is 95.2, cut to 95.
  uiProgressRecord big = {2000000000, 2100000000, "big", ""};
  box->SetProgress(&big);
  EXPECT_EQ(box->ProgressPercent(), 95) << "no overflow on large files";

  // 10 * 1024 + 5 bytes show as 10 KB because the size is rounded down. The lines are read after a
  // paint, and the message given to Open() is not among them.
  uiProgressRecord line = {10 * 1024 + 5, 20 * 1024, "a.zip", ""};
  box->SetProgress(&line);
  PaintAll();
  ASSERT_EQ(box->LineCount(), 2u);
  EXPECT_STREQ(box->LineAt(0), "File Downloading...");
  EXPECT_STREQ(box->LineAt(1), "10 KB / 20 KB");
}

// ------------------------------------------------------------ pixels

class LookTest : public MsgBoxTest {
 protected:
  void SetUp() override {
    MsgBoxTest::SetUp();
    if (HasFatalFailure()) return;
    // Frame skin: caps and middles of the top and bottom rows, edges.
    AddImage(284, 20, 20, 0x102030);
    AddImage(285, 4, 20, 0x203040);
    AddImage(286, 20, 20, 0x304050);
    AddImage(287, 20, 20, 0x405060);
    AddImage(288, 4, 20, 0x506070);
    AddImage(289, 20, 20, 0x607080);
    AddImage(290, 8, 4, 0x708090);
    AddImage(291, 8, 4, 0x8090a0);
    AddImage(292, 40, 40, 0x00c000);
    AddImage(293, 40, 40, 0xc00000);
    // These six share one colour, so the pixel tests cannot tell them from each other.
    for (uint32_t id = 237; id <= 242; ++id) AddImage(id, 10, 10, 0x0000c0);
    // 431 to 433 are the left cap, middle and right cap of the empty bar, and 434 to 436 the same
    // parts of the filled one. Each has its own colour, so a sample shows both the part and
    // whether it is filled.
    AddImage(431, 6, 12, 0x202020);
    AddImage(432, 4, 12, 0x404040);
    AddImage(433, 6, 12, 0x606060);
    AddImage(434, 6, 12, 0xa00000);
    AddImage(435, 4, 12, 0xb00000);
    AddImage(436, 6, 12, 0xc00000);
  }
};

TEST_F(LookTest, TheRichLookDrawsSkinIconAndProgressBar) {
  uiMessageBox* box = Open(2, kAnswerEvent, "");
  // The bar runs from 58 to 358, 300 pixels, so at 50 percent the fill ends near 208: the sample
  // at 100 is filled and the one at 300 is not. The box has an empty message, which keeps letters
  // out of the sampled places.
  uiProgressRecord record = {50, 100, "x", ""};
  box->SetProgress(&record);
  PaintAll();
  const fwRect r = ScreenRectOf(box);
  EXPECT_EQ(box->RichLook(), 1u);
  EXPECT_TRUE(Near(Px(r.left + 2, r.top + 2), 0x102030)) << "top-left cap";
  EXPECT_TRUE(Near(Px(r.left + 200, r.top + 5), 0x203040)) << "stretched top middle";
  EXPECT_TRUE(Near(Px(r.right - 3, r.top + 3), 0x304050)) << "top-right cap";
  EXPECT_TRUE(Near(Px(r.left + 2, r.bottom - 2), 0x405060)) << "bottom-left cap";
  EXPECT_TRUE(Near(Px(r.left + 3, r.top + 100), 0x708090)) << "left edge";
  EXPECT_TRUE(Near(Px(r.right - 3, r.top + 100), 0x8090a0)) << "right edge";
  EXPECT_TRUE(Near(Px(r.left + 100, r.top + 250), 0xf0f0f0)) << "the inside";
  EXPECT_TRUE(Near(Px(r.left + 175, r.top + 25), 0x00c000)) << "icon 292 at the icon rectangle";
  // Bar 254 {58, 223, 358, 249}: filled half-way between its caps.
  const int barY = r.top + 223 + 5;
  EXPECT_TRUE(Near(Px(r.left + 60, barY), 0xa00000)) << "fill start";
  EXPECT_TRUE(Near(Px(r.left + 100, barY), 0xb00000)) << "fill";
  EXPECT_TRUE(Near(Px(r.left + 300, barY), 0x404040)) << "empty bar beyond half";
  EXPECT_TRUE(Near(Px(r.left + 356, barY), 0x606060)) << "right cap";
}

TEST_F(LookTest, TheInputFieldsWearTheTextFieldSkins) {
  // Caps and middle, normal (green) and focused (red).
  for (const uint32_t first : {339u, 601u}) {
    const uint32_t tint = first == 339 ? 0x001100 : 0x110000;
    // Gives every part its own shade. In the green set the left cap is 0x111111 + 2 * 0x001100 =
    // 0x113311 and the right cap 0x111111 + 6 * 0x001100 = 0x117711; the red set gives 0x331111
    // and 0x771111 in the same way.
    for (uint32_t k = 0; k < 3; ++k) AddImage(first + k, k == 1 ? 4 : 6, 40, 0x111111 + tint * (2 * k + 2));
  }
  for (uint32_t kind : {UI_MSGBOX_INPUT, UI_MSGBOX_LOGIN}) {
    SCOPED_TRACE(kind);
    uiMessageBox* box = Open(kind, kAnswerEvent, "");
    PaintAll();
    int fields = 0;
    for (uiEdit* field : {box->Edit1(), box->Edit2()}) {
      if (!field) continue;
      ++fields;
      const fwRect f = ScreenRectOf(field);
      const int y = (f.top + f.bottom) / 2;
      // Samples 2 or 3 pixels in from the edges, inside the caps, which are 6 wide. Either tint is
      // accepted because the test does not fix which field has the focus.
      const uint32_t left = Px(f.left + 2, y), right = Px(f.right - 3, y);
      EXPECT_TRUE(Near(left, 0x113311) || Near(left, 0x331111)) << std::hex << left;
      EXPECT_TRUE(Near(right, 0x117711) || Near(right, 0x771111)) << std::hex << right;
    }
    // Null fields are skipped above, so without this count a box that built no field at all would
    // pass.
    EXPECT_EQ(fields, kind == UI_MSGBOX_LOGIN ? 2 : 1);
    box->Destroy();
  }
}

TEST_F(LookTest, AFullBarIsFilledToItsEnd) {
  uiMessageBox* box = Open(2, kAnswerEvent, "");
  uiProgressRecord record = {100, 100, "x", ""};
  box->SetProgress(&record);
  PaintAll();
  const fwRect r = ScreenRectOf(box);
  // 340 is close to the bar's end at 358 but still left of the 6-pixel cap, so the colour expected
  // is that of the filled middle, 435.
  EXPECT_TRUE(Near(Px(r.left + 340, r.top + 228), 0xb00000)) << "100 percent reaches the right cap";
}

TEST_F(LookTest, LowMemoryGivesAFlatBoxWithAPlainOk) {
  // Set before the box is opened, so that the box is built in the low-memory state. TearDown()
  // puts the state back.
  SetMemoryState(2);
  uiMessageBox* box = Open(5, kAnswerEvent, "");
  const fwRect r = ScreenRectOf(box);
  EXPECT_EQ(box->RichLook(), 0u);
  // LookTest has added the skin and icon images, so the plain inside colour at these two points
  // means they were left out on purpose and not for want of an image.
  EXPECT_TRUE(Near(Px(r.left + 2, r.top + 2), 0xf0f0f0)) << "no skin";
  EXPECT_TRUE(Near(Px(r.left + 175, r.top + 25), 0xf0f0f0)) << "no icon";
  ASSERT_NE(box->Button1(), nullptr);
  EXPECT_STREQ(box->Button1()->Text(), "OK");
  EXPECT_EQ(box->Button1()->framed, 0u) << "the plain look";
  // The plain button still answers.
  TapOn(box->Button1());
  ASSERT_EQ(owner_.answers.size(), 1u);
  EXPECT_EQ(owner_.answers[0].value, 18u);
}

// ------------------------------------------------------------ text

TEST(MsgBoxUtf8, CharacterLengthsNeverPassTheTerminator) {
  // A sequence that is cut short counts only the bytes that are there, so a caller stepping by the
  // length stops at the terminator. A bad or stray byte counts as 1, so the step is 0 only at the
  // end of the text.
  struct Case {
    const char* text;
    uint32_t length;
  } cases[] = {
      {"", 0},
      {"a", 1},
      {"\xc3\xa9", 2},          // é
      {"\xe2\x82\xac", 3},      // €
      {"\xf0\x9f\x98\x80", 4},  // 😀: four bytes, not three
      {"\xf0\x9f\x98", 3},      // cut short by the terminator
      {"\xf0\x9f", 2},
      {"\xf0", 1},
      {"\xe2\x82", 2},
      {"\xc3", 1},
      {"\xf0" "a", 1},          // not continued
      {"\x80", 1},              // a stray continuation byte
      {"\xff", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(uiMessageBox::Utf8CharLength(c.text), c.length) << testing::PrintToString(std::string(c.text));
  }
}

class WrapTest : public poptest::FontTest {
 protected:
  void SetUp() override {
    poptest::FontTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    UseLayout();
    root_ = Gw(fwRect(0, 0, 480, 800));
  }
  // Opens with answer event 0 and no listener, as these tests look only at the text. The lines are
  // already broken on return: tests read LineCount() without painting first.
  uiMessageBox* Open(uint32_t kind, const std::string& text) {
    auto* box = Own(new uiMessageBox());
    EXPECT_EQ(box->Show(root_, text.c_str(), kind, 0, 0), 1);
    box->Show(1, 1, 0);
    return box;
  }
  static bool ValidUtf8(const char* s) {
    for (const char* p = s; *p;) {
      const uint32_t n = uiMessageBox::Utf8CharLength(p);
      const uint8_t lead = uint8_t(*p);
      // The length the lead byte promises. A character split between two lines fails on both
      // sides: its head is shorter than promised, and its tail starts with a continuation byte,
      // for which 2 is wanted but 1 is returned.
      const uint32_t want = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
      if (n != want) return false;
      p += n;
    }
    return true;
  }
  // The rows of the text rectangle that hold dark text pixels.
  std::vector<int> InkRows(uiMessageBox* box) {
    PaintAll();
    const fwRect frame = ScreenRectOf(box);
    const fwRect& t = box->TextRect();
    std::vector<int> rows;
    for (int y = t.top; y < t.bottom; ++y) {
      for (int x = t.left; x < t.right; ++x) {
        const uint32_t p = Px(frame.left + x, frame.top + y);
        // A pixel counts as ink when all three colour parts are below 0x80, well away from the
        // box's light inside. One such pixel is enough for a row, so the rows come out in rising
        // order, each once, and front() is the top of the first letters.
        if ((p & 0xff) < 0x80 && ((p >> 8) & 0xff) < 0x80 && ((p >> 16) & 0xff) < 0x80) {
          rows.push_back(y);
          break;
        }
      }
    }
    return rows;
  }
  uiWindow* root_ = nullptr;
};

TEST_F(WrapTest, FourByteCharactersStayWholeAcrossLines) {
  std::string text;
  // Each round adds a four-byte character, a blank and two letters, so the line breaks have many
  // chances to fall near a multi-byte character.
  for (int i = 0; i < 60; ++i) text += "\xf0\x9f\x98\x80 ab";
  uiMessageBox* box = Open(3, text);
  ASSERT_GT(box->LineCount(), 1u) << "the text is wider than the box";
  std::string joined;
  for (uint32_t i = 0; i < box->LineCount(); ++i) {
    EXPECT_TRUE(ValidUtf8(box->LineAt(i))) << i;
    joined += box->LineAt(i);
  }
  std::string compact;
  // Blanks are dropped from both sides of the comparison because breaking a line strips those at
  // its edges; any other byte that is missing, doubled or out of order still shows.
  for (char c : text) {
    if (c != ' ') compact += c;
  }
  std::string joinedCompact;
  for (char c : joined) {
    if (c != ' ') joinedCompact += c;
  }
  EXPECT_EQ(joinedCompact, compact) << "nothing lost or cut";
}

TEST_F(WrapTest, ATruncatedSequenceAtTheEndIsKeptWithoutReadingPastIt) {
  // The text ends in the first three bytes of a four-byte character.
  const std::string text = std::string("end \xf0\x9f\x98");
  uiMessageBox* box = Open(3, text);
  ASSERT_EQ(box->LineCount(), 1u);
  // Compares the bytes exactly: the unfinished character is kept as it is, neither dropped nor
  // extended beyond the terminator.
  EXPECT_EQ(std::string(box->LineAt(0)), text);
}

TEST_F(WrapTest, LineFeedsBreakAndBlanksAreStripped) {
  uiMessageBox* box = Open(3, "  first\n\n  second\n");
  // The empty line between the two line feeds counts as a line, but the line feed at the very end
  // does not start a fourth one.
  ASSERT_EQ(box->LineCount(), 3u);
  EXPECT_STREQ(box->LineAt(0), "first");
  EXPECT_STREQ(box->LineAt(1), "");
  EXPECT_STREQ(box->LineAt(2), "second");
}

TEST_F(WrapTest, TheTextBlockSitsLowerForOneAndTwoLines) {
  // Text 245 {15, 110, 401, 206}, line spacing 34 (portrait).
  const std::vector<int> one = InkRows(Open(1, "One"));
  ASSERT_FALSE(one.empty());
  EXPECT_GE(one.front(), 110 + 34) << "one spacing down";
  // The 12 pixels of slack are for the gap between the top of a line and the ink of its letters.
  // They are less than half a spacing, 17, so the three positions tested here cannot be mistaken
  // for each other.
  EXPECT_LT(one.front(), 110 + 34 + 12);

  const std::vector<int> two = InkRows(Open(1, "One\nTwo"));
  ASSERT_FALSE(two.empty());
  EXPECT_GE(two.front(), 110 + 17) << "half a spacing down";
  EXPECT_LT(two.front(), 110 + 17 + 12);

  uiMessageBox* many = Open(1, "One\nTwo\nThree\nFour\nFive");
  const std::vector<int> rows = InkRows(many);
  ASSERT_FALSE(rows.empty());
  EXPECT_LT(rows.front(), 110 + 12) << "at the top";
  // All five lines are kept although the rectangle, 96 pixels high, cannot show them at a spacing
  // of 34; the limit applies to drawing, not to breaking.
  EXPECT_EQ(many->LineCount(), 5u);
}

TEST_F(WrapTest, TheLastLineThatFitsEndsInDots) {
  // Three lines fit in text 245; the third says that more follows.
  uiMessageBox* more = Open(1, "Aaa\nBbb\nCcc\nDdd");
  uiMessageBox* exact = Open(1, "Aaa\nBbb\nCcc");
  const std::vector<int> a = InkRows(more);
  // The two boxes have the same frame, so only the one being measured may be visible. The same
  // swap is made before each measurement below.
  exact->Show(1, 1, 0);
  more->Show(0, 0, 0);
  const std::vector<int> b = InkRows(exact);
  // Both draw three rows of text; the first has "..." after "Ccc", which
  // reaches further right. Compare the ink's right edge on the third line.
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  // Returns the rightmost dark column between two rows, counted from the box's left edge, or 0
  // when the band has no ink.
  auto rightEdge = [this](uiMessageBox* box, int y0, int y1) {
    const fwRect frame = ScreenRectOf(box);
    int right = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = box->TextRect().left; x < box->TextRect().right; ++x) {
        const uint32_t p = Px(frame.left + x, frame.top + y);
        if ((p & 0xff) < 0x80 && ((p >> 8) & 0xff) < 0x80) right = std::max(right, x);
      }
    }
    return right;
  };
  more->Show(1, 1, 0);
  exact->Show(0, 0, 0);
  PaintAll();
  // The third line starts two spacings down, 2 * 34 = 68, and the band of 28 rows ends at 206,
  // exactly the bottom of the text rectangle.
  const int withDots = rightEdge(more, 110 + 68, 110 + 68 + 28);
  more->Show(0, 0, 0);
  exact->Show(1, 1, 0);
  PaintAll();
  const int without = rightEdge(exact, 110 + 68, 110 + 68 + 28);
  EXPECT_GT(withDots, without + 6) << "\"...\" follows the last line that fits";
}

}  // namespace
}  // namespace msgboxtest
