// The typeface holder: keeps a reference-counted typeface of the font host
// for a face name and style, for the font service's entries and the
// drawing objects; with the release helper of reference-counted objects.
// UI thread.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"

class gxTypeface;
class gxRefCounted;

class gxTypefaceHolder {
 public:
  gxTypefaceHolder() = default;
  gxTypefaceHolder(const gxTypefaceHolder&) = delete;
  gxTypefaceHolder& operator=(const gxTypefaceHolder&) = delete;
  virtual ~gxTypefaceHolder();  // 0: frees the name copy, drops the typeface
  // 1: makes the typeface again from the stored name, weight and italic
  // flag; FW_PORT_OK, or FW_PORT_FAIL when none can be made.
  virtual fwResult Recreate();
  // 2: a new face description (name copied); sets the changed flag.
  virtual void SetFaceDescription(const char* faceName, int32_t weight, uint8_t italic);

  const char* FaceName() const { return m_faceName; }
  int32_t Weight() const { return m_weight; }
  uint8_t Italic() const { return m_italic; }
  gxTypeface* Typeface() const { return m_typeface; }
  bool Changed() const { return m_changed != 0; }

 private:
  friend fwResult gx_CreateFontTypeface(const char*, int32_t, uint8_t, gxTypefaceHolder**);
  char* m_faceName = nullptr;
  int32_t m_weight = 0;
  uint8_t m_italic = 0;
  gxTypeface* m_typeface = nullptr;
  uint8_t m_changed = 0;
};

// Style of a weight and italic byte: bold (1) from weight 6, italic (2)
// only for an italic byte of exactly 1.
int32_t gx_TypefaceStyle(int32_t weight, uint8_t italic);
// A new holder with the typeface of the name and style: FW_PORT_OK, or
// FW_PORT_FAIL for a null name or out pointer, no memory or no typeface.
fwResult gx_CreateFontTypeface(const char* faceName, int32_t weight, uint8_t italic, gxTypefaceHolder** out);
// Drops one reference (the last one destroys the object); null is ignored.
void gx_ReleaseTypeface(gxRefCounted* object);
