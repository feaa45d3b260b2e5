// The storage component for the benchmarks that reach it only by class id
// (the network's HTTP cache, the engine's stored files). Naming its entry
// here links the component's code in place of the library's placeholder,
// whatever the order of the archives; RequireStorage ends the program
// loudly when the started engine still cannot make a storage object, so
// that no row measures loads that store nothing. UI thread, after the
// engine started.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "framework/fwObject.h"
#include "framework/ids/stClassIds.h"
#include "storage/stStorage.h"

namespace bench {

[[gnu::used]] inline int (*volatile g_storageEntry)(fwInitBlock*) = &st_ComponentEntry;

inline void RequireStorage() {
  fwRef holder;
  if (fw_CreateInstance(&holder, CLSID_STORAGE_SERVICE)) return;
  std::fprintf(stderr, "the storage component makes no objects: its placeholder was linked\n");
  std::exit(1);
}

}  // namespace bench
