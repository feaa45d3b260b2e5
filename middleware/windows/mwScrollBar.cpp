/*
 * Turns an owner's content range and scroll offset into a thumb length and position in pixels, and
 * turns pointer input back into notifications. SetRange computes the thumb length and the
 * pixel-to-content scale, and SetPosition needs the stored range and that length, so the range has
 * to be set first. Painting and the geometry of arrows, track and thumb come from the renderer,
 * which is replaced together with the look and made on first use if missing. A press is classified
 * by PressAction, reported, and may start a drag; moves then report distances from an anchor until
 * release.
 */
#include "middleware/windows/mwScrollBar.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwResultCodes.h"
#include "middleware/controls/mwTextInput.h"
#include "middleware/windows/mwBarPlacement.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwScrollBarLook.h"
#include "middleware/windows/mwTheme.h"

namespace {

// An owner that answers a notification with this error part leaves the follow-up to the bar: a
// thumb press may then start a drag, and a drag report moves the anchor.
constexpr uint32_t kProcessDefault = fw_ErrorPart(FW_E_EVT_PROCESS_DEF_HANDLER);
// The pointer handlers leave the owner's default processing running.
constexpr fwResult kNotHandled = MW_E_NOT_IMPLEMENTED;
constexpr uint32_t kThemeScrollGroup = 7;

// What the bar reads of its owner: scroll position, content and client
// size.
struct OwnerView {
  explicit OwnerView(mwWindow* owner) : scroll(owner->Scroll()) {
    owner->GetContentSize(&contentWidth, &contentHeight);
    owner->GetClientWidth(0, &clientWidth);
    owner->GetClientHeight(0, &clientHeight);
  }
  fwPoint scroll;
  int32_t contentWidth = 0, contentHeight = 0, clientWidth = 0, clientHeight = 0;
};

// A press point: y in the low, x in the high 16 bits.
uintptr_t PackPress(int32_t x, int32_t y) { return uintptr_t((uint32_t(y) & 0xffffu) | (uint32_t(x) << 16)); }

}  // namespace

mwScrollBar* mw_ScrollBarOf(IBase* object) { return object ? dynamic_cast<mwScrollBar*>(object) : nullptr; }

// ------------------------------------------------------------ life cycle

mwScrollBar::mwScrollBar(int32_t orientation) : mwControl(MW_KIND_SCROLL_BAR), m_orientation(orientation) {
  mwEventManager* shell = Shell();
  if (!shell) return;
  int32_t width = 0;
  if (fw_Succeeded(shell->GetDefaultScrollBarWidth(&width))) m_barWidth = width;
  // Every new bar follows the latest default look: its colour record
  // becomes theme group 7.
  if (const uint32_t* look = shell->DefaultScrollLook()) {
    // The theme group is shared, so making a bar also affects the colours of existing bars that
    // have no record from SetColors.
    if (mwTheme* theme = mwTheme::GetInstance()) theme->SetColorGroup(kThemeScrollGroup, look + MW_LOOK_THEME);
  }
}

mwScrollBar::~mwScrollBar() {
  if (m_parent) m_parent->ForgetScrollBar(static_cast<IScrollBar*>(this), m_orientation);
  fw_Free(m_colors);
  m_colors = nullptr;
  delete m_renderer;
  m_renderer = nullptr;
  DropOwnLook();
}

void mwScrollBar::DropOwnLook() {
  if (m_ownsLook) delete m_look;
  m_ownsLook = 0;
  m_look = nullptr;
}

// A look the bar made itself is kept. The renderer stays as it was, and a later OnPaint gives the
// bar a look of its own through EnsureLook.
void mwScrollBar::ForgetLook(const mwScrollLook* look) {
  if (m_look == look && !m_ownsLook) m_look = nullptr;
}

// The bases of the bar lie at different addresses, so the pointer written depends on the id asked
// for. No reference is added here.
fwResult mwScrollBar::QueryInterface(fwClassId localId, void** out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  switch (localId) {
    case CLSID_VSCROLLBAR:
    case CLSID_HSCROLLBAR: *out = static_cast<IScrollBar*>(this); return MW_OK;
    case IID_CONTROL: *out = static_cast<IControl*>(this); return MW_OK;
    case IID_BASE_OBJECT:
    case CLSID_WINDOW: *out = static_cast<mwWindow*>(this); return MW_OK;
    default: *out = nullptr; return MW_E_INVALID_PARAMETER;
  }
}

