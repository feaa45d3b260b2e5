// The push button (form-control kind 1, class 4125): a raised face with a
// border, light and shadow lines and a text label. A press (pointer down,
// focus gain or the OK key) shows the pressed face for 100 ms through a
// middleware timer; the OK key also reports 0x4500 to the owner. A size
// hook and a draw hook (from the theme's pair tables, or set by the owner)
// let the owner take over sizing and painting. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "framework/fwRect.h"
#include "framework/fwWString.h"
#include "middleware/controls/mwControlColors.h"
#include "middleware/services/mwTimerHandle.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwControl.h"

class IButton;

// Notification of a button pressed with the OK key.
constexpr uint32_t MW_BN_PRESSED = 0x4500;

// Style bits of the button.
constexpr uint32_t MW_BS_ELLIPSIS = 0x200;      // a label wider than the button ends in an ellipsis
constexpr uint32_t MW_BS_SHORT_ELLIPSIS = 0x20;  // ".." instead of "..."

// Colour words of a face record (theme colour group 0 has this layout; the
// two images are kept beside the colours, pointer-sized).
constexpr int MW_BUTTON_COLOR_WORDS = 27;
struct mwButtonColors {
  // 0-8 normal: 0 text, 1 face, 2 border, 3 shadow, 4 light.
  // 9-17 highlighted: 9 text, 10 face, 11 border, 12 shadow, 14 light.
  // 18-26 pressed: 18 text, 19 face, 20 border, 21 light, 23 shadow,
  // 25 and 26 the extra lines.
  mwColor colors[MW_BUTTON_COLOR_WORDS];
  IBase* stretchedImage;  // drawn over the whole button, or null
  IBase* cornerImage;     // drawn at the top-left corner, or null
};

// What the size hook is asked: the button and a character count (or the
// length of a text).
struct mwButtonSizeQuery {
  IButton* button;
  int32_t count;
};
// The size hook: a code whose low 20 bits are 0x60101 and a non-zero
// rectangle decide the preferred size.
typedef fwResult (*mwButtonSizeHook)(const mwButtonSizeQuery* query, fwRect* out, uintptr_t userValue);

// What the draw hook is handed.
struct mwButtonDrawRecord {
  IButton* button;
  mwCanvas* canvas;
  fwRect rect;
};
// The draw hook: an answer whose low 20 bits are 0x60100 lets the button
// paint itself as well.
typedef fwResult (*mwButtonDrawHook)(const mwButtonDrawRecord* record, uintptr_t userValue);

// The primary table, after the six slots of IBase.
class IButton : public fwObject {
 public:
  virtual fwResult CreateUtf8(const fwRect* rect, IBase* parent, uintptr_t userData, const char* label) = 0;  // 6
  virtual fwResult Create(const fwRect* rect, IBase* parent, uintptr_t userData, const char16_t* label) = 0;  // 7
  virtual fwResult SetStyle(uint32_t style) = 0;                                      // 8
  virtual fwResult GetStyle(uint32_t* out) = 0;                                       // 9
  virtual fwResult GetPreferredSize(int32_t count, fwSize* out) = 0;                  // 10
  virtual fwResult SetNotifyCallback(mwControlNotifyHandler handler) = 0;             // 11
  virtual fwResult SetHighlight(uint8_t flag) = 0;                                    // 12
  virtual fwResult GetTextSizeUtf8(const char* text, fwSize* out) = 0;                // 13
  virtual fwResult GetTextSize(const char16_t* text, fwSize* out) = 0;                // 14
  virtual fwResult SetColors(const mwButtonColors* colors) = 0;                       // 15
  virtual fwResult GetColors(mwButtonColors* out) = 0;                                // 16
  virtual fwResult SetLabelUtf8(const char* text) = 0;                                // 17
  virtual fwResult SetLabel(const char16_t* text) = 0;                                // 18
  virtual fwResult GetLabel(fwWString* out) = 0;                                      // 19
  virtual fwResult SetSizeHook(mwButtonSizeHook hook, uintptr_t userValue) = 0;       // 20
  virtual fwResult SetDrawHook(mwButtonDrawHook hook, uintptr_t userValue) = 0;       // 21
  virtual fwResult GetPressed(uint8_t* out) = 0;                                      // 22
  virtual fwResult SetLabelOffset(int32_t dx) = 0;                                    // 23
};

