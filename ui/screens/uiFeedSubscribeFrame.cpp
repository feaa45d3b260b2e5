// The feed subscribe frame (see uiFeedSubscribeFrame.h).
#include "framework/ids/uiResultCodes.h"
#include "ui/screens/uiFeedSubscribeFrame.h"

#include <new>

#include "framework/fwObject.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/screens/uiFormFields.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiPanel.h"

namespace {

// Joins an asynchronous feed fetch to the command that opens the items screen. Create registers
// OnProgress and starts the fetch, then Started shows the busy box and its timer. The client's
// final report, an answer to the box and the time-out all end in Finish, where m_done lets only
// the first one post. The callback and the timer hold a bare pointer to the frame, so Unregister
// must withdraw both before the frame goes.
constexpr uint8_t kTimerClass = 2;

}  // namespace

const uiScreenMaker uiFeedSubscribeFrame::kMaker = {&uiFeedSubscribeFrame::Make, &uiFeedSubscribeFrame::Started};

int uiFeedSubscribeFrame::Make(const uiScreenRequest* request, uiWindow** out) {
  if (!request || !out) return 0;
  auto* frame = new (std::nothrow) uiFeedSubscribeFrame();
  *out = frame;
  return frame ? frame->Create(request->parent) : 0;
}

void uiFeedSubscribeFrame::Started(uiWindow* screen) {
  if (auto* frame = dynamic_cast<uiFeedSubscribeFrame*>(screen)) frame->ShowUpdating();
}

uiFeedSubscribeFrame::uiFeedSubscribeFrame() = default;

uiFeedSubscribeFrame::~uiFeedSubscribeFrame() {
  Unregister();
  // The window ends here and not in Destroy, which only unregisters.
  uiFrame::Destroy();
}

int uiFeedSubscribeFrame::Create(uiWindow* parent) {
  const fwRect none;
  if (!parent || !uiFrame::Create(parent, &none, 0, 1)) return 0;
  if (m_panel) m_panel->AddListener(this);
  IRssClient* client = Client();
  if (client) {
    // Registered before FetchPreview, so a report made during that call is not missed.
    client->SetProgressCallback(&OnProgress, reinterpret_cast<uintptr_t>(this));
    m_callbackSet = 1;
  }
  uiBrowser* view = ui_ActiveBrowser();
  // Without a stored feed link no fetch starts, yet the result is still 1; the time-out that
  // ShowUpdating starts then ends the wait.
  if (client && view && !view->FeedUrl().IsEmpty()) client->FetchPreview(view->FeedUrl().GetString());
  return 1;
}

void uiFeedSubscribeFrame::Unregister() {
  StopTimer();
  // Only a callback this frame set is cleared, and the flag makes a second call from the
  // destructor skip it.
  if (m_callbackSet && Client()) Client()->SetProgressCallback(nullptr, 0);
  m_callbackSet = 0;
  ui_EndFormPopup(&m_popup);
}

void uiFeedSubscribeFrame::Destroy() { Unregister(); }

void uiFeedSubscribeFrame::ShowUpdating() {
  // A box left from an earlier call is ended first, as m_popup can hold only one.
  ui_EndFormPopup(&m_popup);
  uiMainFrame* frame = uiMainFrame::Current();
  if (!frame) return;
  auto* box = new (std::nothrow) uiMessageBox();
  if (!box) return;
  if (!box->Show(frame, uiAppContext::Text(kTextUpdating, "Updating..."), UI_MSGBOX_BUSY, EV_UPDATING_POPUP_DONE,
                 kUpdatingMs)) {
    delete box;
    return;
  }
  box->AddListener(this);
  m_popup = box;
  box->Show(1, 1, 1);
  // The busy box has no time-out of its own.
  m_timer.Start(kUpdatingMs, &OnTimeout, this, kTimerClass);
}

void uiFeedSubscribeFrame::StopTimer() {
  m_timer.Stop();
}

fwResult uiFeedSubscribeFrame::OnTimeout(void* context) {
  auto* frame = static_cast<uiFeedSubscribeFrame*>(context);
  if (!frame) return FW_OK;
  frame->StopTimer();
  ui_EndFormPopup(&frame->m_popup);
  frame->Finish(nullptr);
  return FW_OK;
}

void uiFeedSubscribeFrame::Finish(rsFeedInfo* preview) {
  if (m_done) return;
  // Marked before the main frame is checked, so a call that finds no native window also uses up
  // the single post.
  m_done = 1;
  StopTimer();
  uiMainFrame* frame = uiMainFrame::Current();
  if (!frame || !frame->Native()) return;
  // The record travels as a bare pointer in the event, so it must stay valid until the main frame
  // has handled it.
  fwEvent event = {EV_COMMAND, 0, SCREEN_FEED_ITEMS, reinterpret_cast<uintptr_t>(preview)};
  frame->Native()->PostEvent(&event);
}

void uiFeedSubscribeFrame::OnProgress(int32_t state, int32_t, int32_t, uintptr_t user) {
  auto* frame = reinterpret_cast<uiFeedSubscribeFrame*>(user);
  if (!frame) return;
  if (state == RSS_PROGRESS_ALL_DONE) {
    rsFeedInfo* preview = nullptr;
    if (!frame->Client() || !fw_Succeeded(frame->Client()->GetPreviewFeed(&preview))) preview = nullptr;
    if (preview && preview->documentTitle.text && preview->documentTitle.length) {
      fwString title;
      title.Assign(preview->documentTitle.text, int(preview->documentTitle.length));
      if (uiBrowser* view = ui_ActiveBrowser()) view->SetFeedTitle(title.GetString());
    }
    frame->Finish(preview);
  } else if (state == RSS_PROGRESS_FEED_FAILED || state == RSS_PROGRESS_STOPPED) {
    frame->Finish(nullptr);
  }
}

fwResult uiFeedSubscribeFrame::OnEvent(const uiEvent& event) {
  if (event.Id() == EV_KEY_UP && event.Window() && event.Window() == m_panel && event.Key() == KC_DELETE) {
    // Cancelled while the callback is still registered, so a stop reported during the call still
    // reaches Finish; Destroy then removes the callback.
    if (Client()) Client()->CancelPreview();
    Destroy();
    return UI_HANDLED;
  }
  if (event.Id() == EV_POPUP_ANSWER && event.Window() && event.Window() == m_popup) {
    ui_EndFormPopup(&m_popup);
    // The fetch is not cancelled here. A later result can still set the view's feed title, but its
    // Finish returns at m_done.
    Finish(nullptr);
    return UI_HANDLED;
  }
  return uiFrame::OnEvent(event);
}
