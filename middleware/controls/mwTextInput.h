// The text input control (form-control kind 7, class 4128): the one-line or
// multi-line text field of pages and message boxes. While idle it draws its
// frame and text itself (mwTextInputDraw.cpp); while it has the focus and is
// not read-only a native edit of the port lies exactly over it and does the
// typing, and the text is read back from it before every read. It reports
// the start and end of editing, keys and text changes to its owner. UI
// thread only.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "framework/fwWString.h"
#include "middleware/controls/mwTabledControl.h"
#include "middleware/windows/mwControl.h"

struct fwNativeEdit;
class mwTextLines;
class mwAutofillStore;
class mwAutofillList;
class ISettingsStore;
class ITextInput;

// Style bits of the text input (the same bits go to the native edit).
constexpr uint32_t MW_TIS_SINGLE_LINE = 0x1;
constexpr uint32_t MW_TIS_MULTI_LINE = 0x2;
constexpr uint32_t MW_TIS_PASSWORD = 0x4;
constexpr uint32_t MW_TIS_READ_ONLY = 0x8;
constexpr uint32_t MW_TIS_KEYS_OFF = 0x10;  // both key modes off while editing
constexpr uint32_t MW_TIS_CENTER = 0x20;
constexpr uint32_t MW_TIS_RIGHT = 0x40;
constexpr uint32_t MW_TIS_HISTORY = 0x80;  // never stored in the style word
constexpr uint32_t MW_TIS_NO_VSCROLL = 0x200;

// Notifications of the text input (event ids).
constexpr uint32_t MW_TIN_EDIT_END = 0x4300;
constexpr uint32_t MW_TIN_CLOSE = 0x4301;
constexpr uint32_t MW_TIN_IGNORED = 0x4302;
constexpr uint32_t MW_TIN_EDIT_START = 0x4303;
constexpr uint32_t MW_TIN_FORWARD = 0x4304;
constexpr uint32_t MW_TIN_KEY = 0x4305;
constexpr uint32_t MW_TIN_TEXT_SET = 0x4306;
constexpr uint32_t MW_TIN_LEAVE_KEY = 0x4308;
constexpr uint32_t MW_TIN_DELETE_AT_START = 0x430A;

// The fixed colours of the drawing.
constexpr uint32_t MW_TI_DISABLED_TEXT = 0xC0C0C0u;
constexpr uint32_t MW_TI_SELECTION = 0xB78F59u;
constexpr uint32_t MW_TI_SELECTED_TEXT = 0x00FFFFFFu;

// Words of the theme's text-input group and of a colour record.
constexpr int MW_TI_COLOR_WORDS = 10;

// The colours of a text input: its own record (SetColors) or the theme's
// text-input group. Word 6 of the record is the background image, an
// object reference here (the theme's 32-bit word cannot carry one, so the
// theme's group never has an image).
struct mwTextInputColors {
  uint32_t text;
  uint32_t background;
  uint32_t highlightText;
  uint32_t highlightBackground;
  uint32_t border;
  uint32_t highlightBorder;
  IBase* image;      // background image or null (not referenced)
  int32_t imageX;
  int32_t imageY;
  uint32_t repeat;   // 0 both directions, 2 horizontal only, 3 vertical only, else once
};

// What an owner-draw hook receives.
struct mwTextInputDrawInfo {
  ITextInput* control;
  uint8_t state;
  uint8_t focused;
  const char* displayText;
  const char* text;
  uint32_t style;
};

// The owner-draw hook of a custom-draw entry (class 4128, style word):
// (0, 0, the entry's user value, the draw record).
typedef fwResult (*mwTextInputDrawHook)(uintptr_t, uintptr_t, uintptr_t userValue, mwTextInputDrawInfo* info);

// The record CreateWithHistory takes with style bit 128.
struct mwTextInputHistoryArgs {
  uintptr_t userData;
  const char* storeFile;
  const char* listName;
  const char* entryKey;
};

