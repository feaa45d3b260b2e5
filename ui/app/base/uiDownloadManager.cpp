// The download manager: URL classes, resolving, the step machine and unique
// file names. See uiDownloadManager.h.
#include "ui/app/base/uiDownloadManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwMemory.h"
#include "framework/fwTypes.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "framework/engine/nwICache.h"
#include "ui/app/base/uiDownloadTransfer.h"
#include "ui/app/base/uiPort.h"
#include "ui/pages/uiFileHelper.h"

namespace {

// The one manager: Instance fills it, Peek reads it and Destroy empties it.
uiDownloadManager* g_manager = nullptr;

// The constructor makes these in order, so "download" has to come before the folders inside it.
constexpr const char* kFolders[] = {"download", "download/image", "download/sound", "download/document"};
constexpr const char* kCarrierPrefix = "zeduri:download?source=";
constexpr const char* kStartPrefix = "pravon:download/start?url=";
// ClassOfUrl looks for these anywhere in a carrier URL, and case counts.
constexpr const char* kStreamMarks[] = {".dd", ".3gp", "dd=0", "object=stream", "contentid=", "cid="};
// Fifteen digits at most fit a 64-bit number, so the conversion in Resolve cannot overflow.
constexpr size_t kSizeValueMax = 15;
constexpr size_t kObjectValueMax = 31;
constexpr size_t kMinBaseUrl = 8;

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// What follows the last "/" (null when there is none).
const char* LastSegment(const char* text) {
  // A text that ends in "/" gives an empty string, not null; the name check in Resolve then
  // refuses it.
  const char* slash = std::strrchr(text, '/');
  return slash ? slash + 1 : nullptr;
}

// A query parameter's value: from after the name to the next "&" or the
// end, cut to `max` characters; false when the name does not occur.
bool QueryValue(const char* text, const char* name, size_t max, fwString* out) {
  const char* at = std::strstr(text, name);
  if (!at) return false;
  at += std::strlen(name);
  // The value may be empty, and the function still answers true: from "size=120&object=x" the name
  // "size=" gives "120", from "size=&object=x" it gives "".
  size_t length = std::strcspn(at, "&");
  if (length > max) length = max;
  out->Assign(at, int(length));
  return true;
}

}  // namespace

// Refuses names that could lead out of the folder they are put in: both kinds of slash, "." and
// "..". Control characters are refused as well.
bool ui_IsSafeDownloadName(const char* name) {
  if (!name || !*name) return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  // Read as unsigned bytes, because with a signed char the bytes of UTF-8 names would be negative
  // and fall under the 0x20 test.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    if (*p < 0x20 || *p == 0x7f || *p == '/' || *p == '\\') return false;
  }
  return true;
}

// The result comes from fw_Alloc and belongs to the caller, even when the path is unchanged. Null
// means a null path, no memory, or no free name among the numbers tried.
char* ui_MakeUniqueFileName(const char* path) {
  if (!path) return nullptr;
  const size_t length = std::strlen(path);
  if (!fw_Succeeded(uiFileHelper::FileExists(path))) {
    auto* copy = static_cast<char*>(fw_Alloc(length + 1));
    if (copy) std::memcpy(copy, path, length + 1);
    return copy;
  }
  // The stem runs to the first "." of the name (not of a folder before it).
  const char* nameStart = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') nameStart = p + 1;
  // The stem ends at the first dot and the extension starts after the last one:
  // "download/a.tar.gz" is tried as "download/a_000.gz", then "download/a_001.gz".
  const char* firstDot = std::strchr(nameStart, '.');
  const char* lastDot = std::strrchr(nameStart, '.');
  const size_t stemLength = firstDot ? size_t(firstDot - path) : length;
  const char* extension = lastDot ? lastDot + 1 : "";
  // The suffix adds at most an underscore, five digits, a dot and the zero byte, 8 bytes in all,
  // so 16 leave room to spare.
  const size_t size = length + 16;
  auto* candidate = static_cast<char*>(fw_Alloc(size));
  if (!candidate) return nullptr;
  // The number is padded to three digits and grows past 999, up to 99999.
  for (unsigned counter = 0; counter < 100000; ++counter) {
    if (lastDot) {
      std::snprintf(candidate, size, "%.*s_%03u.%s", int(stemLength), path, counter, extension);
    } else {
      std::snprintf(candidate, size, "%.*s_%03u", int(stemLength), path, counter);
    }
    if (!fw_Succeeded(uiFileHelper::FileExists(candidate))) return candidate;
  }
  fw_Free(candidate);
  return nullptr;
}

