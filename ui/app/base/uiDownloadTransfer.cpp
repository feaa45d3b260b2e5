// The download transfer and the OMA download agent: network callbacks,
// content in memory or on file, the descriptor file, progress, failures and
// the end notification. See uiDownloadTransfer.h.
#include "ui/app/base/uiDownloadTransfer.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/fwIFile.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwTimer.h"
#include "network/http/nwHttpSession.h"
#include "ui/app/base/uiDownloadManager.h"
#include "ui/app/base/uiPort.h"
#include "ui/app/base/uiRequestHolder.h"
#include "ui/pages/uiFileHelper.h"

namespace {

// Pairs a status with the line StatusText gives for it, which Finish sends as the body of a
// notification.
struct StatusTextEntry {
  int32_t status;
  const char* text;
};
constexpr StatusTextEntry kStatusTexts[] = {
    {UI_DL_SUCCESS, "900 Success"},
    {UI_DL_NO_MEMORY, "901 Insufficient memory"},
    {UI_DL_CANCELLED, "902 User Canceled"},
    {UI_DL_LOSS_OF_SERVICE, "903 Loss of Service"},
    {UI_DL_ATTRIBUTE_MISMATCH, "905 Attribute mismatch"},
    {UI_DL_INVALID_DESCRIPTOR, "906 Invalid Descriptor"},
    {UI_DL_INVALID_VERSION, "951 Invalid DDVersion"},
    {UI_DL_DEVICE_ABORTED, "952 Device Aborted"},
    {UI_DL_NOT_ACCEPTABLE, "953 Non-Acceptable Content"},
    {UI_DL_LOADER_ERROR, "954 Loader Error"},
};

// The content code of an HTML page: not the object asked for.
constexpr uint32_t kHtmlContent = 4098;
// The network could not keep its own copy of the body; the bytes still come.
constexpr uintptr_t kStoreFailed = 22;
constexpr const char* kAccept = "Accept: */*";
constexpr size_t kMinUrl = 8;
// The longest header value taken; the buffer in OnContentType has one byte more for the
// terminator.
constexpr int32_t kHeaderMax = 128;
constexpr size_t kMimeSmall = 64;
constexpr size_t kMimeLarge = 256;
// Origins of IFile::Seek.
constexpr int kSeekEnd = 2;

// The context is the `this` put into both callback tables by the constructor; callbacks still test
// the result for null.
uiDownloadTransfer* Of(uintptr_t context) { return reinterpret_cast<uiDownloadTransfer*>(context); }

}  // namespace

// A linear search of the table; a status without an entry becomes its decimal digits. The longest
// int, "-2147483648", needs 12 bytes with its terminator, so 16 are enough.
fwString uiDownloadTransfer::StatusText(int32_t status) {
  for (const StatusTextEntry& entry : kStatusTexts)
    if (entry.status == status) return fwString(entry.text);
  char text[16];
  std::snprintf(text, sizeof text, "%d", int(status));
  return fwString(text);
}

// ------------------------------------------------------------ life

uiDownloadTransfer::uiDownloadTransfer() {
  // The table is filled by position, so the order here must follow the order of its fields. The
  // last one is the context handed back to each callback.
  m_callbacks = {&uiDownloadTransfer::OnStarted, &uiDownloadTransfer::OnData,     &uiDownloadTransfer::OnDropped,
                 &uiDownloadTransfer::OnCredentials, &uiDownloadTransfer::OnEvent, &uiDownloadTransfer::OnComplete,
                 reinterpret_cast<uintptr_t>(this)};
  // The notification has its own table, so its events cannot reach the download's handlers. Only
  // the event and end slots are used.
  m_notifyCallbacks = {nullptr, nullptr, nullptr, nullptr, &uiDownloadTransfer::OnNotifyEvent,
                       &uiDownloadTransfer::OnNotifyClosed, reinterpret_cast<uintptr_t>(this)};
}

// The requests and the timer hold `this` as their context, so they are ended while the members are
// still whole; the memory buffer goes last.
uiDownloadTransfer::~uiDownloadTransfer() {
  ReleaseRequest();
  m_timer.Stop();
  if (uiRequestHolder* notify = m_notifyRequest) {
    m_notifyRequest = nullptr;
    delete notify;
  }
  fw_Free(m_buffer);
  m_buffer = nullptr;
}

// The request goes before the file, so no further block arrives for a closed file. Counters,
// buffer and m_wroteFile stay as they are: Resume needs the first, DiscardFile the last.
void uiDownloadTransfer::ReleaseRequest() {
  if (uiRequestHolder* request = m_request) {
    // The member is cleared before the delete, so a callback that runs during it does not find a
    // holder half destroyed.
    m_request = nullptr;
    delete request;  // cancels the transaction and lets the session go
  }
  if (uiFileHelper* file = m_file) {
    m_file = nullptr;
    if (file->File()) file->File()->Close();
    delete file;
  }
}

