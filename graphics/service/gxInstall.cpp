// The graphics side's installation into the layers below it, once at the
// library's start: the middleware's class factory reaches fonts and images,
// the service's shared objects and the screen resize through the provider;
// the port answers display questions from the screen surface and clears the
// service at every browser start; the drawing canvas reaches contexts,
// images, fonts, text and the screen through the canvas port made here.
// UI thread.
#include <new>

#include "framework/fwStart.h"
#include "framework/fwWString.h"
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
#include "graphics/fonts/gxTypefaceHolder.h"
#include "graphics/service/gxBitmap.h"
#include "graphics/service/gxGraphics.h"
#include "graphics/service/gxGraphicsService.h"
#include "graphics/service/gxSurface.h"
#include "middleware/mwFactory.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwControl.h"
#include "middleware/windows/mwGraphicsPort.h"
#include "middleware/windows/mwWindowSnapshot.h"

namespace {

// Both steps create on demand: the first call builds the service, then its surface. Null means one
// of the two could not be allocated, and the next call tries again. After ResetInstance the same
// call yields a new service with a new surface, so fetch the pointer each time rather than keeping
// it across a browser start.
gxSurface* ScreenSurface() {
  gxGraphicsService* service = gxGraphicsService::GetInstance();
  return service ? service->GetScreenSurface() : nullptr;
}

// The display questions of the port, through the surface's slots.
bool DescribeScreen(fwScreenSurfaceInfo* out, void*) {
  // Asking a display question can itself create the surface. When this returns false, *out has not
  // been touched.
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
class gxControlFonts final : public mwControlFontOps {
 public:
  // Size and weight are the only fields set here; the others keep what gxFontDesc starts with. The
  // downcast is unchecked, so the object must really be a gxFont, such as one from the provider's
  // CreateFont.
  fwResult Create(IBase* font, int32_t size, int32_t weight) override {
    gxFontDesc desc;
    desc.size = size;
    desc.weight = weight;
    return static_cast<gxFont*>(font)->Create(&desc, 1);
  }
  bool GetSize(IBase* font, int16_t* out) override { return fw_Succeeded(static_cast<gxFont*>(font)->GetSize(out)); }
};

// Installed by address in gx_InstallGraphics, as are the other objects of this kind below, so it
// needs static lifetime.
gxControlFonts g_controlFonts;

// The window snapshot's image operations.
class gxSnapshotImages final : public mwSnapshotImageOps {
 public:
  fwResult CreatePixels(IBase* object, int32_t width, int32_t height, int32_t depth) override {
    auto* image = static_cast<IImage*>(object);
    // Only the dimensions and depth are supplied; the remaining members are null or zero.
    gxPixelDescription pixels = {width, height, depth, nullptr, 0, 0, 0};
    return image->CreateFromPixels(&pixels, 0, GX_PIXELS_COPY);
  }
  fwResult SetDrawSize(IBase* object, int32_t width, int32_t height) override {
    fwSize size(width, height);
    return static_cast<IImage*>(object)->SetDrawSize(&size);
  }
};

gxSnapshotImages g_snapshotImages;

// ------------------------------------------------------------ canvas port

gxGraphics* Context(mwGraphicsContext* context) { return static_cast<gxGraphics*>(context); }

// Objects as the port hands them out: the IBase of the image or font.
gxImage* Image(IBase* image) { return static_cast<gxImage*>(image); }
// Unchecked cast, like the one for images: it is valid only for the IBase of a real gxFont, which
// is what FontObject returns.
gxFont* Font(IBase* font) { return static_cast<gxFont*>(font); }

// What text drawing reads of a font's descriptor (as GetDescriptor gives
// it: a style byte is 1 when its flag is set), read from the font's fields
// at every measure and draw.
gxTextDescriptor DescriptorOf(gxFont* font) {
  gxTextDescriptor d;
  d.size = font->size;
  d.strike = (font->flags & GX_FONT_STRIKE_THROUGH) ? 1 : 0;
  // Two flags share this field: bit 0 is the underline and bit 8 is GX_FONT_STYLE32. A font with
  // both gives 1 | 256 = 257, so test the bits rather than comparing the field with 1.
  d.underline = ((font->flags & GX_FONT_UNDERLINE) ? 1 : 0) | ((font->flags & GX_FONT_STYLE32) ? 1 << 8 : 0);
  return d;
}

// The font's own typeface wins; the fallback serves a font without a holder or whose holder has no
// typeface. The result is null only when the fallback is null too.
gxTypeface* TypefaceOf(gxFont* font, gxTypeface* fallback) {
  gxTypefaceHolder* holder = font->GetTypeface();
  gxTypeface* typeface = holder ? holder->Typeface() : nullptr;
  return typeface ? typeface : fallback;
}

// The canvas's text as fonts and text labels reach it.
bool OpsMeasureChar(mwCanvas* canvas, gxFont* font, uint16_t character, fwSize* size) {
  // A null canvas answers false and leaves *size unwritten.
  return canvas && canvas->MeasureChar(font, char16_t(character), size);
}

// A null canvas, a null font or an empty text measures as 0 by 0 without reaching the canvas.
fwSize OpsMeasureString(mwCanvas* canvas, gxFont* font, const fwWString& text) {
  fwSize s(0, 0);
  if (canvas && font && text.GetLength() > 0)
    canvas->MeasureWideText(font, text.GetBuffer(), 0, text.GetLength(), &s, MW_WS_KEEP, 0);
  return s;
}

fwResult OpsDrawText(mwCanvas* canvas, gxFont* font, const char16_t* text, int32_t start, int32_t length,
                     const fwRect* rect, uint32_t mode, int32_t reverse) {
  // Only the canvas is tested here; font, text and rect go on to DrawWideText as they came.
  if (!canvas) return MW_E_INVALID_PARAMETER;
  return canvas->DrawWideText(font, text, start, length, rect, int32_t(mode), reverse);
}

// Apart from BindImage, which accepts a null image, the methods use their image, font and context
// arguments without a null test. Images and fonts must be the pointers ImageObject and FontObject
// return, and contexts must come from CreateContext or ContextOf, because each is cast straight to
// its concrete class.
class gxCanvasPort final : public mwGraphicsPort {
 public:
  // Null when memory runs out. The port keeps no pointer to the new context, so its lifetime is
  // the caller's concern.
  mwGraphicsContext* CreateContext() override { return new (std::nothrow) gxGraphics(); }
  mwGraphicsContext* ContextOf(gxGraphics* graphics) override { return graphics; }
  gxGraphics* GraphicsOf(mwGraphicsContext* context) override { return Context(context); }

  uint32_t BindImage(mwGraphicsContext* context, IBase* image) override {
    // A null image and an image that has no bitmap both end in GX_FAIL, and the context then keeps
    // the target it had.
    gxBitmap* bitmap = image ? Image(image)->Bitmap() : nullptr;
    return bitmap ? Context(context)->SetTarget(bitmap) : GX_FAIL;
  }
  bool BindScreen(mwGraphicsContext* context) override {
    gxSurface* screen = ScreenSurface();
    if (screen) Context(context)->SetTarget(screen);
    // The answer says whether a screen surface exists; it does not carry SetTarget's result.
    return screen != nullptr;
  }
  void PresentScreen(const fwRect* rect) override {
    if (gxSurface* screen = ScreenSurface()) screen->Present(rect);
  }
  uint32_t ReadPixels(mwGraphicsContext* context, fwRect* rect, mwMemoryStreamEx* destination) override {
    return Context(context)->ReadPixels(rect, destination);
  }

  IBase* ImageObject(IBase* object) override {
    void* p = nullptr;
    object->QueryInterface(IID_IMAGE_BASE, &p);
    // The void pointer is taken as a gxImage first and only then converted to IBase. Casting it
    // directly to IBase would skip any base-class pointer adjustment, and Image() could not undo
    // the conversion later. An object that yields no pointer gives null, because p starts null.
    return p ? static_cast<IBase*>(static_cast<gxImage*>(p)) : nullptr;
  }
  fwResult LoadImageMemory(IBase* image, const uint8_t* data, int32_t length) override {
    return Image(image)->LoadMemory(data, length, 0);
  }
  fwResult ImageSize(IBase* image, fwSize* out) override { return Image(image)->GetSize(out); }
  // False means there is no bitmap, and *out is unchanged. A bitmap may exist without pixels,
  // which the last member reports separately.
  bool ImageBitmap(IBase* image, mwBitmapInfo* out) override {
    gxBitmap* bitmap = Image(image)->Bitmap();
    if (!bitmap) return false;
    *out = {bitmap->Width(), bitmap->Height(), bitmap->BitsPerPixel(), bitmap->Pixels() != nullptr};
    return true;
  }
  uint32_t ImagePixelAddress(IBase* image, int32_t x, int32_t y, void** out) override {
    gxBitmap* bitmap = Image(image)->Bitmap();
    // Without a bitmap *out is not written, so callers must test the result before using the
    // address.
    return bitmap ? bitmap->GetPixelAddress(x, y, out) : GX_FAIL;
  }
  void ScrollImageBitmap(IBase* image, mwScrollMove move, int32_t n) override {
    gxBitmap* bitmap = Image(image)->Bitmap();
    if (!bitmap) return;
    // A move outside these four values scrolls nothing.
    switch (move) {
      case MW_SCROLL_LEFT: bitmap->ScrollLeft(n); break;
      case MW_SCROLL_RIGHT: bitmap->ScrollRight(n); break;
      case MW_SCROLL_UP: bitmap->ScrollUp(n); break;
      case MW_SCROLL_DOWN: bitmap->ScrollDown(n); break;
    }
  }
  fwResult ScrollImageContent(IBase* image, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                              const fwRect* area) override {
    return Image(image)->ScrollContent(x1, y1, x2, y2, area);
  }
  void SetImageDither(IBase* image, uint8_t flag) override { Image(image)->SetDither(flag); }
  fwResult GetImageRotatedSize(IBase* image, float angle, int32_t width, int32_t height, int32_t* widthOut,
                               int32_t* heightOut) override {
    return Image(image)->GetRotatedSize(angle, width, height, widthOut, heightOut);
  }
  fwResult DrawImageFrame(IBase* image, mwGraphicsContext* context, const fwPoint* point, const fwSize* size,
                          const fwSize* repeat, const fwSize* sourceSize, int32_t srcX, int32_t srcY) override {
    return Image(image)->DrawFrame(Context(context), point, size, repeat, sourceSize, srcX, srcY);
  }
  fwResult DrawImageScaled(IBase* image, mwGraphicsContext* context, const fwPoint* point, const fwSize* size,
                           uintptr_t clip, const fwSize* repeat, const fwSize* sourceSize, int32_t srcX,
                           int32_t srcY) override {
    return Image(image)->DrawScaled(Context(context), point, size, clip, repeat, sourceSize, srcX, srcY);
  }
  fwResult DrawImagePart(IBase* image, mwGraphicsContext* context, const fwPoint* point, const fwSize* drawSize,
                         float angle, const fwSize* clipSize, const fwSize* repeat, const fwSize* sourceSize,
                         int32_t srcX, int32_t srcY) override {
    return Image(image)->DrawPart(Context(context), point, drawSize, angle, clipSize, repeat, sourceSize, srcX, srcY);
  }
  fwResult MakeImageOffscreen(IBase* image, int32_t mode, const fwRect* rect) override {
    return Image(image)->MakeOffscreen(mode, rect);
  }
  fwResult CreateEmptyImage(IBase* image, int32_t width, int32_t height, mwMemoryStreamEx** raster) override {
    return Image(image)->CreateEmpty(width, height, raster);
  }

  IBase* FontObject(IBase* object) override {
    void* p = nullptr;
    object->QueryInterface(IID_FONT_BASE, &p);
    // Goes through gxFont for the same reason ImageObject goes through gxImage: Font() must be
    // able to reverse the conversion.
    return p ? static_cast<IBase*>(static_cast<gxFont*>(p)) : nullptr;
  }
  int32_t FontCharset(IBase* font) override { return Font(font)->charset; }
  bool FontHasSmallCaps(IBase* font) override { return (Font(font)->flags & GX_FONT_SMALL_CAPS) != 0; }
  IBase* SmallCapsFont(IBase* font) override {
    gxFont* f = Font(font);
    // Must run before the field is read, since smallCaps is what this call is there to fill.
    f->CreateSmallCapsFont();
    return f->smallCaps;
  }
  int32_t FontLineHeight(IBase* font) override { return Font(font)->lineHeight; }
  int32_t FontAscent(IBase* font) override {
    // Starts at zero so that a GetAscent that writes nothing yields 0 and not an undefined value.
    uint16_t ascent = 0;
    Font(font)->GetAscent(&ascent);
    return ascent;
  }
  int32_t FontCharWidth(IBase* font, char16_t character, int32_t extraSpacing, mwCanvas* canvas) override {
    return Font(font)->GetCharWidth(character, extraSpacing, canvas);
  }

  // The descriptor is rebuilt from the font's fields on each call, so a changed size or style
  // shows at the next draw. The coordinates are copied without conversion and must already be in
  // the context's fixed-point form. The descriptor and point are locals, valid only during the
  // call.
  uint32_t DrawText(mwGraphicsContext* context, IBase* font, gxTypeface* fallback, bool wide, const void* text,
                    int32_t length, const mwFixedPoint& at) override {
    const gxTextDescriptor d = DescriptorOf(Font(font));
    const gxPoint point = {at.x, at.y};
    return Context(context)->DrawText(TypefaceOf(Font(font), fallback), &d, wide, text, length, &point);
  }
  // Picks descriptor and typeface exactly as DrawText does. Keep the two in step, or measured
  // sizes stop matching what is drawn.
  uint32_t MeasureText(mwGraphicsContext* context, IBase* font, gxTypeface* fallback, bool wide, const void* text,
                       int32_t length, fwSize* out) override {
    const gxTextDescriptor d = DescriptorOf(Font(font));
    return Context(context)->MeasureText(TypefaceOf(Font(font), fallback), &d, wide, text, length, out);
  }
  void InstallCanvasText() override {
    // Static because its address is handed over and used after this method returns.
    static const gxCanvasTextOps ops = {&OpsMeasureChar, &OpsMeasureString, &OpsDrawText};
    gx_SetCanvasTextOps(&ops);
  }
};

gxCanvasPort g_canvasPort;

// The middleware's class factory reaches fonts, images, the service's
// shared objects and the screen through this.
class gxProvider final : public mwGraphicsProvider {
 public:
  IBase* CreateFont() override { return gx_CreateFontObject(); }
  IBase* CreateImage() override { return gx_CreateImageObject(); }
  // Goes through GetDecoder, so index 0 gives the screen surface and 5 to 12 the decoders, while 1
  // to 4 give null: index 8 returns the JPEG decoder, index 3 nothing. The caller must cast the
  // pointer to the type belonging to its index.
  void* GetService(int index) override {
    gxGraphicsService* service = gxGraphicsService::GetInstance();
    return service ? service->GetDecoder(index) : nullptr;
  }
  fwResult ResizeScreen(int32_t width, int32_t height) override {
    // A resize arriving before anything was drawn creates the surface first. FW_FAIL means it
    // could not be made.
    gxSurface* screen = ScreenSurface();
    if (!screen) return FW_FAIL;
    return screen->Resize(width, height);
  }
  mwGraphicsPort* CanvasPort() override { return &g_canvasPort; }
};

gxProvider g_provider;

}  // namespace

void gx_InstallGraphics() {
  mw_SetSnapshotImageOps(&g_snapshotImages);
  mw_SetGraphicsProvider(&g_provider);
  fw_SetScreenSurfaceQuery(&DescribeScreen, nullptr);
  // The reset only drops the service pointer. The table of decoder makers lives outside the
  // service and survives, so registering once is enough for every later service.
  fw_SetGraphicsServiceReset(&gxGraphicsService::ResetInstance);
  gx_InstallFontHost();  // glyph caches for every font the canvas and labels draw
  // Registration supplies makers only; a decoder is created when GetDecoder is first asked for its
  // index. A request for an index without a maker returns null but is not remembered, so a later
  // registration still takes effect.
  gx_RegisterPngDecoder();
  gx_RegisterGifDecoder();
  gx_RegisterBmpDecoder();
  gx_RegisterJpegDecoder();
  gx_RegisterWbmpDecoder();
  gx_RegisterMngDecoder();
  gx_RegisterIcoDecoder();
  gx_RegisterLzwImageDecoder();
  gx_RegisterImageEncoders();
  mw_SetControlFontOps(&g_controlFonts);
}
