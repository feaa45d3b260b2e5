// The registry "clsid.ini" that libCorvaneWM.so rebuilds at its start, byte
// for byte, and its rebuild when it is missing, cut short or damaged.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/fwTypes.h"
#include "tests/common/testhost/testhost.h"

namespace fs = std::filesystem;

namespace {

constexpr UINT kEngineClosed = 3028;

struct Library {
  HMODULE module = nullptr;
  uintptr_t (*initialize)(HWND, uintptr_t, fwHostCallbacks*) = nullptr;
  int (*onEvent)(HWND, UINT, WPARAM, LPARAM) = nullptr;
  int (*finalize)() = nullptr;
  bool Load() {
    module = LoadLibraryW(u"CorvaneWM.dll");
    if (!module) return false;
    initialize = reinterpret_cast<decltype(initialize)>(
        reinterpret_cast<void*>(GetProcAddressW(module, u"Browser_Initilize")));
    onEvent = reinterpret_cast<decltype(onEvent)>(reinterpret_cast<void*>(GetProcAddressW(module, u"Browser_OnEvent")));
    finalize = reinterpret_cast<decltype(finalize)>(reinterpret_cast<void*>(GetProcAddressW(module, u"Browser_Finalize")));
    return initialize && onEvent && finalize;
  }
};

Library& TheLibrary() {
  static Library library;
  return library;
}

// What every component of the library registers into an empty registry, in
// table order: the core stand-in (its engine block and its automation
// block), the browser application, network, storage,
// crypto, middleware, the secure transport, the charset plug-in, the
// large-file store, the feed client and the push device information.
const char kExpected[] =
    "[COMPONENT]\r\n"
    "2000=BrowserCoreComponent.dll\r\n"
    "7000=BrowserCoreComponent.dll\r\n"
    "40001000=browseruiapp\r\n"
    "3000=network\r\n"
    "4000=storage\r\n"
    "6000=crypto\r\n"
    "1000=middleware\r\n"
    "40002000=secureprotocolplugin\r\n"
    "40003000=langplugin\r\n"
    "40004000=hugestorage\r\n"
    "b000=rssc\r\n"
    "40005000=pushdeviceinfo\r\n"
    "\r\n"
    "[INFORMAL-COMPONENT]\r\n"
    "browseruiapp=40001000\r\n"
    "secureprotocol=40002000\r\n"
    "LangPlugIn=40003000\r\n"
    "HugeStoragePlugIn=40004000\r\n"
    "PushDeviceInfo=40005000\r\n"
    "\r\n"
    "[CLASS]\r\n"
    "Ostrafe:App:browseruiapp=40001001\r\n"
    "NET:Protocol:https:=40002001\r\n"
    "NET:Protocol:sectestsuite:=40002002\r\n"
    "OMC:Lang:KS_C_5601=40003001\r\n"
    "OMC:Lang:EUC_KR=40003001\r\n"
    "OMC:Lang:US_ASCII=40003002\r\n"
    "OMC:Lang:ISO_8859_1=40003011\r\n"
    "OMC:Lang:ISO_8859_2=40003012\r\n"
    "OMC:Lang:KS_C_5601_1987=40003001\r\n"
    "OMC:Lang:GB2312=40003005\r\n"
    "OMC:Lang:GBK=40003006\r\n"
    "OMC:Lang:ISO_8859_15=4000301f\r\n"
    "OMC:Lang:BIG5=40003007\r\n"
    "STO:Store:HugeStg=40004000\r\n"
    "Push:OEMDependency:DeviceInfo=40005001\r\n"
    "\r\n"
    "[ENF OF INI]\r\n"
    "\r\n";

class RegistryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TheLibrary().module || TheLibrary().Load()) << "libCorvaneWM.so did not load";
    // The platform layer keeps the root it first read; each test has its own.
    Corvane_SetDeviceRoot(root_.path().c_str());
    // The program folder of this program on the device.
    folder_ = root_.Path("Program Files/test_library_files");
    fs::create_directories(folder_);
    host_.SetHandler([](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      TheLibrary().onEvent(w, m, wp, lp);
      return 0;
    });
    host_.Pump();
  }

  // One start and stop of the library: started, activated, handed a
  // message, then finalized until the engine reports it closed.
  void RunOnce() {
    int closed = host_.Count(kEngineClosed);
    TheLibrary().initialize(host_.window(), 0, &callbacks_);
    host_.Activate();
    TheLibrary().onEvent(host_.window(), WM_USER, 1, 2);
    host_.Pump();
    TheLibrary().finalize();
    ASSERT_TRUE(host_.PumpUntil([&] { return host_.Count(kEngineClosed) == closed + 1; }, 10000));
  }

  std::string Registry() {
    std::ifstream in(fs::path(folder_) / "clsid.ini", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  corvane::testhost::DeviceRoot root_;
  corvane::testhost::HeadlessHost host_;
  fwHostCallbacks callbacks_ = {};
  std::string folder_;
};

TEST_F(RegistryFile, RebuiltByteForByteAndKeptWhenIntact) {
  RunOnce();
  ASSERT_EQ(Registry(), kExpected);
  // An intact registry is read, not written again.
  auto stamp = fs::last_write_time(fs::path(folder_) / "clsid.ini");
  fs::last_write_time(fs::path(folder_) / "clsid.ini", stamp - std::chrono::hours(1));
  stamp = fs::last_write_time(fs::path(folder_) / "clsid.ini");
  RunOnce();
  EXPECT_EQ(fs::last_write_time(fs::path(folder_) / "clsid.ini"), stamp);
  EXPECT_EQ(Registry(), kExpected);
}

// The registry an earlier build wrote, whole, before the push device
// information was a component of the library.
std::string WithoutPushDeviceInfo() {
  std::string text = kExpected;
  for (const char* line : {"40005000=pushdeviceinfo\r\n", "PushDeviceInfo=40005000\r\n",
                           "Push:OEMDependency:DeviceInfo=40005001\r\n"}) {
    text.erase(text.find(line), std::strlen(line));
  }
  return text;
}

TEST_F(RegistryFile, MissingCutOrDamagedIsRebuilt) {
  const std::string cuts[] = {
      WithoutPushDeviceInfo(),                                    // a component missing
      "",                                                          // missing
      std::string(kExpected).substr(0, 200),                      // cut mid-line
      std::string(kExpected).substr(0, sizeof kExpected - 20),    // the end marker lost
      "[COMPONENT]\r\n3000=network\r\n\r\n[ENF OF INI]\n",        // a broken last line
  };
  for (const std::string& text : cuts) {
    SCOPED_TRACE(text.size());
    if (text.empty()) {
      fs::remove(fs::path(folder_) / "clsid.ini");
    } else {
      std::ofstream(fs::path(folder_) / "clsid.ini", std::ios::binary) << text;
    }
    RunOnce();
    EXPECT_EQ(Registry(), kExpected);
  }
}

}  // namespace
