// Helpers of the canvas tests: canvases from the pool, image targets in
// RGB565 and 32-bit ARGB whose pixels read back as 0xRRGGBB, and the
// outside yardsticks (Debian's python3, ImageMagick's convert) run with a
// time limit.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/fwComponentManager.h"
#include "framework/ids/mwClassIds.h"
#include "graphics/images/gxImage.h"
#include "graphics/service/gxBitmap.h"
#include "middleware/windows/mwCanvas.h"

namespace canvas_test {

// A canvas from the middleware's pool with the caller's reference.
inline mwCanvas* NewCanvas() {
  IBase* object = nullptr;
  if (fwComponentManager* cm = fwComponentManager::GetInstance()) cm->CreateInstance(CLSID_CANVAS, &object);
  return object ? static_cast<mwCanvas*>(static_cast<ICanvas*>(object)) : nullptr;
}

// An image of width x height pixels (16: RGB565, 32: ARGB8888) filled with
// one ARGB colour; one reference.
inline gxImage* NewImage(int width, int height, int bitsPerPixel, uint32_t argb = 0xffffffffu) {
  gxImage* image = gxImage::New();
  if (!image) return nullptr;
  image->AddRef();
  gxPixelDescription d = {width, height, bitsPerPixel, nullptr, 0, 0, 0};
  if (image->CreateFromPixels(&d, argb, GX_PIXELS_FILL) != MW_OK || !image->Bitmap()) {
    image->Release();
    return nullptr;
  }
  return image;
}

// Pixel (x, y) of an image as 0xRRGGBB (565 widened by bit replication;
// 32-bit pixels over white when not opaque).
inline uint32_t Pixel(gxImage* image, int x, int y) {
  gxBitmap* b = image->Bitmap();
  void* p = nullptr;
  if (b->GetPixelAddress(x, y, &p) != GX_OK) return 0xdeadbeef;
  if (b->Format() == GX_PIXEL_RGB565) return gx_565ToRgb(*static_cast<uint16_t*>(p));
  const uint32_t c = *static_cast<uint32_t*>(p);  // premultiplied
  const uint32_t a = c >> 24, inv = 255 - a;
  auto ch = [&](int shift) { return std::min<uint32_t>(255, ((c >> shift) & 0xff) + inv); };
  return (ch(16) << 16) | (ch(8) << 8) | ch(0);
}

inline std::vector<uint32_t> Pixels(gxImage* image) {
  std::vector<uint32_t> out;
  gxBitmap* b = image->Bitmap();
  for (int y = 0; y < b->Height(); ++y)
    for (int x = 0; x < b->Width(); ++x) out.push_back(Pixel(image, x, y));
  return out;
}

// A scratch folder below the build folder, made once per process.
inline std::string ScratchDir() {
  static std::string dir = [] {
    std::string d = std::string(CORVANE_BIN_DIR "/../canvas-refs-") + std::to_string(getpid());
    std::string cmd = "mkdir -p '" + d + "'";
    if (std::system(cmd.c_str()) != 0) return std::string("/tmp");
    // Gone again when the process ends (the files in it go as they are read).
    std::atexit([] { rmdir((std::string(CORVANE_BIN_DIR "/../canvas-refs-") + std::to_string(getpid())).c_str()); });
    return d;
  }();
  return dir;
}

// Runs a shell command under a time limit, feeding it `input`; its standard
// output, and the exit status in *status.
inline std::string Run(const std::string& command, const std::string& input, int* status, int seconds = 60) {
  const std::string in = ScratchDir() + "/stdin-" + std::to_string(rand());
  {
    std::ofstream f(in, std::ios::binary);
    f << input;
  }
  const std::string full = "timeout " + std::to_string(seconds) + " " + command + " < '" + in + "'";
  std::string out;
  FILE* p = popen(full.c_str(), "r");
  if (!p) {
    *status = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int s = pclose(p);
  *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  std::remove(in.c_str());
  return out;
}

// Runs a Python program of the tests (tests/middleware/windows/<name>) with Debian's
// python3 and the input on standard input; its output lines.
inline std::vector<std::string> Python(const std::string& program, const std::string& input) {
  int status = 0;
  const std::string out =
      Run("/usr/bin/python3 '" CORVANE_SOURCE_DIR "/tests/middleware/windows/" + program + "'", input, &status);
  EXPECT_EQ(status, 0) << program;
  std::vector<std::string> lines;
  std::istringstream s(out);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

// Reads a binary PPM (P6) that convert wrote, as 0xRRGGBB pixels.
inline bool ReadPpm(const std::string& path, std::vector<uint32_t>* pixels, int* width, int* height) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  if (!(f >> magic >> *width >> *height >> maxval) || magic != "P6" || maxval != 255) return false;
  f.get();
  pixels->assign(size_t(*width) * *height, 0);
  for (uint32_t& p : *pixels) {
    unsigned char rgb[3];
    if (!f.read(reinterpret_cast<char*>(rgb), 3)) return false;
    p = (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | rgb[2];
  }
  return true;
}

// An ImageMagick drawing on a white canvas of width x height, without
// anti-aliasing: `draw` is the -draw argument list, e.g.
// "-fill none -stroke '#ff0000' -draw 'line 1,1 5,1'". False when convert
// fails or is missing.
inline bool Convert(int width, int height, const std::string& draw, std::vector<uint32_t>* pixels) {
  static int n = 0;
  const std::string out = ScratchDir() + "/ref-" + std::to_string(++n) + ".ppm";
  int status = 0;
  Run("convert -size " + std::to_string(width) + "x" + std::to_string(height) + " xc:white +antialias " + draw +
          " -depth 8 'ppm:" + out + "'",
      "", &status);
  int w = 0, h = 0;
  const bool ok = status == 0 && ReadPpm(out, pixels, &w, &h) && w == width && h == height;
  std::remove(out.c_str());
  return ok;
}

// A 565 target keeps 5 or 6 bits per channel: a reference colour as it
// lands there.
inline uint32_t As565(uint32_t rgb) { return gx_565ToRgb(gx_ColorTo565(rgb | 0xff000000u)); }

}  // namespace canvas_test
