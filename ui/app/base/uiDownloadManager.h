// The download manager: one file download at a time for the browser UI. It
// works out how a download URL is to be understood (a plain URL, a carrier
// download URL "zeduri:download?source=" or "pravon:download/start?url=",
// or a file name the user chose), derives the file name and save path
// under "download", hands the transfer to a uiOmaDownloadAgent and drives it
// through a small state machine whose steps are EV_DOWNLOAD_STATUS events
// posted to the main frame's window and handed back by the download
// listener. It reports to the listener through one callback with numbered
// codes.
//
// A process-wide singleton: made by ui_StartDownload or ui_StopDownload (or
// the listener) on first use and destroyed by ui_StopDownload. UI thread
// only; posting the steps makes each one its own turn of the event loop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwString.h"

class mwWindow;
class uiOmaDownloadAgent;

// EV_DOWNLOAD_STATUS codes.
enum : uint32_t {
  UI_DLSTEP_PREPARED = 1,
  UI_DLSTEP_ANSWER = 2,      // value 4 cancel, 1 resume
  UI_DLSTEP_COMPLETE = 3,
  UI_DLSTEP_FAILED = 4,      // value the status
  UI_DLSTEP_PROGRESS = 5,    // value a uiDownloadProgress record
  UI_DLSTEP_NOTIFIED = 10,
  UI_DLSTEP_POPUP_CLOSED = 11,
};
constexpr uintptr_t UI_DLANSWER_RESUME = 1;
constexpr uintptr_t UI_DLANSWER_CANCEL = 4;

// Callback codes (manager to listener).
enum : int32_t {
  UI_DLCB_ASK_START = 2,
  UI_DLCB_CANCELLED = 3,
  UI_DLCB_DONE = 5,
  UI_DLCB_NOTIFIED = 6,
  UI_DLCB_FAILED = 7,
  UI_DLCB_NO_SPACE = 8,
};

// Step answers.
enum : int32_t {
  UI_DL_STEP_DONE = 1,
  UI_DL_STEP_REFUSED = 2,
  UI_DL_STEP_PREPARE_FAILED = 14,
  UI_DL_STEP_NOT_PERMITTED = 15,
};

// URL classes.
enum : int32_t {
  UI_DLURL_CARRIER = 1,
  UI_DLURL_CARRIER_STREAM = 2,
  UI_DLURL_PLAIN = 3,
  UI_DLURL_NAMED_FILE = 4,
};

// States.
enum : int32_t {
  UI_DLSTATE_NEW = 0,
  UI_DLSTATE_PREPARED = 3,
  UI_DLSTATE_RUNNING = 5,
  UI_DLSTATE_CANCELLED = 6,
  UI_DLSTATE_NOTIFYING = 7,
  UI_DLSTATE_FINISHED = 8,
  UI_DLSTATE_FAILED = 9,
};

// The folders the manager makes sure of, the first being the root.
constexpr const char* UI_DL_ROOT = "download";
constexpr size_t UI_DL_URL_BUFFER = 2048;
constexpr size_t UI_DL_FILE_NAME_MAX = 255;
constexpr size_t UI_DL_SAVE_PATH_MAX = 259;

typedef int32_t (*uiDownloadCallback)(void* context, int32_t code, uintptr_t value1, uintptr_t value2);

class uiDownloadManager {
 public:
  uiDownloadManager();
  ~uiDownloadManager();
  uiDownloadManager(const uiDownloadManager&) = delete;
  uiDownloadManager& operator=(const uiDownloadManager&) = delete;

  // The singleton: Instance makes it when missing, Peek does not.
  static uiDownloadManager* Instance();
  static uiDownloadManager* Peek();
  // Ends the singleton (a running transfer is aborted first).
  static void Destroy();

  void SetListener(void* context, uiDownloadCallback callback) {
    m_listenerContext = context;
    m_callback = callback;
  }
  bool HasListener() const { return m_listenerContext != nullptr; }

  // 1, or 2 without a URL or window or when no transfer can be made. A
  // transfer still held is stopped and freed first.
  int32_t Start(mwWindow* window, const char* url, const char* contentType, const char* fileName,
                uint8_t requestFlag);
  // One step of the machine: 1 done, 2 refused, 14 preparation failed, 15
  // not permitted (or the callback answered 0 or is missing).
  int32_t Step(uint32_t code, uintptr_t value);
  // Posts EV_DOWNLOAD_STATUS {code, value} to the window when a listener is
  // set; false when it was not posted.
  bool PostStatus(uint32_t code, uintptr_t value);

  // The class of a URL given without a file name.
  static int32_t ClassOfUrl(const char* url);

  int32_t State() const { return m_state; }
  int32_t UrlClass() const { return m_urlClass; }
  bool Idle() const { return m_idle != 0; }
  bool Cancelled() const { return m_cancelled != 0; }
  uiOmaDownloadAgent* Transfer() const { return m_transfer; }
  mwWindow* Window() const { return m_window; }

 private:
  bool Prepare(const char* url);
  bool Resolve(const char* url);
  int32_t StartTransfer(bool resume);
  // The callback's answer as a step answer (the manager may be gone when
  // it returns: nothing of it is touched afterwards).
  static int32_t CallbackAnswer(int32_t answer) { return answer ? UI_DL_STEP_DONE : UI_DL_STEP_NOT_PERMITTED; }
  void ReleaseTransfer();

  mwWindow* m_window = nullptr;
  uiOmaDownloadAgent* m_transfer = nullptr;
  void* m_listenerContext = nullptr;
  uiDownloadCallback m_callback = nullptr;
  uint8_t m_idle = 1;
  uint8_t m_cancelled = 0;
  fwString m_contentType;
  fwString m_fileName;
  int32_t m_state = UI_DLSTATE_NEW;
  int32_t m_urlClass = UI_DLURL_PLAIN;
  uint8_t m_requestFlag = 0;
};

// A path that names no existing file: the path itself when it is free,
// else "<stem>_NNN.<extension>" (stem up to the first ".", extension after
// the last one) with the first free counter from 000. Engine heap, freed by
// the caller with fw_Free; null when memory runs out.
char* ui_MakeUniqueFileName(const char* path);

// Whether a name may become one file or folder name under "download":
// not empty, "." or "..", and without "/", "\" or control characters.
bool ui_IsSafeDownloadName(const char* name);
