// The toolkit button on the headless host in both orientations, with the
// real image pack: its looks in pixels against bar_oracle.py (stretched and
// three-part backgrounds with caps scaled when narrow, image and icon looks,
// badges, decoration), UIEV_CLICKED from taps and KC_OK (and none from taps
// with the focus look off), creation, captions; and the painter's resource
// images at opacity 0x80 against a Pillow blend.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/ui/toolkit/widgets/bar_fixture.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiPainter.h"

namespace tktest {
namespace {

class Button : public BarTest {
 protected:
  uiButton* Make(const fwRect& r, uint32_t focused, uint32_t normal) {
    auto* b = Own(new uiButton());
    EXPECT_EQ(b->Create(frame_, &r, 0x1234, focused, normal), 1);
    b->Show(1, 0, 0);
    return b;
  }
  std::string Scene(const fwRect& r, const std::string& fields) {
    return "{\"kind\":\"button\",\"screen\":[" + std::to_string(screen_.width) + "," +
           std::to_string(screen_.height) + "],\"rect\":[" + std::to_string(r.left) + "," + std::to_string(r.top) +
           "," + std::to_string(r.right) + "," + std::to_string(r.bottom) + "]" + (fields.empty() ? "" : ",") +
           fields + "}";
  }
  // The button's area and a margin around it (nothing spills out).
  static fwRect Around(const fwRect& r) { return fwRect(r.left - 4, r.top - 4, r.right + 4, r.bottom + 4); }
};

TEST_P(Button, CreateStoresWhatItIsGiven) {
  uiButton b;
  const fwRect r(10, 10, 100, 60);
  EXPECT_EQ(b.Create(nullptr, &r, 0, 195, 196), 0) << "no parent";
  EXPECT_EQ(b.Native(), nullptr);
  uiButton* made = Make(r, 195, 196);
  EXPECT_EQ(made->focusedImage, 195u);
  EXPECT_EQ(made->normalImage, 196u);
  EXPECT_EQ(made->rect, r);
  EXPECT_EQ(made->framed, 1);
  EXPECT_EQ(made->Parent(), frame_);
  EXPECT_EQ(made->TextHorizontalAlignment(), UIALIGN_CENTER);
  EXPECT_EQ(made->TextVerticalAlignment(), UIALIGN_MIDDLE);
  EXPECT_EQ(made->GetKind(), UIKIND_CONTROL);
  ASSERT_NE(made->Text(), nullptr);
  EXPECT_STREQ(made->Text(), "");
  // Colours and properties of a fresh button.
  uiButton fresh;
  EXPECT_EQ(fresh.normalTextColour, 0x080c08u);
  EXPECT_EQ(fresh.focusedTextColour, 0xffffffu);
  EXPECT_EQ(fresh.badgeIndex, -1);
  EXPECT_EQ(fresh.style, 1u);
  EXPECT_EQ(fresh.focusLook, 1);
  EXPECT_EQ(fresh.framed, 0);
}

TEST_P(Button, CaptionsAreCopiedAndCutAtWholeCharacters) {
  uiButton* b = Own(new uiButton());
  const fwRect r(0, 0, 50, 20);
  char buffer[uiButton::kTextBufferSize];
  std::memset(buffer, 'x', sizeof buffer);
  b->GetText(buffer);
  EXPECT_EQ(buffer[0], 'x') << "no caption: the buffer is left alone";
  ASSERT_EQ(b->CreateWithText(frame_, &r, "OK"), 1);
  b->GetText(buffer);
  EXPECT_STREQ(buffer, "OK");
  const std::string longText(300, 'a');
  b->SetText(longText.c_str());
  b->GetText(buffer);
  EXPECT_EQ(std::string(buffer), std::string(255, 'a'));
  // 254 ASCII bytes and a two-byte character: the character does not fit.
  const std::string mixed = std::string(254, 'b') + "\xc3\xa9" + "c";
  b->SetText(mixed.c_str());
  b->GetText(buffer);
  EXPECT_EQ(std::string(buffer), std::string(254, 'b'));
}

TEST_P(Button, TapsAndOkClickAndTheFocusLookOffIgnoresTaps) {
  const fwRect r(40, 100, 200, 160);
  uiButton* b = Make(r, 195, 196);
  const fwRect none(0, 0, 1, 1);
  PaintAll();
  // A listener sees the button's clicks first.
  struct Counter : public uiWindow {
    int clicked = 0;
    uintptr_t sender = 0;
    fwResult OnEvent(const uiEvent& event) override {
      if (event.Id() == UIEV_CLICKED) {
        ++clicked;
        sender = event.FirstWord();
        EXPECT_EQ(event.SecondWord(), 0u);
      }
      return UI_NOT_HANDLED;
    }
  };
  Counter* counter = Own(new Counter());
  ASSERT_EQ(counter->Create(frame_, &none, 0), 1);
  ASSERT_TRUE(b->AddListener(counter));
  E().host().Tap(100, 130);
  Pump();
  EXPECT_EQ(counter->clicked, 1);
  EXPECT_EQ(counter->sender, reinterpret_cast<uintptr_t>(b));
  fwEvent ok = {EV_KEY_DOWN, 0, KC_OK, 0};
  EXPECT_EQ(uiWindow::DispatchEvent(b, &ok), fwResult(0x80360101u));
  EXPECT_EQ(counter->clicked, 2) << "synchronously";
  fwEvent other = {UIEV_COMMAND_KEY, 0, KC_SOFT_LEFT, 0};
  EXPECT_EQ(uiWindow::DispatchEvent(b, &other), fwResult(0x80360101u));
  EXPECT_EQ(counter->clicked, 2);
  b->focusLook = 0;
  E().host().Tap(100, 130);
  Pump();
  fwEvent tap = {UIEV_TAP, 0, 0, ui_PackPoint(5, 5)};
  EXPECT_EQ(uiWindow::DispatchEvent(b, &tap), fwResult(0x80360101u));
  EXPECT_EQ(counter->clicked, 2) << "taps are ignored with the focus look off";
  uiWindow::DispatchEvent(b, &ok);
  EXPECT_EQ(counter->clicked, 3) << "KC_OK still clicks";
  // Gaining the focus tells the parent at once.
  frame_->seen.clear();
  b->SetFocus(0, 1);
  b->SetFocus(1, 1);
  ASSERT_EQ(frame_->Of(UIEV_FOCUSED).size(), 1u);
  EXPECT_EQ(frame_->Of(UIEV_FOCUSED)[0].param1, reinterpret_cast<uintptr_t>(b));
  b->SetFocus(1, 1);
  EXPECT_EQ(frame_->Of(UIEV_FOCUSED).size(), 1u) << "only when the focus changes";
  // A flick on a button whose content cannot scroll goes to the parent at
  // once.
  fwEvent flick = {UIEV_FLICK, 0, 7, uintptr_t(uint32_t(-9))};
  uiWindow::DispatchEvent(b, &flick);
  ASSERT_EQ(frame_->Of(UIEV_FLICK).size(), 1u);
  EXPECT_EQ(frame_->Of(UIEV_FLICK)[0].param1, 7u);
  // The velocity is the word's low 32 bits; a control hands it on widened
  // with its sign, as the gesture tracker sends it.
  EXPECT_EQ(ui_WordSigned(frame_->Of(UIEV_FLICK)[0].param2), -9);
  EXPECT_EQ(frame_->Of(UIEV_FLICK)[0].param2, ui_SignedWord(-9));
  // Destroying frees the caption and leaves the window destroyed.
  b->SetText("bye");
  b->Destroy();
  EXPECT_EQ(b->Text(), nullptr);
  EXPECT_EQ(b->State(), UISTATE_DESTROYED);
}

TEST_P(Button, StandardLookFollowsTheFocus) {
  const fwRect r(30, 50, 230, 130);
  uiButton* b = Make(r, 195, 196);
  PaintAll();
  ExpectPicture(Scene(r, "\"images\":[195,196]"), Around(r), Scene(r, "\"images\":[195,196],\"focused\":1"));
  b->SetFocus(1, 1);
  PaintAll();
  ExpectPicture(Scene(r, "\"images\":[195,196],\"focused\":1"), Around(r), Scene(r, "\"images\":[195,196]"));
  // With the focus look off the normal image stays.
  b->focusLook = 0;
  PaintAll();
  ExpectPicture(Scene(r, "\"images\":[195,196]"), Around(r), "");
}

TEST_P(Button, ThreePartCapsAreScaledWhenNarrow) {
  // Caps 402 (58 wide) and 191 (40 wide), middle 6.
  ASSERT_EQ(ImageSize(402).width, 58);
  ASSERT_EQ(ImageSize(191).width, 40);
  const std::string pieces = "\"style\":3,\"pieces\":{\"normal\":[402,6,191],\"focused\":[226,227,228]}";
  for (const fwRect& r : {fwRect(20, 40, 69, 100), fwRect(20, 40, 320, 100)}) {
    SCOPED_TRACE(r.Width());
    uiButton* b = Make(r, 0, 0);
    b->style = UIBS_THREE_PART | 1;
    const uint32_t normal[3] = {402, 6, 191}, focused[3] = {226, 227, 228};
    std::memcpy(b->normalPieces, normal, sizeof normal);
    std::memcpy(b->focusedPieces, focused, sizeof focused);
    PaintAll();
    // 49 wide: caps 29 and 20 (not 58 and 40).
    const std::string unscaled = "\"style\":3,\"pieces\":{\"normal\":[402,6,402],\"focused\":[226,227,228]}";
    ExpectPicture(Scene(r, pieces), Around(r), Scene(r, unscaled));
    b->SetFocus(1, 1);
    PaintAll();
    ExpectPicture(Scene(r, pieces + ",\"focused\":1"), Around(r), Scene(r, pieces));
    Drop(b);
    PaintAll();
  }
}

TEST_P(Button, ImageIconBadgeAndDecorationLooks) {
  // Image button: the state image stretched, then centred at its own size.
  const fwRect r(20, 20, 180, 100);
  uiButton* image = Make(r, 564, 110);
  image->style = UIBS_IMAGE | 1;
  PaintAll();
  ExpectPicture(Scene(r, "\"images\":[564,110],\"style\":5"), Around(r), Scene(r, "\"images\":[564,110],\"style\":1"));
  // Icon look with the overlay of the state.
  const fwRect r2(20, 140, 180, 220);
  uiButton* icon = Make(r2, 575, 565);
  icon->icon = 191;
  icon->overlayX = 6;
  icon->overlayY = 4;
  PaintAll();
  ExpectPicture(Scene(r2, "\"icon\":191,\"images\":[575,565],\"overlay\":[6,4]"), Around(r2),
                Scene(r2, "\"icon\":191,\"images\":[575,565],\"overlay\":[0,0]"));
  // Badge 2 while the input byte is set: 565, and 575 while focused; none in
  // view mode 2.
  const fwRect r3(20, 260, 180, 340);
  uiButton* badged = Make(r3, 195, 196);
  badged->badgeIndex = 2;
  PaintAll();
  ExpectPicture(Scene(r3, "\"images\":[195,196]"), Around(r3), "");
  State().input = 1;
  PaintAll();
  ExpectPicture(Scene(r3, "\"images\":[195,196],\"badge\":2,\"input\":1"), Around(r3),
                Scene(r3, "\"images\":[195,196]"));
  badged->SetFocus(1, 1);
  PaintAll();
  ExpectPicture(Scene(r3, "\"images\":[195,196],\"badge\":2,\"input\":1,\"focused\":1"), Around(r3),
                Scene(r3, "\"images\":[195,196],\"badge\":2,\"input\":1"));
  State().viewMode = 2;
  PaintAll();
  ExpectPicture(Scene(r3, "\"images\":[195,196],\"focused\":1"), Around(r3), "");
  State().viewMode = 0;
  // A decoration image stretched over its rectangle, drawn last.
  badged->decorationImage = 110;
  badged->decorationRect = fwRect(100, 10, 150, 70);
  PaintAll();
  ExpectPicture(Scene(r3, "\"images\":[195,196],\"badge\":2,\"input\":1,\"focused\":1,\"decoration\":[110,100,10,150,70]"),
                Around(r3), Scene(r3, "\"images\":[195,196],\"badge\":2,\"input\":1,\"focused\":1"));
}

TEST_P(Button, PlainLookFillsTheCaptionBox) {
  const fwRect r(20, 20, 220, 80);
  uiButton* b = Own(new uiButton());
  ASSERT_EQ(b->CreateWithText(frame_, &r, "Go"), 1);
  b->Show(1, 0, 0);
  b->framed = 0;
  b->insetLeft = 10;
  b->insetTop = 5;
  b->insetRight = 20;
  b->insetBottom = 15;
  PaintAll();
  const uint32_t fill = E().host().Pixel(r.left + 12, r.top + 7) & 0xffffff;
  const uint32_t outside = E().host().Pixel(r.left + 5, r.top + 2) & 0xffffff;
  EXPECT_NE(fill, outside);
  // The fill colour word 0x6a240a (red in its low byte) as the screen holds
  // it, 0xRRGGBB within 16-bit rounding.
  EXPECT_NEAR(int((fill >> 16) & 0xff), 0x0a, 8);
  EXPECT_NEAR(int((fill >> 8) & 0xff), 0x24, 8);
  EXPECT_NEAR(int(fill & 0xff), 0x6a, 8);
  EXPECT_EQ(E().host().Pixel(r.right - 19, r.top + 7) & 0xffffff, outside) << "right inset";
  EXPECT_EQ(E().host().Pixel(r.left + 12, r.bottom - 14) & 0xffffff, outside) << "bottom inset";
  // Without a caption nothing is filled.
  b->SetText("");
  PaintAll();
  EXPECT_EQ(E().host().Pixel(r.left + 12, r.top + 7) & 0xffffff, outside);
}

// The painter's resource images with opacity 0x80 over white, against
// Pillow's blend of the same pack images (a JPEG, a PNG with alpha, a GIF).
TEST_P(Button, PainterOpacityBlendsPackImages) {
  struct Painted : public uiWindow {
    fwResult OnPaint(const fwRect* p) override {
      uiWindow::OnPaint(p);
      uiPainter painter(this);
      painter.DrawImage(191, 10, 10, 0, 0, 0x80);
      painter.DrawImage(110, 70, 10, 0, 0, 0x180);  // low 8 bits
      painter.DrawImage(565, 110, 10, 0, 0, 0x80);
      painter.DrawImage(402, 150, 10, 0, 0, 0xff);
      return UI_HANDLED;
    }
  };
  Painted* w = Own(new Painted());
  const fwRect r(0, 0, 240, 80);
  ASSERT_EQ(w->Create(frame_, &r, UIWS_VISIBLE), 1);
  PaintAll();
  const std::string blend = "{\"kind\":\"blend\",\"screen\":[" + std::to_string(screen_.width) + "," +
                            std::to_string(screen_.height) +
                            "],\"alpha\":128,\"images\":[[191,10,10],[110,70,10],[565,110,10]]}";
  const std::string opaque = "{\"kind\":\"blend\",\"screen\":[" + std::to_string(screen_.width) + "," +
                             std::to_string(screen_.height) +
                             "],\"alpha\":255,\"images\":[[191,10,10],[110,70,10],[565,110,10]]}";
  const fwRect area(0, 0, 140, 60);
  EXPECT_EQ(Differences(Oracle(blend), area, 12), 0);
  EXPECT_GT(Differences(Oracle(opaque), area, 12), 1000) << "the opaque picture is told apart";
  const std::string full = "{\"kind\":\"blend\",\"screen\":[" + std::to_string(screen_.width) + "," +
                           std::to_string(screen_.height) + "],\"alpha\":255,\"images\":[[402,150,10]]}";
  EXPECT_EQ(Differences(Oracle(full), fwRect(150, 10, 208, 65), 12), 0) << "opaque again afterwards";
}

INSTANTIATE_TEST_SUITE_P(Screens, Button, ::testing::Values(Screen{480, 800}, Screen{800, 480}), ScreenName);

}  // namespace
}  // namespace tktest
