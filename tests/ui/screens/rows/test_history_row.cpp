// The history screen's row: heading or entry, the parts under a point with
// and without key mode, the button images, the selection and the heading
// line on screen, the address line and its underline, and the favicon taken
// from the favicon cache and given back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/screens/rows/rows_fixture.h"
#include "tests/middleware/windows/test_canvas_util.h"
#include "ui/pages/uiPageStorage.h"
#include "ui/app/base/uiApi.h"
#include "ui/pages/uiFaviconCache.h"
#include "ui/screens/uiHistoryRow.h"

namespace rowstest {
namespace {

// Adds nothing to RowsTest and only gives these tests a suite name of their own. Each test makes
// its rows with new and hands them to Show; from then on a row lives as long as its list, which
// lists_ holds.
class HistoryRows : public RowsTest {};

TEST_F(HistoryRows, HeadingOrEntry) {
  // The null address is what makes a row a heading. The user word of -1 is only carried along and
  // read back below.
  auto* heading = new uiHistoryRow("Today", nullptr, uintptr_t(-1));
  auto* entry = new uiHistoryRow("Example", "http://www.example.com/", 5);
  Show({heading, entry});
  EXPECT_TRUE(heading->IsHeading());
  EXPECT_FALSE(entry->IsHeading());
  // A null address reads back as an empty string, so the two kinds of row can be compared as text
  // without a null check.
  EXPECT_STREQ(heading->Address(), "");
  EXPECT_STREQ(entry->Address(), "http://www.example.com/");
  EXPECT_EQ(heading->UserWord(), uintptr_t(-1));
  EXPECT_EQ(entry->UserWord(), 5u);
  EXPECT_EQ(heading->Height(), LayoutRect(140).Height());
  EXPECT_EQ(entry->Height(), LayoutRect(143).Height());
  EXPECT_EQ(entry->RowWord(), UIHR_ROW_KIND);
  EXPECT_EQ(heading->Favicon(), nullptr);
  EXPECT_EQ(entry->Favicon(), nullptr) << "nothing cached for it";
  EXPECT_TRUE(heading->Expanded());
  EXPECT_TRUE(entry->HasButton());
  EXPECT_FALSE(entry->UnderlinesAddress());
  EXPECT_EQ(entry->AddressColour(), 0x787878u);
  EXPECT_EQ(entry->SelectedAddressColour(), 0xffffffu);
  // The parts at the rows' places.
  EXPECT_EQ(heading->TextRect(), At(heading, 141));
  EXPECT_EQ(heading->ButtonRect(), At(heading, 142));
  EXPECT_EQ(entry->IconRect(), At(entry, 145));
  EXPECT_EQ(entry->TextRect(), At(entry, 146));
  EXPECT_EQ(entry->AddressRect(), At(entry, 147));
  EXPECT_EQ(entry->ButtonRect(), At(entry, 148));
}

TEST_F(HistoryRows, PartsUnderAPoint) {
  auto* heading = new uiHistoryRow("Today", nullptr, uintptr_t(-1));
  auto* entry = new uiHistoryRow("Example", "http://www.example.com/", 1);
  auto* bare = new uiHistoryRow("No button", "http://bare.example.com/", 2);
  // Without its button the row still has the place of rectangle 148, but a point there must count
  // as body.
  bare->SetHasButton(0);
  Show({heading, entry, bare});
  struct Case {
    uiHistoryRow* row;
    uint8_t keyMode;
    fwPoint point;
    int expected;
  };
  // The points come from the same layout rectangles the rows use, so they follow a change of the
  // layout. The last two lie just outside a row, 3 below the bottom of the last one and 1 above
  // the top of the first, and must hit nothing.
  const Case cases[] = {
      {heading, 0, Centre(At(heading, 142)), UIHR_PART_HEADING_BUTTON},
      {heading, 1, Centre(At(heading, 142)), UIHR_PART_BODY},
      {heading, 0, Centre(At(heading, 141)), UIHR_PART_BODY},
      {entry, 0, Centre(At(entry, 148)), UIHR_PART_ENTRY_BUTTON},
      {entry, 1, Centre(At(entry, 148)), UIHR_PART_BODY},
      {entry, 0, Centre(At(entry, 147)), UIHR_PART_BODY},
      {entry, 0, Centre(At(entry, 145)), UIHR_PART_BODY},
      {bare, 0, Centre(At(bare, 148)), UIHR_PART_BODY},
      {bare, 0, fwPoint(10, bare->Rect().bottom + 3), UIHR_PART_NONE},
      {heading, 0, fwPoint(10, heading->Rect().top - 1), UIHR_PART_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row->Text()) + " key mode " + std::to_string(c.keyMode) + " at " +
                 std::to_string(c.point.x) + "," + std::to_string(c.point.y));
    // HitTest is given only the point, so the mode has to be set before it is called.
    SetKeyMode(c.keyMode);
    EXPECT_EQ(c.row->HitTest(c.point.x, c.point.y), c.expected);
  }
  // The last case already ran with 0; this keeps the end state the same when cases are added or
  // reordered.
  SetKeyMode(0);
}

TEST_F(HistoryRows, ButtonImages) {
  auto* heading = new uiHistoryRow("Today", nullptr, uintptr_t(-1));
  auto* entry = new uiHistoryRow("Example", "http://www.example.com/", 1);
  uiListView* list = Show({heading, entry});
  // One state of a row and the image it must draw. The drawn id is checked twice, against what the
  // row reports and against the images asked for during the paint.
  struct Step {
    uiHistoryRow* row;
    uint8_t keyMode;
    int expanded;
    int32_t pressedPart;  // -1 none
    uint32_t drawn;       // 0 none
  };
  // The heading picks among four images: 352 and 353 when expanded, 354 and 355 when collapsed,
  // the second of each pair while pressed. The entry has only 343 and 344, so its steps leave
  // expanded at 1.
  const Step steps[] = {
      {heading, 0, 1, -1, 352},
      {heading, 0, 1, UIHR_PART_HEADING_BUTTON, 353},
      {heading, 0, 0, -1, 354},
      {heading, 0, 0, UIHR_PART_HEADING_BUTTON, 355},
      {heading, 1, 1, -1, 352},  // the heading's button stays in key mode
      {heading, 1, 0, -1, 354},
      {entry, 0, 1, -1, 343},
      {entry, 0, 1, UIHR_PART_ENTRY_BUTTON, 344},
      {entry, 1, 1, -1, 0},  // no entry button in key mode
      {entry, 1, 1, UIHR_PART_ENTRY_BUTTON, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.row->Text()) + " key mode " + std::to_string(s.keyMode) + " expanded " +
                 std::to_string(s.expanded) + " pressed " + std::to_string(s.pressedPart));
    SetKeyMode(s.keyMode);
    s.row->SetExpanded(s.expanded);
    // The rows are shared by all steps, so a press from the step before must go first. The second
    // step presses the heading's button and the third expects 354, which would be 355 if the press
    // were still set.
    s.row->ClearPressedParts();
    if (s.pressedPart >= 0) s.row->SetPartPressedByte(s.pressedPart);
    // The drawn button and the recorded images describe a paint, so they are read only after the
    // new state has been painted.
    RedrawList(list);
    EXPECT_EQ(s.row->DrawnButton(), s.drawn);
    if (s.drawn) {
      EXPECT_TRUE(recorder_->Asked(s.drawn));
    }
    // The entry's other button image (or both in key mode) is not drawn.
    if (s.row == entry) {
      // This holds because the list has a single entry: a second one would ask for 343 itself. In
      // key mode drawn is 0, which equals neither id, so both are checked.
      for (uint32_t id : {343u, 344u}) {
        if (id != s.drawn) {
          EXPECT_FALSE(recorder_->Asked(id)) << id;
        }
      }
    }
  }
  // Key mode alone would hide the entry's button, so it is switched off before the rows lose their
  // buttons. What is missing below is then due to SetHasButton.
  SetKeyMode(0);
  // A row without a button draws none.
  entry->ClearPressedParts();
  entry->SetHasButton(0);
  heading->SetHasButton(0);
  RedrawList(list);
  EXPECT_EQ(entry->DrawnButton(), 0u);
  EXPECT_EQ(heading->DrawnButton(), 0u);
  for (uint32_t id : {343u, 344u, 352u, 353u, 354u, 355u}) EXPECT_FALSE(recorder_->Asked(id)) << id;
}

