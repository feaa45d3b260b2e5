// The on-screen pointer for devices without a pointing device. The middleware
// manager owns one from the first application start; pointer events set its
// position. It stays off (it neither draws nor rewrites key events) until the
// window system switches the pointer mode on. Runs on the host's UI thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwTypes.h"

// An image file read whole (engine heap); decoding is the graphics layer's.
struct mwPointerImage {
  uint8_t* bytes;
  size_t size;
};

class mwPointer {
 public:
  // Starts at the centre of a screen of the given size.
  mwPointer(int32_t screenWidth, int32_t screenHeight);
  virtual ~mwPointer();
  mwPointer(const mwPointer&) = delete;
  mwPointer& operator=(const mwPointer&) = delete;

  // Rewrites key events into pointer events while the pointer is on; an
  // event for a pointer that is off passes unchanged. Answers whether the
  // event was rewritten.
  bool TranslateKeyEvent(fwEvent* event);

  // Reads an image file of the device's program folder through the file
  // service; null when it cannot be read.
  static mwPointerImage* LoadImage(const char* name);
  static void FreeImage(mwPointerImage* image);

  // Limits of the settings the event manager relays.
  void SetStep(int32_t pixels) { step = pixels < 1 ? 12 : pixels; }
  void SetRepeatInterval(int32_t milliseconds) {
    repeatInterval = milliseconds < 10 ? 10 : (milliseconds > 1000 ? 1000 : milliseconds);
  }
  void SetDoubleClickInterval(int32_t milliseconds) {
    doubleClickInterval = milliseconds < 0 ? 0 : (milliseconds > 1000 ? 1000 : milliseconds);
  }

  int32_t x = 0;
  int32_t y = 0;
  uint8_t keptOption = 0;  // the manager's option MW_OPTION_KEPT_BY_POINTER
  uint8_t on = 0;
  uint8_t redrawCaret = 0;
  int32_t step = 12;
  int32_t repeatInterval = 100;
  int32_t doubleClickInterval = 0;
  mwPointerImage* arrowImage = nullptr;  // owned
  mwPointerImage* handImage = nullptr;   // owned
  mwPointerImage* image = nullptr;       // the current one (arrow or hand)
};
