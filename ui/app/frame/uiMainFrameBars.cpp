// The main frame's transient windows and modes: the bars it makes at start,
// the menu list over the command bar, the menu button popup, the input
// keyboard of a text request and the frame's own keyboard below a page
// field, message-box popups (direct, notices and popups queued while the
// page is held still), the option list of a page's select control, the view
// mode and the middleware's on-screen pointer. UI thread only.
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwWindow.h"
#include "framework/engine/cvEngine.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiBrowserAppInterface.h"
#include "ui/app/frame/uiButtonPanel.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/view/uiKeyboard.h"
#include "ui/app/frame/uiLoadProgressBar.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/frame/uiMenuPopup.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/base/uiScreenTransitions.h"
#include "ui/app/view/uiScrapSelector.h"
#include "ui/app/view/uiSelectListDialog.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/frame/uiTitleBar.h"
#include "ui/app/view/uiWebView.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRow.h"
#include "ui/toolkit/uiTransitionEngine.h"
#include "ui/toolkit/uiWindowManager.h"

namespace {

// Layout rectangles.
constexpr uint32_t kLayoutTitleBar = 1;
constexpr uint32_t kLayoutStopButton = 54;
constexpr uint32_t kLayoutCommandBar = 78;
constexpr uint32_t kLayoutMenuList = 55;
constexpr uint32_t kLayoutFindBar = 178;
// The stop button's images (pressed, normal).
constexpr uint32_t kStopPressedImage = 662;
constexpr uint32_t kStopNormalImage = 661;
// The frame keyboard is made with this style flag and input mode.
constexpr uint32_t kFrameKeyboardFlag = 0x10;
constexpr uint32_t kFrameKeyboardMode = 2;

constexpr uint32_t kNoticeKind = 5;
constexpr uint32_t kNoticeSlot = 3;
constexpr uint32_t kTextLowMemory = 467;

// The top of a view's window as its layout placed it (under the title bar
// or the find bar), in the positions of its creation rectangle.
int32_t ViewTop(uiWindow* view) {
  fwRect rect;
  if (!view || !view->Native() || fw_Failed(view->Native()->GetRect(1, &rect))) return INT32_MIN;
  return rect.top;
}

// Pointer modes of the event manager.
constexpr int32_t kPointerShown = 1;
constexpr int32_t kPointerHidden = 2;
constexpr int32_t kPointerStep = 10;
constexpr int32_t kPointerDelayMs = 100;
// The pointer is kept this far inside the view.
constexpr int32_t kPointerMargin = 8;
constexpr int32_t kPointerHalf = 8;

constexpr uint32_t kSlideMs = 300;
constexpr uint32_t kShortSlideMs = 100;

// The event manager with one reference the caller releases, or null.
mwEventManager* TakeEventManager() {
  ISystem* system = fw_GetSystem();
  void* shell = nullptr;
  if (!system || fw_Failed(system->GetShell(&shell)) || !shell) return nullptr;
  return static_cast<mwEventManager*>(shell);
}

uiTransitionEngine* Engine() {
  auto* app = dynamic_cast<uiBrowserAppInterface*>(uiAppContext::Application());
  return app ? app->GetTransitionEngine() : nullptr;
}

// The window's picture becomes the transition engine's background (the
// engine takes the capture's reference); false when nothing was captured.
bool CaptureAsBackground(uiWindow* window) {
  IBase* image = nullptr;
  window->CaptureImage(&image);
  if (!image) return false;
  if (uiTransitionEngine* engine = Engine()) {
    engine->SetBackground(image);
  } else {
    image->Release();
  }
  return true;
}

void UpdateScreen() {
  if (ISystem* system = fw_GetSystem()) system->UpdateScreen();
}

bool NativeVisible(uiWindow* window) { return window && window->Native() && window->IsVisible(); }

// Whether the view's scrap selector has its bar (the scrap dialog) with a
// window.
bool ScrapBarShown(uiBrowser* view) {
  uiScrapSelector* selector = view ? view->ScrapSelector() : nullptr;
  return selector && selector->ScrapDialog() && selector->ScrapDialog()->Native();
}

// Ends a window of the frame: destroyed now, deleted at once or, inside an
// event dispatch, once the event has run to its end.
template <typename T>
void EndWindow(T*& field) {
  T* window = field;
  field = nullptr;
  uiDeferredRelease::End(window);
}

void Post(uiWindow* window, uint32_t id) {
  if (!window || !window->Native()) return;
  fwEvent event = {id, 0, 0, 0};
  window->Native()->PostEvent(&event);
}

void Dispatch(uiWindow* window, uint32_t id) {
  if (!window || !window->Native()) return;
  fwEvent event = {id, 0, 0, 0};
  uiWindow::DispatchEvent(window, &event);
}

IEngineView* CoreViewOf(uiBrowser* view) {
  uiWebView* controller = view && uiBrowser::IsLive(view) ? view->Controller() : nullptr;
  return controller ? controller->CoreView() : nullptr;
}

}  // namespace

