#include "middleware/controls/mwTextInput.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/port/fwNativeEdit.h"
#include "framework/port/fwPortHooks.h"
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
// Answers of the key handler: the key counts as not used (0x60107 in the
// low 20 bits), with success or failure.
constexpr fwResult kKeyDoneOk = MW_KEY_DONE;
constexpr fwResult kKeyNotUsed = MW_E_KEY_NOT_USED;
// The pointer-down answer: handled, skip the default.
constexpr fwResult kHandled = MW_HANDLED;
// The parent style bit that switches both key modes off.
constexpr uint32_t kParentNoKeyModes = 0x40000;
// Control property 2 of every text input.
constexpr uint32_t kControlProperty2 = 2;
constexpr uint32_t kControlProperty2Value = 9;
// The manager's options (1-based ids): leave keys, replace first key, the
// press rule.
constexpr int kOptionLeaveKeys = 2;
constexpr int kOptionReplaceFirstKey = 3;
constexpr int kOptionPressRule = 5;
constexpr int32_t kMessageBoxKind = 6;
constexpr uint32_t kKey2064 = 2064;
constexpr uint32_t kKey2065 = 2065;
// The longest text the history keeps.
constexpr uint32_t kHistoryTextLimit = 256;

uint8_t Option(int id) {
  mwManager* manager = mw_PeekManager();
  return manager ? manager->GetOption(id - 1) : 0;
}

mwPointer* Pointer() {
  mwManager* manager = mw_PeekManager();
  return manager ? manager->Pointer() : nullptr;
}

bool IsDigitKey(uintptr_t key) { return key >= '0' && key <= '9'; }
bool IsClearKey(uintptr_t key) { return IsDigitKey(key) || key == '#' || key == '*' || key == KC_DELETE; }

// A heap copy of a zero-ended text (null for null).
char* CopyText(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text);
  char* copy = static_cast<char*>(fw_Alloc(n + 1));
  if (copy) std::memcpy(copy, text, n + 1);
  return copy;
}

// UTF-16 units of a UTF-8 text (characters of four bytes take two).
uint32_t Utf16Units(const char* text) {
  uint32_t units = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
    int n = 1;
    if (*p >= 0xF0) n = 4;
    else if (*p >= 0xE0) n = 3;
    else if (*p >= 0xC0) n = 2;
    units += n == 4 ? 2 : 1;
    while (n-- > 0 && *p) ++p;
  }
  return units;
}

}  // namespace

// ------------------------------------------------------------ UTF-8 counting

int32_t mw_Utf8OffsetOfUnits(const char* text, int32_t units) {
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
  for (const char* p = text; *p; p += mw_Utf8ByteOffset(p, 1)) ++count;
  return count;
}

mwTextInput* mw_TextInputOf(IBase* object) { return object ? dynamic_cast<mwTextInput*>(object) : nullptr; }

// ------------------------------------------------------------ life cycle

mwTextInput::mwTextInput() : mwTabledControl(MW_KIND_TEXT_INPUT) {
  SetControlProperty(kControlProperty2, kControlProperty2Value);
  LookUpDrawHook();
  m_drawInfo = static_cast<mwTextInputDrawInfo*>(fw_AllocZero(sizeof(mwTextInputDrawInfo)));
  m_leaveKeys = Option(kOptionLeaveKeys) == 1 ? 1 : 0;
  m_replaceFirstKey = Option(kOptionReplaceFirstKey) == 1 ? 1 : 0;
}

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

fwResult mwTextInput::QueryInterface(fwClassId localId, void** out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = nullptr;
  switch (localId) {
    case CLSID_TEXT_INPUT: *out = Table(); return MW_OK;
    case IID_BASE_OBJECT:
    case CLSID_WINDOW: *out = static_cast<mwWindow*>(this); return MW_OK;
    case IID_CONTROL: *out = static_cast<IControl*>(this); return MW_OK;
    case CLSID_VSCROLLBAR:
      if (!m_vbar) return FW_E_INVALID_HANDLE;
      *out = m_vbar;
      return MW_OK;
    default: return MW_E_INVALID_PARAMETER;
  }
}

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

