// The tile grid: placement, the visible lines, keys and pointer scripts.
#include <gtest/gtest.h>

#include "tests/ui/toolkit/grid/grid_fixture.h"

namespace gridtest {
namespace {

// A grid at (0, 100) over the width of the screen, 400 high, 3 columns of
// 140 x 150 tiles with row gap 4 and column gap 10.
class Grid3 : public GridTest {
 protected:
  // A fatal failure in the base SetUp only returns from that function, so it is checked again here
  // before the grid is made. The gaps are set while the grid is still empty.
  void SetUp() override {
    GridTest::SetUp();
    if (HasFatalFailure()) return;
    grid = Grid(fwRect(0, 100, 480, 500), 3);
    grid->SetGaps(4, 10);
    listener = std::make_unique<Listener>();
    grid->AddListener(listener.get());
  }
  void TearDown() override {
    // The listener goes first, while the window system that the base fixture started is still up.
    listener.reset();
    GridTest::TearDown();
  }
  // The grid's own notifications the listener saw.
  size_t Notices() const {
    // Adds up the click, part and drop notices recorded since seen was last cleared, so zero means
    // that a gesture had no result at all.
    size_t n = 0;
    for (uint32_t id : {UIEV_CLICKED, EV_ROW_EVENT_30, EV_ROW_EVENT_32, EV_ROW_EVENT_33, EV_ROW_EVENT_34,
                        EV_ROW_EVENT_37})
      n += listener->Of(id).size();
    return n;
  }
  // Held by the fixture's lists_, so it is not deleted here; the listener belongs to this class.
  uiRowListView* grid = nullptr;
  std::unique_ptr<Listener> listener;
  const fwPoint origin{0, 100};
};

// The first cell starts at 1, 1. Columns are 140 + 10 = 150 apart, giving left edges 1, 151 and
// 301; lines are 150 + 4 = 154 apart, giving tops 1 and 155. A section is one line of up to three
// tiles, and its rectangle spans the grid's width even when the line is not full.
TEST_F(Grid3, RowsFillLinesOfThreeColumnsAndTheHeightGrowsPerLine) {
  Fill(grid, 3);
  EXPECT_EQ(grid->SectionCount(), 1);
  EXPECT_EQ(grid->TotalHeight(), 4 + 150) << "one line: row gap + row height";
  EXPECT_EQ(grid->RowAt(0)->Rect(), fwRect(1, 1, 141, 151));
  EXPECT_EQ(grid->RowAt(1)->Rect(), fwRect(151, 1, 291, 151));
  EXPECT_EQ(grid->RowAt(2)->Rect(), fwRect(301, 1, 441, 151));
  Fill(grid, 1);
  EXPECT_EQ(grid->SectionCount(), 2);
  EXPECT_EQ(grid->RowAt(3)->Rect(), fwRect(1, 155, 141, 305)) << "line 1 at the left margin, one gap below";
  EXPECT_EQ(grid->TotalHeight(), 2 * 154);
  Fill(grid, 1);
  EXPECT_EQ(grid->TotalHeight(), 2 * 154) << "no new line, no growth";
  EXPECT_EQ(grid->SectionAt(1)->rect, fwRect(1, 155, 480 - 1, 305));
  EXPECT_EQ(grid->SectionAt(1)->rows.GetCount(), 2u);
  // A null row is refused with 0 and leaves the count at five.
  EXPECT_EQ(grid->AddRow(nullptr), 0);
  EXPECT_EQ(grid->RowCount(), 5);
}

// Offset and margin add up: left is 7 + 3 = 10 and top is 9 + 3 = 12. The second line follows one
// step of 154 lower, at 166.
TEST_F(Grid3, OffsetsAndMarginPlaceTheFirstCell) {
  grid->SetOffsets(7, 9);
  grid->SetMargin(3);
  Fill(grid, 4);
  EXPECT_EQ(grid->RowAt(0)->Rect(), fwRect(10, 12, 150, 162));
  EXPECT_EQ(grid->RowAt(3)->Rect().left, 10);
  EXPECT_EQ(grid->RowAt(3)->Rect().top, 166);
}

TEST_F(Grid3, TheFirstVisibleLineIsFoundByBisection) {
  EXPECT_EQ(grid->FindFirstVisibleRow(), -1);
  Fill(grid, 30);  // 10 lines of 154
  const struct {
    int32_t y;
    int32_t first;
  } cases[] = {{0, 0}, {100, 0}, {155, 3}, {300, 3}, {310, 6}, {154 * 5 + 1, 15}, {154 * 6 - 2, 18}};  // in the gap: the line below counts
  for (const auto& c : cases) {
    grid->ScrollTo(0, c.y);
    EXPECT_EQ(grid->FindFirstVisibleRow(), c.first) << "y " << c.y;
  }
}

TEST_F(Grid3, OnlyTheVisibleLinesAreDrawn) {
  Fill(grid, 30);
  PaintAll();
  // The first paint already raised the counters, so they are cleared to count the paint after the
  // scroll alone.
  for (int i = 0; i < 30; ++i) Tile(grid, i)->drawn = 0;
  grid->ScrollTo(0, 154 * 4);
  PaintAll();
  EXPECT_EQ(grid->LastPaintFirst(), 12);
  int drawn = 0;
  for (int i = 0; i < 30; ++i) {
    if (Tile(grid, i)->drawn) {
      ++drawn;
      EXPECT_GE(i, 12);
      EXPECT_LE(i, 12 + 3 * 4);
    }
  }
  EXPECT_GT(drawn, 0);
  EXPECT_LE(drawn, 13) << "three lines fit 400 pixels, plus the line after";
}

TEST_F(Grid3, ArrowKeysMoveWithAndWithoutWrap) {
  Fill(grid, 9);
  grid->SelectRow(1);
  EXPECT_EQ(Char(grid, KC_DOWN), UI_HANDLED_SUCCESS);
  EXPECT_EQ(grid->CurrentIndex(), 4);
  EXPECT_EQ(Char(grid, UIRL_KEY_DOWN_ALT), UI_HANDLED_SUCCESS);
  EXPECT_EQ(grid->CurrentIndex(), 7);
  EXPECT_EQ(ListTest::ScrollY(grid), 7 / 3 * 154 + 151 - (400 - 1)) << "scrolled the target into view";
  EXPECT_EQ(Char(grid, KC_DOWN), UI_HANDLED_SUCCESS) << "wrap: from row 0 up";
  EXPECT_EQ(grid->CurrentIndex(), 0);
  EXPECT_EQ(ListTest::ScrollY(grid), 0) << "wrapped row scrolled into view";
  // Left and right step through the tiles by index and wrap at both ends, from 0 to 8 and back.
  EXPECT_EQ(Char(grid, KC_LEFT), UI_HANDLED_SUCCESS);
  EXPECT_EQ(grid->CurrentIndex(), 8);
  EXPECT_EQ(Char(grid, KC_RIGHT), UI_HANDLED_SUCCESS);
  EXPECT_EQ(grid->CurrentIndex(), 0);
  EXPECT_EQ(Char(grid, UIRL_KEY_UP_ALT), UI_HANDLED_SUCCESS);
  EXPECT_EQ(grid->CurrentIndex(), 8) << "up from line 0 wraps to the last row";

  // This style turns wrapping off: a move past the edge leaves the selection alone and reports the
  // key as not handled.
  grid->SetNavigationStyle(UIRL_FRAME);
  grid->SelectRow(7);
  EXPECT_EQ(Char(grid, KC_DOWN), UI_NOT_HANDLED) << "without wrap the key goes on to the panel";
  EXPECT_EQ(grid->CurrentIndex(), 7);
  grid->SelectRow(8);
  EXPECT_EQ(Char(grid, KC_RIGHT), UI_NOT_HANDLED);
  // An unselectable row is skipped.
  grid->RowAt(5)->SetFlags(0);
  // Below tile 2 is tile 5, which cannot be selected, so the search goes on by index to 6 and not
  // down the column to 8.
  grid->SelectRow(2);
  EXPECT_EQ(Char(grid, KC_DOWN), UI_HANDLED_SUCCESS);
  EXPECT_EQ(grid->CurrentIndex(), 6) << "the search goes on from the cell below";
}

// EV_KEY_DOWN and EV_CHAR do different work. The key-down event just picks a tile when none is
// current or the current one is out of view; moving the selection is left to the character event
// that Char sends.
TEST_F(Grid3, AKeyDownOnlyReselectsAHiddenRow) {
  Fill(grid, 30);
  fwEvent down = {EV_KEY_DOWN, 0, KC_DOWN, 0};
  EXPECT_EQ(uiWindow::DispatchEvent(grid, &down), UI_HANDLED_SUCCESS) << "no current row: one is chosen";
  EXPECT_EQ(grid->CurrentIndex(), 0);
  EXPECT_EQ(uiWindow::DispatchEvent(grid, &down), UI_NOT_HANDLED) << "visible: the key is not the grid's";
  EXPECT_EQ(grid->CurrentIndex(), 0);
  grid->ScrollTo(0, 154 * 3 + 20);  // line 3 cut by the top edge
  EXPECT_EQ(uiWindow::DispatchEvent(grid, &down), UI_HANDLED_SUCCESS);
  EXPECT_EQ(grid->CurrentIndex(), 12) << "the line below the cut one";
  EXPECT_EQ(Char(grid, KC_RIGHT), UI_HANDLED_SUCCESS);
  EXPECT_EQ(grid->CurrentIndex(), 13);
}

// The result tells an empty grid (0) from a grid with a single tile (1), where the move succeeds
// although the selection has nowhere else to go.
TEST_F(Grid3, OneRowMovesSucceedWithoutEffectAndNoRowsFail) {
  EXPECT_EQ(grid->SelectDown(), 0);
  Fill(grid, 1);
  grid->SelectRow(0);
  EXPECT_EQ(grid->SelectDown(), 1);
  EXPECT_EQ(grid->SelectLeft(), 1);
  EXPECT_EQ(grid->CurrentIndex(), 0);
}

TEST_F(Grid3, ResetEmptiesAndGoesBackToTheTop) {
  Fill(grid, 30);
  grid->SelectRow(4);
  grid->ScrollTo(0, 300);
  grid->Reset();
  EXPECT_EQ(grid->RowCount(), 0);
  EXPECT_EQ(grid->SectionCount(), 0);
  EXPECT_EQ(grid->CurrentIndex(), -1);
  EXPECT_EQ(grid->TotalHeight(), 0);
  EXPECT_EQ(ListTest::ScrollY(grid), 0);
  // A tile added after the reset must start again in the first line at top 1, not below the ten
  // lines that were removed.
  Fill(grid, 1);
  EXPECT_EQ(grid->RowAt(0)->Rect().top, 1);
}

// ------------------------------------------------------------ pointer

TEST_F(Grid3, TapsOnTheTilesPartsReachTheListener) {
  Fill(grid, 6);
  Tile(grid, 4)->SetCornerButton(1);
  Tile(grid, 5)->SetCheckBoxA(1);
  PaintAll();  // lays the tiles out
  // Each case taps the middle of one part of a tile. The same grid serves all cases, so the
  // recorded events are cleared before each tap and exactly one matching notice is expected.
  const struct {
    int32_t index;
    uint32_t part;   // layout rectangle pressed and released
    uint32_t event;  // what the listener sees
  } cases[] = {
      {1, 126, UIEV_CLICKED}, {2, 129, EV_ROW_EVENT_32}, {4, 130, EV_ROW_EVENT_37}, {5, 131, EV_ROW_EVENT_34},
  };
  for (const auto& c : cases) {
    listener->seen.clear();
    const fwPoint p = Inside(grid, c.index, c.part, origin);
    Host().Press(p.x, p.y);
    Host().Release(p.x, p.y);
    auto seen = listener->Of(c.event);
    ASSERT_EQ(seen.size(), 1u) << "layout " << c.part;
    // These notices carry the grid and the tile's index, unlike the drop notice, which carries the
    // two tiles.
    EXPECT_EQ(seen[0].param1, reinterpret_cast<uintptr_t>(grid));
    EXPECT_EQ(seen[0].param2, uintptr_t(c.index));
    EXPECT_EQ(grid->CurrentIndex(), c.index);
    EXPECT_EQ(grid->PressedRow(), nullptr);
  }
  EXPECT_EQ(Tile(grid, 5)->Checked(), 1) << "the check box toggles after the notice";
}

// A tap counts when press and release hit the same part of the same tile. Both ways of breaking
// that are tried: another part of the tile, then the same part of its neighbour.
TEST_F(Grid3, TitlePressedAndReleasedOnTheIconDispatchesNothing) {
  Fill(grid, 3);
  PaintAll();
  const fwPoint title = Inside(grid, 1, 129, origin);
  const fwPoint icon = Inside(grid, 1, 126, origin);
  Host().Press(title.x, title.y);
  EXPECT_TRUE(Tile(grid, 1)->IsPartPressed(UIROW_PART_TITLE));
  Host().Release(icon.x, icon.y);
  EXPECT_TRUE(listener->Of(UIEV_CLICKED).empty());
  EXPECT_TRUE(listener->Of(EV_ROW_EVENT_32).empty());
  EXPECT_FALSE(Tile(grid, 1)->IsPartPressed(UIROW_PART_TITLE));
  // Pressed on one tile, released on another: nothing either.
  const fwPoint other = Inside(grid, 2, 126, origin);
  Host().Press(icon.x, icon.y);
  Host().Release(other.x, other.y);
  EXPECT_TRUE(listener->Of(UIEV_CLICKED).empty());
}

TEST_F(Grid3, AScrollDuringAPressForgetsThePressedTile) {
  Fill(grid, 30);
  PaintAll();
  const fwPoint icon = Inside(grid, 1, 126, origin);
  Host().Press(icon.x, icon.y);
  ASSERT_EQ(grid->PressedRow(), grid->RowAt(1));
  grid->ScrollTo(0, 10);
  EXPECT_EQ(grid->PressedRow(), nullptr);
  EXPECT_FALSE(Tile(grid, 1)->IsPartPressed(UIROW_PART_BODY));
  // The release follows the tile, which the scroll moved up by 10, so it lands on the same spot of
  // the icon. There must still be no click, since the scroll ended the press.
  Host().Release(icon.x, icon.y - 10);
  EXPECT_TRUE(listener->Of(UIEV_CLICKED).empty());
}

// Tile 0 can be dragged; tile 2 is a folder that accepts drops; tile 1 not.
class DragGrid : public Grid3 {
 protected:
  void SetUp() override {
    Grid3::SetUp();
    if (HasFatalFailure()) return;
    Fill(grid, 6);
    grid->RowAt(0)->SetDragFlags(UIROW_DRAGGABLE);
    grid->RowAt(2)->SetDragFlags(UIROW_ACCEPTS_DROP);
    // The tiles get their part rectangles when drawn, so they are painted before a test presses on
    // them.
    PaintAll();
  }
};

// The limit applies to each axis by itself: 19 across and 19 down is about 27 pixels diagonally
// and still a click, while 20 across alone starts a drag. DraggedRow is set as soon as a draggable
// tile is pressed; IsDragging turns true once the limit is reached.
TEST_F(DragGrid, AMoveOfNineteenPixelsIsAClickTwentyIsADrag) {
  const fwPoint icon = Inside(grid, 0, 126, origin);
  Host().Press(icon.x, icon.y);
  EXPECT_EQ(grid->DraggedRow(), grid->RowAt(0));
  Host().Move(icon.x + 19, icon.y + 19);
  EXPECT_FALSE(grid->IsDragging());
  Host().Release(icon.x + 19, icon.y + 19);
  auto clicks = listener->Of(UIEV_CLICKED);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].param2, 0u);
  EXPECT_EQ(grid->DraggedRow(), nullptr);

