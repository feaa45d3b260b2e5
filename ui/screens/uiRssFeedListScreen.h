// The RSS feed form: "Add RSS Feed" for a new feed, "Edit Feed" for a FEED
// item of the feed folders. Opened in three ways: mode 0 by the screen
// factory (slot 19) for the feed link of the page the browser view shows,
// with a preview fetch that learns the feed's title while "Loading..." is
// shown; mode 1 to edit a FEED item (its page index given); mode 2 with the
// browser view's feed link and no preview. "Save" checks the title, the URL,
// clashes in the chosen folder (asking whether to overwrite) and the feed
// limit, then writes the page storage and the RSS client; the parent learns
// the saved page index from EV_FORM_OK. Owned by the screen factory or by
// the screen that opened it. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwString.h"
#include "middleware/services/mwTimerHandle.h"
#include "ui/feeds/uiFeedAdapters.h"
#include "ui/screens/uiFeedFormScreen.h"

struct uiScreenRequest;

// The forms's modes.
constexpr int32_t UI_FEEDFORM_FROM_PAGE = 0;
constexpr int32_t UI_FEEDFORM_EDIT = 1;
constexpr int32_t UI_FEEDFORM_SUBSCRIBE = 2;

// Answers of Validate.
enum uiFeedFormCheck : int {
  UI_FEEDFORM_VALID = 0,
  UI_FEEDFORM_EMPTY = 1,
  UI_FEEDFORM_FULL = 2,
  UI_FEEDFORM_IN_USE = 3,
};

struct uiScreenMaker;
class uiRssFeedListScreen : public uiFeedFormScreen {
 public:
  // Feeds the folders hold at most.
  static constexpr int32_t kMaxFeeds = 30;
  static constexpr uint32_t kLoadingMs = 3000;
  static constexpr uint32_t kHeaderImage = 597;
  static constexpr uint32_t kCommandSave = 28;
  // Texts.
  static constexpr uint32_t kTextAddFeed = 120;
  static constexpr uint32_t kTextEditFeed = 121;
  static constexpr uint32_t kTextFeedFull = 123;
  static constexpr uint32_t kTextLoading = 126;
  static constexpr uint32_t kTextTitleEmpty = 352;
  static constexpr uint32_t kTextUrlEmpty = 354;
  static constexpr uint32_t kTextTitleInUse = 361;
  static constexpr uint32_t kTextUrlInUse = 362;
  static constexpr uint32_t kTextFailedToSave = 343;
  static constexpr uint32_t kTextNoFolder = 508;

  uiRssFeedListScreen();
  ~uiRssFeedListScreen() override;
  void Destroy() override;
  fwResult OnEvent(const uiEvent& event) override;
  void OnActivate() override;
  fwResult OnCommand(int32_t commandId) override;
  fwResult OnDialogEvent(const uiEvent& event) override;
  void ReloadFolders() override;
  void OpenFolderList() override;
  int Reserved47() override { return 0; }
  int Reserved48() override { return 0; }
  fwResult Save(int overwrite) override;
  // Validate, then Save: the answer of Save, or failure when invalid.
  fwResult Submit() override;

  // 1, or 0 when the form cannot be made.
  int Create(uiWindow* parent, int32_t mode, int32_t index);
  // "Loading..." while the preview is fetched.
  void ShowUpdating();
  int Validate();
  // The chosen folder: the feed root for "No Folder", -1 for a folder that
  // is gone.
  int32_t SelectedFolder();

  int32_t SavedIndex() const { return m_savedIndex; }
  int32_t EditedIndex() const { return m_editedIndex; }
  const fwString& FeedTitle() const { return m_feedTitle; }
  const fwString& FeedUrl() const { return m_feedUrl; }
  IRssClient* Client() const { return m_listener.Client(); }

  static int Make(const uiScreenRequest* request, uiWindow** out);
  static void Started(uiWindow* screen);
  // The maker the application's screen table holds for this screen's slot.
  static const uiScreenMaker kMaker;

 private:
  static void OnProgress(int32_t state, int32_t finished, int32_t started, uintptr_t user);
  static fwResult OnLoadingTimeout(void* screen);
  void FillFromView();
  void EndLoading(bool cancelPreview);
  void StopTimer();
  void Fail();
  // The trimmed texts of the fields.
  fwString TitleText();
  fwString UrlText();
  // A FEED item of the folder other than the edited one with the title,
  // else one with the URL; -1 when none.
  int32_t FindClash(int32_t folder, const char* title, const char* url);
  bool SaveEdited(int32_t folder, const fwString& title, const fwString& url, int overwrite);
  bool SaveNew(int32_t folder, const fwString& title, const fwString& url);

  int32_t m_savedIndex = -1;
  int32_t m_editedIndex = -1;
  uint8_t m_browserNote = 0;
  uint8_t m_callbackSet = 0;
  uiFeedUpdateListener m_listener;
  // The feed link this form was opened for (the view's, the preview's
  // title once known).
  fwString m_feedTitle;
  fwString m_feedUrl;
  mwTimerHandle m_loadingTimer;
};
