// The main frame as the view sees it (see uiViewHost.h).
#include "ui/app/view/uiViewHost.h"

#include "ui/app/base/uiBrowserAppInterface.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/toolkit/uiWindow.h"

// Finds the running main frame by checked casts, so a missing frame or one of another class comes
// back as null, as does a browser view that is no longer live.
uiViewHost* uiViewHost::Current() { return dynamic_cast<uiViewHost*>(ui_RunningMainFrame()); }

// Current() serves only as the test here.
uiWindow* uiViewHost::CurrentWindow() { return Current() ? ui_RunningMainFrame() : nullptr; }

uiBrowser* ui_ActiveBrowser() {
  uiViewHost* frame = uiViewHost::Current();
  auto* view = frame ? dynamic_cast<uiBrowser*>(frame->ActiveView()) : nullptr;
  return view && uiBrowser::IsLive(view) ? view : nullptr;
}
