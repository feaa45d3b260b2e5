// The screen buffer drawn into and copied to a real platform window, the
// off-screen buffers and the display questions.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/port/fwPlatformMemory.h"
#include "platform/win32/win32.h"
#include "tests/common/testhost/testhost.h"

namespace {

// Checks the screen buffer's memory layout, its copy into a host window, the off-screen buffers
// and the display queries. The fixture lends the framework a 240x320 headless window; a test
// writes pixels straight into buffer memory, blits, and reads the window back through the host.
// The row arithmetic assumes rows without padding, which the first test confirms. The display
// tests need no window, only a callback that describes a made-up surface.
uint16_t* Row(fwScreenBuffer* b, int y, int width) {
  return static_cast<uint16_t*>(fw_GetBufferPixels(b)) + size_t(y) * size_t(width);
}

// Nothing is clipped: the caller keeps the rectangle inside the buffer and passes the buffer's own
// width, since that is the row stride.
void FillRect(fwScreenBuffer* b, int width, int x0, int y0, int w, int h, uint16_t color) {
  for (int y = y0; y < y0 + h; ++y) {
    uint16_t* row = Row(b, y, width);
    for (int x = x0; x < x0 + w; ++x) row[x] = color;
  }
}

class ScreenBuffer : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<corvane::testhost::HeadlessHost>(240, 320);
    ASSERT_NE(nullptr, host_->window());
    host_->Pump();
    fw_SetScreenWindow(host_->window());
  }
  // The framework lets go of the window before the host that owns it is destroyed.
  void TearDown() override {
    fw_SetScreenWindow(nullptr);
    host_.reset();
  }
  std::unique_ptr<corvane::testhost::HeadlessHost> host_;
};

TEST_F(ScreenBuffer, BuiltTopDownWithOneRowMoreThanTheScreen) {
  fwScreenBuffer* b = nullptr;
  EXPECT_NE(0, fw_CreateScreenBuffer(&b));
  ASSERT_NE(nullptr, b);
  ASSERT_NE(nullptr, b->deviceContext);
  ASSERT_NE(nullptr, fw_GetBufferPixels(b));
  EXPECT_EQ(240, fw_GetScreenWidth());
  EXPECT_EQ(320, fw_GetScreenHeight());
  EXPECT_EQ(16, fw_GetScreenBitsPerPixel());
  EXPECT_EQ(565, fw_GetScreenPixelFormat());
  DIBSECTION ds{};
  HGDIOBJ dib = GetCurrentObject(b->deviceContext, OBJ_BITMAP);
  // GetObjectW returns the full DIBSECTION size only for a DIB section; a plain bitmap would give
  // the smaller BITMAP size.
  ASSERT_EQ(int(sizeof ds), GetObjectW(dib, sizeof ds, &ds));
  EXPECT_EQ(240, ds.dsBm.bmWidth);
  EXPECT_EQ(321, ds.dsBm.bmHeight);
  // A negative height is how a DIB says that its first row in memory is the top one.
  EXPECT_EQ(-321, ds.dsBmih.biHeight);
  EXPECT_EQ(16, ds.dsBm.bmBitsPixel);
  // 240 pixels of 2 bytes are 480, already a multiple of four, so rows carry no padding.
  EXPECT_EQ(480, ds.dsBm.bmWidthBytes);
  EXPECT_EQ(0xF800u, ds.dsBitfields[0]);
  EXPECT_EQ(ds.dsBm.bmBits, fw_GetBufferPixels(b));
  // The extra row is part of the buffer.
  FillRect(b, 240, 0, 320, 240, 1, 0x07E0);
  fw_DestroyBuffer(b);
  EXPECT_EQ(0, fw_GetScreenWidth());
}

TEST_F(ScreenBuffer, BlitCopiesTheRectangleToTheSamePlace) {
  fwScreenBuffer* b = nullptr;
  fw_CreateScreenBuffer(&b);
  ASSERT_NE(nullptr, b);
  host_->Pump();
  FillRect(b, 240, 0, 0, 240, 320, 0x0000);
  FillRect(b, 240, 10, 20, 30, 40, 0xF800);  // red
  FillRect(b, 240, 0, 0, 240, 1, 0x001F);    // the first row, blue
  EXPECT_NE(0, fw_ScreenBlit(b, 10, 20, 30, 40));
  // The mask keeps the top five bits of each channel, so the check does not depend on how 5 and 6
  // bit channels are widened to 8.
  EXPECT_EQ(0xF80000u, host_->Pixel(10, 20) & 0xF8F8F8);
  EXPECT_EQ(0xF80000u, host_->Pixel(39, 59) & 0xF8F8F8);
  EXPECT_NE(0xF80000u, host_->Pixel(40, 60) & 0xF8F8F8);  // outside the copied rectangle
  EXPECT_NE(0xF80000u, host_->Pixel(9, 20) & 0xF8F8F8);
  EXPECT_NE(0, fw_ScreenBlit(b, 0, 0, 240, 1));
  EXPECT_EQ(0x0000F8u, host_->Pixel(100, 0) & 0xF8F8F8);  // row 0 is the top row
  fw_DestroyBuffer(b);
}

