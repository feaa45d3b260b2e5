// The client's records and its store: "rss/storage/channel.idx" lists the
// feed ids in list order; each feed has its own file (rsFeedStore.cpp).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "framework/fwString.h"
#include "framework/fwWrappers.h"
#include "ui/feeds/rsClient.h"
#include "ui/feeds/rsFieldStream.h"

namespace {

constexpr char kIndexPath[] = "rss/storage/channel.idx";
constexpr char kIndexNewPath[] = "rss/storage/channel.idx.new";
constexpr char kStoreFolder[] = "rss/storage";

bool FeedIdTaken(const void* set, uint32_t id) {
  for (rsFeed* feed : *static_cast<const fwTypedList<rsFeed>*>(set))
    if (feed->info.id == id) return true;
  return false;
}

// The id of a feed file's name ("<decimal id>.chn", no sign or leading
// zero), 0 for any other name.
uint32_t IdOfFileName(const char* name) {
  const char* dot = std::strchr(name, '.');
  if (!dot || std::strcmp(dot, ".chn") != 0 || dot == name || name[0] == '0') return 0;
  uint64_t id = 0;
  for (const char* p = name; p < dot; ++p) {
    if (*p < '0' || *p > '9') return 0;
    id = id * 10 + uint64_t(*p - '0');
    if (id > 0xFFFFFFFFu) return 0;
  }
  return uint32_t(id);
}

}  // namespace

rsFeed* rsClient::CreateFeed(const char* title, const char* url) {
  auto* feed = new (std::nothrow) rsFeed(title, url);
  if (!feed) return nullptr;
  if (!m_feeds.AddTail(feed)) {
    delete feed;
    return nullptr;
  }
  uint32_t largest = 0;
  for (rsFeed* other : m_feeds)
    if (other->info.id > largest) largest = other->info.id;
  feed->info.id = rs_NewId(fw_Ticks(), FeedIdTaken, &m_feeds, largest);
  return feed;
}

rsFeed* rsClient::FindFeed(uint32_t id) {
  for (rsFeed* feed : m_feeds)
    if (feed->info.id == id) return feed;
  return nullptr;
}

bool rsClient::SaveIndex() {
  // Written whole to a new file that then replaces the index.
  rsFieldStream stream;
  stream.CreateDirectory("rss");
  stream.CreateDirectory(kStoreFolder);
  if (!stream.Open(kIndexNewPath, "wb")) return false;
  uint8_t word[4];
  auto put = [&](uint32_t v) {
    word[0] = uint8_t(v);
    word[1] = uint8_t(v >> 8);
    word[2] = uint8_t(v >> 16);
    word[3] = uint8_t(v >> 24);
    stream.WriteField(word, 4);
  };
  put(m_feeds.GetCount());
  for (rsFeed* feed : m_feeds) put(feed->info.id);
  const bool written = stream.Flush();
  stream.Close();
  if (!written) {
    stream.DeleteFile(kIndexNewPath);
    return false;
  }
  if (!stream.MoveFile(kIndexNewPath, kIndexPath)) {
    stream.DeleteFile(kIndexPath);
    if (!stream.MoveFile(kIndexNewPath, kIndexPath)) return false;
  }
  return true;
}

bool rsClient::LoadStore() {
  std::vector<uint32_t> ids;
  const bool indexRead = rs_ReadFeedIndex(kIndexPath, &ids);
  // A missing or damaged index is rebuilt from the feed files themselves:
  // each names its id, so nothing readable is lost with the index.
  if (!indexRead) return RebuildFromFiles();

  bool anyFailed = false;
  for (uint32_t id : ids) {
    if (id == 0 || FindFeed(id)) {
      // 0 is the preview's and ids are unique: the index is damaged here.
      anyFailed = true;
      continue;
    }
    auto* feed = new (std::nothrow) rsFeed(nullptr, nullptr);
    if (!feed) continue;
    feed->info.id = id;
    if (!feed->Load() || !m_feeds.AddTail(feed)) {
      // An unreadable file is dropped from the index; the file stays.
      anyFailed = true;
      feed->DeleteFile();
      delete feed;
    }
  }
  if (anyFailed) {
    // A listed id that fails may be a damaged id: the feed it stood for is
    // among the files the index does not list, and is added back (after
    // the listed ones, by id).
    return RebuildFromFiles(ids);
  }
  SaveIndex();
  return true;
}

bool rsClient::RebuildFromFiles(const std::vector<uint32_t>& skipped) {
  std::vector<uint32_t> ids;
  rsFieldStream stream;
  stream.ListFolder(kStoreFolder, [](void* context, const char* name) {
    if (uint32_t id = IdOfFileName(name)) static_cast<std::vector<uint32_t>*>(context)->push_back(id);
  }, &ids);
  // The listing's order is the file system's: by id, as the feeds were made.
  std::sort(ids.begin(), ids.end());
  for (uint32_t id : ids) {
    if (FindFeed(id) || std::find(skipped.begin(), skipped.end(), id) != skipped.end()) continue;
    auto* feed = new (std::nothrow) rsFeed(nullptr, nullptr);
    if (!feed) continue;
    feed->info.id = id;
    if (!feed->Load() || !m_feeds.AddTail(feed)) delete feed;
  }
  if (m_feeds.GetCount() == 0) return false;
  SaveIndex();
  return true;
}

void rsClient::DeleteStoreFiles() {
  std::vector<fwString> names;
  rsFieldStream stream;
  stream.ListFolder(kStoreFolder, [](void* context, const char* name) {
    static_cast<std::vector<fwString>*>(context)->emplace_back(name);
  }, &names);
  for (const fwString& name : names) {
    char path[300];
    std::snprintf(path, sizeof path, "%s/%s", kStoreFolder, name.GetString());
    stream.DeleteFile(path);
  }
}