  // Forgets the click from the first half, so that Notices counts the drag alone.
  listener->seen.clear();
  Host().Press(icon.x, icon.y);
  Host().Move(icon.x + 20, icon.y);
  EXPECT_TRUE(grid->IsDragging());
  Host().Release(icon.x + 20, icon.y);
  EXPECT_EQ(Notices(), 0u) << "a drag dropped on no folder: nothing";
}

TEST_F(DragGrid, ADropOnAFolderNamesBothTilesAndOnAPlainTileNothing) {
  const fwPoint icon = Inside(grid, 0, 126, origin);
  const fwPoint plain = Inside(grid, 1, 126, origin);
  Host().Press(icon.x, icon.y);
  Host().Move(plain.x, plain.y);
  EXPECT_EQ(grid->DropTarget(), nullptr);
  Host().Release(plain.x, plain.y);
  EXPECT_EQ(Notices(), 0u);

  // Over a tile that accepts drops, the move sets the target and its highlight. The release sends
  // the dragged tile first and the target second, clears the highlight and must not also count as
  // a click.
  const fwPoint folder = Inside(grid, 2, 126, origin);
  Host().Press(icon.x, icon.y);
  Host().Move(folder.x, folder.y);
  EXPECT_EQ(grid->DropTarget(), grid->RowAt(2));
  EXPECT_EQ(Tile(grid, 2)->DropHighlight(), 1);
  Host().Release(folder.x, folder.y);
  auto drops = listener->Of(EV_ROW_EVENT_33);
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].param1, reinterpret_cast<uintptr_t>(grid->RowAt(0)));
  EXPECT_EQ(drops[0].param2, reinterpret_cast<uintptr_t>(grid->RowAt(2)));
  EXPECT_EQ(Tile(grid, 2)->DropHighlight(), 0);
  EXPECT_TRUE(listener->Of(UIEV_CLICKED).empty());
}

