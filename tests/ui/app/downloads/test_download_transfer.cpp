// The download manager and its transfer against real servers on 127.0.0.1:
// memory mode and its limit (beyond which the object goes to its file),
// failures and their statuses, file mode with
// the temporary file, storage that is or runs full, resuming with a Range header (nginx) and restarting
// when the range is ignored (the Python server), the descriptor file, the
// end notification, URL classes and resolving, unique names and the step
// machine's refusals.
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>

#include "framework/fwMemory.h"
#include "tests/ui/app/downloads/download_fixture.h"
#include "ui/app/base/uiPort.h"

namespace dltest {
namespace {

// ------------------------------------------------------------ memory mode

TEST_F(DownloadTest, MemoryModeKeepsTheObjectOrFailsWithItsStatus) {
  struct Case {
    std::string path;
    int32_t status;  // 0: done
    size_t size;
    bool onFile;  // more than memory keeps: the object went to its file
  } cases[] = {
      {"/bytes/a.mp3?n=5000", 0, 5000, false},
      // Without a length the buffer grows as the bytes come.
      {"/chunked/c.mp3?n=70000", 0, 70000, false},
      {"/bytes/e.mp3?n=0", UI_DL_NO_MEMORY, 0, false},
      // Announced above the limit, or growing past it: the file.
      {"/bytes/l.mp3?n=1048577", 0, 1048577, true},
      {"/chunked/m.mp3?n=1048577", 0, 1048577, true},
      {"/missing", 404, 0, false},
      {"/page", UI_DL_NOT_ACCEPTABLE, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    driver_->steps.clear();
    driver_->callbacks.clear();
    ASSERT_EQ(StartDownload(DlUrl(c.path)), UI_DL_STEP_DONE);
    uiOmaDownloadAgent* transfer = Manager()->Transfer();
    ASSERT_NE(transfer, nullptr);
    if (c.status == 0) {
      ASSERT_TRUE(WaitCallback(UI_DLCB_DONE));
      EXPECT_EQ(Manager()->State(), UI_DLSTATE_FINISHED);
      const std::string savePath = "download/" + c.path.substr(c.path.rfind('/') + 1, 5);
      if (c.onFile) {
        EXPECT_EQ(transfer->Mode(), UI_DL_FILE_MODE);
        EXPECT_EQ(transfer->DataLength(), 0u);
        EXPECT_TRUE(SameBytes(ReadDeviceFile(savePath), Bytes(c.size)));
      } else {
        ASSERT_EQ(transfer->DataLength(), c.size);
        EXPECT_TRUE(SameBytes(std::string(reinterpret_cast<const char*>(transfer->Data()), c.size), Bytes(c.size)));
      }
      EXPECT_FALSE(driver_->progress.empty());
      EXPECT_STREQ(transfer->SavePath(), savePath.c_str());
    } else {
      ASSERT_TRUE(WaitCallback(UI_DLCB_FAILED));
      EXPECT_EQ(driver_->callbacks.back().second, uintptr_t(c.status));
      EXPECT_EQ(Manager()->State(), UI_DLSTATE_FAILED);
      EXPECT_TRUE(Manager()->Idle());
    }
    // The permission was asked first.
    ASSERT_FALSE(driver_->callbacks.empty());
    EXPECT_EQ(driver_->callbacks.front().first, UI_DLCB_ASK_START);
    uiDownloadManager::Destroy();
  }
}

TEST_F(DownloadTest, AnHtmlAnswerFailsAtCompletionWhenItCameInOneBlock) {
  // Small enough for one block: nothing kept, 953 at the end.
  ASSERT_EQ(StartDownload(DlUrl("/page")), UI_DL_STEP_DONE);
  ASSERT_TRUE(WaitCallback(UI_DLCB_FAILED));
  EXPECT_EQ(driver_->callbacks.back().second, uintptr_t(UI_DL_NOT_ACCEPTABLE));
  EXPECT_EQ(Manager()->Transfer() ? Manager()->Transfer()->DataLength() : 0u, 0u);
}

// ------------------------------------------------------------ file mode

TEST_F(DownloadTest, FileModeMovesTheTemporaryFileToAUniqueSavePath) {
  uiDownloadManager::Instance();
  WriteDeviceFile("download/f.mp3", "older");
  ASSERT_EQ(StartDownload(DlUrl("/bytes/f.mp3?n=300000"), UI_DL_FILE_MODE, "download/f.mp3.part"),
            UI_DL_STEP_DONE);
  ASSERT_TRUE(WaitCallback(UI_DLCB_DONE));
  EXPECT_STREQ(Manager()->Transfer()->SavePath(), "download/f_000.mp3");
  EXPECT_TRUE(SameBytes(ReadDeviceFile("download/f_000.mp3"), Bytes(300000)));
  EXPECT_EQ(ReadDeviceFile("download/f.mp3"), "older") << "the file that was there stays";
  EXPECT_FALSE(DeviceFileExists("download/f.mp3.part"));
}

// A platform whose download storage has room for `free` bytes.
struct SmallStoragePlatform : uiPortPlatform {
  uint32_t free = 0;
  uint32_t GetFreeDownloadSpace() override { return free; }
};

// Storage that fills: an object longer than the room the platform reports
// fails with 901 before anything is written; storage that runs full under
// the transfer (the process may write no file past 100,000 bytes) fails
// with 955 and the part written is removed. The file that was in the
// folder stays as it was.
TEST_F(DownloadTest, FullStorageFailsAndRemovesOnlyThePartWritten) {
  uiDownloadManager::Instance();
  WriteDeviceFile("download/keep.mp3", "kept");
  SmallStoragePlatform platform;
  platform.free = 150000;
  uiPortPlatform* previous = ui_PortSetPlatform(&platform);
  ASSERT_EQ(StartDownload(DlUrl("/bytes/full.mp3?n=200000"), UI_DL_FILE_MODE, "download/full.tmp"),
            UI_DL_STEP_DONE);
  const bool roomFailed = WaitStep(UI_DLSTEP_FAILED);
  ui_PortSetPlatform(previous);
  ASSERT_TRUE(roomFailed);
  EXPECT_EQ(driver_->steps.back().value, uintptr_t(UI_DL_NO_MEMORY));
  EXPECT_FALSE(DeviceFileExists("download/full.tmp"));
  EXPECT_FALSE(DeviceFileExists("download/full.mp3"));

  // The same object with room reported, on storage that fills at 100,000.
  uiDownloadManager::Destroy();
  driver_->steps.clear();
  driver_->callbacks.clear();
  rlimit before = {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  void (*signalBefore)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 100000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  ASSERT_EQ(StartDownload(DlUrl("/bytes/full.mp3?n=200000"), UI_DL_FILE_MODE, "download/full.tmp"),
            UI_DL_STEP_DONE);
  const bool writeFailed = WaitStep(UI_DLSTEP_FAILED);
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, signalBefore);
  ASSERT_TRUE(writeFailed);
  EXPECT_EQ(driver_->steps.back().value, uintptr_t(UI_DL_FILE_ERROR));
  EXPECT_GT(Manager()->Transfer()->Received(), 0u);
  EXPECT_FALSE(DeviceFileExists("download/full.tmp")) << "the part written is removed";
  EXPECT_FALSE(DeviceFileExists("download/full.mp3"));
  EXPECT_EQ(ReadDeviceFile("download/keep.mp3"), "kept");
}

TEST_F(DownloadTest, AResumeAsksForTheRestAndARestartedAnswerBeginsTheFileAgain) {
  const std::string object = Bytes(400000);
  // nginx serves ranges; slowly, so that the cancel comes in the middle.
  peer::NginxServer nginx("location / { limit_rate 100k; access_log ranges.log ranges; }", {{"www/r.mp3", object}}, 60,
                          "log_format ranges '$status [$http_range]';");
  ASSERT_NE(nginx.port(), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(nginx.port()) + "/r.mp3";
  ASSERT_EQ(StartDownload(url, UI_DL_FILE_MODE, "download/r.tmp"), UI_DL_STEP_DONE);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return !driver_->progress.empty() || driver_->Saw(4); }, 30000));
  ASSERT_FALSE(driver_->Saw(4)) << driver_->steps.back().value;
  // The user cancels: the request goes, the file stays for a resume.
  EXPECT_EQ(Manager()->Step(UI_DLSTEP_ANSWER, UI_DLANSWER_CANCEL), UI_DL_STEP_DONE);
  EXPECT_TRUE(driver_->Called(UI_DLCB_CANCELLED));
  EXPECT_EQ(Manager()->State(), UI_DLSTATE_CANCELLED);
  const uint32_t kept = Manager()->Transfer()->BytesSinceStart();
  ASSERT_GT(kept, 0u);
  ASSERT_LT(kept, object.size());
  EXPECT_TRUE(SameBytes(ReadDeviceFile("download/r.tmp"), object.substr(0, kept)));
  // Resumed: a Range request for the rest, appended to the file.
  EXPECT_EQ(Manager()->Step(UI_DLSTEP_ANSWER, UI_DLANSWER_RESUME), UI_DL_STEP_DONE);
  EXPECT_EQ(Manager()->Transfer()->ResumeFlag(), 1);
  EXPECT_EQ(Manager()->Transfer()->ResumeOffset(), kept);
  ASSERT_TRUE(WaitCallback(UI_DLCB_DONE, 20000));
  // The cancelled request is logged when nginx finds its connection gone,
  // which may come after the resumed one.
  std::vector<std::string> log = nginx.LogLines("ranges.log", 2);
  std::sort(log.begin(), log.end());
  EXPECT_EQ(log, (std::vector<std::string>{"200 [-]", "206 [bytes=" + std::to_string(kept) + "-]"}));
  EXPECT_TRUE(SameBytes(ReadDeviceFile("download/r.mp3"), object));
  EXPECT_FALSE(DeviceFileExists("download/r.tmp"));

