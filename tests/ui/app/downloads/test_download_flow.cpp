// Downloads end to end on the started library: a page of a download type
// starts the listener through the frame, the progress popup shows (a
// reviewed picture) and its Cancel reaches the manager, a finished download
// is stored under "download/", failures show their notices; the core's
// download-start notice opens the download folder screen (a reviewed
// picture per orientation), which lists folders before files and hands the
// chosen file to the page.
#include <cstring>
#include <string>

#include "framework/fwObject.h"
#include "tests/ui/app/downloads/download_fixture.h"
#include "tests/common/testhost/testhost.h"
#include "ui/app/uiDownloadListener.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/screens/uiDownloadRow.h"
#include "ui/screens/uiDownloadScreen.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPartListView.h"

namespace dltest {
namespace {

struct ScreenSize {
  int width, height;
};

class FlowTest : public DownloadTest, public ::testing::WithParamInterface<ScreenSize> {
 protected:
  void SetUp() override {
    screenWidth_ = GetParam().width;
    screenHeight_ = GetParam().height;
    imagePack_ = true;
    DownloadTest::SetUp();
  }

  uiScreenFactory* Factory() { return Frame()->ScreenFactory(); }
  uiDownloadListener* Listener() { return static_cast<uiDownloadListener*>(Factory()->DownloadListener()); }
  void Navigate(const std::string& url) { HostHandle()->control->Navigate(HostHandle(), url.c_str()); }

  // The whole screen against a reviewed picture of tests/data/downloads.
  void CheckPicture(const std::string& name) {
    const int w = GetParam().width, h = GetParam().height;
    Frame()->Redraw();
    Pump(100);
    const std::vector<uint32_t> screen = engine_->host().Snapshot();
    ASSERT_EQ(screen.size(), size_t(w) * size_t(h));
    const std::string picture = std::string(CORVANE_SOURCE_DIR "/tests/data/downloads/") + name + "_" +
                                std::to_string(w) + "x" + std::to_string(h) + ".png";
    EXPECT_EQ(corvane::testhost::ComparePicture(picture, screen, w, h, 8, "CORVANE_UPDATE_DOWNLOAD_PICTURES"), 0)
        << "differs from its picture (or has none of its size) " << picture;
  }

  ICoreStandInRaise* Seam() {
    ICoreStandInRaise* seam = nullptr;
    uiBrowser* view = Active();
    if (view && view->Controller() && view->Controller()->CoreView())
      fw_QueryInterface(view->Controller()->CoreView(), CORE_IID_STANDIN_RAISE, reinterpret_cast<void**>(&seam));
    return seam;
  }
};

TEST_P(FlowTest, APageOfADownloadTypeIsFetchedStoredAndCanBeCancelled) {
  // A download that stalls half way: the progress popup shows how far.
  Navigate(DlUrl("/stall/song.mp3?n=40000"));
  // The picture waits for the whole first half.
  ASSERT_TRUE(engine_->host().PumpUntil(
      [&] {
        return Factory()->DownloadListener() && Listener()->Popup() &&
               Listener()->Popup()->ProgressCurrent() == 20000;
      },
      30000));
  uiMessageBox* popup = Listener()->Popup();
  EXPECT_EQ(popup->Kind(), UI_MSGBOX_PROGRESS);
  EXPECT_EQ(std::string(popup->Text()).rfind("File Downloading...", 0), 0u) << popup->Text();
  EXPECT_EQ(popup->ProgressTotal(), 40000);
  CheckPicture("progress");
  popup = Listener()->Popup();
  ASSERT_NE(popup, nullptr) << "the box stays while the download runs";
  // Cancel: the manager hears {2, 4}, finishes with 902 and keeps the
  // listener; the popup goes.
  ASSERT_NE(popup->Button3(), nullptr);
  fwRect button;
  popup->Button3()->GetClientRect(&button);
  popup->Button3()->ClientToScreen(&button);
  engine_->host().Tap((button.left + button.right) / 2, (button.top + button.bottom) / 2);
  ASSERT_TRUE(engine_->host().PumpUntil(
      [&] { return Manager() && Manager()->State() == UI_DLSTATE_CANCELLED; }, 15000));
  EXPECT_TRUE(Manager()->Cancelled());
  EXPECT_EQ(Listener()->Popup(), nullptr);
  const viewtest::EventProbe::Seen* status = probe_->Last(EV_DOWNLOAD_STATUS);
  ASSERT_NE(status, nullptr);

  // A whole one: stored under "download/" with the served bytes, and the
  // listener and manager are gone afterwards.
  Navigate(DlUrl("/sized/4096/song.mp3"));
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return DeviceFileExists("download/song.mp3"); }, 30000));
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Factory()->DownloadListener() == nullptr; }, 15000));
  EXPECT_TRUE(SameBytes(ReadDeviceFile("download/song.mp3"), Bytes(4096)));
  EXPECT_EQ(uiDownloadManager::Peek(), nullptr);
  // The same name again is kept beside it.
  Navigate(DlUrl("/sized/10/song.mp3"));
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return DeviceFileExists("download/song_000.mp3"); }, 30000));
  EXPECT_TRUE(SameBytes(ReadDeviceFile("download/song_000.mp3"), Bytes(10)));
}

