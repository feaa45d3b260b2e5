// The title bar (see uiTitleBar.h): its buttons, events and keys.
#include "framework/ids/uiResultCodes.h"
#include "ui/app/frame/uiTitleBar.h"

#include <cstring>
#include <new>
#include <utility>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/fwString.h"
#include "framework/fwText.h"
#include "framework/fwWrappers.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiUrlInputPopup.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/frame/uiFavoritesPopup.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/app/view/uiWebView.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiTextView.h"
#include "ui/app/frame/uiTitleBarInternal.h"

using namespace ui_titlebar;

// ---- buttons and events

void uiTitleBar::OnButton(int32_t index) {
  // The history button works on the address field's popup, so it is taken before the line that
  // hides that popup. Hidden first, the popup would look closed to ToggleUrlHistory and a second
  // press would open it again.
  if (index == kHistory) {
    ToggleUrlHistory();
    return;
  }
  if (m_urlField && m_urlField->InputPopup()) m_urlField->InputPopup()->Hide();
  uiMainFrame* frame = Frame();
  if (frame && Visible(frame->InputKeyboard())) frame->DestroyInputKeyboard();
  uint32_t command = 0;
  switch (index) {
    case kBack: command = CMD_BACK; break;
    case kForward: command = CMD_FORWARD; break;
    // The command is picked at the moment of the press: ReloadCommand gives CMD_STOP while m_idle
    // is 0 and CMD_RELOAD otherwise, so one button serves both.
    case kReload: command = ReloadCommand(); break;
    case kFeed: command = SCREEN_SELECT_FEED; break;
    default: return;
  }
  PostToFrame(EV_COMMAND, command, reinterpret_cast<uintptr_t>(this));
  // A stop ends the loading animation here, without waiting for OnLoadFinished.
  if (command == CMD_STOP) m_animationTimer.Stop();
}

// A press has three outcomes. With the popup hidden, the bar enters input mode and the field goes
// to mode 2. With the popup visible in suggestion mode 1, the popup stays and the field is
// switched to mode 2. With it visible in another mode, the press closes it and ends input mode.
void uiTitleBar::ToggleUrlHistory() {
  if (!m_urlField) return;
  if (m_urlField->IsInputPopupVisible()) {
    if (m_urlField->SuggestionMode() != 1) {
      SetMode(0);
      if (m_urlField->InputPopup()) m_urlField->InputPopup()->Hide();
      return;
    }
    m_urlField->RequestKeyboard();
  } else {
    SetMode(1);
    SetActiveControl(m_urlField);
    m_urlField->SetActive(1);
  }
  m_urlField->SetMode(2);
  m_urlField->SyncInputPopup();
}

// Starts editing unless the field is already being edited or the frame is in view mode 2. The
// keyboard is left out when the frame's pointer mode flag is set; with no frame it is requested.
void uiTitleBar::EditUrl() {
  if (!m_urlField || m_urlField->IsEditing()) return;
  uiMainFrame* frame = Frame();
  if (frame && frame->ViewMode() == 2) return;
  SetMode(1);
  SetActiveControl(m_urlField);
  m_urlField->SetActive(1);
  if (!frame || !frame->PointerModeFlag()) m_urlField->RequestKeyboard();
}

fwResult uiTitleBar::OnPointerDown(int32_t, int32_t) { return UI_HANDLED_SUCCESS; }

fwResult uiTitleBar::OnPointerUp(int32_t x, int32_t y) { return uiPanel::OnPointerUp(x, y); }

// Only the listed ids reach OnTitleBarEvent. When that answers UI_NOT_HANDLED the panel still gets
// the event, so a new case there also needs its id here.
fwResult uiTitleBar::OnEvent(const uiEvent& event) {
  switch (event.Id()) {
    case UIEV_TEXT_CHANGED:
    case EV_TITLEBAR_URL_PRESSED:
    case EV_TITLEBAR_NOTIFY:
    case EV_POPUP_ANSWER:
    case EV_UI_REFRESH:
    case UIEV_FOCUSED:
    case EV_MOUSE_DOWN:
    case UIEV_CHILD_DESTROYED:
    case UIEV_CLICKED: {
      const fwResult r = OnTitleBarEvent(event);
      if (r != UI_NOT_HANDLED) return r;
      break;
    }
    default: break;
  }
  return uiPanel::OnEvent(event);
}

