// The caret and pointer tests' fixture: the paint tests' started engine
// with image files made by ImageMagick in the program folder of the
// temporary device root, and the screen surface's bytes.
#pragma once

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/port/fwFile.h"
#include "graphics/service/gxGraphicsService.h"
#include "graphics/service/gxSurface.h"
#include "platform/win32/win32_file.h"
#include "platform/win32/win32_strings.h"
#include "tests/middleware/windows/paint_fixture.h"
#include "tests/middleware/windows/test_canvas_util.h"

namespace wintest {

class ImageFileTest : public PaintTest {
 protected:
  // The program folder of the device root (made when missing).
  static std::string ProgramFolder() {
    std::string folder;
    if (!Corvane_MapDevicePath(fw_GetProgramFolder(), folder)) return std::string();
    std::filesystem::create_directories(folder);
    return folder;
  }
  // An image of one colour made by ImageMagick's convert: `colour` as
  // convert reads it ("#0000ff"), the file's type from its name.
  static bool MakeImage(const std::string& name, int width, int height, const std::string& colour) {
    const std::string path = ProgramFolder() + "/" + name;
    int status = -1;
    canvas_test::Run("convert -size " + std::to_string(width) + "x" + std::to_string(height) + " 'xc:" + colour +
                         "' '" + path + "'",
                     "", &status, 30);
    return status == 0 && std::filesystem::exists(path);
  }
  static void RemoveImage(const std::string& name) { std::filesystem::remove(ProgramFolder() + "/" + name); }

  // The screen surface's pixel bytes, row by row.
  static std::vector<uint8_t> ScreenBytes() {
    std::vector<uint8_t> bytes;
    gxGraphicsService* service = gxGraphicsService::Instance();
    gxSurface* screen = service ? service->GetScreenSurface() : nullptr;
    void* pixels = nullptr;
    if (!screen || screen->GetPixels(&pixels) != GX_OK || !pixels) return bytes;
    const size_t size = size_t(screen->RowBytes()) * size_t(screen->Height());
    bytes.resize(size);
    std::memcpy(bytes.data(), pixels, size);
    return bytes;
  }
  uint32_t Pixel(int x, int y) { return E().host().Pixel(x, y) & 0xffffffu; }
};

}  // namespace wintest
