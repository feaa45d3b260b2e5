// The downloads screen's row: the extension and its letter images, the
// file icon by kind, the parts under a point with and without buttons and
// key mode, and what a list view's paint shows of it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/ui/screens/rows/rows_fixture.h"
#include "ui/screens/uiDownloadRow.h"

namespace rowstest {
namespace {

struct ExtensionCase {
  const char* name;
  std::string extension;
  std::vector<uint32_t> plain;
  std::vector<uint32_t> highlighted;
};

// LabelImages fills a caller's buffer of kLabelBytes ids and returns how many it wrote; only those
// first n go into the vector, so an extension without images compares equal to an empty list.
std::vector<uint32_t> Label(const char* extension, int highlighted) {
  uint32_t ids[uiDownloadRow::kLabelBytes] = {};
  const int32_t n = uiDownloadRow::LabelImages(extension, highlighted, ids);
  return std::vector<uint32_t>(ids, ids + n);
}

// Letters count from 257 for a, digits from 256 for 0; highlighting adds 26 to a letter and 10 to
// a digit. So "mp3" gives 269, 272, 259 and highlighted 295, 298, 269. The ranges overlap: 269 is
// both a plain m and a highlighted 3, so an id alone does not tell the character.
TEST(DownloadRowExtension, ExtensionsAndTheirLetterImages) {
  // Sixteen characters of two bytes each, 32 bytes in all, which shows that the length limit
  // counts characters and not bytes.
  const std::string e16 = [] {
    std::string s;
    for (int i = 0; i < 16; ++i) s += "\xC3\xA9";
    return s;
  }();
  // The extension starts after the last dot, keeps its case and ends after 16 characters, while
  // the longest label here has three images. In the last entry the literal is split before the 1
  // because a hex escape would otherwise take that digit in as well.
  const ExtensionCase cases[] = {
      {"a.tar.gz", "gz", {263, 282}, {289, 308}},
      {"noext", "", {}, {}},
      {"dot.", "", {}, {}},
      {"x.MP3", "MP3", {259}, {269}},  // capitals have no image, the digit has
      {"song.mp3", "mp3", {269, 272, 259}, {295, 298, 269}},
      {"photo.JPG", "JPG", {}, {}},
      {"f.019", "019", {256, 257, 265}, {266, 267, 275}},
      {"a.b-c", "b-c", {258, 259}, {284, 285}},
      {".hidden", "hidden", {264, 265, 260}, {290, 291, 286}},
      {"long.abcdefghijklmnopqrst", "abcdefghijklmnop", {257, 258, 259}, {283, 284, 285}},
      {"caf\xC3\xA9.txt", "txt", {276, 280, 276}, {302, 306, 302}},
      {"x.\xC3\xA9" "1", "\xC3\xA9" "1", {257}, {267}},  // the two bytes of the character have none
  };
  // The labels are made from the expected extension, not from the result of ExtensionOf, so a
  // failure in one function does not show up as a failure in the other.
  for (const ExtensionCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::string(uiDownloadRow::ExtensionOf(c.name).GetString()), c.extension);
    EXPECT_EQ(Label(c.extension.c_str(), 0), c.plain);
    EXPECT_EQ(Label(c.extension.c_str(), 1), c.highlighted);
  }
  // Seventeen two-byte characters keep sixteen whole ones.
  const std::string longer = "x." + e16 + "\xC3\xA9";
  EXPECT_EQ(std::string(uiDownloadRow::ExtensionOf(longer.c_str()).GetString()), e16);
  // A last character cut short by the end of the name is not read past.
  EXPECT_EQ(std::string(uiDownloadRow::ExtensionOf("x.ab\xE2\x82").GetString()), "ab\xE2\x82");
  EXPECT_STREQ(uiDownloadRow::ExtensionOf(nullptr).GetString(), "");
}

// Kinds outside the table, here 9 and -1, get the same pair as kind 0. Highlighting replaces the
// back with 386 whatever the kind and moves the front on by one, as from 389 to 390 for kind 3.
// Kind 7 has 386 as its plain back already, so only its front changes.
TEST(DownloadRowIcon, BackAndFrontImagesByKind) {
  struct Case {
    int32_t kind;
    uint32_t back, front;
  };
  const Case cases[] = {{0, 385, 392}, {1, 383, 390}, {2, 380, 387}, {3, 382, 389}, {4, 381, 388},
                        {5, 385, 255}, {6, 384, 391}, {7, 386, 217}, {9, 385, 392}, {-1, 385, 392}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    uint32_t back = 0, front = 0;
    uiDownloadRow::IconImages(c.kind, 0, &back, &front);
    EXPECT_EQ(back, c.back);
    EXPECT_EQ(front, c.front);
    uiDownloadRow::IconImages(c.kind, 1, &back, &front);
    EXPECT_EQ(back, 386u) << "highlighted back";
    EXPECT_EQ(front, c.front + 1);
  }
}

class DownloadRows : public RowsTest {
 protected:
  // Whether `want` appears in `seen` in this order (other ids between).
  static bool InOrder(const std::vector<uint32_t>& seen, const std::vector<uint32_t>& want) {
    // Counts the wanted ids matched so far; the bound check keeps want[at] from being read once
    // the whole list is matched. With want {382, 389}, seen {382, 247, 389} ends at 2 and passes,
    // while {389, 382} ends at 1 and fails.
    size_t at = 0;
    for (uint32_t id : seen)
      if (at < want.size() && id == want[at]) ++at;
    return at == want.size();
  }
};

TEST_F(DownloadRows, BuiltFromTheFileName) {
  auto* row = new uiDownloadRow("archive.tar.gz", UIDL_KIND_ARCHIVE, 77);
  Show({row});
  EXPECT_STREQ(row->Text(), "archive.tar.gz");
  EXPECT_STREQ(row->Extension(), "gz");
  EXPECT_EQ(row->UserWord(), 77u);
  EXPECT_EQ(row->Height(), LayoutRect(166).Height());
  EXPECT_STREQ(row->ButtonText(), "");
  EXPECT_FALSE(row->ButtonsShown());
  EXPECT_EQ(row->Status(), 0);
  EXPECT_FALSE(row->IconHighlighted());
  EXPECT_EQ(row->IconRect(), At(row, 167));
  EXPECT_EQ(row->TextRect(), At(row, 168));
}

// The points are in the list's content coordinates, as HitTest takes them, so the list's top of
// 100 on the screen is not added. A button's area counts as body when that button is not offered:
// both on a row without buttons, the first one in key mode.
TEST_F(DownloadRows, PartsUnderAPoint) {
  auto* plain = new uiDownloadRow("plain.txt", UIDL_KIND_TEXT, 1);
  auto* buttons = new uiDownloadRow("video.mp4", UIDL_KIND_VIDEO, 2);
  buttons->ShowButtons(1);
  Show({plain, buttons});
  struct Case {
    uiDownloadRow* row;
    uint8_t keyMode;
    fwPoint point;
    int expected;
  };
  const fwPoint below(10, buttons->Rect().bottom + 5);
  const Case cases[] = {
      {buttons, 0, Centre(At(buttons, 170)), UIDL_PART_FIRST_BUTTON},
      {buttons, 0, Centre(At(buttons, 171)), UIDL_PART_SECOND_BUTTON},
      {buttons, 0, Centre(At(buttons, 169)), UIDL_PART_BODY},
      {buttons, 0, Centre(At(buttons, 167)), UIDL_PART_BODY},
      {buttons, 0, below, UIDL_PART_NONE},
      {buttons, 1, Centre(At(buttons, 170)), UIDL_PART_BODY},  // no first button in key mode
      {buttons, 1, Centre(At(buttons, 171)), UIDL_PART_SECOND_BUTTON},
      {plain, 0, Centre(At(plain, 170)), UIDL_PART_BODY},
      {plain, 0, Centre(At(plain, 171)), UIDL_PART_BODY},
      {plain, 1, Centre(At(plain, 171)), UIDL_PART_BODY},
      {plain, 0, fwPoint(10, plain->Rect().top - 1), UIDL_PART_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row->Text()) + " key mode " + std::to_string(c.keyMode) + " at " +
                 std::to_string(c.point.x) + "," + std::to_string(c.point.y));
    // No paint comes between the switch and the hit test, so HitTest has to follow the current key
    // mode and not what was last drawn.
    SetKeyMode(c.keyMode);
    EXPECT_EQ(c.row->HitTest(c.point.x, c.point.y), c.expected);
  }
  SetKeyMode(0);
}

