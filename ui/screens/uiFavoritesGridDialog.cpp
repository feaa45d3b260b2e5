// The favorites screens' shared part (see uiFavoritesGridDialog.h).
#include "ui/screens/uiFavoritesGridDialog.h"

#include <new>
#include <vector>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/base/uiPort.h"
#include "ui/app/base/uiScreenTransitions.h"
#include "ui/app/base/uiFavorites.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/screens/uiFavoriteDialog.h"
#include "ui/screens/uiFavoritesGrid.h"
#include "ui/screens/uiItemListPanel.h"
#include "ui/screens/uiSendUrlDialog.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiGridRows.h"
#include "ui/toolkit/uiListRow.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiRowListView.h"

namespace {

// Carries the behaviour the favorites screens have in common. Tiles hold their page item's index
// in the user word, and actions go from tile to item through it. Each piece opened over the screen
// has one member pointer, and opening a new one first ends the old. A piece leaves either through
// EndWindow, when the screen drops it, or through ReleaseChild, when its window has gone by
// itself. A move that clashes is remembered while a question is shown, and a second MoveItem call
// with overwrite finishes it. Derived screens supply Refill and OpenCurrent.
constexpr uint32_t kRectScreen = 93;
constexpr uint32_t kRectTitleArea = 94;
constexpr uint32_t kRectSmallPanel = 121;
constexpr uint32_t kRectLargePanel = 122;
constexpr uint32_t kRectPanelGap = 130;
constexpr int32_t kPanelShrink = 3;
constexpr uint32_t kItemPanelStyle = 0x40;
constexpr uint32_t kBookmarkIcon = 200;
constexpr uint32_t kFolderIcon = 202;
constexpr uint32_t kKeyboardStyle = 0x111;
constexpr uint32_t kKeyboardMax = 256;
// Command-bar texts.
constexpr uint32_t kTextOptions = 480;
constexpr uint32_t kTextOk = 1;
constexpr uint32_t kTextClose = 5;
// Move answers of the favorites rules.
constexpr int kMoveDone = 1;
// The two clash codes come back from ui_Favorites_MoveItem, are kept in m_moveClash and are handed
// on to ui_Favorites_MoveReplacing.
constexpr int kClashTitle = 6;
constexpr int kClashUrl = 7;

// Takes the member by reference and empties it before the release starts, so code reached from End
// finds null and not a window that is on its way out. A null pointer is skipped.
template <class T>
void EndWindow(T*& window) {
  if (T* w = window) {
    window = nullptr;
    uiDeferredRelease::End(w);
  }
}

}  // namespace

fwString uiFavoritesGridDialog::ItemTitle(int32_t item) { return ui_Favorites_ItemTitle(item); }

fwString uiFavoritesGridDialog::ItemUrl(int32_t item) { return ui_Favorites_ItemUrl(item); }

uiFavoritesGridDialog::uiFavoritesGridDialog() = default;

// The qualified call names this class's Destroy, since a derived override can no longer run from
// here. Destroy leaves the piece pointers set; the EndWindow calls then release the objects
// themselves.
uiFavoritesGridDialog::~uiFavoritesGridDialog() {
  uiFavoritesGridDialog::Destroy();
  EndWindow(m_favorite);
  EndWindow(m_send);
  EndWindow(m_box);
  EndWindow(m_context);
  EndWindow(m_options);
  EndWindow(m_grid);
}

// Takes down the pieces' windows before the dialog's own, as they were opened over it. The members
// keep their pointers, so the objects still have to be released afterwards.
void uiFavoritesGridDialog::Destroy() {
  if (m_favorite) m_favorite->Destroy();
  if (m_send) m_send->Destroy();
  if (m_box) m_box->Destroy();
  if (m_context) m_context->Destroy();
  if (m_options) m_options->Destroy();
  if (m_grid) m_grid->Destroy();
  uiDialog::Destroy();
}

bool uiFavoritesGridDialog::KeyMode() { return ui_MainFrame::Frame() && ui_MainFrame::InputByte() != 0; }

// ------------------------------------------------------------ frame and tiles

int uiFavoritesGridDialog::CreateGridDialog(uiWindow* parent, const fwRect* rect, const char* title,
                                            int headerFlag) {
  if (!ui_CreateFavoritesDialog(this, parent, rect, title, headerFlag)) return 0;
  // A grid that could not be made does not fail the dialog: 1 is returned with m_grid null, which
  // is why the methods here test m_grid before using it.
  m_grid = ui_CreateFavoritesGrid(this);
  return 1;
}

