// The feed items screen (see uiFeedItemsScreen.h).
#include "framework/ids/uiResultCodes.h"
#include "ui/screens/uiFeedItemsScreen.h"

#include <new>

#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwResultCodes.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/feeds/uiFeedView.h"
#include "ui/screens/uiFeedItemsOptionDialog.h"
#include "ui/screens/uiFormFields.h"
#include "ui/screens/uiOptionMenu.h"
#include "ui/screens/uiRssFeedListScreen.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiFeedListView.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPanel.h"

namespace {

// Lists the items of one feed, either a stored one or a preview the user may subscribe to, and
// lets the user sort, filter, unfold and open them. Create loads item pointers from the RSS client
// into m_items and sorts them there; FillList then builds the rows through a short-lived
// uiFeedView that applies m_filter. A new sort key or order needs Sort and then FillList, a new
// filter only FillList. The menu, the filter dialog and the subscribe form are child windows whose
// results arrive as events, which OnEvent checks by sender and OnDialogEvent carries out. Close
// saves a stored feed, or brings the browser view back after a preview.
constexpr uint32_t kTextUntitled = 462;

// The row itself carries its item, so callers need not turn a row position into an index of
// m_items.
rsItemInfo* ItemOfRow(uiFeedListView* list, int32_t position) {
  uiDetailRow* row = list ? list->Row(position) : nullptr;
  return row ? reinterpret_cast<rsItemInfo*>(uiFeedView::RowData(row)) : nullptr;
}

}  // namespace

const uiScreenMaker uiFeedItemsScreen::kMaker = {&uiFeedItemsScreen::Make, nullptr};

int uiFeedItemsScreen::Make(const uiScreenRequest* request, uiWindow** out) {
  if (!request || !out) return 0;
  *out = nullptr;
  if (!request->feed) return 0;
  auto* screen = new (std::nothrow) uiFeedItemsScreen();
  *out = screen;
  if (!screen) return 0;
  // The screen is already in *out here, so a failed Create returns 0 with *out still set.
  // values[0] other than 0 asks for a preview.
  return screen->Create(request->parent, &request->rect, reinterpret_cast<rsFeedInfo*>(request->feed),
                        int(request->values[0]));
}

// ------------------------------------------------------------ life

uiFeedItemsScreen::uiFeedItemsScreen() = default;

uiFeedItemsScreen::~uiFeedItemsScreen() {
  Destroy();
  m_items.RemoveAll();
}

int uiFeedItemsScreen::Create(uiWindow* parent, const fwRect* rect, rsFeedInfo* feed, int preview) {
  if (!parent || !feed || !rect) return 0;
  m_feed = feed;
  m_preview = preview ? 1 : 0;
  uiMainFrame* frame = uiMainFrame::Current();
  // A preview notes who owned the command bar, and when that was the active view it sets view mode
  // 0; Close later sets mode 1 again, unless the mode is 2.
  if (m_preview && frame && frame->CommandBar()) {
    m_previousOwner = frame->CommandBar()->owner;
    if (m_previousOwner && m_previousOwner == frame->ActiveView()) frame->SetViewMode(0);
  }
  const rsText& text = m_preview ? feed->documentTitle : feed->title;
  fwString title;
  if (text.text && text.length) title.Assign(text.text, int(text.length));
  if (title.IsEmpty()) title = uiAppContext::Text(kTextUntitled, "Untitled");
  if (uiBrowser* view = ui_ActiveBrowser()) view->SetFeedTitle(title.GetString());

  if (!uiDialog::Create(parent, rect, ui_LayoutRect(kTitleBandLayout).bottom, title.GetString(), 0, 1)) return 0;
  if (m_panel) m_panel->AddListener(this);
  if (m_header) {
    m_header->SetIconImage(kHeaderImage);
    m_header->Redraw();
  }
  OnActivate();
  m_list = ui_CreateFeedScreenList(this);
  if (!m_list) return 0;
  LoadItems();
  Sort();
  // The first fill decides whether the screen opens. The feed's own filter is applied only
  // afterwards and its result is ignored, so a stored filter that leaves no rows does not make
  // Create fail.
  if (!FillList()) return 0;
  // The feed's reserved word holds its filter. The signed cast turns a huge value such as
  // 0xFFFFFFFF into -1, which fails the range test and leaves m_filter alone.
  const auto word = int32_t(m_feed->reserved);
  if (word != m_filter && word >= UI_FEED_FILTER_ALL && word <= UI_FEED_FILTER_UNREAD) {
    m_filter = word;
    FillList();
  }
  return 1;
}

