// Window message numbers of the protocol between the host program and the
// browser library, each defined once. The standard window messages (WM_PAINT,
// WM_TIMER, ...) come from the platform layer's own header.
#pragma once

#include <cstdint>

#include "platform/win32/win32_window.h"

// The timing probe, in both directions (engine <-> the probe window).
constexpr UINT WM_CB_TIMING_PROBE = 1025;
// The host tells the engine that the screen changed.
constexpr UINT WM_CB_SCREEN_CHANGED = 2024;
// Posted by the engine to the host around navigations.
constexpr UINT WM_CB_BEFORE_NAVIGATION = 2025;
constexpr UINT WM_CB_NAVIGATION_PROGRESS = 2026;
constexpr UINT WM_CB_NAVIGATION_COMPLETE = 2027;
constexpr UINT WM_CB_UNLOAD_ENGINE = 2028;
constexpr UINT WM_CB_RESERVED_2029 = 2029;
// Posted by the socket poll thread when sockets are ready.
constexpr UINT WM_CB_SOCKET_READY = 2033;
// The host asks the engine to finish (Browser_Finalize).
constexpr UINT WM_CB_FINALIZE = 2035;
// Sent by the host callbacks.
constexpr UINT WM_CB_HOST_QUERY = 3025;
constexpr UINT WM_CB_HOST_NOTIFY = 3026;
constexpr UINT WM_CB_HOST_REQUEST = 3027;
// Posted to the host once the engine has shut down.
constexpr UINT WM_CB_ENGINE_CLOSED = 3028;
constexpr UINT WM_CB_HOST_TEXT = 3029;

// The title of the top-level window that receives the outgoing timing probe.
constexpr const char16_t* FW_TIMING_PROBE_WINDOW_TITLE = u"Vartel for WM6";