  // The Python server ignores the range and sends everything again: the
  // file starts over instead of holding the first half twice.
  uiDownloadManager::Destroy();
  driver_->callbacks.clear();
  driver_->progress.clear();
  ASSERT_EQ(StartDownload(DlUrl("/stall/s.mp3?n=200000"), UI_DL_FILE_MODE, "download/s.tmp"), UI_DL_STEP_DONE);
  ASSERT_TRUE(engine_->host().PumpUntil(
      [&] { return !driver_->progress.empty() && driver_->progress.back() >= 100000; }, 30000));
  EXPECT_EQ(Manager()->Step(UI_DLSTEP_ANSWER, UI_DLANSWER_CANCEL), UI_DL_STEP_DONE);
  // The stalled server answers the resumed request with the whole object
  // (half of it, then nothing): the file holds the new answer's bytes.
  EXPECT_EQ(Manager()->Step(UI_DLSTEP_ANSWER, UI_DLANSWER_RESUME), UI_DL_STEP_DONE);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Manager()->Transfer()->ResumeOffset() == 0; }, 30000))
      << "the restart forgets the offset";
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Manager()->Transfer()->BytesSinceStart() >= 100000; }, 30000));
  // A second cancel closes the file.
  EXPECT_EQ(Manager()->Step(UI_DLSTEP_ANSWER, UI_DLANSWER_CANCEL), UI_DL_STEP_DONE);
  EXPECT_TRUE(SameBytes(ReadDeviceFile("download/s.tmp"), Bytes(200000).substr(0, 100000)));
  const std::vector<std::string>& lines = ServerLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "req GET /stall/s.mp3?n=200000"), 2);
}

