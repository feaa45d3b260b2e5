// What the favorites list screen and the favorites manager share: a dialog
// over the screen area with the favorites' tile grid below its title, the
// main frame's command bar ("Options", "OK" in key mode, "Close"), and the
// pieces it opens over itself one at a time: a message box that grows in
// and shrinks out, an options panel and a context panel (uiItemListPanel),
// the favorite dialog for adding and editing, and the send dialog. It
// carries out the actions both screens offer on the current tile (set as
// home page, export to the platform, send, move by drag with its title
// question), asks the main frame for the on-screen keyboard for a title,
// and deletes the pieces whose windows went. The derived screen decides
// which tiles there are and what the commands mean. Every piece is owned
// here and destroyed with the screen. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "ui/toolkit/uiDialog.h"

class uiBookmarkRow;
class uiFavoriteDialog;
class uiItemListPanel;
class uiMessageBox;
class uiRowListView;
class uiSendUrlDialog;

class uiFavoritesGridDialog : public uiDialog {
 public:
  // Commands of the command bar and the dialog's keys.
  static constexpr int32_t kCommandOpen = 1;
  static constexpr int32_t kCommandCloseOptions = 9;
  static constexpr int32_t kCommandOptions = 10;
  static constexpr int32_t kCommandSend = 44;
  // Actions of the panels.
  static constexpr int32_t kActionSend = 61;
  static constexpr int32_t kActionAdd = 73;
  static constexpr int32_t kActionContext = 75;
  static constexpr int32_t kActionEdit = 76;
  static constexpr int32_t kActionHome = 77;
  static constexpr int32_t kActionExport = 78;
  static constexpr int32_t kActionDelete = 79;
  // Answers of a Yes/No box: the first button.
  static constexpr uintptr_t kAnswerYes = 18;
  // A row of a panel: command, UI text and whether it may be chosen.
  struct PanelRow {
    int32_t command;
    uint32_t textId;
    bool selectable;
  };

  uiFavoritesGridDialog();
  ~uiFavoritesGridDialog() override;
  void Destroy() override;  // 1

  // Whether the main frame is in key mode (soft keys and OK drive it).
  static bool KeyMode();
  // A page item's title (at most 256 bytes) and URL (at most 2048); "" for
  // none.
  static fwString ItemTitle(int32_t item);
  static fwString ItemUrl(int32_t item);

  uiRowListView* Grid() const { return m_grid; }
  uiMessageBox* Popup() const { return m_box; }
  uiItemListPanel* OptionsPanel() const { return m_options; }
  uiItemListPanel* ContextPanel() const { return m_context; }
  uiFavoriteDialog* FavoriteDialog() const { return m_favorite; }
  uiSendUrlDialog* SendDialog() const { return m_send; }
  // The page item of a tile and of the current tile; -1 for none.
  int32_t ItemOfTile(int32_t tile) const;
  int32_t CurrentTile() const;
  int32_t CurrentItem() const { return ItemOfTile(CurrentTile()); }
  uiBookmarkRow* TileAt(int32_t tile) const;
  const fwString& PendingText() const { return m_pendingText; }
  bool PendingTextValid() const { return m_pendingValid != 0; }
  int32_t MoveSource() const { return m_moveSource; }
  int32_t MoveTarget() const { return m_moveTarget; }
  // The text of the last message box shown and how many were shown.
  const fwString& LastMessage() const { return m_lastMessage; }
  uint32_t MessageCount() const { return m_messageCount; }

 protected:
  // The dialog in the parent over `rect` with the title and the header
  // icon, listening to its client panel (without its scroll bar), and the
  // empty grid. 1, or 0 when the dialog cannot be made.
  int CreateGridDialog(uiWindow* parent, const fwRect* rect, const char* title, int headerFlag);
  // A tile for a page item appended to the grid: its title, icon, drag
  // flags, corner button and frame; with `thumbnail` the page's thumbnail
  // and, for an exported bookmark the platform links, the linked badge.
  uiBookmarkRow* AddTile(int32_t item, const char* title, uint32_t icon, uint32_t dragFlags, bool cornerButton,
                         bool frame, bool thumbnail);
  // A tile for a bookmark or a folder of page storage with its own title.
  uiBookmarkRow* AddItemTile(int32_t item, bool cornerButton);
  // Selects the tile (the last one when it is past the end).
  void SelectTile(int32_t tile);
  // A tile for every item of page storage's bookmark listing whose parent
  // is `folder` and whose title is not empty, in listing order, each made
  // by AddContentTile; 0 when the listing cannot be run.
  int AddFolderContents(int32_t folder);
  // The tile of one listed item: a folder or bookmark tile with its corner
  // button (other kinds get none).
  virtual void AddContentTile(int32_t item);

