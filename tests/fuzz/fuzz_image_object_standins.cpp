// Stand-ins for the image-object harness: what the image object reaches
// beyond its source and decoders (the graphics context's draws, the
// middleware manager and windows of the first-draw position, percentage
// scaling, the system's trigonometry, off-screen surfaces, the class
// factory that makes an animation's timer) answers as an engine without those
// parts would. The harness never draws.
#include <cmath>

#include "framework/fwObject.h"
#include "framework/fwRect.h"
#include "framework/fwWrappers.h"
#include "graphics/service/gxGraphics.h"
#include "graphics/service/gxSurface.h"
#include "middleware/mwManager.h"
#include "middleware/mwRuntime.h"
#include "middleware/windows/mwEventManager.h"

uint32_t gxGraphics::DrawBitmap(gxBitmap*, const fwPoint*, const fwSize*, int32_t, int32_t) { return GX_FAIL; }
uint32_t gxGraphics::DrawBitmapScaled(gxBitmap*, const fwPoint*, const fwSize*, const fwSize*, const fwSize*, int32_t,
                                      int32_t) {
  return GX_FAIL;
}
uint32_t gxGraphics::DrawBitmapTransformed(gxBitmap*, const fwPoint*, const fwSize*, float, const fwSize*,
                                           const fwSize*, const fwSize*, int32_t, int32_t) {
  return GX_FAIL;
}
gxSurface* gxSurface::gxSurfaceOffscreen(int32_t, int32_t) { return nullptr; }

mwManager* mw_GetManager() { return nullptr; }
bool fw_CreateInstance(fwRef*, fwClassId) { return false; }
mwWindow* mwEventManager::GetTargetWindow() { return nullptr; }
int mw_ScaleSize(fwSize*, int32_t) { return 0; }
int mw_UnscaleSize(fwSize*, int32_t) { return 0; }

double fw_Sin(double x) { return std::sin(x); }
double fw_Cos(double x) { return std::cos(x); }
double fw_Floor(double x) { return std::floor(x); }
