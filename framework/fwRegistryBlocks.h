// How a component writes its class blocks into the registry it is handed
// (IComponent::RegisterClasses, UnregisterClasses): the section COMPONENT,
// the block in lower-case hexadecimal as the key, the module name as the
// value. Header-only, so that a component of another module (the outside
// core) registers the same way; the rest of the registry's functions are in
// framework/fwRegistry.h.
#pragma once

#include <cstdint>

#include "framework/fwCoreTables.h"
#include "framework/fwIniFile.h"

constexpr const char* FW_REGISTRY_COMPONENT_SECTION = "COMPONENT";

// Lower-case hexadecimal without prefix or leading zeros; buffer of 12 bytes.
inline void fw_FormatHex(uint32_t value, char* buffer) {
  static const char digits[] = "0123456789abcdef";
  char tmp[9];
  int n = 0;
  do {
    tmp[n++] = digits[value & 0xF];
    value >>= 4;
  } while (value);
  for (int i = 0; i < n; ++i) buffer[i] = tmp[n - 1 - i];
  buffer[n] = 0;
}

inline fwResult fw_RegisterComponent(fwRef* holder, uint32_t block, const char* moduleName) {
  IIniFile* ini = holder ? holder->As<IIniFile>() : nullptr;
  if (!ini) return FW_CM_E_NOT_REGISTERED;
  char key[12];
  fw_FormatHex(block, key);
  return ini->SetString(FW_REGISTRY_COMPONENT_SECTION, key, moduleName);
}

inline fwResult fw_UnregisterComponent(fwRef* holder, uint32_t block) {
  IIniFile* ini = holder ? holder->As<IIniFile>() : nullptr;
  if (!ini) return FW_CM_E_NOT_REGISTERED;
  char key[12];
  fw_FormatHex(block, key);
  return ini->DeleteKey(FW_REGISTRY_COMPONENT_SECTION, key);
}