// ------------------------------------------------------------ children made at start

void uiMainFrame::CreateKeyboardPanel() {
  if (m_frameKeyboard) return;
  auto* keyboard = new (std::nothrow) uiKeyboardPanel();
  if (!keyboard) return;
  const fwRect rect = ui_LayoutRect(uiKeyboardPanel::kRectPlain);
  keyboard->AddFlags(kFrameKeyboardFlag);
  if (!keyboard->CreateWithText(this, &rect, "", kFrameKeyboardMode)) {
    delete keyboard;
    return;
  }
  keyboard->AddListener(this);
  keyboard->Show(0, 0, 1);
  m_frameKeyboard = keyboard;
}

namespace {

// A window of class T made on the parent over a layout rectangle; null
// when it cannot be made (nothing is left behind).
template <typename T>
T* MakeOn(uiWindow* parent, uint32_t layoutId) {
  auto* window = new (std::nothrow) T();
  if (!window) return nullptr;
  const fwRect rect = ui_LayoutRect(layoutId);
  if (!window->Create(parent, &rect)) {
    window->Destroy();
    delete window;
    return nullptr;
  }
  return window;
}

}  // namespace

void uiMainFrame::CreateTitleBar() {
  if (m_titleBar || !Panel()) return;
  if (auto* bar = MakeOn<uiTitleBar>(Panel(), kLayoutTitleBar)) {
    bar->Show(0, 0, 1);
    m_titleBar = bar;
  }
}

void uiMainFrame::CreateProgressBar() {
  if (m_progressBar || !Panel()) return;
  if (auto* bar = MakeOn<uiLoadProgressBar>(Panel(), uiLoadProgressBar::kLayoutBar)) {
    bar->Show(0, 0, 1);
    m_progressBar = bar;
  }
}

void uiMainFrame::CreateButtonPanel() {
  if (m_buttonPanel || !Panel()) return;
  const uint32_t layout = m_pointerMode ? uiButtonPanel::kLayoutPanelKeys : uiButtonPanel::kLayoutPanel;
  auto* panel = MakeOn<uiButtonPanel>(Panel(), layout);
  // Among the panel's focusable controls, on top.
  if (panel) SetButtonPanel(panel);
}

void uiMainFrame::CreateStopButton() {
  if (m_stopButton) return;
  auto* button = new (std::nothrow) uiButton();
  if (!button) return;
  const fwRect rect = ui_LayoutRect(kLayoutStopButton);
  if (!button->Create(this, &rect, 0, kStopPressedImage, kStopNormalImage)) {
    button->Destroy();
    delete button;
    return;
  }
  button->SetText("");
  SetStopButton(button);
  AddControl(button, 1);
  button->Show(0, 0, 1);
}

void uiMainFrame::CreateCommandBar() {
  if (m_ownCommandBar || !Panel()) return;
  auto* bar = new (std::nothrow) uiCommandBar();
  if (!bar) return;
  const fwRect rect = ui_LayoutRect(kLayoutCommandBar);
  if (!bar->Create(Panel(), &rect)) {
    bar->Destroy();
    delete bar;
    return;
  }
  bar->Show(0, 0, 1);
  m_ownCommandBar = bar;
  if (!m_commandBar) m_commandBar = bar;
}

