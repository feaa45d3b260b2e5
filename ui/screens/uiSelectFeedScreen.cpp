// The select-feed screen (see uiSelectFeedScreen.h).
#include "ui/screens/uiSelectFeedScreen.h"

#include <cstring>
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
#include "ui/pages/uiPageItem.h"
#include "ui/screens/uiFormFields.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiFeedListView.h"
#include "ui/toolkit/uiListRowFeed.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPanel.h"

namespace {

// Key codes the list steps with besides the arrows.
constexpr uintptr_t kKeyStepA = 2064;
constexpr uintptr_t kKeyStepB = 2065;

// A record's text of at most `max` bytes from `offset`.
fwString RecordText(const uint8_t* record, size_t offset, size_t max) {
  fwString text;
  if (!record) return text;
  const char* s = reinterpret_cast<const char*>(record) + offset;
  // The length is bounded by max, so a field filled to its last byte needs no terminator and the
  // text can't run on into the next field.
  text.Assign(s, int(strnlen(s, max)));
  return text;
}

int MakeScreen(const uiScreenRequest* request, uiWindow** out) { return uiSelectFeedScreen::Make(request, out); }

}  // namespace

const uiScreenMaker uiSelectFeedScreen::kMaker = {&MakeScreen, nullptr};

// *out is set before Create, so the caller holds the screen even when 0 is returned. Without a
// view the list stays unfilled and Choose has nothing to pick from.
int uiSelectFeedScreen::Make(const uiScreenRequest* request, uiWindow** out) {
  if (!request || !out) return 0;
  auto* screen = new (std::nothrow) uiSelectFeedScreen();
  *out = screen;
  if (!screen || !screen->Create(request->parent, &request->rect)) return 0;
  if (request->view) screen->FillList(&request->view->DiscoveredFeeds());
  return 1;
}

uiSelectFeedScreen::uiSelectFeedScreen() = default;

uiSelectFeedScreen::~uiSelectFeedScreen() { Destroy(); }

int uiSelectFeedScreen::Create(uiWindow* parent, const fwRect* rect) {
  if (!parent || !rect) return 0;
  if (!uiDialog::Create(parent, rect, ui_LayoutRect(kTitleBandLayout).Height(),
                        uiAppContext::Text(kTextTitle, "Select RSS Feed"), 0, 1)) {
    return 0;
  }
  if (m_panel) m_panel->AddListener(this);
  if (m_header) {
    m_header->SetIconImage(kHeaderImage);
    m_header->Redraw();
  }
  OnActivate();
  m_list = ui_CreateFeedScreenList(this);
  return 1;
}

// Keeps the pointer to the links without copying the records. Choose reads them again later, so
// the list must outlive its use here and keep its order.
void uiSelectFeedScreen::FillList(const fwTypedList<uint8_t>* links) {
  m_links = links;
  if (!m_list || !links) return;
  // Without the reset a second fill would add its rows after the old ones.
  m_list->Reset();
  const int32_t height = ui_LayoutMetric(kRowHeightMetric);
  const int32_t width = ui_LayoutRect(kRowWidthLayout).Width();
  int32_t position = 0;
  for (uint8_t* record : *links) {
    auto* row = new (std::nothrow) uiExtraTextRow();
    if (!row) break;
    row->SetKind(UIFEED_ENTRY);
    row->SetText(RecordText(record, 0, kTitleBytes).GetString());
    row->SetFeedIcons(kRowImage, kRowImage);
    // The row carries its position in the links, and this number, not the row's place in the list
    // view, leads Choose back to the record.
    row->SetUserWord(uintptr_t(position++));
    row->SetHeight(height);
    row->SetRowIndex(PAGE_RSSFEED_INDEX);
    row->SetRowWidth(width);
    // A row the list refuses still belongs to this method and is deleted here.
    if (!m_list->AddRow(row)) delete row;
  }
  m_list->Layout();
  // At the top, with no row current until the user picks one.
  m_list->ScrollTo(0, 0);
}

