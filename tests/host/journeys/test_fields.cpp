// Page text fields as a user types into them: a tap gives the field the
// focus with its caret and brings up the keyboard panel; what is typed on the
// X keyboard or on the panel shows in the field and goes out with the form;
// the address bar opens at one tap afterwards.
#include <X11/keysym.h>

#include <algorithm>
#include <string>

#include "tests/host/journeys/journey.h"

namespace journey {
namespace {

constexpr QRgb kWhite = 0xFFFFFFFFu;

// Places on /fields (the page has no margins): the text field t, 600 by 40
// (46 rows with its frame) at the page's top left.
constexpr int kFieldLeft = 0, kFieldWidth = 600, kFieldHeight = 46;
// Keys of the keyboard panel (OnScreen positions): letters, Delete and
// Enter.
struct PanelKey {
  char key;
  int x, y;
};
constexpr PanelKey kPanelKeys[] = {{'q', 48, 283}, {'w', 148, 283}, {'e', 247, 283}, {'a', 97, 347},
                                   {'\b', 916, 410}, {'\r', 868, 474}};

class FieldsJourney : public JourneyTest {
 protected:
  void SetUp() override {
    JourneyTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(Open("/fields"));
    // The page's first white row below the title bar: the top of the page
    // area.
    const QImage s = screen_.Screen();
    for (int y = 100; y < kCommandBarTop && top_ < 0; ++y)
      if (Near(s.pixel(800, y), kWhite) && Near(s.pixel(990, y), kWhite)) top_ = y;
    ASSERT_GT(top_, 0) << "the page area";
  }
  // The field's box on the screen, inside its frame.
  QImage Field(const QImage& s) const { return s.copy(kFieldLeft + 3, top_ + 3, kFieldWidth - 6, kFieldHeight - 6); }
  // Dark pixels (text, the caret) in an image.
  static int Ink(const QImage& part) {
    return CountPixels(part, 0, 0, part.width(), part.height(), [](QRgb p) { return qGray(p) < 96; });
  }
  // The keyboard panel: the lower part of the page area is no longer the
  // page's white.
  bool PanelShown(const QImage& s) const {
    return CountPixels(s, 0, 330, OnScreen::kWidth, 100, [](QRgb p) { return Near(p, kWhite); }) < 5000;
  }
  // Taps the text field and waits for its caret and the panel.
  void FocusField() {
    const QImage before = screen_.Screen();
    screen_.Tap(300, top_ + 20);
    ASSERT_TRUE(screen_.WaitFor([&](const QImage& s) { return PanelShown(s) && Ink(Field(s)) > Ink(Field(before)); }))
        << "the caret and the keyboard panel";
    screen_.Settle();
  }
  // Taps a key of the panel and waits until the field changed.
  void TapKey(char key) {
    for (const PanelKey& k : kPanelKeys) {
      if (k.key != key) continue;
      const QImage before = Field(screen_.Screen());
      screen_.Tap(k.x, k.y);
      if (key == '\r') return;
      ASSERT_TRUE(screen_.WaitFor([&](const QImage& s) { return Field(s) != before; }, 15000)) << "the key " << key;
      screen_.Settle(300);
      return;
    }
    FAIL() << "no key " << key;
  }
  // Types `text` and waits until `part` of the screen changed.
  void TypeAndSee(const std::string& text, const std::function<QImage(const QImage&)>& part, const char* what) {
    const QImage before = part(screen_.Screen());
    screen_.Type(text);
    ASSERT_TRUE(screen_.WaitFor([&](const QImage& s) { return part(s) != before; }, 15000)) << what << ": " << text;
    screen_.Settle(300);
  }

