// The scroll bar control (form-control kind 8; class 4132 vertical, 4133
// horizontal): turns a content range and scroll offset from its owner into
// a thumb, paints itself through a renderer chosen by the scroll look
// record, and reports arrow, page and thumb presses and thumb drags to its
// owner as notifications. It scrolls nothing itself and has no keys and no
// repeat timer. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "framework/fwRect.h"
#include "middleware/windows/mwControl.h"

class mwScrollLook;
class mwScrollRenderer;

constexpr int32_t MW_SCROLL_VERTICAL = 1;
constexpr int32_t MW_SCROLL_HORIZONTAL = 2;

// Notifications of the bar (event ids).
constexpr uint32_t MW_SBN_VPRESS = 0x4100;
constexpr uint32_t MW_SBN_VDRAG = 0x4101;
constexpr uint32_t MW_SBN_HPRESS = 0x4200;
constexpr uint32_t MW_SBN_HDRAG = 0x4201;
// Action codes (param1 of a press).
constexpr uint32_t MW_SB_LINE_UP = 0x4000;
constexpr uint32_t MW_SB_LINE_DOWN = 0x4001;
constexpr uint32_t MW_SB_PAGE_UP = 0x4002;
constexpr uint32_t MW_SB_PAGE_DOWN = 0x4003;
constexpr uint32_t MW_SB_LINE_LEFT = 0x4004;
constexpr uint32_t MW_SB_LINE_RIGHT = 0x4005;
constexpr uint32_t MW_SB_PAGE_LEFT = 0x4006;
constexpr uint32_t MW_SB_PAGE_RIGHT = 0x4007;
constexpr uint32_t MW_SB_THUMB = 0x4101;
constexpr uint32_t MW_SB_OUTSIDE = 0x4202;

// Words of a colour record (theme group 7 or a bar's override).
constexpr int MW_SCROLL_COLOR_WORDS = 21;

// The primary table (with the framework object header), after the six
// slots of IBase.
class IScrollBar : public fwObject {
 public:
  virtual fwResult Create(const fwRect* rect, IBase* owner, uintptr_t userData) = 0;  // 6
  virtual fwResult SetOrientation(int32_t orientation) = 0;
  virtual fwResult GetOrientation(int32_t* out) = 0;
  virtual fwResult SetRange(uint32_t range) = 0;
  virtual fwResult GetRange(uint32_t* out) = 0;
  virtual fwResult SetPosition(uint32_t offset) = 0;
  virtual fwResult GetPosition(uint32_t* out) = 0;
  virtual fwResult SetNotifyHandler(mwControlNotifyHandler handler) = 0;
  virtual fwResult SetBarWidth(int32_t width) = 0;
  virtual fwResult SelectColorSet1(int flag) = 0;
  virtual fwResult SelectColorSet2(int flag) = 0;
  virtual fwResult SetColors(const uint32_t* record) = 0;
};

class mwScrollBar final : public IScrollBar, public mwControl {
 public:
  // Orientation 1 vertical, 2 horizontal.
  explicit mwScrollBar(int32_t orientation);
  ~mwScrollBar() override;

  // --- IBase of the three tables
  fwResult AddRef() override { return mwWindow::AddRef(); }
  fwResult Release() override { return mwWindow::Release(); }
  fwResult QueryInterface(fwClassId localId, void** out) override;

  // --- IScrollBar
  using mwWindow::Create;
  fwResult Create(const fwRect* rect, IBase* owner, uintptr_t userData) override;
  fwResult SetOrientation(int32_t orientation) override;
  fwResult GetOrientation(int32_t* out) override;
  fwResult SetRange(uint32_t range) override;
  fwResult GetRange(uint32_t* out) override;
  fwResult SetPosition(uint32_t offset) override;
  fwResult GetPosition(uint32_t* out) override;
  fwResult SetNotifyHandler(mwControlNotifyHandler handler) override;
  fwResult SetBarWidth(int32_t width) override;
  fwResult SelectColorSet1(int flag) override;
  fwResult SelectColorSet2(int flag) override;
  fwResult SetColors(const uint32_t* record) override;

