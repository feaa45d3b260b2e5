// The gesture settings window (see uiGestureSettingsWindow.h).
#include "ui/screens/uiGestureSettingsWindow.h"

#include "framework/ids/fwEventIds.h"
#include "ui/app/base/uiCommon.h"
#include "ui/screens/uiCertificateShared.h"
#include "ui/screens/uiFormFields.h"
#include "ui/screens/uiLoginWindows.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiChoiceBox.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiListDialog.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiPanel.h"

namespace {

// Lets the user pick one of nine actions for each of eight gestures. Create fills one choice box
// per gesture from the caller's record; from then on the boxes hold the choices, and the record is
// written only on Save. Clicking a box opens the single option list, and m_listChoice remembers
// which box it serves; the list's click passes through OnEvent to OnDialogEvent, which selects the
// option in that box. Icons and separators are painted by the window, not the panel, so OnPaint
// shifts them by the panel's scroll offset to keep them level with the boxes.
constexpr const char* kActionFallbacks[uiGestureSettingsWindow::kActions] = {
    "None", "Back", "Forward", "Reload", "Setting", "Favorites", "Recent Pages", "Manage Tabs", "History"};
constexpr int32_t kWindowFont = 24;
constexpr int32_t kBoxFont = 28;
constexpr int32_t kListFont = 24;
constexpr int32_t kSeparatorLeft = 8;

}  // namespace

uiGestureSettingsWindow::uiGestureSettingsWindow() = default;

uiGestureSettingsWindow::~uiGestureSettingsWindow() {
  uiGestureSettingsWindow::Destroy();
  // Taken by reference so that the helper gets the member itself, not a copy of the pointer.
  for (uiChoiceBox*& choice : m_choices) ui_DeleteOwnedWindow(choice);
  ui_DeleteOwnedWindow(m_optionList);
}

// Only the windows are taken down; the objects and pointers stay until the destructor. It runs
// again from there after Save or Close has already called it.
void uiGestureSettingsWindow::Destroy() {
  for (uiChoiceBox* choice : m_choices)
    if (choice) choice->Destroy();
  if (m_optionList) m_optionList->Destroy();
  uiDialog::Destroy();
}

int uiGestureSettingsWindow::Create(uiWindow* parent, const fwRect* rect, int32_t* record) {
  if (!ui_CreateLoginDialog(this, parent, rect, uiAppContext::Text(kTextTitle, "Gesture Settings"), kWindowFont))
    return 0;
  // The record is borrowed and must hold eight words and stay valid until the window closes. With
  // null the boxes show no choice and Save writes nothing. Record and rectangles must be set
  // before CreateChoices, which reads both.
  m_record = record;
  ReadRects();
  CreateChoices();
  return 1;
}

void uiGestureSettingsWindow::ReadRects() {
  for (int k = 0; k < kGestures; ++k) {
    // The layout ids run in gesture order: gesture 3 has icon rectangle 230 and choice rectangle
    // 222.
    m_iconRects[k] = ui_LayoutRect(kLayoutFirstIcon + uint32_t(k));
    m_choiceRects[k] = ui_LayoutRect(kLayoutFirstChoice + uint32_t(k));
  }
}

void uiGestureSettingsWindow::CreateChoices() {
  for (int k = 0; k < kGestures; ++k) {
    uiChoiceBox* choice = ui_CreateFormChoice(this, m_choiceRects[k], ui_LoginWindowFont(kBoxFont));
    // A box that cannot be made leaves a null slot, which the other methods skip and for which
    // Save writes 0.
    if (!choice) continue;
    choice->SetFont(ui_LoginWindowFont(kListFont), 0);
    for (int a = 0; a < kActions; ++a)
      choice->AddItem(uiAppContext::Text(kTextFirstAction + uint32_t(a), kActionFallbacks[a]));
    m_choices[k] = choice;
    // The action is the index of the item, 0 to 8. A stored 9 or -1 selects nothing.
    const int32_t action = m_record ? m_record[k] : -1;
    if (action >= 0 && action < choice->ItemCount()) choice->SelectItem(action);
  }
  // Measured once all boxes are in the panel, so that it can scroll to the last.
  if (m_panel) m_panel->UpdateContentSize();
}

void uiGestureSettingsWindow::OnActivate() {
  ui_ShowSoftKeys(this, {{kCommandSave, 17, "Save"}, {0, 0, ""}, {UI_COMMAND_CLOSE_BACK, 5, "Close"}});
}

fwResult uiGestureSettingsWindow::OnCommand(int32_t commandId) {
  if (commandId == kCommandSave) {
    for (int k = 0; m_record && k < kGestures; ++k) m_record[k] = m_choices[k] ? m_choices[k]->Current() : 0;
    Destroy();
  } else if (commandId == UI_COMMAND_CLOSE || commandId == UI_COMMAND_CLOSE_BACK) {
    Destroy();
  }
  return MW_OK;
}

