// The feed screens' tests: the browser view's started library (page
// storage, RSS client, main frame, image pack) with the feed server of this
// folder on 127.0.0.1, screen transitions that do nothing, a screen-sized
// window that owns the screens a test opens and records what it receives,
// and what the page storage and the RSS store hold as read back by
// feed_state.py.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/ui/app/view/browser/view_fixture.h"
#include "ui/feeds/rsClient.h"

class uiDetailRow;

namespace feedscreens {

// One line of feed_state.py.
struct StoredItem {
  std::string type, title, url;
  int index = -1, parent = -1, key = -1;
};
struct StoredFeed {
  uint32_t id = 0;
  std::string title, url;
};
struct Stored {
  std::vector<StoredItem> items;
  std::vector<StoredFeed> feeds;
  const StoredItem* Item(const std::string& title) const;
  const StoredFeed* Feed(uint32_t id) const;
};

class FeedScreensTest : public viewtest::ViewTest {
 protected:
  FeedScreensTest() { imagePack_ = true; }
  void SetUp() override;
  void TearDown() override;

  // The page storage's feed list and the RSS store as the files hold them
  // (the feeds of the index that have their files).
  Stored ReadStored();
  std::string FeedUrl(const std::string& name) { return feeds_->Url("/feed/" + name); }
  std::string PageUrl(const std::string& name) { return feeds_->Url("/page/" + name); }
  IRssClient* Client();
  // A FEED item with a client feed, in the folder; its page index.
  int32_t AddFeed(int32_t folder, const char* title, const char* url);
  // A folder below any folder of the feed list, written to the file.
  int32_t AddSubFolder(int32_t parent, const char* title);
  // Gives the client feed of a FEED item `count` items, the first `unread`
  // of them unread.
  void FillItems(int32_t index, int count, int unread);
  uint32_t KeyOf(int32_t index);

  void TapCentre(const fwRect& r);
  void TapWindow(uiWindow* window);
  // Item 0, 1 or 2 of the main frame's command bar.
  void TapBarItem(int32_t position);
  bool WaitFor(const std::function<bool()>& done, int ms = 15000);
  // The centre of a window's client area on the screen.
  fwPoint CentreOf(uiWindow* window);
  void ExpectPicture(const std::string& name);

  std::unique_ptr<peer::ScriptServer> feeds_;
  // The screens' parent, over the screen below the title band: a test that
  // opens screens on it shows it.
  viewtest::EventProbe* owner_ = nullptr;
  IRssClient* client_ = nullptr;
};

}  // namespace feedscreens