// A preview takes the count from the feed and its items by index alone; a stored feed is looked up
// by id for both. A failed count becomes 0 and a failed item is skipped, so m_items can be shorter
// than the count.
void uiFeedItemsScreen::LoadItems() {
  m_items.RemoveAll();
  IRssClient* client = m_source.Client();
  if (!client || !m_feed) return;
  int32_t count = 0;
  if (m_preview) count = m_feed->itemCount;
  else if (!fw_Succeeded(client->GetItemCount(&m_feed->id, &count))) count = 0;
  for (int32_t i = 0; i < count; ++i) {
    rsItemInfo* item = nullptr;
    const fwResult r = m_preview ? client->GetPreviewItem(i, &item) : client->GetItem(&m_feed->id, i, &item);
    if (fw_Succeeded(r) && item) m_items.AddTail(item);
  }
}

// Reorders m_items only; the rows keep the old order until FillList runs. A key other than
// UI_FEED_SORT_TITLE sorts by date.
void uiFeedItemsScreen::Sort() {
  if (m_sortKey == UI_FEED_SORT_TITLE) ui_SortFeedItemsByTitle(&m_items, m_order);
  else ui_SortFeedItemsByDate(&m_items, m_order);
}

int uiFeedItemsScreen::FillList() {
  if (!m_list) return 0;
  uiFeedView view(m_list, 0);
  view.SetFilter(m_filter);
  const int shown = view.ShowItems(&m_items);
  m_list->ScrollToRow(0, 0);
  m_list->Layout();
  m_list->Redraw();
  return shown;
}

void uiFeedItemsScreen::Close() {
  IRssClient* client = m_source.Client();
  if (client && m_feed && !m_preview) client->SaveFeed(m_feed->id);
  // Here and below, each member is cleared before its window is deleted, so an event raised by the
  // deletion no longer matches a child in OnDialogEvent.
  if (uiFeedListView* list = m_list) {
    m_list = nullptr;
    ui_DeleteFormWindow(list);
  }
  uiFeedItemsOptionDialog* dialog = m_filterDialog;
  m_filterDialog = nullptr;
  ui_DeleteFormWindow(dialog);
  uiOptionMenu* menu = m_menu;
  m_menu = nullptr;
  ui_DeleteFormWindow(menu);
  uiRssFeedListScreen* form = m_feedForm;
  m_feedForm = nullptr;
  ui_DeleteFormWindow(form);
  // Copied to a local because the member may be gone after the base Close.
  const bool preview = m_preview != 0;
  m_previousOwner = nullptr;
  // The owner's close may delete this screen: nothing of it is touched after.
  uiFeedScreen::Close();
  if (!preview) return;
  uiMainFrame* frame = uiMainFrame::Current();
  if (uiBrowser* view = ui_ActiveBrowser(); frame && view) {
    view->Activate();
    if (frame->ViewMode() != 2) frame->SetViewMode(1);
  }
}

// ------------------------------------------------------------ commands

void uiFeedItemsScreen::OnActivate() {
  // Also runs after the menu or the subscribe form has closed, to put this screen's own commands
  // back in the bar. OnKey relies on the slots: 0 for the left soft key, 2 for the right.
  const uiCommandItem left = m_preview ? ui_CommandItem(kCommandSubscribe, 25, "Subscribe")
                                       : ui_CommandItem(kCommandOption, 8, "Option");
  ui_SetScreenCommandBar(this, left, ui_CommandItem(0, 0, ""), ui_CommandItem(UI_COMMAND_CLOSE_BACK, 5, "Close"));
}

fwResult uiFeedItemsScreen::OnCommand(int32_t commandId) {
  switch (commandId) {
    case UI_COMMAND_CLOSE_BACK: Destroy(); return UI_HANDLED;
    case kCommandOption: OpenMenu(); return UI_HANDLED;
    case kCommandSubscribe:
      if (m_preview) Subscribe();
      return UI_HANDLED;
    default: return UI_NOT_HANDLED;
  }
}

void uiFeedItemsScreen::OpenMenu() {
  ui_DeleteFormWindow(m_menu);
  m_menu = new (std::nothrow) uiOptionMenu();
  if (!m_menu) return;
  if (!m_menu->Create(this, 0, 0, 0)) {
    delete m_menu;
    m_menu = nullptr;
    return;
  }
  // The label names what a tap will do, not the present state: while sorted by title it reads
  // "Sort by Time".
  m_menu->AddItem(m_sortKey == UI_FEED_SORT_TITLE ? uiAppContext::Text(132, "Sort by Time")
                                                   : uiAppContext::Text(131, "Sort by Title"),
                  kMenuSort, 1);
  // With m_order 0 the entry reads "Ascending Order", and choosing it sets m_order to 1.
  m_menu->AddItem(m_order == 0 ? uiAppContext::Text(133, "Ascending Order") : uiAppContext::Text(134, "Descending Order"),
                  kMenuOrder, 1);
  m_menu->AddItem(uiAppContext::Text(127, "Filter"), kMenuFilter, 1);
  m_menu->Show(1, 1, 1);
}