// The base transfer starts and aborts nothing; uiOmaDownloadAgent supplies the working versions of
// these three.
int uiDownloadTransfer::Start(uiDownloadManager*, int32_t, uint8_t) { return 0; }
void uiDownloadTransfer::Abort(uint32_t, int32_t) {}
int uiDownloadTransfer::Resume(uiDownloadManager*) { return 0; }

// Once bytes have come since the last start, only the request and file handle are let go and 1 is
// returned: the partial content and m_sinceStart remain for Resume. Before that there is nothing
// worth keeping, so the transfer is aborted and 0 returned.
int uiDownloadTransfer::Stop(uint32_t event, int32_t flag) {
  if (m_sinceStart > 0) {
    ReleaseRequest();
    return 1;
  }
  Abort(event, flag);
  return 0;
}

// Either pointer may be null. Until the first block sets m_expectedTotal, the announced length
// stands in for it; a total of 0 means the size is not known.
void uiDownloadTransfer::GetStatus(uint32_t* received, uint32_t* total) const {
  if (received) *received = m_received;
  if (total) *total = m_expectedTotal ? m_expectedTotal : uint32_t(m_size > 0 ? m_size : 0);
}

// Replaces a request still held and clears the flags that belong to one response. The byte
// counters are left alone, so callers set them beforehand. After a false return a holder may
// remain in m_request; the next OpenRequest or ReleaseRequest frees it.
bool uiDownloadTransfer::OpenRequest(const char* headers) {
  if (uiRequestHolder* old = m_request) {
    m_request = nullptr;
    delete old;
  }
  m_request = new (std::nothrow) uiRequestHolder();
  if (!m_request || !m_request->HasSession()) return false;
  m_sizeChecked = 0;
  m_notAcceptable = 0;
  m_dataSeen = 0;
  // The body counts as the object itself until OnContentType recognises a descriptor.
  m_isContent = 1;
  const int32_t kind = m_requestFlag ? UI_DL_REQUEST_GET_CHECKED : UI_DL_REQUEST_GET;
  return m_request->Open(m_url, kind, headers, nullptr, 0, &m_callbacks);
}

// ------------------------------------------------------------ reports

void uiDownloadTransfer::PostStatus(uint32_t code, uintptr_t value) {
  if (m_manager) m_manager->PostStatus(code, value);
}

// Stores the outcome, a negative one as 0, and tells the listener the status. It does not unwind
// anything: callers return or test Running() afterwards.
void uiDownloadTransfer::Fail(int32_t result, int32_t status) {
  m_result = result < 0 ? 0 : result;
  if (m_manager && m_manager->HasListener()) PostStatus(UI_DLSTEP_FAILED, uintptr_t(status));
}

void uiDownloadTransfer::ReportProgress() {
  if (!m_manager || !m_manager->HasListener()) return;
  // The step is handled in a later turn of the event loop, so the record must outlive this call.
  // It is raw memory with no constructor run, so its fields are assigned here before it is posted.
  auto* record = static_cast<uiDownloadProgress*>(fw_Alloc(sizeof(uiDownloadProgress)));
  if (!record) {
    Fail(0, UI_DL_NO_MEMORY);
    return;
  }
  record->received = m_received;
  record->expectedTotal = m_expectedTotal;
  record->fileName = m_fileName.GetString();
  record->contentType = m_contentType.GetString();
  // Once posted, the record belongs to whoever handles the step; when posting fails it is still
  // ours to free.
  if (!m_manager->PostStatus(UI_DLSTEP_PROGRESS, reinterpret_cast<uintptr_t>(record))) fw_Free(record);
}

// ------------------------------------------------------------ network

void uiDownloadTransfer::OnStarted(uintptr_t) {}

// The last byte of both buffers is forced to 0, so they are terminated whatever the port wrote. An
// empty user name means there is nothing to set.
void uiDownloadTransfer::OnCredentials(uintptr_t context) {
  uiDownloadTransfer* self = Of(context);
  if (!self || !self->m_request) return;
  char user[128] = {};
  char password[128] = {};
  ui_PortGetProxyCredentials(user, password);
  user[sizeof user - 1] = 0;
  password[sizeof password - 1] = 0;
  // The proxy's credentials go to the running transaction through the
  // session the holder owns.
  if (user[0]) self->m_request->SetCredentials(user, password);
  std::memset(password, 0, sizeof password);
}

