// The select-list dialog (see uiSelectListDialog.h).
#include "ui/app/view/uiSelectListDialog.h"

#include <new>

#include "framework/fwString.h"
#include "framework/fwWString.h"
#include "framework/engine/fwICharset.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiCommon.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRow.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiListView.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiResourceInterface.h"
#include "ui/toolkit/uiResourceManager.h"

namespace {

// Shows a framed list of options to pick from, in single or multiple choice, and posts the outcome
// to the parent window as a menu event. Create builds the list and, in multiple choice, two
// buttons; AddOption then fills the list and marks the layout as pending, and Show sizes the
// dialog to its rows before it appears. Clicks and keys from these controls come back through
// OnEvent, which updates the ticks and calls Report. The dialog neither hides nor deletes itself
// after an answer. The names here index both the frame image ids and the sizes loaded for them, so
// all three must keep one order.
enum { kTopLeft, kTop, kTopRight, kLeft, kRight, kBottomLeft, kBottom, kBottomRight };

// Layout rectangles: the whole dialog, and one option row.
constexpr uint32_t kDialogRect = 424;
// Only the height of this rectangle is used, as the height of one row when the dialog is sized.
constexpr uint32_t kRowRect = 427;
// The inset of the list inside the frame.
constexpr uint32_t kFrameInsetMetric = 46;
// UI texts of the buttons.
constexpr uint32_t kTextOk = 1;
constexpr uint32_t kTextCancel = 4;

// A layout metric multiplied by the layout's vertical factor when that is
// not 1.
int32_t ScaledMetric(uint32_t id) {
  const int32_t value = ui_LayoutMetric(id);
  uiLayoutManager* layout = uiAppContext::LayoutManager();
  // The cast drops the fraction: a metric of 15 at a factor of 1.5 gives 22, not 22.5. Without a
  // layout manager the metric is returned unscaled.
  if (layout && layout->scaleY() != 1.0f) return int32_t(float(value) * layout->scaleY());
  return value;
}

}  // namespace

uiSelectListDialog::uiSelectListDialog() = default;

// Destroy takes down the control windows first; the objects are deleted afterwards. Each member is
// cleared before its delete, so code that runs during the deletion and tests the member finds
// null.
uiSelectListDialog::~uiSelectListDialog() {
  uiSelectListDialog::Destroy();
  if (uiListView* list = m_list) {
    m_list = nullptr;
    delete list;
  }
  if (uiButton* ok = m_okButton) {
    m_okButton = nullptr;
    delete ok;
  }
  if (uiButton* cancel = m_cancelButton) {
    m_cancelButton = nullptr;
    delete cancel;
  }
}

int uiSelectListDialog::Create(uiWindow* parent, int multiple) {
  // Any non-zero value becomes 1, because the flag is also handed to each row as a number. It must
  // be set before LayoutParts and CreateControls, which use it to decide on the buttons.
  m_multiple = multiple ? 1 : 0;
  const fwRect rect = ui_LayoutRect(kDialogRect);
  auto* resources = dynamic_cast<uiResourceManager*>(uiAppContext::ResourceManager());
  const uint32_t previous = resources ? resources->ImageStyle() : 0;
  // The image style belongs to the shared resource manager, so style 2 applies only while the base
  // dialog is created. The previous style is put back before the result is tested, so a failed
  // creation restores it too.
  if (resources) resources->SetImageStyle(2);
  const int created = uiDialog::Create(parent, &rect, 0, "", 0, UIWS_TOPLEVEL | UIWS_ABSOLUTE);
  if (resources) resources->SetImageStyle(previous);
  if (!created) return 0;
  LoadFrameSizes();
  // The rectangles must be computed before CreateControls, which creates the list and the buttons
  // in them.
  LayoutParts();
  CreateControls();
  if (m_panel) m_panel->AddListener(this);
  return 1;
}

void uiSelectListDialog::LoadFrameSizes() {
  IResourceManager* images = uiAppContext::ResourceManager();
  // Without a resource manager each entry gets a default size, so no size from an earlier load
  // remains.
  for (int i = 0; i < 8; ++i) m_frameSizes[i] = images ? images->GetImageSize(kFrameImages[i]) : fwSize();
}

