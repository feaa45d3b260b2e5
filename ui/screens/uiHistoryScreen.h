// The history screen (SCREEN_HISTORY): the visited pages of page-storage
// folder 3, newest first, under day headings ("Monday, March 1st") for the
// last seven days and one heading "More than 1 week ago" for everything
// after the first older item. The user opens an entry in the active view,
// folds and unfolds a day, deletes one entry or the whole history, sends
// entries, and flicks right to go on to favorites. Built of a part list
// view of uiHistoryRow rows, the main frame's command bar, an option menu
// (uiItemListPanel), a send dialog and one message box at a time.
//
// Owned by the screen factory (slot 7). UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwString.h"
#include "ui/toolkit/uiDialog.h"

struct uiScreenMaker;
class uiImageView;
class uiItemListPanel;
class uiMessageBox;
class uiPartListView;
class uiSendUrlDialog;
struct uiScreenRequest;

// One day heading and the page-storage items under it, in display order.
struct uiHistoryGroup {
  uint8_t expanded = 1;
  uint8_t older = 0;    // the group "More than 1 week ago"
  uint32_t dayKey = 0;  // the packed date with its hour byte cleared
  char label[257] = {};
  fwTypedList<int32_t> entries;  // item indices, each in an engine-heap block
};

class uiHistoryScreen : public uiDialog {
 public:
  // Commands of the bar, the header and the option menu.
  static constexpr int32_t kCommandOk = 1;
  static constexpr int32_t kCommandOptions = 10;
  static constexpr int32_t kCommandDeleteAll = 38;
  static constexpr int32_t kCommandSend = 44;
  static constexpr int32_t kMenuDelete = 32;
  static constexpr int32_t kMenuSend = 61;
  static constexpr int32_t kMenuDeleteItem = 92;
  static constexpr int32_t kMenuDeleteAll = 93;
  static constexpr int32_t kMenuOpen = 97;
  // A flick to the right at least this fast switches to favorites.
  static constexpr int32_t kFlickSpeed = 101;

  // A calendar day: year since 1900, month 1-12, day 1-31.
  struct Day {
    int32_t year;
    int32_t month;
    int32_t day;
  };

  uiHistoryScreen();
  ~uiHistoryScreen() override;
  void Destroy() override;                                                                       // 1
  void OnLayoutChanged(uint32_t value) override;                                                // 9
  fwResult OnPointerDown(int32_t x, int32_t y) override;                                         // 20
  fwResult OnPointerMove(int32_t x, int32_t y) override;                                         // 21
  fwResult OnPointerUp(int32_t x, int32_t y) override;                                           // 22
  fwResult OnEvent(const uiEvent& event) override;  // 29
  void OnActivate() override;                                                                    // 41
  fwResult OnCommand(int32_t commandId) override;                                                // 42
  fwResult OnDialogEvent(const uiEvent& event) override;  // 43
  virtual fwResult OnMenuCommand(int32_t command);

  // 1, or 0 without a parent or when the dialog cannot be made.
  int Create(uiWindow* parent, const fwRect* rect);

  // The rules of the headings.
  // A packed date (year - 1900, month, day, hour in bytes 3 to 0) names a
  // day of the Gregorian calendar.
  static bool IsValidDate(uint32_t packed);
  // "Monday, March 1st": the weekday of the day, the month and the day
  // with its ordinal suffix.
  static fwString DayLabel(const Day& day);
  // Whether the item's day is less than seven days before today (days
  // after today count as within the week).
  static bool WithinWeek(const Day& today, const Day& item);
  // Today as the browser dates its visits (the device's zone).
  static Day Today();

  uiPartListView* List() const { return m_list; }
  uiMessageBox* Popup() const { return m_box; }
  uiItemListPanel* OptionMenu() const { return m_options; }
  uiSendUrlDialog* SendDialog() const { return m_send; }
  uiImageView* Badge() const { return m_badge; }
  uint32_t GroupCount() const { return m_groups.GetCount(); }
  const uiHistoryGroup* GroupAt(uint32_t position) const;
  // The text of the last message box shown.
  const fwString& LastMessage() const { return m_lastMessage; }

  // Makes the screen for the factory's slot 7.
  static int Make(const uiScreenRequest* request, uiWindow** out);
  // The maker the application's screen table holds for this screen's slot.
  static const uiScreenMaker kMaker;

 private:
  static bool KeyMode();
  fwRect ListArea() const;
  void BuildControls();
  void BuildGroups();
  void FreeGroups();
  uiHistoryGroup* GroupOfLabel(const char* label);
  void FillList();
  void ScrollCurrentIntoView();
  void OpenCurrent();
  void ToggleCurrentHeading();
  void SwitchToFavorites();
  void AskDelete();
  void DeleteCurrent();
  void AskDeleteAll();
  void DeleteAll();
  void OpenOptions();
  void CloseOptions();
  void OpenSend();
  void ShowMessage(uint32_t textId, const char* fallback, uint32_t kind, uint32_t answerEvent);
  int32_t CurrentItem() const;
  bool CurrentIsHeading() const;

  uiPartListView* m_list = nullptr;     // owned
  uiMessageBox* m_box = nullptr;        // owned
  uiImageView* m_badge = nullptr;       // owned, image 544
  uiSendUrlDialog* m_send = nullptr;    // owned
  uiItemListPanel* m_options = nullptr; // owned
  fwTypedList<uiHistoryGroup> m_groups;
  int32_t m_pendingDelete = -1;  // the row asked about
  uint8_t m_listPressed = 0;     // the list saw the press of the next tap
  fwString m_lastMessage;
};
