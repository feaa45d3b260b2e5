// The page-storage calls of the screens, the form filler and the browser
// view: items are named by INDEX, texts are copied into the caller's buffer
// without a terminating zero, and every change writes the list file it
// touched. Each call makes the page storage first and answers its "no
// storage" value when that fails. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwCoreTables.h"
#include "ui/pages/uiPageItem.h"

class uiPageQuery;
class uiPageQueryResult;
class uiPageStorage;
class uiPageTree;

// The result word for a missing storage.
constexpr int PAGE_NO_STORAGE = 2;
// A delete call was handed an item of another type.
constexpr int PAGE_WRONG_TYPE = 24;
// History keeps this many entries.
constexpr int kPageHistoryLimit = 40;
// Longest URL, user name and password the copy calls hand out.
constexpr int kPageUrlMax = 2048;
constexpr int kPageUserNameMax = 256;
constexpr int kPagePasswordMax = 32;

// Reading the tree.
uint32_t ui_PageStorage_GetItemType(int32_t index);
int32_t ui_PageStorage_GetChildCount(int32_t folder);
int32_t ui_PageStorage_GetChildIndex(int32_t folder, int32_t position);
int32_t ui_PageStorage_GetParentIndex(int32_t index);
int32_t ui_PageStorage_GetTitleLength(int32_t index);
int ui_PageStorage_GetTitle(int32_t index, int size, char* buffer);
uint32_t ui_PageStorage_GetDate(int32_t index);  // 0xFFFFFFFF when missing
int32_t ui_PageStorage_GetStoreKey(int32_t index);
int ui_PageStorage_GetFolderFlag(int32_t folder, uint8_t* flag);

// Changing items of any list.
int ui_PageStorage_SetTitle(int32_t index, const char* title);
int ui_PageStorage_SetDate(int32_t index, uint32_t date);
int ui_PageStorage_SetStoreKey(int32_t index, int32_t key);
int ui_PageStorage_SetFolderFlag(int32_t folder, uint8_t flag);
int ui_PageStorage_MoveItem(int32_t index, int32_t target, int32_t* oldParent);
int32_t ui_PageStorage_CreateFolder(int32_t parent, const char* title);
// Changes made between the two are written once, at the release (each list
// file once; the release answers 1, or 9 when a list could not be written).
// Holds nest; the storage is made by the hold, never by the release.
void ui_PageStorage_HoldSaves();
int ui_PageStorage_ReleaseSaves();
int ui_PageStorage_DeleteFolder(int32_t index, uintptr_t = 0, uintptr_t = 0);
int ui_PageStorage_ClearFolder(uiPageTree* tree, int32_t index, uintptr_t = 0, uintptr_t = 0);

// Bookmarks.
int32_t ui_PageStorage_AddBookmark(int32_t folder, const char* title, const char* url, uintptr_t = 0);
int ui_PageStorage_DeleteBookmark(int32_t index, int32_t* oldParent);
int32_t ui_PageStorage_GetUrlLength(int32_t index);
int ui_PageStorage_GetUrl(int32_t index, int size, char* buffer);

// News feeds.
int32_t ui_PageStorage_AddFeed(int32_t folder, const char* title, const char* url, uintptr_t, uintptr_t, int32_t feedKey);
int ui_PageStorage_DeleteFeed(int32_t index);
int32_t ui_PageStorage_GetFeedUrlLength(int32_t index);
int ui_PageStorage_GetFeedUrl(int32_t index, uintptr_t, char* buffer);
int ui_PageStorage_SetFeedUrl(int32_t index, const char* url);
int32_t ui_PageStorage_GetFeedKey(int32_t index);
int ui_PageStorage_MoveFeed(int32_t item, int32_t target, uintptr_t, uintptr_t, int before);

// History.
int32_t ui_PageStorage_AddHistory(uintptr_t, const char* title, const char* url, uintptr_t = 0);
int ui_PageStorage_DeleteHistory(int32_t index);
int32_t ui_PageStorage_GetHistoryUrlLength(int32_t index);
int ui_PageStorage_GetHistoryUrl(int32_t index, uintptr_t, char* buffer);

// Saved logins.
int32_t ui_PageStorage_AddUserInfo(uintptr_t, const char* title, const char* url, uintptr_t = 0);
int ui_PageStorage_SetUserInfo(int32_t index, const char* userName, const char* password, uint8_t excepted);
int ui_PageStorage_DeleteUserInfo(int32_t index);
// The first saved login for the page: the same scheme, host and port, and a
// stored path (with its query) that begins the page's. -1 when none.
int32_t ui_PageStorage_FindUserInfo(const char* url);
int ui_PageStorage_GetUserInfoUrl(int32_t index, uintptr_t, char* buffer);
int ui_PageStorage_GetUserName(int32_t index, uintptr_t, char* buffer);
int ui_PageStorage_GetPassword(int32_t index, uintptr_t, char* buffer);
int ui_PageStorage_GetExcepted(int32_t index, uint8_t* excepted);
int ui_PageStorage_GetUserInfoExcepted(uiPageStorage* storage, int32_t index, uint8_t* excepted);
// The same lookups for the form filler, which holds the tree.
int32_t ui_PageTree_FindUserInfoByUrl(uiPageTree* tree, const char* url);
int ui_PageTree_CopyUserName(uiPageTree* tree, int32_t index, char* buffer, int size);
int ui_PageTree_CopyPassword(uiPageTree* tree, int32_t index, char* buffer, int size);

// Thumbnails by the item's URL (uiThumbnailStore). Save answers the store's
// word; 3 without tree or store, 4 for a missing item or one without URL.
// Get hands out a new image (the caller releases it) or null.
int ui_PageStorage_SaveThumbnail(int32_t index, IBase* image);
IBase* ui_PageStorage_GetThumbnail(int32_t index);
int ui_PageStorage_ReleaseObject(IBase* object);

// Queries.
uiPageQuery* ui_PageStorage_CreateQuery();
int ui_PageStorage_SetQuery(uiPageQuery* query, int mode, int options, int sortCode, const char* filter);
uiPageQueryResult* ui_PageStorage_RunQuery(uiPageQuery* query);
int32_t ui_PageStorage_GetResultCount(uiPageQueryResult* result);
int32_t ui_PageStorage_GetResultIndex(uiPageQueryResult* result, int32_t position);
int ui_PageStorage_ReleaseQuery(uiPageQuery* query);
