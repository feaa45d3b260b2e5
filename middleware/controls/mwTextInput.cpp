/*
 * Holds one input field's text, style, modes, key table and history names in members, and passes
 * changes on to the native edit while m_edit is set. Without an edit the members are the only
 * copy. With one, the getters for style, input mode, maximum length and key table first refresh
 * the member from the edit, and SyncText does the same for the text. Create or CreateWithHistory
 * makes the window after the constructor has read the manager's options. The history part creates
 * its two stores on demand and keeps them until the destructor.
 */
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

constexpr uint32_t kCharsetUtf8 = 70;
// The parent style bit that switches both key modes off.
constexpr uint32_t kParentNoKeyModes = 0x40000;
// Control property 2 of every text input.
constexpr uint32_t kControlProperty2 = 2;
constexpr uint32_t kControlProperty2Value = 9;
// The manager's options (1-based ids): leave keys, replace first key.
constexpr int kOptionLeaveKeys = 2;
constexpr int kOptionReplaceFirstKey = 3;

// The longest text the history keeps.
constexpr uint32_t kHistoryTextLimit = 256;

// A heap copy of a zero-ended text (null for null).
char* CopyText(const char* text) {
  // The copy comes from the engine heap, so it must go back through fw_Free. Null also comes back
  // when the allocation fails, which a caller cannot tell from a null input.
  if (!text) return nullptr;
  const size_t n = std::strlen(text);
  char* copy = static_cast<char*>(fw_Alloc(n + 1));
  if (copy) std::memcpy(copy, text, n + 1);
  return copy;
}

}  // namespace

// ------------------------------------------------------------ UTF-8 counting

int32_t mw_Utf8OffsetOfUnits(const char* text, int32_t units) {
  // Steps a whole character at a time, so a count that ends inside a surrogate pair lands behind
  // the character. For bytes 61 F0 9F 98 80 62 and 2 units: the first byte leaves 1 unit, the
  // four-byte character takes 2 and leaves -1, and the answer is 5.
  if (!text || units <= 0) return 0;
  int32_t offset = 0;
  while (units > 0 && text[offset]) {
    const int32_t next = offset + mw_Utf8ByteOffset(text + offset, 1);
    // A character beyond the first plane takes two UTF-16 units.
    units -= next - offset >= 4 ? 2 : 1;
    offset = next;
  }
  return offset;
}

// Only the lead byte decides the length; continuation bytes are not checked, and a stray one
// counts as a character of its own. With bytes C3 A9 E2 82 AC, count 1 gives 2 and count 2 gives
// 5.
int32_t mw_Utf8ByteOffset(const char* text, int32_t count) {
  if (!text || count <= 0) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  int32_t offset = 0;
  for (int32_t c = 0; c < count && p[offset]; ++c) {
    int n = 1;
    if (p[offset] >= 0xF0) n = 4;
    else if (p[offset] >= 0xE0) n = 3;
    else if (p[offset] >= 0xC0) n = 2;
    // A sequence cut short by the terminator ends there.
    while (n-- > 0 && p[offset]) ++offset;
  }
  return offset;
}

int32_t mw_Utf8CharCount(const char* text) {
  if (!text) return 0;
  int32_t count = 0;
  // The step is at least one byte because *p is not zero here, so the loop reaches the terminator
  // even in malformed text.
  for (const char* p = text; *p; p += mw_Utf8ByteOffset(p, 1)) ++count;
  return count;
}

mwTextInput* mw_TextInputOf(IBase* object) { return object ? dynamic_cast<mwTextInput*>(object) : nullptr; }

// ------------------------------------------------------------ life cycle

mwTextInput::mwTextInput() : mwTabledControl(MW_KIND_TEXT_INPUT) {
  SetControlProperty(kControlProperty2, kControlProperty2Value);
  // Uses the default single-line style, since no other style has been set yet; SetTextStyle
  // repeats the lookup for a new one.
  LookUpDrawHook();
  m_drawInfo = static_cast<mwTextInputDrawInfo*>(fw_AllocZero(sizeof(mwTextInputDrawInfo)));
  m_leaveKeys = Option(kOptionLeaveKeys) == 1 ? 1 : 0;
  m_replaceFirstKey = Option(kOptionReplaceFirstKey) == 1 ? 1 : 0;
}

