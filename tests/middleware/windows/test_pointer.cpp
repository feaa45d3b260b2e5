// The on-screen pointer on the headless test host with real "arrow.png" and
// "hand.png" made by ImageMagick: key sequences against the event
// sequences a window receives on the driven clock (clicks and double
// clicks, moves and edges, held keys and their repeats, the edge-third
// scroll, the key offer, the diagonal keys and options 8 and 9), drawing
// and erasing over the saved screen pixels, missing images, and the block
// allocator of class 4138.
#include "framework/port/fwTimer.h"
#include "middleware/windows/mwAlignedAllocator.h"
#include "middleware/windows/mwPointer.h"
#include "tests/middleware/windows/caret_pointer_fixture.h"

namespace wintest {
namespace {

constexpr mwColor kGreen = 0x00ff00;
constexpr uint32_t kPixRed = 0xff0000, kPixGreen = 0x00ff00, kPixBlue = 0x0000ff;
using Lines = std::vector<std::string>;

class Pointer : public ImageFileTest {
 protected:
  void SetUp() override {
    ImageFileTest::SetUp();
    ASSERT_TRUE(MakeImage(mwPointer::kArrowFile, 6, 8, "#ff0000"));
    ASSERT_TRUE(MakeImage(mwPointer::kHandFile, 5, 5, "#0000ff"));
    pointer_ = M()->Pointer();
    ASSERT_NE(pointer_, nullptr);
    w_ = Win("W", fwRect(0, 0, 200, 300), nullptr, MWS_POINTERTARGET, kGreen);
    ASSERT_EQ(w_->SetFocus(), MW_OK);
    Repaint(w_);
    ASSERT_EQ(shell_->SetPointerMode(MW_POINTER_SHOWN), MW_OK);
    ASSERT_NE(pointer_->image, nullptr);
    Place(50, 150);
    Trace().clear();
  }
  void TearDown() override {
    if (shell_) shell_->SetPointerMode(MW_POINTER_HIDDEN);
    RemoveImage(mwPointer::kArrowFile);
    RemoveImage(mwPointer::kHandFile);
    ImageFileTest::TearDown();
  }

  void Place(int32_t x, int32_t y) {
    pointer_->x = x;
    pointer_->y = y;
  }
  // An engine event through the manager's dispatch (the pointer translates
  // it first), then what it queued.
  void Event(uint32_t id, uint32_t key) {
    fwEvent e = {id, 0, key, 0};
    M()->DispatchEvent(nullptr, &e);
    M()->ProcessQueue();
  }
  void Down(uint32_t key) { Event(EV_KEY_DOWN, key); }
  void Up(uint32_t key) { Event(EV_KEY_UP, key); }
  void Click() {
    Down(KC_OK);
    Up(KC_OK);
  }
  // What W's user handler saw of these ids.
  static Lines Seen(std::initializer_list<uint32_t> ids) {
    Lines out;
    for (const std::string& line : Trace()) {
      for (uint32_t id : ids) {
        if (line == Line("W", id)) out.push_back(line);
      }
    }
    return out;
  }
  // A tick `ms` later on the driven clock, handed back by the host.
  void Tick(uint32_t ms) {
    engine::ManualTicks::Advance(ms);
    E().Send(WM_TIMER, reinterpret_cast<WPARAM>(fw_GetPlatformTimer()), 0);
  }
  static uintptr_t Word(int32_t x, int32_t y) { return uintptr_t((uint32_t(x) & 0xffffu) | (uint32_t(y) << 16)); }

