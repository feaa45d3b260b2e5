// The text input panel (see uiTextInputPanel.h).
#include "framework/ids/uiResultCodes.h"
#include "ui/app/view/uiTextInputPanel.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "framework/fwObject.h"
#include "framework/fwWrappers.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwCharset.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/view/uiWebView.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiEdit.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiTextField.h"

namespace {

// Carries typed text between a field and the panel that edits it. A Create function makes the
// frame and then calls CreateControls, which copies the field's text and caret into the own line,
// where there is one, and builds the hidden preview. Key events reaching the client panel go on to
// whatever EditedField names. Commit copies the own line back into the target, tells the listeners
// and closes; CloseInput has the main frame drop the panel or else hides it. Destroy also runs
// after a failed create, so it copes with a half-built panel.
constexpr uint32_t kFrameStyle = UIWS_ABSOLUTE;
constexpr int32_t kFontHeight = 28;
constexpr uint8_t kRepeatTimerClass = 2;
// Layout: the strip (the own line's place), the preview and its text.
constexpr uint32_t kRectStrip = 327;
constexpr uint32_t kRectPreview = 318;
constexpr uint32_t kRectPreviewText = 319;
constexpr uint32_t kMetricLineInset = 44;
constexpr uint32_t kMetricPreviewDrop = 10;
// The own line's colours: text, selection, and two unused words.
constexpr uint32_t kLineText = 0x664228;
constexpr uint32_t kLineSelection = 0xf0e1c8;

// A scale of exactly 1 returns the height untouched; otherwise the product is truncated, so 28 at
// scale 1.3 (36.4) gives 36.
int32_t ScaledFont(int32_t height) {
  uiLayoutManager* layout = uiAppContext::LayoutManager();
  if (layout && layout->scaleY() != 1.0f) return int32_t(float(height) * layout->scaleY());
  return height;
}

}  // namespace

// Needs a writable, zero-terminated buffer; text that fits stays as it is. With the bytes 61 C3 A9
// and a limit of 2, text[2] is the continuation byte A9, so the cut moves back to 1, where the
// lead byte C3 is overwritten with the zero: one byte remains.
size_t ui_CutUtf8(char* text, size_t bytes) {
  if (!text) return 0;
  size_t length = std::strlen(text);
  if (length <= bytes) return length;
  size_t cut = bytes;
  // Back over continuation bytes to the lead byte of the character that
  // does not fit whole.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;
  text[cut] = 0;
  return cut;
}

// ------------------------------------------------------------ life

uiInputPanel::uiInputPanel() = default;

// The qualified call names this class's Destroy: a subclass's part is already gone when this
// destructor runs. After an earlier Destroy the call returns at once.
uiInputPanel::~uiInputPanel() { uiInputPanel::Destroy(); }

void uiInputPanel::Destroy() {
  // Guards against a second run, both from the destructor and from calls that come back in while
  // the parts are being taken down.
  if (m_destroying) return;
  m_destroying = 1;
  StopRepeat();
  if (m_target) {
    uiViewHost* frame = uiViewHost::Current();
    if (frame && frame->ResumeFlag()) {
      // The pointer mode came on while the panel was up: the field goes on
      // editing in place where the panel's line left off.
      m_target->SetActive(1);
      frame->ClearResumeFlag();
      // Mode 1 edited the target itself, so there is nothing to carry over. Otherwise a selection
      // of 3 to 7 moves to the target, while an empty one (start equal to end) or a negative start
      // clears the target's.
      if (m_inputMode != 1 && m_ownLine) {
        const int32_t start = m_ownLine->SelectionStart(), end = m_ownLine->SelectionEnd();
        if (start >= 0 && end > start) m_target->SetSelection(start, end);
        else m_target->SetSelection(-1, -1);
        m_target->ScrollToCaret(m_ownLine->GetCaretOffset());
      }
    } else if (m_inputMode == 1) {
      // In mode 1 the target was the active field, so its selection and active state have to be
      // taken back here; in the other modes Show has already made it inactive.
      m_target->SetSelection(-1, -1);
      m_target->SetActive(0);
    }
    m_target = nullptr;
  }
  // Gives back the reference taken in CreateForElement. The member is cleared first, so that
  // anything the release sets off finds no element here.
  if (IBase* element = m_element) {
    m_element = nullptr;
    element->Release();
  }
  if (uiHeaderBar* line = m_ownLine) {
    m_ownLine = nullptr;
    line->Destroy();
    // Inside an event dispatch the line may still be in use further up the call stack, so it is
    // queued for later. It is deleted directly when no dispatch is open or the queue does not take
    // it; the preview below follows the same rule.
    if (!(uiDeferredRelease::Depth() > 0 && uiDeferredRelease::Add(line))) delete line;
  }
  if (uiTextField* preview = m_preview) {
    m_preview = nullptr;
    preview->Destroy();
    if (!(uiDeferredRelease::Depth() > 0 && uiDeferredRelease::Add(preview))) delete preview;
  }
  uiFrame::Destroy();
}

