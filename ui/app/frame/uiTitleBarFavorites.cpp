// The title bar (see uiTitleBar.h): the favorites bar's shortcut buttons
// and its pop-up.
#include "framework/ids/uiResultCodes.h"
#include "ui/app/frame/uiTitleBar.h"

#include <cstring>
#include <new>
#include <utility>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/fwString.h"
#include "framework/fwText.h"
#include "framework/fwWrappers.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiUrlInputPopup.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/frame/uiFavoritesPopup.h"
#include "ui/app/view/uiWebView.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiTextView.h"
#include "ui/app/frame/uiTitleBarInternal.h"

using namespace ui_titlebar;

// ---- favorites bar

int32_t uiTitleBar::FindFavoritesBarFolder() {
  // A found index is kept until RebuildFavoritesBar resets it. While none is found the value stays
  // -1 and each call searches again.
  if (m_favoriteFolder != -1) return m_favoriteFolder;
  const int32_t count = ui_PageStorage_GetChildCount(PAGE_BOOKMARK_INDEX);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t index = ui_PageStorage_GetChildIndex(PAGE_BOOKMARK_INDEX, i);
    if (index < 0 || ui_PageStorage_GetItemType(index) != PAGEITEM_TYPE_BOX) continue;
    char title[kTitleBuffer] = {};
    if (!ui_PageStorage_GetTitle(index, sizeof title, title)) continue;
    // The terminator is set by hand so that strcmp stops inside the buffer whatever the storage
    // wrote. With several folders of this title, the first one wins.
    title[sizeof title - 1] = 0;
    if (std::strcmp(title, kFavoriteBarTitle) == 0) {
      m_favoriteFolder = index;
      break;
    }
  }
  return m_favoriteFolder;
}

// Appends to m_favorites without clearing it, so a reload has to call FreeFavoritesBar first or
// the entries would appear twice. All usable entries are loaded, not just those that fit, because
// the total decides whether the more button is shown.
void uiTitleBar::LoadFavoritesBar() {
  if (m_favoriteFolder < 0) return;
  const int32_t count = ui_PageStorage_GetChildCount(m_favoriteFolder);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t index = ui_PageStorage_GetChildIndex(m_favoriteFolder, i);
    const uint32_t type = index >= 0 ? ui_PageStorage_GetItemType(index) : 0;
    if (type != PAGEITEM_TYPE_BOOKMARK && type != PAGEITEM_TYPE_FEED) continue;
    const int32_t titleLength = ui_PageStorage_GetTitleLength(index);
    if (titleLength < 1) continue;
    fwString title, url;
    // The storage is given the length plus one for the terminator: a title of 5 characters is read
    // with a size of 6.
    if (!title.SetLength(titleLength) || !ui_PageStorage_GetTitle(index, titleLength + 1, title.GetBuffer())) continue;
    if (type == PAGEITEM_TYPE_BOOKMARK) {
      const int32_t urlLength = ui_PageStorage_GetUrlLength(index);
      if (urlLength < 1 || !url.SetLength(urlLength)) continue;
      if (!ui_PageStorage_GetUrl(index, urlLength + 1, url.GetBuffer())) continue;
    } else {
      const int32_t urlLength = ui_PageStorage_GetFeedUrlLength(index);
      if (urlLength < 1 || !url.SetLength(urlLength)) continue;
      if (!ui_PageStorage_GetFeedUrl(index, uintptr_t(urlLength + 1), url.GetBuffer())) continue;
    }
    if (url.GetString()[0] == 0) continue;
    auto* record = static_cast<uiFavoriteBarRecord*>(fw_Alloc(sizeof(uiFavoriteBarRecord)));
    // Without memory for a record the loading stops and keeps what it has, while a failed copy of
    // a title or URL below drops that one entry.
    if (!record) break;
    record->title = fw_StrCopy(title.GetString());
    record->url = fw_StrCopy(url.GetString());
    record->favicon = record->url ? ui_GetFaviconImage(record->url) : nullptr;
    // The favicon may already have been obtained when the title copy failed, so it is released
    // here along with the rest.
    if (!record->title || !record->url) {
      if (record->favicon) ui_ReleaseFaviconImage(record->favicon);
      fw_Free(record->title);
      fw_Free(record->url);
      fw_Free(record);
      continue;
    }
    // From here on the list owns the record, its strings and its favicon, until FreeFavoritesBar.
    m_favorites.AddTail(record);
  }
}

// The favicon and strings go before the record that holds their pointers. RemoveAll then drops the
// list's entries, which point at freed memory by that time.
void uiTitleBar::FreeFavoritesBar() {
  for (uiFavoriteBarRecord* record : m_favorites) {
    if (record->favicon) ui_ReleaseFaviconImage(record->favicon);
    fw_Free(record->title);
    fw_Free(record->url);
    fw_Free(record);
  }
  m_favorites.RemoveAll();
}

void uiTitleBar::DeleteShortcutButtons() {
  for (uiButton*& button : m_shortcuts) EndChild(std::exchange(button, nullptr));
  EndChild(std::exchange(m_moreButton, nullptr));
}

