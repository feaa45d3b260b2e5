// The attribute values of the public-key objects: numbers handed in and out
// as unsigned big-endian bytes, read in two steps (size, then the bytes).
#pragma once

#include <cstdint>

#include "crypto/clBigNum.h"
#include "framework/ids/clResultCodes.h"

// Stores the bytes as the number in *slot (reusing its storage) and records
// the length handed in; CL_FAIL, with nothing recorded, when the number could
// not be stored.
inline uint32_t cl_StoreNumberAttribute(clBigNumber** slot, const uint8_t* bytes, int32_t length,
                                        uint32_t* recordedLength) {
  clBigNumber* n = clBigNumber::FromBytes(bytes, length, *slot);
  if (!n) return CL_FAIL;
  *slot = n;
  *recordedLength = uint32_t(length);
  return CL_OK;
}

// Without a buffer: the recorded length; with one: the number's bytes and
// their count (0 for a number never set).
inline uint32_t cl_ReadNumberAttribute(const clBigNumber* number, uint32_t recordedLength, uint8_t* buffer,
                                       int32_t* outLength) {
  if (!outLength) return CL_E_MISSING_ARGUMENT;
  if (buffer) {
    *outLength = number ? clBigNumber::ToBytes(number, buffer) : 0;
  } else {
    *outLength = int32_t(recordedLength);
  }
  return CL_OK;
}