// The primary table, after the six slots of IBase, in the order the core
// library calls it.
class ITextInput : public fwObject {
 public:
  virtual fwResult Create(const fwRect* rect, IBase* parent, uintptr_t userData) = 0;  // 6
  virtual fwResult SetStyle(uint32_t style) = 0;
  virtual fwResult GetStyle(uint32_t* out) = 0;
  virtual fwResult SetInputMode(uint32_t mode) = 0;
  virtual fwResult GetInputMode(uint32_t* out) = 0;  // 10
  virtual fwResult Clear() = 0;
  virtual fwResult SetCaretPosition(int32_t position) = 0;
  virtual fwResult SetText(const char* text) = 0;
  virtual fwResult SetTextW(const fwWString* text) = 0;
  virtual fwResult SetMaxLength(uint32_t n) = 0;  // 15
  virtual fwResult GetMaxLength(uint32_t* out) = 0;
  virtual fwResult GetText(char* buffer) = 0;
  virtual fwResult GetTextLength(uint32_t* out) = 0;
  virtual fwResult QueryPendingInput(uint32_t* out) = 0;
  virtual fwResult GetTextW(uint32_t charset, fwWString* out) = 0;  // 20
  virtual fwResult SetFormatMask(const char* mask) = 0;
  virtual fwResult SetFormatMaskW(const fwWString* mask) = 0;
  virtual fwResult GetPreferredSize(char16_t reference, int32_t columns, int32_t rows, fwSize* out) = 0;
  virtual fwResult SetNotifyCallback(mwControlNotifyHandler handler) = 0;
  virtual fwResult SetHighlight(int flag) = 0;  // 25
  virtual fwResult SetColors(const mwTextInputColors* colors) = 0;
  virtual fwResult GetCaretPosition(int32_t* out) = 0;
  virtual fwResult SetReadOnly(uint8_t flag) = 0;
  virtual fwResult GetReadOnly(uint8_t* out) = 0;
  virtual fwResult SetKeyTable(const uint32_t* words, uint32_t count, uint32_t mode) = 0;  // 30
  virtual fwResult GetKeyTable(uint32_t* buffer) = 0;
  virtual fwResult GetKeyTableCount(uint32_t* out) = 0;
  virtual fwResult GetKeyTableMode(uint32_t* out) = 0;
  virtual fwResult CreateWithHistory(uint32_t style, const fwRect* rect, IBase* parent, uintptr_t argument) = 0;
  virtual fwResult SaveHistoryEntry() = 0;  // 35
  virtual fwResult GetAutoFillSelection(uint8_t* open, int32_t* index) = 0;
  virtual fwResult SelectAutoFillItem(int32_t index) = 0;
  virtual fwResult ReplaceWithKey(uintptr_t parameter, uint32_t key) = 0;
  virtual fwResult SetInsets(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
  virtual fwResult SetSelection(int32_t start, int32_t end) = 0;  // 40
  virtual fwResult GetFormatMask(char* buffer) = 0;
  virtual fwResult GetFormatMaskLength(uint32_t* out) = 0;
  virtual fwResult SetReplaceFirstKey(uint8_t flag) = 0;
  virtual fwResult SetReservedFlag(uint32_t value) = 0;
  virtual fwResult SetPopupParent(IBase* window) = 0;  // 45
  virtual fwResult SetTextOffset(int32_t x) = 0;
  virtual fwResult Reserved47() = 0;
  virtual fwResult Focus(uintptr_t a, uintptr_t b) = 0;
  virtual fwResult Relayout() = 0;  // 49
};

// SetStyle and GetStyle of the text input's table share their names and
// signatures with the window's own style operations: they forward to
// operations of their own, so that the two tables keep their meanings.
class mwTextInputTable : public ITextInput {
 public:
  fwResult SetStyle(uint32_t style) final { return SetTextStyle(style); }
  fwResult GetStyle(uint32_t* out) final { return GetTextStyle(out); }
  virtual fwResult SetTextStyle(uint32_t style) = 0;
  virtual fwResult GetTextStyle(uint32_t* out) = 0;
};

class mwTextInput final : public mwTabledControl<mwTextInputTable> {
 public:
  mwTextInput();
  ~mwTextInput() override;

