// The favorites popup (see uiFavoritesPopup.h).
#include "ui/app/frame/uiFavoritesPopup.h"

#include <new>

#include "framework/ids/fwEventIds.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/frame/uiTitleBar.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/app/base/uiFavorites.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiFavoriteItem.h"
#include "ui/toolkit/uiListDialog.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiListView.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPainter.h"

namespace {

// Fills a list with favorites, sizes the window to fit the rows and sends the chosen URL to the
// active browser. Create must succeed before Open, which reads the page storage, adds the rows and
// shows the window. WindowRect derives the height from the list's current contents, and PlaceList
// then fits the list into the resulting client area. Clicks and keys end in Close, which hands the
// popup back to the title bar. The folder index is looked up on the first Open and kept in
// m_barFolder.
constexpr uint32_t kPopupStyle = 33;
constexpr uint32_t kListOptions = 2;  // wrap-around, no focus frame
constexpr int32_t kFontHeight = 28;
constexpr uint32_t kSeparator = 0xF0F0F0;
constexpr uint32_t kText = 0x191919;
constexpr uint32_t kSelectedText = 0xFFFFFF;
constexpr uint32_t kRowImages[3] = {279, 278, 280};
constexpr uint32_t kRowBackground = 0x8;
// The room above the rows: the frame's top and bottom insets.
constexpr int32_t kFrameHeight = 7;
// Kept in step with kFrameHeight: 3 above the list and 4 below make 7. If they differ, the list no
// longer fits a whole number of rows.
constexpr int32_t kInsetSide = 3;
constexpr int32_t kInsetBottom = 4;
// The entries of the favorites bar the title bar shows itself.
constexpr int32_t kLandscapeShown = 2;
constexpr int32_t kPortraitShown = 3;
constexpr int kUrlMax = 2048;

bool Landscape() { return ui_GetScreenOrientation() == UI_ORIENTATION_LANDSCAPE; }

// A feed's URL (bookmarks keep theirs in the URL field).
fwString FeedUrl(int32_t item) {
  // The extra zeroed byte keeps the text terminated even when the URL fills all 2048 characters.
  char buffer[kUrlMax + 1] = {};
  // A failed read gives an empty string, which makes Open leave the feed out.
  if (!ui_PageStorage_GetFeedUrl(item, kUrlMax, buffer)) return fwString();
  return fwString(buffer);
}

}  // namespace

uiFavoritesPopup::uiFavoritesPopup() = default;

uiFavoritesPopup::~uiFavoritesPopup() {
  // Named with its class because virtual dispatch would not reach a derived class from a
  // destructor anyway. The rows and windows go before the list object is deleted.
  uiFavoritesPopup::Destroy();
  delete m_list;
  m_list = nullptr;
}

void uiFavoritesPopup::Destroy() {
  // The list can be null here, since Create also calls this when allocating it failed.
  if (m_list) {
    m_list->DeleteItems();
    m_list->Destroy();
  }
  uiPanel::Destroy();
}

int32_t uiFavoritesPopup::MaxRows() { return Landscape() ? kLandscapeRows : kPortraitRows; }

fwRect uiFavoritesPopup::WindowRect() const {
  fwRect rect = m_requested;
  const int32_t count = m_list ? m_list->GetItemCount() : 0;
  // With no rows the requested rectangle is returned unchanged, which is what Create relies on.
  if (count > 0 && m_list->GetItem(0)) {
    const int32_t rows = count < MaxRows() ? count : MaxRows();
    // The first row's height stands for all, as Open gives every row the same one. With top 100,
    // rows 40 high and ten entries in portrait, seven count: 100 + 7 + 280 puts the bottom at 387.
    rect.bottom = rect.top + kFrameHeight + rows * m_list->GetItem(0)->Height();
  }
  return rect;
}

void uiFavoritesPopup::PlaceList() {
  if (!m_list) return;
  fwRect client;
  // Reads the current client area, so the popup itself must be resized before this is called.
  GetClientRect(&client);
  const fwRect rect(client.left + kInsetSide, client.top + kInsetSide, client.right - kInsetSide,
                    client.bottom - kInsetBottom);
  m_list->SetRect(&rect, 1);
}

