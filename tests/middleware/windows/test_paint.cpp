// The paint cycle: which paint handlers run, how often, and with which
// update rectangles; occlusion through single opaque rectangles; the loop
// while paint is asked for again; EV_NOT_PAINTED; the canvas a handler may
// keep; PaintAll behind RedrawRect; and the cover list and off-screen area
// arithmetic on their own.
#include <gtest/gtest.h>

#include <functional>

#include "framework/ids/fwEventIds.h"
#include "middleware/mwSystem.h"
#include "middleware/windows/mwPaintCover.h"
#include "middleware/windows/mwPaintCycle.h"
#include "middleware/windows/mwPaintOffscreen.h"
#include "tests/middleware/windows/paint_fixture.h"

namespace wintest {
namespace {

// ------------------------------------------------------------ cycle cases

struct CycleCase {
  // Becomes the test name, so it must be unique and made of letters and digits.
  const char* name;
  // Builds the windows and invalidates; the cycle runs afterwards.
  std::function<void(PaintTest&)> setup;
  // The rectangles each window's handler should receive, in its own positions. A window that must
  // not paint is simply left out.
  PaintLog expected;
};

// Found by GoogleTest through the argument's namespace. Without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.name; }

class PaintCycleCases : public PaintTest, public ::testing::WithParamInterface<CycleCase> {};

const mwBorderSide kBorder5 = {0x00ff00, 5, 0};

// Runs when the tests are registered, before a fixture exists. The rows therefore only store
// functions; the windows are made when a test calls setup with its own fixture.
std::vector<CycleCase> Cases() {
  return {
      {"UnionOfTwoInvalidations",
       [](PaintTest& t) {
         // Two separate areas are kept as one enclosing rectangle: (0,0,10,10) and (20,20,30,40)
         // give (0,0,30,40), which includes parts that were never invalidated.
         ProbeWindow* w = t.Win("W", fwRect(10, 10, 110, 110));
         fwRect a(0, 0, 10, 10), b(20, 20, 30, 40);
         w->InvalidateRect(&a, 0);
         w->InvalidateRect(&b, 0);
         w->Update();
       },
       {{"W", {fwRect(0, 0, 30, 40)}}}},
      {"OpaqueChildCoveringItsParentStopsTheParentsPaint",
       [](PaintTest& t) {
         // Only the parent is invalidated, but the child lies over the same area and has to
         // repaint. As it is opaque and covers the parent fully, the parent's handler is skipped.
         ProbeWindow* p = t.Win("P", fwRect(0, 0, 100, 100));
         t.Win("C", fwRect(0, 0, 100, 100), p);
         p->InvalidateRect(nullptr, 0);
         p->Update();
       },
       {{"C", {fwRect(0, 0, 100, 100)}}}},
      {"TransparentChildNeverHidesItsParent",
       [](PaintTest& t) {
         ProbeWindow* p = t.Win("P", fwRect(0, 0, 100, 100));
         t.Win("C", fwRect(0, 0, 100, 100), p, MWS_TRANSPARENT);
         p->InvalidateRect(nullptr, 0);
         p->Update();
       },
       {{"P", {fwRect(0, 0, 100, 100)}}, {"C", {fwRect(0, 0, 100, 100)}}}},
      {"PartlyCoveredParentPaintsWhole",
       [](PaintTest& t) {
         // A parent that is not fully covered gets its whole area, not the part left around the
         // child, so its handler draws below the child too.
         ProbeWindow* p = t.Win("P", fwRect(0, 0, 100, 100));
         t.Win("C", fwRect(0, 0, 50, 50), p);
         p->InvalidateRect(nullptr, 0);
         p->Update();
       },
       {{"P", {fwRect(0, 0, 100, 100)}}, {"C", {fwRect(0, 0, 50, 50)}}}},
      {"ALaterSiblingRepaintsItsOverlapWithAnInvalidWindow",
       [](PaintTest& t) {
         // C covers 10..20 of the parent and D starts at 15, so they share 15..20, which is
         // (0,0,5,5) in D's own positions. C paints all of itself because D hides just a corner.
         ProbeWindow* p = t.Win("P", fwRect(0, 0, 100, 100));
         ProbeWindow* c = t.Win("C", fwRect(10, 10, 20, 20), p);
         t.Win("D", fwRect(15, 15, 40, 40), p);
         c->InvalidateRect(nullptr, 0);
         c->Update();
       },
       {{"C", {fwRect(0, 0, 10, 10)}}, {"D", {fwRect(0, 0, 5, 5)}}}},
      {"TheParentsLeftBorderCutsTheChildsPart",
       [](PaintTest& t) {
         // The child is as large as its parent, but 5 comes off each side, leaving 5..95.
         ProbeWindow* p = t.Win("P", fwRect(0, 0, 100, 100));
         p->SetBorder(&kBorder5);
         t.Win("C", fwRect(0, 0, 100, 100), p);
         p->InvalidateRect(nullptr, 0);
         p->Update();
       },
       {{"P", {fwRect(0, 0, 100, 100)}}, {"C", {fwRect(5, 5, 95, 95)}}}},
      {"ATopLayerChildCoversWhatLiesBelow",
       [](PaintTest& t) {
         // U is made after T and would lie above it as an ordinary sibling. The layer puts T on
         // top, so T alone paints and hides both U and the parent.
         ProbeWindow* p = t.Win("P", fwRect(0, 0, 100, 100));
         t.Win("T", fwRect(0, 0, 100, 100), p, MWS_TOPLAYER);
         t.Win("U", fwRect(0, 0, 100, 100), p);
         p->InvalidateRect(nullptr, 0);
         p->Update();
       },
       {{"T", {fwRect(0, 0, 100, 100)}}}},
      {"CoverageIsTestedAgainstSingleRectanglesNeverTheirUnion",
       [](PaintTest& t) {
         // L and R together hide all of P, yet P still paints, because neither of them does so
         // alone.
         ProbeWindow* p = t.Win("P", fwRect(0, 0, 100, 100));
         t.Win("L", fwRect(0, 0, 50, 100), p);
         t.Win("R", fwRect(50, 0, 100, 100), p);
         p->InvalidateRect(nullptr, 0);
         p->Update();
       },
       {{"P", {fwRect(0, 0, 100, 100)}}, {"L", {fwRect(0, 0, 50, 100)}}, {"R", {fwRect(0, 0, 50, 100)}}}},
      {"AScrolledWindowGetsContentPositions",
       [](PaintTest& t) {
         // With the content scrolled by 30, row 40 of the content shows at row 10 of the window.
         // Both the request and the handler use content positions, so the same rectangle comes
         // back.
         ProbeWindow* w = t.Win("W", fwRect(100, 100, 200, 200));
         w->SetContentSize(100, 400);
         w->ScrollTo(0, 30);
         w->Update();
         t.Cycle();
         // Forgets the paint caused by scrolling, so that the partial request is all that gets
         // compared.
         t.paints.clear();
         fwRect part(10, 40, 20, 50);
         w->InvalidateRect(&part, 0);
         w->Update();
       },
       {{"W", {fwRect(10, 40, 20, 50)}}}},
      {"AHiddenChildIsNotPainted",
       [](PaintTest& t) {
         // The hidden child has the parent's full size, so this also shows that it does not count
         // as cover.
         ProbeWindow* p = t.Win("P", fwRect(0, 0, 100, 100));
         ProbeWindow* c = t.Win("C", fwRect(0, 0, 100, 100), p);
         c->Show(0, 0);
         p->InvalidateRect(nullptr, 0);
         p->Update();
       },
       {{"P", {fwRect(0, 0, 100, 100)}}}},
      {"WithoutARequestNothingPaints",
       [](PaintTest& t) {
         // Invalidating only records the area; Update is what asks for a paint, and it is left out
         // here.
         ProbeWindow* w = t.Win("W", fwRect(0, 0, 100, 100));
         w->InvalidateRect(nullptr, 0);
       },
       {}},
  };
}

TEST_P(PaintCycleCases, HandlersAndRectangles) {
  GetParam().setup(*this);
  Cycle();
  PaintLog got;
  // Reading a name with [] can leave an empty entry in the log. Such entries are dropped, or the
  // size check below would count windows that never painted.
  for (auto& [name, rects] : paints) {
    if (!rects.empty()) got[name] = rects;
  }
  EXPECT_EQ(got.size(), GetParam().expected.size());
  for (auto& [name, rects] : GetParam().expected) {
    // Fatal on purpose: the next loop indexes the received rectangles by the expected count. A
    // window that did not paint yields an empty list here and stops the test.
    ASSERT_EQ(got[name].size(), rects.size()) << name;
    for (size_t i = 0; i < rects.size(); ++i) EXPECT_EQ(got[name][i], rects[i]) << name << " " << RectText(got[name][i]);
  }
  for (auto& [name, rects] : got) {
    EXPECT_TRUE(GetParam().expected.count(name)) << name << " painted " << RectText(rects[0]);
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, PaintCycleCases, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ invalidation

TEST_F(PaintTest, InvalidationOutsideTheScreenRectangleFailsAndChangesNothing) {
  ProbeWindow* w = Win("W", fwRect(10, 10, 110, 110));
  fwRect inside(5, 5, 15, 15);
  ASSERT_EQ(w->InvalidateRect(&inside, 0), MW_OK);
  // The window starts at 10, so its own 5..15 is stored as 15..25; GetUpdateRect below converts it
  // back.
  EXPECT_EQ(w->InvalidArea(), fwRect(15, 15, 25, 25)) << "kept in screen positions";
  fwRect outside(200, 200, 210, 210);
  EXPECT_EQ(w->InvalidateRect(&outside, 0), MW_FAIL);
  // The failed call neither clears nor grows the area that was already pending.
  EXPECT_EQ(w->InvalidArea(), fwRect(15, 15, 25, 25));
  fwRect update;
  ASSERT_EQ(w->GetUpdateRect(&update), MW_OK);
  EXPECT_EQ(update, fwRect(5, 5, 15, 15));
  // Erase follows the last call.
  EXPECT_EQ(w->InvalidateRect(&inside, 1), MW_OK);
  EXPECT_TRUE(w->State() & MWF_ERASE);
  EXPECT_EQ(w->InvalidateRect(&inside, 0), MW_OK);
  // The flag is overwritten by each of these calls and not collected: an erase asked for earlier
  // is lost when a later call passes 0.
  EXPECT_FALSE(w->State() & MWF_ERASE);
  // A hidden window takes nothing.
  w->Show(0, 0);
  EXPECT_EQ(w->InvalidateRect(nullptr, 0), MW_FAIL);
}

TEST_F(PaintTest, TheSavedRectangleLimitsInvalidation) {
  ProbeWindow* w = Win("W", fwRect(0, 0, 100, 100));
  // Leaves out the rows above 50, so a window spanning 0..100 keeps just its lower half.
  fwRect saved(0, 50, 480, 800);
  M()->SetSavedRect(&saved);
  EXPECT_EQ(w->InvalidateRect(nullptr, 0), MW_OK);
  EXPECT_EQ(w->InvalidArea(), fwRect(0, 50, 100, 100));
  // Clears the area so that the next call is judged on its own.
  w->DropInvalid();
  fwRect top(0, 0, 100, 40);
  // Rows 0 to 40 end before the limit starts at 50, so nothing is left to invalidate.
  EXPECT_EQ(w->InvalidateRect(&top, 0), MW_FAIL);
  fwRect none;
  // Replaces the limit with an empty rectangle, so that it does not stay behind on the manager.
  M()->SetSavedRect(&none);
}

TEST_F(PaintTest, UpdateAnswers) {
  ProbeWindow* w = Win("W", fwRect(0, 0, 100, 100));
  // A failed invalidation leaves the pending flag: nothing to paint.
  fwRect outside(300, 300, 310, 310);
  w->InvalidateRect(&outside, 0);
  // This Update also uses up the pending flag, which is why the same call just below succeeds and
  // takes the whole window.
  EXPECT_EQ(w->Update(), MW_E_NO_SHELL);
  EXPECT_FALSE(shell_->PaintRequested());
  // Without anything pending the whole window is painted.
  EXPECT_EQ(w->Update(), MW_OK);
  EXPECT_TRUE(shell_->PaintRequested());
  Cycle();
  EXPECT_EQ(paints["W"], (Rects{fwRect(0, 0, 100, 100)}));
  // Hidden: the invalid area goes and nothing is asked for.
  w->InvalidateRect(nullptr, 0);
  w->Show(0, 0);
  EXPECT_EQ(w->Update(), MW_FAIL);
  EXPECT_TRUE(w->InvalidArea().IsRectNull());
}

TEST_F(PaintTest, RootPaintedWindowsAreRepaintedThroughTheRoot) {
  ProbeWindow* p = Win("P", fwRect(50, 50, 150, 150), nullptr, MWS_ROOTPAINTED);
  ProbeWindow* c = Win("C", fwRect(10, 10, 30, 30), p);
  c->InvalidateRect(nullptr, 0);
  c->Update();
  // The child's place on screen is the sum of both offsets: 50 + 10 = 60 to 50 + 30 = 80.
  EXPECT_EQ(shell_->RootWindow()->InvalidArea(), fwRect(60, 60, 80, 80));
  Cycle();
  EXPECT_TRUE(c->Style() & MWS_ROOTPAINTED) << "a child takes the bit over";
  // Root-painted windows hide nothing: the parent and the child both paint.
  EXPECT_EQ(paints["P"], (Rects{fwRect(10, 10, 30, 30)}));
  EXPECT_EQ(paints["C"], (Rects{fwRect(0, 0, 20, 20)}));
}

// ------------------------------------------------------------ the cycle

TEST_F(PaintTest, InvalidatingInsideAHandlerPaintsOnceMoreInTheSameCycle) {
  ProbeWindow* w = Win("W", fwRect(0, 0, 100, 100));
  int calls = 0;
  onPaint = [&](ProbeWindow* who, fwEvent*) {
    // The order of the two tests matters: the counter grows for W alone. From its second paint on
    // the handler returns at once, which lets the cycle end.
    if (who != w || calls++) return;
    EXPECT_EQ(shell_->PaintWindow(nullptr), MW_FAIL) << "no nested cycle";
    fwRect again(0, 0, 5, 5);
    w->InvalidateRect(&again, 0);
    // The request made here is picked up by the cycle that is already running, as a second pass.
    w->Update();
  };
  Repaint(w);
  EXPECT_EQ(paints["W"], (Rects{fwRect(0, 0, 100, 100), fwRect(0, 0, 5, 5)}));
  EXPECT_FALSE(shell_->PaintRequested());
  // A handler that never stops asking is cut off; the request waits.
  onPaint = [&](ProbeWindow* who, fwEvent*) {
    who->InvalidateRect(nullptr, 0);
    who->Update();
  };
  paints.clear();
  Repaint(w);
  // Each pass asks for another one, so the count of paints equals the pass limit. Without the
  // limit the cycle would never return.
  EXPECT_EQ(paints["W"].size(), size_t(kMaxPaintPasses));
  EXPECT_TRUE(shell_->PaintRequested());
  // The handler is a fixture member and outlives this block; left in place it would ask again on
  // any later paint.
  onPaint = nullptr;
}

// A higher order paints later, so H follows L and E although it was made first. T has the lowest
// order and still comes last, because the layer is compared before the order. No single child
// covers P, so P paints as well.
TEST_F(PaintTest, PaintOrderIsBackToFrontChildrenBeforeTheTopLayer) {
  ProbeWindow* p = Win("P", fwRect(0, 0, 400, 100));
  ProbeWindow* top = Win("T", fwRect(300, 0, 400, 100), p, MWS_TOPLAYER);
  ProbeWindow* high = Win("H", fwRect(200, 0, 300, 100), p);
  high->SetProperty(MW_PROP_ORDER, 50);
  top->SetProperty(MW_PROP_ORDER, -50);
  Win("L", fwRect(0, 0, 100, 100), p);
  Win("E", fwRect(100, 0, 200, 100), p);
  Trace().clear();
  Repaint(p);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"P:2002", "L:2002", "E:2002", "H:2002", "T:2002"}));
}

TEST_F(PaintTest, OneNotPaintedPerDropOut) {
  ProbeWindow* w = Win("W", fwRect(0, 0, 100, 100));
  ProbeWindow* x = Win("X", fwRect(200, 200, 300, 300));
  // Counts over the whole trace, so the numbers below add up from the last clear and do not start
  // again for each repaint.
  auto notPainted = [] { return std::count(Trace().begin(), Trace().end(), std::string("W:2017")); };
  Repaint(w);
  ASSERT_EQ(paints["W"].size(), 1u);
  Trace().clear();
  Repaint(x);  // W is no longer on the list
  EXPECT_EQ(notPainted(), 1);
  Repaint(x);
  EXPECT_EQ(notPainted(), 1) << "once until it is painted again";
  // Being painted puts W back on the list, so the next cycle without it tells it once more.
  Repaint(w);
  Repaint(x);
  EXPECT_EQ(notPainted(), 2);
  // A covered window stays on the list: it is not told.
  ProbeWindow* cover = Win("K", fwRect(0, 0, 100, 100));
  Repaint(cover);
  EXPECT_EQ(notPainted(), 2);
}

TEST_F(PaintTest, AHandlerThatKeepsPaintingKeepsItsCanvas) {
  ProbeWindow* w = Win("W", fwRect(0, 0, 100, 100));
  // With this answer the canvas stays open after the handler returns, and the window goes on
  // holding it.
  w->answers[EV_PAINT] = MW_KEEP_PAINTING;
  Repaint(w);
  mwCanvas* kept = w->HeldCanvas();
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->Painting());
  // Back to the normal answer, so that the second paint does not leave a new canvas behind.
  w->answers[EV_PAINT] = FW_OK;
  Repaint(w);
  EXPECT_EQ(w->HeldCanvas(), nullptr) << "the next BeginPaint ended it";
  EXPECT_EQ(paints["W"].size(), 2u);
}

