// Result codes: bit 31 failure, bit 30 success, bits 20-27 the producing
// module, bits 16-19 the category, bits 0-15 the code.
#pragma once

#include <cstdint>

#include "framework/ids/fwResultCodes.h"

typedef uint32_t fwResult;
typedef uint32_t fwClassId;

constexpr bool fw_Succeeded(fwResult r) { return (r & FW_SUCCESS_BIT) != 0; }
constexpr bool fw_Failed(fwResult r) { return (r & FW_FAILURE_BIT) != 0; }
// The module-independent part of a code (category and code).
constexpr uint32_t fw_ErrorPart(fwResult r) { return r & 0xFFFFFu; }

// Class ids up to FW_LAST_STATIC_CLASS_ID are static (block = id >> 12);
// larger ones were handed out at run time (block = id & ~0xfff, local id =
// id & 0xfff).
constexpr fwClassId FW_LAST_STATIC_CLASS_ID = fwClassId(1) << 30;
constexpr bool fw_IsStaticClassId(fwClassId id) { return id <= FW_LAST_STATIC_CLASS_ID; }
constexpr fwClassId fw_LocalClassId(fwClassId id) { return fw_IsStaticClassId(id) ? id : (id & 0xFFFu); }
constexpr fwClassId fw_ClassBlock(fwClassId id) { return id & ~0xFFFu; }
