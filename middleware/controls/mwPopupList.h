// The popup list (form-control kind 9, class 4135): a one-line choice that
// shows the current item of its list between a frame and two arrows. Arrow
// keys, the wheel, pointer scroll requests and arrow taps step through the
// items, wrapping at both ends; the confirm key selects the current item
// (0x4900), Delete goes back to the selected one (0x4901). A text too wide
// is cut with an ellipsis, or scrolls as a marquee while focused. UI thread.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "framework/fwRect.h"
#include "framework/fwWString.h"
#include "middleware/controls/mwTabledControl.h"
#include "middleware/services/mwTimerHandle.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwControl.h"


// Notifications.
constexpr uint32_t MW_PLN_CONFIRMED = 0x4900;
constexpr uint32_t MW_PLN_BACK = 0x4901;
// Style bits.
constexpr uint32_t MW_PLS_SIDE = 0x1;
constexpr uint32_t MW_PLS_SHORT_ELLIPSIS = 0x20;
constexpr uint32_t MW_PLS_ELLIPSIS = 0x800;
// Pressed arrows.
enum : uint32_t { MW_PL_ARROW_NONE = 0, MW_PL_ARROW_UP = 1, MW_PL_ARROW_DOWN = 2, MW_PL_ARROW_LEFT = 3,
                  MW_PL_ARROW_RIGHT = 4 };
// Timings.
constexpr uint32_t MW_PL_PRESS_MS = 400;
constexpr uint32_t MW_PL_MARQUEE_MS = 200;
// The most items the signed 16-bit indices can name.
constexpr uint32_t MW_PL_MAX_ITEMS = 32767;

// The record handed to an owner-draw hook.
struct mwPopupListDrawInfo {
  void* control;        // the IPopupList object; null until the first owner-drawn paint
  uint8_t highlighted;
  const char* text;     // UTF-8, owned by the control
  uint8_t previousPressed;
  uint8_t focused;
  uint32_t style;
};
// The hook: (0, 0, the registered user value, the record); its answer is
// not used.
typedef fwResult (*mwPopupListDrawHook)(uintptr_t, uintptr_t, uintptr_t user, mwPopupListDrawInfo* info);

class IPopupList : public fwObject {
 public:
  virtual fwResult Create(const fwRect* rect, IBase* parent, uintptr_t userData) = 0;  // 6
  virtual fwResult SetStyle(uint32_t style) = 0;
  virtual fwResult GetStyle(uint32_t* out) = 0;
  virtual fwResult GetPreferredSize(int32_t chars, fwSize* out) = 0;
  virtual fwResult SetSelection(int32_t index) = 0;  // 10
  virtual fwResult AddItemUtf8(const char* text, int32_t value) = 0;
  virtual fwResult AddItem(const fwWString& text, int32_t value) = 0;
  virtual fwResult RemoveAll() = 0;
  virtual fwResult RemoveAt(int32_t index) = 0;
  virtual fwResult GetCount(uint16_t* out) = 0;  // 15
  virtual fwResult GetSelection(int16_t* out) = 0;
  virtual fwResult SetNotifyCallback(mwControlNotifyHandler handler) = 0;
  virtual fwResult SetHighlight(uint8_t flag) = 0;
  virtual fwResult GetTextSizeUtf8(const char* text, fwSize* out) = 0;
  virtual fwResult GetTextSize(const fwWString& text, fwSize* out) = 0;  // 20
};

// The window part has SetStyle and GetStyle of its own: the popup list's
// two slots reach it through other names.
class mwPopupListTable : public IPopupList {
 public:
  fwResult SetStyle(uint32_t style) final { return SetListStyle(style); }
  fwResult GetStyle(uint32_t* out) final { return GetListStyle(out); }
  virtual fwResult SetListStyle(uint32_t style) = 0;
  virtual fwResult GetListStyle(uint32_t* out) = 0;
};

class mwPopupList final : public mwTabledControl<mwPopupListTable> {
 public:
  mwPopupList();
  ~mwPopupList() override;

  fwResult QueryInterface(fwClassId localId, void** out) override;