// The window part has SetStyle and GetStyle of its own with the same
// signatures: the button's two slots reach the button through other names.
class mwButtonTable : public IButton {
 public:
  fwResult SetStyle(uint32_t style) final { return SetButtonStyle(style); }
  fwResult GetStyle(uint32_t* out) final { return GetButtonStyle(out); }
  virtual fwResult SetButtonStyle(uint32_t style) = 0;
  virtual fwResult GetButtonStyle(uint32_t* out) = 0;
};

class mwButton final
    : public mwColoredControl<mwButtonTable, mwButtonColors, MW_BUTTON_COLOR_WORDS, MW_THEME_BUTTON> {
 public:
  mwButton();
  ~mwButton() override;

  fwResult QueryInterface(fwClassId localId, void** out) override;

  // --- IButton
  using mwWindow::Create;
  fwResult CreateUtf8(const fwRect* rect, IBase* parent, uintptr_t userData, const char* label) override;
  fwResult Create(const fwRect* rect, IBase* parent, uintptr_t userData, const char16_t* label) override;
  fwResult SetButtonStyle(uint32_t style) override;
  fwResult GetButtonStyle(uint32_t* out) override;
  fwResult GetPreferredSize(int32_t count, fwSize* out) override;
  fwResult GetTextSizeUtf8(const char* text, fwSize* out) override;
  fwResult GetTextSize(const char16_t* text, fwSize* out) override;
  fwResult GetColors(mwButtonColors* out) override;
  fwResult SetLabelUtf8(const char* text) override;
  fwResult SetLabel(const char16_t* text) override;
  fwResult GetLabel(fwWString* out) override;
  fwResult SetSizeHook(mwButtonSizeHook hook, uintptr_t userValue) override;
  fwResult SetDrawHook(mwButtonDrawHook hook, uintptr_t userValue) override;
  fwResult GetPressed(uint8_t* out) override;
  fwResult SetLabelOffset(int32_t dx) override;

  // --- window handlers replaced
  fwResult MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height, int repaint) override;
  fwResult OnKeyDown(mwKeyInput input) override;
  fwResult OnSetFocus() override;
  fwResult OnMouseDown(mwPointerInput input) override;
  fwResult OnMouseUp(mwPointerInput input) override;
  fwResult OnMouseDoubleClick(int32_t x, int32_t y) override;
  fwResult OnOwnerDraw(mwCanvas* canvas, const fwRect* update) override;
  fwResult OnDrawControl(mwCanvas* canvas, const fwRect* update) override;

  // --- for checks
  bool Pressed() const { return m_pressed != 0; }
  ITimer* PressTimer() const { return m_pressTimer.Get(); }
  bool HasLabel() const { return m_label != nullptr; }
  bool LayoutValid() const { return m_layoutValid != 0; }
  // The label's place (empty without a label).
  fwRect LabelRect() const;
  bool HasOwnColors() const { return m_colors != nullptr; }

 private:
  struct Label;

  // Pressed face and the press timer, invalidate and update.
  void Press();
  static fwResult OnPressTimer(void* context);
  // Size of n letters A or of a text, through the size hook first.
  fwResult PreferredSize(int32_t count, const fwWString* text, fwSize* out);
  void LayoutLabel(mwCanvas* canvas, IBase* font);
  fwResult DrawLabel(mwCanvas* canvas, mwColor text);
  void DrawFace(mwCanvas* canvas, const mwButtonColors& c, const fwRect& r, int face);
  fwResult DrawImageFace(mwCanvas* canvas, const mwButtonColors& c, const fwRect& r, bool* usedStretched);

  mwButtonSizeHook m_sizeHook = nullptr;
  uintptr_t m_sizeHookValue = 0;
  mwButtonDrawHook m_drawHook = nullptr;
  uintptr_t m_drawHookValue = 0;
  mwTimerHandle m_pressTimer;  // held while running
  uint32_t m_buttonStyle = 0;
  uint8_t m_layoutValid = 0;
  Label* m_label = nullptr;
  uint8_t m_pressed = 0;
  int32_t m_labelOffset = 0;
  // The cut text's width and the ellipsis, when the label ends in one.
  int32_t m_cutWidth = -1;
};

// The button behind an interface of it (or of its window part); null for
// anything else.
mwButton* mw_ButtonOf(IBase* object);
