// The browser's persistent preferences: 89 keys, each a small number bound to
// a section, a key name, a value type and a default, kept in the middleware's
// typed settings store ("cwconfiguration.ini"). One singleton reads a key,
// writes a key or yields its default; its creation writes the default of
// every key that is missing; some written values go into a core view at once.
//
// How a value travels through Access (buffer and size):
// - Read: an integer arrives as a signed 32-bit word, a boolean as one byte
//   (callers clear the whole word first and test its low byte), a string is
//   copied with a zero byte at its end: *size is the capacity on entry and the
//   number of characters copied on return (a string read needs a size).
// - Write: the buffer points to an int32_t holding the integer or the boolean
//   (0/1; its low byte counts), or to a `const char*` holding the address of
//   the zero-ended text; *size is 4, or the text's length + 1.
// - Default (use-default byte set): a read of an integer or boolean key stores
//   the default as a full 32-bit word and 4 in *size; a read of a string key
//   stores only the size its default needs and leaves the buffer alone. A
//   write ignores buffer and size (both may be null) and stores the default.
//
// UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "middleware/services/mwSettingsStore.h"

class IEngineView;
class uiWebView;

enum uiSettingKey : uint32_t {
  KEY_CACHE = 0,
  KEY_COOKIE = 1,
  KEY_HISTORY_ITEM_COUNT = 2,
  KEY_ACCEPT_ENCODING = 3,
  KEY_ACCEPT = 4,
  KEY_ACCEPT_LANGUAGE = 5,
  KEY_ACCEPT_CHARSET = 6,
  KEY_WAP_PROFILE = 7,
  KEY_CUSTOM_HEADER = 8,
  KEY_USER_AGENT_PORTRAIT = 9,
  KEY_USER_AGENT_LANDSCAPE = 10,
  KEY_POST_CONTENT_TYPE = 11,
  KEY_CSS_ENABLE = 12,
  KEY_RETRY = 13,
  KEY_FILE_UPLOAD_RETRY = 14,
  KEY_MAX_COOKIE_COUNT = 15,
  KEY_SUPPORT_REFERRER = 16,
  KEY_REDIRECTION_DEFAULT_CACHABLE = 17,
  KEY_MIME_PRECACHE_DEFAULT = 18,
  KEY_MAX_REDIRECT_COUNT = 19,
  KEY_DEFAULT_CACHE_SECOND = 20,
  KEY_APPLY_DEFAULT_CACHE_SECOND_ON_HTML = 21,
  KEY_ALLOW_COOKIE = 22,
  KEY_MULTIPART_DEFAULT_CACHE = 23,
  KEY_COOKIE_DOMAIN_COMPARE = 24,
  KEY_STRONG_EXPIRE_CHECK = 25,
  KEY_WEBVIEW_DEFAULT_CHARSET = 26,
  KEY_DEFAULT_FONT_HEIGHT = 27,
  KEY_TEXT_MODE = 28,
  KEY_JAVA_SCRIPT = 29,
  KEY_LOAD_MULTIMEDIA = 30,
  KEY_HANDHELD_MEDIA = 31,
  KEY_XML_STYLESHEET = 32,
  KEY_FLASH = 33,
  KEY_TEXT_WRAPPING = 34,
  KEY_AUTOFILL = 35,
  KEY_HOME_URL = 36,
  KEY_FONT_ZOOM_LEVEL = 37,
  KEY_OFFLINEMODE = 38,
  KEY_MULTIWINDOW = 39,
  KEY_LAST_PAGE_SEARCH = 40,
  KEY_START_WITH = 41,
  KEY_LAST_URL = 42,
  KEY_FAST_IMAGESCROLL = 43,
  KEY_FAST_IMAGEWIDTH = 44,
  KEY_FAST_IMAGEHEIGHT = 45,
  KEY_AUTO_FIT_TO_SCREEN = 46,
  KEY_AUTO_BLOCK_FITTING = 47,
  KEY_SMARTZOOM = 48,
  KEY_SMARTZOOM_TYPE = 49,
  KEY_SMARTZOOM_POS = 50,
  KEY_ANIMATIONZOOM_AUTO_VIEWPORT_MOVE = 51,
  KEY_ZOOM_IN_MAX_RATE = 52,
  KEY_SMARTZOOM_IN_MAX_RATE = 53,
  KEY_ZOOM_OUT_MIN_RATE = 54,
  KEY_ZOOM_OUT_MIN_RATE_MOBILEPAGE = 55,
  KEY_ZOOM_IN_FIX_RATE = 56,
  KEY_ZOOM_IN_FIX_RATE_OSR = 57,
  KEY_PASSWORD_MANAGER = 58,
  KEY_MASTER_PASSWORD = 59,
  KEY_FIXED_LAYOUT_WIDTH = 60,
  KEY_FIXED_LAYOUT_HEIGHT = 61,
  KEY_INLINE_FITTING_LAYOUT_WIDTH = 62,
  KEY_OSR_LAYOUT_WIDTH = 63,
  KEY_MOBILE_LAYOUT_ALGORITHM = 64,
  KEY_USER_AGENT = 65,
  KEY_DOUBLE_BUFFERING = 66,
  KEY_WEB_SEARCH_ENGINE = 67,
  KEY_SCRIPT_JIT_COMPILATION = 68,
  KEY_OPTIMIZATION_MODE = 69,
  KEY_INPUTMODE = 70,
  KEY_SURFACE_SIZE_X = 71,
  KEY_SURFACE_SIZE_Y = 72,
  KEY_PANNING_WITH_TILE_IMAGE = 73,
  KEY_SURFACE_UPDATE_GRADUALLY = 74,
  KEY_UPDATE_SURFACE_INTERVAL = 75,
  KEY_UPDATE_SURFACE_AMOUNT_X = 76,
  KEY_UPDATE_SURFACE_AMOUNT_Y = 77,
  KEY_SURFACE_UPDATE_MAX_HEIGHT = 78,
  KEY_SMART_FRAME = 79,
  KEY_HISTORY_EXPIRED_DAY = 80,
  KEY_BLOCK_POPUP = 81,
  KEY_PROTOVER = 82,
  KEY_VERIFYSERVER = 83,
  KEY_CHECK_FOR_UPDATE = 84,
  KEY_MAXIMUM_FEED_ITEMS = 85,
  KEY_FILTER = 86,
  KEY_SORT = 87,
  KEY_ORDER = 88,
};
constexpr uint32_t UI_SETTING_KEY_COUNT = 89;