  fwResult QueryInterface(fwClassId localId, void** out) override;

  // --- ITextInput
  using mwWindow::Create;
  fwResult Create(const fwRect* rect, IBase* parent, uintptr_t userData) override;
  fwResult SetTextStyle(uint32_t style) override;
  fwResult GetTextStyle(uint32_t* out) override;
  fwResult SetInputMode(uint32_t mode) override;
  fwResult GetInputMode(uint32_t* out) override;
  fwResult Clear() override;
  fwResult SetCaretPosition(int32_t position) override;
  fwResult SetText(const char* text) override;
  fwResult SetTextW(const fwWString* text) override;
  fwResult SetMaxLength(uint32_t n) override;
  fwResult GetMaxLength(uint32_t* out) override;
  fwResult GetText(char* buffer) override;
  fwResult GetTextLength(uint32_t* out) override;
  fwResult QueryPendingInput(uint32_t* out) override;
  fwResult GetTextW(uint32_t charset, fwWString* out) override;
  fwResult SetFormatMask(const char* mask) override;
  fwResult SetFormatMaskW(const fwWString* mask) override;
  fwResult GetPreferredSize(char16_t reference, int32_t columns, int32_t rows, fwSize* out) override;
  fwResult SetNotifyCallback(mwControlNotifyHandler handler) override;
  fwResult SetHighlight(int flag) override;
  fwResult SetColors(const mwTextInputColors* colors) override;
  fwResult GetCaretPosition(int32_t* out) override;
  fwResult SetReadOnly(uint8_t flag) override;
  fwResult GetReadOnly(uint8_t* out) override;
  fwResult SetKeyTable(const uint32_t* words, uint32_t count, uint32_t mode) override;
  fwResult GetKeyTable(uint32_t* buffer) override;
  fwResult GetKeyTableCount(uint32_t* out) override;
  fwResult GetKeyTableMode(uint32_t* out) override;
  fwResult CreateWithHistory(uint32_t style, const fwRect* rect, IBase* parent, uintptr_t argument) override;
  fwResult SaveHistoryEntry() override;
  fwResult GetAutoFillSelection(uint8_t* open, int32_t* index) override;
  fwResult SelectAutoFillItem(int32_t index) override;
  fwResult ReplaceWithKey(uintptr_t parameter, uint32_t key) override;
  fwResult SetInsets(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  fwResult SetSelection(int32_t start, int32_t end) override;
  fwResult GetFormatMask(char* buffer) override;
  fwResult GetFormatMaskLength(uint32_t* out) override;
  fwResult SetReplaceFirstKey(uint8_t flag) override;
  fwResult SetReservedFlag(uint32_t value) override;
  fwResult SetPopupParent(IBase* window) override;
  fwResult SetTextOffset(int32_t x) override;
  fwResult Reserved47() override;
  fwResult Focus(uintptr_t a, uintptr_t b) override;
  using mwWindow::Relayout;
  fwResult Relayout() override;

  // --- window handlers replaced
  fwResult MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height, int repaint) override;
  fwResult OnKeyDown(mwKeyInput input) override;
  void OnPressStart() override;
  fwResult OnDestroy() override;
  fwResult OnKeyUp(mwKeyInput input) override;
  fwResult OnSetFocus() override;
  fwResult OnSize(const fwSize* size) override;
  fwResult OnShow(int visible) override;
  fwResult OnMouseDown(mwPointerInput input) override;
  fwResult OnMouseUp(mwPointerInput input) override;
  fwResult OnMouseMove(int32_t x, int32_t y) override;
  fwResult OnMouseWheel(mwWheelInput input) override;
  fwResult OnKillFocus() override;
  fwResult OnOwnerDraw(mwCanvas* canvas, const fwRect* update) override;
  fwResult OnDrawControl(mwCanvas* canvas, const fwRect* update) override;

