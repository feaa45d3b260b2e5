// Placement of overlaid scroll bars: where a look of kind 3-10 puts the two
// bar windows of a 200 x 100 window, by its placement words.
#include <gtest/gtest.h>

#include "tests/middleware/windows/scrollbar_fixture.h"

namespace wintest {
namespace {

constexpr fwRect kStay(-1, -1, -1, -1);  // the bar keeps the rectangle it had

struct PlaceCase {
  const char* name;
  uint32_t kind, vplace, hplace;
  uint32_t style;  // which bars the window has
  fwRect v, h;     // where the bars go (relative to the window)
};

// Default renderers (kinds 3, 4, 6, 7, 8, 10) are 8 wide with arrows of 8:
// V = (192, 0, 200, 92), H = (0, 92, 192, 100). The dot renderers (5, 9)
// are 13 wide with arrows of 11: V = (187, 0, 200, 87), H = (0, 87, 187, 100).
const PlaceCase kCases[] = {
    {"CentredVerticalLeavesTheHorizontalBarAtH", 4, 1, 0, MWS_VSCROLL | MWS_HSCROLL, {96, 0, 104, 92}, {0, 92, 192, 100}},
    {"VerticalKeptShortensTheHorizontalFromTheLeft", 3, 0, 0, MWS_VSCROLL | MWS_HSCROLL, {192, 0, 200, 92}, {8, 92, 192, 100}},
    {"VerticalAtTheLeftShortensTheHorizontalFromTheRight", 6, 2, 0, MWS_VSCROLL | MWS_HSCROLL, {0, 0, 8, 92}, {0, 92, 184, 100}},
    {"HorizontalAtTheTopAfterAVerticalKept", 3, 0, 2, MWS_VSCROLL | MWS_HSCROLL, {192, 0, 200, 92}, {8, 0, 192, 8}},
    {"CentredHorizontalIsNotShortened", 5, 0, 1, MWS_VSCROLL | MWS_HSCROLL, {187, 0, 200, 87}, {0, 44, 187, 55}},
    {"VerticalWordOutsideTheTableCountsAsZero", 3, 7, 0, MWS_VSCROLL | MWS_HSCROLL, {192, 0, 200, 92}, {8, 92, 192, 100}},
    {"MissingVerticalBarGivesNoAdjustment", 3, 0, 2, MWS_HSCROLL, kStay, {0, 0, 200, 8}},
    {"MissingHorizontalBar", 4, 2, 0, MWS_VSCROLL, {0, 0, 8, 100}, kStay},
    {"EndButtonsAtTheCorners", 8, 0, 2, MWS_VSCROLL | MWS_HSCROLL, {192, 0, 200, 16}, {0, 0, 16, 8}},
    {"EndButtonsKeptInPlace", 7, 0, 0, MWS_VSCROLL | MWS_HSCROLL, {192, 76, 200, 92}, {0, 92, 16, 100}},
    {"EndButtonsCentred", 9, 0, 1, MWS_VSCROLL | MWS_HSCROLL, {189, 39, 200, 61}, {0, 44, 22, 55}},
    {"EndButtonsWithAnUnknownWord", 10, 0, 3, MWS_VSCROLL | MWS_HSCROLL, kStay, kStay},
    {"KindZeroMovesNothing", 0, 1, 1, MWS_VSCROLL | MWS_HSCROLL, kStay, kStay},
    {"KindTwoMovesNothing", 2, 2, 2, MWS_VSCROLL | MWS_HSCROLL, kStay, kStay},
    {"KindElevenMovesNothing", 11, 1, 2, MWS_VSCROLL | MWS_HSCROLL, kStay, kStay},
};

class PlaceBarsTable : public ScrollBarTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(PlaceBarsTable, BarsGoWhereTheWordsSay) {
  const PlaceCase& c = GetParam();
  ProbeWindow* w = Win("W", fwRect(0, 0, 200, 100), nullptr, c.style);
  const std::vector<uint32_t> words = LookWords(c.kind, c.vplace, c.hplace);
  ASSERT_EQ(w->SetScrollLook(words.data()), MW_OK);
  mwScrollBar* v = VBar(w);
  mwScrollBar* h = HBar(w);
  ASSERT_EQ(v != nullptr, (c.style & MWS_VSCROLL) != 0);
  ASSERT_EQ(h != nullptr, (c.style & MWS_HSCROLL) != 0);
  // The bars' ordinary places, by their renderers' widths.
  const fwRect vr = v ? w->GetVScrollBarPlacement(v->Renderer()->GetBarWidth()) : fwRect();
  const fwRect hr = h ? w->GetHScrollBarPlacement(h->Renderer()->GetBarWidth()) : fwRect();
  // Somewhere else first, so that a bar left alone shows it.
  if (v) v->MoveWindow(1, 2, 3, 4, 0);
  if (h) h->MoveWindow(5, 6, 7, 8, 0);
  w->ScrollLookRecord()->PlaceBars(w->Rect(), v, h, vr, hr);
  if (v) {
    EXPECT_EQ(v->Rect(), c.v == kStay ? fwRect(1, 2, 4, 6) : c.v) << RectText(v->Rect());
  }
  if (h) {
    EXPECT_EQ(h->Rect(), c.h == kStay ? fwRect(5, 6, 12, 14) : c.h) << RectText(h->Rect());
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, PlaceBarsTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScrollBarTest, ASecondOverlaidLookPlacesTheBarsAndTheClientAreaIgnoresThem) {
  ProbeWindow* w = Win("W", fwRect(0, 0, 200, 100), nullptr, MWS_VSCROLL | MWS_HSCROLL);
  int32_t width = 0, height = 0;
  w->GetClientWidth(0, &width);
  w->GetClientHeight(0, &height);
  EXPECT_EQ(width, 192);
  EXPECT_EQ(height, 92);
  const std::vector<uint32_t> first = LookWords(3, 0, 0), second = LookWords(8, 0, 2);
  ASSERT_EQ(w->SetScrollLook(first.data()), MW_OK);
  EXPECT_EQ(VBar(w)->Rect(), fwRect(192, 0, 200, 92)) << "the first overlaid look moves nothing";
  w->GetClientWidth(0, &width);
  w->GetClientHeight(0, &height);
  EXPECT_EQ(width, 200) << "overlaid bars leave the client area whole";
  EXPECT_EQ(height, 100);
  fwRect bar;
  w->GetRect(3, &bar);
  EXPECT_TRUE(bar.IsRectEmpty());
  ASSERT_EQ(w->SetScrollLook(second.data()), MW_OK);
  EXPECT_EQ(VBar(w)->Rect(), fwRect(192, 0, 200, 16));
  EXPECT_EQ(HBar(w)->Rect(), fwRect(0, 0, 16, 8));
  EXPECT_EQ(VBar(w)->Look(), w->ScrollLookRecord()) << "both bars take the new record";
  EXPECT_EQ(HBar(w)->Look(), w->ScrollLookRecord());
}

}  // namespace
}  // namespace wintest
