// The command bar's labels and the shortening of texts with ".." in DejaVu
// Sans from a laid-out device root: browsing-mode labels in their colour
// with a white shadow one pixel right and down, screen-mode labels in their
// colour and the highlight's, and shortened texts that fit and end at whole
// characters.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "framework/port/fwFile.h"
#include "graphics/fonts/gxFontHost.h"
#include "platform/win32/win32_file.h"
#include "tests/ui/toolkit/widgets/bar_fixture.h"
#include "tests/ui/toolkit/widgets/dejavu_root.h"
#include "tests/middleware/windows/text_canvas_fixture.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiFont.h"
#include "ui/toolkit/uiPainter.h"

namespace tktest {
namespace {

// 0x00RRGGBB of a middleware colour word (red in its low byte).
constexpr uint32_t Rgb(uint32_t word) {
  // The outer two bytes change places and the middle one stays, so 0x50320f becomes 0x0f3250.
  // Anything above bit 23 is dropped.
  return ((word & 0xff) << 16) | (word & 0xff00) | ((word >> 16) & 0xff);
}

// Each channel is compared on its own and the tolerance is inclusive: with 12, a channel of 0x0f
// matches 0x03 to 0x1b. One channel outside it is enough to fail.
bool Near(uint32_t a, uint32_t b, int tolerance = 12) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = int((a >> shift) & 0xff) - int((b >> shift) & 0xff);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

class BarLabels : public toolkit_test::DejaVuTest<BarTest, toolkit_test::kKorean> {
 protected:
  void SetUp() override {
    DejaVuTest::SetUp();
    // A fatal failure or a skip in the base SetUp returns from that function alone, so it is asked
    // for here before frame_ is used.
    if (HasFatalFailure() || IsSkipped()) return;
    bar_ = Own(new uiCommandBar());
    const fwRect r = Layout(uiCommandBar::kLayoutBar);
    ASSERT_EQ(bar_->Create(frame_, &r), 1);
    bar_->Show(1, 0, 0);
    bar_->owner = frame_;
  }
  // Replaces all the items: the label at index i goes to position i with command id i + 1, so ids
  // start at 1.
  void Put(const std::vector<const char*>& labels) {
    bar_->ClearItems();
    for (size_t i = 0; i < labels.size(); ++i) {
      uiCommandItem item;
      item.commandId = int32_t(i + 1);
      std::strncpy(item.label, labels[i], sizeof item.label - 1);
      bar_->InsertItem(int32_t(i), &item);
    }
  }
  // Counts of pixels of a colour within a rectangle of the screen.
  int Count(const fwRect& r, uint32_t rgb) {
    // Right and bottom are outside the rectangle, so neighbouring cells share no pixel. Each match
    // adds the bool as 1.
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += Near(E().host().Pixel(x, y) & 0xffffff, rgb);
    return n;
  }

