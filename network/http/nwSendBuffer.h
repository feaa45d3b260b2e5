// The HTTP client's one send buffer, shared by every session that writes a
// request or a body piece: sized by the settings' send piece size, made on
// first use, freed at the network's shutdown; beside it the one block the
// HTTP handlers read responses into. Runs on the UI thread; no
// locks.
#pragma once

#include <cstdint>

class nwNetworkSettings;

// The HTTP client's shared send buffer, zero-filled when made, with room for
// the settings' send piece size (the default 4096 without settings) plus one
// byte; *size receives the number of
// bytes the caller may use (never more than the block holds). When the
// setting has grown since the block was made, a larger block replaces it
// (callers take the buffer afresh for every use). Null (size 0) when no block
// can be had.
char* nw_GetSendBuffer(const nwNetworkSettings* settings, uint32_t* size);
// The HTTP handlers' shared receive block, made on first use: each read
// of a response takes up to *size bytes into it (the 64 KB the transport
// reads ahead in a few pieces instead of one per send piece), with room for
// the zero byte behind them. Null (size 0) when no block can be had.
char* nw_GetReceiveBuffer(uint32_t* size);
// Frees the shared send buffer and the receive block (the network's
// shutdown).
void nw_FreeSendBuffer();
