// The message box parts by kind: the alert, the input, the confirmation,
// the timed message and the prompt, and the input field the input and the
// prompt hold. The part they share is in mwMessageBoxParts.cpp. UI thread
// only.
#include "middleware/controls/mwMessageBoxParts.h"

#include <new>

#include "framework/fwMemory.h"
#include "framework/fwWString.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/port/fwPortHooks.h"
#include "middleware/controls/mwControlDraw.h"
#include "middleware/controls/mwMessageBoxControl.h"
#include "middleware/controls/mwMessageBoxPartsInternal.h"
#include "middleware/controls/mwTextInput.h"
#include "middleware/mwManager.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwControlTexts.h"
#include "middleware/windows/mwTextLines.h"
#include "middleware/windows/mwTheme.h"

namespace {

// Timer list of the display time.
constexpr uint8_t kTimedClass = 2;
// Option bytes (numbered as SetOption numbers them).
constexpr int kOptionFocusButton = 10;
constexpr int kOptionCommitOnDelete = 11;

// Options are numbered from 1 and stored from 0, so option 10 reads entry 9. Without a manager the
// option counts as not set.
bool OptionSet(int option) {
  mwManager* manager = mw_PeekManager();
  return manager && manager->GetOption(option - 1) != 0;
}

}  // namespace

// ------------------------------------------------------------ kind 1

bool mwMsgPartAlert::Init(mwMessageBox* box, const mwMessageBoxDesc* desc, IControlTexts* texts) {
  if (!mwMessageBoxPart::Init(box, desc, texts)) return false;
  ReadNodes(desc, texts, MSGBOX_TEXT_OK, 0);
  return true;
}

// The one button is the only target. MW_FAIL tells the caller that the release hit nothing.
fwResult mwMsgPartAlert::OnPointerUp(mwPointerInput input) {
  const fwPoint at = input.ContentPoint();
  const int32_t x = at.x, y = at.y;
  if (!m_buttons[0] || !Inside(m_buttonRects[0], x, y)) return MW_FAIL;
  Answer();
  return MW_OK;
}

// The key is reported as not used even when it answered or cancelled the box.
fwResult mwMsgPartAlert::OnKey(uint32_t key) {
  if (key == KC_OK) Answer();
  else if (key == KC_DELETE) Cancel();
  return MW_KEY_NOT_USED;
}

fwResult mwMsgPartAlert::OnCommand(uint32_t command) {
  if (command == MSGBOX_CMD_FOCUS_FIRST) m_focus = MSGBOX_FOCUS_FIRST;
  else if (command == MSGBOX_CMD_ANSWER) Answer();
  return MW_OK;
}

// ------------------------------------------------------------ input fields

mwMsgInputField::~mwMsgInputField() { Release(); }

bool mwMsgInputField::Create(mwMessageBox* box, const fwRect& rect, const char* text, void* part) {
  // The text may be the part's own saved copy, which closing the old field
  // (its focus loss saves the part's state) replaces: keep it first.
  fwString initial;
  initial.Assign(text ? text : "");
  // The old field goes before the new one is made, so there is at most one, and a failure below
  // leaves none.
  Release();
  auto* input = new (std::nothrow) mwTextInput();
  if (!input) return false;
  // This is the reference that Release gives back.
  input->AddRef();
  field = input;
  uint32_t size = 0;
  box->GetFontAttribute(MW_FONT_ATTR_SIZE, &size);
  uint32_t weight = 0;
  box->GetFontAttribute(MW_FONT_ATTR_WEIGHT, &weight);
  // The part pointer returns as the context of OnFieldEvent, which casts it straight back. A
  // caller must therefore pass the same class whose OnFieldEvent it installs.
  if (fw_Failed(input->Create(&rect, static_cast<mwWindow*>(box), reinterpret_cast<uintptr_t>(part)))) {
    Release();
    return false;
  }
  // A size or weight of 0 means the box gave none, and the input keeps its own.
  if (size) input->SetFontAttribute(MW_FONT_ATTR_SIZE, size);
  if (weight) input->SetFontAttribute(MW_FONT_ATTR_WEIGHT, weight);
  input->SetText(initial.GetString());
  input->Show(1, 0);
  return true;
}

void mwMsgInputField::Release() {
  mwTextInput* input = field;
  if (!input) return;
  // The pointer is cleared before Destroy, because closing the field can call back into the part;
  // a nested Release then finds no field and does nothing.
  field = nullptr;
  if (input->EventManager()) input->Destroy();
  input->Release();
}