  uiCommandBar* bar_ = nullptr;
};

TEST_P(BarLabels, BrowsingLabelsHaveAWhiteShadow) {
  Put({"Home", "Menu"});
  PaintAll();
  const fwRect bar = Layout(uiCommandBar::kLayoutBar);
  const fwRect row = Layout(uiCommandBar::kLayoutLabel);
  // The label row is measured from the bar's top. One more row is taken in for the shadow, which
  // falls a pixel lower, but never beyond the bar.
  const fwRect labels(bar.left, bar.top + row.top, bar.right, std::min(bar.bottom, bar.top + row.bottom + 1));
  const uint32_t ink = Rgb(uiCommandBar::kLabelColour);
  int inked = 0, shadowed = 0;
  // Both loops stop one pixel early because the pixel diagonally below is read too.
  for (int y = labels.top; y + 1 < labels.bottom; ++y) {
    for (int x = labels.left; x + 1 < labels.right; ++x) {
      // The narrow tolerance of 8 passes over the blended edges of the letters, whose neighbours
      // would say little about the shadow.
      if (!Near(E().host().Pixel(x, y) & 0xffffff, ink, 8)) continue;
      ++inked;
      // Below right of a fully inked pixel lies ink or its white shadow.
      const uint32_t next = E().host().Pixel(x + 1, y + 1) & 0xffffff;
      // The last condition takes a partly covered shadow pixel, told by more blue than the ink
      // has. The || makes the sum grow by one at most per inked pixel.
      shadowed += Near(next, ink, 40) || Near(next, 0xffffff, 40) || (next & 0xff) > (ink & 0xff);
    }
  }
  // Without this minimum the ratio below would also hold for a bar with no labels, as 0 >= 0.
  EXPECT_GT(inked, 20) << "labels in 0x50320f";
  // Nine tenths in whole numbers: of 30 inked pixels, 27 must pass.
  EXPECT_GE(shadowed * 10, inked * 9);
  EXPECT_GT(Count(labels, 0xffffff), 20) << "the shadow";
  // Both cells carry a label.
  const int half = bar.Width() / 2;
  EXPECT_GT(Count(fwRect(bar.left, labels.top, bar.left + half, labels.bottom), ink), 5);
  EXPECT_GT(Count(fwRect(bar.left + half, labels.top, bar.right, labels.bottom), ink), 5);
  // The menu is open: the last label in white only.
  bar_->SetMenuOpen(1);
  PaintAll();
  EXPECT_EQ(Count(fwRect(bar.left + half, labels.top, bar.right, labels.bottom), ink), 0);
  EXPECT_GT(Count(fwRect(bar.left, labels.top, bar.left + half, labels.bottom), ink), 5);
}

TEST_P(BarLabels, ScreenLabelsAndTheHighlightedOne) {
  Put({"Back", "Open", "Delete"});
  bar_->mode = 1;
  // Selections count from 0, so this is "Open", the cell c1 below.
  bar_->SetSelection(1);
  PaintAll();
  const fwRect bar = Layout(uiCommandBar::kLayoutBar);
  // The division rounds down: a bar 800 wide gives cells of 266 and leaves two columns over at the
  // right.
  const int cell = bar.Width() / 3;
  const uint32_t ink = Rgb(uiCommandBar::kLabelColour);
  const uint32_t lit = Rgb(uiCommandBar::kScreenHighlightText);
  const fwRect c0(bar.left, bar.top, bar.left + cell, bar.bottom);
  const fwRect c1(bar.left + cell, bar.top, bar.left + 2 * cell, bar.bottom);
  EXPECT_GT(Count(c0, ink), 10);
  EXPECT_EQ(Count(c0, lit), 0);
  EXPECT_GT(Count(c1, lit), 10) << "the highlighted cell's label";
  EXPECT_EQ(Count(c1, ink), 0);
}

TEST_P(BarLabels, ShorteningFitsAndKeepsWholeCharacters) {
  uiPainter painter(frame_);
  uiFont font;
  ASSERT_EQ(fw_Succeeded(font.Set(14, 8)), true);
  painter.SetFont(&font);
  struct Case {
    const char* text;
    int32_t width;
  };
  // One-byte, two-byte and three-byte characters, then a width too small for any letter beside the
  // dots. The longest text has 21 bytes, well within the buffer of 64.
  const Case cases[] = {
      {"Favorites and history", 60},
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 40},
      {"ab\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac", 30},  // euro signs
      {"WWWWWWWW", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    fwSize whole;
    painter.MeasureText(c.text, &whole);
    ASSERT_GT(whole.width, c.width) << "the case must need shortening";
    char buffer[64];
    std::strcpy(buffer, c.text);
    uiButton::EllipsizeText(painter, buffer, sizeof buffer, c.width);
    const size_t n = std::strlen(buffer);
    // Keeps n - 2 from wrapping round, since n is unsigned.
    ASSERT_GE(n, 2u);
    EXPECT_STREQ(buffer + n - 2, "..");
    EXPECT_EQ(std::strncmp(buffer, c.text, n - 2), 0) << "a prefix of the text";
    // UTF-8 continuation bytes have the top bits 10, so the first byte cut off must not be one. In
    // the third text a cut at 5 meets 0xe2 and passes, a cut at 4 meets 0xac and fails.
    EXPECT_NE(static_cast<unsigned char>(c.text[n - 2]) & 0xc0, 0x80u) << "cut at a character boundary";
    fwSize size;
    painter.MeasureText(buffer, &size);
    // When nothing but the dots is left they may be wider than the limit, as with width 3, so the
    // width is not checked then.
    if (n > 2) {
      EXPECT_LE(size.width, c.width);
    }
  }
  char fits[32] = "OK";
  uiButton::EllipsizeText(painter, fits, sizeof fits, 200);
  EXPECT_STREQ(fits, "OK") << "a text that fits stays";
}

INSTANTIATE_TEST_SUITE_P(Screens, BarLabels, ::testing::Values(Screen{480, 800}, Screen{800, 480}), ScreenName);

}  // namespace
}  // namespace tktest