void uiDownloadTransfer::OnDropped(uintptr_t context) {
  // The network starts the body again: so does the transfer.
  uiDownloadTransfer* self = Of(context);
  if (!self || !self->Running()) return;
  // Only this request's bytes are taken back. Resumed at 1000 with 300 more received, m_received
  // falls from 1300 to 1000.
  self->m_received = self->m_resumeOffset;
  self->m_sinceStart = 0;
  self->m_bufferUsed = 0;
  self->m_dataSeen = 0;
  if (uiFileHelper* file = self->m_file) {
    // Opened again at the next block ("wb" truncates, a resume appends at
    // the kept offset's end).
    self->m_file = nullptr;
    if (file->File()) file->File()->Close();
    delete file;
  }
}

// For content, p1 is the type and p2 its code; for an error, p2 is the state and p3 the HTTP
// status. A page answered with 404 thus reports 404 to the listener, while m_result keeps the
// state. The answer is FW_OK in every case, so failures travel through Fail alone.
uint32_t uiDownloadTransfer::OnEvent(uintptr_t context, uint32_t kind, uintptr_t p1, uintptr_t p2, uintptr_t p3) {
  uiDownloadTransfer* self = Of(context);
  if (!self || !self->Running()) return FW_OK;
  switch (kind) {
    case NW_HEV_CONTENT:
      self->OnContentType(reinterpret_cast<const char*>(p1), uint32_t(p2));
      break;
    case NW_HEV_ERROR:
      if (p2 == kStoreFailed) break;
      // An error status carries the HTTP status, other failures their state.
      self->Fail(int32_t(p2), p2 == uintptr_t(NW_HTTP_ERROR_STATUS) ? int32_t(p3) : int32_t(p2));
      break;
    default:
      break;
  }
  return FW_OK;
}

// Sorts the response three ways: an HTML page is marked not acceptable, a descriptor clears
// m_isContent, and anything else is the object, whose type and length are read here. OnData and
// OnComplete choose their path by these two flags.
void uiDownloadTransfer::OnContentType(const char* type, uint32_t code) {
  if (code == kHtmlContent) {
    m_notAcceptable = 1;
    return;
  }
  fwString lower = type ? type : "";
  // Types are compared in lower case, and Find also accepts parameters after the type, such as ";
  // charset=utf-8".
  lower.MakeLower();
  if (lower.Find(UI_DL_DESCRIPTOR_TYPE) >= 0) {
    m_isContent = 0;
    return;
  }
  m_isContent = 1;
  char header[kHeaderMax + 1] = {};
  // The response header wins over the type passed in. With neither, the type set earlier stays,
  // for instance the one from the descriptor.
  if (m_request && m_request->GetResponseHeader("Content-Type", header, sizeof header)) {
    ui_PortOnOmaContent(3, reinterpret_cast<uintptr_t>(header));
    m_contentType = header;
  } else if (type && *type) {
    m_contentType = type;
  }
  // The length is known with the response head.
  char length[32] = {};
  // The length is examined once per request; OpenRequest clears the flag. Without the header,
  // m_size is not touched and CompleteContent works from the bytes counted.
  if (!m_sizeChecked && m_request && m_request->GetResponseHeader("Content-Length", length, sizeof length)) {
    m_sizeChecked = 1;
    char* end = nullptr;
    const long long value = std::strtoll(length, &end, 10);
    // `end` equal to `length` means the header held no number, and it is then ignored.
    if (end != length && CheckSize(value)) ui_PortOnOmaContent(2, uintptr_t(value));
  }
}

// Finds room for the announced length before the body arrives, and records it in m_size only once
// there is room. For a resumed request this is the length of the remainder, not of the whole
// object. False means a failure was already reported.
bool uiDownloadTransfer::CheckSize(int64_t length) {
  if (length < 0) return true;
  // An object too large for memory goes to its file in the download folder.
  if (m_mode == UI_DL_MEMORY_MODE && length > int64_t(UI_DL_MEMORY_MAX) && !SpillToFile()) return false;
  // The mode is asked again because SpillToFile may just have changed it to file mode.
  if (m_mode == UI_DL_MEMORY_MODE) {
    // A buffer kept from before a stop still holds the first part of the object, so it is not
    // replaced.
    if (!m_buffer) {
      m_buffer = length > 0 ? static_cast<uint8_t*>(fw_Alloc(size_t(length))) : nullptr;
      if (!m_buffer) {
        Fail(0, UI_DL_NO_MEMORY);
        return false;
      }
      m_bufferCapacity = uint32_t(length);
      m_bufferUsed = 0;
    }
  } else if (length > int64_t(ui_PortGetFreeDownloadSpace())) {
    Fail(0, UI_DL_NO_MEMORY);
    return false;
  }
  m_size = length;
  return true;
}