// Goes from the selected row through its user word to the feed record, stores the record's title
// and address in the active view, and then asks the main frame for the feed list. Returns false
// when no row is selected, no links were set or the record is gone.
bool uiSelectFeedScreen::Choose() {
  const int32_t current = m_list ? m_list->Selection() : -1;
  uiDetailRow* row = m_list ? m_list->Row(current) : nullptr;
  if (!row || !m_links) return false;
  // The cast only makes GetAt callable on the const list. The record is read and not changed.
  uint8_t* record = const_cast<fwTypedList<uint8_t>*>(m_links)->GetAt(int32_t(row->UserWord()));
  if (!record) return false;
  if (uiBrowser* view = ui_ActiveBrowser()) {
    // The title takes the first kTitleBytes of the record and the address takes the rest, up to
    // UI_FEED_RECORD_SIZE. Both are set before the event below is posted, so they are in place
    // when the feed list is requested.
    view->SetFeedTitle(RecordText(record, 0, kTitleBytes).GetString());
    view->SetFeedUrl(RecordText(record, kTitleBytes, UI_FEED_RECORD_SIZE - kTitleBytes).GetString());
  }
  uiMainFrame* frame = uiMainFrame::Current();
  if (frame && frame->Native()) {
    // Posted, not dispatched directly, so the request waits until the click or key being handled
    // here is over.
    fwEvent event = {EV_COMMAND, 0, SCREEN_FEED_LIST, reinterpret_cast<uintptr_t>(this)};
    frame->Native()->PostEvent(&event);
  }
  return true;
}

// The browser is brought back only while this window still exists. The list pointer is cleared
// before the list is deleted, so nothing called during the deletion can reach it through m_list,
// and the base class closes last.
void uiSelectFeedScreen::Close() {
  if (State() != UISTATE_DESTROYED && Native()) ui_CloseScreenToBrowser();
  if (uiFeedListView* list = m_list) {
    m_list = nullptr;
    ui_DeleteFormWindow(list);
  }
  uiFeedScreen::Close();
}

void uiSelectFeedScreen::OnActivate() {
  ui_SetScreenCommandBar(this, ui_CommandItem(kCommandChoose, 1, "OK"), ui_CommandItem(0, 0, ""),
                         ui_CommandItem(UI_COMMAND_CLOSE_BACK, 5, "Close"));
}

fwResult uiSelectFeedScreen::OnCommand(int32_t commandId) {
  if (commandId == kCommandChoose) {
    // The result is ignored: OK without a selected row does nothing but still counts as handled.
    Choose();
    return UI_HANDLED;
  }
  if (commandId == UI_COMMAND_CLOSE_BACK) {
    Destroy();
    return UI_HANDLED;
  }
  return UI_NOT_HANDLED;
}

// Sends on to OnDialogEvent only clicks from the list, keys from this window or its panel, and
// command keys from this window. All other events go to the base class.
fwResult uiSelectFeedScreen::OnEvent(const uiEvent& event) {
  const bool own = event.Window() == this || (event.Window() && event.Window() == m_panel);
  if ((event.Id() == UIEV_CLICKED && event.Window() && event.Window() == m_list) || ((event.Id() == EV_KEY_DOWN || event.Id() == EV_CHAR) && own) ||
      (event.Id() == UIEV_COMMAND_KEY && event.Window() == this)) {
    return OnDialogEvent(event);
  }
  return uiDialog::OnEvent(event);
}

fwResult uiSelectFeedScreen::OnDialogEvent(const uiEvent& event) {
  switch (event.Id()) {
    case UIEV_CLICKED: Choose(); return UI_HANDLED;
    case UIEV_COMMAND_KEY: OnCommand(event.SignedCode()); return UI_HANDLED;
    case EV_KEY_DOWN:
      // OK and the left soft key choose the current row, the right soft key closes, and the delete
      // key acts as Back.
      if (event.Key() == KC_OK || event.Key() == KC_SOFT_LEFT) {
        Choose();
        return UI_HANDLED;
      }
      if (event.Key() == KC_SOFT_RIGHT) return OnCommand(UI_COMMAND_CLOSE_BACK);
      if (event.Key() == KC_DELETE) return OnBack();
      break;
    case EV_CHAR:
      if (event.Key() == KC_UP || event.Key() == KC_DOWN || event.Key() == KC_LEFT || event.Key() == KC_RIGHT || event.Key() == kKeyStepA ||
          event.Key() == kKeyStepB) {
        // This window gets the stepping keys, but the list does the moving, so they are posted on
        // to its native window with both words unchanged. They are consumed even when there is no
        // list to receive them.
        if (m_list && m_list->Native()) {
          fwEvent forwarded = {EV_CHAR, 0, event.FirstWord(), event.SecondWord()};
          m_list->Native()->PostEvent(&forwarded);
        }
        return UI_HANDLED;
      }
      break;
    default: break;
  }
  return uiDialog::OnDialogEvent(event);
}

// The window takes its new rectangle before the list is placed in it, and the base class hears of
// the change last.
void uiSelectFeedScreen::OnLayoutChanged(uint32_t value) {
  const fwRect rect = ui_LayoutRect(kScreenLayout);
  ui_SetWindowRect(this, &rect);
  OnActivate();
  ui_PlaceFeedScreenList(this, m_list);
  uiDialog::OnLayoutChanged(value);
}