void mwTextInput::FillDrawInfo(uint8_t state, uint8_t focused, const fwString& display) {
  if (!m_drawInfo) return;
  m_drawInfo->control = Table();
  m_drawInfo->state = state;
  m_drawInfo->focused = focused;
  m_drawInfo->displayText = display.GetString();
  m_drawInfo->text = m_text.GetString();
  m_drawInfo->style = m_textStyle;
}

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

fwResult mwTextInput::CreateWithHistory(uint32_t style, const fwRect* rect, IBase* parent, uintptr_t argument) {
  if (!(style & MW_TIS_HISTORY)) return Create(rect, parent, argument);
  const auto* args = reinterpret_cast<const mwTextInputHistoryArgs*>(argument);
  if (!m_store) {
    fwRef holder;
    if (fw_CreateInstance(&holder, CLSID_AUTOFILL_STORE)) m_store = static_cast<mwAutofillStore*>(holder.Detach());
  }
  if (m_store) m_store->SetFilePath(args ? args->storeFile : nullptr);
  fw_Free(m_listName);
  fw_Free(m_entryKey);
  m_listName = m_entryKey = nullptr;
  if (args && args->listName) {
    if (!*args->listName) return MW_FAIL;
    m_listName = CopyText(args->listName);
  } else if (args && args->entryKey) {
    if (!*args->entryKey) return MW_FAIL;
    m_entryKey = CopyText(args->entryKey);
  }
  m_history = 1;
  m_textStyle = MW_TIS_SINGLE_LINE;
  return Create(rect, parent, args ? args->userData : 0);
}

// ------------------------------------------------------------ style and modes

fwResult mwTextInput::SetTextStyle(uint32_t style) {
  m_history = (style & MW_TIS_HISTORY) ? 1 : 0;
  m_textStyle = style & ~MW_TIS_HISTORY;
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
  if (m_text.Compare(text) != 0) m_textChanged = 1;
  m_text.Assign(text);
  fw_Free(text);
}

fwResult mwTextInput::SetText(const char* text) {
  const char* t = text ? text : "";
  if (m_text.Compare(t) != 0) m_textChanged = 1;
  m_text.Assign(t);
  m_textLength = uint32_t(m_text.GetLength());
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

fwResult mwTextInput::Clear() {
  if (!m_text.IsEmpty()) m_textChanged = 1;
  m_text.Empty();
  m_textLength = 0;
  if (m_edit) fw_EditClear(m_edit);
  return MW_OK;
}

fwResult mwTextInput::GetText(char* buffer) {
  if (!buffer) return MW_E_INVALID_PARAMETER;
  SyncText();
  if (m_text.IsEmpty()) return MW_FAIL;
  std::memcpy(buffer, m_text.GetString(), size_t(m_text.GetLength()) + 1);
  return MW_OK;
}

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

fwResult mwTextInput::ReplaceWithKey(uintptr_t parameter, uint32_t key) {
  if (!m_edit || key == KC_OK) return MW_FAIL;
  m_pendingClear = 0;
  fw_EditResetKeyState(reinterpret_cast<uintptr_t>(m_edit), 0);
  fw_EditClear(m_edit);
  return fw_EditHandleKey(reinterpret_cast<uintptr_t>(m_edit), key, parameter);
}

// ------------------------------------------------------------ history

bool mwTextInput::AutoFillSettingOn(bool strict) {
  if (!m_settings) return !strict;
  mwSettingsEntry* entry = nullptr;
  uint8_t value = 1;
  uint32_t size = 1;
  if (fw_Failed(m_settings->Find("BROWSER_SETTING", "AUTOFILL", &entry)) || !entry) return !strict;
  if (fw_Failed(m_settings->Read(entry, CFG_TYPE_BOOL, &value, &size))) return !strict;
  return value != 0;
}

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
  if (!m_settings || !AutoFillSettingOn(false) || !m_store) return 0;
  SyncText();
  const uint32_t length = uint32_t(m_text.GetLength());
  if (length == 0 || length > kHistoryTextLimit) return 0;
  if (!m_historyList) m_store->FindList(m_listName, m_entryKey, &m_historyList);
  // The store keeps nothing for password fields.
  if (m_textStyle & MW_TIS_PASSWORD) return 0;
  m_store->AddFieldValue(m_listName, m_entryKey, m_text.GetString(), m_textStyle);
  m_store->Save();
  return MW_OK;
}

