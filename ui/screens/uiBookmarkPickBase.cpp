// The bookmark pick dialogs' shared part (see uiBookmarkPickBase.h).
#include "ui/screens/uiBookmarkPickBase.h"

#include <new>

#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiPort.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/screens/uiCertificateShared.h"
#include "ui/screens/uiFavoritesGrid.h"
#include "ui/screens/uiFavoritesGridDialog.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiGridRows.h"
#include "ui/toolkit/uiRowListView.h"

namespace {

constexpr uint32_t kBookmarkIcon = 200;
constexpr uint32_t kFolderIcon = 202;
constexpr uint32_t kBackIcon = 342;
constexpr uint32_t kTextBack = 627;
// Drag flags: bit 0 is every tile's; folders and the back tile take drops,
// bookmarks and feeds may be dragged.
constexpr uint32_t kPlainTile = 1;
// Stored in the back tile in place of a page item. ItemOfTile returns it like any item, so callers
// must know the back tile by its position.
constexpr int32_t kBackItem = 1;

}  // namespace

uiBookmarkPickBase::uiBookmarkPickBase() = default;

// The deferred release is told to forget the grid before the delete, so that it keeps no pointer
// to a freed object. The member is cleared first for the same reason.
uiBookmarkPickBase::~uiBookmarkPickBase() {
  uiBookmarkPickBase::Destroy();
  if (uiRowListView* grid = m_grid) {
    m_grid = nullptr;
    uiDeferredRelease::Forget(grid);
    delete grid;
  }
}

// Only the windows go here. m_grid stays set and the object lives until the destructor, which runs
// this again.
void uiBookmarkPickBase::Destroy() {
  if (m_grid) m_grid->Destroy();
  uiDialog::Destroy();
}

bool uiBookmarkPickBase::KeyMode() { return uiFavoritesGridDialog::KeyMode(); }

// The grid is created on the dialog, so the dialog comes first. A grid that could not be made does
// not fail the call, so users of m_grid test it for null.
bool uiBookmarkPickBase::CreatePickDialog(uiWindow* parent, const fwRect* rect, const char* title, int headerFlag) {
  if (!ui_CreateFavoritesDialog(this, parent, rect, title, headerFlag)) return false;
  // Clears the scroll bar bit alone and keeps the panel's other styles.
  if (m_panel) m_panel->SetStyle(m_panel->Style() & ~UIWS_SCROLLBAR);
  m_grid = ui_CreateFavoritesGrid(this);
  return true;
}

// Returns null without a grid, without memory or when the grid refuses the row. The title is not
// used for the back tile, which has its own text.
uiBookmarkRow* uiBookmarkPickBase::AddPickTile(Tile kind, int32_t item, const char* title) {
  if (!m_grid) return nullptr;
  auto* tile = new (std::nothrow) uiBookmarkRow();
  if (!tile) return nullptr;
  tile->SetCellWidth(ui_FavoritesTileWidth());
  tile->SetHeight(ui_FavoritesTileHeight());
  // The cast through intptr_t keeps the sign, so an item of -1 comes back as -1 from ItemOfTile.
  tile->SetUserWord(uintptr_t(intptr_t(kind == Tile::kBack ? kBackItem : item)));
  tile->SetCornerButton(0);
  bool pictured = false;
  switch (kind) {
    case Tile::kBack:
      tile->SetText(uiAppContext::Text(kTextBack, "<<Back"));
      tile->SetIcons(kBackIcon, kBackIcon, kBackIcon);
      tile->SetDragFlags(kPlainTile | UIROW_ACCEPTS_DROP);
      tile->SetTitleTappable(0);
      tile->SetNoFrame(1);
      break;
    case Tile::kFolder:
      tile->SetText(title);
      tile->SetIcons(kFolderIcon, kFolderIcon, kFolderIcon);
      tile->SetDragFlags(kPlainTile | UIROW_ACCEPTS_DROP);
      tile->SetNoFrame(1);
      break;
    case Tile::kHome:
    case Tile::kBookmark: {
      tile->SetText(title);
      tile->SetIcons(kBookmarkIcon, kBookmarkIcon, kBookmarkIcon);
      tile->SetCheckBoxB(1);
      // The conditional binds weaker than the bitwise or: a home tile gets the plain flag alone, a
      // bookmark the plain and the draggable flag.
      tile->SetDragFlags(kind == Tile::kHome ? kPlainTile : kPlainTile | UIROW_DRAGGABLE);
      // Only the low byte of the store key is used: 0x1203 gives 3, while 0x100 gives 0, for which
      // the port is not asked and the badge stays off.
      const uint32_t key = uint32_t(ui_PageStorage_GetStoreKey(item)) & 0xffu;
      tile->SetLinkedBadge(key != 0 && ui_PortIsBookmarkLinked(key, 0, 0) ? 1 : 0);
      pictured = true;
      break;
    }
    case Tile::kFeed:
      tile->SetText(title);
      tile->SetIcons(kBookmarkIcon, kBookmarkIcon, kBookmarkIcon);
      // Turns on the corner button switched off above for all kinds. A feed gets no check box, so
      // ToggleCurrentTick refuses it.
      tile->SetCornerButton(1);
      tile->SetSecondBadge(1);
      tile->SetDragFlags(kPlainTile | UIROW_DRAGGABLE);
      pictured = true;
      break;
  }
  // The grid owns the tile only from a successful AddRow on; a refused tile is still ours to
  // delete.
  if (!m_grid->AddRow(tile)) {
    delete tile;
    return nullptr;
  }
  if (pictured) tile->SetThumbnail(ui_PageStorage_GetThumbnail(item));
  return tile;
}

