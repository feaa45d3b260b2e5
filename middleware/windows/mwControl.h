// The control base: the common part of the ten form-control kinds. A window
// (its kind field holds the control kind) with a second interface, IControl
// (4124): fifteen control properties, three navigation keys and a font. It
// supplies the paint dispatch of the kinds (the owner-draw hook first, then
// the kind's own painting), one held canvas and font for painting and
// measuring, and the notification path by which a control reports to its
// owner. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "framework/fwRect.h"
#include "framework/fwTypes.h"
#include "framework/fwWString.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/windows/mwWindow.h"

class mwCanvas;

// Control properties (index: meaning).
enum : uint32_t {
  MW_CPROP_NAV_KEY_0 = 3,   // navigation key of direction 0
  MW_CPROP_NAV_KEY_2 = 4,   // navigation key of direction 2
  MW_CPROP_NAV_KEY_1 = 5,   // navigation key of direction 1
  MW_CPROP_NAV_DIR_0 = 6,   // direction stored with key 3
  MW_CPROP_NAV_DIR_2 = 7,   // direction stored with key 4
  MW_CPROP_NAV_DIR_1 = 8,   // direction stored with key 5
  MW_CPROP_FONT_SIZE = 13,
  MW_CPROP_FONT_WEIGHT = 14,
};
constexpr uint32_t MW_CONTROL_PROPERTY_COUNT = 15;
// The font size of a control when nothing else sets one.
constexpr int32_t MW_CONTROL_DEFAULT_FONT_SIZE = 13;

// Font attributes of SetFontAttribute / GetFontAttribute.
constexpr int32_t MW_FONT_ATTR_SIZE = 0;
constexpr int32_t MW_FONT_ATTR_WEIGHT = 1;

// The notification handler: sees a control's notifications instead of its
// parent window, with the user data.
typedef fwResult (*mwControlNotifyHandler)(fwEvent* event, uintptr_t userData);

// IControl: slots 0-5 of IBase (forwarded to the control), then these.
class IControl : public IBase {
 public:
  virtual fwResult SetControlProperty(uint32_t index, uint32_t value) = 0;  // 6
  virtual fwResult GetControlProperty(uint32_t index, uint32_t* out) = 0;   // 7
  virtual fwResult SetNavigationKey(int32_t direction, uint32_t key) = 0;   // 8
  virtual fwResult SetFontAttribute(int32_t which, uint32_t value) = 0;     // 9
  virtual fwResult SetFont(IBase* font) = 0;                                // 10
  virtual fwResult GetFontAttribute(int32_t which, uint32_t* out) = 0;      // 11
};

// What the control asks of the font objects (class 4109) of the graphics
// layer above the middleware, which implements and installs it, keeping it
// alive while installed. Until then no control font can be made (measuring
// answers {0, 0}) and SetFont keeps the size.
class mwControlFontOps {
 public:
  virtual ~mwControlFontOps() = default;
  // Gives the font the descriptor {size, weight, everything else 0}; the
  // font's answer (bit 31 set: no font).
  virtual fwResult Create(IBase* font, int32_t size, int32_t weight) = 0;
  // The font's size in pixels; false when it cannot tell.
  virtual bool GetSize(IBase* font, int16_t* out) = 0;
};
// Null uninstalls them.
void mw_SetControlFontOps(mwControlFontOps* ops);
// The operations in force; null until installed.
mwControlFontOps* mw_GetControlFontOps();

class mwControl : public mwWindow, public IControl {
 public:
  // A control of a kind (1-10); properties as a new control has them.
  explicit mwControl(int32_t kind);
  ~mwControl() override;

  // --- IBase of both tables: one reference count (the window's).
  fwResult AddRef() override { return mwWindow::AddRef(); }
  fwResult Release() override { return mwWindow::Release(); }
  // IID_CONTROL gives IControl; other ids as the window answers them.
  fwResult QueryInterface(fwClassId localId, void** out) override;

  // --- IWindow slots replaced
  // The paint dispatch: OnOwnerDraw, then (when it lets the default run)
  // OnDrawControl, on the control's own canvas.
  fwResult OnPaint(const fwRect* update) override;
  // Controls keep no scroll look of their own: MW_FAIL.
  fwResult ApplyScrollLook(uintptr_t value) override;

