// "Select RSS Feed": when the page in the active browser view announces two
// or more news feeds, one row per feed link (its title); choosing a row
// stores its title and URL as the view's feed link and asks the main frame
// for the feed form (EV_COMMAND SCREEN_FEED_LIST), which subscribes to it.
// The screen stays open behind the form. Opened by the screen factory
// (slot 21); the view's link records are read, not owned. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "ui/screens/uiFeedScreen.h"

struct uiScreenMaker;
class uiFeedListView;
struct uiScreenRequest;

class uiSelectFeedScreen : public uiFeedScreen {
 public:
  static constexpr uint32_t kHeaderImage = 597;
  static constexpr uint32_t kTitleBandLayout = 94;
  static constexpr uint32_t kScreenLayout = 93;
  static constexpr uint32_t kRowImage = 217;
  static constexpr uint32_t kRowHeightMetric = 26;
  static constexpr uint32_t kRowWidthLayout = 433;
  static constexpr uint32_t kTextTitle = 145;
  static constexpr int32_t kCommandChoose = 1;
  // Bytes of a link record's title; the URL follows.
  static constexpr size_t kTitleBytes = 256;

  uiSelectFeedScreen();
  ~uiSelectFeedScreen() override;
  void OnLayoutChanged(uint32_t value) override;
  fwResult OnEvent(const uiEvent& event) override;
  void OnActivate() override;
  fwResult OnCommand(int32_t commandId) override;
  fwResult OnDialogEvent(const uiEvent& event) override;
  void Close() override;
  void DestroySubScreen() override {}
  int HasSubScreen() override { return 0; }

  // 1, or 0 without a parent or when the window cannot be made.
  int Create(uiWindow* parent, const fwRect* rect);
  // One row per link record, in order; the list scrolled to row 0.
  void FillList(const fwTypedList<uint8_t>* links);
  // The current row's link becomes the view's and the form is asked for;
  // false without a current row.
  bool Choose();

  uiFeedListView* List() const { return m_list; }

  static int Make(const uiScreenRequest* request, uiWindow** out);
  // The maker the application's screen table holds for this screen's slot.
  static const uiScreenMaker kMaker;

 private:
  uiFeedListView* m_list = nullptr;                 // owned
  const fwTypedList<uint8_t>* m_links = nullptr;    // the view's
};
