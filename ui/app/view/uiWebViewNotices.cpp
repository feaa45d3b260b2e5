// The view controller's routines of the eleven callback tables the core
// calls, the error page, certificate records and form submissions.
#include <cstring>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwMemory.h"
#include "framework/fwText.h"
#include "framework/ids/mwClassIds.h"
#include "framework/ids/uiResultCodes.h"
#include "middleware/mwManager.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiViewport.h"
#include "ui/app/view/uiWebView.h"

#include "ui/app/view/uiLoginFormFiller.h"
#include "ui/app/view/uiWebViewText.h"
#include "ui/pages/uiPageStorageApi.h"

using uiwv::ReadUtf8;
using uiwv::Wide;

namespace {

// The core passes back the number stored in a table's controller field, which the two Register
// routines fill with this. A zero gives a null pointer, so the callers test the result before
// using it.
uiWebView* From(uintptr_t controller) { return reinterpret_cast<uiWebView*>(controller); }

// The text of a UTF-16 string from the core (null reads as empty).
fwString Narrow(const char16_t* text) {
  fwString out;
  // Null and empty input both leave before the conversion, so callers get an empty fwString and
  // can pass GetString() on without a check of their own.
  if (!text || !*text) return out;
  fwWString wide(text);
  wide.Encode(CHARSET_DEFAULT, out);
  return out;
}

}  // namespace

