// What the host needs of the platform beyond the window layer: programs
// started without a shell (the Windows argument rules), process handles, and
// the read-only registry file under the device root.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/win32.h"
#include "platform/win32/win32_strings.h"
#include "tests/common/testhost/testhost.h"

namespace {

// Checks how the platform layer splits command lines, starts programs and reads registry values.
// Splitting is a plain table of texts and expected arguments. The other tests share a fixture that
// points the platform layer at a device root of its own and puts a small script there. The script
// leaves its arguments and working directory in a file, so a test starts it, waits on the process
// handle and only then reads that file. The registry test writes its own registry file under the
// same root.
TEST(CommandLine, SplitsByTheWindowsRules) {
  // Backslashes count only before a quote: a\\b keeps both, a\"b gives a"b, and in a\\"b c" the
  // pair becomes one backslash while the quote opens a quoted part, giving the single argument a\b
  // c. A doubled quote inside quotes yields one quote, and "" alone is still an argument, an empty
  // one.
  struct Case {
    std::u16string text;
    std::vector<std::u16string> args;
  } cases[] = {
      {u"", {}},
      {u"  a  b\tc ", {u"a", u"b", u"c"}},
      {u"\"My Clip.wmv\"", {u"My Clip.wmv"}},
      {u"a\"b c\"d", {u"ab cd"}},
      {u"\"\"", {u""}},
      {u"\"a\"\"b\"", {u"a\"b"}},
      {u"a\\\\b", {u"a\\\\b"}},
      {u"a\\\"b", {u"a\"b"}},
      {u"a\\\\\"b c\"", {u"a\\b c"}},
      {u"\"x; rm -rf /\"", {u"x; rm -rf /"}},
      {u"$(id) `id` *", {u"$(id)", u"`id`", u"*"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(corvane::win32::SplitCommandLine(c.text), c.args);
  }
}

class Programs : public ::testing::Test {
 protected:
  void SetUp() override {
    Corvane_SetDeviceRoot(root_.path().c_str());
    std::filesystem::create_directories(root_.path() + "/NANDFlash/Tools");
    program_ = root_.path() + "/NANDFlash/Tools/echoargs";
    // Brackets show where an argument begins and ends; the second line is the working directory.
    // The redirection truncates the file, so a later run replaces the earlier output. Exit code 7
    // can't be mistaken for a plain success.
    std::ofstream(program_) << "#!/bin/sh\n{ for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo; pwd; } "
                               "> \"$(dirname \"$0\")/out\"\nexit 7\n";
    // A file made by ofstream has no execute permission, so it couldn't be started without this.
    chmod(program_.c_str(), 0755);
  }
  void TearDown() override { Corvane_SetDeviceRoot(nullptr); }
  // Call it only after the process has ended, as the script writes the file while running. A file
  // that can't be opened gives an empty string.
  std::string Output() {
    std::ifstream in(root_.path() + "/NANDFlash/Tools/out");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  corvane::testhost::DeviceRoot root_;
  std::string program_;
};

TEST_F(Programs, ShellExecuteStartsTheDevicePathWithOneQuotedArgument) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // SEE_MASK_NOCLOSEPROCESS asks for the process handle, which the caller then has to close.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  // The case differs from the created Tools/echoargs on purpose: device paths are matched without
  // regard to case.
  info.lpFile = u"\\NANDFlash\\tools\\ECHOARGS";
  // The double space and $(x) would change if a shell expanded the text.
  info.lpParameters = u"\"My  Clip $(x).wmv\"";
  info.nShow = SW_SHOWNORMAL;
  ASSERT_TRUE(ShellExecuteExW(&info));
  // ShellExecute reports success as a value above 32.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(info.hInstApp), 33u);
  ASSERT_NE(info.hProcess, nullptr);
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_TRUE(CloseHandle(info.hProcess));
  EXPECT_EQ(Output().substr(0, Output().find('\n')), "[My  Clip $(x).wmv]");
}

TEST_F(Programs, FailuresAndCreateProcess) {
  SHELLEXECUTEINFOW missing{};
  missing.cbSize = sizeof missing;
  missing.lpFile = u"\\NANDFlash\\Tools\\nothing.exe";
  EXPECT_FALSE(ShellExecuteExW(&missing));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(missing.hInstApp), 2u);
  EXPECT_EQ(missing.hProcess, nullptr);
  SHELLEXECUTEINFOW verb{};
  verb.cbSize = sizeof verb;
  // This program exists, so the failure comes from the verb.
  verb.lpFile = u"\\NANDFlash\\Tools\\echoargs";
  verb.lpVerb = u"print";
  EXPECT_FALSE(ShellExecuteExW(&verb));
  EXPECT_FALSE(ShellExecuteExW(nullptr));

  // Windows CE: the command line holds only the arguments.
  char16_t line[] = u"one \"two three\" four\\\"five";
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(u"\\NANDFlash\\Tools\\echoargs", line, nullptr, nullptr, FALSE, 0, nullptr,
                             u"\\NANDFlash", nullptr, &pi));
  EXPECT_GT(pi.dwProcessId, 0u);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  CloseHandle(pi.hProcess);
  // The escaped quote stays inside the third argument, and the device directory \NANDFlash appears
  // as the host path below the root.
  EXPECT_EQ(Output(), "[one][two three][four\"five]\n" + root_.path() + "/NANDFlash\n");
  // Without a program name the first argument names it.
  char16_t whole[] = u"\\NANDFlash\\Tools\\echoargs x";
  ASSERT_TRUE(CreateProcessW(nullptr, whole, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 7u);
  CloseHandle(pi.hProcess);
  // The program's name is used up and not passed on as an argument.
  EXPECT_EQ(Output().substr(0, 3), "[x]");
  char16_t none[] = u"";
  EXPECT_FALSE(CreateProcessW(nullptr, none, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
}

TEST_F(Programs, RegistryReadsDwordsAndTexts) {
  std::filesystem::create_directories(root_.path() + "/Windows");
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\QM730", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  // UserID stands under two keys with different values, so reading 42 (hex 2a) also proves that
  // the right section was used.
  std::ofstream(root_.path() + "/Windows/registry.reg")
      << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n\"UserID\"=dword:00000009\r\n"
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\QM730]\r\n\"UserID\"=dword:0000002a\r\n"
         "\"Name\"=\"a \\\"q\\\" \\\\ b\"\r\n\"Bad\"=dword:123456789\r\n";
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\qm730", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD type = 0;
  uint32_t value = 0;
  DWORD size = sizeof value;
  ASSERT_EQ(RegQueryValueExW(key, u"userid", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(value, 42u);
  // Two bytes can't hold the text; the call fails but reports the size needed, in bytes: ten units
  // of two.
  size = 2;
  char16_t text[32] = {};
  EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 20u);  // nine units and the zero
  size = sizeof text;
  ASSERT_EQ(RegQueryValueExW(key, u"Name", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(std::u16string(text), u"a \"q\" \\ b");
  // Nine hex digits exceed a 32-bit value, so the entry counts as absent.
  EXPECT_EQ(RegQueryValueExW(key, u"Bad", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  // UserID exists, so only the closed key can cause this error.
  EXPECT_EQ(RegQueryValueExW(key, u"UserID", nullptr, &type, nullptr, &size), ERROR_INVALID_HANDLE);
}

}  // namespace
