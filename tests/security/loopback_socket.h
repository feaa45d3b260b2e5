// Blocking TCP sockets to 127.0.0.1 for the tests that stand a real server
// under the secure layer's lower table (kept apart from the platform
// layer's socket declarations).
#pragma once

#include <cstdint>

namespace sptest {

// A connection with a receive limit of `limitSeconds`; -1 on failure.
int DialLoopback(int port, int limitSeconds = 10);
// Bytes sent / received (0 at the peer's close), -1 on failure.
int64_t SendAll(int socket, const void* data, int64_t length);
int64_t ReceiveSome(int socket, void* buffer, int64_t capacity);
void CloseSocket(int socket);

}  // namespace sptest
