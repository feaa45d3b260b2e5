/*
 * Runs the browser library inside the test process and lets a test drive it by loads, taps and
 * pumped messages. The host callbacks are plain functions, so they share what they see and answer
 * with the tests through static slots and one global server pointer. SetUp resets the slots,
 * starts the page server and then the engine; TearDown undoes this in reverse. Waiting means
 * pumping the host until a condition on the view, timers and message queue holds. The tap helpers
 * find a point by hit testing or row geometry, turn it into screen coordinates and tap there.
 */
#include "tests/ui/app/view/browser/view_fixture.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/engine/fwEngineTables.h"
#include "framework/fwISystem.h"
#include "framework/fwObject.h"
#include "framework/fwWString.h"
#include "middleware/mwManager.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/services/mwSettingsStore.h"
#include "framework/engine/cvEngine.h"
#include "platform/win32/win32.h"
#include "tests/common/testhost/testhost.h"
#include "ui/app/frame/uiMenuPopup.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiListItem.h"
#include "ui/toolkit/uiListView.h"

namespace viewtest {

namespace {

// Not owned: it points into the fixture's server_ from SetUp until TearDown has stopped the
// engine. While it is null, HostQuery records 0 server lines.
peer::ScriptServer* g_server = nullptr;

intptr_t HostQuery(HWND, intptr_t url) {
  // A null URL becomes "", because a std::string must not be built from a null pointer.
  HostRecord record = {3025, url ? reinterpret_cast<const char*>(url) : ""};
  record.serverLines = g_server ? g_server->Lines(0).size() : 0;
  ViewTest::Records().push_back(record);
  return ViewTest::QueryAnswer();
}

void HostNotify(HWND, void* data) {
  auto* copy = static_cast<fwHostNotifyRecord*>(data);
  HostRecord record = {3026, ""};
  // A notice without data is still recorded, with both byte counts 0, so Count(3026) includes it.
  if (copy) {
    record.previous = copy->previousBytes;
    record.current = copy->currentBytes;
  }
  ViewTest::Records().push_back(record);
}

void HostRequest(HWND) { ViewTest::Records().push_back({3027, ""}); }

intptr_t HostExchangeText(HWND, void* record) {
  // Taken by reference and looked up on each call, so a test can swap the exchange between two
  // taps. Calling an empty std::function would throw, hence the test for one first.
  auto& exchange = ViewTest::TextExchange();
  return exchange ? exchange(static_cast<fwHostTextRecord*>(record)) : 0;
}

}  // namespace

int EventProbe::Count(uint32_t id) const {
  int n = 0;
  for (const Seen& s : seen) n += s.id == id;
  return n;
}

// The pointer goes into the seen vector, so the next recorded event may invalidate it. Null when
// no such event was seen.
const EventProbe::Seen* EventProbe::Last(uint32_t id) const {
  for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
    if (it->id == id) return &*it;
  }
  return nullptr;
}

// A static lives through the whole test program, so records would leak from one test into the next
// if SetUp did not clear them.
std::vector<HostRecord>& ViewTest::Records() {
  static std::vector<HostRecord> records;
  return records;
}

std::function<intptr_t(fwHostTextRecord*)>& ViewTest::TextExchange() {
  static std::function<intptr_t(fwHostTextRecord*)> exchange;
  return exchange;
}

int& ViewTest::QueryAnswer() {
  static int answer = 0;
  return answer;
}

void ViewTest::SetUp() {
  // Reset here and not in StartEngine: a test that stops and restarts the engine midway keeps its
  // records, answer and text exchange.
  Records().clear();
  QueryAnswer() = 0;
  TextExchange() = nullptr;
  // Folders and fonts as the device has them: pages are laid out in them.
  ASSERT_TRUE(root_.Layout());
  if (imagePack_) {
    ASSERT_TRUE(root_.PlaceImagePack());
  }
  server_ = std::make_unique<peer::ScriptServer>(std::string(CORVANE_SOURCE_DIR "/tests/ui/app/view/browser/view_server.py"));
  // On failure SetUp returns with no engine made. GoogleTest still calls TearDown, which copes
  // because StopEngine returns early without an engine.
  ASSERT_NE(server_->port(), 0) << "the page server did not start";
  g_server = server_.get();
  StartEngine();
}

void ViewTest::TearDown() {
  // The engine stops before g_server is cleared, so a callback made during the stop can still
  // count the server's lines.
  StopEngine();
  g_server = nullptr;
  Corvane_ClearAvailableMemoryOverride();
}