// The buffers are freed and their pointers nulled before CloseNativeEdit runs, so code reached
// from there meets null and not freed memory. The edit is closed without a repaint because the
// control is going away.
mwTextInput::~mwTextInput() {
  ReleaseAutoFillList();
  if (mwCanvas* canvas = m_paintCanvas) {
    m_paintCanvas = nullptr;
    canvas->Release();
  }
  fw_Free(m_drawInfo);
  fw_Free(m_colors);
  fw_Free(m_keyTable);
  fw_Free(m_savedTheme);
  fw_Free(m_listName);
  fw_Free(m_entryKey);
  m_drawInfo = nullptr;
  m_colors = nullptr;
  m_keyTable = nullptr;
  m_savedTheme = nullptr;
  m_listName = m_entryKey = nullptr;
  delete m_lines;
  m_lines = nullptr;
  CloseNativeEdit(false);
  if (m_popupParent) m_popupParent->Release();
  if (m_store) m_store->Release();
  if (m_settings) m_settings->Release();
  m_popupParent = nullptr;
  m_store = nullptr;
  m_settings = nullptr;
}

// The casts matter: the tables lie at different addresses in the object, and a void pointer loses
// the type that would correct this. No branch adds a reference here.
fwResult mwTextInput::QueryInterface(fwClassId localId, void** out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = nullptr;
  switch (localId) {
    case CLSID_TEXT_INPUT: *out = Table(); return MW_OK;
    case IID_BASE_OBJECT:
    case CLSID_WINDOW: *out = static_cast<mwWindow*>(this); return MW_OK;
    case IID_CONTROL: *out = static_cast<IControl*>(this); return MW_OK;
    // The bar is a separate object, so this answer depends on whether the control has one at the
    // moment.
    case CLSID_VSCROLLBAR:
      if (!m_vbar) return FW_E_INVALID_HANDLE;
      *out = m_vbar;
      return MW_OK;
    default: return MW_E_INVALID_PARAMETER;
  }
}

// Registrations are found by class and style word, so a changed style can mean a different hook.
// When nothing is found all three values are zeroed, which clears an earlier hook too.
// m_hookInsets points at the registration's own words; they are not copied.
void mwTextInput::LookUpDrawHook() {
  uintptr_t hook = 0, insets = 0, user = 0;
  mwEventManager* shell = Shell();
  const int found = shell ? shell->FindCustomDraw(CLSID_TEXT_INPUT, m_textStyle, &hook, &insets, &user) : 0;
  if (!found) hook = insets = user = 0;
  SetOwnerDraw(hook, user);
  SetOwnerDrawActive(found ? 1 : 0);
  m_hookInsets = reinterpret_cast<const int32_t*>(insets);
}

mwTextInputDrawHook mwTextInput::DrawHook() const {
  return HasDrawHook() ? reinterpret_cast<mwTextInputDrawHook>(OwnerDrawCallback()) : nullptr;
}

// The record borrows its strings: displayText points into the caller's `display` and text into
// m_text. It is good only while that string lives and neither text changes, so it has to be filled
// anew for each hook call.
void mwTextInput::FillDrawInfo(uint8_t state, uint8_t focused, const fwString& display) {
  if (!m_drawInfo) return;
  m_drawInfo->control = Table();
  m_drawInfo->state = state;
  m_drawInfo->focused = focused;
  m_drawInfo->displayText = display.GetString();
  m_drawInfo->text = m_text.GetString();
  m_drawInfo->style = m_textStyle;
}

