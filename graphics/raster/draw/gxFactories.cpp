// Factory registrations in the graphics globals' factory table.
#include "graphics/raster/draw/gxFactories.h"

#include <cstring>

#include "graphics/raster/shade/gxBitmapShader.h"
#include "graphics/raster/shade/gxColorFilteredShader.h"
#include "graphics/raster/shade/gxColorShader.h"
#include "graphics/raster/scan/gxLitMask.h"
#include "graphics/raster/geometry/gxDashEffect.h"
#include "graphics/raster/shade/gxGradientShader.h"
#include "graphics/raster/geometry/gxLatticeEffect.h"
#include "graphics/raster/scan/gxMaskBlur.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"
#include "graphics/raster/shade/gxShader.h"
#include "graphics/raster/scan/gxStackedRasterizer.h"
#include "graphics/raster/draw/gxTextEffects.h"
#include "graphics/raster/shade/gxTransferMode.h"
#include "middleware/mwComponent.h"

namespace {

// The library's factories. Append only: codes of the listed ones stay.
const gxFactory kBuiltIn[] = {
    &gxTransferMode::ReadProcMode,  &gxTransferMode::ReadCoeffMode, &gxTransferMode::ReadClearMode,
    &gxTransferMode::ReadSrcMode,   &gxTransferMode::ReadDstInMode, &gxTransferMode::ReadDstOutMode,
    &gxMemoryPixelStorage::Read,
    &gxCombinedShader::CreateFromReader, &gxColorFilteredShader::CreateFromReader,
    &gxColorShader::CreateFromReader, &gxBitmapShader::CreateFromReader, &gxLitMaskShader::CreateFromReader,
    // Path effects, mask filters, rasterizers and gradients.
    &gxDashEffect::Create, &gxBlurMaskFilter::Create, &gxStackedRasterizer::Create,
    &gxLinearGradient::CreateFromReader, &gxRadialGradient::CreateFromReader, &gxSweepGradient::CreateFromReader,
    &gxLatticeEffect::Create,
    // Text effects.
    &gxJitterPathEffect::Create, &gxLatticeDotEffect::Create, &gxLatticeLineEffect::Create,
};
// Built-in codes run from 1 to this count, now 22. It must stay at or below 0x100, since
// registered factories take their codes from 0x101 upwards.
constexpr uint32_t kBuiltInCount = sizeof kBuiltIn / sizeof kBuiltIn[0];

typedef mwGraphicsGlobals::FactoryPair Pair;

// gx_RegisterFactory checks the index against GX_MAX_FACTORIES while the pairs lie in the
// middleware's globals, so both limits must agree to keep an append inside the table.
static_assert(mwGraphicsGlobals::kFactoryPairs == GX_MAX_FACTORIES);

// The table and its count, made on first use; false without memory.
bool Table(Pair** pairs, int32_t** count) {
  mwGraphicsGlobals* globals = mw_GetGraphicsGlobals();
  if (!globals) return false;
  *pairs = globals->FactoryTable();
  *count = globals->FactoryCount();
  return *pairs && *count;
}

// A factory is stored as AnyProc and must be cast back to its own type before a call; the language
// guarantees that this round trip gives the same pointer.
gxFactory ToFactory(mwGraphicsGlobals::AnyProc p) { return reinterpret_cast<gxFactory>(p); }

}  // namespace

bool gx_RegisterFactory(const char* name, gxFactory factory) {
  Pair* pairs = nullptr;
  int32_t* count = nullptr;
  if (!name || !factory || !Table(&pairs, &count)) return false;
  if (*count < 0 || *count >= GX_MAX_FACTORIES) return false;
  // A name or factory that is already present isn't looked for: a repeat takes another of the 16
  // places, and the searches from the end then prefer it. The count goes up last, after the pair
  // is complete.
  pairs[*count].name = name;
  pairs[*count].factory = reinterpret_cast<mwGraphicsGlobals::AnyProc>(factory);
  ++*count;
  return true;
}

gxFactory gx_FindFactoryByName(const char* name) {
  Pair* pairs = nullptr;
  int32_t* count = nullptr;
  if (!name || !Table(&pairs, &count)) return nullptr;
  for (int32_t i = *count - 1; i >= 0; --i)
    if (pairs[i].name && std::strcmp(pairs[i].name, name) == 0) return ToFactory(pairs[i].factory);
  return nullptr;
}

namespace {
// The place of the latest registration of a factory, -1 when none.
int32_t RegisteredIndex(gxFactory factory) {
  Pair* pairs = nullptr;
  int32_t* count = nullptr;
  if (!factory || !Table(&pairs, &count)) return -1;
  for (int32_t i = *count - 1; i >= 0; --i)
    if (ToFactory(pairs[i].factory) == factory) return i;
  return -1;
}
}  // namespace

const char* gx_FindFactoryName(gxFactory factory) {
  const int32_t i = RegisteredIndex(factory);
  // A non-negative index means that Table found the globals, so they are not checked for null
  // again.
  return i < 0 ? nullptr : mw_GetGraphicsGlobals()->FactoryTable()[i].name;
}

uint32_t gx_FactoryCode(gxFactory factory) {
  if (!factory) return 0;
  // The fixed table is searched first, so a built-in factory that was also registered still gets
  // its fixed code.
  for (uint32_t i = 0; i < kBuiltInCount; ++i)
    if (kBuiltIn[i] == factory) return i + 1;
  const int32_t i = RegisteredIndex(factory);
  // The third registration, index 2, gets 0x100 + 2 + 1 = 0x103; gx_FactoryFromCode turns that
  // back into index 2.
  return i < 0 ? 0 : GX_REGISTERED_FACTORY_CODES + uint32_t(i) + 1;
}

gxFactory gx_FactoryFromCode(uint32_t code) {
  if (code >= 1 && code <= kBuiltInCount) return kBuiltIn[code - 1];
  // Catches code 0 as well as the gap between the last built-in code and 0x100, so the subtraction
  // below leaves at least 1.
  if (code <= GX_REGISTERED_FACTORY_CODES) return nullptr;
  code -= GX_REGISTERED_FACTORY_CODES;
  Pair* pairs = nullptr;
  int32_t* count = nullptr;
  if (!Table(&pairs, &count) || code > uint32_t(*count)) return nullptr;
  return ToFactory(pairs[code - 1].factory);
}

int gx_FactoryCount() {
  Pair* pairs = nullptr;
  int32_t* count = nullptr;
  return Table(&pairs, &count) ? *count : 0;
}
