// The INI-file interface (class id 4119) that the registry "clsid.ini" and
// the settings store are kept in. Slots in order after IBase.
#pragma once

#include <cstdint>

#include "framework/fwCoreTables.h"
#include "framework/ids/mwClassIds.h"

class IIniFile : public fwRefObject {
 public:
  virtual fwResult Load(const char* path) = 0;                                           // 6
  virtual fwResult GetString(const char* section, const char* key, char* buffer, uint32_t size) = 0;  // 7
  virtual fwResult SetString(const char* section, const char* key, const char* value) = 0;  // 8
  virtual fwResult DeleteKey(const char* section, const char* key) = 0;                 // 9
  virtual fwResult Save() = 0;                                                          // 10
  virtual fwResult GetFirstKey(const char* section, char* buffer, uint32_t size) = 0;   // 11
  virtual fwResult GetNextKey(const char* section, char* buffer, uint32_t size) = 0;    // 12
  virtual fwResult Finish() = 0;                                                        // 13
  virtual fwResult HasEndMarker() = 0;                                                  // 14
};