// ------------------------------------------------------------ look and renderer

void mwScrollBar::SetLook(const mwScrollLook* look) {
  if (look && look->Kind() == 0 && m_look && m_look->Kind() == 0) return;
  DropOwnLook();
  delete m_renderer;
  m_renderer = nullptr;
  m_look = look;
  switch (look ? look->Kind() : 0) {
    case 0:
    case 1:
    case 2:
    case 5:
    case 9: m_renderer = mw_NewScrollRenderer(look ? look->Kind() : 0, this); break;
    default: break;  // the default renderer comes on first use
  }
}

mwScrollRenderer* mwScrollBar::Renderer() {
  if (!m_renderer) m_renderer = mw_NewScrollRenderer(0, this);
  return m_renderer;
}

int32_t mwScrollBar::ArrowLength() {
  mwScrollRenderer* renderer = Renderer();
  return renderer ? renderer->GetArrowLength() : 0;
}

// m_ownsLook marks the record for deletion in DropOwnLook; one passed to SetLook stays with its
// owner.
bool mwScrollBar::EnsureLook() {
  if (m_look) return true;
  mwScrollLook* own = mwScrollLook::NewBarDefault();
  if (!own) return false;
  m_look = own;
  m_ownsLook = 1;
  return true;
}

const uint32_t* mwScrollBar::ColorRecord() const {
  if (m_colors) return m_colors;
  mwTheme* theme = mwTheme::GetInstance();
  return theme ? theme->Group(kThemeScrollGroup) : nullptr;
}

int32_t mwScrollBar::Length() const {
  if (m_orientation == MW_SCROLL_VERTICAL) return m_rect.Height();
  if (m_orientation == MW_SCROLL_HORIZONTAL) return m_rect.Width();
  return 0;
}

// ------------------------------------------------------------ IScrollBar

fwResult mwScrollBar::Create(const fwRect* rect, IBase* owner, uintptr_t userData) {
  mwWindow* ownerWindow = mw_WindowOf(owner);
  if (!ownerWindow) return MW_E_INVALID_PARAMETER;
  m_parent = ownerWindow;
  // A renderer made before this call, for example by SetLook, is kept, and the owner's look record
  // is then not asked for.
  if (!m_renderer) {
    if (const mwScrollLook* look = ownerWindow->ScrollLookRecord()) SetLook(look);
    // One retry when the renderer cannot be made at once.
    if (!Renderer() && !Renderer()) return MW_FAIL;
  }
  // Init runs before the renderer's Create so that a registered custom draw and its arrow metrics
  // are in place when Create calls SetRange.
  m_renderer->Init();
  // A bar made without a rectangle starts empty.
  const fwRect empty;
  fwResult result = m_renderer->Create(rect ? rect : &empty, owner, userData);
  m_userData = userData;
  InitFontSize();
  return result;
}

fwResult mwScrollBar::SetOrientation(int32_t orientation) {
  if (orientation != m_orientation) {
    m_orientation = orientation;
    InvalidateRect(nullptr, 0);
    Update();
  }
  return MW_OK;
}

fwResult mwScrollBar::GetOrientation(int32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_orientation;
  return MW_OK;
}

// Sizes the thumb as track * length / range. With length 200, arrows of 8 and range 800 the track
// is 184, the scale 4.0 and the thumb 184 * 200 / 800 = 46. The product is taken in 64 bits so
// that it cannot overflow.
fwResult mwScrollBar::SetRange(uint32_t range) {
  m_range = range;
  const int64_t length = Length();
  const int64_t arrow = ArrowLength();
  const int64_t track = OwnerDrawActive() ? length : length - 2 * arrow;
  // A stored range of 0 means the content fits: scale and thumb length become 0, and GetRange
  // returns 0 too.
  if (int64_t(range) <= length) m_range = 0;
  m_scale = length > 0 ? float(m_range) / float(length) : 0.0f;
  int64_t thumb = 0;
  if (m_range != 0) {
    mwScrollRenderer* renderer = Renderer();
    const int64_t minimum = renderer ? renderer->GetMinThumbLength() : 0;
    thumb = track * length / int64_t(m_range);
    if (thumb <= minimum) thumb = minimum;
    // A bar shorter than its arrows and the minimum thumb keeps the thumb
    // inside what track there is.
    if (thumb > track) thumb = track;
    if (thumb < 0) thumb = 0;
    // m_thumbLength has 16 bits; without the cap a longer thumb would wrap.
    if (thumb > 0xffff) thumb = 0xffff;
  }
  if (uint16_t(thumb) != m_thumbLength) {
    m_thumbLength = uint16_t(thumb);
    InvalidateRect(nullptr, 0);
    Update();
  }
  return MW_OK;
}

