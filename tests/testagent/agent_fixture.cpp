/*
 * Runs the real library around each test while the test controls what surrounds it: the transport,
 * the wall clock, the tick count and the cache index are replaced by functions and objects working
 * on the globals below. SetUp puts these replacements in place before Browser_Initilize, and
 * TearDown takes them out only after Browser_Finalize, so startup and shutdown see them too. A
 * command passed to Line goes straight to the agent's receiver, its reply pieces collect in
 * g_transport, and Take or TakeJoined empties them. The globals are shared by the whole process,
 * so only one fixture can be live at a time.
 */
#include "tests/testagent/agent_fixture.h"

#include <cstring>
#include <filesystem>
#include <new>

#include "library/components/lbComponentTable.h"
#include "framework/fwComponentManager.h"
#include "framework/fwRegistry.h"
#include "framework/fwShared.h"
#include "framework/fwStart.h"
#include "framework/fwWString.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/stClassIds.h"
#include "framework/port/fwFile.h"
#include "framework/port/fwTime.h"
#include "middleware/mwComponent.h"
#include "middleware/mwManager.h"
#include "testagent/taAgent.h"
#include "framework/engine/fwEngineTables.h"
#include "middleware/windows/mwEventManager.h"
#include "network/auth/nwProxySettings.h"
#include "network/http/nwNetworkContext.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_strings.h"
#include "storage/stStorage.h"
#include "tests/network/http/context_fakes.h"

extern "C" {
uintptr_t Browser_Initilize(HWND window, uintptr_t parameter, fwHostCallbacks* callbacks);
int Browser_Finalize(void);
int Browser_OnEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
}

