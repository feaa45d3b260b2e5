// The push button on a started engine with fonts: its interfaces, the
// 100 ms press timer, the OK key's notification, the label layout with the
// ellipsis and the offset, the size and draw hooks, the colours, and the
// faces of each state against Pillow references.
#include <gtest/gtest.h>

#include "framework/ids/fwEventIds.h"
#include "graphics/images/gxImage.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwTheme.h"
#include "tests/middleware/controls/button_fixture.h"

namespace buttontest {
namespace {

using ButtonTest = ButtonsTest;

// The braces set everything to zero first, so the image pointers stay null and a test sets just
// the image it wants.
mwButtonColors OwnColours(uint32_t seed) {
  mwButtonColors colours = {};
  for (int i = 0; i < MW_BUTTON_COLOR_WORDS; ++i) colours.colors[i] = Shade(seed, i);
  return colours;
}

TEST_F(ButtonTest, TheFactoryMakesAButtonThatAnswersItsThreeTables) {
  mwButton* button = NewButton(fwRect(10, 10, 90, 40), u"OK");
  ASSERT_NE(button, nullptr);
  IButton* itf = static_cast<IButton*>(button);
  // The button has several base classes, and each base can lie at its own address inside the
  // object. The expected pointers are therefore cast to the right base before they become void*;
  // comparing with the plain button pointer could fail for a correct answer.
  void* out = nullptr;
  EXPECT_EQ(itf->QueryInterface(CLSID_BUTTON, &out), MW_OK);
  EXPECT_EQ(out, static_cast<void*>(itf));
  EXPECT_EQ(itf->QueryInterface(IID_CONTROL, &out), MW_OK);
  EXPECT_EQ(out, static_cast<void*>(static_cast<IControl*>(button)));
  EXPECT_EQ(itf->QueryInterface(IID_BASE_OBJECT, &out), MW_OK);
  EXPECT_EQ(out, static_cast<void*>(static_cast<mwWindow*>(button)));
  EXPECT_EQ(button->Kind(), 1);
  // The style slot is the button's, not the window's.
  EXPECT_EQ(itf->SetStyle(MW_BS_ELLIPSIS), MW_OK);
  uint32_t style = 0;
  EXPECT_EQ(itf->GetStyle(&style), MW_OK);
  // The value comes back whole from the button's own style word, which must not leak into the
  // window style of the same object.
  EXPECT_EQ(style, MW_BS_ELLIPSIS);
  EXPECT_EQ(button->Style() & MW_BS_ELLIPSIS, 0u) << "the window style is left alone";
}

TEST_F(ButtonTest, WithoutARectangleTheButtonFillsItsParentsClientArea) {
  wintest::ProbeWindow* parent = Win("P", fwRect(20, 30, 220, 130));
  auto* itf = New<IButton>(CLSID_BUTTON);
  // A null rectangle asks for the parent's client area. The 7 is the caller's value, read back
  // below through UserData.
  ASSERT_EQ(itf->CreateUtf8(nullptr, parent, 7, "Fill"), MW_OK);
  mwButton* button = mw_ButtonOf(itf);
  fwRect client;
  parent->GetRect(0, &client);
  EXPECT_EQ(button->Rect(), client);
  EXPECT_EQ(button->UserData(), 7u);
  EXPECT_EQ(button->Parent(), parent);
}

TEST_F(ButtonTest, AnEmptyLabelDeletesTheLabelAndReadsBackEmpty) {
  mwButton* button = NewButton(fwRect(10, 10, 90, 40), u"Send");
  IButton* itf = static_cast<IButton*>(button);
  fwWString label;
  EXPECT_EQ(itf->GetLabel(&label), MW_OK);
  EXPECT_TRUE(label == u"Send");
  // The two bytes c3 a9 are one letter in UTF-8, so four characters must come back and not five.
  EXPECT_EQ(itf->SetLabelUtf8("Caf\xc3\xa9"), MW_OK);
  EXPECT_EQ(itf->GetLabel(&label), MW_OK);
  EXPECT_TRUE(label == u"Caf\u00e9") << "UTF-8 labels are decoded";
  EXPECT_EQ(itf->SetLabel(u""), MW_OK);
  // An empty text removes the label altogether, yet GetLabel still succeeds and overwrites the
  // earlier "Café" with an empty string.
  EXPECT_FALSE(button->HasLabel());
  EXPECT_EQ(itf->GetLabel(&label), MW_OK);
  EXPECT_EQ(label.GetLength(), 0);
  EXPECT_EQ(itf->GetLabel(nullptr), MW_E_INVALID_PARAMETER);
  // Starts at 1 so that the 0 below proves that GetPressed wrote its answer.
  uint8_t pressed = 1;
  EXPECT_EQ(itf->GetPressed(&pressed), MW_OK);
  EXPECT_EQ(pressed, 0);
  EXPECT_EQ(itf->GetPressed(nullptr), MW_E_INVALID_PARAMETER);
}

// Counted from the first pointer press: release at 0 ms, second press at 50 ms, timer call at 100
// ms. The second press is then just 50 ms old, but its face ends as well because it did not start
// the timer again.
TEST_F(ButtonTest, TwoPressesWithin100MsKeepOneTimerAndTheFaceReturnsAfterTheFirst) {
  mwButton* button = NewButton(fwRect(10, 10, 90, 40), u"Go");
  button->SetFocus();  // the focus gain is a press of its own
  ITimer* first = button->PressTimer();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(button->Pressed());
  // Lets the press that came with the focus run out; otherwise the pointer press below would find
  // a timer already running.
  Tick(100);
  EXPECT_FALSE(button->Pressed());
  EXPECT_EQ(button->PressTimer(), nullptr) << "the timer stops and goes after one call";
  Press(20, 20);
  ITimer* timer = button->PressTimer();
  ASSERT_NE(timer, nullptr);
  ReleaseAt(20, 20);
  // The release clears the face but leaves the timer running, which is why the second press finds
  // the same timer.
  EXPECT_FALSE(button->Pressed()) << "the release ends the pressed face at once";
  Tick(50);
  Press(20, 20);
  EXPECT_TRUE(button->Pressed());
  EXPECT_EQ(button->PressTimer(), timer) << "a press while the timer runs keeps the running one";
  Tick(50);
  EXPECT_FALSE(button->Pressed()) << "100 ms after the first press";
  EXPECT_EQ(button->PressTimer(), nullptr);
  EXPECT_TRUE(notes.empty()) << "a pointer click reports nothing";
}

TEST_F(ButtonTest, TheOkKeyReports0x4500OncePerKeyAndLeavesTheKeyUnused) {
  mwButton* button = NewButton(fwRect(10, 10, 90, 40), u"Go");
  button->SetFocus();
  // Ends the press made by the focus gain, so that the pressed face checked below can only come
  // from the key.
  Tick(100);
  KeyDown(VK_RETURN);
  KeyUp(VK_RETURN);
  ASSERT_EQ(notes.size(), 1u);
  // The note carries the address of the IButton base, not of the whole button, so the cast matters
  // when the two addresses differ.
  EXPECT_EQ(notes[0], (Note{MW_BN_PRESSED, reinterpret_cast<uintptr_t>(static_cast<IButton*>(button)), 0}));
  EXPECT_TRUE(button->Pressed());
  KeyDown(VK_RETURN);
  KeyUp(VK_RETURN);
  EXPECT_EQ(notes.size(), 2u);
  // The direct call reports as well and brings the count to 3; KC_DOWN then adds nothing. Both
  // answer that the key is unused, so a parent can still act on it.
  EXPECT_EQ(button->OnKeyDown({KC_OK, 0}), MW_KEY_NOT_USED);
  EXPECT_EQ(button->OnKeyDown({KC_DOWN, 0}), MW_KEY_NOT_USED);
  EXPECT_EQ(notes.size(), 3u) << "only KC_OK reports";
}

TEST_F(ButtonTest, TheWheelGoesToTheParentAndAButtonWithoutParentRefusesIt) {
  wintest::ProbeWindow* parent = Win("P", fwRect(0, 0, 200, 200));
  auto* itf = New<IButton>(CLSID_BUTTON);
  const fwRect rect(10, 10, 60, 40);
  ASSERT_EQ(itf->Create(&rect, parent, 0, u"W"), MW_OK);
  mwButton* button = mw_ButtonOf(itf);
  wintest::Trace().clear();
  // The parent's answer comes back (a plain window does not use the wheel).
  const mwWheelInput turn = mwWheelInput::Of({EV_MOUSE_WHEEL, 0, 0x00780000u, 0x00140014u});
  // The same code comes back from a parent that ignores the wheel and from a button without a
  // parent. What proves the forwarding is the event recorded in the parent, with param1 unchanged.
  EXPECT_EQ(button->OnMouseWheel(turn), MW_E_NOT_IMPLEMENTED);
  EXPECT_EQ(parent->last.id, EV_MOUSE_WHEEL);
  EXPECT_EQ(parent->last.param1, 0x00780000u);
  // Built on the stack and not created as a window, so it has no parent; the wheel call must cope
  // with that.
  mwButton alone;
  EXPECT_EQ(alone.OnMouseWheel(mwWheelInput::Of({EV_MOUSE_WHEEL, 0, 0, 0})), MW_E_NOT_IMPLEMENTED);
}

// ------------------------------------------------------------ sizes

fwResult DecidingHook(const mwButtonSizeQuery* query, fwRect* out, uintptr_t userValue) {
  *reinterpret_cast<int32_t*>(userValue) = query->count;
  *out = fwRect(0, 0, 70, 33);
  // This answer makes the button take the rectangle in out as its size. The count it was asked
  // about goes to the test through userValue.
  return 0x40360101u;
}

// Fills in a rectangle although it declines. A button that ignored the answer would show up with
// the size 70 by 33.
fwResult DecliningHook(const mwButtonSizeQuery*, fwRect* out, uintptr_t) {
  *out = fwRect(0, 0, 70, 33);
  return MW_OK;  // not 0x60101: the button measures itself
}

TEST_F(ButtonTest, PreferredSizesFromTheFontOrFromTheSizeHook) {
  mwButton* button = NewButton(fwRect(10, 10, 90, 40), u"Go");
  IButton* itf = static_cast<IButton*>(button);
  fwSize size;
  const fwSize four = button->MeasureCharsWidth(4);
  ASSERT_GT(four.width, 0) << "the device's fonts measure";
  EXPECT_EQ(itf->GetPreferredSize(4, &size), MW_OK);
  // The margins are 5 across and 4 down, added once to the measured text: letters 30 by 12 would
  // give 35 by 16.
  EXPECT_EQ(size, fwSize(four.width + 5, four.height + 4));
  EXPECT_EQ(itf->GetPreferredSize(0, &size), MW_OK);
  EXPECT_EQ(size, fwSize(5, 4)) << "no letters: only the margins";
  EXPECT_EQ(itf->GetPreferredSize(4, nullptr), MW_E_INVALID_PARAMETER);
  const fwSize text = button->MeasureWideText(fwWString(u"Hello"));
  EXPECT_EQ(itf->GetTextSizeUtf8("Hello", &size), MW_OK);
  EXPECT_EQ(size, fwSize(text.width + 5, text.height + 4));

  int32_t asked = -1;
  itf->SetSizeHook(&DecidingHook, reinterpret_cast<uintptr_t>(&asked));
  EXPECT_EQ(itf->GetPreferredSize(7, &size), MW_OK);
  // The hook's size is taken as it is, with no margins added.
  EXPECT_EQ(size, fwSize(70, 33));
  EXPECT_EQ(asked, 7);
  EXPECT_EQ(itf->GetTextSize(u"Hello", &size), MW_OK);
  // Both size calls share the one hook: GetPreferredSize hands on its count, GetTextSize the
  // number of characters, 5 for "Hello".
  EXPECT_EQ(asked, 5) << "the hook is given the text's length";
  // Setting a hook replaces the one before it, and after a refusal the measured size with its
  // margins is back.
  itf->SetSizeHook(&DecliningHook, 0);
  EXPECT_EQ(itf->GetPreferredSize(4, &size), MW_OK);
  EXPECT_EQ(size, fwSize(four.width + 5, four.height + 4));
}

TEST_F(ButtonTest, TheSizeAndDrawHooksComeFromPositionZeroOfTheThemesPairTables) {
  mwTheme* theme = mwTheme::GetInstance();
  int32_t asked = -1;
  // Set before the button is made, and no SetSizeHook call follows, so the hook that answers below
  // can only have come from the theme.
  theme->SetPairByIndex(0, reinterpret_cast<uintptr_t>(&DecidingHook), reinterpret_cast<uintptr_t>(&asked));
  mwButton* button = NewButton(fwRect(10, 10, 90, 40), u"Go");
  fwSize size;
  static_cast<IButton*>(button)->GetPreferredSize(3, &size);
  EXPECT_EQ(size, fwSize(70, 33));
  EXPECT_EQ(asked, 3);
  // The theme is one shared object. Left in place, the pair would hand later buttons a pointer to
  // the local variable asked after this test has returned.
  theme->SetPairByIndex(0, 0, 0);
}

// ------------------------------------------------------------ colours

TEST_F(ButtonTest, GetColorsGivesThemeGroupZeroWithoutMakingAnOwnRecord) {
  mwButton* button = NewButton(fwRect(10, 10, 90, 40));
  IButton* itf = static_cast<IButton*>(button);
  mwButtonColors colours = {};
  EXPECT_EQ(itf->GetColors(&colours), MW_OK);
  const uint32_t* group = mwTheme::GetInstance()->Group(MW_THEME_BUTTON);
  for (int i = 0; i < MW_BUTTON_COLOR_WORDS; ++i) EXPECT_EQ(colours.colors[i], group[i]) << i;
  EXPECT_EQ(colours.stretchedImage, nullptr);
  // Reading the colours must not give the button a record of its own, or it would stop following
  // the theme. SetColors is what makes one.
  EXPECT_FALSE(button->HasOwnColors());
  const mwButtonColors own = OwnColours(3);
  EXPECT_EQ(itf->SetColors(&own), MW_OK);
  EXPECT_EQ(itf->GetColors(&colours), MW_OK);
  EXPECT_EQ(colours.colors[26], own.colors[26]);
  EXPECT_EQ(itf->SetColors(nullptr), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(itf->GetColors(nullptr), MW_E_INVALID_PARAMETER);
}

// ------------------------------------------------------------ label layout

TEST_F(ButtonTest, ANarrowLabelIsCentredAndMovedByTheOffset) {
  mwButton* button = NewButton(fwRect(10, 10, 130, 50), u"Go");
  // The label is laid out during painting, so LabelRect is read after a repaint.
  Repaint(button);
  const fwSize text = button->MeasureWideText(fwWString(u"Go"));
  ASSERT_GT(text.width, 0);
  // The button is 120 by 40. A text 20 wide would start at (120 - 20) / 2 = 50, and at 57 once the
  // offset of 7 is added below.
  EXPECT_EQ(button->LabelRect(), fwRect((120 - text.width) / 2, (40 - text.height) / 2,
                                        (120 - text.width) / 2 + text.width, (40 - text.height) / 2 + text.height));
  // The offset alone is not enough to count on: the layout already worked out still stands, so the
  // move to the same place forces a new one.
  static_cast<IButton*>(button)->SetLabelOffset(7);
  button->MoveWindow(10, 10, 120, 40, 1);  // a move lays the label out again
  Repaint(button);
  EXPECT_EQ(button->LabelRect().left, (120 - text.width) / 2 + 7);
}

struct EllipsisCase {
  const char* name;
  uint32_t style;
  // Also the text whose width is measured to work out how much room the cut label may take.
  const char* dots;  // null: no ellipsis
};

class EllipsisTable : public ButtonsTest, public ::testing::WithParamInterface<EllipsisCase> {};

TEST_P(EllipsisTable, AWideLabel) {
  const EllipsisCase& c = GetParam();
  const char16_t* text = u"A label much wider than its button";
  mwButton* button = NewButton(fwRect(10, 10, 90, 40), text);
  static_cast<IButton*>(button)->SetStyle(c.style);
  Repaint(button);
  const fwRect place = button->LabelRect();
  const int32_t whole = button->MeasureWideText(fwWString(text)).width;
  // Makes sure the label really is wider than the button, which is 80 wide (10 to 90); otherwise
  // no case would test a cut.
  ASSERT_GT(whole, 80);
  // A label that is too wide starts at the left edge. Centring it as a narrow one would put its
  // start at a negative position and hide the first letters.
  EXPECT_EQ(place.left, 0);
  if (!c.dots) {
    EXPECT_EQ(place.Width(), whole) << "the whole text, cut by the button's edges";
    return;
  }
  const int32_t dots = button->MeasureText(c.dots).width;
  ASSERT_GT(dots, 0);
  EXPECT_LE(place.Width(), 80 - dots) << "the cut text leaves room for the ellipsis";
  // Upper and lower bound together: with dots 9 wide and a "W" 10 wide, the cut text must be at
  // most 71 and more than 41. The slack of three wide letters allows for the letter that no longer
  // fits.
  EXPECT_GT(place.Width(), 80 - dots - 3 * button->MeasureText("W").width) << "and not much more";
  EXPECT_EQ(button->LayoutValid(), true);
}

// The short form is a second bit beside MW_BS_ELLIPSIS; both are set to get two dots.
const EllipsisCase kEllipsisCases[] = {
    {"WithoutTheStyleBit", 0, nullptr},
    {"ThreeDots", MW_BS_ELLIPSIS, "..."},
    {"TwoDots", MW_BS_ELLIPSIS | MW_BS_SHORT_ELLIPSIS, ".."},
};

INSTANTIATE_TEST_SUITE_P(Button, EllipsisTable, ::testing::ValuesIn(kEllipsisCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ draw hook

struct HookSeen {
  int calls = 0;
  IButton* button = nullptr;
  mwCanvas* canvas = nullptr;
  // The test changes this between two paints. The hook reads it through the pointer it was given,
  // so it need not be set again.
  fwResult answer = 0x40360101u;
};

fwResult DrawHook(const mwButtonDrawRecord* record, uintptr_t userValue) {
  auto* seen = reinterpret_cast<HookSeen*>(userValue);
  ++seen->calls;
  seen->button = record->button;
  seen->canvas = record->canvas;
  return seen->answer;
}

TEST_F(ButtonTest, TheDrawHookTakesThePaintOverUnlessItAsksForTheDefault) {
  // Made without a label, so the pixel in the middle shows the face and no letter.
  mwButton* button = NewButton(fwRect(20, 20, 60, 50));
  const mwButtonColors own = OwnColours(9);
  IButton* itf = static_cast<IButton*>(button);
  itf->SetColors(&own);
  HookSeen seen;
  itf->SetDrawHook(&DrawHook, reinterpret_cast<uintptr_t>(&seen));
  Repaint(button);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.button, itf);
  EXPECT_NE(seen.canvas, nullptr);
  // Word 1 is the face colour at that point. ScreenPixel turns it into the form the host's pixels
  // have, and the mask drops the top byte, which carries no colour.
  const uint32_t face = wintest::ScreenPixel(own.colors[1]);
  EXPECT_NE(E().host().Pixel(40, 35) & 0xffffffu, face) << "the hook answered 0x40360101: no face";
  seen.answer = MW_OK;
  // With MW_OK the hook is still called first and the button then paints its own face as well.
  Repaint(button);
  EXPECT_EQ(seen.calls, 2);
  EXPECT_EQ(E().host().Pixel(40, 35) & 0xffffffu, face) << "0x40360100 lets the button paint as well";
}

// ------------------------------------------------------------ images

// A grey image of a size (one reference).
gxImage* GreyImage(int32_t width, int32_t height) {
  gxImage* image = gxImage::New();
  if (!image) return nullptr;
  // The reference taken here passes to the caller, who must release the image. When filling it
  // fails, it is released at once and null is returned.
  image->AddRef();
  gxPixelDescription pixels = {width, height, 32, nullptr, 0, 0, 0};
  // The pixel pointer is null because the fill flag makes the image from the one colour given
  // here.
  if (image->CreateFromPixels(&pixels, 0xff808080u, GX_PIXELS_FILL) != MW_OK) {
    image->Release();
    return nullptr;
  }
  return image;
}

TEST_F(ButtonTest, AStretchedImageCoversTheFaceAndACornerImageSitsOnIt) {
  const fwRect rect(30, 40, 94, 66);
  mwButton* button = NewButton(rect, u"Label");
  IButton* itf = static_cast<IButton*>(button);
  // 8 by 4 against a face of 64 by 26, so the image reaches the far pixels only when it is
  // stretched.
  gxImage* wide = GreyImage(8, 4);
  gxImage* corner = GreyImage(6, 6);
  ASSERT_NE(wide, nullptr);
  ASSERT_NE(corner, nullptr);
  mwButtonColors own = OwnColours(4);
  const uint32_t grey = wintest::ScreenPixel(0x808080);
  auto at = [&](int x, int y) { return E().host().Pixel(rect.left + x, rect.top + y) & 0xffffffu; };

  own.stretchedImage = static_cast<IBase*>(wide);
  itf->SetColors(&own);
  Repaint(button);
  // The first pixel, the middle and the last one, (63, 25). An image drawn in its own size would
  // miss the last two.
  for (const fwPoint& p : {fwPoint(0, 0), fwPoint(32, 13), fwPoint(63, 25)}) EXPECT_EQ(at(p.x, p.y), grey) << p.x;

  own.stretchedImage = nullptr;
  own.cornerImage = static_cast<IBase*>(corner);
  itf->SetColors(&own);
  Repaint(button);
  // (3, 3) lies inside the 6 by 6 image and (40, 20) well outside it, so the second check shows
  // that this image is not stretched.
  EXPECT_EQ(at(3, 3), grey) << "the corner image at (0, 0)";
  EXPECT_EQ(at(40, 20), wintest::ScreenPixel(own.colors[1])) << "the face beside it";
  // The button's colours lose the image before the test gives up its own references, so the record
  // is not left pointing at a released image.
  own.cornerImage = nullptr;
  itf->SetColors(&own);
  wide->Release();
  corner->Release();
}

// ------------------------------------------------------------ faces

struct FaceCase {
  const char* name;
  bool highlighted;
  bool pressed;
  // Chosen by highlight first: pressing changes the face from 1 to 2 on a highlighted button,
  // while one without the highlight keeps 0.
  int face;  // of the reference: 0 normal, 1 highlighted, 2 pressed
};

class FacePixels : public ButtonsTest, public ::testing::WithParamInterface<FaceCase> {};

TEST_P(FacePixels, MatchTheReference) {
  const FaceCase& c = GetParam();
  const fwRect rect(30, 40, 94, 66);
  mwButton* button = NewButton(rect);
  IButton* itf = static_cast<IButton*>(button);
  // The seed follows the expected face, so both normal cases use the same colours and must give
  // the same picture.
  const mwButtonColors own = OwnColours(uint32_t(c.face + 1));
  itf->SetColors(&own);
  itf->SetHighlight(c.highlighted ? 1 : 0);
  // No time passes before the repaint, so the 100 ms press is still on when the face is drawn.
  if (c.pressed) button->SetFocus();  // the focus gain presses it
  Repaint(button);
  EXPECT_EQ(button->Pressed(), c.pressed);
  // The request to the reference, for example "button 64 26 2" followed by the colour words in
  // hex. Their order must be that of the colours array.
  std::string job = "button " + std::to_string(rect.Width()) + " " + std::to_string(rect.Height()) + " " +
                    std::to_string(c.face);
  for (int i = 0; i < MW_BUTTON_COLOR_WORDS; ++i) job += " " + Hex(own.colors[i]);
  std::string first;
  int unsure = 0;
  EXPECT_EQ(CompareWithReference(job, rect, &first, &unsure), 0) << first;
  // The line lists leave the corners and the column and row just inside
  // the right and bottom edges to the parent.
  EXPECT_LT(unsure, rect.Width() + rect.Height()) << "only what no line reaches";
}

const FaceCase kFaces[] = {
    {"Normal", false, false, 0},
    {"NormalEvenWhilePressed", false, true, 0},
    {"Highlighted", true, false, 1},
    {"HighlightedAndPressed", true, true, 2},
};

INSTANTIATE_TEST_SUITE_P(Button, FacePixels, ::testing::ValuesIn(kFaces),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace buttontest
