// Transfer modes: how a premultiplied ARGB8888 source colour combines with
// the pixel in the target. 24 numbered modes (the table of procedures and
// their Porter-Duff coefficients), mode objects that the blitters call per
// span for 32-bit, RGB565, ARGB4444 and alpha-only targets, and the colour
// arithmetic they share. Mode objects are immutable; UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/pixels/gxRefCounted.h"

typedef uint32_t (*gxTransferProc)(uint32_t s, uint32_t d);

enum gxTransferModeId {
  GX_MODE_CLEAR, GX_MODE_SRC, GX_MODE_DST, GX_MODE_SRC_OVER, GX_MODE_DST_OVER, GX_MODE_SRC_IN, GX_MODE_DST_IN,
  GX_MODE_SRC_OUT, GX_MODE_DST_OUT, GX_MODE_SRC_ATOP, GX_MODE_DST_ATOP, GX_MODE_XOR, GX_MODE_PLUS,
  GX_MODE_MODULATE, GX_MODE_SCREEN, GX_MODE_OVERLAY, GX_MODE_DARKEN, GX_MODE_LIGHTEN, GX_MODE_COLOR_DODGE,
  GX_MODE_COLOR_BURN, GX_MODE_HARD_LIGHT, GX_MODE_SOFT_LIGHT, GX_MODE_DIFFERENCE, GX_MODE_EXCLUSION,
  GX_MODE_COUNT
};

enum gxTransferCoeff {
  GX_COEFF_NONE = -1,
  GX_COEFF_ZERO = 0,
  GX_COEFF_ONE = 1,
  GX_COEFF_SA = 6,
  GX_COEFF_ISA = 7,
  GX_COEFF_DA = 8,
  GX_COEFF_IDA = 9,
};

struct gxTransferModeEntry {
  gxTransferProc proc;
  int32_t srcCoeff;
  int32_t dstCoeff;
};
extern const gxTransferModeEntry gxTransferModeTable[GX_MODE_COUNT];

// a*b/255 rounded.
inline uint32_t gx_MulDiv255Round(uint32_t a, uint32_t b) {
  uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}
inline uint32_t gx_AlphaToScale(uint32_t a) { return a + (a >> 7); }
// Every channel times k/256 (k in 0..256), two channels per multiplication.
inline uint32_t gx_ScaleColor(uint32_t c, uint32_t k) {
  return (((c & 0xff00ff) * k >> 8) & 0xff00ff) | ((((c >> 8) & 0xff00ff) * k) & 0xff00ff00);
}
inline uint16_t gx_PixelTo565(uint32_t c) {
  return uint16_t(((c >> 8) & 0xf800) | ((c >> 5) & 0x7e0) | ((c >> 3) & 0x1f));
}

class gxTransferMode : public gxStorableObject {
 public:
  // The mode of a number (count 1); null for 3 (source-over needs no
  // object), for a number outside 0-23 and without memory.
  static gxTransferMode* Create(int mode);
  // The number of a mode (3 for null); false when it has no coefficient form
  // or no entry of the table has its pair.
  static bool GetModeId(const gxTransferMode* mode, int* out);

  bool Flatten(gxFlattenWriter& writer) const override;

  virtual void Transfer32(uint32_t* dst, const uint32_t* src, int count, const uint8_t* coverage) const;  // 3
  virtual void Transfer16(uint16_t* dst, const uint32_t* src, int count, const uint8_t* coverage) const;  // 4
  virtual void Transfer4444(uint16_t* dst, const uint32_t* src, int count, const uint8_t* coverage) const;  // 5
  virtual void TransferA8(uint8_t* dst, const uint32_t* src, int count, const uint8_t* coverage) const;  // 6
  virtual bool GetCoefficients(int32_t* src, int32_t* dst) const;  // 7
  virtual uintptr_t Reserved8(uintptr_t, uintptr_t, uintptr_t third) const { return third; }  // 8

  gxTransferProc Proc() const { return m_proc; }

  // Factories of the mode classes (the library's factory table lists them).
  static gxStorableObject* ReadProcMode(gxFlattenReader& reader);
  static gxStorableObject* ReadCoeffMode(gxFlattenReader& reader);
  static gxStorableObject* ReadClearMode(gxFlattenReader& reader);
  static gxStorableObject* ReadSrcMode(gxFlattenReader& reader);
  static gxStorableObject* ReadDstInMode(gxFlattenReader& reader);
  static gxStorableObject* ReadDstOutMode(gxFlattenReader& reader);

 protected:
  explicit gxTransferMode(gxTransferProc proc) : m_proc(proc) {}
  gxTransferProc m_proc;
};

// The separable modes 12-23: a procedure only.
class gxProcTransferMode : public gxTransferMode {
 public:
  explicit gxProcTransferMode(gxTransferProc proc) : gxTransferMode(proc) {}
  gxFactory GetFactory() const override { return &ReadProcMode; }
};

// Modes with a coefficient pair.
class gxCoeffTransferMode : public gxTransferMode {
 public:
  gxCoeffTransferMode(gxTransferProc proc, int32_t src, int32_t dst) : gxTransferMode(proc), m_src(src), m_dst(dst) {}
  gxFactory GetFactory() const override { return &ReadCoeffMode; }
  bool Flatten(gxFlattenWriter& writer) const override;
  bool GetCoefficients(int32_t* src, int32_t* dst) const override;

 protected:
  int32_t m_src;
  int32_t m_dst;
};

class gxClearTransferMode : public gxCoeffTransferMode {
 public:
  gxClearTransferMode();
  gxFactory GetFactory() const override { return &ReadClearMode; }
  void Transfer32(uint32_t* dst, const uint32_t* src, int count, const uint8_t* coverage) const override;
  void TransferA8(uint8_t* dst, const uint32_t* src, int count, const uint8_t* coverage) const override;
};

class gxSrcTransferMode : public gxCoeffTransferMode {
 public:
  gxSrcTransferMode();
  gxFactory GetFactory() const override { return &ReadSrcMode; }
  void Transfer32(uint32_t* dst, const uint32_t* src, int count, const uint8_t* coverage) const override;
  void TransferA8(uint8_t* dst, const uint32_t* src, int count, const uint8_t* coverage) const override;
};

class gxDstInTransferMode : public gxCoeffTransferMode {
 public:
  gxDstInTransferMode();
  gxFactory GetFactory() const override { return &ReadDstInMode; }
  void Transfer32(uint32_t* dst, const uint32_t* src, int count, const uint8_t* coverage) const override;
};

class gxDstOutTransferMode : public gxCoeffTransferMode {
 public:
  gxDstOutTransferMode();
  gxFactory GetFactory() const override { return &ReadDstOutMode; }
  void Transfer32(uint32_t* dst, const uint32_t* src, int count, const uint8_t* coverage) const override;
};
