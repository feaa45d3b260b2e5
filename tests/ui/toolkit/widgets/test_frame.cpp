// Frames, panels and the control base over real middleware windows: the
// title and client areas, the client panel, the panel's content size, the
// arrow-key focus moves (three controls, a control taller than the view,
// wrap-around, skip-one, left and right), UIEV_FOCUS_EXIT_* to the parent,
// removal of the active control, and the control's focus and its hand-over
// of drags and flicks.
#include <gtest/gtest.h>

#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "tests/ui/toolkit/widgets/app_fixture.h"
#include "ui/toolkit/uiControl.h"
#include "ui/toolkit/uiFrame.h"

namespace tktest {
namespace {

// A control that counts its paints.
class CountingControl : public uiControl {
 public:
  int paints = 0;
  // The count goes up first, so a paint whose background step does not answer MW_OK counts too.
  // Such a paint ends there and still reports MW_OK.
  fwResult OnPaint(const fwRect* p) override {
    ++paints;
    return PaintBackground() == MW_OK ? uiWindow::OnPaint(p) : MW_OK;
  }
  // Sets the base's flag directly, so a test can choose who gets drags and flicks without laying
  // out large content.
  void SetContentExceeds(bool on) { m_contentExceedsView = on ? 1 : 0; }
};

// A listener that keeps the events it sees.
struct Seen {
  uint32_t id;
  uiWindow* window;
  uintptr_t param1, param2;
  // Compares all four fields, which lets whole lists of events be compared at once.
  bool operator==(const Seen&) const = default;
};
class Recorder : public uiWindow {
 public:
  std::vector<Seen> events;
  fwResult OnEvent(const uiEvent& event) override {
    // Paint events are left out because their number depends on when windows are redrawn, which
    // would disturb the lists. UI_NOT_HANDLED lets every event go on to whoever comes next, so
    // listening does not change the outcome.
    if (event.Id() != EV_PAINT) events.push_back({event.Id(), event.Window(), event.FirstWord(), event.SecondWord()});
    return UI_NOT_HANDLED;
  }
  fwResult OnDrag(int32_t dx, int32_t dy) override {
    drags.emplace_back(dx, dy);
    return UI_HANDLED;
  }
  fwResult OnFlick(int32_t vx, int32_t vy) override {
    flicks.emplace_back(vx, vy);
    return UI_HANDLED;
  }
  std::vector<std::pair<int32_t, int32_t>> drags;
  std::vector<std::pair<int32_t, int32_t>> flicks;
};

class Frames : public AppTest {
 protected:
  // A shown frame of 200 x (view + 40) under the owner, title 40 high: its
  // panel's view is 200 x `view`.
  uiFrame* MakeFrame(int32_t view = 260) {
    // Checks here use EXPECT because the ASSERT macros need a function that returns void.
    owner_ = Ui("Owner", fwRect(0, 0, 480, 800));
    frame_ = Own(new uiFrame());
    const fwRect r(0, 0, 200, 40 + view);
    EXPECT_EQ(frame_->Create(owner_, &r, 40, UIWS_VISIBLE), 1);
    EXPECT_NE(frame_->Panel(), nullptr);
    // The panel is made by the frame's Create and is not handed to Own, so panel_ is good only as
    // long as the frame lives.
    panel_ = frame_->Panel();
    listener_ = Own(new Recorder());
    // Listening on the frame, not the panel, is what lets Exits see the focus exits that the panel
    // reports to its parent.
    frame_->AddListener(listener_);
    return frame_;
  }
  // The rectangle is in the panel's coordinates. The control must be a child window of the panel
  // before AddControl lists it, and the order of these calls is the order in which the arrow keys
  // visit the controls.
  CountingControl* Control(int32_t top, int32_t height, int32_t left = 0, int32_t width = 200, int focusable = 1) {
    auto* c = Own(new CountingControl());
    const fwRect r(left, top, left + width, top + height);
    EXPECT_EQ(c->Create(panel_, &r, UIWS_VISIBLE), 1);
    EXPECT_EQ(frame_->AddControl(c, focusable), 1);
    return c;
  }
  void Key(uint32_t key) {
    // Handed straight to the panel without the queue, so the active control and the scroll
    // position can be checked right after the call. The focus exits are queued and need Exits.
    fwEvent e = {EV_CHAR, 0, key, 0};
    uiWindow::DispatchEvent(panel_, &e);
  }
  int32_t ScrollY() {
    int32_t x = 0, y = 0;
    panel_->GetScrollPosition(&x, &y);
    return y;
  }
  int32_t ScrollX() {
    int32_t x = 0, y = 0;
    panel_->GetScrollPosition(&x, &y);
    return x;
  }
  // The focus exits the frame received through the queue since the last
  // call.
  std::vector<Seen> Exits() {
    // Cleared before the pump: what was seen earlier goes, what is still queued arrives. A call
    // whose result is dropped therefore drains the queue, which tests do after showing the frame.
    listener_->events.clear();
    Pump();
    std::vector<Seen> out;
    for (const Seen& e : listener_->events) {
      // Relies on the four exit ids lying between DOWN and RIGHT, with no other event among them.
      if (e.id >= UIEV_FOCUS_EXIT_DOWN && e.id <= UIEV_FOCUS_EXIT_RIGHT) out.push_back(e);
    }
    return out;
  }
  // An exit is addressed to the frame, with the panel in the first word and the key in the second.
  Seen Exit(uint32_t id, uint32_t key) { return {id, frame_, reinterpret_cast<uintptr_t>(panel_), key}; }

