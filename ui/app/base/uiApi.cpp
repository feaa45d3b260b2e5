// The UI API layer: flat functions over the UI settings and the download,
// favicon and gesture singletons.
#include "ui/app/base/uiApi.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "ui/app/base/uiDownloadManager.h"
#include "ui/app/base/uiDownloadTransfer.h"
#include "ui/pages/uiFaviconCache.h"
#include "ui/app/base/uiSettings.h"
#include "ui/pages/uiGestureTable.h"

namespace {

// A missing settings object answers 0, the same as a refused access, so the functions below have a
// single failure value to pass on.
int Access(int operation, uint32_t key, void* value, uint32_t* size) {
  uiSettings* settings = uiSettings::GetInstance();
  return settings ? settings->Access(nullptr, operation, key, value, size, 0) : 0;
}

}  // namespace

// ------------------------------------------------------------- settings

int32_t ui_GetSettingInt(uint32_t key) {
  int32_t value = 0;
  uint32_t size = sizeof value;
  // A failed read answers 0, which looks the same as a stored 0. A caller that must tell the two
  // apart uses ui_GetSetting, whose result reports the access itself.
  return Access(UI_SETTING_READ, key, &value, &size) ? value : 0;
}

// Keeps the low byte without reducing it to 0 or 1: a stored 2 comes back as 2.
uint8_t ui_GetSettingBool(uint32_t key) { return uint8_t(ui_GetSettingInt(key) & 0xFF); }

int ui_GetSetting(uint32_t key, void* value, uint32_t* size) { return Access(UI_SETTING_READ, key, value, size); }

int ui_SetSettingString(uint32_t key, const char* text) {
  if (!text) return 0;
  const char* pointer = text;
  // The size counts the zero byte, so "abc" is written with size 4. The value handed over is the
  // address of the pointer, not the text itself.
  uint32_t size = uint32_t(std::strlen(text) + 1);
  return Access(UI_SETTING_WRITE, key, &pointer, &size);
}

int ui_SetSettingInt(uint32_t key, int32_t value) {
  uint32_t size = sizeof value;
  return Access(UI_SETTING_WRITE, key, &value, &size);
}

// ------------------------------------------- downloads, favicons, gestures
// Downloads go to the download manager's singleton, favicons to the favicon
// cache, gestures to the gesture table.

int ui_StartDownload(mwWindow* window, const char* url, const char* contentType, const char* fileName,
                     uint8_t flag) {
  uiDownloadManager* manager = uiDownloadManager::Instance();
  // Start's own step answer is passed on unchanged; UI_API_FAIL here stands only for a manager
  // that could not be made.
  return manager ? manager->Start(window, url, contentType, fileName, flag) : UI_API_FAIL;
}

int ui_StopDownload() {
  uiDownloadManager::Instance();
  // Destroy aborts a transfer that is not idle before it deletes the manager, so a manager pointer
  // fetched earlier is dead after this call.
  uiDownloadManager::Destroy();
  return UI_API_OK;
}

int ui_GetDownloadStatus(uint8_t* record, size_t size) {
  // Peek does not make a manager, so asking for the status has no side effects such as creating
  // the download folders.
  uiDownloadManager* manager = uiDownloadManager::Peek();
  uiOmaDownloadAgent* transfer = manager ? manager->Transfer() : nullptr;
  // The two words take 8 bytes and the name needs at least its zero byte, hence 9 bytes as the
  // smallest record.
  if (!transfer || !record || size <= 2 * sizeof(uint32_t)) return UI_API_FAIL;
  uint32_t words[2] = {};
  transfer->GetStatus(&words[0], &words[1]);
  std::memcpy(record, words, sizeof words);
  // The name is cut to what is left: a record of 12 bytes holds 3 characters and the zero byte.
  std::snprintf(reinterpret_cast<char*>(record) + sizeof words, size - sizeof words, "%s", transfer->FileName());
  return UI_API_OK;
}

int ui_AddFavicon(const char* pageUrl, const char* iconUrl, const uint8_t* bytes, uint32_t size) {
  uiFaviconCache* cache = uiFaviconCache::GetInstance();
  return cache && cache->AddImage(pageUrl, iconUrl, bytes, size) ? UI_API_OK : UI_API_FAIL;
}

int ui_GetGestureAction(int32_t gestureId, int32_t* action) {
  if (!action) return 0;
  uiGestureTable* table = uiGestureTable::GetInstance();
  return table && table->GetAction(gestureId, action) ? 1 : 0;
}

// -------------------------------------------------------------- web search

namespace {

// The search providers in the order of the setting's index: the endpoint
// with the path and query part that ends just before the query text.
constexpr const char* kSearchPrefixes[] = {
    "http://search.mrl.co.kr/mrlsearch/CommonPage.aspx?Q=",
    "http://www.google.com/search?q=",
    "http://search.naver.com/search.naver?ie=UTF-8&query=",
    "http://search.daum.net/search?q=",
    "http://search.yahoo.com/search?ei=UTF-8&p=",
    "http://search.bisk.co.kr/search/all.html?q=",
};

bool IsUnreserved(unsigned char c) {
  // The ranges are spelled out so that the answer does not depend on the C locale; bytes from 0x80
  // up match none of them and get escaped.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

const char* ui_SearchUrlPrefix(int32_t index) {
  if (index < 0 || index >= int32_t(sizeof kSearchPrefixes / sizeof kSearchPrefixes[0])) return nullptr;
  return kSearchPrefixes[index];
}

int ui_BuildSearchUrl(uintptr_t, const char* query, uintptr_t, char* output) {
  if (!output) return 0;
  // Clearing comes before the other checks so that every later refusal leaves an empty string. It
  // writes the full UI_SEARCH_URL_BUFFER bytes, however short the URL is.
  std::memset(output, 0, UI_SEARCH_URL_BUFFER);
  const char* prefix = ui_SearchUrlPrefix(ui_GetSettingInt(KEY_WEB_SEARCH_ENGINE));
  if (!prefix || !query) return 0;
  // The query is escaped before the length test: what must fit is the URL
  // as it is sent.
  static const char kHex[] = "0123456789ABCDEF";
  size_t length = std::strlen(prefix);
  // An escaped byte takes three characters: the query "a b" adds 1 + 3 + 1 = 5.
  for (const char* p = query; *p; ++p) length += IsUnreserved(static_cast<unsigned char>(*p)) ? 1 : 3;
  // An equal length is refused too, because the zero byte needs the last place; the longest URL is
  // 2048 characters.
  if (length >= UI_SEARCH_URL_BUFFER) return 0;
  // The copy loops check no bounds. They rely on the length counted above, so both passes must go
  // on using the same IsUnreserved test.
  char* out = output;
  for (const char* p = prefix; *p; ++p) *out++ = *p;
  for (const char* p = query; *p; ++p) {
    // Unsigned, so that the shift below gives 0 to 15 as an index into kHex: the byte 0xEA becomes
    // "%EA".
    const auto c = static_cast<unsigned char>(*p);
    if (IsUnreserved(c)) {
      *out++ = char(c);
    } else {
      *out++ = '%';
      *out++ = kHex[c >> 4];
      *out++ = kHex[c & 0xf];
    }
  }
  *out = 0;
  return 1;
}
