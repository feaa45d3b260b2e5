// The blitter for a target and a paint, chosen per drawing call: shaders
// installed on the paint for the call (lit masks, colour through a mode or
// filter, the colour filter), the shader prepared, then the blitter of the
// target's configuration built in the caller's storage. UI thread.
#include <new>

#include "graphics/raster/shade/gxBitmapShader.h"
#include "graphics/raster/blit/gxBlitter.h"
#include "graphics/raster/blit/gxBlitter4444.h"
#include "graphics/raster/blit/gxBlitter565.h"
#include "graphics/raster/blit/gxBlitter8888.h"
#include "graphics/raster/blit/gxBlitterA8.h"
#include "graphics/raster/shade/gxColorFilteredShader.h"
#include "graphics/raster/shade/gxColorShader.h"
#include "graphics/raster/scan/gxLitMask.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/blit/gxSpriteBlitters.h"

namespace {

template <class T>
gxBlitter* Build(void* storage, const gxRasterBitmap& target, const gxPaint& paint) {
  static_assert(gx_FitsBlitterStorage<T>(), "a blitter must fit the caller's storage");
  return new (storage) T(target, paint);
}

// Puts the paint's own shader back when the call ends, whatever path it
// takes; the shaders installed meanwhile live on in the blitters' references.
class ShaderRestore {
 public:
  explicit ShaderRestore(gxPaint& paint) : m_paint(paint), m_original(paint.shader) { gx_SafeRef(m_original); }
  ~ShaderRestore() {
    m_paint.SetShader(m_original);
    gx_SafeUnref(m_original);
  }
  // Installs a new shader (count 1) on the paint, which takes it over.
  bool Install(gxShader* shader) {
    if (!shader) return false;
    m_paint.SetShader(shader);
    shader->Unref();
    return true;
  }

 private:
  gxPaint& m_paint;
  gxShader* m_original;
};

}  // namespace

gxBlitter* gxBlitter::Choose(const gxRasterBitmap& target, const gxMatrix& matrix, gxPaint& paint, void* storage,
                             size_t) {
  if (target.Config() == GX_CONFIG_NONE) return new (storage) gxNullBlitter;

  ShaderRestore restore(paint);
  gxLitMaskShader* lit = nullptr;
  if (paint.maskFilter && gx_MaskFilterFormat(paint.maskFilter) == gxMask::kLit) {
    lit = new (std::nothrow) gxLitMaskShader(paint.shader);
    if (!restore.Install(lit)) return new (storage) gxNullBlitter;
  }
  if (!paint.shader && (paint.transferMode || paint.colorFilter)) {
    if (!restore.Install(new (std::nothrow) gxColorShader())) return new (storage) gxNullBlitter;
  }
  if (paint.colorFilter) {
    if (!restore.Install(new (std::nothrow) gxColorFilteredShader(paint.shader, paint.colorFilter)))
      return new (storage) gxNullBlitter;
  }

  bool dither = (paint.Flags() & GX_PAINT_DITHER) != 0;
  uint32_t flags = 0;
  gxShader* shader = paint.shader;
  if (shader) {
    if (!shader->PrepareToDraw(target, paint, matrix)) {
      gxBlitter* none = new (std::nothrow) gxNullBlitter;
      return none ? none : new (storage) gxNullBlitter;
    }
    flags = shader->GetFlags();
    if (flags & gxShader::kSpan16NoDither) dither = false;
  }

  gxBlitter* blitter = nullptr;
  switch (target.Config()) {
    case GX_CONFIG_A1:
      blitter = Build<gxBlitterA1>(storage, target, paint);
      break;
    case GX_CONFIG_A8:
      blitter = shader ? Build<gxShaderBlitterA8>(storage, target, paint)
                       : Build<gxColorBlitterA8>(storage, target, paint);
      break;
    case GX_CONFIG_RGB565:
      if (shader) {
        if (paint.transferMode)
          blitter = Build<gxShaderModeBlitter565>(storage, target, paint);
        else if ((flags & gxShader::kHasSpan16) && !dither)
          blitter = Build<gxShader16Blitter565>(storage, target, paint);
        else
          blitter = Build<gxShaderBlitter565>(storage, target, paint);
      } else {
        blitter = paint.color == 0xff000000 ? Build<gxBlackBlitter565>(storage, target, paint)
                                            : Build<gxColorBlitter565>(storage, target, paint);
      }
      break;
    case GX_CONFIG_ARGB4444:
      blitter = gx_CreateBlitter4444(target, paint, storage);
      break;
    case GX_CONFIG_ARGB8888:
      if (shader)
        blitter = Build<gxShaderBlitter8888>(storage, target, paint);
      else if (paint.color == 0xff000000)
        blitter = Build<gxBlackBlitter8888>(storage, target, paint);
      else if ((paint.color >> 24) == 0xff)
        blitter = Build<gxOpaqueColorBlitter8888>(storage, target, paint);
      else
        blitter = Build<gxColorBlitter8888>(storage, target, paint);
      break;
    default:  // Index8, run-length and unknown configurations
      blitter = new (storage) gxNullBlitter;
      break;
  }

  if (lit && blitter) {
    gxLitMaskBlitter* wrapper = new (std::nothrow) gxLitMaskBlitter(blitter, lit, blitter == storage);
    if (wrapper) return wrapper;
  }
  return blitter;
}
