// The feed index (a count and the ids, each a field of 4 bytes) and a
// feed's own file, "rss/storage/<id>.chn": the path field, the 80-byte
// feed header, the feed's texts, then per item the 44-byte item header and
// its texts. Written to a new file that then replaces the old one, so a
// failed save never leaves a feed without its file.
#include <cstdio>
#include <cstring>
#include <new>

#include "ui/feeds/rsFieldStream.h"
#include "ui/feeds/rsRecords.h"

namespace {

constexpr uint32_t kFeedHeader = 80;
constexpr uint32_t kItemHeader = 44;
constexpr char kNewSuffix[] = ".new";

void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

uint32_t GetLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void WriteText(rsFieldStream& stream, const rsText& text) {
  if (text.length > 0 && text.text) stream.WriteField(text.text, text.length);
}

// A text field whose length in the header is above 0; left empty when the
// field does not lie within the data.
void ReadText(rsFieldStream& stream, uint32_t length, rsText* out) {
  rs_FreeText(out);
  if (length > 0 && !stream.ReadString(out)) rs_FreeText(out);
}

}  // namespace

bool rs_ReadFeedIndex(const char* path, std::vector<uint32_t>* ids) {
  ids->clear();
  rsFieldStream stream;
  if (!stream.Open(path, "rb") || !stream.ReadAll()) return false;
  uint8_t word[4] = {};
  uint32_t length = 0;
  if (!stream.ReadField(word, 4, &length) || length != 4) return false;
  const int32_t count = int32_t(GetLe32(word));
  if (count < 0) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (!stream.ReadField(word, 4, &length) || length != 4) return false;
    ids->push_back(GetLe32(word));
  }
  return true;
}

void rsFeed::PathOf(uint32_t id, char* buffer, size_t size) {
  std::snprintf(buffer, size, "rss/storage/%u.chn", id);
}

bool rsFeed::Save() {
  // The counts must match the list before anything is written: a file that
  // cannot be written whole is not begun, and the old one stays.
  if (info.itemCount < 0 || uint32_t(info.itemCount) != ItemListCount()) return false;
  char path[64];
  PathOf(info.id, path, sizeof path);
  char temporary[sizeof path + sizeof kNewSuffix];
  std::snprintf(temporary, sizeof temporary, "%s%s", path, kNewSuffix);

  rsFieldStream stream;
  stream.CreateDirectory("rss");
  stream.CreateDirectory("rss/storage");
  if (!stream.Open(temporary, "wb")) return false;
  stream.WriteField(path, uint32_t(std::strlen(path)));
  uint8_t header[kFeedHeader] = {};
  PutLe32(header + 0, info.id);
  PutLe32(header + 4, info.reserved);
  PutLe32(header + 8, uint32_t(info.itemCount));
  PutLe32(header + 12, uint32_t(info.unreadCount));
  PutLe32(header + 20, info.title.length);
  PutLe32(header + 28, info.documentTitle.length);
  PutLe32(header + 36, info.description.length);
  PutLe32(header + 44, info.author.length);
  PutLe32(header + 52, info.url.length);
  PutLe32(header + 60, info.link.length);
  PutLe32(header + 64, info.lastFetch);
  PutLe32(header + 68, info.words[0]);
  PutLe32(header + 72, info.words[1]);
  PutLe32(header + 76, info.words[2]);
  stream.WriteField(header, kFeedHeader);
  WriteText(stream, info.title);
  WriteText(stream, info.description);
  WriteText(stream, info.author);
  WriteText(stream, info.url);
  WriteText(stream, info.link);
  for (rsItem* item : Items()) {
    uint8_t itemHeader[kItemHeader] = {};
    PutLe32(itemHeader + 0, item->info.id);
    PutLe32(itemHeader + 8, item->info.title.length);
    PutLe32(itemHeader + 16, item->info.link.length);
    PutLe32(itemHeader + 24, item->info.description.length);
    PutLe32(itemHeader + 32, item->info.author.length);
    PutLe32(itemHeader + 36, item->info.date);
    itemHeader[40] = item->info.read;
    stream.WriteField(itemHeader, kItemHeader);
    WriteText(stream, item->info.title);
    WriteText(stream, item->info.link);
    WriteText(stream, item->info.description);
  }
  const bool written = stream.Flush();
  stream.Close();
  if (!written) {
    stream.DeleteFile(temporary);
    return false;
  }
  if (!stream.MoveFile(temporary, path)) {
    stream.DeleteFile(path);
    if (!stream.MoveFile(temporary, path)) {
      stream.DeleteFile(temporary);
      return false;
    }
  }
  saved = 1;
  stored = 1;
  return true;
}