void uiDownloadTransfer::OnData(uintptr_t context, int32_t length, const uint8_t* bytes) {
  uiDownloadTransfer* self = Of(context);
  if (!self || !self->Running() || !bytes || length <= 0) return;
  // Set once, by the first block with a known length: 500 bytes announced after a resume at 1000
  // give 1500. A later resume keeps this value, and WriteContent compares against it.
  if (self->m_expectedTotal == 0 && self->m_size > 0) self->m_expectedTotal = uint32_t(self->m_size + self->m_resumeOffset);
  if (!self->m_isContent) {
    // The first block of an unacceptable body is only noted and the second one fails the transfer.
    // A body of a single block is failed by OnComplete.
    if (self->m_notAcceptable) {
      if (self->m_dataSeen) self->Fail(0, UI_DL_NOT_ACCEPTABLE);
      else self->m_dataSeen = 1;
      return;
    }
    self->WriteDescriptor(bytes, uint32_t(length));
    return;
  }
  if (self->m_notAcceptable) {
    // An HTML page instead of the object: nothing of it is kept.
    if (self->m_dataSeen) self->Fail(0, UI_DL_NOT_ACCEPTABLE);
    else self->m_dataSeen = 1;
    return;
  }
  if (self->m_mode == UI_DL_MEMORY_MODE) self->KeepInMemory(bytes, uint32_t(length));
  else self->WriteContent(bytes, uint32_t(length));
  // A block that could not be stored is neither counted nor reported as progress.
  if (!self->Running()) return;
  self->m_sinceStart += uint32_t(length);
  // This has to follow the write, because WriteContent sets m_resumeOffset to 0 when the server
  // sends the whole object again.
  self->m_received = self->m_sinceStart + self->m_resumeOffset;
  self->m_dataSeen = 1;
  self->ReportProgress();
}

void uiDownloadTransfer::KeepInMemory(const uint8_t* bytes, uint32_t length) {
  // Summed in 64 bits so that a large block cannot wrap the comparison.
  const uint64_t needed = uint64_t(m_bufferUsed) + length;
  if (needed > m_bufferCapacity) {
    // Without a length (or past it) the buffer grows, up to the limit;
    // beyond it the bytes go on into the file.
    if (needed > UI_DL_MEMORY_MAX) {
      // SpillToFile writes the earlier bytes first, so this block lands after them in the file.
      if (SpillToFile()) WriteContent(bytes, length);
      return;
    }
    // The capacity doubles from 65536, or goes straight to what is needed. A first block of 100000
    // bytes gets exactly 100000; 50000 more then need 150000 and get 200000. The cap cannot cut
    // below `needed`, which was checked against the same limit above.
    uint64_t capacity = m_bufferCapacity ? uint64_t(m_bufferCapacity) * 2 : 0x10000;
    if (capacity < needed) capacity = needed;
    if (capacity > UI_DL_MEMORY_MAX) capacity = UI_DL_MEMORY_MAX;
    // The new block is obtained before the old one is freed, so a failed allocation leaves the
    // kept bytes intact.
    auto* grown = static_cast<uint8_t*>(fw_Alloc(size_t(capacity)));
    if (!grown) {
      Fail(0, UI_DL_NO_MEMORY);
      return;
    }
    if (m_bufferUsed) std::memcpy(grown, m_buffer, m_bufferUsed);
    fw_Free(m_buffer);
    m_buffer = grown;
    m_bufferCapacity = uint32_t(capacity);
  }
  std::memcpy(m_buffer + m_bufferUsed, bytes, length);
  m_bufferUsed += length;
}

// The mode changes for good, so later blocks and CompleteContent take the file path. With an empty
// buffer no file is made yet. The buffer is freed even when the write fails, which the returned
// Running() shows.
bool uiDownloadTransfer::SpillToFile() {
  m_mode = UI_DL_FILE_MODE;
  if (m_buffer && m_bufferUsed) WriteContent(m_buffer, m_bufferUsed);
  fw_Free(m_buffer);
  m_buffer = nullptr;
  m_bufferCapacity = 0;
  m_bufferUsed = 0;
  return Running();
}