void uiSelectListDialog::LayoutParts() {
  fwRect client;
  GetClientRect(&client);
  const int32_t inset = ScaledMetric(kFrameInsetMetric);
  // With a client area of 400 x 600 at the origin and an inset of 20, the list gets (20, 20, 380,
  // 580).
  m_listRect = fwRect(client.left + inset, client.top + inset, client.right - inset, client.bottom - inset);
  m_okRect = fwRect();
  m_cancelRect = fwRect();
  if (!m_multiple) return;
  // The buttons share the list's width. For a list from 20 to 380 the middle is 200, so OK spans
  // 20 to 200 and Cancel 200 to 380; with an odd width Cancel gets the extra pixel.
  const int32_t middle = m_listRect.left + m_listRect.Width() / 2;
  const int32_t top = m_listRect.bottom - kButtonRowHeight;
  m_okRect = fwRect(m_listRect.left, top, middle, m_listRect.bottom);
  m_cancelRect = fwRect(middle, top, m_listRect.right, m_listRect.bottom);
  // The list is shortened last, because the button rectangles above are measured from its full
  // bottom edge.
  m_listRect.bottom -= kButtonRoom;
}

// Returns null when there is no panel, no memory or the button window cannot be created. The
// caller stores that null, and later uses of the button members test for it.
uiButton* uiSelectListDialog::CreateButton(const fwRect& rect, uint32_t textId, const char* fallback) {
  if (!m_panel) return nullptr;
  auto* button = new (std::nothrow) uiButton();
  if (!button) return nullptr;
  if (!button->CreateWithText(m_panel, &rect, uiAppContext::Text(textId, fallback))) {
    delete button;
    return nullptr;
  }
  button->style = UIBS_THREE_PART | UIBS_TRANSPARENT;
  const uint32_t focused[3] = {240, 241, 242};
  const uint32_t normal[3] = {237, 238, 239};
  for (int i = 0; i < 3; ++i) {
    button->focusedPieces[i] = focused[i];
    button->normalPieces[i] = normal[i];
  }
  button->normalTextColour = 0x50320f;
  button->flatTextColour = 0x50320f;
  button->focusedTextColour = 0xffffff;
  button->SetFont(ui_ScaledFontHeight(24), 0);
  button->SetAlignment(UIALIGN_CENTER, UIALIGN_MIDDLE);
  AddControl(button, 1);
  // Makes the button's clicks arrive in OnEvent, which tells the two buttons apart by their window
  // pointer.
  button->AddListener(this);
  return button;
}

void uiSelectListDialog::CreateControls() {
  if (!m_panel) return;
  auto* list = new (std::nothrow) uiListView();
  // The list becomes a member only once its window exists; otherwise it is deleted and the dialog
  // goes on without one, with AddOption returning 0.
  if (list && list->Create(m_panel, &m_listRect)) {
    m_list = list;
    list->SetItemSelectedTextColour(0xffffff);
    list->SetItemTextColour(0x191919);
    list->SetItemBorderColour(0xf0f0f0);
    list->SetFont(ui_ScaledFontHeight(28), 0);
    // All scrollbar bits are cleared before one is set, so the list's default scrollbar choice
    // cannot mix with this one.
    list->SetStyle(((list->Style() | UIWS_TRANSPARENT) & ~UIWS_ANY_SCROLLBAR) | UIWS_SCROLLBAR);
    list->RemoveAllItems();
    list->Redraw();
    AddControl(list, 1);
    list->AddListener(this);
  } else {
    delete list;
  }
  if (!m_multiple) return;
  m_okButton = CreateButton(m_okRect, kTextOk, "OK");
  m_cancelButton = CreateButton(m_cancelRect, kTextCancel, "Cancel");
}

// Appends one row and returns 1, or 0 when there is no list, no memory or the list refuses the
// row. Null or empty text, or text that cannot be encoded, gives a row with an empty label.
int uiSelectListDialog::AddOption(const char16_t* text, int group, int enabled, int selected) {
  if (!m_list) return 0;
  fwString utf8;
  if (text && *text) {
    fwWString wide(text);
    if (!wide.Encode(CHARSET_DEFAULT, utf8)) utf8.Empty();
  }
  // Rows that follow a group row are indented; group rows and rows before the first group are not.
  // Adding A, group G, then B gives 0, 0, 1. The flag is set only after the row is in, so a group
  // row that failed to be added indents nothing.
  const int indented = m_groupSeen && !group ? 1 : 0;
  auto* row = new (std::nothrow)
      uiCheckRow(utf8.GetString(), group ? 1 : 0, m_multiple, enabled ? 0 : 1, selected ? 1 : 0, indented, 0);
  if (!row) return 0;
  if (!m_list->AddItem(row)) {
    // A refused row still belongs to this method and must be deleted here.
    delete row;
    return 0;
  }
  if (!m_multiple && selected) m_selectedIndex = m_list->GetItemCount() - 1;
  // The layout is only marked here, so adding many rows before Show costs a single Relayout.
  m_layoutPending = 1;
  if (group) m_groupSeen = 1;
  return 1;
}

uiCheckRow* uiSelectListDialog::RowAt(int32_t index) const {
  // The cast is unchecked and relies on the list holding only uiCheckRow items, the type AddOption
  // adds.
  return m_list ? static_cast<uiCheckRow*>(m_list->GetItem(index)) : nullptr;
}

