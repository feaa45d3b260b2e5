// The UI's one-line text field (see uiHeaderBar.h).
#include "framework/ids/uiResultCodes.h"
#include "ui/app/view/uiHeaderBar.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "framework/fwText.h"
#include "framework/fwWrappers.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/services/mwCharset.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/view/uiAutoFillData.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/app/view/uiUrlInputPopup.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListView.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiResourceInterface.h"
#include "ui/toolkit/uiTextField.h"

namespace {

// OnKeyDown and OnChar return kGoOn when the field is not open for typing. kNotHandled from
// OnAction can also follow a commit, see there.
constexpr fwResult kHandled = UI_HANDLED_SUCCESS;
constexpr fwResult kGoOn = UI_DONE;
constexpr fwResult kNotHandled = UI_NOT_HANDLED;
constexpr fwResult kEnd = UI_HANDLED;
// Serves twice in ShowLoupe: as the margin around the field in which a finger still counts as on
// it, and as the gap between the finger and the bubble's lower edge.
constexpr int32_t kLoupeReach = 20;

uiViewHost* Frame() { return uiViewHost::Current(); }

// The frame's pointer-mode flag: fields edit in place and keys drive the UI.
int InputByte() {
  // Without a frame the answer is 0, so callers take the on-screen keyboard path.
  uiViewHost* frame = Frame();
  return frame ? frame->PointerModeFlag() : 0;
}

uiBrowser* ActiveView() {
  uiViewHost* frame = Frame();
  return frame ? static_cast<uiBrowser*>(frame->ActiveView()) : nullptr;
}

// ShowLoupe asks this to tell whether a cell's second unit belongs to the same character.
bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }

}  // namespace

// ------------------------------------------------------------ life

uiHeaderBar::uiHeaderBar() = default;

// The qualified name fixes the call to this class's version. After an earlier Destroy both
// pointers are already null, so the loupe and the popup are not deleted twice.
uiHeaderBar::~uiHeaderBar() { uiHeaderBar::Destroy(); }

void uiHeaderBar::Destroy() {
  // The member is cleared before the object goes, so code that runs during its destruction and
  // looks at m_loupe finds null. The popup below is treated the same way.
  if (uiTextField* loupe = m_loupe) {
    m_loupe = nullptr;
    loupe->Destroy();
    delete loupe;
  }
  if (uiUrlInputPopup* popup = m_inputPopup) {
    m_inputPopup = nullptr;
    delete popup;
  }
  // The base comes last: the popup has this field as its parent and must go while the field still
  // stands.
  uiEdit::Destroy();
}

int32_t uiHeaderBar::ScaledFontHeight(int32_t base) const { return ui_ScaledSize(base); }

int uiHeaderBar::Create(uiWindow* parent, const fwRect* rect, int openPopup, int32_t kind, int32_t suggestionMode) {
  // A result of 0 ends here, before the loupe or the popup is made.
  const int result = uiEdit::Create(parent, rect, nullptr);
  if (!result) return result;
  m_kind = kind;
  // DrawSkin skips an image id of 0, so the field has no skin until UseFieldSkins fills these in.
  for (int i = 0; i < 3; ++i) normalSkin[i] = focusSkin[i] = 0;
  // Needs m_kind, set above, to choose the colours.
  ApplyColours();
  SetFont(ScaledFontHeight(28), 0);
  // ApplyColours has laid the text out already, but before the font was set, so it is done again.
  LayoutText(0);

  // The loupe: a top-level bubble of its own, hidden until a finger moves
  // the caret while the keyboard is open.
  if (auto* loupe = new (std::nothrow) uiTextField()) {
    const fwRect bubble = ui_LayoutRect(kLoupeLayout), text = ui_LayoutRect(kLoupeTextLayout);
    // Only a loupe that was really created reaches m_loupe. Otherwise the pointer stays null, and
    // ShowLoupe and HideLoupe do nothing.
    if (loupe->Create(nullptr, &bubble)) {
      loupe->SetTextRect(text);
      uiLayoutManager* layout = uiAppContext::LayoutManager();
      const bool none = layout && layout->orientation() == uiLayoutManager::kNoOrientation;
      loupe->SetFont(none ? 0 : ScaledFontHeight(60), 0);
      loupe->displayMode = 2;
      uiImagePiece pieces[3];
      for (int i = 0; i < 3; ++i) {
        const fwSize size = uiAppContext::ImageSize(kLoupeImages[i]);
        pieces[i] = {kLoupeImages[i], size.width, size.height};
      }
      loupe->SetBackgroundImages(pieces[0], pieces[1], pieces[2]);
      loupe->Show(0, 0, 1);
      m_loupe = loupe;
    } else {
      delete loupe;
    }
  }
  // Set before CreateInputPopup, which picks the popup's colours, list and style from it.
  m_suggestionMode = suggestionMode;
  if (openPopup == 1) CreateInputPopup();
  return result;
}