int uiInputPanel::CreateFrame(uiWindow* parent, const fwRect* rect, uint32_t mode) {
  m_inputMode = mode;
  // The modes with an own line (0 and 3) get a top-level frame; modes 1 and 2, whose text stays in
  // a field elsewhere, do not.
  const uint32_t style = (mode == 0 || mode == 3) ? (kFrameStyle | UIWS_TOPLEVEL) : kFrameStyle;
  if (!uiFrame::Create(parent, rect, 0, style) || !Panel()) return 0;
  SetFont(ScaledFont(kFontHeight), 0);
  m_stripRect = ui_LayoutRect(kRectStrip);
  // This registration is what brings the client panel's pointer and key events to OnEvent.
  Panel()->AddListener(this);
  return 1;
}

int uiInputPanel::Create(uiWindow* parent, const fwRect* rect, uiEdit* target, uint32_t mode) {
  if (!parent || !target || mode > 3 || mode == 2) return 0;
  if (!CreateFrame(parent, rect, mode)) {
    Destroy();
    return 0;
  }
  // Set before CreateControls, which reads the text, caret, selection limit and password state
  // through these members.
  m_target = target;
  target->AddListener(this);
  // The own line does not exist yet, so this just stores the limit, and CreateControls hands it to
  // the new line. A target limit of 0 or less leaves the stored one alone.
  if (target->MaxLength() > 0) SetMaxLength(target->MaxLength());
  if (CreateControls() != 1) {
    Destroy();
    return 0;
  }
  // Comes after CreateControls because it needs the line, its text and m_caret; in mode 1 it
  // returns without doing anything.
  SettleOwnLine();
  return 1;
}

int uiInputPanel::CreateForElement(uiWindow* parent, const fwRect* rect, IBase* element) {
  if (!parent || !element) return 0;
  if (!CreateFrame(parent, rect, 2)) {
    Destroy();
    return 0;
  }
  // The reference is taken before CreateControls, since ReadElement works on the element; if that
  // step fails, Destroy releases it again.
  element->AddRef();
  m_element = element;
  if (CreateControls() != 1) {
    Destroy();
    return 0;
  }
  return 1;
}

int uiInputPanel::CreateWithText(uiWindow* parent, const fwRect* rect, const char* text, uint32_t mode) {
  if (!parent || mode > 3 || mode == 1) return 0;
  // The flag must be set before CreateControls, which tests it to choose the initial text over a
  // target's. In mode 2 there is no own line, so the text is kept but not displayed.
  m_flags |= kFlagInitialText;
  m_initialText = text ? text : "";
  if (!CreateFrame(parent, rect, mode)) {
    Destroy();
    return 0;
  }
  if (CreateControls() != 1) {
    Destroy();
    return 0;
  }
  SettleOwnLine();
  return 1;
}

void uiInputPanel::Reserved2() {}
void uiInputPanel::Reserved3() {}