// A download descriptor is kept in its file; the agent then fetches the
// object it names and tells the descriptor's install-notify address that it
// arrived ("900 Success"). A descriptor that names no object fails with 906.
TEST_F(DownloadTest, ADescriptorIsKeptAndTheObjectItNamesFetchedAndNotified) {
  ASSERT_EQ(StartDownload(DlUrl("/descriptor")), UI_DL_STEP_DONE);
  ASSERT_TRUE(WaitCallback(UI_DLCB_DONE));
  EXPECT_EQ(ReadDeviceFile("Download/OMA.dd").rfind("<?xml version=\"1.0\"?><media", 0), 0u);
  EXPECT_NE(ReadDeviceFile("Download/OMA.dd").find("</media>"), std::string::npos);
  EXPECT_TRUE(Manager()->Transfer()->IsContent());
  EXPECT_EQ(Manager()->Transfer()->Received(), 10u) << "the object's bytes, not the descriptor's";
  EXPECT_STREQ(Manager()->Transfer()->InstallNotifyUri(), DlUrl("/notify").c_str());
  EXPECT_TRUE(driver_->Called(UI_DLCB_NOTIFIED));
  EXPECT_FALSE(driver_->Saw(UI_DLSTEP_FAILED));
  const std::vector<std::string>& lines = ServerLines(200);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "req GET /sized/10/x.mp3"), lines.end());
  auto post = std::find(lines.begin(), lines.end(), "req POST /notify");
  ASSERT_NE(post, lines.end());
  ASSERT_LT(post + 1, lines.end());
  EXPECT_EQ(*(post + 1), "body 900 Success");

  uiDownloadManager::Destroy();
  driver_->callbacks.clear();
  driver_->steps.clear();
  ASSERT_EQ(StartDownload(DlUrl("/descriptor?object=none")), UI_DL_STEP_DONE);
  ASSERT_TRUE(WaitStep(UI_DLSTEP_FAILED));
  EXPECT_EQ(driver_->steps.back().value, uintptr_t(UI_DL_INVALID_DESCRIPTOR));
}

