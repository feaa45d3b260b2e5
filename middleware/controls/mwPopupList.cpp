/*
 * Keeps a growable array of text items and shows one of them as a label beside or between two
 * arrows. Two indices carry the state: stepping moves the current one through ShowItem, and
 * Confirm copies it into the selected one before notifying. ShowItem replaces the label, restarts
 * the marquee and repaints, so keys, wheel, pointer scrolls and arrow taps all continue there.
 * Painting reads a cached label rectangle, which changes of text, style, size and focus mark
 * stale. Two timers run beside this: one clears the pressed arrow, the other shifts a focused
 * label that is too wide for its area.
 */
#include "middleware/controls/mwPopupList.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwString.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwResultCodes.h"
#include "middleware/controls/mwControlDraw.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwTextLines.h"
#include "middleware/windows/mwTheme.h"

namespace {

constexpr uint32_t kUtf8 = 70;
constexpr fwResult kNotHandled = MW_E_NOT_IMPLEMENTED;
constexpr fwResult kTaken = MW_HANDLED;
constexpr fwResult kNoFont = GX_E_FONT_NOT_CREATED;
constexpr fwResult kSkipOwnPaint = FW_E_EVT_PASS_DEF_HANDLER;
// First words of the colour sets in theme group 8.
constexpr uint32_t kNormalSet = 0, kHighlightedSet = 3, kFocusedSet = 6;
// The zones of the side look's arrows and of the stacked look's column.
constexpr int32_t kSideZone = 28;
// Both widths serve the hit tests in OnMouseUp alone. The arrows and the text area are laid out
// from m_arrowSize, so changing a zone does not move what is drawn.
constexpr int32_t kStackedZone = 14;

using mwdraw::Line;
using mwdraw::Point;
using mwdraw::UsePen;

// Flips the three colour bytes and clears the top one: 0x102030 becomes 0xEFDFCF. A pressed arrow
// is drawn in this colour.
mwColor Inverted(mwColor c) { return 0x00ffffffu & ~c; }

}  // namespace

mwPopupList* mw_PopupListOf(IBase* object) { return object ? dynamic_cast<mwPopupList*>(object) : nullptr; }

mwPopupList::mwPopupList() : mwTabledControl(9) {
  SetNotifyHandler(nullptr);
  LookUpDrawHook();
}

// The records go first, because RemoveAll reads their pointers from the array freed next. The
// hook's insets are not freed: m_hookInsets only points at the registered values.
mwPopupList::~mwPopupList() {
  RemoveAll();
  fw_Free(m_items);
  m_items = nullptr;
  StopMarquee();
  m_pressTimer.Stop();
  fw_Free(m_drawText);
  fw_Free(m_drawInfo);
}

// Runs from the constructor, so the search uses the initial style 0, and a later style change does
// not repeat it. Without a shell or a registered hook the control keeps its own painting and
// m_drawInfo stays null.
void mwPopupList::LookUpDrawHook() {
  uintptr_t hook = 0, insets = 0, user = 0;
  mwEventManager* shell = Shell();
  const int found = shell ? shell->FindCustomDraw(CLSID_POPUP_LIST, m_listStyle, &hook, &insets, &user) : 0;
  if (!found) return;
  SetOwnerDraw(hook, user);
  SetOwnerDrawActive(1);
  m_hookInsets = reinterpret_cast<const int32_t*>(insets);
  m_drawInfo = static_cast<mwPopupListDrawInfo*>(fw_Alloc(sizeof(mwPopupListDrawInfo)));
  if (m_drawInfo) {
    std::memset(m_drawInfo, 0, sizeof *m_drawInfo);
    m_drawInfo->previousPressed = 1;
  }
}

