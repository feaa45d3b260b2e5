/*
 * Shows the text of one item and opens a list box, owned by the combo box, to choose another.
 * Create builds the list hidden and routes both its window events and its notifications to
 * ListHandler, which hands them to OnListEvent. Opening and closing pass through ShowDropDown,
 * except for the quiet close in OnKillFocus; m_dropped is changed before the list is shown or
 * hidden, so that events raised meanwhile see the new state. m_currentIndex follows the list,
 * while m_committedIndex is what Cancel returns the list's selection to. Painting goes to a
 * custom-draw callback if one was found at construction, else to OnDrawControl.
 */
#include "middleware/controls/mwComboBox.h"

#include <cstring>
#include <new>

#include "framework/engine/fwICharset.h"
#include "framework/fwMemory.h"
#include "framework/fwString.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwResultCodes.h"
#include "middleware/controls/mwControlDraw.h"
#include "middleware/mwManager.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwScrollBar.h"
#include "middleware/windows/mwScrollBarLook.h"
#include "middleware/windows/mwTextLines.h"
#include "middleware/windows/mwTheme.h"

namespace {

// The press is taken; nothing further handles it.
constexpr fwResult kPressTaken = MW_HANDLED;
// The event (a key for the list, a paint for the owner draw) is taken.
constexpr fwResult kTaken = FW_E_EVT_PASS_DEF_HANDLER;
// A paint of a text without a font.
constexpr fwResult kNoFont = GX_E_FONT_NOT_CREATED;
// Text of a disabled combo box.
constexpr mwColor kDisabledText = 0xC0C0C0;
// Manager option 5 (zero-based index 4): a tap acts only on a combo box
// pressed twice in a row or already highlighted; option 7 (index 6) keeps
// the list's word 7.
constexpr int kOptionTapTwice = 4;
constexpr int kOptionKeepListWord7 = 6;

using mwdraw::Line;
using mwdraw::UsePen;

// Gives 0 when there is no bar, when the object is not a scroll bar, or when it has no renderer,
// so callers can subtract the result without a test.
int32_t BarWidthOf(IBase* bar) {
  mwScrollBar* scroll = mw_ScrollBarOf(bar);
  mwScrollRenderer* renderer = scroll ? scroll->Renderer() : nullptr;
  return renderer ? renderer->GetBarWidth() : 0;
}

}  // namespace

mwComboBox* mw_ComboBoxOf(IBase* object) { return object ? dynamic_cast<mwComboBox*>(object) : nullptr; }

mwComboBox::mwComboBox() : mwTabledControl(4) {
  // A custom-draw entry for combo boxes (keyed by the style, 0 now) draws
  // them and places their drop-down.
  if (mwEventManager* shell = Shell()) {
    uintptr_t callback = 0, metrics = 0, context = 0;
    if (shell->FindCustomDraw(CLSID_COMBO_BOX, m_comboStyle, &callback, &metrics, &context) && callback) {
      SetOwnerDraw(callback, context);
      SetOwnerDrawActive(1);
      // The metrics stay the property of whoever registered them: the pointer is kept, not copied,
      // and the destructor leaves it alone. The record below is owned, and it is zeroed so that
      // the first paint can free its text pointer as null.
      m_drawMetrics = reinterpret_cast<const int32_t*>(metrics);
      m_drawInfo = static_cast<mwComboDrawInfo*>(fw_AllocZero(sizeof(mwComboDrawInfo)));
    }
  }
}

mwComboBox::~mwComboBox() {
  if (m_boundingWindow) {
    m_boundingWindow->Release();
    m_boundingWindow = nullptr;
  }
  // The member is cleared before the list is destroyed. Events the list sends while going down can
  // still reach OnListEvent, and Cancel then finds no list and returns.
  if (mwListBox* list = m_listBox) {
    m_listBox = nullptr;
    list->Destroy();
    static_cast<IListBox*>(list)->Release();
  }
  // The record owns the text copy made by the last owner-drawn paint, so that goes first.
  if (m_drawInfo) {
    fw_Free(m_drawInfo->text);
    fw_Free(m_drawInfo);
    m_drawInfo = nullptr;
  }
  fw_Free(m_colors);
  m_colors = nullptr;
  m_text.Empty();
}

fwResult mwComboBox::QueryInterface(fwClassId localId, void** out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  switch (localId) {
    case CLSID_COMBO_BOX: *out = static_cast<IComboBox*>(this); return MW_OK;
    // Asking the combo box for the list box class gives the inner list, or MW_FAIL while there is
    // none.
    case CLSID_LIST_BOX:
      *out = m_listBox ? static_cast<IListBox*>(m_listBox) : nullptr;
      return m_listBox ? MW_OK : MW_FAIL;
    case IID_CONTROL: *out = static_cast<IControl*>(this); return MW_OK;
    case IID_BASE_OBJECT:
    case CLSID_WINDOW: *out = static_cast<mwWindow*>(this); return MW_OK;
    default: *out = nullptr; return MW_E_INVALID_PARAMETER;
  }
}

