// The storage in a started library: loaded by the component manager from
// the registry it builds, with engine timers driving the purge after the
// last close and the low-memory handler in the middleware's list.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/fwComponentManager.h"
#include "framework/port/fwFile.h"
#include "framework/port/fwTimer.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_strings.h"
#include "storage/stStorage.h"
#include "storage/stVolume.h"
#include "storage/stVolumeManager.h"
#include "tests/common/net/engine.h"

namespace {

namespace fs = std::filesystem;

// Global because OnPurge is a plain function with no fixture to reach; it outlives a test, so
// SetUp clears it.
std::vector<int32_t> g_purges;
fwResult OnPurge(void* context, int32_t index) {
  // A non-null context adds 100, so one number shows both arguments: index 0 with a context is
  // recorded as 100, without one as 0.
  g_purges.push_back(index + (context ? 100 : 0));
  return FW_OK;
}

class StorageEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = std::make_unique<engine::Engine>();
    ASSERT_TRUE(engine_->started());
    g_purges.clear();
    fs::create_directories(fs::path(Corvane_DeviceRoot()) / "Temp");
    std::string folder;
    ASSERT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
    fs::create_directories(folder);
  }
  void Tick(uint32_t ms = 100) {
    // The clock moves before the message goes out, so the timer handler already sees the new time.
    // Each call gives the timers one pass.
    engine::ManualTicks::Advance(ms);
    E().Send(WM_TIMER, reinterpret_cast<WPARAM>(fw_GetPlatformTimer()), 0);
  }
  void TearDown() override { engine_.reset(); }
  engine::Engine& E() { return *engine_; }

  // Declared before engine_, so the manual clock exists before the engine starts and is destroyed
  // after it.
  engine::ManualTicks ticks_;
  std::unique_ptr<engine::Engine> engine_;
};

TEST_F(StorageEngine, ObjectsByClassIdAndEngineTimers) {
  auto* access = E().Create<IStorage>(CLSID_STORAGE);
  auto* service = E().Create<IStorageService>(CLSID_STORAGE_SERVICE);
  auto* file = E().Create<IStorageFile>(CLSID_STORAGE_FILE);
  ASSERT_NE(access, nullptr);
  ASSERT_NE(service, nullptr);
  ASSERT_NE(file, nullptr);
  IBase* none = nullptr;
  EXPECT_FALSE(fw_Succeeded(fwComponentManager::GetInstance()->CreateInstance(0x4005, &none)));
  EXPECT_EQ(none, nullptr);
  // The large-file store is found by its registered name.
  fwClassId huge = 0;
  EXPECT_EQ(fwComponentManager::GetInstance()->GetClassIdByName("STO:Store:HugeStg", &huge), FW_CM_OK);
  EXPECT_GE(huge, 0x40000000u);

  std::vector<uint8_t> data(3000, 0x5A);
  int32_t n = 0;
  ASSERT_EQ(file->Open("wps://cache/page", 13), ST_OK);
  ASSERT_EQ(file->Write(data.data(), 3000, &n), ST_OK);
  ASSERT_EQ(file->Close(), ST_OK);
  ASSERT_EQ(service->FlushAll(), FW_OK);
  EXPECT_EQ(access->Exists("wps://cache/page"), ST_OK);

  // The purge 200 ms after the last close runs on the engine's timers.
  ASSERT_EQ(access->RequestPurge(1, &OnPurge, this), FW_OK);
  // Opening and closing after the request supplies the last close from which the purge delay
  // counts.
  ASSERT_EQ(file->Open("wps://cache/page", STG_OPEN_READ), ST_OK);
  ASSERT_EQ(file->Close(), ST_OK);
  auto* cache = dynamic_cast<stLocalVolume*>(stVolumeManager::PeekInstance()->FindVolume("wps://cache/"));
  ASSERT_NE(cache, nullptr);
  EXPECT_TRUE(cache->CloseTimerRunning());
  Tick();
  // Only 100 ms have passed since the close, so nothing may be purged yet.
  EXPECT_TRUE(g_purges.empty());
  Tick();
  Tick();
  // After 300 ms in three passes there is exactly one report: index 0, plus 100 for the fixture
  // passed as context. A second purge would add another entry.
  EXPECT_EQ(g_purges, std::vector<int32_t>{100});
  EXPECT_FALSE(cache->CloseTimerRunning());
  EXPECT_EQ(access->Exists("wps://cache/page"), ST_FAIL);

  // The storage answers the middleware's low-memory calls.
  ISystem* sys = fw_GetSystem();
  ASSERT_NE(sys, nullptr);
  // Removal serves as the probe: its success shows that this function and context pair was
  // registered. The next line puts the pair back, leaving the list as it was for the shutdown.
  EXPECT_TRUE(fw_Succeeded(sys->RemoveMemoryHandler(&stVolumeManager::OnLowMemory, stVolumeManager::PeekInstance())));
  sys->AddMemoryHandler(&stVolumeManager::OnLowMemory, stVolumeManager::PeekInstance());

  // The objects are released here, while the engine still runs; TearDown destroys it afterwards.
  file->Release();
  service->Release();
  access->Release();
}

}  // namespace
