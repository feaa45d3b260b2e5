// The text input's events: its native edit, the notifications it raises and
// the keys, focus changes, pointer presses and window changes it takes. Its
// life cycle, text and settings are in mwTextInput.cpp. UI thread only.
#include "middleware/controls/mwTextInput.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/port/fwNativeEdit.h"
#include "framework/port/fwPortHooks.h"
#include "middleware/controls/mwTextInputInternal.h"
#include "middleware/mwManager.h"
#include "middleware/services/mwRecentInput.h"
#include "middleware/services/mwSettingsStore.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwPointer.h"
#include "middleware/windows/mwScrollBar.h"
#include "middleware/windows/mwTextLines.h"
#include "middleware/windows/mwTheme.h"

namespace {

// Answers of the key handler: the key counts as not used (0x60107 in the
// low 20 bits), with success or failure.
constexpr fwResult kKeyDoneOk = MW_KEY_DONE;
constexpr fwResult kKeyNotUsed = MW_E_KEY_NOT_USED;
// The pointer-down answer: handled, skip the default.
constexpr fwResult kHandled = MW_HANDLED;
// The manager's option (1-based id) of the press rule.
constexpr int kOptionPressRule = 5;
// OnMouseUp gives the field no focus while the focused window is of this kind.
constexpr int32_t kMessageBoxKind = 6;
// OnKeyDown treats these two codes like KC_UP and KC_DOWN: the edit's leave hook decides whether
// they end editing.
constexpr uint32_t kKey2064 = 2064;
constexpr uint32_t kKey2065 = 2065;

// Null when there is no manager, so callers test the result before use.
mwPointer* Pointer() {
  mwManager* manager = mw_PeekManager();
  return manager ? manager->Pointer() : nullptr;
}

bool IsDigitKey(uint32_t key) { return key >= '0' && key <= '9'; }
// Keys that wipe the whole old text when they come first after the focus; see m_pendingClear in
// OnKeyDown.
bool IsClearKey(uint32_t key) { return IsDigitKey(key) || key == '#' || key == '*' || key == KC_DELETE; }

// UTF-16 units of a UTF-8 text (characters of four bytes take two).
uint32_t Utf16Units(const char* text) {
  uint32_t units = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
    int n = 1;
    if (*p >= 0xF0) n = 4;
    else if (*p >= 0xE0) n = 3;
    else if (*p >= 0xC0) n = 2;
    // The lead byte gives the length: C3 A9 has n = 2 and counts 1 unit, F0 9F 98 80 has n = 4 and
    // counts 2. The skip below also stops at the terminator, so a sequence cut short does not run
    // past the end.
    units += n == 4 ? 2 : 1;
    while (n-- > 0 && *p) ++p;
  }
  return units;
}

}  // namespace

// ------------------------------------------------------------ native edit

HWND mwTextInput::HostWindow() const {
  HWND host = nullptr;
  if (mwManager* manager = mw_PeekManager()) manager->GetHostWindow(&host);
  return host;
}

// Starts with this window itself, then climbs; null when nothing up to the top has an offscreen
// buffer.
mwWindow* mwTextInput::BufferedAncestor() {
  for (mwWindow* w = this; w; w = w->Parent())
    if (w->OffscreenBuffer()) return w;
  return nullptr;
}

bool mwTextInput::Multi() const { return (m_textStyle & MW_TIS_MULTI_LINE) || m_visibleLines < m_lineCount; }