// Each cast picks the base the caller will use the untyped pointer as; the bases may lie at
// different addresses, so the casts cannot be merged. No reference is added here.
fwResult mwPopupList::QueryInterface(fwClassId localId, void** out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  switch (localId) {
    case CLSID_POPUP_LIST: *out = static_cast<IPopupList*>(this); return MW_OK;
    case IID_CONTROL: *out = static_cast<IControl*>(this); return MW_OK;
    case IID_BASE_OBJECT:
    case CLSID_WINDOW: *out = static_cast<mwWindow*>(this); return MW_OK;
    default: *out = nullptr; return MW_E_INVALID_PARAMETER;
  }
}

fwResult mwPopupList::Create(const fwRect* rect, IBase* parent, uintptr_t userData) {
  const fwResult result = mwWindow::Create(0, rect, parent, userData);
  TakeColors(kNormalSet);
  InitFontSize();
  return result;
}

// Fills entries 0 to 2 from the set starting at `first` and entries 3 to 5 from words 12 to 14,
// which are the same for every set. Without a theme the previous colours stay.
void mwPopupList::TakeColors(uint32_t first) {
  mwTheme* theme = mwTheme::GetInstance();
  if (!theme) return;
  for (uint32_t i = 0; i < 3; ++i) m_colors[i] = theme->Color(MW_THEME_POPUP_LIST, first + i);
  for (uint32_t i = 0; i < 3; ++i) m_colors[3 + i] = theme->Color(MW_THEME_POPUP_LIST, 12 + i);
}

// Does nothing while there is no event manager, so the setters that call it also work before the
// window can paint.
void mwPopupList::Redraw() {
  if (!EventManager()) return;
  InvalidateRect(nullptr, 0);
  Update();
}

fwResult mwPopupList::SetListStyle(uint32_t style) {
  if (style == m_listStyle) return MW_OK;
  m_listStyle = style;
  // The ellipsis bits and the side bit both change the label's rectangle, so it must be stale
  // before the repaint.
  m_layoutValid = 0;
  Redraw();
  StartMarquee();
  return MW_OK;
}

fwResult mwPopupList::GetListStyle(uint32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_listStyle;
  return MW_OK;
}

// ------------------------------------------------------------ sizes

fwSize mwPopupList::FinishSize(fwSize size) {
  // Half the text height, rounded down to an even number and at least 6: height 22 gives 11, then
  // 10; height 10 gives 5, then 4, then 6. Nothing else sets m_arrowSize, so asking for a size
  // also decides how large the arrows are painted.
  int32_t a = size.height / 2;
  if (a & 1) --a;
  if (a < 6) a = 6;
  m_arrowSize = a;
  m_layoutValid = 0;
  // Insets that are all zero count as none. Otherwise the first two widen the size and the last
  // two heighten it, in place of the room for the control's own arrows and frame.
  if (m_hookInsets && (m_hookInsets[0] || m_hookInsets[1] || m_hookInsets[2] || m_hookInsets[3]))
    return fwSize(size.width + m_hookInsets[0] + m_hookInsets[1], size.height + m_hookInsets[2] + m_hookInsets[3]);
  return fwSize(size.width + 2 * (a + 2), size.height + 4);
}

fwResult mwPopupList::GetPreferredSize(int32_t chars, fwSize* out) {
  if (chars < 1 || !out) return MW_E_INVALID_PARAMETER;
  *out = FinishSize(MeasureCharsWidth(chars));
  return MW_OK;
}

// An empty string passes the null test but leaves `wide` empty, and GetTextSize then refuses it.
fwResult mwPopupList::GetTextSizeUtf8(const char* text, fwSize* out) {
  if (!text || !out) return MW_E_INVALID_PARAMETER;
  fwWString wide;
  if (*text) wide.Decode(kUtf8, text);
  return GetTextSize(wide, out);
}

fwResult mwPopupList::GetTextSize(const fwWString& text, fwSize* out) {
  if (text.GetLength() == 0 || !out) return MW_E_INVALID_PARAMETER;
  *out = FinishSize(MeasureWideText(text));
  return MW_OK;
}