uint32_t uiHeaderBar::ColourWord(int i) const {
  switch (i) {
    case 0: return m_color0;
    case 1: return m_backgroundColor;
    case 2: return m_color2;
    default: return m_color3;
  }
}

// Only stores the words, without layout or redraw. ApplyColours overwrites all four, so they last
// until it next runs, for instance from SetEditable.
void uiHeaderBar::SetColourWords(uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3) {
  m_color0 = word0;
  m_backgroundColor = word1;
  m_color2 = word2;
  m_color3 = word3;
}

void uiHeaderBar::UseFieldSkins() {
  for (int i = 0; i < 3; ++i) {
    normalSkin[i] = kFieldSkin[i];
    focusSkin[i] = kFieldFocusSkin[i];
  }
}

// The address field and the keyboard's own line get dark text values on white with a transparent
// window. Every other kind gets the plain look. Call it again after a change of kind or bar flags,
// since the choice is made only here.
void uiHeaderBar::ApplyColours() {
  if (m_kind == UIHB_KIND_ADDRESS || (m_barFlags & UIHB_KEYBOARD_LINE)) {
    m_color0 = 0x000000;
    m_backgroundColor = 0xffffff;
    m_color2 = m_color3 = 0xd9d9d9;
    SetStyle(Style() | UIWS_TRANSPARENT);
    if (Flags() & UIEDIT_PLAIN_LOOK) SetFlags(Flags() & ~UIEDIT_PLAIN_LOOK);
  } else {
    m_color0 = 0xe8e5d8;
    m_backgroundColor = m_color2 = m_color3 = 0xffffffffu;
    if (!(Flags() & UIEDIT_PLAIN_LOOK)) SetFlags(Flags() | UIEDIT_PLAIN_LOOK);
  }
  LayoutText(0);
}

// The key and pointer handlers read m_editable on each call, so the change counts from the next
// event. ApplyColours does not touch the text colour, which is why it is set separately here.
void uiHeaderBar::SetEditable(int on) {
  m_editable = on ? 1 : 0;
  ApplyColours();
  m_shownTextColour = on ? kTextColour : kGreyText;
  SetTextColour(m_shownTextColour);
  InvalidateRect(nullptr);
  Redraw();
}

// Without a popup only the mode is kept, and CreateInputPopup reads it later. Mode 1 gives style
// 10 and mode 2 style 14, both on the history list; any other mode gives style 1 on the normal
// list. CreateInputPopup holds the same pairs, so change both together.
void uiHeaderBar::SetMode(int32_t mode) {
  if (mode == m_suggestionMode) return;
  m_suggestionMode = mode;
  if (!m_inputPopup) return;
  const int32_t height = ScaledFontHeight(28);
  if (height != m_inputPopup->FontHeight()) m_inputPopup->SetFontHeight(height);
  if (mode == 1 || mode == 2) {
    m_inputPopup->SetStyle(mode == 1 ? 10 : 14);
    m_inputPopup->SetListName(UI_AUTOFILL_HISTORY);
  } else {
    m_inputPopup->SetStyle(1);
    m_inputPopup->SetListName(UI_AUTOFILL_NORMAL);
  }
}

bool uiHeaderBar::IsInputPopupVisible() { return m_inputPopup && m_inputPopup->IsVisible(); }

