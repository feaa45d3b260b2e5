// Result codes of the browser's user interface (ui/).
#pragma once

#include <cstdint>

#include "framework/ids/fwResultCodes.h"

// Event handler answers. A code with 0x60101 in its low 20 bits ends the
// event's route; 0x60100 lets it go on to the default handling.
// Not handled: the route goes on.
constexpr uint32_t UI_NOT_HANDLED = FW_E_EVT_PROCESS_DEF_HANDLER;
// Handled: the route stops.
constexpr uint32_t UI_HANDLED = FW_E_EVT_PASS_DEF_HANDLER;
// Handled, with the success bit (what the gesture side answers when it sent
// an event). A toolkit window's answer goes back to the middleware window it
// wraps, so this is the middleware's own word for a handled event.
constexpr uint32_t UI_HANDLED_SUCCESS = MW_HANDLED;
// Done with the success bit; the route goes on.
constexpr uint32_t UI_DONE = MW_OK;

// The browser view's answers to the core engine's notices, which the core
// reads: a notice taken, a load step taken (or refused), an input or
// frame-object notice taken (or refused), a notice about a frame other than
// the main frame, a notice without a controller, content taken away from the
// core.
constexpr uint32_t UI_CORE_NOTICE_OK = 0x40100000u;
constexpr uint32_t UI_CORE_NOTICE_FAILED = 0x80100000u;
constexpr uint32_t UI_CORE_LOAD_OK = 0x40200000u;
constexpr uint32_t UI_CORE_LOAD_FAILED = 0x80200000u;
constexpr uint32_t UI_CORE_INPUT_OK = 0x40b00000u;
constexpr uint32_t UI_CORE_INPUT_FAILED = 0x80b00000u;
constexpr uint32_t UI_CORE_NOT_MAIN_FRAME = 0x40120100u;
constexpr uint32_t UI_CORE_NO_CONTROLLER = 0x80120100u;
constexpr uint32_t UI_CORE_CONTENT_TAKEN = 0x80280017u;

// The look-and-feel routine's answers: the control is the view's own (its
// step is done), or not.
constexpr uint32_t UI_THEME_TAKEN = 0x40260101u;
constexpr uint32_t UI_THEME_NOT_TAKEN = 0x80260100u;

// The view dialogs: shown; no popup could be made; no browser view.
constexpr uint32_t UI_VIEWDIALOG_SHOWN = 0x40260101u;
constexpr uint32_t UI_VIEWDIALOG_NO_POPUP = 0x80260101u;
constexpr uint32_t UI_VIEWDIALOG_NO_VIEW = 0x80200000u;

// The application component: a local class id it does not make.
constexpr uint32_t UI_APP_E_NO_CLASS = 0x80100000u;

// The feed client's component: an object made, or not.
constexpr uint32_t RS_CREATED = 0x40b00000u;
constexpr uint32_t RS_E_NOT_CREATED = 0x80b00000u;
