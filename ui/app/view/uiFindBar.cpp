// The find bar (see uiFindBar.h).
#include "framework/ids/uiResultCodes.h"
#include "ui/app/view/uiFindBar.h"

#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwObject.h"
#include "framework/fwString.h"
#include "framework/fwText.h"
#include "framework/fwWString.h"
#include "framework/engine/fwICharset.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "framework/engine/cvEngine.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/base/uiScreenTransitions.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiWebView.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiEdit.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiResourceInterface.h"
#include "ui/toolkit/uiStaticText.h"

namespace {

// Handler results of the bar.
constexpr fwResult kDone = UI_DONE;
constexpr fwResult kConsumed = UI_HANDLED_SUCCESS;
constexpr fwResult kRejected = UI_NOT_HANDLED;

// Texts taken from the keyword field or the keyboard: at most 256 bytes.
constexpr size_t kKeywordBuffer = 257;

// The frame's style and the message box kind of the complaints.
constexpr uint32_t kFrameStyle = 1;
constexpr uint32_t kMessageKind = UI_MSGBOX_OK;

// The core view's find object, one reference; null without one.
IEngineFinder* FinderOf(uiWebView* controller) {
  IEngineView* core = controller ? controller->CoreView() : nullptr;
  void* out = nullptr;
  // A successful query hands over a reference, so each caller must call Release on a non-null
  // result. A null controller, a missing core view and a failed query all end as null, which lets
  // callers pass on whatever ActiveController returned.
  if (!core || fw_Failed(fw_QueryInterface(core, CORE_IID_FINDER, &out)) || !out) return nullptr;
  return static_cast<IEngineFinder*>(out);
}

// The keyword as the core takes it.
fwWString Wide(const char* utf8) {
  fwWString out;
  // Null or empty input leaves the string undecoded; Find tests the result with IsNull before it
  // searches.
  if (utf8 && *utf8) out.Decode(CHARSET_DEFAULT, utf8);
  return out;
}

// The trimmed text of at most 256 bytes (cut at a whole character).
fwString TrimmedKeyword(const char* text) {
  char buffer[kKeywordBuffer] = {};
  // The cut comes before the trim, so leading blanks use up part of the 256 bytes: 10 blanks
  // followed by 256 letters leave 246 letters.
  uiFindBar::CopyWhole(buffer, sizeof buffer, text ? text : "");
  fwString keyword(buffer);
  keyword.Trim();
  return keyword;
}

}  // namespace

uiFindBar::uiFindBar() = default;

uiFindBar::~uiFindBar() {
  // The qualified name makes this class's own Destroy run. It has to come before the deletes
  // below, because it still calls into the message box and the controls.
  uiFindBar::Destroy();
  if (uiMessageBox* box = m_messageBox) {
    m_messageBox = nullptr;
    uiDeferredRelease::Forget(box);
    delete box;
  }
  if (uiEdit* field = m_keywordField) {
    m_keywordField = nullptr;
    delete field;
  }
  if (uiStaticText* item = m_matchCaseItem) {
    m_matchCaseItem = nullptr;
    delete item;
  }
  if (uiStaticText* item = m_highlightAllItem) {
    m_highlightAllItem = nullptr;
    delete item;
  }
}

// Copies as much of the text as fits without splitting a UTF-8 character, always ends it with a
// zero and returns the bytes copied without that zero. Null text gives an empty string; a null or
// zero-sized buffer is left alone and gives 0.
size_t uiFindBar::CopyWhole(char* buffer, size_t size, const char* text) {
  if (!buffer || size == 0) return 0;
  buffer[0] = 0;
  if (!text) return 0;
  // Look no further than one character past the room there is.
  const size_t room = size - 1;
  size_t length = 0;
  while (length < room + 4 && text[length]) ++length;
  // With a 257-byte buffer room is 256. A text of 255 ASCII letters and one 3-byte character scans
  // to 258, which is over 256, and is cut to 255 so that the character is dropped whole. A text of
  // exactly 256 bytes skips the cut.
  const size_t n = length <= room ? length : size_t(fw_Utf8CutLength(text, int(length), int(room)));
  std::memcpy(buffer, text, n);
  buffer[n] = 0;
  return n;
}

