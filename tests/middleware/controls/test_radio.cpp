// The radio button on a started engine: the grouping rule (partners under
// one parent, group 0 alone), selection by focus, OK key and a release on
// the pressed button, the handler-only notification, the preferred side,
// and its pixels against Pillow references drawn from its line lists.
#include <gtest/gtest.h>

#include "framework/ids/fwEventIds.h"
#include "middleware/controls/mwRadioButton.h"
#include "tests/middleware/controls/button_fixture.h"

namespace buttontest {
namespace {

// Fixture for the radio tests. Buttons are made with Notified as their callback, so a selection
// lands in the notes that the tests inspect. Results are read through the implementation pointer,
// while the operations under test are called on the IRadioButton side of the same object.
class RadioTest : public ButtonsTest {
 public:
  // Group partners are found by parent as well as group number, so tests choose both here. A null
  // parent is allowed and makes a button without a parent window. Null comes back when the object
  // cannot be made, whereas a failing Create is recorded as a test failure and the helper carries
  // on.
  mwRadioButton* NewRadio(uint32_t group, const fwRect& rect, IBase* parent = nullptr) {
    auto* r = New<IRadioButton>(CLSID_RADIO_BUTTON);
    if (!r) return nullptr;
    EXPECT_EQ(r->Create(group, &rect, parent, 0), MW_OK);
    r->SetNotifyCallback(&Notified);
    mwRadioButton* radio = mw_RadioButtonOf(r);
    radio->Show(1, 0);
    return radio;
  }

  mwWindow* NewParent(const fwRect& rect) {
    auto* w = New<mwWindow>(CLSID_WINDOW);
    if (!w) return nullptr;
    EXPECT_EQ(w->Create(0, &rect, nullptr, 0), MW_OK);
    w->Show(1, 0);
    return w;
  }