TEST_P(FlowTest, FailuresShowTheirNotices) {
  struct Case {
    std::string path;
    const char* text;
  } cases[] = {
      {"/sized/0/empty.mp3", "Memory is not enough for download."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Navigate(DlUrl(c.path));
    ASSERT_TRUE(engine_->host().PumpUntil(
        [&] {
          return Factory()->DownloadListener() && Listener()->Popup() &&
                 Listener()->Popup()->Kind() == UI_MSGBOX_TIMED && std::strcmp(Listener()->Popup()->Text(), c.text) == 0;
        },
        30000));
    EXPECT_EQ(uiDownloadManager::Peek(), nullptr) << "a failure ends the manager";
  }
  // Any other status: "Unknown Error!!" and the number after two blanks.
  Navigate(DlUrl("/stall/third.mp3?n=40000"));
  ASSERT_TRUE(engine_->host().PumpUntil(
      [&] { return Manager() && Manager()->State() == UI_DLSTATE_RUNNING; }, 30000));
  EXPECT_EQ(Listener()->Notify(0, UI_DLSTEP_FAILED, 404), 1);
  ASSERT_NE(Listener()->Popup(), nullptr);
  EXPECT_STREQ(Listener()->Popup()->Text(), "Unknown Error!!  (404)");
}

TEST_P(FlowTest, TheFolderScreenListsFoldersThenFilesAndHandsTheChoiceToThePage) {
  ASSERT_TRUE(LoadHost(Url("/page/1")));
  uiDownloadManager::Instance();
  uiDownloadManager::Destroy();
  WriteDeviceFile("download/Zebra.mp3", Bytes(10));
  WriteDeviceFile("download/apple.jpg", Bytes(10));
  WriteDeviceFile("download/notes.txt", Bytes(10));
  WriteDeviceFile("download/image/a.jpg", Bytes(10));
  // The core's download-start notice opens the screen.
  ICoreStandInRaise* seam = Seam();
  ASSERT_NE(seam, nullptr);
  EXPECT_TRUE(fw_Succeeded(seam->RaiseDownload(0, 0, 0)));
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Factory()->Slot(UISLOT_DOWNLOADS) != nullptr; }, 15000));
  auto* screen = dynamic_cast<uiDownloadScreen*>(Factory()->Slot(UISLOT_DOWNLOADS));
  ASSERT_NE(screen, nullptr);
  Pump(400);  // the slide
  std::vector<std::string> names;
  for (uint32_t i = 0; i < screen->EntryCount(); ++i) names.push_back(screen->EntryAt(i)->name);
  EXPECT_EQ(names, (std::vector<std::string>{"document", "image", "sound", "apple.jpg", "notes.txt", "Zebra.mp3"}));
  EXPECT_EQ(screen->List()->GetItemCount(), 6);
  // The fields are a form's fields; at the root the header shows its icon
  // where Back stands inside a folder.
  for (uiHeaderBar* field : {screen->PathField(), screen->NameField()}) {
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->normalSkin[0], 339u);
    EXPECT_EQ(field->focusSkin[2], 603u);
    EXPECT_EQ(field->Margins().left, ui_LayoutMetric(22));
    EXPECT_EQ(field->Margins().right, ui_LayoutMetric(22));
  }
  EXPECT_FALSE(screen->Header()->IsEnabled());
  CheckPicture("folder");

  // A long folder tells that it is busy from its 52nd entry on.
  for (int i = 0; i < 53; ++i) WriteDeviceFile("download/document/f" + std::to_string(100 + i), "x");
  fwEvent many = {UIEV_CLICKED, 0, reinterpret_cast<uintptr_t>(screen->List()), 0};
  uiWindow::DispatchEvent(screen->List(), &many);
  EXPECT_EQ(screen->EntryCount(), 53u);
  EXPECT_EQ(screen->BusyNotices(), 2u);
  ASSERT_NE(screen->Popup(), nullptr);
  EXPECT_STREQ(screen->Popup()->Text(), "Task Processing...");
  fwEvent up = {UIEV_COMMAND_KEY, 0, uintptr_t(UI_COMMAND_CLOSE_BACK), reinterpret_cast<uintptr_t>(screen->Header())};
  screen->OnDialogEvent(uiEvent(up.id, screen, up.param1, up.param2));
  EXPECT_EQ(screen->BusyNotices(), 0u);

  // Into "image" and back.
  fwEvent click = {UIEV_CLICKED, 0, reinterpret_cast<uintptr_t>(screen->List()), 1};
  uiWindow::DispatchEvent(screen->List(), &click);
  EXPECT_STREQ(screen->FolderText().GetString(), "download/image/");
  EXPECT_TRUE(screen->Header()->IsEnabled()) << "Back leads up";
  ASSERT_EQ(screen->EntryCount(), 1u);
  fwEvent back = {UIEV_COMMAND_KEY, 0, uintptr_t(UI_COMMAND_CLOSE_BACK), reinterpret_cast<uintptr_t>(screen->Header())};
  EXPECT_EQ(screen->OnDialogEvent(uiEvent(back.id, screen, back.param1, back.param2)), UI_HANDLED_SUCCESS);
  EXPECT_STREQ(screen->FolderText().GetString(), "download/");
  EXPECT_FALSE(screen->Header()->IsEnabled());
  EXPECT_EQ(screen->OnDialogEvent(uiEvent(back.id, screen, back.param1, back.param2)), UI_HANDLED_SUCCESS);
  EXPECT_STREQ(screen->FolderText().GetString(), "download/") << "the root stays";

  // A new folder: the name's checks, then the folder is listed.
  struct NameCase {
    std::string name;
    const char* notice;  // null: made
  } names_[] = {
      {"", "Folder name is empty."},
      {std::string(246, 'n'), "Name is too long.."},
      {"image", "Folder is Already Exist."},
      {"..", "Folder name is empty."},
      {"songs", nullptr},
  };
  for (const NameCase& c : names_) {
    SCOPED_TRACE(c.name.substr(0, 10));
    EXPECT_EQ(screen->OnCommand(27), UI_HANDLED_SUCCESS);
    fwEvent typed = {EV_TEXT_INPUT_DONE, 0, 0, reinterpret_cast<uintptr_t>(c.name.c_str())};
    screen->OnDialogEvent(uiEvent(typed.id, screen, typed.param1, typed.param2));
    if (c.notice) {
      ASSERT_NE(screen->Popup(), nullptr);
      EXPECT_STREQ(screen->Popup()->Text(), c.notice);
    }
  }
  EXPECT_STREQ(screen->EntryAt(2)->name, "songs");

  // Choosing a file hands "download\<name>" to the page and closes.
  ASSERT_STREQ(screen->EntryAt(6)->name, "Zebra.mp3");
  fwEvent choose = {UIEV_CLICKED, 0, reinterpret_cast<uintptr_t>(screen->List()), 6};
  uiWindow::DispatchEvent(screen->List(), &choose);
  uint32_t texts = 0, closes = 0;
  char last[260] = {};
  ASSERT_TRUE(fw_Succeeded(seam->GetChosenText(&texts, &closes, last, sizeof last)));
  EXPECT_EQ(texts, 1u);
  EXPECT_STREQ(last, "download\\Zebra.mp3");
  EXPECT_STREQ(Frame()->DownloadResultText(), "download\\Zebra.mp3");
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Factory()->Slot(UISLOT_DOWNLOADS) == nullptr; }, 3000));

  // Opened again and cancelled: the page hears that it closed.
  EXPECT_TRUE(fw_Succeeded(seam->RaiseDownload(0, 0, 0)));
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Factory()->Slot(UISLOT_DOWNLOADS) != nullptr; }, 15000));
  screen = dynamic_cast<uiDownloadScreen*>(Factory()->Slot(UISLOT_DOWNLOADS));
  ASSERT_NE(screen, nullptr);
  screen->OnCommand(UI_COMMAND_CLOSE);
  ASSERT_TRUE(fw_Succeeded(seam->GetChosenText(&texts, &closes, last, sizeof last)));
  EXPECT_EQ(closes, 1u);
  EXPECT_EQ(texts, 1u);
  seam->Release();
}