  // --- window handlers replaced
  fwResult ApplyScrollLook(uintptr_t value) override;
  fwResult OnPaint(const fwRect* update) override;
  fwResult OnSize(const fwSize* size) override;
  fwResult OnMouseDown(mwPointerInput input) override;
  fwResult OnMouseUp(mwPointerInput input) override;
  fwResult OnMouseMove(int32_t x, int32_t y) override;

  // Takes a look record (not owned); replaces the renderer by the look's
  // kind. Setting a kind-0 look over a kind-0 look changes nothing.
  void SetLook(const mwScrollLook* look);
  // The owner's record goes away: a bar that uses it (not its own) lets go.
  void ForgetLook(const mwScrollLook* look);

  // --- for the renderers and the owner window
  int32_t Orientation() const { return m_orientation; }
  bool Vertical() const { return m_orientation == MW_SCROLL_VERTICAL; }
  // Length along the orientation (0 for an unknown orientation).
  int32_t Length() const;
  uint32_t Range() const { return m_range; }
  float Scale() const { return m_scale; }
  uint32_t ThumbPosition() const { return m_thumbPos; }
  uint16_t ThumbLength() const { return m_thumbLength; }
  bool Dragging() const { return m_dragging != 0; }
  bool Pressed() const { return m_pressed != 0; }
  fwPoint DragAnchor() const { return {m_anchorX, m_anchorY}; }
  int32_t BarWidth() const { return m_barWidth; }
  const mwScrollLook* Look() const { return m_look; }
  // The renderer, made (default) when missing; null without memory.
  mwScrollRenderer* Renderer();
  mwScrollRenderer* CurrentRenderer() const { return m_renderer; }
  int32_t ArrowLength();
  // The colour record of the default look: the override, else theme group
  // 7 (null when neither exists).
  const uint32_t* ColorRecord() const;
  // 0, 1 or 2 by the two colour-set flags.
  int ActiveSet() const { return m_set2 ? 2 : (m_set1 ? 1 : 0); }
  // The owner-draw hook of the control base (the default renderer fills it).
  void SetHook(uintptr_t callback, uintptr_t context, bool active) {
    SetOwnerDraw(callback, context);
    SetOwnerDrawActive(active ? 1 : 0);
  }
  // Window fields a renderer's Create sets.
  void SetWindowStyle(uint32_t style) { m_style = style; }
  void SetWindowRect(const fwRect& rect) { m_rect = rect; }
  void SetParentWindow(mwWindow* parent) { m_parent = parent; }

 private:
  // Makes the look record of its own when there is none.
  bool EnsureLook();
  void DropOwnLook();
  // Sends a notification; its answer.
  fwResult Report(uint32_t code, uintptr_t param1, uintptr_t param2);
  // Press handling of one orientation; the action (0 for none) and its
  // param2.
  uint32_t PressAction(int32_t sx, int32_t sy, uintptr_t* param2);
  void MoveFocusForPress(uint32_t state);

  const mwScrollLook* m_look = nullptr;  // owned when m_ownsLook
  int32_t m_orientation;
  uint32_t* m_colors = nullptr;           // MW_SCROLL_COLOR_WORDS words, engine heap
  mwScrollRenderer* m_renderer = nullptr;  // owned
  uint32_t m_range = 0;
  float m_scale = 0.0f;
  uint32_t m_thumbPos = 0;
  uint16_t m_thumbLength = 0;
  uint8_t m_dragging = 0;
  uint8_t m_pressed = 0;
  int32_t m_anchorX = 0;
  int32_t m_anchorY = 0;
  uint8_t m_ownsLook = 0;
  int32_t m_barWidth = 8;
  uint8_t m_set1 = 0;
  uint8_t m_set2 = 0;
};

// The scroll bar behind an interface of it (or of its window part); null
// for anything else.
mwScrollBar* mw_ScrollBarOf(IBase* object);