  // --- for the manager's list, the drawing and checks
  ITextInput* Table() { return static_cast<ITextInput*>(this); }
  fwNativeEdit* NativeEdit() const { return m_edit; }
  const fwString& Text() const { return m_text; }
  uint32_t TextStyle() const { return m_textStyle; }
  bool Highlighted() const { return m_highlight != 0; }
  bool ReadOnly() const { return m_readOnly != 0; }
  bool HistoryFlag() const { return m_history != 0; }
  mwWindow* AutoFillList() const { return m_autoFillList; }
  uint32_t AutoFillState() const { return m_autoFillState; }
  // A press elsewhere (a scroll bar) ends the auto-fill: state 0, the list
  // hidden.
  void TurnAutoFillOff();
  bool LeaveKeysMode() const { return m_leaveKeys != 0; }
  bool ReplaceFirstKeyMode() const { return m_replaceFirstKey != 0; }
  bool PendingClear() const { return m_pendingClear != 0; }
  bool TextChanged() const { return m_textChanged != 0; }
  bool DeleteSeen() const { return m_deleteSeen != 0; }
  int32_t LineCount() const { return m_lineCount; }
  int32_t VisibleLines() const { return m_visibleLines; }
  int32_t FirstVisibleLine() const { return m_firstVisible; }
  int32_t TopLine() const { return m_topLine; }
  const int32_t* HookInsets() const { return m_hookInsets; }
  // The screen rectangle a native edit opened now would take.
  fwRect NativeRect();
  // The text as an owner-draw hook sees it (multi-line: the wrapped lines,
  // each followed by CR LF).
  fwString DisplayText();
  // The colours in use: the own record, else the theme's group.
  mwTextInputColors Colors() const;
  // Recomputes the multi-line scroll state: 0 for a single-line control, 1
  // otherwise.
  int UpdateScrollState();

  // The vertical bar's notification handler (user data: the text input).
  static fwResult OnScrollBarNotify(fwEvent* event, uintptr_t userData);
  // The manager's handler of the native edit's notifications (0x4300,
  // 0x4301) for a registered text input (its ITextInput table).
  static fwResult OnNativeNotify(void* textInput, fwEvent* event);

 private:
  // Editing.
  fwResult OpenNativeEdit();
  // `repaint`: the control is invalidated to show its own drawing again.
  void CloseNativeEdit(bool repaint = true);
  void SyncText();
  mwWindow* BufferedAncestor();
  void LookUpDrawHook();
  mwTextInputDrawHook DrawHook() const;
  bool HasDrawHook() const { return OwnerDrawActive() && OwnerDrawCallback() != 0; }
  bool Multi() const;
  void FillDrawInfo(uint8_t state, uint8_t focused, const fwString& display);
  // Notifications through the control's own handling (0x4300, 0x4301,
  // 0x4303, 0x4306 ...), and straight to the notification handler.
  fwResult RaiseNotification(uint32_t code);
  fwResult NotifyHandlerOnly(uint32_t code, uintptr_t param1, uintptr_t param2);
  void RecordPendingKey(mwKeyInput input);
  void HandOverKey(mwKeyInput input, fwResult* result);
  void KeyDone();
  HWND HostWindow() const;
  // History (the recent-input store).
  bool AutoFillSettingOn(bool strict);
  void OpenHistoryList();
  // The auto-fill list of earlier entries (mwTextInputAutoFill.cpp).
  // Builds it from the history entries that contain the current text: 1
  // when a list was made.
  int BuildAutoFillList();
  // Places the list below or above the field and shows it (0 hides it).
  void ShowAutoFillList(int show);
  // Builds and shows it in one step.
  void RefreshAutoFillList() { ShowAutoFillList(BuildAutoFillList()); }
  void HideAutoFillList();
  void ReleaseAutoFillList();
  // KC_DOWN below or KC_UP above moves the focus into the list: true when
  // the key was taken so.
  bool AutoFillTakesKey(uint32_t key);
  void InstallAutoFillHandler(bool install);
  static fwResult AutoFillListHandler(fwEvent* event, uintptr_t userData);
  fwResult OnAutoFillListEvent(fwEvent* event);
  void ChooseAutoFillEntry(int32_t index);
  void ReturnFromAutoFillList(uint32_t state);

