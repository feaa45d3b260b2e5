// The text field, the static text, the choice box and the image view on real
// toolkit windows: wrapping (the rule and its edge where nothing fits), the
// caps that shrink in proportion, the four characters with their highlight,
// lines that do not fit, the toggle by key and tap, the choice box's
// look-ups and layout, and images read back from the screen.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/toolkit/popups/popup_fixture.h"
#include "ui/toolkit/uiChoiceBox.h"
#include "ui/toolkit/uiFont.h"
#include "ui/toolkit/uiImageView.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiStaticText.h"
#include "ui/toolkit/uiTextField.h"

namespace poptest {
namespace {

// ------------------------------------------------------------ wrapping

TEST(TextFieldWrap, CutsEveryNCharactersFromTheAverageWidth) {
  // measured is the width of the whole text and multi the expected flag. The width is passed in,
  // so no font or window is needed.
  struct Case {
    const char* name;
    std::string text;
    int32_t measured;
    int32_t rectWidth;
    std::string expected;
    bool multi;
  };
  const std::string thirty(30, 'a');
  // Characters per line are the rectangle's width over 0.9 of the average character width. In the
  // own feed case the feed counts as a character: 200 / 22 * 0.9 is about 8.18, and 90 / 8.18
  // gives 11, so the second line is the 11 characters from e to o. In the narrow case 5 / 9 gives
  // 0. Four two-byte characters over 40 pixels give 9 each, so 18 holds 2.
  const Case cases[] = {
      // 300 / 30 * 0.9 = 9 pixels a character; 120 / 9 = 13.
      {"thirty", thirty, 300, 120, std::string(13, 'a') + "\n" + std::string(13, 'a') + "\n" + "aaaa", true},
      {"fits", "abc", 30, 120, "abc", false},
      // A line feed within the next n characters ends that line there.
      {"own feed", "abcd\nefghijklmnopqrstu", 200, 90, "abcd\nefghijklmno\npqrstu", true},
      // Multi-byte characters count once and are never cut.
      {"utf8", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 40, 18, "\xc3\xa9\xc3\xa9\n\xc3\xa9\xc3\xa9", true},
      // Characters per line of 0: the text stays as it is.
      {"narrow", thirty, 300, 5, thirty, false},
      {"no rect", thirty, 300, 0, thirty, false},
      {"feeds only", "\n\n", 0, 120, "\n\n", true},
      {"unmeasured", "abc", 0, 120, "abc", false},
      {"empty", "", 0, 120, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool multi = false;
    const fwString out = uiTextField::WrapMeasured(c.text.c_str(), c.measured, c.rectWidth, &multi);
    EXPECT_EQ(std::string(out.GetString()), c.expected);
    EXPECT_EQ(multi, c.multi);
  }
}

// ------------------------------------------------------------ text field

class TextFieldTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    root_ = Gw(fwRect(0, 0, 480, 800));
  }
  uiTextField* Field(fwRect r) {
    auto* field = Own(new uiTextField());
    EXPECT_EQ(field->Create(root_, &r), 1);
    field->Show(1, 0, 1);
    return field;
  }
  // Pixels in the rectangle that differ from `rgb`.
  int Ink(const fwRect& r, uint32_t rgb) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += !Near(Px(x, y), rgb, 24);
    return n;
  }
  uiWindow* root_ = nullptr;
};

TEST_F(TextFieldTest, CreatesHiddenSeeThroughAndOnTop) {
  uiTextField* field = Own(new uiTextField());
  const fwRect r(10, 10, 110, 60);
  ASSERT_EQ(field->Create(root_, &r), 1);
  EXPECT_EQ(field->Style(), 0x421u);
  EXPECT_FALSE(field->IsVisible());
  uintptr_t order = 0;
  // The order is read back from the native window; 0x7fffffff is the largest signed 32-bit value,
  // so no signed order lies above it.
  field->Native()->GetProperty(MW_PROP_ORDER, &order);
  EXPECT_EQ(order, 0x7fffffffu);
}