// Copies the field's text through a temporary buffer. For a length of 3 it takes 4 bytes and puts
// the terminator at index 3. Without a field or memory the result is an empty string.
fwString mwMsgInputField::Text() const {
  fwString out;
  if (!field) return out;
  uint32_t length = 0;
  field->GetTextLength(&length);
  char* buffer = static_cast<char*>(fw_Alloc(length + 1));
  if (!buffer) return out;
  // If GetText writes nothing, the buffer still reads as an empty string.
  buffer[0] = 0;
  field->GetText(buffer);
  buffer[length] = 0;
  out = buffer;
  fw_Free(buffer);
  return out;
}

// Without a field both outputs stay untouched, so text saved earlier is not lost.
void mwMsgInputField::Save(fwString* text, int32_t* caret) const {
  if (!field) return;
  *text = Text();
  field->GetCaretPosition(caret);
}

// True means that the id belongs to the field, not that something was stored: a null value is
// accepted and ignored. Id 5 moves the field, while id 14 gives its whole rectangle and makes the
// box fixed.
bool mwMsgInputField::SetPlaceField(mwMessageBox* box, uint32_t id, uintptr_t value) {
  if (id != 5 && id != 14) return false;
  if (!value) return true;
  if (id == 5) {
    StorePair(pos, value);
    if (box) box->AddFlags(MSGBOX_FLAG_INPUT_POS);
  } else {
    StoreRect(&rect, value);
    height = rect.Height();
    if (box) box->AddFlags(MSGBOX_FLAG_FIXED);
  }
  return true;
}

// Leaves 7 pixels on each side. With width 200, top 60 and height 20 the field is 7,60 to 193,80.
// A set position of 10,90 shifts it by 3,30 to 10,90 to 196,110, so its size is kept.
void mwMsgInputField::Layout(uint32_t flags, int32_t top, int32_t width) {
  rect = fwRect(7, top, width - 7, top + height);
  if (flags & MSGBOX_FLAG_INPUT_POS) rect.OffsetRect(pos[0] - 7, pos[1] - top);
}

void mwMsgInputField::Restore(const fwString& text, int32_t caret) const {
  if (!field) return;
  // The text goes in before the caret, whose position refers to that text.
  field->SetText(text.GetString());
  field->SetCaretPosition(caret);
}

namespace {

// The height of a text input in the box's font, from a field that is
// never shown.
int32_t InputHeight(mwMessageBox* box) {
  // The probe is never created as a window, so releasing it is enough. A result of 0 makes the
  // parts reserve no room for a field.
  auto* probe = new (std::nothrow) mwTextInput();
  if (!probe) return 0;
  probe->AddRef();
  uint32_t size = 0;
  box->GetFontAttribute(MW_FONT_ATTR_SIZE, &size);
  if (size) probe->SetFontAttribute(MW_FONT_ATTR_SIZE, size);
  fwSize preferred;
  const bool ok = !fw_Failed(probe->GetPreferredSize(u'A', 1, 1, &preferred));
  probe->Release();
  return ok ? preferred.height : 0;
}

}  // namespace

// ------------------------------------------------------------ kind 2

bool mwMsgPartInput::Init(mwMessageBox* box, const mwMessageBoxDesc* desc, IControlTexts* texts) {
  if (!mwMessageBoxPart::Init(box, desc, texts)) return false;
  if (desc->inputText) m_text = desc->inputText;
  return true;
}

bool mwMsgPartInput::MeasureInput(mwCanvas*, IBase*) {
  // The hook runs before the flags are read: if it sets the field's rectangle through id 14, the
  // box becomes fixed and the height from that rectangle is kept.
  if (m_box) m_box->CallHook(MSGBOX_HOOK_INPUT, 0, 0);
  if (!(Flags() & MSGBOX_FLAG_FIXED)) m_input.height = m_box ? InputHeight(m_box) : 0;
  return true;
}

// The field counts only if it has a height and reaches below the text. With text ending at 60 and
// a field from 65 to 85 the result is 85; a field moved up beside the text leaves it at 60.
int32_t mwMsgPartInput::LowestBottom() const {
  const int32_t text = mwMessageBoxPart::LowestBottom();
  return m_input.height && m_input.rect.bottom > text ? m_input.rect.bottom : text;
}

void mwMsgPartInput::LayoutInput() {
  m_input.Layout(Flags(), m_textRect.bottom + 5, m_box ? m_box->BoxRect().Width() : 0);
}

