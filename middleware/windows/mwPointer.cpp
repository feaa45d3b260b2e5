#include "middleware/windows/mwPointer.h"

mwPointer::mwPointer(int32_t screenWidth, int32_t screenHeight) : x(screenWidth / 2), y(screenHeight / 2) {}

bool mwPointer::TranslateKeyEvent(fwEvent* event) {
  // A pointer that is off, or has no image to show yet (images come with the
  // graphics layer), leaves every event as it is.
  if (!event || !on || !image) return false;
  return false;
}