void uiGestureSettingsWindow::OpenOptionList(uiChoiceBox* choice) {
  ui_EndOwnedWindow(m_optionList);
  // The box is remembered only if its list could be made, so an answer never goes to the box of an
  // earlier list.
  m_listChoice = nullptr;
  m_optionList = ui_OpenChoiceList(this, choice, kLayoutOptionList);
  if (m_optionList) m_listChoice = choice;
}

fwResult uiGestureSettingsWindow::OnEvent(const uiEvent& event) {
  // The check that Window() is set keeps a null box slot or a missing list from matching below.
  if (event.Id() == UIEV_CLICKED && event.Window()) {
    for (uiChoiceBox* choice : m_choices) {
      if (event.Window() != choice) continue;
      OpenOptionList(choice);
      return UI_HANDLED;
    }
    if (event.Window() == m_optionList) return OnDialogEvent(event);
  }
  if (event.Id() == EV_CHAR && event.Window() && event.Window() == m_panel) return OnDialogEvent(event);
  // The list has closed, with or without a choice; dropping it here leaves no pointer to a dead
  // window.
  if (event.Id() == UIEV_CHILD_DESTROYED && event.Window() == this && m_optionList &&
      event.Source() == m_optionList) {
    ui_EndOwnedWindow(m_optionList);
    m_listChoice = nullptr;
  }
  return uiDialog::OnEvent(event);
}

fwResult uiGestureSettingsWindow::OnDialogEvent(const uiEvent& event) {
  // Left and right stop here and do not reach the base dialog.
  if (event.Id() == EV_CHAR && (event.Key() == KC_LEFT || event.Key() == KC_RIGHT)) return UI_HANDLED_SUCCESS;
  if (event.Id() == UIEV_CLICKED) ui_TakeChoiceListAnswer(m_listChoice, m_optionList, event);
  return uiDialog::OnDialogEvent(event);
}

fwResult uiGestureSettingsWindow::OnPaint(const fwRect* update) {
  uiDialog::OnPaint(update);
  int32_t scrollX = 0, scrollY = 0;
  if (m_panel) m_panel->GetScrollPosition(&scrollX, &scrollY);
  // Rows are measured from the header's bottom edge. With that edge at 100 and a scroll of 30, top
  // is 70, and the separators lie from 172 (k = 1) to 886 (k = 8), each below its row.
  const int32_t top = ui_LayoutRect(kLayoutHeader).bottom - scrollY;
  uiPainter painter(this);
  ICanvas* canvas = painter.Canvas();
  fwRect client = m_clientRect;
  if (canvas) canvas->SetClipRect(&client);
  const int32_t width = ui_LayoutMetric(kMetricSeparatorWidth);
  const fwSize capLeft = uiAppContext::ImageSize(kSeparator[0]);
  const fwSize capRight = uiAppContext::ImageSize(kSeparator[2]);
  for (int k = 1; k <= kGestures; ++k) {
    const int32_t y = top + k * kRowStep;
    const int32_t x = kSeparatorLeft - scrollX;
    painter.DrawImage(kSeparator[0], x, y, 0, 0, 255);
    painter.DrawImageStretched(kSeparator[1], x + capLeft.width, y, width, capLeft.height, 255);
    painter.DrawImage(kSeparator[2], x + capLeft.width + width, y, capRight.width, capRight.height, 255);
  }
  for (int k = 0; k < kGestures; ++k) {
    const uint32_t icon = kFirstIcon + 2 * uint32_t(k);
    const fwSize size = uiAppContext::ImageSize(icon);
    const fwRect& r = m_iconRects[k];
    // The icon is centred in the height of its rectangle: an image 60 high in one of 100 starts 20
    // lower.
    painter.DrawImage(icon, r.left - scrollX, top + r.top + (r.Height() - size.height) / 2, 0, 0, 255);
  }
  if (canvas) canvas->ResetClipRect();
  return MW_OK;
}

void uiGestureSettingsWindow::OnLayoutChanged(uint32_t value) {
  // The offset is read before anything moves and put back last, after the base class has done its
  // own layout.
  int32_t x = 0, y = 0;
  if (m_panel) m_panel->GetScrollPosition(&x, &y);
  const fwRect rect = ui_LayoutRect(kLayoutScreen);
  ui_SetWindowRect(this, &rect);
  ReadRects();
  OnActivate();
  for (int k = 0; k < kGestures; ++k) {
    if (!m_choices[k]) continue;
    m_choices[k]->SetRect(&m_choiceRects[k], 1);
    m_choices[k]->SetContentSize(m_choiceRects[k].Width(), m_choiceRects[k].Height());
  }
  if (m_optionList) {
    const fwRect list = ui_LayoutRect(kLayoutOptionList);
    m_optionList->SetRect(&list, 1);
  }
  uiDialog::OnLayoutChanged(value);
  // The visible height is the screen rectangle's part below the header.
  ui_RestorePanelScroll(m_panel, x, y, rect.bottom - ui_LayoutRect(kLayoutHeader).bottom);
}