// Also runs on every relayout of an open box, making a new field filled from m_text.
fwResult mwMsgPartInput::CreateChildren(mwCanvas*, IBase*, IControlTexts*) {
  if (!m_box || !m_input.Create(m_box, m_input.rect, m_text.GetString(), this)) return MW_FAIL;
  // Installed after Create has filled in the text, so that first filling does not reach
  // OnFieldEvent of this part.
  m_input.field->SetNotifyCallback(&OnFieldEvent);
  m_focus = MSGBOX_FOCUS_INPUT;
  return MW_OK;
}

bool mwMsgPartInput::OnFocus() {
  // Returning false makes the box refuse the focus and take no capture.
  if (!m_input.field) return false;
  if (m_focus == MSGBOX_FOCUS_INPUT) {
    // The field is refilled from m_text, so typed text has to be stored there before the box gets
    // the focus again.
    m_input.field->SetText(m_text.GetString());
    m_input.field->SetFocus();
  }
  return true;
}

fwResult mwMsgPartInput::OnPointerUp(mwPointerInput input) {
  const fwPoint at = input.ContentPoint();
  const int32_t x = at.x, y = at.y;
  if (!m_input.field || !Inside(m_input.rect, x, y)) return MW_FAIL;
  m_focus = MSGBOX_FOCUS_INPUT;
  m_input.field->SetFocus();
  // The field expects its own coordinates: a release at 50,70 over a field at 7,65 is passed on as
  // 43,5.
  m_input.field->OnMouseUp(mwPointerInput::At(x - m_input.rect.left, y - m_input.rect.top, input.state));
  // If the box had the focus, giving it to the field ran OnKillFocus, which released the capture,
  // so it is taken again.
  if (m_box) m_box->SetCapture();
  return MW_OK;
}

fwResult mwMsgPartInput::OnFieldEvent(fwEvent* event, uintptr_t context) {
  auto* self = reinterpret_cast<mwMsgPartInput*>(context);
  if (!self || !event) return MW_OK;
  if (event->id != MW_TIN_EDIT_END && event->id != MW_TIN_LEAVE_KEY) return MW_OK;
  self->m_text = self->m_input.Text();
  // The box is copied to a local and held because the owner may react to the answer by calling
  // Create, which deletes this part. After Answer only the box is used.
  mwMessageBox* box = self->m_box;
  if (!box) return MW_OK;
  mwHold<mwWindow> hold(static_cast<mwWindow*>(box));
  self->Answer();
  box->SetFocus();
  return MW_OK;
}

void mwMsgPartInput::GetResult(mwMessageBoxResult* out) {
  mwMessageBoxPart::GetResult(out);
  // The pointer is to m_text itself and holds until that string next changes.
  out->text = m_text.GetString();
}

fwResult mwMsgPartInput::SetField(uint32_t id, uintptr_t value) {
  if (m_input.SetPlaceField(m_box, id, value)) return MW_OK;
  return mwMessageBoxPart::SetField(id, value);
}

fwResult mwMsgPartInput::GetField(uint32_t id, uintptr_t* out) {
  switch (id) {
    case 5: *out = reinterpret_cast<uintptr_t>(m_input.pos); return MW_OK;
    case 11:
      // The live text is fetched first, so the caller sees what has been typed even though editing
      // has not ended.
      if (m_input.field) m_text = m_input.Text();
      *out = reinterpret_cast<uintptr_t>(m_text.GetString());
      return MW_OK;
    case 14: *out = reinterpret_cast<uintptr_t>(&m_input.rect); return MW_OK;
    default: return mwMessageBoxPart::GetField(id, out);
  }
}

void mwMsgPartInput::SaveState() {
  mwMessageBoxPart::SaveState();
  // Here one string serves as both saved text and answer, so a relayout also stores unfinished
  // typing as the answer.
  m_input.Save(&m_text, &m_caret);
}

void mwMsgPartInput::RestoreState() {
  mwMessageBoxPart::RestoreState();
  m_input.Restore(m_text, m_caret);
}

// ------------------------------------------------------------ kind 3

bool mwMsgPartConfirm::Init(mwMessageBox* box, const mwMessageBoxDesc* desc, IControlTexts* texts) {
  if (!mwMessageBoxPart::Init(box, desc, texts)) return false;
  ReadNodes(desc, texts, MSGBOX_TEXT_YES, MSGBOX_TEXT_NO);
  return true;
}

