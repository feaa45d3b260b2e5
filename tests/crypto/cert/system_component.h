// A component that hands out the middleware's system interface (clock,
// calendar, number reading) with no heap behind it: enough for the
// certificate checks in tests and benchmarks that start no engine.
// AttachCertSystem installs it (once) as the manager's system component.
#pragma once

#include "framework/fwComponentManager.h"
#include "framework/fwObject.h"
#include "framework/fwShared.h"
#include "middleware/mwSystem.h"

namespace certtest {

class SystemComponent : public fwComponent {
 public:
  SystemComponent() : fwComponent("crypto_cert_system"), m_system(nullptr) {}
  fwResult CreateInstance(fwClassId, IBase** out) override {
    if (out) *out = nullptr;
    return MW_E_NO_CLASS;
  }
  fwResult RegisterClasses(fwRef*, const char*) override { return FW_OK; }
  fwResult UnregisterClasses(fwRef*) override { return FW_OK; }
  void* GetService() override { return static_cast<ISystem*>(&m_system); }

 private:
  mwSystem m_system;
};

// Attaches the one system component; false when there is no manager.
inline bool AttachCertSystem() {
  static SystemComponent* component = nullptr;
  if (!component) {
    if (!fw_GetSharedContext() && fw_CreateSharedContext() != 1) return false;
    component = new SystemComponent();
  }
  fwComponentManager* cm = fwComponentManager::GetInstance();
  if (!cm) return false;
  cm->AttachSystemComponent(component);
  return true;
}

}  // namespace certtest