// A null rect takes the parent window's rectangle. The scroll bar style and width are settled
// before the window is created, and the parent's style is looked at afterwards, once m_parent can
// be set. That parent bit overrides the key modes the constructor took from the options.
fwResult mwTextInput::Create(const fwRect* rect, IBase* parent, uintptr_t userData) {
  fwRect r;
  if (rect) {
    r = *rect;
  } else if (mwWindow* p = mw_WindowOf(parent)) {
    p->GetRect(0, &r);
  }
  uint32_t style = m_style;
  if ((m_textStyle & MW_TIS_MULTI_LINE) && !(m_textStyle & MW_TIS_NO_VSCROLL)) style |= MWS_VSCROLL;
  if (mwTheme* theme = mwTheme::GetInstance()) SetVScrollBarWidth(int32_t(theme->TextInputValue()));
  const fwResult result = mwWindow::Create(style, &r, parent, userData);
  if (m_parent && (m_parent->Style() & kParentNoKeyModes)) m_leaveKeys = m_replaceFirstKey = 0;
  InitFontSize();
  return result;
}

// The meaning of `argument` depends on the history bit: without it, it is the plain user data;
// with it, it must point to an mwTextInputHistoryArgs or be null. A list name wins over an entry
// key, and only the winner is copied.
fwResult mwTextInput::CreateWithHistory(uint32_t style, const fwRect* rect, IBase* parent, uintptr_t argument) {
  if (!(style & MW_TIS_HISTORY)) return Create(rect, parent, argument);
  const auto* args = reinterpret_cast<const mwTextInputHistoryArgs*>(argument);
  if (!m_store) {
    fwRef holder;
    // Detach passes the holder's reference to m_store; the destructor gives it back.
    if (fw_CreateInstance(&holder, CLSID_AUTOFILL_STORE)) m_store = static_cast<mwAutofillStore*>(holder.Detach());
  }
  if (m_store) m_store->SetFilePath(args ? args->storeFile : nullptr);
  fw_Free(m_listName);
  fw_Free(m_entryKey);
  m_listName = m_entryKey = nullptr;
  if (args && args->listName) {
    // An empty name fails before any window exists, with both stored names already cleared.
    if (!*args->listName) return MW_FAIL;
    m_listName = CopyText(args->listName);
  } else if (args && args->entryKey) {
    if (!*args->entryKey) return MW_FAIL;
    m_entryKey = CopyText(args->entryKey);
  }
  m_history = 1;
  // The other bits of `style` are not carried over: 0x82 ends up as 0x1 with m_history set.
  m_textStyle = MW_TIS_SINGLE_LINE;
  return Create(rect, parent, args ? args->userData : 0);
}

// ------------------------------------------------------------ style and modes

fwResult mwTextInput::SetTextStyle(uint32_t style) {
  // The history bit lives in m_history alone. Style 0x84 gives m_history 1 and m_textStyle 0x4,
  // and the password bit then sets the input mode.
  m_history = (style & MW_TIS_HISTORY) ? 1 : 0;
  m_textStyle = style & ~MW_TIS_HISTORY;
  // Each style change resets the flag, so an earlier SetReadOnly(1) does not survive a style
  // without the read-only bit.
  m_readOnly = 0;
  if (style & MW_TIS_READ_ONLY) {
    m_readOnly = 1;
    return MW_OK;
  }
  if (style & MW_TIS_PASSWORD) SetInputMode(2);
  LookUpDrawHook();
  if (m_edit) return fw_EditSetPassword(m_edit, m_textStyle);
  return MW_OK;
}

fwResult mwTextInput::GetTextStyle(uint32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  fwResult result = MW_OK;
  if (m_edit) result = fw_EditGetStyle(m_edit, &m_textStyle);
  *out = m_textStyle;
  return result;
}

fwResult mwTextInput::SetInputMode(uint32_t mode) {
  m_inputMode = mode;
  if (m_edit) return fw_EditSetInputMode(reinterpret_cast<uintptr_t>(m_edit), mode);
  return MW_OK;
}

fwResult mwTextInput::GetInputMode(uint32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  fwResult result = MW_OK;
  if (m_edit) result = fw_EditGetInputMode(reinterpret_cast<uintptr_t>(m_edit), reinterpret_cast<uintptr_t>(&m_inputMode));
  *out = m_inputMode;
  return result;
}

fwResult mwTextInput::SetReadOnly(uint8_t flag) {
  m_readOnly = flag;
  return MW_OK;
}

fwResult mwTextInput::GetReadOnly(uint8_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_readOnly;
  return MW_OK;
}

