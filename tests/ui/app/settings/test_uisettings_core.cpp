// Written settings pushed into a core view: a view of the stand-in core
// engine (class 8194, loaded through the component manager) read back
// through its settings object, and a view whose calls all fail (or that has
// no history), through which every write still reaches the store.
#include <cstring>
#include <string>

#include "framework/fwComponentManager.h"
#include "framework/engine/cvEngine.h"
#include "tests/ui/app/settings/settings_fixture.h"

namespace settingstest {
namespace {

// What the tests hand the settings as a view controller.
struct TestController {
  IEngineView* view = nullptr;
};

IEngineView* CoreViewOf(uiWebView* controller) { return reinterpret_cast<TestController*>(controller)->view; }

// A history that records the maximum it was given.
class RecordingHistory : public IEngineHistory {
 public:
  fwResult AddRef() override { return FW_OK; }
  fwResult Release() override { return FW_OK; }
  fwResult SetMaxCount(int32_t count) override {
    maxCount = count;
    return FW_OK;
  }
  fwResult GetCount(int32_t*) override { return FW_FAIL; }
  fwResult GetBackCount(int32_t*) override { return FW_FAIL; }
  fwResult GetForwardCount(int32_t*) override { return FW_FAIL; }
  fwResult GetEntry(int32_t, IEngineHistoryEntry**) override { return FW_FAIL; }
  fwResult GetCurrentEntry(IEngineHistoryEntry**) override { return FW_FAIL; }
  fwResult Clear() override { return FW_FAIL; }
  int32_t maxCount = -1;
};

// A core view whose every call fails, except the history when one is given.
class FailingView : public IEngineView {
 public:
  fwResult AddRef() override { return FW_OK; }
  fwResult Release() override { return FW_OK; }
  fwResult SetWindow(IBase*) override { return FW_FAIL; }
  fwResult Init(int32_t, int32_t, int32_t, int32_t, const char16_t*, const char16_t*) override { return FW_FAIL; }
  fwResult SetCallbacks(uint32_t, const void*, size_t) override { return FW_FAIL; }
  fwResult GetPageWindow(IBase**) override { return FW_FAIL; }
  fwResult GetSettings(IEngineSettings**) override {
    ++settingsAsked;
    return FW_FAIL;
  }
  fwResult GetHistory(IEngineHistory** out) override {
    if (!history) return FW_FAIL;
    *out = history;
    return FW_OK;
  }
  fwResult GetMainFrame(IEngineFrame**) override { return FW_FAIL; }
  fwResult GoBack() override { return FW_FAIL; }
  fwResult GoForward() override { return FW_FAIL; }
  fwResult GoToEntry(IEngineHistoryEntry*) override { return FW_FAIL; }
  fwResult CanGoBack(uint8_t*) override { return FW_FAIL; }
  fwResult CanGoForward(uint8_t*) override { return FW_FAIL; }
  fwResult ClosePage() override { return FW_FAIL; }
  fwResult FreeCaches() override { return FW_FAIL; }
  fwResult GetScale(float*) override { return FW_FAIL; }
  fwResult SetScale(float) override { return FW_FAIL; }
  fwResult GetTextZoom(float*) override { return FW_FAIL; }
  fwResult SetTextZoom(float) override {
    ++zoomSet;
    return FW_FAIL;
  }
  fwResult GetDocumentSize(int32_t*, int32_t*) override { return FW_FAIL; }
  fwResult GetScrollPosition(int32_t*, int32_t*) override { return FW_FAIL; }
  fwResult ScrollBy(int32_t, int32_t) override { return FW_FAIL; }
  fwResult SetViewSize(int32_t, int32_t) override { return FW_FAIL; }
  fwResult GetBackgroundColor(uint32_t*) override { return FW_FAIL; }
  fwResult PaintRect(IBase*, const fwRect*, int32_t, int32_t) override { return FW_FAIL; }
  fwResult SetSurface(IBase*) override { return FW_FAIL; }
  fwResult DropSurface() override { return FW_FAIL; }
  fwResult ReleaseViewport() override { return FW_FAIL; }
  fwResult SetActive(uint8_t) override { return FW_FAIL; }
  fwResult SetPaintMode(int32_t) override { return FW_FAIL; }
  fwResult SetScriptCompilation(uint8_t) override { return FW_FAIL; }
  fwResult GetScriptCompilation(uint8_t*) override { return FW_FAIL; }
  fwResult ReleaseMemory() override { return FW_FAIL; }
  fwResult HoldPage() override { return FW_FAIL; }
  fwResult ReleasePage() override { return FW_FAIL; }
  fwResult AnswerSelectList(coreSelectOption*, uintptr_t) override { return FW_FAIL; }
  fwResult SetChosenText(const char*) override { return FW_FAIL; }
  fwResult DownloadScreenClosed(uintptr_t, uintptr_t) override { return FW_FAIL; }
  fwResult ClearPrivateData() override { return FW_FAIL; }
  fwResult ClearResourceCache() override { return FW_FAIL; }