// With a client width of 100 and an arrow size of 10, the side look leaves 22 to 78 for the text
// and the stacked look 0 to 80. Label layout and marquee share this area, so both judge "too wide"
// alike.
fwRect mwPopupList::TextArea() const {
  fwRect r;
  const_cast<mwPopupList*>(this)->GetClientRect(&r);
  const int32_t a = m_arrowSize;
  if (m_listStyle & MW_PLS_SIDE) return fwRect(r.left + 2 * (a + 1), r.top + 1, r.right - 2 * (a + 1), r.bottom - 2);
  return fwRect(r.left, r.top + 1, r.right - 2 * a, r.bottom - 2);
}

// ------------------------------------------------------------ items

int32_t mwPopupList::Clamp(int32_t index) const {
  // Removing items leaves m_current and m_selected as they were; passing them through here before
  // use is what keeps them inside the array.
  if (m_count == 0) return -1;
  if (index < 0) return 0;
  if (uint32_t(index) >= m_count) return int32_t(m_count) - 1;
  return index;
}

// The pointer leads into the item's record and holds until that item is removed.
const fwWString* mwPopupList::ItemText(int32_t index) const {
  if (index < 0 || uint32_t(index) >= m_count) return nullptr;
  return &m_items[index]->text;
}

fwResult mwPopupList::AddItemRecord(const fwWString& text, int32_t value) {
  // The indices are signed 16-bit: no item beyond what they can name.
  if (m_count >= MW_PL_MAX_ITEMS) return MW_FAIL;
  // Capacity runs 8, 16, 32 and so on. Only pointers are copied, so the records stay where they
  // are, and the old array is freed after the new one is filled: a failed allocation leaves the
  // list unchanged.
  if (m_count == m_capacity) {
    const uint32_t capacity = m_capacity ? m_capacity * 2 : 8;
    auto** grown = static_cast<Item**>(fw_Alloc(sizeof(Item*) * capacity));
    if (!grown) return MW_FAIL;
    if (m_count) std::memcpy(grown, m_items, sizeof(Item*) * m_count);
    fw_Free(m_items);
    m_items = grown;
    m_capacity = capacity;
  }
  Item* item = new (std::nothrow) Item{text, uint16_t(value)};
  if (!item) return MW_FAIL;
  m_items[m_count++] = item;
  // The first item becomes both selected and current, so a list that has been filled shows
  // something without a call to SetSelection.
  if (m_count == 1) {
    m_selected = 0;
    ShowItem(0);
  }
  return MW_OK;
}

// Unlike AddItem, this accepts an empty string and stores an item with empty text.
fwResult mwPopupList::AddItemUtf8(const char* text, int32_t value) {
  if (!text || value < 0) return MW_E_INVALID_PARAMETER;
  fwWString wide;
  if (*text) wide.Decode(kUtf8, text);
  return AddItemRecord(wide, value);
}

fwResult mwPopupList::AddItem(const fwWString& text, int32_t value) {
  if (text.GetLength() == 0) return MW_E_INVALID_PARAMETER;
  return AddItemRecord(text, value);
}

// Keeps the array and its capacity for later additions. The label and both indices are not
// touched.
fwResult mwPopupList::RemoveAll() {
  for (uint32_t i = 0; i < m_count; ++i) delete m_items[i];
  m_count = 0;
  return MW_OK;
}

fwResult mwPopupList::RemoveAt(int32_t index) {
  if (index < 0) return MW_E_INVALID_PARAMETER;
  if (uint32_t(index) >= m_count) return MW_FAIL;
  delete m_items[index];
  // Closes the gap by moving the later pointers down one place. For the last item the length is
  // zero and nothing moves.
  std::memmove(m_items + index, m_items + index + 1, sizeof(Item*) * (m_count - uint32_t(index) - 1));
  --m_count;
  return MW_OK;
}

fwResult mwPopupList::GetCount(uint16_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = uint16_t(m_count);
  return MW_OK;
}

