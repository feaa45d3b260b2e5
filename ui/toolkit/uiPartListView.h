// A list view whose rows tell which of their parts lies under a point
// (uiListEntry::HitTest). A press and a release on the same part of a row
// become an application event for that part (part 2 EV_ROW_EVENT_30, part 1
// EV_ROW_EVENT_32, part 3 EV_ROW_EVENT_34, part 4 EV_ROW_EVENT_37, each
// {sender = the view, param = row index}); a tap on a row's body becomes
// UIEV_CLICKED. The URL suggestion popup, the history and downloads screens
// and the other list screens build their lists from it. Every item put into
// it must be a uiListEntry (an item that is not answers no part). UI thread
// only.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"
#include "ui/toolkit/uiListView.h"

class uiListEntry;

// A part-2 handler that answers this in its low 20 bits ends the release at
// once (it may have replaced or emptied the list).
constexpr uint32_t UIPL_END_RELEASE = 0x60101;

class uiPartListView : public uiListView {
 public:
  uiPartListView();
  // Forgets the pressed item, then goes as a list view.
  ~uiPartListView() override;                                              // 0

  // Selects the row under the point and marks the pressed part of a
  // selectable row; then focus, pressed mark, capture and the gesture
  // tracker as every window.
  fwResult OnPointerDown(int32_t x, int32_t y) override;                   // 20
  // A release on the pressed part of the pressed row sends the part's event.
  fwResult OnPointerUp(int32_t x, int32_t y) override;                     // 22
  // A tap on the body of a selectable row sends UIEV_CLICKED.
  fwResult OnTap(int32_t x, int32_t y) override;                           // 25

  // The row pressed since the last pointer down (null when none).
  uiListEntry* PressedEntry() const { return m_pressedEntry; }
  // The index of the first row whose rectangle holds the point (content
  // coordinates), -1 when none.
  int32_t EntryIndexAt(int32_t x, int32_t y) const;

 private:
  // The row's part under the point: -1 when the row is not a uiListEntry.
  static int PartAt(uiListItem* item, int32_t x, int32_t y);

  uiListEntry* m_pressedEntry = nullptr;  // not owned
};
// The name the option and saved-login lists give the same list.
using uiRowPartListView = uiPartListView;
