// The fixture of the push button, check box and list box tests: the paint
// tests' started engine on a device root laid out with the device's fonts
// (so that the controls measure and draw text), controls made through the
// class factory, a notification handler that records what they report,
// the driven clock of the timers, and the Pillow references of
// test_buttons_reference.py compared with the host's screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/port/fwTimer.h"
#include "graphics/fonts/gxFontHost.h"
#include "middleware/controls/mwButton.h"
#include "middleware/controls/mwCheckBox.h"
#include "middleware/controls/mwListBox.h"
#include "tests/graphics/fonts/font_fixture.h"
#include "tests/middleware/windows/paint_fixture.h"
#include "tests/middleware/windows/scrollbar_fixture.h"
#include "tests/middleware/windows/test_canvas_util.h"
#include "platform/win32/win32_strings.h"

namespace buttontest {

using wintest::Note;
using wintest::Notes;

class ButtonsTest : public wintest::PaintTest {
 public:
  void SetUp() override {
    // The window tests' started engine, on a device root with fonts.
    wintest::Trace().clear();
    corvane::testhost::DeviceRoot* root = SharedRoot();
    ASSERT_NE(root, nullptr) << "the device root could not be laid out";
    Corvane_SetDeviceRoot(root->path().c_str());
    std::string folder;
    ASSERT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
    std::filesystem::create_directories(folder);
    std::ofstream(std::filesystem::path(folder) / "cwconfiguration.ini", std::ios::binary)
        << "[FONT_SETTING]\r\n" << fonts_test::TwoFamilies(false, false);
    engine_ = std::make_unique<engine::Engine>(root->path());
    ASSERT_TRUE(engine_->started());
    gx_InstallFontHost();
    shell_ = engine_->StartShell(&Hook, this);
    ASSERT_NE(shell_, nullptr);
    shell_->PaintWindow(nullptr);
    Cycle();
    paints.clear();
    Current() = this;
    notes.clear();
    wintest::Trace().clear();
  }

  void TearDown() override {
    for (IBase* object : objects_) object->Release();
    objects_.clear();
    wintest::PaintTest::TearDown();
  }

  // One device root laid out for every test of the program (laying one out
  // runs the layout script: too slow for each test); the engine of each
  // test starts over it.
  static corvane::testhost::DeviceRoot* SharedRoot() {
    static std::unique_ptr<corvane::testhost::DeviceRoot> root;
    static bool tried = false;
    if (!tried) {
      tried = true;
      root = std::make_unique<corvane::testhost::DeviceRoot>();
      if (!root->Layout()) root.reset();
    }
    return root.get();
  }

  static ButtonsTest*& Current() {
    static ButtonsTest* current = nullptr;
    return current;
  }

  // The notification handler of the controls under test: records and
  // answers success.
  static fwResult Notified(fwEvent* event, uintptr_t) {
    Current()->notes.push_back({event->id, event->param1, event->param2});
    return MW_OK;
  }

  // An object of the class factory with the test's reference (dropped at
  // the end of the test).
  template <class T>
  T* New(fwClassId id) {
    IBase* object = nullptr;
    fwComponentManager::GetInstance()->CreateInstance(id, &object);
    EXPECT_NE(object, nullptr) << id;
    if (object) objects_.push_back(object);
    return static_cast<T*>(object);
  }

  mwButton* NewButton(const fwRect& rect, const char16_t* label = nullptr) {
    auto* b = New<IButton>(CLSID_BUTTON);
    if (!b) return nullptr;
    EXPECT_EQ(b->Create(&rect, nullptr, 0, label), MW_OK);
    b->SetNotifyCallback(&Notified);
    mwButton* button = mw_ButtonOf(b);
    button->Show(1, 0);
    return button;
  }

  mwCheckBox* NewCheckBox(const fwRect& rect) {
    auto* c = New<ICheckBox>(CLSID_CHECK_BOX);
    if (!c) return nullptr;
    EXPECT_EQ(c->Create(&rect, nullptr, 0), MW_OK);
    c->SetNotifyCallback(&Notified);
    mwCheckBox* box = mw_CheckBoxOf(c);
    box->Show(1, 0);
    return box;
  }

