// Result codes of the storage (module 5) and the large-file store (module 6).
// The plain success and failure codes ST_OK, ST_FAIL, HS_OK and HS_FAIL live
// in fwResultCodes.h.
#pragma once

#include <cstdint>

#include "framework/ids/fwResultCodes.h"

// QueryInterface of the callback object (0x4001): the interface is there,
// or it is not. The values are the network module's plain codes.
constexpr uint32_t ST_QUERY_OK = NW_OK;
constexpr uint32_t ST_E_NO_INTERFACE = NW_FAIL;
// Interface and object level.
constexpr uint32_t ST_E_NO_VOLUME = 0x805a0100u;     // no volume for the path
constexpr uint32_t ST_E_BAD_PATH = 0x805a0101u;      // bad or unresolvable path
constexpr uint32_t ST_E_NO_FILE = 0x805a0102u;       // no open file / no such file
constexpr uint32_t ST_E_NOT_OPENED = 0x805a0104u;    // the volume opened no file
// Volume level.
constexpr uint32_t ST_E_NO_STREAM = 0x80520100u;     // null stream
constexpr uint32_t ST_E_NOT_SUPPORTED = 0x80520403u; // operation not supported
constexpr uint32_t ST_E_QUOTA = 0x80520700u;         // quota exceeded
