// Text edit tests: the toolkit's application fixture over a device root laid
// out with the device's fonts (DejaVu Sans as the one family), the driven
// tick source, and edits made and shown by the fixture that count the
// UIEV_TEXT_CHANGED they see.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "framework/port/fwFile.h"
#include "framework/port/fwTimer.h"
#include "graphics/fonts/gxFontHost.h"
#include "platform/win32/win32_file.h"
#include "tests/graphics/fonts/font_fixture.h"
#include "tests/ui/toolkit/widgets/app_fixture.h"
#include "tests/ui/toolkit/widgets/dejavu_root.h"
#include "ui/toolkit/uiEdit.h"

namespace tktest {

// An edit that counts its text-change events.
class CountingEdit : public uiEdit {
 public:
  int changes = 0;
  fwResult OnEvent(const uiEvent& event) override {
    if (event.Id() == UIEV_TEXT_CHANGED && event.FirstWord() == reinterpret_cast<uintptr_t>(this)) ++changes;
    return uiEdit::OnEvent(event);
  }
  std::string Text() {
    std::string out(TextBytes(), '\0');
    if (!GetText(out.data(), out.size())) return "<none>";
    out.resize(std::strlen(out.c_str()));
    return out;
  }
};

class EditTest : public toolkit_test::DejaVuTest<AppTest> {
 protected:
  static constexpr int kFontHeight = 16;

  void TearDown() override {
    if (!root_.ready()) return;
    engine::ManualTicks::StepPerRead(31);
    DejaVuTest::TearDown();
  }

  // A created, shown edit at `rect` (screen pixels) in the DejaVu font.
  CountingEdit* Edit(fwRect rect, uint32_t flags = UIEDIT_SINGLELINE, const char* text = nullptr) {
    auto* edit = Own(new CountingEdit());
    edit->SetFont(kFontHeight, 0);
    EXPECT_EQ(edit->Create(nullptr, &rect, text), 1);
    if (flags != UIEDIT_SINGLELINE) edit->SetFlags(flags);
    edit->Show(1, 0, 0);
    edit->changes = 0;
    return edit;
  }
  // Types a key into the edit as the keyboard does.
  static fwResult Key(uiEdit* edit, uint32_t key) { return edit->OnKeyDown(key); }
  static void Type(uiEdit* edit, const char* ascii) {
    for (const char* p = ascii; *p; ++p) edit->OnKeyDown(uint8_t(*p));
  }

  corvane::testhost::HeadlessHost& Host() { return E().host(); }
  // Time passes; every 100 ms the platform timer's tick reaches the library.
  void Hold(uint32_t ms) {
    while (ms >= 100) {
      engine::ManualTicks::Advance(100);
      E().Send(WM_TIMER, reinterpret_cast<WPARAM>(fw_GetPlatformTimer()), 0);
      ms -= 100;
    }
    engine::ManualTicks::Advance(ms);
  }

  engine::ManualTicks ticks_;
};

}  // namespace tktest