bool rsFeed::Load() {
  char path[64];
  PathOf(info.id, path, sizeof path);
  rsFieldStream stream;
  if (!stream.Open(path, "rb")) {
    // A save that stopped between writing the new file and putting it in
    // place leaves the new file complete: it is the feed's file.
    char temporary[sizeof path + sizeof kNewSuffix];
    std::snprintf(temporary, sizeof temporary, "%s%s", path, kNewSuffix);
    if (!stream.FileExists(temporary) || !stream.MoveFile(temporary, path) || !stream.Open(path, "rb")) return false;
  }
  if (!stream.ReadAll()) return false;
  const uint32_t pathLength = uint32_t(std::strlen(path));
  char stored_path[sizeof path] = {};
  uint32_t length = 0;
  if (!stream.ReadField(stored_path, sizeof stored_path, &length) || length != pathLength ||
      std::memcmp(stored_path, path, pathLength) != 0)
    return false;
  uint8_t header[kFeedHeader];
  if (!stream.ReadField(header, kFeedHeader, &length) || length != kFeedHeader) return false;
  if (GetLe32(header) != info.id) return false;
  info.reserved = GetLe32(header + 4);
  // A negative count is damage, not a number of items.
  if (int32_t(GetLe32(header + 8)) < 0) return false;
  info.itemCount = int32_t(GetLe32(header + 8));
  info.unreadCount = int32_t(GetLe32(header + 12));
  info.lastFetch = GetLe32(header + 64);
  info.words[0] = GetLe32(header + 68);
  info.words[1] = GetLe32(header + 72);
  info.words[2] = GetLe32(header + 76);
  rs_FreeText(&info.documentTitle);
  ReadText(stream, GetLe32(header + 20), &info.title);
  ReadText(stream, GetLe32(header + 36), &info.description);
  ReadText(stream, GetLe32(header + 44), &info.author);
  ReadText(stream, GetLe32(header + 52), &info.url);
  ReadText(stream, GetLe32(header + 60), &info.link);
  // Items are appended as read; the counts stay as the header gives them.
  const int32_t count = info.itemCount;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t itemHeader[kItemHeader];
    if (!stream.ReadField(itemHeader, kItemHeader, &length) || length != kItemHeader) return false;
    auto* item = new (std::nothrow) rsItem();
    if (!item) return false;
    item->info.id = GetLe32(itemHeader);
    item->info.date = GetLe32(itemHeader + 36);
    item->info.read = itemHeader[40] ? 1 : 0;
    const uint32_t lengths[3] = {GetLe32(itemHeader + 8), GetLe32(itemHeader + 16), GetLe32(itemHeader + 24)};
    rsText* texts[3] = {&item->info.title, &item->info.link, &item->info.description};
    bool ok = true;
    for (int t = 0; t < 3 && ok; ++t)
      if (lengths[t] > 0) ok = stream.ReadString(texts[t]);
    if (!ok || !AppendItem(item)) {
      delete item;
      return false;
    }
  }
  stream.Close();
  saved = 1;
  stored = 1;
  return true;
}

bool rsFeed::DeleteFile() {
  if (!stored) return false;
  saved = 1;
  char path[64];
  PathOf(info.id, path, sizeof path);
  rsFieldStream stream;
  if (!stream.FileExists(path)) return true;
  return stream.DeleteFile(path);
}