// The file is opened with the first block, so a download without a body leaves none behind. It is
// a fresh temporary file, a temporary file continued, or, without a temporary path, the save path
// itself.
void uiDownloadTransfer::WriteContent(const uint8_t* bytes, uint32_t length) {
  if (!m_file) {
    m_file = new (std::nothrow) uiFileHelper();
    if (!m_file || !m_file->File()) {
      delete m_file;
      m_file = nullptr;
      Fail(0, UI_DL_NO_MEMORY);
      return;
    }
    fwResult opened;
    if (m_tempPath.GetLength() > 0 && m_resume == 0) {
      uiFileHelper::DeleteFile(m_tempPath);
      opened = m_file->Open(m_tempPath, "wb");
    } else if (m_tempPath.GetLength() > 0) {
      // With 1500 expected and 1000 kept, an honoured range announces 500 and the sums agree. If
      // the whole object comes, 1500 + 1000 differs from 1500, so the old part is deleted and "ab"
      // begins a new file.
      if (m_expectedTotal != uint32_t(m_size + m_resumeOffset)) {
        // The server sent the whole object again: the file starts over.
        uiFileHelper::DeleteFile(m_tempPath);
        m_resumeOffset = 0;
        m_expectedTotal = uint32_t(m_size);
      }
      opened = m_file->Open(m_tempPath, "ab");
      if (fw_Succeeded(opened)) m_file->File()->Seek(kSeekEnd, 0);
    } else {
      // If "download/song.mp3" is taken, this gives "download/song_000.mp3". m_savePath takes the
      // new name, so DiscardFile later deletes the file actually written and not the one that was
      // there.
      if (char* unique = ui_MakeUniqueFileName(m_savePath)) {
        m_savePath = unique;
        fw_Free(unique);
      }
      opened = m_file->Open(m_savePath, "wb");
    }
    if (!fw_Succeeded(opened)) {
      delete m_file;
      m_file = nullptr;
      Fail(0, UI_DL_FILE_ERROR);
      return;
    }
    // Set only after a successful open; DiscardFile relies on it to delete nothing but this
    // transfer's own file.
    m_wroteFile = 1;
  }
  // A short write, as on a full disk, counts as a failure even when the call itself succeeds.
  uint32_t written = 0;
  if (!fw_Succeeded(m_file->File()->Write(bytes, length, &written)) || written != length) Fail(0, UI_DL_FILE_ERROR);
}

// The descriptor always goes to the same path, and "wb" replaces the previous one. m_wroteFile is
// not set, so DiscardFile does not count it as downloaded content.
void uiDownloadTransfer::WriteDescriptor(const uint8_t* bytes, uint32_t length) {
  if (!m_file) {
    m_file = new (std::nothrow) uiFileHelper();
    // Its folder is made with the first descriptor.
    fwString folder;
    // The folder is the part before the first "/", so the constant must contain one, and only that
    // one level is made.
    folder.Assign(UI_DL_DESCRIPTOR_PATH, int(std::strchr(UI_DL_DESCRIPTOR_PATH, '/') - UI_DL_DESCRIPTOR_PATH));
    uiFileHelper::MakeDirectory(folder);
    if (!m_file || !m_file->File() || !fw_Succeeded(m_file->Open(UI_DL_DESCRIPTOR_PATH, "wb"))) {
      delete m_file;
      m_file = nullptr;
      Fail(0, UI_DL_FILE_ERROR);
      return;
    }
  }
  uint32_t written = 0;
  if (!fw_Succeeded(m_file->File()->Write(bytes, length, &written)) || written != length) Fail(0, UI_DL_FILE_ERROR);
}

void uiDownloadTransfer::OnComplete(uintptr_t context) {
  uiDownloadTransfer* self = Of(context);
  if (!self || !self->Running()) return;
  if (!self->m_isContent) {
    // A descriptor is kept, and the agent goes on with the object it names.
    if (uiFileHelper* file = self->m_file) {
      // Closing completes the file before FollowDescriptor reads it back. m_file must also be null
      // by then, or WriteContent would put the object's bytes into the descriptor.
      self->m_file = nullptr;
      if (file->File()) file->File()->Close();
      delete file;
    }
    // Only the agent can hold a notification address, and it gets one only if the request for the
    // object was opened.
    if (auto* agent = dynamic_cast<uiOmaDownloadAgent*>(self)) {
      fwString notify;
      if (self->FollowDescriptor(&notify)) agent->SetInstallNotifyUri(notify);
    }
    return;
  }
  // Bytes of an HTML page are not counted in m_received, so this test comes first; otherwise a
  // one-block page would be reported as loss of service.
  if (self->m_notAcceptable && self->m_dataSeen) self->Fail(0, UI_DL_NOT_ACCEPTABLE);
  else if (self->m_received == 0 && self->m_sinceStart == 0) self->Fail(0, UI_DL_LOSS_OF_SERVICE);
  else if (self->m_notAcceptable) self->Fail(0, UI_DL_NOT_ACCEPTABLE);
  else self->CompleteContent();
}