// Gives the confirmed index, not the one on show: stepping changes m_current and leaves this value
// alone until Confirm or SetSelection.
fwResult mwPopupList::GetSelection(int16_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_selected;
  return MW_OK;
}

// Moves both indices at once and sends no notification, unlike Confirm.
fwResult mwPopupList::SetSelection(int32_t index) {
  if (index < 0 || uint32_t(index) >= m_count) return MW_E_INVALID_PARAMETER;
  m_selected = int16_t(index);
  ShowItem(index);
  return MW_OK;
}

fwResult mwPopupList::SetNotifyCallback(mwControlNotifyHandler handler) {
  SetNotifyHandler(handler);
  return MW_OK;
}

fwResult mwPopupList::SetHighlight(uint8_t flag) {
  if (m_drawInfo) m_drawInfo->highlighted = flag;
  // Remembered beyond the colours because OnKillFocus has to choose between the highlighted and
  // the normal set.
  m_highlighted = flag;
  TakeColors(flag ? kHighlightedSet : kNormalSet);
  Redraw();
  return MW_OK;
}

// ------------------------------------------------------------ showing and stepping

void mwPopupList::ShowItem(int32_t index) {
  // An index outside the items leaves label, marquee and current index as they are. The marquee is
  // stopped before it is started because StartMarquee returns early for a text that fits, and the
  // old offset would then shift the new label.
  const fwWString* text = ItemText(index);
  if (!text) return;
  m_current = int16_t(index);
  SetLabelText(*text);
  StopMarquee();
  StartMarquee();
  Redraw();
}

void mwPopupList::SetLabelText(const fwWString& text) {
  m_labelText = text;
  m_layoutValid = 0;
}

// The result tells callers whether the step wrapped; wheel and pointer scroll pass the input on in
// that case. With a single item every step is a wrap.
int mwPopupList::MovePrevious() {
  const int32_t current = Clamp(m_current);
  if (current < 0) return -1;
  // Set before ShowItem, whose repaint already shows the arrow pressed.
  m_pressed = MW_PL_ARROW_UP;
  StartPressTimer();
  if (current > 0) {
    ShowItem(current - 1);
    return 1;
  }
  ShowItem(int32_t(m_count) - 1);
  Redraw();
  return 0;
}

int mwPopupList::MoveNext() {
  const int32_t current = Clamp(m_current);
  if (current < 0) return -1;
  m_pressed = MW_PL_ARROW_DOWN;
  StartPressTimer();
  if (current < int32_t(m_count) - 1) {
    ShowItem(current + 1);
    return 1;
  }
  ShowItem(0);
  Redraw();
  return 0;
}

void mwPopupList::StartPressTimer() {
  // A running timer is not restarted, so quick steps share the 400 ms begun by the first of them.
  if (m_pressTimer.IsRunning()) return;
  m_pressTimer.Start(MW_PL_PRESS_MS, &OnPressTimer, this, 0);
}

fwResult mwPopupList::OnPressTimer(void* context) {
  auto* self = static_cast<mwPopupList*>(context);
  if (!self) return MW_OK;
  mwHold<mwWindow> hold(static_cast<mwWindow*>(self));
  // Cleared before the repaint, which would otherwise draw the arrow pressed again.
  self->m_pressed = MW_PL_ARROW_NONE;
  self->m_pressTimer.Stop();
  self->Redraw();
  return MW_OK;
}

void mwPopupList::Confirm() {
  const int32_t current = Clamp(m_current);
  if (current < 0) return;
  // Stored before the notification, so a handler that asks for the selection gets the new index.
  m_selected = int16_t(current);
  ShowItem(current);
  mwHold<mwWindow> hold(static_cast<mwWindow*>(this));
  Notify(MW_PLN_CONFIRMED, uintptr_t(current), 0, 0);
}

// ------------------------------------------------------------ marquee

