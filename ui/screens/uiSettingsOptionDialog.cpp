// The restore-defaults dialog (see uiSettingsOptionDialog.h).
#include "ui/screens/uiSettingsOptionDialog.h"

#include <cstring>
#include <string>

#include "framework/ids/fwEventIds.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/view/uiTextInputPanel.h"
#include "ui/screens/uiCertificateShared.h"
#include "ui/screens/uiFavoritesGrid.h"
#include "ui/screens/uiFormFields.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiStaticText.h"

namespace {

// A group has two texts because the box and the question word it differently: the first box reads
// "Homepage" (574) while the question says "Home Page" (402).
struct Group {
  uint32_t label;
  const char* labelFallback;
  uint32_t name;  // in the question
  const char* nameFallback;
};
// The order is fixed by three users: entry i labels box i, takes layout rectangle kFirstLayout + i
// and stands for bit i of the mask sent to the owner. Moving an entry changes which settings a bit
// restores.
constexpr Group kGroups[uiSettingsOptionDialog::kBoxes] = {
    {574, "Homepage", 402, "Home Page"},
    {718, "Display mode", 403, "Display Mode"},
    {666, "Gesture Settings", 404, "Gesture Settings"},
    {667, "Feed Settings", 405, "Feed Settings"},
    {669, "Security Settings", 406, "Security Settings"},
    {719, "Others", 407, "Others"},
    {720, "All", 408, "All"},
};
// Equals 6, the index of "All", so loops up to this bound cover the six real groups and leave
// "All" out.
constexpr int kGroupBoxes = uiSettingsOptionDialog::kAllBox;
// Serves twice: it is the message box's answer for Yes, and the code the owner checks in the event
// sent to it.
constexpr uintptr_t kAnswerYes = UI_ANSWER_FIRST;
constexpr int32_t kCommandOk = 1;

// Font heights apply to the two orientations only.
int32_t DialogFont() {
  return ui_GetScreenOrientation() <= UI_ORIENTATION_PORTRAIT
             ? ui_ScaledFontHeight(uiSettingsOptionDialog::kFontHeight)
             : 0;
}

}  // namespace

uiSettingsOptionDialog::uiSettingsOptionDialog() = default;

// Destroy takes the windows down, then the objects are deleted. The message box is deleted at once
// rather than through uiDeferredRelease::End, so Forget comes first to drop a pointer that might
// otherwise outlive the box.
uiSettingsOptionDialog::~uiSettingsOptionDialog() {
  uiSettingsOptionDialog::Destroy();
  for (uiStaticText*& box : m_boxes) {
    delete box;
    box = nullptr;
  }
  if (uiMessageBox* box = m_popup) {
    m_popup = nullptr;
    uiDeferredRelease::Forget(box);
    delete box;
  }
}

void uiSettingsOptionDialog::Destroy() {
  for (uiStaticText* box : m_boxes)
    if (box) box->Destroy();
  if (m_popup) m_popup->Destroy();
  uiDialog::Destroy();
}

// The rectangles must be loaded before the boxes are made from them. A box that could not be made
// does not fail the dialog, which is why the other methods test the entries of m_boxes for null.
int uiSettingsOptionDialog::Create(uiWindow* parent, const fwRect* rect) {
  const int32_t titleHeight = ui_LayoutRect(kLayoutHeader).Height();
  if (!uiDialog::Create(parent, rect, titleHeight, uiAppContext::Text(kTextTitle, "Restore Default"), 0, 1)) return 0;
  SetFont(DialogFont(), 0);
  LoadLayout();
  if (m_header) {
    m_header->SetIconImage(kHeaderIcon);
    m_header->Redraw();
  }
  // The panel's EV_CHAR events are needed in OnEvent, which uses them to move the caret.
  if (m_panel) m_panel->AddListener(this);
  CreateOptions();
  return 1;
}

void uiSettingsOptionDialog::LoadLayout() {
  // The seven rectangles have consecutive ids: box 0 uses 456 and "All", box 6, uses 456 + 6 =
  // 462.
  for (int i = 0; i < kBoxes; ++i) m_rects[i] = ui_LayoutRect(kFirstLayout + uint32_t(i));
}

