/*
 * Registers the charset converters with the framework and creates them on request. The entry
 * function attaches the shared context and then hands out the component. RegisterClasses obtains a
 * block of class ids and enters the table's names at block plus local id, while CreateInstance
 * switches on the local id alone. Several names may lead to one class: EUC_KR and KS_C_5601 both
 * create the Korean converter.
 */
#include "middleware/langplugin/lpLangPlugIn.h"

#include <new>

#include "framework/fwRegistry.h"
#include "framework/fwShared.h"

namespace {

struct Registration {
  const char* name;
  fwClassId local;
};

// In the order they are registered.
constexpr Registration kRegistrations[] = {
    {"OMC:Lang:KS_C_5601", LP_CLASS_KOREAN},
    {"OMC:Lang:EUC_KR", LP_CLASS_KOREAN},
    {"OMC:Lang:US_ASCII", LP_CLASS_ARMSCII8},
    {"OMC:Lang:ISO_8859_1", LP_CLASS_ISO_8859_1},
    {"OMC:Lang:ISO_8859_2", LP_CLASS_LATIN2},
    {"OMC:Lang:KS_C_5601_1987", LP_CLASS_KOREAN},
    {"OMC:Lang:GB2312", LP_CLASS_GB2312},
    {"OMC:Lang:GBK", LP_CLASS_GBK},
    {"OMC:Lang:ISO_8859_15", LP_CLASS_ISO_8859_15},
    {"OMC:Lang:BIG5", LP_CLASS_BIG5},
};

}  // namespace

fwResult lpLangPlugIn::CreateInstance(fwClassId localId, IBase** out) {
  IBase* object;
  switch (localId) {
    case LP_CLASS_KOREAN: object = new (std::nothrow) lpKoreanConverter(); break;
    case LP_CLASS_ARMSCII8: object = new (std::nothrow) lpArmscii8Converter(); break;
    case LP_CLASS_LATIN2: object = new (std::nothrow) lpLatin2Converter(); break;
    case LP_CLASS_PLACEHOLDER: object = new (std::nothrow) lpPlaceholder(); break;
    default: return LP_E_NO_CLASS;
  }
  // Out of memory is answered with success and no object.
  if (out) {
    *out = object;
  } else {
    // Without a place to put it nobody would own the new object, so it is destroyed here; deleting
    // null does nothing.
    delete object;
  }
  return LP_OK;
}

fwResult lpLangPlugIn::RegisterClasses(fwRef* registry, const char* moduleName) {
  uint32_t block = 0;
  fw_RegisterInformalComponent(registry, "LangPlugIn", moduleName, &block);
  for (const Registration& r : kRegistrations) fw_RegisterClass(registry, r.name, block + r.local);
  return LP_OK;
}

fwResult lpLangPlugIn::UnregisterClasses(fwRef*) { return LP_OK; }

int lp_ComponentEntry(fwInitBlock* init) {
  if (!init) return 0;
  fw_AttachSharedContext(init->sharedBlock);
  init->component = new (std::nothrow) lpLangPlugIn();
  return 1;
}