  IEngineHistory* history = nullptr;
  int settingsAsked = 0;
  int zoomSet = 0;
};

class SettingsCoreTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    Start();
    s_ = uiSettings::GetInstance();
    ASSERT_NE(s_, nullptr);
    IBase* object = nullptr;
    fwComponentManager* cm = fwComponentManager::GetInstance();
    ASSERT_TRUE(cm && fw_Succeeded(cm->CreateInstance(CORE_CLSID_VIEW, &object)) && object)
        << "the stand-in core gave no view";
    view_ = static_cast<IEngineView*>(object);
    ASSERT_TRUE(fw_Succeeded(view_->GetSettings(&core_)) && core_);
    controller_.view = view_;
    ui_SetSettingsCoreViewResolver(CoreViewOf);
  }
  void BeforeStop() override {
    ui_SetSettingsCoreViewResolver(nullptr);
    if (core_) core_->Release();
    if (view_) view_->Release();
    core_ = nullptr;
    view_ = nullptr;
  }
  uiWebView* Controller() { return reinterpret_cast<uiWebView*>(&controller_); }
  int Write(uint32_t key, int32_t value, uiWebView* controller) {
    uint32_t size = 4;
    return s_->Access(controller, UI_SETTING_WRITE, key, &value, &size, 0);
  }
  int32_t Stored(uint32_t key) {
    int32_t value = int32_t(0xDEADBEEF);
    uint32_t size = 4;
    if (s_->Access(nullptr, UI_SETTING_READ, key, &value, &size, 0) != 1) return int32_t(0xDEADBEEF);
    return value;
  }
  int CoreBool(uint32_t id) {
    uint8_t v = 0xEE;
    return fw_Succeeded(core_->GetBool(id, &v)) ? v : -1;  // -1: never set
  }

  uiSettings* s_ = nullptr;
  IEngineView* view_ = nullptr;
  IEngineSettings* core_ = nullptr;
  TestController controller_;
};

TEST_F(SettingsCoreTest, BooleanKeysGoToTheirProperties) {
  const struct {
    uint32_t key;
    uint32_t property;
  } cases[] = {{KEY_JAVA_SCRIPT, 9},
               {KEY_XML_STYLESHEET, 11},
               {KEY_LOAD_MULTIMEDIA, 5},
               {KEY_HANDHELD_MEDIA, CORE_SETTING_HANDHELD_MEDIA}};
  for (const auto& c : cases) {
    ASSERT_EQ(Write(c.key, 0, Controller()), 1) << c.key;
    EXPECT_EQ(CoreBool(c.property), 0) << c.key;
    EXPECT_EQ(Stored(c.key) & 0xff, 0) << c.key;
    ASSERT_EQ(Write(c.key, 1, Controller()), 1) << c.key;
    EXPECT_EQ(CoreBool(c.property), 1) << c.key;
    EXPECT_EQ(Stored(c.key) & 0xff, 1) << c.key;
  }
}

TEST_F(SettingsCoreTest, HandheldMediaLeavesTheScriptPropertyAlone) {
  ASSERT_NE(CORE_SETTING_HANDHELD_MEDIA, 9u);
  ASSERT_EQ(Write(KEY_JAVA_SCRIPT, 1, Controller()), 1);
  ASSERT_EQ(Write(KEY_HANDHELD_MEDIA, 0, Controller()), 1);
  EXPECT_EQ(CoreBool(9), 1);
  EXPECT_EQ(CoreBool(CORE_SETTING_HANDHELD_MEDIA), 0);
}

