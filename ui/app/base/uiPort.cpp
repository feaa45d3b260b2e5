// The application port's platform values, debug lines and hooks. Every hook
// answers what this device answers; the callers' reactions depend on it.
// UI thread only.
#include "ui/app/base/uiPort.h"

#include <cstdio>
#include <cstring>

#include "framework/ids/fwResultCodes.h"
#include "framework/fwMemory.h"
#include "framework/port/fwFile.h"
#include "framework/port/fwRuntime.h"
#include "platform/win32/win32.h"
#include "ui/app/base/uiDownloadManager.h"
#include "ui/pages/uiFileHelper.h"

namespace {

// The device's fixed answers, and the platform the hooks ask now.
uiPortPlatform g_devicePlatform;
// Never null: ui_PortSetPlatform puts the device's object in place of a null one, so the hooks
// call through it without a check.
uiPortPlatform* g_platform = &g_devicePlatform;
uint32_t g_navigationTimes[5] = {};

// An entry's position is the item number callers pass, so entries may not be reordered or removed.
const char* const kHeaderItems[] = {
    "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, multipart/mixed, "
    "multipart/related, */*",
    "utf-8,utf-16,us-ascii,iso8859-1,euc-kr",
    "en; q=1.0, en, *; q=0.5, en",
    "gzip, deflate",
    "",
    "clientid",
    "",  // the value of the custom header
};

// Formats into a line of UI_PORT_LINE_SIZE bytes; false when the format is
// too long to be taken at all.
bool FormatLine(char* line, const char* format, va_list args) {
  // strnlen stops at the limit, so a format without a NUL is not read beyond 3000 bytes. This
  // bounds the format alone; text that grows when expanded is cut by vsnprintf to 2999 characters.
  if (!format || strnlen(format, UI_PORT_LINE_SIZE) >= UI_PORT_LINE_SIZE) return false;
  memset(line, 0, UI_PORT_LINE_SIZE);
  vsnprintf(line, UI_PORT_LINE_SIZE, format, args);
  return true;
}

}  // namespace

fwResult ui_PortGetRequestHeaderDefault(uint32_t item, char* buffer, size_t size) {
  if (!buffer || item >= sizeof(kHeaderItems) / sizeof(kHeaderItems[0])) return FW_PORT_FAIL;
  size_t length = strlen(kHeaderItems[item]);
  // The NUL needs room too: "gzip, deflate" has 13 characters, so a size of 14 succeeds and 13
  // fails with the buffer untouched.
  if (length + 1 > size) return FW_PORT_FAIL;
  memcpy(buffer, kHeaderItems[item], length + 1);
  return FW_PORT_OK;
}


uint32_t ui_PortGetAvailableMemory() {
  MEMORYSTATUS status = {};
  status.dwLength = sizeof(status);
  GlobalMemoryStatus(&status);
  // Capped so that the answer stays positive in a signed 32-bit number: 0xC0000000 free bytes are
  // reported as 0x7FFFFFFF.
  return status.dwAvailPhys > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<uint32_t>(status.dwAvailPhys);
}

void ui_PortDebugPrintfV(const char* format, va_list args) {
  char line[UI_PORT_LINE_SIZE];
  // A refused format leaves the line uninitialised, so it must not be printed.
  if (FormatLine(line, format, args)) fw_DebugPrint(line);
}

void ui_PortDebugPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ui_PortDebugPrintfV(format, args);
  va_end(args);
}

void ui_PortLogWithLocation(const char* path, int line, const char* format, ...) {
  if (!path || !format) return;
  // Only backslashes separate here; a path written with forward slashes is kept whole.
  const char* name = strrchr(path, '\\');
  name = name ? name + 1 : path;
  if (strlen(format) + strlen(name) >= UI_PORT_LINE_SIZE) return;
  char text[UI_PORT_LINE_SIZE];
  va_list args;
  va_start(args, format);
  bool formatted = FormatLine(text, format, args);
  va_end(args);
  // The finished text goes in as an argument, so percent signs in it are not expanded again. The
  // prefix takes at least 40 characters, which leaves the text at most 2959 before the line is
  // cut.
  if (formatted) ui_PortDebugPrintf("%30s  %6d  %s", name, line, text);
}

void ui_PortTracePrintf(const char* format, ...) {
  char line[UI_PORT_LINE_SIZE];
  va_list args;
  va_start(args, format);
  bool formatted = FormatLine(line, format, args);
  va_end(args);
  if (formatted) fw_AppendTraceFile(line);  // adds CR LF
}

// ---- Hooks ------------------------------------------------------------------

