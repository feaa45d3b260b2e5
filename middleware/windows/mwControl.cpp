/*
 * Paints, measures and reports for the form controls on top of the window class. A paint takes a
 * canvas from GetCanvas, offers it to the owner-draw hook, runs the kind's own drawing when the
 * hook asks for default handling, and gives the canvas back through ReleaseCanvas. The font is
 * made lazily from the size and weight in the property table, and the measuring methods share it
 * and the held canvas. Notify carries events outward, to a handler or through the event manager to
 * the parent. Canvases and fonts are handed out with a reference that the taker must give back.
 */
#include "middleware/windows/mwControl.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwResultCodes.h"
#include "middleware/mwManager.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwEventManager.h"

namespace {

mwControlFontOps* g_fontOps = nullptr;

// Hook answers are compared by their error part, so the remaining bits of a result do not matter
// to the paint dispatch.
constexpr uint32_t kProcessDefault = fw_ErrorPart(FW_E_EVT_PROCESS_DEF_HANDLER);

// Pointer events whose point a notification carries into the parent's
// positions (the press-cancelled event 0x200c carries none).
bool IsPointerCode(uint32_t code) { return code >= EV_MOUSE_DOWN && code <= EV_MOUSE_MOVE && code != EV_PRESS_CANCELLED; }

// Properties of a new control, the font size aside.
constexpr uint32_t kInitialProperties[MW_CONTROL_PROPERTY_COUNT] = {
    0, 1, 0, KC_SOFT_LEFT, KC_SOFT_RIGHT, KC_OK, 0, 2, 1, 0, 0, 0, 0, 0, 0,
};

}  // namespace

void mw_SetControlFontOps(mwControlFontOps* ops) { g_fontOps = ops; }

mwControlFontOps* mw_GetControlFontOps() { return g_fontOps; }

mwControl::mwControl(int32_t kind) {
  m_kind = kind;
  std::memcpy(m_properties, kInitialProperties, sizeof m_properties);
  // Filled after the copy, which would otherwise put the table's 0 over it.
  m_properties[MW_CPROP_FONT_SIZE] = uint32_t(DefaultFontSize());
}

mwControl::~mwControl() {
  // The member is cleared before EndPaint and Release, so a call coming back into this control
  // finds no held canvas.
  if (mwCanvas* canvas = m_controlCanvas) {
    m_controlCanvas = nullptr;
    canvas->EndPaint();
    canvas->Release();
  }
  if (IBase* font = m_font) {
    m_font = nullptr;
    font->Release();
  }
}

int32_t mwControl::DefaultFontSize() const {
  uint32_t word = 0;
  if (mwEventManager* shell = Shell()) {
    // The event manager checks the out word before the option is read.
    if (fw_Succeeded(shell->CheckOptionOut(0, &word))) word = shell->OptionWord1();
  }
  return word ? int32_t(word) : MW_CONTROL_DEFAULT_FONT_SIZE;
}

fwResult mwControl::QueryInterface(fwClassId localId, void** out) {
  if (localId == IID_CONTROL) {
    if (!out) return MW_E_INVALID_PARAMETER;
    *out = static_cast<IControl*>(this);
    return MW_OK;
  }
  return mwWindow::QueryInterface(localId, out);
}

// ------------------------------------------------------------ painting

fwResult mwControl::OnPaint(const fwRect* update) {
  mwCanvas* canvas = GetCanvas(1);
  if (!canvas) return MW_FAIL;
  fwResult result = OnOwnerDraw(canvas, update);
  if (fw_ErrorPart(result) == kProcessDefault) OnDrawControl(canvas, update);
  ReleaseCanvas(canvas, 1);
  return MW_OK;
}

fwResult mwControl::ApplyScrollLook(uintptr_t) { return MW_FAIL; }

fwResult mwControl::SetOwnerDrawActive(uint32_t value) {
  m_ownerDrawActive = value;
  return MW_OK;
}

fwResult mwControl::OnOwnerDraw(mwCanvas*, const fwRect*) { return MW_OK; }

fwResult mwControl::OnDrawControl(mwCanvas*, const fwRect*) { return MW_OK; }

fwResult mwControl::InitFontSize() {
  // Replaces a size of 0 and nothing else, so a size set earlier survives.
  if (m_properties[MW_CPROP_FONT_SIZE] == 0) m_properties[MW_CPROP_FONT_SIZE] = uint32_t(DefaultFontSize());
  return MW_OK;
}

