// Colour stops, gradient objects, regions, the font record and the
// transform holder of the graphics state. UI thread.
#include "graphics/service/gxDrawingObjects.h"

#include <cstring>
#include <new>

#include "graphics/fonts/gxFontHost.h"
#include "graphics/raster/pixels/gxMemory.h"

// ------------------------------------------------------------ stops

bool gxColorStopList::Append(int32_t position, uint32_t argb) {
  // The list stores each stop as a pointer word, so the stop lives on the heap and belongs to the
  // list once Add has taken it.
  gxColorStop* stop = new (std::nothrow) gxColorStop{position, gxColor(argb)};
  if (!stop) return false;
  // Until Add succeeds the stop is still owned here, so a failure must delete it or it would leak.
  if (!m_stops.Add(reinterpret_cast<fwWord>(stop))) {
    delete stop;
    return false;
  }
  return true;
}

// The array knows its items only as words, so each stop is deleted before Free drops the words
// that lead to it.
void gxColorStopList::Clear() {
  for (uint32_t i = 0; i < m_stops.GetCount(); ++i) delete reinterpret_cast<gxColorStop*>(m_stops.GetAt(i));
  m_stops.Free();
}

bool gxColorStopList::CopyFrom(const gxColorStopList& other) {
  // A list copied onto itself must stop here, since Clear would delete the very stops to be
  // copied.
  if (&other == this) return true;
  Clear();
  for (int32_t i = 0; i < other.Count(); ++i) {
    if (!Append(other.At(i)->position, other.At(i)->colour.argb)) return false;
  }
  return true;
}

// ------------------------------------------------------------ gradients

uint32_t gxGradientBrush::AddStop(int32_t position, const gxColor& colour) {
  return m_stops.Append(position, colour.argb) ? GX_OK : GX_FAIL;
}

int32_t gxGradientBrush::GetType(int32_t* out) const {
  if (out) *out = m_type;
  return m_type;
}

void gxGradientBrush::GetStops(gxColorStopList* list) const {
  if (list) list->CopyFrom(m_stops);
}

void gxGradientBrush::SetStops(const gxColorStopList& list) { m_stops.CopyFrom(list); }

void gxGradientBrush::Assign(const gxGradientBrush& other) {
  m_type = other.m_type;
  SetStops(other.m_stops);
}

void gxLinearGradientBrush::AssignLinear(const gxLinearGradientBrush& other) {
  gxGradientBrush::Assign(other);
  start = other.start;
  end = other.end;
}

void gxRadialGradientBrush::AssignRadial(const gxRadialGradientBrush& other) {
  gxGradientBrush::Assign(other);
  radius1 = other.radius1;
  end = other.end;
  start = other.start;
  radius2 = other.radius2;
}

// The base class cannot be copied, so the base is built by type and SetStops makes separate copies
// of the stops. Each object then frees only its own.
gxSweepGradientBrush::gxSweepGradientBrush(const gxSweepGradientBrush& other) : gxGradientBrush(GX_GRADIENT_SWEEP) {
  m_type = other.m_type;
  SetStops(other.m_stops);
  word = other.word;
  centre.x = other.centre.x;
  centre.y = other.centre.y;
}

// ------------------------------------------------------------ regions

void gxRegion::MakeRect(gxRegion* out, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (left < right && top < bottom)
    out->region.SetRectLTRB(left, top, right, bottom);
  else
    out->region.SetEmpty();
}

void gxRegion::MakeXYWH(gxRegion* out, int32_t x, int32_t y, int32_t w, int32_t h) {
  // The far edges are summed in 64 bits because a 32-bit sum could overflow. With x = 2147483000
  // and w = 1000, right is 2147484000 and is cut to 2147483647, a width of 647. A zero or negative
  // w or h gives the empty region.
  const int64_t right = int64_t(x) + w;
  const int64_t bottom = int64_t(y) + h;
  // A rectangle whose far edge leaves the 32-bit plane is cut at its edge.
  if (x < right && y < bottom)
    out->region.SetRectLTRB(x, y, int32_t(right > INT32_MAX ? INT32_MAX : right),
                            int32_t(bottom > INT32_MAX ? INT32_MAX : bottom));
  else
    out->region.SetEmpty();
}