fwResult mwComboBox::Create(const fwRect* rect, IBase* parent, uintptr_t userData) {
  const fwResult result = mwWindow::Create(0, rect, parent, userData);
  auto* list = new (std::nothrow) mwListBox();
  // If the list cannot be allocated, Create still returns the window's result; the calls that need
  // the list then answer MW_FAIL.
  if (list) {
    list->mwWindow::AddRef();
    m_listBox = list;
    list->SetDropDown(static_cast<mwWindow*>(this));
    uint32_t weight = 0;
    GetFontAttribute(MW_FONT_ATTR_WEIGHT, &weight);
    list->SetFontAttribute(MW_FONT_ATTR_WEIGHT, weight);
    // The keys and the font weight are copied once, here. Values changed on the combo box later do
    // not reach the list by this route.
    list->SetNavigationKey(0, Property(MW_CPROP_NAV_KEY_0));
    list->SetNavigationKey(1, Property(MW_CPROP_NAV_KEY_1));
    list->SetNavigationKey(2, Property(MW_CPROP_NAV_KEY_2));
    list->mwWindow::SetEventHandler(&mwComboBox::ListHandler);
    const fwRect empty;
    // ListHandler casts this number back to mwWindow*, so it must be made from exactly that base.
    // Another base pointer of the same object could have a different address.
    const uintptr_t self = reinterpret_cast<uintptr_t>(static_cast<mwWindow*>(this));
    static_cast<IListBox*>(list)->Create(&empty, static_cast<mwWindow*>(this), self);
    list->SetPaintHookContext(PaintHookContext() ? PaintHookContext() : m_userData);
    list->mwWindow::SetStyle(list->Style() | MWS_TOPLAYER);
    if (m_colors) CopyColorsToList(true);
    list->SetListStyle(MW_COMBO_LIST_STYLE);
    // The list stays hidden with an empty rectangle until ShowDropDown places it. The notification
    // handler is set after this, so notifications raised during the setup are not taken for
    // choices.
    list->Show(0, 0);
    static_cast<IListBox*>(list)->SetNotifyHandler(&mwComboBox::ListHandler);
  }
  InitFontSize();
  return result;
}

fwResult mwComboBox::SetComboStyle(uint32_t style) {
  // The constructor has already searched for a custom-draw entry with the initial style, and the
  // search is not repeated here. The new style reaches the owner-draw record and the ellipsis bits
  // at the next paint.
  m_comboStyle = style;
  return MW_OK;
}

fwResult mwComboBox::GetComboStyle(uint32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_comboStyle;
  return MW_OK;
}

void mwComboBox::Redraw() {
  InvalidateRect(nullptr, 0);
  Update();
}

// ------------------------------------------------------------ sizes

fwSize mwComboBox::BoxAround(fwSize text) const {
  // With custom metrics, words 0 and 1 are added to the width and words 2 and 3 to the height. The
  // text inset and arrow box of OnDrawControl do not count then.
  if (m_drawMetrics) {
    const int32_t* m = m_drawMetrics;
    return fwSize(text.width + m[1] + m[0], text.height + m[3] + m[2]);
  }
  // These are the same a and b that OnDrawControl uses for the arrow box, so the two must change
  // together. A height of 20 gives a = 7 and b = 2, which adds 26 to the text width. A window with
  // top and bottom both 0 has no height to work from yet and gets a fixed 27.
  const int32_t a = (m_rect.Height() + 1) / 3, b = (a + 1) / 3;
  if (m_rect.top == 0 && m_rect.bottom == 0) return fwSize(text.width + 27, text.height + 6);
  return fwSize(text.width + 15 + a + 2 * b, text.height + 6);
}

fwResult mwComboBox::GetPreferredSize(int32_t columns, fwSize* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = BoxAround(columns > 0 ? MeasureCharsWidth(columns) : fwSize());
  return MW_OK;
}

fwResult mwComboBox::GetTextSizeUtf8(const char* text, fwSize* out) {
  fwWString wide;
  if (text) wide.Decode(CHARSET_DEFAULT, text);
  return GetTextSize(wide.GetBuffer(), out);
}

fwResult mwComboBox::GetTextSize(const char16_t* text, fwSize* out) {
  // Null and empty texts are both refused, which also covers a null passed to GetTextSizeUtf8.
  if (!text || !*text || !out) return MW_E_INVALID_PARAMETER;
  *out = BoxAround(MeasureWideText(fwWString(text)));
  return MW_OK;
}