TEST(DownloadRowKinds, ComeFromTheLowerCasedName) {
  struct Case {
    const char* name;
    int32_t kind;
  } cases[] = {
      {"a.TMP.mp3", UIDL_KIND_OTHER}, {"p.JPG", UIDL_KIND_IMAGE}, {"s.wav", UIDL_KIND_AUDIO},
      {"v.mpeg", UIDL_KIND_VIDEO},    {"t.txt", UIDL_KIND_TEXT},  {"w.wgt", UIDL_KIND_WIDGET},
      {"z.zip", UIDL_KIND_ARCHIVE},   {"x.pdf", UIDL_KIND_OTHER},
  };
  for (const Case& c : cases) EXPECT_EQ(uiDownloadScreen::KindOfName(c.name), c.kind) << c.name;
}

// A window of the test that tells when it is deleted.
class Witness : public uiWindow {
 public:
  explicit Witness(bool* deleted) : deleted_(deleted) {}
  ~Witness() override { *deleted_ = true; }

 private:
  bool* deleted_;
};

TEST_F(DownloadTest, WindowsStillOpenWhenTheApplicationEndsGoWithItAndTheLibraryStartsAgain) {
  auto showNotice = [&] {
    HostHandle()->control->Navigate(HostHandle(), DlUrl("/sized/0/empty.mp3").c_str());
    return engine_->host().PumpUntil(
        [&] {
          uiDownloadSink* sink = Frame()->ScreenFactory()->DownloadListener();
          uiMessageBox* popup = sink ? static_cast<uiDownloadListener*>(sink)->Popup() : nullptr;
          return popup && popup->Kind() == UI_MSGBOX_TIMED;
        },
        30000);
  };
  // A failed download's notice is to free itself when its time is up; the
  // application ends before that.
  ASSERT_TRUE(showNotice());
  // Windows below the frame that the frame does not own: one listened to by
  // the other, which is its child and is not deleted by it.
  bool outerGone = false, innerGone = false;
  auto* outer = new Witness(&outerGone);
  auto* inner = new Witness(&innerGone);
  const fwRect rect = {0, 0, 40, 40};
  ASSERT_EQ(outer->Create(Frame(), &rect, UIWS_VISIBLE), 1);
  ASSERT_EQ(inner->Create(outer, &rect, UIWS_VISIBLE), 1);
  ASSERT_TRUE(outer->AddListener(inner));
  uiDownloadManager::Destroy();
  driver_->Destroy();
  delete driver_;
  driver_ = nullptr;

  StopEngine();
  EXPECT_TRUE(outerGone);
  EXPECT_TRUE(innerGone);
  // Started again in the same process, the library finds none of the old
  // windows in its lists and shows the notice again.
  StartEngine();
  ASSERT_NE(Frame(), nullptr);
  EXPECT_TRUE(showNotice());
}

INSTANTIATE_TEST_SUITE_P(Orientations, FlowTest, ::testing::Values(ScreenSize{480, 800}, ScreenSize{800, 480}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace dltest