// Expects the earlier buttons to be gone: the members are overwritten, so DeleteShortcutButtons
// must run first. Without records neither shortcuts nor a more button are made.
void uiTitleBar::CreateShortcutButtons() {
  const bool landscape = Landscape();
  const int32_t records = int32_t(m_favorites.GetCount());
  const int32_t limit = landscape ? kLandscapeShortcuts : kPortraitShortcuts;
  const int32_t n = records < limit ? records : limit;
  if (n == 0) return;
  const fwRect row = ui_LayoutRect(kLayoutShortcuts);
  const fwRect whole = ui_LayoutRect(kLayoutShortcutRow);
  int32_t width, x;
  if (landscape) {
    width = ui_LayoutMetric(kMetricShortcutWidth);
    // In landscape the buttons are aligned to the right: a row ending at 800 with two buttons of
    // 100 starts them at 600, before the slack that ShortcutShift also reckons with.
    x = row.right - n * width;
    if (records <= kLandscapeShortcuts) x += kShortcutSlack;
  } else {
    // In portrait the buttons share the row. The division drops the remainder: 475 pixels for two
    // buttons give 237 each, and the pixel left over falls to the more button's area.
    width = row.Width() / n;
    x = row.left;
  }
  const fwRect label = ui_LayoutRect(kLayoutShortcutLabel);
  const fwRect iconArea = ui_LayoutRect(kLayoutShortcutIcon);
  int32_t position = 0;
  for (uiFavoriteBarRecord* record : m_favorites) {
    if (position >= n) break;
    const fwRect r(x + position * width, row.top, x + (position + 1) * width, row.bottom);
    auto* button = new uiButton();
    // The button is stored before it is created, so DeleteShortcutButtons also ends one whose
    // creation failed, and positions stay in step with the records.
    m_shortcuts[position] = button;
    ++position;
    if (!button->CreateWithText(this, &r, record->title)) continue;
    button->style = UIBS_THREE_PART | UIBS_ELLIPSIZE;
    std::memcpy(button->normalPieces, kShortcutPieces, sizeof kShortcutPieces);
    std::memcpy(button->focusedPieces, kShortcutPieces, sizeof kShortcutPieces);
    button->normalTextColour = kFieldColour;
    button->focusedTextColour = 0xffffff;
    button->flatTextColour = kFieldColour;
    button->insetLeft = label.left;
    button->insetTop = label.top;
    button->insetRight = label.right;
    button->insetBottom = label.bottom;
    button->SetAlignment(UIALIGN_LEFT, UIALIGN_MIDDLE);
    // Shortcut labels use three quarters of the bar's font height, 18 for 24.
    button->SetFont(m_fontHeight * 3 / 4, 0);
    button->decorationRect = iconArea;
    // The button gets the record's own favicon pointer and no reference is taken here, so the
    // record has to outlast the button's use of it.
    if (record->favicon) button->decorationBitmap = record->favicon;
    else button->decorationImage = kNoFavicon;
    button->AddListener(this);
    AddControl(button, 1);
    button->Show(1, 0, 0);
  }
  // The more button: from the last shortcut to the end of the row.
  const int32_t last = x + n * width;
  const int32_t end = whole.right > row.right ? whole.right : row.right;
  // The rectangle is kept at least one pixel wide, even when the shortcuts reach the end of the
  // row.
  const fwRect more(last, row.top, end > last ? end : last + 1, row.bottom);
  m_moreButton = new uiButton();
  if (m_moreButton->Create(this, &more, 0, 37, 38)) {
    m_moreButton->style |= UIBS_IMAGE;
    m_moreButton->AddListener(this);
    AddControl(m_moreButton, 1);
    // The button is created even when all records fit; it then simply stays hidden.
    if (records > limit) m_moreButton->Show(1, 0, 0);
  }
}

void uiTitleBar::OpenFavoritesPopup() {
  // An earlier popup is ended first, so the member refers to one popup at a time.
  DeleteFavoritesPopup();
  const fwRect rect = ui_LayoutRect(uiFavoritesPopup::kLayout);
  auto* popup = new (std::nothrow) uiFavoritesPopup();
  if (!popup) return;
  uiMainFrame* frame = Frame();
  // The keyboard is hidden and the add-favorite screen removed before the popup is created.
  if (frame && frame->IsFrameKeyboardVisible() && frame->Native()) {
    fwEvent hide = {EV_HIDE_KEYBOARD, 0, 0, 0};
    uiWindow::DispatchEvent(frame, &hide);
  }
  if (frame && frame->ScreenFactory()) frame->ScreenFactory()->DeleteSlot(UISLOT_ADD_FAVORITE);
  if (!popup->Create(this, &rect)) {
    // The popup has not been stored or opened yet, so it can be deleted directly. Once it is in
    // m_favoritesPopup, a failure goes through DeleteFavoritesPopup, which clears the member and
    // uses the deferred release.
    delete popup;
    return;
  }
  m_favoritesPopup = popup;
  if (!popup->Open()) {
    DeleteFavoritesPopup();
    return;
  }
  popup->Show(1, 1, 0);
}

void uiTitleBar::DeleteFavoritesPopup() { DeleteWindow(m_favoritesPopup); }
