// The add-favorite form base (see uiBookmarkForm.h).
#include "ui/screens/uiBookmarkForm.h"

#include <new>

#include "framework/ids/fwEventIds.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/screens/uiFavoritesGrid.h"
#include "ui/screens/uiFolderSelectPopup.h"
#include "ui/screens/uiFormFields.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiChoiceBox.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiPanel.h"

namespace {

constexpr int32_t kTitleMax = 256;
constexpr int32_t kFontHeight = 28;
constexpr uint32_t kText = 0x191919;
constexpr uint32_t kFocusedText = 0xFFFFFF;
constexpr uint32_t kTextAdd = 589;
constexpr uint32_t kTextCancel = 4;

}  // namespace

uiBookmarkForm::uiBookmarkForm() = default;

// Destroy takes the windows down but leaves the member pointers set; the owned windows are given
// up here, one by one, and the folder names after them.
uiBookmarkForm::~uiBookmarkForm() {
  uiBookmarkForm::Destroy();
  ui_EndOwnedWindow(m_folderPopup);
  ui_EndOwnedWindow(m_titleField);
  ui_EndOwnedWindow(m_box);
  ui_EndOwnedWindow(m_folderChoice);
  ui_EndOwnedWindow(m_addButton);
  ui_EndOwnedWindow(m_cancelButton);
  ClearFolderNames();
}

// The controls go before the frame that holds them. Some may never have been made, hence the null
// tests. The destructor calls this again, so it must bear a second run.
void uiBookmarkForm::Destroy() {
  uiWindow* windows[] = {m_folderPopup, m_titleField, m_box, m_folderChoice, m_addButton, m_cancelButton};
  for (uiWindow* window : windows) {
    if (window) window->Destroy();
  }
  uiFrame::Destroy();
}

// ------------------------------------------------------------ controls

void uiBookmarkForm::BuildControls() {
  // Without a client panel nothing is built and the control pointers stay null, which is why the
  // other methods test them.
  if (!m_panel) return;
  m_formRect = ui_LayoutRect(kLayoutForm);
  m_titleField = ui_CreateFormField(this, ui_LayoutRect(kLayoutTitleField), kTitleMax);
  if (m_titleField) {
    // The flag is added to those the field already has, and the colours are applied after it.
    m_titleField->SetBarFlags(m_titleField->BarFlags() | UIHB_FORM_TEXT);
    m_titleField->ApplyColours();
    // The text keeps clear of the skin's caps on both sides.
    m_titleField->SetSideMargins(ui_LayoutMetric(kMetricFieldMargin), 0, 0);
  }
  const int32_t font = ui_ScaledFontHeight(kFontHeight);
  auto* choice = new (std::nothrow) uiChoiceBox();
  const fwRect choiceRect = ui_LayoutRect(kLayoutFolderChoice);
  // The member is set only once the box has its window, so a non-null m_folderChoice is a created
  // one. On failure the object is deleted here; deleting null is harmless.
  if (choice && choice->Create(m_panel, &choiceRect, 0, 0, 0, 0, 0, 0, 0)) {
    choice->SetFont(font, 0);
    choice->textColour = kText;
    choice->focusedTextColour = kFocusedText;
    choice->normalTextColour = kText;
    choice->flatTextColour = kText;
    AddControl(choice, 1);
    // Listening brings the clicks of the choice to OnEvent, which compares the sender with
    // m_folderChoice.
    choice->AddListener(this);
    m_folderChoice = choice;
  } else {
    delete choice;
  }
  m_addButton = ui_CreateFormButton(this, ui_LayoutRect(kLayoutAdd), uiAppContext::Text(kTextAdd, "Add"), kText, font);
  m_cancelButton =
      ui_CreateFormButton(this, ui_LayoutRect(kLayoutCancel), uiAppContext::Text(kTextCancel, "Cancel"), kText, font);
  // Must come last: AddFolderName puts names into the choice box only if m_folderChoice is already
  // set. The call is virtual, so a derived screen's own list is filled in.
  FillFolderChoice();
}

// Reads the rectangles again for the layout now in force and skips controls that were not made.
// The folder popup is not among them; OnLayoutChanged places it.
void uiBookmarkForm::PlaceControls() {
  m_formRect = ui_LayoutRect(kLayoutForm);
  const struct {
    uiWindow* window;
    uint32_t layoutId;
  } placed[] = {{m_titleField, kLayoutTitleField},
                {m_folderChoice, kLayoutFolderChoice},
                {m_addButton, kLayoutAdd},
                {m_cancelButton, kLayoutCancel}};
  for (const auto& p : placed) {
    if (!p.window) continue;
    const fwRect rect = ui_LayoutRect(p.layoutId);
    ui_SetWindowRect(p.window, &rect);
  }
  // The buttons also keep a rectangle of their own, which has to follow the window's or it would
  // still hold the old layout.
  if (m_addButton) m_addButton->rect = ui_LayoutRect(kLayoutAdd);
  if (m_cancelButton) m_cancelButton->rect = ui_LayoutRect(kLayoutCancel);
}

