// Settings survive a shutdown of the library: a child process starts the
// library, writes settings and shuts it down; the file it leaves is compared
// byte for byte, and a new start reads the values back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "framework/fwStart.h"
#include "framework/port/fwFile.h"
#include "middleware/services/mwSettingsStore.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_strings.h"
#include "tests/common/testhost/testhost.h"

extern "C" {
uintptr_t Browser_Initilize(HWND window, uintptr_t parameter, fwHostCallbacks* callbacks);
int Browser_Finalize(void);
int Browser_OnEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
}

namespace fs = std::filesystem;

namespace {

class Restart : public ::testing::Test {
 protected:
  void SetUp() override {
    Corvane_SetDeviceRoot(root_.path().c_str());
    std::string folder;
    ASSERT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
    fs::create_directories(folder);
    file_ = fs::path(folder) / "cwconfiguration.ini";
  }

  // Starts the library on a headless window, runs `work` while it is
  // started, then shuts it down as the host does (the tests' application
  // stands in for the browser's, so only the store writes the file).
  template <class Work>
  static void RunLibrary(Work work) {
    corvane::testhost::HeadlessHost host;
    host.SetHandler([](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      Browser_OnEvent(w, m, wp, lp);
      return 0;
    });
    fwHostCallbacks callbacks = {};
    Browser_Initilize(host.window(), 0, &callbacks);
    work();
    host.Activate();
    Browser_Finalize();
    host.PumpUntil([&] { return !fw_LibraryState().started; }, 3000);
  }

  std::string FileText() {
    std::ifstream in(file_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  corvane::testhost::DeviceRoot root_;
  fs::path file_;
};

TEST_F(Restart, SettingsWrittenInOneProcessAreReadInTheNext) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool ok = true;
    RunLibrary([&] {
      mwSettingsStore* s = mwSettingsStore::GetInstance();
      mwSettingsEntry* e = nullptr;
      int32_t port = 8080;
      uint8_t on = 1;
      ok = s && fw_Succeeded(s->Find("BROWSER_SETTING", "HOME", &e)) &&
           fw_Succeeded(s->Write(e, CFG_TYPE_STRING, "http://127.0.0.1:8000/", 0)) &&
           fw_Succeeded(s->Find("HTTP_SETTING", "PROXY_PORT", &e)) && fw_Succeeded(s->Write(e, CFG_TYPE_INT, &port, 4)) &&
           fw_Succeeded(s->Find("COOKIE", "ENABLE", &e)) && fw_Succeeded(s->Write(e, CFG_TYPE_BOOL, &on, 1));
    });
    _exit(ok && !fw_LibraryState().started ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  EXPECT_EQ(FileText(),
            "[BROWSER_SETTING]\r\nHOME=str:http://127.0.0.1:8000/\r\n\r\n"
            "[HTTP_SETTING]\r\nPROXY_PORT=int:8080\r\n\r\n"
            "[COOKIE]\r\nENABLE=bool:true\r\n\r\n");

  char home[512] = {};
  int32_t port = 0;
  bool on = false;
  bool read = false;
  RunLibrary([&] {
    mwSettingsStore* s = mwSettingsStore::GetInstance();
    read = s && s->ReadString("BROWSER_SETTING", "HOME", home, sizeof home) &&
           s->ReadInt("HTTP_SETTING", "PROXY_PORT", &port) && s->ReadBool("COOKIE", "ENABLE", &on);
  });
  EXPECT_TRUE(read);
  EXPECT_STREQ(home, "http://127.0.0.1:8000/");
  EXPECT_EQ(port, 8080);
  EXPECT_TRUE(on);
}

}  // namespace