TEST_F(SettingsCoreTest, WithoutAControllerOnlyTheStoreChanges) {
  ASSERT_EQ(Write(KEY_JAVA_SCRIPT, 1, Controller()), 1);
  ASSERT_EQ(Write(KEY_JAVA_SCRIPT, 0, nullptr), 1);
  EXPECT_EQ(CoreBool(9), 1);
  EXPECT_EQ(Stored(KEY_JAVA_SCRIPT) & 0xff, 0);
  Stop();
  EXPECT_NE(FileText().find("JAVA_SCRIPT=bool:false\r\n"), std::string::npos);
}

TEST_F(SettingsCoreTest, TextModeFlipsPropertyFourOnlyWhenItEqualsTheNewValue) {
  // Never set: the read fails and the property stays unset.
  ASSERT_EQ(Write(KEY_TEXT_MODE, 1, Controller()), 1);
  EXPECT_EQ(CoreBool(4), -1);
  const struct {
    uint8_t before;
    int32_t written;
    int after;
  } cases[] = {{1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}};
  for (const auto& c : cases) {
    ASSERT_TRUE(fw_Succeeded(core_->SetBool(4, c.before, 0)));
    ASSERT_EQ(Write(KEY_TEXT_MODE, c.written, Controller()), 1);
    EXPECT_EQ(CoreBool(4), c.after) << int(c.before) << " " << c.written;
    EXPECT_EQ(Stored(KEY_TEXT_MODE) & 0xff, c.written);
  }
}

TEST_F(SettingsCoreTest, IntegerKeysGoToTheirProperties) {
  const struct {
    int32_t written;
    int32_t mode;
  } buffering[] = {{0, 3}, {1, 4}, {2, 5}, {7, 5}, {-1, 5}};
  for (const auto& c : buffering) {
    ASSERT_EQ(Write(KEY_DOUBLE_BUFFERING, c.written, Controller()), 1);
    int32_t mode = 0;
    ASSERT_TRUE(fw_Succeeded(core_->GetInt(2, &mode)));
    EXPECT_EQ(mode, c.mode) << c.written;
    EXPECT_EQ(Stored(KEY_DOUBLE_BUFFERING), c.written);
  }
  ASSERT_EQ(Write(KEY_DEFAULT_FONT_HEIGHT, 22, Controller()), 1);
  int32_t height = 0;
  ASSERT_TRUE(fw_Succeeded(core_->GetInt2(CORE_SETTING_FONT_HEIGHT, &height)));
  EXPECT_EQ(height, 22);
  EXPECT_EQ(Stored(KEY_DEFAULT_FONT_HEIGHT), 22);

  ASSERT_EQ(Write(KEY_SMART_FRAME, 0, Controller()), 1);
  EXPECT_EQ(CoreBool(1), 0);
  EXPECT_EQ(CoreBool(2), 0);
  EXPECT_EQ(Stored(KEY_SMART_FRAME) & 0xff, 0);
}

TEST_F(SettingsCoreTest, CharsetNumbersBecomeNames) {
  const struct {
    int32_t value;
    const char* name;
  } cases[] = {{0, "US-ASCII"}, {1, "ISO-8859-1"}, {2, "UTF-16BE"}, {3, "UTF-16LE"},
               {4, "UTF-8"},    {5, "Big5"},       {6, "EUC-KR"},   {9, "EUC-KR"}, {-3, "EUC-KR"}};
  for (const auto& c : cases) {
    ASSERT_EQ(Write(KEY_WEBVIEW_DEFAULT_CHARSET, c.value, Controller()), 1);
    char16_t buffer[32] = {};
    int32_t length = 32;
    ASSERT_TRUE(fw_Succeeded(core_->GetString(CORE_SETTING_DEFAULT_CHARSET, buffer, &length)));
    EXPECT_EQ(std::u16string(buffer), std::u16string(c.name, c.name + std::strlen(c.name))) << c.value;
    EXPECT_EQ(Stored(KEY_WEBVIEW_DEFAULT_CHARSET), c.value);
  }
}