// ------------------------------------------------------------ drop-down

void mwComboBox::PlaceCustomDropDown() {
  // Centres the list in the parent's client area below the saved rectangle's top. ShowDropDown has
  // already checked m_parent and m_listBox, which are used here without a test.
  mwListBox* list = m_listBox;
  const int32_t* m = m_drawMetrics;
  fwRect saved;
  if (mwManager* manager = mw_PeekManager()) manager->GetSavedRect(&saved);
  int32_t W = 0, clientHeight = 0;
  m_parent->GetClientWidth(0, &W);
  m_parent->GetClientHeight(0, &clientHeight);
  const int32_t A = clientHeight - saved.top;
  int32_t R = list->LineHeight() + 2;
  // R is a divisor below, so it must not be zero.
  if (R < 1) R = 1;
  int32_t height = m[12] + m_count * R + m[10];
  // A list that is too tall is cut to whole rows plus the words 10 and 12. With A = 200, m[8] =
  // 10, m[10] = m[12] = 3, R = 22 and 12 items, 270 becomes 180, is rounded to 182, and loses one
  // more row to end at 160, which holds 7 rows.
  if (height + 2 * m[8] >= A) {
    height = A - 2 * m[8];
    if (height % R != m[10] + m[12]) height = height - height % R + m[10] + m[12];
    while (height + 2 * m[8] >= A && height > 0) height -= R;
  }
  const int32_t width = m[11] - m[4] + m[9] + m[6];
  const int32_t left = W / 2 - width / 2;
  const int32_t top = A / 2 - height / 2 + saved.top;
  const int32_t rows = (height - m[12] - m[10]) / R;
  // The current item comes first unless that would leave empty rows at the end. With 12 items and
  // 7 rows, item 2 gives first row 2 and item 9 gives first row 5. The clamp covers both a short
  // list and an index of -1.
  int32_t first = m_count - rows < m_currentIndex ? m_count - rows : m_currentIndex;
  if (first < 0) first = 0;
  list->SetFirstVisible(first, 1);
  list->MoveWindow(left, top, width - 1, height - 1, 0);
  if (m_currentIndex < 0) m_currentIndex = 0;
}

void mwComboBox::PlaceDropDown() {
  // Puts the list below the combo box if it fits, else above, else on the larger side with fewer
  // rows. Custom metrics take the other route altogether.
  if (m_drawMetrics) {
    PlaceCustomDropDown();
    return;
  }
  mwListBox* list = m_listBox;
  fwRect S;
  GetRect(2, &S);
  const int32_t rows = m_count < MW_COMBO_MAX_ROWS ? m_count : MW_COMBO_MAX_ROWS;
  fwSize preferred;
  static_cast<IListBox*>(list)->GetPreferredSize(1, rows, 0, &preferred);
  int32_t h = preferred.height;
  // The bounding rectangle: the bounding window, else the top-level window
  // below the saved rectangle's top.
  mwWindow* bounds = m_boundingWindow;
  fwRect U;
  if (bounds) {
    bounds->GetRect(2, &U);
  } else {
    // The walk stops at the window whose parent has no parent of its own. If that is the combo box
    // itself, its parent bounds the list instead.
    mwWindow* top = this;
    while (top->Parent() && top->Parent()->Parent()) top = top->Parent();
    if (top == static_cast<mwWindow*>(this) && m_parent) top = m_parent;
    bounds = top;
    bounds->GetRect(2, &U);
    fwRect saved;
    if (mwManager* manager = mw_PeekManager()) manager->GetSavedRect(&saved);
    U.top = saved.top;
  }
  if (mwTheme* theme = mwTheme::GetInstance()) {
    // The theme's rectangle can only shrink the bounds: each edge is taken when it lies further
    // in.
    if (const fwRect* limit = theme->ComboBoxRect()) {
      if (limit->left > U.left) U.left = limit->left;
      if (limit->top > U.top) U.top = limit->top;
      if (limit->right < U.right) U.right = limit->right;
      if (limit->bottom < U.bottom) U.bottom = limit->bottom;
    }
  }
  if (bounds->HorizontalBar()) U.right -= BarWidthOf(bounds->HorizontalBar());
  if (bounds->VerticalBar()) U.bottom -= BarWidthOf(bounds->VerticalBar());
  // The list is as wide as the combo box but is cut at the right bound.
  const int32_t right = S.right < U.right ? S.right : U.right;
  int32_t top = 0, bottom = 0;
  // Edges count as part of the list, hence the ones. A combo box from 100 to 120 with h = 80 and a
  // lower bound of 240 puts the list at 121 to 200. With a lower bound of 190 and an upper bound
  // of 0 it goes to 20 to 99.
  if (S.bottom + h < U.bottom) {
    top = S.bottom + 1;
    bottom = top + h - 1;
  } else if (S.top - h > U.top) {
    bottom = S.top - 1;
    top = bottom - h + 1;
  } else {
    // Neither fits: the larger space takes the rows that fit in it.
    const int32_t above = S.top - U.top, below = U.bottom - S.bottom;
    const int32_t space = above > below ? above : below;
    // Each row takes the line height plus 2, after 5 pixels are set aside. A space of 100 with a
    // line height of 16 gives 95 / 18 = 5 rows. Equal spaces choose the lower side.
    int32_t fit = (space - 5) / (list->LineHeight() + 2);
    if (fit < 0) fit = 0;
    static_cast<IListBox*>(list)->GetPreferredSize(1, fit, 0, &preferred);
    h = preferred.height;
    if (above > below) {
      bottom = S.top - 1;
      top = bottom - h + 1;
    } else {
      top = S.bottom + 1;
      bottom = top + h - 1;
    }
  }
  list->MoveWindow(S.left, top, right - S.left, bottom - top, 0);
  // The list is given the index as it stands, -1 included; only then does the combo box turn a
  // negative index into 0.
  list->SetCurrentItemAt(m_currentIndex);
  if (m_currentIndex < 0) m_currentIndex = 0;
}