// The routines, by table. They are static members' work done through the
// controller's public and private operations: one struct of friends keeps
// them beside each other.
struct uiWebViewRoutines {
  // ---- navigation table
  static fwResult NavigationStarting(uintptr_t c, IEngineView*, IEngineFrame* frame) {
    uiWebView* self = From(c);
    if (!self) return UI_CORE_NO_CONTROLLER;
    const bool main = self->IsMainFrame(frame);
    // The flag goes up before the listener is asked, so anything that runs inside
    // OnBeforeNavigation already sees the main frame as loading. A refusal takes it down again
    // below.
    if (main) self->m_mainFrameLoading = 1;
    fwString url;
    if (frame) {
      IEngineRequest* request = nullptr;
      // GetPendingRequest hands over a reference that must be released once the address is read.
      // With no frame or no pending request the url stays empty, and the listener is still asked.
      if (!fw_Failed(frame->GetPendingRequest(&request)) && request) {
        ReadUtf8([&](char16_t* b, int32_t* n) { return request->GetUrl(b, n); }, &url);
        request->Release();
      }
    }
    const uiWebViewListener& l = self->m_listener;
    // Without a listener routine the answer counts as 1 and the navigation goes ahead. Any answer
    // other than 1, including 0 and negative values, becomes FW_FAIL.
    int answer = l.OnBeforeNavigation ? l.OnBeforeNavigation(l.context, url.GetString(), main ? 1 : 0) : 1;
    fwResult r = answer == 1 ? FW_OK : FW_FAIL;
    // A refused navigation (a telephony link dialled instead) never starts,
    // so no load-finished notice would clear the flag; the core has ended
    // any earlier load before asking, so the main frame is idle now.
    if (main && answer != 1) self->m_mainFrameLoading = 0;
    // The surface is fitted to the client size on each main-frame navigation, refused ones
    // included. The sizes start at 0, so without a system object the viewport is asked for 0 by 0.
    if (main && self->m_viewport) {
      uintptr_t width = 0, height = 0;
      if (ISystem* system = fw_GetSystem()) {
        system->GetSystemValue(SYSVAL_CLIENT_WIDTH, &width);
        system->GetSystemValue(SYSVAL_CLIENT_HEIGHT, &height);
      }
      self->m_viewport->ResizeSurface(int32_t(intptr_t(width)), int32_t(intptr_t(height)), 0);
    }
    return r;
  }
  static fwResult RequestStarted(uintptr_t c, IEngineView*, IEngineFrame*) {
    uiWebView* self = From(c);
    if (!self) return UI_CORE_NO_CONTROLLER;
    // ProgressStarted raises the same counter. This notice sends no status, so the listener sees
    // the new count with the next status that goes out.
    ++self->m_started;
    return UI_CORE_NOTICE_OK;
  }
  static fwResult LoadError(uintptr_t c, IEngineView*, IEngineFrame* frame, IEngineError* error) {
    uiWebView* self = From(c);
    if (!self) return UI_CORE_NO_CONTROLLER;
    // A failing subframe never replaces the page: only a main-frame error reaches BuildErrorPage.
    if (!self->IsMainFrame(frame)) return UI_CORE_NOT_MAIN_FRAME;
    return self->BuildErrorPage(frame, error);
  }
  static fwResult DocumentLoaded(uintptr_t c, IEngineView* view, IEngineFrame* frame) {
    uiWebView* self = From(c);
    if (!self) return UI_CORE_NO_CONTROLLER;
    return self->OnDocumentLoaded(view, frame);
  }
  static fwResult FrameLoaded(uintptr_t c, IEngineView*, IEngineFrame* frame) {
    uiWebView* self = From(c);
    if (!self) return UI_CORE_NO_CONTROLLER;
    const bool main = self->IsMainFrame(frame);
    // Runs for subframes too, with 0 as the argument, and before the login scan, so the load is
    // already marked as finished when the filler starts to look through the frames.
    self->OnLoadFinished(main ? 1 : 0);
    // The saved-login scan: only with the password manager on and before
    // any form was submitted in this view.
    if (main && ui_GetSettingBool(KEY_PASSWORD_MANAGER) && !self->m_formSubmitted && self->m_filler) {
      fwString url;
      // A negative result from the page storage means there is nothing to look for at this
      // address, so the frames are not scanned. The scan works on the whole core view, not just
      // the frame that was loaded.
      if (self->GetUrl(&url) && ui_PageStorage_FindUserInfo(url.GetString()) >= 0) {
        self->m_filler->ScanFrames(self->m_coreView, url.GetString());
      }
    }
    return UI_CORE_LOAD_OK;
  }
  static fwResult FirstContent(uintptr_t c, IEngineView*, IEngineFrame* frame) {
    uiWebView* self = From(c);
    if (!self) return UI_CORE_NO_CONTROLLER;
    if (!self->IsMainFrame(frame)) return UI_CORE_NOT_MAIN_FRAME;
    if (self->m_firstStatusSent) return UI_CORE_LOAD_OK;
    // Set before the status is sent, so a second first-content notice arriving while the listener
    // runs is answered at once and not reported twice.
    self->m_firstStatusSent = 1;
    return self->SendLoadStatus(UI_LOAD_STATUS_FIRST_CONTENT, nullptr);
  }
  static fwResult Notice8(uintptr_t c, IEngineView*, IEngineFrame*) { return From(c) ? UI_CORE_NOTICE_OK : UI_CORE_NO_CONTROLLER; }
  static fwResult MainOnlyStatus(uintptr_t c, IEngineFrame* frame, uint32_t kind) {
    // Shared by the title, layout and focus-reset notices. Subframes are turned away, and the
    // status carries just its kind and the counters: a listener that wants the title itself has to
    // fetch it.
    uiWebView* self = From(c);
    if (!self) return UI_CORE_NO_CONTROLLER;
    if (!self->IsMainFrame(frame)) return UI_CORE_NOT_MAIN_FRAME;
    return self->SendLoadStatus(kind, nullptr);
  }
  static fwResult Title(uintptr_t c, IEngineView*, IEngineFrame* frame) {
    return MainOnlyStatus(c, frame, UI_LOAD_STATUS_TITLE);
  }
  static fwResult MainFrameCheck(uintptr_t c, IEngineView*, IEngineFrame* frame) {
    uiWebView* self = From(c);
    if (!self) return UI_CORE_NO_CONTROLLER;
    return self->IsMainFrame(frame) ? UI_CORE_NOTICE_OK : UI_CORE_NOT_MAIN_FRAME;
  }
  static fwResult LayoutReady(uintptr_t c, IEngineView*, IEngineFrame* frame) {
    return MainOnlyStatus(c, frame, UI_LOAD_STATUS_LAYOUT);
  }
  static fwResult SuppressLoadComplete(uintptr_t c, IEngineView* view, IEngineFrame* frame) {
    uiWebView* self = From(c);
    if (!self) return UI_CORE_NO_CONTROLLER;
    const uiWebViewListener& l = self->m_listener;
    // A missing routine gives the same FW_OK as an answer of 1; any other answer gives FW_FAIL.
    if (!l.OnSuppressLoadComplete) return FW_OK;
    return l.OnSuppressLoadComplete(l.context, reinterpret_cast<uintptr_t>(view), reinterpret_cast<uintptr_t>(frame)) == 1
               ? FW_OK
               : FW_FAIL;
  }
  static fwResult FocusReset(uintptr_t c, IEngineView*, IEngineFrame* frame) {
    return MainOnlyStatus(c, frame, UI_LOAD_STATUS_FOCUS_RESET);
  }
  static fwResult HistoryChanged(uintptr_t c, IEngineView*, IEngineFrame*) {
    uiWebView* self = From(c);
    if (!self) return UI_CORE_NO_CONTROLLER;
    // There is no main-frame check here, so a history change in a subframe is reported as well.
    return self->SendLoadStatus(UI_LOAD_STATUS_HISTORY, nullptr);
  }