// The edit's place in screen coordinates: the field clipped to its parent, less the scroll bars,
// then less the draw hook's insets. OpenNativeEdit uses it to create the edit, and KeyDone passes
// it again after each key and resize.
fwRect mwTextInput::NativeRect() {
  fwRect r;
  const bool multi = Multi();
  const bool hook = HasDrawHook();
  if (!m_parent) {
    r = fwRect(m_screenRect.left, m_screenRect.top, m_screenRect.left + m_rect.Width(),
               m_screenRect.top + m_rect.Height());
  } else {
    const fwRect P = m_parent->ScreenRect();
    r = m_screenRect.Intersect(P);
    fwRect vbar, hbar;
    m_parent->GetRect(3, &vbar);
    m_parent->GetRect(4, &hbar);
    const int32_t vs = vbar.Width(), hs = hbar.Height();
    int32_t border = 0;
    m_parent->GetLeftBorderWidth(&border);
    if (!multi) {
      // A bar width of 1 or less counts as no bar. With P.right = 240 and vs = 8, a field reaching
      // 240 ends at 232; with vs = 1 it only loses the border width.
      if (r.right > P.right - vs) {
        if (vs > 1) r.right = P.right - vs;
        else r.right -= border;
      }
    } else {
      if (!hook && hs > 1 && r.bottom > P.bottom - hs) r.bottom = P.bottom - hs;
      if (r.right > P.right - vs) r.right -= border;
    }
    // The core engine's document window: the edit stays inside the target
    // window of the event manager as well.
    const char* name = m_parent->Name();
    mwEventManager* shell = Shell();
    mwWindow* target = shell ? shell->GetTargetWindow() : nullptr;
    if (name && std::strncmp(name, "OstrafeDocument", 15) == 0 && target) {
      const fwRect T = target->ScreenRect();
      fwRect tv, th;
      target->GetRect(3, &tv);
      target->GetRect(4, &th);
      // The target window's bars count only where the parent shows none of its own, so no bar is
      // taken off twice.
      if (!multi && vs <= 1 && r.right > T.right - tv.Width()) r.right = T.right - tv.Width();
      if (multi && !hook && hs <= 1 && r.bottom > T.bottom - th.Height()) r.bottom = T.bottom - th.Height();
    }
  }
  if (multi && !hook) r.right -= ScrollBarWidthForLayout();
  if (hook && m_hookInsets) {
    // Insets come in the order left, right, top, bottom. With {4, 4, 3, 3} the top moves down by
    // 5; the bottom moves up by 5, or by 3 in the multi-line style.
    const int32_t* i = m_hookInsets;
    r.left += i[0];
    r.right -= i[1];
    r.top += i[2] + 2;
    r.bottom -= (m_textStyle & MW_TIS_MULTI_LINE) ? i[3] : i[3] + 2;
  }
  return r;
}

// Does nothing when an edit is already open, so OnSetFocus and OnMouseUp may both call it. A
// non-null m_edit means "editing" to the other methods, which is why it is set only once creation
// has succeeded.
fwResult mwTextInput::OpenNativeEdit() {
  if (m_edit) return MW_OK;
  if (m_history) OpenHistoryList();
  mwManager* manager = mw_PeekManager();
  if (!manager) return MW_FAIL;
  const HWND host = HostWindow();
  fwRect rect = NativeRect();
  // Clearing both flags sends OnKeyDown down its plain branch, where no key replaces the old text
  // or ends editing.
  if (m_textStyle & MW_TIS_KEYS_OFF) m_leaveKeys = m_replaceFirstKey = 0;
  mwWindow* buffered = BufferedAncestor();
  // While the native edit lies over the control, the buffer beneath stays frozen. Its earlier
  // state is kept for CloseNativeEdit to put back.
  if (buffered) {
    m_savedFrozen = buffered->OffscreenFrozen() ? 1 : 0;
    buffered->SetOffscreenFrozen(1);
  }
  fwNativeEdit* edit = nullptr;
  const fwResult created = fw_EditCreate(&rect, 0, 0, host, &edit, 0, 0);
  if (fw_Failed(created) || !edit) {
    // Nothing lies over the buffer: it paints again as before.
    if (buffered) buffered->SetOffscreenFrozen(m_savedFrozen);
    return fw_Failed(created) ? created : MW_FAIL;
  }
  m_edit = edit;
  const uintptr_t e = reinterpret_cast<uintptr_t>(edit);
  fw_EditSetFont(edit, FontSize());
  fw_EditHookSetPair(e, 0, 0);
  fw_EditHookSetPair(e, 1, 0);
  fw_EditHookSetPair(e, 2, 0);
  fw_EditSetKeyTable(e, reinterpret_cast<uintptr_t>(m_keyTable), m_keyTableCount, m_keyTableMode);
  fw_EditSetInputMode(e, m_inputMode);
  fw_EditSetPassword(edit, m_textStyle);
  if (m_maxLength) fw_EditSetMaxLength(edit, m_maxLength);
  if (!m_text.IsEmpty()) {
    fw_EditSetText(edit, m_text.GetString());
    m_textLength = uint32_t(m_text.GetLength());
    // The edit counts its caret in UTF-16 units.
    fw_EditSetSelection(edit, Utf16Units(m_text.GetString()));
  }
  fw_EditSetFormatMask(edit, m_formatMask.GetString());
  const mwTextInputColors c = Colors();
  const fwEditColors colors = {c.text, c.background};
  fw_EditSetColors(edit, &colors);
  fw_EditApplyMode(e, 0, 0);
  m_selStart = m_selEnd = 0;
  // Registered last, when the edit has its text, colours and mode. The Table() pointer given here
  // is what OnNativeNotify casts back.
  manager->RegisterTextInput(Table(), edit, &OnNativeNotify);
  return MW_OK;
}