void uiMainFrame::SetTitleBar(uiWindow* bar) {
  if (bar == m_titleBar) return;
  EndWindow(m_titleBar);
  m_titleBar = bar;
}

void uiMainFrame::SetProgressBar(uiWindow* bar) {
  if (bar == m_progressBar) return;
  EndWindow(m_progressBar);
  m_progressBar = bar;
}

void uiMainFrame::SetButtonPanel(uiWindow* panel) {
  if (panel == m_buttonPanel) return;
  // Out of the panel's controls first: the panel walks them when it lays
  // itself out.
  if (m_buttonPanel && Panel()) Panel()->RemoveControl(m_buttonPanel, 0);
  EndWindow(m_buttonPanel);
  m_buttonPanel = panel;
  if (panel && Panel()) {
    Panel()->AddControl(panel, 1);
    panel->SetProperty(1, 1);
  }
}

// The windows of this file in teardown order: the slots' boxes, then the
// menu popup, the command bar, the button panel, the keyboards, the bars,
// the stop button, the popup and the menu button popup.
void uiMainFrame::DestroyBars() {
  for (uiMessageBox*& box : m_popupSlots) EndWindow(box);
  CloseSelectList();
  EndWindow(m_menuPopup);
  if (m_commandBar == m_ownCommandBar) m_commandBar = nullptr;
  EndWindow(m_ownCommandBar);
  SetButtonPanel(nullptr);
  DestroyInputKeyboard();
  EndWindow(m_frameKeyboard);
  EndWindow(m_titleBar);
  EndWindow(m_progressBar);
  SetStopButton(nullptr);
  SetPopupWindow(nullptr);
  EndWindow(m_menuButtonPopup);
  DeleteBars();
}

void uiMainFrame::DeleteBars() {
  while (uiQueuedPopup* record = m_queuedPopups.RemoveAt(0)) delete record;
}

// ------------------------------------------------------------ view mode and pointer

void uiMainFrame::SetViewMode(uint32_t mode) {
  if (mode == m_viewMode) return;
  auto* view = static_cast<uiBrowser*>(m_activeView);
  uiWindow* parts[] = {view, m_titleBar, m_commandBar, m_progressBar};
  for (uiWindow* part : parts) {
    if (!part || !part->Native()) return;
  }
  if (m_viewMode == 1) {
    if (mwEventManager* manager = TakeEventManager()) PlacePointer(manager, 1);
    m_viewMode = mode;
  }
  if (mode != 1) {
    m_viewMode = mode;
    if (mode == 2) ShowBars();
    return;
  }
  m_viewMode = 1;
  ShowBars();
  if (view->Overlay().shown) {
    UpdateScreenMode(0, 0, 0);
    return;
  }
  for (uiMessageBox* box : m_popupSlots) {
    if (box && box->IsVisible()) return;
  }
  view->Activate();
  UpdateScreenMode(1, 0, 1);
}

void uiMainFrame::ShowBars() {
  // A screen in front (mode 0) keeps its own bars.
  if (m_viewMode == 0 || !m_activeView) return;
  // With the compact load display on, the progress bar stands in for the
  // title bar until the load ends.
  const bool compactLoad = NativeVisible(m_progressBar);
  if (m_commandBar && m_commandBar->Native() && !m_commandBar->IsVisible()) m_commandBar->Show(1, 0, 1);
  if (!m_titleBar || !m_titleBar->Native() || compactLoad || m_titleBar->IsVisible()) return;
  // In optimization mode a load hides the title bar for good: the page keeps
  // its room (it comes back with the first load after the mode is off).
  if (ui_GetSettingInt(KEY_OPTIMIZATION_MODE) != 0) return;
  m_titleBar->Show(1, 0, 1);
  // The windows lay their pages out below the bar.
  for (uint32_t i = 0; i < WindowCount(); ++i) {
    if (uiBrowser* window = WindowAt(i)) window->OnLayoutChanged(0);
  }
}