  // ---- progress table
  static fwResult RequestAdded(uintptr_t c, IEngineFrame*, uintptr_t) {
    uiWebView* self = From(c);
    if (!self) return UI_CORE_NO_CONTROLLER;
    // This counter also switches on the figures in SendLoadStatus: while it is 0, a status goes
    // out with zeros even if requests have been started or bytes received.
    ++self->m_requests;
    return self->SendLoadStatus(UI_LOAD_STATUS_REQUEST_ADDED, nullptr);
  }
  static fwResult ProgressStarted(uintptr_t c, IEngineFrame*, uintptr_t) {
    uiWebView* self = From(c);
    if (!self) return UI_CORE_NO_CONTROLLER;
    ++self->m_started;
    return self->SendLoadStatus(UI_LOAD_STATUS_REQUEST_PROGRESS, nullptr);
  }
  static fwResult ProgressFinished(uintptr_t c, IEngineFrame*, uintptr_t) {
    uiWebView* self = From(c);
    if (!self) return UI_CORE_NO_CONTROLLER;
    ++self->m_finished;
    return self->SendLoadStatus(UI_LOAD_STATUS_REQUEST_PROGRESS, nullptr);
  }
  static fwResult Certificate(uintptr_t c, const coreCertificate* certificate) {
    uiWebView* self = From(c);
    if (!self) return UI_CORE_NO_CONTROLLER;
    if (!certificate) return FW_FAIL;
    // The result is dropped on purpose of the protocol with the core: a duplicate or a file name
    // without an id still answers FW_OK, and just a null certificate fails.
    self->AddCertificate(certificate);
    return FW_OK;
  }
  static fwResult SecureAllowed(uintptr_t c, uintptr_t a1, uintptr_t a2) {
    uiWebView* self = From(c);
    if (!self || !self->m_listener.IsSecureAllowed) return FW_OK;
    return self->m_listener.IsSecureAllowed(self->m_listener.context, a1, a2) == 1 ? FW_OK : FW_FAIL;
  }
  static fwResult AuthRequest(uintptr_t c, IEngineFrame* frame, uintptr_t request, uintptr_t a3) {
    uiWebView* self = From(c);
    if (!self) return UI_CORE_NO_CONTROLLER;
    (void)frame;
    const uiWebViewListener& l = self->m_listener;
    if (!l.OnAuthRequest) return UI_CORE_NOTICE_OK;
    // The listener takes a3 ahead of request, the reverse of the order in which the core passes
    // them. UI_CORE_NO_CONTROLLER also stands for a listener answer other than 1 here, so it does
    // not prove that the controller was null.
    return l.OnAuthRequest(l.context, a3, request) == 1 ? UI_CORE_NOTICE_OK : UI_CORE_NO_CONTROLLER;
  }
  static fwResult BytesReceived(uintptr_t c, IEngineFrame*, int32_t bytes) {
    uiWebView* self = From(c);
    // Negative counts must stop here: the cast below would turn -1 into 4294967295 and spoil the
    // total.
    if (!self || bytes < 0) return UI_CORE_NO_CONTROLLER;
    // The old total is kept before adding, so a listener can work out the last step. With 1000
    // bytes so far and 500 arriving, the status carries 1000 as previous and 1500 as current.
    self->m_previousBytes = self->m_bytes;
    self->m_bytes += uint32_t(bytes);
    return UI_CORE_NOTICE_OK;
  }

  // ---- content table
  static fwResult StatusText(uintptr_t c, IEngineView*, IEngineText* text) {
    uiWebView* self = From(c);
    if (!self) return UI_CORE_NO_CONTROLLER;
    fwString utf8;
    // A null text object leaves the string empty, and the listener is still called with it, so a
    // cleared status line reaches the listener as an empty string.
    if (text) ReadUtf8([&](char16_t* b, int32_t* n) { return text->GetText(b, n); }, &utf8);
    const uiWebViewListener& l = self->m_listener;
    if (!l.OnStatusText) return FW_OK;
    return l.OnStatusText(l.context, utf8.GetString()) == 1 ? FW_OK : FW_FAIL;
  }
  static fwResult ContentNotice2(uintptr_t c, uintptr_t, uintptr_t) { return From(c) ? FW_OK : UI_CORE_NO_CONTROLLER; }
  static fwResult Content(uintptr_t c, const char16_t* type, int32_t kind, IEngineFrame* frame, uintptr_t a4,
                          uintptr_t a5) {
    uiWebView* self = From(c);
    if (!self || !frame) return UI_CORE_NO_CONTROLLER;
    fwString typeText = Narrow(type), url;
    IEngineRequest* request = nullptr;
    if (!fw_Failed(frame->GetPendingRequest(&request)) && request) {
      ReadUtf8([&](char16_t* b, int32_t* n) { return request->GetUrl(b, n); }, &url);
      request->Release();
    }
    // The record borrows the buffers of typeText and url, which die when this routine returns. A
    // listener that needs the type or address later must copy them during OnLoadStatus.
    const uiContentRecord record = {kind, typeText.GetString(), url.GetString(), a4, a5};
    // The listener's answer 13 comes back from here as UI_CORE_CONTENT_TAKEN, which tells the core
    // that the content has been taken over.
    return self->SendLoadStatus(UI_LOAD_STATUS_CONTENT, &record);
  }