int uiHeaderBar::CreateInputPopup() {
  // A second call replaces the popup. If the allocation then fails, the pointer is null and the
  // field works without suggestions.
  delete m_inputPopup;
  m_inputPopup = new (std::nothrow) uiUrlInputPopup();
  if (!m_inputPopup) return 0;
  // The popup lies in screen positions, one pixel high under the field
  // until it has rows; it spans the field's width.
  fwRect screen;
  if (Native()) screen = Native()->ScreenRect();
  const fwRect anchor(screen.left, screen.bottom, screen.right, screen.bottom + 1);
  int created = 0;
  if (m_suggestionMode != 1 && m_suggestionMode != 2) {
    m_inputPopup->SetColours(0x322a26, 0x191919, 0xffffff);
    m_inputPopup->SetInsets(2, 0, 0, 0);
    created = m_inputPopup->Create(this, &anchor, UI_AUTOFILL_NORMAL, 1);
  } else {
    m_inputPopup->SetColours(0xf0e1c8, 0x664228, 0xffffff);
    m_inputPopup->SetInsets(0, 0, 0, 1);
    created = m_inputPopup->Create(this, &anchor, UI_AUTOFILL_HISTORY, m_suggestionMode == 1 ? 10 : 14);
  }
  const int32_t height = ScaledFontHeight(28);
  if (height != m_inputPopup->FontHeight()) m_inputPopup->SetFontHeight(height);
  // The field listens so that a chosen suggestion comes back to OnEvent as EV_URL_INPUT_DONE.
  if (created == 1) m_inputPopup->AddListener(this);
  return created;
}

// ------------------------------------------------------------ text

fwString uiHeaderBar::ReadText() {
  char buffer[kTextBuffer];
  buffer[0] = 0;
  // GetText cuts at a character boundary.
  GetText(buffer, sizeof buffer);
  return fwString(buffer);
}

void uiHeaderBar::InsertChar(char16_t ch) {
  const char16_t text[2] = {ch, 0};
  InsertChar(text);
}

// Takes one character as a terminated string of one or two units, so a surrogate pair goes in as a
// whole. A selection is deleted first, and Caret() is read only afterwards, so the new character
// takes the selection's place.
void uiHeaderBar::InsertChar(const char16_t* ch) {
  if (!ch || !ch[0]) return;
  if (SelectionStart() != SelectionEnd()) DeleteSelection();
  if (uiEdit::InsertChar(ch, Caret())) {
    // Caret one cell on: uiEdit keeps the caret index as the cell index.
    MoveCaret(KC_RIGHT);
  }
  InvalidateRect(nullptr);
  Redraw();
}

fwString uiHeaderBar::CompleteAddress(const char* text, bool hasView) {
  const char* typed = text ? text : "";
  const char* phrase = uiAppContext::Text(kSearchTextId, "Search in web for ");
  if (phrase && *phrase) {
    // The phrase is found anywhere in the text, and what stands before it is dropped.
    if (const char* at = std::strstr(typed, phrase)) {
      // The search row puts the query in double quotation marks.
      std::string rest(at + std::strlen(phrase));
      // A rest of "cats" with its quotation marks has 6 bytes, and substr(1, 4) leaves the word.
      // The size test keeps a single quotation mark from counting as both the opening and the
      // closing one.
      if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
      fwString query(rest.c_str());
      // With no view there is nothing to load a search page in, so the bare query is returned.
      if (!hasView) return query;
      char url[UI_SEARCH_URL_BUFFER];
      if (!ui_BuildSearchUrl(0, query.GetString(), 0, url)) return fwString("");
      return fwString(url);
    }
  }
  const char* blank = uiAppContext::Text(kBlankTextId, "about:blank");
  // A scheme is matched without regard to case: "ABOUT:BLANK" is the blank
  // page too, never a host name.
  if ((blank && fw_StrICmp(typed, blank) == 0) || std::strstr(typed, "://")) return fwString(typed);
  fwString completed("http://");
  completed += typed;
  return completed;
}

// The order matters: the address is completed in the field first, so that RememberUrl stores the
// completed form. Callers that navigate do so afterwards and read the field again.
void uiHeaderBar::CommitInput() {
  if (m_barFlags & UIHB_ADDRESS_COMMIT) {
    fwString text = CompleteAddress(ReadText().GetString(), ActiveView() != nullptr);
    // A completion longer than the field may hold would be cut and lose
    // what was typed: the typed text then stays as it is.
    if (mw_Utf8DecodedLength(text.GetString()) <= MaxLength()) SetText(text.GetString());
  }
  // A password must never reach the remembered entries; SyncInputPopup keeps the same rule.
  if (m_inputPopup && !(Flags() & UIEDIT_PASSWORD)) {
    fwString text = ReadText();
    m_inputPopup->RememberUrl(text.GetString());
  }
  // The edit is over: its suggestions go.
  if (m_inputPopup) m_inputPopup->Hide();
  // Only in pointer mode is the edit ended here, because there OnAction started it with
  // SetActive(1).
  if (InputByte()) {
    // The title bar's URL input mode comes with the title bar.
    SetActive(0);
  }
}

