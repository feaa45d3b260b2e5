/*
 * Runs a core view for tests and turns what it reports into text. CoreTest starts an engine, then
 * has a Recorder create the view, and Load sends a request through the view's main frame. The view
 * calls back through tables whose controller value is the Recorder's address; the static routines
 * cast it back, append a line to calls and give the answer the test chose. Those routines also set
 * ended, the flag Wait pumps the engine for, so a test runs Load, Wait, then Take. The engine must
 * outlive the Recorder, which holds references to the view and frame.
 */
#include "tests/standins/core/core_fixture.h"

#include <filesystem>
#include <fstream>

#include "framework/fwComponentManager.h"
#include "framework/ids/cvClassIds.h"
#include "middleware/langplugin/lpLangPlugIn.h"
#include "middleware/services/mwSettingsStore.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_strings.h"
#include "standins/core/cvPage.h"

namespace coretest {

namespace {
// The language plug-in's real entry, not the component table's placeholder:
// the library links it whole, so its charsets are there as in the library.
[[maybe_unused]] int (*const kLinkedEntries[])(fwInitBlock*) = {&lp_ComponentEntry};

// Set by SetUp and cleared by TearDown. Recorder::Wait reaches the engine through it, since a
// Recorder keeps no engine pointer.
engine::Engine* g_engine = nullptr;
}  // namespace

std::u16string Wide(const std::string& utf8) { return cv_ToUtf16(utf8); }
std::string Narrow(const std::u16string& text) { return cv_ToUtf8(text); }

std::string ReadText(const std::function<fwResult(char16_t*, int32_t*)>& get) {
  int32_t length = 0;
  if (fw_Failed(get(nullptr, &length)) || length < 1) return "<none>";
  std::u16string text(size_t(length), u'\0');
  if (fw_Failed(get(text.data(), &length))) return "<unreadable>";
  text.resize(size_t(length) - 1);
  return Narrow(text);
}

// ------------------------------------------------------------- recorder

Recorder::Recorder() {
  // Both ends of each range are included: kind 0x402 is shown, 0x403 is taken. A test may replace
  // this function before loading.
  contentAnswer = [](int32_t kind) -> fwResult {
    bool shown = (kind >= 0x1001 && kind <= 0x1012) || (kind >= 0x401 && kind <= 0x402) ||
                 (kind >= 0x801 && kind <= 0x816);
    return shown ? fwResult(0x40200000u) : CORE_ANSWER_CONTENT_TAKEN;
  };
}

// Both references are owned here. Either is null when Create stopped early.
Recorder::~Recorder() {
  if (frame) frame->Release();
  if (view) view->Release();
}

void Recorder::Note(const std::string& text) { calls.push_back(text); }

fwResult Recorder::OnNav(uintptr_t c, int which, IEngineFrame* frame) {
  Recorder* r = From(c);
  switch (which) {
    case 1: {
      std::string text = "start";
      IEngineRequest* request = nullptr;
      frame->GetPendingRequest(&request);
      if (request) {
        text += " " + ReadText([&](char16_t* b, int32_t* n) { return request->GetUrl(b, n); });
        std::string referer =
            ReadText([&](char16_t* b, int32_t* n) { return request->GetHeader(u"Referer", b, n); });
        // A request without the header adds nothing, so the line is just "start" and the URL.
        if (referer != "<none>") text += " referer=" + referer;
        request->Release();
      }
      r->Note(text);
      // Load clears this too; clearing it here covers a navigation that did not come through Load,
      // so Wait does not return on the previous load's end.
      r->ended = false;
      return r->navigationAnswer;
    }
    case 2: r->Note("head"); break;
    case 4: {
      IEnginePage* page = nullptr;
      frame->GetPage(&page);
      // -1 stays in the line when there is no page or no meta list, which sets that apart from a
      // real count of 0.
      int32_t count = -1, status = -1;
      if (page) {
        page->GetStatus(&status);
        IEngineMetaList* meta = nullptr;
        page->GetMetaList(&meta);
        if (meta) {
          meta->GetCount(&count);
          meta->Release();
        }
        page->Release();
      }
      r->Note("document " + std::to_string(status) + " meta=" + std::to_string(count));
      break;
    }
    case 5:
      r->Note("frame-loaded");
      r->ended = true;
      break;
    case 6: r->Note("first-content"); break;
    case 11: r->Note("laid-out"); break;
    case 14: r->Note("focus-reset"); break;
    case 9: r->Note("title " + ReadText([&](char16_t* b, int32_t* n) { return frame->GetTitle(b, n); })); break;
    case 15: r->Note("history"); break;
    default: r->Note("nav" + std::to_string(which)); break;
  }
  return 0x40100000u;
}

// Cancelled does not end the load, while interrupted does and gets its own answer. For other
// errors ended is left alone: Wait is satisfied by the later frame-loaded notice, such as that of
// the error page loaded here. With giveErrorPage false, this routine does nothing towards ending
// the wait.
fwResult Recorder::OnError(uintptr_t c, IEngineFrame* frame, IEngineError* error) {
  Recorder* r = From(c);
  int32_t code = 0, detail = 0;
  error->GetCode(&code);
  error->GetDetail(&detail);
  std::string text = ReadText([&](char16_t* b, int32_t* n) { return error->GetText(b, n); });
  r->Note("error " + std::to_string(code) + " " + std::to_string(detail) + " " + text);
  if (code == CORE_ERROR_CANCELLED || code == CORE_ERROR_INTERRUPTED) {
    if (code == CORE_ERROR_INTERRUPTED) r->ended = true;
    return code == CORE_ERROR_INTERRUPTED ? fwResult(0x80100000u) : fwResult(0x40100000u);
  }
  if (r->giveErrorPage) {
    std::string url = ReadText([&](char16_t* b, int32_t* n) { return error->GetUrl(b, n); });
    std::u16string html = Wide("<html><head><title>Network Error</title></head><body>" + text + "</body></html>");
    std::u16string wideUrl = Wide(url), wideText = Wide(text);
    frame->LoadErrorPage(html.c_str(), wideUrl.c_str(), wideText.c_str());
  }
  return 0x40100000u;
}

bool Recorder::Create() {
  fwComponentManager* cm = fwComponentManager::GetInstance();
  IBase* object = nullptr;
  if (!cm || fw_Failed(cm->CreateInstance(CORE_CLSID_VIEW, &object)) || !object) return false;
  view = static_cast<IEngineView*>(object);
  // From casts this value back to a Recorder, so the object must stay at one address while the
  // view can call it.
  const auto c = reinterpret_cast<uintptr_t>(this);
  nav_.controller = c;
  // The number is the case OnNav switches on. Load errors go to OnError instead, as they carry an
  // error object.
  nav_.OnNavigationStarting = [](uintptr_t c, IEngineView*, IEngineFrame* f) { return OnNav(c, 1, f); };
  nav_.OnRequestStarted = [](uintptr_t c, IEngineView*, IEngineFrame* f) { return OnNav(c, 2, f); };
  nav_.OnLoadError = [](uintptr_t c, IEngineView*, IEngineFrame* f, IEngineError* e) { return OnError(c, f, e); };
  nav_.OnDocumentLoaded = [](uintptr_t c, IEngineView*, IEngineFrame* f) { return OnNav(c, 4, f); };
  nav_.OnFrameLoaded = [](uintptr_t c, IEngineView*, IEngineFrame* f) { return OnNav(c, 5, f); };
  nav_.OnFirstContent = [](uintptr_t c, IEngineView*, IEngineFrame* f) { return OnNav(c, 6, f); };
  nav_.OnTitle = [](uintptr_t c, IEngineView*, IEngineFrame* f) { return OnNav(c, 9, f); };
  nav_.OnLayoutReady = [](uintptr_t c, IEngineView*, IEngineFrame* f) { return OnNav(c, 11, f); };
  nav_.OnFocusReset = [](uintptr_t c, IEngineView*, IEngineFrame* f) { return OnNav(c, 14, f); };
  nav_.OnHistoryChanged = [](uintptr_t c, IEngineView*, IEngineFrame* f) { return OnNav(c, 15, f); };
  progress_.controller = c;
  progress_.OnRequestAdded = [](uintptr_t c, IEngineFrame*, uintptr_t) -> fwResult {
    From(c)->Note("added");
    return 0x40000000u;
  };
  progress_.OnRequestStarted = [](uintptr_t c, IEngineFrame*, uintptr_t) -> fwResult {
    From(c)->Note("started");
    return 0x40000000u;
  };
  progress_.OnRequestFinished = [](uintptr_t c, IEngineFrame*, uintptr_t) -> fwResult {
    From(c)->Note("finished");
    return 0x40000000u;
  };
  progress_.OnBytesReceived = [](uintptr_t c, IEngineFrame*, int32_t n) -> fwResult {
    Recorder* r = From(c);
    r->bytes += n;
    // Chunks of 100 and 200 in a row leave one "bytes" line and add 300 to the total. Another
    // notice between them, or a Take, starts a new line.
    if (r->calls.empty() || r->calls.back() != "bytes") r->Note("bytes");
    return 0x40100000u;
  };
  form_.controller = c;
  form_.OnFormSubmit = [](uintptr_t c, uintptr_t, uintptr_t, uintptr_t extra) -> fwResult {
    Recorder* r = From(c);
    ++r->formCalls;
    // Cleared before the null check, so a call without form data does not leave the previous
    // submission in view.
    r->submitted.clear();
    auto* data = reinterpret_cast<IEngineSubmittedForm*>(extra);
    if (!data) return r->formAnswer;
    auto text = [](const std::function<fwResult(char16_t*, int32_t*)>& get) { return ReadText(get); };
    r->submitted.push_back(text([&](char16_t* b, int32_t* n) { return data->GetMethod(b, n); }) + " " +
                           text([&](char16_t* b, int32_t* n) { return data->GetAction(b, n); }));
    int32_t count = 0;
    data->GetCount(&count);
    for (int32_t i = 0; i < count; ++i) {
      r->submitted.push_back(text([&](char16_t* b, int32_t* n) { return data->GetEntryName(i, b, n); }) + "=" +
                             text([&](char16_t* b, int32_t* n) { return data->GetEntryValue(i, b, n); }) + " (" +
                             text([&](char16_t* b, int32_t* n) { return data->GetEntryType(i, b, n); }) + ")");
    }
    return r->formAnswer;
  };
  content_.controller = c;
  content_.OnContent = [](uintptr_t c, const char16_t* type, int32_t kind, IEngineFrame* frame, uintptr_t,
                          uintptr_t) -> fwResult {
    Recorder* r = From(c);
    // Without a frame nothing is noted and contentAnswer is not asked.
    if (!frame) return 0x80120100u;
    std::u16string t;
    // A null type counts as empty. The kind is noted in decimal, so 0x401 with no type reads
    // "content 1025 ".
    for (size_t i = 0; type && type[i]; ++i) t.push_back(type[i]);
    r->Note("content " + std::to_string(kind) + " " + Narrow(t));
    return r->contentAnswer(kind);
  };
  // The tables are registered before Init and before any load, so no notice of a load is missed.
  view->SetCallbacks(CORE_TABLE_NAVIGATION, &nav_, sizeof nav_);
  view->SetCallbacks(CORE_TABLE_PROGRESS, &progress_, sizeof progress_);
  view->SetCallbacks(CORE_TABLE_CONTENT, &content_, sizeof content_);
  view->SetCallbacks(CORE_TABLE_FORM, &form_, sizeof form_);
  view->Init(0, 0, 480, 700, u"", u"corvane7");
  return !fw_Failed(view->GetMainFrame(&frame)) && frame;
}

void Recorder::Load(const std::string& url) {
  // Cleared before the frame is asked to load; doing it afterwards could wipe out an end reported
  // during the call.
  ended = false;
  IBase* object = nullptr;
  fwComponentManager::GetInstance()->CreateInstance(CORE_CLSID_REQUEST, &object);
  ASSERT_NE(object, nullptr);
  auto* request = static_cast<IEngineRequest*>(object);
  std::u16string wide = Wide(url);
  request->SetUrl(wide.c_str());
  request->SetMethod(u"GET");
  frame->Load(request);
  request->Release();
}

// Returns at once if the load has already ended, and false when no engine is set.
bool Recorder::Wait(int timeoutMs) {
  if (ended) return true;
  return g_engine && g_engine->host().PumpUntil([this] { return ended; }, timeoutMs);
}

// The swap empties calls, so a second Take in a row returns nothing; bytes and ended are
// untouched.
std::vector<std::string> Recorder::Take() {
  std::vector<std::string> out;
  out.swap(calls);
  return out;
}

// ---------------------------------------------------------------- server

PageServer::PageServer() : ScriptServer(std::string(CORVANE_SOURCE_DIR "/tests/standins/core/core_server.py")) {}

// --------------------------------------------------------------- fixture

void CoreTest::SetUp() {
  // Decided here once, so withFonts_ has no effect if set after SetUp.
  if (withFonts_) {
    root_ = std::make_unique<corvane::testhost::DeviceRoot>();
    ASSERT_TRUE(root_->Layout());
  }
  engine_ = root_ ? std::make_unique<engine::Engine>(root_->path()) : std::make_unique<engine::Engine>();
  ASSERT_TRUE(engine_->started());
  g_engine = engine_.get();
  rec_ = std::make_unique<Recorder>();
  ASSERT_TRUE(rec_->Create()) << "the stand-in core did not give a view";
}

void CoreTest::TearDown() {
  // Reverse order of SetUp: the view and frame are released while the engine still exists, and the
  // device root goes last because the engine was given its path. Googletest also runs this after a
  // failed SetUp, where resetting an empty pointer does nothing.
  rec_.reset();
  g_engine = nullptr;
  engine_.reset();
  root_.reset();
}

}  // namespace coretest

