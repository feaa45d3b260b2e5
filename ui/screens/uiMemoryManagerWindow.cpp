// The memory manager window (see uiMemoryManagerWindow.h).
#include "ui/screens/uiMemoryManagerWindow.h"

#include <cstdio>
#include <cstring>

#include "framework/fwComponentManager.h"
#include "framework/ids/fwEventIds.h"
#include "framework/engine/nwICache.h"
#include "framework/engine/cvEngine.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/app/view/uiWebView.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/screens/uiCertificateShared.h"
#include "ui/screens/uiFavoritesGrid.h"
#include "ui/screens/uiFormFields.h"
#include "ui/screens/uiLoginWindows.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiStaticText.h"

namespace {

// Offers check boxes for kinds of browsing data and clears the ticked ones after a confirmation.
// OK turns the ticks into a question; with no tick the window simply closes. The answer returns
// through OnEvent to OnDialogEvent, which reads the ticks again, passes them as flags to ClearData
// and then destroys the window. Any other answer drops the question and leaves the boxes as they
// were. The Box values index the texts, the rectangles and the box pointers alike, so these must
// keep one order.
struct BoxText {
  uint32_t label;
  const char* labelFallback;
  uint32_t name;  // in the question
  const char* nameFallback;
};
// Rows are looked up by Box value, so a new box needs its row at the same index: kBoxTexts[kAll]
// is the sixth row, with label 570 and name 395.
constexpr BoxText kBoxTexts[uiMemoryManagerWindow::kBoxes] = {
    {567, "Clear Cookies", 397, "Cookies"},
    {565, "Clear Cache", 396, "Cache"},
    {566, "Clear History", 398, "History"},
    {568, "Clear URL List from WWW Page", 399, "URL List"},
    {569, "Clear Auto Complete", 400, "Auto Complete"},
    {570, "Clear All", 395, "All"},
};
// The order in which the question names the ticked boxes.
constexpr int kQuestionOrder[5] = {uiMemoryManagerWindow::kCache, uiMemoryManagerWindow::kCookies,
                                   uiMemoryManagerWindow::kHistory, uiMemoryManagerWindow::kUrlList,
                                   uiMemoryManagerWindow::kAutoComplete};

// Appends `text` to the zero-ended text in `out` (`size` bytes), cutting it
// to fit.
void AppendBounded(char* out, size_t size, const char* text) {
  // The text in `out` must already be ended, as strlen measures it. With size 8 and "abcde" in
  // place, 3 bytes remain: two more characters and the ending zero. A full buffer or a null text
  // changes nothing.
  const size_t used = std::strlen(out);
  if (used + 1 >= size || !text) return;
  std::snprintf(out + used, size - used, "%s", text);
}

}  // namespace

uiMemoryManagerWindow::uiMemoryManagerWindow() = default;

// Destroy takes the windows down first; only then are the box objects and the popup deleted. The
// loop takes references so that the helper gets the members themselves and not copies.
uiMemoryManagerWindow::~uiMemoryManagerWindow() {
  uiMemoryManagerWindow::Destroy();
  for (uiStaticText*& box : m_boxes) ui_DeleteOwnedWindow(box);
  ui_DeleteOwnedWindow(m_popup);
}

// The objects outlive this call and go in the destructor. The null tests cover a window whose
// Create failed, and boxes that were not made.
void uiMemoryManagerWindow::Destroy() {
  for (uiStaticText* box : m_boxes)
    if (box) box->Destroy();
  if (m_popup) m_popup->Destroy();
  uiDialog::Destroy();
}

int uiMemoryManagerWindow::Create(uiWindow* parent, const fwRect* rect) {
  if (!ui_CreateLoginDialog(this, parent, rect, uiAppContext::Text(kTextTitle, "Manage Memory"), kFontHeight))
    return 0;
  const int32_t font = ui_LoginWindowFont(kFontHeight);
  ReadRects();
  // The rectangles must have been read by now. A box that cannot be made leaves a null entry,
  // which Ticked, Destroy and OnLayoutChanged test for.
  for (int i = 0; i < kBoxes; ++i) {
    m_boxes[i] = ui_CreateFormCheckBox(this, m_rects[i],
                                       uiAppContext::Text(kBoxTexts[i].label, kBoxTexts[i].labelFallback), font);
  }
  return 1;
}