fwResult mwTextInput::SetReplaceFirstKey(uint8_t flag) {
  m_replaceFirstKey = flag;
  return MW_OK;
}

fwResult mwTextInput::SetReservedFlag(uint32_t value) {
  m_reservedFlag = value == 1 ? 1 : 0;
  return MW_OK;
}

fwResult mwTextInput::SetNotifyCallback(mwControlNotifyHandler handler) {
  SetNotifyHandler(handler);
  return MW_OK;
}

fwResult mwTextInput::SetInsets(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  m_insets[0] = left;
  m_insets[1] = top;
  m_insets[2] = right;
  m_insets[3] = bottom;
  return MW_OK;
}

fwResult mwTextInput::SetTextOffset(int32_t x) {
  m_textOffset = x;
  return MW_OK;
}

fwResult mwTextInput::SetPopupParent(IBase* window) {
  // The new reference is taken before the old one is dropped, so setting the same window again
  // cannot destroy it in between. Null just clears the parent.
  if (window) window->AddRef();
  if (m_popupParent) m_popupParent->Release();
  m_popupParent = window;
  return MW_OK;
}

fwResult mwTextInput::Reserved47() { return FW_OK; }

fwResult mwTextInput::Focus(uintptr_t, uintptr_t) {
  if (m_readOnly) return MW_FAIL;
  return mwWindow::SetFocus();
}

fwResult mwTextInput::Relayout() { return mwWindow::Relayout(0, 0); }

// ------------------------------------------------------------ text

void mwTextInput::SyncText() {
  // Without an edit m_text is already current. If the edit's text cannot be fetched, the last
  // known text stays.
  if (!m_edit) return;
  uint32_t length = 0;
  fw_EditGetTextLength(m_edit, &length);
  if (length == 0) {
    m_text.Empty();
    m_textChanged = 1;
    return;
  }
  char* text = nullptr;
  if (fw_Failed(fw_EditGetText(m_edit, &text)) || !text) return;
  // Must come before Assign, which would make the two texts equal. The fetched buffer is ours to
  // free.
  if (m_text.Compare(text) != 0) m_textChanged = 1;
  m_text.Assign(text);
  fw_Free(text);
}

// Null counts as empty text. m_text is updated first, so the repaint, the scroll state and the
// notification handler all see the new text. The notification goes out even if the native edit
// refuses the text; only the result tells.
fwResult mwTextInput::SetText(const char* text) {
  const char* t = text ? text : "";
  if (m_text.Compare(t) != 0) m_textChanged = 1;
  m_text.Assign(t);
  m_textLength = uint32_t(m_text.GetLength());
  // A transparent control shows its parent behind the text, so the parent has to repaint or the
  // old letters would remain.
  if ((m_style & MWS_TRANSPARENT) && m_parent) {
    m_parent->InvalidateRect(nullptr, 0);
    m_parent->Update();
  } else {
    InvalidateRect(nullptr, 0);
    Update();
  }
  fwResult result = FW_OK;
  if (m_edit) result = fw_EditSetText(m_edit, t);
  UpdateScrollState();
  RaiseNotification(MW_TIN_TEXT_SET);
  return result;
}

fwResult mwTextInput::SetTextW(const fwWString* text) {
  // The UTF-16 text goes in as UTF-8, like SetText.
  if (!text || text->GetLength() == 0) return SetText(nullptr);
  fwString utf8;
  if (!text->Encode(kCharsetUtf8, utf8)) return MW_FAIL;
  return SetText(utf8.GetString());
}

// Unlike SetText, this neither repaints nor notifies the owner.
fwResult mwTextInput::Clear() {
  if (!m_text.IsEmpty()) m_textChanged = 1;
  m_text.Empty();
  m_textLength = 0;
  if (m_edit) fw_EditClear(m_edit);
  return MW_OK;
}

// The caller's buffer needs GetTextLength plus one byte for the terminator. Empty text answers
// MW_FAIL and leaves the buffer untouched.
fwResult mwTextInput::GetText(char* buffer) {
  if (!buffer) return MW_E_INVALID_PARAMETER;
  SyncText();
  if (m_text.IsEmpty()) return MW_FAIL;
  std::memcpy(buffer, m_text.GetString(), size_t(m_text.GetLength()) + 1);
  return MW_OK;
}

