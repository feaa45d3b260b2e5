// The text input tests' fixture: the window tests' started engine, again
// over a device root laid out with the device's fonts (DejaVu Sans as the
// only family), text inputs made through the middleware's class factory,
// and a notification handler that records what they report.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "framework/port/fwFile.h"
#include "framework/port/fwNativeEdit.h"
#include "graphics/fonts/gxFontHost.h"
#include "middleware/controls/mwTextInput.h"
#include "platform/win32/win32_file.h"
#include "platform/win32/win32_strings.h"
#include "tests/middleware/windows/scrollbar_fixture.h"

namespace wintest {

struct Seen {
  uint32_t code;
  uintptr_t param1;
  uintptr_t param2;
};

class TextInputTest : public ScrollBarTest {
 public:
  static constexpr int kFontSize = 16;

  // The scroll bar tests' set-up, with the engine started once, over the
  // laid-out root.
  void SetUp() override {
    Trace().clear();
    ASSERT_TRUE(Root() && laidOut_) << "the device root could not be laid out";
    Corvane_SetDeviceRoot(Root()->path().c_str());
    std::string folder;
    ASSERT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
    std::filesystem::create_directories(folder);
    std::ofstream(std::filesystem::path(folder) / "cwconfiguration.ini", std::ios::binary)
        << "[FONT_SETTING]\r\nLanguage=str:English\r\nDefault_Font_Index=int:0\r\nUse_Second_Font=bool:false\r\n"
           "Use_First_Loading=bool:false\r\nFamily_Count=int:1\r\nFace_Name_1=str:DejaVuSans\r\n"
           "Font_Path_1_Normal=str:DejaVuSans.ttf\r\n";
    engine_ = std::make_unique<engine::Engine>(Root()->path());
    ASSERT_TRUE(engine_->started());
    gx_InstallFontHost();
    shell_ = engine_->StartShell(nullptr, this);
    ASSERT_NE(shell_, nullptr);
    shell_->PaintWindow(nullptr);
    paints.clear();
    notes.clear();
    Trace().clear();
    Current() = this;
    Self() = this;
    seen.clear();
  }

  void TearDown() override {
    // The controls go first: a parent that ends while its child holds the
    // focus would hear the child's notifications from its own destructor.
    for (mwTextInput* t : inputs_) t->Destroy();
    for (mwTextInput* t : inputs_) t->Release();
    inputs_.clear();
    ScrollBarTest::TearDown();
    Self() = nullptr;
  }

  // One laid-out root for the whole suite (laying it out takes a while);
  // every test starts its own engine in it.
  static void SetUpTestSuite() {
    Root() = new corvane::testhost::DeviceRoot();
    laidOut_ = Root()->Layout();
  }
  static void TearDownTestSuite() {
    delete Root();
    Root() = nullptr;
  }
  static corvane::testhost::DeviceRoot*& Root() {
    static corvane::testhost::DeviceRoot* root = nullptr;
    return root;
  }
  static inline bool laidOut_ = false;

  static TextInputTest*& Self() {
    static TextInputTest* self = nullptr;
    return self;
  }

  static fwResult Record(fwEvent* event, uintptr_t) {
    if (TextInputTest* self = Self()) self->seen.push_back({event->id, event->param1, event->param2});
    return MW_OK;
  }

  // A text input from the class factory, created in `parent` at `rect`,
  // shown, its notifications recorded; the test's reference.
  mwTextInput* MakeInput(mwWindow* parent, const fwRect& rect, uint32_t style = MW_TIS_SINGLE_LINE,
                         bool listen = true) {
    IBase* object = nullptr;
    fwComponentManager::GetInstance()->CreateInstance(CLSID_TEXT_INPUT, &object);
    mwTextInput* input = mw_TextInputOf(object);
    EXPECT_NE(input, nullptr);
    if (!input) return nullptr;
    inputs_.push_back(input);
    if (style != MW_TIS_SINGLE_LINE) input->Table()->SetStyle(style);
    input->SetFontAttribute(MW_FONT_ATTR_SIZE, kFontSize);
    EXPECT_EQ(input->Table()->Create(&rect, parent, 0), MW_OK);
    if (listen) input->Table()->SetNotifyCallback(&Record);
    input->Show(1, 0);
    return input;
  }

  std::vector<uint32_t> Codes() const {
    std::vector<uint32_t> codes;
    for (const Seen& s : seen) codes.push_back(s.code);
    return codes;
  }

  std::string Text(mwTextInput* input) {
    uint32_t n = 0;
    input->Table()->GetTextLength(&n);
    std::string text(n + 1, '\0');
    if (n == 0) return std::string();
    EXPECT_EQ(input->Table()->GetText(text.data()), MW_OK);
    text.resize(n);
    return text;
  }

  std::vector<Seen> seen;
  std::vector<mwTextInput*> inputs_;
};

}  // namespace wintest