fwResult mwMsgPartConfirm::OnPointerUp(mwPointerInput input) {
  const fwPoint at = input.ContentPoint();
  const int32_t x = at.x, y = at.y;
  for (int i = 0; i < 2; ++i) {
    // Buttons are filled from index 0, so the first missing one ends the search.
    if (!m_buttons[i]) return MW_FAIL;
    if (!Inside(m_buttonRects[i], x, y)) continue;
    // Set before Answer, because GetResult uses m_focus to choose the value and label. The focus
    // values of the two buttons double as array indexes 0 and 1.
    m_focus = uint32_t(i);
    Answer();
    return MW_OK;
  }
  return MW_FAIL;
}

fwResult mwMsgPartConfirm::OnKey(uint32_t key) {
  switch (key) {
    case KC_OK: Answer(); break;
    case KC_DELETE:
      Repaint();
      Cancel();
      break;
    case KC_UP:
    case KC_DOWN:
    case KC_LEFT:
    case KC_RIGHT:
      // All four arrows toggle between the two buttons. Any focus other than the first button,
      // such as the prompt's input field, goes to the first.
      m_focus = m_focus == MSGBOX_FOCUS_FIRST ? MSGBOX_FOCUS_SECOND : MSGBOX_FOCUS_FIRST;
      Repaint();
      break;
    default: break;
  }
  return MW_KEY_NOT_USED;
}

fwResult mwMsgPartConfirm::OnCommand(uint32_t command) {
  switch (command) {
    case MSGBOX_CMD_FOCUS_FIRST: m_focus = MSGBOX_FOCUS_FIRST; break;
    case MSGBOX_CMD_FOCUS_SECOND: m_focus = MSGBOX_FOCUS_SECOND; break;
    case MSGBOX_CMD_ANSWER: Answer(); break;
    default: break;
  }
  return MW_OK;
}

void mwMsgPartConfirm::GetResult(mwMessageBoxResult* out) {
  mwMessageBoxPart::GetResult(out);
  // The arrays are indexed by the focus, so a focus that is not a button must stop here and keep
  // the base result.
  if (m_focus > MSGBOX_FOCUS_SECOND) return;
  out->value = m_values[m_focus];
  out->text = m_labels[m_focus].GetString();
}

// ------------------------------------------------------------ kind 4

mwMsgPartTimed::~mwMsgPartTimed() { StopTimer(); }

bool mwMsgPartTimed::Init(mwMessageBox* box, const mwMessageBoxDesc* desc, IControlTexts* texts) {
  if (!mwMessageBoxPart::Init(box, desc, texts)) return false;
  // The time starts to run in CreateChildren, not here.
  m_delay = desc->displayTime;
  return true;
}

fwResult mwMsgPartTimed::CreateChildren(mwCanvas*, IBase*, IControlTexts*) {
  // A relayout keeps the running timer: the time shown does not start over.
  if (m_timerStarted) return MW_OK;
  if (!m_timer.Start(m_delay, &OnTimer, this, kTimedClass)) return MW_FAIL;
  // Kept apart from the timer's own running state: it stays set after the time has run out, so a
  // later relayout does not start the timer again.
  m_timerStarted = true;
  return MW_OK;
}

// Clearing the flag as well lets a later CreateChildren start a full new period.
void mwMsgPartTimed::StopTimer() {
  m_timer.Stop();
  m_timerStarted = false;
}

bool mwMsgPartTimed::TimerRunning() const { return m_timer.IsRunning(); }

fwResult mwMsgPartTimed::OnTimer(void* context) {
  auto* self = static_cast<mwMsgPartTimed*>(context);
  if (!self) return MW_OK;
  // The timer is stopped directly rather than through StopTimer, which would clear m_timerStarted
  // and let a relayout in the answer handler start it again.
  self->m_timer.Stop();
  mwMessageBox* box = self->m_box;
  if (!box) return MW_OK;
  mwHold<mwWindow> hold(static_cast<mwWindow*>(box));
  self->Answer();
  return MW_OK;
}

fwResult mwMsgPartTimed::OnKey(uint32_t key) {
  if (key == KC_OK) Answer();
  else if (key == KC_DELETE) Cancel();
  return MW_KEY_NOT_USED;
}

bool mwMsgPartTimed::OnDestroy() {
  // Keeps the timer from calling back after the window has gone.
  StopTimer();
  return true;
}

// ------------------------------------------------------------ kind 6