void mwPopupList::StopMarquee() {
  m_marqueeTimer.Stop();
  m_marqueeOffset = m_marqueeStep = m_marqueeDistance = 0;
}

// Runs only for a focused label wider than the text area. The distance is the text width plus a
// tenth of the area: text 150 in an area of 100 gives 160, and with an "a" 8 wide the step is 4,
// so the offset returns to 0 after 40 ticks.
void mwPopupList::StartMarquee() {
  if (!m_focused || m_labelText.GetLength() == 0 || !EventManager()) return;
  const int32_t W = TextArea().Width();
  if (W <= 0) return;
  const int32_t lw = MeasureWideText(m_labelText).width;
  if (lw <= W) return;
  const int32_t step = MeasureText("a").width / 2;
  if (step == 0) return;
  // StopMarquee zeroes the three marquee fields, so they are filled after it; if the timer does
  // not start, they stay zero.
  StopMarquee();
  if (!m_marqueeTimer.Start(MW_PL_MARQUEE_MS, &OnMarqueeTimer, this, 1)) return;
  m_marqueeDistance = lw + W / 10;
  m_marqueeStep = step;
  m_marqueeOffset = 0;
  Redraw();
}

fwResult mwPopupList::OnMarqueeTimer(void* context) {
  auto* self = static_cast<mwPopupList*>(context);
  if (!self || !self->m_marqueeTimer.IsRunning()) return MW_OK;
  mwHold<mwWindow> hold(static_cast<mwWindow*>(self));
  self->m_marqueeOffset += self->m_marqueeStep;
  // The text runs out to the left and starts again at its beginning.
  if (self->m_marqueeOffset >= self->m_marqueeDistance) self->m_marqueeOffset = 0;
  self->Redraw();
  return MW_OK;
}

// ------------------------------------------------------------ window handlers

fwResult mwPopupList::MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height, int repaint) {
  // Made stale before the base call, so that a repaint during the move lays the label out for the
  // new size.
  m_layoutValid = 0;
  return mwWindow::MoveWindow(x, y, width, height, repaint);
}

// The three assignable keys are compared before the fixed ones and win if they coincide with an
// arrow or Delete. The answer is the same whether or not the key did something.
fwResult mwPopupList::OnKeyDown(mwKeyInput input) {
  const uint32_t key = input.key;
  if (key == Property(MW_CPROP_NAV_KEY_0)) return MW_KEY_NOT_USED;
  if (key == Property(MW_CPROP_NAV_KEY_1)) {
    Confirm();
    return MW_KEY_NOT_USED;
  }
  if (key == Property(MW_CPROP_NAV_KEY_2) || key > KC_OK) return MW_KEY_NOT_USED;
  mwHold<mwWindow> hold(static_cast<mwWindow*>(this));
  switch (key) {
    case KC_OK: Confirm(); break;
    case KC_UP:
    case KC_LEFT: MovePrevious(); break;
    case KC_DOWN:
    case KC_RIGHT: MoveNext(); break;
    case KC_DELETE: {
      // Returns the display to the confirmed item and leaves m_selected unchanged. An empty list
      // sends no notification.
      const int32_t selected = Clamp(m_selected);
      if (selected < 0) break;
      ShowItem(selected);
      Notify(MW_PLN_BACK, 0, 0, 0);
      break;
    }
    default: break;
  }
  return MW_KEY_NOT_USED;
}

fwResult mwPopupList::OnSetFocus() {
  TakeColors(kFocusedSet);
  Redraw();
  // Focus decides between ellipsis and marquee, so the cached rectangle no longer holds. m_focused
  // must be set before StartMarquee, which does nothing without it.
  m_layoutValid = 0;
  m_focused = 1;
  StartMarquee();
  return MW_OK;
}

fwResult mwPopupList::OnKillFocus() {
  m_focused = 0;
  // Gives up the focused set for the one that SetHighlight last asked for.
  TakeColors(m_highlighted ? kHighlightedSet : kNormalSet);
  Redraw();
  m_layoutValid = 0;
  StopMarquee();
  return MW_OK;
}

