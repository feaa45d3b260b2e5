// PNG files of window pixels, through libpng with its errors returned by
// longjmp (never by ending the process).
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "tests/common/testhost/testhost.h"

namespace corvane::testhost {
namespace {

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) fclose(f);
  }
};

}  // namespace

bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height, int stride) {
  if (!pixels || width <= 0 || height <= 0 || stride < width) return false;
  std::unique_ptr<FILE, FileCloser> f(fopen(path.c_str(), "wb"));
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  // libpng reports an error by jumping back here, where setjmp then answers non-zero and the
  // structures are freed. row is declared above because a jump past the destructor of an object
  // made later would be undefined. With a null info the setjmp is not reached.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, f.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint32_t* src = pixels + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      // Stored as R, G, B whatever the machine's byte order: 0x00336699 becomes the bytes 33 66
      // 99. The top byte is dropped.
      row[static_cast<size_t>(x) * 3] = static_cast<png_byte>(src[x] >> 16);
      row[static_cast<size_t>(x) * 3 + 1] = static_cast<png_byte>(src[x] >> 8);
      row[static_cast<size_t>(x) * 3 + 2] = static_cast<png_byte>(src[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// width and height are set on success only. pixels is replaced once the header is accepted, so a
// file that breaks off in its rows returns false with pixels partly filled.
bool ReadPng(const std::string& path, std::vector<uint32_t>* pixels, int* width, int* height) {
  std::unique_ptr<FILE, FileCloser> f(fopen(path.c_str(), "rb"));
  if (!f || !pixels || !width || !height) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return false;
  }
  png_init_io(png, f.get());
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  int type = png_get_color_type(png, info);
  // Other formats are refused, not converted, since the loop below counts on 3 or 4 whole bytes a
  // pixel and on one pass over the rows. The size limit bounds the allocation: 16384 x 16384
  // pixels of 4 bytes are 1 GiB.
  if (png_get_bit_depth(png, info) != 8 || (type != PNG_COLOR_TYPE_RGB && type != PNG_COLOR_TYPE_RGBA) ||
      w == 0 || h == 0 || w > 16384 || h > 16384 || png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  size_t channels = type == PNG_COLOR_TYPE_RGBA ? 4 : 3;
  row.resize(static_cast<size_t>(w) * channels);
  pixels->assign(static_cast<size_t>(w) * h, 0);
  for (png_uint_32 y = 0; y < h; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (png_uint_32 x = 0; x < w; ++x) {
      // With 4 channels p[3], the alpha, is passed over, so a transparent pixel keeps its stored
      // colour.
      const png_byte* p = &row[x * channels];
      (*pixels)[static_cast<size_t>(y) * w + x] =
          (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

int ComparePicture(const std::string& picture, const std::vector<uint32_t>& pixels, int width, int height,
                   int tolerance, const char* updateVariable) {
  if (width <= 0 || height <= 0 || pixels.size() < size_t(width) * size_t(height)) return -1;
  // Being set is enough, even to an empty value. A folder that cannot be made shows up as the
  // failed write.
  if (updateVariable && std::getenv(updateVariable)) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(picture).parent_path(), ec);
    return WritePng(picture, pixels.data(), width, height, width) ? 0 : -1;
  }
  std::vector<uint32_t> kept;
  int keptWidth = 0, keptHeight = 0;
  if (!ReadPng(picture, &kept, &keptWidth, &keptHeight) || keptWidth != width || keptHeight != height) return -1;
  int differing = 0;
  for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
    // Shifts 0, 8 and 16 take blue, green and red; the top byte is not compared. With tolerance 2,
    // 0x102030 against 0x102033 gives d = -3 in blue, and the break counts that pixel once however
    // many channels are off.
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = int((pixels[i] >> shift) & 0xff) - int((kept[i] >> shift) & 0xff);
      if (d > tolerance || d < -tolerance) {
        ++differing;
        break;
      }
    }
  }
  return differing;
}

}  // namespace corvane::testhost
