// The browser view's page text fields: the focused element the core reports,
// the text-input state (1 no field, 2 and 3 a field is edited, 0 the core
// ended editing while the view still holds the field), the host's text
// exchange for the view made at start-up (the host edits the field's text,
// the view writes it back), and the magnifier's placement over a field while
// a finger rests on it. UI thread only.
#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwObject.h"
#include "framework/fwWString.h"
#include "middleware/windows/mwWindow.h"
#include "framework/engine/cvEngine.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/view/uiViewApi.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/view/uiPageMagnifier.h"
#include "ui/app/base/uiBrowserAppInterface.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/app/base/uiPort.h"
#include "ui/app/view/uiWebView.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiGestureTracker.h"
#include "ui/toolkit/uiLayoutManager.h"

namespace {

constexpr uint32_t kMinTextCapacity = 512;
constexpr uint32_t kLayoutMagnifier = 322;
constexpr uint32_t kLayoutMagnifierSource = 323;
constexpr int32_t kFieldReach = 40;
constexpr int32_t kMagnifierLift = 20;

// The element's editable-text interface (one reference), or null.
IEngineEditable* EditableOf(uintptr_t element) {
  auto* object = reinterpret_cast<IBase*>(element);
  void* out = nullptr;
  if (!object || fw_Failed(fw_QueryInterface(object, CORE_IID_EDITABLE, &out)) || !out) return nullptr;
  return static_cast<IEngineEditable*>(out);
}

// Whether the element answers that it is an editable text control; its
// lower-case tag name in `tag` when asked.
bool EditableText(uintptr_t element, fwString* tag) {
  IEngineEditable* editable = EditableOf(element);
  if (!editable) return false;
  uint8_t yes = 0;
  bool ok = fw_Succeeded(editable->IsEditableText(&yes)) && yes;
  if (ok && tag) {
    int32_t length = 0;
    if (fw_Succeeded(editable->GetTagName(nullptr, &length)) && length > 0 && length < 64) {
      char16_t buffer[64] = {};
      int32_t size = length;
      if (fw_Succeeded(editable->GetTagName(buffer, &size))) {
        fwWString wide(buffer, size > 0 && buffer[size - 1] == 0 ? size - 1 : size);
        wide.Encode(70, *tag);
        char* text = const_cast<char*>(tag->GetString());
        for (int i = 0; i < tag->GetLength(); ++i) {
          if (text[i] >= 'A' && text[i] <= 'Z') text[i] = char(text[i] - 'A' + 'a');
        }
      }
    }
  }
  editable->Release();
  return ok;
}

// The length of the longest prefix of a text made of whole, well-formed
// UTF-8 characters: what a host left behind a broken or cut character is
// not written into the page.
size_t WholeUtf8Prefix(const char* text, size_t length) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < length) {
    const unsigned char lead = p[i];
    size_t n = lead < 0x80 ? 1 : (lead >= 0xc2 && lead <= 0xdf) ? 2 : (lead >= 0xe0 && lead <= 0xef) ? 3
                                 : (lead >= 0xf0 && lead <= 0xf4) ? 4 : 0;
    if (n == 0 || i + n > length) break;
    bool ok = true;
    for (size_t k = 1; k < n; ++k) ok = ok && (p[i + k] & 0xc0) == 0x80;
    if (!ok) break;
    i += n;
  }
  return i;
}

fwSize LayoutSize(uint32_t id) {
  const fwRect rect = ui_LayoutRect(id);
  return fwSize(rect.Width(), rect.Height());
}

}  // namespace

// ------------------------------------------------------------ focus and state

void uiBrowser::ReleaseFocusedElement() {
  if (m_focusedElement) {
    reinterpret_cast<IBase*>(m_focusedElement)->Release();
    m_focusedElement = 0;
  }
}

bool uiBrowser::IsEditable(uintptr_t element) { return EditableText(element, nullptr); }