namespace {

// The text of the first element `tag` of a descriptor, trimmed, its
// "&amp;" as "&"; empty when there is none.
fwString DescriptorValue(const fwString& text, const char* tag) {
  // The opening tag is matched literally as "<tag>", so an element written with attributes is not
  // found and gives an empty string, as does one without its closing tag.
  fwString open = "<", close = "</";
  open.Append(tag);
  open.Append(">");
  close.Append(tag);
  close.Append(">");
  const int from = text.Find(open);
  if (from < 0) return fwString();
  const int begin = from + open.GetLength();
  const char* start = text.GetString() + begin;
  const char* end = std::strstr(start, close.GetString());
  if (!end) return fwString();
  while (start < end && std::isspace(static_cast<unsigned char>(*start))) ++start;
  while (end > start && std::isspace(static_cast<unsigned char>(end[-1]))) --end;
  fwString value;
  for (const char* p = start; p < end; ++p) {
    // "a=1&amp;b=2" becomes "a=1&b=2"; other entities stay as written. Adding 4 here and 1 in the
    // loop passes the five characters, and the bound keeps the match inside the trimmed text.
    if (std::strncmp(p, "&amp;", 5) == 0 && p + 5 <= end) {
      value.Append("&");
      p += 4;
    } else {
      const char one[2] = {*p, 0};
      value.Append(one);
    }
  }
  return value;
}

}  // namespace

// Reads the stored descriptor back, points this transfer at the object it names and opens a second
// request on the same transfer. On false the failure has been reported and the caller must not use
// `notify`.
bool uiDownloadTransfer::FollowDescriptor(fwString* notify) {
  fwString text;
  {
    uiFileHelper file;
    if (file.File() && fw_Succeeded(file.Open(UI_DL_DESCRIPTOR_PATH, "rb"))) {
      char chunk[1024];
      for (;;) {
        uint32_t count = 0;
        // One byte is left free for the terminator, since Append takes a C string. If nothing can
        // be read, the text stays empty and is refused below as an invalid descriptor.
        if (!fw_Succeeded(file.File()->Read(chunk, sizeof chunk - 1, &count)) || count == 0) break;
        chunk[count] = 0;
        text.Append(chunk);
      }
      file.File()->Close();
    }
  }
  const fwString object = DescriptorValue(text, "objectURI");
  // The object's name: its last path segment, before any query.
  fwString path;
  path.Assign(object.GetString(), object.Find("?"));
  const char* slash = std::strrchr(path.GetString(), '/');
  // "/a/song.mp3?id=7" gives "song.mp3". A path ending in "/" or without one gives an empty name,
  // which the next test refuses.
  const fwString name = slash ? slash + 1 : "";
  // The name comes from the server and becomes part of a path under "download", so it is checked
  // before any member is changed.
  if (object.GetLength() < int(kMinUrl) || !ui_IsSafeDownloadName(name)) {
    Fail(0, UI_DL_INVALID_DESCRIPTOR);
    return false;
  }
  if (notify) *notify = DescriptorValue(text, "installNotifyURI");
  SetUrl(object);
  SetFileName(name);
  fwString save = UI_DL_ROOT;
  save.Append("/");
  save.Append(name);
  SetSavePath(save);
  const fwString type = DescriptorValue(text, "type");
  if (type.GetLength() > 0) SetContentType(type);
  // The object is a transfer of its own: nothing of the descriptor counts.
  m_size = 0;
  m_received = 0;
  m_sinceStart = 0;
  m_expectedTotal = 0;
  if (!OpenRequest(kAccept)) {
    Fail(0, UI_DL_NO_MEMORY);
    return false;
  }
  return true;
}

