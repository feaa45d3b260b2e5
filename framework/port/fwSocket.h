// Sockets watched by the socket poll thread and dispatched on the UI thread.
#pragma once

#include <cstdint>

// One select over the watched sockets: ready count, 0 when none, -1 when no
// socket is watched.
int fw_SocketSelect(int32_t timeoutMs);
// Calls the read and write callbacks of the ready sockets (UI thread).
void fw_SocketDispatch();