uiBookmarkRow* uiFavoritesGridDialog::AddTile(int32_t item, const char* title, uint32_t icon, uint32_t dragFlags,
                                              bool cornerButton, bool frame, bool thumbnail) {
  if (!m_grid) return nullptr;
  auto* tile = new (std::nothrow) uiBookmarkRow();
  if (!tile) return nullptr;
  tile->SetText(title ? title : "");
  tile->SetIcons(icon, icon, icon);
  // Going through intptr_t keeps the sign, so an item of -1 comes back as -1 from ItemOfTile.
  tile->SetUserWord(uintptr_t(intptr_t(item)));
  tile->SetDragFlags(dragFlags);
  tile->SetCornerButton(cornerButton ? 1 : 0);
  tile->SetNoFrame(frame ? 0 : 1);
  tile->SetCellWidth(ui_FavoritesTileWidth());
  tile->SetHeight(ui_FavoritesTileHeight());
  if (thumbnail) {
    tile->SetThumbnail(ui_PageStorage_GetThumbnail(item));
    // The low byte of the store key is what the platform is asked about: a key of 0x1203 asks for
    // 0x03. A low byte of 0 means no badge, and the platform is not asked.
    const uint32_t lowByte = uint32_t(ui_PageStorage_GetStoreKey(item)) & 0xffu;
    tile->SetLinkedBadge(lowByte != 0 && ui_PortIsBookmarkLinked(lowByte, 0, 0) ? 1 : 0);
  }
  // The tile belongs to the grid once AddRow succeeds; before that it must be deleted here.
  if (!m_grid->AddRow(tile)) {
    delete tile;
    return nullptr;
  }
  return tile;
}

// Folders accept drops and bookmarks can be dragged, so a drag goes from a bookmark onto a folder.
// Folder tiles get neither frame nor thumbnail.
uiBookmarkRow* uiFavoritesGridDialog::AddItemTile(int32_t item, bool cornerButton) {
  const fwString title = ItemTitle(item);
  if (ui_PageStorage_GetItemType(item) == PAGEITEM_TYPE_BOX) {
    return AddTile(item, title, kFolderIcon, 1 | UIROW_ACCEPTS_DROP, cornerButton, false, false);
  }
  return AddTile(item, title, kBookmarkIcon, 1 | UIROW_DRAGGABLE, cornerButton, true, true);
}

int uiFavoritesGridDialog::AddFolderContents(int32_t folder) {
  std::vector<int32_t> listed;
  // The result tells whether the listing ran, not whether tiles were added: an empty folder still
  // gives 1.
  const bool ran = ui_Favorites_Listing(&listed);
  for (int32_t index : listed) {
    if (ui_PageStorage_GetParentIndex(index) != folder || ui_PageStorage_GetTitleLength(index) <= 0) continue;
    AddContentTile(index);
  }
  return ran ? 1 : 0;
}

void uiFavoritesGridDialog::AddContentTile(int32_t item) {
  const uint32_t type = ui_PageStorage_GetItemType(item);
  if (type == PAGEITEM_TYPE_BOX || type == PAGEITEM_TYPE_BOOKMARK) AddItemTile(item, true);
}

int32_t uiFavoritesGridDialog::ItemOfTile(int32_t tile) const {
  const uiThumbnailRow* row = m_grid ? m_grid->RowAt(tile) : nullptr;
  return row ? int32_t(intptr_t(row->UserWord())) : -1;
}

int32_t uiFavoritesGridDialog::CurrentTile() const { return m_grid ? m_grid->CurrentIndex() : -1; }

uiBookmarkRow* uiFavoritesGridDialog::TileAt(int32_t tile) const {
  // A row of another class gives null here, although ItemOfTile can still read its user word.
  return m_grid ? dynamic_cast<uiBookmarkRow*>(m_grid->RowAt(tile)) : nullptr;
}