void uiDownloadTransfer::CompleteContent() {
  // A resume at 1000 that ends at 1500 matches an announced 500 and needs no correction. Had no
  // length been announced, m_size would become 500 and the total 1500, with one last progress
  // report.
  if (m_size <= 0 || m_size != int64_t(m_received) - m_resumeOffset) {
    // The length was not announced (or not kept to): the bytes that came.
    m_size = int64_t(m_received) - m_resumeOffset;
    m_expectedTotal = m_received;
    ReportProgress();
  }
  if (m_mode == UI_DL_FILE_MODE) {
    // The handle is closed before the rename, as some platforms refuse to rename an open file.
    if (m_file && m_file->File()) m_file->File()->Close();
    if (m_tempPath.GetLength() > 0) {
      // The free name is chosen only now, so a file that appeared at the save path during the
      // download is not in the way.
      if (char* unique = ui_MakeUniqueFileName(m_savePath)) {
        m_savePath = unique;
        fw_Free(unique);
      }
      if (!fw_Succeeded(uiFileHelper::Rename(m_tempPath, m_savePath))) Fail(0, UI_DL_FILE_ERROR);
    }
  }
  // The rename may have failed just above, hence the test. For a DRM message the port supplies
  // both the final path, in `large`, and the content type, in `small`.
  if (Running() && m_contentType == UI_DL_DRM_MESSAGE_TYPE) {
    char small[kMimeSmall] = {};
    char large[kMimeLarge] = {};
    if (!ui_PortFillMimeBuffers(small, large)) {
      Fail(0, UI_DL_DRM_FAILED);
    } else {
      small[kMimeSmall - 1] = 0;
      large[kMimeLarge - 1] = 0;
      m_savePath = large;
      m_contentType = small;
    }
  }
  if (uiFileHelper* file = m_file) {
    m_file = nullptr;
    delete file;
  }
  // A failure was already posted, and a completion step must not follow it.
  if (!Running()) return;
  // The whole object is at its save path: it is the user's file now, which
  // stopping the download no longer discards.
  m_wroteFile = 0;
  PostStatus(UI_DLSTEP_COMPLETE, 0);
}

// Drops what this transfer wrote. Callers release the request first, as Abort does, since a later
// block would open the file again.
void uiDownloadTransfer::DiscardFile() {
  if (uiFileHelper* file = m_file) {
    m_file = nullptr;
    if (file->File()) file->File()->Close();
    delete file;
  }
  // Only a file this transfer made goes: a file of the same name that was
  // there before is the user's.
  if (!m_isContent) {
    if (m_wroteFile && m_tempPath.GetLength() > 0) uiFileHelper::DeleteFile(m_tempPath);
    m_tempPath.Empty();
  } else if (!ui_PortOmaQueryFinish() && m_wroteFile) {
    // This is the same choice WriteContent made: the bytes are at the temporary path if there is
    // one, else at the save path.
    uiFileHelper::DeleteFile(m_tempPath.GetLength() > 0 ? m_tempPath.GetString() : m_savePath.GetString());
  }
  // With both cleared, a second call deletes nothing and Resume does not count the discarded
  // bytes.
  m_wroteFile = 0;
  m_sinceStart = 0;
}

// ------------------------------------------------------------ notification

void uiDownloadTransfer::Finish(int32_t status) {
  if (m_notified) return;
  // Each way out must lead to a NOTIFIED step, since the manager's machine waits for it; here
  // there is nothing to send, so it is posted at once.
  if (size_t(m_url.GetLength()) < kMinUrl) {
    PostStatus(UI_DLSTEP_NOTIFIED, 0);
    return;
  }
  char url[UI_DL_NOTIFY_URL_SIZE] = {};
  char body[UI_DL_NOTIFY_BODY_SIZE] = {};
  ui_PortFillOmaBuffers(m_url, status, url, body);
  url[sizeof url - 1] = 0;
  body[sizeof body - 1] = 0;
  if (!url[0]) {
    // Nowhere to send it: the end follows after a while.
    if (uiRequestHolder* notify = m_notifyRequest) {
      m_notifyRequest = nullptr;
      delete notify;
    }
    StartNotifyTimer(UI_DL_NOTIFY_SKIP_MS);
    return;
  }
  // The port may leave the body empty; the status text, such as "900 Success", is sent instead.
  if (!body[0]) std::snprintf(body, sizeof body, "%s", StatusText(status).GetString());
  if (!SendNotification(url, body)) {
    PostStatus(UI_DLSTEP_NOTIFIED, 0);
    return;
  }
  StartNotifyTimer(UI_DL_NOTIFY_WAIT_MS);
  m_notified = 1;
}

bool uiDownloadTransfer::SendNotification(const char* url, const char* body) {
  if (uiRequestHolder* old = m_notifyRequest) {
    m_notifyRequest = nullptr;
    delete old;
  }
  // On a false return the holder may stay in m_notifyRequest; the next notification or the
  // destructor frees it.
  m_notifyRequest = new (std::nothrow) uiRequestHolder();
  if (!m_notifyRequest || !m_notifyRequest->HasSession()) return false;
  // Cleared before Open, because events of the new request may come while it is being opened.
  m_notifyPosted = 0;
  const uint32_t length = body ? uint32_t(std::strlen(body)) : 0;
  return m_notifyRequest->Open(url, UI_DL_REQUEST_POST, nullptr, length ? body : nullptr, length,
                               &m_notifyCallbacks);
}

void uiDownloadTransfer::StartNotifyTimer(uint32_t ms) {
  m_notifyPosted = 0;
  // Without a timer nothing would bound the wait, so the notification ends immediately.
  if (!m_timer.Start(ms, &uiDownloadTransfer::OnNotifyTimer, this, 1)) {
    EndNotification();
  }
}

