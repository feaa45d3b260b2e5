// Sprite blitters: a bitmap drawn unscaled at an integer offset, copied or
// blended row by row with the conversion of one pair of pixel formats
// (ARGB8888 and ARGB4444 sources onto ARGB8888 targets; RGB565, ARGB4444,
// Index8 and ARGB8888 sources onto RGB565 targets), the two choosers that
// pick them, and the eight row procs that write shaded 32-bit rows into
// ARGB4444 targets. Built per drawing call in the caller's storage; UI
// thread.
#pragma once

#include <cstdint>

#include "graphics/raster/blit/gxBlitter.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"

class gxColorFilter;
class gxTransferMode;

// The sprite for `source` onto an ARGB8888 target, built in `storage`; null
// when the paint has a mask filter or an alpha below 255, for a source that
// is neither ARGB8888 nor ARGB4444, and without storage.
gxSpriteBlitter* gx_ChooseSprite8888(const gxRasterBitmap& source, const gxPaint& paint, void* storage);
// The same onto an RGB565 target: null with a mask filter, a transfer mode
// or a colour filter, for A1, A8 and run-length sources, and without
// storage.
gxSpriteBlitter* gx_ChooseSprite565(const gxRasterBitmap& source, const gxPaint& paint, void* storage);

// Opaque, opaque with coverage, blend, blend with coverage, then the same
// four dithered by gx_Dither4x4Nibble.
extern const gxRow565Proc gx_Row4444Procs[8];
extern const uint8_t gx_Dither4x4Nibble[4][4];
void gx_Row4444Opaque(uint16_t* dst, const uint32_t* src, int count, uint8_t coverage, int x, int y);

// RGB565 arithmetic of the sprites (k5 in 0..32, k in 0..256).
uint16_t gx_Blend565(uint32_t d, uint32_t s, uint32_t k5);
uint16_t gx_Scale565(uint32_t d, uint32_t k5);
uint16_t gx_Blend32Into565(uint32_t d, uint32_t q, uint32_t k);
uint16_t gx_Over4444Into565(uint32_t s, uint32_t d);

// ----------------------------------------------------------- members

class gxSprite8888To8888Copy : public gxSpriteBlitter {
 public:
  using gxSpriteBlitter::gxSpriteBlitter;
  void FillRect(int x, int y, int width, int height) override;
};

class gxSprite8888To8888Over : public gxSpriteBlitter {
 public:
  using gxSpriteBlitter::gxSpriteBlitter;
  void FillRect(int x, int y, int width, int height) override;
};

// The members that filter or transfer a row through a buffer of the
// target's width. Without the buffer (no memory) they draw nothing.
class gxSpriteFilteredBase : public gxSpriteBlitter {
 public:
  using gxSpriteBlitter::gxSpriteBlitter;
  ~gxSpriteFilteredBase() override;
  void Setup(const gxRasterBitmap& target, int left, int top, const gxPaint& paint) override;

 protected:
  // The row through the filter (when any) into the buffer, then the mode
  // or source-over onto dst.
  void Finish(uint32_t* dst, const uint32_t* src, int width);
  gxColorFilter* m_filter = nullptr;
  gxTransferMode* m_mode = nullptr;
  int m_bufferWidth = 0;
  uint32_t* m_buffer = nullptr;
};

class gxSprite8888To8888Filtered : public gxSpriteFilteredBase {
 public:
  using gxSpriteFilteredBase::gxSpriteFilteredBase;
  void FillRect(int x, int y, int width, int height) override;
};

class gxSprite4444To8888Copy : public gxSpriteBlitter {
 public:
  using gxSpriteBlitter::gxSpriteBlitter;
  void FillRect(int x, int y, int width, int height) override;
};

class gxSprite4444To8888Over : public gxSpriteBlitter {
 public:
  using gxSpriteBlitter::gxSpriteBlitter;
  void FillRect(int x, int y, int width, int height) override;
};

class gxSprite4444To8888Filtered : public gxSpriteFilteredBase {
 public:
  using gxSpriteFilteredBase::gxSpriteFilteredBase;
  void FillRect(int x, int y, int width, int height) override;
};

class gxSprite565To565Copy : public gxSpriteBlitter {
 public:
  using gxSpriteBlitter::gxSpriteBlitter;
  void FillRect(int x, int y, int width, int height) override;
};

// RGB565-target members that keep the paint alpha.
class gxSpriteAlpha565 : public gxSpriteBlitter {
 public:
  using gxSpriteBlitter::gxSpriteBlitter;
  void Setup(const gxRasterBitmap& target, int left, int top, const gxPaint& paint) override;
  uint8_t Alpha() const { return m_alpha; }

 protected:
  uint8_t m_alpha = 255;
};

class gxSprite565To565Alpha : public gxSpriteAlpha565 {
 public:
  using gxSpriteAlpha565::gxSpriteAlpha565;
  void FillRect(int x, int y, int width, int height) override;
};

class gxSprite4444To565Over : public gxSpriteBlitter {
 public:
  using gxSpriteBlitter::gxSpriteBlitter;
  void FillRect(int x, int y, int width, int height) override;
};

// Keeps the paint alpha >> 4.
class gxSprite4444To565Alpha : public gxSpriteAlpha565 {
 public:
  using gxSpriteAlpha565::gxSpriteAlpha565;
  void Setup(const gxRasterBitmap& target, int left, int top, const gxPaint& paint) override;
  void FillRect(int x, int y, int width, int height) override;
};

class gxSpriteIndex8To565Copy : public gxSpriteBlitter {
 public:
  using gxSpriteBlitter::gxSpriteBlitter;
  void FillRect(int x, int y, int width, int height) override;
};

class gxSpriteIndex8To565OpaqueAlpha : public gxSpriteAlpha565 {
 public:
  using gxSpriteAlpha565::gxSpriteAlpha565;
  void FillRect(int x, int y, int width, int height) override;
};

class gxSpriteIndex8To565Over : public gxSpriteBlitter {
 public:
  using gxSpriteBlitter::gxSpriteBlitter;
  void FillRect(int x, int y, int width, int height) override;
};

class gxSpriteIndex8To565Alpha : public gxSpriteAlpha565 {
 public:
  using gxSpriteAlpha565::gxSpriteAlpha565;
  void FillRect(int x, int y, int width, int height) override;
};

class gxSprite8888To565 : public gxSpriteBlitter {
 public:
  using gxSpriteBlitter::gxSpriteBlitter;
  // Chooses the row proc by paint alpha, source opacity and dither.
  void Setup(const gxRasterBitmap& target, int left, int top, const gxPaint& paint) override;
  void FillRect(int x, int y, int width, int height) override;
  gxRow565Proc RowProc() const { return m_proc; }

 private:
  gxRow565Proc m_proc = nullptr;
  uint8_t m_alpha = 255;
};