// The query covers more than the one folder, so results are filtered by parent: an item inside a
// sub-folder has that sub-folder as parent and is skipped. The callback is called before this
// returns, so context may point to a local of the caller.
bool uiBookmarkPickBase::QueryFolder(int32_t folder, void (*each)(void* context, int32_t item), void* context) {
  uiPageQuery* query = ui_PageStorage_CreateQuery();
  if (!query) return false;
  uiPageQueryResult* result = nullptr;
  // A refused setup and a failed run both leave result null and share the exit below, which
  // releases the query.
  if (ui_PageStorage_SetQuery(query, 1, 0, 2, "") == PAGE_OK) result = ui_PageStorage_RunQuery(query);
  if (!result) {
    ui_PageStorage_ReleaseQuery(query);
    return false;
  }
  const int32_t count = ui_PageStorage_GetResultCount(result);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t item = ui_PageStorage_GetResultIndex(result, i);
    if (ui_PageStorage_GetParentIndex(item) != folder || ui_PageStorage_GetTitleLength(item) <= 0) continue;
    each(context, item);
  }
  // Released only after the last read of the result, which was obtained from this query.
  ui_PageStorage_ReleaseQuery(query);
  return true;
}

uiBookmarkRow* uiBookmarkPickBase::TileAt(int32_t tile) const {
  // Null for a missing row and also for a row of another type, so callers must test it.
  return m_grid ? dynamic_cast<uiBookmarkRow*>(m_grid->RowAt(tile)) : nullptr;
}

int32_t uiBookmarkPickBase::ItemOfTile(int32_t tile) const {
  const uiThumbnailRow* row = m_grid ? m_grid->RowAt(tile) : nullptr;
  return row ? int32_t(intptr_t(row->UserWord())) : -1;
}

int32_t uiBookmarkPickBase::CurrentTile() const { return m_grid ? m_grid->CurrentIndex() : -1; }

int32_t uiBookmarkPickBase::TickedTile() const {
  for (int32_t i = 0; m_grid && i < m_grid->RowCount(); ++i) {
    const uiBookmarkRow* tile = TileAt(i);
    if (tile && tile->Checked()) return i;
  }
  return -1;
}

// Leaves the given tile as it is and does not redraw; -1 clears them all.
void uiBookmarkPickBase::UntickOthers(int32_t tile) {
  for (int32_t i = 0; m_grid && i < m_grid->RowCount(); ++i) {
    uiBookmarkRow* row = TileAt(i);
    if (row && i != tile) row->SetChecked(0);
  }
}

// With tile 2 ticked and tile 4 current, the first OK ticks 4 and clears 2; a second OK on 4
// leaves nothing ticked.
bool uiBookmarkPickBase::ToggleCurrentTick() {
  const int32_t current = CurrentTile();
  uiBookmarkRow* tile = TileAt(current);
  if (!tile || !tile->HasCheckBoxB()) return false;
  tile->ToggleChecked();
  UntickOthers(current);
  if (m_grid) m_grid->Redraw();
  return true;
}

bool uiBookmarkPickBase::AnswerTicked(uintptr_t param1) {
  // Without a tick TickedTile gives -1, for which the grid has no row, so ItemOfTile gives -1 too
  // and nothing is sent.
  const int32_t item = ItemOfTile(TickedTile());
  if (item < 0 || ui_PageStorage_GetUrlLength(item) <= 0) return false;
  // One zeroed byte more than the limit, so a URL of the full 2048 bytes still ends in a zero. The
  // buffer is gone when this returns; a listener that keeps the URL must copy it.
  char url[kUrlMax + 1] = {};
  if (ui_PageStorage_GetUrl(item, kUrlMax, url) != PAGE_OK) return false;
  Answer(param1, url);
  return true;
}

void uiBookmarkPickBase::Answer(uintptr_t param1, const char* url) {
  fwEvent answer = {UIEV_CHECK_TOGGLED, 0, param1, reinterpret_cast<uintptr_t>(url)};
  uiWindow::DispatchEvent(this, &answer);
}

fwResult uiBookmarkPickBase::RunMiddleCommand() {
  int32_t command = 0;
  // Items count from 0, so 1 is the middle of the three. OnCommand is virtual and may destroy the
  // dialog, so nothing of it is touched afterwards.
  if (CommandOfBarItem(1, &command)) OnCommand(command);
  return MW_OK;
}

fwResult uiBookmarkPickBase::PassKeyToGrid(uint32_t key, uintptr_t param2) {
  if (m_grid && m_grid->Native()) {
    fwEvent event = {EV_KEY_DOWN, 0, key, param2};
    // Posted, not dispatched: the grid's answer is not known here, and the key counts as handled
    // even without a grid.
    m_grid->Native()->PostEvent(&event);
  }
  return UI_HANDLED_SUCCESS;
}

void uiBookmarkPickBase::ShowPickSoftKeys() {
  if (KeyMode()) {
    // In key mode the middle item repeats Set, so OK on a tile without a check box sends the
    // ticked bookmark through RunMiddleCommand. Otherwise an empty item holds the middle place.
    ui_ShowSoftKeys(this, {{kCommandSet, 24, "Set"}, {kCommandSet, 1, "OK"}, {kCommandCancel, 4, "Cancel"}});
  } else {
    ui_ShowSoftKeys(this, {{kCommandSet, 24, "Set"}, {0, 0, ""}, {kCommandCancel, 4, "Cancel"}});
  }
}

void uiBookmarkPickBase::PlacePickDialog() { ui_PlaceFavoritesDialog(this, m_grid); }