int uiFindBar::Create(uiWindow* parent, const fwRect* rect) {
  if (!parent) return 0;
  if (!uiFrame::Create(parent, rect, 0, kFrameStyle)) return 0;
  // Listening to the panel is what brings its key, focus and activation events to OnEvent, where
  // they are recognised as fromPanel.
  if (m_panel) m_panel->AddListener(this);
  LoadLayout();
  CreateControls();
  // The last page search, read with room to spare so that the cut to the
  // bar's buffer keeps whole characters.
  char stored[2 * kSearchSize] = {};
  uint32_t size = sizeof stored;
  uiSettings* settings = uiSettings::GetInstance();
  if (settings && settings->Access(nullptr, UI_SETTING_READ, KEY_LAST_PAGE_SEARCH, stored, &size, 0)) {
    // CopyWhole scans for a terminator, so one is forced into the last byte whatever length the
    // settings delivered.
    stored[sizeof stored - 1] = 0;
    CopyWhole(m_lastSearch, sizeof m_lastSearch, stored);
  } else {
    m_lastSearch[0] = 0;
  }
  if (m_keywordField) m_keywordField->SetText(m_lastSearch);
  return 1;
}

void uiFindBar::CreateControls() {}

void uiFindBar::LoadLayout() {}

void uiFindBar::DrawForeground(uiPainter*) {}

void uiFindBar::Destroy() {
  if (m_messageBox) m_messageBox->Destroy();
  if (m_keywordField) m_keywordField->Destroy();
  if (m_matchCaseItem) m_matchCaseItem->Destroy();
  if (m_highlightAllItem) m_highlightAllItem->Destroy();
  // Only a bar that was made writes its search back (and only once).
  if (m_native && m_state != UISTATE_DESTROYED) {
    if (uiSettings* settings = uiSettings::GetInstance()) {
      const char* text = m_lastSearch;
      // The size counts the terminating zero, so an empty search is written as 1 byte. The write
      // passes the address of the text pointer, while the read in Create passes the buffer itself.
      uint32_t size = uint32_t(std::strlen(m_lastSearch) + 1);
      settings->Access(nullptr, UI_SETTING_WRITE, KEY_LAST_PAGE_SEARCH, &text, &size, 0);
    }
    ClearFindState();
  }
  uiFrame::Destroy();
}

uiWebView* uiFindBar::ActiveController() {
  auto* frame = dynamic_cast<uiViewHost*>(uiAppContext::MainFrame());
  auto* view = frame ? static_cast<uiBrowser*>(frame->ActiveView()) : nullptr;
  // The main frame may have no active view, or one that is no longer live, so the view is checked
  // before its controller is asked for. Callers must expect null.
  if (!view || !uiBrowser::IsLive(view)) return nullptr;
  return view->Controller();
}

// Removes the marks from the page and resets the controller's find state. Without a live view or a
// core view there is nothing to clear; without a finder the controller is still reset.
void uiFindBar::ClearFindState() {
  uiWebView* controller = ActiveController();
  if (!controller || !controller->CoreView()) return;
  if (IEngineFinder* finder = FinderOf(controller)) {
    finder->ClearMarks();
    finder->Release();
  }
  controller->ResetFindState();
}

// Searches the active page for the field's text and returns 1 on a match, or 0 after putting up a
// message. The direction matters only when single matches are stepped through; with highlight all
// on, every match is marked and it is ignored.
int uiFindBar::Find(int32_t direction) {
  m_highlightAll = m_highlightAllItem && m_highlightAllItem->IsToggled() ? 1 : 0;
  m_matchCase = m_matchCaseItem && m_matchCaseItem->IsToggled() ? 1 : 0;
  char text[kKeywordBuffer] = {};
  if (m_keywordField) m_keywordField->GetText(text, sizeof text);
  text[sizeof text - 1] = 0;
  const fwString keyword = TrimmedKeyword(text);
  if (keyword.IsEmpty()) {
    ShowMessage(uiAppContext::Text(UI_TEXT_KEYWORD_EMPTY, "Keyword is empty."), EV_ERROR_POPUP_DONE);
    return 0;
  }
  // The keyword searched for is the one the bar remembers.
  CopyWhole(m_lastSearch, sizeof m_lastSearch, keyword.GetString());

  uiWebView* controller = ActiveController();
  IEngineFinder* finder = FinderOf(controller);
  const fwWString wide = Wide(keyword.GetString());
  bool found = false;
  // A non-null finder implies a non-null controller, since FinderOf gives null for a null one, so
  // the controller is used below without its own check.
  if (finder && !wide.IsNull()) {
    // A changed option searches from the page's start again.
    if (m_restart) controller->ResetFindState();
    m_restart = 0;
    if (m_highlightAll) {
      controller->ResetFindState();
      finder->ClearMarks();
      int32_t count = 0;
      // The call can succeed with no match at all, so the count decides: 0 leads to the "No
      // match." message, 1 or more to a redraw.
      if (fw_Succeeded(finder->FindAll(wide.GetBuffer(), m_matchCase, 1, 0, &count))) found = count >= 1;
    } else {
      finder->ClearMarks();
      found = fw_Succeeded(finder->FindNext(wide.GetBuffer(), m_matchCase, direction, 1));
    }
  }
  // The reference goes back before the outcome is handled, so both the match and the no-match path
  // are covered by this one release.
  if (finder) finder->Release();
  if (found) {
    auto* frame = dynamic_cast<uiViewHost*>(uiAppContext::MainFrame());
    if (uiWindow* view = frame ? frame->ActiveView() : nullptr) view->Redraw();
    return 1;
  }
  ShowMessage(uiAppContext::Text(UI_TEXT_NO_MATCH, "No match."), EV_NO_MATCH_POPUP_DONE);
  return 0;
}