// ------------------------------------------------------------ life

uiDownloadManager::uiDownloadManager() {
  // Making a folder that is there already changes nothing (the file
  // layer's existence test sees files only).
  for (const char* folder : kFolders) uiFileHelper::MakeDirectory(folder);
}

uiDownloadManager::~uiDownloadManager() {
  // The transfer goes while the window reference is still held. The members are emptied before
  // their objects are released, so anything called during the release finds no half-dead pointer.
  ReleaseTransfer();
  if (mwWindow* window = m_window) {
    m_window = nullptr;
    window->Release();
  }
}

uiDownloadManager* uiDownloadManager::Instance() {
  // Stays null when memory runs out, so callers test the result; the next call tries again.
  if (!g_manager) g_manager = new (std::nothrow) uiDownloadManager();
  return g_manager;
}

uiDownloadManager* uiDownloadManager::Peek() { return g_manager; }

void uiDownloadManager::Destroy() {
  uiDownloadManager* manager = g_manager;
  // The global is emptied before the abort, so code reached from Abort that calls Peek gets null
  // and not a manager about to be deleted.
  g_manager = nullptr;
  if (!manager) return;
  if (manager->m_transfer && !manager->m_idle) manager->m_transfer->Abort(0, 1);
  delete manager;
}

// Does not stop a running transfer; Start and Destroy call Abort first when m_idle is 0.
void uiDownloadManager::ReleaseTransfer() {
  uiOmaDownloadAgent* transfer = m_transfer;
  m_transfer = nullptr;
  if (!transfer) return;
  transfer->ReleaseRequest();
  delete transfer;
}

// ------------------------------------------------------------ start

int32_t uiDownloadManager::ClassOfUrl(const char* url) {
  if (!url || (!StartsWith(url, "zeduri:") && !StartsWith(url, "pravon:"))) return UI_DLURL_PLAIN;
  for (const char* mark : kStreamMarks)
    if (std::strstr(url, mark)) return UI_DLURL_CARRIER_STREAM;
  return UI_DLURL_CARRIER;
}

int32_t uiDownloadManager::Start(mwWindow* window, const char* url, const char* contentType, const char* fileName,
                                 uint8_t requestFlag) {
  // Checked before anything is touched, so a refused call leaves the present transfer running.
  if (!url || !window) return UI_DL_STEP_REFUSED;
  // One transfer at a time: a running one stops and goes first.
  if (m_transfer && !m_idle) m_transfer->Abort(0, 1);
  ReleaseTransfer();
  // The new transfer counts as idle until StartTransfer sets it going.
  m_idle = 1;
  m_cancelled = 0;
  m_transfer = new (std::nothrow) uiOmaDownloadAgent();
  if (!m_transfer) return UI_DL_STEP_REFUSED;
  m_transfer->SetMode(UI_DL_MEMORY_MODE);
  // A given file name outranks the URL's class, so even a carrier URL then skips Resolve and is
  // fetched as it stands.
  m_urlClass = fileName && *fileName ? UI_DLURL_NAMED_FILE : ClassOfUrl(url);
  if (window != m_window) {
    // The new window is referenced before the old one is released; when the window stays the same,
    // the reference already held is kept.
    window->AddRef();
    if (m_window) m_window->Release();
    m_window = window;
  }
  m_contentType = contentType ? contentType : "";
  m_fileName = fileName ? fileName : "";
  m_requestFlag = requestFlag;
  m_state = UI_DLSTATE_NEW;
  // The URL travels as the step's value and is read within this call. Only the preparing is done
  // here: the state ends at UI_DLSTATE_PREPARED, and the fetch waits for a second
  // UI_DLSTEP_PREPARED.
  return Step(UI_DLSTEP_PREPARED, reinterpret_cast<uintptr_t>(url));
}

