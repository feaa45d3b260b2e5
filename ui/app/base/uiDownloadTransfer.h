// The transfer of one downloadable object over HTTP for the download
// manager: it keeps the bytes in memory (up to 1 MiB) or writes them to a
// file (a temporary file that a resumed request continues with a Range
// header, moved to the save path at the end), stores a download descriptor
// ("application/vnd.oma.dd+xml") in "Download/OMA.dd", reports progress and
// the outcome to the manager as EV_DOWNLOAD_STATUS events, and at the end
// sends the download status notification ("900 Success" ...) by POST to
// the address the platform gives. uiDownloadTransfer holds the network
// callbacks, storage, progress, failures and the notification;
// uiOmaDownloadAgent, which the manager makes, adds starting, resuming,
// aborting and the install-notify of an attached descriptor.
//
// Owned by the manager. UI thread only: the network's callbacks and the
// notification timer arrive on it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwString.h"
#include "framework/engine/nwClientTables.h"
#include "middleware/services/mwTimerHandle.h"

class uiDownloadManager;
class uiFileHelper;
class uiRequestHolder;

// Statuses of a download (the notification's texts in uiDownloadTransfer::
// StatusText).
enum : int32_t {
  UI_DL_SUCCESS = 900,
  UI_DL_NO_MEMORY = 901,
  UI_DL_CANCELLED = 902,
  UI_DL_LOSS_OF_SERVICE = 903,
  UI_DL_ATTRIBUTE_MISMATCH = 905,
  UI_DL_INVALID_DESCRIPTOR = 906,
  UI_DL_INVALID_VERSION = 951,
  UI_DL_DEVICE_ABORTED = 952,
  UI_DL_NOT_ACCEPTABLE = 953,
  UI_DL_LOADER_ERROR = 954,
  UI_DL_FILE_ERROR = 955,
  UI_DL_TOO_LARGE = 960,
  UI_DL_DRM_FAILED = 961,
};

// Transfer modes.
constexpr int32_t UI_DL_FILE_MODE = 0;
constexpr int32_t UI_DL_MEMORY_MODE = 1;

// The largest object kept in memory.
constexpr uint32_t UI_DL_MEMORY_MAX = 0x100000;
// The network kinds of the requests: GET (flag 0 and 1) and POST. Flag 0
// asks for the plain GET whose body streams to the caller: the kind that
// keeps a cache copy hands a body over only whole at its end, and refuses
// one larger than half the heap.
constexpr int32_t UI_DL_REQUEST_GET = 4;
constexpr int32_t UI_DL_REQUEST_GET_CHECKED = 5;
constexpr int32_t UI_DL_REQUEST_POST = 7;
// Notification timer periods.
constexpr uint32_t UI_DL_NOTIFY_WAIT_MS = 5000;
constexpr uint32_t UI_DL_NOTIFY_SKIP_MS = 2000;
constexpr uint32_t UI_DL_NOTIFY_ANSWER_MS = 1000;
// The notification's buffers.
constexpr size_t UI_DL_NOTIFY_URL_SIZE = 2048;
constexpr size_t UI_DL_NOTIFY_BODY_SIZE = 512;

// Where a descriptor's bytes go.
constexpr const char* UI_DL_DESCRIPTOR_PATH = "Download/OMA.dd";
constexpr const char* UI_DL_DESCRIPTOR_TYPE = "application/vnd.oma.dd+xml";
constexpr const char* UI_DL_DRM_MESSAGE_TYPE = "application/vnd.oma.drm.message";

// A progress report (engine heap; the receiver frees it with fw_Free). The
// texts belong to the transfer and live as long as it does.
struct uiDownloadProgress {
  uint32_t received;
  uint32_t expectedTotal;
  const char* fileName;
  const char* contentType;
};

class uiDownloadTransfer {
 public:
  uiDownloadTransfer();
  virtual ~uiDownloadTransfer();
  uiDownloadTransfer(const uiDownloadTransfer&) = delete;
  uiDownloadTransfer& operator=(const uiDownloadTransfer&) = delete;

  // Starts the request (the base class has none to start): 1 when it runs.
  virtual int Start(uiDownloadManager* manager, int32_t resume, uint8_t requestFlag);
  // Sends the end notification of a status once; EV_DOWNLOAD_STATUS
  // {10, 0} follows when it has finished (or at once without a URL).
  virtual void Finish(int32_t status);
  // Gives the request up and discards what was written (the base class
  // keeps everything).
  virtual void Abort(uint32_t event, int32_t flag);
  // With bytes received since the start only the request goes (the file
  // stays for a resume) and the answer is 1; otherwise Abort and 0.
  virtual int Stop(uint32_t event, int32_t flag);
  // Continues from the bytes already kept (the base class cannot): 1.
  virtual int Resume(uiDownloadManager* manager);
  // Cancels the request, closes and forgets the file being written.
  void ReleaseRequest();

  // Each replaces the kept copy; a null text changes nothing.
  void SetUrl(const char* text) { if (text) m_url = text; }
  void SetTitle(const char* text) { if (text) m_title = text; }
  void SetFileName(const char* text) { if (text) m_fileName = text; }
  void SetSavePath(const char* text) { if (text) m_savePath = text; }
  void SetTempPath(const char* text) { if (text) m_tempPath = text; }
  void SetContentType(const char* text) { if (text) m_contentType = text; }
  void SetMode(int32_t mode) { m_mode = mode; }
  // The object size a carrier URL announced ("size=").
  void SetExpectedSize(int64_t size) { m_size = size; }

