// The caret on the headless test host with a real "Cursor.gif" made by
// ImageMagick: option 1 makes it, a press places it at the content point
// (scroll position and origin applied), the paint cycle draws it over the
// saved screen pixels and a key erases it back byte for byte; scroll bars,
// empty areas, erasing without a draw, a missing image and a text input
// whose native edit is open.
#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwCaret.h"
#include "tests/middleware/windows/caret_pointer_fixture.h"

namespace wintest {
namespace {

constexpr mwColor kGreen = 0x00ff00;
constexpr uint32_t kPixBlue = 0x0000ff, kPixGreen = 0x00ff00;

class Caret : public ImageFileTest {
 protected:
  void SetUp() override {
    ImageFileTest::SetUp();
    ASSERT_TRUE(MakeImage(mwCaret::kImageFile, 4, 6, "#0000ff"));
    ASSERT_EQ(M()->SetOption(MW_OPTION_CARET, 1), MW_OK);
    caret_ = shell_->Caret();
    ASSERT_NE(caret_, nullptr);
  }
  void TearDown() override {
    RemoveImage(mwCaret::kImageFile);
    ImageFileTest::TearDown();
  }
  mwCaret* caret_ = nullptr;
};

TEST_F(Caret, OptionOneMakesACaretOnTheActiveEventManager) {
  EXPECT_EQ(M()->SetOption(MW_OPTION_CARET, 0), MW_OK);
  EXPECT_EQ(shell_->Caret(), caret_) << "switching off keeps it";
  EXPECT_EQ(M()->GetOption(0), 0);
  EXPECT_EQ(M()->SetOption(MW_OPTION_CARET, 1), MW_OK);
  EXPECT_NE(shell_->Caret(), nullptr);
  EXPECT_EQ(M()->GetOption(0), 1);
}

TEST_F(Caret, APressPlacesItThroughScrollAndOriginAndTheCycleDrawsAndAKeyErases) {
  ProbeWindow* w = Win("W", fwRect(100, 200, 300, 400), nullptr, 0, kGreen);
  w->SetContentSize(200, 800);
  w->ScrollTo(0, 40);
  Repaint(w);
  EXPECT_EQ(w->Origin(), fwPoint(100, 200));
  EXPECT_EQ(w->Scroll(), fwPoint(0, 40));
  const std::vector<uint8_t> screenBefore = ScreenBytes();
  const std::vector<uint32_t> displayBefore = E().host().Snapshot();
  ASSERT_FALSE(screenBefore.empty());

  // Window point (10, 50) lies at screen point (110, 210).
  Press(110, 210);
  ReleaseAt(110, 210);
  EXPECT_EQ(w->last.id, uint32_t(EV_MOUSE_UP));
  EXPECT_EQ(caret_->Position(), fwPoint(110, 210));
  EXPECT_EQ(caret_->Window(), w);
  // The drain's paint cycle drew it.
  EXPECT_FALSE(caret_->NeedsDrawing());
  EXPECT_TRUE(caret_->HasBackground());
  EXPECT_EQ(caret_->CaretRect(), fwRect(110, 210, 114, 216));
  EXPECT_EQ(Pixel(110, 210), kPixBlue);
  EXPECT_EQ(Pixel(113, 215), kPixBlue);
  EXPECT_EQ(Pixel(114, 216), kPixGreen);
  EXPECT_NE(ScreenBytes(), screenBefore);

  // A key erases it: the screen and the display are as they were.
  KeyDown(VK_DOWN);
  EXPECT_FALSE(caret_->HasBackground());
  EXPECT_EQ(ScreenBytes(), screenBefore);
  EXPECT_EQ(E().host().Snapshot(), displayBefore);
  KeyUp(VK_DOWN);
}

TEST_F(Caret, DrawAreaAndEraseWithoutDraw) {
  ProbeWindow* w = Win("W", fwRect(0, 0, 100, 100), nullptr, 0, kGreen);
  Repaint(w);
  const std::vector<uint8_t> before = ScreenBytes();
  // Erase without a prior draw does nothing.
  const int damage = E().host().damageCount();
  caret_->Erase(nullptr);
  EXPECT_EQ(E().host().damageCount(), damage);
  EXPECT_EQ(ScreenBytes(), before);

  struct Case {
    const char* name;
    fwRect area;
    fwRect grown;
  };
  const Case cases[] = {
      {"EmptyAreaBecomesTheCaret", fwRect(), fwRect(20, 30, 24, 36)},
      {"AreaGrows", fwRect(0, 0, 10, 10), fwRect(0, 0, 24, 36)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    caret_->SetPosition(fwPoint(20, 30), w);
    fwRect area = c.area;
    EXPECT_TRUE(caret_->Draw(&area));
    EXPECT_EQ(area, c.grown) << RectText(area);
    EXPECT_FALSE(caret_->Draw(&area)) << "drawn once per placement";
    caret_->Erase(nullptr);
    EXPECT_EQ(ScreenBytes(), before);
  }
}

TEST_F(Caret, AScrollBarLeavesItUndrawn) {
  ProbeWindow* bar = Win("Bar", fwRect(0, 0, 10, 100));
  bar->SetKind(MW_KIND_SCROLL_BAR);
  caret_->SetPosition(fwPoint(2, 2), bar);
  EXPECT_FALSE(caret_->NeedsDrawing());
  fwRect area;
  EXPECT_FALSE(caret_->Draw(&area));
  EXPECT_TRUE(area.IsRectNull());
}

TEST_F(Caret, AMissingImageDrawsNothingAndIsTriedAgain) {
  ProbeWindow* w = Win("W", fwRect(0, 0, 100, 100), nullptr, 0, kGreen);
  Repaint(w);
  RemoveImage(mwCaret::kImageFile);
  const std::vector<uint8_t> before = ScreenBytes();
  caret_->SetPosition(fwPoint(5, 5), w);
  fwRect area;
  EXPECT_FALSE(caret_->Draw(&area));
  EXPECT_FALSE(caret_->HasImage());
  EXPECT_EQ(ScreenBytes(), before);
  ASSERT_TRUE(MakeImage(mwCaret::kImageFile, 3, 3, "#0000ff"));
  caret_->SetPosition(fwPoint(5, 5), w);
  EXPECT_TRUE(caret_->Draw(&area));
  EXPECT_TRUE(caret_->HasImage());
  EXPECT_EQ(area, fwRect(5, 5, 8, 8));
  caret_->Erase(nullptr);
  EXPECT_EQ(ScreenBytes(), before);
}

fwResult IgnoreNotification(void*, fwEvent*) { return MW_OK; }

TEST_F(Caret, FieldsAreErasedNotDrawnAndAnOpenNativeEditSuppresses) {
  ProbeWindow* w = Win("W", fwRect(0, 0, 100, 100), nullptr, 0, kGreen);
  Repaint(w);
  const std::vector<uint8_t> before = ScreenBytes();
  struct Case {
    const char* name;
    int32_t kind;
    bool nativeEdit;
    bool suppressed;
  };
  const Case cases[] = {
      {"ListBox", MW_KIND_LIST_BOX, false, false},
      {"MessageBox", 6, false, false},
      {"TextInput", MW_KIND_TEXT_INPUT, false, false},
      {"TextInputEditing", MW_KIND_TEXT_INPUT, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w->SetKind(c.kind);
    w->textInput = c.kind == MW_KIND_TEXT_INPUT;
    if (c.nativeEdit) {
      const auto* native = reinterpret_cast<const fwNativeEdit*>(uintptr_t{0x51});
      ASSERT_TRUE(M()->RegisterTextInput(w, native, &IgnoreNotification));
    }
    caret_->SetPosition(fwPoint(10, 10), w);
    fwRect area;
    EXPECT_FALSE(caret_->Draw(&area));
    EXPECT_EQ(caret_->Suppressed(), c.suppressed);
    EXPECT_TRUE(area.IsRectNull());
    EXPECT_EQ(ScreenBytes(), before) << "the image is not drawn";
    if (!c.suppressed) {
      EXPECT_EQ(caret_->FieldRect(), fwRect(10, 101, 10, 10)) << RectText(caret_->FieldRect());
    }
    if (c.nativeEdit) M()->UnregisterTextInput(w);
  }
  w->SetKind(MW_KIND_WINDOW);
  w->textInput = false;
}

// A dropped-down list box stands for the box it drops down from: the field
// is the box's, and the box becomes the caret's window.
TEST_F(Caret, ADroppedDownListBoxUsesTheWindowItDropsDownFrom) {
  ProbeWindow* box = Win("Box", fwRect(0, 200, 100, 230), nullptr, 0, kGreen);
  ProbeWindow* list = Win("List", fwRect(0, 0, 100, 100), nullptr, 0, kGreen);
  list->SetKind(MW_KIND_LIST_BOX);
  list->SetDropDown(box);
  caret_->SetPosition(fwPoint(10, 210), list);
  fwRect area;
  EXPECT_FALSE(caret_->Draw(&area));
  EXPECT_EQ(caret_->Window(), box);
  EXPECT_EQ(caret_->FieldRect(), fwRect(10, 231, 10, 210)) << RectText(caret_->FieldRect());
}

}  // namespace
}  // namespace wintest