void ui_PortNotifyActive(uint32_t) {}
fwResult ui_PortGetProxyServer(char*, uint32_t*) { return FW_PORT_FAIL; }
fwResult ui_PortGetProxyCredentials(char*, char*) { return FW_PORT_FAIL; }
void ui_PortOnCommandHook() {}
bool ui_PortToggleFullScreen(uintptr_t) { return false; }
uint32_t ui_PortGetScreenViewState() { return 0; }
void ui_PortSendUrl(const char*, uint32_t) {}
bool ui_PortSendDtmf(const char*) { return false; }
bool ui_PortAddPhonebookEntry(const char*, const char*) { return false; }
uiPortPlatform* ui_PortSetPlatform(uiPortPlatform* platform) {
  uiPortPlatform* previous = g_platform;
  // The object must outlive its installation. Passing the returned pointer back later restores the
  // earlier platform.
  g_platform = platform ? platform : &g_devicePlatform;
  return previous;
}

// The forwarding hooks read g_platform at each call, so a newly installed platform answers from
// the next call on.
uint32_t ui_PortIsBookmarkSyncEnabled() { return g_platform->IsBookmarkSyncEnabled(); }
bool ui_PortIsBookmarkLinked(uint32_t keyLowByte, uintptr_t, uintptr_t) {
  return g_platform->IsBookmarkLinked(keyLowByte);
}
uint32_t ui_PortNewBookmarkKey() { return g_platform->NewBookmarkKey(); }
void ui_PortExportBookmark(uint32_t key, const uiPortBookmarkRecord* record) {
  g_platform->ExportBookmark(key, record);
}
void ui_PortBeforeBookmarkScan() { g_platform->BeforeBookmarkScan(); }
bool ui_PortOmaQueryFinish() { return g_platform->OmaQueryFinish(); }
bool ui_PortFillMimeBuffers(char* small, char* large) { return g_platform->FillMimeBuffers(small, large); }
bool ui_PortConfirmDownload() { return g_platform->ConfirmDownload(); }
void ui_PortFillOmaBuffers(const char* url, int32_t status, char* urlBuffer, char* bodyBuffer) {
  g_platform->FillOmaBuffers(url, status, urlBuffer, bodyBuffer);
}
uint32_t ui_PortGetFreeDownloadSpace() { return g_platform->GetFreeDownloadSpace(); }
bool ui_PortOnOmaContent(uintptr_t kind, uintptr_t data) { return g_platform->OnOmaContent(kind, data); }
bool ui_PortHandOverDownload(uintptr_t bytes, uintptr_t count, const char* contentType) {
  return g_platform->HandOverDownload(bytes, count, contentType);
}

uint32_t uiPortPlatform::GetFreeDownloadSpace() {
  // The room of the device's file system, as its file layer reports it.
  uint32_t bytes = 0;
  // A failed query answers 0, which callers cannot tell from a full file system.
  return fw_Succeeded(fw_GetFreeSpace(&bytes)) ? bytes : 0;
}

bool ui_PortSaveDownload(const uint8_t* bytes, uint32_t count, const char* contentType, const char* savePath) {
  // Null bytes are accepted with a count of 0, which creates an empty file.
  if (!savePath || !*savePath || (count && !bytes)) return false;
  // The path is allocated here and may differ from savePath; every way out below passes the
  // fw_Free.
  char* path = ui_MakeUniqueFileName(savePath);
  if (!path) return false;
  bool saved = false;
  {
    uiFileHelper file;
    if (file.File() && fw_Succeeded(file.Open(path, "wb"))) {
      uint32_t written = 0;
      // A short write counts as a failure even when the call itself succeeds.
      saved = count == 0 || (fw_Succeeded(file.File()->Write(bytes, count, &written)) && written == count);
      // Close stands first so that it runs after a failed write too, and before the delete below.
      // Its own failure also makes the save fail.
      saved = fw_Succeeded(file.File()->Close()) && saved;
      if (!saved) uiFileHelper::DeleteFile(path);
    }
  }
  // The hook gets the path's pointer as an integer, valid only during this call, so a platform
  // that needs it later must copy it. A false answer becomes the result, but the file stays.
  if (saved) saved = ui_PortHandOverDownload(reinterpret_cast<uintptr_t>(path), count, contentType);
  fw_Free(path);
  return saved;
}
void ui_PortOnMediaRelease() {}
void ui_PortOnLayoutRelease() {}

// ---- Navigation timing --------------------------------------------------------

void ui_PortResetNavigationTimes() { memset(g_navigationTimes, 0, sizeof(g_navigationTimes)); }

uint32_t ui_PortAddNavigationTime(uint32_t index, uint32_t amount) {
  if (index >= 5) return 0;
  // Answers the new total: adding 40 and then 25 to a cleared slot gives 40, then 65. An amount of
  // 0 just reads the slot.
  return g_navigationTimes[index] += amount;
}

void ui_PortPrintNavigationTimes(const char* url) {
  char text[UI_PORT_LINE_SIZE];
  snprintf(text, sizeof(text), "*********************\nURL : %s\nNavigationTime Total : %d\n*********************\n",
           url ? url : "", static_cast<int>(g_navigationTimes[0]));
  // The text is passed through "%s" because a URL may hold escapes such as "%20" that would
  // otherwise be read as conversions.
  ui_PortDebugPrintf("%s", text);
}