TEST_F(PaintTest, TheFilterHookSeesEveryPaintAndMayPaintItself) {
  ProbeWindow* w = Win("W", fwRect(0, 0, 100, 100));
  // The hook has no captures, so it reaches the list through static storage. The list is cleared
  // first because it would keep its entries if the test ran again in the same process.
  static std::vector<uintptr_t> contexts;
  contexts.clear();
  shell_->SetFilterHook([](fwEvent* e, void*, uintptr_t context) -> fwResult {
    if (e->id == EV_PAINT) contexts.push_back(context);
    // FW_OK tells the shell that the event is dealt with, so the window's handler is skipped; the
    // other value lets the event go on to it.
    return context == 0x5a5a ? FW_OK : FW_E_EVT_PROCESS_DEF_HANDLER;
  });
  Repaint(w);
  EXPECT_EQ(paints["W"].size(), 1u);
  ASSERT_FALSE(contexts.empty());
  EXPECT_EQ(contexts.back(), reinterpret_cast<uintptr_t>(w)) << "the user data";
  // Replaces the context passed for this window, which makes the hook choose its other answer.
  w->SetPaintHookContext(0x5a5a);
  Repaint(w);
  EXPECT_EQ(paints["W"].size(), 1u) << "the hook painted it";
  EXPECT_EQ(contexts.back(), 0x5a5au);
}

