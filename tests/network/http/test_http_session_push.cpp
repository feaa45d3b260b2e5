// The HTTP session's push attributes on a started engine with the real
// "wps:/" storage behind the scheduler: the three texts of a push response
// become named attributes of the body file, and nothing is stored for other
// schemes, without response head or without body store.
#include <filesystem>
#include <string>

#include "framework/fwIStorageFile.h"
#include "framework/fwObject.h"
#include "framework/ids/stClassIds.h"
#include "framework/port/fwFile.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/transport/nwScheduler.h"
#include "platform/win32/win32_file.h"
#include "platform/win32/win32_strings.h"
#include "storage/stStorage.h"
#include "tests/network/http/fake_cache_entry.h"
#include "tests/network/http/http_session_probe.h"

using namespace hsession;

namespace {

// Links the storage component's entry in place of the library's
// placeholder (this program reaches the storage only by class id).
[[gnu::used]] int (*volatile g_storageEntry)(fwInitBlock*) = &st_ComponentEntry;

constexpr const char kBodyPath[] = "wps://temp/pushbody";

class PushAttributes : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(Corvane_DeviceRoot()) / "Temp");
    std::string folder;
    ASSERT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
    fs::create_directories(folder);
    ASSERT_NE(nw_Context().Scheduler(), nullptr);
    IStorage* storage = nullptr;
    nw_Context().Scheduler()->GetStorage(&storage);
    ASSERT_NE(storage, nullptr) << "the scheduler holds the storage";
    storage_ = storage;
    storage->Release();
    fwRef file;
    ASSERT_TRUE(fw_CreateInstance(&file, CLSID_STORAGE_FILE));
    ASSERT_TRUE(fw_Succeeded(file.As<IStorageFile>()->Open(kBodyPath, STG_OPEN_READ | STG_OPEN_WRITE | STG_OPEN_CREATE)));
    int32_t wrote = 0;
    file.As<IStorageFile>()->Write("body", 4, &wrote);
    file.As<IStorageFile>()->Close();
  }
  void TearDown() override {
    storage_ = nullptr;
    if (nwScheduler* s = nw_Context().scheduler) s->Destroy();
    SessionFixture::TearDown();
  }
  // The named attribute of the body file, or "(none)".
  std::string Attribute(const char* name) {
    char text[128] = {};
    std::strcpy(text, name);
    if (!fw_Succeeded(storage_.As<IStorage>()->GetInfo(kBodyPath, 8, text))) return "(none)";
    return text;
  }
  // A session whose exchange got a response with the texts.
  void Respond(TestSession& s, const char* url, const char* head, const char* app, const char* callback,
               const char* spam) {
    s.url.Parse(url);
    s.BeginRequest();
    nwRequestInfo* info = s.holder->GetInfo();
    nwRequestInfo::SetText(&info->rawHeaders, head);
    nwRequestInfo::SetText(&info->applicationId, app);
    nwRequestInfo::SetText(&info->callbackNumber, callback);
    nwRequestInfo::SetText(&info->reportSpam, spam);
  }
  fwRef storage_;
};

TEST_F(PushAttributes, ThePushTextsBecomeAttributesOfTheBodyFile) {
  nwtest::FakeCacheEntry entry;
  entry.keepAlive = true;
  entry.bodyPath = kBodyPath;
  TestSession s(nullptr, services_);
  s.cacheEntry = &entry;
  Respond(s, "push://inbox/1", "X-Wap-Application-Id: 4\r\n", "x-wap-application:mms.ua", "0101234", nullptr);
  s.StorePushAttributes();
  EXPECT_EQ(Attribute("ApplicationID"), "x-wap-application:mms.ua");
  EXPECT_EQ(Attribute("CallbackNumber"), "0101234");
  EXPECT_EQ(Attribute("SpamID"), "(none)") << "a text the response lacks is not stored";
  s.cacheEntry = nullptr;
}

TEST_F(PushAttributes, NothingIsStoredOutsidePushResponsesWithAStore) {
  struct Case {
    const char* url;
    const char* head;
    bool entry;
  };
  const Case cases[] = {
      {"http://inbox.test/1", "H: 1\r\n", true},  // not a push URL
      {"push://inbox/1", nullptr, true},         // no response head
      {"push://inbox/1", "H: 1\r\n", false},     // no body store
  };
  nwtest::FakeCacheEntry entry;
  entry.keepAlive = true;
  entry.bodyPath = kBodyPath;
  for (const Case& c : cases) {
    TestSession s(nullptr, services_);
    s.cacheEntry = c.entry ? &entry : nullptr;
    Respond(s, c.url, c.head, "app", "cb", "spam");
    s.StorePushAttributes();
    EXPECT_EQ(Attribute("ApplicationID"), "(none)") << c.url;
    EXPECT_EQ(Attribute("SpamID"), "(none)") << c.url;
    s.cacheEntry = nullptr;
  }
}

TEST_F(PushAttributes, StorageFilesGiveTheirSizeThroughTheStorage) {
  int32_t size = 0;
  EXPECT_EQ(nwHttpSession::GetFileSize(kBodyPath, &size), FW_OK);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(nwHttpSession::GetFileSize("wps://temp/absent", &size), FW_FAIL);
  EXPECT_EQ(size, -1);
}

}  // namespace
