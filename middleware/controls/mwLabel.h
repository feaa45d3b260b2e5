// The label (form-control kind 10, class 4134): a static one-line text in
// its own window, placed by alignment style bits, with an optional marquee
// that scrolls two copies of the text from right to left on a 200 ms timer.
// The window's name operations answer its text. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "framework/fwWString.h"
#include "middleware/controls/mwTabledControl.h"
#include "middleware/services/mwTimerHandle.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwControl.h"

// Style bits.
constexpr uint32_t MW_LS_LEFT = 0x1;
constexpr uint32_t MW_LS_RIGHT = 0x2;
constexpr uint32_t MW_LS_CENTER = 0x4;
constexpr uint32_t MW_LS_TOP = 0x10;
constexpr uint32_t MW_LS_MIDDLE = 0x20;
constexpr uint32_t MW_LS_BOTTOM = 0x40;
constexpr uint32_t MW_LS_MARQUEE = 0x100;
// Marquee only when the text is wider than the client area (adds 0x100).
constexpr uint32_t MW_LS_MARQUEE_WHEN_WIDE = 0x200;
// The marquee's tick.
constexpr uint32_t MW_LABEL_MARQUEE_MS = 200;
// A background word with this value makes text and background take the
// theme's label colours.
constexpr mwColor MW_LABEL_THEME_COLORS = 0xFE000000u;

// The colour record (theme colour group 9 has this layout): text,
// background, a word the label does not use.
constexpr int MW_LABEL_COLOR_WORDS = 3;
struct mwLabelColors {
  mwColor colors[MW_LABEL_COLOR_WORDS];
};

// The primary table, after the six slots of IBase.
class ILabel : public fwObject {
 public:
  virtual fwResult CreateUtf8(const fwRect* rect, IBase* parent, uintptr_t userData, const char* text) = 0;  // 6
  virtual fwResult Create(const fwRect* rect, IBase* parent, uintptr_t userData, const char16_t* text) = 0;  // 7
  virtual fwResult SetStyle(uint32_t style) = 0;                                                            // 8
  virtual fwResult GetStyle(uint32_t* out) = 0;                                                             // 9
  virtual fwResult SetTextUtf8(const char* text) = 0;                                                       // 10
  virtual fwResult SetText(const char16_t* text) = 0;                                                       // 11
  virtual fwResult SetColors(const mwLabelColors* colors) = 0;                                              // 12
  virtual fwResult SetNotifyCallback(mwControlNotifyHandler handler) = 0;                                   // 13
  virtual fwResult GetPreferredSize(int32_t columns, fwSize* out) = 0;                                      // 14
  virtual fwResult GetTextSizeUtf8(const char* text, fwSize* out) = 0;                                      // 15
  virtual fwResult GetTextSize(const char16_t* text, fwSize* out) = 0;                                      // 16
  virtual fwResult SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;                // 17
  virtual fwResult Reserved18() = 0;                                                                        // 18
  virtual fwResult GetColors(mwLabelColors* out) = 0;                                                       // 19
};

// The window part has SetStyle and GetStyle of its own with the same
// signatures: the label's two slots reach it through other names.
class mwLabelTable : public ILabel {
 public:
  fwResult SetStyle(uint32_t style) final { return SetLabelStyle(style); }
  fwResult GetStyle(uint32_t* out) final { return GetLabelStyle(out); }
  virtual fwResult SetLabelStyle(uint32_t style) = 0;
  virtual fwResult GetLabelStyle(uint32_t* out) = 0;
};

class mwLabel final : public mwTabledControl<mwLabelTable> {
 public:
  mwLabel();
  ~mwLabel() override;

  fwResult QueryInterface(fwClassId localId, void** out) override;

  // --- ILabel
  using mwWindow::Create;
  fwResult CreateUtf8(const fwRect* rect, IBase* parent, uintptr_t userData, const char* text) override;
  fwResult Create(const fwRect* rect, IBase* parent, uintptr_t userData, const char16_t* text) override;
  fwResult SetLabelStyle(uint32_t style) override;
  fwResult GetLabelStyle(uint32_t* out) override;
  fwResult SetTextUtf8(const char* text) override;
  fwResult SetText(const char16_t* text) override;
  fwResult SetColors(const mwLabelColors* colors) override;
  fwResult SetNotifyCallback(mwControlNotifyHandler handler) override;
  fwResult GetPreferredSize(int32_t columns, fwSize* out) override;
  fwResult GetTextSizeUtf8(const char* text, fwSize* out) override;
  fwResult GetTextSize(const char16_t* text, fwSize* out) override;
  fwResult SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  fwResult Reserved18() override { return MW_OK; }
  fwResult GetColors(mwLabelColors* out) override;

  // --- window operations replaced
  fwResult GetNameLength(int32_t* out) override;
  fwResult GetName(uintptr_t reserved, const char** out) override;
  fwResult OnSetFocus() override;
  fwResult OnSize(const fwSize* size) override;
  fwResult OnShow(int visible) override;
  fwResult OnMouseMove(int32_t x, int32_t y) override;
  fwResult OnMouseWheel(mwWheelInput input) override;
  fwResult OnKillFocus() override;
  fwResult OnDrawControl(mwCanvas* canvas, const fwRect* update) override;

  // State, for the host and the tests.
  const fwWString& Text() const { return m_text; }
  uint32_t LabelStyle() const { return m_labelStyle; }
  bool MarqueeRunning() const { return m_marqueeTimer.IsRunning(); }
  int16_t MarqueePos1() const { return m_marqueePos1; }
  int16_t MarqueePos2() const { return m_marqueePos2; }
  int32_t MarqueeWidth() const { return m_marqueeWidth; }
  int32_t MarqueeStep() const { return m_marqueeStep; }
  fwPoint TextPosition() const { return {m_textX, m_textY}; }
  fwSize TextSize() const { return {m_textWidth, m_textHeight}; }
  const fwRect& Margins() const { return m_margins; }
  // Text and background colours in use (with the theme rule).
  void ColorsInUse(mwColor* text, mwColor* background) const;

 private:
  void Redraw();
  void Measure();
  void Align();
  void StartMarquee();
  void StopMarquee();
  static fwResult OnMarqueeTick(void* context);

  uint32_t m_labelStyle = 0;
  fwWString m_text;
  uint16_t m_marqueeWidth = 0;
  int16_t m_marqueePos1 = 0;
  int16_t m_marqueePos2 = 0;
  int32_t m_marqueeStep = 0;
  mwTimerHandle m_marqueeTimer;
  mwLabelColors* m_colors = nullptr;  // engine heap
  fwRect m_margins;
  int32_t m_textWidth = 0;
  int32_t m_textHeight = 0;
  int32_t m_textX = 0;
  int32_t m_textY = 0;
  fwString m_nameUtf8;  // the text in UTF-8 as GetName gave it
};

mwLabel* mw_LabelOf(IBase* object);