int32_t uiBrowser::OnFocusElement(uintptr_t element) {
  fwString tag;
  if (!EditableText(element, &tag)) return UI_VIEW_OK;
  reinterpret_cast<IBase*>(element)->AddRef();
  ReleaseFocusedElement();
  m_focusedElement = element;
  m_elementKind = tag == "input" ? 1 : tag == "textarea" ? 2 : 0;
  m_elementFocused = 1;
  return UI_VIEW_OK;
}

int32_t uiBrowser::OnBlurElement(uintptr_t element) {
  if (!IsEditable(element)) return UI_VIEW_OK;
  if (m_controller) m_controller->SetFindParam(0);
  ReleaseFocusedElement();
  m_elementKind = 0;
  m_caret[0] = m_caret[1] = m_caret[2] = 0;
  m_elementFocused = 0;
  return UI_VIEW_OK;
}

int32_t uiBrowser::OnTextInputState(uintptr_t on) {
  if (on) {
    if (m_textInputState == 1) m_textInputState = 2;
    else if (m_textInputState == 0) m_textInputState = 3;
  } else {
    if (m_textInputState == 3) m_textInputState = 0;
    else if (m_textInputState == 2) m_textInputState = 1;
  }
  return UI_VIEW_OK;
}

bool uiBrowser::FrameKeyboardShown() {
  uiViewHost* frame = uiViewHost::Current();
  return frame && frame->IsFrameKeyboardVisible();
}

bool uiBrowser::InFullScreen() { return ui_PortGetScreenViewState() == 1; }

int32_t uiBrowser::OnCaretChange(uintptr_t, uintptr_t, uintptr_t a3, uintptr_t a4, uintptr_t a5) {
  if (!FieldEdited()) return UI_VIEW_OK;
  const bool keyboard = FrameKeyboardShown();
  if (keyboard) {
    m_caret[0] = a3;
    m_caret[1] = a4;
    m_caret[2] = a5;
    // A selection: a long press must not start over it.
    if (a4 != a5) {
      if (uiGestureTracker* tracker = GestureTracker()) tracker->StopTimer();
    }
  }
  if (m_mode == BVMODE_IDLE && (InFullScreen() || (keyboard && !m_pointerHeld))) {
    fwEvent event = {EV_VIEW_EVENT_42, 0, 0, 0};
    if (Native()) Native()->PostEvent(&event);
  }
  return UI_VIEW_OK;
}

int32_t uiBrowser::OnTapDone() {
  if (m_textInputState == 2 && m_host.exchangeText) {
    RunTextEditHook();
  } else if (m_textInputState == 0) {
    ReleaseFocusedElement();
    m_textInputState = 1;
  }
  // A field now edited by a tap is typed into on the frame keyboard: the
  // frame applies its screen mode, which lays the keyboard below the field
  // (none in pointer mode).
  if (FieldEdited() && !FrameKeyboardShown()) {
    if (uiViewHost* frame = uiViewHost::Current()) {
      if (frame->ActiveView() == this) frame->UpdateScreenMode(0, 0, 0);
    }
  }
  m_userTapped = 0;
  if (m_elementFocused) {
    if (m_controller) m_controller->SetFindParam(1);
    m_elementFocused = 0;
  }
  return UI_VIEW_REFUSED;
}

void uiBrowser::ReleaseTracker() {
  ReleaseFocusedElement();
  m_textInputState = 1;
  m_elementKind = 0;
  m_caret[0] = m_caret[1] = m_caret[2] = 0;
}

// ------------------------------------------------------------ the text exchange

