// Components whose subsystems are not in the library yet. Each entry makes a
// component object that answers as the component would when it has no class
// to give: it registers what the real component registers, and every class
// request yields no object. The real component's strong definition replaces
// its entry here as soon as its code is linked in.
#include <new>

#include "library/components/lbComponentTable.h"
#include "framework/fwRegistry.h"
#include "framework/fwShared.h"

namespace {

struct fwPendingClass {
  const char* name;
  uint32_t offset;  // from the informal block
};

class fwPendingComponent : public fwComponent {
 public:
  fwPendingComponent(const char* name, uint32_t block, const char* informal, const fwPendingClass* classes = nullptr)
      : fwComponent(name), m_block(block), m_informal(informal), m_classes(classes) {}

  fwResult CreateInstance(fwClassId, IBase** out) override {
    if (out) *out = nullptr;
    return FW_CM_E_INVALID_HANDLE;
  }

  fwResult RegisterClasses(fwRef* registry, const char* moduleName) override {
    if (m_block) return fw_RegisterComponent(registry, m_block, moduleName);
    uint32_t block = 0;
    fwResult r = fw_RegisterInformalComponent(registry, m_informal, moduleName, &block);
    for (const fwPendingClass* c = m_classes; c && c->name; ++c) r = fw_RegisterClass(registry, c->name, block + c->offset);
    return r;
  }

  fwResult UnregisterClasses(fwRef* registry) override {
    return m_block ? fw_UnregisterComponent(registry, m_block) : FW_CM_OK;
  }

 private:
  uint32_t m_block;
  const char* m_informal;
  const fwPendingClass* m_classes;
};

int PendingEntry(fwInitBlock* init, const char* name, uint32_t block, const char* informal,
                 const fwPendingClass* classes = nullptr) {
  if (!init) return 0;
  fw_AttachSharedContext(init->sharedBlock);
  init->component = new (std::nothrow) fwPendingComponent(name, block, informal, classes);
  return 1;
}

}  // namespace

#define CORVANE_PENDING __attribute__((weak))

CORVANE_PENDING int st_ComponentEntry(fwInitBlock* init) { return PendingEntry(init, "storage", 0x4000, nullptr); }
CORVANE_PENDING int cl_ComponentEntry(fwInitBlock* init) { return PendingEntry(init, "crypto", 0x6000, nullptr); }
CORVANE_PENDING int lp_ComponentEntry(fwInitBlock* init) { return PendingEntry(init, "langplugin", 0, "LangPlugIn"); }
CORVANE_PENDING int hs_ComponentEntry(fwInitBlock* init) {
  return PendingEntry(init, "hugestorage", 0, "HugeStoragePlugIn");
}
CORVANE_PENDING int rs_ComponentEntry(fwInitBlock* init) { return PendingEntry(init, "rssc", 0xB000, nullptr); }