  // ---- UI request table
  static fwResult NewWindow(uintptr_t c, uintptr_t scripted, uintptr_t* answer) {
    uiWebView* self = From(c);
    if (!self) return UI_CORE_NO_CONTROLLER;
    const uiWebViewListener& l = self->m_listener;
    // The first field is 2 when the core passes a nonzero scripted value and 1 otherwise. The
    // three texts are empty because the core supplies none with this request.
    const uiWindowRequest request = {scripted ? 2u : 1u, "", "", ""};
    uiWebView* out = nullptr;
    if (l.OnNewWindow) l.OnNewWindow(l.context, &request, &out);
    // A listener that opens no window leaves out null. The request then fails and *answer keeps
    // whatever the core had in it.
    if (!out) return FW_FAIL;
    // The new window's core view goes back to the core.
    if (answer) *answer = reinterpret_cast<uintptr_t>(out->CoreView());
    return FW_OK;
  }
  static fwResult CloseWindow(uintptr_t c, uintptr_t a1) {
    uiWebView* self = From(c);
    if (!self) return UI_CORE_NO_CONTROLLER;
    const uiWebViewListener& l = self->m_listener;
    // The listener's result is not looked at: the core gets FW_OK whether or not the window is
    // really closed.
    if (l.OnCloseWindow) l.OnCloseWindow(l.context, 2, a1);
    return FW_OK;
  }
  static fwResult ForwardScriptDialog(uintptr_t c, int32_t kind, const char16_t* message, const char16_t* second,
                                      bool goBack) {
    uiWebView* self = From(c);
    if (!self) return FW_FAIL;
    const uiWebViewListener& l = self->m_listener;
    // Both texts are converted copies that live until this routine returns. A null second text
    // reaches the listener as an empty string, not as null.
    fwString m = Narrow(message), s = Narrow(second);
    // Here the context is the fourth argument, not the first as in the other listener calls.
    // GoBackRoutine is handed over just for the dialog slot that asks for it; the other slots pass
    // null.
    if (l.OnDialogRequest) l.OnDialogRequest(kind, m.GetString(), s.GetString(), l.context, goBack ? l.GoBackRoutine : nullptr);
    return FW_OK;
  }
  // The core's dialog slots carry no kind, so each slot gets its own instance with the kind fixed
  // at compile time. Without WithSecond, a second text from the core is dropped: Dialog<6, true,
  // false> forwards it, Dialog<3, false, false> does not.
  template <int Kind, bool WithSecond, bool GoBack>
  static fwResult Dialog(uintptr_t c, IEngineView*, const char16_t* message, const char16_t* second) {
    return ForwardScriptDialog(c, Kind, message, WithSecond ? second : nullptr, GoBack);
  }
  static fwResult FocusElement(uintptr_t c, uintptr_t element, uintptr_t a2) {
    uiWebView* self = From(c);
    if (!self) return UI_CORE_INPUT_OK;
    const uiWebViewListener& l = self->m_listener;
    // A missing routine and an answer other than 1 look the same to the core: both give
    // UI_CORE_LOAD_FAILED. BlurElement and TextInputState follow the same rule.
    return l.OnFocusElement && l.OnFocusElement(l.context, element, a2) == 1 ? UI_CORE_LOAD_OK : UI_CORE_LOAD_FAILED;
  }
  static fwResult BlurElement(uintptr_t c, uintptr_t element, uintptr_t a2) {
    uiWebView* self = From(c);
    if (!self) return UI_CORE_INPUT_OK;
    const uiWebViewListener& l = self->m_listener;
    return l.OnBlurElement && l.OnBlurElement(l.context, element, a2) == 1 ? UI_CORE_LOAD_OK : UI_CORE_LOAD_FAILED;
  }
  static fwResult TextPrompt(uintptr_t c, const char16_t* text1, uintptr_t value1, const char16_t* text2,
                             uintptr_t value2) {
    uiWebView* self = From(c);
    if (!self) return UI_CORE_NO_CONTROLLER;
    const uiWebViewListener& l = self->m_listener;
    // Tested before the texts are converted, so no strings are built when nobody would receive
    // them.
    if (!l.OnTextPrompt) return UI_CORE_LOAD_FAILED;
    fwString t1 = Narrow(text1), t2 = Narrow(text2);
    return l.OnTextPrompt(l.context, t1.GetString(), value1, t2.GetString(), value2) == 1 ? UI_CORE_LOAD_OK : UI_CORE_LOAD_FAILED;
  }

  // ---- form table
  static fwResult FieldSubmitted(uintptr_t c, uintptr_t a1, uintptr_t a2) {
    uiWebView* self = From(c);
    if (!self) return FW_FAIL;
    const uiWebViewListener& l = self->m_listener;
    return l.OnFieldSubmitted && l.OnFieldSubmitted(l.context, a1, a2) == 1 ? FW_OK : FW_FAIL;
  }
  static fwResult FormSubmit(uintptr_t c, uintptr_t form, uintptr_t element, uintptr_t extra) {
    uiWebView* self = From(c);
    if (!self) return UI_CORE_NO_CONTROLLER;
    return self->OnFormSubmit(form, element, extra);
  }
  static fwResult TextInputState(uintptr_t c, uintptr_t a1, uintptr_t a2) {
    uiWebView* self = From(c);
    if (!self) return UI_CORE_INPUT_OK;
    const uiWebViewListener& l = self->m_listener;
    return l.OnTextInputState && l.OnTextInputState(l.context, a1, a2) == 1 ? UI_CORE_LOAD_OK : UI_CORE_LOAD_FAILED;
  }

