// The history screen: day groups, the list, deleting, the option menu and
// sending. See uiHistoryScreen.h.
#include "ui/screens/uiHistoryScreen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwMemory.h"
#include "framework/fwWrappers.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/base/uiFavorites.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/screens/uiHistoryRow.h"
#include "ui/screens/uiItemListPanel.h"
#include "ui/screens/uiSendUrlDialog.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiImageView.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiPartListView.h"

namespace {

// Layout rectangles, metrics and images.
constexpr uint32_t kRectScreen = 93;
// Its height becomes the dialog's header height in Create, and its bottom edge is taken off the
// list's area in ListArea, so a change here moves both.
constexpr uint32_t kRectTitleArea = 94;
constexpr uint32_t kRectBadge = 150;
constexpr uint32_t kRectOptions = 151;
constexpr uint32_t kMetricListTop = 0;
constexpr uint32_t kHeaderIcon = 89;
constexpr uint32_t kBadgeImage = 544;
constexpr uint32_t kStackingProperty = 1;
constexpr uint32_t kTopmost = 0x7FFFFFFF;
constexpr int32_t kListFont = 24;
constexpr uint32_t kItemPanelStyle = 0x40;
// Texts.
constexpr uint32_t kTextTitle = 71;
constexpr uint32_t kTextOption = 8;
constexpr uint32_t kTextOk = 1;
constexpr uint32_t kTextClose = 5;
constexpr uint32_t kTextDeleteAll = 420;
constexpr uint32_t kTextDelete = 418;
constexpr uint32_t kTextAskDelete = 344;
constexpr uint32_t kTextAskDeleteAll = 366;
constexpr uint32_t kTextCannotDelete = 443;
constexpr const char* kOlderLabel = "More than 1 week ago";
// Only this value in a box's answer lets a delete go ahead; OnDialogEvent takes any other value as
// no.
constexpr uintptr_t kAnswerYes = 18;
// The longest title asked of the storage; the buffer is one byte larger, for the closing zero.
constexpr int kTitleMax = 256;
constexpr int kUrlMax = 2048;

// Indexed by Weekday, so Sunday must stay first.
constexpr const char* kWeekdays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
// The month names as the screen has always shown them.
constexpr const char* kMonths[12] = {"January", "Febrary", "March",     "April",   "May",      "June",
                                     "July",    "August",  "September", "October", "November", "December"};


// Takes the full year, not the count from 1900 that Day holds: 2000 and 2024 are leap years, 1900
// and 2023 are not.
bool IsLeapYear(int32_t year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

// The month must be 1 to 12, because it indexes the table as month - 1 with no check here; the
// year is a full one.
int32_t MonthLength(int32_t year, int32_t month) {
  static const int32_t kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kLengths[month - 1];
}

// The days of the years base .. y-1, the months before m of year y, and d.
int32_t DayNumber(int32_t base, const uiHistoryScreen::Day& day) {
  // Two results can be subtracted only when both were counted from the same base. With base 123
  // (2023), 1 March 2024 gives 365 + 31 + 29 + 1 = 426.
  int32_t days = 0;
  for (int32_t year = base; year < day.year; ++year) days += IsLeapYear(year + 1900) ? 366 : 365;
  for (int32_t month = 1; month < day.month; ++month) days += MonthLength(day.year + 1900, month);
  return days + day.day;
}

// 0 for Sunday; the civil day count of the proleptic Gregorian calendar.
int32_t Weekday(const uiHistoryScreen::Day& day) {
  // Traced for 1 March 2024: era 5, yoe 24, doy 0, doe 24 * 365 + 6 = 8766, so days is 730485 +
  // 8766 - 719468 = 19783. That leaves 1 modulo 7, and adding 4 gives 5, a Friday.
  int64_t y = int64_t(day.year) + 1900;
  const int64_t m = day.month;
  // January and February count as the end of the year before, which puts the leap day last in the
  // counting year, where it shifts no other month.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Days since 1 March: the month term is 0 for March and 11 for February, and 153 is the length
  // of each run of five months from March.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + day.day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = era * 146097 + doe - 719468;  // 1970-01-01 is 0, a Thursday
  // The remainder is negative for days before 1970, so 7 is added before the last modulo; the 4
  // makes day 0 come out as Thursday.
  return int32_t(((days % 7) + 7 + 4) % 7);
}

// Clears the member before handing the window over, so code that runs during End already finds it
// null. A null member is left alone, which makes repeated calls harmless.
template <class T>
void EndWindow(T*& window) {
  if (T* w = window) {
    window = nullptr;
    uiDeferredRelease::End(w);
  }
}

// Gives null for a missing list, a missing item or an item of another class, so callers test one
// pointer. They also pass -1 here when no row is current.
uiHistoryRow* RowAt(uiPartListView* list, int32_t index) {
  return list ? dynamic_cast<uiHistoryRow*>(list->GetItem(index)) : nullptr;
}

}  // namespace

// ------------------------------------------------------------ rules

bool uiHistoryScreen::IsValidDate(uint32_t packed) {
  // The top byte is the year since 1900, then come month and day; the low byte is ignored.
  // 0x7C030F00 is 124, 3, 15, which is 15 March 2024.
  const int32_t year = int32_t(packed >> 24) + 1900;
  const int32_t month = int32_t((packed >> 16) & 0xff);
  const int32_t day = int32_t((packed >> 8) & 0xff);
  // The month has to be checked before MonthLength is called, since it indexes that function's
  // table.
  if (month < 1 || month > 12 || day < 1) return false;
  return day <= MonthLength(year, month);
}

// Gives "Friday, March 15th" for 15 March 2024. The label holds no year, and it is also the key by
// which GroupOfLabel finds a day's group.
fwString uiHistoryScreen::DayLabel(const Day& day) {
  const int32_t tens = (day.day / 10) % 10, units = day.day % 10;
  const char* suffix = "th";
  // 11, 12 and 13 have a tens digit of 1 and keep "th", while 1, 21 and 31 take "st".
  if (tens != 1) {
    if (units == 1) suffix = "st";
    else if (units == 2) suffix = "nd";
    else if (units == 3) suffix = "rd";
  }
  char label[257];
  std::snprintf(label, sizeof label, "%s, %s %d%s", kWeekdays[Weekday(day)], kMonths[(day.month - 1) % 12], day.day,
                suffix);
  return fwString(label);
}

// Both days are counted from the item's year, so a week across New Year works: 3 January 2024 is
// 365 + 3 = 368, 29 December 2023 is 363, and the difference of 5 is recent. A difference of 7 is
// already old, and a later date in the same year gives a negative one and counts as recent.
bool uiHistoryScreen::WithinWeek(const Day& today, const Day& item) {
  if (today.year - item.year > 1) return false;
  return DayNumber(item.year, today) - DayNumber(item.year, item) < 7;
}

uiHistoryScreen::Day uiHistoryScreen::Today() {
  // The breakdown the browser view dates its visits with.
  uint32_t now = 0;
  fwDateTime date = {};
  ISystem* system = fw_GetSystem();
  if (system && fw_Succeeded(system->GetTime(&now)) && fw_Succeeded(system->GmTime(now, &date))) {
    // The broken-down month counts from 0, while Day, the packed dates and the month table's
    // lookup count from 1.
    return Day{date.year, date.month + 1, date.day};
  }
  // Used when there is no system object or when either of its two calls fails.
  fw_GetCurrentTime(&now);
  fw_SecondsToDate(now, &date);
  return Day{date.year, date.month + 1, date.day};
}

// Without a main frame the answer is false, so the screen acts as in touch use; the input byte is
// read only once a frame is known to exist.
bool uiHistoryScreen::KeyMode() { return ui_MainFrame::Frame() && ui_MainFrame::InputByte() != 0; }

// ------------------------------------------------------------ life

const uiScreenMaker uiHistoryScreen::kMaker = {&uiHistoryScreen::Make, nullptr};

// The out pointer is set before Create runs, so after a failed Create the caller holds the screen
// although the result is 0.
int uiHistoryScreen::Make(const uiScreenRequest* request, uiWindow** out) {
  if (!request || !out) return 0;
  auto* screen = new (std::nothrow) uiHistoryScreen();
  *out = screen;
  if (!screen) return 0;
  // A request without its own rectangle gets the standard screen area.
  const fwRect rect = request->hasRect ? request->rect : ui_LayoutRect(kRectScreen);
  return screen->Create(request->parent, &rect);
}

uiHistoryScreen::uiHistoryScreen() = default;

// Destroy closes the windows but leaves the pointers set; the EndWindow calls then hand each piece
// over for release. The groups belong to the screen alone and go last.
uiHistoryScreen::~uiHistoryScreen() {
  uiHistoryScreen::Destroy();
  EndWindow(m_box);
  EndWindow(m_options);
  EndWindow(m_send);
  EndWindow(m_badge);
  EndWindow(m_list);
  FreeGroups();
}

// May run more than once, as the destructor calls it again. The state test keeps a screen that is
// already destroyed from sending the user back to the browser a second time.
void uiHistoryScreen::Destroy() {
  if (m_state != UISTATE_DESTROYED) {
    uiMainFrame* frame = uiMainFrame::Current();
    // Only the screen that still occupies the history slot, with the frame in view mode 0, returns
    // to the browser; another instance closes without touching the frame.
    if (frame && frame->ScreenFactory() && frame->ScreenFactory()->Slot(UISLOT_HISTORY) == this &&
        frame->ViewMode() == 0) {
      ui_CloseScreenToBrowser();
    }
  }
  // The pieces are destroyed ahead of the dialog that is their parent, directly or through its
  // panel.
  if (m_box) m_box->Destroy();
  if (m_options) m_options->Destroy();
  if (m_send) m_send->Destroy();
  if (m_badge) m_badge->Destroy();
  if (m_list) m_list->Destroy();
  uiDialog::Destroy();
}

// The order matters: the base Create comes first, because BuildControls needs the panel, and
// FillList needs both the list and the groups. BuildGroups appends to the existing groups without
// clearing them, so it runs just once, here.
int uiHistoryScreen::Create(uiWindow* parent, const fwRect* rect) {
  if (!parent || !rect) return 0;
  // The header flag is set only when the screen opens over something other than the main frame.
  const int headerFlag = parent != ui_MainFrame::Frame() ? 1 : 0;
  if (!uiDialog::Create(parent, rect, ui_LayoutRect(kRectTitleArea).Height(),
                        uiAppContext::Text(kTextTitle, "History"), headerFlag, 1)) {
    return 0;
  }
  if (m_panel) m_panel->AddListener(this);
  if (m_header) m_header->SetIconImage(kHeaderIcon);
  BuildControls();
  BuildGroups();
  FillList();
  return 1;
}

// Creation, FillList and OnLayoutChanged all take the list's rectangle from here, which keeps them
// in agreement. The result is in the panel's coordinates, not the screen's.
fwRect uiHistoryScreen::ListArea() const {
  fwRect area;
  const_cast<uiHistoryScreen*>(this)->GetClientRect(&area);
  area.top += ui_LayoutMetric(kMetricListTop);
  area.bottom -= ui_LayoutRect(kRectTitleArea).bottom;
  // The list lies in the client panel, below the header.
  area.OffsetRect(-m_clientRect.left, -m_clientRect.top);
  return area;
}

void uiHistoryScreen::BuildControls() {
  // Without a panel the screen has no list and no badge, which is why later code tests both
  // members before use.
  if (!m_panel) return;
  const fwRect area = ListArea();
  auto* list = new (std::nothrow) uiPartListView();
  if (list && list->Create(m_panel, &area)) {
    list->SetFont(ui_ScaledFontHeight(kListFont), 0);
    list->SetStyle(list->Style() | UIWS_SCROLLBAR);
    // Starts with no current row; in key use OnActivate picks a visible one.
    list->SelectItem(-1, 0);
    AddControl(list, 1);
    list->AddListener(this);
    // The member is set only after a successful Create, so a list that is not null has its window.
    m_list = list;
  } else {
    delete list;
  }
  auto* badge = new (std::nothrow) uiImageView();
  const fwRect badgeRect = ui_LayoutRect(kRectBadge);
  // The badge is a child of the screen, not of the panel, so its layout rectangle needs no shift
  // as the list's does.
  if (badge && badge->Create(this, &badgeRect, UIWS_TRANSPARENT)) {
    badge->imageId = kBadgeImage;
    badge->SetProperty(kStackingProperty, kTopmost);
    m_badge = badge;
  } else {
    delete badge;
  }
}

// ------------------------------------------------------------ groups

void uiHistoryScreen::FreeGroups() {
  // Takes the first element again after each removal, so no iterator ever stands on a freed node.
  // Records come from fw_Alloc and go back with fw_Free, while groups come from new and are
  // deleted; the two must not be mixed.
  while (uiHistoryGroup* group = m_groups.GetFirst()) {
    m_groups.Remove(group);
    while (int32_t* record = group->entries.GetFirst()) {
      group->entries.Remove(record);
      fw_Free(record);
    }
    delete group;
  }
}

// Positions count from 0 in display order; one past the end gives null.
const uiHistoryGroup* uiHistoryScreen::GroupAt(uint32_t position) const {
  uint32_t i = 0;
  for (uiHistoryGroup* group : m_groups)
    if (i++ == position) return group;
  return nullptr;
}

// Labels serve as keys for gathering items in BuildGroups and for finding the group of a pressed
// heading, so the match is exact.
uiHistoryGroup* uiHistoryScreen::GroupOfLabel(const char* label) {
  for (uiHistoryGroup* group : m_groups)
    if (std::strcmp(group->label, label) == 0) return group;
  return nullptr;
}

void uiHistoryScreen::BuildGroups() {
  // An empty or unavailable folder leaves the group list empty, and the list then shows no rows.
  const int32_t count = ui_PageStorage_GetChildCount(PAGE_HISTORY_INDEX);
  if (count < 1) return;
  const Day today = Today();
  uiHistoryGroup* current = nullptr;
  uint32_t previousKey = 0;
  bool olderStarted = false;
  // The folder keeps the oldest first; the screen shows the newest first.
  for (int32_t i = 1; i <= count; ++i) {
    // With three children this visits positions 2, 1 and 0.
    const int32_t item = ui_PageStorage_GetChildIndex(PAGE_HISTORY_INDEX, count - i);
    const uint32_t packed = ui_PageStorage_GetDate(item);
    // An item without a valid date gets no record, so it never appears in the list.
    if (!IsValidDate(packed)) continue;
    // Drops the low byte, so that visits on the same day compare equal.
    const uint32_t key = packed & 0xffffff00u;
    auto* record = static_cast<int32_t*>(fw_Alloc(sizeof(int32_t)));
    if (!record) continue;
    *record = item;
    // The usual case, with no label built: the item has the day of the one before it, or an older
    // item has been met. From that point everything joins the older group undated, which relies on
    // the newest-first walk.
    if (olderStarted || (current && key == previousKey)) {
      previousKey = key;
      if (!current->entries.AddTail(record)) fw_Free(record);
      continue;
    }
    previousKey = key;
    const Day day{int32_t(packed >> 24), int32_t((packed >> 16) & 0xff), int32_t((packed >> 8) & 0xff)};
    // The week test runs only when the day changes, since items of the same day take the branch
    // above.
    const bool recent = WithinWeek(today, day);
    const fwString label = recent ? DayLabel(day) : fwString(kOlderLabel);
    if (!recent) olderStarted = true;
    // A day whose items are apart in the folder keeps one heading: the
    // later items join the entries gathered under it.
    uiHistoryGroup* group = GroupOfLabel(label.GetString());
    if (!group) {
      group = new (std::nothrow) uiHistoryGroup();
      if (!group || !m_groups.AddTail(group)) {
        delete group;
        fw_Free(record);
        continue;
      }
      std::snprintf(group->label, sizeof group->label, "%s", label.GetString());
      group->older = recent ? 0 : 1;
      group->dayKey = key;
    }
    // Becomes the target of the branch above, whether the group is new or was found again by its
    // label.
    current = group;
    if (!group->entries.AddTail(record)) fw_Free(record);
  }
}

// ------------------------------------------------------------ the list

void uiHistoryScreen::FillList() {
  // Rebuilds all rows from the groups. This removes the old rows and the selection, so a caller
  // must save the index it needs beforehand, drop its row pointers and select again afterwards.
  if (!m_list) return;
  m_list->RemoveAllItems();
  m_list->SelectItem(-1, 0);
  const fwRect area = ListArea();
  m_list->SetRect(&area, 0);
  m_list->SetContentSize(area.Width(), area.Height());
  for (uiHistoryGroup* group : m_groups) {
    // Headings take presses in touch use too, so that their fold button
    // works; they show themselves selected only in key use.
    auto* heading = new (std::nothrow) uiHistoryRow(group->label, nullptr, uintptr_t(intptr_t(-1)));
    if (!heading) continue;
    heading->SetExpanded(group->expanded);
    if (!m_list->AddItem(heading)) {
      delete heading;
      continue;
    }
    // A folded group shows its heading only; its records stay in the group for the next unfolding.
    if (!group->expanded) continue;
    for (int32_t* record : group->entries) {
      const int32_t item = *record;
      if (item < 1) continue;
      char title[kTitleMax + 1] = {};
      char url[kUrlMax + 1] = {};
      // An item whose title or address is missing or empty gets no row, though its record stays in
      // the group, so rows and records may differ in number.
      if (ui_PageStorage_GetTitle(item, kTitleMax, title) != PAGE_OK || !title[0]) continue;
      if (ui_PageStorage_GetHistoryUrl(item, 0, url) != PAGE_OK || !url[0]) continue;
      auto* row = new (std::nothrow) uiHistoryRow(title, url, uintptr_t(item));
      // The list owns a row once AddItem succeeds; a refused row is still ours to delete.
      if (row && !m_list->AddItem(row)) delete row;
    }
  }
  m_list->Layout();
  m_list->Redraw();
}

void uiHistoryScreen::ScrollCurrentIntoView() {
  if (!m_list) return;
  fwRect view;
  m_list->GetClientRect(&view);
  m_list->ScrollToCurrent(&view);
}

// Gives the storage index kept in the row's user word, or -1 when no row is current or a heading
// is. Callers therefore need only test for a value above 0.
int32_t uiHistoryScreen::CurrentItem() const {
  uiHistoryRow* row = RowAt(m_list, m_list ? m_list->CurrentIndex() : -1);
  return row && !row->IsHeading() ? int32_t(intptr_t(row->UserWord())) : -1;
}

// False also when no row is current, so callers that go on to an entry must still check
// CurrentItem.
bool uiHistoryScreen::CurrentIsHeading() const {
  uiHistoryRow* row = RowAt(m_list, m_list ? m_list->CurrentIndex() : -1);
  return row && row->IsHeading();
}

// ------------------------------------------------------------ actions

void uiHistoryScreen::OpenCurrent() {
  if (ui_PageStorage_GetChildCount(PAGE_HISTORY_INDEX) < 1) return;
  const int32_t item = CurrentItem();
  if (item < 1) return;
  char url[kUrlMax + 1] = {};
  // The address is copied out while the row still exists; after Destroy only this buffer and
  // global objects are used.
  ui_PageStorage_GetHistoryUrl(item, 0, url);
  uiWindow* parent = Parent();
  if (parent && parent->Native()) {
    fwEvent open = {EV_LIST_ITEM_OPEN, 0, 0, 0};
    parent->Native()->PostEvent(&open);
  }
  Destroy();
  // With no address the screen still closes, but nothing is loaded.
  if (!url[0]) return;
  // Looked up after Destroy, since closing the screen may bring the browser back to the front.
  if (uiBrowser* view = ui_ActiveBrowser()) {
    uiBrowser::ControlTable()->Navigate(view->Handle(), url);
    return;
  }
  if (uiMainFrame* frame = uiMainFrame::Current()) {
    // The event points into this function's buffer, so it has to be handled before the function
    // returns; it must not be posted.
    fwEvent event = {EV_NAVIGATE_URL, 0, reinterpret_cast<uintptr_t>(url), 0};
    uiWindow::DispatchEvent(frame, &event);
  }
}

void uiHistoryScreen::ToggleCurrentHeading() {
  if (!m_list) return;
  // Saved because FillList clears the selection. Folding changes only the rows below the heading,
  // so the same index finds it again.
  const int32_t index = m_list->CurrentIndex();
  uiHistoryRow* row = RowAt(m_list, index);
  if (!row || !row->IsHeading()) return;
  // The row holds no pointer to its group; the heading's text is the link between them.
  uiHistoryGroup* group = GroupOfLabel(row->Text() ? row->Text() : "");
  if (!group) return;
  group->expanded = group->expanded ? 0 : 1;
  FillList();
  if (index < m_list->GetItemCount()) m_list->SelectItem(index, 1);
  ScrollCurrentIntoView();
}

void uiHistoryScreen::SwitchToFavorites() {
  if (uiMainFrame* frame = uiMainFrame::Current(); frame && frame->Native()) {
    fwEvent favorites = {EV_COMMAND, 0, SCREEN_FAVORITES, 0};
    frame->Native()->PostEvent(&favorites);
  }
  if (m_native) {
    // Posted to the screen itself and ending in Destroy through OnDialogEvent, so the flick that
    // led here finishes on a live screen.
    fwEvent close = {EV_HISTORY_NOTIFY, 0, 0, 0};
    m_native->PostEvent(&close);
  }
}

void uiHistoryScreen::AskDelete() {
  const int32_t index = m_list ? m_list->CurrentIndex() : -1;
  // This message has only an OK button and passes 0 as its answer event, so no delete can follow
  // from it.
  if (index < 0 || ui_PageStorage_GetChildCount(PAGE_HISTORY_INDEX) < 1) {
    ShowMessage(kTextCannotDelete, "Can't delete this Item", UI_MSGBOX_OK, 0);
    return;
  }
  // A heading is passed over without a message, as there is no storage item behind it.
  if (CurrentIsHeading()) return;
  // DeleteCurrent works on this row index, not on the selection at the time of the answer.
  m_pendingDelete = index;
  ShowMessage(kTextAskDelete, "Delete?", UI_MSGBOX_YES_NO, EV_CONFIRM_DELETE_ANSWER);
}

void uiHistoryScreen::DeleteCurrent() {
  const int32_t index = m_pendingDelete;
  // Cleared before anything can fail, so one question leads to at most one delete.
  m_pendingDelete = -1;
  uiHistoryRow* row = RowAt(m_list, index);
  if (!row || row->IsHeading()) return;
  const int32_t item = int32_t(intptr_t(row->UserWord()));
  // The storage goes first: if it refuses, the groups and rows stay as they were.
  if (ui_PageStorage_DeleteHistory(item) != PAGE_OK) return;
  for (uiHistoryGroup* group : m_groups) {
    for (int32_t* record : group->entries) {
      if (*record != item) continue;
      group->entries.Remove(record);
      fw_Free(record);
      // Leaves the loop at once, because the iterator stands on the record just removed. A group
      // emptied this way is kept, so its heading remains.
      break;
    }
  }
  FillList();
  // The next entry row at or after the old place, else the nearest before.
  int32_t select = -1;
  const int32_t count = m_list->GetItemCount();
  // With rows heading, entry, entry, heading, entry, deleting index 2 leaves heading, entry,
  // heading, entry. Index 2 is now a heading, so the search goes on to the entry at 3.
  for (int32_t i = index; i < count && select < 0; ++i)
    if (RowAt(m_list, i) && !RowAt(m_list, i)->IsHeading()) select = i;
  // If the last row was deleted, the old index equals the count, so the search back starts at
  // count - 1.
  for (int32_t i = index < count ? index : count - 1; i >= 0 && select < 0; --i)
    if (RowAt(m_list, i) && !RowAt(m_list, i)->IsHeading()) select = i;
  // Only headings are left, so the first of them is selected.
  if (select < 0) select = 0;
  if (count > 0) m_list->SelectItem(select, 1);
  ScrollCurrentIntoView();
  ShowMessage(UI_TEXT_DELETED, "Deleted.", UI_MSGBOX_TIMED, EV_INFO_POPUP_DONE);
}

void uiHistoryScreen::AskDeleteAll() {
  // Headings count as rows here, so the question still appears when every group is folded.
  if (!m_list || m_list->GetItemCount() == 0) return;
  ShowMessage(kTextAskDeleteAll, "Delete All?", UI_MSGBOX_YES_NO, EV_CONFIRM_DELETE_ALL_ANSWER);
}

void uiHistoryScreen::DeleteAll() {
  // The groups must be emptied before FillList, which reads them and not the storage.
  FreeGroups();
  ui_PageStorage_DeleteFolder(PAGE_HISTORY_INDEX);
  FillList();
  // The list is empty now, so the command bar has to be built again without its delete or OK
  // command.
  OnActivate();
  ShowMessage(UI_TEXT_DELETED, "Deleted.", UI_MSGBOX_TIMED, EV_INFO_POPUP_DONE);
}

void uiHistoryScreen::OpenOptions() {
  // Ends a panel that is still open, which also lets OnLayoutChanged call this to open it again at
  // the new place.
  EndWindow(m_options);
  auto* panel = new (std::nothrow) uiItemListPanel();
  if (!panel) return;
  const fwRect rect = ui_LayoutRect(kRectOptions);
  if (!panel->Create(this, &rect, 0, kItemPanelStyle)) {
    panel->Destroy();
    delete panel;
    return;
  }
  // The states are fixed when the panel opens: deleting one item needs a current entry, as a
  // heading gives -1, while deleting all needs any row.
  const struct {
    int32_t command;
    uint32_t text;
    bool enabled;
  } rows[2] = {{kMenuDeleteItem, kTextDelete, CurrentItem() > 0},
               {kMenuDeleteAll, kTextDeleteAll, m_list && m_list->GetItemCount() > 0}};
  for (const auto& r : rows) {
    auto* row = new (std::nothrow) uiIconTextRow(r.command, r.text, 1);
    if (!row) continue;
    // The row stays in the menu but can't be chosen.
    if (!r.enabled) row->SetFlags(row->Flags() & ~UILI_SELECTABLE);
    panel->AddItem(row);
  }
  m_options = panel;
  panel->Show(1, 1, 0);
}

void uiHistoryScreen::CloseOptions() { EndWindow(m_options); }

void uiHistoryScreen::OpenSend() {
  EndWindow(m_send);
  fwTypedList<uiSendEntry> entries;
  // Walks the rows, not the groups, so entries of folded groups are not offered for sending.
  for (int32_t i = 0; m_list && i < m_list->GetItemCount(); ++i) {
    uiHistoryRow* row = RowAt(m_list, i);
    const int32_t item = row ? int32_t(intptr_t(row->UserWord())) : -1;
    // Drops headings, whose user word is -1, and items the storage no longer reports as history.
    if (item < 1 || ui_PageStorage_GetItemType(item) != PAGEITEM_TYPE_HISTORY) continue;
    auto* entry = new (std::nothrow) uiSendEntry();
    if (!entry) continue;
    entry->kind = 1;
    entry->index = item;
    if (!entries.AddTail(entry)) delete entry;
  }
  const fwRect rect = ui_LayoutRect(kRectScreen);
  m_send = uiSendUrlDialog::OpenShown(m_panel ? static_cast<uiWindow*>(m_panel) : this, &rect, &entries);
}

void uiHistoryScreen::ShowMessage(uint32_t textId, const char* fallback, uint32_t kind, uint32_t answerEvent) {
  // One box at a time: a new message replaces the one on show, as when "Deleted." follows the
  // question.
  EndWindow(m_box);
  auto* box = new (std::nothrow) uiMessageBox();
  if (!box) return;
  const char* text = uiAppContext::Text(textId, fallback);
  if (!box->Show(this, text, kind, answerEvent, 0)) {
    box->Destroy();
    delete box;
    return;
  }
  // Makes the screen hear the box's answer, which OnEvent accepts only from the window kept in
  // m_box.
  box->AddListener(this);
  box->Show(1, 1, 1);
  m_box = box;
  m_lastMessage = text ? text : "";
}

// ------------------------------------------------------------ commands

fwResult uiHistoryScreen::OnMenuCommand(int32_t command) {
  switch (command) {
    case kMenuDelete: AskDelete(); return UI_HANDLED_SUCCESS;
    case kMenuDeleteAll: AskDeleteAll(); return UI_HANDLED_SUCCESS;
    case kMenuSend: OpenSend(); return UI_HANDLED_SUCCESS;
    // Tells the parent and closes without loading an address; OpenCurrent is the path that
    // navigates.
    case kMenuOpen: {
      uiWindow* parent = Parent();
      if (parent && parent->Native()) {
        fwEvent open = {EV_LIST_ITEM_OPEN, 0, 0, 0};
        parent->Native()->PostEvent(&open);
      }
      Destroy();
      return UI_HANDLED_SUCCESS;
    }
    default: return UI_NOT_HANDLED;
  }
}

// Reports success for unknown commands too, so none of them goes further.
fwResult uiHistoryScreen::OnCommand(int32_t commandId) {
  switch (commandId) {
    case kCommandDeleteAll: OnMenuCommand(kMenuDeleteAll); break;
    case kCommandSend: OnMenuCommand(kMenuSend); break;
    case kCommandOptions: OpenOptions(); break;
    case UI_COMMAND_CLOSE:
    case UI_COMMAND_CLOSE_BACK: Destroy(); break;
    case kCommandOk: {
      // OK in key use: the selected row as a tap would take it.
      if (CurrentIsHeading()) ToggleCurrentHeading();
      else OpenCurrent();
      break;
    }
    default: break;
  }
  return UI_HANDLED_SUCCESS;
}

void uiHistoryScreen::OnActivate() {
  const bool keys = KeyMode();
  // An empty list loses its OK or "Delete All" command, while Close is offered in both modes.
  const bool empty = !m_list || m_list->GetItemCount() == 0;
  if (keys) {
    ui_SetScreenCommandBar(this, ui_CommandItem(kCommandOptions, kTextOption, "Option"),
                           empty ? ui_CommandItem(0, 0, "") : ui_CommandItem(kCommandOk, kTextOk, "OK"),
                           ui_CommandItem(UI_COMMAND_CLOSE_BACK, kTextClose, "Close"));
  } else {
    ui_SetScreenCommandBar(this,
                           empty ? ui_CommandItem(0, 0, "") : ui_CommandItem(kCommandDeleteAll, kTextDeleteAll, "Delete All"),
                           ui_CommandItem(0, 0, ""), ui_CommandItem(UI_COMMAND_CLOSE_BACK, kTextClose, "Close"));
  }
  if (m_list) {
    if (keys) {
      if (m_badge) m_badge->Show(0, 0, 1);
      // Keys need a current row the user can see. If there is none or it is scrolled away, a
      // visible one is taken; otherwise the current row is selected again.
      if (m_list->CurrentIndex() < 0 || m_list->IsCurrentItemHidden()) {
        m_list->SelectVisibleItem();
      } else {
        m_list->SelectItem(m_list->CurrentIndex(), 1);
      }
    } else if (m_badge) {
      m_badge->Show(1, 0, 1);
    }
    m_list->Redraw();
  }
}

// ------------------------------------------------------------ events

fwResult uiHistoryScreen::OnPointerDown(int32_t, int32_t) { return UI_HANDLED; }
// The screen's own pointer events end here with no action; presses on the list come in through
// OnEvent.
fwResult uiHistoryScreen::OnPointerMove(int32_t, int32_t) { return UI_HANDLED; }
fwResult uiHistoryScreen::OnPointerUp(int32_t, int32_t) { return UI_HANDLED; }

// Lets an event through to OnDialogEvent only when it comes from the window expected for its kind;
// the rest go to the base class. A new case in OnDialogEvent needs its source added here as well.
fwResult uiHistoryScreen::OnEvent(const uiEvent& event) {
  const bool fromSelf = event.Window() == this;
  const bool fromList = event.Window() && event.Window() == m_list;
  bool pass = false;
  switch (event.Id()) {
    case UIEV_CLICKED:
    case UIEV_FLICK:
    case EV_ROW_EVENT_37:
    case EV_ROW_EVENT_30: pass = fromList; break;
    case EV_MOUSE_DOWN:
      // A tap counts only when its press was on the list (not on a message
      // box that closed under the finger).
      if (fromList) m_listPressed = 1;
      break;
    case EV_KEY_DOWN: pass = fromSelf || (event.Window() && event.Window() == m_panel); break;
    case UIEV_OUTSIDE_TAP:
    case EV_COMMAND:
    case EV_LIST_ITEM_OPEN:
    case EV_HISTORY_NOTIFY:
    case EV_LIST_EVENT_51:
    case EV_LIST_EVENT_58:
    case UIEV_CHILD_DESTROYED: pass = fromSelf; break;
    case EV_UI_REFRESH: pass = fromSelf || (event.Window() && event.Window() == m_panel); break;
    // The window is tested for null first, because m_options is null while the menu is closed and
    // two nulls would match.
    case UIEV_MENU_COMMAND: pass = event.Window() && event.Window() == m_options; break;
    case EV_POPUP_ANSWER: pass = event.Window() && event.Window() == m_box; break;
    default: break;
  }
  if (pass) return OnDialogEvent(event);
  return uiDialog::OnEvent(event);
}

fwResult uiHistoryScreen::OnDialogEvent(const uiEvent& event) {
  switch (event.Id()) {
    case UIEV_CLICKED:
      // In touch use a click counts only after a press on the list; key use has no press, so its
      // clicks always pass.
      if (!m_listPressed && !KeyMode()) return UI_HANDLED_SUCCESS;
      m_listPressed = 0;
      if (CurrentIsHeading()) {
        // A tap on a heading's body does nothing in touch use; its button folds the group through
        // EV_ROW_EVENT_37.
        if (KeyMode()) ToggleCurrentHeading();
      } else {
        OpenCurrent();
      }
      return UI_HANDLED_SUCCESS;
    case UIEV_FLICK: {
      const int32_t vx = event.SignedCode();
      const int32_t vy = event.Index();
      // Only a mostly sideways flick with a positive speed of at least kFlickSpeed changes the
      // screen; a vertical or leftward one is reported as not handled.
      if (std::abs(vx) > std::abs(vy) && vx >= kFlickSpeed) {
        if (m_badge) m_badge->Show(0, 0, 1);
        SwitchToFavorites();
        return UI_HANDLED_SUCCESS;
      }
      return UI_NOT_HANDLED;
    }
    case EV_ROW_EVENT_37:
      // The press was the button's: the tap that follows is not the row's.
      m_listPressed = 0;
      ToggleCurrentHeading();
      return UI_HANDLED_SUCCESS;
    case EV_ROW_EVENT_30: {
      m_listPressed = 0;
      const auto row = event.Index();
      // The row is made current first, because AskDelete works on the current row; an index out of
      // range leaves the selection alone.
      if (m_list && row >= 0 && row < m_list->GetItemCount()) m_list->SelectItem(row, 1);
      OnMenuCommand(kMenuDelete);
      // The list ends the release as usual (it lets the pointer go), so
      // that the question's buttons take the next tap.
      return UI_NOT_HANDLED;
    }
    case EV_KEY_DOWN:
      // These four keys go to the base class; every other key is posted on to the list.
      if (event.Key() == KC_SOFT_LEFT || event.Key() == KC_OK || event.Key() == KC_SOFT_RIGHT || event.Key() == KC_DELETE) {
        return uiDialog::OnDialogEvent(event);
      }
      if (m_list && m_list->Native()) {
        fwEvent key = {EV_KEY_DOWN, 0, event.FirstWord(), event.SecondWord()};
        m_list->Native()->PostEvent(&key);
      }
      return UI_HANDLED_SUCCESS;
    case UIEV_OUTSIDE_TAP:
      CloseOptions();
      return UI_HANDLED_SUCCESS;
    case UIEV_MENU_COMMAND:
    case EV_COMMAND: {
      // The menu closes before the command runs, so a question box does not open beneath it.
      CloseOptions();
      const auto command = event.SignedCode();
      if (command == kMenuDeleteItem) OnMenuCommand(kMenuDelete);
      else if (command == kMenuDeleteAll) OnMenuCommand(kMenuDeleteAll);
      return UI_HANDLED_SUCCESS;
    }
    case EV_POPUP_ANSWER: {
      const uint32_t answer = event.Code();
      const bool yes = event.Value() == kAnswerYes;
      if (answer == EV_CONFIRM_DELETE_ANSWER && yes) {
        DeleteCurrent();
      } else if (answer == EV_CONFIRM_DELETE_ALL_ANSWER && yes) {
        DeleteAll();
      } else if (answer == EV_FORM_OK) {
        FillList();
      }
      return UI_NOT_HANDLED;
    }
    case EV_LIST_ITEM_OPEN:
      OnMenuCommand(kMenuOpen);
      return UI_HANDLED_SUCCESS;
    case EV_HISTORY_NOTIFY:
      Destroy();
      return UI_HANDLED_SUCCESS;
    case EV_LIST_EVENT_51:
      if (m_badge) m_badge->Show(KeyMode() ? 0 : 1, 0, 1);
      return UI_HANDLED_SUCCESS;
    case EV_LIST_EVENT_58:
      if (!KeyMode()) CloseOptions();
      return UI_HANDLED_SUCCESS;
    case EV_UI_REFRESH:
      OnActivate();
      return UI_HANDLED_SUCCESS;
    case UIEV_CHILD_DESTROYED: {
      // A piece that closed itself is deleted after this event.
      const auto child = event.Source();
      // Ending the piece also clears its member, so later tests and the destructor don't touch it
      // again.
      if (m_box && child == m_box) EndWindow(m_box);
      else if (m_options && child == m_options) EndWindow(m_options);
      else if (m_send && child == m_send) EndWindow(m_send);
      return UI_NOT_HANDLED;
    }
    default:
      return uiDialog::OnDialogEvent(event);
  }
}

void uiHistoryScreen::OnLayoutChanged(uint32_t value) {
  const fwRect screen = ui_LayoutRect(kRectScreen);
  ui_SetWindowRect(this, &screen);
  OnActivate();
  if (m_list) {
    // The screen already has its new rectangle here, which ListArea depends on.
    const fwRect area = ListArea();
    m_list->SetRect(&area, 0);
    m_list->Layout();
    ScrollCurrentIntoView();
  }
  if (m_badge) {
    const fwRect badge = ui_LayoutRect(kRectBadge);
    m_badge->SetRect(&badge, 1);
  }
  // An open menu is built afresh, which places it by the new layout and works out its enabled rows
  // again.
  if (m_options) OpenOptions();
  uiDialog::OnLayoutChanged(value);
}