fwResult mwComboBox::ShowDropDown(int show) {
  if (!m_parent || !m_listBox) return MW_FAIL;
  // The owner can drop the combo box while handling the notification, and Redraw and the dithering
  // call still need the object.
  mwHold<mwWindow> hold(static_cast<mwWindow*>(this));
  // The flag changes first. If hiding the list makes it lose the focus, EV_KILL_FOCUS leads to
  // Cancel, which sees a closed combo box and does nothing more.
  m_dropped = show ? 1 : 0;
  if (show) {
    PlaceDropDown();
    m_listBox->Show(1, 1);
    m_listBox->SetFocus();
  } else {
    m_listBox->Show(0, 1);
  }
  Notify(show ? MW_CBN_OPENED : MW_CBN_CLOSED, reinterpret_cast<uintptr_t>(static_cast<IComboBox*>(this)), 0, 0);
  Redraw();
  if (mwEventManager* shell = Shell()) shell->SetDitheringFor(show ? 1 : 0, this);
  return MW_OK;
}

void mwComboBox::Cancel() {
  // Closing without a choice: the list goes back to the committed index and the owner gets
  // MW_CBN_LEAVE with a key code. A combo box that is already closed returns here, so repeated
  // calls send nothing.
  if (!m_dropped || !m_listBox) return;
  mwHold<mwWindow> hold(static_cast<mwWindow*>(this));
  ShowDropDown(0);
  m_listBox->SetSelected(m_committedIndex, 1);
  // The code reported depends on which navigation slot holds KC_DELETE. Slots are tried in order
  // 0, 1, 2 and the first match wins; with no match KC_DELETE itself is sent.
  uintptr_t stands = KC_DELETE;
  if (Property(MW_CPROP_NAV_KEY_0) == KC_DELETE) stands = 2056;
  else if (Property(MW_CPROP_NAV_KEY_1) == KC_DELETE) stands = KC_OK;
  else if (Property(MW_CPROP_NAV_KEY_2) == KC_DELETE) stands = 2057;
  Notify(MW_CBN_LEAVE, 0, stands, 0);
}

// ------------------------------------------------------------ choosing

void mwComboBox::ShowItem(int32_t index) {
  // Nothing is repainted here; callers follow with Redraw or with ShowDropDown, which redraws.
  // Without a list the shown text becomes empty.
  fwWString text;
  if (m_listBox) m_listBox->GetItemText(index, &text);
  m_text = text;
}

fwResult mwComboBox::SetCurrentIndex(int32_t index) {
  if (!m_listBox) return MW_FAIL;
  // Both indices move together, so a later Cancel selects this item again. The index is not
  // checked for range here.
  m_currentIndex = m_committedIndex = index;
  fwWString text;
  m_listBox->GetItemText(index, &text);
  const bool changed = text.GetLength() != m_text.GetLength() || !(text == m_text);
  m_text = text;
  if (changed) Redraw();
  const fwResult result = m_listBox->SetSelected(index, 1);
  // Sent even if the index and text are the same as before. The 0 in the third argument marks a
  // choice made by this call; a choice made in the list sends 1.
  Notify(MW_CBN_CHOSEN, reinterpret_cast<uintptr_t>(static_cast<IComboBox*>(this)), 0, 0);
  return result;
}

