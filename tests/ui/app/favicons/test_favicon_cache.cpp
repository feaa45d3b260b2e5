// The favicon cache on disk: the index bytes (read back with Python's
// struct), image files, search rules, the 50-entry limit with shared icons,
// freshness on a driven clock, damaged records, unique stamps, and shared
// decoded images with their use counts.
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/fwObject.h"
#include "graphics/images/gxImage.h"
#include "tests/ui/app/favicons/favicon_fixture.h"
#include "ui/app/base/uiApi.h"

namespace favtest {
namespace {

// The pointer is valid only while the string lives unchanged, so callers pass a named string and
// not a temporary.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST_F(FaviconTest, AddedIconIsStoredAsReceivedAndIndexedInLittleEndianRecords) {
  const std::string png = Icon("a.png");
  // The manual clock stands still between this line and the add, so the stamp can be compared
  // exactly.
  const uint32_t now = engine::ManualClock::Now();
  // The prefix is 23 bytes long, so 77 letters bring the URL to 100; the 63 bytes that are stored
  // end after 40 of them.
  const std::string longPage = "http://www.example.com/" + std::string(100 - 23, 'p');
  ASSERT_EQ(longPage.size(), 100u);
  EXPECT_EQ(ui_AddFavicon(longPage.c_str(), "http://www.example.com/favicon.ico", Bytes(png), uint32_t(png.size())),
            UI_API_OK);
  const auto records = ReadIndex();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].page, longPage.substr(0, 63)) << "the page URL is cut to 63 bytes";
  EXPECT_EQ(records[0].icon, "http://www.example.com/favicon.ico");
  EXPECT_EQ(records[0].size, png.size());
  EXPECT_EQ(records[0].stamp, now);
  // Comparing inside EXPECT_TRUE keeps raw image bytes out of the failure message.
  EXPECT_TRUE(ImageFile(now) == png) << "the image file holds the bytes as received";
  // The full URL still finds it: the search compares at most 63 bytes.
  EXPECT_EQ(Cache()->FindEntry(longPage.c_str(), 0), 0);
  // And the entry survives a restart.
  EXPECT_EQ(Reopen()->EntryCount(), 1);
  // After the reload only the cut URL is known, so this match rests on the 63 bytes in the index.
  EXPECT_EQ(Cache()->FindEntry(longPage.c_str(), 0), 0);
}

// A null page, null data and a zero length are each refused before anything reaches the disk,
// which is why even the index file is absent at the end.
TEST_F(FaviconTest, RefusedAddsAnswerTwoAndStoreNothing) {
  const std::string png = Icon("a.png");
  EXPECT_EQ(ui_AddFavicon(nullptr, "http://a.com/i.png", Bytes(png), uint32_t(png.size())), UI_API_FAIL);
  EXPECT_EQ(ui_AddFavicon("http://a.com/", "http://a.com/i.png", nullptr, 10), UI_API_FAIL);
  EXPECT_EQ(ui_AddFavicon("http://a.com/", "http://a.com/i.png", Bytes(png), 0), UI_API_FAIL);
  EXPECT_EQ(Cache()->EntryCount(), 0);
  EXPECT_FALSE(IndexExists());
}

