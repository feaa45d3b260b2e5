// Stand-ins for the image harnesses: the rasteriser's heap road on the
// process heap (with a ceiling, so a lying header cannot take the fuzzer's
// memory), no engine system, no platform off-screen buffers and no
// graphics service (allocation mode 3 and the service's slots answer their
// failures).
#include <cstdlib>

#include "framework/fwComponentManager.h"
#include "framework/port/fwPlatformMemory.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/service/gxGraphicsService.h"

namespace {
constexpr size_t kCeiling = size_t(256) << 20;
}

void* gx_Alloc(size_t size) { return size <= kCeiling ? std::malloc(size ? size : 1) : nullptr; }
void* gx_TryAlloc(size_t size) { return gx_Alloc(size); }
void* gx_Realloc(void* block, size_t size) { return size <= kCeiling ? std::realloc(block, size ? size : 1) : nullptr; }
void gx_Free(void* block) { std::free(block); }
void gx_SetAllocationBudget(int) {}

ISystem* fw_GetSystem() { return nullptr; }

fwScreenBuffer* fw_CreateOffscreenBuffer(int, int) { return nullptr; }
void fw_DestroyBuffer(fwScreenBuffer*) {}
void* fw_GetBufferPixels(const fwScreenBuffer*) { return nullptr; }

gxGraphicsService* gxGraphicsService::GetInstance() { return nullptr; }
gxSurface* gxGraphicsService::GetScreenSurface() { return nullptr; }
void gxGraphicsService::RegisterDecoder(int, gxDecoderCreate, gxDecoderDestroy) {}