  // --- appended after the window's table
  virtual fwResult SetOwnerDrawActive(uint32_t value);
  // The kinds' owner-draw hook; the base lets the kind paint (MW_OK).
  virtual fwResult OnOwnerDraw(mwCanvas* canvas, const fwRect* update);
  // The kind's own painting; the base draws nothing.
  virtual fwResult OnDrawControl(mwCanvas* canvas, const fwRect* update);
  // A font size of 0 becomes the event manager's default font size (13
  // when that is 0).
  virtual fwResult InitFontSize();

  // --- IControl
  // An index outside 0-14 answers MW_E_INVALID_PARAMETER.
  fwResult SetControlProperty(uint32_t index, uint32_t value) override;
  fwResult GetControlProperty(uint32_t index, uint32_t* out) override;
  fwResult SetNavigationKey(int32_t direction, uint32_t key) override;
  fwResult SetFontAttribute(int32_t which, uint32_t value) override;
  fwResult SetFont(IBase* font) override;
  fwResult GetFontAttribute(int32_t which, uint32_t* out) override;

  // --- used by the kinds
  // A navigation key of directions 0, 1, 2 becomes 2056, 2119, 2057
  // (tested in that order); other keys are returned unchanged.
  uint32_t TranslateNavigationKey(uint32_t key) const;
  // The control's canvas, painting the control, with a reference for the
  // caller (null without memory). `fresh` first ends and drops the held one.
  mwCanvas* GetCanvas(int fresh);
  // Gives back a reference of GetCanvas (null: the held canvas), presented
  // first when `present`, its paint ended.
  void ReleaseCanvas(mwCanvas* canvas, int present);
  // The control's font (made on first use) with a reference for the
  // caller; null when none could be made.
  IBase* GetFont();
  // Sizes of texts in the control's font; {0, 0} for an empty text or
  // without a font.
  fwSize MeasureText(const char* text);
  fwSize MeasureWideText(const fwWString& text);
  fwSize MeasureCharsWidth(int32_t count);
  // Sends a notification {code, 0, param1, param2}: to the notification
  // handler when one is set (with `userData`, or the window's user data
  // when it is 0), else to the parent window, with the point of a pointer
  // code moved into the parent's positions. MW_FAIL without handler and
  // parent, or without event manager.
  fwResult Notify(uint32_t code, uintptr_t param1, uintptr_t param2, uintptr_t userData);
  // 0xff000000 makes the control transparent (mode 2); another colour
  // makes such a control opaque again. A control the user made transparent
  // stays so.
  fwResult SetTransparentBackground(uint32_t colour);

  // Owner draw and notification settings of the kinds.
  void SetOwnerDraw(uintptr_t callback, uintptr_t context) {
    m_ownerDrawCallback = callback;
    m_ownerDrawContext = context;
  }
  uintptr_t OwnerDrawCallback() const { return m_ownerDrawCallback; }
  uintptr_t OwnerDrawContext() const { return m_ownerDrawContext; }
  bool OwnerDrawActive() const { return m_ownerDrawActive != 0; }
  void SetNotifyHandler(mwControlNotifyHandler handler) { m_notifyHandler = handler; }
  mwControlNotifyHandler NotifyHandler() const { return m_notifyHandler; }
  uint32_t Property(uint32_t index) const { return index < MW_CONTROL_PROPERTY_COUNT ? m_properties[index] : 0; }
  int32_t Transparency() const { return m_transparency; }
  IBase* HeldFont() const { return m_font; }
  mwCanvas* ControlCanvas() const { return m_controlCanvas; }

 private:
  // The event manager's default font size, or 13 when it has none.
  int32_t DefaultFontSize() const;

  uintptr_t m_ownerDrawCallback = 0;
  uint32_t m_ownerDrawActive = 0;
  uintptr_t m_ownerDrawContext = 0;
  mwControlNotifyHandler m_notifyHandler = nullptr;
  uint32_t m_properties[MW_CONTROL_PROPERTY_COUNT] = {};
  IBase* m_font = nullptr;       // one reference
  mwCanvas* m_controlCanvas = nullptr;  // one reference
};

// The size of a text with the given canvas and font (white space kept);
// {0, 0} for an empty text or without canvas or font.
fwSize mw_MeasureString(const fwWString& text, mwCanvas* canvas, IBase* font);