void uiFeedItemsScreen::OnMenuCommand(int32_t command) {
  if (uiOptionMenu* menu = m_menu) {
    m_menu = nullptr;
    uiDeferredRelease::End(menu);
  }
  switch (command) {
    case kMenuSort:
      m_sortKey = m_sortKey == UI_FEED_SORT_TITLE ? UI_FEED_SORT_TIME : UI_FEED_SORT_TITLE;
      Sort();
      FillList();
      break;
    case kMenuOrder:
      m_order = m_order ? 0 : 1;
      Sort();
      FillList();
      break;
    case kMenuFilter: OpenFilterDialog(); break;
    default: break;
  }
}

void uiFeedItemsScreen::OpenFilterDialog() {
  ui_DeleteFormWindow(m_filterDialog);
  m_filterDialog = nullptr;
  auto* dialog = new (std::nothrow) uiFeedItemsOptionDialog();
  if (!dialog) return;
  const fwRect rect = ui_LayoutRect(kScreenLayout);
  const auto word = int32_t(m_feed ? m_feed->reserved : 0);
  // The stored filter picks the starting row: 2 ticks "Unread Only", while 7 falls back to row 0.
  if (!dialog->Create(this, &rect, word >= 0 && word <= 2 ? word : 0)) {
    delete dialog;
    return;
  }
  // The list's scroll bar stays hidden while the dialog is open; the dialog's UIEV_CHILD_DESTROYED
  // shows it again.
  if (m_list) m_list->ShowScrollBar(0);
  m_filterDialog = dialog;
  dialog->Show(1, 1, 1);
  uiScreenFactory::SlideIn(dialog);
}

void uiFeedItemsScreen::SetFilter(int32_t filter) {
  if (uiOptionMenu* menu = m_menu) {
    m_menu = nullptr;
    uiDeferredRelease::End(menu);
  }
  if (filter < UI_FEED_FILTER_ALL || filter > UI_FEED_FILTER_UNREAD) return;
  m_filter = filter;
  // Kept in the feed as well, where Create and OpenFilterDialog read it back. No sort is needed,
  // since m_items holds the items regardless of the filter.
  if (m_feed) m_feed->reserved = uint32_t(filter);
  FillList();
}

// The outcome arrives as events: EV_FORM_OK closes this whole screen, while the end of the form
// alone releases it and restores the command bar.
void uiFeedItemsScreen::Subscribe() {
  ui_DeleteFormWindow(m_feedForm);
  m_feedForm = nullptr;
  if (IRssClient* client = m_source.Client()) client->ReloadFeeds();
  auto* form = new (std::nothrow) uiRssFeedListScreen();
  if (!form) return;
  if (!form->Create(this, UI_FEEDFORM_SUBSCRIBE, -1)) {
    ui_DeleteFormWindow(form);
    return;
  }
  m_feedForm = form;
  form->Show(1, 1, 1);
  uiScreenFactory::SlideIn(form);
}

// ------------------------------------------------------------ rows

int uiFeedItemsScreen::OpenRow(int32_t position) {
  // The result tells OnKey whether the press was used up: 1 when there is no item or the row
  // changed its kind, 0 when the item has neither description nor link or the kind stayed the
  // same.
  rsItemInfo* item = ItemOfRow(m_list, position);
  if (!item) return 1;
  const bool hasText = (item->description.text && item->description.length) || (item->link.text && item->link.length);
  if (!hasText) return 0;
  uiDetailRow* row = m_list->Row(position);
  // Read before AddItemRow, which may change the kind; the comparison below decides whether the
  // list needs a new layout.
  const int32_t before = row ? row->Kind() : 0;
  uiFeedView view(m_list, 0);
  view.SetFilter(m_filter);
  view.AddItemRow(item, position);
  const bool changed = row && row->Kind() != before;
  if (changed) {
    m_list->Layout();
    fwRect visible = ui_FeedScreenListRect(this);
    m_list->RowAt(&visible);
    m_list->Redraw();
  }
  return changed ? 1 : 0;
}

bool uiFeedItemsScreen::OpenItemLink(int32_t position) {
  rsItemInfo* item = ItemOfRow(m_list, position);
  fwString url;
  if (!item || !ui_FeedItemLinkUrl(m_feed, item, &url)) return false;
  // Must come before Destroy, as it needs the feed and the item.
  if (!item->read && m_source.Client()) m_source.Client()->MarkItemRead(&m_feed->id, item->id);
  // Destroy may end this screen, so from here on only the local url and the browser view are used.
  Destroy();
  uiBrowser* view = ui_ActiveBrowser();
  if (view && view->Handle()) uiBrowser::ControlTable()->Navigate(view->Handle(), url.GetString());
  return true;
}