  // ---- pointer table
  template <int Which>
  static fwResult Pointer(uintptr_t c, uintptr_t handled, uintptr_t x, uintptr_t y) {
    uiWebView* self = From(c);
    if (!self) return UI_CORE_INPUT_FAILED;
    // The viewport learns the point before the listener is called, so listener code that asks the
    // viewport finds the current position. The casts bring back the sign, so a point left of or
    // above the origin stays negative.
    if (uiViewport* viewport = self->m_viewport) {
      const int32_t px = int32_t(intptr_t(x)), py = int32_t(intptr_t(y));
      // Just a press moves the press point. Later moves change the current point alone, which
      // keeps the distance from the press measurable.
      if (Which == 0) viewport->SetPressPoint(px, py);
      viewport->SetCurrentPoint(px, py);
    }
    const uiWebViewListener& l = self->m_listener;
    int32_t (*entry)(void*, uintptr_t, uintptr_t, uintptr_t) =
        Which == 0 ? l.OnPointerDown : Which == 1 ? l.OnPointerMove : Which == 2 ? l.OnPointerUp : l.OnDoubleClick;
    return entry && entry(l.context, handled, x, y) == 1 ? UI_CORE_INPUT_OK : UI_CORE_INPUT_FAILED;
  }
  // These answer a plain 1 or 0, not a result code, so a null controller or a missing routine
  // reads as no. Which indexes the array below, whose order must match the query slots in
  // RegisterLateTables.
  template <int Which>
  static fwResult Query(uintptr_t c, uintptr_t a1, uintptr_t a2, uintptr_t a3) {
    uiWebView* self = From(c);
    if (!self) return 0;
    const uiWebViewListener& l = self->m_listener;
    int32_t (*const entries[6])(void*, uintptr_t, uintptr_t, uintptr_t) = {
        l.IsScrolling, l.OnTapDone, l.OnPointerRelease, l.IsPointerHeld, l.SyncInputMode, l.OnReserved24};
    auto entry = entries[Which];
    return entry && entry(l.context, a1, a2, a3) == 1 ? 1 : 0;
  }

  // ---- key, caret, frame-notice, download tables
  template <int Which>
  static fwResult Key(uintptr_t c, uintptr_t key, uintptr_t a2) {
    if (uiWebView* self = From(c)) {
      const uiWebViewListener& l = self->m_listener;
      int32_t (*entry)(void*, uintptr_t, uintptr_t) = Which == 0 ? l.OnKeyDown : Which == 1 ? l.OnChar : l.OnKeyUp;
      if (entry) entry(l.context, key, a2);
    }
    return UI_CORE_INPUT_OK;
  }
  static fwResult Caret(uintptr_t c, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5) {
    if (uiWebView* self = From(c)) {
      const uiWebViewListener& l = self->m_listener;
      if (l.OnCaretChange) l.OnCaretChange(l.context, a1, a2, a3, a4, a5);
    }
    return UI_CORE_INPUT_OK;
  }
  static fwResult FrameNotice(uintptr_t c, uintptr_t a1, uintptr_t a2, uintptr_t a3) {
    if (uiWebView* self = From(c)) {
      const uiWebViewListener& l = self->m_listener;
      if (l.OnFrameNotice) l.OnFrameNotice(l.context, a1, a2, a3);
    }
    return UI_CORE_INPUT_OK;
  }
  static fwResult FrameObjectGone(uintptr_t c, uintptr_t a1, uintptr_t a2) {
    if (uiWebView* self = From(c)) {
      const uiWebViewListener& l = self->m_listener;
      if (l.OnFrameObjectGone) l.OnFrameObjectGone(l.context, a1, a2);
    }
    return UI_CORE_INPUT_OK;
  }
  template <int Which>
  static fwResult Download(uintptr_t c, uintptr_t a1, uintptr_t a2) {
    if (uiWebView* self = From(c)) {
      const uiWebViewListener& l = self->m_listener;
      int32_t (*entry)(void*, uintptr_t, uintptr_t) = Which == 0 ? l.OnDownloadStart : l.OnDownloadEvent;
      if (entry) entry(l.context, a1, a2);
    }
    return UI_CORE_INPUT_OK;
  }
  // Unlike the key routines, these report the listener's answer: without a controller, without a
  // routine or with an answer other than 1, the core gets UI_CORE_INPUT_FAILED.
  template <int Which>
  static fwResult ScriptScroll(uintptr_t c, uintptr_t a1, uintptr_t a2) {
    uiWebView* self = From(c);
    if (!self) return UI_CORE_INPUT_FAILED;
    const uiWebViewListener& l = self->m_listener;
    int32_t (*entry)(void*, uintptr_t, uintptr_t) =
        Which == 0 ? l.OnScriptScrollBegin : Which == 1 ? l.OnScriptScroll : l.OnScriptScrollEnd;
    return entry && entry(l.context, a1, a2) == 1 ? UI_CORE_INPUT_OK : UI_CORE_INPUT_FAILED;
  }
};

// ------------------------------------------------------------ tables