TEST_F(TextFieldTest, WrapModeZeroWrapsWithTheMeasuredFont) {
  uiTextField* field = Field(fwRect(0, 0, 200, 200));
  // Mode and textRect are set before SetText, which wraps the text as it is stored. The width that
  // counts is textRect's 120, not the field's 200.
  field->wrapMode = 0;
  field->textRect = fwRect(0, 0, 120, 200);
  const char* text = "the quick brown fox jumps over";
  fwSize size;
  {
    uiPainter painter(field);
    painter.MeasureText(text, &size);
  }
  // By the 0.9 rule a text slightly too wide still stays whole: 30 characters measuring 133 pixels
  // give 120 / 3.99, or 30 to a line. The check of multi below makes sure that the text is wide
  // enough to be cut.
  ASSERT_GT(size.width, 120);
  field->SetText(text);
  bool multi = false;
  // The expected text comes from the same static function with a width measured here, so the test
  // holds for whatever widths the font gives.
  EXPECT_STREQ(field->Text(), uiTextField::WrapMeasured(text, size.width, 120, &multi).GetString());
  EXPECT_TRUE(multi);
  EXPECT_TRUE(field->IsMultiLine());
  // Wrap mode 1 keeps the text; a line feed makes it multi-line.
  field->wrapMode = 1;
  field->SetText(text);
  EXPECT_STREQ(field->Text(), text);
  EXPECT_FALSE(field->IsMultiLine());
  field->SetText("a\nb");
  EXPECT_TRUE(field->IsMultiLine());
}

TEST_F(TextFieldTest, CapsThatDoNotFitShrinkInProportion) {
  Image(501, 60, 30, 0xff0000);
  Image(502, 10, 30, 0x00ff00);
  Image(503, 40, 30, 0x0000ff);
  uiTextField* field = Field(fwRect(100, 100, 180, 130));
  field->displayMode = 1;  // no marker under the text
  // The caps want 60 + 40 = 100 pixels but the field has 80, so each gets 80 / 100 of its width:
  // 48 and 32. Nothing is left for the middle piece.
  field->SetBackgroundImages({501, 60, 30}, {502, 10, 30}, {503, 40, 30});
  EXPECT_EQ(field->ImageCount(), 3);
  PaintAll();
  EXPECT_EQ(field->Piece(0).width, 48);
  EXPECT_EQ(field->Piece(2).width, 32);
  EXPECT_TRUE(Near(Px(147, 115), 0xff0000));
  EXPECT_TRUE(Near(Px(148, 115), 0x0000ff));
  EXPECT_TRUE(Near(Px(179, 115), 0x0000ff));
}

TEST_F(TextFieldTest, WithoutImagesOrTextOnlyBackgroundAndBorder) {
  uiTextField* field = Field(fwRect(100, 100, 200, 150));
  field->backgroundColour = 0x00336699;  // opaque for the test: rgb 99 66 33
  field->borderColour = 0x00000000;
  PaintAll();
  EXPECT_TRUE(Near(Px(100, 100), 0x000000));
  EXPECT_TRUE(Near(Px(100, 149), 0x000000));
  EXPECT_TRUE(Near(Px(199, 100), 0x000000));
  // The border is one pixel wide, so the inside starts at 101 and ends before 199 and 149. Field
  // colours have red in the lowest byte while Px gives red in the highest, hence 0x336699 against
  // 0x996633.
  EXPECT_EQ(Ink(fwRect(101, 101, 199, 149), 0x996633), 0);
}

TEST_F(TextFieldTest, ModeTwoHighlightsTheRangeAroundTheBar) {
  uiTextField* field = Field(fwRect(40, 100, 440, 160));
  field->displayMode = 2;
  field->wideText = u"WXYZ";
  // The end is not included: 1 to 3 covers X and Y only.
  field->highlightStart = 1;
  field->highlightEnd = 3;
  PaintAll();
  fwSize w[4];
  {
    uiPainter painter(field);
    const char* chars[4] = {"W", "X", "Y", "Z"};
    // The boxes are as wide as their characters, so the expected places are worked out from the
    // font's widths, outwards from a bar 4 pixels wide in the field's centre at 240.
    for (int i = 0; i < 4; ++i) painter.MeasureText(chars[i], &w[i]);
  }
  // The sample points lie 2 pixels beside the bar; X must be wider than that or the left one would
  // miss its box.
  ASSERT_GT(w[1].width, 4);
  const int centre = 40 + 200;
  const int barLeft = centre - 2, barRight = centre + 2;
  const uint32_t bar = Px(centre, 102);
  const int y = 101;  // above the glyphs, inside the boxes
  EXPECT_TRUE(Near(Px(barLeft - 2, y), bar)) << "X is highlighted";
  EXPECT_TRUE(Near(Px(barRight + 2, y), bar)) << "Y is highlighted";
  // Going left from the bar at 238, X's box comes first and then W's, so W's middle is X's whole
  // width and half of W's away. Z mirrors this on the right from 242.
  const int wCentre = barLeft - w[1].width - w[0].width / 2;
  const int zCentre = barRight + w[2].width + w[3].width / 2;
  EXPECT_FALSE(Near(Px(wCentre, y), bar)) << "W is not";
  EXPECT_FALSE(Near(Px(zCentre, y), bar)) << "Z is not";
  EXPECT_TRUE(Near(Px(wCentre, y), Px(45, y))) << "W's box shows the field's fill";
}