// No target size is known here, so nearly the whole 32-bit plane serves as the bound; a caller
// cuts the result itself, as PushClipRoundRect does.
void gxRegion::MakeFromPath(gxRegion* out, const gxPathObject& path) {
  gxRasterRegion plane;
  plane.SetRectLTRB(-0x7fffffff, -0x7fffffff, 0x7fffffff, 0x7fffffff);
  gxRasterRegion::SetPath(&out->region, path.path, plane);
}

uint32_t gxRegion::Intersect(const gxRegion& other, gxRegion* result) const {
  if (!result) return GX_FAIL;
  gxRasterRegion::Combine(&result->region, region, other.region, GX_REGION_INTERSECT);
  return GX_OK;
}

uint32_t gxRegion::Union(const gxRegion& other, gxRegion* result) const {
  if (!result) return GX_FAIL;
  gxRasterRegion::Combine(&result->region, region, other.region, GX_REGION_UNION);
  return GX_OK;
}

// ------------------------------------------------------------ font record

gxFontRecord::~gxFontRecord() {
  gx_Free(m_name);
  gx_SafeUnref(m_typeface);
}

// Any weight above 1 counts as bold: weight 3 with italic set gives 1 | 2 = 3.
int32_t gxFontRecord::Style() const {
  const bool bold = weight > 1;
  return (bold ? 1 : 0) | (italic ? 2 : 0);
}

// The old typeface goes first, so a failure leaves none, and changed keeps its value because it is
// cleared only on success.
uint32_t gxFontRecord::Resolve() {
  gx_SafeUnref(m_typeface);
  m_typeface = gx_CreateTypeface(m_name, Style());
  if (!m_typeface) return GX_FAIL;
  changed = 0;
  return GX_OK;
}

uint32_t gxFontRecord::CopyName(const char* source) {
  if (!source) return GX_OK;
  const size_t length = std::strlen(source);
  if (length + 1 > UINT32_MAX) return GX_FAIL;
  // The block must also hold the terminator: a block of 10 bytes takes a name of up to 9
  // characters, and a tenth forces a new block.
  if (!m_name || m_nameBlock <= length) {
    char* block = static_cast<char*>(gx_Alloc(length + 1));
    if (!block) return GX_FAIL;
    // The old name is freed only once the new block exists, so running out of memory keeps the old
    // name.
    gx_Free(m_name);
    m_name = block;
    m_nameBlock = uint32_t(length + 1);
  }
  // Clearing the whole block supplies the terminator and wipes what is left of a longer earlier
  // name.
  std::memset(m_name, 0, m_nameBlock);
  std::memcpy(m_name, source, length);
  return GX_OK;
}

uint32_t gxFontRecord::Set(const char* faceName, int32_t weightValue, uint8_t italicValue) {
  const uint32_t result = CopyName(faceName);
  weight = weightValue;
  italic = italicValue;
  changed = 1;
  return result;
}

uint32_t gxFontRecord::Assign(const gxFontRecord& other) {
  // Without this test CopyName would reuse the block and zero it, losing the name before it is
  // copied.
  if (&other == this) return GX_OK;
  const uint32_t result = CopyName(other.m_name);
  weight = other.weight;
  italic = other.italic;
  changed = other.changed;
  gx_RefAssign(m_typeface, other.m_typeface);
  return result;
}

// ------------------------------------------------------------ transform

uint32_t gxTransformHolder::IsIdentity(uint8_t* out) const {
  if (!out) return GX_FAIL;
  // Only the four kind bits are tested below, so another bit set in the type does not turn the
  // answer to 0.
  const uint8_t type = matrix.GetType();
  *out = (type & (GX_MATRIX_TRANSLATE | GX_MATRIX_SCALE | GX_MATRIX_AFFINE | GX_MATRIX_PERSPECTIVE)) ? 0 : 1;
  return GX_OK;
}

// ------------------------------------------------------------ helpers

bool gx_AddPathIdentity(gxPath* destination, const gxPath& source) {
  const gxMatrix identity;  // scales 1.0, perspective 2 = 1.0 (2.30), type 0x10
  return destination->AddPathTransformed(source, identity);
}

// The slot address itself must be valid, but it may hold null. Clearing it makes a second call
// harmless.
void gx_FreeAndClear(void** slot) {
  if (*slot) gx_Free(*slot);
  *slot = nullptr;
}
