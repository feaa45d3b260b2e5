// The form pieces (see uiFormFields.h).
#include "ui/screens/uiFormFields.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiChoiceBox.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiDialog.h"
#include "ui/toolkit/uiFrame.h"
#include "ui/toolkit/uiListDialog.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiStaticText.h"

// Stateless helpers with which form windows build their controls, run their popups and end
// themselves. The creating functions put a control in the form's client panel, delete it again if
// its window cannot be made, and otherwise add it to the form with the form as listener, so its
// events arrive there. A form keeps one message box through a pointer that ui_ShowFormPopup fills
// and ui_EndFormPopup clears; the box's answer goes to ui_FormPopupAnswer, which may end the form.
// ui_OpenChoiceList opens the options of a choice box, and ui_TakeChoiceListAnswer brings the
// chosen one back.
uiHeaderBar* ui_CreateFormField(uiFrame* form, const fwRect& rect, int32_t maxChars) {
  if (!form || !form->Panel()) return nullptr;
  auto* field = new (std::nothrow) uiHeaderBar();
  if (!field) return nullptr;
  fwRect place = rect;
  if (!field->Create(form->Panel(), &place, 0, UIHB_KIND_MODE3, 0)) {
    delete field;
    return nullptr;
  }
  field->UseFieldSkins();
  field->SetMaxLength(maxChars);
  field->SetFlags(field->Flags() | UIEDIT_SINGLELINE);
  field->SetText("");
  form->AddControl(field, 1);
  field->AddListener(form);
  return field;
}

uiButton* ui_CreateFormButton(uiFrame* form, const fwRect& rect, const char* caption, uint32_t textColour,
                              int32_t fontHeight) {
  static constexpr uint32_t kFocused[3] = {240, 241, 242};
  static constexpr uint32_t kNormal[3] = {237, 238, 239};
  if (!form || !form->Panel()) return nullptr;
  auto* button = new (std::nothrow) uiButton();
  if (!button || !button->CreateWithText(form->Panel(), &rect, caption)) {
    // Also reached when the allocation failed: deleting null does nothing.
    delete button;
    return nullptr;
  }
  button->style = UIBS_THREE_PART | UIBS_TRANSPARENT;
  for (int i = 0; i < 3; ++i) {
    button->focusedPieces[i] = kFocused[i];
    button->normalPieces[i] = kNormal[i];
  }
  button->normalTextColour = textColour;
  button->focusedTextColour = 0xffffff;
  button->flatTextColour = textColour;
  button->SetFont(fontHeight, 0);
  button->SetAlignment(UIALIGN_CENTER, UIALIGN_MIDDLE);
  form->AddControl(button, 1);
  button->AddListener(form);
  return button;
}

fwString ui_FormFieldText(uiHeaderBar* field) {
  if (!field) return fwString();
  // Four bytes for each character, the longest UTF-8 form.
  char buffer[uiHeaderBar::kTextBuffer * 4] = {};
  if (!field->GetText(buffer, sizeof buffer)) return fwString();
  return fwString(buffer);
}

// Narrows [begin, end) from both sides and copies what is left: " a b\t" has length 5, ends at
// begin 1 and end 4, and gives the three characters "a b". Blanks inside stay. A text of blanks
// alone makes begin meet end and gives "".
fwString ui_TrimFormText(const char* text) {
  if (!text) return fwString();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t begin = 0, end = std::strlen(text);
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  fwString trimmed;
  if (end > begin) trimmed.Assign(text + begin, int(end - begin));
  return trimmed;
}

void ui_EndFormPopup(uiMessageBox** box) {
  if (!box || !*box) return;
  // The caller's pointer is cleared before the box is handed over, so code that runs from here on
  // finds no box. The release is deferred because the box may still be on the call stack,
  // delivering its answer.
  uiMessageBox* old = *box;
  *box = nullptr;
  uiDeferredRelease::End(old);
}

void ui_ShowFormPopup(uiWindow* owner, uiMessageBox** box, const char* text, uint32_t kind, uint32_t answerEvent,
                      uint32_t timeoutMs) {
  if (!box) return;
  ui_EndFormPopup(box);
  // The old box is already ended at this point, so a call without owner or text leaves the form
  // with no box.
  if (!owner || !text) return;
  auto* shown = new (std::nothrow) uiMessageBox();
  if (!shown) return;
  if (!shown->Show(owner, text, kind, answerEvent, timeoutMs)) {
    delete shown;
    return;
  }
  // Listener and pointer are set before the box is shown, so an event raised by showing it finds
  // both in place.
  shown->AddListener(owner);
  *box = shown;
  shown->Show(1, 1, 1);
}

