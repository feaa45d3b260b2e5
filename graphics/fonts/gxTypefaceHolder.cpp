// Typeface holders and the release helper.
#include "graphics/fonts/gxTypefaceHolder.h"

#include <cstring>
#include <new>

#include "framework/ids/fwResultCodes.h"
#include "graphics/fonts/gxFontHost.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/geometry/gxPaintEffects.h"

// Turns a face name, weight and italic byte into a typeface of the font host and holds the
// reference until the holder is destroyed. A new description only marks the holder as changed: the
// old typeface stays in place until Recreate drops it, asks for another and clears the mark.
int32_t gx_TypefaceStyle(int32_t weight, uint8_t italic) { return (weight >= 6 ? 1 : 0) | (italic == 1 ? 2 : 0); }

gxTypefaceHolder::~gxTypefaceHolder() {
  gx_Free(m_faceName);
  gx_ReleaseTypeface(m_typeface);
}

fwResult gxTypefaceHolder::Recreate() {
  gx_ReleaseTypeface(m_typeface);
  m_typeface = nullptr;
  const int32_t style = (m_weight > 1 ? 1 : 0) | (m_italic == 1 ? 2 : 0);
  m_typeface = gx_CreateTypeface(m_faceName, style);
  m_changed = 0;
  return m_typeface ? FW_PORT_OK : FW_PORT_FAIL;
}

void gxTypefaceHolder::SetFaceDescription(const char* faceName, int32_t weight, uint8_t italic) {
  char* copy = nullptr;
  if (faceName) {
    const size_t n = std::strlen(faceName) + 1;
    copy = static_cast<char*>(gx_Alloc(n));
    if (copy) std::memcpy(copy, faceName, n);
  }
  // Freed only after the copy is made, so the name passed in may be the holder's own. A null name
  // or a failed allocation leaves the stored name null.
  gx_Free(m_faceName);
  m_faceName = copy;
  m_weight = weight;
  m_italic = italic;
  m_changed = 1;
}

fwResult gx_CreateFontTypeface(const char* faceName, int32_t weight, uint8_t italic, gxTypefaceHolder** out) {
  if (!faceName || !out) return FW_PORT_FAIL;
  gxTypefaceHolder* holder = new (std::nothrow) gxTypefaceHolder();
  if (!holder) return FW_PORT_FAIL;
  holder->m_typeface = gx_CreateTypeface(faceName, gx_TypefaceStyle(weight, italic));
  // On failure the caller's out pointer stays untouched.
  if (!holder->m_typeface) {
    delete holder;
    return FW_PORT_FAIL;
  }
  *out = holder;
  return FW_PORT_OK;
}

void gx_ReleaseTypeface(gxRefCounted* object) { gx_SafeUnref(object); }