// Runs on each text change during an edit. The old rows are hidden before the new query, so an
// emptied field is left without suggestions. Mode 2 sends the same query whatever was typed.
void uiHeaderBar::SyncInputPopup() {
  if (!m_inputPopup || (Flags() & UIEDIT_PASSWORD)) return;
  if (m_suggestionMode == 2) {
    m_inputPopup->Hide();
    m_inputPopup->UpdateSuggestions("");
    return;
  }
  fwString text = ReadText();
  m_inputPopup->Hide();
  if (!text.IsEmpty()) m_inputPopup->UpdateSuggestions(text.GetString());
}

// ------------------------------------------------------------ edits

bool uiHeaderBar::KeyboardVisible() const {
  uiViewHost* frame = Frame();
  uiWindow* keyboard = frame ? frame->InputKeyboard() : nullptr;
  return keyboard && keyboard->IsVisible();
}

void uiHeaderBar::SelectAllForEdit() {
  const int32_t count = CharacterCount();
  if (count <= 0) return;
  // The end is one past the last cell: five characters give the range 0 to 5.
  SetSelection(0, count);
  InvalidateRect(nullptr);
  Redraw();
}

// Asks the main frame to open the keyboard for this field. A panel is only a container, so its
// parent is named as the owner instead. Does nothing when a keyboard is already showing or there
// is no frame.
void uiHeaderBar::RequestKeyboard() {
  uiWindow* owner = Parent();
  if (owner && owner->GetKind() == UIKIND_PANEL && owner->Parent()) owner = owner->Parent();
  uint32_t mode = 0;
  if (m_kind == UIHB_KIND_ADDRESS) mode = 1;
  else if (m_kind == UIHB_KIND_MODE3) mode = 3;
  uiKeyboardRequest request = {0, this, mode, owner, nullptr, 0, uint32_t(MaxLength())};
  if (KeyboardVisible()) return;
  uiWindow* frame = uiViewHost::CurrentWindow();
  if (!frame) return;
  // The event carries the address of a request on this stack, so it has to be dispatched at once;
  // a posted event would find the request gone.
  fwEvent event = {EV_SHOW_KEYBOARD, 0, 0, reinterpret_cast<uintptr_t>(&request)};
  uiWindow::DispatchEvent(frame, &event);
}

// Code 13 opens the field for input and code 1 commits it. OnCommandKey picks between them by
// whether an edit is running.
fwResult uiHeaderBar::OnAction(uint32_t code) {
  if (code == 13) {
    if (!m_editable) return kNotHandled;
    // In pointer mode the field edits in place; otherwise the on-screen keyboard is requested,
    // unless it is already up. An address is selected whole, so that typing replaces it.
    if (InputByte()) {
      if (m_kind == UIHB_KIND_ADDRESS) SelectAllForEdit();
      SetActive(1);
    } else if (!KeyboardVisible()) {
      RequestKeyboard();
      if (m_kind == UIHB_KIND_ADDRESS && CellCount() > 1) SelectAllForEdit();
    }
    return kHandled;
  }
  if (code == 1) {
    CommitInput();
    if ((m_barFlags & UIHB_KEYBOARD_LINE) && m_editable) {
      fwEvent event = {EV_KEYBOARD_NOTIFY, 0, 0, 0};
      uiWindow::DispatchEvent(this, &event);
      return kHandled;
    }
    if ((m_barFlags & UIHB_ADDRESS_COMMIT) && m_kind == UIHB_KIND_ADDRESS && m_editable) {
      // Posted, not dispatched: OnEvent answers it by destroying the input keyboard and
      // navigating, which should wait until the present handler has returned.
      uiWindow::PostEvent(this, EV_TITLEBAR_URL_PRESSED, this, 0);
      return kHandled;
    }
  }
  // Code 1 also arrives here when neither case above applied. The input has been committed by
  // then, so this result does not mean that nothing happened.
  return kNotHandled;
}

// ------------------------------------------------------------ events

