// The scroll bar tests' fixture: the paint tests' started engine, windows
// that own real scroll bars, and a notification handler that records what
// the bars report and answers what the test asks.
#pragma once

#include <vector>

#include "middleware/windows/mwBarPlacement.h"
#include "middleware/windows/mwScrollBar.h"
#include "middleware/windows/mwScrollBarLook.h"
#include "tests/middleware/windows/paint_fixture.h"

namespace wintest {

struct Note {
  uint32_t code;
  uintptr_t param1;
  uintptr_t param2;
  bool operator==(const Note& o) const { return code == o.code && param1 == o.param1 && param2 == o.param2; }
};
using Notes = std::vector<Note>;

inline std::ostream& operator<<(std::ostream& os, const Note& n) {
  return os << std::hex << "{" << n.code << ", " << n.param1 << ", " << n.param2 << "}" << std::dec;
}

class ScrollBarTest : public PaintTest {
 public:
  void SetUp() override {
    PaintTest::SetUp();
    notes.clear();
    answer = FW_E_EVT_PROCESS_DEF_HANDLER;
  }

  static ScrollBarTest*& Current() {
    static ScrollBarTest* current = nullptr;
    return current;
  }

  // The notification handler of the bars under test.
  static fwResult Notified(fwEvent* event, uintptr_t) {
    ScrollBarTest* self = Current();
    self->notes.push_back({event->id, event->param1, event->param2});
    return self->answer;
  }

  mwScrollBar* VBar(mwWindow* w) { return mw_ScrollBarOf(w->VerticalBar()); }
  mwScrollBar* HBar(mwWindow* w) { return mw_ScrollBarOf(w->HorizontalBar()); }

  // A bar of its own (class id), placed in `owner` at `rect`; the test's
  // reference is dropped with the owner's.
  mwScrollBar* MakeBar(fwClassId id, mwWindow* owner, const fwRect& rect) {
    IBase* object = nullptr;
    fwComponentManager::GetInstance()->CreateInstance(id, &object);
    mwScrollBar* bar = mw_ScrollBarOf(object);
    EXPECT_NE(bar, nullptr);
    if (!bar) return nullptr;
    EXPECT_EQ(bar->Create(&rect, owner, 0), MW_OK);
    object->Release();  // the owner holds the attached reference
    bar->Show(1, 0);
    return bar;
  }

  void Listen(mwScrollBar* bar) {
    Current() = this;
    bar->SetNotifyHandler(&Notified);
  }

  void Move(int x, int y) { Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y)); }

  Notes notes;
  fwResult answer = FW_E_EVT_PROCESS_DEF_HANDLER;
};

// What the 16-bit screen of the host shows of a colour word (red in the
// low byte): 0xRRGGBB with each channel cut to 5, 6, 5 bits and widened by
// repeating its top bits.
inline uint32_t ScreenPixel(uint32_t colour) {
  const uint32_t r = colour & 0xff, g = (colour >> 8) & 0xff, b = (colour >> 16) & 0xff;
  const uint32_t r5 = r >> 3, g6 = g >> 2, b5 = b >> 3;
  return (((r5 << 3) | (r5 >> 2)) << 16) | (((g6 << 2) | (g6 >> 4)) << 8) | ((b5 << 3) | (b5 >> 2));
}

// 45 look words of a kind with its placement words; colour sets from `seed`.
inline std::vector<uint32_t> LookWords(uint32_t kind, uint32_t vplace = 0, uint32_t hplace = 0, uint32_t seed = 0) {
  std::vector<uint32_t> words(kScrollLookWords, 0);
  words[0] = kind;
  words[1] = vplace;
  words[2] = hplace;
  for (int i = 3; i < kScrollLookWords; ++i) words[i] = (seed + uint32_t(i) * 0x0b1d2f) & 0xffffffu;
  return words;
}

}  // namespace wintest