fwResult mwScrollBar::GetRange(uint32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_range;
  return MW_OK;
}

// Maps a content offset to pixels from the start of the track. With length 200, arrows of 8, range
// 800 and thumb 46 the room is 138, so offset 300 gives 138 * 300 / 600 = 69. Content that fits
// gives 0, which also keeps the divisor above zero.
fwResult mwScrollBar::SetPosition(uint32_t offset) {
  const int64_t length = Length();
  const int64_t track = length - 2 * int64_t(ArrowLength());
  const int64_t room = track - m_thumbLength;
  int64_t position = 0;
  if (int64_t(m_range) > length) position = room * int64_t(offset) / (int64_t(m_range) - length);
  // The thumb ends at the end of the track at the most, and never starts
  // before the track.
  if (position > room) position = room;
  // Tested last because room is negative when the thumb is longer than the track.
  if (position < 0) position = 0;
  if (uint32_t(position) != m_thumbPos) {
    m_thumbPos = uint32_t(position);
    InvalidateRect(nullptr, 0);
    Update();
  }
  return MW_OK;
}

// Returns the thumb's pixel position, not the offset given to SetPosition: 69, not 300, in the
// example there.
fwResult mwScrollBar::GetPosition(uint32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_thumbPos;
  return MW_OK;
}

fwResult mwScrollBar::SetNotifyHandler(mwControlNotifyHandler handler) {
  mwControl::SetNotifyHandler(handler);
  return MW_OK;
}

fwResult mwScrollBar::SetBarWidth(int32_t width) {
  m_barWidth = width;
  return MW_OK;
}

fwResult mwScrollBar::SelectColorSet1(int flag) {
  m_set1 = flag ? 1 : 0;
  return MW_OK;
}

fwResult mwScrollBar::SelectColorSet2(int flag) {
  m_set2 = flag ? 1 : 0;
  return MW_OK;
}

// Copies the words, so the caller keeps its record. The buffer is allocated once, reused by later
// calls and preferred by ColorRecord.
fwResult mwScrollBar::SetColors(const uint32_t* record) {
  if (!record) return MW_E_INVALID_PARAMETER;
  if (!m_colors) {
    m_colors = static_cast<uint32_t*>(fw_Alloc(MW_SCROLL_COLOR_WORDS * sizeof(uint32_t)));
    if (!m_colors) return MW_FAIL;
  }
  std::memcpy(m_colors, record, MW_SCROLL_COLOR_WORDS * sizeof(uint32_t));
  return MW_OK;
}

// ------------------------------------------------------------ window handlers

fwResult mwScrollBar::ApplyScrollLook(uintptr_t) { return OnPaint(nullptr); }

fwResult mwScrollBar::OnPaint(const fwRect*) {
  if (m_parent && m_parent->OwnsOffscreen()) return MW_OK;
  mwScrollRenderer* renderer = Renderer();
  if (!renderer || !EnsureLook()) return MW_FAIL;
  mwCanvas* canvas = GetCanvas(1);
  if (!canvas) {
    // Without a canvas the paint only ends.
    if (mwCanvas* held = ControlCanvas()) held->EndPaint();
    return MW_FAIL;
  }
  fwResult result = renderer->Paint(canvas);
  ReleaseCanvas(canvas, 1);
  return result;
}

