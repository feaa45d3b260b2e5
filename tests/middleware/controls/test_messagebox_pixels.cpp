// The message box's pixels against Pillow references drawn from the
// drawing rules of the box and its buttons (test_msgbox_reference.py):
// kinds 1, 3 and 6, with distinct theme colours for every word.
#include <string>

#include "middleware/controls/mwMessageBoxControl.h"
#include "middleware/controls/mwMessageBoxParts.h"
#include "middleware/windows/mwTheme.h"
#include "tests/middleware/controls/button_fixture.h"

namespace buttontest {
namespace {

// Each run takes one kind, gives the shared theme known colours and a preset rectangle, and brings
// a box up on the engine. The measured text and button sizes are then read back from the live box
// and sent to the reference script with the colours, so both pictures start from the same
// measurements. TearDown undoes the theme changes before the base class shuts down, because later
// tests use the same theme instance.
class MessageBoxPixels : public ButtonsTest, public ::testing::WithParamInterface<uint32_t> {
 public:
  void TearDown() override {
    if (mwTheme* theme = mwTheme::GetInstance()) {
      theme->ResetColors();
      theme->SetRectValue(MW_THEME_MESSAGE_BOX, nullptr);
    }
    ButtonsTest::TearDown();
  }
};

TEST_P(MessageBoxPixels, MatchTheReference) {
  const uint32_t kind = GetParam();
  referenceScript = CORVANE_SOURCE_DIR "/tests/middleware/controls/test_msgbox_reference.py";
  mwTheme* theme = mwTheme::GetInstance();
  uint32_t group5[10], group0[29];
  for (int i = 0; i < 10; ++i) group5[i] = Shade(5, i);
  group5[9] = 300;  // the box width
  for (int i = 0; i < 29; ++i) group0[i] = Shade(11, i);
  theme->SetColorGroup(MW_THEME_MESSAGE_BOX, group5);
  theme->SetColorGroup(MW_THEME_BUTTON, group0);
  const fwRect preset(0, 100, 480, 500);
  theme->SetRectValue(MW_THEME_MESSAGE_BOX, &preset);

  auto* itf = New<IMessageBox>(CLSID_MESSAGE_BOX);
  ASSERT_NE(itf, nullptr);
  // The buttons form a chain through their first member, so the last is built first: yes points to
  // no, and the description needs only yes.
  mwMessageBoxButton no{nullptr, "No", 2};
  mwMessageBoxButton yes{&no, "Yes", 1};
  mwMessageBoxDesc desc{};
  desc.title = "Question";
  desc.message = "Do you want to go on with this page and everything on it?";
  desc.kind = kind;
  desc.firstButton = &yes;
  desc.inputText = "typed";
  ASSERT_EQ(itf->Create(&desc, 0, 0, 0), MW_OK);
  mwMessageBox* box = mw_MessageBoxOf(itf);
  box->Show(1, 0);
  box->InvalidateRect(nullptr, 0);
  box->Update();
  Cycle();
  const fwRect r = box->BoxRect();
  // The preset rectangle is 480 wide but word 9 says 300: the word decides the width.
  ASSERT_EQ(r.Width(), 300);
  mwMessageBoxPart* part = box->Part();
  ASSERT_GT(part->LineCount(), 1u) << "the message wraps";
  auto* buttons = static_cast<mwMsgPartButtons*>(part);
  int32_t inputHeight = 0;
  // The cast holds only for kind 6; the other kinds send 0 as the input height.
  if (kind == 6) inputHeight = static_cast<mwMsgPartPrompt*>(part)->InputRect().Height();
  std::string job = "msgbox " + std::to_string(r.Width()) + " " + std::to_string(r.Height()) + " " +
                    std::to_string(kind) + " " + std::to_string(part->LineHeight()) + " " +
                    std::to_string(part->LineCount()) + " " + std::to_string(inputHeight);
  // Two buttons are always written. A missing one gives "0 0", so the fields after it keep their
  // places in the job.
  for (int i = 0; i < 2; ++i) {
    mwMsgButton* b = i < buttons->ButtonCount() ? buttons->Button(i) : nullptr;
    job += " " + std::to_string(b ? b->labelWidth : 0) + " " + std::to_string(b ? b->labelHeight : 0);
  }
  job += " " + std::to_string(part->Focus());
  for (uint32_t w : group5) job += " " + Hex(w);
  for (uint32_t w : group0) job += " " + Hex(w);
  std::string first;
  int unsure = 0;
  EXPECT_EQ(CompareWithReference(job, r, &first, &unsure), 0) << first;
  // The text bands (title and message lines, full width) and the input field
  // are left out; frame, fills and buttons stay.
  EXPECT_LT(unsure, r.Width() * r.Height() * 2 / 3) << "a third of the box at least is compared";
}

INSTANTIATE_TEST_SUITE_P(Kinds, MessageBoxPixels, ::testing::Values(1u, 3u, 6u));

}  // namespace
}  // namespace buttontest