// Safe to call without an edit: it then only resets the pointer's key flag and the history list.
// The saved text is not touched here, so a caller that wants the typed text runs SyncText first.
void mwTextInput::CloseNativeEdit(bool repaint) {
  if (mwPointer* pointer = Pointer()) pointer->SetSkipNextKey(false);
  m_historyList = nullptr;
  if (!m_edit) return;
  // Style and input mode may have changed during editing. They are read back while the edit still
  // exists, so that the next OpenNativeEdit starts from them.
  fw_EditGetStyle(m_edit, &m_textStyle);
  fw_EditGetInputMode(reinterpret_cast<uintptr_t>(m_edit), reinterpret_cast<uintptr_t>(&m_inputMode));
  mwWindow* buffered = BufferedAncestor();
  if (buffered) buffered->SetOffscreenFrozen(0);
  // m_edit is cleared before the destroy call, so whatever runs from inside it already finds
  // editing over.
  fwNativeEdit* edit = m_edit;
  m_edit = nullptr;
  fw_EditDestroy(reinterpret_cast<uintptr_t>(HostWindow()), edit);
  if (mwManager* manager = mw_PeekManager()) manager->UnregisterTextInput(Table());
  if (buffered) buffered->SetOffscreenFrozen(m_savedFrozen);
  // The edit no longer covers the control: it shows its own drawing again.
  if (repaint && m_manager) InvalidateRect(nullptr, 0);
}

fwResult mwTextInput::OnNativeNotify(void* textInput, fwEvent* event) {
  if (!textInput || !event) return MW_FAIL;
  // The void pointer holds the address of the ITextInput part. It must go through that type first,
  // as the whole object may start at another address.
  auto* self = static_cast<mwTextInput*>(static_cast<ITextInput*>(textInput));
  mwHold<mwWindow> hold(self);
  return self->RaiseNotification(event->id);
}

// ------------------------------------------------------------ notifications

fwResult mwTextInput::RaiseNotification(uint32_t code) {
  if (m_notifyGuard) return MW_OK;
  if (code == MW_TIN_IGNORED) return MW_OK;
  mwHold<mwWindow> hold(this);
  m_notifyGuard = 1;
  if (code == MW_TIN_EDIT_END || code == MW_TIN_CLOSE) {
    // A normal end forgets the recorded key; MW_TIN_CLOSE keeps it, so the next OnSetFocus can
    // replay it.
    if (code == MW_TIN_EDIT_END) m_keyPending = 0;
    // Must come before CloseNativeEdit, while the edit with the typed text still exists.
    SyncText();
    CloseNativeEdit();
    // The list goes with editing; hiding it may hand the focus back here,
    // which must not offer it again.
    m_autoFillState = 0;
    InstallAutoFillHandler(false);
    HideAutoFillList();
    // After closing (which clears it): the pointer passes the key-up of the
    // key that ended editing on unchanged.
    if (code == MW_TIN_EDIT_END) {
      if (mwPointer* pointer = Pointer()) pointer->SetSkipNextKey(true);
    }
  }
  // The guard is still set here, so what the handler itself triggers raises no second
  // notification.
  const fwResult result = Notify(code, reinterpret_cast<uintptr_t>(Table()), 0, 0);
  m_notifyGuard = 0;
  return result;
}

// Calls the handler directly, past the guard and the closing steps of RaiseNotification. Having no
// handler counts as success.
fwResult mwTextInput::NotifyHandlerOnly(uint32_t code, uintptr_t param1, uintptr_t param2) {
  mwControlNotifyHandler handler = NotifyHandler();
  if (!handler) return MW_OK;
  fwEvent event = {code, 0, param1, param2};
  return handler(&event, m_userData);
}

// Keeps the key in case the handler closes the edit before taking it. OnSetFocus feeds it to the
// next edit, and HandOverKey clears the record once the present edit has had it.
void mwTextInput::RecordPendingKey(mwKeyInput input) {
  m_pendingKey = input;
  m_keyPending = 1;
}