void uiBrowser::RunTextEditHook() {
  if (!m_focusedElement || !m_controller) {
    m_textInputState = 1;
    return;
  }
  ISystem* system = fw_GetSystem();
  if (!system) return;
  // The capacity leaves room for the field's text in any encoding the host
  // may hand back: at least 512 bytes and three bytes per unit of the text.
  uint32_t length = 0;
  if (!m_controller->GetFieldText(m_focusedElement, nullptr, &length)) length = 0;
  uint64_t wanted = uint64_t(length) * 3 + 1;
  if (wanted < kMinTextCapacity) wanted = kMinTextCapacity;
  if (wanted > 0x1000000u) wanted = 0x1000000u;
  const uint32_t capacity = uint32_t(wanted);
  auto* buffer = static_cast<char*>(system->Alloc(capacity + 1));
  if (!buffer) return;
  std::memset(buffer, 0, capacity + 1);
  uint32_t size = capacity + 1;
  m_controller->GetFieldText(m_focusedElement, buffer, &size);
  int32_t x = 0, y = 0, w = 0, h = 0;
  ui_GetNodeRect(m_controller, m_focusedElement, &x, &y, &w, &h);
  fwHostTextRecord record = {intptr_t(capacity), buffer, x, y, x + w, y + h};
  const uintptr_t element = m_focusedElement;
  reinterpret_cast<IBase*>(element)->AddRef();
  m_host.exchangeText(m_host.parent, &record);
  // Whatever the host left: ended within the capacity at a whole character.
  buffer[capacity] = 0;
  buffer[WholeUtf8Prefix(buffer, std::strlen(buffer))] = 0;
  if (IsLive(this) && m_controller) m_controller->SetFieldValue(element, buffer);
  reinterpret_cast<IBase*>(element)->Release();
  system->Free(buffer);
  m_textInputState = 2;
}

// ------------------------------------------------------------ the magnifier

bool uiBrowser::MagnifierPlacement(int32_t x, int32_t y, const fwRect& field, bool singleLine, fwSize size,
                                   fwSize source, int32_t screenLeft, int32_t screenTop, fwRect* window,
                                   fwRect* sourceRect) {
  if (singleLine && y >= field.top - kFieldReach && y <= field.bottom + kFieldReach) {
    y = field.top + field.Height() / 2;
  }
  const fwRect reach(field.left - kFieldReach, field.top - kFieldReach, field.right + kFieldReach,
                     field.bottom + kFieldReach);
  if (x < reach.left || x >= reach.right || y < reach.top || y >= reach.bottom) return false;
  const int32_t w = size.width, h = size.height;
  const int32_t left = x - w / 2 + screenLeft;
  const int32_t bottom = y - kMagnifierLift + screenTop;
  fwRect rect(left, bottom - h, left + w, bottom);
  if (rect.top < 0) {
    // Pushed down, but not fully inside the screen.
    const int32_t move = (h / 2) * rect.top / (h + kMagnifierLift) - rect.top;
    rect.top += move;
    rect.bottom += move;
  }
  if (window) *window = rect;
  if (sourceRect) {
    *sourceRect = fwRect(x - source.width / 4, y - source.height / 4, x + source.width / 4, y + source.height / 4);
  }
  return true;
}

void uiBrowser::ShowMagnifier(int32_t x, int32_t y) {
  if (m_magnifierShown) m_magnifierShown = 0;
  if (!m_focusedElement) return;
  uiViewHost* frame = uiViewHost::Current();
  uiBrowser* active = frame ? static_cast<uiBrowser*>(frame->ActiveView()) : nullptr;
  uiWebView* controller = (active && IsLive(active) && active->Controller()) ? active->Controller() : m_controller;
  int32_t fx = 0, fy = 0, fw = 0, fh = 0;
  ui_GetNodeRect(controller, m_focusedElement, &fx, &fy, &fw, &fh);
  fwRect screen;
  if (Native()) Native()->GetRect(0, &screen);
  fwRect window, source;
  if (!MagnifierPlacement(x, y, fwRect(fx, fy, fx + fw, fy + fh), m_elementKind == 1, LayoutSize(kLayoutMagnifier),
                          LayoutSize(kLayoutMagnifierSource), screen.left, screen.top, &window, &source)) {
    return;
  }
  // The magnifier window comes with the page-overlay unit; its placement and
  // source are kept for it.
  m_magnifierRect = window;
  m_magnifierSource = source;
  m_magnifierShown = 1;
  if (m_pageMagnifier) m_pageMagnifier->ShowAt(window, source);
}
