// The WSP PDUs the terminal sends of its own: Connect, Disconnect, Suspend
// and Resume, and the fixed request headers a Connect carries. Plain
// functions appending to a caller's buffer; UI thread.
#pragma once

#include <cstdint>

#include "network/wap/nwWspPdu.h"

// Appends Accept (six well-known types), Accept-Language (two),
// Accept-Charset (three), Cache-Control no-cache, User-Agent (the text;
// left out when it is null or empty) and, when contentLength is not 0,
// Content-Length. False when memory ran out.
bool wsp_EncodeRequestHeaders(const char* userAgent, uint32_t contentLength, nwWspBuffer* buffer);

// Appends a Connect (kind 1, with the default capabilities and the request
// headers with the user-agent text), Disconnect (5), Suspend (8) or Resume
// (9, the session id and the default capabilities) for the session id; only
// the Connect reads the user-agent text. Other kinds and session ids above
// 0x7FFFFFFF append nothing (false).
bool wsp_EncodeSessionPdu(uint8_t kind, uint32_t sessionId, const char* userAgent, nwWspBuffer* buffer);