TEST_F(TextFieldTest, LinesThatDoNotFitAreNotDrawn) {
  uiTextField* field = Field(fwRect(100, 100, 300, 300));
  field->backgroundColour = 0x00ffffff;
  field->borderColour = 0x00ffffff;
  field->textColour = 0;
  const int32_t h = field->Font()->GetHeight();
  ASSERT_GT(h, 0);
  // Two lines fit: the first two of four are drawn, in the middle.
  field->textRect = fwRect(0, 0, 200, 2 * h + 4);
  // Two lines take 2 * h of the 2 * h + 4 pixels; the 4 left over are split, so the first line
  // starts at 100 + 2 = 102 and nothing may be drawn from 104 + 2 * h on.
  field->SetText("AAAA\nBBBB\nCCCC\nDDDD");
  PaintAll();
  EXPECT_GT(Ink(fwRect(100, 102, 300, 102 + h), 0xffffff), 0);
  EXPECT_GT(Ink(fwRect(100, 102 + h, 300, 102 + 2 * h), 0xffffff), 0);
  EXPECT_EQ(Ink(fwRect(100, 104 + 2 * h, 300, 300), 0xffffff), 0);
  // Not even one line fits: nothing is drawn.
  field->textRect = fwRect(0, 0, 200, h - 1);
  PaintAll();
  EXPECT_EQ(Ink(fwRect(101, 101, 299, 299), 0xffffff), 0);
  // A one-line text that fits is drawn once, centred.
  field->textRect = fwRect(0, 0, 200, 200);
  field->SetText("Mid");
  PaintAll();
  EXPECT_GT(Ink(fwRect(150, 150, 250, 250), 0xffffff), 0);
  // The text's middle is at y 200. A text drawn from the top instead would leave ink in the strip
  // that ends at 140.
  EXPECT_EQ(Ink(fwRect(101, 101, 299, 140), 0xffffff), 0);
}

TEST_F(TextFieldTest, TheLastOfThreeFittingLinesIsShortened) {
  uiTextField* field = Field(fwRect(100, 100, 200, 300));
  field->backgroundColour = 0x00ffffff;
  field->borderColour = 0x00ffffff;
  field->textColour = 0;
  const int32_t h = field->Font()->GetHeight();
  field->textRect = fwRect(0, 0, 100, 3 * h);
  field->SetText("A\nB\nWWWWWWWWWWWWWWWWWWWW");
  PaintAll();
  // The third line is cut to the field's width: nothing spills beyond it,
  // and it reaches close to both edges.
  EXPECT_GT(Ink(fwRect(100, 100 + 2 * h, 110, 100 + 3 * h), 0xffffff), 0);
  EXPECT_GT(Ink(fwRect(190, 100 + 2 * h, 200, 100 + 3 * h), 0xffffff), 0);
}

TEST_F(TextFieldTest, GetTextRectPlacesTheFieldAboveARectangle) {
  uiTextField* field = Field(fwRect(0, 0, 86, 160));
  const fwRect key(100, 300, 150, 350);
  fwRect out;
  // The field is 86 by 160, so its bottom sits on the key's top at 300 and its top at 140. The
  // last argument places it sideways: 0 at the key's left, 1 centred at 125 - 43 = 82, 2 with
  // right edges level at 150 - 86 = 64.
  field->GetTextRect(&out, &key, 0, 0);
  EXPECT_EQ(out, fwRect(100, 140, 186, 300));
  field->GetTextRect(&out, &key, 0, 1);
  EXPECT_EQ(out, fwRect(82, 140, 168, 300));
  field->GetTextRect(&out, &key, 0, 2);
  EXPECT_EQ(out, fwRect(64, 140, 150, 300));
}

// ------------------------------------------------------------ static text

