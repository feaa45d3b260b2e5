// The feed form and the folder name form on the started library, driven
// through the headless host: a page linking a real RSS 2.0, RSS 1.0 or Atom
// 1.0 file is loaded, the title bar's feed button opens the form, the
// preview names the feed and "Save" stores it; the edit and subscribe modes
// and the folder name form on a test window. After each step the page
// storage's feed list and the RSS store are read back from their files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <unistd.h>

#include "tests/ui/screens/feeds/feedscreens_fixture.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/frame/uiTitleBar.h"
#include "ui/feeds/uiFeedAdapters.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/screens/uiFeedFolderNameScreen.h"
#include "ui/screens/uiFormFields.h"
#include "ui/screens/uiRssFeedListScreen.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiChoiceBox.h"

namespace feedscreens {
namespace {

std::string Field(uiHeaderBar* field) { return ui_FormFieldText(field).GetString(); }

class FeedFormTest : public FeedScreensTest {
 protected:
  void TearDown() override {
    Frame()->SetPointerModeFlag(0);
    delete form_;
    delete folderForm_;
    FeedScreensTest::TearDown();
  }
  uiRssFeedListScreen* FactoryForm() {
    return dynamic_cast<uiRssFeedListScreen*>(Frame()->ScreenFactory()->Slot(UISLOT_FEED_LIST));
  }
  // A form of the mode on the test window, shown and owning the bar.
  uiRssFeedListScreen* OpenForm(int32_t mode, int32_t index) {
    owner_->Show(1, 0, 1);
    form_ = new uiRssFeedListScreen();
    EXPECT_EQ(form_->Create(owner_, mode, index), 1);
    form_->Show(1, 1, 1);
    form_->OnActivate();
    Pump(30);
    return form_;
  }
  uiFeedFolderNameScreen* OpenFolderForm(int32_t folder) {
    owner_->Show(1, 0, 1);
    folderForm_ = new uiFeedFolderNameScreen();
    EXPECT_EQ(folderForm_->Create(owner_, folder), 1);
    folderForm_->Show(1, 1, 1);
    folderForm_->OnActivate();
    Pump(30);
    return folderForm_;
  }
  static std::string Shown(uiMessageBox* box) { return box ? box->Text() : ""; }
  // Presses the box's first button (Yes or OK).
  void Answer(uiMessageBox* box) {
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->Button1(), nullptr);
    TapWindow(box->Button1());
    Pump(30);
  }
  // A notice answers when its time runs out.
  template <class Form>
  bool NoticeEnds(Form* form) {
    return WaitFor([&] { return form->Popup() == nullptr; }, 10000);
  }
  bool Closed(uiWindow* screen) { return screen->State() == UISTATE_DESTROYED; }
  // Types into a form field as the user's text.
  static void Type(uiHeaderBar* field, const char* text) { field->SetText(text); }

  uiRssFeedListScreen* form_ = nullptr;
  uiFeedFolderNameScreen* folderForm_ = nullptr;
};

struct FeedFile {
  const char* name;
  const char* title;  // the document's own
};

class FeedButtonTest : public FeedFormTest, public ::testing::WithParamInterface<FeedFile> {};

TEST_P(FeedButtonTest, TheFeedButtonOpensAFormThatPreviewsAndSaves) {
  const std::string name = GetParam().name;
  const std::string title = GetParam().title;
  // The server holds the feed until the gate file exists, so the preview
  // cannot end the loading before the test has seen it.
  const std::string gate = ::testing::TempDir() + "feed-gate-" + std::to_string(::getpid()) + "-" + name;
  std::remove(gate.c_str());
  const std::string feedUrl = feeds_->Url("/held/" + name + "?gate=" + gate);
  ASSERT_TRUE(Load(Active(), feeds_->Url("/heldpage/" + name + "?gate=" + gate)));
  auto* bar = static_cast<uiTitleBar*>(Frame()->TitleBar());
  ASSERT_TRUE(WaitFor([&] { return bar->FeedShown(); })) << "the page links a feed";
  // The form's own loading time-out (3 s) runs on the timers' clock: held
  // from the tap until the box was seen, so a slow tap and screen change
  // cannot end the loading before the test looks.
  engine::HeldTicks ticks;
  engine::HeldTicks::Hold();
  TapWindow(bar->Button(uiTitleBar::kFeed));

  uiRssFeedListScreen* form = FactoryForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Frame()->ViewMode(), 0u) << "the form left the browser view";
  ASSERT_NE(form->Popup(), nullptr);
  EXPECT_EQ(Shown(form->Popup()), "Loading...");
  EXPECT_EQ(form->Popup()->Kind(), UI_MSGBOX_BUSY);
  EXPECT_EQ(Field(form->UrlField()), feedUrl);
  engine::HeldTicks::Release();