// Clamps the index, so a position remembered from before a refill can be passed in: with 5 rows, 7
// selects row 4 and -1 selects row 0. An empty grid is left without a selection.
void uiFavoritesGridDialog::SelectTile(int32_t tile) {
  if (!m_grid || m_grid->RowCount() == 0) return;
  if (tile >= m_grid->RowCount()) tile = m_grid->RowCount() - 1;
  m_grid->SelectRow(tile < 0 ? 0 : tile);
}

// Outside key mode the middle place gets an empty item and is not left out, because HandleKey
// looks for "Close" at bar item 2.
void uiFavoritesGridDialog::FillCommandBar() {
  ui_SetScreenCommandBar(this, ui_CommandItem(kCommandOptions, kTextOptions, "Options"),
                         KeyMode() ? ui_CommandItem(kCommandOpen, kTextOk, "OK") : ui_CommandItem(0, 0, ""),
                         ui_CommandItem(UI_COMMAND_CLOSE_BACK, kTextClose, "Close"));
}

void uiFavoritesGridDialog::PlaceGrid() { ui_PlaceFavoritesDialog(this, m_grid); }

void uiFavoritesGridDialog::PlaceDialog() { ui_PlaceFavoritesDialog(this, nullptr); }

// ------------------------------------------------------------ message box

void uiFavoritesGridDialog::ShowMessage(const char* text, uint32_t kind, uint32_t answerEvent, int show) {
  if (!show) {
    // The box stays in m_box after hiding; ReleaseChild or the next message lets it go.
    ui_HideShrinkingBox(m_box);
    return;
  }
  if (!text) return;
  EndWindow(m_box);
  m_box = ui_ShowGrowingBox(this, text, kind, answerEvent);
  // The last message and the count change only for a box that was really shown.
  if (!m_box) return;
  m_lastMessage = text;
  ++m_messageCount;
}

void uiFavoritesGridDialog::ShowText(uint32_t textId, const char* fallback, uint32_t kind, uint32_t answerEvent) {
  ShowMessage(uiAppContext::Text(textId, fallback), kind, answerEvent, 1);
}

// ------------------------------------------------------------ panels

uiItemListPanel* uiFavoritesGridDialog::OpenPanel(bool context, const fwRect& rect, const PanelRow* rows,
                                                  int count) {
  // A reference to the member, so ending the old panel empties it at once and a failure further
  // down leaves it null.
  uiItemListPanel*& slot = context ? m_context : m_options;
  EndWindow(slot);
  auto* panel = new (std::nothrow) uiItemListPanel();
  if (!panel) return nullptr;
  // The panel stays on the screen area.
  fwRect placed = rect;
  const fwRect screen = ui_LayoutRect(kRectScreen);
  // The bottom is fitted first and the top last, so a panel taller than the screen keeps its top
  // visible. On a screen from 0 to 800, a panel from 700 to 900 moves up to 600 to 800.
  if (placed.bottom > screen.bottom) placed.OffsetRect(0, screen.bottom - placed.bottom);
  if (placed.top < screen.top) placed.OffsetRect(0, screen.top - placed.top);
  if (!panel->Create(this, &placed, 0, kItemPanelStyle)) {
    panel->Destroy();
    delete panel;
    return nullptr;
  }
  for (int i = 0; i < count; ++i) {
    auto* row = new (std::nothrow) uiIconTextRow(rows[i].command, rows[i].textId, 1);
    if (!row) continue;
    if (!rows[i].selectable) row->SetFlags(row->Flags() & ~UILI_SELECTABLE);
    panel->AddItem(row);
  }
  slot = panel;
  panel->Show(1, 1, 0);
  return panel;
}

void uiFavoritesGridDialog::CloseOptions() { EndWindow(m_options); }
void uiFavoritesGridDialog::CloseContext() { EndWindow(m_context); }