TEST_F(HistoryRows, WithoutFaviconOrThumbnailImage335) {
  // Neither a cached favicon nor a thumbnail belongs to this row, which leaves image 335 as its
  // icon.
  auto* entry = new uiHistoryRow("Example", "http://nothing-cached.example.com/", 1);
  uiListView* list = Show({entry});
  RedrawList(list);
  EXPECT_TRUE(recorder_->Asked(335));
  // Drawn at the icon rectangle's corner at its own size.
  const fwRect icon = At(entry, 145);
  // The probe lies 16 to the right of the icon rectangle's corner and 4 below it, turned from a
  // content point into a screen point.
  const fwPoint probe = OnScreen(fwPoint(icon.left + 16, icon.top + 4));
  // An unselected row is white, so a pixel clearly off white shows that the image was painted and
  // not merely asked for.
  EXPECT_FALSE(Near(Px(probe.x, probe.y), 0xffffff, 12)) << "the image is there";
}

TEST_F(HistoryRows, SelectionAndHeadingLineOnScreen) {
  auto* heading = new uiHistoryRow("Today", nullptr, uintptr_t(-1));
  auto* entry = new uiHistoryRow("Example", "http://www.example.com/", 1);
  uiListView* list = Show({heading, entry});
  // Reads the screen pixel at content x 330, dy below the row's top. It sees the last paint, so a
  // change of state needs a RedrawList before the next probe.
  const auto probe = [&](uiListItem* row, int32_t dy) {
    const fwPoint p = OnScreen(fwPoint(330, row->Rect().top + dy));
    return Px(p.x, p.y);
  };
  // Unselected: the heading's line 351 along its top, the entry's
  // separator 360 along its bottom, white between.
  EXPECT_TRUE(Near(probe(heading, 0), ArtColour(351), 12)) << std::hex << probe(heading, 0);
  EXPECT_TRUE(Near(probe(heading, 20), 0xffffff, 12));
  EXPECT_TRUE(Near(probe(entry, entry->Height() - 2), ArtColour(360), 12)) << std::hex << probe(entry, entry->Height() - 2);
  EXPECT_TRUE(Near(probe(entry, 3), 0xffffff, 12));

  // A selected entry: the stretched middle 247.
  list->SelectItem(1, 1);
  RedrawList(list);
  EXPECT_TRUE(Near(probe(entry, 3), ArtColour(247), 12)) << std::hex << probe(entry, 3);
  EXPECT_EQ(entry->Pen(), 0xffffffu);
  // Without one of the three images: the plain fill.
  entry->SetBackgroundImages(246, 0, 254);
  RedrawList(list);
  EXPECT_TRUE(Near(probe(entry, 3), Screen(0xffd104), 12)) << std::hex << probe(entry, 3);

  // A selected heading shows as selected only in key mode.
  list->SelectItem(0, 1);
  // The heading really is selected here, so the white probe below comes from how it is drawn and
  // not from a selection that was refused.
  ASSERT_TRUE(heading->IsSelected());
  RedrawList(list);
  EXPECT_TRUE(Near(probe(heading, 20), 0xffffff, 12)) << std::hex << probe(heading, 20);
  EXPECT_EQ(heading->Pen(), 0x191919u);
  SetKeyMode(1);
  RedrawList(list);
  // The entry's images were changed above, not the heading's, so the heading still shows 247.
  EXPECT_TRUE(Near(probe(heading, 20), ArtColour(247), 12)) << std::hex << probe(heading, 20);
  EXPECT_EQ(heading->Pen(), 0xffffffu);
  SetKeyMode(0);
}

