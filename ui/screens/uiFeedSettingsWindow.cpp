// The feed settings window (see uiFeedSettingsWindow.h).
#include "ui/screens/uiFeedSettingsWindow.h"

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

// Edits the owner's two-word record through two choice boxes and writes it back only on Save.
// Create keeps the pointer, reads the layout rectangles and selects the options that match the
// record. A click on a box opens a value list, whose answer comes back through OnEvent and
// OnDialogEvent into that box. m_listChoice says which box the single list stands for, so it is
// set and cleared along with the list. The record is read at Create and written at Save, so it
// must outlive the window.
constexpr const char* kCountTexts[3] = {"25", "50", "75"};

// The items box's option for a stored count: 0 or 25, 50, 75; anything
// else shows "50".
int32_t ItemsOption(int32_t count) {
  // Saving without touching the box still rewrites the count from the option shown: a stored 0
  // comes back as 25, and a stored 60 shows "50" and becomes 50.
  if (count == 0 || count == 25) return 0;
  if (count == 75) return 2;
  return 1;
}

}  // namespace

uiFeedSettingsWindow::uiFeedSettingsWindow() = default;

uiFeedSettingsWindow::~uiFeedSettingsWindow() {
  uiFeedSettingsWindow::Destroy();
  ui_DeleteOwnedWindow(m_updateChoice);
  ui_DeleteOwnedWindow(m_itemsChoice);
  ui_DeleteOwnedWindow(m_optionList);
}

// Runs on Save or Close and again from the destructor. It ends only the windows; the objects stay
// allocated until the destructor deletes them.
void uiFeedSettingsWindow::Destroy() {
  if (m_updateChoice) m_updateChoice->Destroy();
  if (m_itemsChoice) m_itemsChoice->Destroy();
  if (m_optionList) m_optionList->Destroy();
  uiDialog::Destroy();
}

int uiFeedSettingsWindow::Create(uiWindow* parent, const fwRect* rect, int32_t* record) {
  if (!ui_CreateLoginDialog(this, parent, rect, uiAppContext::Text(kTextTitle, "Feed Settings"), kFontHeight))
    return 0;
  m_record = record;
  // The rectangles must be read first, since CreateChoices places the boxes by them.
  ReadRects();
  CreateChoices();
  return 1;
}

void uiFeedSettingsWindow::ReadRects() {
  // The layout ids run in the order of the Rect enum: kItemsLabel is 2, so it reads 411 + 2 = 413.
  for (int i = 0; i < kRects; ++i) m_rects[i] = ui_LayoutRect(kLayoutFirst + uint32_t(i));
}

void uiFeedSettingsWindow::CreateChoices() {
  const int32_t font = ui_LoginWindowFont(kFontHeight);
  m_updateChoice = ui_CreateFormChoice(this, m_rects[kUpdateBox], font);
  if (m_updateChoice) {
    m_updateChoice->AddItem(uiAppContext::Text(kTextAutomatic, "Automatic"));
    m_updateChoice->AddItem(uiAppContext::Text(kTextManual, "Manual"));
    m_updateChoice->SelectItem(m_record && m_record[0] != 0 ? 1 : 0);
  }
  m_itemsChoice = ui_CreateFormChoice(this, m_rects[kItemsBox], font);
  if (m_itemsChoice) {
    // The option's index is what Save looks up in kItemCounts, so both tables must keep the same
    // order.
    for (const char* text : kCountTexts) m_itemsChoice->AddItem(text);
    m_itemsChoice->SelectItem(ItemsOption(m_record ? m_record[1] : 0));
  }
}

void uiFeedSettingsWindow::OnActivate() {
  ui_ShowSoftKeys(this, {{kCommandSave, 17, "Save"}, {0, 0, ""}, {UI_COMMAND_CLOSE_BACK, 5, "Close"}});
}