fwResult mwComboBox::ListHandler(fwEvent* event, uintptr_t userData) {
  // The list's user data is the combo box's mwWindow pointer. If it does not lead to a combo box,
  // the event is left to the default handler.
  auto* self = mw_ComboBoxOf(reinterpret_cast<mwWindow*>(userData));
  if (!self || !event) return FW_E_EVT_PROCESS_DEF_HANDLER;
  return self->OnListEvent(event);
}

fwResult mwComboBox::OnListEvent(fwEvent* event) {
  switch (event->id) {
    // Moving through the open list previews the item in the closed part at once; m_committedIndex
    // is not touched.
    case MW_LBN_CURRENT: {
      m_currentIndex = int32_t(event->param1);
      ShowItem(m_currentIndex);
      Redraw();
      Notify(MW_CBN_CURRENT, event->param1, event->param2, 0);
      return MW_OK;
    }
    // The text is set before the list closes because ShowDropDown redraws with it. Closing also
    // clears m_dropped, so a loss of focus that follows cannot cancel the choice. The owner hears
    // MW_CBN_CLOSED, then MW_CBN_LEAVE, then MW_CBN_CHOSEN.
    case MW_LBN_ACTIVATED: {
      mwHold<mwWindow> hold(static_cast<mwWindow*>(this));
      m_currentIndex = int32_t(event->param1);
      ShowItem(m_currentIndex);
      ShowDropDown(0);
      const uintptr_t self = reinterpret_cast<uintptr_t>(static_cast<IComboBox*>(this));
      Notify(MW_CBN_LEAVE, self, 0, 0);
      Notify(MW_CBN_CHOSEN, self, 1, 0);
      return MW_OK;
    }
    case EV_KILL_FOCUS: Cancel(); return MW_OK;
    case EV_KEY_DOWN:
      if (event->param1 == KC_DELETE) {
        // The key has closed the list, so it is reported as taken; other keys return MW_OK.
        Cancel();
        return kTaken;
      }
      return MW_OK;
    default: return MW_OK;
  }
}

// ------------------------------------------------------------ forwarded

fwResult mwComboBox::EnableItem(int32_t index, int enabled) {
  return m_listBox ? m_listBox->EnableItem(index, enabled) : MW_FAIL;
}

fwResult mwComboBox::AddItemUtf8(const char* text, uint32_t tag, uintptr_t data) {
  fwWString wide;
  // A null text adds an item with an empty one.
  if (text) wide.Decode(CHARSET_DEFAULT, text);
  return AddItem(wide.GetBuffer(), tag, data);
}

fwResult mwComboBox::AddItem(const char16_t* text, uint32_t tag, uintptr_t data) {
  if (!m_listBox) return MW_FAIL;
  const fwResult result = m_listBox->AddItem(text, tag, data);
  ++m_count;
  return result;
}

fwResult mwComboBox::RemoveLastItem() {
  if (!m_listBox || m_count < 1) return MW_FAIL;
  --m_count;
  return m_listBox->RemoveLastItem();
}

fwResult mwComboBox::GetCount(int32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_count;
  return MW_OK;
}

fwResult mwComboBox::GetCurrentIndex(int32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_currentIndex;
  return MW_OK;
}

fwResult mwComboBox::SetNotifyCallback(mwControlNotifyHandler handler) {
  mwControl::SetNotifyHandler(handler);
  return MW_OK;
}

fwResult mwComboBox::SetHighlight(uint8_t flag) {
  m_highlighted = flag;
  Redraw();
  return MW_OK;
}

fwResult mwComboBox::SetItemColors(int32_t index, const mwColor* colors) {
  if (!m_listBox) return MW_FAIL;
  m_listBox->SetItemColors(index, colors);
  return MW_OK;
}

fwResult mwComboBox::GetDropDownRect(fwRect* out) {
  if (!m_listBox) return MW_FAIL;
  if (!out) return MW_E_INVALID_PARAMETER;
  fwRect saved;
  if (mwManager* manager = mw_PeekManager()) manager->GetSavedRect(&saved);
  const int32_t sy = m_parent ? m_parent->Scroll().y : 0;
  const fwRect& r = m_listBox->Rect();
  *out = fwRect(r.left, r.top - saved.top + sy, r.right + 1, r.bottom - saved.top + sy + 1);
  return MW_OK;
}

fwResult mwComboBox::GetItemTextUtf8(int32_t index, char** out) {
  return m_listBox ? m_listBox->GetItemTextUtf8(index, out) : MW_FAIL;
}

