// The combo box (form-control kind 4, class 4129): a one-line box showing
// the chosen item's text beside a drop arrow, that opens a drop-down list
// box to choose another item. The items live in the list box, which the
// combo box makes, owns and drives; its notifications become the combo
// box's own. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "framework/fwRect.h"
#include "framework/fwWString.h"
#include "middleware/controls/mwListBox.h"
#include "middleware/controls/mwTabledControl.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwControl.h"

// Combo styles.
constexpr uint32_t MW_CBS_ELLIPSIS = 0x800;     // a text too wide ends with an ellipsis
constexpr uint32_t MW_CBS_SHORT_ELLIPSIS = 0x20;  // ".." instead of "..."
// Notifications.
constexpr uint32_t MW_CBN_CHOSEN = 0x4400;
constexpr uint32_t MW_CBN_LEAVE = 0x4403;
constexpr uint32_t MW_CBN_CURRENT = 0x4405;
constexpr uint32_t MW_CBN_OPENED = 0x4850;
constexpr uint32_t MW_CBN_CLOSED = 0x4851;
// The drop-down's list style: marquee for long texts, wrap-around, no
// focus frame, selectable.
constexpr uint32_t MW_COMBO_LIST_STYLE = 0x4C1;
// The most rows the drop-down shows at once.
constexpr int32_t MW_COMBO_MAX_ROWS = 6;

constexpr int MW_COMBO_COLOR_WORDS = 15;

class mwComboBox;
// What the owner-draw callback of a custom-draw entry gets.
struct mwComboDrawInfo {
  mwComboBox* comboBox;
  uint8_t highlighted;
  char* text;  // the shown text in UTF-8, zero-ended; engine heap, owned by the record
  uint32_t style;
};
// The owner-draw callback of a custom-draw entry: (0, 0, context, info).
typedef fwResult (*mwComboOwnerDraw)(uintptr_t reserved1, uintptr_t reserved2, uintptr_t context,
                                     mwComboDrawInfo* info);

// The primary table, after the six slots of IBase.
class IComboBox : public fwObject {
 public:
  virtual fwResult Create(const fwRect* rect, IBase* parent, uintptr_t userData) = 0;  // 6
  virtual fwResult SetStyle(uint32_t style) = 0;                                     // 7
  virtual fwResult GetStyle(uint32_t* out) = 0;                                      // 8
  virtual fwResult ShowDropDown(int show) = 0;                                       // 9
  virtual fwResult GetPreferredSize(int32_t columns, fwSize* out) = 0;               // 10
  virtual fwResult SetCurrentIndex(int32_t index) = 0;                               // 11
  virtual fwResult EnableItem(int32_t index, int enabled) = 0;                       // 12
  virtual fwResult AddItemUtf8(const char* text, uint32_t tag, uintptr_t data) = 0;  // 13
  virtual fwResult AddItem(const char16_t* text, uint32_t tag, uintptr_t data) = 0;  // 14
  virtual fwResult RemoveLastItem() = 0;                                             // 15
  virtual fwResult GetCount(int32_t* out) = 0;                                       // 16
  virtual fwResult GetCurrentIndex(int32_t* out) = 0;                                // 17
  virtual fwResult SetNotifyCallback(mwControlNotifyHandler handler) = 0;            // 18
  virtual fwResult SetHighlight(uint8_t flag) = 0;                                   // 19
  virtual fwResult GetTextSizeUtf8(const char* text, fwSize* out) = 0;               // 20
  virtual fwResult GetTextSize(const char16_t* text, fwSize* out) = 0;               // 21
  virtual fwResult SetColors(const mwColor* record) = 0;                             // 22
  virtual fwResult SetItemColors(int32_t index, const mwColor* colors) = 0;          // 23
  virtual fwResult GetDropDownRect(fwRect* out) = 0;                                 // 24
  virtual fwResult GetItemTextUtf8(int32_t index, char** out) = 0;                   // 25
  virtual fwResult GetItemText(int32_t index, fwWString* out) = 0;                   // 26
  virtual fwResult SetItemData(int32_t index, uintptr_t data) = 0;                   // 27
  virtual fwResult GetItemData(int32_t index, uintptr_t* out) = 0;                   // 28
  virtual fwResult SetBoundingWindow(IBase* window) = 0;                             // 29
  virtual fwResult SetItemUnfocusable(int32_t index, uint8_t flag) = 0;              // 30
};

// The window part has SetStyle and GetStyle of its own with the same
// signatures: the combo box's two slots reach it through other names.
class mwComboBoxTable : public IComboBox {
 public:
  fwResult SetStyle(uint32_t style) final { return SetComboStyle(style); }
  fwResult GetStyle(uint32_t* out) final { return GetComboStyle(out); }
  virtual fwResult SetComboStyle(uint32_t style) = 0;
  virtual fwResult GetComboStyle(uint32_t* out) = 0;
};