  // The preview's document title replaces the link's.
  std::fclose(std::fopen(gate.c_str(), "w"));
  ASSERT_TRUE(WaitFor([&] { return form->Popup() == nullptr; }));
  std::remove(gate.c_str());
  EXPECT_EQ(Field(form->TitleField()), title);
  EXPECT_EQ(Field(form->UrlField()), feedUrl);

  TapBarItem(0);
  EXPECT_EQ(Shown(form->Popup()), "Saved.");
  const Stored stored = ReadStored();
  const StoredItem* item = stored.Item(title);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->type, "FEED");
  EXPECT_EQ(item->parent, PAGE_RSSFEED_INDEX);
  EXPECT_EQ(item->url, feedUrl);
  const StoredFeed* feed = stored.Feed(uint32_t(item->key));
  ASSERT_NE(feed, nullptr);
  EXPECT_EQ(feed->title, title);
  EXPECT_EQ(feed->url, feedUrl);

  // The notice goes by itself; the form closes back to the page.
  ASSERT_TRUE(WaitFor([&] { return FactoryForm() == nullptr; }, 10000));
  EXPECT_EQ(Frame()->ViewMode(), 1u);
  EXPECT_NE(Frame()->ScreenFactory()->Maker(UISLOT_FEED_LIST), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Formats, FeedButtonTest,
                         ::testing::Values(FeedFile{"rss20.xml", "Terminal Feed 2.0"},
                                           FeedFile{"rss10.xml", "RDF Site 1.0"},
                                           FeedFile{"atom10.xml", "Atom 1.0 Journal"}),
                         [](const ::testing::TestParamInfo<FeedFile>& info) {
                           return std::string(info.param.name).substr(0, std::string(info.param.name).find('.'));
                         });

TEST_F(FeedFormTest, LoadingIsCancelledByItsButtonAndEndsAfterThreeSeconds) {
  ASSERT_TRUE(Load(Active(), feeds_->Url("/slowpage/rss20.xml")));
  ASSERT_TRUE(Active()->DiscoverFeeds());
  ASSERT_EQ(Frame()->ScreenFactory()->OpenScreen(SCREEN_SELECT_FEED, 0), 1);
  uiRssFeedListScreen* form = FactoryForm();
  ASSERT_NE(form, nullptr);
  ASSERT_NE(form->Popup(), nullptr);
  ASSERT_NE(form->Popup()->Button3(), nullptr);
  TapWindow(form->Popup()->Button3());
  EXPECT_EQ(form->Popup(), nullptr);
  EXPECT_EQ(FactoryForm(), form) << "cancelling the preview keeps the form";
  EXPECT_EQ(Field(form->TitleField()), "Linked rss20.xml");

  // Opened again: after 3 s without a preview the message goes, the form
  // stays with the link's texts and no callback fires later.
  ASSERT_EQ(Frame()->ScreenFactory()->OpenScreen(SCREEN_SELECT_FEED, 0), 1);
  form = FactoryForm();
  ASSERT_NE(form->Popup(), nullptr);
  Pump(1000);
  EXPECT_NE(form->Popup(), nullptr);
  ASSERT_TRUE(WaitFor([&] { return form->Popup() == nullptr; }, 10000));
  EXPECT_EQ(FactoryForm(), form);
  EXPECT_EQ(Field(form->TitleField()), "Linked rss20.xml");

  // Closing it leaves no progress callback registered: an update cycle
  // afterwards reports to nobody (the form is gone).
  TapBarItem(2);
  EXPECT_EQ(FactoryForm(), nullptr);
  EXPECT_EQ(Frame()->ViewMode(), 1u);
  Pump(30);
  const int32_t feed = AddFeed(PAGE_RSSFEED_INDEX, "After", FeedUrl("rss20.xml").c_str());
  EXPECT_TRUE(fw_Succeeded(Client()->UpdateAllFeeds()));
  rsFeedInfo* info = nullptr;
  ASSERT_EQ(Client()->GetFeedById(KeyOf(feed), &info), RS_OK);
  EXPECT_TRUE(WaitFor([&] { return info->itemCount > 0; }));
}