// Gives the edit its current rectangle with the parent's client width and vertical scroll, as a
// key or a resize may have changed them.
void mwTextInput::KeyDone() {
  if (!m_edit) return;
  int32_t width = 0;
  fwPoint scroll;
  if (m_parent) {
    m_parent->GetClientWidth(3, &width);
    scroll = m_parent->Scroll();
  }
  fwRect rect = NativeRect();
  // The step through uint32_t keeps a negative scroll from being sign-extended: -1 arrives as
  // 0xFFFFFFFF.
  fw_EditKeyDone(reinterpret_cast<uintptr_t>(m_edit), uintptr_t(uint32_t(width)), uintptr_t(uint32_t(scroll.y)),
                 reinterpret_cast<uintptr_t>(&rect));
}

void mwTextInput::HandOverKey(mwKeyInput input, fwResult* result) {
  // The handler called from OnKeyDown may have ended editing. The key then counts as not used and
  // m_keyPending stays as it is.
  if (!m_edit) {
    *result = kKeyNotUsed;
    return;
  }
  const uintptr_t e = reinterpret_cast<uintptr_t>(m_edit);
  if (fw_Succeeded(fw_EditHookQueryKeyMode(e)) && input.key == KC_OK) {
    if (mwPointer* pointer = Pointer()) pointer->SetSkipNextKey(true);
  }
  *result = fw_EditHandleKey(e, input.key, input.parameter);
  SyncText();
  UpdateScrollState();
  KeyDone();
  m_keyPending = 0;
}

// ------------------------------------------------------------ keys

fwResult mwTextInput::OnKeyDown(mwKeyInput input) {
  const uint32_t key = input.key;
  const uintptr_t parameter = input.parameter;
  if (!key) return MW_E_INVALID_PARAMETER;
  if (!m_edit) return kKeyNotUsed;
  mwHold<mwWindow> hold(this);
  if (key == KC_DELETE && TranslateNavigationKey(key) == KC_DELETE) m_deleteSeen = 1;
  if (AutoFillTakesKey(key)) return kKeyDoneOk;
  const uintptr_t e = reinterpret_cast<uintptr_t>(m_edit);
  if (m_leaveKeys) {
    // On success the edit deals with the key alone: the pending replacement is dropped, and the
    // handler is not told.
    if (fw_Succeeded(fw_EditHookQueryKeyMode(e))) {
      if (m_pendingClear) {
        fw_EditResetKeyState(e, 0);
        m_pendingClear = 0;
      }
    } else {
      fwResult r = kKeyNotUsed;
      if (IsClearKey(key)) {
        // The first digit, '#', '*' or delete after the focus replaces the old text: with "12" in
        // the field, a 5 clears it and is then handed over, leaving "5". The flag is now off, so a
        // following 6 is simply added.
        if (m_pendingClear) {
          fw_EditClear(m_edit);
          fw_EditResetKeyState(e, 0);
          m_pendingClear = 0;
        }
      } else if (key == KC_UP || key == KC_DOWN || key == kKey2064 || key == kKey2065) {
        m_pendingClear = 0;
        // The edit decides here: success means the key leaves the field, failure lets it go on to
        // the edit as usual.
        r = fw_EditHookOnLeaveKey(e, key, parameter);
        fw_EditResetKeyState(e, 0);
      } else if (key == KC_LEFT || key == KC_RIGHT) {
        if (m_pendingClear) {
          if (m_textStyle & MW_TIS_KEYS_OFF) fw_EditResetKeyState(e, 1);
          m_pendingClear = 0;
        }
      } else if (key == KC_SOFT_RIGHT) {
        fw_EditResetKeyState(e, 0);
        m_pendingClear = 0;
      } else if (key == KC_OK) {
        r = kKeyDoneOk;
      }
      if (fw_Succeeded(r)) {
        // The key ends editing.
        if (m_edit) RaiseNotification(MW_TIN_EDIT_END);
        if (NotifyHandler()) {
          // Recorded only after MW_TIN_EDIT_END, which clears m_keyPending.
          RecordPendingKey(input);
          NotifyHandlerOnly(MW_TIN_LEAVE_KEY, key, parameter);
        }
        return kKeyDoneOk;
      }
      if (key != KC_OK && NotifyHandler()) {
        RecordPendingKey(input);
        NotifyHandlerOnly(MW_TIN_KEY, key, parameter);
      }
    }
  } else if (m_replaceFirstKey) {
    if (IsClearKey(key)) {
      if (m_pendingClear) {
        fw_EditClear(m_edit);
        fw_EditResetKeyState(e, 0);
        m_pendingClear = 0;
      }
    } else if (key == KC_LEFT || key == KC_RIGHT) {
      // The first left or right only gives up the replacement and keeps the text; later ones reset
      // the key state.
      if (m_pendingClear) {
        if (m_textStyle & MW_TIS_KEYS_OFF) fw_EditResetKeyState(e, 1);
        m_pendingClear = 0;
      } else {
        fw_EditResetKeyState(e, 0);
      }
    } else {
      m_pendingClear = 0;
      fw_EditResetKeyState(e, 0);
    }
    if (key != KC_OK && NotifyHandler()) {
      RecordPendingKey(input);
      NotifyHandlerOnly(MW_TIN_KEY, key, parameter);
    }
  } else {
    int32_t caret = 0;
    GetCaretPosition(&caret);
    // With nothing before the caret to delete, the owner gets its own code instead of MW_TIN_KEY,
    // and the key is not recorded.
    if (key == KC_DELETE && caret <= 0) {
      NotifyHandlerOnly(MW_TIN_DELETE_AT_START, 0, 0);
    } else if (NotifyHandler()) {
      RecordPendingKey(input);
      NotifyHandlerOnly(MW_TIN_KEY, key, parameter);
    }
  }
  fwResult result = kKeyNotUsed;
  HandOverKey(input, &result);
  return result;
}

