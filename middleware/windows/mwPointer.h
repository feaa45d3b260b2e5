// The on-screen pointer for devices without a pointing device. The middleware
// manager owns one from the first application start; pointer events set its
// position. It stays off (it neither draws nor rewrites key events) until the
// window system switches the pointer mode on.
#pragma once

#include <cstdint>

#include "framework/fwTypes.h"

class mwPointer {
 public:
  // Starts at the centre of a screen of the given size.
  mwPointer(int32_t screenWidth, int32_t screenHeight);
  virtual ~mwPointer() = default;
  mwPointer(const mwPointer&) = delete;
  mwPointer& operator=(const mwPointer&) = delete;

  // Rewrites key events into pointer events while the pointer is on; an
  // event for a pointer that is off passes unchanged. Answers whether the
  // event was rewritten.
  bool TranslateKeyEvent(fwEvent* event);

  int32_t x = 0;
  int32_t y = 0;
  uint8_t keptOption = 0;  // the manager's option MW_OPTION_KEPT_BY_POINTER
  uint8_t on = 0;
  void* image = nullptr;  // the current pointer image (none without graphics)
};
