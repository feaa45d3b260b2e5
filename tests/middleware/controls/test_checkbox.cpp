// The check box on a started engine: states and Toggle, the notification of
// the release and the OK key, the preferred side, the check mark's numbers,
// and its pixels (box, outline, inner lines, mark and the highlight
// overlay) against Pillow references.
#include <gtest/gtest.h>

#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwTheme.h"
#include "tests/middleware/controls/button_fixture.h"

namespace buttontest {
namespace {

using CheckBoxTest = ButtonsTest;

// Fills all the colour words from one seed, so each case knows which colour to look for in the
// painted box.
mwCheckBoxColors OwnCheckBoxColours(uint32_t seed) {
  mwCheckBoxColors colours = {};
  for (int i = 0; i < MW_CHECK_BOX_COLOR_WORDS; ++i) colours.colors[i] = Shade(seed, i);
  return colours;
}

TEST_F(CheckBoxTest, ToggleTurnsOffIntoOnAndAnyOtherStateIntoOff) {
  mwCheckBox* box = NewCheckBox(fwRect(10, 10, 40, 40));
  ICheckBox* itf = static_cast<ICheckBox*>(box);
  uint32_t state = 0;
  EXPECT_EQ(itf->GetState(&state), MW_OK);
  EXPECT_EQ(state, MW_CHECK_OFF) << "a new box is off";
  EXPECT_EQ(itf->Toggle(), MW_OK);
  EXPECT_EQ(box->State(), MW_CHECK_ON);
  EXPECT_EQ(itf->Toggle(), MW_OK);
  EXPECT_EQ(box->State(), MW_CHECK_OFF);
  // A state that is neither off nor on. SetState takes it without a notification, so the three
  // notes counted below come from the three Toggle calls.
  itf->SetState(5);
  itf->Toggle();
  EXPECT_EQ(box->State(), MW_CHECK_OFF) << "state 5 toggles to off";
  ASSERT_EQ(notes.size(), 3u);
  for (const Note& n : notes) EXPECT_EQ(n, (Note{MW_CBN_TOGGLED, reinterpret_cast<uintptr_t>(itf), 0}));
  // The style is kept and given back, nothing more.
  uint32_t style = 0;
  EXPECT_EQ(itf->GetStyle(&style), MW_OK);
  EXPECT_EQ(style, 1u) << "a new box has style 1";
  // The bits of 0x77 must come back unchanged and must not turn up in the window style of the same
  // object.
  itf->SetStyle(0x77);
  itf->GetStyle(&style);
  EXPECT_EQ(style, 0x77u);
  EXPECT_EQ(box->Style() & 0x77u, 0u) << "not the window's style";
}

TEST_F(CheckBoxTest, SetStateWithTheSameStateDoesNotRepaintAndClearStateSparesADisabledBox) {
  mwCheckBox* box = NewCheckBox(fwRect(10, 10, 40, 40));
  ICheckBox* itf = static_cast<ICheckBox*>(box);
  // Paints the box so that it is no longer invalid; otherwise the next check could not tell an old
  // repaint request from a new one.
  Cycle();
  ASSERT_FALSE(box->IsInvalid());
  itf->SetState(MW_CHECK_OFF);
  EXPECT_FALSE(box->IsInvalid()) << "unchanged: no repaint asked";
  itf->SetState(MW_CHECK_ON);
  Cycle();
  box->Enable(0);
  // Reports success even though a disabled box is left as it is, so the state has to be read to
  // see the difference.
  EXPECT_EQ(itf->ClearState(), MW_OK);
  EXPECT_EQ(box->State(), MW_CHECK_ON) << "a disabled box keeps its state";
  box->Enable(1);
  itf->ClearState();
  EXPECT_EQ(box->State(), MW_CHECK_OFF);
  EXPECT_TRUE(notes.empty()) << "SetState and ClearState report nothing";
}

TEST_F(CheckBoxTest, APressAloneChangesNothingTheReleaseTogglesAndReports) {
  mwCheckBox* box = NewCheckBox(fwRect(10, 10, 40, 40));
  Press(20, 20);
  EXPECT_EQ(box->State(), MW_CHECK_OFF);
  EXPECT_TRUE(notes.empty());
  // The press must land on the box as well, but the change and its notification come with the
  // release.
  ReleaseAt(20, 20);
  EXPECT_EQ(box->State(), MW_CHECK_ON);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].code, MW_CBN_TOGGLED);
  // The OK key toggles too; every key is left unused.
  EXPECT_EQ(box->OnKeyDown({KC_OK, 0}), MW_KEY_NOT_USED);
  // The release had turned the box on, so the OK key turns it off. KC_UP then adds no notification
  // and the count stays at 2.
  EXPECT_EQ(box->State(), MW_CHECK_OFF);
  EXPECT_EQ(box->OnKeyDown({KC_UP, 0}), MW_KEY_NOT_USED);
  EXPECT_EQ(notes.size(), 2u);
}

