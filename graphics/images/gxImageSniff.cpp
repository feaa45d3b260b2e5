// Format sniffing: the signature tests in their fixed order (the first that
// matches wins), so PNG data (0x89 "PNG") is 16 and ICO data (00 00 01 00)
// is 13 before the two-byte WBMP test can claim it.
#include "graphics/images/gxImageSniff.h"

namespace {

// The data holds `n` bytes at `at` equal to the pattern.
bool Has(const uint8_t* bytes, int32_t length, int32_t at, const char* pattern, int32_t n) {
  if (at + n > length) return false;
  for (int32_t i = 0; i < n; ++i)
    if (bytes[at + i] != uint8_t(pattern[i])) return false;
  return true;
}

int32_t Sniff(const uint8_t* b, int32_t len) {
  if (Has(b, len, 0, "\xAA\xFF", 2)) return GX_FORMAT_AA_FF;
  if (Has(b, len, 0, "\xFF\xD8", 2)) return GX_FORMAT_JPEG;
  if (Has(b, len, 0, "GIF8", 4)) return GX_FORMAT_GIF;
  if (Has(b, len, 0, "BM", 2)) return GX_FORMAT_BMP;
  if (Has(b, len, 0, "\x00\x00\x01\x00", 4)) return GX_FORMAT_ICO;
  if (Has(b, len, 0, "ABM", 3)) return GX_FORMAT_ABM;
  if (Has(b, len, 0, "\x00\x00", 2)) return GX_FORMAT_WBMP;
  if (Has(b, len, 1, "PNG", 3)) return GX_FORMAT_PNG;  // byte 0 is not tested
  if (Has(b, len, 0, "SIS", 3) || Has(b, len, 0, "SAF", 3)) return GX_FORMAT_SIS;
  if (Has(b, len, 0, "VIS", 3)) return GX_FORMAT_VIS;
  if (Has(b, len, 0, "\x80", 1)) return GX_FORMAT_0x80;
  if (Has(b, len, 0, "\x0C\x0C\xF7", 3)) return GX_FORMAT_LZW;
  if (Has(b, len, 0, "DMF", 3)) return GX_FORMAT_DMF;
  if (Has(b, len, 0, "DCF", 3)) return GX_FORMAT_DCF;
  if (Has(b, len, 0, "C", 1) && Has(b, len, 2, "PNG", 3)) return GX_FORMAT_C_PNG;  // byte 1 is not tested
  if (Has(b, len, 0, "CBM", 3)) return GX_FORMAT_CBM;
  if (Has(b, len, 0, "\x8A" "MNG", 4)) return GX_FORMAT_MNG;
  return GX_FORMAT_NONE;
}

}  // namespace

bool gx_SniffImageFormat(int32_t* code, const uint8_t* bytes, int32_t length) {
  if (!code) return false;
  *code = GX_FORMAT_NONE;
  if (!bytes || length <= 0) return false;
  if (length > GX_SNIFF_BYTES) length = GX_SNIFF_BYTES;
  *code = Sniff(bytes, length);
  return *code != GX_FORMAT_NONE;
}

int32_t gx_ImageTypeOfFormat(int32_t format) {
  static constexpr int32_t kTypes[18] = {0, 1, 4, 2, 5, 11, 7, 8, 10, 12, 13, 32, 31, 39, 28, 3, 6, 33};
  if (format < 0 || format >= 18) return 0;
  return kTypes[format];
}