bool uiDownloadManager::PostStatus(uint32_t code, uintptr_t value) {
  // Without a listener context or a window nothing is posted. Prepare ignores the answer, so its
  // own result does not depend on whether the post worked.
  if (!m_listenerContext || !m_window) return false;
  fwEvent event = {EV_DOWNLOAD_STATUS, 0, code, value};
  return fw_Succeeded(m_window->PostEvent(&event));
}

// ------------------------------------------------------------ preparing

bool uiDownloadManager::Prepare(const char* url) {
  if (!m_transfer || !url) return false;
  if (m_urlClass == UI_DLURL_NAMED_FILE) {
    // The user named the file: it is taken as it is.
    m_transfer->SetUrl(url);
    m_transfer->SetContentType(m_contentType);
    m_transfer->SetFileName(m_fileName);
    m_transfer->SetSavePath(m_fileName);
    // The data's temporary path is the chosen name with ".tmp" added: "a.zip" gives "a.zip.tmp".
    fwString temp = m_fileName;
    temp.Append(".tmp");
    m_transfer->SetTempPath(temp);
  } else {
    m_transfer->SetContentType(m_contentType);
    if (!Resolve(url)) {
      // This only posts the failure. The state changes to UI_DLSTATE_FAILED when a
      // UI_DLSTEP_FAILED reaches Step.
      PostStatus(UI_DLSTEP_FAILED, 2);
      return false;
    }
  }
  PostStatus(UI_DLSTEP_PREPARED, 0);
  return true;
}

bool uiDownloadManager::Resolve(const char* url) {
  // 1. Unescaped into the fixed buffer; a URL that does not fit is refused
  // (decoding never makes a text longer).
  if (std::strlen(url) >= UI_DL_URL_BUFFER) return false;
  char text[UI_DL_URL_BUFFER] = {};
  auto* cache = static_cast<ICache*>(fw_GetNetworkService());
  // Without the network service the URL is used still escaped; the zeroed buffer supplies the end
  // of the text.
  if (cache) cache->UnescapeUrl(url, text);
  else std::memcpy(text, url, std::strlen(url));
  text[UI_DL_URL_BUFFER - 1] = 0;

  // 2. The inner URL of a carrier URL.
  const bool carrier = m_urlClass == UI_DLURL_CARRIER || m_urlClass == UI_DLURL_CARRIER_STREAM;
  // A carrier URL with neither known prefix keeps its whole text as the inner URL.
  const char* inner = text;
  if (carrier) {
    if (StartsWith(text, kCarrierPrefix)) inner = text + std::strlen(kCarrierPrefix);
    else if (StartsWith(text, kStartPrefix)) inner = text + std::strlen(kStartPrefix);
  }
  // 3. Cut before "status=" (sought without case).
  fwString lower = inner;
  // The lowered copy serves only the search; the text itself is cut from the original, so its case
  // is kept.
  lower.MakeLower();
  const int status = lower.Find("status=");
  fwString cut;
  cut.Assign(inner, status >= 0 ? status : -1);

  // 4. The base URL and the file name. A plain URL is fetched as it was
  // given, query and all: only its name comes from the base.
  fwString fileName;
  int separator = cut.Find("?");
  if (separator < 0) separator = cut.Find("&");
  if (separator >= 0) {
    fwString base;
    base.Assign(cut.GetString(), separator);
    if (size_t(base.GetLength()) < kMinBaseUrl) {
      m_transfer->SetUrl("");
      return false;
    }
    m_transfer->SetUrl(m_urlClass == UI_DLURL_PLAIN ? url : base.GetString());
    if (const char* segment = LastSegment(base)) fileName.Assign(segment, int(std::min(std::strlen(segment), UI_DL_FILE_NAME_MAX)));
  } else {
    if (const char* segment = LastSegment(inner)) fileName.Assign(segment, int(std::min(std::strlen(segment), UI_DL_FILE_NAME_MAX)));
    if (m_urlClass == UI_DLURL_PLAIN) m_transfer->SetUrl(url);
  }
  // 5. A file name that stays inside "download".
  if (!ui_IsSafeDownloadName(fileName)) return false;

  // 6. File name and save path.
  m_transfer->SetFileName(fileName);
  char savePath[UI_DL_SAVE_PATH_MAX + 1];
  // The result has the form "folder/name"; a longer path is cut at UI_DL_SAVE_PATH_MAX characters.
  std::snprintf(savePath, sizeof savePath, "%s/%s", UI_DL_ROOT, fileName.GetString());
  m_transfer->SetSavePath(savePath);

  // 7. A carrier URL names its size and object.
  if (carrier) {
    fwString size, object;
    // Both values are sought in the whole unescaped text, not in the cut inner URL, because they
    // may stand after the "?" or the "status=" where the cut was made. A carrier URL that lacks
    // either is refused.
    if (!QueryValue(text, "size=", kSizeValueMax, &size)) return false;
    if (!QueryValue(text, "object=", kObjectValueMax, &object)) return false;
    m_transfer->SetExpectedSize(std::strtoll(size.GetString(), nullptr, 10));
  }
  return true;
}

