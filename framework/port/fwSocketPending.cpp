// The socket poll and dispatch until the socket layer is linked in: no socket
// is ever watched, so a select answers -1 and a dispatch has nothing to call.
// The socket layer's own definitions replace these.
#include "framework/port/fwSocket.h"

__attribute__((weak)) int fw_SocketSelect(int32_t) { return -1; }
__attribute__((weak)) void fw_SocketDispatch() {}
