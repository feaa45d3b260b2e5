// What a browser view and its bars, popups and keyboards ask of the main
// frame that holds them, beyond what the toolkit asks (uiMainFrameInterface):
// the list of browser windows and window requests, the back and forward
// buttons, the frame's keyboards and pointer mode, its popups and notices,
// the select list, the save-login bar, the title line, the page expiry
// records, the scrap image names and the offline favorites. The main frame,
// on the floor above the view, implements uiViewHost; the view finds it as
// the running application's main frame and asks nothing while there is
// none. The frame owns everything these calls reach. UI thread only.
#pragma once

#include <cstdint>

#include "ui/toolkit/uiMainFrameHooks.h"

class ITimer;
class uiBrowser;
class uiViewport;
class uiWebView;
class uiWindow;
struct coreSelectOption;
struct uiWindowRequest;

// Kinds of the frame's popups.
constexpr uint32_t UI_POPUP_QUESTION = 3;
constexpr uint32_t UI_POPUP_NOTICE = 4;
constexpr uint32_t UI_POPUP_LOGIN = 10;

// A keyboard request (the record of EV_SHOW_KEYBOARD): the edit control to
// fill or null, the input mode, the window that hears the typed text (null:
// the frame), the initial text, style flags and the maximum length.
struct uiKeyboardRequest {
  uintptr_t reserved;
  uiWindow* edit;
  uint32_t inputMode;
  uiWindow* listener;
  const char* text;
  uint32_t style;
  uint32_t maxLength;
};

class uiViewHost : public uiMainFrameInterface {
 public:
  // The running application's main frame, or null.
  static uiViewHost* Current();
  // The same frame as a window (events are posted and dispatched to it), or
  // null.
  static uiWindow* CurrentWindow();

  // ---- browser windows
  // Takes a window out of the list and deletes it.
  virtual void RemoveWindow(uiWindow* window) = 0;
  // 1 when the window is being closed, 0 when the exit question was shown.
  virtual int CloseWindow(uiBrowser* view, int ask) = 0;
  // Serves a page's request for a window (the frame keeps its own copy):
  // loads its URL in the active view or opens a window; `out` receives the
  // serving controller.
  virtual int OpenRequestedWindow(uiBrowser* opener, const uiWindowRequest* request, uiWebView** out) = 0;
  // Holds the view's page still (0) or lets it run again (1).
  virtual void SetViewActivity(int on, uiBrowser* view) = 0;
  // The title bar's back and forward buttons follow the active view.
  virtual void RefreshBackForward() = 0;
  // The title line shows the active view's title and `url`.
  virtual void ShowActiveTitle(const char* url) = 0;
  // The offline favorites over the browser, when the frame has its screens.
  virtual void OpenOfflineFavorites() = 0;

  // ---- modes and keyboards
  // Pointer mode on or off; while a page field is edited it hides or shows
  // the frame keyboard instead.
  virtual void UpdateScreenMode(int on, uintptr_t unused, int centre) = 0;
  // The pointer timer while it runs, else null.
  virtual ITimer* PointerTimer() const = 0;
  // The input keyboard the frame holds, or null.
  virtual uiWindow* InputKeyboard() const = 0;
  virtual void DestroyInputKeyboard() = 0;
  virtual int IsFrameKeyboardVisible() = 0;
  virtual int HideFrameKeyboard(int animate) = 0;
  // Set while the field a keyboard edited goes on editing in place.
  virtual bool ResumeFlag() const = 0;
  virtual void ClearResumeFlag() = 0;
  // The shared drawing surface, or null.
  virtual uiViewport* Surface() const = 0;

  // ---- popups and bars
  // A popup of the frame: UI text id (0 with `text`), kind and the event
  // its answer is posted with; 1.
  virtual int ShowPopup(uint32_t textId, uint32_t kind, uint32_t answerEvent, const char* text = nullptr) = 0;
  // "Insufficient memory", once per run.
  virtual void ShowLowMemoryNotice() = 0;
  virtual void SetLowMemoryNoticePending(uint8_t on) = 0;
  // The option list of a page's select control.
  virtual void ShowSelectList(coreSelectOption* options, uint32_t count) = 0;
  // The save-login bar: made and shown; the bar while the frame has it.
  virtual void ShowMenuButtonPopup() = 0;
  virtual uiWindow* SaveLoginBar() const = 0;

  // ---- records the frame keeps
  // Appends a page's expiry record; false when none could be made.
  virtual bool AddExpiryRecord(const char* url, const char* expires, const char* lastModified) = 0;
  // A new scrap image name the frame keeps; "" when none could be made.
  virtual const char* MakeScrapImageName() = 0;

 protected:
  ~uiViewHost() = default;
};

// The main frame's active browser view while it lives, else null.
uiBrowser* ui_ActiveBrowser();