void uiFindBar::ReleaseMessageBox() {
  uiMessageBox* box = m_messageBox;
  if (!box) return;
  // The member is cleared before Destroy so that a UIEV_CHILD_DESTROYED event coming from that
  // call finds no box and does not enter this method again.
  m_messageBox = nullptr;
  if (box->State() != UISTATE_DESTROYED) box->Destroy();
  // The box may be the window whose event is being processed (its answer):
  // it goes once that event has run to its end.
  if (uiDeferredRelease::Depth() > 0 && uiDeferredRelease::Add(box)) return;
  delete box;
}

void uiFindBar::ShowMessage(const char* text, uint32_t answerEvent) {
  if (!text) return;
  ReleaseMessageBox();
  auto* box = new (std::nothrow) uiMessageBox();
  if (!box) return;
  // A box that could not be shown is deleted here and never reaches m_messageBox, so the member
  // only ever holds a box that was shown.
  if (!box->Show(this, text, kMessageKind, answerEvent, 0)) {
    delete box;
    return;
  }
  m_messageBox = box;
  box->AddListener(this);
  if (ISystem* system = fw_GetSystem()) system->UpdateScreen();
  if (ui_AddScaleTransition(box, 50, 100)) ui_RunTransition(1);
}

void uiFindBar::RequestKeyboard() {
  if (!m_keywordField) return;
  uiWindow* owner = m_keywordField->Parent();
  // When the field sits inside a panel, the panel's parent is named as the owner instead of the
  // panel, provided it has one.
  if (owner && owner->GetKind() == UIKIND_PANEL && owner->Parent()) owner = owner->Parent();
  uiKeyboardRequest request = {0, m_keywordField, 0, owner, nullptr, 0, uint32_t(m_keywordField->MaxLength())};
  uiWindow* frame = uiAppContext::MainFrame();
  if (!frame) return;
  // The event carries a pointer to a request on this stack frame, so the request is valid only
  // until this method returns.
  fwEvent event = {EV_SHOW_KEYBOARD, 0, 0, reinterpret_cast<uintptr_t>(&request)};
  uiWindow::DispatchEvent(frame, &event);
}

void uiFindBar::OpenFieldForInput() {
  if (!m_keywordField) return;
  if (ui_MainFrame::InputByte()) {
    if (m_panel) {
      if (uiWindow* active = m_panel->GetActiveControl()) {
        // Another active control gives up its focus before the field takes over; a field that is
        // already active is left as it is.
        if (active != m_keywordField) active->SetFocus(0, 1);
      }
      m_panel->SetActiveControl(m_keywordField);
    }
    m_keywordField->SetActive(1);
  } else {
    RequestKeyboard();
  }
}