fwResult mwTextInput::OnKeyUp(mwKeyInput) {
  if (!m_edit) return MW_FAIL;
  // The list of earlier entries follows the typed text.
  RefreshAutoFillList();
  return MW_OK;
}

// ------------------------------------------------------------ focus

fwResult mwTextInput::OnSetFocus() {
  mwHold<mwWindow> hold(this);
  m_pressed = 0;
  if (mwScrollBar* bar = mw_ScrollBarOf(m_vbar)) bar->SelectColorSet2(1);
  if (mwEventManager* shell = Shell()) shell->SetDitheringFor(1, this);
  if (m_autoFillList) m_autoFillList->SetStyle400Recursive(0);
  // Armed at each focus; the first key that OnKeyDown acts on uses it up.
  m_pendingClear = 1;
  // A read-only field never opens an edit: the owner hears at once that editing is over.
  if (m_readOnly) {
    RaiseNotification(MW_TIN_EDIT_END);
    return MW_OK;
  }
  // The auto-fill list: closed by KC_DELETE or a choice, the focus back
  // ends editing; back from the list, the list shows again.
  const uint32_t autoFill = m_autoFillState;
  if (autoFill == 1) {
    InstallAutoFillHandler(false);
    m_autoFillState = 0;
    if (m_edit) RaiseNotification(MW_TIN_EDIT_END);
    return MW_OK;
  }
  m_autoFillState = 0;
  if (HasDrawHook()) {
    // The colour group as it was before the hook draws. OnKillFocus puts it back and frees the
    // block, so it is allocated once per editing spell.
    if (!m_savedTheme) m_savedTheme = static_cast<uint32_t*>(fw_Alloc(MW_TI_COLOR_WORDS * sizeof(uint32_t)));
    mwTheme* theme = mwTheme::GetInstance();
    if (m_savedTheme && theme) theme->GetColorGroup(MW_THEME_TEXT_INPUT, m_savedTheme);
  }
  if (m_edit && HasDrawHook()) {
    const fwString display = DisplayText();
    FillDrawInfo(m_highlight, 1, display);
    const fwResult r = DrawHook()(0, 0, OwnerDrawContext(), m_drawInfo);
    if (fw_Failed(r)) return r;
  }
  if (!m_edit) {
    if (fw_Failed(OpenNativeEdit())) return MW_FAIL;
    // A key recorded while the last edit was closing goes to the new one, so it is not lost.
    if (m_keyPending) {
      fw_EditHandleKey(reinterpret_cast<uintptr_t>(m_edit), m_pendingKey.key, m_pendingKey.parameter);
      SyncText();
      UpdateScrollState();
      m_keyPending = 0;
    } else {
      UpdateScrollState();
    }
  }
  if (fw_Failed(fw_EditSetFocus(m_edit))) return MW_FAIL;
  if (autoFill != 0 && m_autoFillList) {
    ShowAutoFillList(1);
    if (!AutoFillSettingOn(false)) HideAutoFillList();
  } else if (!m_notifyGuard) {
    RefreshAutoFillList();
  }
  RaiseNotification(MW_TIN_EDIT_START);
  return MW_OK;
}

