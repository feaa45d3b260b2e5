/*
 * Binds each setting number to a row of a constant table and carries reads, writes and defaults
 * between callers, the typed settings store and a live core view. Every request enters through
 * Access, which checks the number and then takes the default from the row or goes on to Read or
 * Write. Write offers numbers and booleans to the core view first and stores them afterwards,
 * except the text zoom, which bypasses the store in both directions. The singleton puts itself in
 * its slot before it fills in missing defaults, and those go through the same Access path without
 * a controller.
 */
#include "ui/app/base/uiSettings.h"

#include <cstring>
#include <new>
#include <string>

#include "framework/engine/fwICharset.h"
#include "framework/fwWString.h"
#include "framework/engine/cvEngine.h"

namespace {

// One setting. The type decides which default counts: a string row uses text and leaves value at
// 0, any other row uses value and leaves text null.
struct uiSettingRow {
  const char* section;
  const char* key;
  uint32_t type;
  int32_t value;     // the default of an integer or boolean key
  const char* text;  // the default of a string key
  uint32_t size;     // what a default write passes: 4, or the text's length + 1
};

constexpr uint32_t S = CFG_TYPE_STRING;
constexpr uint32_t I = CFG_TYPE_INT;
constexpr uint32_t B = CFG_TYPE_BOOL;

constexpr const char* kStorage = "STORAGE_SPACE";
constexpr const char* kHeader = "HTTP_HEADER";
constexpr const char* kHttp = "HTTP_SETTING";
constexpr const char* kBrowser = "BROWSER_SETTING";
constexpr const char* kWeb = "WEB_SETTING";
constexpr const char* kSecurity = "SECURITY_SETTING";
constexpr const char* kFeed = "FEED_SETTING";

// The handset's user-agent profile and a search provider's home page.
constexpr const char* kWapProfile = "http://uaprof.corvane.example/profile/cw01.xml";
constexpr const char* kHomePage = "http://www.google.com";
constexpr const char* kUserAgent = "Mozilla/5.0 (compatible; MSIE 7.0; Windows NT 6.0; en-US)";

// The position in this table is the setting number, so rows must stand in the order of
// uiSettingKey. A missing row stops the build, because its zeroed size fails the check below, but
// two swapped rows of the same type would compile and exchange their meanings.
constexpr uiSettingRow kRows[UI_SETTING_KEY_COUNT] = {
    {kStorage, "CACHE", I, 10240000, nullptr, 4},
    {kStorage, "COOKIE", I, 153600, nullptr, 4},
    {kStorage, "HISTORY_ITEM_COUNT", I, 40, nullptr, 4},
    {kHeader, "ACCEPT_ENCODING", S, 0, "gzip, deflate", 14},
    {kHeader, "ACCEPT", S, 0, "text/html, application/xhtml+xml, */*", 38},
    {kHeader, "ACCEPT_LANGUAGE", S, 0, "en; q=1.0, en, *; q=0.5, en", 28},
    {kHeader, "ACCEPT_CHARSET", S, 0, "utf-8,utf-16,us-ascii,iso8859-1,euc-kr", 39},
    {kHeader, "WAP_PROFILE", S, 0, kWapProfile, 47},
    {kHeader, "CUSTOM_HEADER", S, 0, "X-PID: 300003", 14},
    {kHeader, "USER_AGENT_PORTRAIT", S, 0, kUserAgent, 58},
    {kHeader, "USER_AGENT_LANDSCAPE", S, 0, kUserAgent, 58},
    {kHeader, "POST_CONTENT_TYPE", S, 0, "application/x-www-form-urlencoded", 34},
    {kHeader, "CSS_ENABLE", B, 1, nullptr, 4},
    {kHttp, "RETRY", I, 2, nullptr, 4},
    {kHttp, "FILE_UPLOAD_RETRY", I, 2, nullptr, 4},
    {kHttp, "MAX_COOKIE_COUNT", I, 300, nullptr, 4},
    {kHttp, "SUPPORT_REFERRER", B, 1, nullptr, 4},
    {kHttp, "REDIRECTION_DEFAULT_CACHABLE", B, 1, nullptr, 4},
    {kHttp, "MIME_PRECACHE_DEFAULT", I, 0, nullptr, 4},
    {kHttp, "MAX_REDIRECT_COUNT", I, 20, nullptr, 4},
    {kHttp, "DEFAULT_CACHE_SECOND", I, 0, nullptr, 4},
    {kHttp, "APPLY_DEFAULT_CACHE_SECOND_ON_HTML", B, 1, nullptr, 4},
    {kHttp, "ALLOW_COOKIE", B, 1, nullptr, 4},
    {kHttp, "MULTIPART_DEFAULT_CACHE", B, 1, nullptr, 4},
    {kHttp, "COOKIE_DOMAIN_COMPARE", B, 1, nullptr, 4},
    {kHttp, "STRONG_EXPIRE_CHECK", B, 0, nullptr, 4},
    {kHttp, "WEBVIEW_DEFAULT_CHARSET", I, 4, nullptr, 4},
    {kBrowser, "DEFAULT_FONT_HEIGHT", I, 16, nullptr, 4},
    {kBrowser, "TEXT_MODE", B, 0, nullptr, 4},
    {kBrowser, "JAVA_SCRIPT", B, 1, nullptr, 4},
    {kBrowser, "LOAD_MULTIMEDIA", B, 1, nullptr, 4},
    {kBrowser, "HANDHELD_MEDIA", B, 1, nullptr, 4},
    {kBrowser, "XML_STYLESHEET", B, 1, nullptr, 4},
    {kBrowser, "FLASH", B, 1, nullptr, 4},
    {kBrowser, "TEXT_WRAPPING", B, 1, nullptr, 4},
    {kBrowser, "AUTOFILL", B, 1, nullptr, 4},
    {kBrowser, "HOME_URL", S, 0, kHomePage, 22},
    {kBrowser, "FONT_ZOOM_LEVEL", I, 100, nullptr, 4},
    {kBrowser, "OFFLINEMODE", B, 0, nullptr, 4},
    {kBrowser, "MULTIWINDOW", B, 1, nullptr, 4},
    {kBrowser, "LAST_PAGE_SEARCH", S, 0, "", 1},
    {kBrowser, "START_WITH", I, 0, nullptr, 4},
    {kBrowser, "LAST_URL", S, 0, kHomePage, 22},
    {kBrowser, "FAST_IMAGESCROLL", B, 1, nullptr, 4},
    {kBrowser, "FAST_IMAGEWIDTH", I, 1280, nullptr, 4},
    {kBrowser, "FAST_IMAGEHEIGHT", I, 1280, nullptr, 4},
    {kBrowser, "AUTO_FIT_TO_SCREEN", B, 0, nullptr, 4},
    {kBrowser, "AUTO_BLOCK_FITTING", B, 0, nullptr, 4},
    {kBrowser, "SMARTZOOM", B, 1, nullptr, 4},
    {kBrowser, "SMARTZOOM_TYPE", I, 2, nullptr, 4},
    {kBrowser, "SMARTZOOM_POS", I, 0, nullptr, 4},
    {kBrowser, "ANIMATIONZOOM_AUTO_VIEWPORT_MOVE", B, 1, nullptr, 4},
    {kBrowser, "ZOOM_IN_MAX_RATE", I, 400, nullptr, 4},
    {kBrowser, "SMARTZOOM_IN_MAX_RATE", I, 400, nullptr, 4},
    {kBrowser, "ZOOM_OUT_MIN_RATE", I, 25, nullptr, 4},
    {kBrowser, "ZOOM_OUT_MIN_RATE_MOBILEPAGE", I, 100, nullptr, 4},
    {kBrowser, "ZOOM_IN_FIX_RATE", I, 100, nullptr, 4},
    {kBrowser, "ZOOM_IN_FIX_RATE_OSR", I, 100, nullptr, 4},
    {kBrowser, "PASSWORD_MANAGER", B, 1, nullptr, 4},
    {kBrowser, "MASTER_PASSWORD", S, 0, "", 1},
    {kBrowser, "FIXED_LAYOUT_WIDTH", I, 1000, nullptr, 4},
    {kBrowser, "FIXED_LAYOUT_HEIGHT", I, 0, nullptr, 4},
    {kBrowser, "INLINE_FITTING_LAYOUT_WIDTH", I, 0, nullptr, 4},
    {kBrowser, "OSR_LAYOUT_WIDTH", I, 0, nullptr, 4},
    {kBrowser, "MOBILE_LAYOUT_ALGORITHM", I, 2, nullptr, 4},
    {kBrowser, "USER_AGENT", I, 2, nullptr, 4},
    {kBrowser, "DOUBLE_BUFFERING", I, 2, nullptr, 4},
    {kBrowser, "WEB_SEARCH_ENGINE", I, 0, nullptr, 4},
    {kBrowser, "SCRIPT_JIT_COMPILATION", B, 0, nullptr, 4},
    {kBrowser, "OPTIMIZATION_MODE", B, 0, nullptr, 4},
    {kBrowser, "INPUTMODE", I, 2, nullptr, 4},
    {kBrowser, "SURFACE_SIZE_X", I, 200, nullptr, 4},
    {kBrowser, "SURFACE_SIZE_Y", I, 200, nullptr, 4},
    {kBrowser, "PANNING_WITH_TILE_IMAGE", B, 0, nullptr, 4},
    {kBrowser, "SURFACE_UPDATE_GRADUALLY", B, 1, nullptr, 4},
    {kBrowser, "UPDATE_SURFACE_INTERVAL", I, 500, nullptr, 4},
    {kBrowser, "UPDATE_SURFACE_AMOUNT_X", I, 50, nullptr, 4},
    {kBrowser, "UPDATE_SURFACE_AMOUNT_Y", I, 50, nullptr, 4},
    {kBrowser, "SURFACE_UPDATE_MAX_HEIGHT", I, 400, nullptr, 4},
    {kWeb, "SMART_FRAME", B, 1, nullptr, 4},
    {kWeb, "HISTORY_EXPIRED_DAY", I, 0, nullptr, 4},
    {kWeb, "BLOCK_POPUP", B, 1, nullptr, 4},
    {kSecurity, "PROTOVER", I, 7, nullptr, 4},
    {kSecurity, "VERIFYSERVER", B, 1, nullptr, 4},
    {kFeed, "CHECK_FOR_UPDATE", I, 0, nullptr, 4},
    {kFeed, "MAXIMUM_FEED_ITEMS", I, 25, nullptr, 4},
    {kFeed, "FIlTER", I, 0, nullptr, 4},
    {kFeed, "SORT", I, 0, nullptr, 4},
    {kFeed, "ORDER", I, 0, nullptr, 4},
};

// Every string default's write size is its length + 1; every other is 4.
constexpr bool SizesMatchDefaults() {
  // For example, "gzip, deflate" has 13 characters and needs 14. Editing a default text without
  // its size stops the build.
  for (const uiSettingRow& row : kRows) {
    if (row.type != S && row.size != 4) return false;
    if (row.type == S && row.size != std::char_traits<char>::length(row.text) + 1) return false;
  }
  return true;
}
static_assert(SizesMatchDefaults(), "a default write size differs from its text");
static_assert(std::char_traits<char>::length(kWapProfile) == 46 && std::char_traits<char>::length(kHomePage) == 21);

// Properties of the core view's settings object that written values go to.
constexpr uint32_t kCoreSmartFrameA = 1;
constexpr uint32_t kCoreSmartFrameB = 2;
// Has the same number as kCoreSmartFrameB, but this one goes through SetInt and the other through
// SetBool, so the setter matters as much as the number.
constexpr uint32_t kCoreBufferingMode = 2;
constexpr uint32_t kCoreTextOnly = 4;
constexpr uint32_t kCoreMultimedia = 5;
constexpr uint32_t kCoreScript = 9;
constexpr uint32_t kCoreXmlStylesheet = 11;

uiSettings* g_settings = nullptr;
uiCoreViewOfController g_coreViewOf = nullptr;

// Rows are recognised by their exact, case-sensitive names and not by number. Renaming a section
// or key in the table without the matching test in PushToCore would silently end its effect on the
// core view.
bool Is(const uiSettingRow& row, const char* section, const char* key) {
  return std::strcmp(row.section, section) == 0 && std::strcmp(row.key, key) == 0;
}

// Shared by Read and PushToCore, so that both directions agree on which key stays out of the
// store.
bool IsFontZoom(const uiSettingRow& row) { return Is(row, kBrowser, "FONT_ZOOM_LEVEL"); }

IEngineView* CoreViewOf(uiWebView* controller) {
  return controller && g_coreViewOf ? g_coreViewOf(controller) : nullptr;
}

// The stored default 4 gives UTF-8; any number outside 0 to 5, negative ones included, gives
// EUC-KR.
const char* CharsetName(int32_t value) {
  switch (value) {
    case 0: return "US-ASCII";
    case 1: return "ISO-8859-1";
    case 2: return "UTF-16BE";
    case 3: return "UTF-16LE";
    case 4: return "UTF-8";
    case 5: return "Big5";
    default: return "EUC-KR";
  }
}

// The settings object of the core view pushed into (one reference), or null.
class CoreSettings {
 public:
  explicit CoreSettings(IEngineView* view) {
    // The pointer is reset on failure so that the destructor releases only a reference that was
    // really obtained.
    if (view && fw_Failed(view->GetSettings(&m_settings))) m_settings = nullptr;
  }
  ~CoreSettings() {
    if (m_settings) m_settings->Release();
  }
  // A copy would release the single reference a second time.
  CoreSettings(const CoreSettings&) = delete;
  CoreSettings& operator=(const CoreSettings&) = delete;
  // Does not check for null: test the object as a bool before using it.
  IEngineSettings* operator->() const { return m_settings; }
  explicit operator bool() const { return m_settings != nullptr; }