// Thumb length and scale depend on the bar's length, so the range is applied again. A range stored
// as 0 stays 0 until SetRange is called, and the position is not recomputed here.
fwResult mwScrollBar::OnSize(const fwSize*) {
  if (m_range != 0) SetRange(m_range);
  return MW_OK;
}

fwResult mwScrollBar::Report(uint32_t code, uintptr_t param1, uintptr_t param2) {
  return Notify(code, param1, param2, 0);
}

// Classifies a press given in the space of the renderer's rectangles, testing the first arrow, the
// second arrow and then the track. An arrow with nothing to scroll gives 0, and OnMouseDown then
// sends no notification.
uint32_t mwScrollBar::PressAction(int32_t sx, int32_t sy, uintptr_t* param2) {
  *param2 = 0;
  mwScrollRenderer* renderer = Renderer();
  if (!renderer || !m_parent) return 0;
  const OwnerView view(m_parent);
  const fwPoint scroll = view.scroll;
  const int32_t contentWidth = view.contentWidth, contentHeight = view.contentHeight;
  const int32_t clientWidth = view.clientWidth, clientHeight = view.clientHeight;
  const int32_t ownerKind = m_parent->Kind();
  if (Vertical()) {
    if (renderer->HitFirstArrow(sx, sy)) {
      bool always = ownerKind == MW_KIND_LIST_BOX || ownerKind == MW_KIND_TEXT_INPUT;
      return (scroll.y > 0 || always) ? MW_SB_LINE_UP : 0;
    }
    if (renderer->HitSecondArrow(sx, sy)) {
      // With content 500 and client 200, offset 300 still passes (500 > 499) and offset 301 does
      // not.
      bool more = int64_t(contentHeight) > int64_t(scroll.y) + clientHeight - 1;
      return (more || ownerKind == MW_KIND_LIST_BOX) ? MW_SB_LINE_DOWN : 0;
    }
    if (renderer->HitTrack(sx, sy)) {
      int side = renderer->ThumbSide(sx, sy);
      if (side == 0) {
        *param2 = PackPress(sx, sy);
        return MW_SB_THUMB;
      }
      return side > 0 ? MW_SB_PAGE_DOWN : MW_SB_PAGE_UP;
    }
    return 0;
  }
  if (renderer->HitFirstArrow(sx, sy)) return scroll.x > 0 ? MW_SB_LINE_LEFT : 0;
  if (renderer->HitSecondArrow(sx, sy)) {
    return int64_t(contentWidth) > int64_t(scroll.x) + clientWidth - 1 ? MW_SB_LINE_RIGHT : 0;
  }
  *param2 = PackPress(sx, sy);
  if (renderer->HitTrack(sx, sy)) {
    int side = renderer->ThumbSide(sx, sy);
    if (side == 0) return MW_SB_THUMB;
    *param2 = 0;
    return side > 0 ? MW_SB_PAGE_RIGHT : MW_SB_PAGE_LEFT;
  }
  // A press between an arrow and the track can land here, since GetTrackRect leaves one pixel free
  // at either end. The horizontal bar reports it with the point in param2; the vertical bar
  // returns 0.
  return MW_SB_OUTSIDE;
}

void mwScrollBar::MoveFocusForPress(uint32_t state) {
  mwEventManager* shell = Shell();
  if (!shell) return;
  mwWindow* focus = shell->FocusWindow();
  if (focus && focus->Kind() == MW_KIND_TEXT_INPUT) {
    // The text input's auto-fill list goes.
    if (auto* input = dynamic_cast<mwTextInput*>(focus)) input->TurnAutoFillOff();
    if (mwWindow* target = shell->GetTargetWindow()) target->SetFocus();
    return;
  }
  // Leaves the focus alone, so a focused top-layer list box does not reach the Show(0, 1) below
  // through a press on its own bar.
  if (m_parent && m_parent->Kind() == MW_KIND_LIST_BOX && state == 0) return;
  if (focus && focus->Kind() == MW_KIND_LIST_BOX && (focus->Style() & MWS_TOPLAYER)) {
    mwHold<mwWindow> hold(focus);
    focus->Show(0, 1);
    if (mwWindow* target = shell->GetTargetWindow()) target->SetFocus();
  }
}