TEST_F(FeedFormTest, EditingRetitlesMovesAndReplacesAClashingFeed) {
  const int32_t news = ui_PageStorage_CreateFolder(PAGE_RSSFEED_INDEX, "News");
  const int32_t edited = AddFeed(PAGE_RSSFEED_INDEX, "Old", "http://example.org/old.xml");
  const int32_t other = AddFeed(news, "Other", "http://example.org/other.xml");
  const uint32_t editedKey = KeyOf(edited), otherKey = KeyOf(other);

  uiRssFeedListScreen* form = OpenForm(UI_FEEDFORM_EDIT, edited);
  EXPECT_EQ(Field(form->TitleField()), "Old");
  EXPECT_EQ(Field(form->UrlField()), "http://example.org/old.xml");
  EXPECT_EQ(form->FolderChoiceText(), "No Folder");
  // Retitled and moved into "News" with the URL of "Other": asked, and Yes
  // removes "Other" with its feed.
  Type(form->TitleField(), "  Renamed  ");
  Type(form->UrlField(), "http://example.org/other.xml");
  // The folder choice opens the folder popup: "No Folder" and "News"; the
  // popup's answer selects the folder.
  TapWindow(form->FolderChoice());
  ASSERT_NE(form->FolderPopup(), nullptr);
  ASSERT_EQ(form->FolderNames()->GetCount(), 2u);
  fwEvent chosen = {UIEV_CLICKED, 0, reinterpret_cast<uintptr_t>(form->FolderNames()->GetAt(1)->GetString()),
                    reinterpret_cast<uintptr_t>(form->FolderPopup())};
  uiWindow::DispatchEvent(form->FolderPopup(), &chosen);
  EXPECT_EQ(form->FolderChoiceText(), "News");
  EXPECT_EQ(form->SelectedFolder(), news);
  form->FolderPopup()->Destroy();
  Pump(30);
  EXPECT_EQ(form->FolderPopup(), nullptr);
  TapBarItem(0);
  EXPECT_EQ(Shown(form->Popup()), "This url is already in use.\nOverwrite?");
  EXPECT_EQ(ReadStored().items.size(), 3u) << "nothing written before the answer";
  Answer(form->Popup());
  EXPECT_EQ(Shown(form->Popup()), "Saved.");

  const Stored stored = ReadStored();
  EXPECT_EQ(stored.Item("Other"), nullptr);
  EXPECT_EQ(stored.Feed(otherKey), nullptr);
  const StoredItem* item = stored.Item("Renamed");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->index, edited);
  EXPECT_EQ(item->parent, news);
  EXPECT_EQ(item->url, "http://example.org/other.xml");
  const StoredFeed* feed = stored.Feed(editedKey);
  ASSERT_NE(feed, nullptr);
  EXPECT_EQ(feed->title, "Renamed");
  EXPECT_EQ(feed->url, "http://example.org/other.xml");

  // The notice's end tells the owner the saved item and closes the form.
  ASSERT_TRUE(NoticeEnds(form));
  ASSERT_TRUE(WaitFor([&] { return owner_->Count(EV_FORM_OK) >= 1; }));
  EXPECT_EQ(owner_->Last(EV_FORM_OK)->param2, uintptr_t(edited));
  EXPECT_TRUE(Closed(form));
}