fwResult mwPopupList::OnMouseUp(mwPointerInput input) {
  fwRect r;
  GetClientRect(&r);
  const int32_t h = (r.bottom - r.top) / 2;
  const fwPoint p = input.ContentPoint();
  mwHold<mwWindow> hold(static_cast<mwWindow*>(this));
  if (m_listStyle == MW_PLS_SIDE) {
    if (fwRect(r.left, r.top, kSideZone, r.bottom).PtInRect(p)) {
      if (m_count == 0) return kNotHandled;
      MovePrevious();
      // Written after the step, because MovePrevious stores the up arrow, while DrawSideArrows
      // compares with left and right only.
      m_pressed = MW_PL_ARROW_LEFT;
    } else if (fwRect(r.right - kSideZone, r.top, r.right, r.bottom).PtInRect(p)) {
      if (m_count == 0) return kNotHandled;
      MoveNext();
      m_pressed = MW_PL_ARROW_RIGHT;
    }
  } else if (m_listStyle == 0 || m_listStyle == 2) {
    if (fwRect(r.right - kStackedZone, r.top, r.right, h).PtInRect(p)) MovePrevious();
    else if (fwRect(r.right - kStackedZone, h, r.right, r.bottom).PtInRect(p)) MoveNext();
  }
  return kNotHandled;
}

fwResult mwPopupList::OnMouseMove(int32_t, int32_t) { return MW_OK; }

fwResult mwPopupList::ToParent(mwWheelInput input) {
  if (!m_parent) return kNotHandled;
  return WheelToParent(input);
}

// Shift with the wheel goes straight to the parent. Otherwise a positive distance steps back and
// any other steps forward.
fwResult mwPopupList::OnMouseWheel(mwWheelInput input) {
  if (input.keyState == mwWheelInput::kShiftOnly) return ToParent(input);
  if (m_count == 0) return MW_OK;
  mwHold<mwWindow> hold(static_cast<mwWindow*>(this));
  const int step = input.distance > 0 ? MovePrevious() : MoveNext();
  // A wrap moves the list and also reaches the parent, so an outer window can scroll on at the
  // list's end.
  if (step == 0) return ToParent(input);
  return MW_OK;
}

// The on-screen pointer's scroll request: the vertical part of the step
// chooses the direction; a step without one is not the list's.
fwResult mwPopupList::OnPointerScroll(mwPointerScroll scroll) {
  if (scroll.dy == 0 || m_count == 0) return kNotHandled;
  mwHold<mwWindow> hold(static_cast<mwWindow*>(this));
  const int step = scroll.dy < 0 ? MovePrevious() : MoveNext();
  // Only a plain step counts as taken; after a wrap the list has moved, but the request is still
  // reported as not handled.
  return step == 1 ? kTaken : kNotHandled;
}

// ------------------------------------------------------------ painting

fwResult mwPopupList::OnOwnerDraw(mwCanvas*, const fwRect*) {
  // Answers MW_OK without touching the record unless the hook is active, set and has a record;
  // kSkipOwnPaint is returned only after the hook has run.
  auto hook = reinterpret_cast<mwPopupListDrawHook>(OwnerDrawCallback());
  if (!OwnerDrawActive() || !hook || !m_drawInfo) return MW_OK;
  mwPopupListDrawInfo* info = m_drawInfo;
  info->style = m_listStyle;
  if (!info->control) info->control = static_cast<IPopupList*>(this);
  const fwWString* text = ItemText(Clamp(m_current));
  char* copy = nullptr;
  if (m_current != -1 && text) {
    fwString utf8;
    if (text->GetLength() > 0) text->Encode(kUtf8, utf8);
    copy = static_cast<char*>(fw_Alloc(size_t(utf8.GetLength()) + 1));
    if (copy) std::memcpy(copy, utf8.GetString(), size_t(utf8.GetLength()) + 1);
  }
  // The old copy is freed once the new one is built, and info->text is redirected before the hook
  // sees it. A hook may therefore use the text only until the next owner-drawn paint or the
  // control's end.
  fw_Free(m_drawText);
  m_drawText = copy;
  info->text = copy ? copy : "";
  info->previousPressed = m_pressed == MW_PL_ARROW_UP ? 1 : 0;
  mwEventManager* shell = Shell();
  info->focused = shell && shell->FocusWindow() == static_cast<mwWindow*>(this) ? 1 : 0;
  hook(0, 0, OwnerDrawContext(), info);
  return kSkipOwnPaint;
}

