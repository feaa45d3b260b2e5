// Shared by the message box parts' two files (mwMessageBoxParts.cpp and
// mwMessageBoxPartKinds.cpp) and by nothing else: storing the rectangle and
// the pair a field value points to. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"

namespace {

void StoreRect(fwRect* target, uintptr_t value) {
  if (const auto* words = reinterpret_cast<const int32_t*>(value))
    *target = fwRect(words[0], words[1], words[2], words[3]);
}

void StorePair(int32_t* target, uintptr_t value) {
  if (const auto* words = reinterpret_cast<const int32_t*>(value)) {
    target[0] = words[0];
    target[1] = words[1];
  }
}

}  // namespace