// ------------------------------------------------------------ native edit

HWND mwTextInput::HostWindow() const {
  HWND host = nullptr;
  if (mwManager* manager = mw_PeekManager()) manager->GetHostWindow(&host);
  return host;
}

mwWindow* mwTextInput::BufferedAncestor() {
  for (mwWindow* w = this; w; w = w->Parent())
    if (w->OffscreenBuffer()) return w;
  return nullptr;
}

bool mwTextInput::Multi() const { return (m_textStyle & MW_TIS_MULTI_LINE) || m_visibleLines < m_lineCount; }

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
      if (!multi && vs <= 1 && r.right > T.right - tv.Width()) r.right = T.right - tv.Width();
      if (multi && !hook && hs <= 1 && r.bottom > T.bottom - th.Height()) r.bottom = T.bottom - th.Height();
    }
  }
  if (multi && !hook) r.right -= ScrollBarWidthForLayout();
  if (hook && m_hookInsets) {
    const int32_t* i = m_hookInsets;
    r.left += i[0];
    r.right -= i[1];
    r.top += i[2] + 2;
    r.bottom -= (m_textStyle & MW_TIS_MULTI_LINE) ? i[3] : i[3] + 2;
  }
  return r;
}

fwResult mwTextInput::OpenNativeEdit() {
  if (m_edit) return MW_OK;
  if (m_history) OpenHistoryList();
  mwManager* manager = mw_PeekManager();
  if (!manager) return MW_FAIL;
  const HWND host = HostWindow();
  fwRect rect = NativeRect();
  if (m_textStyle & MW_TIS_KEYS_OFF) m_leaveKeys = m_replaceFirstKey = 0;
  mwWindow* buffered = BufferedAncestor();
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
  manager->RegisterTextInput(Table(), e, &OnNativeNotify);
  return MW_OK;
}

void mwTextInput::CloseNativeEdit(bool repaint) {
  if (mwPointer* pointer = Pointer()) pointer->SetSkipNextKey(false);
  m_historyList = nullptr;
  if (!m_edit) return;
  fw_EditGetStyle(m_edit, &m_textStyle);
  fw_EditGetInputMode(reinterpret_cast<uintptr_t>(m_edit), reinterpret_cast<uintptr_t>(&m_inputMode));
  mwWindow* buffered = BufferedAncestor();
  if (buffered) buffered->SetOffscreenFrozen(0);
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
    if (code == MW_TIN_EDIT_END) m_keyPending = 0;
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
  const fwResult result = Notify(code, reinterpret_cast<uintptr_t>(Table()), 0, 0);
  m_notifyGuard = 0;
  return result;
}

fwResult mwTextInput::NotifyHandlerOnly(uint32_t code, uintptr_t param1, uintptr_t param2) {
  mwControlNotifyHandler handler = NotifyHandler();
  if (!handler) return MW_OK;
  fwEvent event = {code, 0, param1, param2};
  return handler(&event, m_userData);
}

void mwTextInput::RecordPendingKey(uintptr_t key, uintptr_t parameter) {
  m_pendingKey = key;
  m_pendingKeyParameter = parameter;
  m_keyPending = 1;
}

void mwTextInput::KeyDone() {
  if (!m_edit) return;
  int32_t width = 0;
  fwPoint scroll;
  if (m_parent) {
    m_parent->GetClientWidth(3, &width);
    scroll = m_parent->Scroll();
  }
  fwRect rect = NativeRect();
  fw_EditKeyDone(reinterpret_cast<uintptr_t>(m_edit), uintptr_t(uint32_t(width)), uintptr_t(uint32_t(scroll.y)),
                 reinterpret_cast<uintptr_t>(&rect));
}

void mwTextInput::HandOverKey(uintptr_t key, uintptr_t parameter, fwResult* result) {
  if (!m_edit) {
    *result = kKeyNotUsed;
    return;
  }
  const uintptr_t e = reinterpret_cast<uintptr_t>(m_edit);
  if (fw_Succeeded(fw_EditHookQueryKeyMode(e)) && key == KC_OK) {
    if (mwPointer* pointer = Pointer()) pointer->SetSkipNextKey(true);
  }
  *result = fw_EditHandleKey(e, key, parameter);
  SyncText();
  UpdateScrollState();
  KeyDone();
  m_keyPending = 0;
}

