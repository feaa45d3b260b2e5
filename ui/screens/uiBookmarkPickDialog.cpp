// The favorites pick dialog (see uiBookmarkPickDialog.h).
#include "ui/screens/uiBookmarkPickDialog.h"

#include <new>

#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/base/uiScreenTransitions.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/screens/uiBookmarkChooserWindow.h"
#include "ui/screens/uiFavoritesGridDialog.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiGridRows.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiRowListView.h"

// Builds a grid of tiles from the stored favorites and turns keys, clicks and commands into an
// answer, a cancel or a folder opened in a second window. Create makes the window and fills it
// through Reload. OnEvent picks out the events that concern this dialog and sends them to
// OnDialogEvent, which acts itself or goes through OnCommand. OpenFolder brings up the chooser
// kept in m_chooser, and the chooser's answer or its destruction comes back along the same event
// path.
uiBookmarkPickDialog::uiBookmarkPickDialog() = default;

uiBookmarkPickDialog::~uiBookmarkPickDialog() {
  // The windows are closed before the chooser object is deleted. The qualified name fixes the call
  // to this class's version.
  uiBookmarkPickDialog::Destroy();
  if (uiBookmarkChooserWindow* chooser = m_chooser) {
    m_chooser = nullptr;
    uiDeferredRelease::Forget(chooser);
    delete chooser;
  }
}

void uiBookmarkPickDialog::Destroy() {
  // The chooser is only closed here and m_chooser is left as it is; the object is given up in the
  // UIEV_CHILD_DESTROYED branch or in the destructor.
  if (m_chooser) m_chooser->Destroy();
  uiBookmarkPickBase::Destroy();
}

int uiBookmarkPickDialog::Create(uiWindow* parent, const fwRect* rect) {
  if (!CreatePickDialog(parent, rect, uiAppContext::Text(kTextTitle, "Use Favorites"), 0)) return 0;
  // The result of the fill is not passed on, so a failed bookmark query still gives a window with
  // the top-level tiles.
  Reload(kTopLevel);
  return 1;
}

int uiBookmarkPickDialog::Reload(int32_t folder) {
  if (!m_grid) return 0;
  m_grid->Reset();
  // The top level's folders and the carrier's home bookmark, in child order.
  const int32_t children = ui_PageStorage_GetChildCount(kTopLevel);
  // This pass reads the top level whatever folder was asked for. With children A (a folder), the
  // home bookmark and B (a bookmark), it adds A and home; B is left to the query below.
  for (int32_t i = 0; i < children; ++i) {
    const int32_t child = ui_PageStorage_GetChildIndex(kTopLevel, i);
    const int32_t type = ui_PageStorage_GetItemType(child);
    const fwString title = uiFavoritesGridDialog::ItemTitle(child);
    if (type == PAGEITEM_TYPE_BOX) {
      AddPickTile(Tile::kFolder, child, title);
    } else if (type == PAGEITEM_TYPE_BOOKMARK && title == uiMainFrame::kHomeBookmarkTitle) {
      AddPickTile(Tile::kHome, child, title);
    }
  }
  const bool queried = ForEachInFolder(folder, [this](int32_t item) {
    const int32_t type = ui_PageStorage_GetItemType(item);
    const fwString title = uiFavoritesGridDialog::ItemTitle(item);
    // The home title is left out because the first pass has already placed it; a query that
    // returned it would otherwise show it twice.
    if (type == PAGEITEM_TYPE_BOOKMARK && !(title == uiMainFrame::kHomeBookmarkTitle)) {
      AddPickTile(Tile::kBookmark, item, title);
    } else if (type == PAGEITEM_TYPE_FEED) {
      AddPickTile(Tile::kFeed, item, title);
    }
  });
  if (!queried) return 0;
  if (KeyMode()) m_grid->SelectRow(0);
  // OpenFolder sets this flag to 0, and from then on a refill no longer sets the soft keys itself.
  if (m_ownsCommandBar) OnActivate();
  m_grid->Redraw();
  return 1;
}

int uiBookmarkPickDialog::IsCurrentFolder(uint8_t* folder) const {
  const int32_t item = ItemOfTile(CurrentTile());
  if (item < 0) return 0;
  // The result is written only when there is a current item, so callers start their variable at 0.
  if (folder) *folder = ui_PageStorage_GetItemType(item) == PAGEITEM_TYPE_BOX ? 1 : 0;
  return 1;
}

void uiBookmarkPickDialog::OpenFolder(int32_t code) {
  if (code != kOpenFolder || CurrentTile() < 0) return;
  if (uiBookmarkChooserWindow* old = m_chooser) {
    // Emptied first, so that late events from the old chooser no longer match m_chooser in
    // OnEvent.
    m_chooser = nullptr;
    uiDeferredRelease::End(old);
  }
  auto* chooser = new (std::nothrow) uiBookmarkChooserWindow();
  if (!chooser) return;
  const fwRect rect = ui_LayoutRect(kLayoutScreen);
  if (!chooser->Create(this, &rect, ItemOfTile(CurrentTile()))) {
    // The chooser is not in m_chooser yet, so it is closed and deleted directly, without the
    // deferred release.
    chooser->Destroy();
    delete chooser;
    return;
  }
  // The pointer and the listener are in place before Show, so OnEvent recognises the chooser from
  // its first event on.
  m_chooser = chooser;
  chooser->AddListener(this);
  ui_BeginTransition(0);
  chooser->Show(1, 1, 1);
  m_ownsCommandBar = 0;
}