bool mwMsgPartPrompt::Init(mwMessageBox* box, const mwMessageBoxDesc* desc, IControlTexts* texts) {
  if (!mwMessageBoxPart::Init(box, desc, texts)) return false;
  ReadNodes(desc, texts, MSGBOX_TEXT_OK, MSGBOX_TEXT_CANCEL);
  if (desc->inputText) {
    // Two copies start out equal: m_answer is the committed answer, while m_initial later takes
    // the field's unfinished text during a relayout.
    m_initial = desc->inputText;
    m_answer = desc->inputText;
  }
  return true;
}

bool mwMsgPartPrompt::MeasureInput(mwCanvas*, IBase*) {
  if (m_box) m_box->CallHook(MSGBOX_HOOK_INPUT, 0, 0);
  m_input.height = m_box ? InputHeight(m_box) : 0;
  return true;
}

int32_t mwMsgPartPrompt::GetExtraHeight() const {
  // A field 20 high adds 25, counting the gap of 5 above it, on top of what the buttons need. A
  // height of 0 adds no gap either.
  return (m_input.height ? m_input.height + 5 : 0) + mwMsgPartButtons::GetExtraHeight();
}

void mwMsgPartPrompt::LayoutInput() {
  m_input.Layout(Flags(), m_textRect.bottom + 5, m_box ? m_box->BoxRect().Width() : 0);
}

fwResult mwMsgPartPrompt::CreateChildren(mwCanvas* canvas, IBase* font, IControlTexts* texts) {
  // The buttons come first; if they fail, no field is made.
  const fwResult buttons = mwMsgPartButtons::CreateChildren(canvas, font, texts);
  if (fw_Failed(buttons)) return buttons;
  if (!m_box || !m_input.Create(m_box, m_input.rect, m_answer.GetString(), this)) return MW_FAIL;
  m_input.field->SetNotifyCallback(&OnFieldEvent);
  m_focus = MSGBOX_FOCUS_INPUT;
  return MW_OK;
}

bool mwMsgPartPrompt::OnFocus() {
  if (!m_input.field) return false;
  if (m_focus == MSGBOX_FOCUS_INPUT) {
    if (OptionSet(kOptionFocusButton)) {
      // With this option the box opens on the first button and the keyboard focus does not go to
      // the field.
      m_focus = MSGBOX_FOCUS_FIRST;
    } else {
      m_input.field->SetText(m_answer.GetString());
      m_input.field->SetFocus();
    }
  }
  return true;
}

// Pointer, key and command can all end up here. The flag is set before Answer, so a nested call
// from the owner's handler does not send a second answer.
void mwMsgPartPrompt::AnswerOnce() {
  if (m_answered) return;
  m_answered = 1;
  Answer();
}

void mwMsgPartPrompt::Edit() {
  m_focus = MSGBOX_FOCUS_INPUT;
  if (m_input.field) m_input.field->SetFocus();
}

// Takes over the typed text and moves on to the first button without answering. Taking the focus
// from the field can make it report the end of editing again, and the guard stops that second
// pass.
void mwMsgPartPrompt::Commit() {
  if (m_guard) return;
  m_guard = 1;
  mwHold<mwWindow> hold(static_cast<mwWindow*>(m_box));
  m_answer = m_input.Text();
  // Must come before SetFocus: OnFocus would otherwise still see the input as focused and send the
  // focus back to the field.
  m_focus = MSGBOX_FOCUS_FIRST;
  if (m_box) m_box->SetFocus();
  Repaint();
  m_guard = 0;
}

fwResult mwMsgPartPrompt::OnFieldEvent(fwEvent* event, uintptr_t context) {
  auto* self = reinterpret_cast<mwMsgPartPrompt*>(context);
  if (!self || !event) return MW_OK;
  // Unlike in the input kind, ending the edit does not answer the box. Delete at the start of the
  // text commits only if its option is set.
  const bool commit = event->id == MW_TIN_EDIT_END || event->id == MW_TIN_LEAVE_KEY ||
                      (event->id == MW_TIN_DELETE_AT_START && OptionSet(kOptionCommitOnDelete));
  if (commit) self->Commit();
  return MW_OK;
}