fwResult uiFeedItemsScreen::OnKey(uint32_t key) {
  int32_t command = 0;
  switch (key) {
    case KC_SOFT_LEFT:
      if (CommandOfBarItem(0, &command)) OnCommand(command);
      return UI_HANDLED;
    case KC_SOFT_RIGHT:
      if (CommandOfBarItem(2, &command)) OnCommand(command);
      return UI_HANDLED;
    case KC_DELETE: return OnBack();
    case KC_OK: {
      const int32_t current = m_list ? m_list->Selection() : -1;
      // Without a selection the key is swallowed.
      if (current < 0) return UI_HANDLED;
      uiDetailRow* row = m_list->Row(current);
      // The first press on a folded row unfolds it, so OpenRow gives 1 and nothing more happens.
      // When a press changes nothing and the row is expanded, the link is opened.
      if (!OpenRow(current) && row && row->Kind() == UIFEED_EXPANDED) OpenItemLink(current);
      return UI_HANDLED;
    }
    default:
      if (m_list && m_list->Native()) {
        // Other keys go on to the list's own window, together with the selected position.
        fwEvent event = {EV_KEY_DOWN, 0, key, uintptr_t(m_list->Selection())};
        m_list->Native()->PostEvent(&event);
      }
      return UI_HANDLED;
  }
}

// ------------------------------------------------------------ events

fwResult uiFeedItemsScreen::OnEvent(const uiEvent& event) {
  const bool fromSelf = event.Window() == this;
  // The null test keeps an event without a window from matching a list that does not exist.
  const bool fromList = event.Window() && event.Window() == m_list;
  switch (event.Id()) {
    case EV_KEY_DOWN:
    case EV_FEED_FILTER_CHANGED:
    case UIEV_CHILD_DESTROYED:
    case UIEV_COMMAND_KEY:
    case EV_FEED_ITEM_CHOSEN:
    case EV_FORM_OK:
    case EV_LIST_SELECTION_CHANGED:
      if (fromSelf) return OnDialogEvent(event);
      break;
    case UIEV_CLICKED:
    case EV_ROW_EVENT_36:
      if (fromList) return OnDialogEvent(event);
      break;
    default: break;
  }
  return uiDialog::OnEvent(event);
}

fwResult uiFeedItemsScreen::OnDialogEvent(const uiEvent& event) {
  switch (event.Id()) {
    case EV_KEY_DOWN: return OnKey(event.Key());
    case EV_FEED_FILTER_CHANGED: SetFilter(event.SignedCode()); break;
    case UIEV_CHILD_DESTROYED:
      // OnEvent has already required Window() to be this screen, so Source() tells which child
      // ended.
      if (m_filterDialog && event.Source() == m_filterDialog) {
        uiFeedItemsOptionDialog* dialog = m_filterDialog;
        m_filterDialog = nullptr;
        // The dialog is itself the source of this event and may still be running, so it is handed
        // to uiDeferredRelease and not deleted here.
        uiDeferredRelease::End(dialog);
        if (m_list) m_list->ShowScrollBar(1);
        return UI_HANDLED;
      }
      if (m_menu && event.Source() == m_menu) {
        uiOptionMenu* menu = m_menu;
        m_menu = nullptr;
        uiDeferredRelease::End(menu);
        OnActivate();
        return UI_HANDLED;
      }
      if (m_feedForm && event.Source() == m_feedForm) {
        uiRssFeedListScreen* form = m_feedForm;
        m_feedForm = nullptr;
        uiDeferredRelease::End(form);
        OnActivate();
      }
      // Unlike the dialog and the menu, the form's end is also passed on to the base class.
      break;
    case UIEV_COMMAND_KEY: OnCommand(event.SignedCode()); return UI_HANDLED;
    case EV_FEED_ITEM_CHOSEN: OnMenuCommand(event.SignedCode()); break;
    case EV_FORM_OK: Destroy(); return UI_HANDLED;
    case EV_LIST_SELECTION_CHANGED: FillList(); break;
    // A click only unfolds the row and EV_ROW_EVENT_36 opens its link; the OK key covers both
    // through OnKey.
    case UIEV_CLICKED: OpenRow(event.Index()); return UI_HANDLED;
    case EV_ROW_EVENT_36: OpenItemLink(event.Index()); return UI_HANDLED;
    default: break;
  }
  return uiDialog::OnDialogEvent(event);
}

void uiFeedItemsScreen::OnLayoutChanged(uint32_t value) {
  const fwRect rect = ui_LayoutRect(kScreenLayout);
  ui_SetWindowRect(this, &rect);
  OnActivate();
  ui_PlaceFeedScreenList(this, m_list);
  // The list has just been placed again, so its scroll bar is hidden once more if the filter
  // dialog is open.
  if (m_list && m_filterDialog) m_list->ShowScrollBar(0);
  uiDialog::OnLayoutChanged(value);
}
