#include "framework/fwRegistry.h"

#include <cstring>

#include "framework/fwIniFile.h"

namespace {
constexpr const char* kComponent = FW_REGISTRY_COMPONENT_SECTION;
const char kInformal[] = "INFORMAL-COMPONENT";
const char kClass[] = "CLASS";

IIniFile* Ini(fwRef* holder) { return holder ? holder->As<IIniFile>() : nullptr; }
}  // namespace

uint32_t fw_ParseHex(const char* text) {
  uint32_t v = 0;
  if (!text) return 0;
  for (; *text; ++text) {
    char c = *text;
    uint32_t d;
    if (c >= '0' && c <= '9') d = uint32_t(c - '0');
    else if (c >= 'a' && c <= 'f') d = uint32_t(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = uint32_t(c - 'A' + 10);
    else break;
    v = (v << 4) | d;
  }
  return v;
}

fwResult fw_RegisterInformalComponent(fwRef* holder, const char* name, const char* moduleName, uint32_t* block) {
  IIniFile* ini = Ini(holder);
  if (!ini || !block) return FW_CM_E_NOT_REGISTERED;
  char buffer[101] = {};
  if (fw_Succeeded(ini->GetString(kInformal, name, buffer, 100))) return FW_CM_E_REGISTRY_ENTRY;
  // The first block after FW_LAST_STATIC_CLASS_ID whose COMPONENT entry is
  // missing or empty. That id itself counts as a static id (ids up to it are
  // static) and could never be created by class id, so it is not handed out.
  uint32_t candidate = FW_LAST_STATIC_CLASS_ID + 0x1000u;
  char key[12];
  for (;; candidate += 0x1000u) {
    std::memset(buffer, 0, sizeof buffer);
    fw_FormatHex(candidate, key);
    if (!fw_Succeeded(ini->GetString(kComponent, key, buffer, 100)) || buffer[0] == 0) break;
    if (candidate >= 0xFFFFF000u) return FW_CM_E_REGISTRY_ENTRY;
  }
  if (!fw_Succeeded(ini->SetString(kInformal, name, key))) return FW_CM_E_REGISTRY_ENTRY;
  fwResult r = ini->SetString(kComponent, key, moduleName);
  if (fw_Succeeded(r)) {
    *block = candidate;
  } else {
    ini->DeleteKey(kInformal, name);
  }
  return r;
}

fwResult fw_RegisterClass(fwRef* holder, const char* className, uint32_t id) {
  IIniFile* ini = Ini(holder);
  if (!ini) return FW_CM_E_NOT_REGISTERED;
  char value[12];
  fw_FormatHex(id, value);
  return ini->SetString(kClass, className, value);
}

fwResult fw_UnregisterClass(fwRef* holder, uint32_t number) {
  IIniFile* ini = Ini(holder);
  if (!ini) return FW_CM_E_NOT_REGISTERED;
  char key[12];
  fw_FormatHex(number, key);
  return ini->DeleteKey(kClass, key);
}

fwResult fw_GetComponentModule(fwRef* holder, uint32_t block, char* buffer) {
  IIniFile* ini = Ini(holder);
  if (!ini) return FW_CM_E_NOT_REGISTERED;
  char key[12];
  fw_FormatHex(block, key);
  // The reader always ends the buffer with a zero byte, so a hand-edited
  // over-long module name comes back cut to 49 characters.
  return ini->GetString(kComponent, key, buffer, 50);
}

fwResult fw_GetClassIdOfName(fwRef* holder, const char* className, uint32_t* id) {
  IIniFile* ini = Ini(holder);
  if (!ini) return FW_CM_E_NOT_REGISTERED;
  char buffer[31] = {};
  if (fw_Succeeded(ini->GetString(kClass, className, buffer, 30))) {
    if (id) *id = fw_ParseHex(buffer);
    return FW_CM_OK;
  }
  if (id) *id = 0;
  return FW_CM_E_NOT_REGISTERED;
}