  // A shown list box with `n` items "Item 0", "Item 1" ... whose data is
  // 100 + index.
  mwListBox* NewList(const fwRect& rect, uint32_t style = 0, int n = 0) {
    auto* l = New<IListBox>(CLSID_LIST_BOX);
    if (!l) return nullptr;
    EXPECT_EQ(l->Create(&rect, nullptr, 0), MW_OK);
    l->SetNotifyHandler(&Notified);
    if (style) l->SetStyle(style);
    for (int i = 0; i < n; ++i) {
      const std::string text = "Item " + std::to_string(i);
      l->AddItemUtf8(text.c_str(), uint32_t(i), uintptr_t(100 + i));
    }
    mwListBox* list = mw_ListBoxOf(l);
    list->Show(1, 0);
    return list;
  }

  // A timer tick `ms` later on the driven clock, handed back by the host.
  void Tick(uint32_t ms = 100) {
    engine::ManualTicks::Advance(ms);
    Send(WM_TIMER, reinterpret_cast<WPARAM>(fw_GetPlatformTimer()), 0);
  }

  // The codes of the notes, in order.
  std::vector<uint32_t> Codes() const {
    std::vector<uint32_t> codes;
    for (const Note& n : notes) codes.push_back(n.code);
    return codes;
  }

  // Compares the host's screen at `rect` with the Pillow reference of a
  // job of test_buttons_reference.py: pixels "-" are left out. The number
  // of mismatches (the first one described in `first`).
  // `all` gets every pixel of the reference (screen colours), the left-out
  // ones too.
  int CompareWithReference(const std::string& job, const fwRect& rect, std::string* first, int* unsure = nullptr,
                           std::vector<uint32_t>* all = nullptr) {
    int status = 0;
    const std::string out =
        canvas_test::Run("/usr/bin/python3 '" + referenceScript + "'", job + "\n", &status);
    EXPECT_EQ(status, 0) << "python3-pil missing?";
    std::istringstream reference(out);
    int mismatches = 0, skipped = 0;
    for (int y = 0; y < rect.Height(); ++y) {
      for (int x = 0; x < rect.Width(); ++x) {
        std::string word;
        if (!(reference >> word)) return -1;
        if (word == "-") {
          ++skipped;
          continue;
        }
        const uint32_t rgb = uint32_t(std::stoul(word, nullptr, 16));
        const uint32_t expected = wintest::ScreenPixel(((rgb >> 16) & 0xff) | (rgb & 0xff00) | ((rgb & 0xff) << 16));
        const uint32_t got = E().host().Pixel(rect.left + x, rect.top + y) & 0xffffffu;
        if (got != expected && mismatches++ == 0 && first) {
          char text[96];
          std::snprintf(text, sizeof text, "first at (%d, %d): %06x, reference %06x", x, y, got, expected);
          *first = text;
        }
      }
    }
    if (unsure) *unsure = skipped;
    if (all) {
      all->clear();
      for (std::string word; reference >> word;) {
        const uint32_t rgb = uint32_t(std::stoul(word, nullptr, 16));
        all->push_back(wintest::ScreenPixel(((rgb >> 16) & 0xff) | (rgb & 0xff00) | ((rgb & 0xff) << 16)));
      }
    }
    return mismatches;
  }

  Notes notes;
  engine::ManualTicks ticks_;
  // The Pillow script that CompareWithReference runs.
  std::string referenceScript = CORVANE_SOURCE_DIR "/tests/middleware/controls/test_buttons_reference.py";

 protected:
  std::vector<IBase*> objects_;
};

// Colour words that the 16-bit screen keeps apart: word i of a record.
inline mwColor Shade(uint32_t seed, int i) {
  return mwColor((0x2a1408u * uint32_t(i + 1) + seed * 0x0c1830u + 0x103060u * uint32_t(i % 4)) & 0xffffffu);
}

inline std::string Hex(mwColor c) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", c & 0xffffffu);
  return text;
}

}  // namespace buttontest
