// The feed screens' option menu (see uiOptionMenu.h).
#include "ui/screens/uiOptionMenu.h"

#include <new>

#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiCommon.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiListRow.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiListView.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiResourceInterface.h"

namespace {

// Shows a framed list of commands over a screen and reports the chosen one to the parent window.
// Create makes the window and an empty list, AddItem adds rows and marks the layout dirty, and the
// next Show sizes the window to the row count before it appears. Clicks and the OK key end in
// ChooseCurrent, which posts EV_FEED_ITEM_CHOSEN and leaves the menu open. These values index both
// kFrameImages and m_frameSizes, so their order must match the image table.
enum { kTopLeft, kTop, kTopRight, kLeft, kRight, kBottomLeft, kBottom, kBottomRight };

// Moves all four sides inward: 0, 0, 100, 60 shrunk by 10 gives 10, 10, 90, 50, so width and
// height each lose twice the amount.
fwRect Shrunk(fwRect r, int32_t by) {
  r.left += by;
  r.top += by;
  r.right -= by;
  r.bottom -= by;
  return r;
}

}  // namespace

uiOptionMenu::uiOptionMenu() = default;

uiOptionMenu::~uiOptionMenu() {
  // The list's window is closed with the dialog before the list object is deleted.
  uiOptionMenu::Destroy();
  delete m_list;
  m_list = nullptr;
}

void uiOptionMenu::Destroy() {
  if (m_list) m_list->Destroy();
  uiDialog::Destroy();
}

int uiOptionMenu::Create(uiWindow* parent, int anchored, int32_t anchor, int modal) {
  m_anchored = anchored;
  m_anchor = anchor;
  m_modal = modal ? 1 : 0;
  // A provisional rectangle: the anchor offset and the row count come in with PlacedRect at the
  // first Show after a row is added.
  fwRect rect = ui_LayoutRect(anchored ? kAnchoredLayout : kStandardLayout);
  if (!uiDialog::Create(parent, &rect, 0, "", 0, UIWS_TOPLEVEL | 1)) return 0;
  // Key events are accepted in OnEvent only when they come from the panel, so the menu has to
  // listen to it.
  if (m_panel) m_panel->AddListener(this);
  IResourceManager* resources = uiAppContext::ResourceManager();
  for (int i = 0; i < 8; ++i) m_frameSizes[i] = resources ? resources->GetImageSize(kFrameImages[i]) : fwSize();
  fwRect client;
  GetClientRect(&client);
  m_listRect = Shrunk(client, ui_LayoutMetric(kMarginMetric));
  // The result does not depend on the list: Create answers 1 without one, which is why the other
  // methods test m_list.
  CreateList();
  return 1;
}

void uiOptionMenu::CreateList() {
  if (!m_panel) return;
  auto* list = new (std::nothrow) uiListView();
  if (!list) return;
  if (!list->Create(m_panel, &m_listRect)) {
    delete list;
    return;
  }
  list->SetFont(ui_ScaledFontHeight(kFontHeight), 0);
  list->SetStyle(list->Style() | UIWS_TRANSPARENT);
  m_panel->AddControl(list, 1);
  list->AddListener(this);
  list->DeleteItems();
  list->SetStyle(list->Style() & ~(UIWS_SCROLLBAR_FIXED | UIWS_SCROLLBAR_AUTOHIDE));
  list->InvalidateRect(nullptr);
  list->Redraw();
  // Set last, so m_list is never a list whose creation failed.
  m_list = list;
}

void uiOptionMenu::AddItem(const char* text, int32_t commandId, int) {
  if (!m_list) return;
  auto* row = new (std::nothrow) uiCheckRow(text, 0, 1, 0, 0, 0, 0);
  if (!row) return;
  row->SetCommandId(commandId);
  row->SetFlags(row->Flags() | UILI_SELECTABLE);
  // The list keeps a row it accepts; a refused one still belongs to this method and is deleted
  // here.
  if (!m_list->AddItem(row)) {
    delete row;
    return;
  }
  // Placing waits for Show, so adding ten rows costs one placement instead of ten.
  m_layoutDirty = 1;
}

fwRect uiOptionMenu::PlacedRect() const {
  fwRect rect = ui_LayoutRect(m_anchored ? kAnchoredLayout : kStandardLayout);
  // The anchored layout is moved down by the anchor as a whole, keeping its height.
  if (m_anchored) {
    rect.top += m_anchor;
    rect.bottom += m_anchor;
  }
  const int32_t rows = m_list ? m_list->GetItemCount() : 0;
  const bool landscape = ui_GetScreenOrientation() == UI_ORIENTATION_LANDSCAPE;
  if (rows < (landscape ? kLandscapeFitRows : kPortraitFitRows)) {
    // A short menu shrinks from the top while its bottom edge stays. With a margin of 10, three
    // rows of 50 and a bottom of 700, the top becomes 700 - (20 + 150) = 530. From the fit count
    // on, the layout's own height is kept.
    rect.top = rect.bottom - (2 * ui_LayoutMetric(kMarginMetric) + rows * ui_LayoutRect(kRowLayout).Height());
  }
  const int32_t barTop = ui_LayoutRect(kCommandBarLayout).top;
  const int32_t bandBottom = ui_LayoutRect(kTitleBandLayout).bottom;
  // A menu reaching into the command bar moves up without changing size: 530 to 700 with the bar
  // at 680 becomes 510 to 680.
  if (rect.bottom > barTop) {
    const int32_t up = rect.bottom - barTop;
    rect.top -= up;
    rect.bottom -= up;
  } else if (rect.top < bandBottom) {
    const int32_t down = bandBottom - rect.top;
    rect.top = bandBottom;
    // Below the title band an anchored menu moves as a whole, while a standard one only loses
    // height. With the band ending at 60, a menu from 40 to 240 becomes 60 to 260 when anchored
    // and 60 to 240 otherwise.
    if (m_anchored) rect.bottom += down;
  }
  return rect;
}