// ------------------------------------------------------------ the notification

// A platform that names an address for the end notification.
struct NotifyingPlatform : uiPortPlatform {
  std::string url;
  void FillOmaBuffers(const char*, int32_t, char* urlBuffer, char*) override {
    std::snprintf(urlBuffer, UI_DL_NOTIFY_URL_SIZE, "%s", url.c_str());
  }
};

TEST_F(DownloadTest, ACarrierDownloadSendsItsStatusAndEndsWhenTheNotificationDid) {
  const std::string carrier = "pravon:download/start?url=" + DlUrl("/sized/2000/n.mp3") + "?x=1&size=2000&object=audio";
  // The platform names an address: the server gets "900 Success".
  NotifyingPlatform platform;
  platform.url = DlUrl("/notify");
  uiPortPlatform* previous = ui_PortSetPlatform(&platform);
  ASSERT_EQ(StartDownload(carrier), UI_DL_STEP_DONE);
  EXPECT_EQ(Manager()->UrlClass(), UI_DLURL_CARRIER);
  ASSERT_TRUE(WaitCallback(UI_DLCB_DONE));
  ui_PortSetPlatform(previous);
  EXPECT_TRUE(driver_->Called(UI_DLCB_NOTIFIED));
  EXPECT_TRUE(Manager()->Transfer()->Notified());
  const std::vector<std::string>& lines = ServerLines(200);
  auto post = std::find(lines.begin(), lines.end(), "req POST /notify");
  ASSERT_NE(post, lines.end());
  ASSERT_LT(post + 2, lines.end());
  EXPECT_EQ(*(post + 1), "body 900 Success");
  EXPECT_EQ(*(post + 2), "type text/plain");

  // With the device's hooks there is no address: {10, 0} after 2000 ms.
  uiDownloadManager::Destroy();
  driver_->callbacks.clear();
  driver_->steps.clear();
  ASSERT_EQ(StartDownload(carrier), UI_DL_STEP_DONE);
  ASSERT_TRUE(WaitCallback(UI_DLCB_NOTIFIED));
  const uint32_t notified = GetTickCount();
  ASSERT_TRUE(WaitStep(UI_DLSTEP_NOTIFIED, 15000));
  EXPECT_GE(GetTickCount() - notified, 1800u);
  EXPECT_EQ(Manager()->State(), UI_DLSTATE_FINISHED);
  EXPECT_EQ(driver_->steps.back().value, 0u);
}

TEST_F(DownloadTest, StatusTextsFollowTheTable) {
  EXPECT_STREQ(uiDownloadTransfer::StatusText(900).GetString(), "900 Success");
  EXPECT_STREQ(uiDownloadTransfer::StatusText(902).GetString(), "902 User Canceled");
  EXPECT_STREQ(uiDownloadTransfer::StatusText(953).GetString(), "953 Non-Acceptable Content");
  EXPECT_STREQ(uiDownloadTransfer::StatusText(955).GetString(), "955");
  EXPECT_STREQ(uiDownloadTransfer::StatusText(404).GetString(), "404");
}

// ------------------------------------------------------------ URLs and names

