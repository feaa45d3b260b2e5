// The security settings window (see uiSecuritySettingsWindow.h).
#include "ui/screens/uiSecuritySettingsWindow.h"

#include <initializer_list>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/ids/fwEventIds.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/base/uiScreenTransitions.h"
#include "ui/screens/uiCertListScreen.h"
#include "ui/screens/uiCertificateShared.h"
#include "ui/screens/uiFormFields.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiStaticText.h"

namespace {

// The order is fixed: index i is also the flag bit, the offset from kTextFirstBox and the offset
// from kLayoutFirstControl. "Enable SSL 3.0" at index 4 is therefore bit 0x10, text 713 and layout
// 451. Moving an entry changes which setting a box stores.
constexpr const char* kBoxFallbacks[uiSecuritySettingsWindow::kBoxes] = {
    "Accept Cookies", "Auto Complete", "Send Referrer", "Enable Authentication Caching",
    "Enable SSL 3.0", "Enable SSL 2.0", "Enable TLS 1.0"};
// With seven boxes this is (1 << 7) - 1 = 0x7f.
constexpr uint32_t kAllBoxes = (1u << uiSecuritySettingsWindow::kBoxes) - 1;

// Ends an owned window: destroyed, and deleted once the event being
// handled is over.
template <class T>
void EndOwned(T*& window) {
  // The slot is emptied before the window ends, so an event it sends while ending no longer
  // matches the member.
  if (T* w = window) {
    window = nullptr;
    uiDeferredRelease::End(w);
  }
}

}  // namespace

uiSecuritySettingsWindow::uiSecuritySettingsWindow() = default;

// The windows are ended first, while all the objects still exist, and only then are the objects
// deleted. Each pointer is dropped as well, so nothing here is deleted twice.
uiSecuritySettingsWindow::~uiSecuritySettingsWindow() {
  uiSecuritySettingsWindow::Destroy();
  for (uiStaticText*& box : m_boxes) {
    uiStaticText* b = box;
    box = nullptr;
    delete b;
  }
  for (uiButton** button : {&m_rootButton, &m_currentButton}) {
    uiButton* b = *button;
    *button = nullptr;
    delete b;
  }
  for (uiWindow* owned : {static_cast<uiWindow*>(m_popup), static_cast<uiWindow*>(m_rootScreen),
                          static_cast<uiWindow*>(m_currentScreen)}) {
    if (!owned) continue;
    // The popup and the list screens can be handed to uiDeferredRelease elsewhere in this class,
    // so they are withdrawn from it before being deleted directly.
    uiDeferredRelease::Forget(owned);
    delete owned;
  }
  m_popup = nullptr;
  m_rootScreen = nullptr;
  m_currentScreen = nullptr;
}

// Ends the windows but keeps the objects and their pointers, which the destructor deletes. This is
// why Save and Close can call it from inside an event handler, and why it runs again on
// destruction.
void uiSecuritySettingsWindow::Destroy() {
  for (uiStaticText* box : m_boxes)
    if (box) box->Destroy();
  if (m_rootButton) m_rootButton->Destroy();
  if (m_currentButton) m_currentButton->Destroy();
  if (m_popup) m_popup->Destroy();
  if (m_rootScreen) m_rootScreen->Destroy();
  if (m_currentScreen) m_currentScreen->Destroy();
  uiDialog::Destroy();
}

// Keeps the pointer to the owner's word, not a copy, so the word must stay valid until Save has
// written it. With null flags all boxes start clear and Save stores nothing. The rectangles are
// read before the controls are made, since CreateControls places each control by them.
int uiSecuritySettingsWindow::Create(uiWindow* parent, const fwRect* rect, uint32_t* flags) {
  m_flags = flags;
  const int32_t titleHeight = ui_LayoutRect(kLayoutHeader).Height();
  if (!uiDialog::Create(parent, rect, titleHeight, uiAppContext::Text(kTextTitle, "Security Settings"), 0, 1))
    return 0;
  SetFont(ui_ScaledFontHeight(kFontHeight), 0);
  ReadRects();
  if (m_header) {
    m_header->SetIconImage(kHeaderIcon);
    m_header->Redraw();
  }
  if (m_panel) m_panel->AddListener(this);
  CreateControls();
  return 1;
}

