// The device's identity as the platform layer tells it: the model text of
// SPI_GETOEMINFO (the firmware's product name where there is one) and the
// system version of GetVersionExW (the kernel release's numbers), and the
// refusals of a short buffer, an unknown action and a wrong record size.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/win32.h"
#include "platform/win32/win32_sysinfo.h"

namespace {

// Keeps the low byte of each unit, so the result is faithful for ASCII text only.
std::string Narrow(const WCHAR* text) {
  std::string out;
  for (; *text; ++text) out += char(*text);
  return out;
}

TEST(SysInfo, TheModelTextFitsOrIsRefused) {
  WCHAR model[64];
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETOEMINFO, sizeof model, model, 0));
  const std::string text = Narrow(model);
  ASSERT_FALSE(text.empty());
  std::string product;
  // Where this file is absent or unreadable, product stays empty and only a non-empty model text
  // is required.
  std::getline(std::ifstream("/sys/class/dmi/id/product_name"), product);
  while (!product.empty() && product.back() == ' ') product.pop_back();
  if (!product.empty()) {
    EXPECT_EQ(text, product) << "the firmware's product name";
  }

  // Sizes are passed in bytes and include the zero: a five-letter model in two-byte units needs (5
  // + 1) * 2 = 12.
  const UINT exact = UINT((text.size() + 1) * sizeof(WCHAR));
  struct Case {
    const char* name;
    UINT action;
    UINT bytes;
    bool ok;
    DWORD error;
  };
  // The error column is compared only for refused calls; the 0 in the accepted rows is a filler.
  const std::vector<Case> cases = {
      {"room for the text and its zero", SPI_GETOEMINFO, exact, true, 0},
      {"no room for the zero", SPI_GETOEMINFO, exact - UINT(sizeof(WCHAR)), false, ERROR_INSUFFICIENT_BUFFER},
      {"no room at all", SPI_GETOEMINFO, 0, false, ERROR_INSUFFICIENT_BUFFER},
      {"the platform's kind", SPI_GETPLATFORMTYPE, UINT(sizeof(WCHAR[64])), true, 0},
      {"an action it does not know", 4242, UINT(sizeof(WCHAR[64])), false, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    WCHAR out[64];
    // A marker that no expected text contains, so a refused call that still wrote to the buffer
    // shows up in out[0].
    for (WCHAR& w : out) w = 0xFFFF;
    SetLastError(0);
    EXPECT_EQ(SystemParametersInfoW(c.action, c.bytes, out, 0) != 0, c.ok) << c.name;
    if (c.ok) {
      // Two actions succeed: one repeats the model text read above, the other answers the fixed
      // word "Linux".
      EXPECT_EQ(Narrow(out), c.action == SPI_GETOEMINFO ? text : std::string("Linux")) << c.name;
    } else {
      EXPECT_EQ(GetLastError(), c.error) << c.name;
      EXPECT_EQ(out[0], 0xFFFF) << c.name << ": nothing written";
    }
  }
}

TEST(SysInfo, TheVersionIsTheKernelReleasesNumbers) {
  struct utsname u;
  ASSERT_EQ(uname(&u), 0);
  unsigned numbers[3] = {0, 0, 0};
  // A release such as "6.8.0-45-generic" gives 6, 8 and 0. Two numbers are enough: "6.8-rc1" stops
  // after the second, and the third keeps its 0.
  ASSERT_GE(std::sscanf(u.release, "%u.%u.%u", &numbers[0], &numbers[1], &numbers[2]), 2) << u.release;
  OSVERSIONINFOW v = {};
  // The caller must fill in the record size before the call; it is what the function checks.
  v.dwOSVersionInfoSize = sizeof v;
  ASSERT_TRUE(GetVersionExW(&v));
  EXPECT_EQ(v.dwMajorVersion, numbers[0]);
  EXPECT_EQ(v.dwMinorVersion, numbers[1]);
  EXPECT_EQ(v.dwBuildNumber, numbers[2]);
  EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_CE);

  OSVERSIONINFOW small = {};
  // 20 bytes cover the five DWORD fields but not the text that ends the record, so the size is
  // refused and the zeroed fields stay untouched.
  small.dwOSVersionInfoSize = 20;
  SetLastError(0);
  EXPECT_FALSE(GetVersionExW(&small));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(small.dwMajorVersion, 0u);
  EXPECT_FALSE(GetVersionExW(nullptr));
}

}  // namespace