fwResult uiHeaderBar::OnEvent(const uiEvent& event) {
  if (event.Id() == UIEV_APP_ACTIVATE && event.Window() == this) {
    // An edit that was running through the on-screen keyboard asks for it again when the
    // application comes back.
    if (!InputByte() && IsEditing()) RequestKeyboard();
    if (m_inputPopup) m_inputPopup->LayoutList();
    return kHandled;
  }
  // A suggestion was chosen. Its text must be in the field before CommitInput, which reads the
  // field and not the event.
  if (event.Id() == EV_URL_INPUT_DONE && m_inputPopup && event.Window() == m_inputPopup && event.Subject<const char>()) {
    SetText(event.Subject<const char>());
    CommitInput();
    if (m_kind == UIHB_KIND_ADDRESS) uiWindow::PostEvent(this, EV_TITLEBAR_URL_PRESSED, this, 0);
    return kHandled;
  }
  if (event.Id() == UIEV_TEXT_CHANGED && event.Window() == this) {
    // Text set by code while no edit is running brings up no suggestions.
    if (IsEditing() && m_inputPopup) SyncInputPopup();
    return kHandled;
  }
  if (event.Id() == EV_TITLEBAR_URL_PRESSED && event.Window() == this) {
    fwString typed = ReadText();
    typed.Trim();
    fwString current;
    uiBrowser* view = ActiveView();
    if (view) view->GetUrl(&current);
    current.Trim();
    if (m_inputPopup) m_inputPopup->Hide();
    if (uiViewHost* frame = Frame()) frame->DestroyInputKeyboard();
    if (!typed.IsEmpty() && std::strcmp(typed.GetString(), "http://") != 0) {
      if (view) {
        fwBrowserHandle* handle = view->Handle();
        handle->control->Navigate(handle, typed.GetString());
      } else if (uiWindow* frame = uiViewHost::CurrentWindow()) {
        // The event points into the buffer of typed, which lives only until this case returns,
        // hence the direct dispatch.
        fwEvent navigate = {EV_NAVIGATE_URL, 0, reinterpret_cast<uintptr_t>(typed.GetString()), 0};
        uiWindow::DispatchEvent(frame, &navigate);
      }
    } else {
      if (!current.IsEmpty()) SetText(current.GetString());
      ui_MainFrame::SetViewMode(1);
    }
    return kHandled;
  }
  return kNotHandled;
}

// ------------------------------------------------------------ keys

bool uiHeaderBar::ThrottleAllows() {
  // Lets a held caret or delete key act once per kThrottleMs. A time of 0 means that no repeat is
  // running, so a real tick of 0 is stored as 1. The unsigned difference survives the counter's
  // wrap: from 0xFFFFFFF0 to 0x10 is 32. A refusal leaves the time alone, so the wait is not
  // prolonged.
  uint32_t now = 0;
  fw_GetTickCount(&now);
  if (m_lastRepeatTime != 0 && now - m_lastRepeatTime < kThrottleMs) return false;
  m_lastRepeatTime = now ? now : 1;
  return true;
}

fwResult uiHeaderBar::OnKeyDown(uint32_t keyWord) {
  const uint32_t key = uint32_t(keyWord);
  // Enter acts as OK in a one-line field; OnChar swallows the matching character so that it is not
  // handled twice.
  if (key == 13 && (Flags() & UIEDIT_SINGLELINE)) return OnCommandKey(KC_OK);
  if (m_editable && IsInputPopupVisible() && (key == KC_DOWN || key == KC_UP)) {
    uiListView* list = m_inputPopup->List();
    const int32_t count = list ? list->GetItemCount() : 0;
    const int32_t current = list ? list->CurrentIndex() : -1;
    int32_t target = -2;  // -2: no change
    // List below the field, with three rows: Down goes from the field to row 0, then 1 and 2, and
    // stays at 2. Up from row 0 gives -1, the field; Up in the field gives -2, no change.
    if (!(m_inputPopup->ListStyle() & UIURL_ABOVE)) {
      if (key == KC_DOWN) target = current < 0 ? 0 : (current + 1 < count ? current + 1 : current);
      else target = current - 1;  // -1 gives the caret back to the field
    } else {
      // List above the field, so the way runs in the other direction: Up from the field enters at
      // the last row, 2 of three, and stops at 0. Down from row 2 returns to the field.
      if (key == KC_DOWN) target = current < 0 ? -1 : (current + 1 < count ? current + 1 : -1);
      else target = current < 0 ? count - 1 : (current > 0 ? current - 1 : current);
    }
    if (list && target != -2) {
      // An empty list can yield target 0, which fails the count test, so no missing row is
      // selected.
      if (target >= 0 && target < count) {
        list->SetItemSelected(target, 1);
        fwRect view;
        list->GetClientRect(&view);
        list->ScrollToCurrent(&view);
      } else if (target == -1) {
        list->SetItemSelected(-1, 0);
      }
    }
    // Taken even when the selection stays, so the arrow does not also reach the edit.
    return kHandled;
  }
  if (!m_editable || !IsEditing()) return kGoOn;
  // Only the keys listed go on to uiEdit. Left, right, backspace and delete are not among them,
  // because OnChar performs them; passing them here as well would act twice.
  switch (key) {
    case KC_OK:
    case KC_SPARE_2054:
    case KC_END:
    case KC_SOFT_LEFT:
    case KC_SOFT_RIGHT:
    case KC_UP:
    case KC_DOWN:
    case KC_SPARE_2058:
    case KC_SPARE_2059:
    case KC_SPARE_2060:
    case KC_SPARE_2061:
    case KC_ZOOM_IN:
    case KC_ZOOM_OUT: return uiEdit::OnKeyDown(key);
    // Clearing the time lets the next caret or delete character through ThrottleAllows at once.
    default:
      // Characters arrive as EV_CHAR.
      m_lastRepeatTime = 0;
      return kHandled;
  }
}