  const char* Url() const { return m_url.GetString(); }
  const char* Title() const { return m_title.GetString(); }
  const char* FileName() const { return m_fileName.GetString(); }
  const char* SavePath() const { return m_savePath.GetString(); }
  const char* TempPath() const { return m_tempPath.GetString(); }
  const char* ContentType() const { return m_contentType.GetString(); }
  int32_t Mode() const { return m_mode; }
  int32_t Result() const { return m_result; }
  bool Running() const { return m_result < 0; }
  int32_t ResumeFlag() const { return m_resume; }
  int64_t Size() const { return m_size; }
  uint32_t Received() const { return m_received; }
  uint32_t ExpectedTotal() const { return m_expectedTotal; }
  uint32_t ResumeOffset() const { return m_resumeOffset; }
  uint32_t BytesSinceStart() const { return m_sinceStart; }
  bool IsContent() const { return m_isContent != 0; }
  bool Notified() const { return m_notified != 0; }
  // The bytes kept in memory mode (null when none).
  const uint8_t* Data() const { return m_buffer; }
  uint32_t DataLength() const { return m_bufferUsed; }
  // The status words of ui_GetDownloadStatus: received and expected bytes.
  void GetStatus(uint32_t* received, uint32_t* total) const;

  // The notification text of a status: the table's text, else "%d".
  static fwString StatusText(int32_t status);

  // The network's callbacks (context: the transfer).
  static void OnStarted(uintptr_t context);
  static void OnData(uintptr_t context, int32_t length, const uint8_t* bytes);
  static void OnDropped(uintptr_t context);
  static void OnCredentials(uintptr_t context);
  static uint32_t OnEvent(uintptr_t context, uint32_t kind, uintptr_t p1, uintptr_t p2, uintptr_t p3);
  static void OnComplete(uintptr_t context);
  // The notification's callbacks and timer.
  static uint32_t OnNotifyEvent(uintptr_t context, uint32_t kind, uintptr_t p1, uintptr_t p2, uintptr_t p3);
  static void OnNotifyClosed(uintptr_t context);
  static fwResult OnNotifyTimer(void* context);

 protected:
  // Stores the failure (callbacks stop acting) and posts {4, status}.
  void Fail(int32_t result, int32_t status);
  void PostStatus(uint32_t code, uintptr_t value);
  void ReportProgress();
  // Opens the download request with the header text on a fresh holder.
  bool OpenRequest(const char* headers);
  // After a download descriptor came whole: reads it, makes the object it
  // names this transfer's URL, type and file (in the download folder) and
  // asks for the object; its install-notify address goes to `notify`.
  // False (the transfer failed with 906) for a descriptor without an
  // object or whose object has no name to keep.
  bool FollowDescriptor(fwString* notify);
  // Closes the file and deletes the temporary (else the save path) file.
  void DiscardFile();
  // POSTs `body` to `url` as the notification: false when the request
  // could not be made.
  bool SendNotification(const char* url, const char* body);
  void StartNotifyTimer(uint32_t ms);
  void EndNotification();

  uiDownloadManager* m_manager = nullptr;
  uiRequestHolder* m_request = nullptr;
  uiFileHelper* m_file = nullptr;
  uint8_t* m_buffer = nullptr;
  uint32_t m_bufferCapacity = 0;
  uint32_t m_bufferUsed = 0;
  int32_t m_resume = 0;
  int32_t m_mode = UI_DL_FILE_MODE;
  nwSessionCallbacks m_callbacks;
  int32_t m_result = -1;
  uint32_t m_received = 0;
  uint8_t m_notified = 0;
  uint8_t m_requestFlag = 0;
  fwString m_url;
  fwString m_title;
  fwString m_contentType;
  fwString m_fileName;
  fwString m_savePath;
  fwString m_tempPath;
  uint32_t m_sinceStart = 0;
  uint32_t m_resumeOffset = 0;
  uint32_t m_expectedTotal = 0;
  int64_t m_size = 0;
  uint8_t m_notAcceptable = 0;
  uint8_t m_dataSeen = 0;
  uint8_t m_sizeChecked = 0;
  uint8_t m_notifyPosted = 0;
  uint8_t m_wroteFile = 0;   // a file of this transfer's own is on disk
  uiRequestHolder* m_notifyRequest = nullptr;
  mwTimerHandle m_timer;
  nwSessionCallbacks m_notifyCallbacks;
  int32_t m_isContent = 1;

 private:
  void OnContentType(const char* type, uint32_t code);
  // The content length check: false when the transfer failed.
  bool CheckSize(int64_t length);
  void WriteContent(const uint8_t* bytes, uint32_t length);
  void KeepInMemory(const uint8_t* bytes, uint32_t length);
  // Memory mode ends: the bytes kept so far are written to the file and the
  // rest follows them there (file mode). False when the transfer failed.
  bool SpillToFile();
  void WriteDescriptor(const uint8_t* bytes, uint32_t length);
  void CompleteContent();
};

class uiOmaDownloadAgent : public uiDownloadTransfer {
 public:
  uiOmaDownloadAgent();
  ~uiOmaDownloadAgent() override;

  int Start(uiDownloadManager* manager, int32_t resume, uint8_t requestFlag) override;
  void Finish(int32_t status) override;
  void Abort(uint32_t event, int32_t flag) override;
  int Resume(uiDownloadManager* manager) override;

  // The install-notify address of an attached download descriptor.
  void SetInstallNotifyUri(const char* uri) { if (uri) m_installNotify = uri; }
  const char* InstallNotifyUri() const { return m_installNotify.GetString(); }

 private:
  fwString m_installNotify;
};