mwCanvas* mwControl::GetCanvas(int fresh) {
  if (fresh && m_controlCanvas) {
    mwCanvas* old = m_controlCanvas;
    m_controlCanvas = nullptr;
    old->EndPaint();
    old->Release();
  }
  if (!m_controlCanvas) {
    mwManager* manager = mw_PeekManager();
    mwCanvas* canvas = manager ? manager->AllocCanvas() : nullptr;
    if (!canvas) return nullptr;
    // This reference belongs to m_controlCanvas. The one added at the end of the method is the
    // caller's and goes back through ReleaseCanvas, so the canvas stays held between paints.
    canvas->AddRef();
    m_controlCanvas = canvas;
  }
  // A canvas that is painting already goes on with that paint.
  m_controlCanvas->BeginPaint(static_cast<mwWindow*>(this), 0);
  m_controlCanvas->AddRef();
  return m_controlCanvas;
}

void mwControl::ReleaseCanvas(mwCanvas* canvas, int present) {
  if (!canvas) canvas = m_controlCanvas;
  if (!canvas) return;
  if (present) canvas->Present();
  canvas->EndPaint();
  canvas->Release();
}

// ------------------------------------------------------------ font and text

IBase* mwControl::GetFont() {
  if (!m_font) {
    if (!g_fontOps) return nullptr;
    fwRef object;
    if (!fw_CreateInstance(&object, CLSID_FONT)) return nullptr;
    int32_t size = int32_t(m_properties[MW_CPROP_FONT_SIZE]);
    // SetControlProperty stores any value, so the size can be 0 or, read as signed, negative; both
    // fall back to 13.
    if (size <= 0) size = MW_CONTROL_DEFAULT_FONT_SIZE;
    if (!fw_Succeeded(g_fontOps->Create(object.Get(), size, int32_t(m_properties[MW_CPROP_FONT_WEIGHT]))))
      return nullptr;
    // Kept after Create has succeeded; a failure leaves m_font null and the next call tries again.
    // The size and weight properties are read while the font is being made, not on later calls.
    m_font = object.Detach();
  }
  m_font->AddRef();
  return m_font;
}

fwSize mw_MeasureString(const fwWString& text, mwCanvas* canvas, IBase* font) {
  fwSize size;
  if (!canvas || !font || text.GetLength() == 0) return size;
  static_cast<ICanvasText*>(canvas)->MeasureWideText(font, text.GetBuffer(), 0, text.GetLength(), &size, MW_WS_KEEP,
                                                     0);
  return size;
}

fwSize mwControl::MeasureText(const char* text) {
  fwSize size;
  if (!text || !*text) return size;
  fwRef font;
  *font.Slot() = GetFont();
  if (!font) return size;
  mwCanvas* canvas = GetCanvas(0);
  if (!canvas) return size;
  canvas->MeasureText(font.Get(), text, 0, int32_t(std::strlen(text)), &size);
  ReleaseCanvas(canvas, 1);
  return size;
}

fwSize mwControl::MeasureWideText(const fwWString& text) {
  fwSize size;
  if (text.GetLength() == 0) return size;
  fwRef font;
  *font.Slot() = GetFont();
  if (!font) return size;
  mwCanvas* canvas = GetCanvas(0);
  if (!canvas) return size;
  size = mw_MeasureString(text, canvas, font.Get());
  ReleaseCanvas(canvas, 1);
  return size;
}

fwSize mwControl::MeasureCharsWidth(int32_t count) {
  if (count <= 0) return fwSize();
  char* text = static_cast<char*>(fw_Alloc(size_t(count) + 1));
  if (!text) return fwSize();
  // The letter A stands for an average character: a count of 3 measures "AAA" from a buffer of 4
  // bytes, the last one the ending zero.
  std::memset(text, 'A', size_t(count));
  text[count] = 0;
  fwSize size = MeasureText(text);
  fw_Free(text);
  return size;
}

// ------------------------------------------------------------ IControl

fwResult mwControl::SetControlProperty(uint32_t index, uint32_t value) {
  // The indexes come from the outside core: one beyond the table is refused.
  if (index >= MW_CONTROL_PROPERTY_COUNT) return MW_E_INVALID_PARAMETER;
  m_properties[index] = value;
  return MW_OK;
}

fwResult mwControl::GetControlProperty(uint32_t index, uint32_t* out) {
  if (!out) return MW_FAIL;
  if (index >= MW_CONTROL_PROPERTY_COUNT) return MW_E_INVALID_PARAMETER;
  *out = m_properties[index];
  return MW_OK;
}

