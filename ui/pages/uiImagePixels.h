// The decoded pixels of an image, read from the bitmap the image holds (the
// thumbnails and the favicons' platform export read them). UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"

class IBase;
class IMemoryStream;

// The decoded pixels of an image as its bitmap holds them, row after row:
// depth in bits, size, and the buffer of `bytes` bytes, kept while the
// record lives (it holds one reference of the bitmap's stream).
struct uiImagePixels {
  uiImagePixels() = default;
  ~uiImagePixels();
  uiImagePixels(const uiImagePixels&) = delete;
  uiImagePixels& operator=(const uiImagePixels&) = delete;
  uint8_t depth = 0;
  fwSize size;
  uint8_t* data = nullptr;
  int32_t bytes = 0;
  IMemoryStream* stream = nullptr;
};
// Fills an empty record from an image (decoding it first when it holds no
// bitmap yet); false when it has no pixels.
bool ui_GetImagePixels(IBase* image, uiImagePixels* out);
