// The favorites rules: what every favorites screen applies on top of page
// storage, which keeps bookmarks and folders under the bookmark root
// (folder 1) without knowing them as favorites. The two reserved entries
// ("FavoriteBar" and "MRL Home", found through ui/app/base/uiCommon), the limit
// of 40 bookmarks, the checks of a bookmark and of a folder name in their
// order, the offered folder name, the replacement of a bookmark, the home
// page, the export to the platform (ui_Port* hooks: operation 1 first
// export, 2 update, 3 removal), the deletions with "Delete All", and the
// EV_FAVORITES_CHANGED notices to the main frame. The screens choose the
// messages; this unit answers which rule applies. UI thread only; no state
// of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/fwString.h"

// The most bookmarks the favorites hold (the bookmarks of every folder
// under the bookmark root, "MRL Home" and the favorites bar's included).
constexpr int32_t UI_FAVORITES_LIMIT = 40;
// The notice of a full favorites list, formatted with the limit.
constexpr const char* UI_FAVORITES_FULL_FORMAT = "Favorites is full.\nThe maximum favorites are %d.";

// UI texts of the rules.
constexpr uint32_t UI_TEXT_SAVED = 341;
constexpr uint32_t UI_TEXT_FAILED_TO_SAVE = 343;
constexpr uint32_t UI_TEXT_DELETED = 345;
constexpr uint32_t UI_TEXT_TITLE_EMPTY = 352;
constexpr uint32_t UI_TEXT_URL_EMPTY = 354;
constexpr uint32_t UI_TEXT_TITLE_IN_USE_OVERWRITE = 361;
constexpr uint32_t UI_TEXT_URL_IN_USE_OVERWRITE = 362;
constexpr uint32_t UI_TEXT_SET_AS_HOMEPAGE = 368;
constexpr uint32_t UI_TEXT_MY_MEDIA_SAVED = 369;
constexpr uint32_t UI_TEXT_DELETE_FAVORITE = 370;
constexpr uint32_t UI_TEXT_DELETE_FAVORITE_FOLDER = 371;
constexpr uint32_t UI_TEXT_DELETE_ALL_FAVORITES = 372;
constexpr uint32_t UI_TEXT_UNTITLED = 462;
constexpr uint32_t UI_TEXT_FOLDER_NO_FOLDER = 508;
constexpr uint32_t UI_TEXT_ABOUT_BLANK = 509;
constexpr uint32_t UI_TEXT_TITLE_IN_USE = 543;
constexpr uint32_t UI_TEXT_ADDED_TO_FAVORITES = 651;
constexpr uint32_t UI_TEXT_NO_FOLDER = 684;

// What the bookmark checks found, in the order they are made.
enum class uiBookmarkCheck : int32_t {
  kOk = 0,
  kEmptyTitle,
  kEmptyUrl,
  kTitleInUse,  // a bookmark of the folder has the title
  kUrlInUse,    // a bookmark of the folder has the URL (and none before it the title)
  kFull,        // an add while the favorites hold the limit
};

// What the folder name checks found.
enum class uiFolderNameCheck : int32_t {
  kOk = 0,
  kEmpty,
  kReserved,  // "FavoriteBar" in any letter case
  kInUse,     // another folder of the parent has the name (any letter case)
};

// An entry's title (at most 256 bytes) and URL (at most 2048 bytes); ""
// when the page storage has none.
fwString ui_Favorites_ItemTitle(int32_t index);
fwString ui_Favorites_ItemUrl(int32_t index);

// The text with the blanks at both ends removed (null gives "").
fwString ui_Favorites_Trim(const char* text);

// The bookmarks under the bookmark root: its own, and those of its folders
// at every depth. Folders and feeds are not counted.
int32_t ui_Favorites_Count();

// Checks a bookmark about to be saved into `folder` (both texts trimmed):
// empty title, empty URL, then for each bookmark child of the folder in
// child order (`edited`, the bookmark being edited, excepted; -1 none) an
// equal title (exact bytes), else an equal URL (exact); then, when `isAdd`,
// the limit. `match` (may be null) receives the child that was equal, -1
// otherwise.
uiBookmarkCheck ui_Favorites_CheckBookmark(int32_t folder, const char* title, const char* url, int32_t edited,
                                           bool isAdd, int32_t* match = nullptr);