void uiOptionMenu::Place() {
  const fwRect rect = PlacedRect();
  // The window gets its size first, because the list's rectangle is derived from the new client
  // area.
  ui_SetWindowRect(this, &rect);
  fwRect client;
  GetClientRect(&client);
  m_listRect = Shrunk(client, ui_LayoutMetric(kMarginMetric));
  if (m_list) m_list->SetRect(&m_listRect, 1);
}

fwResult uiOptionMenu::Show(int visible, int focus, int releaseCapture) {
  if (m_layoutDirty) {
    Place();
    m_layoutDirty = 0;
  }
  if (m_list && ui_MainFrame::Frame() && ui_MainFrame::InputByte()) {
    // Uses m_listRect, so it has to come after Place has brought that up to date.
    const fwRect area = Shrunk(m_listRect, ui_LayoutMetric(kMarginMetric));
    m_list->SelectFirstForKeys(&area);
  }
  return uiDialog::Show(visible, focus, releaseCapture);
}

void uiOptionMenu::OnLayoutChanged(uint32_t value) {
  Place();
  uiDialog::OnLayoutChanged(value);
}

fwResult uiOptionMenu::OnPaint(const fwRect* update) {
  // The dialog paints first so that the frame images lie on top of it.
  uiDialog::OnPaint(update);
  uiPainter painter(this);
  fwRect client;
  GetClientRect(&client);
  const int32_t w = client.Width(), h = client.Height();
  const fwSize* s = m_frameSizes;
  painter.DrawImage(kFrameImages[kTopLeft], 0, 0, 0, 0, 255);
  // Corners keep their own size and the edges stretch between them: in a client area 300 wide with
  // corners of 12, the top edge starts at 12 and is 276 wide.
  painter.DrawImageStretched(kFrameImages[kTop], s[kTopLeft].width, 0, w - s[kTopLeft].width - s[kTopRight].width,
                             s[kTop].height, 255);
  painter.DrawImage(kFrameImages[kTopRight], w - s[kTopRight].width, 0, 0, 0, 255);
  painter.DrawImageStretched(kFrameImages[kLeft], 0, s[kTopLeft].height, s[kLeft].width,
                             h - s[kTopLeft].height - s[kBottomLeft].height, 255);
  painter.DrawImageStretched(kFrameImages[kRight], w - s[kRight].width, s[kTopRight].height, s[kRight].width,
                             h - s[kTopRight].height - s[kBottomRight].height, 255);
  // The bottom-left corner's height places all three bottom images, so they need to share one
  // height.
  const int32_t y = h - s[kBottomLeft].height;
  painter.DrawImage(kFrameImages[kBottomLeft], 0, y, 0, 0, 255);
  painter.DrawImageStretched(kFrameImages[kBottom], s[kBottomLeft].width, y,
                             w - s[kBottomLeft].width - s[kBottomRight].width, s[kBottom].height, 255);
  painter.DrawImage(kFrameImages[kBottomRight], w - s[kBottomRight].width, y, 0, 0, 255);
  return UI_HANDLED_SUCCESS;
}

bool uiOptionMenu::ChooseCurrent() {
  uiListItem* row = m_list ? m_list->GetItem(m_list->CurrentIndex()) : nullptr;
  if (!row || !m_parent || !m_parent->Native()) return false;
  // The event carries the row's command id and this menu's address. It is posted, not dispatched,
  // so the parent acts on it after the menu's own event handling has returned. The cast relies on
  // AddItem having put in uiCheckRow objects.
  fwEvent event = {EV_FEED_ITEM_CHOSEN, 0, uintptr_t(static_cast<uiListRow*>(row)->CommandId()),
                   reinterpret_cast<uintptr_t>(this)};
  m_parent->Native()->PostEvent(&event);
  return true;
}

fwResult uiOptionMenu::OnEvent(const uiEvent& event) {
  const bool fromSelf = event.Window() == this;
  switch (event.Id()) {
    case UIEV_OUTSIDE_TAP:
      if (!fromSelf) break;
      Destroy();
      return UI_HANDLED_SUCCESS;
    case UIEV_CLICKED:
      if (!event.Window() || event.Window() != m_list) break;
      ChooseCurrent();
      return UI_HANDLED_SUCCESS;
    case EV_KEY_DOWN:
      if (!event.Window() || event.Window() != m_panel) break;
      if (event.Key() == KC_DELETE) {
        Destroy();
        return UI_HANDLED_SUCCESS;
      }
      if (event.Key() == KC_OK) {
        ChooseCurrent();
        return UI_HANDLED_SUCCESS;
      }
      // Other keys from the panel stop here as not handled and do not reach uiDialog::OnEvent.
      return UI_NOT_HANDLED;
    case EV_UI_REFRESH:
      // A refresh closes only a menu created as modal; for the others the event goes on to the
      // dialog.
      if (!fromSelf || !m_modal) break;
      Destroy();
      return UI_HANDLED_SUCCESS;
    default: break;
  }
  return uiDialog::OnEvent(event);
}
