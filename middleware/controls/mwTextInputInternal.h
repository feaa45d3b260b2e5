// Shared by the text input's two files (mwTextInput.cpp and
// mwTextInputEvents.cpp) and by nothing else. UI thread only.
#pragma once

#include <cstdint>

#include "middleware/mwManager.h"

namespace {

uint8_t Option(int id) {
  mwManager* manager = mw_PeekManager();
  return manager ? manager->GetOption(id - 1) : 0;
}

}  // namespace
