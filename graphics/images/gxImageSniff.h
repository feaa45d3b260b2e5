// Image format recognition from the first bytes of encoded data, and the
// mapping of a recognised format to the image type the image object
// reports. Pure functions; any thread.
#pragma once

#include <cstdint>

// gxImageFormat: the codes gx_SniffImageFormat writes.
enum gxImageFormat : int32_t {
  GX_FORMAT_NONE = 0,
  GX_FORMAT_AA_FF = 1,
  GX_FORMAT_BMP = 2,
  GX_FORMAT_JPEG = 3,
  GX_FORMAT_WBMP = 4,
  GX_FORMAT_ABM = 5,
  GX_FORMAT_SIS = 6,
  GX_FORMAT_VIS = 7,
  GX_FORMAT_0x80 = 8,
  GX_FORMAT_DMF = 9,
  GX_FORMAT_DCF = 10,
  GX_FORMAT_C_PNG = 11,
  GX_FORMAT_CBM = 12,
  GX_FORMAT_ICO = 13,
  GX_FORMAT_LZW = 14,
  GX_FORMAT_GIF = 15,
  GX_FORMAT_PNG = 16,
  GX_FORMAT_MNG = 17,
};

// Bytes the sniffer looks at.
constexpr int32_t GX_SNIFF_BYTES = 5;

// Writes the format of the data into *code (0 when not recognised) and
// answers whether one was recognised. Looks at no more than the first five
// bytes, and never past `length`: a signature longer than the data does not
// match. A null code pointer or data answers false.
bool gx_SniffImageFormat(int32_t* code, const uint8_t* bytes, int32_t length);

// gxImageType of a format code; codes 18 and above (and negative ones) give 0.
int32_t gx_ImageTypeOfFormat(int32_t format);