// The table holds the keys in the order 0, 2, 1, so direction 1 writes indexes 5 and 8, not 4 and
// 7. An unknown direction changes nothing and still answers MW_OK.
fwResult mwControl::SetNavigationKey(int32_t direction, uint32_t key) {
  switch (direction) {
    case 0:
      m_properties[MW_CPROP_NAV_KEY_0] = key;
      m_properties[MW_CPROP_NAV_DIR_0] = 0;
      break;
    case 1:
      m_properties[MW_CPROP_NAV_KEY_1] = key;
      m_properties[MW_CPROP_NAV_DIR_1] = 1;
      break;
    case 2:
      m_properties[MW_CPROP_NAV_KEY_2] = key;
      m_properties[MW_CPROP_NAV_DIR_2] = 2;
      break;
    default: break;
  }
  return MW_OK;
}

// A new control's slots hold the very codes returned here, so its keys map to themselves. After
// SetNavigationKey(0, k) the key k comes back as KC_SOFT_LEFT, and a key stored for two directions
// goes to the first test that matches.
uint32_t mwControl::TranslateNavigationKey(uint32_t key) const {
  if (key == m_properties[MW_CPROP_NAV_KEY_0]) return KC_SOFT_LEFT;
  if (key == m_properties[MW_CPROP_NAV_KEY_1]) return KC_OK;
  if (key == m_properties[MW_CPROP_NAV_KEY_2]) return KC_SOFT_RIGHT;
  return key;
}

fwResult mwControl::SetFontAttribute(int32_t which, uint32_t value) {
  if (which == MW_FONT_ATTR_SIZE) m_properties[MW_CPROP_FONT_SIZE] = value;
  else if (which == MW_FONT_ATTR_WEIGHT) m_properties[MW_CPROP_FONT_WEIGHT] = value;
  return MW_OK;
}

fwResult mwControl::GetFontAttribute(int32_t which, uint32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  // An unknown attribute leaves the caller's word as it was and still answers MW_OK, so the caller
  // should preset it.
  if (which == MW_FONT_ATTR_SIZE) *out = m_properties[MW_CPROP_FONT_SIZE];
  else if (which == MW_FONT_ATTR_WEIGHT) *out = m_properties[MW_CPROP_FONT_WEIGHT];
  return MW_OK;
}

fwResult mwControl::SetFont(IBase* font) {
  if (!font) return MW_E_INVALID_PARAMETER;
  if (IBase* old = m_font) {
    m_font = nullptr;
    old->Release();
  }
  void* itf = nullptr;
  fw_QueryInterface(font, CLSID_FONT, &itf);
  if (!itf) return MW_FAIL;
  m_font = static_cast<IBase*>(itf);
  // The size property follows the new font, so that GetFontAttribute answers what is really drawn.
  // Without installed operations, or when they cannot tell, the old number stays.
  int16_t size = 0;
  if (g_fontOps && g_fontOps->GetSize(m_font, &size)) m_properties[MW_CPROP_FONT_SIZE] = uint32_t(int32_t(size));
  return MW_OK;
}

// ------------------------------------------------------------ notification

fwResult mwControl::Notify(uint32_t code, uintptr_t param1, uintptr_t param2, uintptr_t userData) {
  fwEvent event = {code, 0, param1, param2};
  // A handler gets the point exactly as the control sent it; the shift into the parent's positions
  // below applies to the parent route alone.
  if (m_notifyHandler) return m_notifyHandler(&event, userData ? userData : m_userData);
  if (!m_parent) return MW_FAIL;
  if (IsPointerCode(code)) {
    fwRect rect;
    GetRect(1, &rect);
    uint32_t point = uint32_t(param2);
    // The point is packed with x in the low and y in the high 16 bits. With param2 0x0014000A (10,
    // 20) and a rectangle at (100, 50) the sums are 110 and 70, giving 0x0046006E. Unsigned sums
    // let a negative edge wrap correctly: 10 with a left of -4 gives 6.
    uint32_t x = (point & 0xffffu) + uint32_t(rect.left);
    uint32_t y = (point >> 16) + uint32_t(rect.top);
    event.param2 = uintptr_t((x & 0xffffu) | (y << 16));
  }
  mwEventManager* shell = Shell();
  if (!shell) return MW_FAIL;
  return shell->SendEvent(m_parent, &event);
}

fwResult mwControl::SetTransparentBackground(uint32_t colour) {
  // Mode 1: the user asked for transparency; the control leaves it alone.
  if (m_transparency == 1) return MW_OK;
  // Mode 2 records that the colour caused the transparency, so a later opaque colour undoes just
  // that and leaves a style set by other means alone.
  if (colour == 0xff000000u) {
    m_style |= MWS_TRANSPARENT;
    m_transparency = 2;
  } else if (m_transparency == 2) {
    m_style &= ~MWS_TRANSPARENT;
    m_transparency = 0;
  }
  return MW_OK;
}
