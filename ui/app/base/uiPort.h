// The application port: the plain functions through which the browser
// application, its screens, the view and the download agents ask the device
// for values (request-header defaults, the UI language, free memory) and hand
// it events. On this device most hooks have fixed answers; the callers react
// to those answers. Content kinds, media tables, save folders, the mailto:
// parser, the widget runner and the font-collection extraction sit here too.
//
// UI thread only. The language word, the navigation counters and the
// installed platform (uiPortPlatform) are the only state.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "framework/fwResult.h"
#include "ui/toolkit/uiPortHooks.h"
#include "ui/toolkit/uiTexts.h"

// ---- Request-header defaults, language, memory, debug lines ----------------

// Copies header item 0-6 (with its NUL) into `buffer`, which holds `size`
// bytes (1024 at the callers). FW_PORT_OK; FW_PORT_FAIL for another item, no
// buffer or a buffer too small, writing nothing.
fwResult ui_PortGetRequestHeaderDefault(uint32_t item, char* buffer, size_t size);

// Free physical memory in bytes, at most 0x7FFFFFFF.
uint32_t ui_PortGetAvailableMemory();

// Formats into a 3000-byte line (at most 2999 characters) and hands it to the
// framework's debug output; a format of 3000 characters or more is dropped.
constexpr size_t UI_PORT_LINE_SIZE = 3000;
void ui_PortDebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ui_PortDebugPrintfV(const char* format, va_list args);
// "%30s  %6d  %s" with the file name after the path's last backslash, the
// line and the formatted text.
void ui_PortLogWithLocation(const char* path, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// As ui_PortDebugPrintf, and the line goes into the trace file as well.
void ui_PortTracePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- Hooks with fixed answers ---------------------------------------------

void ui_PortNotifyActive(uint32_t state);
// `host` holds 64 bytes. FW_PORT_FAIL: no proxy on this device.
fwResult ui_PortGetProxyServer(char* host, uint32_t* port);
// FW_PORT_FAIL, both buffers left as they are (the callers clear them).
fwResult ui_PortGetProxyCredentials(char* user, char* password);
void ui_PortOnCommandHook();
bool ui_PortToggleFullScreen(uintptr_t on);
uint32_t ui_PortGetScreenViewState();
void ui_PortSendUrl(const char* url, uint32_t length);
bool ui_PortSendDtmf(const char* tones);
bool ui_PortAddPhonebookEntry(const char* number, const char* name);
uint32_t ui_PortIsBookmarkSyncEnabled();
bool ui_PortIsBookmarkLinked(uint32_t keyLowByte, uintptr_t reserved1, uintptr_t reserved2);
uint32_t ui_PortNewBookmarkKey();

// What the favorites hand the platform for a bookmark. `operation` is 1 for
// the first export, 2 for an update and 3 for a removal.
struct uiPortBookmarkRecord {
  uint32_t operation;
  const char* title;
  const char* url;
  const void* favicon;  // packed pixels, or null
  uint32_t faviconWidth;
  uint32_t faviconHeight;
};

// The platform behind the bookmark-linking and download hooks: the port asks
// the installed object, and this device's object gives the fixed answers
// below (no linking, key 0, nothing exported; no download confirmation, the
// file system's free room, no end-notification address, a handed-over
// download taken as stored).
// Another platform, such as a test's recorder, derives and is installed
// with ui_PortSetPlatform.
class uiPortPlatform {
 public:
  virtual ~uiPortPlatform() = default;
  virtual uint32_t IsBookmarkSyncEnabled() { return 0; }
  virtual bool IsBookmarkLinked(uint32_t /*keyLowByte*/) { return false; }
  virtual uint32_t NewBookmarkKey() { return 0; }
  virtual void ExportBookmark(uint32_t /*key*/, const uiPortBookmarkRecord* /*record*/) {}
  virtual void BeforeBookmarkScan() {}
  virtual bool OmaQueryFinish() { return false; }
  virtual bool FillMimeBuffers(char* /*small*/, char* /*large*/) { return false; }
  virtual bool ConfirmDownload() { return false; }
  virtual void FillOmaBuffers(const char* /*url*/, int32_t /*status*/, char* /*urlBuffer*/, char* /*bodyBuffer*/) {}
  virtual uint32_t GetFreeDownloadSpace();
  virtual bool OnOmaContent(uintptr_t /*kind*/, uintptr_t /*data*/) { return false; }
  virtual bool HandOverDownload(uintptr_t /*bytes*/, uintptr_t /*count*/, const char* /*contentType*/) {
    return true;
  }
};
// Installs the platform the hooks ask (not owned; null goes back to the
// device's own) and answers the one installed before.
uiPortPlatform* ui_PortSetPlatform(uiPortPlatform* platform);
void ui_PortExportBookmark(uint32_t key, const uiPortBookmarkRecord* record);
void ui_PortBeforeBookmarkScan();
bool ui_PortOmaQueryFinish();
// `small` holds 64 bytes, `large` 256; both stay empty.
bool ui_PortFillMimeBuffers(char* small, char* large);
bool ui_PortConfirmDownload();
// The address and body of a download's end notification: `urlBuffer` holds
// 2048 bytes, `bodyBuffer` 512, both cleared by the caller. The device fills
// neither (the transfer then sends no notification); an installed platform
// may.
void ui_PortFillOmaBuffers(const char* url, int32_t status, char* urlBuffer, char* bodyBuffer);
uint32_t ui_PortGetFreeDownloadSpace();
bool ui_PortOnOmaContent(uintptr_t kind, uintptr_t data);
bool ui_PortHandOverDownload(uintptr_t data1, uintptr_t data2, const char* fileName);
void ui_PortOnMediaRelease();
void ui_PortOnLayoutRelease();

// The names the view, the application and the download screens use for the
// same hooks.
inline fwResult ui_PortGetHeaderItem(uint32_t item, char* buffer, size_t size) {
  return ui_PortGetRequestHeaderDefault(item, buffer, size);
}
inline void ui_PortCommandHook() { ui_PortOnCommandHook(); }
inline bool ui_PortSendTones(const char* tones) { return ui_PortSendDtmf(tones); }
// The view hands name first, number second.
inline bool ui_PortAddContact(const char* name, const char* number) {
  return ui_PortAddPhonebookEntry(number, name);
}
inline void ui_PortReleaseDownload() { ui_PortOnMediaRelease(); }
inline void ui_PortOnApplicationClose() { ui_PortOnLayoutRelease(); }
// Stores a finished download's bytes in a new file at `savePath` (a path
// under "download/"; when that file exists, the name is made unique with
// ui_MakeUniqueFileName) and hands it to the platform. True when the whole
// file was written; a failed write leaves no partial file.
bool ui_PortSaveDownload(const uint8_t* bytes, uint32_t count, const char* contentType, const char* savePath);

// ---- Content kinds and media types ----------------------------------------

enum uiContentKind : uint32_t {
  CONTENT_KIND_NONE = 0,
  CONTENT_KIND_IMAGE = 1,
  CONTENT_KIND_APPLICATION = 2,
  CONTENT_KIND_SOUND = 3,
  CONTENT_KIND_ADDRESS_CARD = 4,
  CONTENT_KIND_DRM = 7,
  CONTENT_KIND_MP3 = 8,
  CONTENT_KIND_STREAMING = 9,
};
uint32_t ui_GetContentKindByMime(const char* contentType);
uint32_t ui_GetContentKindByExtension(const char* extension);
bool ui_PortIsMediaType(const char* contentType);
inline bool ui_PortIsDownloadable(const char* contentType) { return ui_PortIsMediaType(contentType); }

// ---- Save operations and type tables --------------------------------------

// The folder text with its NUL goes into `buffer` of `size` bytes. The
// answers are the callers' (FW_PORT_OK, or 1); 0 when the text does not fit.
fwResult ui_PortGetSaveFolderByCode(uint32_t code, uintptr_t ignored, char* buffer, size_t size);
uint32_t ui_PortGetSaveFolderByMime(uintptr_t ignored1, const char* contentType, uintptr_t ignored2, char* buffer,
                                    size_t size);
uint32_t ui_PortGetDownloadPath(const char* fileName, uintptr_t ignored, char* buffer, size_t size);
uint32_t ui_PortIsSavableType(const char* contentType);
uint32_t ui_PortIsJavaArchiveType(const char* contentType);
uint32_t ui_PortIsInlineType(const char* contentType);
// The extension of the first row whose type the text contains, or null.
const char* ui_PortGetExtensionForType(const char* contentType);
// Replace `text` (a buffer of `size` bytes) by the first table entry it
// contains: 1; 0 and unchanged when none is contained or it does not fit.
uint32_t ui_PortNormalizeType(char* text, size_t size);
uint32_t ui_PortNormalizeDocumentType(char* text, size_t size);

// ---- Text helpers -----------------------------------------------------------

// Mode 0 lower-cases A-Z, mode 1 upper-cases a-z; other modes copy nothing.
// Copies at most size - 1 bytes and writes no NUL (callers clear first).
uint32_t ui_PortConvertCase(uint32_t mode, const char* source, char* destination, size_t size);
void ui_PortWidenText(const char* text, uint32_t count, char16_t* destination);
void ui_PortNarrowText(const char16_t* units, uint32_t count, char* destination);
// What follows the first `key` up to the next "&" or the end, cut to fit
// `size` bytes with a NUL: 1; 0 when the key does not occur or an argument is
// missing.
uint32_t ui_PortGetQueryValue(const char* text, const char* key, char* destination, size_t size);
// "%" and two hexadecimal digits become that byte; the result (cut to fit)
// ends in a NUL. 1; 0 without arguments or room.
uint32_t ui_PortPercentDecode(const char* text, char* destination, size_t size);

// ---- Device schemes and mailto ----------------------------------------------

// Six texts from the system allocator, empty (allocated "") when absent.
struct uiMailtoRecord {
  char* to;
  char* cc;
  char* bcc;
  char* subject;
  char* body;
  char* other;
};
// 1 with the record filled, 0 otherwise (the record then holds empty texts
// when it was given). Free the texts with ui_PortFreeMailto.
uint32_t ui_PortParseMailto(const char* link, uiMailtoRecord* record);
void ui_PortFreeMailto(uiMailtoRecord* record);
uint32_t ui_PortGetDeviceSchemeCode(const char* link);
uint32_t ui_PortDispatchDeviceScheme(uint32_t code, const char* link);

// ---- Widget runner ----------------------------------------------------------

uint32_t ui_PortRunWidget(const char* widgetPath, const char* contentType);
bool ui_PortSendToWidgetRunner(const char* path);
uint32_t ui_PortStartWidgetRunner(const char* path);

// ---- Font extraction ----------------------------------------------------------

uint32_t ui_PortExtractFontFromCollection(const char* fontName);
uint32_t ui_PortTableChecksum(const uint8_t* table, uint32_t length);

// ---- Navigation timing --------------------------------------------------------

void ui_PortResetNavigationTimes();
// Index 0-4; another index adds nothing and answers 0.
uint32_t ui_PortAddNavigationTime(uint32_t index, uint32_t amount);
void ui_PortPrintNavigationTimes(const char* url);

// ---- Device questions with fixed answers ----------------------------------------

// Questions and notices of the device interface that nothing in the browser
// asks; this device answers each the same way every time.
const char* ui_PortGetNetworkType();       // "cdma"
const char* ui_PortGetTempFilePath();      // "tmp/a.tmp"
uint32_t ui_PortGetConnectTimeout();       // 120 (seconds)
uint32_t ui_PortGetMaxDownloadSize();      // 204800 bytes
uint32_t ui_PortGetMaxUploadSize();        // 204800 bytes
uint32_t ui_PortGetMaxPageSize();          // 1000000 bytes
int32_t ui_PortGetSignalStrength();        // -1: not known
uint32_t ui_PortGetCallState();            // 0: no call
bool ui_PortIsRoaming();                   // false
bool ui_PortIsNetworkAvailable();          // true
// Writes the reserve a device would keep back (0x200000 bytes) and answers
// FW_PORT_FAIL: this device keeps none.
fwResult ui_PortGetMemoryReserve(uint32_t* bytes);
fwResult ui_PortOnNetworkIdle();           // FW_PORT_OK
// FW_E_INVALID_HANDLE without a window, else FW_PORT_OK.
fwResult ui_PortOnWindowShown(void* window);
// MW_E_INVALID_PARAMETER without a text, else FW_PORT_OK.
fwResult ui_PortOnStatusText(const char* text);
// FW_OK for a status of 0 or more, FW_FAIL for a negative one.
fwResult ui_PortResultOfStatus(int32_t status);
// Whether the stream has met its end (its end-of-file state).
bool ui_PortIsEndOfStream(FILE* stream);