fwResult uiHeaderBar::OnChar(uint32_t keyWord) {
  const uint32_t ch = uint32_t(keyWord);
  if (ch == 13 && (Flags() & UIEDIT_SINGLELINE)) return kHandled;
  if (!m_editable || !IsEditing()) return kGoOn;
  // Key codes share the character channel. The whole range is swallowed, so a key without a
  // meaning here is not inserted as a letter.
  if (ch >= kFirstKeyCode && ch <= kLastKeyCode) {
    // An engine key code: the caret and delete keys act, throttled.
    if (ch == KC_LEFT || ch == KC_RIGHT || ch == KC_BACKSPACE || ch == KC_DELETE) {
      if (ThrottleAllows()) uiEdit::OnKeyDown(ch);
    }
    return kHandled;
  }
  if (ch == 8) {
    // The backspace character deletes like the key.
    if (ThrottleAllows()) uiEdit::OnKeyDown(KC_BACKSPACE);
    return kHandled;
  }
  // Control characters, values beyond Unicode and lone surrogates are dropped without being
  // inserted.
  if (ch < 0x20 || ch == 0x7f || ch > 0x10ffff || (ch >= 0xd800 && ch <= 0xdfff)) return kHandled;
  if (ch > 0xffff) {
    // Splits a character beyond 16 bits into a surrogate pair: 0x1F600 leaves v = 0xF600, which
    // gives 0xD83D and 0xDE00.
    const uint32_t v = ch - 0x10000;
    const char16_t pair[3] = {char16_t(0xd800 + (v >> 10)), char16_t(0xdc00 + (v & 0x3ff)), 0};
    InsertChar(pair);
  } else {
    InsertChar(char16_t(ch));
  }
  return kHandled;
}

// The release ends the repeat, so the next press acts without waiting.
fwResult uiHeaderBar::OnKeyUp(uint32_t) {
  m_lastRepeatTime = 0;
  return kNotHandled;
}

fwResult uiHeaderBar::OnCommandKey(uint32_t keyWord) {
  const uint32_t key = uint32_t(keyWord);
  if (key == KC_OK) {
    // A current row in the visible popup has precedence: OK goes to the popup, and the field is
    // not committed here.
    if (m_editable && IsInputPopupVisible() && m_inputPopup->List() &&
        m_inputPopup->List()->GetItem(m_inputPopup->List()->CurrentIndex())) {
      fwEvent event = {EV_KEY_DOWN, 0, KC_OK, reinterpret_cast<uintptr_t>(this)};
      uiWindow::DispatchEvent(m_inputPopup, &event);
      return kHandled;
    }
    return OnAction(IsEditing() ? 1 : 13);
  }
  if (key == KC_SOFT_RIGHT) {
    CommitInput();
    return kEnd;
  }
  return kEnd;
}

// ------------------------------------------------------------ pointer

fwResult uiHeaderBar::OnSetFocus() { return uiControl::OnSetFocus(); }

fwResult uiHeaderBar::OnPointerDown(int32_t x, int32_t y) {
  if (!m_editable) return uiControl::OnPointerDown(x, y);
  SetFocus(1, 1);
  fwResult result = kEnd;
  // The keyboard's own line behaves as if it were being edited even when IsEditing says no. For
  // other fields a press outside an edit goes to the plain window, and the edit is opened on
  // release.
  if (IsEditing() || (m_barFlags & UIHB_KEYBOARD_LINE)) {
    result = uiEdit::OnPointerDown(x, y);
  } else {
    uiWindow::OnPointerDown(x, y);
  }
  // Comes after the press is handled, so the selection shown in the loupe is the new one.
  ShowLoupe(x, y);
  return result;
}

