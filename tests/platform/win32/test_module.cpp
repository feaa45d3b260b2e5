/*
 * Exercises loading shared libraries through the Win32 module calls on Linux, where a name such as
 * CorvaneTestModule.dll must reach libCorvaneTestModule.so. A handle is followed from load through
 * symbol lookup and path queries to its release. Environment variables decide which folder is
 * searched and which program path is answered, and ScopedEnv pins them for the length of a test.
 * Loads are counted for the whole process, so a load left unreleased in one test would upset the
 * checks in another that the module is gone.
 */
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/win32/win32.h"

namespace {

// Sets or clears an environment variable for one scope.
class ScopedEnv {
 public:
  // A null value removes the variable. The old text is copied before the change, because setenv
  // and unsetenv may invalidate the pointer that getenv returned.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (old) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // had_ tells a variable that was unset from one that was set but empty. Two scopes on the same
  // name unwind in reverse order, so the outermost one restores the first state.
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; string literals do.
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// Takes the last component of the running program's path, or an empty string when the link cannot
// be read. readlink writes no terminator, hence the spare byte. Without a slash, npos + 1 wraps to
// 0 and the whole text is returned.
std::string ExecutableName() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  path[n] = 0;
  std::string full(path);
  return full.substr(full.rfind('/') + 1);
}

}  // namespace

TEST(Win32Module, LoadsTheLibraryBesideTheProgram) {
  ScopedEnv noLibDir("CORVANE_LIB_DIR", nullptr);
  HMODULE module = LoadLibraryW(u"CorvaneTestModule.dll");
  ASSERT_NE(module, nullptr) << "libCorvaneTestModule.so beside the test program";
  using Add = int (*)(int, int);
  auto add = reinterpret_cast<Add>(GetProcAddressW(module, u"corvane_test_add"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(40, 2), 42);
  auto addNarrow = reinterpret_cast<Add>(GetProcAddress(module, "corvane_test_add"));
  EXPECT_EQ(addNarrow, add);
  auto* value = reinterpret_cast<int*>(GetProcAddress(module, "corvane_test_value"));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(*value, 1234);

  // Cleared so that the error checked next cannot be left over from an earlier call.
  SetLastError(0);
  EXPECT_EQ(GetProcAddressW(module, u"corvane_test_missing"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  // A pointer holding a small number is the Win32 way to ask by ordinal; it is refused like an
  // unknown name.
  EXPECT_EQ(GetProcAddress(module, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(1))), nullptr);  // ordinal
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));

  // Case and folder do not matter; a second load counts a reference.
  HMODULE again = LoadLibraryW(u"\\Windows\\corvanetestmodule.DLL");
  // The count is now 2: the first release leaves the module findable, the second unloads it, and
  // from then on the handle itself is invalid.
  ASSERT_EQ(again, module);
  EXPECT_TRUE(FreeLibrary(again));
  EXPECT_EQ(GetModuleHandleW(u"CorvaneTestModule.dll"), module);
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(GetModuleHandleW(u"CorvaneTestModule.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_FALSE(FreeLibrary(module));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetProcAddress(module, "corvane_test_add"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Win32Module, MissingLibraries) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"NoSuchLibrary.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(LoadLibraryW(u".dll"), nullptr);
  EXPECT_EQ(LoadLibraryW(u""), nullptr);
  EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
  // The library folder is the configured one when set.
  ScopedEnv elsewhere("CORVANE_LIB_DIR", "/nonexistent-corvane-folder");
  // The same name loads in the test above when the variable is unset, so this shows that a
  // configured folder replaces the default one.
  EXPECT_EQ(LoadLibraryW(u"CorvaneTestModule.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(Win32Module, ConfiguredFolderAndPlainNames) {
  ScopedEnv here("CORVANE_LIB_DIR", CORVANE_BIN_DIR);
  HMODULE module = LoadLibraryW(u"CorvaneTestModule.dll");
  ASSERT_NE(module, nullptr);
  // A name without ".dll" is tried in the folder as it is.
  HMODULE plain = LoadLibraryW(u"libCorvaneTestModule.so");
  // Both spellings give one module with two references, hence the two releases.
  EXPECT_EQ(plain, module);
  FreeLibrary(plain);
  FreeLibrary(module);
}

TEST(Win32Module, ProgramPathIsADevicePath) {
  ScopedEnv noOverride("CORVANE_PROGRAM_PATH", nullptr);
  const std::string name = ExecutableName();
  ASSERT_FALSE(name.empty());
  // A program file called "tests" gives "\Program Files\tests\tests.exe".
  const std::string expected8 = "\\Program Files\\" + name + "\\" + name + ".exe";
  // Widens byte by byte, which is right only for an ASCII program name.
  const std::u16string expected(expected8.begin(), expected8.end());
  char16_t buffer[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  EXPECT_EQ(length, expected.size());
  EXPECT_EQ(std::u16string(buffer), expected);
  EXPECT_EQ(GetModuleFileNameW(GetModuleHandleW(nullptr), buffer, MAX_PATH), expected.size());

  // Too small: cut, terminated, answers the size with ERROR_INSUFFICIENT_BUFFER.
  char16_t small[6];
  SetLastError(0);
  // The size counts the terminator: five characters and a zero fill the six units.
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 6), 6u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::u16string(small), u"\\Prog");

  ScopedEnv configured("CORVANE_PROGRAM_PATH", "\\Program Files\\CorvaneBrowser\\CorvaneBrowser.exe");
  // 14 + 15 + 19 characters for the three path parts, without the terminator.
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, MAX_PATH), 48u);
  EXPECT_EQ(std::u16string(buffer), u"\\Program Files\\CorvaneBrowser\\CorvaneBrowser.exe");
}

TEST(Win32Module, LibraryFileName) {
  HMODULE module = LoadLibraryW(u"CorvaneTestModule.dll");
  ASSERT_NE(module, nullptr);
  char16_t buffer[4096];
  DWORD length = GetModuleFileNameW(module, buffer, 4096);
  ASSERT_GT(length, 0u);
  std::u16string path(buffer, length);
  const std::u16string tail = u"/libCorvaneTestModule.so";
  ASSERT_GE(path.size(), tail.size());
  // Only the end is compared, since the folder depends on where the tests were built.
  EXPECT_EQ(path.substr(path.size() - tail.size()), tail);
  FreeLibrary(module);
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(0x1000), buffer, 4096), 0u);
}
