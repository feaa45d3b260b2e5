// Pixels of every scroll bar look (default, slim, compact, dots, dots-low)
// in both orientations and each colour set, painted through the paint cycle
// onto the headless host's screen and compared with reference images that
// test_scrollbar_looks.py draws with Pillow from the same line lists (the
// pixels beside the compact look's slanted arrow lines, which the
// rasteriser smooths, are left out).
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "tests/middleware/windows/scrollbar_fixture.h"
#include "tests/middleware/windows/test_canvas_util.h"

namespace wintest {
namespace {

struct LookPixelCase {
  uint32_t kind;
  bool vertical;
  int set;
};

std::string CaseName(const ::testing::TestParamInfo<LookPixelCase>& info) {
  static const char* const kNames[] = {"Default", "Slim", "Compact", "", "", "Dots", "", "", "", "DotsLow"};
  return std::string(kNames[info.param.kind]) + (info.param.vertical ? "Vertical" : "Horizontal") + "Set" +
         std::to_string(info.param.set);
}

std::vector<LookPixelCase> AllCases() {
  std::vector<LookPixelCase> cases;
  for (uint32_t kind : {0u, 1u, 2u, 5u, 9u}) {
    for (bool vertical : {true, false}) {
      for (int set = 0; set < 3; ++set) cases.push_back({kind, vertical, set});
    }
  }
  return cases;
}

class LookPixels : public ScrollBarTest, public ::testing::WithParamInterface<LookPixelCase> {};

TEST_P(LookPixels, MatchTheReference) {
  const LookPixelCase& c = GetParam();
  constexpr mwColor kBackground = 0x604020;
  ProbeWindow* owner = Win("O", fwRect(0, 0, 100, 100), nullptr, 0, kBackground);
  // The dots show content before and after the visible part.
  if (c.vertical) {
    owner->SetContentSize(100, 300);
    owner->ScrollTo(0, 50);
  } else {
    owner->SetContentSize(300, 100);
    owner->ScrollTo(50, 0);
  }
  const std::vector<uint32_t> look = LookWords(c.kind, 0, 0, 0x10305 * (c.kind + 1));
  ASSERT_EQ(owner->SetScrollLook(look.data()), MW_OK);
  const fwRect rect = c.vertical ? fwRect(40, 20, 53, 80) : fwRect(20, 40, 80, 53);
  mwScrollBar* bar = MakeBar(c.vertical ? CLSID_VSCROLLBAR : CLSID_HSCROLLBAR, owner, rect);
  ASSERT_NE(bar, nullptr);
  bar->SetBarWidth(12);
  // The default look draws with the colour override; the others with the
  // look record's sets.
  uint32_t colours[MW_SCROLL_COLOR_WORDS];
  for (int i = 0; i < MW_SCROLL_COLOR_WORDS; ++i) colours[i] = (0x0a0b0c * uint32_t(i + 1) + 0x402000 * uint32_t(i % 3)) & 0xffffffu;
  ASSERT_EQ(bar->SetColors(colours), MW_OK);
  if (c.set == 1) bar->SelectColorSet1(1);
  if (c.set == 2) {
    bar->SelectColorSet1(1);  // set 2 wins
    bar->SelectColorSet2(1);
  }
  bar->SetRange(150);
  bar->SetPosition(30);
  mwScrollRenderer* renderer = bar->Renderer();
  ASSERT_NE(renderer, nullptr);
  const uint32_t* s = c.kind == 0 ? colours + 7 * c.set : owner->ScrollLookRecord()->ColorSet(c.set);
  // Everything repaints: the owner (its look floats its bars, so it names
  // its area), then the bar.
  const fwRect all(0, 0, 100, 100);
  owner->InvalidateRect(&all, 0);
  bar->InvalidateRect(nullptr, 0);
  owner->Update();
  Cycle();
  const int32_t W = rect.Width(), H = rect.Height();
  const int32_t width = c.kind == 1 ? renderer->GetBarWidth() : bar->BarWidth();
  char job[512];
  std::snprintf(job, sizeof job, "%u %d %d %d %d %d %u %u %x %d %d %d %x %x %x %x %x %x %x", c.kind,
                c.vertical ? 1 : 0, W, H, width, renderer->GetArrowLength(), bar->ThumbPosition(), bar->ThumbLength(),
                kBackground, c.vertical ? owner->Scroll().y : owner->Scroll().x, 100, 300, s[0], s[1], s[2], s[3], s[4],
                s[5], s[6]);
  const std::vector<std::string> lines = canvas_test::Python("test_scrollbar_looks.py", std::string(job) + "\n");
  ASSERT_EQ(lines.size(), 1u) << "python3-pil missing?";
  std::istringstream reference(lines[0]);
  int mismatches = 0, unsure = 0;
  std::string first;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      std::string word;
      ASSERT_TRUE(reference >> word);
      if (word == "-") {
        ++unsure;
        continue;
      }
      const uint32_t rgb = uint32_t(std::stoul(word, nullptr, 16));
      const uint32_t expected = ScreenPixel(((rgb >> 16) & 0xff) | (rgb & 0xff00) | ((rgb & 0xff) << 16));
      const uint32_t got = E().host().Pixel(rect.left + x, rect.top + y) & 0xffffffu;
      if (got != expected && mismatches++ == 0) {
        char text[96];
        std::snprintf(text, sizeof text, "first at (%d, %d): %06x, reference %06x", x, y, got, expected);
        first = text;
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << first << " (" << job << ")";
  EXPECT_LT(unsure, W * H / 10) << "pixels beside slanted lines are left out, and only those";
}

INSTANTIATE_TEST_SUITE_P(Windows, LookPixels, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
}  // namespace wintest