  int top_ = -1;
};

// Every character typed on the X keyboard shows in the field at once
// (ASCII, a Latin letter with a tilde, Hangul), Backspace takes the last one
// away, and Enter sends the form by GET with exactly what the field holds.
TEST_F(FieldsJourney, XKeysTypeIntoTheFieldAndEnterSendsThem) {
  ASSERT_NO_FATAL_FAILURE(FocusField());
  const auto field = [this](const QImage& s) { return Field(s); };
  for (const char* text : {"a", "b", "\xC3\xB1", "\xED\x95\x9C", "\xEA\xB5\xAD", "z"})
    ASSERT_NO_FATAL_FAILURE(TypeAndSee(text, field, "the field"));
  const QImage withZ = Field(screen_.Screen());
  screen_.Key(XK_BackSpace);
  ASSERT_TRUE(screen_.WaitFor([&](const QImage& s) { return Ink(Field(s)) < Ink(withZ); }, 15000)) << "Backspace";
  const QImage tab = screen_.Screen().copy(0, 0, 900, 40);
  screen_.Key(XK_Return);
  EXPECT_EQ(WaitForRequest("GET", "/echo"), "/echo?t=ab%C3%B1%ED%95%9C%EA%B5%AD");
  // Once: by the time the answer's title is in the tab, a second request of
  // the same Enter would have come too.
  ASSERT_TRUE(screen_.WaitFor([&](const QImage& s) { return s.copy(0, 0, 900, 40) != tab; })) << "the answer";
  EXPECT_EQ(1, std::count_if(Log().begin(), Log().end(),
                             [](const std::string& line) { return line.rfind("req GET /echo", 0) == 0; }));
}

// The panel's keys type into the field, its Delete takes the last letter
// away and its Enter sends the form.
TEST_F(FieldsJourney, PanelKeysTypeIntoTheFieldAndEnterSendsThem) {
  ASSERT_NO_FATAL_FAILURE(FocusField());
  for (char key : std::string("qwa\be")) ASSERT_NO_FATAL_FAILURE(TapKey(key));
  ASSERT_NO_FATAL_FAILURE(TapKey('\r'));
  EXPECT_EQ(WaitForRequest("GET", "/echo"), "/echo?t=qwe");
}

// After a field was typed into, one tap on the address bar opens the
// address: what is typed then goes there, and Enter loads it.
TEST_F(FieldsJourney, OneTapOpensTheAddressAfterAFieldWasEdited) {
  ASSERT_NO_FATAL_FAILURE(FocusField());
  const auto field = [this](const QImage& s) { return Field(s); };
  ASSERT_NO_FATAL_FAILURE(TypeAndSee("x", field, "the field"));
  const QImage typed = Field(screen_.Screen());
  screen_.Tap(400, 72);
  screen_.Settle();
  screen_.Type(Url("/echo?address"));
  screen_.Key(XK_Return);
  EXPECT_EQ(WaitForRequest("GET", "/echo"), "/echo?address");
  EXPECT_EQ(Log().end(), std::find_if(Log().begin(), Log().end(), [](const std::string& line) {
              return line.rfind("req GET /echo?t=", 0) == 0;
            })) << "the page's form was not sent: " << ::testing::PrintToString(Log());
}

// In a text area Enter begins a new line: the second line shows under the
// first, and the form posts both with the line end between them.
TEST_F(FieldsJourney, EnterInATextAreaBeginsANewLineAndBothArePosted) {
  // The text area, 300 by 80 (86 with its frame), 650 pixels from the left;
  // its lines of 16 rows begin 6 rows below its top (the caret reaches a
  // row into the line above: the last two rows are left out).
  const auto line = [this](int row) {
    return [this, row](const QImage& s) { return s.copy(653, top_ + 6 + row * 16, 294, 14); };
  };
  const QImage before = screen_.Screen();
  screen_.Tap(800, top_ + 40);
  ASSERT_TRUE(screen_.WaitFor([&](const QImage& s) { return PanelShown(s) && Ink(line(0)(s)) > Ink(line(0)(before)); }))
      << "the caret and the keyboard panel";
  screen_.Settle();
  ASSERT_NO_FATAL_FAILURE(TypeAndSee("one", line(0), "the first line"));
  const QImage empty = line(1)(screen_.Screen());
  screen_.Key(XK_Return);
  ASSERT_TRUE(screen_.WaitFor([&](const QImage& s) { return line(1)(s) != empty; }, 15000)) << "the caret below";
  screen_.Settle(300);
  const QImage first = line(0)(screen_.Screen());
  ASSERT_NO_FATAL_FAILURE(TypeAndSee("two", line(1), "the second line"));
  EXPECT_EQ(line(0)(screen_.Screen()), first) << "the first line stays as typed";
  screen_.Tap(700, top_ + 86 + 15);  // Send
  EXPECT_EQ(WaitForRequest("POST", "/echo"), "/echo");
  EXPECT_EQ(WaitForBody(), "a=one%0D%0Atwo&send=Send");
}

}  // namespace
}  // namespace journey