int uiMainFrame::IsPointerShown() {
  mwEventManager* manager = TakeEventManager();
  if (!manager) return 0;
  int32_t mode = kPointerHidden;
  manager->GetPointerMode(&mode);
  manager->Release();
  return mode != kPointerHidden ? 1 : 0;
}

void uiMainFrame::PlacePointer(mwEventManager* manager, int centre) {
  if (!manager) return;
  auto* view = static_cast<uiBrowser*>(m_activeView);
  if (view) {
    const fwRect r = view->CreationRect();
    if (centre) {
      manager->MovePointerTo(r.left + r.Width() / 2 - kPointerHalf, r.top + r.Height() / 2 - kPointerHalf);
    } else {
      fwPoint point = {0, 0};
      manager->GetPointerPosition(&point);
      if (point.y < r.top) {
        manager->MovePointerTo(point.x, r.top + kPointerMargin);
      } else if (point.y > r.bottom) {
        manager->MovePointerTo(point.x, r.bottom - kPointerMargin);
      }
    }
  }
  manager->Release();
}

void uiMainFrame::UpdateScreenMode(int on, uintptr_t, int centre) {
  if (on && !m_pointerMode) return;
  uiMainFrame* main = Current();
  auto* view = static_cast<uiBrowser*>(main ? main->m_activeView : m_activeView);
  if (view && (view->TextInputState() == 2 || view->TextInputState() == 3)) {
    if (on) {
      HideFrameKeyboard(0);
      return;
    }
    uiWindowManager* windows = uiAppContext::WindowManager();
    uiWindow* activeFrame = windows ? windows->GetActiveFrame() : nullptr;
    if (m_viewMode == 1 && (!activeFrame || activeFrame == view)) ShowFrameKeyboard();
    if (IsFrameKeyboardVisible()) Post(view, EV_VIEW_EVENT_42);
    if (mwEventManager* manager = TakeEventManager()) {
      manager->SetPointerMode(kPointerHidden);
      manager->Release();
    }
    return;
  }
  mwEventManager* manager = TakeEventManager();
  if (!manager) return;
  if (IsPointerShown() == (on ? 1 : 0)) {
    if (on) {
      manager->AddRef();
      PlacePointer(manager, centre);
    }
    manager->Release();
    return;
  }
  manager->SetPointerMode(on ? kPointerShown : kPointerHidden);
  uiWebView* controller = view ? view->Controller() : nullptr;
  if (!on) {
    // The core's own pointer setting follows; what else the core view is
    // told when the pointer goes is the core's matter.
    if (controller) controller->SetScreenOption(3);
  } else {
    manager->SetPointerStep(kPointerStep);
    manager->SetPointerParameter(kPointerDelayMs);
    manager->AddRef();
    PlacePointer(manager, centre);
    EndTransientStates();
    if (controller) controller->SetScreenOption(0);
  }
  Redraw();
  UpdateScreen();
  manager->Release();
}

void uiMainFrame::EndTransientStates() {
  // A scrap selection in progress ends without a capture; a selector left
  // without its bar goes.
  if (auto* view = static_cast<uiBrowser*>(m_activeView)) {
    if (view->ScrapMode()) view->FinishScrapSelection(0, 0, 0);
    if (view->ScrapSelector() && !ScrapBarShown(view)) view->ExitScrapMode();
  }
  if (m_inputKeyboard && m_inputKeyboard->Native()) Dispatch(m_inputKeyboard, EV_UI_REFRESH);
  if (m_selectList) {
    IEngineView* core = CoreViewOf(static_cast<uiBrowser*>(m_activeView));
    CloseSelectList();
    if (core) core->AnswerSelectList(nullptr, 1);
  }
}