void uiSettingsOptionDialog::CreateOptions() {
  const int32_t font = DialogFont();
  for (int i = 0; i < kBoxes; ++i) {
    m_boxes[i] = ui_CreateFormCheckBox(this, m_rects[i], uiAppContext::Text(kGroups[i].label, kGroups[i].labelFallback),
                                       font);
  }
}

// Moves the existing boxes to m_rects, so LoadLayout has to run first after a change of layout.
// The content size is set along with the rectangle to keep the two equal.
void uiSettingsOptionDialog::LayoutOptions() {
  for (int i = 0; i < kBoxes; ++i) {
    if (!m_boxes[i]) continue;
    m_boxes[i]->SetRect(&m_rects[i], 1);
    m_boxes[i]->SetContentSize(m_rects[i].Width(), m_rects[i].Height());
  }
}

void uiSettingsOptionDialog::OnActivate() {
  ui_ShowSoftKeys(this, {{kCommandOk, 1, "OK"}, {0, 0, ""}, {UI_COMMAND_CLOSE_BACK, 5, "Close"}});
}

fwResult uiSettingsOptionDialog::OnPaint(const fwRect* update) {
  uiDialog::OnPaint(update);
  return MW_OK;
}

// ------------------------------------------------------------ the question

int uiSettingsOptionDialog::BuildQuestion(char* buffer, size_t size) const {
  // With no room for even the closing zero, the buffer is left untouched and the answer is 0.
  if (!buffer || size == 0) return 0;
  fwString question(uiAppContext::Text(kTextQuestion, "Are you sure you want to restore \ndefaults for"));
  question.Append(" [");
  int named = 0;
  // "All" stands alone in the question even though the other boxes are ticked with it, which gives
  // "[All] ?" instead of a list of six names.
  if (m_boxes[kAllBox] && m_boxes[kAllBox]->IsToggled()) {
    question.Append(uiAppContext::Text(kGroups[kAllBox].name, kGroups[kAllBox].nameFallback));
    named = 1;
  } else {
    for (int i = 0; i < kGroupBoxes; ++i) {
      if (!m_boxes[i] || !m_boxes[i]->IsToggled()) continue;
      // The comma goes in front of a name once one has been written. With boxes 0 and 2 ticked the
      // text ends in "[Home Page, Gesture Settings] ?". With none ticked it ends in "[] ?" and the
      // result 0 tells the caller not to use it.
      if (named) question.Append(", ");
      question.Append(uiAppContext::Text(kGroups[i].name, kGroups[i].nameFallback));
      named = 1;
    }
  }
  question.Append("] ?");
  // A text longer than the buffer (a long translation) is cut at a whole
  // character rather than written past the buffer's end.
  std::string text(question.GetString());
  // One byte is kept back for the closing zero, so a buffer of 256 bytes takes at most 255 bytes
  // of text.
  const size_t length = ui_CutUtf8(text.data(), size - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = 0;
  return named;
}

// Box i gives bit i: Homepage and Feed Settings give 1 + 8 = 9, and six ticks give 63. "All" has
// no bit of its own, so the mask relies on the other boxes having been ticked along with it.
uint32_t uiSettingsOptionDialog::CollectGroups() const {
  uint32_t groups = 0;
  for (int i = 0; i < kGroupBoxes; ++i) {
    if (m_boxes[i] && m_boxes[i]->IsToggled()) groups |= 1u << i;
  }
  return groups;
}

// With `show` equal to 1 the box is replaced by a new one; another value hides the current box and
// ignores the remaining arguments. A null text leaves the current box as it is.
void uiSettingsOptionDialog::ShowMessage(const char* text, uint32_t kind, uint32_t answerEvent, int show) {
  if (show != 1) {
    ui_HideShrinkingBox(m_popup);
    return;
  }
  if (!text) return;
  if (uiMessageBox* old = m_popup) {
    m_popup = nullptr;
    uiDeferredRelease::End(old);
  }
  m_popup = ui_ShowGrowingBox(this, text, kind, answerEvent);
}

// ------------------------------------------------------------ commands and events

fwResult uiSettingsOptionDialog::OnCommand(int32_t commandId) {
  if (commandId == kCommandOk) {
    char question[kQuestionBuffer] = {};
    // Without a tick there is nothing to ask, so OK closes the dialog just as Close does.
    if (!BuildQuestion(question, sizeof question)) {
      Destroy();
    } else {
      // The event id passed here comes back as the answer's code, and OnDialogEvent recognises the
      // answer by it.
      ShowMessage(question, UI_MSGBOX_YES_NO, EV_SETTINGS_QUESTION_ANSWER, 1);
    }
  } else if (commandId == UI_COMMAND_CLOSE || commandId == UI_COMMAND_CLOSE_BACK) {
    Destroy();
  }
  return MW_OK;
}

fwResult uiSettingsOptionDialog::OnEvent(const uiEvent& event) {
  // Lets through only events whose source belongs to this dialog. The tests for a null window
  // matter because m_popup and the boxes can be null, and null would equal null.
  bool pass = false;
  if (event.Id() == EV_CHAR) pass = event.Window() && event.Window() == m_panel;
  if (event.Id() == EV_POPUP_ANSWER) pass = event.Window() && event.Window() == m_popup;
  if (event.Id() == UIEV_CHECK_TOGGLED) {
    for (uiStaticText* box : m_boxes) pass = pass || (event.Window() && event.Window() == box);
  }
  if (pass) return OnDialogEvent(event);
  return uiDialog::OnEvent(event);
}

fwResult uiSettingsOptionDialog::OnDialogEvent(const uiEvent& event) {
  switch (event.Id()) {
    case UIEV_CHECK_TOGGLED: {
      // The low byte of the value is the box's new state. The call brings "All" and the six groups
      // into agreement, which CollectGroups depends on.
      ui_KeepAllBoxInStep(m_boxes, kBoxes, event.Window(), (event.Value() & 0xff) != 0);
      break;
    }
    case EV_POPUP_ANSWER:
      if (event.Code() != EV_SETTINGS_QUESTION_ANSWER) break;
      if (event.Value() == kAnswerYes) {
        // The ticks are read and sent to the owner before Destroy takes the boxes down.
        m_groups |= CollectGroups();
        ShowMessage(nullptr, 0, 0, 0);
        if (m_parent) {
          // The mask travels as the event's value. uiSettingsScreen accepts the event when it is
          // addressed to that screen and its code is the first answer, then passes the mask to
          // RestoreDefaults.
          fwEvent answer = {EV_SETTINGS_ITEM_CHANGED, 0, kAnswerYes, uintptr_t(m_groups)};
          uiWindow::DispatchEvent(m_parent, &answer);
        }
        Destroy();
      } else {
        // After No the dialog stays open with its ticks unchanged. The box is hidden first and
        // then released, if m_popup still holds one.
        ShowMessage(nullptr, 0, 0, 0);
        if (uiMessageBox* box = m_popup) {
          m_popup = nullptr;
          uiDeferredRelease::End(box);
        }
      }
      return UI_HANDLED;
    case EV_CHAR:
      if (event.Key() == KC_LEFT || event.Key() == KC_RIGHT) {
        ui_FormCaretKey(this, event.Key(), event.SecondWord());
        return UI_HANDLED_SUCCESS;
      }
      break;
    default: break;
  }
  return uiDialog::OnDialogEvent(event);
}

// New rectangles are read before the boxes are moved to them, and the base class is told once the
// dialog has its new shape.
void uiSettingsOptionDialog::OnLayoutChanged(uint32_t value) {
  const fwRect rect = ui_LayoutRect(kLayoutScreen);
  ui_SetWindowRect(this, &rect);
  LoadLayout();
  OnActivate();
  LayoutOptions();
  uiDialog::OnLayoutChanged(value);
}