// Works out a rectangle in the dialog's coordinates from a tile's rectangle in the scrolled grid.
// A tile that does not exist leaves the default rectangle as the starting point.
fwRect uiFavoritesGridDialog::ContextPanelRect(int32_t tile, bool small) {
  fwRect size = ui_LayoutRect(small ? kRectSmallPanel : kRectLargePanel);
  const int32_t width = size.Width() - 2 * kPanelShrink;
  const int32_t height = size.Height() - 2 * kPanelShrink;
  const fwRect screen = ui_LayoutRect(kRectScreen);
  const fwRect titleArea = ui_LayoutRect(kRectTitleArea);
  const fwRect gap = ui_LayoutRect(kRectPanelGap);
  fwRect tileRect;
  if (const uiThumbnailRow* row = m_grid ? m_grid->RowAt(tile) : nullptr) tileRect = row->Rect();
  int32_t scrollX = 0, scrollY = 0;
  if (m_grid) m_grid->GetScrollPosition(&scrollX, &scrollY);
  // Takes off the scroll offset, adds the title height to get from grid to dialog, then centres
  // the panel. Tile top 300, scroll 100, title 40, gap height 20 and panel height 200 give 300 -
  // 100 + 40 + 10 - 100 = 150.
  int32_t top = tileRect.top - scrollY + titleArea.Height() + gap.Height() / 2 - height / 2;
  if (top + height > screen.bottom) top = screen.bottom - height;
  // Done after the bottom limit, so the title area stays uncovered even when the panel is too tall
  // for the space below it.
  if (top < titleArea.bottom) top = titleArea.bottom;
  int32_t left = tileRect.right - gap.Width() - width;
  // With width 150 and gap 10, a tile ending at 300 puts the panel at 140. One ending at 100 would
  // put it at -60, so the panel starts at the tile's right edge instead.
  if (left < screen.left) left = tileRect.right;
  return fwRect(left, top, left + width, top + height);
}

// ------------------------------------------------------------ actions

void uiFavoritesGridDialog::OpenSend() {
  fwTypedList<uiSendEntry> entries;
  for (int32_t tile = 0; m_grid && tile < m_grid->RowCount(); ++tile) {
    const int32_t item = ItemOfTile(tile);
    // The test for items below 1 comes first, so tiles without a page item are not looked up in
    // storage.
    if (item < 1 || ui_PageStorage_GetItemType(item) != PAGEITEM_TYPE_BOOKMARK) continue;
    auto* entry = new (std::nothrow) uiSendEntry();
    if (!entry) continue;
    entry->kind = 0;
    entry->index = item;
    if (!entries.AddTail(entry)) delete entry;
  }
  // Returning before EndWindow leaves a send dialog that is already open untouched when there is
  // nothing to send.
  if (entries.GetCount() == 0) return;
  EndWindow(m_send);
  const fwRect rect = ui_LayoutRect(kRectScreen);
  m_send = uiSendUrlDialog::OpenShown(this, &rect, &entries);
}

bool uiFavoritesGridDialog::OpenFavoriteDialog(int32_t mode, int32_t item, uint32_t titleText, const char* fallback,
                                               const char* title, const char* url, int32_t folder) {
  EndWindow(m_favorite);
  auto* dialog = new (std::nothrow) uiFavoriteDialog();
  if (!dialog) return false;
  dialog->SetMode(mode);
  if (!dialog->Open(this, item, uiAppContext::Text(titleText, fallback))) {
    dialog->Destroy();
    delete dialog;
    return false;
  }
  // Stored only after Open succeeded; on the failure path m_favorite stays null and the dialog is
  // deleted on the spot.
  m_favorite = dialog;
  if (mode == UI_FORM_ADD_BOOKMARK || mode == UI_FORM_EDIT_BOOKMARK) {
    if (dialog->TitleField()) dialog->TitleField()->SetText(title ? title : "");
    if (dialog->AddressField()) dialog->AddressField()->SetText(url ? url : "");
  } else if (dialog->NameField()) {
    dialog->NameField()->SetText(title ? title : "");
  }
  dialog->SetFolder(folder);
  uiMainFrame* frame = uiMainFrame::Current();
  // The command bar and the dialog slide in one transition. Both slides are added before the
  // dialog is shown, and the run comes last. If beginning fails or neither slide is added, the
  // dialog simply appears.
  const int begun = ui_BeginTransition(0);
  const int barSlid = frame && frame->CommandBar() ? ui_AddSlideTransition(frame->CommandBar(), 0, 0, UITRANSITION_MS) : 0;
  const int slid = ui_AddSlideTransition(dialog, 0, 0, UITRANSITION_MS);
  dialog->Show(1, 1, 1);
  if (begun && (barSlid || slid)) ui_RunTransition(1);
  return true;
}