int uiFavoritesPopup::Create(uiWindow* parent, const fwRect* rect) {
  m_list = new (std::nothrow) uiListView();
  m_requested = rect ? *rect : fwRect();
  const fwRect window = WindowRect();
  if (!m_list || !uiWindow::Create(parent, &window, kPopupStyle)) {
    // Serves both failures; the list object, if there is one, stays allocated until the
    // destructor.
    Destroy();
    return 0;
  }
  // -1 means not looked up yet; a search that returns -1 is therefore repeated at the next Open.
  m_barFolder = -1;
  ui_LoadPopupFrameSizes(m_frame);
  fwRect client;
  GetClientRect(&client);
  const fwRect listRect(client.left + kInsetSide, client.top + kInsetSide, client.right - kInsetSide,
                        client.bottom - kInsetBottom);
  m_list->SetListStyle(kListOptions);
  if (!m_list->Create(this, &listRect)) {
    Destroy();
    return 0;
  }
  m_list->SetFont(ui_ScaledFontHeight(kFontHeight), 0);
  m_list->SetItemBorderColour(kSeparator);
  m_list->SetItemTextColour(kText);
  m_list->SetItemSelectedTextColour(kSelectedText);
  m_list->SetMargin(0);
  m_list->SetRowGap(0);
  AddControl(m_list, 1);
  // Without this the list's clicks would not reach OnEvent.
  m_list->AddListener(this);
  // All scroll bar bits are cleared first so that just the one wanted kind remains.
  m_list->SetStyle((m_list->Style() & ~UIWS_ANY_SCROLLBAR) | UIWS_SCROLLBAR);
  return 1;
}

int uiFavoritesPopup::Open() {
  if (!m_list) return 0;
  if (m_barFolder == -1) m_barFolder = ui_FindFavoriteBarFolder();
  const int32_t rowHeight = ui_LayoutRect(kLayout).Height();
  const int32_t shown = Landscape() ? kLandscapeShown : kPortraitShown;
  // The entries in the folder's own order, the order in which the title
  // bar takes its first ones.
  const int32_t count = m_barFolder >= 0 ? ui_PageStorage_GetChildCount(m_barFolder) : 0;
  int32_t entry = 0;
  uiFavoriteItem* last = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t index = ui_PageStorage_GetChildIndex(m_barFolder, i);
    // A negative index is never passed to the storage lookup.
    const uint32_t type = index >= 0 ? ui_PageStorage_GetItemType(index) : 0;
    if (type != PAGEITEM_TYPE_BOOKMARK && type != PAGEITEM_TYPE_FEED) continue;
    // Every entry counts towards those the title bar shows, empty or not.
    ++entry;
    const fwString title = ui_Favorites_ItemTitle(index);
    const fwString url = type == PAGEITEM_TYPE_FEED ? FeedUrl(index) : ui_Favorites_ItemUrl(index);
    // In portrait with five entries, numbers 1 to 3 are skipped and 4 and 5 become rows. An entry
    // without a title or URL gets no row, yet has already used up its number.
    if (title.IsEmpty() || url.IsEmpty() || entry <= shown) continue;
    auto* row = new (std::nothrow) uiFavoriteItem(title.GetString(), url.GetString());
    if (!row) continue;
    row->SetFlags(row->Flags() | kRowBackground);
    row->SetBackgroundImages(kRowImages[0], kRowImages[1], kRowImages[2]);
    row->SetHeight(rowHeight);
    row->SetTextStyle(UIFAV_ELLIPSIZE);
    // A refused row still belongs to this function and is deleted here; an accepted one is freed
    // later through DeleteItems.
    if (!m_list->AddItem(row)) {
      delete row;
      continue;
    }
    last = row;
  }
  // Nothing to list, so the window stays hidden.
  if (!last) return 0;
  last->SetNoSeparator(1);
  // Only now does the list hold its rows, so the height can be worked out. The window is resized
  // before PlaceList reads its client area.
  const fwRect window = WindowRect();
  SetRect(&window, 1);
  SetContentSize(window.Width(), window.Height());
  PlaceList();
  if (ui_MainFrame::InputByte()) m_list->SelectVisibleItem();
  Show(1, 0, 0);
  m_list->SetItemSelected(-1, 1);
  fwRect view;
  m_list->GetClientRect(&view);
  m_list->ScrollToCurrent(&view);
  return 1;
}