TEST_F(FeedFormTest, SubscribingChecksTheFormAndReplacesASameTitledFeed) {
  ASSERT_TRUE(Load(Active(), PageUrl("atom10.xml")));
  ASSERT_TRUE(Active()->DiscoverFeeds());
  const int32_t old = AddFeed(PAGE_RSSFEED_INDEX, "Linked atom10.xml", "http://example.org/old.xml");
  const uint32_t oldKey = KeyOf(old);

  uiRssFeedListScreen* form = OpenForm(UI_FEEDFORM_SUBSCRIBE, -1);
  EXPECT_EQ(form->Popup(), nullptr) << "no preview in this mode";
  EXPECT_EQ(Field(form->TitleField()), "Linked atom10.xml");
  EXPECT_EQ(Field(form->UrlField()), FeedUrl("atom10.xml"));

  const std::string url = FeedUrl("atom10.xml");
  struct Case {
    const char* title;
    const char* url;
    const char* message;
  } cases[] = {
      {" \t", url.c_str(), "Title is empty."},
      {"Fine", "   ", "URL is empty."},
      {"Linked atom10.xml", url.c_str(), "This title is already in use.\nOverwrite?"},
  };
  // In key mode the form asks for no keyboard after a message.
  Frame()->SetPointerModeFlag(1);
  for (const Case& c : cases) {
    if (form->Popup()) {
      ASSERT_TRUE(NoticeEnds(form));
      EXPECT_EQ(form->Popup(), nullptr);
    }
    Type(form->TitleField(), c.title);
    Type(form->UrlField(), c.url);
    TapBarItem(0);
    EXPECT_EQ(Shown(form->Popup()), c.message) << c.title;
  }
  EXPECT_EQ(Field(form->TitleField()), "Linked atom10.xml") << "a message keeps the title";
  // Yes: the new feed takes the old one's place; the old client feed goes
  // only once the new one is in.
  Answer(form->Popup());
  EXPECT_EQ(Shown(form->Popup()), "Saved.");
  const Stored stored = ReadStored();
  ASSERT_EQ(stored.items.size(), 1u);
  EXPECT_EQ(stored.items[0].url, url);
  EXPECT_NE(uint32_t(stored.items[0].key), oldKey);
  EXPECT_EQ(stored.Feed(oldKey), nullptr);
  ASSERT_NE(stored.Feed(uint32_t(stored.items[0].key)), nullptr);
  EXPECT_EQ(form->SavedIndex(), stored.items[0].index);
}

TEST_F(FeedFormTest, ThirtyFeedsFillTheFoldersForNewFeedsOnly) {
  const int32_t news = ui_PageStorage_CreateFolder(PAGE_RSSFEED_INDEX, "News");
  for (int i = 0; i < 30; ++i) {
    const std::string title = "Feed " + std::to_string(i);
    const std::string url = "http://example.org/" + std::to_string(i) + ".xml";
    ASSERT_GT(AddFeed(i % 2 ? news : PAGE_RSSFEED_INDEX, title.c_str(), url.c_str()), 0);
  }
  uiRssFeedListScreen* form = OpenForm(UI_FEEDFORM_SUBSCRIBE, -1);
  Type(form->TitleField(), "One more");
  Type(form->UrlField(), "http://example.org/more.xml");
  TapBarItem(0);
  EXPECT_EQ(Shown(form->Popup()), "RSS Feed is full.");
  Answer(form->Popup());
  EXPECT_TRUE(Closed(form));
  EXPECT_EQ(ReadStored().items.size(), 31u);

  const int32_t first = ui_PageStorage_GetChildIndex(news, 0);
  delete form_;
  form = OpenForm(UI_FEEDFORM_EDIT, first);
  EXPECT_EQ(form->FolderChoiceText(), "News");
  Type(form->TitleField(), "Edited anyway");
  TapBarItem(0);
  EXPECT_EQ(Shown(form->Popup()), "Saved.");
  EXPECT_NE(ReadStored().Item("Edited anyway"), nullptr);
}