TEST_F(FaviconTest, SearchRules) {
  const std::string png = Icon("a.png");
  ASSERT_EQ(ui_AddFavicon("http://www.site.com/page/long", "http://www.site.com/i.png", Bytes(png),
                          uint32_t(png.size())),
            UI_API_OK);
  // The comparison runs over the length of the URL asked for, so a shorter query matches a longer
  // stored URL but not the other way round. That is why ".../page" finds entry 0 and
  // ".../page/longer" does not. byIcon selects which of the two stored URLs is compared.
  struct Case {
    const char* url;
    int byIcon;
    int32_t found;
  } cases[] = {
      {"http://www.site.com/page/long", 0, 0},
      {"http://www.site.com/page", 0, 0},  // the stored URL goes on beyond it
      {"http://www.site.com/i.png", 1, 0},
      {"http://www.site.com/i.png", 0, -1},
      {"http://www.site.com/page/longer", 0, -1},
      {"localhost/nodot", 0, -1},           // no "."
      {"http://host.", 0, -1},              // its only "." is the last byte
      {"http://host.   ", 0, -1},           // trailing blanks do not count
      {".com/x", 0, -1},                    // "." at position 0
      {"", 0, -1},
      {nullptr, 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Cache()->FindEntry(c.url, c.byIcon), c.found) << (c.url ? c.url : "null");
}

// Entries stay in the order they were added and the front one is removed when a 51st arrives. An
// image file may be deleted only when no remaining entry carries its stamp, so the shared file has
// to survive the first removal and vanish with the second.
TEST_F(FaviconTest, TheFiftyFirstIconRemovesTheOldestAndKeepsAFileStillLinked) {
  const std::string png = Icon("a.png");
  const std::string gif = Icon("b.gif");
  // Entry 0 is the oldest; entry 1 links the same icon for another page.
  ASSERT_EQ(ui_AddFavicon("http://first.com/", "http://shared.com/i.png", Bytes(png), uint32_t(png.size())), 1);
  // Taken now because the stamp is the image's file name, and first.com's record will be gone when
  // the file is checked.
  const uint32_t sharedStamp = ReadIndex().at(0).stamp;
  ASSERT_EQ(Cache()->LinkPage("http://second.com/", "http://shared.com/i.png"), 1);
  // Indexes 2 to 49 add 48 entries to the two above, which fills the table to exactly 50 without
  // removing one.
  for (int i = 2; i < 50; ++i) {
    engine::ManualClock::Advance(1);
    const std::string page = "http://page" + std::to_string(i) + ".com/";
    const std::string icon = "http://page" + std::to_string(i) + ".com/i.gif";
    ASSERT_EQ(ui_AddFavicon(page.c_str(), icon.c_str(), Bytes(gif), uint32_t(gif.size())), 1) << i;
  }
  ASSERT_EQ(Cache()->EntryCount(), 50);
  // Position 2 is page2.com, which becomes the front record after two removals; its file must
  // still be there then.
  const uint32_t thirdStamp = ReadIndex().at(2).stamp;
  engine::ManualClock::Advance(1);
  ASSERT_EQ(ui_AddFavicon("http://page50.com/", "http://page50.com/i.gif", Bytes(gif), uint32_t(gif.size())), 1);
  auto records = ReadIndex();
  ASSERT_EQ(records.size(), 50u);
  EXPECT_EQ(records.front().page, "http://second.com/") << "the oldest went first";
  EXPECT_EQ(records.back().page, "http://page50.com/");
  EXPECT_TRUE(ImageExists(sharedStamp)) << "the second entry still links that file";

  // The next one removes the linking entry too: now the file goes.
  engine::ManualClock::Advance(1);
  ASSERT_EQ(ui_AddFavicon("http://page51.com/", "http://page51.com/i.gif", Bytes(gif), uint32_t(gif.size())), 1);
  records = ReadIndex();
  ASSERT_EQ(records.size(), 50u);
  EXPECT_EQ(records.front().page, "http://page2.com/");
  EXPECT_FALSE(ImageExists(sharedStamp));
  EXPECT_TRUE(ImageExists(thirdStamp));
}

// One add and 60 links ask for 61 entries, so from linked49 on each link has to push an entry out.
// Linking must go on working through this, since the remaining entries still name the icon and its
// file.
TEST_F(FaviconTest, LinkingNeedsAStoredIconAndEndsAtFiftyEntries) {
  EXPECT_EQ(Cache()->LinkPage("http://a.com/", "http://nothing.com/i.png"), 0);
  const std::string png = Icon("a.png");
  ASSERT_EQ(ui_AddFavicon("http://a.com/", "http://a.com/i.png", Bytes(png), uint32_t(png.size())), 1);
  for (int i = 0; i < 60; ++i) {
    const std::string page = "http://linked" + std::to_string(i) + ".com/";
    ASSERT_EQ(Cache()->LinkPage(page.c_str(), "http://a.com/i.png"), 1) << i;
  }
  const auto records = ReadIndex();
  ASSERT_EQ(records.size(), 50u);
  for (const auto& r : records) {
    EXPECT_EQ(r.icon, "http://a.com/i.png");
    EXPECT_EQ(r.size, png.size());
    EXPECT_EQ(r.stamp, records.front().stamp) << "linked entries share one file";
  }
  EXPECT_TRUE(ImageExists(records.front().stamp));
}

// An entry is fresh while its age is below the lifetime and expired once the age equals it.
// CheckFresh is not a plain query: finding an expired entry also removes it from the index and
// deletes the image file if no other entry names it.
TEST_F(FaviconTest, FreshnessFollowsTheClock) {
  const std::string png = Icon("a.png");
  ASSERT_EQ(ui_AddFavicon("http://fresh.com/", "http://fresh.com/i.png", Bytes(png), uint32_t(png.size())), 1);
  ASSERT_EQ(ui_AddFavicon("http://other.com/", "http://other.com/i.png", Bytes(png), uint32_t(png.size())), 1);
  const uint32_t stamp = ReadIndex().at(0).stamp;
  EXPECT_EQ(Cache()->CheckFresh("http://nothing.com/"), 0);
  engine::ManualClock::Advance(UI_FAVICON_LIFETIME - 1);
  EXPECT_EQ(Cache()->CheckFresh("http://fresh.com/"), 1) << "one second short of 30 days";
  engine::ManualClock::Advance(1);
  EXPECT_EQ(Cache()->CheckFresh("http://fresh.com/"), 0) << "30 days old";
  EXPECT_EQ(Cache()->FindEntry("http://fresh.com/", 0), -1) << "the expired entry is gone";
  EXPECT_FALSE(ImageExists(stamp));
  // other.com was added at the same clock reading, yet it stays: only the entry asked about is
  // removed, with no sweep of the rest.
  const auto records = ReadIndex();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].page, "http://other.com/");
}

