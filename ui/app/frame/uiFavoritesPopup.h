// The favorites popup: the small drop-down list that the browser view's
// title bar opens under its favorites bar with its "more" button. The title
// bar shows the first entries of the "FavoriteBar" folder itself (two in
// landscape, three in portrait); the popup lists the bookmarks and feeds
// that follow them, at most three (landscape) or seven rows high, and a
// chosen row loads its URL in the active view. Up and Down move in the
// list; any other key closes it. It is a panel holding one list view, with
// the popup frame of the list dialogs around it.
//
// Owned by the title bar, which destroys it before opening another, after a
// row is chosen and on any other key. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwTypes.h"
#include "ui/toolkit/uiPanel.h"

class uiListView;

class uiFavoritesPopup : public uiPanel {
 public:
  static constexpr uint32_t kLayout = 423;
  static constexpr uint32_t kFill = 0xF0F0F0;
  static constexpr int32_t kLandscapeRows = 3;
  static constexpr int32_t kPortraitRows = 7;

  uiFavoritesPopup();
  ~uiFavoritesPopup() override;                                                    // 0
  void Destroy() override;                                                         // 1
  void OnLayoutChanged(uint32_t value) override;                                  // 9
  fwResult OnPaint(const fwRect* update) override;                                  // 13
  fwResult OnKeyDown(uint32_t key) override;                                      // 17
  fwResult OnCommandKey(uint32_t key) override;                                   // 28
  fwResult OnEvent(const uiEvent& event) override;  // 29

  // The popup window (hidden) in the parent over `rect` and its empty list;
  // 1, or 0 when either cannot be made (the popup is then destroyed).
  int Create(uiWindow* parent, const fwRect* rect);
  // Lists the favorites bar's entries past those the title bar shows and
  // shows the popup; 1 when a row was added, else 0.
  int Open();

  uiListView* List() const { return m_list; }
  int32_t BarFolder() const { return m_barFolder; }
  // The rows the popup is high at most in the current orientation.
  static int32_t MaxRows();

 private:
  // The window rectangle for the rows the list holds.
  fwRect WindowRect() const;
  // The list inside the client area (3 pixels in at the sides and the top,
  // 4 at the bottom).
  void PlaceList();
  // Ends the popup through its owner (the title bar) after the event.
  void Close();

  uiListView* m_list = nullptr;  // owned
  fwRect m_requested;
  int32_t m_barFolder = -1;
  fwSize m_frame[8];
};