TEST_F(FeedFormTest, FolderNamesAreProposedCheckedAndStored) {
  const int32_t plain = ui_PageStorage_CreateFolder(PAGE_RSSFEED_INDEX, "New Folder");
  ui_PageStorage_CreateFolder(PAGE_RSSFEED_INDEX, "New Folder1");
  uiFeedFolderNameScreen* form = OpenFolderForm(-1);
  EXPECT_EQ(Field(form->NameField()), "New Folder2");
  EXPECT_STREQ(form->DialogTitle(), "New Folder");

  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      {"", "Title is empty."},
      {"rss", "This Title can't use."},
      {"HISTORY", "This Title can't use."},
      {"Favorites", "This Title can't use."},
      {"new folder1", "This title is already in use."},
  };
  for (const Case& c : cases) {
    Type(form->NameField(), c.name);
    TapBarItem(0);
    EXPECT_EQ(Shown(form->Popup()), c.message) << c.name;
    Answer(form->Popup());
    EXPECT_FALSE(Closed(form));
    EXPECT_EQ(Field(form->NameField()), c.name) << "the name stays";
  }
  EXPECT_EQ(ui_PageStorage_GetChildCount(PAGE_RSSFEED_INDEX), 2);

  Type(form->NameField(), "News");
  TapBarItem(0);
  EXPECT_EQ(Shown(form->Popup()), "Folder Added.");
  ASSERT_TRUE(NoticeEnds(form));
  ASSERT_TRUE(WaitFor([&] { return owner_->Count(EV_FORM_OK) >= 1; }));
  EXPECT_TRUE(Closed(form));
  const Stored stored = ReadStored();
  const StoredItem* news = stored.Item("News");
  ASSERT_NE(news, nullptr);
  EXPECT_EQ(news->type, "PAGE_BOX");
  EXPECT_EQ(news->parent, PAGE_RSSFEED_INDEX);
  EXPECT_EQ(form->ResultIndex(), news->index);

  // A rename to its own title (any case) is refused; to a free one it is
  // done in place and the form closes.
  delete folderForm_;
  form = OpenFolderForm(plain);
  EXPECT_STREQ(form->DialogTitle(), "Edit Folder");
  EXPECT_EQ(Field(form->NameField()), "New Folder");
  Type(form->NameField(), "NEW FOLDER");
  TapBarItem(0);
  EXPECT_EQ(Shown(form->Popup()), "This title is already in use.");
  Answer(form->Popup());
  EXPECT_TRUE(form->NewFolderMode()) << "the answer turns the form into a new folder's";
  delete folderForm_;
  form = OpenFolderForm(plain);
  Type(form->NameField(), "Sports");
  TapBarItem(0);
  EXPECT_TRUE(Closed(form));
  const Stored renamed = ReadStored();
  ASSERT_NE(renamed.Item("Sports"), nullptr);
  EXPECT_EQ(renamed.Item("Sports")->index, plain);
}

TEST_F(FeedFormTest, AnEleventhFolderIsRefusedBeforeAnythingIsWritten) {
  for (int i = 0; i < 10; ++i) {
    ASSERT_GT(ui_PageStorage_CreateFolder(PAGE_RSSFEED_INDEX, ("Folder " + std::to_string(i)).c_str()), 0);
  }
  uiFeedFolderNameScreen* form = OpenFolderForm(-1);
  EXPECT_EQ(Field(form->NameField()), "New Folder");
  TapBarItem(0);
  EXPECT_EQ(Shown(form->Popup()), "Can't Add Folder no more!");
  EXPECT_EQ(ReadStored().items.size(), 10u);
  Answer(form->Popup());
  EXPECT_TRUE(Closed(form));
}

}  // namespace
}  // namespace feedscreens