  // --- IPopupList
  using mwWindow::Create;
  fwResult Create(const fwRect* rect, IBase* parent, uintptr_t userData) override;
  fwResult SetListStyle(uint32_t style) override;
  fwResult GetListStyle(uint32_t* out) override;
  fwResult GetPreferredSize(int32_t chars, fwSize* out) override;
  fwResult SetSelection(int32_t index) override;
  fwResult AddItemUtf8(const char* text, int32_t value) override;
  fwResult AddItem(const fwWString& text, int32_t value) override;
  fwResult RemoveAll() override;
  fwResult RemoveAt(int32_t index) override;
  fwResult GetCount(uint16_t* out) override;
  fwResult GetSelection(int16_t* out) override;
  fwResult SetNotifyCallback(mwControlNotifyHandler handler) override;
  fwResult SetHighlight(uint8_t flag) override;
  fwResult GetTextSizeUtf8(const char* text, fwSize* out) override;
  fwResult GetTextSize(const fwWString& text, fwSize* out) override;

  // --- window handlers replaced
  fwResult MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height, int repaint) override;
  fwResult OnKeyDown(mwKeyInput input) override;
  fwResult OnSetFocus() override;
  fwResult OnMouseUp(mwPointerInput input) override;
  fwResult OnMouseMove(int32_t x, int32_t y) override;
  fwResult OnMouseWheel(mwWheelInput input) override;
  fwResult OnPointerScroll(mwPointerScroll scroll) override;
  fwResult OnKillFocus() override;
  fwResult OnOwnerDraw(mwCanvas* canvas, const fwRect* update) override;
  fwResult OnDrawControl(mwCanvas* canvas, const fwRect* update) override;

  // --- state for checks
  int16_t CurrentIndex() const { return m_current; }
  int16_t SelectedIndex() const { return m_selected; }
  uint32_t PressedArrow() const { return m_pressed; }
  bool PressTimerRunning() const { return m_pressTimer.IsRunning(); }
  int32_t ArrowSize() const { return m_arrowSize; }
  const mwColor* ColorSet() const { return m_colors; }
  const fwWString& LabelText() const { return m_labelText; }
  const fwRect& LabelPlace() const { return m_labelPlace; }
  bool MarqueeRunning() const { return m_marqueeTimer.IsRunning(); }
  int32_t MarqueeOffset() const { return m_marqueeOffset; }
  int32_t MarqueeStep() const { return m_marqueeStep; }
  int32_t MarqueeDistance() const { return m_marqueeDistance; }
  bool Focused() const { return m_focused != 0; }
  const mwPopupListDrawInfo* DrawInfo() const { return m_drawInfo; }
  fwRect TextArea() const;
  const fwWString* ItemText(int32_t index) const;
  uint32_t ItemCount() const { return m_count; }

  // Steps; 1 for a plain step, 0 for a wrap, -1 without items.
  int MovePrevious();
  int MoveNext();

 private:
  struct Item {
    fwWString text;
    uint16_t value;
  };
  fwResult AddItemRecord(const fwWString& text, int32_t value);
  void ShowItem(int32_t index);
  void SetLabelText(const fwWString& text);
  void StopMarquee();
  void StartMarquee();
  static fwResult OnMarqueeTimer(void* context);
  void StartPressTimer();
  static fwResult OnPressTimer(void* context);
  void TakeColors(uint32_t first);
  void Redraw();
  void Confirm();
  fwResult ToParent(mwWheelInput input);
  void LayoutLabel(mwCanvas* canvas, IBase* font);
  fwResult DrawLabel(mwCanvas* canvas);
  void DrawStackedArrows(mwCanvas* canvas, const fwRect& r);
  void DrawSideArrows(mwCanvas* canvas, const fwRect& r);
  fwSize FinishSize(fwSize size);
  // An index inside the items (the last item for one beyond); -1 without
  // items.
  int32_t Clamp(int32_t index) const;
  void LookUpDrawHook();

  uint32_t m_pressed = MW_PL_ARROW_NONE;
  mwColor m_colors[6] = {};
  mwTimerHandle m_pressTimer;
  Item** m_items = nullptr;         // m_count entries
  uint32_t m_count = 0;
  uint32_t m_capacity = 0;
  int16_t m_selected = -1;
  int16_t m_current = -1;
  uint8_t m_highlighted = 0;
  int32_t m_arrowSize = 0;
  mwPopupListDrawInfo* m_drawInfo = nullptr;  // engine heap
  char* m_drawText = nullptr;                 // engine heap
  const int32_t* m_hookInsets = nullptr;
  uint32_t m_listStyle = 0;
  fwWString m_labelText;  // empty: no label
  fwRect m_labelPlace;
  uint8_t m_layoutValid = 0;
  uint8_t m_focused = 0;
  mwTimerHandle m_marqueeTimer;
  int32_t m_marqueeOffset = 0;
  int32_t m_marqueeStep = 0;
  int32_t m_marqueeDistance = 0;
};

mwPopupList* mw_PopupListOf(IBase* object);