int32_t uiSelectListDialog::RowCount() const { return m_list ? m_list->GetItemCount() : 0; }

// The dialog fills layout rectangle 424 once the rows would not fit a
// smaller one: 5 rows on a screen wider than high, 8 otherwise, one fewer in
// multiple choice (whose buttons take a row). A shorter dialog is as high as
// its rows, the frame inset above and below and the button row, centred
// vertically in rectangle 424 at its width.
fwRect uiSelectListDialog::ComputeRect(int32_t rows) const {
  const fwRect area = ui_LayoutRect(kDialogRect);
  const bool landscape = ui_GetScreenOrientation() == UI_ORIENTATION_LANDSCAPE;
  // In landscape multiple choice the threshold is 4: three rows give a shorter dialog, four
  // already take the whole rectangle.
  int32_t threshold = landscape ? 5 : 8;
  if (m_multiple) --threshold;
  if (rows >= threshold) return area;
  int32_t height = rows * ui_LayoutRect(kRowRect).Height() + 2 * ui_LayoutMetric(kFrameInsetMetric);
  if (m_multiple) height += kButtonRoom;
  // For an area from 100 to 900 and a height of 220, the top is 100 + (800 - 220) / 2 = 390 and
  // the bottom 610.
  const int32_t top = area.top + (area.Height() - height) / 2;
  return fwRect(area.left, top, area.right, top + height);
}

// Fits the window to the current row count, then moves the controls to match. The window must be
// resized first, because LayoutParts reads its client rectangle.
void uiSelectListDialog::Relayout() {
  const fwRect rect = ComputeRect(RowCount());
  ui_SetWindowRect(this, &rect);
  LayoutParts();
  if (m_list) {
    m_list->SetRect(&m_listRect, 1);
    int32_t width = 0, height = 0;
    m_list->GetContentSize(&width, &height);
    // The content takes the list's new width but keeps its height, which depends on the rows.
    m_list->SetContentSize(m_listRect.Width(), height);
  }
  if (m_okButton) {
    m_okButton->SetRect(&m_okRect, 1);
    m_okButton->SetContentSize(m_okRect.Width(), m_okRect.Height());
  }
  if (m_cancelButton) {
    m_cancelButton->SetRect(&m_cancelRect, 1);
    m_cancelButton->SetContentSize(m_cancelRect.Width(), m_cancelRect.Height());
  }
  if (m_list) {
    m_list->Layout();
    fwRect view;
    m_list->GetClientRect(&view);
    m_list->ScrollToCurrent(&view);
  }
  m_layoutPending = 0;
}

// Scrolls by the smallest amount that shows the row and leaves the position alone when it is
// already visible. With a view 200 high at scroll position 100, a row from 320 to 360 moves it to
// 160, and a row from 60 to 100 moves it to 60.
void uiSelectListDialog::ScrollRowIntoView(int32_t index) {
  uiListItem* row = m_list ? m_list->GetItem(index) : nullptr;
  if (!row) return;
  fwRect view;
  m_list->GetClientRect(&view);
  int32_t x = 0, y = 0;
  m_list->GetScrollPosition(&x, &y);
  const fwRect& r = row->Rect();
  int32_t target = y;
  if (r.top < y) target = r.top;
  else if (r.bottom > y + view.Height()) target = r.bottom - view.Height();
  if (target != y) m_list->ScrollTo(x, target);
}

fwResult uiSelectListDialog::Show(int visible, int focus, int releaseCapture) {
  if (visible) {
    // Must come before the scrolling below, which depends on the final row rectangles and view
    // height.
    if (m_layoutPending) Relayout();
    // A negative index means that no row is selected. Only single choice sets the index, in
    // AddOption and on a click.
    if (m_selectedIndex >= 0 && m_list) {
      ScrollRowIntoView(m_selectedIndex);
      m_list->SetItemSelected(m_selectedIndex, 0);
    }
  }
  return uiDialog::Show(visible, focus, releaseCapture);
}

void uiSelectListDialog::OnLayoutChanged(uint32_t value) {
  // Runs even when no layout is pending, since the layout rectangles and metrics themselves may
  // have changed.
  Relayout();
  uiDialog::OnLayoutChanged(value);
}

void uiSelectListDialog::OnActivate() {}

// Takes down the windows of the controls before the dialog's own. The control objects stay
// allocated, and the destructor deletes them.
void uiSelectListDialog::Destroy() {
  if (m_list) m_list->Destroy();
  if (m_okButton) m_okButton->Destroy();
  if (m_cancelButton) m_cancelButton->Destroy();
  uiDialog::Destroy();
}

