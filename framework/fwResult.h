// Result codes: bit 31 failure, bit 30 success, bits 20-27 the producing
// module, bits 16-19 the category, bits 0-15 the code.
#pragma once

#include <cstdint>

#include "framework/ids/fwResultCodes.h"

typedef uint32_t fwResult;
typedef uint32_t fwClassId;

constexpr bool fw_Succeeded(fwResult r) { return (r & 0x40000000u) != 0; }
constexpr bool fw_Failed(fwResult r) { return (r & 0x80000000u) != 0; }
// The module-independent part of a code (category and code).
constexpr uint32_t fw_ErrorPart(fwResult r) { return r & 0xFFFFFu; }

// Class ids up to 0x40000000 are static (block = id >> 12); larger ones were
// handed out at run time (block = id & ~0xfff, local id = id & 0xfff).
constexpr bool fw_IsStaticClassId(fwClassId id) { return id <= 0x40000000u; }
constexpr fwClassId fw_LocalClassId(fwClassId id) { return fw_IsStaticClassId(id) ? id : (id & 0xFFFu); }
constexpr fwClassId fw_ClassBlock(fwClassId id) { return id & ~0xFFFu; }