fwResult mwComboBox::GetItemText(int32_t index, fwWString* out) {
  return m_listBox ? m_listBox->GetItemText(index, out) : MW_FAIL;
}

fwResult mwComboBox::SetItemData(int32_t index, uintptr_t data) {
  return m_listBox ? m_listBox->SetItemData(index, data) : MW_FAIL;
}

fwResult mwComboBox::GetItemData(int32_t index, uintptr_t* out) {
  return m_listBox ? m_listBox->GetItemData(index, out) : MW_FAIL;
}

fwResult mwComboBox::SetBoundingWindow(IBase* window) {
  mwWindow* w = mw_WindowOf(window);
  if (!w) return MW_E_INVALID_PARAMETER;
  // The new window is referenced before the old one is released, so setting the same window again
  // cannot destroy it. Null is refused, so a bound can be replaced but not removed.
  w->AddRef();
  if (m_boundingWindow) m_boundingWindow->Release();
  m_boundingWindow = w;
  return MW_OK;
}

fwResult mwComboBox::SetItemUnfocusable(int32_t index, uint8_t flag) {
  if (!m_listBox) return MW_FAIL;
  const fwResult result = m_listBox->SetItemUnfocusable(index, flag);
  // While nothing is current, the first item made focusable becomes the current one and its text
  // is shown. m_committedIndex stays as it was.
  if (m_currentIndex < 0 && flag == 0) {
    m_currentIndex = index;
    ShowItem(index);
    Redraw();
  }
  return result;
}

// ------------------------------------------------------------ colours

mwColor mwComboBox::ColorAt(int word) const {
  // The combo box's own colours win over the theme, and 0 is the fallback without either. The word
  // is not checked against the size of the table.
  if (m_colors) return m_colors[word];
  mwTheme* theme = mwTheme::GetInstance();
  return theme ? theme->Color(MW_THEME_COMBO_BOX, uint32_t(word)) : 0;
}

void mwComboBox::CopyColorsToList(bool creating) {
  if (!m_listBox || !m_colors) return;
  // The list starts from its theme colours, and a few words are then replaced by the combo box's.
  // Words 6 and 7 keep the theme's values while the list is being created.
  mwColor list[MW_LIST_COLOR_WORDS] = {};
  if (mwTheme* theme = mwTheme::GetInstance())
    for (int i = 0; i < MW_LIST_COLOR_WORDS; ++i) list[i] = theme->Color(MW_THEME_LIST_BOX, uint32_t(i));
  list[0] = m_colors[0];
  list[1] = m_colors[1];
  list[13] = m_colors[7];
  list[14] = m_colors[6];
  if (!creating) {
    list[6] = m_colors[7];
    mwManager* manager = mw_PeekManager();
    if (!manager || manager->GetOption(kOptionKeepListWord7) == 0) list[7] = m_colors[6];
  }
  m_listBox->SetColors(list);
}

fwResult mwComboBox::SetColors(const mwColor* record) {
  if (!record) return MW_E_INVALID_PARAMETER;
  if (!m_colors) {
    m_colors = static_cast<mwColor*>(fw_Alloc(sizeof(mwColor) * MW_COMBO_COLOR_WORDS));
    if (!m_colors) return MW_FAIL;
  }
  // The record is copied, so the caller may discard its own. The table is allocated once, reused
  // by later calls and freed in the destructor.
  for (int i = 0; i < MW_COMBO_COLOR_WORDS; ++i) m_colors[i] = record[i];
  CopyColorsToList(false);
  return MW_OK;
}

// ------------------------------------------------------------ window handlers

fwResult mwComboBox::OnKeyDown(mwKeyInput input) {
  // An open list receives the translated code for up and down, not the raw key. While closed, any
  // of the four arrows sends MW_CBN_LEAVE. Opening is left to OnKeyUp.
  const uint32_t code = TranslateNavigationKey(input.key);
  if (code < KC_UP || code > KC_DELETE) return MW_KEY_NOT_USED;
  const uintptr_t self = reinterpret_cast<uintptr_t>(static_cast<IComboBox*>(this));
  switch (code) {
    case KC_UP:
    case KC_DOWN:
      if (m_dropped && m_listBox) m_listBox->OnKeyDown({code, 0});
      else if (!m_dropped) Notify(MW_CBN_LEAVE, self, 0, 0);
      break;
    case KC_LEFT:
    case KC_RIGHT:
      if (!m_dropped) Notify(MW_CBN_LEAVE, self, 0, 0);
      break;
    case KC_DELETE: Cancel(); break;
    default: break;
  }
  return MW_KEY_NOT_USED;
}

// Kept for OnMouseUp, which has to know whether the combo box was highlighted before this press
// could change that.
void mwComboBox::OnPressStart() { m_highlightAtPress = m_highlighted; }