TEST_F(HistoryRows, AddressShortenedAndUnderlined) {
  const std::string address = "http://www.example.com/a/very/long/path/that/cannot/fit/into/the/address/line.html";
  auto* entry = new uiHistoryRow("Example", address.c_str(), 1);
  auto* plain = new uiHistoryRow("Plain", "http://plain.example.com/", 2);
  uiListView* list = Show({entry, plain});
  const std::string drawn = entry->DrawnAddress();
  EXPECT_EQ(drawn.substr(drawn.size() - 2), "..") << drawn;
  // All but the two dots must be the unchanged start of the address: for a drawn text of 16
  // characters the first 14 are compared.
  EXPECT_EQ(address.compare(0, drawn.size() - 2, drawn, 0, drawn.size() - 2), 0) << drawn;
  EXPECT_STREQ(plain->DrawnAddress(), "http://plain.example.com/");
  // The underline: two rows of the address colour at the rectangle's
  // bottom, over the text's width only.
  const auto lineRun = [&](uiHistoryRow* row, int32_t dy) {
    const fwRect r = At(row, 147);
    return CountNear(fwRect(r.left, r.bottom - dy + 100, r.right, r.bottom - dy + 101), 0x787878, 16);
  };
  // The limit is 40 and not 0, so a few text pixels close to the colour do not count as a line.
  EXPECT_LT(lineRun(plain, 1), 40) << "not underlined";
  plain->SetUnderlineAddress(1);
  RedrawList(list);
  const int32_t width = lineRun(plain, 1);
  EXPECT_GT(width, 100);
  EXPECT_GT(lineRun(plain, 2), 100);
  // A line across the whole rectangle would fail: at a width of 300 the count has to stay below
  // 280.
  EXPECT_LT(width, At(plain, 147).Width() - 20) << "only under the text";
}