TEST_F(DownloadRows, TheButtonsLayOutAndNarrowTheName) {
  auto* row = new uiDownloadRow("a file name long enough to be shortened before the buttons.zip",
                                UIDL_KIND_ARCHIVE, 0);
  row->ShowButtons(1);
  uiListView* list = Show({row});
  EXPECT_EQ(row->FirstButtonRect(), At(row, 170));
  EXPECT_EQ(row->SecondButtonRect(), At(row, 171));
  EXPECT_EQ(row->TextRect().left, At(row, 169).left);
  // With buttons shown the name starts at rectangle 169 but runs up to the second button's left
  // edge. Without them it takes rectangle 168 again, as the end of the test checks.
  EXPECT_EQ(row->TextRect().right, row->SecondButtonRect().left);
  const std::string drawn = row->DrawnText();
  EXPECT_EQ(drawn.substr(drawn.size() - 2), "..") << drawn;
  SetKeyMode(1);
  // The rectangles are read again only after a repaint under the new mode.
  RedrawList(list);
  EXPECT_TRUE(row->FirstButtonRect().IsRectEmpty()) << "no first button in key mode";
  EXPECT_EQ(row->SecondButtonRect(), At(row, 171));
  SetKeyMode(0);
  row->ShowButtons(0);
  RedrawList(list);
  EXPECT_TRUE(row->SecondButtonRect().IsRectEmpty());
  EXPECT_EQ(row->TextRect(), At(row, 168));
}