class StaticTextTest : public PopupTest {
 protected:
  void SetUp() override {
    PopupTest::SetUp();
    if (HasFatalFailure()) return;
    root_ = Gw(fwRect(0, 0, 480, 800));
  }
  uiStaticText* Label(fwRect r, const char* text = "Label") {
    auto* label = Own(new uiStaticText());
    EXPECT_EQ(label->Create(root_, &r, text), 1);
    label->Show(1, 0, 1);
    label->AddListener(&seen_);
    return label;
  }
  // The new values in the order they were reported; param2 holds the value after the toggle.
  std::vector<uintptr_t> Toggles() {
    std::vector<uintptr_t> out;
    for (const auto& s : seen_.Of(UIEV_VALUE_TOGGLED)) out.push_back(s.param2);
    return out;
  }
  uiWindow* root_ = nullptr;
  Listener seen_;
};

TEST_F(StaticTextTest, OkTogglesAndReportsTheNewValue) {
  uiStaticText* label = Label(fwRect(10, 10, 200, 50));
  EXPECT_EQ(label->OnCommandKey(KC_OK), UI_HANDLED_SUCCESS);
  EXPECT_EQ(label->OnCommandKey(KC_OK), UI_HANDLED_SUCCESS);
  EXPECT_EQ(Toggles(), (std::vector<uintptr_t>{1, 0}));
  EXPECT_EQ(seen_.Of(UIEV_VALUE_TOGGLED)[0].param1, reinterpret_cast<uintptr_t>(label));
  EXPECT_EQ(UIEV_CHECK_CHANGED, UIEV_VALUE_TOGGLED);
  EXPECT_EQ(label->OnCommandKey(KC_UP), 0x40360100u);
  EXPECT_EQ(Toggles().size(), 2u);
}

TEST_F(StaticTextTest, ATapTogglesTheSameWay) {
  Label(fwRect(10, 10, 200, 50));
  PaintAll();
  Host().Tap(50, 30);
  Pump();
  Host().Tap(50, 30);
  Pump();
  EXPECT_EQ(Toggles(), (std::vector<uintptr_t>{1, 0}));
}

TEST_F(StaticTextTest, CreateNeedsAParentAndSetsTheImages) {
  uiStaticText lone;
  const fwRect r(0, 0, 10, 10);
  EXPECT_EQ(lone.Create(nullptr, &r, "x"), 0);
  uiStaticText* label = Label(fwRect(10, 10, 200, 50), "Hello");
  EXPECT_STREQ(label->Text(), "Hello");
  EXPECT_EQ(label->toggledImage, 234u);
  EXPECT_EQ(label->untoggledImage, 0u);
  EXPECT_EQ(label->focusedBackground[0], 236u);
  EXPECT_EQ(label->normalBackground[0], 235u);
}

TEST_F(StaticTextTest, BackgroundAndToggleImagesByState) {
  Image(235, 8, 8, 0x00ff00);
  Image(236, 8, 8, 0xff00ff);
  Image(234, 10, 10, 0x0000ff);
  uiStaticText* label = Label(fwRect(100, 100, 300, 140), "");
  PaintAll();
  // The image is 8 pixels wide and this point is 150 to the right of the origin, so only a
  // stretched image reaches it.
  EXPECT_TRUE(Near(Px(250, 130), 0x00ff00)) << "normal image stretched";
  EXPECT_TRUE(Near(Px(102, 102), 0x00ff00));
  label->OnCommandKey(KC_OK);
  PaintAll();
  EXPECT_TRUE(Near(Px(102, 102), 0x0000ff)) << "toggled mark at the origin";
  EXPECT_TRUE(Near(Px(250, 130), 0x00ff00));
  label->SetFocus(1, 1);
  PaintAll();
  EXPECT_TRUE(Near(Px(250, 130), 0xff00ff)) << "focused image";
}

// ------------------------------------------------------------ choice box

class ChoiceBoxTest : public StaticTextTest {
 protected:
  uiChoiceBox* Box(fwRect r, uint8_t kind = 0) {
    auto* box = Own(new uiChoiceBox());
    EXPECT_EQ(box->Create(root_, &r, 0, 0, 0, 0, 0, 0, kind), 1);
    box->Show(1, 0, 1);
    return box;
  }
};

