// The tile grid as the favorites screens set it up: a uiRowListView over a
// dialog's client area below its title, with the favorites' colours, font,
// wrap-around navigation, and as many columns of tiles (layout rectangle
// 125's size) as the width holds, with offsets and gaps from layout metrics
// 20, 21, 38 and 39. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"

class uiDialog;
class uiRowListView;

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