void uiFavoritesGridDialog::RequestKeyboard(const char* text) {
  uiMainFrame* frame = uiMainFrame::Current();
  if (!frame) return;
  // The request lives on the stack and the event carries its address, so it is valid only until
  // this method returns. A receiver has to copy what it wants to keep.
  uiKeyboardRequest request = {0, nullptr, 0, this, text ? text : "", kKeyboardStyle, kKeyboardMax};
  fwEvent event = {EV_SHOW_KEYBOARD, 0, 0, reinterpret_cast<uintptr_t>(&request)};
  uiWindow::DispatchEvent(frame, &event);
}

bool uiFavoritesGridDialog::IsTextInputSource(uiWindow* window) const {
  if (window == this) return true;
  uiMainFrame* frame = uiMainFrame::Current();
  // The test of window matters when there is no keyboard: without it, a null window would equal
  // the null keyboard and be accepted.
  return frame && window && window == frame->InputKeyboard();
}

void uiFavoritesGridDialog::SetHomePage(int32_t item) {
  fwString notice;
  if (item < 1 || !ui_Favorites_SetAsHomePage(item, &notice)) return;
  ShowMessage(notice, UI_MSGBOX_TIMED, EV_INFO_POPUP_DONE, 1);
}

void uiFavoritesGridDialog::ExportItem(int32_t item) {
  // An item that cannot be exported is passed over without a message; a failed export does show
  // one.
  if (item < 1 || !ui_Favorites_CanExport(item)) return;
  if (!ui_Favorites_Export(item)) {
    ShowText(UI_TEXT_FAILED_TO_SAVE, "Failed to Save!", UI_MSGBOX_TIMED, EV_LIMIT_POPUP_DONE);
    return;
  }
  ShowText(UI_TEXT_MY_MEDIA_SAVED, "My Media Saved!", UI_MSGBOX_TIMED, EV_INFO_POPUP_DONE);
  // AddTile reads the linked badge when it makes a tile, so the tiles must be made anew to show a
  // change.
  Refill();
}

void uiFavoritesGridDialog::ClearPendingMove() {
  m_moveSource = -1;
  m_moveTarget = -1;
  m_moveClash = 0;
}

// Runs once or twice for a move. The first call tries the plain move; on a clash it stores source,
// target and code, asks, and returns false although nothing has failed yet. After a yes, the
// caller repeats the call with overwrite. For item 12, folder 3 and code 7, the second call
// becomes ui_Favorites_MoveReplacing(12, 3, 7). Without a stored code, a title clash is assumed.
bool uiFavoritesGridDialog::MoveItem(int32_t item, int32_t target, bool overwrite) {
  if (item < 1 || target < 1) return false;
  int result = 0;
  if (overwrite) {
    result = ui_Favorites_MoveReplacing(item, target, m_moveClash ? m_moveClash : kClashTitle);
  } else {
    result = ui_Favorites_MoveItem(item, target);
    if (result == kClashTitle || result == kClashUrl) {
      m_moveSource = item;
      m_moveTarget = target;
      m_moveClash = result;
      if (result == kClashTitle) {
        // CheckTitle and CheckFolderName use the same answer event for their refusals, so the
        // event alone does not show that a move is waiting; HasPendingMove does.
        ShowText(UI_TEXT_TITLE_IN_USE_OVERWRITE, "This title is already in use.\nOverwrite?", UI_MSGBOX_YES_NO,
                 EV_TITLE_IN_USE_ANSWER);
      } else {
        ShowText(UI_TEXT_URL_IN_USE_OVERWRITE, "This url is already in use.\nOverwrite?", UI_MSGBOX_YES_NO,
                 EV_TITLE_IN_USE_ANSWER);
      }
      return false;
    }
  }
  // Must follow the replacing call, which still reads m_moveClash. It runs for success and failure
  // alike, so a finished attempt leaves no move pending.
  ClearPendingMove();
  if (result != kMoveDone) {
    // Both attempts failed: the tree is as it was and nobody hears of it.
    ShowText(UI_TEXT_FAILED_TO_SAVE, "Failed to Save!", UI_MSGBOX_TIMED, EV_LIMIT_POPUP_DONE);
    return false;
  }
  Refill();
  return true;
}

// Keeps the text as it was typed, untrimmed, with null stored as "". The constant false lets the
// checks return this call directly.
bool uiFavoritesGridDialog::Refuse(const char* text, uint32_t textId, const char* fallback, uint32_t kind,
                                   uint32_t answerEvent) {
  ShowText(textId, fallback, kind, answerEvent);
  m_pendingText = text ? text : "";
  m_pendingValid = 1;
  return false;
}