void uiWebView::RegisterEarlyTables() {
  using R = uiWebViewRoutines;
  // The tables are members of the view, so the addresses given to SetCallbacks stay valid as long
  // as the view does. m_coreView must already be set when this runs.
  const auto c = reinterpret_cast<uintptr_t>(this);
  coreNavigationTable& n = m_navTable;
  // Cleared first because the slots are then filled by name: a slot that is not named below stays
  // null.
  n = {};
  n.controller = c;
  n.OnNavigationStarting = R::NavigationStarting;
  n.OnRequestStarted = R::RequestStarted;
  n.OnLoadError = R::LoadError;
  n.OnDocumentLoaded = R::DocumentLoaded;
  n.OnFrameLoaded = R::FrameLoaded;
  n.OnFirstContent = R::FirstContent;
  // Both error slots lead to the same routine, so either notice builds the error page in the same
  // way.
  n.OnLoadErrorAgain = R::LoadError;
  n.OnNavigationNotice8 = R::Notice8;
  n.OnTitle = R::Title;
  n.OnMainFrameCheck = R::MainFrameCheck;
  n.OnLayoutReady = R::LayoutReady;
  n.OnSuppressLoadComplete = R::SuppressLoadComplete;
  n.OnFocusReset = R::FocusReset;
  n.OnHistoryChanged = R::HistoryChanged;

  coreProgressTable& p = m_progressTable;
  // Filled by position, so the order here must follow the field order of coreProgressTable. The
  // started and finished routines share one signature, and swapping them would still compile.
  p = {c, R::RequestAdded, R::ProgressStarted, R::ProgressFinished, R::Certificate, R::SecureAllowed, R::AuthRequest,
       R::BytesReceived};

  m_contentTable = {c, R::StatusText, R::ContentNotice2, R::Content};

  coreUiRequestTable& u = m_uiTable;
  u = {};
  u.controller = c;
  u.OnNewWindow = R::NewWindow;
  u.OnCloseWindow = R::CloseWindow;
  // Several slots share a kind. Slots 1, 3 and 5 all report 3, slots 2 and 6 report 6 and carry
  // the second text, and slots 0 and 7 both report 1 but slot 7 alone also hands over
  // GoBackRoutine.
  u.dialogs[0] = R::Dialog<1, false, false>;
  u.dialogs[1] = R::Dialog<3, false, false>;
  u.dialogs[2] = R::Dialog<6, true, false>;
  u.dialogs[3] = R::Dialog<3, false, false>;
  u.dialogs[4] = R::Dialog<7, false, false>;
  u.dialogs[5] = R::Dialog<3, false, false>;
  u.dialogs[6] = R::Dialog<6, true, false>;
  u.dialogs[7] = R::Dialog<1, false, true>;
  u.OnFocusElement = R::FocusElement;
  u.OnBlurElement = R::BlurElement;
  u.OnTextPrompt = R::TextPrompt;

  // The slot after the controller has no routine here and stays null.
  m_formTable = {c, nullptr, R::FieldSubmitted, R::FormSubmit, R::TextInputState};

  // Registration comes after all five tables are filled, so the core never receives a half-built
  // one. The size goes along with each table and must be that of the same member.
  m_coreView->SetCallbacks(CORE_TABLE_NAVIGATION, &m_navTable, sizeof m_navTable);
  m_coreView->SetCallbacks(CORE_TABLE_PROGRESS, &m_progressTable, sizeof m_progressTable);
  m_coreView->SetCallbacks(CORE_TABLE_CONTENT, &m_contentTable, sizeof m_contentTable);
  m_coreView->SetCallbacks(CORE_TABLE_UI_REQUEST, &m_uiTable, sizeof m_uiTable);
  m_coreView->SetCallbacks(CORE_TABLE_FORM, &m_formTable, sizeof m_formTable);
}

void uiWebView::RegisterLateTables() {
  using R = uiWebViewRoutines;
  // Fills and registers the remaining six tables under the same rules as the early ones. The
  // template numbers must follow the slot order, since the routines choose the listener entry from
  // that number alone.
  const auto c = reinterpret_cast<uintptr_t>(this);
  m_pointerTable = {c,
                    {R::Pointer<0>, R::Pointer<1>, R::Pointer<2>, R::Pointer<3>},
                    {R::Query<0>, R::Query<1>, R::Query<2>, R::Query<3>, R::Query<4>, R::Query<5>}};
  m_keyTable = {c, {R::Key<0>, R::Key<1>, R::Key<2>}};
  m_caretTable = {c, R::Caret};
  m_frameNoticeTable = {c, R::FrameNotice, R::FrameObjectGone};
  m_downloadTable = {c, R::Download<0>, R::Download<1>};
  m_scriptScrollTable = {c, {R::ScriptScroll<0>, R::ScriptScroll<1>, R::ScriptScroll<2>}};
  m_coreView->SetCallbacks(CORE_TABLE_POINTER, &m_pointerTable, sizeof m_pointerTable);
  m_coreView->SetCallbacks(CORE_TABLE_KEY, &m_keyTable, sizeof m_keyTable);
  m_coreView->SetCallbacks(CORE_TABLE_CARET, &m_caretTable, sizeof m_caretTable);
  m_coreView->SetCallbacks(CORE_TABLE_FRAME_NOTICE, &m_frameNoticeTable, sizeof m_frameNoticeTable);
  m_coreView->SetCallbacks(CORE_TABLE_DOWNLOAD, &m_downloadTable, sizeof m_downloadTable);
  m_coreView->SetCallbacks(CORE_TABLE_SCRIPT_SCROLL, &m_scriptScrollTable, sizeof m_scriptScrollTable);
}