fwResult uiTitleBar::OnTitleBarEvent(const uiEvent& event) {
  uiMainFrame* frame = Frame();
  switch (event.Id()) {
    case UIEV_TEXT_CHANGED:
      // The second test matters when both pointers are null: they compare equal, and the field
      // would then be used although it does not exist.
      if (event.Window() != m_urlField || !m_urlField) return UI_NOT_HANDLED;
      // A text change moves the field from mode 2 to mode 1, which is why a later press of the
      // history button switches the list back instead of closing it.
      if (m_urlField->SuggestionMode() == 2) m_urlField->SetMode(1);
      return kDone;
    case EV_TITLEBAR_URL_PRESSED:
      if (event.Window() != m_urlField) return UI_NOT_HANDLED;
      if (m_urlInputMode) SetMode(0);
      InvalidateRect(nullptr);
      if (ISystem* system = fw_GetSystem()) system->UpdateScreen();
      return kDone;
    case EV_TITLEBAR_NOTIFY:
      if (event.Window() != this || !m_urlField) return UI_NOT_HANDLED;
      // A press flash of the field's text.
      m_urlField->SetTextColour(kFlashColour);
      // The screen is updated between the two redraws. Without that step the normal colour would
      // be set again before the flash colour had been shown.
      m_urlField->Redraw();
      Redraw();
      if (ISystem* system = fw_GetSystem()) system->UpdateScreen();
      m_urlField->SetTextColour(kFieldTextColour);
      m_urlField->Redraw();
      return kDone;
    case EV_POPUP_ANSWER:
      if (event.Code() != EV_INVALID_URL_POPUP_DONE) return UI_NOT_HANDLED;
      if (frame) {
        // Dispatched at once: the request lives on this stack and names
        // windows of this bar.
        uiKeyboardRequest request = {0, m_urlField, UI_INPUT_MODE_URL, this, "", 0, 0};
        fwEvent show = {EV_SHOW_KEYBOARD, 0, 0, reinterpret_cast<uintptr_t>(&request)};
        uiWindow::DispatchEvent(frame, &show);
      }
      return kDone;
    case EV_UI_REFRESH:
      if (event.Window() != this) return UI_NOT_HANDLED;
      // The layout is computed before the children are resized, and focus is reset last, when the
      // set of focusable items is settled.
      ComputeLayout();
      ResizeChildren();
      if (m_urlField) {
        fwEvent refresh = {EV_UI_REFRESH, 0, event.FirstWord(), event.SecondWord()};
        uiWindow::DispatchEvent(m_urlField, &refresh);
      }
      if (m_favoritesPopup && Visible(this) && frame && frame->ViewMode() != 2) DeleteFavoritesPopup();
      ResetFocus();
      return kDone;
    case UIEV_FOCUSED:
      if (event.Window() != this) return UI_NOT_HANDLED;
      if (uiWindow* active = GetActiveControl()) SetActiveControl(active);
      InvalidateRect(nullptr);
      return kDone;
    case EV_MOUSE_DOWN:
      // The cover exists while the bar is in input mode and lies over its client area. A press on
      // it, meaning outside the raised field and history button, ends that mode and deletes the
      // cover.
      if (!m_cover || event.Window() != m_cover) return UI_NOT_HANDLED;
      SetMode(0);
      return kDone;
    case UIEV_CHILD_DESTROYED:
      if (!m_favoritesPopup || event.Source() != m_favoritesPopup) return UI_NOT_HANDLED;
      // The popup is going away on its own, so the pointer is dropped here; otherwise the next
      // press of the more button would try to delete it again.
      m_favoritesPopup = nullptr;
      return kDone;
    case UIEV_CLICKED: {
      auto* sender = event.Source();
      if (!sender) sender = event.Window();
      // In view mode 2 the field and the history button do not act. The click is turned into a
      // posted EV_TITLEBAR_NOTIFY, which flashes the field's text.
      if (frame && frame->ViewMode() == 2 && (sender == m_urlField || sender == m_buttons[kHistory])) {
        fwEvent event = {EV_TITLEBAR_NOTIFY, 0, 0, 0};
        if (Native()) Native()->PostEvent(&event);
        return kDone;
      }
      if (sender && sender == m_moreButton) {
        if (m_urlField && m_urlField->InputPopup()) m_urlField->InputPopup()->Hide();
        if (m_favoritesPopup) DeleteFavoritesPopup();
        else OpenFavoritesPopup();
        return kDone;
      }
      for (int32_t i = 0; i < kButtonCount; ++i) {
        // The null test keeps a click without a sender from matching a button slot that is empty.
        if (sender && sender == m_buttons[i]) {
          OnButton(i);
          return kDone;
        }
      }
      // From here on a click closes the favorites popup, whatever the sender. The more button and
      // the bar's own buttons have returned above, so the more button can toggle the popup itself.
      DeleteFavoritesPopup();
      if (sender && sender == m_newTab) {
        // This call and OnTabClose can rebuild the tabs and so end the very button that sent the
        // click. Do not use the sender after either of them.
        OnNewTab();
        return kDone;
      }
      if (sender && sender == m_tabClose) {
        OnTabClose();
        return kDone;
      }
      for (int32_t i = 0; i < m_tabCount; ++i) {
        if (sender && sender == m_tabButtons[i]) {
          OnTabClicked(i);
          return kDone;
        }
      }
      // Counts along with the favorites list, since shortcut i shows record i: a click on
      // m_shortcuts[1] opens the second record. The walk stops after three. A record without an
      // address, or a missing view, still uses up the click.
      int32_t position = 0;
      for (uiFavoriteBarRecord* record : m_favorites) {
        if (position >= 3) break;
        if (sender && sender == m_shortcuts[position]) {
          uiBrowser* view = ui_ActiveBrowser();
          if (view && record->url) uiBrowser::ControlTable()->Navigate(view->Handle(), record->url);
          return kDone;
        }
        ++position;
      }
      return UI_NOT_HANDLED;
    }
    default: return UI_NOT_HANDLED;
  }
}

