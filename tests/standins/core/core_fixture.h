// The core engine's tests: a started library (tests/common/net/engine.h) with the
// stand-in core loaded from its module, the page server of core_server.py
// on 127.0.0.1, and a recording controller that registers the eleven tables
// with a core view as the browser view's controller does and writes down
// every notice it receives, with the arguments it reads back from the core.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/engine/cvEngine.h"
#include "tests/common/net/engine.h"
#include "tests/common/net/peer.h"

namespace coretest {

// A UTF-16 text read with the two-pass protocol through `get`; "<none>" when
// the first pass fails.
std::string ReadText(const std::function<fwResult(char16_t*, int32_t*)>& get);
std::u16string Wide(const std::string& utf8);
std::string Narrow(const std::u16string& text);

class Recorder {
 public:
  Recorder();
  ~Recorder();
  // Creates the view (class 8194) and registers the tables; false when the
  // core does not answer.
  bool Create();

  // Loads a URL in the main frame (a request of class 8198 with "GET").
  void Load(const std::string& url);
  // Pumps the engine until the load ended (frame loaded, or an error that
  // ends it) or the time is up; true when it ended.
  bool Wait(int timeoutMs = 10000);

  // The notices since the last Take, received bytes shown once per run.
  std::vector<std::string> Take();

  IEngineView* view = nullptr;
  IEngineFrame* frame = nullptr;

  // Answers: the before-navigation answer, and the content answer by kind
  // (default: what the browser view answers: shown kinds go on, others are
  // taken away).
  fwResult navigationAnswer = FW_OK;
  std::function<fwResult(int32_t kind)> contentAnswer;
  // The error page handed back for errors other than -999 and 102.
  bool giveErrorPage = true;
  int64_t bytes = 0;
  bool ended = false;

  std::vector<std::string> calls;
  // The last submission the form routine saw: "METHOD action" and each
  // entry as "name=value (type)"; the answer the routine gives.
  std::vector<std::string> submitted;
  fwResult formAnswer = 0x40000000u;
  // How many times the form routine ran.
  int formCalls = 0;

 private:
  void Note(const std::string& text);
  static Recorder* From(uintptr_t controller) { return reinterpret_cast<Recorder*>(controller); }
  static fwResult OnNav(uintptr_t c, int which, IEngineFrame* frame);
  static fwResult OnError(uintptr_t c, IEngineFrame* frame, IEngineError* error);

  coreNavigationTable nav_ = {};
  coreProgressTable progress_ = {};
  coreContentTable content_ = {};
  coreFormTable form_ = {};
};

// The server of the tests' pages (core_server.py).
class PageServer : public peer::ScriptServer {
 public:
  PageServer();
  // The request lines printed until now ("req GET /path {...}").
  std::vector<std::string> Requests() { return Lines(); }
};

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  engine::Engine& E() { return *engine_; }
  // Turns on the setting under which the request writer sends the Referer;
  // false when the setting cannot be written.
  bool AllowReferrer();
  // The host path of a device path ("/corefiles/a.htm"), its folders made;
  // empty when the path has no place under the device root.
  static std::string DeviceFile(const std::string& devicePath);
  // Writes a file at a device path; false when it could not.
  static bool PutDeviceFile(const std::string& devicePath, const std::string& bytes);

  // Set before SetUp: the device root is laid out with its fonts.
  bool withFonts_ = false;
  std::unique_ptr<corvane::testhost::DeviceRoot> root_;
  std::unique_ptr<engine::Engine> engine_;
  std::unique_ptr<Recorder> rec_;
};

}  // namespace coretest