TEST_F(ScreenBuffer, NoBlitAfterTheScreenWidthChanged) {
  fwScreenBuffer* b = nullptr;
  fw_CreateScreenBuffer(&b);
  ASSERT_NE(nullptr, b);
  host_->Pump();
  FillRect(b, 240, 0, 0, 240, 320, 0xF800);
  corvane::win32::SetScreenSize(320, 240);
  // Sampled after the size change, so the comparison below covers the refused blit alone.
  uint32_t before = host_->Pixel(5, 5);
  EXPECT_EQ(0, fw_ScreenBlit(b, 0, 0, 240, 320));
  EXPECT_EQ(before, host_->Pixel(5, 5));
  corvane::win32::SetScreenSize(240, 320);
  // The refusal is not remembered: with the old size back, the same buffer copies again.
  EXPECT_NE(0, fw_ScreenBlit(b, 0, 0, 240, 320));
  EXPECT_EQ(0xF80000u, host_->Pixel(5, 5) & 0xF8F8F8);
  fw_DestroyBuffer(b);
}

TEST(OffscreenBuffer, PlainPixelBlocks) {
  fwScreenBuffer* b = fw_CreateOffscreenBuffer(10, 5);
  ASSERT_NE(nullptr, b);
  EXPECT_EQ(nullptr, b->deviceContext);
  ASSERT_NE(nullptr, fw_GetBufferPixels(b));
  // 10 x 5 pixels of 2 bytes make 100.
  EXPECT_EQ(100u, fw_PlatformBlockSize(fw_GetBufferPixels(b)));
  std::memset(fw_GetBufferPixels(b), 0xAB, 100);
  fw_DestroyBuffer(b);
  fw_DestroyBuffer(nullptr);
  EXPECT_EQ(nullptr, fw_CreateOffscreenBuffer(0, 5));
  EXPECT_EQ(nullptr, fw_CreateOffscreenBuffer(-3, 5));
  EXPECT_EQ(nullptr, fw_CreateOffscreenBuffer(0x7FFFFFFF, 0x7FFFFFFF));  // far beyond memory
  EXPECT_EQ(nullptr, fw_GetBufferPixels(nullptr));
  EXPECT_EQ(0, fw_CreateScreenBuffer(nullptr));
}

struct FakeSurface {
  uint16_t pixels[4];
  int32_t format;
};
bool DescribeFake(fwScreenSurfaceInfo* out, void* context) {
  auto* s = static_cast<FakeSurface*>(context);
  out->pixels = s->pixels;
  out->width = 480;
  out->height = 800;
  out->bitsPerPixel = 16;
  out->bytesPerRow = 960;
  out->format = s->format;
  return true;
}
// Stands for a query that is installed but has no surface to describe.
bool NoSurface(fwScreenSurfaceInfo*, void*) { return false; }

TEST(DisplayInfo, AnswersFromTheScreenSurface) {
  uintptr_t v = 0;
  fw_SetScreenSurfaceQuery(nullptr, nullptr);
  EXPECT_EQ(0x80300000u, fw_GetDisplayInfo(1, &v));
  fw_SetScreenSurfaceQuery(&NoSurface, nullptr);
  EXPECT_EQ(0x80300000u, fw_GetDisplayInfo(1, &v));
  FakeSurface s{{0, 0, 0, 0}, 2};
  fw_SetScreenSurfaceQuery(&DescribeFake, &s);
  EXPECT_EQ(0x80300000u, fw_GetDisplayInfo(1, nullptr));
  EXPECT_EQ(0x80300000u, fw_GetDisplayInfo(9, &v));
  struct Case {
    uint32_t kind;
    uintptr_t value;
  } cases[] = {{0, reinterpret_cast<uintptr_t>(s.pixels)}, {1, 480}, {2, 800}, {3, 16}, {4, 960}, {5, 565}, {6, 0}};
  for (const Case& c : cases) {
    // The preset value shows that kind 6 really writes its 0.
    v = 12345;
    EXPECT_EQ(0x40300000u, fw_GetDisplayInfo(c.kind, &v)) << c.kind;
    EXPECT_EQ(c.value, v) << c.kind;
  }
  // These kinds succeed but leave the output as it was.
  for (uint32_t kind : {7u, 8u}) {
    v = 777;
    EXPECT_EQ(0x40300000u, fw_GetDisplayInfo(kind, &v));
    EXPECT_EQ(777u, v);
  }
  // Together with format 2, which gives 565 above, this covers codes 0 to 4. Code 4 has no answer
  // of its own: the call succeeds and v keeps its 4242.
  const int32_t formats[] = {0, 1, 3, 4};
  const uintptr_t answers[] = {32, 24, 555, 4242};
  for (int i = 0; i < 4; ++i) {
    s.format = formats[i];
    v = 4242;
    EXPECT_EQ(0x40300000u, fw_GetDisplayInfo(5, &v));
    EXPECT_EQ(answers[i], v) << "format " << formats[i];
  }
  // The query holds a pointer to the local s, so it must go before s does.
  fw_SetScreenSurfaceQuery(nullptr, nullptr);
}

}  // namespace