// Counts bytes, not characters: a one-byte letter followed by a three-byte character gives 4.
fwResult mwTextInput::GetTextLength(uint32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  SyncText();
  *out = uint32_t(m_text.GetLength());
  return MW_OK;
}

fwResult mwTextInput::GetTextW(uint32_t charset, fwWString* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  SyncText();
  if (m_text.IsEmpty()) return MW_FAIL;
  return out->Decode(charset, m_text.GetString()) ? MW_OK : MW_FAIL;
}

fwResult mwTextInput::QueryPendingInput(uint32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  uint32_t word = 0;
  fw_EditHookOnReset(reinterpret_cast<uintptr_t>(m_edit), reinterpret_cast<uintptr_t>(&word));
  *out = word;
  return MW_OK;
}

fwResult mwTextInput::SetMaxLength(uint32_t n) {
  m_maxLength = n;
  if (m_edit) fw_EditSetMaxLength(m_edit, n);
  return MW_OK;
}

fwResult mwTextInput::GetMaxLength(uint32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  if (m_edit) {
    uint32_t n = 0;
    // On failure neither `out` nor the remembered limit is changed.
    if (fw_Failed(fw_EditGetMaxLength(m_edit, &n))) return MW_FAIL;
    m_maxLength = n;
  }
  *out = m_maxLength;
  return MW_OK;
}

fwResult mwTextInput::SetFormatMask(const char* mask) {
  m_formatMask.Assign(mask ? mask : "");
  if (m_edit) fw_EditSetFormatMask(m_edit, m_formatMask.GetString());
  return MW_OK;
}

fwResult mwTextInput::SetFormatMaskW(const fwWString* mask) {
  if (!mask || mask->GetLength() == 0) return SetFormatMask(nullptr);
  fwString utf8;
  if (!mask->Encode(kCharsetUtf8, utf8)) return MW_FAIL;
  return SetFormatMask(utf8.GetString());
}

fwResult mwTextInput::GetFormatMask(char* buffer) {
  if (!buffer) return MW_E_INVALID_PARAMETER;
  if (m_formatMask.IsEmpty()) return MW_FAIL;
  std::memcpy(buffer, m_formatMask.GetString(), size_t(m_formatMask.GetLength()) + 1);
  return MW_OK;
}

fwResult mwTextInput::GetFormatMaskLength(uint32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = uint32_t(m_formatMask.GetLength());
  return MW_OK;
}

// Without an edit the position is not kept; only the scroll state is recomputed.
fwResult mwTextInput::SetCaretPosition(int32_t position) {
  if (m_edit) return fw_EditSetSelection(m_edit, uint32_t(position));
  UpdateScrollState();
  return MW_OK;
}

fwResult mwTextInput::GetCaretPosition(int32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  if (!m_edit) {
    *out = -1;
    return MW_FAIL;
  }
  uint32_t start = 0;
  const fwResult result = fw_EditGetSelection(m_edit, &start);
  *out = int32_t(start);
  return result;
}

fwResult mwTextInput::SetSelection(int32_t start, int32_t end) {
  // With an edit open the range goes straight to it, and m_selStart and m_selEnd keep their former
  // values.
  if (m_edit) return fw_EditApplyMode(reinterpret_cast<uintptr_t>(m_edit), uintptr_t(start), uintptr_t(end));
  m_selStart = start;
  m_selEnd = end;
  return MW_OK;
}

// ------------------------------------------------------------ key table

fwResult mwTextInput::SetKeyTable(const uint32_t* words, uint32_t count, uint32_t mode) {
  if (!words || !count) return MW_E_INVALID_PARAMETER;
  auto* copy = static_cast<uint32_t*>(fw_Alloc(size_t(count) * sizeof(uint32_t)));
  if (!copy) return MW_FAIL;
  // The copy is finished before the old table is freed, so a failed allocation keeps the old table
  // and `words` may even point into it.
  std::memcpy(copy, words, size_t(count) * sizeof(uint32_t));
  fw_Free(m_keyTable);
  m_keyTable = copy;
  m_keyTableCount = count;
  m_keyTableMode = mode;
  if (m_edit)
    fw_EditSetKeyTable(reinterpret_cast<uintptr_t>(m_edit), reinterpret_cast<uintptr_t>(m_keyTable), count, mode);
  return MW_OK;
}