fwResult uiFindBar::OnEvent(const uiEvent& event) {
  if (!event.Window()) return kRejected;
  const bool fromSelf = event.Window() == this;
  const bool fromPanel = m_panel && event.Window() == m_panel;
  switch (event.Id()) {
    case UIEV_CHILD_DESTROYED: {
      if (!fromSelf) return kRejected;
      uiMessageBox* box = m_messageBox;
      // Both the pointer and the window id must match the current box, so the end of another child
      // does not release it.
      if (box && event.Source() == box && event.Value() == box->WindowId()) {
        ReleaseMessageBox();
        if (ui_MainFrame::InputByte() && m_keywordField && m_panel) {
          if (uiWindow* active = m_panel->GetActiveControl()) active->SetFocus(0, 1);
          m_panel->SetActiveControl(m_keywordField);
          m_keywordField->SetActive(1);
        }
        Redraw();
      }
      return kDone;
    }
    case EV_KEY_DOWN:
      if (!fromPanel) return kRejected;
      // While the keyword field is being edited the delete key belongs to the text; otherwise it
      // closes the bar.
      if (event.Key() == KC_DELETE && !(m_keywordField && m_keywordField->IsEditing())) {
        Destroy();
        return kConsumed;
      }
      return kDone;
    case UIEV_FOCUSED:
      if (!fromPanel) return kRejected;
      Redraw();
      return kConsumed;
    case UIEV_CHECK_CHANGED: {
      const bool fromMatchCase = m_matchCaseItem && event.Window() == m_matchCaseItem;
      const bool fromHighlightAll = m_highlightAllItem && event.Window() == m_highlightAllItem;
      if (!fromMatchCase && !fromHighlightAll) return kRejected;
      // Match case changes the search only while every match is shown.
      if (fromHighlightAll || m_highlightAllItem->IsToggled()) Find(1);
      return kDone;
    }
    case EV_POPUP_ANSWER: {
      if (!m_messageBox || event.Window() != m_messageBox) return kRejected;
      if (event.Code() == EV_NO_MATCH_POPUP_DONE) {
        // The answer is posted back to the bar, so the box is released and the field reopened in a
        // later event instead of inside the box's own answer.
        PostEvent(this, EV_NO_MATCH_POPUP_DONE, this, 0);
      } else if (event.Code() == EV_ERROR_POPUP_DONE) {
        ReleaseMessageBox();
        if (m_keywordField) {
          char kept[kKeywordBuffer] = {};
          m_keywordField->GetText(kept, sizeof kept);
          kept[sizeof kept - 1] = 0;
          // The text is set aside, the field is emptied while input is opened again, and the text
          // is put back last, so the user returns to what was typed.
          m_keywordField->Clear();
          if (!ui_MainFrame::InputByte()) {
            RequestKeyboard();
          } else if (m_panel) {
            m_panel->SetActiveControl(m_keywordField);
            m_keywordField->SetActive(1);
          }
          m_keywordField->SetText(kept);
        }
      }
      return kConsumed;
    }
    case EV_NO_MATCH_POPUP_DONE:
      if (!fromSelf) return kRejected;
      ReleaseMessageBox();
      OpenFieldForInput();
      return kDone;
    case EV_TEXT_INPUT_DONE: {
      auto* frame = dynamic_cast<uiViewHost*>(uiAppContext::MainFrame());
      if (!frame || !frame->InputKeyboard() || event.Window() != frame->InputKeyboard()) return kRejected;
      frame->DestroyInputKeyboard();
      const fwString text = TrimmedKeyword(event.Pointer<const char>());
      if (text.IsEmpty()) {
        // An empty entry removes the marks of the previous search but leaves both m_lastSearch and
        // the field's text unchanged.
        ClearFindState();
        ShowMessage(uiAppContext::Text(UI_TEXT_KEYWORD_EMPTY, "Keyword is empty."), EV_ERROR_POPUP_DONE);
      } else {
        char entered[kKeywordBuffer] = {};
        // The field shows the entry with its blanks, cut to 256 bytes; Find reads it back and
        // trims it for the search.
        CopyWhole(entered, sizeof entered, event.Pointer<const char>());
        if (m_keywordField) m_keywordField->SetText(entered);
        Find(1);
      }
      return kDone;
    }
    case UIEV_APP_ACTIVATE: {
      if (!fromPanel) return kRejected;
      // The active control gets focus on activation only when input goes straight to the field; in
      // keyboard mode focus is taken away.
      if (uiWindow* active = m_panel->GetActiveControl()) active->SetFocus(ui_MainFrame::InputByte() ? 1 : 0, 1);
      if (m_keywordField && m_keywordField->IsEditing()) {
        fwEvent activate = {UIEV_APP_ACTIVATE, 0, event.FirstWord(), event.SecondWord()};
        uiWindow::DispatchEvent(m_keywordField, &activate);
      }
      return kDone;
    }
    default: return kRejected;
  }
}

fwResult uiFindBar::OnPaint(const fwRect*) {
  uiPainter painter(this);
  DrawBackground(&painter);
  // The foreground is drawn second because the background fills the whole client area and would
  // cover it.
  DrawForeground(&painter);
  return kDone;
}

void uiFindBar::DrawBackground(uiPainter* painter) {
  if (!painter) return;
  painter->FillRect(&m_clientRect, 0xffffff);
  const fwSize left = uiAppContext::ImageSize(UI_FINDBAR_LEFT_IMAGE);
  const fwSize right = uiAppContext::ImageSize(UI_FINDBAR_RIGHT_IMAGE);
  const int32_t height = m_clientRect.Height();
  const int32_t top = m_clientRect.top;
  painter->DrawImageStretched(UI_FINDBAR_LEFT_IMAGE, m_clientRect.left, top, left.width, height, 255);
  painter->DrawImageStretched(UI_FINDBAR_RIGHT_IMAGE, m_clientRect.right - right.width, top, right.width, height,
                              255);
  // The middle image fills what the two end images leave: a bar 320 wide with ends of 10 each gets
  // a middle of 300. When the ends take up the full width or more, it is skipped.
  const int32_t middle = m_clientRect.Width() - left.width - right.width;
  if (middle > 0) {
    painter->DrawImageStretched(UI_FINDBAR_MIDDLE_IMAGE, m_clientRect.left + left.width, top, middle, height, 255);
  }
}