namespace agenttest {
namespace {


// ----------------------------------------------------------- network

TestCache g_cache;
bool g_noService = false;

// The HTTP cache's index as the agent's deletion reaches it: the deletion
// of every record counted and answered as set; the rest goes to the cache.
class CountingIndex final : public nwtest::ForwardingIndex {
 public:
  // Only which == 0 is counted. The count goes up before the result is chosen, so a deletion made
  // to fail through g_noService still shows in deletes.
  fwResult DeleteEntries(int32_t which) override {
    if (which != 0) return NW_FAIL;
    ++g_cache.deletes;
    return g_noService ? NW_FAIL : g_cache.deleteResult;
  }
};
CountingIndex g_index;
// Makes plugging and unplugging repeatable: a second call of either does nothing, so TearDown may
// unplug after a test already did.
bool g_plugged = false;

// --------------------------------------------------------- transport

Transport g_transport;

// The text is copied into a string of its own, so a piece stays valid after the sender reuses its
// buffer.
void CaptureSend(const char* piece) { g_transport.pieces.emplace_back(piece); }
// Kept as a number so that tests can compare it with the address of the receiver they expect.
void CaptureOpen(mwTestLineReceiver receiver) { g_transport.opened.push_back(reinterpret_cast<uintptr_t>(receiver)); }
int CaptureIsConnected() {
  ++g_transport.isConnectedCalls;
  return 0;
}
int CaptureLinkState() {
  ++g_transport.linkStateCalls;
  return 0;
}

// ------------------------------------------------------------- clock

uint32_t g_seconds = 0;
uint32_t g_ticks = 0;
uint32_t ClockSeconds() { return g_seconds; }
uint32_t TickSource() { return g_ticks; }

}  // namespace

// ------------------------------------------------------------ TestCache

fwResult TestCache::SetProxy(int32_t kind, const char* host, int16_t port) {
  ICache* service = Service();
  return service ? service->SetProxy(kind, host, port) : NW_FAIL;
}

void TestCache::Reset() { *this = TestCache(); }

TestCache::Proxy TestCache::ProxyOf(int32_t kind) const {
  Proxy p;
  const char* host = nullptr;
  // The port is written straight into p by the lookup, while set and host need a non-empty host as
  // well; read the port only when set is true.
  if (nw_ProxyHost(nw_Context().ProxySettings(), kind, 0, &host, &p.port) && host && *host) {
    p.set = true;
    p.host = host;
  }
  return p;
}

void PlugTestCache() {
  if (g_plugged) return;
  nw_Context().cacheIndex = &g_index;
  g_plugged = true;
}

void UnplugTestCache() {
  if (!g_plugged) return;
  nwtest::UseLive(&nw_Context().cacheIndex);
  g_plugged = false;
}

ICache* Service() { return static_cast<ICache*>(fw_GetNetworkService()); }
TestCache& Cache() { return g_cache; }
void SetNoNetworkService(bool none) { g_noService = none; }

std::string Transport::Joined() const {
  std::string all;
  for (const std::string& p : pieces) all += p;
  return all;
}
Transport& Captured() { return g_transport; }

void SetClock(uint32_t seconds) { g_seconds = seconds; }
void SetTicks(uint32_t ticks) { g_ticks = ticks; }
void AdvanceTicks(uint32_t ms) { g_ticks += ms; }

// ------------------------------------------------------------ fixture

void AgentTest::SetUp() {
  // The archives hold placeholders beside the real middleware and storage
  // entries: naming the real ones links them in.
  volatile mwUnloadRoutine keepMiddleware = mw_Unload;
  // Volatile makes the compiler keep the initialization, and with it the reference to the symbol,
  // although the variable is not used further.
  volatile fwComponentEntry keepStorage = st_ComponentEntry;
  (void)keepMiddleware;
  (void)keepStorage;

  g_cache.Reset();
  g_noService = false;
  PlugTestCache();
  g_transport = Transport();
  // Static, so the address handed over stays valid after SetUp returns.
  static const mwTestTransport capture = {CaptureSend, CaptureOpen, CaptureIsConnected, CaptureLinkState};
  mw_TestSetTransport(&capture);
  g_seconds = 10 * 3600;  // 10:00:00 UTC on the first day
  g_ticks = 1000;
  mw_TestSetClock(ClockSeconds);
  fw_SetTickSource(TickSource);

  // The platform keeps the first device root it is given: name this one.
  Corvane_SetDeviceRoot(root_.path().c_str());
  std::filesystem::create_directories(root_.Path("Temp"));
  // The program folder, where files with relative names live.
  std::string program;
  // A failed assertion returns from SetUp here, but gtest still runs TearDown. Its started check
  // then keeps Send and Pump away from a host_ that is still null.
  ASSERT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), program));
  std::filesystem::create_directories(program);
  host_ = std::make_unique<corvane::testhost::HeadlessHost>();
  // Messages of the host's window go to the browser's event export, whose result is dropped: the
  // window procedure answers 0 to every one.
  host_->SetHandler([](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    Browser_OnEvent(w, m, wp, lp);
    return 0;
  });
  Browser_Initilize(host_->window(), 0, &callbacks_);
  host_->Activate();
  host_->Pump();
  ASSERT_TRUE(fw_LibraryState().started);
  ASSERT_NE(System(), nullptr);
  // The browser application keeps the storage loaded while it runs.
  if (fwComponentManager* cm = fwComponentManager::GetInstance()) cm->CreateInstance(CLSID_STORAGE, &storage_);
  ASSERT_NE(storage_, nullptr);
  // The engine keeps its pages while its module stays loaded: start clean.
  if (ICoreStandInPages* pages = Pages()) pages->Clear();
  // Pieces sent during startup are forgotten, so the first Take of a test holds only its own
  // replies. The opened list and the call counters are not cleared here.
  g_transport.pieces.clear();
}

// The references are released while the library still runs, because Release executes code of
// components that Browser_Finalize shuts down.
void AgentTest::TearDown() {
  if (pages_) pages_->Release();
  pages_ = nullptr;
  if (storage_) storage_->Release();
  storage_ = nullptr;
  if (fw_LibraryState().started) {
    Send(WM_ACTIVATE, 1);
    Browser_Finalize();
    host_->Pump();
  }
  EXPECT_EQ(mwTestAgent::PeekInstance(), nullptr) << "the agent outlived the middleware";
  host_.reset();
  UnplugTestCache();
  mw_TestSetTransport(nullptr);
  mw_TestSetClock(nullptr);
  fw_SetTickSource(nullptr);
  Corvane_SetDeviceRoot(nullptr);
}

ISystem* AgentTest::System() const { return fw_GetSystem(); }
mwTestAgent* AgentTest::Agent() const { return mwTestAgent::PeekInstance(); }

void AgentTest::Unmute() { EXPECT_EQ(System()->TestSetMuted(0), MW_OK); }

// The receiver compacts the line in place, so it gets a writable, zero-terminated copy and the
// caller's string stays unchanged.
void AgentTest::Line(const std::string& line) {
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back(0);
  mwTestAgent::OnLine(buffer.data());
}

std::vector<std::string> AgentTest::Take() {
  std::vector<std::string> out;
  // Swapping with an empty vector returns the pieces and clears the capture in one step.
  out.swap(g_transport.pieces);
  return out;
}