  // Drawing and layout (mwTextInputDraw.cpp).
  void DrawFrame(mwCanvas* canvas, const fwRect& rect, const mwTextInputColors& c);
  void DrawSingleLine(mwCanvas* canvas, const fwRect& area, const mwTextInputColors& c);
  void DrawMultiLine(mwCanvas* canvas, const fwRect& area, const mwTextInputColors& c);
  int32_t ScrollBarWidthForLayout();
  int32_t FontSize() const;
  int32_t CountLines(const char* text, bool ownText);
  void ApplyColorTransparency();
  mwWindow* VerticalBarWindow() const;

  fwNativeEdit* m_edit = nullptr;
  fwString m_text;
  fwString m_formatMask;
  uint32_t m_textStyle = MW_TIS_SINGLE_LINE;
  uint32_t m_reservedFlag = 0;
  uint32_t m_inputMode = 257;
  mwTextInputColors* m_colors = nullptr;  // engine heap
  mwTextInputDrawInfo* m_drawInfo = nullptr;  // engine heap
  const int32_t* m_hookInsets = nullptr;  // the registration's four words
  uint32_t* m_savedTheme = nullptr;  // MW_TI_COLOR_WORDS words, engine heap
  uint32_t* m_keyTable = nullptr;    // engine heap
  uint32_t m_keyTableMode = 0;
  uint32_t m_keyTableCount = 0;
  uint32_t m_textLength = 0;
  uint32_t m_maxLength = 0;
  uint8_t m_deleteSeen = 0;
  uint8_t m_highlight = 0;
  uint8_t m_readOnly = 0;
  uint8_t m_notifyGuard = 0;
  int32_t m_topLine = 0;
  uint8_t m_leaveKeys = 0;
  uint8_t m_replaceFirstKey = 0;
  uint8_t m_pendingClear = 1;
  uint8_t m_pressed = 1;
  uint8_t m_highlightAtPress = 0;
  uint8_t m_keyPending = 0;
  mwKeyInput m_pendingKey = {0, 0};
  int32_t m_insets[4] = {};
  int32_t m_selStart = 0;
  int32_t m_selEnd = 0;
  mwWindow* m_autoFillList = nullptr;  // the drop-down list of earlier entries; one reference
  uint32_t m_autoFillState = 0;
  uint8_t m_history = 0;
  ISettingsStore* m_settings = nullptr;  // one reference
  mwCanvas* m_paintCanvas = nullptr;     // one reference during a paint
  mwTextLines* m_lines = nullptr;        // owned
  uint8_t m_textChanged = 0;
  int32_t m_lineCount = 0;
  int32_t m_visibleLines = 0;
  int32_t m_firstVisible = 0;
  uint8_t m_savedFrozen = 0;
  mwAutofillStore* m_store = nullptr;  // one reference
  mwAutofillList* m_historyList = nullptr;
  char* m_listName = nullptr;  // engine heap
  char* m_entryKey = nullptr;  // engine heap
  IBase* m_popupParent = nullptr;  // one reference
  int32_t m_textOffset = 0;
};

// UTF-8 counting (the password mask and the caret-line mapping): the number
// of characters of a text, a character being one to four bytes by its lead
// byte, never reaching past the terminating zero.
int32_t mw_Utf8CharCount(const char* text);
// The byte offset of character `count` (the text's length when it has
// fewer characters).
int32_t mw_Utf8ByteOffset(const char* text, int32_t count);

// The byte offset after `units` UTF-16 units (the native edit's caret) of a
// UTF-8 text, never past its end.
int32_t mw_Utf8OffsetOfUnits(const char* text, int32_t units);

// The text input behind an interface of it (or of its window part), or
// null.
mwTextInput* mw_TextInputOf(IBase* object);