 private:
  IEngineSettings* m_settings = nullptr;
};

// Hands a written integer or boolean value to the core view; true when the
// write is taken there and must not reach the store.
bool PushToCore(const uiSettingRow& row, IEngineView* view, int32_t value) {
  // A percentage becomes a factor, so 150 is sent as 1.5. The answer is true even without a view,
  // which keeps this key from ever reaching the store; the value then has no effect.
  if (IsFontZoom(row)) {
    if (view) view->SetTextZoom(float(value) * 0.01f);
    return true;
  }
  if (!view) return false;
  // Only the low byte counts, as in the boolean branch of Write: 1 gives 1, while 256 gives 0.
  const uint8_t flag = uint8_t(value & 0xff);
  if (Is(row, kStorage, "HISTORY_ITEM_COUNT")) {
    // A view without a history object still keeps the value in the store:
    // the user's choice is not dropped.
    IEngineHistory* history = nullptr;
    // The history object comes with a reference, which is given back once the limit is set.
    if (fw_Succeeded(view->GetHistory(&history)) && history) {
      history->SetMaxCount(value);
      history->Release();
    }
    return false;
  }
  CoreSettings settings(view);
  if (!settings) return false;
  if (Is(row, kBrowser, "TEXT_MODE")) {
    uint8_t current = 1;
    // This core property holds the opposite of the key. With the key at 1 and the property at 1,
    // it is set to 0; if the property is already 0, nothing is sent.
    if (fw_Succeeded(settings->GetBool(kCoreTextOnly, &current)) && current == flag) {
      settings->SetBool(kCoreTextOnly, uint8_t(!flag), 1);
    }
  } else if (Is(row, kBrowser, "HANDHELD_MEDIA")) {
    settings->SetBool(CORE_SETTING_HANDHELD_MEDIA, flag, 1);
  } else if (Is(row, kBrowser, "XML_STYLESHEET")) {
    settings->SetBool(kCoreXmlStylesheet, flag, 1);
  } else if (Is(row, kBrowser, "JAVA_SCRIPT")) {
    settings->SetBool(kCoreScript, flag, 1);
  } else if (Is(row, kBrowser, "LOAD_MULTIMEDIA")) {
    settings->SetBool(kCoreMultimedia, flag, 1);
  } else if (Is(row, kBrowser, "DOUBLE_BUFFERING")) {
    // 0, 1 and anything else become 3, 4 and 5, so the default of 2 sends 5.
    settings->SetInt(kCoreBufferingMode, value == 0 ? 3 : value == 1 ? 4 : 5, 0);
  } else if (Is(row, kBrowser, "DEFAULT_FONT_HEIGHT")) {
    settings->SetInt2(CORE_SETTING_FONT_HEIGHT, value, 0);
  } else if (Is(row, kWeb, "SMART_FRAME")) {
    settings->SetBool(kCoreSmartFrameA, flag, 0);
    settings->SetBool(kCoreSmartFrameB, flag, 0);
  } else if (Is(row, kHttp, "WEBVIEW_DEFAULT_CHARSET")) {
    fwWString name;
    // A name that cannot be decoded leaves the core view's charset alone; the number still goes to
    // the store.
    if (name.Decode(CHARSET_DEFAULT, CharsetName(value)) && name.GetBuffer()) {
      settings->SetString(CORE_SETTING_DEFAULT_CHARSET, name.GetBuffer(), 1);
    }
  }
  // The core view has taken the value for now, but false sends it on to the store so that it also
  // outlasts the view.
  return false;
}

}  // namespace

