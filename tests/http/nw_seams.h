// Keeps the network's class makers as a test found them and puts them back
// when the test ends, so a test can plug its own makers of the classes.
#pragma once

#include "network/http/nwNetworkComponent.h"

namespace nwtest {

class SeamGuard {
 public:
  SeamGuard() {
    for (fwClassId id = CLSID_NW_SESSION; id <= CLSID_NW_CALLBACK_HOLDER; ++id) {
      if (nwClassMaker* slot = nw_ClassMakerSlot(id)) makers_[id - CLSID_NW_SESSION] = *slot;
    }
  }
  ~SeamGuard() {
    for (fwClassId id = CLSID_NW_SESSION; id <= CLSID_NW_CALLBACK_HOLDER; ++id) {
      if (nwClassMaker* slot = nw_ClassMakerSlot(id)) *slot = makers_[id - CLSID_NW_SESSION];
    }
  }
  SeamGuard(const SeamGuard&) = delete;
  SeamGuard& operator=(const SeamGuard&) = delete;

 private:
  nwClassMaker makers_[CLSID_NW_CALLBACK_HOLDER - CLSID_NW_SESSION + 1] = {};
};

}  // namespace nwtest
