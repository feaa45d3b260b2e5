// The download listener: manager steps, the progress popup, the notices and
// the finished download's file. See uiDownloadListener.h.
#include "ui/app/uiDownloadListener.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/base/uiDownloadManager.h"
#include "ui/app/base/uiDownloadTransfer.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/base/uiPort.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiDeferredRelease.h"

static_assert(sizeof(uiDownloadRequest) == 2564, "the view's request block");
static_assert(offsetof(uiDownloadRequest, contentType) == 2049, "the view's request block");

namespace {

// The listener's popup: it tells the listener when it goes, also when it
// closes itself (a cancelled progress box, a notice's time-out), and is then
// deleted after the event that closed it.
class uiDownloadPopup : public uiMessageBox {
 public:
  explicit uiDownloadPopup(uiDownloadListener* owner) : m_owner(owner) {}
  void Destroy() override {
    uiDownloadListener* owner = m_owner;
    m_owner = nullptr;
    const bool freeItself = m_freeItself;
    m_freeItself = false;
    uiMessageBox::Destroy();
    if (owner) owner->ForgetPopup(this);
    if (freeItself) uiDeferredRelease::Add(static_cast<uiWindow*>(this));
  }
  // The popup leaves the listener: it is ended by the listener
  // (`freeItself` false) or lives on and frees itself when it closes.
  void Detach(bool freeItself) {
    m_owner = nullptr;
    m_freeItself = freeItself;
  }

 private:
  uiDownloadListener* m_owner;
  bool m_freeItself = true;
};

// The progress box answers with this event; nothing else listens for it.
constexpr uint32_t kProgressAnswer = EV_INFO_POPUP_DONE;

}  // namespace

int ui_GetDownloadInfo(uiDownloadInfo* info) {
  if (!info) return UI_API_FAIL;
  std::memset(info, 0, sizeof *info);
  uiDownloadManager* manager = uiDownloadManager::Peek();
  uiOmaDownloadAgent* transfer = manager ? manager->Transfer() : nullptr;
  if (!transfer) return UI_API_FAIL;
  info->data = transfer->Data();
  info->size = transfer->DataLength();
  std::snprintf(info->contentType, sizeof info->contentType, "%s", transfer->ContentType());
  std::snprintf(info->savePath, sizeof info->savePath, "%s", transfer->SavePath());
  return UI_API_OK;
}

uiDownloadSink* uiDownloadListener::Make() { return new (std::nothrow) uiDownloadListener(); }

uiDownloadListener::uiDownloadListener() = default;

uiDownloadListener::~uiDownloadListener() {
  ui_StopDownload();
  // A notice stays until its time is up; the progress box goes with the
  // download.
  if (m_popup && m_popup->Kind() == UI_MSGBOX_TIMED) {
    static_cast<uiDownloadPopup*>(m_popup)->Detach(true);
    m_popup = nullptr;
  }
  ClosePopup();
}

void uiDownloadListener::Destroy(int free) {
  if (free) delete this;
}

int uiDownloadListener::Start(uiMainFrame* frame, const void* request) {
  if (!frame || !request || !frame->Native()) return 0;
  m_frame = frame;
  const auto* block = static_cast<const uiDownloadRequest*>(request);
  // The block's texts are bounded by their own sizes.
  char url[sizeof block->url + 1] = {};
  char type[sizeof block->contentType + 1] = {};
  char name[sizeof block->fileName + 1] = {};
  std::memcpy(url, block->url, sizeof block->url);
  std::memcpy(type, block->contentType, sizeof block->contentType);
  std::memcpy(name, block->fileName, sizeof block->fileName);
  uiDownloadManager* manager = uiDownloadManager::Instance();
  if (!manager) return 0;
  manager->SetListener(this, &uiDownloadListener::OnManagerCallback);
  return ui_StartDownload(frame->Native(), url, type, name, block->requestFlag);
}