  engine::ManualTicks ticks_;
  mwPointer* pointer_ = nullptr;
  ProbeWindow* w_ = nullptr;
};

TEST_F(Pointer, ClicksAndDoubleClicksOnTheDrivenClock) {
  struct Case {
    const char* name;
    int32_t interval;
    uint32_t pause;  // between the two clicks
    Lines seen;
  };
  const Case cases[] = {
      {"Inside", 300, 100, {"W:200a", "W:200b", "W:200d", "W:200b"}},
      {"Outside", 300, 301, {"W:200a", "W:200b", "W:200a", "W:200b"}},
      {"IntervalZero", 0, 0, {"W:200a", "W:200b", "W:200a", "W:200b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(shell_->SetPointerParameter(c.interval), MW_OK);
    Trace().clear();
    Click();
    EXPECT_EQ(pointer_->DoubleClickArmed(), c.interval > 0);
    if (c.pause) Tick(c.pause);
    Click();
    EXPECT_EQ(Seen({EV_MOUSE_DOWN, EV_MOUSE_UP, EV_MOUSE_DBLCLK}), c.seen);
    EXPECT_EQ(w_->last.param2, Word(50, 150)) << "at the pointer, in W's content positions";
    EXPECT_EQ(w_->last.param1 & ~uintptr_t(8), KC_OK) << "the release's press flag aside";
    // Let an armed timer run out before the next case.
    Tick(1000);
    EXPECT_FALSE(pointer_->DoubleClickArmed());
  }
}

TEST_F(Pointer, ArrowsMoveAndStopAtTheEdges) {
  struct Case {
    const char* name;
    fwPoint from;
    uint32_t key;
    fwPoint to;
    Lines seen;  // key downs that passed, and moves
  };
  // W is (0, 0, 200, 300) without bars: 5 pixels of margin right and below.
  const Case cases[] = {
      {"Down", {50, 150}, KC_DOWN, {50, 162}, {"W:2013"}},
      {"Left", {50, 150}, KC_LEFT, {38, 150}, {"W:2013"}},
      {"UpFiveBelowTheTop", {50, 5}, KC_UP, {50, 0}, {"W:2007"}},
      {"RightIntoTheMargin", {190, 150}, KC_RIGHT, {195, 150}, {"W:2007"}},
      {"DownRight", {50, 150}, KC_DOWN_RIGHT, {62, 162}, {"W:2013"}},
      {"UpLeftAtTheCorner", {4, 4}, KC_UP_LEFT, {0, 0}, {"W:2007"}},
      {"SecondDownKey", {50, 150}, KC_POINTER_DOWN2, {50, 162}, {"W:2013"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Place(c.from.x, c.from.y);
    // Presses far apart: no fast flag (its moves would be refused).
    engine::ManualTicks::Advance(500);
    Trace().clear();
    Down(c.key);
    EXPECT_EQ(fwPoint(pointer_->x, pointer_->y), c.to);
    EXPECT_EQ(Seen({EV_KEY_DOWN, EV_MOUSE_MOVE}), c.seen);
    if (c.seen == Lines{"W:2013"}) {
      EXPECT_EQ(w_->last.param2, Word(c.to.x, c.to.y));
    }
    Up(c.key);
    EXPECT_EQ(Seen({EV_KEY_UP, 0}), Lines{}) << "the moving key's release is dropped";
  }
}

TEST_F(Pointer, OptionsEightAndNineAndTheImageWidth) {
  // Option 8: keys 2064 and 2065 are no longer pointer keys.
  ASSERT_EQ(M()->SetOption(MW_OPTION_POINTER_UPDOWN_KEYS, 1), MW_OK);
  Trace().clear();
  Down(KC_POINTER_DOWN2);
  EXPECT_EQ(pointer_->y, 150);
  EXPECT_EQ(Seen({EV_KEY_DOWN, EV_MOUSE_MOVE}), Lines{"W:2007"});
  Up(KC_POINTER_DOWN2);
  M()->SetOption(MW_OPTION_POINTER_UPDOWN_KEYS, 0);
  // Option 9: they do not move, and a move right stops an image width
  // (6) before the right edge.
  ASSERT_EQ(M()->SetOption(MW_OPTION_POINTER_NARROW_RIGHT, 1), MW_OK);
  Trace().clear();
  Down(KC_POINTER_UP2);
  EXPECT_EQ(pointer_->y, 150);
  EXPECT_EQ(Seen({EV_KEY_DOWN, EV_MOUSE_MOVE}), Lines{"W:2007"});
  Up(KC_POINTER_UP2);
  Place(185, 150);
  Down(KC_RIGHT);
  EXPECT_EQ(pointer_->x, 195);  // 197 = 200 - 6 + 1, then the 5-pixel margin
  Up(KC_RIGHT);
  Place(150, 150);
  Down(KC_RIGHT);
  EXPECT_EQ(pointer_->x, 162);
  Up(KC_RIGHT);
  M()->SetOption(MW_OPTION_POINTER_NARROW_RIGHT, 0);
}

TEST_F(Pointer, HeldKeysMoveOnEverySecondRepeatAndDoubleTheStepBeyondFifty) {
  ProbeWindow* tall = Win("T", fwRect(0, 0, 200, 800), nullptr, MWS_POINTERTARGET, kGreen);
  ASSERT_EQ(tall->SetFocus(), MW_OK);
  ASSERT_EQ(shell_->SetPointerStep(2), MW_OK);
  Place(50, 10);
  Down(KC_DOWN);
  EXPECT_EQ(pointer_->y, 12);
  std::vector<int32_t> ys;
  for (int i = 0; i < 120; ++i) {
    Event(EV_CHAR, KC_DOWN);
    ys.push_back(pointer_->y);
  }
  EXPECT_EQ(pointer_->repeatCount, 120u);
  // Repeats 1, 3, 5 ... only flip; 2 ... 50 move 2 pixels; 52 ... 120 move 4.
  EXPECT_EQ(ys[0], 12);
  EXPECT_EQ(ys[1], 14);
  EXPECT_EQ(ys[2], 14);
  EXPECT_EQ(ys[49], 62);
  EXPECT_EQ(ys[51], 66);
  EXPECT_EQ(ys[119], 202);
  // The release ends the repeats with a last move at the position.
  Trace().clear();
  Up(KC_DOWN);
  EXPECT_EQ(Seen({EV_MOUSE_MOVE}), Lines{});
  EXPECT_TRUE(std::find(Trace().begin(), Trace().end(), "T:2013") != Trace().end());
  EXPECT_EQ(tall->last.param2, Word(50, 202));
  EXPECT_EQ(pointer_->repeatCount, 0u);
}

TEST_F(Pointer, FastPressesMarkTheirMovesAndTicksWrap) {
  // Ticks close to the wrap: intervals are unsigned differences.
  engine::ManualTicks::Advance(0xffffffffu - engine::ManualTicks::Now() - 20);
  Down(KC_DOWN);  // interval from the last press: long
  engine::ManualTicks::Advance(30);  // across the wrap
  Down(KC_DOWN);
  EXPECT_EQ(pointer_->fast, 0);
  engine::ManualTicks::Advance(30);
  Down(KC_DOWN);
  EXPECT_EQ(pointer_->fast, 1);
  EXPECT_EQ(M()->LastInputEvent().id, EV_MOUSE_MOVE);
  EXPECT_EQ(M()->LastInputEvent().reserved, EV_SOURCE_POINTER);
  Up(KC_DOWN);
  EXPECT_EQ(pointer_->fast, 0);
}

TEST_F(Pointer, TheLowestThirdScrollsAndAHandledScrollKeepsThePointer) {
  // W is 300 high: its lowest third starts at 200.
  w_->answers[EV_POINTER_SCROLL] = FW_E_EVT_PASS_DEF_HANDLER | 0x40000000u;  // 0x40360101
  Place(50, 250);
  Trace().clear();
  Down(KC_DOWN);
  EXPECT_EQ(Seen({EV_POINTER_KEY, EV_POINTER_SCROLL, EV_MOUSE_MOVE}), (Lines{"W:2022", "W:2020", "W:2013"}));
  EXPECT_EQ(fwPoint(pointer_->x, pointer_->y), fwPoint(50, 250));
  EXPECT_EQ(w_->last.param2, Word(50, 250));
  Up(KC_DOWN);
  // Unanswered, the pointer moves on; up in the top third scrolls by -step.
  w_->answers.erase(EV_POINTER_SCROLL);
  fwEvent scroll = {};
  w_->during = [&scroll](fwEvent* e) {
    if (e->id == EV_POINTER_SCROLL) scroll = *e;
  };
  Place(50, 50);
  Down(KC_UP);
  EXPECT_EQ(scroll.param1, 0u);
  EXPECT_EQ(scroll.param2, Word(0, -12));
  EXPECT_EQ(pointer_->y, 38);
  Up(KC_UP);
  w_->during = nullptr;
}

TEST_F(Pointer, AnAnsweredKeyOfferJumpsInsideTheVisibleRectangleOnly) {
  struct Case {
    const char* name;
    fwPoint written;
    fwPoint at;
  };
  const Case cases[] = {{"Inside", {120, 30}, {120, 30}}, {"Outside", {500, 30}, {50, 162}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Place(50, 150);
    w_->answers[EV_POINTER_KEY] = FW_E_EVT_PASS_DEF_HANDLER;
    w_->during = [&c](fwEvent* e) {
      if (e->id == EV_POINTER_KEY) e->param2 = (uint32_t(c.written.x) & 0xffff) | (uint32_t(c.written.y) << 16);
    };
    Down(KC_DOWN);
    EXPECT_EQ(fwPoint(pointer_->x, pointer_->y), c.at);
    Up(KC_DOWN);
    w_->during = nullptr;
    w_->answers.erase(EV_POINTER_KEY);
  }
}

TEST_F(Pointer, StateChangesAreSentOnce) {
  // From 11 repeats on, a scroll in the lowest third accelerates: the state
  // goes to 1 once; the release sets it back to 0 once.
  w_->answers[EV_POINTER_SCROLL] = FW_E_EVT_PASS_DEF_HANDLER;
  std::vector<uintptr_t> states;
  w_->during = [&states](fwEvent* e) {
    if (e->id == EV_POINTER_STATE) states.push_back(e->param1);
  };
  Place(50, 250);
  Down(KC_DOWN);
  for (int i = 0; i < 16; ++i) Event(EV_CHAR, KC_DOWN);
  Up(KC_DOWN);
  EXPECT_EQ(states, (std::vector<uintptr_t>{1, 0}));
  EXPECT_EQ(pointer_->lastState, 0);
  w_->during = nullptr;
}

TEST_F(Pointer, DrawAndEraseRestoreTheScreenByteForByte) {
  const std::vector<uint8_t> before = ScreenBytes();
  ASSERT_EQ(M()->UpdateScreen(), MW_OK);
  EXPECT_EQ(Pixel(50, 150), kPixRed);
  EXPECT_EQ(Pixel(55, 157), kPixRed);
  EXPECT_EQ(Pixel(56, 158), kPixGreen);
  EXPECT_TRUE(pointer_->HasBackground());
  // A move: the next cycle puts the old place back and draws at the new.
  Down(KC_DOWN);
  Up(KC_DOWN);
  ASSERT_EQ(M()->UpdateScreen(), MW_OK);
  EXPECT_EQ(Pixel(50, 150), kPixGreen);
  EXPECT_EQ(Pixel(50, 162), kPixRed);
  // The hand shape draws the hand image.
  ASSERT_EQ(shell_->SetPointerShape(1), MW_OK);
  Place(60, 170);
  ASSERT_EQ(M()->UpdateScreen(), MW_OK);
  EXPECT_EQ(Pixel(60, 170), kPixBlue);
  // Erasing while off puts back the last saved pixels: the screen is as
  // it was before the first draw.
  shell_->SetPointerMode(MW_POINTER_HIDDEN);
  fwRect area;
  EXPECT_EQ(pointer_->Erase(&area, 0), 0);
  EXPECT_EQ(area, fwRect(60, 170, 65, 175));
  EXPECT_FALSE(pointer_->HasBackground());
  EXPECT_EQ(ScreenBytes(), before);
}

TEST_F(Pointer, MissingImagesDrawNothingAndAreTriedAgain) {
  shell_->SetPointerMode(MW_POINTER_HIDDEN);
  // A fresh pointer state: no images yet.
  if (pointer_->arrowImage) pointer_->arrowImage->Release();
  if (pointer_->handImage) pointer_->handImage->Release();
  pointer_->arrowImage = pointer_->handImage = pointer_->image = nullptr;
  RemoveImage(mwPointer::kArrowFile);
  RemoveImage(mwPointer::kHandFile);
  ASSERT_EQ(shell_->SetPointerMode(MW_POINTER_SHOWN), MW_OK);
  EXPECT_EQ(pointer_->image, nullptr);
  const std::vector<uint8_t> before = ScreenBytes();
  fwRect area;
  EXPECT_EQ(pointer_->Draw(&area), 0);
  EXPECT_EQ(ScreenBytes(), before);
  // Keys pass unchanged without an image.
  Trace().clear();
  Down(KC_OK);
  Up(KC_OK);
  EXPECT_EQ(Seen({EV_KEY_DOWN, EV_MOUSE_DOWN}), Lines{"W:2007"});
  // The hand is missing: the shape keeps the arrow once the arrow is there.
  ASSERT_TRUE(MakeImage(mwPointer::kArrowFile, 6, 8, "#ff0000"));
  ASSERT_EQ(shell_->SetPointerShape(1), MW_OK);
  EXPECT_EQ(pointer_->image, nullptr);
  ASSERT_EQ(shell_->SetPointerShape(0), MW_OK);
  ASSERT_NE(pointer_->image, nullptr);
  EXPECT_EQ(pointer_->image, pointer_->arrowImage);
  ASSERT_EQ(shell_->SetPointerShape(1), MW_OK);
  EXPECT_EQ(pointer_->image, pointer_->arrowImage);
  ASSERT_TRUE(MakeImage(mwPointer::kHandFile, 5, 5, "#0000ff"));
  ASSERT_EQ(shell_->SetPointerShape(1), MW_OK);
  EXPECT_EQ(pointer_->image, pointer_->handImage);
  EXPECT_EQ(pointer_->Draw(&area), 1);
}

TEST_F(Pointer, MoveToAddsTheTopOfTheOutermostPointerTarget) {
  ProbeWindow* outer = Win("O", fwRect(0, 100, 200, 400), nullptr, MWS_POINTERTARGET);
  ProbeWindow* inner = Win("I", fwRect(10, 10, 100, 100), outer);
  ASSERT_EQ(inner->SetFocus(), MW_OK);
  ASSERT_EQ(shell_->MovePointerTo(30, 40), MW_OK);
  EXPECT_EQ(fwPoint(pointer_->x, pointer_->y), fwPoint(30, 140));
  ASSERT_EQ(shell_->MovePointerTo(-1, 5), MW_OK);
  EXPECT_EQ(fwPoint(pointer_->x, pointer_->y), fwPoint(30, 140)) << "-1 only picks the arrow";
}

// ------------------------------------------------------------ allocator

TEST(AlignedAllocator, RoundsToSixteenAndRefusesWrappedSizes) {
  struct Case {
    size_t size;
    size_t rounded;
  };
  const Case cases[] = {{1, 16}, {16, 16}, {17, 32}, {33, 48}, {0, 0}, {SIZE_MAX, 0}, {SIZE_MAX - 14, 0},
                        {SIZE_MAX - 15, SIZE_MAX - 15}};
  for (const Case& c : cases) EXPECT_EQ(mwAlignedAllocator::RoundedSize(c.size), c.rounded) << c.size;
  engine::Engine engine;
  ASSERT_TRUE(engine.started());
  auto* a = engine.Create<mwAlignedAllocator>(CLSID_ALIGNED_ALLOCATOR);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(engine.Create<mwPointerService>(CLSID_ALIGNED_ALLOCATOR), a) << "one singleton";
  EXPECT_EQ(a->AddRef(), FW_OK);
  EXPECT_EQ(a->Release(), FW_OK);
  void* block = a->Alloc(17);
  ASSERT_NE(block, nullptr);
  EXPECT_GE(engine.System()->GetBlockSize(block), 32u);
  a->Free(0, block);
  a->Free(0, nullptr);
  EXPECT_EQ(a->Alloc(0), nullptr);
  EXPECT_EQ(a->Alloc(SIZE_MAX - 3), nullptr);
  engine.Stop();
  EXPECT_EQ(mwAlignedAllocator::Instance(), nullptr) << "gone with the middleware";
}

// With the focus on a dropped-down list box the field rule measures the box
// the list drops down from: a pointer drawn over the box is kept below it.
TEST_F(Pointer, TheFieldRuleOfADroppedDownListBoxMeasuresItsBox) {
  ProbeWindow* box = Win("Box", fwRect(0, 200, 100, 230), nullptr, MWS_POINTERTARGET, kGreen);
  ProbeWindow* list = Win("List", fwRect(0, 0, 100, 100), nullptr, MWS_POINTERTARGET, kGreen);
  list->SetKind(MW_KIND_LIST_BOX);
  list->SetDropDown(box);
  ASSERT_EQ(list->SetFocus(), MW_OK);
  pointer_->fieldMode = 1;
  pointer_->drawnX = 10;
  pointer_->drawnY = 210;
  EXPECT_EQ(pointer_->IsActive(1), 0);
  EXPECT_EQ(pointer_->fieldA.top, 231) << RectText(pointer_->fieldA);
  EXPECT_EQ(pointer_->fieldA.left, 10);
}

}  // namespace
}  // namespace wintest