fwResult uiHeaderBar::OnPointerMove(int32_t x, int32_t y) {
  if (!m_editable) return uiWindow::OnPointerMove(x, y);
  fwResult result = UI_HANDLED_SUCCESS;
  if (IsEditing() || (m_barFlags & UIHB_KEYBOARD_LINE)) result = uiEdit::OnPointerMove(x, y);
  else uiWindow::OnPointerMove(x, y);
  ShowLoupe(x, y);
  return result;
}

fwResult uiHeaderBar::OnPointerUp(int32_t x, int32_t y) {
  // Done before any of the returns below, so the loupe cannot stay behind after the finger lifts.
  HideLoupe();
  fwRect client;
  GetClientRect(&client);
  const bool inside = client.PtInRect(fwPoint(x, y));
  if (!m_editable) {
    uiControl::OnPointerUp(x, y);
    return kEnd;
  }
  // A release outside the field opens nothing, so a press can be called off by sliding away.
  if (inside && !(m_barFlags & UIHB_KEYBOARD_LINE)) {
    uiWindow* titleBar = ui_MainFrame::TitleBar();
    if (m_kind == UIHB_KIND_ADDRESS && titleBar && titleBar == Parent() && ActiveView()) {
      // The title bar flashes the address, then opens it for editing with
      // the whole address selected, so that typing replaces it.
      fwEvent event = {EV_TITLEBAR_NOTIFY, 0, 0, 0};
      uiWindow::DispatchEvent(Parent(), &event);
      if (!IsEditing()) {
        if (auto* bar = dynamic_cast<uiAddressBar*>(Parent())) bar->EditUrl();
        // EditUrl may not have opened the edit, so this is asked again before selecting.
        if (IsEditing()) SelectAllForEdit();
      }
    } else if (!IsEditing()) {
      OnAction(13);
    }
  }
  // Read anew: an edit opened just above makes this true, and the same release then goes on to
  // uiEdit.
  if (IsEditing() || (m_barFlags & UIHB_KEYBOARD_LINE)) return uiEdit::OnPointerUp(x, y);
  uiControl::OnPointerUp(x, y);
  return kEnd;
}

fwResult uiHeaderBar::OnDoubleTap(int32_t x, int32_t y) {
  uiWindow::OnDoubleTap(x, y);
  if (!m_editable) return kEnd;
  if (IsEditing() || (m_barFlags & UIHB_KEYBOARD_LINE)) return uiEdit::OnDoubleTap(x, y);
  return kEnd;
}

// ------------------------------------------------------------ loupe

void uiHeaderBar::HideLoupe() {
  if (m_loupe && m_loupe->IsVisible()) m_loupe->Show(0, 0, 1);
}