void ui_SetSettingsCoreViewResolver(uiCoreViewOfController resolver) { g_coreViewOf = resolver; }

uiSettings::uiSettings() : fwNamedObject("browseruiapp") {}

uiSettings::~uiSettings() {
  if (m_store) m_store->Release();
  // Only the object in the slot may clear it. ReleaseInstance relies on this to let the next
  // GetInstance build a new one.
  if (g_settings == this) g_settings = nullptr;
}

uiSettings* uiSettings::GetInstance() {
  if (!g_settings) {
    uiSettings* settings = new (std::nothrow) uiSettings();
    if (!settings) return nullptr;
    // The slot is filled before the defaults are written, so a call to GetInstance during that
    // work finds this object and does not build another. The result of InitDefaults is not
    // checked: without a store the object still exists, and its store accesses answer 0.
    g_settings = settings;
    settings->InitDefaults();
  }
  return g_settings;
}

uiSettings* uiSettings::PeekInstance() { return g_settings; }

void uiSettings::ReleaseInstance() {
  delete g_settings;  // the destructor clears the slot
}

int uiSettings::InitDefaults() {
  fwRef holder;
  if (fw_CreateInstance(&holder, CLSID_SETTINGS_STORE) && holder) {
    // A repeated call replaces the store only after a new one was created; the member then holds
    // its own reference, which the destructor releases.
    if (m_store) m_store->Release();
    m_store = holder.As<ISettingsStore>();
    m_store->AddRef();
  }
  int result = 0;
  // The defaults of a first start reach the file in one write.
  mwSettingsSaveHold hold;
  for (uint32_t key = 0; key < UI_SETTING_KEY_COUNT; ++key) {
    // Both are set afresh on each pass because a read may change them. For a string the four bytes
    // are the whole capacity: the read only probes whether the key is there, and its content is
    // discarded.
    int32_t value = 0;
    uint32_t size = 4;
    result = Access(nullptr, UI_SETTING_READ, key, &value, &size, 0);
    // Writes only where the read failed, so values the user has chosen survive a restart. The text
    // zoom takes this way every time: with no controller its read answers 0, and its write then
    // answers 1 without touching the store.
    if (!result) result = Access(nullptr, UI_SETTING_WRITE, key, nullptr, nullptr, 1);
  }
  return result;
}

