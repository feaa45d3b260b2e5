// What the application's lower floors (its base units, the page's view, the
// main frame and the screens) ask of the running browser application: its
// state and mode, its transition-effects flag, its two-stage stop and the
// number of browser windows its main frame holds, beside what the toolkit
// asks of it (uiApplication). The application object, on the floor above
// all of them, implements uiBrowserAppInterface and registers itself from
// its open to its end; without a registered application the answers are
// "none". UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"
#include "framework/ids/uiResultCodes.h"
#include "ui/toolkit/uiAppContext.h"

class uiWindow;

// States of the application.
constexpr uint32_t UIAPP_STATE_CREATED = 0;
constexpr uint32_t UIAPP_STATE_RUNNING = 3;
constexpr uint32_t UIAPP_STATE_STOPPING = 4;
constexpr uint32_t UIAPP_STATE_STORAGE = 5;
constexpr uint32_t UIAPP_STATE_ENDED = 6;
// Modes.
constexpr uint32_t UIAPP_MODE_NORMAL = 0;
constexpr uint32_t UIAPP_MODE_OFFLINE_FAVORITES = 3;

// The start text that opens the offline favorites instead of a page.
constexpr const char* UIAPP_OFFLINE_FAVORITES = "offline:favorite";

// Answers of the application's event handler.
constexpr fwResult UIAPP_CONSUMED = FW_PORT_OK;
constexpr fwResult UIAPP_NOT_CONSUMED = UI_DONE;

class uiBrowserAppInterface : public uiApplication {
 public:
  virtual uint32_t State() const = 0;
  virtual uint32_t Mode() const = 0;
  // Whether screens change with transition effects.
  virtual uint8_t EffectsFlag() const = 0;
  virtual void SetEffectsFlag(uint8_t on) = 0;
  // The two-stage stop; a stop while one is running is ignored.
  virtual int Stop() = 0;
  // The browser windows the main frame holds (0 without a main frame).
  virtual uint32_t OpenWindowCount() const = 0;
};

// The application that answers from now on (null: none).
void ui_RegisterBrowserApp(uiBrowserAppInterface* app);
// Takes the application away when it is the registered one.
void ui_UnregisterBrowserApp(uiBrowserAppInterface* app);
// The registered application, or null.
uiBrowserAppInterface* ui_RunningBrowserApp();
// The registered application's main frame, or null.
uiWindow* ui_RunningMainFrame();

// Stops the application; while a window handles an event (Exit chosen in
// the frame's own menu), once that event is over: the stop deletes the main
// frame, which must not happen under one of its windows' handlers.
void ui_RequestStop();

// Asks the system to end the browser application when the main frame has
// no browser window left; otherwise the last window's removal asks again.
void ui_StopApplication();
