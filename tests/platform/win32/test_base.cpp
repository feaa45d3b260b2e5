/*
 * Checks three basics of the platform layer: the last-error value, 16-bit packing and the errno
 * table.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "platform/win32/win32.h"

TEST(Win32Base, LastErrorIsPerThread) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  DWORD other = 12345;
  std::thread t([&] {
    // Must read 0 here: the value set by the starting thread is not inherited.
    other = GetLastError();
    SetLastError(ERROR_ACCESS_DENIED);
  });
  t.join();
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Win32Base, PackedCoordinatesAreSignExtended) {
  // -5 is held as 0xFFFB, which would read back as 65531 without sign extension.
  LPARAM lp = MAKELPARAM(-5, 700);
  EXPECT_EQ(GET_X_LPARAM(lp), -5);
  EXPECT_EQ(GET_Y_LPARAM(lp), 700);
  EXPECT_EQ(LOWORD(0x12345678), 0x5678);
  EXPECT_EQ(HIWORD(0x12345678), 0x1234);
}

TEST(Win32Base, ErrnoMapping) {
  struct { int err; DWORD code; } cases[] = {
      {ENOENT, ERROR_FILE_NOT_FOUND}, {EEXIST, ERROR_ALREADY_EXISTS},
      {EACCES, ERROR_ACCESS_DENIED},  {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
      {ENOSPC, ERROR_DISK_FULL},
  };
  for (auto& c : cases) EXPECT_EQ(corvane::win32::ErrnoToWin32(c.err), c.code) << c.err;
}
