// The colour-filtered shader. UI thread.
#include "graphics/raster/shade/gxColorFilteredShader.h"

#include <new>

#include "graphics/raster/geometry/gxFlatten.h"

// Produces each row in two passes over the caller's buffer: the inner shader writes it, then the
// filter rewrites it in place. References to both parts are held until destruction. PrepareToDraw
// must return true before any span call, since it refuses a missing part and the span methods use
// both pointers untested.
gxColorFilteredShader::gxColorFilteredShader(gxShader* inner, gxColorFilter* filter) {
  gx_RefAssign(m_inner, inner);
  gx_RefAssign(m_filter, filter);
}

gxColorFilteredShader::~gxColorFilteredShader() {
  gx_SafeUnref(m_filter);
  gx_SafeUnref(m_inner);
}

bool gxColorFilteredShader::Flatten(gxFlattenWriter& writer) const {
  return gxShader::Flatten(writer) && writer.WriteStoredObject(m_inner) && writer.WriteStoredObject(m_filter);
}

gxStorableObject* gxColorFilteredShader::CreateFromReader(gxFlattenReader& reader) {
  gxColorFilteredShader* shader = new (std::nothrow) gxColorFilteredShader(reader);
  if (!shader) return nullptr;
  gxStorableObject* inner = reader.ReadStoredObject();
  gxStorableObject* filter = reader.ReadStoredObject();
  // A stored object of the wrong class casts to null. A successful cast keeps the reference that
  // came from the reader, so no further one is taken.
  shader->m_inner = dynamic_cast<gxShader*>(inner);
  shader->m_filter = dynamic_cast<gxColorFilter*>(filter);
  // The failed cast lost the pointer, so the reference is dropped through the original one.
  if (!shader->m_inner) gx_SafeUnref(inner);
  if (!shader->m_filter) gx_SafeUnref(filter);
  if (!shader->m_inner || !shader->m_filter) {
    // The destructor run by this releases whichever part was read properly.
    shader->Unref();
    return nullptr;
  }
  return shader;
}

uint32_t gxColorFilteredShader::GetFlags() {
  uint32_t flags = m_inner ? m_inner->GetFlags() : 0;
  const uint32_t filterFlags = m_filter ? m_filter->GetFlags() : 0;
  // Inner flags of 3 become 0 under a filter that may change alpha, and 1 under one that only
  // lacks 16-bit rows.
  if (!(filterFlags & gxColorFilter::kAlphaUnchanged))
    flags &= ~uint32_t(kOpaqueAlpha | kHasSpan16);
  else if (!(filterFlags & gxColorFilter::kHas16BitSpans))
    flags &= ~uint32_t(kHasSpan16);
  return flags;
}

bool gxColorFilteredShader::PrepareToDraw(const gxRasterBitmap& target, const gxPaint& paint,
                                          const gxMatrix& matrix) {
  return m_inner && m_filter && PrepareToDrawBase(target, paint, matrix) &&
         m_inner->PrepareToDraw(target, paint, matrix);
}

void gxColorFilteredShader::ComputeSpan(int x, int y, uint32_t* out, int count) {
  m_inner->ComputeSpan(x, y, out, count);
  m_filter->ApplyToSpan(out, count, out);
}

void gxColorFilteredShader::ComputeSpan16(int x, int y, uint16_t* out, int count) {
  m_inner->ComputeSpan16(x, y, out, count);
  m_filter->ApplyToSpan16(out, count, out);
}

void gxColorFilteredShader::BeginShading(const gxRasterBitmap& target, const gxPaint& paint) {
  if (m_inner) m_inner->BeginShading(target, paint);
}

void gxColorFilteredShader::EndShading() {
  if (m_inner) m_inner->EndShading();
}
