// The scaled row sampler: picks the middle sample of every sx by sy cell of
// a decoded image and writes it, optionally through a 4x4 ordered dither,
// into an ARGB8888, RGB565, ARGB4444 or Index8 raster bitmap row. The JPEG
// decoder's sampled path uses it. UI thread only; no allocation.
#pragma once

#include <cstdint>

class gxRasterBitmap;  // graphics/raster/pixels/gxRasterBitmap.h

// Source layouts (bytes per pixel): 0 grey 1, 1 palette index 1, 2 RGB 3,
// 3 RGBX 4, 4 RGBA 4. Source bytes are red, green, blue (and alpha).
enum gxSampleLayout : int32_t {
  GX_SAMPLE_GRAY = 0,
  GX_SAMPLE_INDEX = 1,
  GX_SAMPLE_RGB = 2,
  GX_SAMPLE_RGBX = 3,
  GX_SAMPLE_RGBA = 4,
};

// One output row: (destination row, first source sample, output width,
// source step in bytes, row index for the dither). The RGBA procedures
// answer 1 when a sample of the row had alpha below 255; the others 0.
typedef int32_t (*gxSampleProc)(void* dst, const uint8_t* src, int32_t width, int32_t srcStep, int32_t y);

// The dither rows: the value for output column x of row y is
// (table[y & 3] >> ((x & 3) * 4)) & 15. RGB565 uses gx_Dither4x4 of the
// rasteriser (values 0-7, graphics/raster/blit/gxBlitter.h); ARGB4444 this one
// (values 0-15).
extern const uint16_t gxDither4444[4];

struct gxRowSampler {
  int32_t outWidth;
  int32_t outHeight;
  int32_t startX;
  int32_t startY;
  int32_t stepX;
  int32_t stepY;
  uint8_t* dstPixels;
  int32_t dstRowBytes;
  int32_t row;            // current output row
  int32_t srcBytesPerPixel;
  gxSampleProc proc;

  // Sample size above 1: sx = min(size, width), sy = min(size, height);
  // output = width / sx by height / sy, start (sx / 2, sy / 2), steps sx, sy;
  // the procedure is cleared. 1 or less: the source size, start (0, 0),
  // steps 1, 1.
  void Setup(int32_t width, int32_t height, int32_t sampleSize);
  // Chooses the procedure for the bitmap's configuration and the layout
  // (dither picks the dithered one where there is one); stores the source
  // bytes per pixel, the destination pixels and row bytes, row = 0. False
  // when no procedure fits (or the layout is above 4).
  bool Begin(gxRasterBitmap* dst, int32_t layout, bool dither);
  // Source step in bytes for the procedure: step x times bytes per pixel.
  int32_t SourceStep() const { return stepX * srcBytesPerPixel; }
};

// The procedures (also reachable by name for callers that pick them).
int32_t gx_SampleGrayToArgb(void* dst, const uint8_t* src, int32_t width, int32_t srcStep, int32_t y);
int32_t gx_SampleRgbToArgb(void* dst, const uint8_t* src, int32_t width, int32_t srcStep, int32_t y);
int32_t gx_SampleRgbaToPremul(void* dst, const uint8_t* src, int32_t width, int32_t srcStep, int32_t y);
int32_t gx_SampleGrayTo565(void* dst, const uint8_t* src, int32_t width, int32_t srcStep, int32_t y);
int32_t gx_SampleGrayTo565Dither(void* dst, const uint8_t* src, int32_t width, int32_t srcStep, int32_t y);
int32_t gx_SampleRgbTo565(void* dst, const uint8_t* src, int32_t width, int32_t srcStep, int32_t y);
int32_t gx_SampleRgbTo565Dither(void* dst, const uint8_t* src, int32_t width, int32_t srcStep, int32_t y);
int32_t gx_SampleGrayTo4444(void* dst, const uint8_t* src, int32_t width, int32_t srcStep, int32_t y);
int32_t gx_SampleGrayTo4444Dither(void* dst, const uint8_t* src, int32_t width, int32_t srcStep, int32_t y);
int32_t gx_SampleRgbTo4444(void* dst, const uint8_t* src, int32_t width, int32_t srcStep, int32_t y);
int32_t gx_SampleRgbTo4444Dither(void* dst, const uint8_t* src, int32_t width, int32_t srcStep, int32_t y);
int32_t gx_SampleRgbaTo4444(void* dst, const uint8_t* src, int32_t width, int32_t srcStep, int32_t y);
int32_t gx_SampleRgbaTo4444Dither(void* dst, const uint8_t* src, int32_t width, int32_t srcStep, int32_t y);
int32_t gx_SampleIndexCopy(void* dst, const uint8_t* src, int32_t width, int32_t srcStep, int32_t y);