// Checks a folder name (trimmed) for a folder of `parent`; `edited` is the
// folder being renamed (excepted from the duplicates; -1 none).
uiFolderNameCheck ui_Favorites_CheckFolderName(int32_t parent, const char* name, int32_t edited);

// "Folder%d" with the smallest n from 1 that no folder child of the
// bookmark root has as its title (exact bytes).
fwString ui_Favorites_NewFolderName();

// A bookmark URL as the favorite dialog stores it: "http://" in front of a
// URL without a scheme (no "://"); text 509 "about:blank" as it is.
fwString ui_Favorites_CompleteUrl(const char* url);

// Saves a bookmark into `folder` as the favorite dialog does: the edited
// bookmark (-1 none) is removed when either flag is set, then a bookmark of
// the folder with the same title (overwriteTitle) or else with the same URL
// (overwriteUrl); the texts are trimmed and the URL completed; the new
// bookmark takes the edited one's store key when that was exported and the
// platform hears operation 2. When the add fails every removed bookmark is
// put back (title, URL and store key), so a failed save leaves the folder
// as it was. Each change is posted as EV_FAVORITES_CHANGED. The new index,
// or -1 on failure.
int32_t ui_Favorites_SaveBookmark(int32_t folder, const char* title, const char* url, int32_t edited,
                                  bool overwriteTitle, bool overwriteUrl);

// The items of page storage's bookmark listing (recursive under the
// bookmark root, sort code 2), in its order; false (and no item) when the
// listing cannot be set or run.
bool ui_Favorites_Listing(std::vector<int32_t>* items);

// Adds the page as the add-favorite screen does: the first bookmark of the
// folder (child order) with the same title or the same URL (exact bytes,
// both texts trimmed) is removed, then the bookmark is added as it is. When
// the add fails the removed bookmark is put back (title, URL and store
// key); once it stands, the platform hears of the removal of an exported
// one. Each change is posted as EV_FAVORITES_CHANGED. The new index, or -1.
int32_t ui_Favorites_AddReplacing(int32_t folder, const char* title, const char* url);

// Whether the item is one of the reserved entries (never deleted, retitled
// or edited by the favorites screens).
bool ui_Favorites_IsReserved(int32_t index);

// The question asked before a single deletion: 370 for a bookmark, 371 for
// a folder; 0 for the reserved entries and other items (not deletable).
uint32_t ui_Favorites_DeleteQuestion(int32_t index);

// Deletes one bookmark (operation 3 first when it was exported) and posts
// its old parent; deletes one folder with its contents (operation 3 for
// each exported bookmark in it), which posts nothing. The reserved entries
// are refused. true when deleted.
bool ui_Favorites_DeleteBookmark(int32_t index);
bool ui_Favorites_DeleteFolder(int32_t index);

// "Delete All": tells the platform a scan starts, then deletes every
// bookmark of the favorites bar and every child of the bookmark root but
// the favorites bar and "MRL Home"; posts folder 0. The number of items
// deleted.
int32_t ui_Favorites_DeleteAll();

// Moves a bookmark into a folder: 1 moved (both folders posted); 6 the
// folder holds a bookmark of that title, 7 one of that URL (the caller
// asks 361 or 362); another answer is tried once more and then returned.
int ui_Favorites_MoveItem(int32_t index, int32_t folder);
// After Yes to a move's question: deletes the folder's bookmark of the
// item's title (answer 6) or URL (answer 7) and moves again.
int ui_Favorites_MoveReplacing(int32_t index, int32_t folder, int answer);

// Makes the bookmark the home page (KEY_START_WITH 4, KEY_HOME_URL its URL)
// and gives the notice "[" title "]" + text 368. false for a non-bookmark.
bool ui_Favorites_SetAsHomePage(int32_t index, fwString* notice);

// Whether "Set as my media" may be offered for the item in the list screen:
// a bookmark, linking enabled by the platform, and not linked yet.
bool ui_Favorites_CanExport(int32_t index);
// Exports the bookmark with a new key from the platform (operation 1):
// false when the platform hands out key 0.
bool ui_Favorites_Export(int32_t index);

// Posts EV_FAVORITES_CHANGED {folder} to the main frame (0: all).
void ui_Favorites_NotifyChanged(int32_t folder);