  TraceWindow* owner_ = nullptr;
  Recorder* listener_ = nullptr;
  uiFrame* frame_ = nullptr;
  uiPanel* panel_ = nullptr;
};

TEST_F(Frames, TitleAreaClientPanelAndGeometry) {
  MakeFrame();
  EXPECT_EQ(frame_->GetKind(), UIKIND_FRAME);
  EXPECT_EQ(panel_->GetKind(), UIKIND_PANEL);
  // Title and client rectangles count from the frame's own corner. The panel's visible rectangle
  // further down counts from its content's corner and so starts at 0 until it is scrolled.
  EXPECT_EQ(frame_->TitleRect(), fwRect(0, 0, 200, 40));
  EXPECT_EQ(frame_->ClientRect(), fwRect(0, 40, 200, 300));
  EXPECT_EQ(panel_->Style(), 34u) << "UIWS_SCROLLBAR | UIWS_TRANSPARENT";
  EXPECT_EQ(panel_->Parent(), frame_);
  fwRect r;
  panel_->Native()->GetRect(1, &r);
  EXPECT_EQ(r, fwRect(0, 40, 200, 300));
  EXPECT_EQ(panel_->VisibleRect(), fwRect(0, 0, 200, 260));

  // A new rectangle keeps the title height.
  const fwRect bigger(10, 10, 310, 410);
  // The new frame is 300 x 400 and stands at (10, 10), which shows in neither rectangle. The title
  // keeps its 40, so 360 are left for the panel.
  frame_->SetRect(&bigger, 0);
  EXPECT_EQ(frame_->TitleRect(), fwRect(0, 0, 300, 40));
  EXPECT_EQ(frame_->ClientRect(), fwRect(0, 40, 300, 400));
  panel_->Native()->GetRect(1, &r);
  EXPECT_EQ(r, fwRect(0, 40, 300, 400));
  EXPECT_EQ(panel_->VisibleRect(), fwRect(0, 0, 300, 360));

  // Without a title the panel fills the frame.
  auto* plain = Own(new uiFrame());
  const fwRect pr(0, 0, 100, 100);
  ASSERT_EQ(plain->Create(owner_, &pr, 0, 0), 1);
  EXPECT_TRUE(plain->TitleRect().IsRectNull());
  EXPECT_EQ(plain->ClientRect(), fwRect(0, 0, 100, 100));
}

TEST_F(Frames, ShowingGoesToTitleObjectAndPanelWhichTakesTheFocus) {
  MakeFrame();
  TraceWindow* header = Ui("Header", fwRect(0, 0, 200, 40), frame_, 0);
  // Being a child of the frame is one thing, being its title object another: this call is what
  // makes Show pass on to the header.
  frame_->SetTitleObject(header);
  CountingControl* a = Control(0, 50);
  Control(60, 50);
  frame_->Show(0, 0, 1);
  EXPECT_FALSE(frame_->IsVisible());
  EXPECT_FALSE(header->IsVisible());
  EXPECT_FALSE(panel_->IsVisible());
  EXPECT_FALSE(a->IsVisible());
  // The second argument asks for the focus. Tests that pass 0 there start with no control showing
  // it.
  frame_->Show(1, 1, 1);
  EXPECT_TRUE(header->IsVisible());
  EXPECT_TRUE(panel_->IsVisible());
  EXPECT_TRUE(a->IsVisible());
  EXPECT_EQ(panel_->ActiveControl(), a) << "the first of the chain";
  EXPECT_EQ(shell_->FocusWindow(), panel_->Native()) << "the panel, not the frame, takes the focus";
}

TEST_F(Frames, TheTitleIsPaintedInItsColours) {
  MakeFrame();
  frame_->SetTitle("Title");
  // Colour words hold red in the low byte while a host pixel has it in the high one, so 0x0000ff
  // set here is read back as 0xff0000. Green is the same in both.
  frame_->SetTitleColors(0x000000, 0x0000ff);  // red background
  frame_->SetBackgroundColor(0x00ff00);        // green below
  frame_->Show(1, 0, 1);
  Repaint(shell_->RootWindow());
  // Column 195 is near the right edge, away from the text. Row 5 lies in the title and row 100 in
  // the panel.
  EXPECT_EQ(E().host().Pixel(195, 5) & 0xffffffu, 0xff0000u);
  EXPECT_EQ(E().host().Pixel(195, 100) & 0xffffffu, 0x00ff00u) << "the panel is see-through";
}

TEST_F(Frames, ContentSizeFollowsTheControls) {
  MakeFrame(480);
  CountingControl* c = Control(0, 300);
  int32_t w = 0, h = 0;
  panel_->GetContentSize(&w, &h);
  // On each axis the content is as large as the view or as the farthest control edge, whichever is
  // greater. Here 300 loses to 480; the second control then ends at 260 and 700 and wins both
  // ways.
  EXPECT_EQ(fwSize(w, h), fwSize(200, 480)) << "children end at 300 in a 480 view";
  EXPECT_EQ(ScrollY(), 0);
  Control(300, 400, 0, 260);
  panel_->GetContentSize(&w, &h);
  EXPECT_EQ(fwSize(w, h), fwSize(260, 700));
  EXPECT_TRUE(panel_->HasControl(c));
  EXPECT_EQ(frame_->AddControl(c, 1), 0) << "listed once";
  EXPECT_EQ(frame_->AddControl(nullptr, 1), 0);
}

TEST_F(Frames, ThreeControlsInTheViewAndTheExitDown) {
  MakeFrame();
  // A braced list is evaluated from left to right, so c[0] is added first and heads the focus
  // chain.
  CountingControl* c[3] = {Control(0, 50), Control(60, 50), Control(120, 50)};
  frame_->Show(1, 1, 1);
  ASSERT_EQ(panel_->ActiveControl(), c[0]);
  EXPECT_EQ(c[0]->HasFocus(), 1);
  // Drains what showing the frame has queued, so that the later checks see the exits of the key
  // presses alone.
  Exits();
  Key(KC_DOWN);
  EXPECT_EQ(panel_->ActiveControl(), c[1]);
  EXPECT_EQ(c[0]->HasFocus(), 0);
  EXPECT_EQ(c[1]->HasFocus(), 1);
  Key(KC_DOWN);
  EXPECT_EQ(panel_->ActiveControl(), c[2]);
  // Moves within the panel must not reach the parent as exits.
  EXPECT_TRUE(Exits().empty());
  Key(KC_DOWN);
  EXPECT_EQ(panel_->ActiveControl(), c[2]) << "no wrap-around: the focus stays";
  EXPECT_EQ(Exits(), std::vector<Seen>{Exit(UIEV_FOCUS_EXIT_DOWN, KC_DOWN)});
  Key(KC_UP);
  Key(KC_UP);
  EXPECT_EQ(panel_->ActiveControl(), c[0]);
  Key(KC_UP);
  EXPECT_EQ(Exits(), std::vector<Seen>{Exit(UIEV_FOCUS_EXIT_UP, KC_UP)});
  EXPECT_EQ(ScrollY(), 0);

  // With wrap-around: from the last to the first, scrolled to the top.
  panel_->SetWrapAround(true);
  Key(KC_UP);
  EXPECT_EQ(panel_->ActiveControl(), c[2]) << "back to the last";
  Key(KC_DOWN);
  EXPECT_EQ(panel_->ActiveControl(), c[0]);
  EXPECT_EQ(ScrollY(), 0);
  EXPECT_TRUE(Exits().empty());
}

TEST_F(Frames, AControlTallerThanTheViewIsScrolledThroughInRowSteps) {
  MakeFrame(260);
  CountingControl* tall = Control(0, 320);  // 60 more than the view
  CountingControl* next = Control(320, 50);
  frame_->Show(1, 1, 1);
  ASSERT_EQ(panel_->ActiveControl(), tall);
  // The scroll positions expected below are built on this step; another step would change them
  // all.
  ASSERT_EQ(panel_->RowStep(), 28);
  Key(KC_DOWN);
  EXPECT_EQ(ScrollY(), 28);
  EXPECT_EQ(panel_->VisibleRect(), fwRect(0, 28, 200, 288));
  EXPECT_EQ(panel_->ActiveControl(), tall);
  Key(KC_DOWN);
  EXPECT_EQ(ScrollY(), 56);
  EXPECT_EQ(panel_->ActiveControl(), tall);
  // At 56 just 4 rows of the tall control are still hidden, less than a step, so this press moves
  // on. The next control ends at 370, and 370 - 260 gives the 110 below.
  Key(KC_DOWN);
  EXPECT_EQ(panel_->ActiveControl(), next) << "then the next control";
  EXPECT_EQ(ScrollY(), 110) << "its bottom at the view's bottom";
  // At the end of the content: nothing more below.
  Key(KC_DOWN);
  EXPECT_EQ(ScrollY(), 110);
  EXPECT_EQ(Exits(), std::vector<Seen>{Exit(UIEV_FOCUS_EXIT_DOWN, KC_DOWN)});
  // Up: into the tall control, aligned at its bottom, then row steps up.
  Key(KC_UP);
  EXPECT_EQ(panel_->ActiveControl(), tall);
  // The tall control's bottom meets the view's bottom: 320 - 260 = 60. Steps of 28 then give 32
  // and 4, and the last press takes the remaining 4.
  EXPECT_EQ(ScrollY(), 60);
  Key(KC_UP);
  EXPECT_EQ(ScrollY(), 32);
  Key(KC_UP);
  EXPECT_EQ(ScrollY(), 4);
  Key(KC_UP);
  EXPECT_EQ(ScrollY(), 0) << "the rest, less than a step";
  EXPECT_TRUE(Exits().empty());
}

TEST_F(Frames, SkipOneJumpsOverOneControlOnce) {
  MakeFrame();
  CountingControl* c[4] = {Control(0, 40), Control(50, 40), Control(100, 40), Control(150, 40)};
  frame_->Show(1, 1, 1);
  // The flag serves for one move and is cleared by it, so it must be set again before each jump.
  panel_->SetSkipOne(true);
  Key(KC_DOWN);
  EXPECT_EQ(panel_->ActiveControl(), c[2]);
  EXPECT_FALSE(panel_->SkipOne());
  Key(KC_DOWN);
  EXPECT_EQ(panel_->ActiveControl(), c[3]);
  panel_->SetSkipOne(true);
  Key(KC_UP);
  EXPECT_EQ(panel_->ActiveControl(), c[1]);
  // Skipping from the one before the last: the last without wrap-around
  // (there is none after it), the first with it.
  Key(KC_DOWN);
  ASSERT_EQ(panel_->ActiveControl(), c[2]);
  panel_->SetSkipOne(true);
  Key(KC_DOWN);
  EXPECT_EQ(panel_->ActiveControl(), c[3]);
  EXPECT_FALSE(panel_->SkipOne());
  Key(KC_UP);
  ASSERT_EQ(panel_->ActiveControl(), c[2]);
  panel_->SetWrapAround(true);
  panel_->SetSkipOne(true);
  // From c[2] the skipped control is c[3], and wrap-around continues the count at c[0].
  Key(KC_DOWN);
  EXPECT_EQ(panel_->ActiveControl(), c[0]);
  // Exactly one control may look focused after all these moves; a jump that forgot to clear the
  // old one would make the sum 2.
  EXPECT_EQ(c[0]->HasFocus() + c[1]->HasFocus() + c[2]->HasFocus() + c[3]->HasFocus(), 1);
}

TEST_F(Frames, LeftAndRightMoveAlongARow) {
  MakeFrame();
  CountingControl* a = Control(0, 40, 0, 90);
  CountingControl* b = Control(0, 40, 100, 90);
  frame_->Show(1, 1, 1);
  ASSERT_EQ(panel_->ActiveControl(), a);
  Key(KC_RIGHT);
  EXPECT_EQ(panel_->ActiveControl(), b);
  Key(KC_RIGHT);
  // With nothing further to the right the focus stays, and the parent is told so it can move on.
  EXPECT_EQ(panel_->ActiveControl(), b);
  EXPECT_EQ(Exits(), std::vector<Seen>{Exit(UIEV_FOCUS_EXIT_RIGHT, KC_RIGHT)});
  Key(KC_LEFT);
  EXPECT_EQ(panel_->ActiveControl(), a);
  Key(KC_LEFT);
  EXPECT_EQ(Exits(), std::vector<Seen>{Exit(UIEV_FOCUS_EXIT_LEFT, KC_LEFT)});
  panel_->SetWrapAround(true);
  Key(KC_LEFT);
  EXPECT_EQ(panel_->ActiveControl(), b);
  Key(KC_RIGHT);
  EXPECT_EQ(panel_->ActiveControl(), a);
  // Both controls fit in the view's width of 200, so no sideways move has a reason to scroll.
  EXPECT_EQ(ScrollX(), 0);
}

TEST_F(Frames, AWideControlScrollsSidewaysAndStillReportsTheExit) {
  MakeFrame();
  CountingControl* wide = Control(0, 40, 0, 300);  // 100 wider than the view
  frame_->Show(1, 1, 1);
  ASSERT_EQ(panel_->ActiveControl(), wide);
  // One press does two things: it scrolls 28 of the hidden 100, and it reports the exit since no
  // control lies to the right. Row steps through a tall control report no exit.
  Key(KC_RIGHT);
  EXPECT_EQ(ScrollX(), 28);
  EXPECT_EQ(Exits(), std::vector<Seen>{Exit(UIEV_FOCUS_EXIT_RIGHT, KC_RIGHT)});
  Key(KC_LEFT);
  EXPECT_EQ(ScrollX(), 0);
  EXPECT_EQ(Exits(), std::vector<Seen>{Exit(UIEV_FOCUS_EXIT_LEFT, KC_LEFT)});
}

TEST_F(Frames, RemovingTheActiveControl) {
  MakeFrame();
  CountingControl* c[3] = {Control(0, 50), Control(60, 50), Control(120, 50)};
  frame_->Show(1, 1, 1);
  Key(KC_DOWN);
  ASSERT_EQ(panel_->ActiveControl(), c[1]);
  // Removal takes the control out of the panel and its focus chain but does not delete the object,
  // so its window id can still be asked for below.
  EXPECT_EQ(frame_->RemoveControl(c[1], c[1]->WindowId()), 1);
  EXPECT_EQ(panel_->ActiveControl(), c[2]) << "the following control";
  EXPECT_EQ(c[2]->HasFocus(), 1);
  EXPECT_FALSE(panel_->HasControl(c[1]));
  EXPECT_FALSE(panel_->InFocusChain(c[1]));
  EXPECT_EQ(frame_->RemoveControl(c[1], c[1]->WindowId()), 0) << "no longer a child";
  // Neither a control nor a known id: nothing is found and nothing changes.
  EXPECT_EQ(frame_->RemoveControl(nullptr, 9999), 0);
  EXPECT_EQ(frame_->RemoveControl(c[2], c[2]->WindowId()), 1);
  EXPECT_EQ(panel_->ActiveControl(), c[0]) << "the last went: the one before it";
  // By window id alone.
  EXPECT_EQ(frame_->RemoveControl(nullptr, c[0]->WindowId()), 1);
  EXPECT_EQ(panel_->ActiveControl(), nullptr) << "the only one went";
  EXPECT_EQ(panel_->ControlCount(), 0u);
}

TEST_F(Frames, ADestroyedControlLeavesThePanelAtOnce) {
  MakeFrame();
  CountingControl* a = Control(0, 50);
  CountingControl* b = Control(60, 50);
  frame_->Show(1, 1, 1);
  ASSERT_EQ(panel_->ActiveControl(), a);
  // The panel must forget the pointer during the destruction itself, because by the time the
  // queued event arrives the object is gone. From here on a serves as an address to look up and is
  // not dereferenced.
  Drop(a);  // destroyed and deleted before its child-destroyed event arrives
  EXPECT_FALSE(panel_->HasControl(a));
  EXPECT_EQ(panel_->ActiveControl(), b);
  Pump();  // the queued event finds nothing left to remove
  EXPECT_EQ(panel_->ControlCount(), 1u);
  EXPECT_TRUE(panel_->HasControl(b));
}

TEST_F(Frames, EventsOfOtherWindowsAreIgnoredByThePanel) {
  MakeFrame();
  CountingControl* a = Control(0, 50);
  CountingControl* b = Control(60, 50);
  frame_->Show(1, 1, 1);
  auto* other = Own(new Recorder());
  // The panel acts on these events when they name the panel itself as their window. The same two
  // ids sent for another window leave the active control alone.
  EXPECT_EQ(panel_->OnEvent(uiEvent(UIEV_FOCUS_EXIT_DOWN, other, 0, 0)), UI_NOT_HANDLED);
  EXPECT_EQ(panel_->OnEvent(uiEvent(UIEV_FOCUSED, other, reinterpret_cast<uintptr_t>(b), 0)), UI_NOT_HANDLED);
  EXPECT_EQ(panel_->ActiveControl(), a);
  // The first word carries the control that got the focus, which becomes the active one.
  EXPECT_EQ(panel_->OnEvent(uiEvent(UIEV_FOCUSED, panel_, reinterpret_cast<uintptr_t>(b), 0)), UI_HANDLED_SUCCESS);
  EXPECT_EQ(panel_->ActiveControl(), b);
  // Handled like an arrow key upwards: the active control goes from b back to a.
  EXPECT_EQ(panel_->OnEvent(uiEvent(UIEV_FOCUS_EXIT_UP, panel_, 0, 0)), UI_HANDLED_SUCCESS);
  EXPECT_EQ(panel_->ActiveControl(), a);
}

TEST_F(Frames, KeysGoToTheActiveControlFirst) {
  MakeFrame();
  CountingControl* a = Control(0, 50);
  Control(60, 50);
  auto* taker = Own(new Recorder());
  a->AddListener(taker);
  frame_->Show(1, 1, 1);
  fwEvent down = {EV_KEY_DOWN, 0, 'x', 0};
  EXPECT_EQ(uiWindow::DispatchEvent(panel_, &down), UI_HANDLED) << "not handled by the control";
  ASSERT_FALSE(taker->events.empty());
  // The panel passed the key on with the control as its window, and the listener there saw it.
  EXPECT_EQ(taker->events.back(), (Seen{EV_KEY_DOWN, a, 'x', 0}));
  // A control that takes the arrow keeps the focus where it is.
  taker->events.clear();
  struct Taker : Recorder {
    fwResult OnEvent(const uiEvent& event) override {
      Recorder::OnEvent(event);
      // Still records through the base, then claims characters alone. The claim ends the key's way
      // at the control, so the panel never starts its focus move.
      return event.Id() == EV_CHAR ? UI_HANDLED_SUCCESS : UI_NOT_HANDLED;
    }
  };
  auto* grab = Own(new Taker());
  a->AddListener(grab);
  Key(KC_DOWN);
  EXPECT_EQ(panel_->ActiveControl(), a);
}

// ------------------------------------------------------------ control base

TEST_F(Frames, PressingAControlMakesItActiveAndFocusesThePanel) {
  MakeFrame();
  CountingControl* a = Control(0, 50);
  CountingControl* b = Control(60, 50);
  // Shown without asking for the focus, so that the press below is what brings it.
  frame_->Show(1, 0, 1);
  EXPECT_EQ(a->GetKind(), UIKIND_CONTROL);
  fwEvent press = {EV_MOUSE_DOWN, 0, 0, ui_PackPoint(5, 5)};
  // One press has three effects: the control becomes active, it shows the focus, and the native
  // focus goes to the panel, which receives the keys for its controls.
  uiWindow::DispatchEvent(b, &press);
  EXPECT_EQ(panel_->ActiveControl(), b);
  EXPECT_EQ(b->HasFocus(), 1);
  EXPECT_EQ(shell_->FocusWindow(), panel_->Native());
  fwEvent release = {EV_MOUSE_UP, 0, 0, ui_PackPoint(5, 5)};
  uiWindow::DispatchEvent(b, &release);
  EXPECT_EQ(b->HasFocus(), 0) << "the focus look lasts while pressed";
  EXPECT_EQ(panel_->ActiveControl(), b);
}

TEST_F(Frames, SetFocusRepaintsAlsoWithoutAChange) {
  MakeFrame();
  CountingControl* a = Control(0, 50);
  frame_->Show(1, 0, 1);
  // Gets the pending paints out of the way. The counter is then zeroed, and a cycle without a
  // paint proves that later counts come from SetFocus.
  Repaint(shell_->RootWindow());
  a->paints = 0;
  ASSERT_EQ(a->HasFocus(), 0);
  Cycle();
  ASSERT_EQ(a->paints, 0);
  // Neither the state changes (it was 0 already) nor is a redraw asked for, and still one paint
  // follows.
  a->SetFocus(0, 0);
  Cycle();
  EXPECT_EQ(a->paints, 1) << "the redraw argument is not consulted";
  a->SetFocus(1, 0);
  Cycle();
  EXPECT_EQ(a->paints, 2);
  EXPECT_EQ(panel_->ActiveControl(), a) << "the panel heard UIEV_FOCUSED at once";
}

TEST_F(Frames, DragsAndFlicksGoToTheParentWhenTheContentFits) {
  // A plain recording window is the parent here, with no frame or panel, so nothing else can take
  // the drag on its way.
  auto* parent = Own(new Recorder());
  const fwRect pr(0, 0, 300, 300);
  ASSERT_EQ(parent->Create(nullptr, &pr, UIWS_VISIBLE), 1);
  auto* c = Own(new CountingControl());
  const fwRect cr(10, 10, 110, 110);
  ASSERT_EQ(c->Create(parent, &cr, UIWS_VISIBLE), 1);
  // Both distances share one packed word, and the negative one must keep its sign on the way
  // through.
  fwEvent drag = {UIEV_DRAG, 0, 0, ui_PackPoint(-7, 12)};
  EXPECT_EQ(uiWindow::DispatchEvent(c, &drag), UI_HANDLED) << "the parent's answer";
  EXPECT_EQ(parent->drags, (std::vector<std::pair<int32_t, int32_t>>{{-7, 12}}));
  // A flick has a word for each speed. The -300 wraps to a large unsigned value and is -300 again
  // once it is narrowed to 32 bits.
  fwEvent flick = {UIEV_FLICK, 0, uintptr_t(-300), 450};
  uiWindow::DispatchEvent(c, &flick);
  EXPECT_EQ(parent->flicks, (std::vector<std::pair<int32_t, int32_t>>{{-300, 450}}));
  fwRect before;
  c->Native()->GetRect(1, &before);
  EXPECT_EQ(before, cr) << "the control itself does not move";
  // Content larger than the view: the control keeps them.
  c->SetContentExceeds(true);
  // The counts stay at the 1 reached above, so neither event got to the parent this time.
  uiWindow::DispatchEvent(c, &drag);
  uiWindow::DispatchEvent(c, &flick);
  EXPECT_EQ(parent->drags.size(), 1u);
  EXPECT_EQ(parent->flicks.size(), 1u);
}


}  // namespace
}  // namespace tktest

namespace tktest {
namespace {

TEST(FrameWithoutEngine, NoNativeWindowMeansNoFrame) {
  // Without a started engine no native window can be made: the frame says
  // so instead of going on without one.
  uiFrame frame;
  const fwRect r(0, 0, 100, 100);
  EXPECT_EQ(frame.Create(nullptr, &r, 20, 0), 0);
  EXPECT_EQ(frame.Native(), nullptr);
  EXPECT_EQ(frame.Panel(), nullptr);
  // After the failed Create there is no panel behind the frame, so these calls must return 0
  // without reaching for one.
  EXPECT_EQ(frame.AddControl(nullptr, 1), 0);
  EXPECT_EQ(frame.RemoveAllControls(), 0);
}

}  // namespace
}  // namespace tktest
