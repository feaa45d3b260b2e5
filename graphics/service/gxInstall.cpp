// The graphics side's installation into the layers below it, once at the
// library's start: the middleware's class factory reaches fonts and images,
// the service's shared objects and the screen resize through the provider;
// the port answers display questions from the screen surface and clears the
// service at every browser start. UI thread.
#include "framework/fwStart.h"
#include "framework/port/fwPlatformMemory.h"
#include "graphics/images/gxGifDecoder.h"
#include "graphics/images/gxImage.h"
#include "graphics/images/gxBmpDecoder.h"
#include "graphics/images/gxJpegDecoder.h"
#include "graphics/images/gxMngDecoder.h"
#include "graphics/images/gxImageEncoder.h"
#include "graphics/images/gxPngDecoder.h"
#include "graphics/images/gxWbmpDecoder.h"
#include "graphics/images/gxIcoDecoder.h"
#include "graphics/images/gxLzwImageDecoder.h"
#include "graphics/fonts/gxFont.h"
#include "graphics/fonts/gxFontHost.h"
#include "graphics/service/gxGraphicsService.h"
#include "graphics/service/gxSurface.h"
#include "middleware/mwFactory.h"
#include "middleware/windows/mwControl.h"
#include "middleware/windows/mwWindowSnapshot.h"

namespace {

void* ServiceObject(int index) {
  gxGraphicsService* service = gxGraphicsService::GetInstance();
  return service ? service->GetDecoder(index) : nullptr;
}

gxSurface* ScreenSurface() {
  gxGraphicsService* service = gxGraphicsService::GetInstance();
  return service ? service->GetScreenSurface() : nullptr;
}

fwResult ResizeScreen(int32_t width, int32_t height) {
  gxSurface* screen = ScreenSurface();
  if (!screen) return FW_FAIL;
  return screen->Resize(width, height);
}

// The display questions of the port, through the surface's slots.
bool DescribeScreen(fwScreenSurfaceInfo* out, void*) {
  gxSurface* screen = ScreenSurface();
  if (!screen || !out) return false;
  void* pixels = nullptr;
  screen->GetPixels(&pixels);
  out->pixels = pixels;
  screen->GetWidth(&out->width);
  screen->GetHeight(&out->height);
  screen->GetBitsPerPixel(&out->bitsPerPixel);
  screen->GetRowBytes(&out->bytesPerRow);
  screen->GetFormat(&out->format);
  return true;
}

// The form controls' fonts: a descriptor of size and weight only.
fwResult CreateControlFont(IBase* font, int32_t size, int32_t weight) {
  gxFontDesc desc;
  desc.size = size;
  desc.weight = weight;
  return static_cast<gxFont*>(font)->Create(&desc, 1);
}

bool ControlFontSize(IBase* font, int16_t* out) { return fw_Succeeded(static_cast<gxFont*>(font)->GetSize(out)); }

// The window snapshot's image operations.
fwResult SnapshotPixels(IBase* object, int32_t width, int32_t height, int32_t depth) {
  auto* image = static_cast<IImage*>(object);
  gxPixelDescription pixels = {width, height, depth, nullptr, 0, 0, 0};
  return image->CreateFromPixels(&pixels, 0, GX_PIXELS_COPY);
}

fwResult SnapshotDrawSize(IBase* object, int32_t width, int32_t height) {
  fwSize size(width, height);
  return static_cast<IImage*>(object)->SetDrawSize(&size);
}

}  // namespace

void gx_InstallGraphics() {
  mwSnapshotImageOps snapshot = {&SnapshotPixels, &SnapshotDrawSize};
  mw_SetSnapshotImageOps(&snapshot);
  mwGraphicsProvider provider = {};
  provider.createFont = &gx_CreateFontObject;
  provider.getService = &ServiceObject;
  provider.resizeScreen = &ResizeScreen;
  provider.createImage = &gx_CreateImageObject;
  mw_SetGraphicsProvider(&provider);
  fw_SetScreenSurfaceQuery(&DescribeScreen, nullptr);
  fw_SetGraphicsServiceReset(&gxGraphicsService::ResetInstance);
  gx_InstallFontHost();  // glyph caches for every font the canvas and labels draw
  gx_RegisterPngDecoder();
  gx_RegisterGifDecoder();
  gx_RegisterBmpDecoder();
  gx_RegisterJpegDecoder();
  gx_RegisterWbmpDecoder();
  gx_RegisterMngDecoder();
  gx_RegisterIcoDecoder();
  gx_RegisterLzwImageDecoder();
  gx_RegisterImageEncoders();
  const mwControlFontOps fontOps = {&CreateControlFont, &ControlFontSize};
  mw_SetControlFontOps(&fontOps);
}