TEST_F(ChoiceBoxTest, FindItemAndSelectItem) {
  uiChoiceBox unmade;
  EXPECT_EQ(unmade.FindItem("a"), -1) << "no option list";
  unmade.SelectItem(0);
  EXPECT_EQ(unmade.Current(), 0);

  uiChoiceBox* box = Box(fwRect(10, 10, 300, 60));
  for (const char* t : {"Small", "Medium", "Large"}) box->AddItem(t);
  struct Case {
    const char* text;
    int32_t index;
  };
  // Texts are compared with case. 0 answers both for the first option and for a text that is not
  // found, so -1 is kept for a box without an option list.
  for (const Case& c : {Case{"Small", 0}, Case{"Large", 2}, Case{"Huge", 0}, Case{"large", 0}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(box->FindItem(c.text), c.index);
  }
  box->SelectItem(2);
  EXPECT_EQ(box->Current(), 2);
  EXPECT_STREQ(box->Text(), "Large");
  box->SelectItem(3);  // equal to the count: nothing
  EXPECT_EQ(box->Current(), 2);
  EXPECT_STREQ(box->Text(), "Large");
  // ClearItems drops the option list itself, which is why the look-up answers -1 and not 0; the
  // next AddItem makes a new list.
  box->ClearItems();
  EXPECT_FALSE(box->HasOptionList());
  EXPECT_EQ(box->FindItem("Small"), -1);
  box->AddItem("Again");
  EXPECT_EQ(box->ItemCount(), 1);
}

TEST_F(ChoiceBoxTest, ImagesKindAndTextArea) {
  Image(208, 10, 20, 0xff0000);
  Image(209, 4, 20, 0x00ff00);
  Image(210, 12, 20, 0x0000ff);
  Image(337, 16, 16, 0xffff00);
  uiChoiceBox* plain = Box(fwRect(0, 100, 300, 150));
  uiChoiceBox* icon = Box(fwRect(0, 200, 300, 250), 1);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(plain->BackgroundImages()[i], 208u + uint32_t(i));
  // The area is relative to the box and 19 pixels in from its left, 77 from its right: 300 - 77 =
  // 223. The icon of kind 1 moves the left side to 74.
  EXPECT_EQ(plain->TextArea(), fwRect(19, 0, 300 - 77, 50));
  EXPECT_EQ(icon->TextArea(), fwRect(74, 0, 300 - 77, 50));
  EXPECT_EQ(icon->TextHorizontalAlignment(), UIALIGN_CENTER);
  PaintAll();
  EXPECT_TRUE(Near(Px(5, 125), 0xff0000)) << "left cap at its own width";
  EXPECT_TRUE(Near(Px(150, 125), 0x00ff00)) << "middle stretched";
  EXPECT_TRUE(Near(Px(295, 125), 0x0000ff)) << "right cap";
  EXPECT_TRUE(Near(Px(5, 205), 0xff0000));
  EXPECT_TRUE(Near(Px(20, 205), 0xffff00)) << "kind 1 shows its icon";
  EXPECT_FALSE(Near(Px(20, 105), 0xffff00));
}

// ------------------------------------------------------------ image view

TEST_F(StaticTextTest, AnImageViewDrawsItsImageAtTheTopLeft) {
  Image(400, 20, 10, 0xff0000);
  auto* view = Own(new uiImageView());
  const fwRect r(50, 50, 150, 150);
  ASSERT_EQ(view->Create(root_, &r, UIWS_VISIBLE), 1);
  view->SetBackgroundColor(0x00ff00);
  PaintAll();
  EXPECT_TRUE(Near(Px(55, 55), 0x00ff00)) << "id 0: only the background";
  EXPECT_EQ(view->GetKind(), UIKIND_CONTROL);
  view->imageId = 400;
  // imageId is a plain member, so setting it paints nothing; the view is invalidated and redrawn
  // by hand.
  view->InvalidateRect(nullptr);
  view->Redraw();
  Cycle();  // the screen shows what was painted
  EXPECT_TRUE(Near(Px(55, 55), 0xff0000));
  // An image of 20 by 10 at (50, 50) ends at (69, 59). This is its last pixel, and the next two
  // points lie just outside.
  EXPECT_TRUE(Near(Px(69, 59), 0xff0000));
  EXPECT_TRUE(Near(Px(71, 55), 0x00ff00)) << "in the image's own size";
  EXPECT_TRUE(Near(Px(55, 61), 0x00ff00));
}

}  // namespace
}  // namespace poptest