// The list holds pointers to owned strings, so each is deleted before the list is emptied. Entries
// already in the choice box are not touched.
void uiBookmarkForm::ClearFolderNames() {
  for (fwString* name : m_folderNames) delete name;
  m_folderNames.RemoveAll();
}

// Adds the name to the list and to the choice box together, so both keep the same order. Null
// counts as an empty name. The list owns the copy once AddTail accepts it; otherwise it is deleted
// here.
void uiBookmarkForm::AddFolderName(const char* name) {
  auto* copy = new (std::nothrow) fwString(name ? name : "");
  if (copy && !m_folderNames.AddTail(copy)) delete copy;
  if (m_folderChoice) m_folderChoice->AddItem(name ? name : "");
}

// The base only empties the names; a derived screen overrides this to add its own through
// AddFolderName.
void uiBookmarkForm::FillFolderChoice() { ClearFolderNames(); }

void uiBookmarkForm::CloseFolderPopup() { ui_EndOwnedWindow(m_folderPopup); }

// ------------------------------------------------------------ messages

void uiBookmarkForm::ShowMessage(const char* text, uint32_t kind, uint32_t answerEvent) {
  // The old box goes before the text is checked, so a call with null text just closes the current
  // message.
  ui_EndOwnedWindow(m_box);
  if (!text || !m_panel) return;
  m_box = ui_ShowGrowingBox(m_panel, text, kind, answerEvent);
  // Without this the box's EV_POPUP_ANSWER would not reach OnEvent and so not HandleEvent.
  if (m_box) m_box->AddListener(this);
}

void uiBookmarkForm::CloseMessage() { ui_EndOwnedWindow(m_box); }

// ------------------------------------------------------------ events

fwResult uiBookmarkForm::OnEvent(const uiEvent& event) {
  // Clicks of the two buttons and the folder choice go to OnButton and count as handled whatever
  // it does. The null test keeps an event without a window from matching a control that was not
  // made.
  if (event.Id() == UIEV_CLICKED && event.Window() &&
      (event.Window() == m_addButton || event.Window() == m_cancelButton || event.Window() == m_folderChoice)) {
    OnButton(event.Window());
    return UI_HANDLED_SUCCESS;
  }
  // Answers of the popup and the message box, and a cancel sent to the form itself, go to the
  // derived screen, whose result is passed back.
  if ((event.Id() == UIEV_CLICKED && event.Window() && event.Window() == m_folderPopup) ||
      (event.Id() == EV_POPUP_ANSWER && event.Window() && event.Window() == m_box) || (event.Id() == EV_FORM_CANCEL && event.Window() == this)) {
    return HandleEvent(event);
  }
  return UI_NOT_HANDLED;
}

fwResult uiBookmarkForm::HandleEvent(const uiEvent&) { return UI_NOT_HANDLED; }

// ------------------------------------------------------------ look

fwResult uiBookmarkForm::OnPaint(const fwRect*) {
  // Painted from back to front: the shade, the box, the star in portrait only, then the top of the
  // box, so a later image covers an earlier one where they overlap. The shade's alpha 0x55 is 85
  // of 255, one third.
  uiPainter painter(this);
  const fwRect shade = ui_LayoutRect(kLayoutShade);
  painter.FillRect(&shade, kShade);
  const fwRect box = ui_LayoutRect(kLayoutBox);
  painter.DrawImageStretched(kImageBox, box.left, box.top, box.Width(), box.Height(), 255);
  if (ui_GetScreenOrientation() == UI_ORIENTATION_PORTRAIT) {
    const fwRect star = ui_LayoutRect(kLayoutStar);
    painter.DrawImageStretched(kImageStar, star.left, star.top, star.Width(), star.Height(), 255);
  }
  const fwRect top = ui_LayoutRect(kLayoutBoxTop);
  painter.DrawImageStretched(kImageBoxTop, top.left, top.top, top.Width(), top.Height(), 255);
  return UI_HANDLED;
}

void uiBookmarkForm::OnLayoutChanged(uint32_t value) {
  const fwRect rect = ui_LayoutRect(kLayoutScreen);
  ui_SetWindowRect(this, &rect);
  PlaceControls();
  if (m_folderPopup) {
    // The popup's rectangle is worked out from the number of names, so it is computed anew here
    // and not read from a fixed layout entry.
    const fwRect popup = ui_GetPopupListRect(int32_t(m_folderNames.GetCount()));
    ui_SetWindowRect(m_folderPopup, &popup);
  }
  // The next sibling is read after the child has handled the change, so a child must not remove or
  // delete itself in its OnLayoutChanged.
  for (uiWindow* child = GetFirstChild(); child; child = child->GetNextSibling()) child->OnLayoutChanged(value);
}