void uiBookmarkPickDialog::OnActivate() { ShowPickSoftKeys(); }

fwResult uiBookmarkPickDialog::OnPaint(const fwRect* update) {
  uiDialog::OnPaint(update);
  return UI_HANDLED_SUCCESS;
}

fwResult uiBookmarkPickDialog::OnKeyDown(uint32_t) { return UI_NOT_HANDLED; }
fwResult uiBookmarkPickDialog::OnPointerDown(int32_t, int32_t) { return MW_OK; }
fwResult uiBookmarkPickDialog::OnPointerMove(int32_t, int32_t) { return MW_OK; }
fwResult uiBookmarkPickDialog::OnPointerUp(int32_t, int32_t) { return MW_OK; }

fwResult uiBookmarkPickDialog::OnCommand(int32_t commandId) {
  switch (commandId) {
    case kCommandSet:
      // When AnswerTicked returns 0 the dialog stays open and Set can be pressed again.
      if (AnswerTicked(reinterpret_cast<uintptr_t>(this))) Destroy();
      break;
    case kCommandOpen: {
      uint8_t folder = 0;
      if (IsCurrentFolder(&folder) && folder) OpenFolder(kOpenFolder);
      break;
    }
    case kCommandCancel:
      Answer(reinterpret_cast<uintptr_t>(this), nullptr);
      Destroy();
      break;
    default: break;
  }
  return UI_HANDLED_SUCCESS;
}

fwResult uiBookmarkPickDialog::OnEvent(const uiEvent& event) {
  // The window is tested for null first, since a null sender would otherwise match a grid that was
  // never made. The chooser test below does the same.
  const bool fromGrid = event.Window() && event.Window() == m_grid;
  const bool pass = (event.Id() == EV_KEY_DOWN && event.Window() == this) || (event.Id() == UIEV_CLICKED && fromGrid) ||
                    (event.Id() == EV_ROW_EVENT_34 && fromGrid) ||
                    ((event.Id() == UIEV_CHECK_TOGGLED || event.Id() == UIEV_CHILD_DESTROYED) && event.Window() && event.Window() == m_chooser) ||
                    (event.Id() == UIEV_CHILD_DESTROYED && event.Window() == this);
  if (pass) return OnDialogEvent(event);
  return uiDialog::OnEvent(event);
}

fwResult uiBookmarkPickDialog::OnDialogEvent(const uiEvent& event) {
  switch (event.Id()) {
    case EV_ROW_EVENT_34: UntickOthers(event.Index()); break;
    case UIEV_CHECK_TOGGLED:
      // The chooser's bookmark goes to the owner as this dialog's answer.
      Answer(event.FirstWord(), event.Pointer<const char>());
      Destroy();
      break;
    case UIEV_CHILD_DESTROYED:
      if (m_chooser && event.Source() == m_chooser) {
        uiBookmarkChooserWindow* chooser = m_chooser;
        m_chooser = nullptr;
        // The chooser is the source of the event being handled, so it goes to the deferred release
        // and is not deleted on the spot.
        uiDeferredRelease::End(chooser);
        // A dialog that is already destroyed must not put its soft keys back.
        if (m_state != UISTATE_DESTROYED) OnActivate();
        return UI_HANDLED_SUCCESS;
      }
      break;
    case EV_KEY_DOWN:
      switch (event.Key()) {
        case KC_SOFT_RIGHT:
        case KC_DELETE: return OnCommand(kCommandCancel);
        case KC_SOFT_LEFT: return OnCommand(kCommandSet);
        // OK tries three things in turn: open a folder, toggle the tick, run the middle command.
        case KC_OK: {
          uint8_t folder = 0;
          if (IsCurrentFolder(&folder) && folder) {
            OpenFolder(kOpenFolder);
            return MW_OK;
          }
          if (ToggleCurrentTick()) return MW_OK;
          return RunMiddleCommand();
        }
        default: return PassKeyToGrid(event.Key(), event.SecondWord());
      }
    case UIEV_CLICKED:
      // A click opens folders only; on another tile the command does nothing. The event goes on to
      // the base class either way.
      OnCommand(kCommandOpen);
      break;
    default: break;
  }
  return uiDialog::OnDialogEvent(event);
}

void uiBookmarkPickDialog::OnLayoutChanged(uint32_t value) {
  // The dialog takes its new place before the refill, which starts with Reset, so no tile from the
  // old layout remains.
  PlacePickDialog();
  OnActivate();
  Reload(kTopLevel);
  uiDialog::OnLayoutChanged(value);
}