fwResult uiWebView::SendLoadStatus(uint32_t kind, const uiContentRecord* content) {
  uiLoadStatus status = {kind, m_requests, m_started, m_finished, 0, m_previousBytes, m_bytes};
  // Until a first request is counted, all figures are sent as zero, the byte counts included. With
  // no requests but 2 started and 300 bytes, the listener still gets zeros; after one RequestAdded
  // it gets the real values.
  if (m_requests == 0) status = {kind, 0, 0, 0, 0, 0, 0};
  if (!m_listener.OnLoadStatus) return UI_CORE_LOAD_FAILED;
  int answer = m_listener.OnLoadStatus(m_listener.context, &status, content);
  // The listener has three outcomes: 1 is accepted, 13 means it took the content, and anything
  // else is a failure. A missing routine also counts as a failure.
  return answer == 1 ? UI_CORE_LOAD_OK : answer == 13 ? UI_CORE_CONTENT_TAKEN : UI_CORE_LOAD_FAILED;
}

// ---------------------------------------------------------- error page

fwResult uiWebView::BuildErrorPage(IEngineFrame* frame, IEngineError* error) {
  int32_t code = 0;
  fwString text;
  // Code and text are both needed before anything is decided. If either cannot be read, the
  // listener is not told and no page is built.
  if (!error || fw_Failed(error->GetCode(&code)) ||
      !ReadUtf8([&](char16_t* b, int32_t* n) { return error->GetText(b, n); }, &text))
    return UI_CORE_NOTICE_FAILED;
  // A cancelled load is reported to the listener with its text but gets no error page, so the
  // frame's content is left alone.
  if (code == CORE_ERROR_CANCELLED) {
    if (m_listener.OnLoadError) m_listener.OnLoadError(m_listener.context, code, text.GetString());
    return UI_CORE_NOTICE_OK;
  }
  if (code == 27) return UI_CORE_NOTICE_OK;
  if (code == CORE_ERROR_INTERRUPTED) return UI_CORE_NOTICE_FAILED;
  if (!m_listener.GetErrorPageText || !frame) return UI_CORE_NOTICE_OK;

  IEnginePage* page = nullptr;
  // The page is optional. Without one, detail stays 0 and the error text is asked for by the code
  // alone.
  if (fw_Failed(frame->GetPage(&page))) page = nullptr;
  int32_t detail = 0;
  if (page) page->GetStatus(&detail);
  // From here on page is just a sign that a document existed. Its reference is gone, so it must
  // not be used to reach the object; the status has already been saved in detail.
  if (page) page->Release();

  void* context = m_listener.context;
  int32_t askedCode = code, askedDetail = 0;
  // GetErrorPageText works in two steps: with a null buffer it gives the length, then it fills a
  // buffer of that size. A length still 0 after the asking means there is no page to show. The
  // code and detail used for the length are kept, so the fill asks for the same page.
  uint32_t length = 0;
  if (code == CORE_ERROR_HTTP_STATUS && page) {
    askedDetail = detail;
    m_listener.GetErrorPageText(context, 0, code, detail, nullptr, &length);
  }
  if (length == 0) {
    // The page for the error's own code (detail 0 without a document).
    askedDetail = page ? detail : 0;
    m_listener.GetErrorPageText(context, 0, askedCode, askedDetail, nullptr, &length);
  }
  if (length == 0) return UI_CORE_NOTICE_OK;
  // One byte more than the length leaves room for the terminator: a length of 10 gives 11 bytes,
  // with index 10 as the last place for the zero.
  char* buffer = static_cast<char*>(fw_Alloc(size_t(length) + 1));
  if (!buffer) return UI_CORE_NOTICE_OK;
  uint32_t filled = length;
  if (m_listener.GetErrorPageText(context, 0, askedCode, askedDetail, buffer, &filled) == 1) {
    // The listener writes filled itself and may report more than there is room for. Cutting it
    // back to length keeps the terminator below inside the buffer.
    if (filled > length) filled = length;
    buffer[filled] = 0;
    fwWString html = Wide(buffer);
    fwWString errorText = Wide(text.GetString());
    fwString url;
    ReadUtf8([&](char16_t* b, int32_t* n) { return error->GetUrl(b, n); }, &url);
    fwWString wideUrl = Wide(url.GetString());
    // Without converted page text nothing is loaded. A missing address or error text is replaced
    // by an empty literal, so the frame never gets null for those two. The buffers belong to
    // locals and last just for this call.
    if (!html.IsNull())
      frame->LoadErrorPage(html.GetBuffer(), wideUrl.IsNull() ? u"" : wideUrl.GetBuffer(),
                           errorText.IsNull() ? u"" : errorText.GetBuffer());
  }
  fw_Free(buffer);
  return UI_CORE_NOTICE_OK;
}

// -------------------------------------------------------- certificates