// Nine consecutive layouts from 447: entries 0 to 6 are the check boxes, 7 is the root button and
// 8 the current button.
void uiSecuritySettingsWindow::ReadRects() {
  for (int i = 0; i < kBoxes + 2; ++i) m_rects[i] = ui_LayoutRect(kLayoutFirstControl + uint32_t(i));
}

void uiSecuritySettingsWindow::CreateControls() {
  if (!m_panel) return;
  const int32_t font = ui_ScaledFontHeight(kFontHeight);
  const uint32_t flags = m_flags ? *m_flags : 0;
  for (int i = 0; i < kBoxes; ++i) {
    uiStaticText* box =
        ui_CreateFormCheckBox(this, m_rects[i], uiAppContext::Text(kTextFirstBox + uint32_t(i), kBoxFallbacks[i]), font);
    // A box that can't be made leaves its slot null. The other methods check for that, and Save
    // counts it as clear.
    if (!box) continue;
    // A word of 0x41, for example, ticks boxes 0 and 6.
    if (flags & (1u << i)) {
      box->toggled = 1;
      box->Redraw();
    }
    m_boxes[i] = box;
  }
  const uint32_t texts[2] = {kTextRootButton, kTextCurrentButton};
  const char* fallbacks[2] = {"Root Certificates", "Current Certificate"};
  uiButton** buttons[2] = {&m_rootButton, &m_currentButton};
  for (int i = 0; i < 2; ++i) {
    *buttons[i] = ui_CreateFormButton(this, m_rects[kBoxes + i], uiAppContext::Text(texts[i], fallbacks[i]), font);
  }
}

void uiSecuritySettingsWindow::OnActivate() {
  ui_ShowSoftKeys(this, {{kCommandSave, 17, "Save"}, {0, 0, ""}, {UI_COMMAND_CLOSE_BACK, 5, "Close"}});
}

fwResult uiSecuritySettingsWindow::OnPaint(const fwRect* update) {
  uiDialog::OnPaint(update);
  return MW_OK;
}

fwResult uiSecuritySettingsWindow::OnCommand(int32_t commandId) {
  if (commandId == kCommandSave) {
    if (m_flags) {
      // The word is built from zero, not merged with the old value. Boxes 0, 1 and 6 ticked give
      // 0x43, whatever was stored before.
      uint32_t flags = 0;
      for (int i = 0; i < kBoxes; ++i)
        if (m_boxes[i] && m_boxes[i]->IsToggled()) flags |= 1u << i;
      *m_flags = flags & kAllBoxes;
    }
    Destroy();
  } else if (commandId == UI_COMMAND_CLOSE_BACK || commandId == UI_COMMAND_CLOSE) {
    Destroy();
  }
  return MW_OK;
}

// Clicks on the two buttons go to OnButton. Only three kinds of event reach OnDialogEvent from
// here: characters from the panel, the end of a child reported through this window, and the
// popup's answer. Everything else takes the base class's route.
fwResult uiSecuritySettingsWindow::OnEvent(const uiEvent& event) {
  if (event.Id() == UIEV_CLICKED && event.Window() && (event.Window() == m_rootButton || event.Window() == m_currentButton)) return OnButton(event.Window());
  const bool pass = (event.Id() == EV_CHAR && event.Window() && event.Window() == m_panel) ||
                    (event.Id() == UIEV_CHILD_DESTROYED && event.Window() == this) ||
                    (event.Id() == EV_POPUP_ANSWER && event.Window() && event.Window() == m_popup);
  if (pass) return OnDialogEvent(event);
  return uiDialog::OnEvent(event);
}

fwResult uiSecuritySettingsWindow::OnButton(uiWindow* button) {
  if (button == m_rootButton) OpenRootList();
  else OpenCurrentList();
  return UI_HANDLED;
}

// Shared by both certificate lists. The slot is cleared before the previous screen ends, so
// OnDialogEvent doesn't take the end of the old list for the closing of the current one.
template <class Screen>
void uiSecuritySettingsWindow::OpenListScreen(Screen*& slot) {
  // A list still open from before goes first.
  if (slot) {
    uiWindow* previous = slot;
    slot = nullptr;
    uiDeferredRelease::End(previous);
  }
  auto* screen = new (std::nothrow) Screen();
  if (!screen) return;
  const fwRect rect = ui_LayoutRect(kLayoutScreen);
  // A screen that failed to open has not reached the slot yet, so it is destroyed and deleted on
  // the spot.
  if (!screen->Create(this, &rect)) {
    screen->Destroy();
    delete screen;
    return;
  }
  // The slot is set before the slide runs, because OnDialogEvent recognises a closing list by
  // comparing it with this pointer.
  slot = screen;
  screen->AddListener(this);
  ui_ShowScreenWithSlide(screen);
}