// ---- keys

fwResult uiTitleBar::OnKeyDown(uint32_t key) {
  // The active control sees the key first; the bar's own keys count only when the control lets it
  // pass.
  if (uiWindow* active = ActiveControl()) {
    fwEvent event = {EV_KEY_DOWN, 0, key, 0};
    if (ui_StopsRoute(uiWindow::DispatchEvent(active, &event))) return UI_HANDLED_SUCCESS;
  }
  uiMainFrame* frame = Frame();
  // In view mode 0 each press closes one thing, in this order: the input popup, the favorites
  // popup, the menu list. With none of them open it changes to view mode 1.
  if (key == KC_DELETE && frame && frame->ViewMode() == 0) {
    if (m_urlField && m_urlField->IsInputPopupVisible()) m_urlField->InputPopup()->Hide();
    else if (m_favoritesPopup) DeleteFavoritesPopup();
    else if (ui_MainFrame::MenuListOpen()) ui_MainFrame::HideMenuList();
    else ui_MainFrame::SetViewMode(1);
    return UI_HANDLED_SUCCESS;
  }
  // Digits 1 to 3 press the bar's own buttons and the other digits go to the command bar, for
  // example '5'. Both groups count as handled even when the button or command bar is absent.
  if (key == '1' || key == '2' || key == '3') {
    const int32_t index = key == '1' ? kBack : key == '2' ? kForward : kReload;
    if (m_buttons[index]) m_buttons[index]->Click();
    return UI_HANDLED_SUCCESS;
  }
  if (key == '0' || (key >= '4' && key <= '9')) {
    if (frame && frame->CommandBar()) {
      fwEvent event = {EV_KEY_DOWN, 0, key, 0};
      uiWindow::DispatchEvent(reinterpret_cast<uiWindow*>(frame->CommandBar()), &event);
    }
    return UI_HANDLED_SUCCESS;
  }
  return UI_HANDLED;
}

// Fills the list in the order in which focus moves and returns its length. Missing controls, those
// without a native window and those beyond the capacity are left out. m_focusIndex is a position
// in this list, so it goes stale when tabs, mode or feed button change; ResetFocus finds it again.
int32_t uiTitleBar::FocusItems(uiWindow** items, int32_t capacity) {
  int32_t n = 0;
  auto add = [&](uiWindow* w) {
    if (w && w->Native() && n < capacity) items[n++] = w;
  };
  if (Landscape()) {
    for (int32_t i = 0; i < m_tabCount; ++i) add(m_tabButtons[i]);
    add(m_tabClose);
    add(m_newTab);
  }
  if (!m_urlInputMode) {
    add(m_buttons[kBack]);
    add(m_buttons[kForward]);
  }
  add(m_urlField);
  if (m_feedShown) add(m_buttons[kFeed]);
  add(m_buttons[kHistory]);
  add(m_buttons[kReload]);
  for (uiButton* b : m_shortcuts) add(b);
  if (Visible(m_moreButton)) add(m_moreButton);
  return n;
}