fwResult mwScrollBar::OnMouseDown(mwPointerInput input) {
  if (!m_parent) return kNotHandled;
  const fwPoint at = input.ContentPoint();
  const int32_t x = at.x, y = at.y;
  m_pressed = 1;
  // The origin moves the point into the space of the renderer's rectangles; the drag anchor keeps
  // the unshifted x and y.
  const int32_t sx = x + m_originX;
  const int32_t sy = y + m_originY;
  uintptr_t param2 = 0;
  const uint32_t action = PressAction(sx, sy, &param2);
  if (action == 0) return kNotHandled;
  MoveFocusForPress(input.state);
  // Taken before Report because the owner's handler runs inside it and the bar's members are still
  // used afterwards.
  mwHold<mwWindow> hold(this);
  fwResult answer = Report(Vertical() ? MW_SBN_VPRESS : MW_SBN_HPRESS, action, param2);
  if (action != MW_SB_THUMB || fw_ErrorPart(answer) != kProcessDefault) return kNotHandled;
  int32_t mode = 0;
  mwEventManager* shell = Shell();
  if (shell) shell->GetPointerMode(&mode);
  if (mode == MW_POINTER_SHOWN) return kNotHandled;
  m_anchorX = x;
  m_anchorY = y;
  m_dragging = 1;
  SetCapture();
  return kNotHandled;
}

fwResult mwScrollBar::OnMouseUp(mwPointerInput) {
  if (!m_parent || !m_pressed) return kNotHandled;
  m_pressed = 0;
  if (m_dragging) {
    m_dragging = 0;
    ReleaseCapture();
  }
  return kNotHandled;
}

fwResult mwScrollBar::OnMouseMove(int32_t x, int32_t y) {
  if (!m_dragging || !m_parent) return kNotHandled;
  int64_t dx = int64_t(x) - m_anchorX;
  int64_t dy = int64_t(y) - m_anchorY;
  const OwnerView view(m_parent);
  const fwPoint scroll = view.scroll;
  const int32_t contentWidth = view.contentWidth, contentHeight = view.contentHeight;
  const int32_t clientWidth = view.clientWidth, clientHeight = view.clientHeight;
  const int64_t length = Length();
  const int64_t track = length - 2 * int64_t(ArrowLength());
  const int64_t thumbEnd = int64_t(m_thumbLength) + m_thumbPos;
  bool accepted = false;
  bool reported = false;
  fwResult answer = MW_OK;
  mwHold<mwWindow> hold(this);
  if (Vertical()) {
    if (thumbEnd + dy > track) {
      // The thumb would pass the end of the track: only what content is
      // left below counts.
      if (int64_t(contentHeight) > int64_t(scroll.y) + clientHeight - 1)
        dy = int64_t(contentHeight) - clientHeight - scroll.y + 1;
      if (dy <= 0) accepted = true;
    }
    // The scale turns thumb pixels into content units: at 4.0 a move of 5 gives 20.
    const int32_t distance = int32_t(float(dy) * m_scale);
    if (distance != 0 && y >= 0 && y <= length) {
      // param1 stays the x part and param2 the y part in both orientations; the one along the bar
      // is scaled, the other is raw pixels. The casts keep negative distances signed.
      answer = Report(MW_SBN_VDRAG, uintptr_t(intptr_t(dx)), uintptr_t(intptr_t(distance)));
      reported = true;
    }
  } else {
    if (thumbEnd + dx > track) {
      if (int64_t(contentWidth) > int64_t(scroll.x) + clientWidth - 1)
        dx = int64_t(contentWidth) - clientWidth - scroll.x + 1;
      if (dx == 0) accepted = true;
    }
    const int32_t distance = int32_t(float(dx) * m_scale);
    if (distance != 0 && x >= 0 && x <= length) {
      answer = Report(MW_SBN_HDRAG, uintptr_t(intptr_t(distance)), uintptr_t(intptr_t(dy)));
      reported = true;
    }
  }
  // The anchor follows the pointer when the owner answers process-default, or when the end is
  // reached with nothing reported. Otherwise the next move is measured from the old anchor.
  if ((reported && fw_ErrorPart(answer) == kProcessDefault) || (accepted && !reported)) {
    m_anchorX = x;
    m_anchorY = y;
  }
  return kNotHandled;
}
