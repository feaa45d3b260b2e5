// The list tests' fixture: the gesture fixture's started engine on the
// driven tick source, with an application in the context (a window manager,
// which installs the scroll bar, and a resource manager the test may give),
// list views the fixture deletes, items that count their drawings, and a
// listener that records the events a list sends to itself.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/ui/toolkit/widgets/app_fixture.h"
#include "tests/ui/toolkit/widgets/gesture_fixture.h"
#include "ui/toolkit/uiListItem.h"
#include "ui/toolkit/uiListView.h"
#include "ui/toolkit/uiResourceInterface.h"
#include "ui/toolkit/uiScrollBar.h"

namespace listtest {

using tktest::Word;

// An item that counts how often it was drawn.
class CountingItem : public uiListItem {
 public:
  explicit CountingItem(int32_t height = 36, int* draws = nullptr) : m_draws(draws) { m_height = height; }
  void Draw(uiPainter* painter, int32_t l, int32_t t, int32_t r, int32_t b, int pressed) override {
    ++drawn;
    if (m_draws) ++*m_draws;
    uiListItem::Draw(painter, l, t, r, b, pressed);
  }
  int drawn = 0;

 private:
  int* m_draws;
};

// Records every event a window sees (as a listener of the list).
class Listener : public uiWindow {
 public:
  struct Seen {
    uint32_t id;
    uiWindow* window;
    uintptr_t param1;
    uintptr_t param2;
  };
  fwResult OnEvent(const uiEvent& event) override {
    if (event.Id() != EV_PAINT) seen.push_back({event.Id(), event.Window(), event.FirstWord(), event.SecondWord()});
    return UI_NOT_HANDLED;
  }
  std::vector<Seen> Of(uint32_t id) const {
    std::vector<Seen> out;
    for (const Seen& s : seen)
      if (s.id == id) out.push_back(s);
    return out;
  }
  std::vector<Seen> seen;
};

// Scroll-bar images by part number with sizes only (no pictures): records
// which image ids the painter asked for.
class LookSizes : public IResourceManager {
 public:
  const char* GetErrorPage(int32_t, int32_t, uintptr_t) override { return ""; }
  const char* GetString(uint32_t) override { return ""; }
  int32_t GetImage(uint32_t id, fwSize* size, IImage** image) override {
    asked.push_back(id);
    if (size) *size = fwSize();
    if (image) *image = nullptr;
    return 0;
  }
  void ReleaseImage(uint32_t, uintptr_t) override {}
  fwSize GetImageSize(uint32_t id) override {
    auto it = sizes.find(id);
    return it == sizes.end() ? fwSize() : it->second;
  }
  uint32_t GetStyleImageId(int32_t kind) override {
    auto it = ids.find(kind);
    return it == ids.end() ? 0 : it->second;
  }
  // Parts 8-16 as ids 108-116; caps `cap` high, middles 8, all 6 wide.
  void Thumbs(int32_t cap) {
    for (int32_t kind = 8; kind <= 16; ++kind) {
      ids[kind] = uint32_t(100 + kind);
      sizes[uint32_t(100 + kind)] = fwSize(6, (kind - 8) % 3 == 1 ? 8 : cap);
    }
  }
  std::map<int32_t, uint32_t> ids;
  std::map<uint32_t, fwSize> sizes;
  std::vector<uint32_t> asked;
};

class ListTest : public tktest::GestureTest {
 protected:
  void SetUp() override {
    tktest::GestureTest::SetUp();
    if (HasFatalFailure()) return;
    manager_ = new uiWindowManager();
    app_.windowManager = manager_;
    uiAppContext::Instance()->application = &app_;
  }
  void TearDown() override {
    engine::ManualTicks::StepPerRead(31);
    while (!lists_.empty()) lists_.pop_back();
    if (app_.resources == &look_) app_.resources = nullptr;
    uiDeferredRelease::Drain();
    delete manager_;
    manager_ = nullptr;
    uiAppContext::Instance()->application = nullptr;
    tktest::GestureTest::TearDown();
  }

  // A created, shown list the fixture deletes.
  template <class T = uiListView>
  T* List(fwRect rect, uiWindow* parent = nullptr) {
    auto* list = new T();
    lists_.emplace_back(list);
    EXPECT_EQ(list->Create(parent, &rect), 1);
    list->Show(1, 0, 1);
    return list;
  }
  // Fills a list with n items of a height (drawings counted in *draws).
  static void Fill(uiListView* list, int n, int32_t height = 36, int* draws = nullptr) {
    for (int i = 0; i < n; ++i) {
      auto* item = new CountingItem(height, draws);
      item->SetText(("Item " + std::to_string(i)).c_str());
      ASSERT_EQ(list->AddItem(item), 1);
    }
  }
  // Runs the queued events: one platform tick (time moves on 31 ms per
  // tick read while a scroll loop steps).
  void Pump(int times = 1) {
    for (int i = 0; i < times; ++i) Hold(100);
  }
  static int32_t ScrollY(uiWindow* w) {
    int32_t x = 0, y = 0;
    w->GetScrollPosition(&x, &y);
    return y;
  }
  uint32_t Px(int x, int y) { return E().host().Pixel(x, y) & 0xffffffu; }
  void PaintAll() { Repaint(shell_->RootWindow()); }
  // Colours equal up to the screen's 16-bit rounding.
  static bool Near(uint32_t a, uint32_t b, int tolerance = 8) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = int((a >> shift) & 0xff) - int((b >> shift) & 0xff);
      if (d > tolerance || d < -tolerance) return false;
    }
    return true;
  }

  tktest::TestApplication app_;
  LookSizes look_;  // a test's resource manager when it needs one
  uiWindowManager* manager_ = nullptr;
  std::vector<std::unique_ptr<uiWindow>> lists_;
};

}  // namespace listtest