TEST_F(PaintTest, RedrawRectRepaintsWhatMeetsTheRectangle) {
  ProbeWindow* w1 = Win("W1", fwRect(0, 0, 100, 100));
  Win("W2", fwRect(50, 50, 150, 150));
  ISystem* system = fw_GetSystem();
  fwRect inside(60, 60, 90, 90);
  // Flushes are counted from here, since making the windows may already have caused some.
  uint32_t flushes = shell_->FlushCount();
  // No Cycle follows: RedrawRect paints and copies to the display before it returns.
  EXPECT_EQ(system->RedrawRect(&inside), MW_OK);
  // Screen 60..90 is 10..40 for a window starting at 50.
  EXPECT_EQ(paints["W2"], (Rects{fwRect(10, 10, 40, 40)}));
  EXPECT_TRUE(paints["W1"].empty()) << "the walk stopped at the opaque window covering it all";
  EXPECT_EQ(shell_->FlushCount(), flushes + 1);
  paints.clear();
  fwRect all(0, 0, 200, 200);
  EXPECT_EQ(system->RedrawRect(&all), MW_OK);
  // W2 hides only a corner of this larger rectangle, so the walk goes on to W1, which paints
  // whole.
  EXPECT_EQ(paints["W1"], (Rects{fwRect(0, 0, 100, 100)}));
  EXPECT_EQ(paints["W2"], (Rects{fwRect(0, 0, 100, 100)}));
  fwRect outside(1000, 1000, 1010, 1010);
  EXPECT_EQ(system->RedrawRect(&outside), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(system->RedrawRect(nullptr), MW_E_INVALID_PARAMETER);
  // A window the walk never reached keeps its own invalid area.
  fwRect pending(0, 0, 10, 10);
  w1->InvalidateRect(&pending, 0);
  // This rectangle lies fully inside W2, so the walk ends there. W1 starts at (0, 0), so its
  // pending area reads the same in window and screen positions.
  fwRect both(60, 60, 70, 70);
  EXPECT_EQ(system->RedrawRect(&both), MW_OK);
  EXPECT_EQ(w1->InvalidArea(), fwRect(0, 0, 10, 10));
}

TEST_F(PaintTest, OneCopyToTheDisplayPerCycleOfTheAccumulatedArea) {
  ProbeWindow* a = Win("A", fwRect(0, 0, 10, 10));
  ProbeWindow* b = Win("B", fwRect(100, 100, 120, 130));
  // Two windows far apart are painted in one cycle, and one copy has to serve both.
  uint32_t flushes = shell_->FlushCount();
  a->InvalidateRect(nullptr, 0);
  b->InvalidateRect(nullptr, 0);
  a->Update();
  b->Update();
  Cycle();
  EXPECT_EQ(shell_->FlushCount(), flushes + 1);
  // The collected area must be emptied by the copy, or the next, idle cycle would copy it again.
  EXPECT_TRUE(shell_->AccumulatedArea().IsRectEmpty());
  Cycle();
  EXPECT_EQ(shell_->FlushCount(), flushes + 1) << "nothing painted, nothing copied";
}

// ------------------------------------------------------------ building blocks

struct CoverStep {
  // The steps share one list, so each answer depends on the rectangles recorded before it; a row
  // cannot be moved or removed on its own.
  fwRect rect;
  bool opaque;
  // 1 when no single recorded rectangle holds this one, so it still needs painting; 0 when one
  // does.
  int answer;
  uint32_t count;  // recorded afterwards
};

TEST(PaintCoverList, SingleRectanglesNeverUnions) {
  const CoverStep steps[] = {
      {fwRect(0, 0, 50, 100), true, 1, 1},
      {fwRect(50, 0, 100, 100), true, 1, 2},
      {fwRect(0, 0, 100, 100), true, 1, 1},   // covered by the two together only: not covered; both inside it go
      {fwRect(10, 10, 20, 20), true, 0, 1},   // inside the recorded one
      {fwRect(0, 0, 100, 100), false, 0, 1},  // equal edges count as inside
      {fwRect(90, 90, 200, 200), false, 1, 1},  // transparent: answered, never recorded
      {fwRect(200, 200, 300, 300), true, 1, 2},
      {fwRect(), true, 0, 2},  // (0,0,0,0) lies inside (0,0,100,100)
  };
  mwPaintCoverList list;
  for (const CoverStep& s : steps) {
    // The third step shows both rules: the two halves together cover it, yet the answer is 1, and
    // recording it removes both halves, taking the count from 2 to 1. Dropping them loses nothing,
    // as whatever they covered the larger one covers too.
    EXPECT_EQ(list.AddCover(s.rect, s.opaque), s.answer) << RectText(s.rect);
    EXPECT_EQ(list.Count(), s.count) << RectText(s.rect);
  }
  list.Free();
  EXPECT_EQ(list.Count(), 0u);
}

struct AreaCase {
  // The four numbers are left, top, width and height, unlike fwRect, which holds edges:
  // (10,20,30,60) becomes {10, 20, 20, 40}.
  mwOffscreenArea area;
  fwRect rect;
  mwOffscreenArea added;
  mwOffscreenArea clipped;
};

TEST(PaintOffscreenArea, AddAndClip) {
  const AreaCase cases[] = {
      // Empty area: the rectangle, left and top at 0 at least.
      {{0, 0, 0, 0}, fwRect(10, 20, 30, 60), {10, 20, 20, 40}, {10, 20, 0, 0}},
      {{0, 0, 0, 0}, fwRect(-5, -5, 30, 60), {0, 0, 30, 60}, {0, 0, 0, 0}},
      // Growing keeps the old corner when it lies before the new one.
      {{10, 10, 20, 20}, fwRect(15, 5, 50, 25), {10, 5, 40, 25}, {15, 10, 15, 15}},
      {{10, 10, 20, 20}, fwRect(0, 0, 5, 5), {0, 0, 30, 30}, {10, 10, 0, 0}},
      // Clipping to a rectangle that holds it changes nothing.
      {{10, 10, 20, 20}, fwRect(0, 0, 100, 100), {0, 0, 100, 100}, {10, 10, 20, 20}},
      // A cut that leaves nothing is empty, never negative.
      {{10, 10, 20, 20}, fwRect(50, 50, 60, 60), {10, 10, 50, 50}, {50, 50, 0, 0}},
  };
  for (const AreaCase& c : cases) {
    // In the third row the area spans 10..30 both ways. Adding (15,5,50,25) gives 10..50 by 5..30,
    // so {10, 5, 40, 25}. For the negative corner the width counts from 0, giving 30 and not 35.
    EXPECT_EQ(mw_OffscreenAreaAdd(c.area, c.rect), c.added) << RectText(c.rect);
    // Clipping starts from the original area, not from the sum above. The same row leaves 15..30
    // by 10..25, so {15, 10, 15, 15}. In the last row the edges would be 50 and 30; the size of
    // -20 becomes 0 and the corner stays at 50.
    EXPECT_EQ(mw_OffscreenAreaClip(c.area, c.rect), c.clipped) << RectText(c.rect);
  }
}

}  // namespace
}  // namespace wintest
