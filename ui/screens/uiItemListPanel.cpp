// The item list panel (see uiItemListPanel.h).
#include "framework/ids/uiResultCodes.h"
#include "ui/screens/uiItemListPanel.h"

#include <new>

#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiCommon.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListItem.h"
#include "ui/toolkit/uiListView.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiResourceInterface.h"

namespace {

// Lays a list view into a framed modal popup and turns input on its rows into commands for the
// owner. Create stores the owner and frame sizes, makes the popup and has CreateList put the list
// into the panel; PlaceList refits it on a size change. Events enter at OnEvent, which sorts them
// by sender and hands on to ActivateItem or HandleEvent, and PostCurrentCommand sends the current
// row's word to the owner. The methods share m_list, which may be null, so they test it first.
constexpr fwResult kPassed = UI_HANDLED;
// These values index both kFrameImages and m_frameSizes, so their order must match that array:
// kTopLeft is 0 and image 312, kBottom is 6 and image 306.
enum { kTopLeft, kTop, kTopRight, kLeft, kRight, kBottomLeft, kBottom, kBottomRight };
// The area the first row is scrolled into: the client rectangle less these.
constexpr int32_t kScrollLeft = 6, kScrollTop = 3, kScrollRight = 6, kScrollBottom = 13;

}  // namespace

uiItemListPanel::uiItemListPanel() { m_popupStyle &= ~UIPS_ITEMS_HOOK; }

uiItemListPanel::~uiItemListPanel() = default;

// Sizes and owner are stored before the base Create, so a callback during creation already finds
// them. The result is 1 even when CreateList fails.
int uiItemListPanel::Create(uiWindow* owner, const fwRect* rect, uintptr_t, uint32_t) {
  IResourceManager* resources = uiAppContext::ResourceManager();
  for (int i = 0; i < 8; ++i) m_frameSizes[i] = resources ? resources->GetImageSize(kFrameImages[i]) : fwSize();
  m_owner = owner;
  // Always modal, whatever the caller passed.
  uiPopupWindow::Create(owner, rect, 0, UIPS_MODAL);
  CreateList();
  if (m_panel) m_panel->AddListener(this);
  SetStyle(Style() | UIWS_TRANSPARENT);
  // Has to follow CreateList, which overwrites the whole list style word.
  if (m_list) m_list->SetListStyle(m_list->ListStyle() & ~UILS_BORDER);
  return 1;
}

// The layout rectangle serves as four margins, not as a position: margins 10, 8, 10, 12 in a
// client area of 0, 0, 200, 300 give 10, 8, 190, 288.
fwRect uiItemListPanel::InsetListRect() {
  fwRect r;
  GetClientRect(&r);
  const fwRect inset = ui_LayoutRect(kListInsetLayout);
  r.left += inset.left;
  r.top += inset.top;
  r.right -= inset.right;
  r.bottom -= inset.bottom;
  return r;
}

int uiItemListPanel::CreateList() {
  // A repeated call keeps the existing list and returns 1, so no second list is made.
  if (!m_panel || m_list) return m_list ? 1 : 0;
  auto* list = new (std::nothrow) uiListView();
  if (!list) return 0;
  m_listRect = InsetListRect();
  if (!list->Create(m_panel, &m_listRect)) {
    delete list;
    return 0;
  }
  // Set only after the list's Create succeeded; a non-null m_list therefore means a usable list.
  m_list = list;
  list->SetStyle(((list->Style() | UIWS_TRANSPARENT) & ~UIWS_ANY_SCROLLBAR) | UIWS_SCROLLBAR);
  list->SetListStyle(0xFFFFFFFEu);
  list->SetItemBorderColour(kSeparatorColour);
  list->SetItemTextColour(kTextColour);
  m_panel->AddControl(list, 1);
  list->AddListener(this);
  return 1;
}

void uiItemListPanel::PlaceList() {
  if (!m_list) return;
  m_listRect = InsetListRect();
  m_list->SetRect(&m_listRect, 1);
}

fwResult uiItemListPanel::OnSize(int32_t, int32_t) {
  PlaceList();
  return UI_DONE;
}

// The popup is shown first, then a row is selected, and only in key mode; hiding leaves the
// selection alone.
fwResult uiItemListPanel::Show(int visible, int focus, int flag) {
  const fwResult result = uiPopupWindow::Show(visible, focus, flag);
  if (visible && ui_MainFrame::Frame() && ui_MainFrame::InputByte()) SelectFirstItem();
  return result;
}

void uiItemListPanel::SelectFirstItem() {
  if (!m_list) return;
  fwRect area;
  GetClientRect(&area);
  area.left += kScrollLeft;
  area.top += kScrollTop;
  area.right -= kScrollRight;
  area.bottom -= kScrollBottom;
  m_list->SelectFirstForKeys(&area);
}