TEST_F(HistoryRows, CachedFaviconIsDrawnAndGivenBack) {
  engine::ManualClock clock;
  engine::ManualClock::Advance(1700000000);
  // A 16 x 16 red PNG (ImageMagick).
  int status = 0;
  // The image comes back as raw bytes that may contain zeros, so its length is taken from size()
  // and never from a terminator.
  const std::string png = restest::Shell(restest::kConvert + " -size 16x16 xc:'#ff0000' png:-", &status);
  ASSERT_EQ(status, 0);
  // A PNG signature alone is 8 bytes, so anything usable is longer.
  ASSERT_GT(png.size(), 8u);
  // The first address is the page's and equals the row's address below, which is how the row finds
  // the icon.
  ASSERT_EQ(ui_AddFavicon("http://icon.example.com/", "http://icon.example.com/favicon.png",
                          reinterpret_cast<const uint8_t*>(png.data()), uint32_t(png.size())),
            1);
  IBase* shown = nullptr;
  {
    auto* entry = new uiHistoryRow("Icon", "http://icon.example.com/", 1);
    // Asked before the row is in a list or painted, so the icon has to be in the cache by now. The
    // test keeps the bare pointer and takes no reference.
    shown = entry->Favicon();
    ASSERT_NE(shown, nullptr);
    uiListView* list = Show({entry});
    RedrawList(list);
    EXPECT_FALSE(recorder_->Asked(335)) << "the favicon instead";
    fwRect icon = At(entry, 145);
    icon.OffsetRect(0, 100);
    // Three quarters tells stretching from drawing at the icon's own size: in a rectangle of 32 x
    // 32 an unstretched icon covers 256 of 1024 pixels, while more than 768 are needed.
    EXPECT_GT(CountNear(icon, 0xff0000, 16), icon.Width() * icon.Height() * 3 / 4) << "stretched over the rectangle";
    lists_.clear();  // the row goes with its list
  }
  // The row gave its use back: the cache no longer hands that image out
  // (only the pointer's value is compared).
  EXPECT_EQ(ui_ReleaseFaviconImage(shown), 2);
  // Comes after the release check, which still needs the cache that handed the image out.
  uiFaviconCache::DestroyInstance();
}

TEST_F(HistoryRows, AThumbnailTakesTheLargerIconPlaceWithAnOutline) {
  ASSERT_NE(uiPageStorage::GetInstance(), nullptr);
  gxImage* image = canvas_test::NewImage(40, 40, 32, 0xff0000ffu);  // blue
  ASSERT_NE(image, nullptr);
  image->AddRef();  // the test's own reference besides the row's
  {
    auto* entry = new uiHistoryRow("Page", "http://thumb.example.com/", 1);
    // The row takes over the reference that came with the image instead of adding one, so only the
    // test's own is left once the row is gone.
    entry->SetThumbnail(image);
    uiListView* list = Show({entry});
    RedrawList(list);
    const fwRect icon = At(entry, 144);
    EXPECT_EQ(entry->IconRect(), icon);
    EXPECT_FALSE(recorder_->Asked(335));
    // Two pixels are left off each side to keep the outline out of the count, which must then
    // match exactly. At 60 x 60 that is 56 x 56, or 3136 pixels, more than the 1600 of an
    // unstretched image.
    fwRect inner(icon.left + 2, icon.top + 2, icon.right - 2, icon.bottom - 2);
    inner.OffsetRect(0, 100);
    EXPECT_EQ(CountNear(inner, 0x0000ff, 16), inner.Width() * inner.Height()) << "stretched over the rectangle";
    fwRect top(icon.left, icon.top, icon.right, icon.top + 1);
    top.OffsetRect(0, 100);
    // Up to three pixels of the top line may differ, so at a width of 60 at least 57 must have the
    // outline's colour.
    EXPECT_GT(CountNear(top, Screen(0x6b6051), 12), icon.Width() - 4) << "the outline";
    lists_.clear();
  }
  EXPECT_EQ(image->RefCount(), 1) << "the row gave its reference back";
  // Drops the last reference, so the count has to be read before this.
  image->Release();
  uiPageStorage::Destroy();
}

}  // namespace
}  // namespace rowstest