// Reads the screen size and start text at the time of the call. Call StopEngine before starting
// again, as probe_ is overwritten here and its old object would no longer be deleted.
void ViewTest::StartEngine() {
  fwHostCallbacks callbacks = {};
  callbacks.query = &HostQuery;
  callbacks.notify = &HostNotify;
  callbacks.request = &HostRequest;
  callbacks.exchangeText = &HostExchangeText;
  engine_ = std::make_unique<engine::Engine>(root_.path(), callbacks, screenWidth_, screenHeight_, startText_);
  ASSERT_TRUE(engine_->started());
  ASSERT_NE(Frame(), nullptr);
  probe_ = new EventProbe();
  Frame()->AddListener(probe_);
}

void ViewTest::StopEngine() {
  // Makes a second call harmless, as when a test has stopped the engine itself before TearDown
  // runs.
  if (!engine_) return;
  // The probe goes first: its font is a middleware object. It leaves the
  // frame's listener list as it goes.
  delete probe_;
  probe_ = nullptr;
  engine_->Stop();
  engine_.reset();
}

uiMainFrame* ViewTest::Frame() const {
  uiBrowserApp* app = uiBrowserApp::Current();
  return app ? app->MainFrame() : nullptr;
}

uiBrowser* ViewTest::Active() const {
  uiMainFrame* frame = Frame();
  return frame ? static_cast<uiBrowser*>(frame->ActiveView()) : nullptr;
}

// A view that has gone away, or has no controller, counts as idle, so true does not prove that a
// page was loaded. IsLive comes first because the other conditions dereference the view. The short
// pump at the end runs after a timeout too.
bool ViewTest::WaitIdle(uiBrowser* view, int timeoutMs) {
  bool done = engine_->host().PumpUntil(
      [&] {
        return !uiBrowser::IsLive(view) || !view->Controller() || view->Controller()->MainFrameLoading() == 0;
      },
      timeoutMs);
  Pump(30);
  return done;
}

// Any activity restarts the quiet period. With the defaults, a screen that falls still at 100 ms,
// gets a message at 120 and is still again from 125 returns true at about 165; one that stays busy
// returns false at 400.
bool ViewTest::Settle(int limitMs, int quietMs) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point quietSince{};
  bool quiet = false;
  return engine_->host().PumpUntil(
      [&] {
        // Classes 0 and 2 are the screen's own timers (class 1 runs in the
        // background: the network's, marquees); the input-idle timer runs
        // for seconds after every tap and is not a change on the screen.
        const mwTimerManager* timers = mwTimerManager::PeekInstance();
        const mwEventManager* shell = mw_PeekManager() ? mw_PeekManager()->Shell() : nullptr;
        const uint32_t screenTimers = timers ? timers->ClassCount(0) + timers->ClassCount(2) : 0;
        uiBrowser* view = Active();
        MSG waiting;
        // The idle timer is allowed for by expecting exactly one timer while it runs: with a slide
        // timer besides, the count is 2, not 1, and the screen is not still. PM_NOREMOVE leaves
        // the message in the queue for the pump to dispatch.
        const bool still = screenTimers == (shell && shell->IdleTimerRunning() ? 1u : 0u) &&
                           !(view && view->Controller() && view->Controller()->MainFrameLoading() != 0) &&
                           !PeekMessageW(&waiting, nullptr, 0, 0, PM_NOREMOVE);
        if (!still) {
          quiet = false;
          return false;
        }
        // The clock is set only when a quiet stretch begins; setting it on every pass would keep
        // the elapsed time near zero.
        if (!quiet) {
          quiet = true;
          quietSince = Clock::now();
        }
        return Clock::now() - quietSince >= std::chrono::milliseconds(quietMs);
      },
      limitMs);
}

bool ViewTest::Load(uiBrowser* view, const std::string& url, int timeoutMs) {
  if (!view) return false;
  fwBrowserHandle* handle = view->Handle();
  handle->control->Navigate(handle, url.c_str());
  // Gives the navigation time to begin: WaitIdle would take a load that has not started yet for a
  // finished one.
  Pump(10);
  return WaitIdle(view, timeoutMs);
}

bool ViewTest::LoadHost(const std::string& url, int timeoutMs) {
  fwBrowserHandle* handle = HostHandle();
  handle->control->Navigate(handle, url.c_str());
  Pump(10);
  return WaitIdle(uiBrowser::FromHandle(handle), timeoutMs);
}

