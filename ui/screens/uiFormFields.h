// Pieces the feed form and the folder name form share: their one-line text
// fields (a uiHeaderBar with the form field skins, joined to the form's
// focus chain and listened to), the field's text, and the one message box a
// form owns at a time. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwResult.h"
#include "framework/fwString.h"
#include "ui/toolkit/uiEvent.h"

class uiButton;
class uiChoiceBox;
class uiDialog;
class uiFrame;
class uiHeaderBar;
class uiStaticText;
class uiMessageBox;
class uiPanel;
class uiValueListDialog;
class uiWindow;

constexpr uint32_t UI_FORM_LABEL_COLOUR = 0x191919;

// A field over `rect` of the form's client panel, empty, holding at most
// `maxChars` characters; null when it cannot be made.
uiHeaderBar* ui_CreateFormField(uiFrame* form, const fwRect& rect, int32_t maxChars);
// A push button over `rect` of the form's client panel with the caption,
// the form buttons' three-part skins (focused 240-242, normal 237-239),
// `textColour` (white while focused), the font height and the caption
// centred; joined to the focus chain and listened to. Null when it cannot
// be made.
uiButton* ui_CreateFormButton(uiFrame* form, const fwRect& rect, const char* caption, uint32_t textColour,
                              int32_t fontHeight);
// The field's text (UTF-8, at most 2048 bytes); "" without a field.
fwString ui_FormFieldText(uiHeaderBar* field);
// The text without leading and trailing blanks, tabs, CR and LF.
fwString ui_TrimFormText(const char* text);
// Ends the form's message box (after the event being handled, which may be
// the box's own answer) and clears the pointer.
void ui_EndFormPopup(uiMessageBox** box);
// Replaces the form's message box by a new one over `owner` that the owner
// listens to, and shows it; the box stays null when it cannot be made.
void ui_ShowFormPopup(uiWindow* owner, uiMessageBox** box, const char* text, uint32_t kind, uint32_t answerEvent,
                      uint32_t timeoutMs);
// Destroys and deletes a window the form owns (null does nothing).
void ui_DeleteFormWindow(uiWindow* window);
// Posts EV_FORM_OK {the form, value} to the form's parent and destroys the
// form.
void ui_FinishForm(uiDialog* form, uintptr_t value);
// EV_CHAR with the left or right caret key goes to the active control of
// the form's panel (the text field moves its caret); else not handled.
fwResult ui_FormCaretKey(uiFrame* form, uint32_t key, uintptr_t param2);
// The answers of a form's message box that both form bases share: after an
// error notice the form shows again with the field's text kept; the limit
// notice ends the form; the info notice finishes it (ui_FinishForm, 0);
// "Yes" to the in-use question saves over (`saveOver`) and shows "Saved.",
// another key drops the box. True for "Yes" (the answer is done with).
// `answer` is the box's EV_POPUP_ANSWER {the question's event, the key}.
bool ui_FormPopupAnswer(uiDialog* form, uiMessageBox** popup, uiHeaderBar* keptField, const uiEvent& answer,
                        fwResult (*saveOver)(uiDialog* form));

// The settings windows' controls, in the form's client panel, joined to its
// focus chain and listened to by the form, with the font height `font`:
// a check box (background at the origin, the panel redrawn with it, images
// 234-236) with its label, and a button with the label centred over the
// three-part images 237-239 (240-242 while focused). Null when the control
// cannot be made.
uiStaticText* ui_CreateFormCheckBox(uiFrame* form, const fwRect& rect, const char* label, int32_t font);
// Ticks or clears a check box made above and redraws it with its panel.
void ui_SetFormCheckBox(uiStaticText* box, bool on);
// Keeps the last of `count` check boxes, an "All" box, in step with the
// others once `toggled` was set to `on`: "All" sets or clears every other
// box, clearing another box clears "All", and ticking the last unticked one
// ticks "All".
void ui_KeepAllBoxInStep(uiStaticText* const* boxes, int count, const uiWindow* toggled, bool on);
// Puts a form panel back at the offset (x, y) it had before a layout change
// moved it (moving resets the panel's own offset): the content size is
// measured again and y is kept at most the content height less
// `visibleHeight`, never below 0. Null does nothing.
void ui_RestorePanelScroll(uiPanel* panel, int32_t x, int32_t y, int32_t visibleHeight);
// The same button in the forms' text colour.
uiButton* ui_CreateFormButton(uiFrame* form, const fwRect& rect, const char* label, int32_t font);
// A choice box of a form (text 0x191919 in every state over a white flat
// look), in the form's focus chain and listened to; null when it cannot be
// made.
uiChoiceBox* ui_CreateFormChoice(uiFrame* form, const fwRect& rect, int32_t font);
// The value list of a choice box: a list dialog over layout rectangle
// `layoutId` in `owner` with the box's options, the current one checked,
// listened to by the owner and shown. Null when it cannot be made.
uiValueListDialog* ui_OpenChoiceList(uiWindow* owner, uiChoiceBox* choice, uint32_t layoutId);
// The answer of a choice box's value list (UIEV_CLICKED {text, the list}):
// when it comes from `list`, the box selects the option of that text (the
// first one for a text it does not have). True when it was the list's.
bool ui_TakeChoiceListAnswer(uiChoiceBox* choice, uiValueListDialog* list, const uiEvent& clicked);