namespace coretest {

std::string CoreTest::DeviceFile(const std::string& devicePath) {
  std::string host;
  if (!Corvane_MapDevicePath(devicePath.c_str(), host)) return std::string();
  std::error_code ec;
  // Makes the parent folders only, not the file. The error code is tested rather than the result,
  // which is false also when the folders already exist.
  std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ec);
  return ec ? std::string() : host;
}

bool CoreTest::PutDeviceFile(const std::string& devicePath, const std::string& bytes) {
  const std::string host = DeviceFile(devicePath);
  if (host.empty()) return false;
  // Binary mode keeps line endings as given; an existing file is replaced.
  std::ofstream out(host, std::ios::binary);
  out << bytes;
  // Flushing first makes a failed buffered write count. A file that did not open also gives false
  // here.
  return bool(out.flush());
}

bool CoreTest::AllowReferrer() {
  mwSettingsStore* store = mwSettingsStore::GetInstance();
  mwSettingsEntry* entry = nullptr;
  const uint8_t on = 1;
  // Find must succeed before Write, which needs the entry it yields; the value is a single byte of
  // 1.
  return store && fw_Succeeded(store->Find("HTTP_SETTING", "SUPPORT_REFERRER", &entry)) &&
         fw_Succeeded(store->Write(entry, CFG_TYPE_BOOL, &on, 1));
}

}  // namespace coretest
