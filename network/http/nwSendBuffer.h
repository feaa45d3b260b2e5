// The HTTP client's one send buffer, shared by every session that writes a
// request or a body piece: sized by the settings' send piece size, made on
// first use, freed at the network's shutdown. Runs on the UI thread; no
// locks.
#pragma once

#include <cstdint>

// The HTTP client's shared send buffer, zero-filled when made, with room for
// the settings' send piece size plus one byte; *size receives the number of
// bytes the caller may use (never more than the block holds). When the
// setting has grown since the block was made, a larger block replaces it
// (callers take the buffer afresh for every use). Null (size 0) when no block
// can be had.
char* nw_GetSendBuffer(uint32_t* size);
// Frees the shared send buffer (the network's shutdown).
void nw_FreeSendBuffer();