int uiSettings::Access(uiWebView* controller, int operation, uint32_t key, void* buffer, uint32_t* size,
                       uint8_t useDefault) {
  // Read and Write index the table unchecked and depend on this test.
  if (key >= UI_SETTING_KEY_COUNT) return 0;
  const uiSettingRow& row = kRows[key];
  if (operation != UI_SETTING_READ) return Write(controller, key, buffer, size, useDefault != 0);
  if (!useDefault) return Read(controller, key, buffer, size);
  if (row.type == S) {
    if (!size) return 0;
    *size = row.size;
    return 1;
  }
  if (!buffer) return 0;
  // Copies four bytes even for a boolean, so the caller's buffer must hold a whole 32-bit word.
  std::memcpy(buffer, &row.value, sizeof row.value);
  if (size) *size = 4;
  return 1;
}

int uiSettings::Read(uiWebView* controller, uint32_t key, void* buffer, uint32_t* size) {
  const uiSettingRow& row = kRows[key];
  if (IsFontZoom(row)) {
    // The text zoom lives in the core view only: the store never holds it
    // (a lookup there would add an empty key to the file at every start).
    IEngineView* view = CoreViewOf(controller);
    float zoom = 0.0f;
    if (!view || !buffer || fw_Failed(view->GetTextZoom(&zoom))) return 0;
    // Adding a half before the cut rounds positive zooms to the nearest percent: 0.999 gives about
    // 100.4 and so 100.
    const double rounded = double(zoom * 100.0f) + 0.5;
    // Converting a number outside the 32-bit range is undefined. Written as a negated test, it
    // also refuses NaN, for which both comparisons are false.
    if (!(rounded > -2147483648.0 && rounded < 2147483648.0)) return 0;
    int32_t percent = int32_t(rounded);
    std::memcpy(buffer, &percent, sizeof percent);
    return 1;
  }
  mwSettingsEntry* entry = nullptr;
  // No store, a failed lookup and a failed typed read all answer 0, which InitDefaults takes as a
  // sign to write the default.
  if (!m_store || fw_Failed(m_store->Find(row.section, row.key, &entry))) return 0;
  return fw_Succeeded(m_store->Read(entry, row.type, buffer, size)) ? 1 : 0;
}