void uiMainFrame::SetPointerModeFlag(uint8_t flag) {
  auto* view = static_cast<uiBrowser*>(m_activeView);
  if (view && view->InteractionMode() != BVMODE_IDLE) view->RefreshView();
  m_pointerMode = flag;
  if (flag && m_inputKeyboard && m_inputKeyboard->IsVisible()) m_resume = 1;
  if (!view) return;
  // The scrap bar in front keeps the title bar as it is.
  if (!(view->ScrapSelector() && ScrapBarShown(view))) Dispatch(m_titleBar, EV_UI_REFRESH);
  if (m_commandBar) m_commandBar->bubbleEnabled = 0;
  Dispatch(m_menuPopup, EV_UI_REFRESH);
  Dispatch(m_buttonPanel, EV_UI_REFRESH);
  // A find screen comes back when no other frame is in front.
  uiWindow* find = m_screenFactory ? m_screenFactory->Slot(UISLOT_FIND) : nullptr;
  uiWindowManager* windows = uiAppContext::WindowManager();
  if (find && find->Native() && windows && !windows->GetActiveFrame()) find->Show(1, 1, 1);
  if (Native()) Native()->InvalidateRect(nullptr, 0);
  Redraw();
}

// ------------------------------------------------------------ menus

int uiMainFrame::ShowMenuList() {
  EndWindow(m_menuPopup);
  auto* menu = new (std::nothrow) uiMenuPopup();
  if (!menu) return 0;
  const fwRect rect = ui_LayoutRect(kLayoutMenuList);
  int created = m_commandBar ? menu->Create(m_commandBar, &rect, uiMenuPopup::kCreateFlags) : 0;
  if (!created) {
    menu->Destroy();
    delete menu;
    return 0;
  }
  m_menuPopup = menu;
  menu->AddListener(this);
  m_commandBar->SetMenuOpen(1);
  UpdateScreen();
  menu->Show(1, 1, 0);
  const fwPoint from = {rect.right, rect.top};
  if (ui_AddWindowTransition(menu, UIDIR_LEFT, &from, rect.Width(), 0, kSlideMs, UIEASE_OUT)) ui_RunTransition(1);
  return created;
}

void uiMainFrame::HideMenuList() {
  uiMenuPopup* menu = m_menuPopup;
  if (!menu) return;
  menu->Show(0, 0, 0);
  if (CaptureAsBackground(this)) {
    menu->Show(1, 0, 0);
    fwRect r;
    menu->GetClientRect(&r);
    if (menu->Native()) menu->Native()->GetRect(2, &r);
    const fwPoint from = {r.left, r.top};
    if (ui_AddWindowTransition(menu, UIDIR_RIGHT, &from, r.Width(), 0, kSlideMs, UIEASE_IN)) ui_RunTransition(1);
  }
  if (m_commandBar) m_commandBar->SetMenuOpen(0);
  EndWindow(m_menuPopup);
}

// The add-favorite screen lives in the screen factory's slot 10; without a
// factory there is none to release.
void uiMainFrame::ReleaseMenuPopup() {
  // The add-favorite screen opened from the menu.
  if (m_screenFactory) m_screenFactory->DeleteSlot(UISLOT_ADD_FAVORITE);
}

void uiMainFrame::ShowMenuButtonPopup() {
  EndWindow(m_menuButtonPopup);
  auto* popup = new (std::nothrow) uiSaveLoginPopup();
  if (!popup) return;
  const fwRect rect = ui_LayoutRect(uiSaveLoginPopup::kLayoutBar);
  if (popup->Create(this, &rect, 0, 1)) {
    if (popup->Panel()) popup->Panel()->AddListener(popup);
    popup->LoadLayout();
    popup->CreateButtons();
  }
  popup->Show(0, 0, 1);
  m_menuButtonPopup = popup;
}

uiWindow* uiMainFrame::SaveLoginBar() const { return m_menuButtonPopup; }

