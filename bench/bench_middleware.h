// The middleware started for a benchmark program without the host: the
// engine heap, the system interface and the component table that every
// rasteriser block and file object comes from. Main thread.
#pragma once

#include <cstdio>

#include "framework/fwComponentManager.h"
#include "framework/fwShared.h"
#include "framework/fwStart.h"
#include "library/components/lbComponentTable.h"
#include "middleware/mwComponent.h"

// True when the component manager started and the system interface exists;
// otherwise says so on stderr. The engine heap gets the primary arena the
// library gives it when the browser starts, so that what is measured is
// served by the arenas and not by the platform fall-back.
inline bool bench_StartMiddleware() {
  // Keeps the middleware's unload routine linked in.
  volatile mwUnloadRoutine keep = mw_Unload;
  (void)keep;
  fw_CreateSharedContext();
  lb_InstallComponentTable();
  fwComponentManager* cm = fwComponentManager::GetInstance();
  if (!cm || !fw_Succeeded(cm->Start(FW_BROWSER_HEAP_LIMIT, 0, 0, 0)) || !fw_GetSystem()) {
    std::fprintf(stderr, "the middleware did not start\n");
    return false;
  }
  return true;
}

// Stops what bench_StartMiddleware started.
inline void bench_StopMiddleware() {
  if (fwComponentManager* cm = fwComponentManager::GetInstance()) cm->Stop();
}