int uiDownloadListener::Notify(uintptr_t, uintptr_t code, uintptr_t value) {
  switch (code) {
    case UI_DLSTEP_PREPARED:
    case UI_DLSTEP_ANSWER:
    case UI_DLSTEP_COMPLETE:
    case UI_DLSTEP_FAILED:
    case UI_DLSTEP_NOTIFIED:
    case UI_DLSTEP_POPUP_CLOSED: {
      uiDownloadManager* manager = uiDownloadManager::Instance();
      return manager && manager->Step(uint32_t(code), value) == UI_DL_STEP_DONE ? 1 : 0;
    }
    case UI_DLSTEP_PROGRESS: {
      auto* record = reinterpret_cast<uiDownloadProgress*>(value);
      if (record && m_popup && m_popup->Kind() == UI_MSGBOX_PROGRESS) {
        // The record's texts belong to the transfer that sent it: read only
        // while that transfer is still the running one.
        uiDownloadManager* manager = uiDownloadManager::Peek();
        const uiOmaDownloadAgent* transfer = manager ? manager->Transfer() : nullptr;
        const bool live = transfer && record->fileName == transfer->FileName();
        const uiProgressRecord progress = {int32_t(record->received), int32_t(record->expectedTotal),
                                           live ? record->fileName : nullptr, live ? record->contentType : nullptr};
        m_popup->SetProgress(&progress);
      }
      fw_Free(record);
      return 1;
    }
    default:
      return 0;
  }
}

int uiDownloadListener::ClosePopup() {
  uiMessageBox* popup = m_popup;
  m_popup = nullptr;
  if (popup) {
    static_cast<uiDownloadPopup*>(popup)->Detach(false);
    uiDeferredRelease::End(popup);
  }
  return 1;
}

void uiDownloadListener::ShowPopup(const char* text, uint32_t kind) {
  ClosePopup();
  if (!m_frame || !text) return;
  auto* box = new (std::nothrow) uiDownloadPopup(this);
  if (!box) return;
  if (!box->Show(m_frame, text, kind, kind == UI_MSGBOX_PROGRESS ? kProgressAnswer : 0, 0)) {
    box->Detach(false);
    box->Destroy();
    delete box;
    return;
  }
  m_popup = box;
  box->AddListener(m_frame);
  box->Show(1, 1, 1);
}

void uiDownloadListener::ShowStatus(int32_t status) {
  if (status == UI_DL_NO_MEMORY) {
    ShowPopup(uiAppContext::Text(UI_TEXT_NO_MEMORY, "Memory is not enough for download."), UI_MSGBOX_TIMED);
  } else if (status == UI_DL_TOO_LARGE) {
    ShowPopup(uiAppContext::Text(UI_TEXT_TOO_LARGE, "Content size is too large to download."), UI_MSGBOX_TIMED);
  } else {
    char text[300];
    std::snprintf(text, sizeof text, "%s  (%d)", uiAppContext::Text(UI_TEXT_UNKNOWN_ERROR, "Unknown Error!!"),
                  int(status));
    ShowPopup(text, UI_MSGBOX_TIMED);
  }
}

void uiDownloadListener::SaveFinished() {
  uiDownloadInfo info;
  if (ui_GetDownloadInfo(&info) != UI_API_OK) return;
  uiDownloadManager* manager = uiDownloadManager::Peek();
  const uiOmaDownloadAgent* transfer = manager ? manager->Transfer() : nullptr;
  if (transfer && transfer->Mode() == UI_DL_FILE_MODE) {
    // An object too large for memory is on file already, at its save path.
    if (!ui_PortHandOverDownload(reinterpret_cast<uintptr_t>(info.savePath), transfer->Received(), info.contentType))
      ShowStatus(UI_DL_FILE_ERROR);
    return;
  }
  if (!ui_PortSaveDownload(info.data, info.size, info.contentType, info.savePath)) ShowStatus(UI_DL_FILE_ERROR);
}

int32_t uiDownloadListener::OnManagerCallback(void* context, int32_t code, uintptr_t value1, uintptr_t) {
  auto* self = static_cast<uiDownloadListener*>(context);
  if (!self) return 1;
  switch (code) {
    case UI_DLCB_ASK_START:
      self->ShowPopup(uiAppContext::Text(UI_TEXT_FILE_DOWNLOADING, "File Downloading..."), UI_MSGBOX_PROGRESS);
      return 1;
    case UI_DLCB_DONE:
      self->ClosePopup();
      self->SaveFinished();
      ui_StopDownload();
      return 0;
    case UI_DLCB_FAILED:
      self->ShowStatus(int32_t(value1));
      ui_StopDownload();
      return 1;
    case UI_DLCB_NO_SPACE:
      self->ShowStatus(UI_DL_NO_MEMORY);
      ui_StopDownload();
      return 1;
    default:
      return 1;
  }
}