void uiMainFrame::HideMenuButtonPopup() {
  uiSaveLoginPopup* popup = m_menuButtonPopup;
  if (!popup) return;
  auto* view = static_cast<uiBrowser*>(m_activeView);
  const bool effects = ui_GetSettingInt(KEY_OPTIMIZATION_MODE) == 0;
  if (effects && view) {
    fwRect popupRect;
    popup->GetClientRect(&popupRect);
    const int32_t h = popupRect.Height() + 1;
    const fwRect r = view->CreationRect();
    ui_SetWindowRect(view, &r);
    const fwPoint from = {r.left, r.top + h};
    ui_AddWindowTransition(view, UIDIR_UP, &from, h, 0, kShortSlideMs, UIEASE_LINEAR);
  }
  popup->Show(0, 0, 1);
  if (effects) ui_AddSlideOutTransition(popup, UIDIR_UP, 0, kShortSlideMs);
  EndWindow(m_menuButtonPopup);
  if (view) view->Activate();
}

// ------------------------------------------------------------ keyboards

int uiMainFrame::ShowKeyboard(uintptr_t, const uiKeyboardRequest* request) {
  if (!request) return 0;
  DestroyInputKeyboard();
  uiKeyboardPanel* keyboard = uiKeyboardPanel::OpenForRequest(this, request);
  if (!keyboard) return 0;
  // The request's listener (the frame when none) already listens.
  m_inputKeyboard = keyboard;
  m_inputMode = request->inputMode;
  m_lastKeyboard.edit = request->edit;
  m_lastKeyboard.inputMode = request->inputMode;
  m_lastKeyboard.listener = request->listener ? request->listener : this;
  m_lastKeyboard.text = request->text ? request->text : "";
  m_lastKeyboard.style = request->style;
  m_lastKeyboard.maxLength = request->maxLength;
  ++m_keyboardCount;
  return 1;
}

void uiMainFrame::HideUrlInput() {
  uiWindow* keyboard = m_inputKeyboard;
  if (!keyboard) return;
  if (keyboard->Native()) {
    UpdateScreen();
    keyboard->Show(0, 1, 1);
    if (CaptureAsBackground(this)) {
      fwRect r;
      keyboard->Native()->GetRect(2, &r);
      const fwPoint from = {r.left, r.top};
      if (ui_AddWindowTransition(keyboard, UIDIR_DOWN, &from, r.Height(), 0, kSlideMs, UIEASE_IN)) {
        ui_RunTransition(1);
      }
    }
  }
  // The object goes when its destruction reaches the frame.
  keyboard->Destroy();
}

int uiMainFrame::IsPanelVisible() { return NativeVisible(m_inputKeyboard) ? 1 : 0; }

int uiMainFrame::IsFrameKeyboardVisible() { return NativeVisible(m_frameKeyboard) ? 1 : 0; }

int uiMainFrame::ShowFrameKeyboard() {
  if (m_pointerMode) {
    if (IsFrameKeyboardVisible()) m_frameKeyboard->Show(0, 1, 1);
    return 0;
  }
  CreateKeyboardPanel();
  if (!m_frameKeyboard) return 0;
  auto* view = static_cast<uiBrowser*>(m_activeView);
  if (!IsFrameKeyboardVisible()) {
    if (view) {
      if (m_viewMode == 2) {
        fwBrowserHandle* handle = view->Handle();
        handle->control->Stop(handle);
      }
      // The view keeps the room its layout left above it (the title bar or
      // the find bar: the creation rectangle is the whole area under them)
      // and ends above the keyboard.
      fwRect r = view->CreationRect();
      r.top = std::max(r.top, ViewTop(view));
      fwRect keys;
      m_frameKeyboard->GetClientRect(&keys);
      r.bottom -= keys.Height();
      // The window's own rectangle only: the creation rectangle stays the
      // view's whole area, which it takes again when the keyboard goes.
      view->uiWindow::SetRect(&r, 1);
      if (uiWebView* controller = view->Controller()) controller->SetViewSize(r.Width(), r.Height());
    }
    m_frameKeyboard->Show(1, 1, 1);
  }
  return 1;
}