// The answer's end, an error, the closing of the request and the timer all lead here, in any
// order; m_notifyPosted lets only the first one post the step.
void uiDownloadTransfer::EndNotification() {
  m_timer.Stop();
  if (m_notifyPosted) return;
  m_notifyPosted = 1;
  PostStatus(UI_DLSTEP_NOTIFIED, 0);
}

uint32_t uiDownloadTransfer::OnNotifyEvent(uintptr_t context, uint32_t kind, uintptr_t, uintptr_t, uintptr_t) {
  uiDownloadTransfer* self = Of(context);
  if (!self || self->m_notifyPosted) return FW_OK;
  // Only a timer already running is set anew; an answer does not start one.
  if (kind == NW_HEV_RESPONSE) {
    // The answer is coming: a little longer.
    if (self->m_timer.IsRunning()) self->m_timer.Start(UI_DL_NOTIFY_ANSWER_MS, &uiDownloadTransfer::OnNotifyTimer, self, 1);
  } else if (kind == NW_HEV_OVER || kind == NW_HEV_ERROR) {
    self->EndNotification();
  }
  return FW_OK;
}

void uiDownloadTransfer::OnNotifyClosed(uintptr_t context) {
  if (uiDownloadTransfer* self = Of(context)) self->EndNotification();
}

fwResult uiDownloadTransfer::OnNotifyTimer(void* context) {
  auto* self = static_cast<uiDownloadTransfer*>(context);
  if (!self) return FW_OK;
  // If the cancel itself brings OnNotifyClosed, that call posts the step and the one below finds
  // it done.
  if (self->m_notifyRequest) self->m_notifyRequest->Cancel();
  self->EndNotification();
  return FW_OK;
}

// ------------------------------------------------------------ the agent

uiOmaDownloadAgent::uiOmaDownloadAgent() = default;
uiOmaDownloadAgent::~uiOmaDownloadAgent() = default;

int uiOmaDownloadAgent::Start(uiDownloadManager* manager, int32_t resume, uint8_t requestFlag) {
  // Resume adds m_sinceStart to the offset, so a leftover count would move the range past the
  // bytes really kept.
  m_sinceStart = 0;
  // If the ranged request cannot be opened, the plain request below is tried.
  if (m_resumeOffset > 0 && Resume(manager) != 0) return 1;
  if (!manager) return 0;
  m_manager = manager;
  m_resume = resume;
  m_requestFlag = requestFlag;
  ui_PortOnOmaContent(0, reinterpret_cast<uintptr_t>(m_url.GetString()));
  return OpenRequest(kAccept) ? 1 : 0;
}

// Moves the offset on by what the last request brought: 1000 kept and 500 since give "Range:
// bytes=1500-". Byte positions count from 0, so 1500 is the first one missing.
int uiOmaDownloadAgent::Resume(uiDownloadManager* manager) {
  m_resumeOffset += m_sinceStart;
  m_sinceStart = 0;
  // Nothing is kept, so this is an ordinary start. Start calls back here only for an offset above
  // 0, so the two do not loop.
  if (m_resumeOffset == 0) {
    Start(manager, 0, m_requestFlag);
    return 1;
  }
  if (manager) m_manager = manager;
  // Tells WriteContent to append to the temporary file instead of beginning it again.
  m_resume = 1;
  char range[40];
  std::snprintf(range, sizeof range, "Range: bytes=%u-", unsigned(m_resumeOffset));
  ui_PortOnOmaContent(0, reinterpret_cast<uintptr_t>(m_url.GetString()));
  return OpenRequest(range) ? 1 : 0;
}

void uiOmaDownloadAgent::Abort(uint32_t, int32_t) {
  // Released first, so that no block can arrive and recreate the file after it is discarded.
  ReleaseRequest();
  DiscardFile();
}

void uiOmaDownloadAgent::Finish(int32_t status) {
  if (m_notified) return;
  if (size_t(m_url.GetLength()) < kMinUrl) {
    PostStatus(UI_DLSTEP_NOTIFIED, 0);
    return;
  }
  // The descriptor's own address takes precedence for statuses from 200 up; lower ones go the base
  // class's way, where the port supplies address and body.
  if (m_installNotify.GetLength() > 0 && status >= 200) {
    const fwString body = StatusText(status);
    if (!SendNotification(m_installNotify, body)) {
      PostStatus(UI_DLSTEP_NOTIFIED, 0);
      return;
    }
    StartNotifyTimer(UI_DL_NOTIFY_WAIT_MS);
    m_notified = 1;
    return;
  }
  uiDownloadTransfer::Finish(status);
}
