// The paint cycle on the screen of the headless test host: nested, bordered
// and buffered windows reach the display's pixels with one copy per cycle;
// a clean buffer serves as a cache; scrolling a buffered window shifts the
// buffer and repaints only the uncovered strip.
#include <gtest/gtest.h>

#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindowSnapshot.h"
#include "tests/middleware/windows/paint_fixture.h"

namespace wintest {
namespace {

// Colour words (red in the low byte) and the host's 0x00RRGGBB pixels.
constexpr mwColor kRed = 0x0000ff, kGreen = 0x00ff00, kBlue = 0xff0000, kBlack = 0x000000;
constexpr mwColor kCyan = 0xffff00, kYellow = 0x00ffff;
constexpr uint32_t kPixRed = 0xff0000, kPixGreen = 0x00ff00, kPixBlue = 0x0000ff, kPixBlack = 0x000000;
constexpr uint32_t kPixCyan = 0x00ffff, kPixYellow = 0xffff00;

class PaintScreen : public PaintTest {
 protected:
  uint32_t Pixel(int x, int y) { return E().host().Pixel(x, y) & 0xffffffu; }
};

TEST_F(PaintScreen, NestedBorderedAndBufferedWindowsReachTheDisplayInOneCopy) {
  ProbeWindow* p = Win("P", fwRect(0, 0, 200, 200), nullptr, 0, kRed);
  Win("C", fwRect(20, 20, 80, 80), p, 0, kBlue);
  ProbeWindow* bordered = Win("Bd", fwRect(100, 20, 180, 100), nullptr, 0, kGreen);
  const mwBorderSide side = {kBlack, 4, 0};
  bordered->SetBorder(&side);
  ProbeWindow* buffered = Win("B", fwRect(220, 20, 320, 120), nullptr, 0, kCyan);
  ASSERT_EQ(buffered->SetOffscreen(1), MW_OK);
  ProbeWindow* inner = Win("K", fwRect(10, 10, 50, 50), buffered, 0, kYellow);
  (void)inner;
  int damage = E().host().damageCount();
  uint32_t flushes = shell_->FlushCount();
  Repaint(shell_->RootWindow());
  EXPECT_EQ(shell_->FlushCount(), flushes + 1);
  EXPECT_EQ(E().host().damageCount(), damage + 1) << "one copy to the display";
  EXPECT_EQ(Pixel(10, 10), kPixRed);
  EXPECT_EQ(Pixel(30, 30), kPixBlue);
  EXPECT_EQ(Pixel(79, 79), kPixBlue);
  EXPECT_EQ(Pixel(80, 80), kPixRed);
  EXPECT_EQ(Pixel(101, 21), kPixBlack) << "border";
  EXPECT_EQ(Pixel(140, 60), kPixGreen);
  EXPECT_EQ(Pixel(225, 25), kPixCyan) << "buffer copied";
  EXPECT_EQ(Pixel(240, 40), kPixYellow) << "child painted into the buffer";
  EXPECT_EQ(paints["K"].size(), 1u);
  EXPECT_EQ(buffered->OffscreenArea(), (mwOffscreenArea{0, 0, 0, 0})) << "all of it copied";
}

// A window that borrows another's buffer holds a reference of its own: the
// buffer outlives the lender, and the borrower lets go of it in turn.
TEST_F(PaintScreen, ABorrowedBufferOutlivesItsLender) {
  ProbeWindow* lender = Win("L", fwRect(0, 0, 100, 100), nullptr, 0, kCyan);
  ProbeWindow* borrower = Win("B", fwRect(0, 0, 100, 100), nullptr, 0, kCyan);
  ASSERT_EQ(lender->SetOffscreen(1), MW_OK);
  IBase* held = nullptr;
  ASSERT_EQ(lender->GetOffscreenBuffer(&held), MW_BUFFER_OK);
  auto* buffer = static_cast<mwWindowSnapshot*>(held);
  ASSERT_EQ(buffer->RefCount(), 2);  // the lender's and ours
  ASSERT_EQ(borrower->ShareOffscreen(lender), MW_OK);
  EXPECT_EQ(buffer->RefCount(), 3);
  EXPECT_EQ(borrower->ShareOffscreen(lender), MW_OK) << "sharing again takes no second reference";
  EXPECT_EQ(buffer->RefCount(), 3);
  lender->Destroy();
  EXPECT_EQ(buffer->RefCount(), 2) << "the borrower still holds it";
  IBase* seen = nullptr;
  ASSERT_EQ(borrower->GetOffscreenBuffer(&seen), MW_BUFFER_OK);
  EXPECT_EQ(seen, held);
  seen->Release();
  // A buffer of its own replaces the borrowed one, which it lets go.
  ASSERT_EQ(borrower->SetOffscreen(1), MW_OK);
  EXPECT_EQ(buffer->RefCount(), 1);
  held->Release();
}

TEST_F(PaintScreen, ACleanBufferServesAsACache) {
  ProbeWindow* buffered = Win("B", fwRect(0, 0, 100, 100), nullptr, 0, kCyan);
  ASSERT_EQ(buffered->SetOffscreen(1), MW_OK);
  ProbeWindow* inner = Win("K", fwRect(10, 10, 50, 50), buffered, 0, kYellow);
  Repaint(buffered);
  ASSERT_EQ(paints["K"].size(), 1u);
  EXPECT_FALSE(buffered->BufferDirty());
  // A transparent window over it asks for paint: the buffer is copied, no
  // handler below it runs.
  ProbeWindow* glass = Win("G", fwRect(0, 0, 100, 100), nullptr, MWS_TRANSPARENT);
  Repaint(glass);
  EXPECT_EQ(paints["G"].size(), 1u);
  EXPECT_EQ(paints["K"].size(), 1u);
  EXPECT_EQ(paints["B"].size(), 1u);
  EXPECT_EQ(Pixel(20, 20), kPixYellow);
  EXPECT_EQ(Pixel(60, 60), kPixCyan);
  // Invalidating inside the buffer makes it dirty: the child paints again.
  inner->InvalidateRect(nullptr, 0);
  EXPECT_TRUE(buffered->BufferDirty());
  inner->Update();
  Cycle();
  EXPECT_EQ(paints["K"].size(), 2u);
  EXPECT_FALSE(buffered->BufferDirty());
}

// Content in cells of 25 x 25 pixels, coloured red, green, blue, yellow by
// (column + row) % 4, so that a shift shows in every direction.
struct ScrollCase {
  const char* name;
  fwPoint first;   // scrolled to before the buffer is painted
  fwPoint second;  // the scroll under test
  fwRect invalid;  // screen positions, right after the scroll
  Rects updates;   // what the handler then receives
  fwPoint probe;   // screen point still showing the shifted buffer
  uint32_t probeColour;
};

void PrintTo(const ScrollCase& c, std::ostream* os) { *os << c.name; }

class PaintScroll : public PaintScreen, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(PaintScroll, BufferedWindows) {
  const ScrollCase& c = GetParam();
  ProbeWindow* w = Win("W", fwRect(0, 300, 100, 400));
  w->SetContentSize(400, 400);
  ASSERT_EQ(w->SetOffscreen(1), MW_OK);
  onPaint = [](ProbeWindow* who, fwEvent* e) {
    const fwRect& u = *reinterpret_cast<const fwRect*>(e->param2);
    static const mwColor colours[] = {kRed, kGreen, kBlue, kYellow};
    mwCanvas* canvas = who->HeldCanvas();
    for (int row = 0; row < 16; ++row) {
      for (int column = 0; column < 16; ++column) {
        fwRect r = u.Intersect(fwRect(column * 25, row * 25, column * 25 + 25, row * 25 + 25));
        if (r.IsRectEmpty()) continue;
        mwColor colour = colours[(row + column) % 4];
        canvas->SetBrushColor(&colour, nullptr);
        canvas->FillRect(&r);
      }
    }
  };
  w->ScrollTo(c.first.x, c.first.y);
  Repaint(w);
  paints.clear();
  w->ScrollTo(c.second.x, c.second.y);
  EXPECT_EQ(w->InvalidArea(), c.invalid) << RectText(w->InvalidArea());
  EXPECT_TRUE(shell_->PaintRequested());
  Cycle();
  ASSERT_EQ(paints["W"].size(), c.updates.size());
  for (size_t i = 0; i < c.updates.size(); ++i) EXPECT_EQ(paints["W"][i], c.updates[i]) << RectText(paints["W"][i]);
  EXPECT_EQ(Pixel(c.probe.x, c.probe.y), c.probeColour);
  onPaint = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Windows, PaintScroll,
    ::testing::Values(
        // Down by 10: the strip from the old bottom - 1 to the new bottom + 1.
        ScrollCase{"Down10", {0, 0}, {0, 10}, fwRect(0, 389, 100, 400), {fwRect(0, 99, 100, 110)}, {50, 316}, kPixYellow},
        // Up by 10: from the new top - 1 to the old top + 1.
        ScrollCase{"Up10", {0, 95}, {0, 85}, fwRect(0, 300, 100, 311), {fwRect(0, 85, 100, 96)}, {50, 330}, kPixBlue},
        // Right by 10: the strip widened by one pixel each side.
        ScrollCase{"Right10", {0, 0}, {10, 0}, fwRect(89, 300, 100, 400), {fwRect(99, 0, 110, 100)}, {20, 310}, kPixGreen},
        // Both axes at once: the buffer is not shifted, all of it repaints.
        ScrollCase{"Both10", {0, 90}, {10, 100}, fwRect(0, 300, 100, 400), {fwRect(10, 100, 110, 200)}, {5, 305}, kPixRed}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wintest