class mwComboBox final : public mwTabledControl<mwComboBoxTable> {
 public:
  mwComboBox();
  ~mwComboBox() override;

  fwResult QueryInterface(fwClassId localId, void** out) override;

  // --- IComboBox
  using mwWindow::Create;
  fwResult Create(const fwRect* rect, IBase* parent, uintptr_t userData) override;
  fwResult SetComboStyle(uint32_t style) override;
  fwResult GetComboStyle(uint32_t* out) override;
  fwResult ShowDropDown(int show) override;
  fwResult GetPreferredSize(int32_t columns, fwSize* out) override;
  fwResult SetCurrentIndex(int32_t index) override;
  fwResult EnableItem(int32_t index, int enabled) override;
  fwResult AddItemUtf8(const char* text, uint32_t tag, uintptr_t data) override;
  fwResult AddItem(const char16_t* text, uint32_t tag, uintptr_t data) override;
  fwResult RemoveLastItem() override;
  fwResult GetCount(int32_t* out) override;
  fwResult GetCurrentIndex(int32_t* out) override;
  fwResult SetNotifyCallback(mwControlNotifyHandler handler) override;
  fwResult SetHighlight(uint8_t flag) override;
  fwResult GetTextSizeUtf8(const char* text, fwSize* out) override;
  fwResult GetTextSize(const char16_t* text, fwSize* out) override;
  fwResult SetColors(const mwColor* record) override;
  fwResult SetItemColors(int32_t index, const mwColor* colors) override;
  fwResult GetDropDownRect(fwRect* out) override;
  fwResult GetItemTextUtf8(int32_t index, char** out) override;
  fwResult GetItemText(int32_t index, fwWString* out) override;
  fwResult SetItemData(int32_t index, uintptr_t data) override;
  fwResult GetItemData(int32_t index, uintptr_t* out) override;
  fwResult SetBoundingWindow(IBase* window) override;
  fwResult SetItemUnfocusable(int32_t index, uint8_t flag) override;

  // --- window operations replaced
  fwResult OnKeyDown(mwKeyInput input) override;
  void OnPressStart() override;
  fwResult OnKeyUp(mwKeyInput input) override;
  fwResult OnSetFocus() override;
  fwResult OnSize(const fwSize* size) override;
  fwResult OnMouseDown(mwPointerInput input) override;
  fwResult OnMouseUp(mwPointerInput input) override;
  fwResult OnMouseMove(int32_t x, int32_t y) override;
  fwResult OnMouseWheel(mwWheelInput input) override;
  fwResult OnKillFocus() override;
  fwResult OnOwnerDraw(mwCanvas* canvas, const fwRect* update) override;
  fwResult OnDrawControl(mwCanvas* canvas, const fwRect* update) override;

  // State, for the host and the tests.
  mwListBox* List() const { return m_listBox; }
  bool Dropped() const { return m_dropped != 0; }
  int32_t CommittedIndex() const { return m_committedIndex; }
  int32_t CurrentIndexValue() const { return m_currentIndex; }
  const fwWString& Text() const { return m_text; }
  const fwRect& ArrowRect() const { return m_arrowRect; }
  const mwColor* OwnColors() const { return m_colors; }

 private:
  void Redraw();
  void PlaceDropDown();
  // The drop-down of a custom-draw entry: centred below the saved top.
  void PlaceCustomDropDown();
  // Closes an open drop-down as a cancel.
  void Cancel();
  void ShowItem(int32_t index);
  void CopyColorsToList(bool creating);
  mwColor ColorAt(int word) const;
  // The sizes of `w` x `h` of text with the box around it.
  fwSize BoxAround(fwSize text) const;
  static fwResult ListHandler(fwEvent* event, uintptr_t userData);
  fwResult OnListEvent(fwEvent* event);

  uint32_t m_comboStyle = 0;
  mwComboDrawInfo* m_drawInfo = nullptr;     // engine heap, with its text
  const int32_t* m_drawMetrics = nullptr;    // the custom-draw entry's, not owned
  mwColor* m_colors = nullptr;       // MW_COMBO_COLOR_WORDS words, engine heap
  mwListBox* m_listBox = nullptr;    // one reference
  fwWString m_text;
  mwWindow* m_boundingWindow = nullptr;  // one reference
  int32_t m_count = 0;
  int32_t m_committedIndex = -1;
  int32_t m_currentIndex = -1;
  uint8_t m_dropped = 0;
  uint8_t m_highlighted = 0;
  uint8_t m_highlightAtPress = 0;
  fwRect m_arrowRect;
};

mwComboBox* mw_ComboBoxOf(IBase* object);