bool uiWebView::AddCertificate(const coreCertificate* certificate) {
  if (!certificate || !certificate->fileName) return false;
  // The prefix may stand anywhere in the name and the first occurrence counts. For example,
  // "eir_0012.cer" gives the id "0012", while "eir_12" is refused for having too few characters.
  const char* at = std::strstr(certificate->fileName, "eir_");
  if (!at) return false;
  at += 4;
  // The id is exactly the four characters after "eir_": a shorter name
  // gives no id, and no record.
  for (int i = 0; i < 4; ++i) {
    if (!at[i]) return false;
  }
  // The first record for an id wins: a later certificate with the same four characters is ignored,
  // whatever its version or contents.
  for (uiCertificateRecord* record : m_certificates) {
    if (std::memcmp(record->id, at, 4) == 0) return false;
  }
  // Zeroed memory matters here: a part that is absent or cannot be copied below stays null with
  // length 0, so the record is consistent at each step.
  auto* record = static_cast<uiCertificateRecord*>(fw_AllocZero(sizeof(uiCertificateRecord)));
  if (!record) return false;
  fwString version;
  // The stored number counts from zero and the text from one, so version 2 becomes "v3". The
  // addition is done unsigned, which avoids signed overflow.
  version.Format("v%d", int(uint32_t(certificate->version) + 1u));
  record->version = fw_StrCopy(version.GetString());
  // Each copy gets a zero byte at its end that the stored length does not count: 5 bytes take 6
  // and outLength says 5. Both outputs are written together after the copy, so a length is never
  // set without its bytes.
  auto copyBytes = [](const uint8_t* bytes, uint32_t length, uint8_t** out, uint32_t* outLength) {
    if (!bytes || length == 0) return;
    auto* copy = static_cast<uint8_t*>(fw_Alloc(length + 1));
    if (!copy) return;
    std::memcpy(copy, bytes, length);
    copy[length] = 0;
    *out = copy;
    *outLength = length;
  };
  copyBytes(certificate->first, certificate->firstLength, &record->first, &record->firstLength);
  copyBytes(certificate->second, certificate->secondLength, &record->second, &record->secondLength);
  record->value = certificate->value;
  for (int i = 0; i < 4; ++i) record->texts[i] = certificate->texts[i] ? fw_StrCopy(certificate->texts[i]) : nullptr;
  std::memcpy(record->id, at, 4);
  record->id[4] = 0;
  // Once added, the record belongs to the list. If the list cannot take it, it is still owned here
  // and must be freed together with its copied parts.
  if (!m_certificates.AddTail(record)) {
    FreeCertificate(record);
    return false;
  }
  return true;
}

// ----------------------------------------------------- form submission

fwResult uiWebView::OnFormSubmit(uintptr_t form, uintptr_t element, uintptr_t extra) {
  // With the password manager off, the submission is accepted at once: the listener is not told
  // and m_formSubmitted is left as it was.
  if (!ui_GetSettingBool(KEY_PASSWORD_MANAGER)) return FW_OK;
  // Set before any lookup can fail, because FrameLoaded reads it to stop offering saved logins. A
  // submission whose document cannot be read still ends those scans.
  m_formSubmitted = 1;
  auto* object = reinterpret_cast<IBase*>(element);
  void* out = nullptr;
  // The address and title are reached in steps, from the element to its node interface, to the
  // owner document, to the HTML document. Each step yields a reference that is released as soon as
  // the next one is obtained.
  if (!object || fw_Failed(fw_QueryInterface(object, CORE_IID_ELEMENT_NODE, &out)) || !out) return FW_FAIL;
  auto* node = static_cast<IEngineElementNode*>(out);
  IBase* owner = nullptr;
  fwResult r = node->GetOwnerDocument(&owner);
  node->Release();
  if (fw_Failed(r) || !owner) return FW_FAIL;
  out = nullptr;
  r = fw_QueryInterface(owner, CORE_IID_HTML_DOCUMENT, &out);
  // Released before the result is checked, so the failure path does not leak it. The HTML document
  // obtained from it holds a reference of its own.
  owner->Release();
  if (fw_Failed(r) || !out) return FW_FAIL;
  auto* document = static_cast<IEngineHtmlDocument*>(out);
  fwString url, title;
  bool ok = ReadUtf8([&](char16_t* b, int32_t* n) { return document->GetUrl(b, n); }, &url) &&
            ReadUtf8([&](char16_t* b, int32_t* n) { return document->GetTitle(b, n); }, &title);
  // Both strings are copies by now, so the document can go before ok is tested, and the failure
  // path needs no release of its own.
  document->Release();
  if (!ok) return FW_FAIL;
  // The filler answers whether the user should be asked to save the login;
  // without one the browser view hears of every submission.
  if (m_filler) {
    void* data = nullptr;
    auto* submitted = reinterpret_cast<IBase*>(extra);
    // With a filler present, a submission whose entries cannot be read ends here with FW_OK: there
    // is no login to judge, so the listener is not asked.
    if (submitted && fw_Succeeded(fw_QueryInterface(submitted, CORE_IID_SUBMITTED_FORM, &data)) && data) {
      auto* entries = static_cast<IEngineSubmittedForm*>(data);
      const int answer = m_filler->CheckSubmittedLogin(reinterpret_cast<IBase*>(form), entries, url.GetString(),
                                                       title.GetString());
      entries->Release();
      // Any answer but UI_LOGIN_OFFER_SAVE ends the matter quietly. The listener below therefore
      // hears just of logins worth saving whenever a filler exists.
      if (answer != UI_LOGIN_OFFER_SAVE) return FW_OK;
    } else {
      return FW_OK;
    }
  }
  if (!m_listener.OnFormSubmit) return UI_CORE_LOAD_OK;
  // The address travels as a number but is still a pointer into the local url, so the listener
  // must copy the text before it returns.
  return m_listener.OnFormSubmit(m_listener.context, element, 2, reinterpret_cast<uintptr_t>(url.GetString())) == 1
             ? UI_CORE_LOAD_OK
             : UI_CORE_LOAD_FAILED;
}