  // The command bar: "Options", "OK" (key mode) or an empty item, "Close".
  void FillCommandBar();
  // The grid over the client area again, with its columns, offsets and
  // gaps for the width.
  void PlaceGrid();
  // Moves to the screen area and takes its size.
  void PlaceDialog();

  // With `show` a new box (the old one ended) grows in with the text;
  // without, the box shrinks out and is kept until its window goes.
  void ShowMessage(const char* text, uint32_t kind, uint32_t answerEvent, int show);
  void ShowText(uint32_t textId, const char* fallback, uint32_t kind, uint32_t answerEvent);
  void HideMessage() { ShowMessage(nullptr, 0, 0, 0); }

  // Panels: the old one of the kind is ended, a new one with the rows over
  // `rect` is shown (the screen hears its commands).
  uiItemListPanel* OpenPanel(bool context, const fwRect& rect, const PanelRow* rows, int count);
  void CloseOptions();
  void CloseContext();
  void CloseMenus() {
    CloseOptions();
    CloseContext();
  }
  // Where the context panel of a tile goes: layout rectangle 121 (`small`)
  // or 122 shrunk by 3 on every side, beside the tile's right edge and
  // centred on its top, kept between the title area and the screen's
  // bottom.
  fwRect ContextPanelRect(int32_t tile, bool small);

  // The send dialog over the screen area for every bookmark tile; none
  // when the grid holds no bookmark.
  void OpenSend();
  // The favorite dialog of a mode for the item (-1 none), with its window
  // title, fields and target folder; slid in with the command bar.
  bool OpenFavoriteDialog(int32_t mode, int32_t item, uint32_t titleText, const char* fallback, const char* title,
                          const char* url, int32_t folder);
  // Asks the main frame for the on-screen keyboard with the text; the
  // screen hears EV_TEXT_INPUT_DONE.
  void RequestKeyboard(const char* text);
  // Whether EV_TEXT_INPUT_DONE came from where it may: the main frame's
  // keyboard or the screen itself.
  bool IsTextInputSource(uiWindow* window) const;

  // "Set as homepage" and "Set as my media" for a bookmark, each with its
  // notice; nothing for other items.
  void SetHomePage(int32_t item);
  void ExportItem(int32_t item);
  // The move of a dragged item into a folder. A title or URL clash asks
  // 361 or 362 (answer EV_TITLE_IN_USE_ANSWER) and keeps the move pending;
  // with `overwrite` the folder's bookmark of that title or URL goes first.
  // A move that fails shows 343 and announces nothing. true when moved.
  bool MoveItem(int32_t item, int32_t target, bool overwrite);
  bool HasPendingMove() const { return m_moveSource >= 0; }
  void ClearPendingMove();
  // The rename check of a title for the item: 352 for an empty title, 543
  // for one another item of its folder has; the refused text becomes the
  // pending text. true when it passes.
  bool CheckTitle(int32_t item, const char* text);
  // The folder-name check of a name for a folder of `parent` (`edited` the
  // folder renamed, -1 none), refused the same way.
  bool CheckFolderName(int32_t parent, int32_t edited, const char* text);

  // EV_KEY_DOWN: the soft keys run the commands of command-bar items 0 and
  // 2, Delete goes back, OK runs `onOk`, other keys go to the grid.
  fwResult HandleKey(uint32_t key, uintptr_t param2);
  // Which piece a window that went was; it is deleted.
  enum class Piece { kNone, kBoxOrPanel, kFavoriteDialog, kSendDialog };
  Piece ReleaseChild(uintptr_t child);

  // Shows the refusal and keeps the text as the pending text; false.
  bool Refuse(const char* text, uint32_t textId, const char* fallback, uint32_t kind, uint32_t answerEvent);

  virtual void Refill() = 0;
  virtual void OpenCurrent() = 0;

  uiRowListView* m_grid = nullptr;          // owned
  uiMessageBox* m_box = nullptr;            // owned
  uiSendUrlDialog* m_send = nullptr;        // owned
  uiItemListPanel* m_options = nullptr;     // owned
  uiItemListPanel* m_context = nullptr;     // owned
  uiFavoriteDialog* m_favorite = nullptr;   // owned
  fwString m_pendingText;
  uint8_t m_pendingValid = 0;
  int32_t m_moveSource = -1;
  int32_t m_moveTarget = -1;
  // The clash a pending move was asked about (6 title, 7 URL).
  int m_moveClash = 0;
  fwString m_lastMessage;
  uint32_t m_messageCount = 0;
};