fwResult mwComboBox::OnKeyUp(mwKeyInput input) {
  const uint32_t k = input.key;
  // The raw key is compared here, without translation. Navigation key 0 never acts, navigation key
  // 1 does, and KC_OK does unless it serves as navigation key 2. An open list gets the key itself.
  const bool acts = k != Property(MW_CPROP_NAV_KEY_0) &&
                    (k == Property(MW_CPROP_NAV_KEY_1) || (k == KC_OK && Property(MW_CPROP_NAV_KEY_2) != KC_OK));
  if (!acts) return MW_OK;
  if (!m_dropped) ShowDropDown(1);
  else if (m_listBox) m_listBox->OnKeyUp(input);
  return MW_OK;
}

fwResult mwComboBox::OnSetFocus() { return MW_OK; }

fwResult mwComboBox::OnSize(const fwSize* size) {
  mwControl::OnSize(size);
  // The open list was placed against the old rectangle, so a resize closes it.
  Cancel();
  return MW_OK;
}

fwResult mwComboBox::OnMouseDown(mwPointerInput) { return kPressTaken; }

fwResult mwComboBox::OnMouseUp(mwPointerInput) {
  const uint8_t atPress = m_highlightAtPress;
  // The remembered highlight is used up by one release, so it cannot count for a later tap.
  m_highlightAtPress = 0;
  mwManager* manager = mw_PeekManager();
  mwEventManager* shell = Shell();
  const bool tapTwice = manager && manager->GetOption(kOptionTapTwice) != 0;
  if (tapTwice && (!shell || shell->PressedAgainWindow() != static_cast<mwWindow*>(this)) && !atPress)
    return MW_OK;
  if (!m_dropped) ShowDropDown(1);
  else Cancel();
  return MW_OK;
}

fwResult mwComboBox::OnMouseMove(int32_t, int32_t) { return MW_OK; }

fwResult mwComboBox::OnMouseWheel(mwWheelInput input) {
  // While the list is open the wheel must not scroll the parent beneath it.
  if (m_dropped) return MW_E_NOT_IMPLEMENTED;
  return WheelToParent(input);
}

fwResult mwComboBox::OnKillFocus() {
  if (IsPointerOutside() && m_dropped) {
    // This close bypasses ShowDropDown: no notification goes out and the list's selection is not
    // put back. Clearing the flag first keeps a focus event from the list from running Cancel.
    m_dropped = 0;
    if (m_listBox) m_listBox->Show(0, 1);
  }
  return MW_OK;
}

fwResult mwComboBox::OnOwnerDraw(mwCanvas*, const fwRect*) {
  const auto callback = reinterpret_cast<mwComboOwnerDraw>(OwnerDrawCallback());
  if (!OwnerDrawActive() || !callback || !m_drawInfo) return MW_OK;
  fwString utf8;
  if (m_text.GetLength() > 0) m_text.Encode(CHARSET_DEFAULT, utf8);
  const int length = utf8.GetLength();
  // The extra byte is for the terminator. If the allocation fails, the callback is still called,
  // with a null text.
  char* text = static_cast<char*>(fw_Alloc(size_t(length) + 1));
  if (text) {
    if (length) std::memcpy(text, utf8.GetString(), size_t(length));
    text[length] = 0;
  }
  // The last paint's copy is freed just before it is replaced, so the text given to the callback
  // stays valid until the next paint or the destructor.
  fw_Free(m_drawInfo->text);
  m_drawInfo->comboBox = this;
  m_drawInfo->highlighted = m_highlighted;
  m_drawInfo->text = text;
  m_drawInfo->style = m_comboStyle;
  callback(0, 0, OwnerDrawContext(), m_drawInfo);
  return kTaken;
}