std::string ViewTest::TitleOf(uiBrowser* view) {
  fwString title;
  if (!view || !view->GetTitle(&title)) return "";
  return title.GetString();
}

std::string ViewTest::UrlOf(uiBrowser* view) {
  fwString url;
  if (!view || !view->GetUrl(&url)) return "";
  return url.GetString();
}

void ViewTest::SetInt(uint32_t key, int32_t value) {
  uint32_t size = sizeof value;
  ASSERT_EQ(uiSettings::GetInstance()->Access(nullptr, UI_SETTING_WRITE, key, &value, &size, 0), 1);
}

void ViewTest::SetText(uint32_t key, const char* text) {
  uint32_t size = uint32_t(std::strlen(text) + 1);
  // Access gets the address of the text pointer here, where SetInt passes the address of the value
  // itself. The size counts the terminator: "abc" gives 4.
  ASSERT_EQ(uiSettings::GetInstance()->Access(nullptr, UI_SETTING_WRITE, key, &text, &size, 0), 1);
}

int ViewTest::Count(UINT message) const {
  int n = 0;
  for (const HostRecord& r : Records()) n += r.message == message;
  return n;
}

// Samples the third row from the bottom at half the width: a 20 by 40 image gives 37 * 20 + 10,
// pixel 750. An unreadable image fails the test but does not end it, since ASSERT cannot be used
// in a function that returns a value.
uint32_t ViewTest::ArtImageColour(uint32_t id) {
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  char name[64];
  std::snprintf(name, sizeof name, "/ui/res/art/%03u.png", id);
  EXPECT_TRUE(corvane::testhost::ReadPng(std::string(CORVANE_SOURCE_DIR) + name, &pixels, &w, &h)) << name;
  if (w <= 0 || h <= 3) return 0;
  return pixels[size_t(h - 3) * size_t(w) + size_t(w / 2)] & 0xffffff;
}