TEST_F(DownloadTest, UrlClassesAndResolving) {
  EXPECT_EQ(uiDownloadManager::ClassOfUrl("http://a.b/c.mp3"), UI_DLURL_PLAIN);
  EXPECT_EQ(uiDownloadManager::ClassOfUrl("pravon:download/start?url=http://a/b.mp3"), UI_DLURL_CARRIER);
  EXPECT_EQ(uiDownloadManager::ClassOfUrl("zeduri:download?source=http://a/b.3gp"), UI_DLURL_CARRIER_STREAM);
  EXPECT_EQ(uiDownloadManager::ClassOfUrl("zeduri:x?cid=4"), UI_DLURL_CARRIER_STREAM);

  struct Case {
    std::string url;
    bool prepared;
    const char* fileName;
  } cases[] = {
      {"pravon:download/start?url=http://h.example/obj/b.mp3?x=1&size=100&object=audio%2Fmpeg", true, "b.mp3"},
      // No "object=": refused.
      {"pravon:download/start?url=http://h.example/obj/b.mp3?x=1&size=100", false, ""},
      // A base shorter than 8 characters.
      {"pravon:download/start?url=http:/a?size=1&object=x", false, ""},
      // Escapes are decoded, and "status=" cuts the rest.
      {"http://h.example/d/my%20song.mp3", true, "my song.mp3"},
      {"http://h.example/d/z.mp3?status=http://q/w.mp3", true, "z.mp3"},
      // Names that would leave "download" or name nothing.
      {"http://h.example/d/%2e%2e", false, ""},
      {"http://h.example/d/a%5c..%5cb", false, ""},
      {"http://h.example/d/a%01b", false, ""},
      {"http://h.example/d/", false, ""},
      {"http://h.example/" + std::string(2100, 'a'), false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    driver_->steps.clear();
    driver_->autoStep = false;
    uiDownloadManager* manager = uiDownloadManager::Instance();
    manager->SetListener(driver_, &Driver::Callback);
    const int32_t answer = manager->Start(driver_->Native(), c.url.c_str(), "audio/mpeg", nullptr, 0);
    EXPECT_EQ(answer, c.prepared ? UI_DL_STEP_DONE : UI_DL_STEP_PREPARE_FAILED);
    if (c.prepared) {
      EXPECT_STREQ(manager->Transfer()->FileName(), c.fileName);
      EXPECT_EQ(std::string(manager->Transfer()->SavePath()), std::string("download/") + c.fileName);
    }
    Pump(20);
    // A failed preparation posts {4, 2}; a prepared one {1, 0}.
    ASSERT_FALSE(driver_->steps.empty());
    EXPECT_EQ(driver_->steps.front().code, c.prepared ? 1u : 4u);
    EXPECT_EQ(driver_->steps.front().value, c.prepared ? 0u : 2u);
    uiDownloadManager::Destroy();
  }
  // The carrier URL's size and object.
  uiDownloadManager* manager = uiDownloadManager::Instance();
  manager->SetListener(driver_, &Driver::Callback);
  manager->Start(driver_->Native(), cases[0].url.c_str(), "audio/mpeg", nullptr, 0);
  EXPECT_EQ(manager->Transfer()->Size(), 100);
  EXPECT_STREQ(manager->Transfer()->Url(), "http://h.example/obj/b.mp3");
  // A named file is taken as it is.
  manager->Start(driver_->Native(), "http://h.example/x", "audio/mpeg", "download/sound/mine.mp3", 0);
  EXPECT_EQ(manager->UrlClass(), UI_DLURL_NAMED_FILE);
  EXPECT_STREQ(manager->Transfer()->SavePath(), "download/sound/mine.mp3");
  EXPECT_STREQ(manager->Transfer()->TempPath(), "download/sound/mine.mp3.tmp");
}

TEST_F(DownloadTest, UniqueNamesAndTheFourFolders) {
  uiDownloadManager::Instance();
  // The folders are there: files can be made in them.
  for (const char* folder : {"download/image", "download/sound", "download/document"}) {
    WriteDeviceFile(std::string(folder) + "/probe", "x");
    EXPECT_TRUE(DeviceFileExists(std::string(folder) + "/probe")) << folder;
  }
  auto unique = [](const char* path) {
    char* made = ui_MakeUniqueFileName(path);
    std::string text = made ? made : "(null)";
    fw_Free(made);
    return text;
  };
  EXPECT_EQ(unique("download/a.b.txt"), "download/a.b.txt");
  WriteDeviceFile("download/a.b.txt", "x");
  EXPECT_EQ(unique("download/a.b.txt"), "download/a_000.txt");
  WriteDeviceFile("download/a_000.txt", "x");
  EXPECT_EQ(unique("download/a.b.txt"), "download/a_001.txt");
  WriteDeviceFile("download/noext", "x");
  EXPECT_EQ(unique("download/noext"), "download/noext_000");
}

TEST_F(DownloadTest, TheStepMachineRefusesWhatDoesNotFit) {
  driver_->autoStep = false;
  ASSERT_EQ(StartDownload(DlUrl("/stall/w.mp3?n=100000")), UI_DL_STEP_DONE);
  uiDownloadManager* manager = Manager();
  EXPECT_EQ(manager->State(), UI_DLSTATE_PREPARED);
  // The popup's dismissal is refused in every state.
  EXPECT_EQ(manager->Step(UI_DLSTEP_POPUP_CLOSED, 0), UI_DL_STEP_REFUSED);
  EXPECT_EQ(manager->Step(UI_DLSTEP_COMPLETE, 0), UI_DL_STEP_REFUSED);
  // Without permission the transfer does not start.
  driver_->callbackAnswer = 0;
  EXPECT_EQ(manager->Step(UI_DLSTEP_PREPARED, 0), UI_DL_STEP_NOT_PERMITTED);
  EXPECT_TRUE(manager->Idle());
  driver_->callbackAnswer = 1;
  EXPECT_EQ(manager->Step(UI_DLSTEP_PREPARED, 0), UI_DL_STEP_REFUSED) << "state 5 takes no second start";
  manager->Start(driver_->Native(), DlUrl("/stall/w.mp3?n=100000").c_str(), "audio/mpeg", nullptr, 0);
  EXPECT_EQ(manager->Step(UI_DLSTEP_PREPARED, 0), UI_DL_STEP_DONE);
  EXPECT_EQ(manager->State(), UI_DLSTATE_RUNNING);
  EXPECT_FALSE(manager->Idle());
  EXPECT_EQ(manager->Step(UI_DLSTEP_POPUP_CLOSED, 0), UI_DL_STEP_REFUSED);
  EXPECT_EQ(manager->Step(UI_DLSTEP_ANSWER, UI_DLANSWER_RESUME), UI_DL_STEP_DONE) << "nothing to resume yet";
  EXPECT_EQ(manager->Step(UI_DLSTEP_NOTIFIED, 0), UI_DL_STEP_DONE);
  // Cancel: 902 and callback 3; then only a resume is taken of code 2.
  EXPECT_EQ(manager->Step(UI_DLSTEP_ANSWER, UI_DLANSWER_CANCEL), UI_DL_STEP_DONE);
  EXPECT_EQ(driver_->callbacks.back().first, UI_DLCB_CANCELLED);
  EXPECT_TRUE(manager->Cancelled());
  EXPECT_EQ(manager->Step(UI_DLSTEP_ANSWER, UI_DLANSWER_CANCEL), UI_DL_STEP_REFUSED);
  EXPECT_EQ(manager->Step(UI_DLSTEP_POPUP_CLOSED, 0), UI_DL_STEP_REFUSED);
  EXPECT_EQ(manager->Step(UI_DLSTEP_NOTIFIED, 0), UI_DL_STEP_DONE);
  // A failure moves to state 9, which then takes only the notification.
  EXPECT_EQ(manager->Step(UI_DLSTEP_FAILED, 952), UI_DL_STEP_DONE);
  EXPECT_EQ(manager->State(), UI_DLSTATE_FAILED);
  EXPECT_EQ(driver_->callbacks.back(), std::make_pair(int32_t(UI_DLCB_FAILED), uintptr_t(952)));
  EXPECT_EQ(manager->Step(UI_DLSTEP_NOTIFIED, 0), UI_DL_STEP_DONE);
  EXPECT_EQ(manager->Step(UI_DLSTEP_PREPARED, 0), UI_DL_STEP_REFUSED);
  // A finished download takes nothing, not even a failure.
  manager->Start(driver_->Native(), DlUrl("/bytes/q.mp3?n=10").c_str(), "audio/mpeg", nullptr, 0);
  driver_->autoStep = true;
  EXPECT_EQ(manager->Step(UI_DLSTEP_PREPARED, 0), UI_DL_STEP_DONE);
  ASSERT_TRUE(WaitCallback(UI_DLCB_DONE));
  for (uint32_t code : {1u, 2u, 3u, 4u, 10u, 11u}) EXPECT_EQ(manager->Step(code, 4), UI_DL_STEP_REFUSED) << code;
}

}  // namespace
}  // namespace dltest