struct SideCase {
  const char* name;
  uint32_t fontSize;
  int32_t height;
  int32_t side;
};

class SideTable : public ButtonsTest, public ::testing::WithParamInterface<SideCase> {};

TEST_P(SideTable, PreferredSide) {
  const SideCase& c = GetParam();
  // The width is 40 in all cases, so the differences come from the height and the font size.
  mwCheckBox* box = NewCheckBox(fwRect(0, 0, 40, c.height));
  box->SetFontAttribute(MW_FONT_ATTR_SIZE, c.fontSize);
  fwSize size;
  EXPECT_EQ(static_cast<ICheckBox*>(box)->GetPreferredSize(&size), MW_OK);
  EXPECT_EQ(size, fwSize(c.side, c.side));
  EXPECT_EQ(static_cast<ICheckBox*>(box)->GetPreferredSize(nullptr), MW_E_INVALID_PARAMETER);
}

// Two thirds of 30 is 20, and two thirds of 23 is 15 rounded down. For 12 that rule would give 8,
// but the 13 font raises the side to 11. With font and height both 0 the side is still 1, so the
// box does not vanish.
const SideCase kSides[] = {
    {"TwoThirdsOf30", 13, 30, 20},
    {"FontOf13In12", 13, 12, 11},
    {"TinyFontGivesOne", 0, 0, 1},
    {"FifteenIn23", 13, 23, 15},
};

INSTANTIATE_TEST_SUITE_P(CheckBox, SideTable, ::testing::ValuesIn(kSides),
                         [](const auto& info) { return std::string(info.param.name); });

// The geometry is plain arithmetic, so this test needs no engine and no fixture.
TEST(CheckMark, NumbersOfSide15AndTheAdjustment) {
  const mwCheckMark m = mw_CheckMarkGeometry(15, 15, 15);
  EXPECT_EQ(m.b, 1);
  EXPECT_EQ(m.t, 1);
  EXPECT_EQ(m.shortArm, 2);
  EXPECT_EQ(m.longArm, 6);
  EXPECT_EQ(m.e, 8) << "8 is not above 6 + 2: no adjustment";
  // With 15 / 7 = 2 this is (3, 9). The short arm then goes 2 right and down to (5, 11), and the
  // long arm 6 right and up to (11, 5).
  EXPECT_EQ(m.start, fwPoint(2 + 0 + 1, 0 - 3 - 2 - 1 + 15));
  EXPECT_EQ(m.vertex, fwPoint(m.start.x + 2, m.start.y + 2));
  EXPECT_EQ(m.end, fwPoint(m.vertex.x + 6, m.vertex.y - 6));
  // s = 40: b 2, short 5, long 16, e 31 > 21: long grows while 3 x short
  // is above it, then short and long take turns.
  const mwCheckMark big = mw_CheckMarkGeometry(40, 40, 40);
  EXPECT_EQ(big.e, 31);
  EXPECT_LE(big.e, big.longArm + big.shortArm);
  // The arms start at 5 + 16 = 21 and lack 10. Taking turns gives the short one 3 and the long one
  // 7, which makes 8 + 23 = 31.
  EXPECT_EQ(big.shortArm + big.longArm, 31);
  EXPECT_EQ(big.shortArm, 8);
  EXPECT_EQ(big.start.x, 40 / 7 + 2) << "the first s / 7, before the adjustment";
  // A small box: t is at least 1.
  EXPECT_EQ(mw_CheckMarkGeometry(11, 11, 11).t, 1);
}

