#include <gtest/gtest.h>

#include <cstring>

#include "crypto/clHash.h"
#include "library/components/lbComponentTable.h"
#include "framework/fwComponentManager.h"
#include "framework/fwStart.h"
#include "platform/win32/win32.h"
#include "tests/common/testhost/testhost.h"

extern "C" {
uintptr_t Browser_Initilize(HWND window, uintptr_t parameter, fwHostCallbacks* callbacks);
int Browser_Finalize(void);
int Browser_OnEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
}

namespace {

TEST(CryptoComponent, LoadedByBlockAndUnloadedWhenIdle) {
  // The component's own entry (a static link takes it in only when it is
  // named, and then it replaces the library's placeholder).
  EXPECT_EQ(cl_ComponentEntry(nullptr), 0);
  corvane::testhost::DeviceRoot root;
  Corvane_SetDeviceRoot(root.path().c_str());
  corvane::testhost::HeadlessHost host;
  host.SetHandler([](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    Browser_OnEvent(w, m, wp, lp);
    return 0;
  });
  fwHostCallbacks callbacks = {};
  Browser_Initilize(host.window(), 0, &callbacks);
  host.Activate();
  host.Pump();
  ASSERT_TRUE(fw_LibraryState().started);
  fwComponentManager* cm = fwComponentManager::GetInstance();
  ASSERT_NE(cm, nullptr);
  const int kCrypto = int(CL_COMPONENT_BLOCK >> 12);  // the manager's entry of the block
  EXPECT_EQ(cm->Entry(kCrypto), nullptr);  // not loaded before it is asked for

  IBase* a = nullptr;
  IBase* b = nullptr;
  ASSERT_TRUE(fw_Succeeded(cm->CreateInstance(CL_CLSID_SHA256, &a)));
  ASSERT_TRUE(fw_Succeeded(cm->CreateInstance(CL_CLSID_MD5, &b)));
  ASSERT_NE(cm->Entry(kCrypto), nullptr);
  EXPECT_STREQ(cm->Entry(kCrypto)->Name(), "crypto");
  EXPECT_EQ(cm->Entry(kCrypto)->m_refCount, 2);  // one component, two objects

  uint8_t digest[32];
  auto* sha = static_cast<IHash*>(a);
  ASSERT_TRUE(fw_Succeeded(sha->Digest("abc", 3, digest)));
  const uint8_t expected[4] = {0xba, 0x78, 0x16, 0xbf};
  EXPECT_EQ(std::memcmp(digest, expected, 4), 0);

  IBase* none = reinterpret_cast<IBase*>(uintptr_t(1));
  EXPECT_EQ(cm->CreateInstance(CL_COMPONENT_BLOCK + 0x1F, &none), CL_E_NO_CLASS);
  EXPECT_EQ(none, nullptr);

  // Static ids above the fifteen blocks never reach the run-time entries
  // (the first of which holds the tests' application).
  fwComponent* firstRuntime = cm->Entry(fwComponentManager::kFirstRuntime);
  for (fwClassId id : {0x10000u, 0x16000u, 0x3FFFF001u}) {
    IBase* untouched = reinterpret_cast<IBase*>(uintptr_t(1));
    EXPECT_EQ(cm->CreateInstance(id, &untouched), FW_CM_E_INVALID_HANDLE) << std::hex << id;
    EXPECT_EQ(untouched, reinterpret_cast<IBase*>(uintptr_t(1)));
    EXPECT_EQ(cm->Entry(fwComponentManager::kFirstRuntime), firstRuntime);
    EXPECT_EQ(cm->Entry(fwComponentManager::kFirstRuntime + 1), nullptr);
  }

  a->Release();
  Browser_OnEvent(host.window(), WM_USER, 0, 0);
  EXPECT_NE(cm->Entry(kCrypto), nullptr);  // one object still alive
  b->Release();
  Browser_OnEvent(host.window(), WM_USER, 0, 0);
  EXPECT_EQ(cm->Entry(kCrypto), nullptr);  // unloaded after the next host message

  Browser_Finalize();
  host.Pump();
  EXPECT_FALSE(fw_LibraryState().started);
}

}  // namespace
