/*
 * Lists the components the manager works with, one constant row each with its names, entry
 * function, block and flags, and hands that list over at installation. The table goes to the
 * component manager first, then the test agent and the graphics service are installed. The rows
 * are static, so the pointer handed out stays valid and needs no freeing.
 */
#include "library/components/lbComponentTable.h"
#include "graphics/service/gxGraphicsService.h"
#include "testagent/taAgent.h"

namespace {

// Row order is the order in which the registry file lists the components.
const fwStaticComponent kTable[] = {
    {"BrowserCore", "BrowserCoreComponent.dll", nullptr, 0x2000, FW_COMPONENT_OUTSIDE},
    {"browseruiapp", "browseruiapp", ui_ComponentEntry, 0, FW_COMPONENT_ON_DEMAND},
    {"network", "network", nw_ComponentEntry, 0x3000, FW_COMPONENT_PINNED | FW_COMPONENT_OBJECTS_FIRST,
     nw_ComponentStarted, nw_ComponentStopping},
    {"storage", "storage", st_ComponentEntry, 0x4000, FW_COMPONENT_ON_DEMAND},
    {"crypto", "crypto", cl_ComponentEntry, 0x6000, FW_COMPONENT_ON_DEMAND},
    {"middleware", "middleware", mw_ComponentEntry, 0x1000, FW_COMPONENT_PINNED},
    {"secureprotocolplugin", "secureprotocolplugin", sp_ComponentEntry, 0, FW_COMPONENT_ON_DEMAND},
    {"langplugin", "langplugin", lp_ComponentEntry, 0, FW_COMPONENT_ON_DEMAND},
    {"hugestorage", "hugestorage", hs_ComponentEntry, 0, FW_COMPONENT_ON_DEMAND},
    {"rssc", "rssc", rs_ComponentEntry, 0xB000, FW_COMPONENT_ON_DEMAND},
    {"pushdeviceinfo", "pushdeviceinfo", pd_ComponentEntry, 0, FW_COMPONENT_ON_DEMAND},
};

}  // namespace

// A null count is allowed. The count is taken from the array's size, so a row added above is
// counted without a change here.
const fwStaticComponent* lb_ComponentTable(int* count) {
  if (count) *count = int(sizeof kTable / sizeof kTable[0]);
  return kTable;
}

void lb_InstallComponentTable() {
  int count = 0;
  const fwStaticComponent* rows = lb_ComponentTable(&count);
  fw_SetComponentTable(rows, count);
  mwTestAgent::Install();
  gx_InstallGraphics();
}