// The step must not be 0, or the loop would stay on a disabled button for good. Passing an end
// reports to the parent and stores -1. With 5 items, index 4 and step 1 give 5, an exit to the
// right; the next step of 1 then starts at item 0.
void uiTitleBar::MoveFocus(int32_t step) {
  uiWindow* items[16];
  const int32_t n = FocusItems(items, 16);
  if (n == 0) return;
  int32_t index = m_focusIndex;
  for (;;) {
    index += step;
    if (index < 0 || index >= n) {
      m_focusIndex = -1;
      if (Parent()) uiWindow::PostEvent(Parent(), index < 0 ? UIEV_FOCUS_EXIT_LEFT : UIEV_FOCUS_EXIT_RIGHT, this, 0);
      return;
    }
    // A disabled back or forward button is passed over.
    if (items[index] == m_buttons[kBack] && m_buttons[kBack]->normalImage == 645) continue;
    if (items[index] == m_buttons[kForward] && m_buttons[kForward]->normalImage == 648) continue;
    break;
  }
  // The position is kept even if the item cannot take focus, so the next key moves on from there.
  m_focusIndex = index;
  if (InFocusChain(items[index])) SetActiveControl(items[index]);
}

fwResult uiTitleBar::OnChar(uint32_t key) {
  if (uiWindow* active = ActiveControl()) {
    fwEvent event = {EV_CHAR, 0, key, 0};
    if (ui_StopsRoute(uiWindow::DispatchEvent(active, &event))) return UI_HANDLED_SUCCESS;
  }
  const bool back = key == KC_UP || key == KC_LEFT;
  const bool forward = key == KC_DOWN || key == KC_RIGHT;
  if (!back && !forward) return UI_HANDLED;
  // While the input popup is open, an arrow key just closes it; focus moves from the next press
  // on.
  if (m_urlField && m_urlField->IsInputPopupVisible()) {
    m_urlField->InputPopup()->Hide();
    return UI_HANDLED_SUCCESS;
  }
  MoveFocus(back ? -1 : 1);
  return UI_HANDLED_SUCCESS;
}

fwResult uiTitleBar::OnCommandKey(uint32_t key) {
  uiMainFrame* frame = Frame();
  if (key == KC_SOFT_LEFT) {
    if (ui_MainFrame::ActiveViewIdle()) PostToFrame(EV_COMMAND, CMD_ZOOM_MODE, reinterpret_cast<uintptr_t>(this));
  } else if (key == KC_SOFT_RIGHT && frame) {
    // The right soft key brings view mode 1 back to 0. In mode 0, with no popup window, it closes
    // the favorites popup and asks for the menu, unless the address popup is visible.
    if (frame->ViewMode() == 1) {
      ui_MainFrame::SetViewMode(0);
    } else if (frame->ViewMode() == 0 && !frame->PopupWindow()) {
      DeleteFavoritesPopup();
      if (!m_urlField || !m_urlField->IsInputPopupVisible()) {
        PostToFrame(EV_COMMAND, CMD_SHOW_MENU, reinterpret_cast<uintptr_t>(frame->ActiveView()));
      }
    }
  }
  // The panel gets the key in every case, also after the bar has acted on it.
  return uiPanel::OnCommandKey(key);
}

// Puts focus back on the address field and finds its position anew. In portrait with back and
// forward present it is 2, in input mode 0, as those two are then left out. If the field is not in
// the list, m_focusIndex keeps its value.
void uiTitleBar::ResetFocus() {
  if (!m_urlField) return;
  uiWindow* items[16];
  const int32_t n = FocusItems(items, 16);
  for (int32_t i = 0; i < n; ++i) {
    if (items[i] == m_urlField) m_focusIndex = i;
  }
  if (InFocusChain(m_urlField)) SetActiveControlNoScroll(m_urlField);
}
