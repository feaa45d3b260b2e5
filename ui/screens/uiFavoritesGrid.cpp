// The favorites screens' tile grid (see uiFavoritesGrid.h).
#include "ui/screens/uiFavoritesGrid.h"

#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/base/uiScreenTransitions.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiDialog.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiRowListView.h"

namespace {

// Builds and places the tile grid and the dialog around it, and plays a message box's scaling in
// and out. Sizes, offsets and gaps are read from the layout by number on each call, so placing a
// dialog again picks up whatever the layout then gives. The dialog must exist before its grid,
// which becomes a child of the dialog's panel, and it must be placed before the grid is measured,
// because the grid's rectangle is cut from the dialog's client rectangle.
constexpr uint32_t kRectScreen = 93;
constexpr uint32_t kRectTile = 125;
constexpr uint32_t kHeaderIcon = 90;
constexpr uint32_t kRectTitleArea = 94;
constexpr uint32_t kMetricLeft = 20;
constexpr uint32_t kMetricColumnGap = 21;
constexpr uint32_t kMetricTop = 38;
constexpr uint32_t kMetricRowGap = 39;
constexpr uint32_t kGridStyle = 8;
constexpr uint32_t kTextColour = 0x191919;
constexpr uint32_t kSeparatorColour = 0xcecac4;
constexpr uint32_t kSelectedSeparatorColour = 0xffc878;
constexpr int32_t kFontHeight = 24;

}  // namespace

int32_t ui_FavoritesTileWidth() { return ui_LayoutRect(kRectTile).right; }
int32_t ui_FavoritesTileHeight() { return ui_LayoutRect(kRectTile).bottom; }

fwRect ui_FavoritesGridRect(uiDialog* dialog) {
  fwRect r;
  if (dialog) dialog->GetClientRect(&r);
  // The top stays where it is: with a client bottom of 400 and a title area ending at 40, the grid
  // ends at 360.
  r.bottom -= ui_LayoutRect(kRectTitleArea).bottom;
  return r;
}

void ui_LayoutFavoritesGrid(uiRowListView* grid, int32_t width) {
  if (!grid) return;
  const int32_t left = ui_LayoutMetric(kMetricLeft);
  const int32_t columnGap = ui_LayoutMetric(kMetricColumnGap);
  const int32_t cell = ui_FavoritesTileWidth() + columnGap;
  // A column counts as tile plus gap, the last one included. With left 12, tile 100 and gap 8, a
  // width of 480 gives 468 / 108 = 4 columns, while 436 gives 424 / 108 = 3. The test on the cell
  // keeps an empty layout rectangle from dividing by zero.
  grid->SetColumns(cell > 0 ? (width - left) / cell : 1);
  grid->SetOffsets(left, ui_LayoutMetric(kMetricTop));
  grid->SetGaps(ui_LayoutMetric(kMetricRowGap), columnGap);
}

uiRowListView* ui_CreateFavoritesGrid(uiDialog* dialog) {
  if (!dialog || !dialog->Panel()) return nullptr;
  auto* grid = new (std::nothrow) uiRowListView();
  if (!grid) return nullptr;
  const fwRect rect = ui_FavoritesGridRect(dialog);
  if (!grid->Create(dialog->Panel(), &rect, kGridStyle)) {
    delete grid;
    return nullptr;
  }
  grid->SetColours(kSeparatorColour, kSelectedSeparatorColour, kTextColour, kTextColour);
  // The scroll-bar bits are cleared before UIWS_SCROLLBAR is set; the other way round the mask
  // could take it out again.
  grid->SetStyle(((grid->Style() | UIWS_TRANSPARENT) & ~UIWS_ANY_SCROLLBAR) | UIWS_SCROLLBAR);
  grid->SetNavigationStyle(0xFFFFFFFEu);
  grid->SetFont(ui_ScaledFontHeight(kFontHeight), 0);
  ui_LayoutFavoritesGrid(grid, rect.Width());
  dialog->AddControl(grid, 1);
  grid->AddListener(dialog);
  return grid;
}

bool ui_CreateFavoritesDialog(uiDialog* dialog, uiWindow* parent, const fwRect* rect, const char* title,
                              int headerFlag) {
  if (!dialog || !parent || !rect) return false;
  if (!dialog->Create(parent, rect, ui_LayoutRect(kRectTitleArea).Height(), title, headerFlag, 1)) return false;
  // A dialog without a panel or header still counts as made.
  if (uiPanel* panel = dialog->Panel()) {
    panel->AddListener(dialog);
    panel->SetStyle(panel->Style() & ~UIWS_SCROLLBAR_AUTOHIDE);
  }
  if (uiDialogHeader* header = dialog->Header()) {
    header->SetIconImage(kHeaderIcon);
    header->Redraw();
  }
  return true;
}

void ui_PlaceFavoritesDialog(uiDialog* dialog, uiRowListView* grid) {
  if (!dialog) return;
  const fwRect rect = ui_LayoutRect(kRectScreen);
  dialog->SetRect(&rect, 1);
  dialog->SetContentSize(rect.Width(), rect.Height());
  if (uiPanel* panel = dialog->Panel()) {
    panel->SetContentSize(rect.Width(), rect.Height() - ui_LayoutRect(kRectTitleArea).Height());
  }
  if (!grid) return;
  const fwRect gridRect = ui_FavoritesGridRect(dialog);
  grid->SetRect(&gridRect, 1);
  ui_LayoutFavoritesGrid(grid, gridRect.Width());
}

uiMessageBox* ui_ShowGrowingBox(uiWindow* owner, const char* text, uint32_t kind, uint32_t answerEvent,
                                uint32_t timeoutMs) {
  if (!owner || !text) return nullptr;
  auto* box = new (std::nothrow) uiMessageBox();
  if (!box) return nullptr;
  // Until Show succeeds nobody else holds the box, so a failure has to destroy and delete it here.
  if (!box->Show(owner, text, kind, answerEvent, timeoutMs)) {
    box->Destroy();
    delete box;
    return nullptr;
  }
  box->AddListener(owner);
  if (ISystem* system = fw_GetSystem()) system->UpdateScreen();
  // The box is shown below even when no transition could be added; it then appears without
  // growing.
  if (ui_AddScaleTransition(box, 50, 100)) ui_RunTransition(1);
  box->Show(1, 1, 1);
  return box;
}

void ui_HideShrinkingBox(uiMessageBox* box) {
  if (!box || !box->Native()) return;
  box->Show(0, 1, 1);
  // The box is already hidden when the transition begins. The scale is added whatever
  // ui_BeginTransition returned, but it runs only when both calls succeeded. The object is not
  // deleted, so the caller's pointer stays valid.
  const int captured = ui_BeginTransition(0);
  if (ui_AddScaleTransition(box, 100, 50) && captured) ui_RunTransition(1);
}
