// The feed items screen: the items of one news feed, newest first, sortable
// by time or title in either order and filtered by their read state ("All",
// "Read Only", "Unread Only", the feed's filter word). A tap opens or closes
// an item's description row; the item's link (its button, or OK on the
// description row) marks the item read, closes the screen and loads the
// link in the active browser view. Opened by the channel list for a
// subscribed feed, or by the screen factory (slot 18) in preview mode for
// the feed the subscribe frame fetched, where "Subscribe" opens the feed
// form. Closing saves the feed, so read marks and the filter persist. The
// item list points into the RSS client's records. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "ui/feeds/uiFeedAdapters.h"
#include "ui/feeds/uiFeedView.h"
#include "ui/screens/uiFeedScreen.h"

struct uiScreenMaker;
class uiFeedItemsOptionDialog;
class uiFeedListView;
class uiOptionMenu;
class uiRssFeedListScreen;
struct uiScreenRequest;

// Sort keys.
constexpr int32_t UI_FEED_SORT_TITLE = 0;
constexpr int32_t UI_FEED_SORT_TIME = 1;

class uiFeedItemsScreen : public uiFeedScreen {
 public:
  static constexpr uint32_t kHeaderImage = 597;
  static constexpr uint32_t kTitleBandLayout = 94;
  static constexpr uint32_t kScreenLayout = 93;
  // Commands.
  static constexpr int32_t kCommandOption = 10;
  static constexpr int32_t kCommandSubscribe = 50;
  static constexpr int32_t kMenuSort = 0;
  static constexpr int32_t kMenuOrder = 1;
  static constexpr int32_t kMenuFilter = 2;

  uiFeedItemsScreen();
  ~uiFeedItemsScreen() override;
  void OnLayoutChanged(uint32_t value) override;
  fwResult OnEvent(const uiEvent& event) override;
  void OnActivate() override;
  fwResult OnCommand(int32_t commandId) override;
  fwResult OnDialogEvent(const uiEvent& event) override;
  void Close() override;
  void DestroySubScreen() override {}
  int HasSubScreen() override { return 0; }
  virtual fwResult OnKey(uint32_t key);

  // 1, or 0 without a parent or a feed record, or when the window or the
  // list cannot be made.
  int Create(uiWindow* parent, const fwRect* rect, rsFeedInfo* feed, int preview);
  // The list refilled from the items under the filter, scrolled to row 0.
  int FillList();
  void Sort();
  // Opens the link of the row's item: false when it has none to open.
  bool OpenItemLink(int32_t row);
  // Taps: an item row opens or closes its description.
  int OpenRow(int32_t row);

  static int Make(const uiScreenRequest* request, uiWindow** out);
  // The maker the application's screen table holds for this screen's slot.
  static const uiScreenMaker kMaker;

  uiFeedListView* List() const { return m_list; }
  rsFeedInfo* Feed() const { return m_feed; }
  const fwTypedList<rsItemInfo>& Items() const { return m_items; }
  int32_t Filter() const { return m_filter; }
  int32_t SortKey() const { return m_sortKey; }
  int32_t Order() const { return m_order; }
  bool Preview() const { return m_preview != 0; }
  uiOptionMenu* Menu() const { return m_menu; }
  uiFeedItemsOptionDialog* FilterDialog() const { return m_filterDialog; }
  uiRssFeedListScreen* FeedForm() const { return m_feedForm; }

 private:
  void CreateList();
  fwRect ListRect();
  void LoadItems();
  void OpenMenu();
  void OnMenuCommand(int32_t command);
  void OpenFilterDialog();
  void SetFilter(int32_t filter);
  void Subscribe();

  uiFeedListView* m_list = nullptr;  // owned
  fwTypedList<rsItemInfo> m_items;   // the client's records, not owned
  rsFeedInfo* m_feed = nullptr;      // the client's record
  int32_t m_filter = UI_FEED_FILTER_ALL;
  int32_t m_sortKey = UI_FEED_SORT_TIME;
  uint8_t m_order = 0;
  uiFeedItemsOptionDialog* m_filterDialog = nullptr;  // owned
  uiOptionMenu* m_menu = nullptr;                     // owned
  uint8_t m_preview = 0;
  uiWindow* m_previousOwner = nullptr;  // not owned
  uiRssFeedListScreen* m_feedForm = nullptr;  // owned
  uiFeedSource m_source;  // the RSS client
};