TEST_F(SettingsCoreTest, TextZoomLivesInTheViewOnly) {
  ASSERT_EQ(Write(KEY_FONT_ZOOM_LEVEL, 150, Controller()), 1);
  float zoom = 0;
  ASSERT_TRUE(fw_Succeeded(view_->GetTextZoom(&zoom)));
  EXPECT_FLOAT_EQ(zoom, 1.5f);
  int32_t value = 0;
  uint32_t size = 4;
  ASSERT_EQ(s_->Access(Controller(), UI_SETTING_READ, KEY_FONT_ZOOM_LEVEL, &value, &size, 0), 1);
  EXPECT_EQ(value, 150);
  // Rounded to the nearest percent.
  ASSERT_TRUE(fw_Succeeded(view_->SetTextZoom(0.337f)));
  ASSERT_EQ(s_->Access(Controller(), UI_SETTING_READ, KEY_FONT_ZOOM_LEVEL, &value, &size, 0), 1);
  EXPECT_EQ(value, 34);
  Stop();
  EXPECT_EQ(FileText().find("FONT_ZOOM"), std::string::npos);
}

TEST_F(SettingsCoreTest, OtherKeysLeaveTheViewAlone) {
  ASSERT_EQ(Write(KEY_FLASH, 0, Controller()), 1);
  ASSERT_EQ(Write(KEY_CACHE, 99, Controller()), 1);
  for (uint32_t id = 0; id < 16; ++id) EXPECT_EQ(CoreBool(id), -1) << id;
  int32_t v = 0;
  EXPECT_FALSE(fw_Succeeded(core_->GetInt(2, &v)));
  EXPECT_EQ(Stored(KEY_CACHE), 99);
}

TEST_F(SettingsCoreTest, AFailingViewStillLetsEveryWriteReachTheStore) {
  FailingView failing;
  controller_.view = &failing;
  const struct {
    uint32_t key;
    int32_t value;
    int32_t mask;  // a boolean is read as its low byte
  } cases[] = {{KEY_JAVA_SCRIPT, 0, 0xff},      {KEY_TEXT_MODE, 1, 0xff},
               {KEY_SMART_FRAME, 0, 0xff},      {KEY_DOUBLE_BUFFERING, 1, -1},
               {KEY_WEBVIEW_DEFAULT_CHARSET, 5, -1}, {KEY_DEFAULT_FONT_HEIGHT, 12, -1},
               {KEY_HISTORY_ITEM_COUNT, 17, -1}};
  for (const auto& c : cases) {
    ASSERT_EQ(Write(c.key, c.value, Controller()), 1) << c.key;
    EXPECT_EQ(Stored(c.key) & c.mask, c.value) << c.key;
  }
  EXPECT_EQ(failing.settingsAsked, 6);
  // The text zoom is taken by the view even when it refuses it, and a read
  // with a failing view fails.
  ASSERT_EQ(Write(KEY_FONT_ZOOM_LEVEL, 120, Controller()), 1);
  EXPECT_EQ(failing.zoomSet, 1);
  int32_t value = -1;
  uint32_t size = 4;
  EXPECT_EQ(s_->Access(Controller(), UI_SETTING_READ, KEY_FONT_ZOOM_LEVEL, &value, &size, 0), 0);
  EXPECT_EQ(value, -1);
}

TEST_F(SettingsCoreTest, HistoryCountGoesToTheHistoryAndIsStored) {
  FailingView failing;
  RecordingHistory history;
  failing.history = &history;
  controller_.view = &failing;
  ASSERT_EQ(Write(KEY_HISTORY_ITEM_COUNT, 25, Controller()), 1);
  EXPECT_EQ(history.maxCount, 25);
  EXPECT_EQ(Stored(KEY_HISTORY_ITEM_COUNT), 25);
  // A view without a history keeps nothing, so the value is stored anyway.
  failing.history = nullptr;
  ASSERT_EQ(Write(KEY_HISTORY_ITEM_COUNT, 31, Controller()), 1);
  EXPECT_EQ(Stored(KEY_HISTORY_ITEM_COUNT), 31);
  Stop();
  EXPECT_NE(FileText().find("HISTORY_ITEM_COUNT=int:31\r\n"), std::string::npos);
}

}  // namespace
}  // namespace settingstest