std::string AgentTest::TakeJoined() {
  std::string all = g_transport.Joined();
  g_transport.pieces.clear();
  return all;
}

ICoreStandInPages* AgentTest::Pages() {
  // The interface is fetched once and its single reference belongs to the fixture until TearDown;
  // callers must not release it. After a failure pages_ stays null, so the next call tries again.
  if (pages_) return pages_;
  fwComponentManager* cm = fwComponentManager::GetInstance();
  IBase* object = nullptr;
  if (cm) cm->CreateInstance(ENGINE_CLSID_AUTOMATION, &object);
  if (!object) return nullptr;
  void* pages = nullptr;
  fw_QueryInterface(object, CORE_IID_STANDIN_PAGES, &pages);
  object->Release();
  pages_ = static_cast<ICoreStandInPages*>(pages);
  return pages_;
}

bool AgentTest::PutStored(const std::string& path, const std::string& bytes) {
  fwComponentManager* cm = fwComponentManager::GetInstance();
  IBase* object = nullptr;
  if (cm) cm->CreateInstance(CLSID_STORAGE_FILE, &object);
  if (!object) return false;
  auto* file = static_cast<IStorageFile*>(object);
  bool ok = file->Open(path.c_str(), STG_OPEN_READ | STG_OPEN_CREATE | STG_OPEN_APPEND) == ST_OK;
  size_t at = 0;
  while (ok && at < bytes.size()) {
    int32_t n = 0;
    // At most 7000 bytes go into one write: 16000 bytes are written as 7000, 7000 and 2000. A
    // short write counts as a failure and ends the loop; empty input writes nothing and only opens
    // and closes the file.
    int32_t chunk = int32_t(std::min<size_t>(bytes.size() - at, 7000));
    ok = file->Write(bytes.data() + at, chunk, &n) == ST_OK && n == chunk;
    at += size_t(n);
  }
  // A failing Close turns the result to false even when every write succeeded.
  if (file->Close() != ST_OK) ok = false;
  file->Release();
  return ok;
}

void AgentTest::Send(UINT message, WPARAM wParam, LPARAM lParam) {
  Browser_OnEvent(host_->window(), message, wParam, lParam);
}

namespace {

// The element of a tag at an index, with a reference (null when missing).
IEngineElement* ElementAt(const char* tag, int index) {
  // GetInstance creates the agent if there is none, unlike the PeekInstance behind Agent(). From
  // here each object is released as soon as the next one has been fetched, on the early returns
  // too, so the caller owns just the element.
  mwTestAgent* agent = mwTestAgent::GetInstance();
  IEngineDocument* document = nullptr;
  if (agent) agent->GetDocument(&document);
  if (!document) return nullptr;
  // Widens char by char, which is right for ASCII tag names only.
  std::u16string wide(tag, tag + std::strlen(tag));
  fwWStrBlock* name = fw_WStrAlloc(wide.data(), int(wide.size()));
  IEngineCollection* collection = nullptr;
  document->GetElementsByTagName(name, &collection);
  fw_WStrRelease(name);
  document->Release();
  if (!collection) return nullptr;
  IBase* item = nullptr;
  collection->Item(index, &item);
  collection->Release();
  if (!item) return nullptr;
  void* element = nullptr;
  fw_QueryInterface(item, ENGINE_IID_ELEMENT, &element);
  item->Release();
  return static_cast<IEngineElement*>(element);
}

std::string Narrow(fwWStrBlock* block) {
  std::string out;
  // Keeps the low byte of each UTF-16 unit: ASCII survives, while U+20AC would come out as the
  // byte 0xAC.
  for (int i = 0; i < fw_WStrLength(block); ++i) out.push_back(char(fw_WStrText(block)[i]));
  return out;
}

}  // namespace

std::string ElementAttribute(const char* tag, int index, const char* name) {
  IEngineElement* element = ElementAt(tag, index);
  if (!element) return "<none>";
  fwWStrBlock* block = nullptr;
  element->GetAttribute(name, 0, &block);
  element->Release();
  std::string out = block ? Narrow(block) : "<none>";
  fw_WStrRelease(block);
  return out;
}

std::string ElementText(const char* tag, int index) {
  IEngineElement* element = ElementAt(tag, index);
  if (!element) return "<none>";
  fwWStrBlock* block = nullptr;
  element->GetText(&block, 0);
  element->Release();
  std::string out = block ? Narrow(block) : "<none>";
  fw_WStrRelease(block);
  return out;
}

}  // namespace agenttest