void uiFavoritesPopup::Close() {
  // The title bar owns the popup and may delete it during this call, so callers must return
  // afterwards without touching members.
  if (auto* bar = dynamic_cast<uiTitleBar*>(Parent())) {
    bar->CloseFavoritesPopup();
    return;
  }
  Destroy();
}

// ------------------------------------------------------------ events

fwResult uiFavoritesPopup::OnKeyDown(uint32_t key) {
  if (key == KC_UP || key == KC_DOWN) {
    uiWindow* active = GetActiveControl();
    // The arrow is reported as handled even with no control to move in, so it does not close the
    // popup.
    if (!active) return UI_HANDLED;
    fwEvent event = {EV_KEY_DOWN, 0, key, 0};
    return ui_StopsRoute(uiWindow::DispatchEvent(active, &event)) ? UI_HANDLED_SUCCESS : UI_HANDLED;
  }
  Close();
  return UI_HANDLED_SUCCESS;
}

fwResult uiFavoritesPopup::OnCommandKey(uint32_t key) {
  if (key == KC_SOFT_RIGHT && Parent()) {
    // The command key is sent on to the parent as an ordinary key press.
    fwEvent event = {EV_KEY_DOWN, 0, key, 0};
    uiWindow::DispatchEvent(Parent(), &event);
  }
  return uiPanel::OnCommandKey(key);
}

fwResult uiFavoritesPopup::OnEvent(const uiEvent& event) {
  if (event.Id() == UIEV_CLICKED && m_list && event.Window() == m_list) {
    auto* row = dynamic_cast<uiFavoriteItem*>(m_list->GetItem(event.Index()));
    // Copied because closing the popup frees the row that holds the text. A row of another type
    // gives an empty string: nothing is loaded, but the popup still closes.
    const fwString url(row && row->Url() ? row->Url() : "");
    Show(0, 0, 0);
    uiBrowser* view = ui_ActiveBrowser();
    if (view && !url.IsEmpty()) uiBrowser::ControlTable()->Navigate(view->Handle(), url.GetString());
    Close();
    return UI_HANDLED_SUCCESS;
  }
  if (event.Id() == EV_UI_REFRESH && event.Window() == this) {
    if (m_list) {
      // With the input byte set a row is selected; otherwise the list only takes the focus.
      if (!ui_MainFrame::InputByte()) m_list->SetFocus(0, 0);
      else m_list->SelectVisibleItem();
      m_list->InvalidateRect(nullptr);
      m_list->Redraw();
    }
    return UI_HANDLED;
  }
  return uiPanel::OnEvent(event);
}

// ------------------------------------------------------------ look

fwResult uiFavoritesPopup::OnPaint(const fwRect*) {
  uiPainter painter(this);
  fwRect client;
  GetClientRect(&client);
  // The fill covers the whole client area, so the frame has to be drawn after it.
  painter.FillRect(&client, kFill);
  ui_DrawPopupFrame(painter, client, m_frame);
  return UI_HANDLED;
}

void uiFavoritesPopup::OnLayoutChanged(uint32_t value) {
  fwRect client;
  GetClientRect(&client);
  fwRect rect = ui_LayoutRect(kLayout);
  // The position and width come from the new layout, but the height stays as Open set it for its
  // rows. A layout top of 60 and a client height of 127 give a bottom of 187.
  rect.bottom = rect.top + client.Height();
  // The full layout rectangle is kept so that a later WindowRect starts from the new position.
  m_requested = ui_LayoutRect(kLayout);
  SetRect(&rect, 1);
  SetContentSize(rect.Width(), rect.Height());
  PlaceList();
  uiPanel::OnLayoutChanged(value);
}