fwResult mwComboBox::OnDrawControl(mwCanvas* canvas, const fwRect*) {
  if (!canvas) return MW_OK;
  fwRect client;
  GetClientRect(&client);
  const int32_t L = client.left, T = client.top, R = client.right, B = client.bottom;
  const int32_t a = (m_rect.Height() + 1) / 3, b = (a + 1) / 3;
  // An open combo box is drawn in its normal colours even when highlighted; the open frame marks
  // it instead.
  const bool lit = m_highlighted && !m_dropped;
  mwColor oldBrush = 0;
  mwPen oldPen = {0, 1};
  const mwColor fill = ColorAt(lit ? 7 : 1);
  // The old brush and pen are kept here and put back at the end, also when the font is missing.
  canvas->SetBrushColor(&fill, &oldBrush);
  canvas->SetPen(nullptr, &oldPen);
  canvas->FillRect(&client);
  // The frame and the arrow box's edges.
  const int32_t x = R - a - 2 * b - 4;
  UsePen(canvas, ColorAt(lit ? 8 : 2));
  Line(canvas, L, T, R, T);
  Line(canvas, L, T, L, B - 1);
  Line(canvas, R, T, R, B);
  Line(canvas, L, B, R, B);
  UsePen(canvas, ColorAt(lit ? 9 : 3));
  Line(canvas, x, T + 2, R - 3, T + 2);
  Line(canvas, x, T + 2, x, B - 3);
  UsePen(canvas, ColorAt(lit ? 10 : 4));
  Line(canvas, R - 2, T + 2, R - 2, B - 2);
  Line(canvas, x, B - 2, R - 2, B - 2);
  // The arrow: a triangle pointing down.
  m_arrowRect = fwRect(R - 3 - a - 2 * b, T + 3, R - 3, B - 3);
  const mwColor arrowBox = ColorAt(13);
  canvas->SetBrushColor(&arrowBox, nullptr);
  canvas->FillRect(&m_arrowRect);
  UsePen(canvas, ColorAt(12));
  int32_t x1 = m_arrowRect.left + b, x2 = x1 + a, y = m_arrowRect.top + m_arrowRect.Height() / 2;
  // Each line is two pixels shorter than the one above. With R = 100, a = 7 and b = 2 the lines
  // run 88 to 95, 89 to 94, 90 to 93 and 91 to 92.
  for (; x2 >= x1; ++x1, --x2, ++y) Line(canvas, x1, y, x2, y);
  // The open frame.
  if (m_dropped) {
    const mwColor open = ColorAt(14);
    UsePen(canvas, open, 5);
    Line(canvas, L, T, R, T);
    Line(canvas, L, T, L, B - 1);
    Line(canvas, L, B, R, B);
    UsePen(canvas, open, 2);
    Line(canvas, R, T, R, B);
  }
  fwResult result = MW_OK;
  if (m_text.GetLength() > 0) {
    fwRef font;
    *font.Slot() = GetFont();
    if (!font) {
      result = kNoFont;
    } else {
      const int32_t room = R - a - 2 * b - 11;
      fwSize whole = MeasureWideText(m_text);
      int32_t width = whole.width;
      int32_t shown = m_text.GetLength();
      mwEllipsis ellipsis = {};
      bool cut = false;
      // Shortening needs the style bit and a text wider than the room. If the ellipsis alone fills
      // the room, the text is left uncut and gets no dots.
      if (room < whole.width && (m_comboStyle & MW_CBS_ELLIPSIS)) {
        mw_MeasureEllipsis((m_comboStyle & MW_CBS_SHORT_ELLIPSIS) ? 1 : 0, canvas, font.Get(), &ellipsis);
        const int32_t fit = room - ellipsis.size.width;
        if (fit > 0) {
          // The longest start of the text that fits beside the ellipsis.
          while (shown > 0) {
            width = MeasureWideText(fwWString(m_text.GetBuffer(), shown)).width;
            if (width <= fit) break;
            --shown;
          }
          cut = true;
        }
      }
      int32_t bottom = 3 + whole.height;
      if (bottom > B - 3) bottom = B - 3;
      const fwRect place(5, 3, 5 + width, bottom);
      mwColor text = ColorAt(lit ? 6 : 0);
      // Equal counts mean that no item can be chosen, so the text is greyed; an empty list counts
      // as such, 0 being equal to 0.
      if (!Enabled() || (m_listBox && m_listBox->DisabledCount() == m_listBox->Count())) text = kDisabledText;
      const mwColor back = ColorAt(lit ? 7 : 1);
      UsePen(canvas, text);
      canvas->SetBrushColor(&back, nullptr);
      canvas->SetClipRect(&place);
      static_cast<ICanvasText*>(canvas)->DrawWideText(font.Get(), m_text.GetBuffer(), 0, shown, &place, MW_WS_KEEP,
                                                       0);
      canvas->ResetClipRect();
      if (cut) {
        int32_t right = place.right + 1 + ellipsis.size.width;
        if (right > room) right = room;
        const fwRect dots(place.right + 1, place.top, right, place.bottom);
        canvas->DrawText(font.Get(), ellipsis.text, 0, ellipsis.length, &dots);
      }
      // The list takes over the combo box's font during painting, so a changed font reaches it
      // with the next paint that has a text to show.
      if (m_listBox && HeldFont()) m_listBox->SetFont(HeldFont());
    }
  }
  canvas->SetPen(&oldPen, nullptr);
  canvas->SetBrushColor(&oldBrush, nullptr);
  canvas->ResetClipRect();
  return result;
}