// The boxes use consecutive layout numbers from 236, so kAll, with value 5, takes 241.
void uiMemoryManagerWindow::ReadRects() {
  for (int i = 0; i < kBoxes; ++i) m_rects[i] = ui_LayoutRect(kLayoutFirstBox + uint32_t(i));
}

// A box that was not made counts as not ticked.
bool uiMemoryManagerWindow::Ticked(int box) const { return m_boxes[box] && m_boxes[box]->IsToggled(); }

void uiMemoryManagerWindow::SetTicked(int box, bool on) { ui_SetFormCheckBox(m_boxes[box], on); }

void uiMemoryManagerWindow::OnActivate() {
  ui_ShowSoftKeys(this, {{kCommandOk, 1, "OK"}, {0, 0, ""}, {UI_COMMAND_CLOSE_BACK, 5, "Close"}});
}

fwResult uiMemoryManagerWindow::OnPaint(const fwRect* update) {
  uiDialog::OnPaint(update);
  return MW_OK;
}

// "Clear All" wins over the single boxes and is named alone. With cookies and cache ticked the
// names read "Cache, Cookies ?", because kQuestionOrder, not the box order, sets the sequence.
bool uiMemoryManagerWindow::BuildQuestion(char* out, size_t size) const {
  if (!out || size == 0) return false;
  out[0] = '\0';
  AppendBounded(out, size, uiAppContext::Text(kTextQuestion, "Are you sure you want to clear\n"));
  if (Ticked(kAll)) {
    AppendBounded(out, size, uiAppContext::Text(kBoxTexts[kAll].name, kBoxTexts[kAll].nameFallback));
    AppendBounded(out, size, " ?");
    return true;
  }
  bool any = false;
  for (int box : kQuestionOrder) {
    if (!Ticked(box)) continue;
    if (any) AppendBounded(out, size, ", ");
    AppendBounded(out, size, uiAppContext::Text(kBoxTexts[box].name, kBoxTexts[box].nameFallback));
    any = true;
  }
  // The ending is added even when nothing was named; the result false tells the caller not to show
  // the text.
  AppendBounded(out, size, " ?");
  return any;
}

fwResult uiMemoryManagerWindow::OnCommand(int32_t commandId) {
  if (commandId == kCommandOk) {
    char question[kQuestionBytes] = {};
    if (!BuildQuestion(question, sizeof question)) {
      Destroy();
      return MW_OK;
    }
    // The earlier question is ended before m_popup is overwritten, since this window owns it and
    // would lose the only pointer to it.
    ui_EndOwnedWindow(m_popup);
    m_popup = ui_ShowGrowingBox(this, question, UI_MSGBOX_YES_NO, EV_USERINFO_QUESTION_ANSWER, 0);
  } else if (commandId == UI_COMMAND_CLOSE || commandId == UI_COMMAND_CLOSE_BACK) {
    Destroy();
  }
  return MW_OK;
}

// Only events from this window's own panel, popup or boxes go straight to OnDialogEvent; the rest
// take the base's path. The non-null tests keep an event without a sender from matching a null
// member.
fwResult uiMemoryManagerWindow::OnEvent(const uiEvent& event) {
  bool pass = false;
  if (event.Id() == EV_CHAR) pass = event.Window() && event.Window() == m_panel;
  else if (event.Id() == EV_POPUP_ANSWER) pass = event.Window() && event.Window() == m_popup;
  else if (event.Id() == UIEV_CHECK_TOGGLED) {
    for (uiStaticText* box : m_boxes) pass = pass || (event.Window() && event.Window() == box);
  }
  if (pass) return OnDialogEvent(event);
  return uiDialog::OnEvent(event);
}

