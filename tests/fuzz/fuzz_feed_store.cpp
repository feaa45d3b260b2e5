// The feed store over any bytes: the input is the feed index
// ("rss/storage/channel.idx") and one feed's file ("rss/storage/1001.chn"),
// split where its first two bytes say, in a program folder of memory files.
// The index is read, and the feed loaded; a feed that loads is saved and
// loaded again. Whatever the bytes: the index gives no more ids than its
// bytes hold, a loaded feed saves, loads back with the same texts and items
// and saves the very same bytes again, and no file but the feed's own (and
// its new twin) is ever written, renamed or deleted.
#include <cstring>
#include <string>
#include <vector>

#include "framework/fwObject.h"
#include "framework/fwWrappers.h"
#include "framework/ids/mwClassIds.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_memory_files.h"
#include "ui/feeds/rsRecords.h"

namespace {

constexpr char kIndex[] = "rss/storage/channel.idx";
constexpr char kFeed[] = "rss/storage/1001.chn";

bool OwnPath(const std::string& p) {
  return p == "rss" || p == "rss/storage" || p == kFeed || p == std::string(kFeed) + ".new";
}

std::string Text(const rsText& t) { return t.text && t.length ? std::string(t.text, t.length) : std::string(); }

// What a feed holds that its file keeps.
std::string Contents(rsFeed& feed) {
  std::string out = Text(feed.info.title) + '\n' + Text(feed.info.description) + '\n' + Text(feed.info.author) + '\n' +
                    Text(feed.info.url) + '\n' + Text(feed.info.link) + '\n' + std::to_string(feed.info.itemCount) + '\n';
  for (int32_t i = 0;; ++i) {
    rsItem* item = feed.ItemAt(i);
    if (!item) break;
    out += std::to_string(item->info.id) + ' ' + std::to_string(item->info.date) + ' ' + std::to_string(item->info.read) +
           ' ' + Text(item->info.title) + '|' + Text(item->info.link) + '|' + Text(item->info.description) + '\n';
  }
  return out;
}

}  // namespace

// The file objects of the middleware are memory files; a feed without a
// fetcher has nothing to end.
bool fw_CreateInstance(fwRef* holder, fwClassId id) {
  IBase* object = id == CLSID_FILE ? static_cast<IBase*>(new fuzz::MemoryFile())
                  : id == CLSID_FILE_SYSTEM ? static_cast<IBase*>(new fuzz::MemoryFileSystem())
                                            : nullptr;
  if (!object) return false;
  *holder = object;  // the holder's reference is the only one
  return true;
}
void rsFeed::DestroyFetcher() {}
uint32_t fw_Ticks() { return 7; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1 << 16)) return 0;
  const size_t split = std::min<size_t>(size - 2, size_t(data[0]) | size_t(data[1]) << 8);
  auto& files = fuzz::MemoryFiles::Map();
  files.clear();
  fuzz::MemoryFiles::Allowed = OwnPath;
  files[kIndex].assign(reinterpret_cast<const char*>(data + 2), split);
  files[kFeed].assign(reinterpret_cast<const char*>(data + 2 + split), size - 2 - split);

  std::vector<uint32_t> ids;
  if (rs_ReadFeedIndex(kIndex, &ids) && ids.size() > split / 8) fuzz::Fail();

  rsFeed feed(nullptr, nullptr);
  feed.info.id = 1001;
  if (feed.Load()) {
    const std::string held = Contents(feed);
    feed.saved = 0;
    if (!feed.Save()) fuzz::Fail();
    const std::string written = files[kFeed];
    rsFeed again(nullptr, nullptr);
    again.info.id = 1001;
    if (!again.Load() || Contents(again) != held) fuzz::Fail();
    again.saved = 0;
    if (!again.Save() || files[kFeed] != written) fuzz::Fail();
  }
  for (const auto& [path, bytes] : files)
    if (path != kIndex && !OwnPath(path)) fuzz::Fail();
  return 0;
}
