// What the favorites screens share in their look: the dialog frame over the
// screen area with the favorites header, the tile grid (a uiRowListView
// over the dialog's client area below its title, with the favorites'
// colours, font, wrap-around navigation, and as many columns of tiles
// (layout rectangle 125's size) as the width holds, with offsets and gaps
// from layout metrics 20, 21, 38 and 39), and the message box that grows in
// and shrinks out. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"

class uiDialog;
class uiMessageBox;
class uiRowListView;
class uiWindow;

// The size of one tile: the right and bottom edges of layout rectangle 125.
int32_t ui_FavoritesTileWidth();
int32_t ui_FavoritesTileHeight();
// The grid's rectangle in the dialog's client panel: the client area with
// its bottom raised by the bottom edge of layout rectangle 94.
fwRect ui_FavoritesGridRect(uiDialog* dialog);
// Columns, offsets and gaps for a grid `width` pixels wide.
void ui_LayoutFavoritesGrid(uiRowListView* grid, int32_t width);
// A new grid in the dialog's client panel, focusable, with the dialog as its
// listener; null when it cannot be made.
uiRowListView* ui_CreateFavoritesGrid(uiDialog* dialog);

// The dialog in the parent over `rect` with the title height of layout
// rectangle 94, the title and the header flag; it listens to its client
// panel, which loses its scroll bar, and its header shows icon 90. false
// when the dialog cannot be made.
bool ui_CreateFavoritesDialog(uiDialog* dialog, uiWindow* parent, const fwRect* rect, const char* title,
                              int headerFlag);
// The dialog on the screen area (layout rectangle 93) with its content
// size, and the grid (may be null) over its client area again.
void ui_PlaceFavoritesDialog(uiDialog* dialog, uiRowListView* grid);

// A message box over the owner with the text that grows in (50 to 100 %),
// the owner its listener; null when it cannot be shown. `timeoutMs` is the
// time-out of a box that closes by itself (0: the default).
uiMessageBox* ui_ShowGrowingBox(uiWindow* owner, const char* text, uint32_t kind, uint32_t answerEvent,
                                uint32_t timeoutMs = 0);
// The box shrinks out (100 to 50 %) and is hidden; its window stays.
void ui_HideShrinkingBox(uiMessageBox* box);
