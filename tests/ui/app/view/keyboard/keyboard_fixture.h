// The keyboard tests' fixture: the popup tests' started engine with the
// layout table of a reference screen, a root window the keyboards sit in,
// and helpers that press keys by code through the headless host.
#pragma once

#include <string>

#include "tests/ui/toolkit/popups/popup_fixture.h"
#include "ui/app/view/uiKeyboard.h"
#include "ui/toolkit/uiEdit.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiResourceInterface.h"

namespace kbtest {

// The screen the layout manager reads: 480x800 or 800x480.
inline bool g_landscape = false;
inline fwResult ReferenceScreenValue(uint32_t id, uintptr_t* out) {
  if (id == uiLayoutManager::kValueClientWidth) *out = g_landscape ? 800 : 480;
  else if (id == uiLayoutManager::kValueClientHeight) *out = g_landscape ? 480 : 800;
  else *out = 0;
  return FW_OK;
}

// The popup fixture's images with the keyboard's UI texts in English.
class KeyboardResources : public IResourceManager {
 public:
  explicit KeyboardResources(IResourceManager* images) : m_images(images) {}
  const char* GetErrorPage(int32_t a, int32_t b, uintptr_t c) override {
    return m_images->GetErrorPage(a, b, c);
  }
  const char* GetString(uint32_t id) override {
    switch (id) {
      case 511: return "Enter";
      case 512: return "Space";
      case 513: return dotCom;
      case 514: return "!@123";
      case 516: return "abc";
      default: return "";
    }
  }
  int32_t GetImage(uint32_t id, fwSize* size, IImage** image) override {
    return m_images->GetImage(id, size, image);
  }
  void ReleaseImage(uint32_t id, uintptr_t p) override { m_images->ReleaseImage(id, p); }
  fwSize GetImageSize(uint32_t id) override { return m_images->GetImageSize(id); }
  uint32_t GetStyleImageId(int32_t kind) override { return m_images->GetStyleImageId(kind); }

  const char* dotCom = ".com";

 private:
  IResourceManager* m_images;
};

class KeyboardTest : public poptest::PopupTest {
 protected:
  void SetUp() override {
    poptest::PopupTest::SetUp();
    if (HasFatalFailure()) return;
    app_.resources = &texts_;
    UseOrientation(false);
    root_ = Gw(fwRect(0, 0, 480, 800));
    // The balloon pieces, so that the preview has real sizes.
    for (uint32_t id = 421; id <= 427; ++id) Image(id, id == 422 ? 10 : 8, 12, 0x336699);
  }
  void TearDown() override {
    g_landscape = false;
    poptest::PopupTest::TearDown();
  }
  void UseOrientation(bool landscape) {
    g_landscape = landscape;
    layout_.SetSystemValueReader(&ReferenceScreenValue);
    layout_.UpdateScreenMetrics();
    app_.layout = &layout_;
  }
  static fwRect Layout(uint32_t id) {
    fwRect r;
    uiAppContext::LayoutManager()->GetRect(id, &r);
    return r;
  }

  // A single-line edit in the upper part of the root with a text.
  uiEdit* Edit(const char* text, uint32_t extraFlags = 0) {
    auto* edit = Own(new uiEdit());
    const fwRect r(10, 100, 470, 150);
    EXPECT_EQ(edit->Create(root_, &r, text), 1);
    if (extraFlags) edit->SetFlags(edit->Flags() | extraFlags);
    edit->Show(1, 0, 0);
    return edit;
  }
  // A shown keyboard for a target (or, with none, from a text), listened
  // to by seen_.
  uiKeyboardPanel* Keyboard(uint32_t mode, uiEdit* target, const char* text = "") {
    auto* keyboard = Own(new uiKeyboardPanel());
    const bool plain = mode == 1 || mode == 2;
    const fwRect r = Layout(plain ? uiKeyboardPanel::kRectPlain : uiKeyboardPanel::kRectWithStrip);
    const int created =
        target ? keyboard->Create(root_, &r, target, mode) : keyboard->CreateWithText(root_, &r, text, mode);
    EXPECT_EQ(created, 1);
    keyboard->AddListener(&seen_);
    keyboard->Show(1, 1, 0);
    Pump();
    return keyboard;
  }
  // The index of a code on the keyboard's current page, -1 when absent.
  static int32_t IndexOf(const uiKeyboardPanel* keyboard, char16_t code) {
    const uiKeyPage& page = keyboard->CurrentPage();
    for (int32_t i = 0; i < page.UsedKeys(); ++i) {
      if (page.Code(i) == code) return i;
    }
    return -1;
  }
  // The centre of a key on the screen (the host's coordinates).
  static fwPoint Centre(uiKeyboardPanel* keyboard, char16_t code) {
    const int32_t index = IndexOf(keyboard, code);
    EXPECT_GE(index, 0) << "no key " << int(code) << " on page " << keyboard->CurrentPageIndex();
    const fwRect r = keyboard->CurrentPage().KeyRect(index);
    fwPoint p((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    keyboard->ClientToScreenPoint(&p);
    return p;
  }
  void TapKey(uiKeyboardPanel* keyboard, char16_t code) {
    const fwPoint p = Centre(keyboard, code);
    Host().Tap(p.x, p.y);
  }
  // Types text: letters, digits and the characters of the pages, switching
  // pages with KBK_CAPS and KBK_SYMBOLS as a user would.
  void TypeText(uiKeyboardPanel* keyboard, const std::u16string& text) {
    for (char16_t c : text) {
      if (c == u' ') c = KBK_SPACE;
      for (int tries = 0; tries < 4 && IndexOf(keyboard, c) < 0; ++tries) {
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == KBK_SPACE;
        const bool onLetters = keyboard->PageState() < 2;
        if (letter != onLetters) TapKey(keyboard, KBK_SYMBOLS);
        else TapKey(keyboard, KBK_CAPS);
      }
      TapKey(keyboard, c);
    }
  }
  static std::string Text(uiEdit* edit) {
    std::string out(edit->TextBytes() + 1, '\0');
    edit->GetText(out.data(), out.size());
    out.resize(std::strlen(out.c_str()));
    return out;
  }

  KeyboardResources texts_{&images_};
  uiWindow* root_ = nullptr;
  poptest::Listener seen_;
};

}  // namespace kbtest