void ui_DeleteFormWindow(uiWindow* window) {
  if (!window) return;
  // Destroy comes first, while the object is still whole and its class's own override runs.
  window->Destroy();
  delete window;
}

void ui_FinishForm(uiDialog* form, uintptr_t value) {
  if (!form) return;
  // The parent is looked up and told before Destroy takes the window down. The form object itself
  // is not deleted here; that stays with its owner, who can know it by the address in the event.
  uiWindow* parent = form->Parent();
  if (parent && parent->Native()) {
    fwEvent event = {EV_FORM_OK, 0, reinterpret_cast<uintptr_t>(form), value};
    parent->Native()->PostEvent(&event);
  }
  form->Destroy();
}

fwResult ui_FormCaretKey(uiFrame* form, uint32_t key, uintptr_t param2) {
  uiWindow* control = form && form->Panel() ? form->Panel()->GetActiveControl() : nullptr;
  if ((key != KC_LEFT && key != KC_RIGHT) || !control) return UI_NOT_HANDLED;
  fwEvent event = {EV_CHAR, 0, key, param2};
  // The control's own result goes back, so the caller sees whether the key was used.
  return uiWindow::DispatchEvent(control, &event);
}

// True means only that the first key was chosen: it is returned even if saveOver is null or fails,
// and then no "Saved." box follows. After false the form may already be destroyed (limit and info
// notices), so a caller must not go on using its window without checking.
bool ui_FormPopupAnswer(uiDialog* form, uiMessageBox** popup, uiHeaderBar* keptField, const uiEvent& answer,
                        fwResult (*saveOver)(uiDialog* form)) {
  switch (answer.Code()) {
    case EV_ERROR_POPUP_DONE: {
      // The text is copied out first because the field is empty while the form is shown again, and
      // is filled only after the box is ended.
      const fwString kept = ui_FormFieldText(keptField);
      if (keptField) keptField->SetText("");
      form->Show(1, 1, 1);
      ui_EndFormPopup(popup);
      if (keptField) keptField->SetText(kept.GetString());
      return false;
    }
    case EV_LIMIT_POPUP_DONE:
      // This way out skips ui_FinishForm, so no EV_FORM_OK is posted to the parent.
      form->Show(0, 1, 1);
      form->Destroy();
      return false;
    case EV_INFO_POPUP_DONE: ui_FinishForm(form, 0); return false;
    case EV_TITLE_IN_USE_ANSWER:
      if (answer.Value() != UI_ANSWER_FIRST) {
        ui_EndFormPopup(popup);
        return false;
      }
      if (saveOver && fw_Succeeded(saveOver(form))) {
        // Replaces the question box. The new box answers with EV_INFO_POPUP_DONE, the case above
        // that finishes the form.
        ui_ShowFormPopup(form, popup, uiAppContext::Text(341, "Saved."), UI_MSGBOX_TIMED, EV_INFO_POPUP_DONE, 0);
      }
      return true;
    default: return false;
  }
}

namespace {

// The check boxes' look: background at the origin, the parent redrawn with
// the box.
constexpr uint32_t kCheckBoxStyle = UIST_AT_ORIGIN | UIST_REDRAW_PARENT;
// The text colour of the forms' buttons.
constexpr uint32_t kButtonText = 0x50320f;

}  // namespace

uiStaticText* ui_CreateFormCheckBox(uiFrame* form, const fwRect& rect, const char* label, int32_t font) {
  if (!form || !form->Panel()) return nullptr;
  auto* box = new (std::nothrow) uiStaticText();
  fwRect place = rect;
  if (!box || !box->Create(form->Panel(), &place, label)) {
    delete box;
    return nullptr;
  }
  box->style = kCheckBoxStyle;
  box->SetFont(font, 0);
  form->AddControl(box, 1);
  box->AddListener(form);
  return box;
}

void ui_SetFormCheckBox(uiStaticText* box, bool on) {
  if (!box) return;
  box->toggled = on ? 1 : 0;
  box->RedrawWithParent();
}

