// What the favorites tests share: a platform for the port's hooks that links
// bookmarks, hands out keys and records every export, and the bookmark list
// file of the current device root as Python's xml.etree reads it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/port/fwFile.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_strings.h"
#include "tests/common/net/peer.h"
#include "tests/common/testhost/testhost.h"
#include "ui/app/base/uiPort.h"
#include "ui/toolkit/uiWindow.h"

namespace favoritestest {

struct ExportRecord {
  uint32_t operation;
  uint32_t key;
  std::string title;
  std::string url;
  bool favicon;
};

class RecordingPlatform : public uiPortPlatform {
 public:
  uint32_t IsBookmarkSyncEnabled() override { return syncEnabled ? 1 : 0; }
  bool IsBookmarkLinked(uint32_t) override { return linked; }
  uint32_t NewBookmarkKey() override { return nextKey ? nextKey++ : 0; }
  void ExportBookmark(uint32_t key, const uiPortBookmarkRecord* record) override {
    if (!record) return;
    exports.push_back({record->operation, key, record->title ? record->title : "", record->url ? record->url : "",
                       record->favicon != nullptr});
  }
  void BeforeBookmarkScan() override { ++scans; }

  bool syncEnabled = true;
  bool linked = false;
  uint32_t nextKey = 0x21;
  int scans = 0;
  std::vector<ExportRecord> exports;
};

struct StoredItem {
  std::string type;
  int32_t index = -1;
  int32_t parent = -1;
  std::string title;
  std::string url;
  int32_t key = 0;
};

// The items of a page-storage list file ("pagestorage/<name>") in the
// program folder, in file order, read by xml.etree (the file holds PAGEITEM
// elements one after another; the reader wraps them in one root).
inline std::vector<StoredItem> ReadPageList(const std::string& name) {
  std::string folder;
  EXPECT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
  const std::string path = folder + "/pagestorage/" + name;
  static const char kReader[] =
      "import sys, xml.etree.ElementTree as ET\n"
      "text = open(sys.argv[1], encoding='utf-8').read()\n"
      "if text.startswith('<?xml'): text = text[text.index('?>') + 2:]\n"
      "for item in ET.fromstring('<list>' + text + '</list>').iter('PAGEITEM'):\n"
      "    f = lambda name: (item.findtext(name) or '').replace('\\t', ' ')\n"
      "    print('\\t'.join([f('TYPE'), f('INDEX'), f('PARENTINDEX'), f('TITLE'), f('URL'), f('STOKEY') or '0']))\n"
      "print('end')\n";
  peer::Process reader({"-c", kReader, path}, 20);
  std::vector<StoredItem> items;
  for (std::string line = reader.ReadLine(10000); !line.empty() && line != "end"; line = reader.ReadLine(10000)) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
      fields.push_back(line.substr(start, tab - start));
      start = tab + 1;
    }
    fields.push_back(line.substr(start));
    if (fields.size() != 6) {
      ADD_FAILURE() << "unreadable line: " << line;
      continue;
    }
    StoredItem item;
    item.type = fields[0];
    item.index = std::atoi(fields[1].c_str());
    item.parent = std::atoi(fields[2].c_str());
    item.title = fields[3];
    item.url = fields[4];
    item.key = std::atoi(fields[5].c_str());
    items.push_back(item);
  }
  EXPECT_EQ(reader.Wait(10000), 0) << "the reader failed on " << path;
  return items;
}

inline std::vector<StoredItem> ReadBookmarkList() { return ReadPageList("bookmark_list.xml"); }

// A window's client rectangle (or a rectangle in it) on the screen.
inline fwRect OnScreen(uiWindow* window, fwRect r) {
  window->ClientToScreen(&r);
  return r;
}
inline fwRect OnScreen(uiWindow* window) {
  fwRect r;
  window->GetClientRect(&r);
  return OnScreen(window, r);
}

// The host's screen, painted, against the reviewed picture
// tests/data/favorites/<name>_<width>x<height>.png (written instead while
// CORVANE_UPDATE_FAVORITES_PICTURES is set).
inline void ExpectFavoritesPicture(corvane::testhost::HeadlessHost& host, const std::string& name) {
  host.Paint();
  host.PumpFor(30);
  host.Paint();
  const int w = host.width(), h = host.height();
  const std::string picture = std::string(CORVANE_SOURCE_DIR "/tests/data/favorites/") + name + "_" +
                              std::to_string(w) + "x" + std::to_string(h) + ".png";
  EXPECT_EQ(corvane::testhost::ComparePicture(picture, host.Snapshot(), w, h, 8, "CORVANE_UPDATE_FAVORITES_PICTURES"),
            0)
      << "differs from its picture (or has none of its size) " << picture;
}

// The screen sizes the pictures are taken in, one per orientation.
struct ScreenSize {
  int width, height;
};
inline std::string ScreenSizeName(const ::testing::TestParamInfo<ScreenSize>& info) {
  return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}
inline auto BothOrientations() { return ::testing::Values(ScreenSize{480, 800}, ScreenSize{800, 480}); }

}  // namespace favoritestest