fwResult mwTextInput::GetKeyTable(uint32_t* buffer) {
  if (!buffer) return MW_E_INVALID_PARAMETER;
  if (!m_keyTable) return MW_FAIL;
  if (m_edit) fw_EditGetKeyTable(reinterpret_cast<uintptr_t>(m_edit), reinterpret_cast<uintptr_t>(m_keyTable));
  // The buffer must have room for GetKeyTableCount words; no size is passed to check against.
  std::memcpy(buffer, m_keyTable, size_t(m_keyTableCount) * sizeof(uint32_t));
  return MW_OK;
}

fwResult mwTextInput::GetKeyTableCount(uint32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_keyTableCount;
  return MW_OK;
}

fwResult mwTextInput::GetKeyTableMode(uint32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  if (m_edit) {
    uint32_t word = 0;
    fw_EditHookBeforeQuery(reinterpret_cast<uintptr_t>(m_edit), reinterpret_cast<uintptr_t>(&word));
    m_keyTableMode = word;
  }
  *out = m_keyTableMode;
  return MW_OK;
}

// The order makes the key the whole new content: pending state and old text go first, since
// clearing after the key would erase what it typed.
fwResult mwTextInput::ReplaceWithKey(uintptr_t parameter, uint32_t key) {
  if (!m_edit || key == KC_OK) return MW_FAIL;
  m_pendingClear = 0;
  fw_EditResetKeyState(reinterpret_cast<uintptr_t>(m_edit), 0);
  fw_EditClear(m_edit);
  return fw_EditHandleKey(reinterpret_cast<uintptr_t>(m_edit), key, parameter);
}

// ------------------------------------------------------------ history

bool mwTextInput::AutoFillSettingOn(bool strict) {
  // `strict` decides the answer when the setting cannot be read: false if strict, true if not. A
  // value that was read counts as it is, whatever `strict` says.
  if (!m_settings) return !strict;
  mwSettingsEntry* entry = nullptr;
  uint8_t value = 1;
  uint32_t size = 1;
  if (fw_Failed(m_settings->Find("BROWSER_SETTING", "AUTOFILL", &entry)) || !entry) return !strict;
  if (fw_Failed(m_settings->Read(entry, CFG_TYPE_BOOL, &value, &size))) return !strict;
  return value != 0;
}

// Both stores are created on first use, and a failed creation is tried again on the next call.
void mwTextInput::OpenHistoryList() {
  if (!m_settings) {
    fwRef holder;
    if (fw_CreateInstance(&holder, CLSID_SETTINGS_STORE)) m_settings = static_cast<ISettingsStore*>(holder.Detach());
  }
  if (!m_store) {
    fwRef holder;
    if (fw_CreateInstance(&holder, CLSID_AUTOFILL_STORE)) m_store = static_cast<mwAutofillStore*>(holder.Detach());
  }
  if (m_store) m_store->FindList(m_listName, m_entryKey, &m_historyList);
}

fwResult mwTextInput::SaveHistoryEntry() {
  // Needs the settings store, which OpenHistoryList creates; before that nothing is saved. A
  // setting that cannot be read does not prevent saving.
  if (!m_settings || !AutoFillSettingOn(false) || !m_store) return 0;
  SyncText();
  const uint32_t length = uint32_t(m_text.GetLength());
  // The limit is in bytes: 85 three-byte characters (255) are kept, 86 (258) are not.
  if (length == 0 || length > kHistoryTextLimit) return 0;
  if (!m_historyList) m_store->FindList(m_listName, m_entryKey, &m_historyList);
  // The store keeps nothing for password fields.
  if (m_textStyle & MW_TIS_PASSWORD) return 0;
  m_store->AddFieldValue(m_listName, m_entryKey, m_text.GetString(), m_textStyle);
  m_store->Save();
  return MW_OK;
}