int uiSettings::Write(uiWebView* controller, uint32_t key, const void* buffer, const uint32_t* size,
                      bool useDefault) {
  const uiSettingRow& row = kRows[key];
  const char* text = nullptr;
  int32_t value = 0;
  uint32_t length = 0;
  if (useDefault) {
    text = row.text;
    value = row.value;
    length = row.size;
  } else {
    if (!buffer) return 0;
    if (row.type == S) {
      // The buffer holds the address of the text, not the text itself. Passing the characters
      // directly would make their first bytes be used as a pointer.
      std::memcpy(&text, buffer, sizeof text);
      if (!text) return 0;
    } else {
      std::memcpy(&value, buffer, sizeof value);
    }
    // A size given by the caller is used as it is; without one, "abc" counts as 4 with its end
    // byte.
    length = size ? *size : (row.type == S ? uint32_t(std::strlen(text) + 1) : 4);
  }
  // Strings are never offered to the core view. For the other keys the push comes first, so the
  // view may already show a new value when the store then refuses it.
  if (row.type != S && PushToCore(row, CoreViewOf(controller), value)) return 1;
  mwSettingsEntry* entry = nullptr;
  if (!m_store || fw_Failed(m_store->Find(row.section, row.key, &entry))) return 0;
  if (row.type == B) {
    uint8_t flag = uint8_t(value & 0xff);
    return fw_Succeeded(m_store->Write(entry, B, &flag, length)) ? 1 : 0;
  }
  const void* stored = row.type == S ? static_cast<const void*>(text) : static_cast<const void*>(&value);
  return fw_Succeeded(m_store->Write(entry, row.type, stored, length)) ? 1 : 0;
}