  // Keeps the order of the input vector, so one comparison with a row of expected states checks
  // the whole group and a mismatch shows which position differs.
  static std::vector<uint32_t> States(const std::vector<mwRadioButton*>& radios) {
    std::vector<uint32_t> states;
    for (mwRadioButton* r : radios) states.push_back(r->State());
    return states;
  }
};

constexpr uint32_t kOn = MW_RADIO_ON, kOff = MW_RADIO_OFF;

TEST_F(RadioTest, SelectTurnsOffTheGroupPartnersOnly) {
  mwWindow* parent = NewParent(fwRect(0, 0, 200, 200));
  // The fourth button has the same parent as the other three and differs only in its group, so
  // whatever keeps it apart must come from group 0.
  std::vector<mwRadioButton*> r = {NewRadio(5, fwRect(0, 0, 20, 20), parent),
                                   NewRadio(5, fwRect(0, 20, 20, 40), parent),
                                   NewRadio(5, fwRect(0, 40, 20, 60), parent),
                                   NewRadio(0, fwRect(0, 60, 20, 80), parent)};
  // Each row: which button is selected, then the states of all four.
  struct Step {
    int select;
    std::vector<uint32_t> states;
  };
  // The rows build on each other: each starts from the states the previous row left. Selecting
  // button 3 therefore keeps 0 on, and selecting 1 afterwards turns 0 off but leaves 3 on.
  const Step steps[] = {
      {0, {kOn, kOff, kOff, kOff}},
      {3, {kOn, kOff, kOff, kOn}},  // group 0 turns no other button off
      {1, {kOff, kOn, kOff, kOn}},  // and is left alone by group 5
      {2, {kOff, kOff, kOn, kOn}},
      {2, {kOff, kOff, kOn, kOn}},  // selecting the selected one again
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.select);
    EXPECT_EQ(static_cast<IRadioButton*>(r[size_t(s.select)])->Select(), MW_OK);
    EXPECT_EQ(States(r), s.states);
  }
  // Every Select reported 0x4400 with the button to the handler.
  ASSERT_EQ(notes.size(), 5u);
  // Index 1 belongs to the second step, the one selecting r[3]. The parameter is the interface
  // pointer, so the cast matters: with several base classes its address need not equal that of the
  // mwRadioButton.
  EXPECT_EQ(notes[1], (Note{MW_RBN_SELECTED, reinterpret_cast<uintptr_t>(static_cast<IRadioButton*>(r[3])), 0}));
}

TEST_F(RadioTest, TheSameGroupUnderDifferentParentsDoesNotInteract) {
  mwWindow* a = NewParent(fwRect(0, 0, 100, 100));
  mwWindow* b = NewParent(fwRect(100, 0, 200, 100));
  mwRadioButton* ra = NewRadio(7, fwRect(0, 0, 20, 20), a);
  mwRadioButton* rb = NewRadio(7, fwRect(0, 0, 20, 20), b);
  // Shares group and parent with ra, but only the group with rb. Selecting it must therefore turn
  // ra off and leave rb on, which shows that the earlier independence came from the parents.
  mwRadioButton* ra2 = NewRadio(7, fwRect(0, 30, 20, 50), a);
  static_cast<IRadioButton*>(ra)->Select();
  static_cast<IRadioButton*>(rb)->Select();
  EXPECT_EQ(ra->State(), kOn);
  EXPECT_EQ(rb->State(), kOn);
  static_cast<IRadioButton*>(ra2)->Select();
  EXPECT_EQ(ra->State(), kOff);
  EXPECT_EQ(rb->State(), kOn);
}

TEST_F(RadioTest, WithoutAHandlerNothingGoesToTheParent) {
  mwWindow* parent = NewParent(fwRect(0, 0, 100, 100));
  std::vector<uint32_t> seen;
  // The handler lambda captures nothing, so it cannot name the local vector. A static pointer may
  // be used without a capture, and it is aimed at this run's vector before the handler is
  // installed.
  static std::vector<uint32_t>* sink;
  sink = &seen;
  parent->SetEventHandler([](fwEvent* event, uintptr_t) -> fwResult {
    if (event->id == MW_RBN_SELECTED) sink->push_back(event->id);
    return MW_OK;
  });
  mwRadioButton* r = NewRadio(1, fwRect(0, 0, 20, 20), parent);
  // Removes the callback that NewRadio installed. The selection must still change the state, yet
  // neither the parent's handler nor the notes may hear of it.
  static_cast<IRadioButton*>(r)->SetNotifyCallback(nullptr);
  static_cast<IRadioButton*>(r)->Select();
  EXPECT_EQ(r->State(), kOn);
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(notes.empty());
}

TEST_F(RadioTest, FocusOkKeyAndAReleaseOnThePressedButtonSelect) {
  mwWindow* parent = NewParent(fwRect(0, 0, 200, 200));
  mwRadioButton* a = NewRadio(2, fwRect(10, 10, 40, 40), parent);
  mwRadioButton* b = NewRadio(2, fwRect(10, 50, 40, 80), parent);
  static_cast<IRadioButton*>(a)->Select();
  // Moving the focus onto b turns it on and a off.
  b->SetFocus();
  EXPECT_EQ(b->State(), kOn);
  EXPECT_EQ(a->State(), kOff);
  // A release without flag 8 does not select; with it, it does.
  EXPECT_EQ(a->OnMouseUp(mwPointerInput::At(5, 5, 0)), MW_FAIL);
  EXPECT_EQ(a->State(), kOff);
  // The returned code is not a sign of failure: this release answers MW_E_NOT_IMPLEMENTED and
  // still selects, as the two state checks below show. Callers must look at the state.
  EXPECT_EQ(a->OnMouseUp(mwPointerInput::At(5, 5, 8)), MW_E_NOT_IMPLEMENTED);
  EXPECT_EQ(a->State(), kOn);
  EXPECT_EQ(b->State(), kOff);
  // The OK key selects and leaves the key unused; other keys do nothing.
  EXPECT_EQ(b->OnKeyDown({KC_UP, 0}), MW_OK);
  EXPECT_EQ(b->State(), kOff);
  EXPECT_EQ(b->OnKeyDown({KC_OK, 0}), MW_KEY_NOT_USED);
  EXPECT_EQ(b->State(), kOn);
  EXPECT_EQ(a->State(), kOff);
}

TEST_F(RadioTest, APressAndReleaseThroughTheHostSelectsAReleaseElsewhereDoesNot) {
  mwRadioButton* a = NewRadio(3, fwRect(10, 10, 40, 40));
  mwRadioButton* b = NewRadio(3, fwRect(10, 60, 40, 90));
  // The point (20, 20) lies in a, and the release at (20, 70) lies in b, whose rectangle spans 60
  // to 90 vertically. Landing on a button is not enough when the press began on another one.
  Press(20, 20);
  ReleaseAt(20, 70);
  EXPECT_EQ(b->State(), kOff) << "the release did not land on the pressed button";
  Press(20, 70);
  ReleaseAt(20, 70);
  EXPECT_EQ(b->State(), kOn);
  EXPECT_EQ(a->State(), kOff);
}

TEST_F(RadioTest, ClearStateTurnsOffWithoutRepaint) {
  mwRadioButton* r = NewRadio(0, fwRect(10, 10, 40, 40));
  IRadioButton* itf = static_cast<IRadioButton*>(r);
  itf->SetState(kOn);
  // Lets the repaint caused by SetState finish. Without a valid window as the starting point, the
  // later IsInvalid checks could not tell an old request from a new one.
  Cycle();
  ASSERT_FALSE(r->IsInvalid());
  EXPECT_EQ(itf->ClearState(), MW_OK);
  EXPECT_EQ(r->State(), kOff);
  EXPECT_FALSE(r->IsInvalid());
  itf->SetState(kOn);
  EXPECT_TRUE(r->IsInvalid()) << "a changed state repaints";
  uint32_t value = 1;
  itf->SetValue(42);
  EXPECT_EQ(itf->GetValue(&value), MW_OK);
  EXPECT_EQ(value, 42u);
  // Starts from a non-null value so that a call which never writes its output is noticed. The
  // refused id further down must reset the pointer to null, not leave the earlier interface in it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(r->QueryInterface(4102, &out), MW_OK);
  EXPECT_EQ(out, static_cast<void*>(itf));
  EXPECT_EQ(r->QueryInterface(4126, &out), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(out, nullptr);
}

TEST_F(RadioTest, PreferredSide) {
  struct Case {
    uint32_t font;
    int32_t height, side;
  } cases[] = {{13, 20, 11}, {1, 20, 10}, {0, 0, 1}, {13, 40, 20}};
  // Half the height decides the side where it is the larger: 40 gives 20, and 20 gives 10 with
  // font 1. Font 13 lifts that 10 to 11, and a control of height 0 still reports 1.
  for (const Case& c : cases) {
    mwRadioButton* r = NewRadio(0, fwRect(0, 0, 30, c.height));
    r->SetFontAttribute(MW_FONT_ATTR_SIZE, c.font);
    fwSize size;
    EXPECT_EQ(static_cast<IRadioButton*>(r)->GetPreferredSize(&size), MW_OK);
    EXPECT_EQ(size, fwSize(c.side, c.side)) << c.font << " " << c.height;
  }
  EXPECT_EQ(static_cast<IRadioButton*>(NewRadio(0, fwRect(0, 0, 9, 9)))->GetPreferredSize(nullptr),
            MW_E_INVALID_PARAMETER);
}

// ------------------------------------------------------------ pixels

struct RadioCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits or underscores, as googletest requires.
  const char* name;
  int32_t width, height;
  uint32_t font, state;
  bool highlighted, disabled;
};

class RadioPixels : public RadioTest, public ::testing::WithParamInterface<RadioCase> {};

// Paints one button with its own colours, describes the same button in a job line and compares the
// screen with the picture drawn from that line. The dot is then counted separately, so a button in
// the wrong state fails even without the reference.
TEST_P(RadioPixels, MatchTheReference) {
  const RadioCase& c = GetParam();
  const fwRect rect(40, 30, 40 + c.width, 30 + c.height);
  mwRadioButton* r = NewRadio(0, rect);
  IRadioButton* itf = static_cast<IRadioButton*>(r);
  r->SetFontAttribute(MW_FONT_ATTR_SIZE, c.font);
  mwRadioButtonColors own = {};
  for (int i = 0; i < MW_RADIO_BUTTON_COLOR_WORDS; ++i) own.colors[i] = Shade(c.font + c.state, i);
  itf->SetColors(&own);
  itf->SetState(c.state);
  itf->SetHighlight(c.highlighted ? 1 : 0);
  if (c.disabled) r->Enable(0);
  Repaint(r);
  // The fields are positional: width, height, side, state, highlighted, disabled, then the colour
  // words. The side is taken from the control, so a wrong side is caught by PreferredSide and not
  // here.
  std::string job = "radio " + std::to_string(c.width) + " " + std::to_string(c.height) + " " +
                    std::to_string(r->Side()) + " " + std::to_string(c.state) + " " + (c.highlighted ? "1" : "0") +
                    " " + (c.disabled ? "1" : "0");
  for (int i = 0; i < MW_RADIO_BUTTON_COLOR_WORDS; ++i) job += " " + Hex(own.colors[i]);
  std::string first;
  int unsure = 0;
  EXPECT_EQ(CompareWithReference(job, rect, &first, &unsure), 0) << first << " (side " << r->Side() << ")";
  // Guards against a comparison that passes because too little was decided: for a 20 by 20 button
  // at most 199 of the 400 pixels may be unsure.
  EXPECT_LT(unsure, c.width * c.height / 2) << "most pixels are compared";
  // The dot shows exactly when the button is on.
  const uint32_t dot = wintest::ScreenPixel(own.colors[c.highlighted ? 7 : 1]);
  int dots = 0;
  // The mask drops the top byte, so only the three colour bytes are compared. A highlighted button
  // draws its dot with colour word 7, others with word 1.
  for (int y = rect.top; y < rect.bottom; ++y)
    for (int x = rect.left; x < rect.right; ++x) dots += (E().host().Pixel(x, y) & 0xffffffu) == dot;
  if (c.state == kOn) EXPECT_GT(dots, 0);
  else EXPECT_EQ(dots, 0);
}

// The highlighted and disabled cases are both on, so they also prove that the dot survives those
// looks. After the name, the columns are width, height, font, state, highlighted and disabled.
const RadioCase kRadios[] = {
    {"Side11On", 20, 20, 13, kOn, false, false},      {"Side11Off", 20, 20, 13, kOff, false, false},
    {"Font1On", 20, 20, 1, kOn, false, false},        {"Side11Highlighted", 20, 20, 13, kOn, true, false},
    {"Side11Disabled", 20, 20, 13, kOn, false, true}, {"LargeFontTwoPasses", 30, 20, 40, kOn, false, false},
    {"Tall40On", 40, 40, 13, kOn, false, false},
};

INSTANTIATE_TEST_SUITE_P(Radio, RadioPixels, ::testing::ValuesIn(kRadios),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace buttontest