// LinkPage accepts an icon that has already reached its lifetime and copies its stamp, so the new
// entry for b.com is expired from the start. The two checks then remove the entries one by one,
// and the file goes with the last.
TEST_F(FaviconTest, ExpiringOneLinkKeepsTheFileOfTheOthers) {
  const std::string png = Icon("a.png");
  ASSERT_EQ(ui_AddFavicon("http://a.com/", "http://a.com/i.png", Bytes(png), uint32_t(png.size())), 1);
  engine::ManualClock::Advance(UI_FAVICON_LIFETIME);
  ASSERT_EQ(Cache()->LinkPage("http://b.com/", "http://a.com/i.png"), 1);
  // Both entries hold this stamp, so reading the first is enough.
  const uint32_t stamp = ReadIndex().at(0).stamp;
  EXPECT_EQ(Cache()->CheckFresh("http://b.com/"), 0) << "a link carries the stored icon's age";
  EXPECT_TRUE(ImageExists(stamp)) << "a.com still names the file";
  EXPECT_EQ(Cache()->CheckFresh("http://a.com/"), 0);
  EXPECT_FALSE(ImageExists(stamp));
}

// The clock is not advanced between the adds. The stamp doubles as the file name, so two equal
// stamps would make the second icon overwrite the first; the cache has to pick a different one.
TEST_F(FaviconTest, TwoIconsInOneSecondGetFilesOfTheirOwn) {
  const std::string png = Icon("a.png");
  const std::string gif = Icon("b.gif");
  ASSERT_EQ(ui_AddFavicon("http://one.com/", "http://one.com/i.png", Bytes(png), uint32_t(png.size())), 1);
  ASSERT_EQ(ui_AddFavicon("http://two.com/", "http://two.com/i.gif", Bytes(gif), uint32_t(gif.size())), 1);
  const auto records = ReadIndex();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_NE(records[0].stamp, records[1].stamp);
  EXPECT_TRUE(ImageFile(records[0].stamp) == png);
  EXPECT_TRUE(ImageFile(records[1].stamp) == gif);
  // Both still load as their own pictures.
  IBase* first = ui_GetFaviconImage("http://one.com/");
  IBase* second = ui_GetFaviconImage("http://two.com/");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  // Each successful ui_GetFaviconImage counts as one use and is paired with one release.
  EXPECT_EQ(ui_ReleaseFaviconImage(first), UI_API_OK);
  EXPECT_EQ(ui_ReleaseFaviconImage(second), UI_API_OK);
}