// The inset applies to all four sides: a strip of 0, 0, 400, 100 with a metric of 20 gives 20, 20,
// 380, 80.
fwRect uiInputPanel::OwnLineRect() const {
  const int32_t inset = ui_LayoutMetric(kMetricLineInset);
  fwRect r = m_stripRect;
  r.left += inset;
  r.top += inset;
  r.right -= inset;
  r.bottom -= inset;
  return r;
}

// A line that cannot be made fails the whole step. A preview that cannot be made does not: its
// result is ignored, and ShowPreview and HidePreview do without it.
int uiInputPanel::CreateControls() {
  uiPanel* panel = Panel();
  if (!panel) return 0;
  // 1. The own line.
  if (m_inputMode == 0 || m_inputMode == 3) {
    auto* line = new (std::nothrow) uiHeaderBar();
    const fwRect r = OwnLineRect();
    if (!line || !line->Create(panel, &r, 1, UIHB_KIND_PLAIN, 0)) {
      // Covers both a failed allocation and a failed Create, since deleting null does nothing.
      delete line;
      return 0;
    }
    m_ownLine = line;
    // The keyboard's line; in the address mode it completes an address on
    // commit.
    line->SetBarFlags(line->BarFlags() | UIHB_KEYBOARD_LINE | (m_inputMode == 3 ? UIHB_ADDRESS_COMMIT : 0u));
    line->ApplyColours();
    line->SetMargins(0, 0, 0, 0);
    line->SetTextColour(kLineText);
    line->SetColourWords(kLineText, kLineSelection, 0, 0);
    // A stored maximum of kNoLimit (2049) means none was set, and the line then keeps the limit it
    // came with.
    if (m_maxLength < kNoLimit) line->SetMaxLength(m_maxLength);
    panel->AddControl(line, 1);
    line->AddListener(this);
    line->Show(1, 0, 0);
  }
  // 2. and 3. The text and caret: the target's, or the initial text.
  if (!(m_flags & kFlagInitialText)) {
    if (m_target) {
      m_password = (m_target->Flags() & UIEDIT_PASSWORD) ? 1 : 0;
      // The flag goes on before SetText below, so the line is already a password line when the
      // text enters it.
      if (m_password && m_inputMode != 1 && m_ownLine) {
        m_ownLine->SetFlags(m_ownLine->Flags() | UIEDIT_PASSWORD);
      }
      m_text[0] = 0;
      m_target->GetText(m_text, sizeof m_text);
      // In mode 1 the target keeps its own text, and m_text and m_caret are merely copies of its
      // state.
      if (m_inputMode != 1 && m_ownLine) m_ownLine->SetText(m_text);
      m_caret = m_target->GetCaretOffset();
      if (m_inputMode == 1) m_target->ScrollToCaret(m_caret);
      else if (m_ownLine) m_ownLine->ScrollToCaret(m_caret);
    } else if (m_element) {
      ReadElement();
    }
  } else if (m_ownLine) {
    // A private copy is made because ui_CutUtf8 writes into its buffer; the extra byte holds the
    // terminating zero. The cut at 2048 bytes leaves a text that fits m_text again in Commit. If
    // the allocation fails, the line stays empty.
    std::unique_ptr<char[]> initial(new (std::nothrow) char[m_initialText.GetLength() + 1]);
    if (initial) {
      std::memcpy(initial.get(), m_initialText.GetString(), m_initialText.GetLength() + 1);
      ui_CutUtf8(initial.get(), kTextBytes - 1);
      m_ownLine->SetText(initial.get());
    }
  }
  // 4. The preview, and the focus to the line.
  CreatePreview();
  if (m_ownLine) m_ownLine->SetFocus(1, 0);
  return 1;
}