void uiSecuritySettingsWindow::OpenRootList() { OpenListScreen(m_rootScreen); }

// The list opens only when the active page has at least one certificate. Otherwise the user gets a
// notice and no screen is made.
void uiSecuritySettingsWindow::OpenCurrentList() {
  const fwTypedList<uiCertificateRecord>* records = ui_ActiveCertificates();
  if (!records || records->IsEmpty()) {
    ShowNotice(kTextNotSecure);
    return;
  }
  OpenListScreen(m_currentScreen);
}

void uiSecuritySettingsWindow::ShowNotice(uint32_t textId) {
  // At most one notice exists at a time, so an earlier one is ended before the new box is made.
  EndOwned(m_popup);
  auto* box = new (std::nothrow) uiMessageBox();
  if (!box) return;
  const char* text = uiAppContext::Text(textId, "This session was not established using a secure connection.");
  if (!box->Show(this, text, UI_MSGBOX_TIMED, EV_UPDATING_POPUP_DONE, UI_MSGBOX_DEFAULT_TIMEOUT_MS)) {
    box->Destroy();
    delete box;
    return;
  }
  m_popup = box;
  box->AddListener(this);
  // The screen is brought up to date first: the growing box is drawn over
  // what it shows.
  if (ISystem* system = fw_GetSystem()) system->UpdateScreen();
  if (ui_AddScaleTransition(box, 50, 100)) ui_RunTransition(1);
  box->Show(1, 1, 1);
}

fwResult uiSecuritySettingsWindow::OnDialogEvent(const uiEvent& event) {
  switch (event.Id()) {
    case EV_CHAR:
      // Left and right are passed to the panel's active control as a fresh event with the same two
      // words. They count as handled even when no control is active, so the base class never sees
      // them.
      if (event.Key() == KC_LEFT || event.Key() == KC_RIGHT) {
        if (m_panel && m_panel->FocusChainLength() != 0) {
          if (uiWindow* control = m_panel->GetActiveControl()) {
            fwEvent forwarded = {EV_CHAR, 0, event.FirstWord(), event.SecondWord()};
            uiWindow::DispatchEvent(control, &forwarded);
          }
        }
        return UI_HANDLED_SUCCESS;
      }
      break;
    case UIEV_CHILD_DESTROYED: {
      auto* child = event.Source();
      // When the root list closes, the command bar and this window fade, and OnActivate then puts
      // this window's soft keys back. It returns without the base class. The current-certificate
      // list only gets its soft keys restored and goes on to the base class.
      if (child && child == m_rootScreen) {
        uiMainFrame* frame = uiMainFrame::Current();
        if (frame && frame->CommandBar()) ui_AddFadeTransition(frame->CommandBar(), 1, 0, UITRANSITION_MS);
        ui_AddFadeTransition(this, 1, 0, UITRANSITION_MS);
        ui_RunTransition(1);
        OnActivate();
        return MW_OK;
      }
      if (child && child == m_panel) return UI_HANDLED_SUCCESS;
      if (child && child == m_currentScreen) OnActivate();
      break;
    }
    default:
      break;
  }
  return uiDialog::OnDialogEvent(event);
}

// The rectangles must be read again before the loop, which places each control from m_rects. The
// loop uses the same order as ReadRects: boxes first, then the root button, then the current
// button.
void uiSecuritySettingsWindow::OnLayoutChanged(uint32_t value) {
  const fwRect rect = ui_LayoutRect(kLayoutScreen);
  ui_SetWindowRect(this, &rect);
  ReadRects();
  OnActivate();
  for (int i = 0; i < kBoxes + 2; ++i) {
    uiWindow* control = i < kBoxes ? static_cast<uiWindow*>(m_boxes[i])
                                   : static_cast<uiWindow*>(i == kBoxes ? m_rootButton : m_currentButton);
    if (!control) continue;
    control->SetRect(&m_rects[i], 1);
    control->SetContentSize(m_rects[i].Width(), m_rects[i].Height());
  }
  uiDialog::OnLayoutChanged(value);
}