int uiMainFrame::HideFrameKeyboard(int animate) {
  if (!m_frameKeyboard) return 0;
  if (!IsFrameKeyboardVisible()) return 1;
  auto* view = static_cast<uiBrowser*>(m_activeView);
  if (!view) {
    m_frameKeyboard->Show(0, 1, 1);
    return 1;
  }
  uiWebView* controller = view->Controller();
  int32_t sx0 = 0, sy0 = 0, sx1 = 0, sy1 = 0;
  if (controller) controller->GetScrollPosition(&sx0, &sy0, 0);
  const fwRect created = view->CreationRect();
  fwRect r = created;
  int32_t bar = 0, notice = 0;
  if (view->FindBarMode() == 1) {
    bar = ui_LayoutRect(kLayoutFindBar).Height();
  } else {
    notice = view->NoticeOverlayHeight();
  }
  // The view takes back the part its layout gave it: below the title bar
  // (or the find bar) and the notice overlay's band, which both begin at the
  // creation rectangle's top, and above the command bar; the core's view is
  // that part, the page's end scrolled into view above the bar.
  r.top = std::max(r.top + bar + notice, r.top + view->RoomAbove());
  r.bottom -= view->RoomBelow();
  view->MoveWithinCreationRect(r);
  if (controller) {
    controller->SetViewSize(r.Width(), r.Height());
    controller->GetScrollPosition(&sx1, &sy1, 0);
  }
  const int32_t dx = sx0 - sx1, dy = sy0 - sy1;
  if (animate && dy != 0) {
    const fwPoint from = {r.left, r.top - dy};
    ui_AddWindowTransition(view, UIDIR_DOWN, &from, dy, 0, kShortSlideMs, UIEASE_LINEAR);
  }
  m_frameKeyboard->Show(0, 1, 1);
  if (animate) {
    fwRect moved = r;
    moved.OffsetRect(-dx, -dy);
    view->uiWindow::SetRect(&moved, 1);
    ui_BeginTransition();
    view->uiWindow::SetRect(&r, 1);
    if (ui_AddSlideOutTransition(m_frameKeyboard, UIDIR_DOWN, 0, kShortSlideMs)) ui_RunTransition(1);
  }
  return 1;
}

// ------------------------------------------------------------ popups

uiMessageBox* uiMainFrame::OpenBox(uiWindow* parent, const char* text, uint32_t kind, uint32_t answer,
                                   uint32_t timeout) {
  auto* box = new (std::nothrow) uiMessageBox();
  if (!box) return nullptr;
  if (!box->Show(parent, text, kind, answer, timeout)) {
    box->Destroy();
    delete box;
    return nullptr;
  }
  return box;
}

int uiMainFrame::ShowPopup(uint32_t textId, uint32_t kind, uint32_t answerEvent, const char* text) {
  const char* shown = text ? text : (textId ? uiAppContext::Text(textId, nullptr) : nullptr);
  if (!shown) return 0;
  m_lastPopup.textId = textId;
  m_lastPopup.kind = kind;
  m_lastPopup.answerEvent = answerEvent;
  m_lastPopup.text = shown;
  ++m_popupCount;
  SetPopupWindow(nullptr);
  uiMessageBox* box = OpenBox(this, shown, kind, answerEvent, 0);
  if (!box) return 0;
  SetPopupWindow(box);
  box->Show(1, 1, 1);
  return 1;
}

void uiMainFrame::ShowNotice(const char* text) {
  auto* view = static_cast<uiBrowser*>(m_activeView);
  if (view && !view->PageActive()) {
    // A record for the slot replaces the one already waiting for it.
    for (uiQueuedPopup* waiting : m_queuedPopups) {
      if (waiting->slot == kNoticeSlot) {
        *waiting = {text, kNoticeKind, 0, 0, kNoticeSlot};
        return;
      }
    }
    auto* record = new (std::nothrow) uiQueuedPopup{text, kNoticeKind, 0, 0, kNoticeSlot};
    if (record && !m_queuedPopups.AddTail(record)) delete record;
    return;
  }
  // Without an active view nothing is held still: the notice shows at once.
  EndWindow(m_popupSlots[kNoticeSlot]);
  uiWindow* parent = Panel() ? static_cast<uiWindow*>(Panel()) : this;
  uiMessageBox* box = OpenBox(parent, text, kNoticeKind, 0, 0);
  if (!box) return;
  m_popupSlots[kNoticeSlot] = box;
  box->AddListener(this);
  box->Show(1, 1, 1);
  ++m_popupCount;
  m_lastPopup = {};
  m_lastPopup.kind = kNoticeKind;
  m_lastPopup.text = text ? text : "";
}

