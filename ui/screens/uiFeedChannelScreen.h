// The "RSS Reader" screen: the feed folders and subscribed feeds of the
// page storage's feed root as a tree list. The user updates one feed, a
// folder or all feeds through the RSS client (its progress is shown as
// messages), opens a feed's items (uiFeedItemsScreen), edits a feed (the
// feed form) or a folder's name, makes folders, reorders entries by drag
// and drop or through the move dialog, and deletes one entry or all. Opened
// by the screen factory (slot 16) when the feed root has entries. Each
// operation goes through a uiFeedView on the list. UI thread only.
#pragma once

#include <cstdint>

#include "ui/feeds/uiFeedAdapters.h"
#include "ui/screens/uiFeedScreen.h"

struct uiScreenMaker;
class uiFeedFolderDialog;
class uiFeedFolderNameScreen;
class uiFeedItemsScreen;
class uiFeedListView;
class uiMessageBox;
class uiOptionMenu;
class uiRssFeedListScreen;
struct uiScreenRequest;

class uiFeedChannelScreen : public uiFeedScreen {
 public:
  static constexpr uint32_t kHeaderImage = 597;
  static constexpr uint32_t kTitleBandLayout = 94;
  static constexpr uint32_t kScreenLayout = 93;
  static constexpr uint32_t kTextTitle = 135;
  // Events the screen posts to itself: update all feeds; an entry was
  // deleted (param2 1 while rows remain).
  static constexpr uint32_t kEventUpdateAll = 114;
  static constexpr uint32_t kEventDeleted = 121;
  // Commands of the command bar, of RunCommand and of the option menu.
  static constexpr int32_t kCommandOption = 10;
  static constexpr int32_t kRunToggleFolder = 110;
  static constexpr int32_t kRunClose = 111;
  static constexpr int32_t kRunEdit = 116;
  static constexpr int32_t kRunNewFolder = 117;
  enum MenuCommand : int32_t {
    kMenuUpdate = 0,
    kMenuUpdateAll = 1,
    kMenuEdit = 2,
    kMenuNewFolder = 3,
    kMenuMove = 4,
    kMenuDelete = 5,
    kMenuDeleteAll = 6,
  };
  // The option menu's forms.
  enum MenuForm : int { kFullMenu, kRowMenu, kShortMenu };

  uiFeedChannelScreen();
  ~uiFeedChannelScreen() override;
  void OnLayoutChanged(uint32_t value) override;
  fwResult OnEvent(const uiEvent& event) override;
  void OnActivate() override;
  fwResult OnCommand(int32_t commandId) override;
  fwResult OnDialogEvent(const uiEvent& event) override;
  void Close() override;
  void DestroySubScreen() override;
  int HasSubScreen() override;
  virtual void RunCommand(int32_t id);

  // 1, or 0 when the window cannot be made or the RSS client refuses the
  // progress callback.
  int Create(uiWindow* parent, const fwRect* rect);
  // The list refilled from the feed root, the current row kept; 1 when it
  // has rows.
  int FillList();
  // Updates the row's feed or folder, or every feed for -1.
  void Update(int32_t row);
  void OpenMenu(MenuForm form);
  void RunMenuCommand(int32_t command);
  // Opens the current row: a folder opens or closes, a feed shows its items.
  void OpenCurrent();

  static int Make(const uiScreenRequest* request, uiWindow** out);
  // The maker the application's screen table holds for this screen's slot.
  static const uiScreenMaker kMaker;

  uiFeedListView* List() const { return m_list; }
  uiMessageBox* Popup() const { return m_popup; }
  uiOptionMenu* Menu() const { return m_menu; }
  uiFeedItemsScreen* ItemsScreen() const { return m_itemsScreen; }
  uiFeedFolderNameScreen* FolderNameScreen() const { return m_folderNameScreen; }
  uiRssFeedListScreen* FeedForm() const { return m_feedForm; }
  uiFeedFolderDialog* MoveDialog() const { return m_moveDialog; }
  bool MemoryWarningShown() const { return m_memoryWarning != 0; }
  // The page index of a row's folder or feed, -1 without the row.
  int32_t RowItem(int32_t row) const;
  int32_t CurrentRow() const;

 private:
  static void OnUpdateProgress(int32_t state, int32_t finished, int32_t started, uintptr_t user);
  void ShowMessage(uint32_t textId, const char* fallback, uint32_t kind, uint32_t answerEvent, uint32_t timeoutMs);
  void OnProgress(int32_t state);
  void Edit();
  void OpenFolderNameScreen(int32_t folder);
  void OpenMoveDialog();
  void DeleteEntries(bool all);
  void OnDrop(uintptr_t dragged, uintptr_t target);
  // Ends the sub-windows before another opens.
  void EndForms();
  void Slide(uiWindow* screen);
  bool RegisterCallback();
  fwResult OnKey(uint32_t key);
  // A window of this screen was destroyed: forgets it; true when it was one.
  bool ForgetChild(uiWindow* child);

  uiMessageBox* m_popup = nullptr;  // owned
  uiFeedListView* m_list = nullptr;  // owned
  uiFeedFolderNameScreen* m_folderNameScreen = nullptr;  // owned
  uiRssFeedListScreen* m_feedForm = nullptr;             // owned
  uiFeedItemsScreen* m_itemsScreen = nullptr;            // owned
  uiOptionMenu* m_menu = nullptr;                        // owned
  uiFeedFolderDialog* m_moveDialog = nullptr;            // owned
  uint8_t m_memoryWarning = 0;
  uint8_t m_callbackSet = 0;
  uiFeedUpdateListener m_listener;
};
