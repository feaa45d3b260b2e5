// The security context as the secure transport's tests set it up: every
// stand-in taken out again, so that the real units serve.
#pragma once

#include "security/spSecurityContext.h"

namespace sptest {

inline void UseRealUnits() {
  spSecurityContext& context = sp_Context();
  context.engineFactory = nullptr;
  context.hostTrust = nullptr;
  context.promptUi = nullptr;
  context.messageBoxMaker = nullptr;
  context.stateFactory = nullptr;
  context.wtlsKeyRefresh = nullptr;
}

}  // namespace sptest