TEST_F(Grid3, TheCornerButtonIsHiddenInKeyModeAndHitOnlyWhenShown) {
  Fill(grid, 1);
  Tile(grid, 0)->SetCornerButton(1);
  PaintAll();
  // A reference to the tile's own rectangle, so both hit tests read it afresh. The point lies just
  // inside the lower left corner.
  const fwRect& corner = Tile(grid, 0)->CornerRect();
  EXPECT_EQ(Tile(grid, 0)->HitTest(corner.left + 1, corner.bottom - 1), UIROW_PART_CORNER);
  Tile(grid, 0)->SetCornerButton(0);
  EXPECT_NE(Tile(grid, 0)->HitTest(corner.left + 1, corner.bottom - 1), UIROW_PART_CORNER);
}

TEST_F(GridTest, LandscapeGridPlacesFiveColumns) {
  // Replaces the 480x800 screen from SetUp before the grid is made. No gaps are set here, so tiles
  // follow each other every 140 pixels across and every 150 down.
  UseScreen(800, 480);
  uiRowListView* grid = Grid(fwRect(0, 61, 800, 480), 5);
  Fill(grid, 6);
  EXPECT_EQ(grid->RowAt(4)->Rect(), fwRect(1 + 4 * 140, 1, 1 + 5 * 140, 151));
  EXPECT_EQ(grid->RowAt(5)->Rect(), fwRect(1, 151, 141, 301));
  grid->SelectRow(4);
  // The cell below tile 4 would be index 9, but there are just six tiles.
  EXPECT_EQ(grid->SelectDown(), 1);
  EXPECT_EQ(grid->CurrentIndex(), 0) << "no row below column 4: wrap to row 0";
}

}  // namespace
}  // namespace gridtest