fwResult mwTextInput::OnKillFocus() {
  mwHold<mwWindow> hold(this);
  // OnSetFocus clears this flag, so a release on an unfocused field passes the m_pressed test in
  // OnMouseUp.
  m_pressed = 1;
  if (mwScrollBar* bar = mw_ScrollBarOf(m_vbar)) bar->SelectColorSet2(0);
  if (mwEventManager* shell = Shell()) shell->SetDitheringFor(0, this);
  // Moving into the auto-fill list, or a tap on it, keeps editing.
  if (m_autoFillState == 4) return MW_OK;
  if (m_autoFillList && m_autoFillList->Visible() && !m_autoFillList->IsPointerOutside()) {
    mwManager* manager = mw_PeekManager();
    const uint32_t last = manager ? manager->LastInputEvent().id : 0;
    if (last == EV_MOUSE_DOWN || last == EV_MOUSE_UP) return MW_OK;
  }
  HideAutoFillList();
  // Under its guard RaiseNotification returns without closing anything; the CloseNativeEdit at the
  // end covers an edit still open then.
  if (m_edit) RaiseNotification(MW_TIN_EDIT_END);
  if (m_savedTheme) {
    if (mwTheme* theme = mwTheme::GetInstance()) theme->SetColorGroup(MW_THEME_TEXT_INPUT, m_savedTheme);
    fw_Free(m_savedTheme);
    m_savedTheme = nullptr;
  }
  UpdateScrollState();
  CloseNativeEdit();
  return MW_OK;
}

// ------------------------------------------------------------ pointer

void mwTextInput::OnPressStart() { m_highlightAtPress = m_highlight; }

fwResult mwTextInput::OnMouseDown(mwPointerInput input) {
  if (input.state == 0) m_pressed = 1;
  if (m_edit) fw_EditHookAfterNotify(reinterpret_cast<uintptr_t>(m_edit), 0, 0, 0);
  return kHandled;
}

fwResult mwTextInput::OnMouseUp(mwPointerInput) {
  if (m_readOnly) return MW_OK;
  if (!mw_PeekManager()) return MW_FAIL;
  mwHold<mwWindow> hold(this);
  mwEventManager* shell = Shell();
  mwWindow* focus = shell ? shell->FocusWindow() : nullptr;
  if (!focus || focus->Kind() != kMessageBoxKind) {
    // With the option at 0 any press opens the field. Otherwise it must have been highlighted when
    // the press began, which OnPressStart noted before the press could change it.
    if ((Option(kOptionPressRule) == 0 || m_highlightAtPress) && m_pressed) {
      mwWindow::SetFocus();
      // Returns at once if setting the focus has already opened the edit.
      OpenNativeEdit();
      Update();
    }
  }
  m_highlightAtPress = 0;
  if (m_edit) fw_EditHookAfterKey(reinterpret_cast<uintptr_t>(m_edit), 0, 0, 0);
  return MW_OK;
}

fwResult mwTextInput::OnMouseMove(int32_t, int32_t) { return MW_OK; }

fwResult mwTextInput::OnMouseWheel(mwWheelInput input) {
  return WheelToParent(input);
}

// ------------------------------------------------------------ window

fwResult mwTextInput::OnDestroy() {
  // The window goes: nothing of it is painted again.
  CloseNativeEdit(false);
  ReleaseAutoFillList();
  return MW_OK;
}

fwResult mwTextInput::OnSize(const fwSize*) {
  if (m_edit) KeyDone();
  // A shown auto-fill list follows the field.
  if (m_autoFillList && m_autoFillList->IsVisible()) ShowAutoFillList(1);
  return MW_OK;
}

fwResult mwTextInput::OnShow(int) {
  UpdateScrollState();
  return MW_OK;
}

fwResult mwTextInput::MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height, int repaint) {
  const int32_t oldWidth = m_rect.Width();
  const fwResult result = mwWindow::MoveWindow(x, y, width, height, repaint);
  // Lines break differently only when the width changes, so a plain move or a new height skips the
  // count. m_textChanged is set just for the count and then put back, so a move does not leave the
  // text marked as changed.
  if ((m_textStyle & MW_TIS_MULTI_LINE) && m_rect.Width() != oldWidth) {
    const uint8_t changed = m_textChanged;
    m_textChanged = 1;
    m_lineCount = CountLines(nullptr, true);
    m_textChanged = changed;
  }
  return result;
}