// Drawing order matters where pieces overlap: the sides are stretched over the full height and
// cross the ends of the top band, and the bottom band goes last over their lower ends.
fwResult uiItemListPanel::OnPaint(const fwRect*) {
  uiPainter painter(this);
  fwRect r;
  GetClientRect(&r);
  const fwSize* s = m_frameSizes;
  // Top band at the height of its left cap, bottom band at its middle's.
  fwRect top(r.left, r.top, r.right, r.top + s[kTopLeft].height);
  ui_DrawThreePartImage(&painter, ui_ThreePartImage(top, kFrameImages[kTopLeft], kFrameImages[kTop],
                                                    kFrameImages[kTopRight]));
  // With sides 8 wide, a top of 10 and a bottom of 12, a 200 by 300 client area is filled from 8,
  // 10 to 192, 288.
  fwRect inner(r.left + s[kLeft].width, r.top + s[kTopLeft].height, r.right - s[kRight].width,
               r.bottom - s[kBottom].height);
  painter.FillRect(&inner, kFillColour);
  painter.DrawImageStretched(kFrameImages[kLeft], r.left, r.top, s[kLeft].width, r.Height(), 255);
  painter.DrawImageStretched(kFrameImages[kRight], r.right - s[kRight].width, r.top, s[kRight].width, r.Height(),
                             255);
  fwRect bottom(r.left, r.bottom - s[kBottom].height, r.right, r.bottom);
  ui_DrawThreePartImage(&painter, ui_ThreePartImage(bottom, kFrameImages[kBottomLeft], kFrameImages[kBottom],
                                                    kFrameImages[kBottomRight]));
  return UI_HANDLED_SUCCESS;
}

fwResult uiItemListPanel::OnEvent(const uiEvent& event) {
  const bool fromSelf = event.Window() == this;
  // The null test keeps an event without a sender from matching a panel that was never made.
  const bool fromPanel = event.Window() && event.Window() == m_panel;
  switch (event.Id()) {
    case UIEV_OUTSIDE_TAP:
    case UIEV_MENU_COMMAND:
      if (fromSelf) return HandleEvent(event);
      break;
    case EV_KEY_DOWN:
    case EV_UI_REFRESH:
      if (fromPanel) return HandleEvent(event);
      break;
    case UIEV_CLICKED:
      if (event.Window() && event.Window() == m_list) return ActivateItem(event);
      break;
    default: break;
  }
  return UI_NOT_HANDLED;
}

// True means that a current row exists, not that the command was delivered: without an owner
// window nothing is posted.
bool uiItemListPanel::PostCurrentCommand() {
  uiListItem* row = m_list ? m_list->GetItem(m_list->CurrentIndex()) : nullptr;
  if (!row) return false;
  if (m_owner && m_owner->Native()) {
    fwEvent event = {EV_COMMAND, 0, uintptr_t(row->RowWord()), reinterpret_cast<uintptr_t>(this)};
    // Queued rather than dispatched, so this handler has returned before the owner acts and
    // perhaps destroys the panel.
    m_owner->Native()->PostEvent(&event);
  }
  return true;
}

fwResult uiItemListPanel::HandleEvent(const uiEvent& event) {
  if (!m_list) return UI_NOT_HANDLED;  // a panel without its list reports nothing
  uiWindow* parent = m_parent;
  switch (event.Id()) {
    case UIEV_OUTSIDE_TAP:
      if (parent) {
        fwEvent forwarded = {UIEV_OUTSIDE_TAP, 0, event.FirstWord(), event.SecondWord()};
        // No member is read after this dispatch, so the parent may close the panel during the
        // call.
        uiWindow::DispatchEvent(parent, &forwarded);
      }
      return UI_HANDLED_SUCCESS;
    case EV_KEY_DOWN:
      if (event.Key() == KC_DELETE) {
        if (parent) {
          fwEvent event = {EV_COMMAND, 0, 0, reinterpret_cast<uintptr_t>(this)};
          uiWindow::DispatchEvent(parent, &event);
        }
        return UI_HANDLED_SUCCESS;
      }
      if (event.Key() == KC_OK && ui_MainFrame::Frame() && ui_MainFrame::InputByte()) {
        SetSubMenu(nullptr);
        return PostCurrentCommand() ? UI_HANDLED_SUCCESS : kPassed;
      }
      // Other keys, and OK outside key mode, stop here as handled.
      return UI_HANDLED_SUCCESS;
    case UIEV_MENU_COMMAND:
      SetSubMenu(nullptr);
      if (!ui_MainFrame::Frame()) return UI_HANDLED_SUCCESS;
      return PostCurrentCommand() ? UI_HANDLED_SUCCESS : kPassed;
    case EV_UI_REFRESH: {
      if (m_owner && m_owner->Native()) {
        fwEvent event = {EV_LIST_EVENT_58, 0, 0, 0};
        m_owner->Native()->PostEvent(&event);
      }
      const int32_t current = m_list->CurrentIndex();
      // A negative index means no current row, so nothing is selected again after the refresh.
      if (ui_MainFrame::Frame() && current >= 0) m_list->SelectItem(current, ui_MainFrame::InputByte() ? 1 : 0);
      return UI_HANDLED_SUCCESS;
    }
    default: return UI_NOT_HANDLED;
  }
}