void uiMainFrame::ShowQueuedPopups() {
  uiMessageBox* previous = nullptr;
  bool first = true;
  while (uiQueuedPopup* record = m_queuedPopups.RemoveAt(0)) {
    const uint32_t slot = record->slot;
    if (slot < kPopupSlots) {
      EndWindow(m_popupSlots[slot]);
      uiWindow* parent = (first || !previous) ? Panel() : previous->Panel();
      uiMessageBox* box = OpenBox(parent ? parent : this, record->text, record->kind, record->answerEvent,
                                  record->timeout);
      if (box) {
        m_popupSlots[slot] = box;
        box->AddListener(this);
        box->Show(1, 1, 1);
        ++m_popupCount;
      }
      previous = box;
      first = false;
    }
    delete record;
  }
}

void uiMainFrame::ShowLowMemoryNotice() {
  if (!m_lowMemoryNoticePending) return;
  m_lowMemoryNoticePending = 0;
  const uint32_t shown = m_popupCount;
  ShowNotice(uiAppContext::Text(kTextLowMemory, "Insufficient memory"));
  if (m_popupCount != shown) m_lastPopup.textId = kTextLowMemory;
}

void uiMainFrame::HideOverlays() {
  StopOverlayTimer();
  if (NativeVisible(m_buttonPanel)) m_buttonPanel->Show(0, 0, 1);
}

void uiMainFrame::EndLoadDisplay() {
  if (ui_GetSettingInt(KEY_OPTIMIZATION_MODE) == 0) {
    if (auto* title = dynamic_cast<uiTitleBar*>(m_titleBar)) title->OnLoadFinished();
    return;
  }
  if (m_stopButton) m_stopButton->Show(0, 0, 1);
  if (auto* progress = dynamic_cast<uiLoadProgressBar*>(m_progressBar)) progress->OnLoadFinished();
  if (m_progressBar) m_progressBar->Show(0, 0, 1);
}

// ------------------------------------------------------------ select list

void uiMainFrame::ShowSelectList(coreSelectOption* options, uint32_t count) {
  CloseSelectList();
  auto* list = new (std::nothrow) uiSelectListDialog();
  if (!list) return;
  // A select of several choices gets check boxes and the OK and Cancel
  // buttons; one of a single choice answers with a tap.
  if (!list->Create(this, options && count && options[0].multiple ? 1 : 0)) {
    list->Destroy();
    delete list;
    return;
  }
  for (uint32_t i = 0; options && i < count; ++i) {
    const coreSelectOption& o = options[i];
    list->AddOption(o.text ? o.text : u"", o.label, o.disabled ? 0 : 1, o.selected);
  }
  list->Show(1, 1, 1);
  list->AddListener(this);
  m_selectList = list;
  m_selectItems = options;
  m_selectCount = count;
}

void uiMainFrame::CloseSelectList() {
  EndWindow(m_selectList);
  m_selectItems = nullptr;
  m_selectCount = 0;
}

void uiMainFrame::AnswerSelectList(uintptr_t accepted) {
  IEngineView* core = CoreViewOf(static_cast<uiBrowser*>(m_activeView));
  coreSelectOption* items = m_selectItems;
  if (items && accepted == 1 && m_selectList) {
    const uint32_t rows = uint32_t(m_selectList->RowCount() > 0 ? m_selectList->RowCount() : 0);
    const uint32_t n = rows < m_selectCount ? rows : m_selectCount;
    for (uint32_t i = 0; i < n; ++i) {
      uiCheckRow* row = m_selectList->RowAt(int32_t(i));
      items[i].selected = row && row->IsTicked() ? 1 : 0;
    }
    if (core) core->AnswerSelectList(items, 0);
  } else if (core) {
    core->AnswerSelectList(items, 1);
  }
  CloseSelectList();
}