fwResult uiSelectListDialog::OnPaint(const fwRect* update) {
  // The base paints first so that the frame lies on top. Corners keep their own size and the edges
  // are stretched between them: at a width of 400 with top corners 16 and 24 wide, the top edge is
  // 360 wide.
  uiDialog::OnPaint(update);
  uiPainter painter(this);
  fwRect client;
  GetClientRect(&client);
  const int32_t left = client.left, top = client.top, w = client.right, h = client.bottom;
  const fwSize* s = m_frameSizes;
  const uint32_t* id = kFrameImages;
  painter.DrawImage(id[kTopLeft], 0, 0, 0, 0, 255);
  painter.DrawImageStretched(id[kTop], s[kTopLeft].width, 0, w - s[kTopLeft].width - s[kTopRight].width - left,
                             s[kTop].height, 255);
  painter.DrawImage(id[kTopRight], w - s[kTopRight].width, 0, 0, 0, 255);
  painter.DrawImageStretched(id[kLeft], 0, s[kTopLeft].height + top, s[kLeft].width,
                             h - s[kTopLeft].height - s[kBottomLeft].height - top, 255);
  painter.DrawImageStretched(id[kRight], w - s[kTopLeft].width, s[kTopRight].height, s[kRight].width,
                             h - s[kTopRight].height - s[kBottomRight].height - top, 255);
  painter.DrawImage(id[kBottomLeft], 0, h - s[kBottomLeft].height, 0, 0, 255);
  painter.DrawImageStretched(id[kBottom], s[kBottomLeft].width, h - s[kBottomLeft].height,
                             w - s[kBottomLeft].width - s[kBottomRight].width - left, s[kBottom].height, 255);
  painter.DrawImage(id[kBottomRight], w - s[kBottomRight].width, h - s[kBottomLeft].height, 0, 0, 255);
  return UI_HANDLED_SUCCESS;
}

void uiSelectListDialog::Report(uintptr_t answer) {
  uiWindow* parent = Parent();
  // Without a parent or its native window there is nobody to tell, and the answer is dropped.
  if (!parent || !parent->Native()) return;
  // The event carries the answer and this dialog's pointer, so the parent can tell which dialog
  // replied.
  fwEvent event = {EV_MENU_ITEM, 0, answer, reinterpret_cast<uintptr_t>(this)};
  parent->Native()->PostEvent(&event);
}

fwResult uiSelectListDialog::OnEvent(const uiEvent& event) {
  const bool fromList = m_list && event.Window() == m_list;
  if (event.Id() == UIEV_CLICKED && fromList) {
    const auto index = event.Index();
    uiCheckRow* row = RowAt(index);
    if (row && m_multiple) {
      // In multiple choice a click only toggles the row; the answer waits for a button or the OK
      // key.
      row->SetTicked(row->IsTicked() ? 0 : 1);
    } else if (row) {
      // The old row is unticked before the index moves and the new one ticked after it, so
      // clicking the row already selected leaves it ticked. A single choice click also answers at
      // once.
      if (uiCheckRow* previous = RowAt(m_selectedIndex)) previous->SetTicked(0);
      m_selectedIndex = index;
      row->SetTicked(1);
      Report(UI_SELECT_LIST_OK);
    }
    m_list->Redraw();
    return UI_HANDLED_SUCCESS;
  }
  // The window is tested for null first, because in single choice the button is null and would
  // otherwise match an event without a window.
  if (event.Id() == UIEV_CLICKED && event.Window() && event.Window() == m_okButton) {
    Report(UI_SELECT_LIST_OK);
    return UI_HANDLED_SUCCESS;
  }
  if (event.Id() == UIEV_CLICKED && event.Window() && event.Window() == m_cancelButton) {
    Report(UI_SELECT_LIST_CANCEL);
    return UI_HANDLED_SUCCESS;
  }
  if (event.Id() == EV_KEY_DOWN && fromList) {
    // Other keys from the list are returned as not handled at once, without passing through the
    // base dialog's OnEvent.
    if (event.Key() != KC_OK) return UI_NOT_HANDLED;
    if (uiCheckRow* current = RowAt(m_list->CurrentIndex())) {
      if (uiCheckRow* previous = RowAt(m_selectedIndex)) previous->SetTicked(0);
      current->SetTicked(1);
    }
    Report(UI_SELECT_LIST_OK);
    return UI_HANDLED_SUCCESS;
  }
  if (event.Id() == UIEV_COMMAND_KEY && fromList) return UI_NOT_HANDLED;
  // A release on the dialog's own background counts as Cancel, which gives single choice a way out
  // without buttons.
  if (event.Id() == UIEV_BACKGROUND_RELEASE && event.Window() == this) {
    Report(UI_SELECT_LIST_CANCEL);
    return UI_HANDLED_SUCCESS;
  }
  return uiDialog::OnEvent(event);
}