void uiInputPanel::ReadElement() {
  const auto element = reinterpret_cast<uintptr_t>(m_element);
  m_password = uiWebView::IsPasswordField(element) ? 1 : 0;
  m_text[0] = 0;
  // A longer text keeps the part that fits.
  uint32_t length = sizeof m_text;
  uiWebView::GetFieldValue(element, m_text, &length);
  // The caret the page reported for its field being edited; for another
  // element its text's end.
  uiViewHost* frame = uiViewHost::Current();
  // With no frame, no active view or a view that is not a browser, the result is null and the
  // caret falls back to the text's end.
  auto* view = frame ? dynamic_cast<uiBrowser*>(frame->ActiveView()) : nullptr;
  if (view && view->FocusedElement() == element) {
    m_caret = int32_t(view->CaretWords()[0]);
    return;
  }
  // Counts UTF-16 units from UTF-8: continuation bytes add nothing, a lead byte adds 1, and one
  // from 0xF0 up adds 2 for a surrogate pair. The bytes 61, C3 A9, F0 9F 98 80 give 1 + 1 + 2 = 4.
  int32_t units = 0;
  for (const char* p = m_text; *p; ++p) {
    const auto byte = static_cast<uint8_t>(*p);
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  m_caret = units;
}

int uiInputPanel::CreatePreview() {
  // A repeated call keeps the existing preview and answers 1; without a client panel the answer is
  // 0.
  if (m_preview || !Panel()) return m_preview ? 1 : 0;
  auto* preview = new (std::nothrow) uiTextField();
  const fwRect r = ui_LayoutRect(kRectPreview);
  if (!preview || !preview->Create(Panel(), &r)) {
    delete preview;
    return 0;
  }
  m_preview = preview;
  preview->SetTextRect(ui_LayoutRect(kRectPreviewText));
  preview->SetTextColour(0xffffff);
  preview->Show(0, 0, 0);
  return 1;
}

void uiInputPanel::SettleOwnLine() {
  if (!m_ownLine || (m_inputMode != 0 && m_inputMode != 3)) return;
  std::unique_ptr<char[]> own(new (std::nothrow) char[kTextBytes]);
  if (!own) return;
  own[0] = 0;
  m_ownLine->GetText(own.get(), kTextBytes);
  // The line continues at the target's caret when the target was being edited, or when the line
  // holds nothing worth replacing: no text, or just the bare scheme.
  const bool takeOver =
      (m_target && m_target->IsEditing()) || own[0] == 0 || std::strcmp(own.get(), "http://") == 0;
  if (takeOver) {
    const bool targetSelected =
        m_target && m_target->SelectionStart() >= 0 && m_target->SelectionEnd() > m_target->SelectionStart();
    // The selection is moved rather than copied, so that the two fields do not both show one.
    if (targetSelected) {
      m_ownLine->SetSelection(m_target->SelectionStart(), m_target->SelectionEnd());
      m_target->SetSelection(-1, -1);
    } else {
      m_ownLine->SetSelection(-1, -1);
    }
    m_ownLine->ScrollToCaret(m_caret);
    if (m_target) m_target->ScrollToCaret(m_caret);
    m_ownLine->SetActive(1);
  } else {
    // Selects the whole text, so that typing replaces it instead of adding to it.
    m_ownLine->SetSelection(0, -1);
    m_ownLine->SetActive(1);
    m_ownLine->Redraw();
  }
}

// ------------------------------------------------------------ the fields

uiEdit* uiInputPanel::OwnLine() const { return m_ownLine; }

// Null in mode 2, which has no own line; SendKey, InsertInto and DeleteFrom accept that.
uiEdit* uiInputPanel::EditedField() const {
  if (m_inputMode == 1) return m_target;
  return m_ownLine;
}

int uiInputPanel::InsertInto(uiEdit* field, const char16_t* character) {
  if (!field || !character || !character[0]) return 0;
  field->DeleteSelection();
  // Both positions are read after the selection is deleted, because the deletion can move the
  // caret.
  const int32_t caret = field->Caret();
  const int32_t offset = field->GetCaretOffset();
  const int units = field->InsertChar(character, caret);
  if (!units) return 0;
  // The caret advances by what went in: from offset 5, a character of 2 units puts it at 7.
  field->ScrollToCaret(offset + units);
  field->Redraw();
  return 1;
}

void uiInputPanel::DeleteFrom(uiEdit* field) {
  if (!field) return;
  // The key is sent when there was no selection to delete, so one call removes the selection or a
  // character, not both.
  if (!field->DeleteSelection()) field->OnKeyDown(KC_DELETE);
  field->Redraw();
}

void uiInputPanel::SetMaxLength(int32_t length) {
  // A length of 5000 is stored as 2049. Values the line cannot take, such as that one or a
  // negative one, are stored but not passed to it.
  m_maxLength = std::min(length, kNoLimit);
  if (!m_ownLine || m_maxLength < 0 || m_maxLength > UIEDIT_MAX_LENGTH) return;
  m_ownLine->SetMaxLength(m_maxLength);
  if (m_ownLine->CharacterCount() > m_maxLength) {
    // The text is read out and set again because the line applies its new limit in SetText. If the
    // allocation fails, the longer text stays.
    std::unique_ptr<char[]> text(new (std::nothrow) char[m_ownLine->TextBytes()]);
    if (!text) return;
    m_ownLine->GetText(text.get(), m_ownLine->TextBytes());
    // SetText keeps the first maximum-length characters; the caret ends up
    // at the end.
    m_ownLine->SetText(text.get());
  }
  m_ownLine->ScrollToCaret(-1);
}

// ------------------------------------------------------------ showing

fwResult uiInputPanel::Show(int visible, int focus, int flag) {
  // The frame is shown without focus; whether the panel takes it is decided at the end, once the
  // fields have changed their active state.
  const fwResult result = uiFrame::Show(visible, 0, flag);
  // Makes a panel that was hidden closable again, since CloseInput returns early while m_closed is
  // set.
  if (visible) m_closed = 0;
  if (m_inputMode == 2) {
    if (!visible) HidePreview();
  } else if (m_inputMode == 1) {
    if (m_target) m_target->SetActive(visible);
  } else {
    // The target stays inactive whether the panel appears or goes; the own line alone follows the
    // visibility.
    if (m_target) m_target->SetActive(0);
    if (m_ownLine) m_ownLine->SetActive(visible);
  }
  // The page's keyboard never takes the focus: the page's field keeps it
  // (and so the keys typed on a real keyboard).
  if (visible && focus && m_inputMode != 2 && Native()) Native()->SetFocus();
  return result;
}

fwResult uiInputPanel::OnSetFocus() {
  if (m_inputMode == 1) {
    if (m_target) m_target->SetActive(1);
  } else if (m_ownLine) {
    m_ownLine->SetActive(1);
    m_ownLine->SetFocus(1, 0);
  }
  return UI_DONE;
}

void uiInputPanel::OnLayoutChanged(uint32_t orientation) {
  m_stripRect = ui_LayoutRect(kRectStrip);
  if (m_ownLine) {
    const fwRect r = OwnLineRect();
    m_ownLine->SetRect(&r, 0);
  }
  if (m_preview) {
    const fwRect r = ui_LayoutRect(kRectPreview);
    m_preview->SetRect(&r, 0);
    m_preview->SetTextRect(ui_LayoutRect(kRectPreviewText));
  }
  // The children are told last, so that they lay themselves out inside the rectangles set above.
  for (uiWindow* child = Panel() ? Panel()->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
    child->OnLayoutChanged(orientation);
}

fwResult uiInputPanel::OnPaint(const fwRect*) {
  // The painter's canvas covers what the paint asked for.
  uiPainter painter(this);
  if (painter.Canvas()) {
    // The background goes first because the keys are drawn over it.
    DrawBackground(&painter);
    DrawKeys(&painter);
  }
  return UI_HANDLED_SUCCESS;
}

void uiInputPanel::DrawBackground(uiPainter*) {}
void uiInputPanel::DrawKeys(uiPainter*) {}
void uiInputPanel::ReleaseKey() {}

void uiInputPanel::ResetPressedKey() {
  m_pressedKey = -1;
  m_closePressed = 0;
}

// ------------------------------------------------------------ keys and events

namespace {

fwResult SendKey(uiWindow* field, uint32_t id, uint32_t key) {
  if (!field) return UI_NOT_HANDLED;
  fwEvent event = {id, 0, key, 0};
  return uiWindow::DispatchEvent(field, &event);
}

}  // namespace

// A keyboard's keys: the engine's key codes (arrows, delete, OK) act in the
// field; a character key's own code is left to the character that follows
// it, so that what is typed goes in once and as typed (its case, its signs).
fwResult uiInputPanel::OnKeyDown(uint32_t key) {
  if (key < uiHeaderBar::kFirstKeyCode) return UI_HANDLED_SUCCESS;
  return SendKey(EditedField(), EV_KEY_DOWN, key);
}

fwResult uiInputPanel::OnChar(uint32_t key) {
  uiEdit* field = EditedField();
  // The one-line field takes its characters itself.
  if (dynamic_cast<uiHeaderBar*>(field)) return SendKey(field, EV_CHAR, key);
  if (!field) return UI_NOT_HANDLED;
  // Control characters (Backspace, Enter) act through their key codes.
  if (key < 0x20 || key == 0x7f || key > 0x10ffff || (key >= 0xd800 && key <= 0xdfff)) return UI_HANDLED_SUCCESS;
  char16_t one[3] = {char16_t(key), 0, 0};
  if (key > 0xffff) {
    // Splits the code into a surrogate pair. For 0x1F600, v is 0xF600; its upper bits 0x3D give
    // 0xD83D and its lower ten bits 0x200 give 0xDE00.
    const uintptr_t v = key - 0x10000;
    one[0] = char16_t(0xd800 + (v >> 10));
    one[1] = char16_t(0xdc00 + (v & 0x3ff));
  }
  InsertInto(field, one);
  return UI_HANDLED_SUCCESS;
}
fwResult uiInputPanel::OnKeyUp(uint32_t key) { return SendKey(EditedField(), EV_KEY_UP, key); }
fwResult uiInputPanel::OnCommandKey(uint32_t key) { return SendKey(EditedField(), EV_KEY_DOWN, key); }

fwResult uiInputPanel::OnEvent(const uiEvent& event) {
  // The test for a null window keeps an event without one from matching a panel that does not
  // exist.
  if (event.Window() && event.Window() == Panel()) {
    const int32_t x = event.X();
    const int32_t y = event.Y();
    switch (event.Id()) {
      case EV_MOUSE_DOWN:
      case EV_MOUSE_DBLCLK: return OnPointerDown(x, y);
      case EV_MOUSE_UP: return OnPointerUp(x, y);
      case EV_MOUSE_MOVE: return OnPointerMove(x, y);
      case EV_KEY_DOWN: return OnKeyDown(event.Key());
      case EV_CHAR: return OnChar(event.Key());
      case EV_KEY_UP: return OnKeyUp(event.Key());
      default: break;
    }
  }
  const bool lineEnter = event.Id() == EV_KEYBOARD_NOTIFY && m_ownLine && event.Window() == m_ownLine;
  if (lineEnter || (event.Id() == UIEV_APP_ACTIVATE && event.Window() == this)) {
    // The id is passed along because Commit does not announce the text for an activation event.
    Commit(event.Id());
    return UI_HANDLED_SUCCESS;
  }
  return UI_NOT_HANDLED;
}

void uiInputPanel::Commit(uint32_t event) {
  // The close may end the panel: it is freed after this bracket at the
  // earliest.
  uiDeferredRelease::EnterDispatch();
  // Without an own line there is nothing to copy: in mode 1 the keys already went into the target.
  if (m_ownLine) {
    std::memset(m_text, 0, sizeof m_text);
    m_ownLine->GetText(m_text, sizeof m_text);
    // Written before the event below, so that listeners find the new text in the target too.
    if (m_target) m_target->SetText(m_text);
  }
  if (event != UIEV_APP_ACTIVATE) {
    // The event carries a pointer to m_text itself, so a listener that needs the text later must
    // copy it while handling the event.
    fwEvent done = {EV_TEXT_INPUT_DONE, 0, reinterpret_cast<uintptr_t>(m_target),
                    reinterpret_cast<uintptr_t>(m_text)};
    DispatchEvent(this, &done);
  }
  // A listener may have destroyed the panel during the event. The open bracket keeps the object
  // readable for this check.
  if (m_state != UISTATE_DESTROYED) CloseInput();
  uiDeferredRelease::LeaveDispatch();
}

void uiInputPanel::CloseInput() {
  if (m_closed || m_state == UISTATE_DESTROYED) return;
  // Set before the steps below, so that a close requested from within them returns at the top.
  m_closed = 1;
  StopRepeat();
  uiViewHost* frame = uiViewHost::Current();
  if (frame && frame->InputKeyboard() == this) {
    // This may destroy the panel, so nothing of it is touched afterwards.
    frame->DestroyInputKeyboard();
    return;
  }
  // Not the frame's: hide, and tell the listeners so that an owner can
  // drop the panel.
  HidePreview();
  Show(0, 0, 1);
  fwEvent hide = {EV_HIDE_KEYBOARD, 0, reinterpret_cast<uintptr_t>(this), 0};
  DispatchEvent(this, &hide);
}

// ------------------------------------------------------------ preview

void uiInputPanel::HidePreview() {
  if (m_preview && m_preview->IsVisible()) m_preview->Show(0, 0, 0);
  m_previewPlacement = -1;
}

void uiInputPanel::ShowPreview(const fwRect& keyRect, char16_t character, int32_t placement) {
  if (!m_preview) return;
  HidePreview();
  // Keeps the value a valid index into kPreviewImages.
  placement = std::clamp(placement, 0, 2);
  fwRect moved = keyRect;
  // For a key 40 high and a metric of 10, the rectangle handed to GetTextRect lies 50 below the
  // key.
  const int32_t drop = keyRect.Height() + ui_LayoutMetric(kMetricPreviewDrop);
  moved.top += drop;
  moved.bottom += drop;
  // The preview is placed in screen positions.
  ClientToScreen(&moved);
  fwRect place;
  m_preview->GetTextRect(&place, &moved, 0, placement);
  uiImagePiece pieces[3];
  for (int i = 0; i < 3; ++i) {
    pieces[i].id = kPreviewImages[placement][i];
    const fwSize size = uiAppContext::ImageSize(pieces[i].id);
    pieces[i].width = size.width;
    pieces[i].height = size.height;
  }
  m_preview->SetBackgroundImages(pieces[0], pieces[1], pieces[2]);
  const char16_t wide[2] = {character, 0};
  // One UTF-16 unit takes at most three bytes in UTF-8, so the text and its zero fit.
  char text[8] = {};
  mw_Utf8Encode(wide, text, sizeof text - 1);
  m_preview->SetText(text);
  m_preview->SetTextColour(0xffffff);
  // Text, images and place are all set before Show, so the balloon does not appear with the
  // previous key's content.
  m_preview->SetRect(&place, 0);
  m_preview->Show(1, 0, 0);
  m_preview->Redraw();
  m_previewPlacement = placement;
}

// ------------------------------------------------------------ held delete

fwResult uiInputPanel::OnRepeatTick(void* context) {
  // The context is the panel that StartRepeat passed in; the virtual call lets a subclass's step
  // run.
  static_cast<uiInputPanel*>(context)->RepeatDelete();
  return MW_OK;
}

void uiInputPanel::StartRepeat(uint32_t interval) {
  if (m_repeatTimer.IsRunning()) return;
  // The interval is recorded once the timer has really started, so it stays 0 when the start fails
  // after a stop.
  if (!m_repeatTimer.Start(interval, &uiInputPanel::OnRepeatTick, this, kRepeatTimerClass)) return;
  m_repeatInterval = interval;
}

void uiInputPanel::StopRepeat() {
  m_repeatTimer.Stop();
  m_repeatInterval = 0;
}

void uiInputPanel::RepeatDelete() {
  // StartRepeat ignores a running timer, so it has to be stopped first; this is how the first wait
  // of 1500 ms turns into steps of 100 ms. The restart precedes the deletion, so a StopRepeat set
  // off by the deletion still holds.
  StopRepeat();
  StartRepeat(kRepeatMs);
  DeleteFrom(EditedField());
}