TEST_F(DownloadRows, IconImagesAsDrawn) {
  struct Case {
    const char* name;
    int32_t kind;
    int32_t highlight;
    std::vector<uint32_t> images;  // back, front, letters
  };
  const Case cases[] = {
      {"song.mp3", UIDL_KIND_AUDIO, 0, {382, 389, 269, 272, 259}},
      {"song.mp3", UIDL_KIND_AUDIO, 1, {386, 390, 295, 298, 269}},
      {"photo.JPG", UIDL_KIND_IMAGE, 0, {381, 388}},
      {"thing", 9, 0, {385, 392}},
      {"gadget.wgt", UIDL_KIND_WIDGET, 0, {385, 255, 279, 263, 276}},
      {"Folder", UIDL_KIND_FOLDER, 0, {386, 217}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " kind " + std::to_string(c.kind));
    auto* row = new uiDownloadRow(c.name, c.kind, 0);
    row->SetIconHighlight(c.highlight);
    uiListView* list = Show({row});
    RedrawList(list);
    // Other images, such as the row's background, may come between, so only the order is checked
    // here; the loop below rules out stray letters.
    EXPECT_TRUE(InOrder(recorder_->asked, c.images));
    // Nothing but the back, the front and the letters of this row.
    for (uint32_t id : recorder_->asked) {
      // 256 to 308 spans the digit and letter images, plain and highlighted. Ids outside it are
      // not judged.
      if (id >= 256 && id <= 308) {
        bool listed = false;
        for (uint32_t want : c.images) listed |= want == id;
        EXPECT_TRUE(listed) << "unexpected letter image " << id;
      }
    }
    // Each case shows its list over the same area, so the old one is dropped before the next is
    // built.
    lists_.clear();
  }
}