bool ViewTest::NearColour(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    // Subtracted as signed ints so that either colour may be the larger. At tolerance 12, channels
    // 0x10 and 0x1c match, while 0x10 and 0x1d do not. The top byte is ignored.
    const int d = int((a >> shift) & 0xff) - int((b >> shift) & 0xff);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

// x1 is exclusive. Only the end of the snapshot is checked, so keep the range within the screen's
// width: at width 480, x = 480 is the first pixel of the next row.
int ViewTest::CountRowNear(int32_t y, int32_t x0, int32_t x1, uint32_t colour) {
  const std::vector<uint32_t> all = engine_->host().Snapshot();
  int n = 0;
  for (int32_t x = x0; x < x1; ++x) {
    const size_t at = size_t(y) * size_t(screenWidth_) + size_t(x);
    if (at < all.size() && NearColour(all[at], colour)) ++n;
  }
  return n;
}

void ActiveViewTest::SetUp() {
  ViewTest::SetUp();
  // A fatal failure in the base SetUp returns only from that function; without this check the
  // lines below would use an engine that may not exist.
  if (HasFatalFailure()) return;
  view_ = Active();
  ASSERT_NE(view_, nullptr);
  HostHandle()->control->SetHostFlag(HostHandle(), 1);
}

void ActiveViewTest::TearDown() {
  // The page elements are released while the engine that made them still runs.
  for (uintptr_t e : held_) reinterpret_cast<IBase*>(e)->Release();
  held_.clear();
  ViewTest::TearDown();
}

uintptr_t ActiveViewTest::Element(const char16_t* tag, int32_t index) {
  IEngineFrame* frame = nullptr;
  view_->Controller()->CoreView()->GetMainFrame(&frame);
  IEngineDocument* document = nullptr;
  if (frame) {
    frame->GetDocument(&document);
    frame->Release();
  }
  if (!document) return 0;
  fwWString name(tag);
  IEngineCollection* items = nullptr;
  uintptr_t out = 0;
  if (fw_Succeeded(document->GetElementsByTagName(name.GetBlock(), &items)) && items) {
    IBase* item = nullptr;
    if (fw_Succeeded(items->Item(index, &item)) && item) out = reinterpret_cast<uintptr_t>(item);
    items->Release();
  }
  document->Release();
  // The reference got from Item is kept here rather than released, and TearDown gives it back.
  // Asking twice for one element holds two references, each released once.
  if (out) held_.push_back(out);
  return out;
}

void ViewTest::CheckScreenPicture(const std::string& folder, const std::string& name, const char* updateVariable) {
  Pump(80);
  engine_->host().Paint();
  const int w = screenWidth_, h = screenHeight_;
  const std::vector<uint32_t> ours = engine_->host().Snapshot();
  // Checked first because the comparison is told to treat the pixels as w by h.
  ASSERT_EQ(ours.size(), size_t(w) * size_t(h));
  const std::string golden = std::string(CORVANE_SOURCE_DIR "/tests/data/") + folder + "/" + name + "_" +
                             std::to_string(w) + "x" + std::to_string(h) + ".png";
  EXPECT_EQ(corvane::testhost::ComparePicture(golden, ours, w, h, 8, updateVariable), 0)
      << "differs from its picture (or has none of its size) " << golden;
}

void ViewTest::SetSecuritySetting(const char* key, int32_t value) {
  mwSettingsStore* store = mwSettingsStore::GetInstance();
  ASSERT_NE(store, nullptr);
  mwSettingsEntry* entry = nullptr;
  ASSERT_TRUE(fw_Succeeded(store->Find("SECURITY_SETTING", key, &entry)));
  ASSERT_TRUE(fw_Succeeded(store->Write(entry, CFG_TYPE_INT, &value, sizeof value)));
}

// ---- taps on the main frame

void ViewTest::TapAt(const fwPoint& p) {
  engine_->host().Tap(p.x, p.y);
  Pump(60);
}

fwPoint ViewTest::ScreenPoint(uiWindow* window, int32_t x, int32_t y) {
  // A rectangle of no size carries the point through ClientToScreen, which takes a rectangle.
  fwRect r(x, y, x, y);
  window->ClientToScreen(&r);
  return fwPoint(r.left, r.top);
}

// Probes every 4 pixels along the bar's middle line, then walks pixel by pixel to the item's end.
// For an item over 100 to 159 with the bar's left at 0, the first hit is 101, the end 160 and the
// tap point 130. The out point is untouched when false is returned.
bool ViewTest::BarItem(int32_t command, fwPoint* out) {
  uiCommandBar* bar = Frame()->CommandBar();
  if (!bar) return false;
  fwRect client;
  bar->GetClientRect(&client);
  const int32_t y = client.top + client.Height() / 2;
  for (int32_t x = client.left + 1; x < client.right; x += 4) {
    int32_t index = -1;
    const uiCommandItem* item = bar->HitTest(x, y, &index);
    if (!item || item->commandId != command) continue;
    int32_t end = x;
    while (end < client.right && bar->HitTest(end, y, nullptr) == item) ++end;
    *out = ScreenPoint(bar, (x + end) / 2, y);
    return true;
  }
  return false;
}

void ViewTest::TapBarItem(int32_t command) {
  fwPoint p;
  ASSERT_TRUE(BarItem(command, &p)) << "no bar item " << command;
  TapAt(p);
}

// A failure inside TapBarItem returns only from there; the check for a null menu then stops this
// function too.
void ViewTest::TapMenuRow(int32_t command) {
  TapBarItem(CMD_SHOW_MENU);
  uiMenuPopup* menu = Frame()->MenuPopup();
  ASSERT_NE(menu, nullptr);
  uiListView* list = menu->List();
  ASSERT_NE(list, nullptr);
  for (int32_t i = 0; i < list->GetItemCount(); ++i) {
    uiListItem* row = list->GetItem(i);
    if (!row || int32_t(row->RowWord()) != command) continue;
    // Scrolled into view first, as the user's drag would.
    const fwRect& r = row->Rect();
    fwRect client;
    list->GetClientRect(&client);
    // Row rectangles are in the list's unscrolled coordinates. A row from 450 to 500 in a list 400
    // high scrolls it to 100, and the tap then lands at 475 - 100 = 375.
    if (r.bottom > client.Height()) list->ScrollTo(0, r.bottom - client.Height());
    Pump(30);
    int32_t sx = 0, sy = 0;
    // The position is read back after the pump, so the tap uses where the list really stands and
    // not where it was asked to go.
    list->GetScrollPosition(&sx, &sy);
    TapAt(ScreenPoint(list, (r.left + r.right) / 2 - sx, (r.top + r.bottom) / 2 - sy));
    Pump(100);
    return;
  }
  FAIL() << "no menu row " << command;
}

}  // namespace viewtest