bool uiFavoritesGridDialog::CheckFolderName(int32_t parent, int32_t edited, const char* text) {
  switch (ui_Favorites_CheckFolderName(parent, text, edited)) {
    case uiFolderNameCheck::kOk: return true;
    case uiFolderNameCheck::kEmpty:
      return Refuse(text, UI_TEXT_TITLE_EMPTY, "Title is empty.", UI_MSGBOX_TIMED, EV_ERROR_POPUP_DONE);
    // Every result other than kOk and kEmpty is reported as a title in use.
    default:
      return Refuse(text, UI_TEXT_TITLE_IN_USE, "This title is already in use.", UI_MSGBOX_OK,
                    EV_TITLE_IN_USE_ANSWER);
  }
}

// Folders go through the folder-name rules. A bookmark is compared only with the other bookmarks
// of its folder, so a folder of the same name does not clash, and its own unchanged title passes.
bool uiFavoritesGridDialog::CheckTitle(int32_t item, const char* text) {
  const int32_t parent = ui_PageStorage_GetParentIndex(item);
  if (ui_PageStorage_GetItemType(item) == PAGEITEM_TYPE_BOX) return CheckFolderName(parent, item, text);
  const fwString trimmed = ui_Favorites_Trim(text);
  if (trimmed.IsEmpty()) {
    return Refuse(text, UI_TEXT_TITLE_EMPTY, "Title is empty.", UI_MSGBOX_TIMED, EV_ERROR_POPUP_DONE);
  }
  for (int32_t i = 0; i < ui_PageStorage_GetChildCount(parent); ++i) {
    const int32_t sibling = ui_PageStorage_GetChildIndex(parent, i);
    if (sibling == item || ui_PageStorage_GetItemType(sibling) != PAGEITEM_TYPE_BOOKMARK) continue;
    // Only the new text is trimmed: " News " clashes with a sibling stored as "News".
    if (ItemTitle(sibling) == trimmed) {
      return Refuse(text, UI_TEXT_TITLE_IN_USE, "This title is already in use.", UI_MSGBOX_OK,
                    EV_TITLE_IN_USE_ANSWER);
    }
  }
  return true;
}

// ------------------------------------------------------------ events

fwResult uiFavoritesGridDialog::HandleKey(uint32_t key, uintptr_t param2) {
  int32_t command = 0;
  if (key == KC_SOFT_LEFT || key == KC_SOFT_RIGHT) {
    // The left key maps to bar item 0 and the right to item 2. The key counts as handled even when
    // the item has no command.
    if (CommandOfBarItem(key == KC_SOFT_RIGHT ? 2 : 0, &command)) OnCommand(command);
    return UI_HANDLED_SUCCESS;
  }
  if (key == KC_DELETE) return OnBack();
  if (key == KC_OK) {
    OpenCurrent();
    return UI_HANDLED_SUCCESS;
  }
  // Remaining keys are posted to the grid's native window, so the grid acts on them after this
  // method has returned.
  if (m_grid && m_grid->Native()) {
    fwEvent event = {EV_KEY_DOWN, 0, key, param2};
    m_grid->Native()->PostEvent(&event);
  }
  return UI_HANDLED_SUCCESS;
}

// Matches the window that went against the pieces and empties the member that held it. A zero or
// unknown value changes nothing and gives kNone.
uiFavoritesGridDialog::Piece uiFavoritesGridDialog::ReleaseChild(uintptr_t child) {
  auto release = [child](auto*& piece) {
    // The cast to uiWindow comes before the comparison because a derived object's address can
    // differ from that of its uiWindow base.
    if (!child || !piece || child != reinterpret_cast<uintptr_t>(static_cast<uiWindow*>(piece))) return false;
    uiWindow* window = piece;
    piece = nullptr;
    // The object is normally queued for later release and is deleted at once only if it cannot be
    // queued.
    if (!uiDeferredRelease::Add(window)) delete window;
    return true;
  };
  if (release(m_favorite)) return Piece::kFavoriteDialog;
  if (release(m_send)) return Piece::kSendDialog;
  if (release(m_box) || release(m_options) || release(m_context)) return Piece::kBoxOrPanel;
  return Piece::kNone;
}