bool ui_IsStartUrl(const char* text) {
  if (!text) return false;
  for (const char* p = text; *p; ++p) {
    // The cast keeps bytes from 0x80 up, such as those of UTF-8 text, from counting as negative
    // and being refused as control characters where char is signed.
    if (static_cast<unsigned char>(*p) <= 0x20 || *p == 0x7f) return false;
  }
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!alpha(text[0])) return false;
  const char* p = text + 1;
  while (alpha(*p) || digit(*p) || *p == '+' || *p == '-' || *p == '.') ++p;
  if (*p != ':') return false;
  size_t schemeLength = size_t(p - text);
  if (std::strncmp(p, "://", 3) == 0) return p[3] != 0;
  if (schemeLength == 5) {
    const char* about = "about";
    for (size_t i = 0; i < 5; ++i) {
      // Setting bit 0x20 folds capitals to small letters, so "About:blank" passes too. The scan
      // above admits only letters, digits, "+", "-" and ".", and of these only letters can match.
      if ((text[i] | 0x20) != about[i]) return false;
    }
    return p[1] != 0;
  }
  // Other schemes without "://" end here, such as "offline:favorite", whose scheme has 7 letters.
  return false;
}

int uiSettings::StoreStartUrl(const char* startText) {
  if (!ui_IsStartUrl(startText)) return 0;
  uint32_t size = uint32_t(std::strlen(startText) + 1);
  // Passes the address of the pointer, as Write expects for strings. "about:blank" goes with a
  // size of 12, its 11 characters and the end byte.
  return Access(nullptr, UI_SETTING_WRITE, KEY_HOME_URL, &startText, &size, 0);
}