// The first button draws 203, or 204 while pressed. The second draws 377, 378 while pressed, or
// 379 when the status is set and it is not pressed. In key mode the first button draws neither
// image, even with its pressed byte set.
TEST_F(DownloadRows, ButtonImagesByStateAndKeyMode) {
  auto* row = new uiDownloadRow("video.mp4", UIDL_KIND_VIDEO, 0);
  row->ShowButtons(1);
  row->SetButtonText("Open");
  uiListView* list = Show({row});
  struct Step {
    uint8_t keyMode;
    int32_t pressedPart;  // -1 none
    int32_t status;
    std::vector<uint32_t> want;
    std::vector<uint32_t> absent;
  };
  const Step steps[] = {
      {0, -1, 0, {203, 377}, {204, 378, 379}},
      {0, UIDL_PART_FIRST_BUTTON, 0, {204, 377}, {203}},
      {0, UIDL_PART_SECOND_BUTTON, 0, {203, 378}, {377, 379}},
      {0, UIDL_PART_SECOND_BUTTON, 1, {203, 378}, {377, 379}},  // pressed wins over the status
      {0, -1, 1, {203, 379}, {377, 378}},
      {1, -1, 0, {377}, {203, 204}},
      {1, UIDL_PART_FIRST_BUTTON, 0, {377}, {203, 204}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE("key mode " + std::to_string(s.keyMode) + " pressed " + std::to_string(s.pressedPart) +
                 " status " + std::to_string(s.status));
    SetKeyMode(s.keyMode);
    // One row serves all the steps, so a press left from the step before would otherwise still
    // choose the image.
    row->ClearPressedParts();
    if (s.pressedPart >= 0) row->SetPartPressedByte(s.pressedPart);
    row->SetStatus(s.status);
    RedrawList(list);
    for (uint32_t id : s.want) EXPECT_TRUE(recorder_->Asked(id)) << id;
    for (uint32_t id : s.absent) EXPECT_FALSE(recorder_->Asked(id)) << id;
  }
  SetKeyMode(0);
  row->ClearPressedParts();
  row->ShowButtons(0);
  RedrawList(list);
  for (uint32_t id : {203u, 204u, 377u, 378u, 379u}) EXPECT_FALSE(recorder_->Asked(id)) << id;
}

TEST_F(DownloadRows, BackgroundAndButtonTextOnScreen) {
  auto* selected = new uiDownloadRow("a.txt", UIDL_KIND_TEXT, 0);
  auto* plain = new uiDownloadRow("b.txt", UIDL_KIND_TEXT, 0);
  plain->ShowButtons(1);
  plain->SetButtonText("Open");
  uiListView* list = Show({selected, plain});
  list->SelectItem(0, 1);
  RedrawList(list);
  ASSERT_TRUE(selected->IsSelected());
  // The selected row's stretched middle 247 fills the row; the plain row
  // is white with the separator 360 along its bottom.
  const fwPoint inSelected = OnScreen(fwPoint(300, selected->Rect().top + 10));
  // ArtColour(247) works out to 0x83a560, far enough from white for the tolerance of 12 to tell a
  // selected row from a plain one.
  EXPECT_TRUE(Near(Px(inSelected.x, inSelected.y), ArtColour(247), 12)) << std::hex << Px(inSelected.x, inSelected.y);
  const fwPoint inPlain = OnScreen(fwPoint(250, plain->Rect().top + 10));
  EXPECT_TRUE(Near(Px(inPlain.x, inPlain.y), 0xffffff, 12)) << std::hex << Px(inPlain.x, inPlain.y);
  const fwPoint line = OnScreen(fwPoint(250, plain->Rect().bottom - 2));
  // The separator's colour works out to 0xa45c5d, so a row painted white down to its edge would
  // fail here.
  EXPECT_TRUE(Near(Px(line.x, line.y), ArtColour(360), 12)) << std::hex << Px(line.x, line.y);
  // The selected name is white on the selection, the plain one dark.
  fwRect nameArea = selected->TextRect();
  // TextRect is in content coordinates; adding the list's top of 100 gives the screen pixels that
  // CountNear reads.
  nameArea.OffsetRect(0, 100);
  EXPECT_GT(CountNear(nameArea, 0xffffff, 40), 20);
  // 0x191919 is the dark text colour looked for in the button below; none of it may appear in the
  // selected name.
  EXPECT_EQ(CountNear(nameArea, 0x191919, 20), 0);
  // The button text in the second button, within it.
  fwRect button = plain->SecondButtonRect();
  button.OffsetRect(0, 100);
  EXPECT_GT(CountNear(button, 0x191919, 20), 10) << "the label is drawn";
}

}  // namespace
}  // namespace rowstest
