// The part list tests' fixture: the grid tests' text fixture (started
// engine, window manager, layout manager on a reference screen, the main
// frame's screen-mode byte, DejaVu Sans) with the real image pack behind a
// resource manager that records which images were asked for, and a part
// list view at (0, 100) over the width of the screen with a listener.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/ui/toolkit/grid/text_fixture.h"
#include "tests/ui/res/resource_fixture.h"
#include "ui/toolkit/uiLabelItem.h"
#include "ui/toolkit/uiPartListView.h"
#include "ui/toolkit/uiResourceManager.h"

namespace partlisttest {

using listtest::Listener;

// The real pack, with the ids of every image drawn recorded.
class RecordingResources : public IResourceManager {
 public:
  explicit RecordingResources(IResourceManager* real) : m_real(real) {}
  const char* GetErrorPage(int32_t s, int32_t k, uintptr_t d) override { return m_real->GetErrorPage(s, k, d); }
  const char* GetString(uint32_t id) override { return m_real->GetString(id); }
  int32_t GetImage(uint32_t id, fwSize* size, IImage** image) override {
    asked.push_back(id);
    return m_real->GetImage(id, size, image);
  }
  void ReleaseImage(uint32_t id, uintptr_t key) override { m_real->ReleaseImage(id, key); }
  fwSize GetImageSize(uint32_t id) override { return m_real->GetImageSize(id); }
  uint32_t GetStyleImageId(int32_t kind) override { return m_real->GetStyleImageId(kind); }
  bool Asked(uint32_t id) const {
    for (uint32_t a : asked)
      if (a == id) return true;
    return false;
  }
  std::vector<uint32_t> asked;

 private:
  IResourceManager* m_real;
};

class PartListTest : public gridtest::TextTest {
 protected:
  static constexpr int32_t kTop = 100;
  static constexpr int32_t kRowHeight = 67;

  void SetUp() override {
    gridtest::TextTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_TRUE(restest::PlaceTreeImagePack());
    real_ = std::make_unique<uiResourceManager>();
    recording_ = std::make_unique<RecordingResources>(real_.get());
    app_.resources = recording_.get();
    list = List<uiPartListView>(fwRect(0, kTop, 480, kTop + 400));
    list->SetListStyle(0);
    listener = std::make_unique<Listener>();
    list->AddListener(listener.get());
  }
  void TearDown() override {
    if (!root_.ready()) return;
    listener.reset();
    while (!lists_.empty()) lists_.pop_back();
    uiDeferredRelease::Drain();
    app_.resources = nullptr;
    recording_.reset();
    real_.reset();
    gridtest::TextTest::TearDown();
  }

  // A label row of the test's height added to the list.
  uiLabelItem* AddLabel(const char* text, int hasIcon, int separatorAbove, int hasButton) {
    auto* item = new uiLabelItem(text, hasIcon, separatorAbove, hasButton);
    item->SetHeight(kRowHeight);
    EXPECT_EQ(list->AddItem(item), 1);
    return item;
  }
  uiLabelItem* Label(int32_t index) { return static_cast<uiLabelItem*>(list->GetItem(index)); }
  // A screen point of row `index`, `x` from the left and `dy` below its top.
  static fwPoint At(int32_t index, int32_t x, int32_t dy) { return fwPoint(x, kTop + index * kRowHeight + dy); }
  // A press and a release; a release elsewhere moves there first, as a
  // finger does.
  void Tap(fwPoint press, fwPoint release) {
    Host().Press(press.x, press.y);
    if (release.x != press.x || release.y != press.y) Host().Move(release.x, release.y);
    Host().Release(release.x, release.y);
  }
  // The whole list painted again.
  void Paint() {
    list->InvalidateRect(nullptr);
    PaintAll();
  }
  // Every notice of the list's own the listener saw.
  size_t Notices() const {
    size_t n = 0;
    for (uint32_t id : {UIEV_CLICKED, EV_ROW_EVENT_30, EV_ROW_EVENT_32, EV_ROW_EVENT_34, EV_ROW_EVENT_37})
      n += listener->Of(id).size();
    return n;
  }

  uiPartListView* list = nullptr;
  std::unique_ptr<Listener> listener;
  std::unique_ptr<uiResourceManager> real_;
  std::unique_ptr<RecordingResources> recording_;
};

}  // namespace partlisttest