// Operations of uiSettings::Access.
constexpr int UI_SETTING_READ = 0;
constexpr int UI_SETTING_WRITE = 1;

// How the settings reach the core view of a view controller. The view
// controller installs it; until then (and with null) a controller has no
// core view here, and accesses go on as without one.
typedef IEngineView* (*uiCoreViewOfController)(uiWebView* controller);
void ui_SetSettingsCoreViewResolver(uiCoreViewOfController resolver);

// Lives until the main frame's teardown deletes it (ReleaseInstance), or at
// the latest with the application's component objects, before the store it
// holds goes with the middleware.
class uiSettings : public fwNamedObject {
 public:
  // The singleton, made on first use: no store, then InitDefaults.
  static uiSettings* GetInstance();
  // The singleton when it exists, without making it.
  static uiSettings* PeekInstance();
  // Deletes the singleton and clears its slot; the next GetInstance builds a
  // fresh one.
  static void ReleaseInstance();

  ~uiSettings() override;

  // Reads (operation 0) or writes (any other) a key, or its default when
  // `useDefault` is non-zero. 1 on success, 0 on failure; a key above 88
  // answers 0 and touches nothing.
  int Access(uiWebView* controller, int operation, uint32_t key, void* buffer, uint32_t* size, uint8_t useDefault);

  // Creates the store and writes the default of every key that does not read
  // back with its type; answers the result of the last access.
  int InitDefaults();

  // Keeps a start text as the home page (KEY_HOME_URL) only when it is a
  // URL (ui_IsStartUrl): an empty text or a mode such as "offline:favorite"
  // leaves the stored home page as it is. 1 when stored.
  int StoreStartUrl(const char* startText);

 private:
  uiSettings();
  int Read(uiWebView* controller, uint32_t key, void* buffer, uint32_t* size);
  int Write(uiWebView* controller, uint32_t key, const void* buffer, const uint32_t* size, bool useDefault);

  ISettingsStore* m_store = nullptr;
};

// A URL that may stand as the home page: a scheme (a letter, then letters,
// digits, "+", "-", "."), then "://" and at least one more character, or
// "about:" with a name; no spaces or control characters anywhere.
bool ui_IsStartUrl(const char* text);