// Puts the bubble above the finger and fills it with four characters around the point. It is
// hidden first, so a finger that has left the reach leaves no bubble behind.
void uiHeaderBar::ShowLoupe(int32_t x, int32_t y) {
  if (!m_loupe || !KeyboardVisible()) return;
  HideLoupe();
  fwRect r;
  GetClientRect(&r);
  // For a field with just this flag the bubble keeps its height while the finger wavers: in a
  // field from 0 to 40, y = 55 becomes 20.
  if (Flags() == UIEDIT_SINGLELINE && y >= r.top - kLoupeReach && y <= r.bottom + kLoupeReach) {
    y = r.top + r.Height() / 2;
  }
  fwRect reach = r;
  reach.InflateRect(kLoupeReach, kLoupeReach);
  if (!reach.PtInRect(fwPoint(x, y))) return;
  const fwRect row = ui_LayoutRect(kLoupeLayout);
  const int32_t w = row.Width(), h = row.Height();
  // Centred on the finger and kLoupeReach above it: for w = 100, h = 60 and the point (200, 100)
  // it spans 150 to 250 across and 20 to 80 down.
  fwRect bubble(x - w / 2, y - kLoupeReach - h, x - w / 2 + w, y - kLoupeReach);
  ClientToScreen(&bubble);
  if (bubble.top < 0) {
    // Near the screen's top the bubble is pushed down in proportion. With h = 60, a top of -40
    // becomes 30 * -40 / 80 = -15. With the point on the screen's edge, top is -80 and becomes
    // -30, so half the bubble remains visible.
    const int32_t q = ((h / 2) * bubble.top) / (h + kLoupeReach);
    bubble.OffsetRect(0, q - bubble.top);
  }
  m_loupe->SetRect(&bubble, 1);

  // The character under the point, then two before and one after it.
  int32_t index = CharacterCount();
  // Finds the first cell whose right edge lies beyond x, after scroll offset and margin are added
  // to reach client coordinates. A point past the text keeps the index at the count.
  for (int32_t i = 0; i < CharacterCount(); ++i) {
    const uiEditCell* cell = CellAt(i);
    const int32_t right = cell->rect.right + OffsetX() + Margins().left;
    if (x < right) {
      index = i;
      break;
    }
  }
  int32_t n = 0;
  // Places outside the text become spaces, which keeps the character at index in the third place:
  // index 0 in "abc" shows two spaces, then "ab". Four cells of up to two units and the terminator
  // need room for nine units.
  for (int32_t k = index - 2; k <= index + 1; ++k) {
    const uiEditCell* cell = k >= 0 && k < CharacterCount() ? CellAt(k) : nullptr;
    if (!cell) {
      m_loupeText[n++] = u' ';
    } else if (Flags() & UIEDIT_PASSWORD) {
      // The loupe must not reveal what the field itself masks.
      m_loupeText[n++] = u'*';
    } else {
      m_loupeText[n++] = cell->units[0];
      if (IsHigh(cell->units[0]) && cell->units[1]) m_loupeText[n++] = cell->units[1];
    }
  }
  m_loupeText[n] = 0;
  // Moves the selection into the loupe's places, where index is place 2: with index 5, cells 4 to
  // 6 become 1 to 3. The ends are swapped if the selection was made backward.
  int32_t a = SelectionStart() - index + 2, b = SelectionEnd() - index + 2;
  if (a > b) std::swap(a, b);
  m_loupe->highlightStart = a;
  m_loupe->highlightEnd = b;
  m_loupe->wideText = m_loupeText;
  m_loupe->Show(1, 0, 1);
}

// ------------------------------------------------------------ painting

void uiHeaderBar::DrawSkin(uiPainter* painter, const uint32_t ids[3], const fwRect& rect) {
  // Draws a three-part skin: the caps keep their image width, the middle fills what is left, and
  // all three are stretched to the rectangle's height.
  for (int i = 0; i < 3; ++i) {
    const fwSize size = uiAppContext::ImageSize(ids[i]);
    m_skinSizes[i][0] = size.width;
    m_skinSizes[i][1] = size.height;
  }
  const int32_t height = rect.Height();
  if (ids[0]) painter->DrawImageStretched(ids[0], rect.left, rect.top, m_skinSizes[0][0], height, 255);
  if (ids[2]) painter->DrawImageStretched(ids[2], rect.right - m_skinSizes[2][0], rect.top, m_skinSizes[2][0], height, 255);
  // At a width of 200 with caps of 10 and 12 the middle is 178 wide. When the caps use up the
  // whole width it is left out.
  const int32_t middle = rect.Width() - m_skinSizes[0][0] - m_skinSizes[2][0];
  if (ids[1] && middle > 0) painter->DrawImageStretched(ids[1], rect.left + m_skinSizes[0][0], rect.top, middle, height, 255);
}

fwResult uiHeaderBar::DrawContent(uiPainter* painter, const fwRect* rect) {
  if (!painter || !rect) return kHandled;
  fwRect area = *rect;
  int32_t sx = 0, sy = 0;
  GetScrollPosition(&sx, &sy);
  // Moves the rectangle along with the scroll position: 0 to 100 across, scrolled by 15, is drawn
  // from 15 to 115.
  area.OffsetRect(sx, sy);
  DrawSkin(painter, contentSkin, area);
  return kHandled;
}

fwResult uiHeaderBar::OnPaint(const fwRect* update) {
  fwRect client;
  GetClientRect(&client);
  {
    // The inner block ends this painter before uiEdit::OnPaint runs, which then draws over the
    // skin.
    uiPainter painter(this);
    if (contentSkin[0]) {
      DrawContent(&painter, &client);
    } else {
      // The focus skin marks a field that has the focus in pointer mode but is not open yet; once
      // editing starts, the normal skin returns.
      const bool focused = InputByte() && HasFocus() && !IsEditing();
      DrawSkin(&painter, focused ? focusSkin : normalSkin, client);
    }
  }
  return uiEdit::OnPaint(update);
}