// ------------------------------------------------------------ keys

fwResult mwTextInput::OnKeyDown(uintptr_t key, uintptr_t parameter) {
  if (!key) return MW_E_INVALID_PARAMETER;
  if (!m_edit) return kKeyNotUsed;
  mwHold<mwWindow> hold(this);
  if (key == KC_DELETE && TranslateNavigationKey(uint32_t(key)) == KC_DELETE) m_deleteSeen = 1;
  if (AutoFillTakesKey(uint32_t(key))) return kKeyDoneOk;
  const uintptr_t e = reinterpret_cast<uintptr_t>(m_edit);
  if (m_leaveKeys) {
    if (fw_Succeeded(fw_EditHookQueryKeyMode(e))) {
      if (m_pendingClear) {
        fw_EditResetKeyState(e, 0);
        m_pendingClear = 0;
      }
    } else {
      fwResult r = kKeyNotUsed;
      if (IsClearKey(key)) {
        if (m_pendingClear) {
          fw_EditClear(m_edit);
          fw_EditResetKeyState(e, 0);
          m_pendingClear = 0;
        }
      } else if (key == KC_UP || key == KC_DOWN || key == kKey2064 || key == kKey2065) {
        m_pendingClear = 0;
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
          RecordPendingKey(key, parameter);
          NotifyHandlerOnly(MW_TIN_LEAVE_KEY, key, parameter);
        }
        return kKeyDoneOk;
      }
      if (key != KC_OK && NotifyHandler()) {
        RecordPendingKey(key, parameter);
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
      RecordPendingKey(key, parameter);
      NotifyHandlerOnly(MW_TIN_KEY, key, parameter);
    }
  } else {
    int32_t caret = 0;
    GetCaretPosition(&caret);
    if (key == KC_DELETE && caret <= 0) {
      NotifyHandlerOnly(MW_TIN_DELETE_AT_START, 0, 0);
    } else if (NotifyHandler()) {
      RecordPendingKey(key, parameter);
      NotifyHandlerOnly(MW_TIN_KEY, key, parameter);
    }
  }
  fwResult result = kKeyNotUsed;
  HandOverKey(key, parameter, &result);
  return result;
}

fwResult mwTextInput::OnKeyUp(uintptr_t, uintptr_t) {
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
  m_pendingClear = 1;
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
    if (m_keyPending) {
      fw_EditHandleKey(reinterpret_cast<uintptr_t>(m_edit), m_pendingKey, m_pendingKeyParameter);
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

fwResult mwTextInput::OnMouseDown(int32_t, int32_t, uintptr_t flags) {
  if (flags == 0) m_pressed = 1;
  if (m_edit) fw_EditHookAfterNotify(reinterpret_cast<uintptr_t>(m_edit), 0, 0, 0);
  return kHandled;
}

fwResult mwTextInput::OnMouseUp(int32_t, int32_t, uintptr_t) {
  if (m_readOnly) return MW_OK;
  if (!mw_PeekManager()) return MW_FAIL;
  mwHold<mwWindow> hold(this);
  mwEventManager* shell = Shell();
  mwWindow* focus = shell ? shell->FocusWindow() : nullptr;
  if (!focus || focus->Kind() != kMessageBoxKind) {
    if ((Option(kOptionPressRule) == 0 || m_highlightAtPress) && m_pressed) {
      mwWindow::SetFocus();
      OpenNativeEdit();
      Update();
    }
  }
  m_highlightAtPress = 0;
  if (m_edit) fw_EditHookAfterKey(reinterpret_cast<uintptr_t>(m_edit), 0, 0, 0);
  return MW_OK;
}

fwResult mwTextInput::OnMouseMove(int32_t, int32_t) { return MW_OK; }

fwResult mwTextInput::OnMouseWheel(uintptr_t param1, uintptr_t param2) {
  return WheelToParent(param1, param2);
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
  if ((m_textStyle & MW_TIS_MULTI_LINE) && m_rect.Width() != oldWidth) {
    const uint8_t changed = m_textChanged;
    m_textChanged = 1;
    m_lineCount = CountLines(nullptr, true);
    m_textChanged = changed;
  }
  return result;
}
