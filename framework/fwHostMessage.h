// Host window messages in, engine events out: the filter that decides which
// host messages reach the engine (fw_HandleHostMessage, declared with the
// library start), the translation tables in both directions, the key tables
// and the small host-window queries of the port.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwTypes.h"

// The copy of a WM_COPYDATA text: at most 1023 bytes and a terminating zero.
constexpr size_t FW_COPYDATA_BUFFER = 1024;
// Buffers that receive a user-agent text hold this many bytes.
constexpr size_t FW_USER_AGENT_SIZE = 512;
// The built-in user agent (112 characters).
extern const char FW_DEFAULT_USER_AGENT[];

// Host message -> engine event. The context word is not used. The event is
// written whole: id 0 means "no event". FW_PORT_OK, or FW_E_EVT_UNKNOWN_EVENT for a
// message without an event.
fwResult fw_MessageToEvent(uintptr_t context, const fwHostMessage* message, fwEvent* event);
// Engine event -> window message to the host window (sent, or posted for the
// navigation messages); events without a message do nothing. FW_PORT_OK.
fwResult fw_EventToMessage(HWND window, const fwEvent* event);

// Virtual key -> engine key (0 for keys without one) and back (0 likewise).
uint32_t fw_VirtualKeyToEngineKey(uint32_t virtualKey);
uint16_t fw_EngineKeyToVirtualKey(uint32_t engineKey);

// An asynchronous socket notification (lParam: 1 read, 2 write, 16 connect,
// 32 close) as a socket event with param1 = the socket (wParam).
fwResult fw_SocketNotifyToEvent(const fwHostMessage* message, fwEvent* event);

// Size of the port window's client area (0 when it cannot be read).
int32_t fw_GetClientWidth();
int32_t fw_GetClientHeight();
// Copies the built-in user agent into a buffer of `size` bytes (cut to fit,
// always terminated). FW_PORT_OK, or FW_PORT_FAIL without a buffer.
fwResult fw_GetDefaultUserAgent(char* buffer, size_t size);
// For a pointer event: whether the same pointer message waits in the
// thread's queue (FW_OK) or not (FW_FAIL).
fwResult fw_IsMouseMessagePending(const fwEvent* event);
// FW_OK when a key release waits in the host's queue (not taken from it).
fwResult fw_IsKeyReleasePending();
// System values the port does not provide, and its answer to requests it
// does not support.
fwResult fw_PortGetSystemValue0(uintptr_t* out);
fwResult fw_PortGetSystemValue2(uintptr_t* out);
fwResult fw_PortGetSystemValue8(uintptr_t* out);
fwResult fw_PortUnsupportedRequest(uintptr_t word);

// The native text edit sets this flag while its edit window exists: focus
// changes between the engine and the edit window and timer ticks then do not
// reach the engine.
void fw_SetEditActive(uint8_t active);
uint8_t fw_IsEditActive();

// Finished host-name lookups are handed to their callbacks after every host
// message that is not dropped early, while the library is started and
// active. The host-name lookup code installs its drain here (null removes it).
typedef void (*fwLookupDrain)();
void fw_SetFinishedLookupDrain(fwLookupDrain drain);

// The pointer gesture state (down point, drag flag), for checks.
struct fwGestureState {
  int16_t downX;
  int16_t downY;
  uint8_t dragging;
};
fwGestureState fw_GetGestureState();
void fw_ResetGestureState();