void uiMemoryManagerWindow::OnToggled(uiWindow* box, bool on) { ui_KeepAllBoxInStep(m_boxes, kBoxes, box, on); }

void uiMemoryManagerWindow::HidePopup() {
  ui_HideShrinkingBox(m_popup);
}

fwResult uiMemoryManagerWindow::OnDialogEvent(const uiEvent& event) {
  switch (event.Id()) {
    case EV_CHAR:
      if (event.Key() == KC_LEFT || event.Key() == KC_RIGHT) {
        ui_FormCaretKey(this, event.Key(), event.SecondWord());
        return UI_HANDLED_SUCCESS;
      }
      break;
    // After the boxes are brought into step the event still goes on to the base handler.
    case UIEV_CHECK_TOGGLED: OnToggled(event.Window(), event.Value() != 0); break;
    case EV_POPUP_ANSWER:
      if (event.Code() != EV_USERINFO_QUESTION_ANSWER) break;
      if (event.Value() == UI_ANSWER_FIRST) {
        // The ticks are read now, at the answer, and before Destroy touches the boxes. kAll itself
        // is not passed, so "Clear All" takes effect only through the five other ticks that
        // OnToggled keeps in step with it.
        ClearData(Ticked(kCookies), Ticked(kCache), Ticked(kHistory), Ticked(kUrlList), Ticked(kAutoComplete));
        HidePopup();
        Destroy();
      } else {
        HidePopup();
        ui_EndOwnedWindow(m_popup);
      }
      return UI_HANDLED;
    default: break;
  }
  return uiDialog::OnDialogEvent(event);
}

// Clearing, in this order: the active view's core (its private data, and
// its resource cache with the cache box), the network's cookie jar and HTTP
// cache, the URL list, the history (the stored list, every window's
// back/forward history and the title bar's buttons), the auto-complete
// lists.
void uiMemoryManagerWindow::ClearData(bool cookies, bool cache, bool history, bool urlList, bool autoComplete) {
  uiBrowser* active = ui_ActiveBrowser();
  uiWebView* controller = active ? active->Controller() : nullptr;
  // Without an active browser, controller or core this part is skipped, and the steps below still
  // run.
  if (IEngineView* core = controller ? controller->CoreView() : nullptr) {
    core->ClearPrivateData();
    if (cache) core->ClearResourceCache();
  }
  if (auto* network = static_cast<ICache*>(fw_GetNetworkService())) {
    if (cookies) network->FlushCookies();
    if (cache) network->DeleteAllCache();
  }
  uiMainFrame* frame = uiMainFrame::Current();
  if (urlList && frame) frame->ClearAutoFillHistory();
  // The stored list is deleted even without a main frame; the histories of the open windows need
  // one.
  if (history) {
    ui_PageStorage_DeleteFolder(PAGE_HISTORY_INDEX);
    if (frame) {
      for (uint32_t i = 0; i < frame->WindowCount(); ++i) {
        uiBrowser* view = frame->WindowAt(i);
        if (view && view->Controller()) view->Controller()->ClearHistory();
      }
      // This follows the loop so that the buttons are refreshed after the histories they depend on
      // have been emptied.
      frame->RefreshBackForward();
    }
  }
  if (autoComplete && frame) frame->ClearAutoFillLists();
}

void uiMemoryManagerWindow::OnLayoutChanged(uint32_t value) {
  const fwRect rect = ui_LayoutRect(kLayoutScreen);
  ui_SetWindowRect(this, &rect);
  // The new rectangles must be read before the boxes are placed with them below.
  ReadRects();
  OnActivate();
  for (int i = 0; i < kBoxes; ++i) {
    if (!m_boxes[i]) continue;
    m_boxes[i]->SetRect(&m_rects[i], 1);
    // A box gets its content size as well as its rectangle, so both must follow a layout change.
    m_boxes[i]->SetContentSize(m_rects[i].Width(), m_rects[i].Height());
  }
  uiDialog::OnLayoutChanged(value);
}