fwResult uiFeedSettingsWindow::OnCommand(int32_t commandId) {
  if (commandId == kCommandSave) {
    if (m_record) {
      // A box that could not be made saves as its first option, 0 here and 25 below.
      m_record[0] = m_updateChoice && m_updateChoice->Current() == 1 ? 1 : 0;
      const int32_t option = m_itemsChoice ? m_itemsChoice->Current() : 0;
      // An index outside the table, such as -1 for no selection, falls back to entry 0; option 2
      // gives 75.
      m_record[1] = kItemCounts[option >= 0 && option < 3 ? option : 0];
    }
    Destroy();
  } else if (commandId == UI_COMMAND_CLOSE || commandId == UI_COMMAND_CLOSE_BACK) {
    Destroy();
  }
  return MW_OK;
}

uint32_t uiFeedSettingsWindow::ListLayout() const {
  return m_listChoice == m_itemsChoice ? kLayoutItemsList : kLayoutUpdateList;
}

void uiFeedSettingsWindow::OpenOptionList(uiChoiceBox* choice) {
  ui_EndOwnedWindow(m_optionList);
  // Set before the list opens, because ListLayout picks the list's rectangle by it.
  m_listChoice = choice;
  m_optionList = ui_OpenChoiceList(this, choice, ListLayout());
  if (!m_optionList) m_listChoice = nullptr;
}

fwResult uiFeedSettingsWindow::OnEvent(const uiEvent& event) {
  // The null test matters: a box that was not made is null and would otherwise match an event
  // without a window.
  if (event.Id() == UIEV_CLICKED && event.Window() && (event.Window() == m_updateChoice || event.Window() == m_itemsChoice)) {
    OpenOptionList(static_cast<uiChoiceBox*>(event.Window()));
    return UI_HANDLED;
  }
  if ((event.Id() == UIEV_CLICKED && event.Window() && event.Window() == m_optionList) || (event.Id() == EV_CHAR && event.Window() && event.Window() == m_panel))
    return OnDialogEvent(event);
  // The list has ended by itself, so its object is released here and the box it stood for is
  // forgotten.
  if (event.Id() == UIEV_CHILD_DESTROYED && event.Window() == this && m_optionList &&
      event.Source() == m_optionList) {
    ui_EndOwnedWindow(m_optionList);
    m_listChoice = nullptr;
  }
  return uiDialog::OnEvent(event);
}

fwResult uiFeedSettingsWindow::OnDialogEvent(const uiEvent& event) {
  if (event.Id() == EV_CHAR && (event.Key() == KC_LEFT || event.Key() == KC_RIGHT)) {
    ui_FormCaretKey(this, event.Key(), event.SecondWord());
    return UI_HANDLED_SUCCESS;
  }
  // There is no return here: the base handles the click too, after the answer is taken.
  if (event.Id() == UIEV_CLICKED) ui_TakeChoiceListAnswer(m_listChoice, m_optionList, event);
  return uiDialog::OnDialogEvent(event);
}

fwResult uiFeedSettingsWindow::OnPaint(const fwRect* update) {
  uiDialog::OnPaint(update);
  uiPainter painter(this);
  ui_PaintLoginLabel(this, &painter, m_rects[kUpdateLabel], uiAppContext::Text(kTextUpdateLabel, "Check for update"));
  ui_PaintLoginLabel(this, &painter, m_rects[kItemsLabel], uiAppContext::Text(kTextItemsLabel, "Maximum feed items"));
  return MW_OK;
}

void uiFeedSettingsWindow::OnLayoutChanged(uint32_t value) {
  const fwRect rect = ui_LayoutRect(kLayoutScreen);
  ui_SetWindowRect(this, &rect);
  // The boxes below are placed from m_rects, so the new layout has to be read before the loop.
  ReadRects();
  OnActivate();
  const struct {
    uiChoiceBox* choice;
    int rect;
  } boxes[2] = {{m_updateChoice, kUpdateBox}, {m_itemsChoice, kItemsBox}};
  for (const auto& box : boxes) {
    if (!box.choice) continue;
    box.choice->SetRect(&m_rects[box.rect], 1);
    box.choice->SetContentSize(m_rects[box.rect].Width(), m_rects[box.rect].Height());
  }
  if (m_optionList) {
    const fwRect list = ui_LayoutRect(ListLayout());
    m_optionList->SetRect(&list, 1);
  }
  uiDialog::OnLayoutChanged(value);
}
