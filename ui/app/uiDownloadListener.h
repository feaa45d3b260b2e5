// The download listener: joins the main frame to the download manager. The
// screen factory keeps one (slot 6), starts downloads through it and hands
// it every EV_DOWNLOAD_STATUS {code, value} that reaches the frame. It steps
// the manager with them, shows the progress popup and the failure notices,
// and stores a finished download under "download/".
//
// Owned by the screen factory; destroying it stops any download and ends
// the manager. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/app/frame/uiScreenFactory.h"

class uiMainFrame;
class uiMessageBox;

// The view's download request block (2564 bytes).
struct uiDownloadRequest {
  char url[2049];
  char contentType[257];
  char fileName[257];
  uint8_t requestFlag;
};

// UI texts of the listener.
constexpr uint32_t UI_TEXT_FILE_DOWNLOADING = 177;
constexpr uint32_t UI_TEXT_NO_MEMORY = 181;
constexpr uint32_t UI_TEXT_TOO_LARGE = 182;
constexpr uint32_t UI_TEXT_UNKNOWN_ERROR = 209;

// What ui_GetDownloadInfo reads of the running transfer.
struct uiDownloadInfo {
  const uint8_t* data;
  uint32_t size;
  char contentType[256];
  char savePath[260];
};
// 1 with the record filled, 2 when there is no transfer or no record.
int ui_GetDownloadInfo(uiDownloadInfo* info);

class uiDownloadListener : public uiDownloadSink {
 public:
  uiDownloadListener();
  ~uiDownloadListener() override;

  // Nothing when the frame or the request is missing.
  int Start(uiMainFrame* frame, const void* request) override;
  // Codes 1-4, 10 and 11 step the manager (1 when the step answered 1);
  // 5 updates the progress popup and frees the record (1); others 0.
  int Notify(uintptr_t sender, uintptr_t code, uintptr_t value) override;
  void Destroy(int free) override;
  // Destroys the popup: 1.
  int ClosePopup();

  // The manager's callback (context: the listener).
  static int32_t OnManagerCallback(void* context, int32_t code, uintptr_t value1, uintptr_t value2);

  uiMessageBox* Popup() const { return m_popup; }
  // The popup tells its listener when it goes.
  void ForgetPopup(uiMessageBox* popup) {
    if (m_popup == popup) m_popup = nullptr;
  }

  // The maker the application's screen table holds for the listener.
  static uiDownloadSink* Make();

 private:
  void ShowPopup(const char* text, uint32_t kind);
  void ShowStatus(int32_t status);
  void SaveFinished();

  uiMainFrame* m_frame = nullptr;
  uiMessageBox* m_popup = nullptr;
};