// ------------------------------------------------------------ steps

int32_t uiDownloadManager::StartTransfer(bool resume) {
  // When the platform does not confirm, the listener decides: a callback that answers non-zero
  // permits the transfer, and no callback counts as a no.
  if (!ui_PortConfirmDownload()) {
    if (!m_callback || !m_callback(m_listenerContext, UI_DLCB_ASK_START, 0, 0)) return UI_DL_STEP_NOT_PERMITTED;
  }
  if (!m_transfer) return UI_DL_STEP_REFUSED;
  // Cleared before the transfer begins, because Start and Destroy abort only a transfer that is
  // not idle.
  m_idle = 0;
  if (resume) m_transfer->Resume(this);
  else m_transfer->Start(this, 0, m_requestFlag);
  return UI_DL_STEP_DONE;
}

int32_t uiDownloadManager::Step(uint32_t code, uintptr_t value) {
  // A finished download (and a state out of the table) takes nothing more.
  if (m_state == UI_DLSTATE_FINISHED || m_state < 0 || m_state > UI_DLSTATE_FAILED) return UI_DL_STEP_REFUSED;
  // Failure is handled ahead of the table, so it is accepted in each state that gets this far,
  // including a repeated failure.
  if (code == UI_DLSTEP_FAILED) {
    // Here and in the cases below the state changes before the listener is called, so a callback
    // that calls Step again meets the new state.
    m_state = UI_DLSTATE_FAILED;
    m_idle = 1;
    if (m_transfer) m_transfer->Abort(code, 1);
    // The failure has taken effect even so; this answer only says that there was no listener to
    // tell.
    if (!m_callback) return UI_DL_STEP_NOT_PERMITTED;
    return CallbackAnswer(m_callback(m_listenerContext, UI_DLCB_FAILED, value, 0));
  }
  switch (m_state) {
    // The same code drives two moves: the first UI_DLSTEP_PREPARED resolves the URL and leads to
    // UI_DLSTATE_PREPARED, the second starts the transfer and leads to UI_DLSTATE_RUNNING.
    case UI_DLSTATE_NEW:
      if (code != UI_DLSTEP_PREPARED) break;
      m_state = UI_DLSTATE_PREPARED;
      return Prepare(reinterpret_cast<const char*>(value)) ? UI_DL_STEP_DONE : UI_DL_STEP_PREPARE_FAILED;
    case UI_DLSTATE_PREPARED:
      if (code != UI_DLSTEP_PREPARED) break;
      m_state = UI_DLSTATE_RUNNING;
      return StartTransfer(false);
    case UI_DLSTATE_RUNNING:
      if (code == UI_DLSTEP_ANSWER && value == UI_DLANSWER_CANCEL) {
        m_state = UI_DLSTATE_CANCELLED;
        m_idle = 1;
        m_cancelled = 1;
        if (m_transfer) {
          // The transfer object is kept, not deleted, because a later resume answer continues this
          // same object.
          m_transfer->Stop(code, 1);
          m_transfer->Finish(UI_DL_CANCELLED);
        }
        if (!m_callback) return UI_DL_STEP_NOT_PERMITTED;
        return CallbackAnswer(m_callback(m_listenerContext, UI_DLCB_CANCELLED, 0, 0));
      }
      // Other answers and notices need no action while data is coming in, so they count as
      // handled.
      if (code == UI_DLSTEP_ANSWER || code == UI_DLSTEP_NOTIFIED) return UI_DL_STEP_DONE;
      if (code == UI_DLSTEP_COMPLETE) {
        // A carrier download, and an object a download descriptor named
        // (which asks to hear of its install), tell the end first.
        const bool notifies = m_transfer && m_transfer->InstallNotifyUri()[0] != 0;
        if (m_urlClass == UI_DLURL_CARRIER || m_urlClass == UI_DLURL_CARRIER_STREAM || notifies) {
          // The download is not finished yet: the listener gets UI_DLCB_NOTIFIED now, and
          // UI_DLCB_DONE follows only when UI_DLSTEP_NOTIFIED comes in.
          m_state = UI_DLSTATE_NOTIFYING;
          m_idle = 1;
          if (m_transfer) m_transfer->Finish(UI_DL_SUCCESS);
          if (!m_callback) return UI_DL_STEP_NOT_PERMITTED;
          return CallbackAnswer(m_callback(m_listenerContext, UI_DLCB_NOTIFIED, 0, 0));
        }
        m_state = UI_DLSTATE_FINISHED;
        if (!m_callback) return UI_DL_STEP_NOT_PERMITTED;
        return CallbackAnswer(m_callback(m_listenerContext, UI_DLCB_DONE, 0, 0));
      }
      break;
    case UI_DLSTATE_CANCELLED:
      if (code == UI_DLSTEP_ANSWER && value == UI_DLANSWER_RESUME) {
        m_state = UI_DLSTATE_RUNNING;
        // Has to be cleared on resume, since the notifying state accepts its closing notice only
        // while this flag is 0.
        m_cancelled = 0;
        return StartTransfer(true);
      }
      // An answer other than resume and a closed popup are refused; other codes, such as a late
      // completion, are swallowed without a change of state.
      if (code == UI_DLSTEP_ANSWER || code == UI_DLSTEP_POPUP_CLOSED) break;
      return UI_DL_STEP_DONE;
    case UI_DLSTATE_NOTIFYING:
      if (code == UI_DLSTEP_NOTIFIED && !m_cancelled) {
        m_state = UI_DLSTATE_FINISHED;
        if (!m_callback) return UI_DL_STEP_NOT_PERMITTED;
        return CallbackAnswer(m_callback(m_listenerContext, UI_DLCB_DONE, 0, 0));
      }
      if (code == UI_DLSTEP_ANSWER) return UI_DL_STEP_DONE;
      break;
    case UI_DLSTATE_FAILED:
      // A notice that arrives after the failure is accepted without effect; other codes are
      // refused.
      if (code == UI_DLSTEP_NOTIFIED) return UI_DL_STEP_DONE;
      break;
    default:
      break;
  }
  // Reached when the present state does not take the code; m_state is unchanged on these paths, so
  // the caller may go on with another step.
  return UI_DL_STEP_REFUSED;
}