// Computes the label's rectangle once and keeps it until m_layoutValid is cleared. Marquee ticks
// do not clear it, since they move the text and not its place.
void mwPopupList::LayoutLabel(mwCanvas* canvas, IBase* font) {
  if (m_layoutValid || m_labelText.GetLength() == 0) return;
  const int32_t lw = mw_MeasureString(m_labelText, canvas, font).width;
  const fwRect area = TextArea();
  const int32_t W = area.Width();
  int32_t w = lw < W ? lw : W;
  // Reserves room for the dots: with an area of 100 and an ellipsis of 12, the text is laid out in
  // 88 and its first line's width is kept. No line gives width 0, and an ellipsis as wide as the
  // area leaves the full width.
  if (lw > W && (m_listStyle & MW_PLS_ELLIPSIS) && !m_focused) {
    mwEllipsis ellipsis = {};
    mw_MeasureEllipsis((m_listStyle & MW_PLS_SHORT_ELLIPSIS) ? 1 : 0, canvas, font, &ellipsis);
    if (W - ellipsis.size.width > 0) {
      mwTextLines lines(canvas, font, uint32_t(W - ellipsis.size.width), m_labelText.GetBuffer());
      lines.Layout();
      const char16_t* first = nullptr;
      lines.NextLine(&first);
      w = first ? mw_MeasureString(fwWString(first), canvas, font).width : 0;
    }
  }
  m_labelPlace = fwRect(area.left, area.top, area.left + w, area.bottom);
  m_layoutValid = 1;
}

fwResult mwPopupList::DrawLabel(mwCanvas* canvas) {
  if (m_labelText.GetLength() == 0) return MW_OK;
  fwRef font;
  *font.Slot() = GetFont();
  if (!font) return kNoFont;
  LayoutLabel(canvas, font.Get());
  const fwRect place = m_labelPlace;
  // The clip stays at the label's place while the text rectangle slides left by the marquee
  // offset: with the place at 0 and an offset of 40, the text begins at -40 and its hidden part is
  // cut off.
  canvas->SetClipRect(&place);
  const int32_t lw = mw_MeasureString(m_labelText, canvas, font.Get()).width;
  const fwRect at(place.left - m_marqueeOffset, place.top, place.left - m_marqueeOffset + lw + 1, place.bottom);
  static_cast<ICanvasText*>(canvas)->DrawWideText(font.Get(), m_labelText.GetBuffer(), 0,
                                                   m_labelText.GetLength(), &at, MW_WS_KEEP, 0);
  // Must come before the dots, which start one pixel to the right of the clipped place.
  canvas->ResetClipRect();
  if (place.Width() < lw && (m_listStyle & MW_PLS_ELLIPSIS) && !m_focused) {
    mwEllipsis ellipsis = {};
    mw_MeasureEllipsis((m_listStyle & MW_PLS_SHORT_ELLIPSIS) ? 1 : 0, canvas, font.Get(), &ellipsis);
    int32_t right = place.right + 1 + ellipsis.size.width;
    const int32_t areaWidth = TextArea().Width();
    if (areaWidth < right) right = areaWidth;
    const fwRect dots(place.right + 1, place.top, right, place.bottom);
    canvas->DrawText(font.Get(), ellipsis.text, 0, ellipsis.length, &dots);
  }
  return MW_OK;
}