// With four boxes, box 3 is "All". Ticking box 1 while 0 and 2 are ticked lets the loop run
// through and ticks box 3; clearing box 1 clears box 3 at once. The toggled box must already hold
// its new state, since the loop reads it with the others. A null box counts as not ticked.
void ui_KeepAllBoxInStep(uiStaticText* const* boxes, int count, const uiWindow* toggled, bool on) {
  if (!boxes || count < 2) return;
  const int all = count - 1;
  if (toggled && toggled == boxes[all]) {
    for (int i = 0; i < all; ++i) ui_SetFormCheckBox(boxes[i], on);
    return;
  }
  if (!on) {
    ui_SetFormCheckBox(boxes[all], false);
    return;
  }
  for (int i = 0; i < all; ++i) {
    if (!boxes[i] || !boxes[i]->IsToggled()) return;
  }
  ui_SetFormCheckBox(boxes[all], true);
}

void ui_RestorePanelScroll(uiPanel* panel, int32_t x, int32_t y, int32_t visibleHeight) {
  if (!panel) return;
  panel->UpdateContentSize();
  int32_t width = 0, height = 0;
  panel->GetContentSize(&width, &height);
  // Content 900 high with 600 visible gives a limit of 300, so y 400 becomes 300 and y 200 stays.
  // Content of 500 would give -100, which becomes 0. The content size must be updated first, or
  // the limit is taken from the old layout.
  int32_t limit = height - visibleHeight;
  if (limit < 0) limit = 0;
  panel->ScrollTo(x, y < limit ? y : limit);
}

uiButton* ui_CreateFormButton(uiFrame* form, const fwRect& rect, const char* label, int32_t font) {
  return ui_CreateFormButton(form, rect, label, kButtonText, font);
}

uiChoiceBox* ui_CreateFormChoice(uiFrame* form, const fwRect& rect, int32_t font) {
  if (!form || !form->Panel()) return nullptr;
  auto* choice = new (std::nothrow) uiChoiceBox();
  fwRect place = rect;
  if (!choice || !choice->Create(form->Panel(), &place, 0, 0, 0, 0, 0, 0, 0)) {
    delete choice;
    return nullptr;
  }
  choice->SetFont(font, 0);
  choice->textColour = UI_FORM_LABEL_COLOUR;
  choice->focusedTextColour = UI_FORM_LABEL_COLOUR;
  choice->normalTextColour = UI_FORM_LABEL_COLOUR;
  choice->flatTextColour = 0xffffff;
  form->AddControl(choice, 1);
  choice->AddListener(form);
  return choice;
}

bool ui_TakeChoiceListAnswer(uiChoiceBox* choice, uiValueListDialog* list, const uiEvent& clicked) {
  if (!choice || !list || clicked.Pointer<uiValueListDialog>() != list) return false;
  const char* text = clicked.Subject<const char>();
  const int32_t found = choice->FindItem(text ? text : "");
  // A negative index leaves the selection alone; the click still counts as the list's.
  if (found >= 0) choice->SelectItem(found);
  return true;
}

uiValueListDialog* ui_OpenChoiceList(uiWindow* owner, uiChoiceBox* choice, uint32_t layoutId) {
  if (!owner || !choice) return nullptr;
  auto* list = new (std::nothrow) uiValueListDialog();
  if (!list) return nullptr;
  fwRect rect = ui_LayoutRect(layoutId);
  if (!list->Create(owner, &rect)) {
    list->Destroy();
    delete list;
    return nullptr;
  }
  char current[257] = {};
  std::snprintf(current, sizeof current, "%s", choice->Text() ? choice->Text() : "");
  list->SetCurrentValue(current);
  const int32_t count = choice->ItemCount();
  fwTypedList<fwString> texts;
  // At least one element is asked for, whatever the count. If the allocation fails, the loop does
  // not run and the list opens without options.
  fwString* options = new (std::nothrow) fwString[count > 0 ? count : 1];
  for (int32_t i = 0; options && i < count; ++i) {
    options[i] = choice->ItemText(i) ? choice->ItemText(i) : "";
    texts.AddTail(&options[i]);
  }
  // The rows must be made within this call: the strings are freed right after it. The list of
  // texts holds addresses into the array, so it is emptied before the array goes.
  list->AddItems(&texts);
  texts.RemoveAll();
  delete[] options;
  // The current value was a buffer on this function's stack, so it is taken back before returning.
  list->SetCurrentValue(nullptr);
  list->AddListener(owner);
  list->Show(1, 1, 1);
  return list;
}