// Only the middle record varies between the rounds. A zero stamp or a zero size makes a record
// damaged, and the records on either side of it must still load.
TEST_F(FaviconTest, ADamagedRecordGoesAloneWithItsImageFile) {
  struct Case {
    const char* name;
    uint32_t secondSize;
    uint32_t secondStamp;
    int kept;
  } cases[] = {{"sound", 10, 5, 3}, {"zero stamp", 10, 0, 2}, {"zero size", 0, 5, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed first because an ofstream creates no missing folders, and WriteIndex asserts that the
    // cache folder exists.
    Cache();  // makes the folders
    // Image files of the records, and one that no record names.
    for (uint32_t stamp : {4u, 5u, 6u, 77u}) std::ofstream(CacheFolder() + "/img/" + std::to_string(stamp) + ".dat") << "0123456789";
    std::ofstream(CacheFolder() + "/img/notes.txt") << "not an icon";
    // Three whole records are followed by five stray bytes, a tail too short to be a record, which
    // must not count as an entry.
    WriteIndex(Record("http://a.com/", "http://a.com/i.png", 10, 4) +
               Record("http://b.com/", "http://b.com/i.png", c.secondSize, c.secondStamp) +
               Record("http://c.com/", "http://c.com/i.png", 10, 6) + "short");
    EXPECT_EQ(Reopen()->EntryCount(), c.kept);
    ASSERT_TRUE(IndexExists());
    if (c.kept == 2) {
      // ReadIndex fails when the length is no multiple of 136, so a good read also shows that the
      // stray tail is gone.
      const auto records = ReadIndex();
      ASSERT_EQ(records.size(), 2u) << "the index is written again without the damaged record";
      EXPECT_EQ(records.back().page, "http://c.com/");
    }
    EXPECT_TRUE(ImageExists(4));
    // With a zero stamp no record names 5.dat any more, and with a zero size the record naming it
    // is dropped. Either way the file is left without an owner and is removed on load.
    EXPECT_EQ(ImageExists(5), c.kept == 3);
    EXPECT_TRUE(ImageExists(6));
    // Loading also clears out numbered .dat files that no kept record names, but leaves other
    // files in the folder alone.
    EXPECT_FALSE(ImageExists(77));
    EXPECT_TRUE(std::filesystem::exists(CacheFolder() + "/img/notes.txt"));
    uiFaviconCache::DestroyInstance();
  }
}

// Too many records on load are handled differently from a 51st add: the end of the file is cut,
// here records 51 to 53, and the oldest stay. No image files exist for these records, so loading
// does not depend on finding them.
TEST_F(FaviconTest, AnIndexBeyondFiftyRecordsKeepsTheFirstFifty) {
  Cache();
  std::string bytes;
  for (uint32_t i = 1; i <= 53; ++i)
    bytes += Record("http://p" + std::to_string(i) + ".com/", "http://i.com/" + std::to_string(i), 10, i);
  WriteIndex(bytes);
  EXPECT_EQ(Reopen()->EntryCount(), 50);
  const auto records = ReadIndex();
  ASSERT_EQ(records.size(), 50u) << "the index is written again with the entries kept";
  EXPECT_EQ(records.back().page, "http://p50.com/");
}

TEST_F(FaviconTest, DecodedImagesAreSharedAndCounted) {
  const std::string png = Icon("a.png");
  ASSERT_EQ(ui_AddFavicon("http://a.com/", "http://a.com/i.png", Bytes(png), uint32_t(png.size())), 1);
  ASSERT_EQ(Cache()->LinkPage("http://b.com/", "http://a.com/i.png"), 1);
  IBase* one = ui_GetFaviconImage("http://a.com/");
  IBase* two = ui_GetFaviconImage("http://b.com/");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one, two) << "one image object per stored file";
  fwSize size;
  // The API hands out an IBase pointer and this cast is unchecked, so it relies on the object
  // being an IImage.
  static_cast<IImage*>(one)->GetSize(&size);
  EXPECT_EQ(size.width, 16);
  EXPECT_EQ(size.height, 16);
  EXPECT_EQ(ui_ReleaseFaviconImage(one), UI_API_OK);
  EXPECT_EQ(ui_ReleaseFaviconImage(two), UI_API_OK);
  // Two gets allow two releases, whichever page they came through, because both pages share one
  // count.
  EXPECT_EQ(ui_ReleaseFaviconImage(two), UI_API_FAIL) << "every use was given back";
  EXPECT_EQ(ui_HasFavicon(nullptr), UI_API_FAIL);
  EXPECT_EQ(ui_GetFaviconImage("http://none.com/"), nullptr);
  // LoadImage takes an entry index. 50 is the first one beyond a full table, and -1 is what
  // FindEntry answers when nothing matches.
  EXPECT_EQ(Cache()->LoadImage(50), nullptr);
  EXPECT_EQ(Cache()->LoadImage(-1), nullptr);
}

// The image is asked for through b.com only, but a.com names the same lost file and has to go as
// well. c.com has a file of its own and stays.
TEST_F(FaviconTest, AMissingImageFileDropsEveryEntryOfIt) {
  const std::string png = Icon("a.png");
  const std::string gif = Icon("b.gif");
  ASSERT_EQ(ui_AddFavicon("http://a.com/", "http://a.com/i.png", Bytes(png), uint32_t(png.size())), 1);
  ASSERT_EQ(Cache()->LinkPage("http://b.com/", "http://a.com/i.png"), 1);
  ASSERT_EQ(ui_AddFavicon("http://c.com/", "http://c.com/i.gif", Bytes(gif), uint32_t(gif.size())), 1);
  const uint32_t stamp = ReadIndex().at(0).stamp;
  // Removed behind the cache's back, so the index still lists the file when the image is
  // requested.
  ASSERT_TRUE(std::filesystem::remove(CacheFolder() + "/img/" + std::to_string(stamp) + ".dat"));
  EXPECT_EQ(ui_GetFaviconImage("http://b.com/"), nullptr);
  const auto records = ReadIndex();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].page, "http://c.com/");
}

// Adding does not look at the content, so the text is stored like an icon; it fails only when the
// image is decoded, and the caller gets null.
TEST_F(FaviconTest, BytesThatAreNoPictureLoadNoImage) {
  const std::string text = "this is not a picture at all";
  ASSERT_EQ(ui_AddFavicon("http://t.com/", "http://t.com/i", Bytes(text), uint32_t(text.size())), 1);
  EXPECT_EQ(ui_GetFaviconImage("http://t.com/"), nullptr);
}

}  // namespace
}  // namespace favtest