// Each arrow starts at its wide base beside the middle line and loses a pixel at both ends per
// row. With size 10 and right edge 100, rows run 85 to 95, 86 to 94 and on to 89 to 91, then a
// single point at 90.
void mwPopupList::DrawStackedArrows(mwCanvas* canvas, const fwRect& r) {
  const int32_t A = m_arrowSize, m = (r.bottom - r.top) / 2;
  UsePen(canvas, m_colors[4]);
  Line(canvas, r.right - 2 * A + 1, r.top + 1, r.right - 2 * A + 1, r.bottom - 2);
  Line(canvas, r.right - 2 * A + 1, m, r.right - 2, m);
  for (int arrow = 0; arrow < 2; ++arrow) {
    const bool pressed = m_pressed == (arrow == 0 ? MW_PL_ARROW_UP : MW_PL_ARROW_DOWN);
    UsePen(canvas, pressed ? Inverted(m_colors[2]) : m_colors[2]);
    int32_t x1 = r.right - 2 * A + A / 2, x2 = r.right - A / 2;
    int32_t y = arrow == 0 ? m - 2 : m + 2;
    while (x2 - x1 > 1) {
      Line(canvas, x1, y, x2, y);
      ++x1;
      --x2;
      y += arrow == 0 ? -1 : 1;
    }
    Point(canvas, x2, y);
  }
}

// The same figure turned sideways: with size 10 the left arrow's base stands at left + 19, five
// columns narrow towards the left, and the tip is at left + 14.
void mwPopupList::DrawSideArrows(mwCanvas* canvas, const fwRect& r) {
  const int32_t A = m_arrowSize, m = r.bottom / 2;
  UsePen(canvas, m_colors[4]);
  Line(canvas, r.left + 2 * A + 1, r.top + 1, r.left + 2 * A + 1, r.bottom - 2);
  Line(canvas, r.right - 2 * A - 1, r.top + 1, r.right - 2 * A - 1, r.bottom - 2);
  for (int arrow = 0; arrow < 2; ++arrow) {
    const bool pressed = m_pressed == (arrow == 0 ? MW_PL_ARROW_LEFT : MW_PL_ARROW_RIGHT);
    UsePen(canvas, pressed ? Inverted(m_colors[2]) : m_colors[2]);
    int32_t x = arrow == 0 ? r.left + 2 * A - 1 : r.right - 2 * A + 1;
    int32_t y1 = m - A / 2, y2 = m + A / 2;
    while (y2 - y1 > 1) {
      Line(canvas, x, y1, x, y2);
      ++y1;
      --y2;
      x += arrow == 0 ? -1 : 1;
    }
    Point(canvas, x, y2);
  }
}

fwResult mwPopupList::OnDrawControl(mwCanvas* canvas, const fwRect*) {
  if (!canvas) return MW_OK;
  fwRect r;
  GetClientRect(&r);
  canvas->SetBrushColor(&m_colors[1], nullptr);
  // The fill covers the whole client area, so frame, arrows and label have to follow it.
  canvas->FillRect(&r);
  UsePen(canvas, m_colors[3]);
  Line(canvas, r.left, r.top, r.right, r.top);
  Line(canvas, r.left, r.top, r.left, r.bottom - 1);
  UsePen(canvas, m_colors[4]);
  Line(canvas, r.right - 1, r.top + 1, r.right - 1, r.bottom - 1);
  Line(canvas, r.left + 1, r.bottom - 1, r.right - 1, r.bottom - 1);
  UsePen(canvas, m_colors[5]);
  Line(canvas, r.right, r.top, r.right, r.bottom);
  Line(canvas, r.left, r.bottom, r.right, r.bottom);
  if (m_listStyle & MW_PLS_SIDE) DrawSideArrows(canvas, r);
  else DrawStackedArrows(canvas, r);
  DrawLabel(canvas);
  return MW_OK;
}