// ------------------------------------------------------------ pixels

struct MarkCase {
  const char* name;
  int32_t height;
  uint32_t state;
  bool highlighted;
  bool disabled;
};

class MarkPixels : public ButtonsTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(MarkPixels, MatchTheReference) {
  const MarkCase& c = GetParam();
  // 36 wide and as high as the case asks, so box->Side() below depends on the height.
  const fwRect rect(40, 30, 76, 30 + c.height);
  mwCheckBox* box = NewCheckBox(rect);
  ICheckBox* itf = static_cast<ICheckBox*>(box);
  box->SetFontAttribute(MW_FONT_ATTR_SIZE, 13);
  const mwCheckBoxColors own = OwnCheckBoxColours(c.height + (c.highlighted ? 7 : 0));
  itf->SetColors(&own);
  itf->SetState(c.state);
  itf->SetHighlight(c.highlighted ? 1 : 0);
  if (c.disabled) box->Enable(0);
  Repaint(box);
  // For example "check 36 23 15 1 0 0" and then the colour words: width, height, side, state,
  // highlighted, disabled. The side comes from the box itself; the test of the preferred side
  // checks that number separately.
  std::string job = "check " + std::to_string(rect.Width()) + " " + std::to_string(rect.Height()) + " " +
                    std::to_string(box->Side()) + " " + std::to_string(c.state) + " " +
                    (c.highlighted ? "1" : "0") + " " + (c.disabled ? "1" : "0");
  for (int i = 0; i < MW_CHECK_BOX_COLOR_WORDS; ++i) job += " " + Hex(own.colors[i]);
  std::string first;
  std::vector<uint32_t> all;
  EXPECT_EQ(CompareWithReference(job, rect, &first, nullptr, &all), 0) << first << " (side " << box->Side() << ")";
  // The loops below index the reference by y * width + x, so its size has to be right first.
  ASSERT_EQ(all.size(), size_t(rect.Width() * rect.Height()));
  // The slanted strokes are left out above; each pass's colour still covers
  // as many pixels as the reference's strokes, give or take a step.
  for (int word : {1, 2, 6, 7}) {
    const uint32_t colour = wintest::ScreenPixel(own.colors[word]);
    int expected = 0, got = 0;
    for (int y = 0; y < rect.Height(); ++y) {
      for (int x = 0; x < rect.Width(); ++x) {
        // The comparison is true or false and counts as 1 or 0; expected counts the reference's
        // pixels and got those on the screen.
        expected += all[size_t(y * rect.Width() + x)] == colour;
        got += (E().host().Pixel(rect.left + x, rect.top + y) & 0xffffffu) == colour;
      }
    }
    // For 40 expected pixels the count may be off by 12, and where none are expected by 2.
    EXPECT_NEAR(got, expected, expected / 4 + 2) << "mark colour word " << word;
    // With very few expected pixels the tolerance would let 0 pass, so a box that is on and not
    // highlighted must show at least one pixel of both mark colours.
    if (c.state == 1 && !c.highlighted && (word == 1 || word == 2)) {
      EXPECT_GT(got, 0) << word;
    }
  }
}

// State 5 is drawn here as well, since the box accepts states other than on (1) and off (2).
const MarkCase kMarks[] = {
    {"Side15On", 23, 1, false, false},       {"Side15Off", 23, 2, false, false},
    {"Window30On", 30, 1, false, false},     {"Window12On", 12, 1, false, false},
    {"Window30Highlighted", 30, 1, true, false}, {"Window30Disabled", 30, 1, false, true},
    {"Side15State5", 23, 5, false, false},
};

INSTANTIATE_TEST_SUITE_P(CheckBox, MarkPixels, ::testing::ValuesIn(kMarks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace buttontest
