/*
 * Lets cookie tests change settings and inspect or damage the stored cookie index without
 * affecting later tests. A setter first saves the old setting, and TearDown writes the saved
 * values back before the base fixture is torn down. The index is copied to the host and decoded by
 * a separate Python process, whose line output becomes a PyJar.
 */
#include "tests/network/auth/cookie_fixture.h"

#include <cstring>
#include <sstream>

#include "framework/fwWrappers.h"
#include "middleware/services/mwSettingsStore.h"
#include "tests/common/net/peer.h"

namespace cookietest {

namespace {

// The reader prints "-" for an empty string, because an empty word would vanish in the >>
// extraction and shift the fields after it.
std::string FromHexOrNone(const std::string& h) { return h == "-" ? std::string() : cachetest::FromHex(h); }

}  // namespace

void CookieTest::TearDown() {
  mwSettingsStore* store = mwSettingsStore::GetInstance();
  for (auto s = saved_.rbegin(); store && s != saved_.rend(); ++s) {
    mwSettingsEntry* e = nullptr;
    if (fw_Failed(store->Find(s->section.c_str(), s->key.c_str(), &e)) || !e) continue;
    if (s->wasInt)
      store->Write(e, CFG_TYPE_INT, &s->number, 4);
    else if (s->wasText)
      store->Write(e, CFG_TYPE_STRING, s->text.data(), uint32_t(s->text.size()));
    else
      store->Write(e, CFG_TYPE_STRING, "", 0);
  }
  saved_.clear();
  cachetest::CacheTest::TearDown();
}

void CookieTest::Save(const char* section, const char* key) {
  // The first save wins: setting a key to 1 and then to 2 still restores the value from before the
  // test.
  for (const Saved& s : saved_)
    if (s.section == section && s.key == key) return;
  Saved s;
  s.section = section;
  s.key = key;
  mwSettingsStore* store = mwSettingsStore::GetInstance();
  char text[1100] = {};
  if (store && store->ReadInt(section, key, &s.number))
    s.wasInt = true;
  else if (store && store->ReadString(section, key, text, sizeof text))
    s.wasText = true, s.text = text;
  saved_.push_back(s);
}

void CookieTest::SetInt(const char* section, const char* key, int32_t value) {
  Save(section, key);
  mwSettingsStore* store = mwSettingsStore::GetInstance();
  mwSettingsEntry* e = nullptr;
  // A failed ASSERT leaves this helper but not the calling test, which runs on.
  ASSERT_TRUE(store && fw_Succeeded(store->Find(section, key, &e)));
  ASSERT_TRUE(fw_Succeeded(store->Write(e, CFG_TYPE_INT, &value, 4)));
}

void CookieTest::SetText(const char* section, const char* key, const char* value) {
  Save(section, key);
  mwSettingsStore* store = mwSettingsStore::GetInstance();
  mwSettingsEntry* e = nullptr;
  ASSERT_TRUE(store && fw_Succeeded(store->Find(section, key, &e)));
  ASSERT_TRUE(fw_Succeeded(store->Write(e, CFG_TYPE_STRING, value, uint32_t(std::strlen(value)))));
}

uint32_t CookieTest::Now() {
  uint32_t now = 0;
  fw_GetCurrentTime(&now);
  return now;
}

bool CookieTest::PatchWord(int32_t at, uint32_t value) {
  std::string bytes = JarBytes();
  // The whole word must fit, so the file never grows: in 100 bytes, 96 is the last valid offset.
  if (at < 0 || size_t(at) + 4 > bytes.size()) return false;
  // Low byte first: 0x11223344 is stored as 44 33 22 11.
  for (int i = 0; i < 4; ++i) bytes[size_t(at + i)] = char(uint8_t(value >> (8 * i)));
  return WriteFile(kJarPath, bytes);
}

PyJar CookieTest::Jar() {
  PyJar jar;
  const std::string host = CopyToHost(kJarPath, "cookie.idx");
  peer::Process p({CORVANE_SOURCE_DIR "/tests/network/auth/cookie_index.py", host}, 30);
  for (;;) {
    const std::string line = p.ReadLine(20000);
    // An empty line means the reader ended or stayed silent for 20 seconds; the jar then keeps
    // what was parsed so far.
    if (line.empty()) break;
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "header") {
      std::string tag;
      in >> tag >> jar.length >> jar.openFlag >> jar.writes >> jar.count >> jar.head >> jar.free >> jar.tail;
      jar.tag = FromHexOrNone(tag);
      jar.read = true;
    } else if (kind == "record") {
      PyCookie r;
      int ok = 0;
      in >> r.offset >> r.use >> r.length >> r.capacity >> r.prev >> r.next >> r.expiry >> r.run >> r.flags >> ok;
      r.ok = ok == 1;
      for (std::string& f : r.field) {
        std::string h;
        in >> h;
        f = FromHexOrNone(h);
      }
      jar.records.push_back(r);
    } else if (kind == "free") {
      int32_t at = 0, capacity = 0;
      in >> at >> capacity;
      jar.freeBlocks.emplace_back(at, capacity);
    } else if (kind == "end") {
      in >> jar.listEnd >> jar.freeEnd;
      break;
    }
  }
  // A reader that fails or hangs fails the test here, even if some lines were parsed.
  EXPECT_EQ(p.Wait(10000), 0);
  return jar;
}

}  // namespace cookietest
