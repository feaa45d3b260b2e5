#include "middleware/windows/mwPointer.h"

#include "framework/fwMemory.h"
#include "middleware/services/mwFile.h"

mwPointer::mwPointer(int32_t screenWidth, int32_t screenHeight) : x(screenWidth / 2), y(screenHeight / 2) {}

mwPointer::~mwPointer() {
  image = nullptr;
  FreeImage(arrowImage);
  FreeImage(handImage);
}

bool mwPointer::TranslateKeyEvent(fwEvent* event) {
  // A pointer that is off, or has no image to show, leaves every event as
  // it is; the key translation comes with the pointer's own movement.
  if (!event || !on || !image) return false;
  return false;
}

mwPointerImage* mwPointer::LoadImage(const char* name) {
  if (!name) return nullptr;
  size_t length = 0;
  char* bytes = mwFile::ReadWholeFile(name, &length);
  if (!bytes) return nullptr;
  auto* loaded = static_cast<mwPointerImage*>(fw_Alloc(sizeof(mwPointerImage)));
  if (!loaded) {
    fw_Free(bytes);
    return nullptr;
  }
  *loaded = mwPointerImage{reinterpret_cast<uint8_t*>(bytes), length};
  return loaded;
}

void mwPointer::FreeImage(mwPointerImage* image) {
  if (!image) return;
  fw_Free(image->bytes);
  fw_Free(image);
}