fwResult mwMsgPartPrompt::OnPointerUp(mwPointerInput input) {
  const fwPoint at = input.ContentPoint();
  const int32_t x = at.x, y = at.y;
  if (!m_input.field || !m_buttons[0] || !m_buttons[1]) return MW_FAIL;
  if (Inside(m_input.rect, x, y)) {
    Edit();
    m_input.field->OnMouseUp(mwPointerInput::At(x - m_input.rect.left, y - m_input.rect.top, input.state));
    if (m_box) m_box->SetCapture();
    return MW_OK;
  }
  if (Inside(m_buttonRects[0], x, y)) {
    m_focus = MSGBOX_FOCUS_FIRST;
    // The text is read straight from the field, so typing that was not yet committed counts when
    // the first button is pressed.
    m_answer = m_input.Text();
    AnswerOnce();
    return MW_OK;
  }
  if (Inside(m_buttonRects[1], x, y)) {
    m_focus = MSGBOX_FOCUS_SECOND;
    // The second button also answers rather than cancels; the owner tells it apart by the value
    // from GetResult.
    m_answer.Empty();
    AnswerOnce();
    return MW_OK;
  }
  return MW_FAIL;
}

// OK answers once and the up key goes to the field; the other keys work as
// in the confirm box.
fwResult mwMsgPartPrompt::OnKey(uint32_t key) {
  switch (key) {
    case KC_OK:
      // With the focus still on the input the answer goes out with an empty text. After Commit the
      // focus is on the first button and m_answer is kept.
      if (m_focus == MSGBOX_FOCUS_INPUT) m_answer.Empty();
      AnswerOnce();
      return MW_KEY_NOT_USED;
    case KC_UP:
      Edit();
      Repaint();
      return MW_KEY_NOT_USED;
    // From the input field, down, left or right lands on the first button.
    default: return mwMsgPartConfirm::OnKey(key);
  }
}

// Editing and answering are the prompt's own; the focus commands work as in
// the confirm box.
fwResult mwMsgPartPrompt::OnCommand(uint32_t command) {
  switch (command) {
    case MSGBOX_CMD_EDIT: Edit(); return MW_OK;
    case MSGBOX_CMD_ANSWER: AnswerOnce(); return MW_OK;
    default: return mwMsgPartConfirm::OnCommand(command);
  }
}

void mwMsgPartPrompt::PaintButtons(mwCanvas* canvas, IBase* font) {
  // While the input has the focus neither index matches, so no button is drawn as focused.
  for (int i = 0; i < 2; ++i) PaintButton(m_buttons[i], canvas, font, m_focus == uint32_t(i));
}

void mwMsgPartPrompt::GetResult(mwMessageBoxResult* out) {
  mwMessageBoxPart::GetResult(out);
  // The first button gives its value and the committed text, the second its value and an empty
  // text. With the focus on the input the value stays as the base set it.
  if (m_focus == MSGBOX_FOCUS_FIRST) {
    out->value = m_values[0];
    out->text = m_answer.GetString();
  } else if (m_focus == MSGBOX_FOCUS_SECOND) {
    out->value = m_values[1];
    out->text = "";
  } else {
    out->text = m_answer.GetString();
  }
}

fwResult mwMsgPartPrompt::SetField(uint32_t id, uintptr_t value) {
  if (m_input.SetPlaceField(m_box, id, value)) return MW_OK;
  if (id != 11) return mwMsgPartButtons::SetField(id, value);
  // A null value clears the answer. An open field is not changed here; it shows the new text when
  // it is next filled from m_answer.
  m_answer = reinterpret_cast<const char*>(value) ? reinterpret_cast<const char*>(value) : "";
  return MW_OK;
}

fwResult mwMsgPartPrompt::GetField(uint32_t id, uintptr_t* out) {
  switch (id) {
    case 5: *out = reinterpret_cast<uintptr_t>(m_positions[0]); return MW_OK;
    // This is the stored answer, without typing that is still uncommitted in the field.
    case 11: *out = reinterpret_cast<uintptr_t>(m_answer.GetString()); return MW_OK;
    case 14: *out = reinterpret_cast<uintptr_t>(&m_input.rect); return MW_OK;
    default: return mwMsgPartButtons::GetField(id, out);
  }
}

void mwMsgPartPrompt::SaveState() {
  mwMessageBoxPart::SaveState();
  // Unfinished typing goes to m_initial, so a relayout does not turn it into the answer.
  m_input.Save(&m_initial, &m_caret);
}

void mwMsgPartPrompt::RestoreState() {
  mwMessageBoxPart::RestoreState();
  // CreateChildren has filled the new field from m_answer; this puts the unfinished text and the
  // caret back over it.
  m_input.Restore(m_initial, m_caret);
  if (m_input.field && m_focus == MSGBOX_FOCUS_INPUT) m_input.field->SetFocus();
}