namespace gridtest {
namespace {

TEST_F(Grid3, ATileHeldAtTheBottomEdgeScrollsTheGrid) {
  Fill(grid, 30);
  grid->RowAt(3)->SetDragFlags(UIROW_DRAGGABLE);
  PaintAll();
  const fwPoint icon = Inside(grid, 3, 126, origin);
  Host().Press(icon.x, icon.y);
  // Y 490 is 10 pixels above the grid's bottom edge at 500, and the 30 pixels across are already
  // enough to start the drag. The scroll is checked after the paint that follows, not after the
  // move.
  Host().Move(icon.x + 30, 100 + 390);
  ASSERT_TRUE(grid->IsDragging());
  PaintAll();  // the drag image is drawn below the visible bottom
  EXPECT_GT(ListTest::ScrollY(grid), 0);
  EXPECT_EQ(grid->PressedRow(), grid->RowAt(3)) << "the dragged tile stays pressed through the scroll";
  Host().Release(icon.x + 30, 100 + 390);
  // No tile here accepts drops, so the release ends the drag without a notice.
  EXPECT_EQ(Notices(), 0u);
  EXPECT_FALSE(grid->IsDragging());
}

TEST_F(Grid3, ADoubleTapIsConsumedAndAnUnselectableTileCannotBePressed) {
  Fill(grid, 3);
  PaintAll();
  EXPECT_EQ(grid->OnDoubleTap(5, 5), MW_OK);
  // Clearing the flags makes the tile unselectable, so the press is not recorded and the release
  // has nothing to complete.
  grid->RowAt(1)->SetFlags(0);
  const fwPoint icon = Inside(grid, 1, 126, origin);
  Host().Press(icon.x, icon.y);
  EXPECT_EQ(grid->PressedRow(), nullptr);
  Host().Release(icon.x, icon.y);
  EXPECT_EQ(Notices(), 0u);
}

}  // namespace
}  // namespace gridtest
