// A Spanish and a Chinese UI text drawn with the platform's text drawing over
// the device's fonts on the headless test host (device root laid out by
// tools/layout-device.sh, face "wqy-zenhei"): every character gives glyph
// pixels, and none of them is the box of a missing glyph.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/win32_file.h"
#include "tests/common/testhost/testhost.h"
#include "tests/ui/toolkit/widgets/glyph_texts.h"

using corvane::testhost::DeviceRoot;
using corvane::testhost::HeadlessHost;

namespace {

constexpr int kCell = 64;

class Glyphs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"))
      GTEST_SKIP() << "fonts-wqy-zenhei is not installed (tools/install-deps.sh)";
    root = std::make_unique<DeviceRoot>();
    // The platform keeps the root it saw first (an engine of an earlier
    // test's): this one is used at once.
    Corvane_SetDeviceRoot(root->path().c_str());
    std::string cmd = "'" + std::string(CORVANE_SOURCE_DIR "/tools/layout-device.sh' '") + root->path() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The platform keeps the root it settled on first: name this one.
    Corvane_SetDeviceRoot(root->path().c_str());
    corvane::testhost::RemoveTextRenderer();  // the device's fonts draw
    host = std::make_unique<HeadlessHost>(480, 800);
    host->Pump();
    dc = GetDC(host->window());
    font = CreateFontW(40, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"wqy-zenhei");
    old = SelectObject(dc, font);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
  }
  void TearDown() override {
    if (dc) {
      SelectObject(dc, old);
      DeleteObject(font);
      ReleaseDC(host->window(), dc);
    }
    host.reset();
    Corvane_SetDeviceRoot(nullptr);
    root.reset();
  }

  // One character drawn alone in a cleared cell: its pixels.
  std::vector<uint32_t> Cell(char16_t c) {
    RECT cell{0, 0, kCell, kCell};
    FillRect(dc, &cell, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_TRUE(ExtTextOutW(dc, 8, 8, 0, nullptr, &c, 1, nullptr));
    std::vector<uint32_t> px;
    for (int y = 0; y < kCell; ++y)
      for (int x = 0; x < kCell; ++x) px.push_back(host->Pixel(x, y));
    return px;
  }
  static int Inked(const std::vector<uint32_t>& px) {
    int n = 0;
    for (uint32_t p : px) n += p != 0;
    return n;
  }

  std::unique_ptr<DeviceRoot> root;
  std::unique_ptr<HeadlessHost> host;
  HDC dc = nullptr;
  HFONT font = nullptr;
  HGDIOBJ old = nullptr;
};

TEST_F(Glyphs, SpanishAndChineseTextsDrawTheirCharacters) {
  // Two characters the font lacks (an unassigned code point and a private-use
  // one) both give the missing-glyph drawing.
  std::vector<uint32_t> missing = Cell(u'\u0378');
  EXPECT_EQ(Cell(u'\uE7FF'), missing);
  glyph_texts::ForEachCharacter([&](char16_t ch, const std::string& where) {
    const std::vector<uint32_t> px = Cell(ch);
    EXPECT_GT(Inked(px), 8) << where;
    EXPECT_NE(px, missing) << where;
  });
}

}  // namespace
