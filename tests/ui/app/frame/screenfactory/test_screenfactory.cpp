// The screen factory on a started library with the real main frame and
// browser view (stand-in core, page server on 127.0.0.1). The screens are
// recording windows registered as the makers of every slot, and the
// transitions are recorded instead of played: which slot each id fills, what
// is deleted first, which transitions are queued and what the id answers;
// the orders of OnScreenDestroyed, NotifyScreens and the destructor; the
// download listener; the scrap limit; the frame's routing of its events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "middleware/windows/mwWindow.h"
#include "tests/ui/app/view/browser/view_fixture.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/uiBrowserScreens.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/base/uiScreenTransitions.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiEdit.h"
#include "ui/toolkit/uiLayoutManager.h"

namespace viewtest {
namespace {

std::vector<std::string> g_log;
// The last request seen for a slot, kept by value so it can be checked after the factory and its
// screens are gone. A slot opened twice keeps the later request.
std::map<uint32_t, uiScreenRequest> g_requests;
// Titles are copied into strings while the maker runs, because the copied request holds only a
// pointer to the text.
std::map<uint32_t, std::string> g_titles;
// Slots whose screen fails to be made (half made: the window exists).
std::map<uint32_t, bool> g_fail;

// Builds the short screen name used in log and transition lines, for example slot 14 gives "S14".
std::string S(uint32_t slot) { return "S" + std::to_string(slot); }

// A screen that records its end and the notices it hears.
class RecScreen : public uiWindow {
 public:
  explicit RecScreen(uint32_t slot) : m_slot(slot) {}
  // Logs from the destructor, so a half-made screen that the factory throws away shows up as well,
  // as in "make S14|delete S14".
  ~RecScreen() override { g_log.push_back("delete " + S(m_slot)); }
  // Logs the two events of interest and then passes every event on to the base class, so the
  // window keeps its normal behaviour.
  fwResult OnEvent(const uiEvent& event) override {
    if (event.Id() == EV_SCREENS_NOTIFY) g_log.push_back("notify " + S(m_slot) + " " + std::to_string(event.FirstWord()));
    if (event.Id() == EV_LIST_EVENT_51) g_log.push_back("list51 " + S(m_slot));
    return uiWindow::OnEvent(event);
  }
  uint32_t Slot() const { return m_slot; }

 private:
  uint32_t m_slot;
};

// The maker behind every recording row. Answering 0 means the screen could not be made; the caller
// then has to delete whatever was stored in the out pointer. A "make" line is logged only once the
// window exists.
int MakeRec(const uiScreenRequest* request, uiWindow** out) {
  auto* screen = new RecScreen(request->slot);
  *out = screen;
  g_requests[request->slot] = *request;
  if (request->title) g_titles[request->slot] = request->title;
  // Some requests carry no rectangle, the feed list for one; a 100 by 100 window then stands in,
  // so creation still has a size to work with.
  fwRect rect = request->hasRect ? request->rect : fwRect{0, 0, 100, 100};
  if (!screen->Create(request->parent, &rect, 0)) return 0;
  g_log.push_back("make " + S(request->slot));
  // Looking up a slot that was never set inserts false, so a screen succeeds unless a test marked
  // its slot as failing.
  return g_fail[request->slot] ? 0 : 1;
}

// The downcast holds because this callback sits in the same maker as MakeRec, which creates
// nothing but RecScreen objects.
void StartedRec(uiWindow* screen) { g_log.push_back("started " + S(static_cast<RecScreen*>(screen)->Slot())); }

const uiScreenMaker kRecMaker = {MakeRec, StartedRec};

// The download listener: Notify answers from a script.
int g_notifyAnswer = 1;
// Stands in for the object in the download slot. It has to come from new, because Destroy with a
// nonzero argument deletes the object itself.
class RecListener : public uiDownloadSink {
 public:
  int Start(uiMainFrame* frame, const void* request) override {
    g_log.push_back(std::string("dl start ") + (frame ? "frame " : "null ") +
                    static_cast<const char*>(request));
    return 1;
  }
  // Logs all three arguments, so a test can see that the first is passed as 0 and that status and
  // value arrive in this order: status 40 with value 7 gives "dl notify 0 40 7".
  int Notify(uintptr_t zero, uintptr_t status, uintptr_t value) override {
    g_log.push_back("dl notify " + std::to_string(zero) + " " + std::to_string(status) + " " +
                    std::to_string(value));
    // A nonzero answer keeps the download going. Zero ends it: the factory then destroys the
    // listener and empties its slot.
    return g_notifyAnswer;
  }
  void Destroy(int free) override {
    // Written in the "delete S6" form so the listener takes its place among the screens in the
    // deletion order; the trailing number is the argument received.
    g_log.push_back("delete S6 " + std::to_string(free));
    if (free) delete this;
  }
};
uiDownloadSink* MakeListener() { return new RecListener(); }

// The transitions as the factory queues them.
uiWindow* g_bar = nullptr;
// Set by SetUp to the active view, so that Name can tell the page from the screens.
uiWindow* g_view = nullptr;
// Turns a window pointer into a stable word for the expected strings. Bar and view are matched by
// address first, and only then is the type examined, so the window must still be alive when a
// transition is recorded.
std::string Name(uiWindow* window) {
  if (!window) return "null";
  if (window == g_bar) return "bar";
  if (window == g_view) return "view";
  if (auto* rec = dynamic_cast<RecScreen*>(window)) return S(rec->Slot());
  return "?";
}
std::vector<std::string> g_transitions;
// Writes one line per call and plays nothing, so no animation has to be waited for. Begin, Slide,
// ViewSwitch and Fade answer 1, which lets the factory carry on as if each had been queued.
class RecTransitions final : public uiScreenTransitions {
 public:
  int Begin() override {
    g_transitions.push_back("begin");
    return 1;
  }
  void Run() override { g_transitions.push_back("run"); }
  int Slide(uiWindow* w, uint32_t direction, uint32_t ms) override {
    g_transitions.push_back("slide " + Name(w) + " " + std::to_string(direction) + " " + std::to_string(ms));
    return 1;
  }
  int ViewSwitch(uiWindow* from, uiWindow* to, uint32_t direction) override {
    g_transitions.push_back("switch " + Name(from) + " " + Name(to) + " " + std::to_string(direction));
    return 1;
  }
  int Fade(uiWindow* w, int in, uint32_t ms) override {
    g_transitions.push_back("fade " + Name(w) + " " + std::to_string(in) + " " + std::to_string(ms));
    return 1;
  }
};
// Lives for the whole program because the factory class is handed its address through a static
// setter. TearDown sets that back to null so other tests do not record here.
RecTransitions g_recTransitions;

// Puts a bar between items, so "begin" and "run" become "begin|run"; an empty list gives an empty
// string, which is how the tables express that nothing was queued.
std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : "|") + item;
  return out;
}

// Frame operations of other units, recorded.
uiBrowser* g_savedScrapView = nullptr;
int32_t g_proxy = 0;
// Replaces the frame operations a factory calls out to. Most only leave a log line; the proxy pair
// keeps a value, so a switch can be read back.
class RecFrame final : public uiScreenFactoryFrame {
 public:
  void ShowMenuList() override { g_log.push_back("menu list"); }
  void ReleaseMenuPopup() override { g_log.push_back("release menu"); }
  void HideOverlays() override { g_log.push_back("hide overlays"); }
  void HideUrlInput() override { g_log.push_back("hide url input"); }
  void CloseFavoritesPopup() override { g_log.push_back("close favorites popup"); }
  int32_t GetProxyProfile() override { return g_proxy; }
  void SetProxyProfile(int32_t profile) override { g_proxy = profile; }
  void SaveScrap(uiBrowser* view) override {
    // The view is kept as well as logged, so a test can check that the active view was the one
    // passed.
    g_savedScrapView = view;
    g_log.push_back("save scrap");
  }
  void SetBrowserViewMode(uiBrowser*, uint32_t mode) override { g_log.push_back("view mode " + std::to_string(mode)); }
};

class FactoryTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function. Without this return the code
    // below would use a frame that may not exist.
    if (HasFatalFailure()) return;
    g_log.clear();
    g_requests.clear();
    g_titles.clear();
    g_fail.clear();
    g_transitions.clear();
    g_notifyAnswer = 1;
    g_savedScrapView = nullptr;
    g_proxy = 0;
    rows_.clear();
    // Slots count from 1. Every slot gets the recording maker except three: the listener has its
    // own maker, one is unused, and the no-items notice is built by the factory as a message box.
    for (uint32_t slot = 1; slot <= UISLOT_COUNT; ++slot) {
      if (slot != UISLOT_DOWNLOAD_LISTENER && slot != UISLOT_UNUSED && slot != UISLOT_NO_ITEMS) {
        rows_.push_back({slot, &kRecMaker});
      }
    }
    // The table points into the vector's storage, so no row may be added after this line; removing
    // rows leaves the address as it is.
    screens_ = {rows_.data(), rows_.size(), MakeListener};
    uiScreenFactory::SetTransitions(&g_recTransitions);
    bar_ = new uiCommandBar();
    fwRect rect = {0, 700, 480, 800};
    ASSERT_EQ(bar_->Create(Frame(), &rect), 1);
    // Without a command bar on the frame, the "slide bar" lines of the expected transitions would
    // have no window to name.
    Frame()->SetCommandBar(bar_);
    g_bar = bar_;
    g_view = Active();
  }
  void TearDown() override {
    // Gives the frame the application's table again before this fixture's rows go away with it.
    // The frame is tested for null because the exit test ends the application before this runs.
    if (Frame()) Frame()->SetScreens(ui_BrowserScreens());
    if (Frame()) Frame()->SetCommandBar(nullptr);
    // Runs after the frame has let go of the bar. In the exit test the pointer is already null,
    // and deleting null does nothing.
    delete bar_;
    g_bar = nullptr;
    g_view = nullptr;
    uiScreenFactory::SetTransitions(nullptr);
    ViewTest::TearDown();
  }
  // Collects the numbers of the slots that hold something, in rising order, so one comparison
  // shows both that the wanted slot is filled and that no other is.
  std::vector<uint32_t> Filled(const uiScreenFactory& factory) {
    std::vector<uint32_t> slots;
    for (uint32_t slot = 1; slot <= UISLOT_COUNT; ++slot) {
      if (factory.Slot(slot)) slots.push_back(slot);
    }
    return slots;
  }
  // Keeps the deletion lines only and cuts the seven characters of "delete ", so "delete S6 1"
  // becomes "S6 1".
  std::vector<std::string> Deletions() {
    std::vector<std::string> out;
    for (const auto& line : g_log) {
      if (line.rfind("delete ", 0) == 0) out.push_back(line.substr(7));
    }
    return out;
  }
  // Hands an event straight to a window instead of posting it to the queue, so callers can check
  // most results without pumping first.
  fwResult Dispatch(uiWindow* window, uint32_t id, uintptr_t p1, uintptr_t p2) {
    fwEvent event = {id, 0, p1, p2};
    return uiWindow::DispatchEvent(window, &event);
  }

  // Takes a slot's row out of the factories' table.
  void DropScreen(uint32_t slot) {
    // Erasing shifts the next row into the current index and the loop then steps past it. That is
    // harmless here because SetUp adds one row per slot.
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i].slot == slot) rows_.erase(rows_.begin() + long(i));
    }
    // The count is a separate copy and has to follow the vector. The rows pointer stays right,
    // since erasing does not move the storage.
    screens_.count = rows_.size();
  }

  uiCommandBar* bar_ = nullptr;
  RecFrame recFrame_;
  std::vector<uiScreenRow> rows_;
  uiScreenTable screens_ = {};
};

// ------------------------------------------------------------ the id table

struct IdCase {
  // One row of expectations: the id sent, the answer and slot it leads to, and the transition
  // calls joined by Join.
  uint32_t id;
  int answer;
  uint32_t slot;            // the slot filled, 0 for none
  const char* transitions;  // as queued
};

TEST_F(FactoryTest, EveryIdOfTheTableAndNothingForTheOthers) {
  ASSERT_NE(Active(), nullptr);
  // The SCREEN_RSS row depends on this: with no feeds stored, the id answers 0 and fills slot 20
  // with the notice instead of the channel screen.
  ASSERT_EQ(ui_PageStorage_GetChildCount(PAGE_RSSFEED_INDEX), 0) << "the feed folder starts empty";
  // The answer and the slot are independent: SCREEN_FIND_IN_PAGE answers 0 and still fills slot 5.
  // SCREEN_SELECT_FEED lands in slot 19, the feed list, because there are fewer than two feeds to
  // choose from.
  const std::vector<IdCase> cases = {
      {SCREEN_FAVORITES, 1, 9, "begin|slide bar 1 300|slide S9 1 300|run"},
      {SCREEN_RSS, 0, 20, ""},
      {CMD_ZOOM_MODE, 1, 0, ""},
      {SCREEN_HISTORY, 1, 7, "begin|slide bar 0 300|slide S7 0 300|run"},
      {SCREEN_FIND_IN_PAGE, 0, 5, ""},
      {SCREEN_SETTINGS, 1, 4, "begin|slide bar 0 300|slide S4 0 300|run"},
      {SCREEN_RECENT_PAGES, 1, 14, ""},
      {CMD_TOGGLE_FULL_SCREEN, 1, 0, ""},
      {CMD_TOGGLE_COLUMN_VIEW, 1, 0, ""},
      {CMD_SEND_URL, 1, 0, ""},
      {CMD_SWITCH_PROXY, 1, 0, ""},
      {CMD_TOGGLE_OPTIMIZATION_MODE, 1, 0, ""},
      {CMD_SAVE_SCRAP, 1, 0, ""},
      {SCREEN_SCRAPBOOK, 1, 15, ""},
      {SCREEN_WINDOWS, 1, 8, "begin|slide bar 0 300|slide S8 0 300|run"},
      {CMD_SHOW_MENU, 1, 0, ""},
      {CMD_GO, 1, 0, ""},  // the address shows the blank active view's "about:blank"
      {CMD_HOME, 1, 0, ""},
      {CMD_RELOAD, 1, 0, ""},
      {CMD_STOP, 1, 0, ""},
      {CMD_FORWARD, 1, 0, ""},
      {CMD_BACK, 1, 0, ""},
      {SCREEN_ZOOM_LEVEL, 1, 13, ""},
      {SCREEN_PAGE_INFO, 1, 1, "begin|slide bar 0 300|slide S1 0 300|run"},
      {SCREEN_CERTIFICATE_INFO, 1, 2, ""},
      {SCREEN_BROWSER_INFO, 1, 3, "begin|slide bar 0 300|slide S3 0 300|run"},
      {SCREEN_ADD_FAVORITE, 1, 10, "begin|slide S10 3 300|run"},
      {CMD_NAVIGATE_REQUEST, 1, 0, ""},
      {CMD_LOGIN, 1, 0, ""},
      {CMD_NOTIFY_SCREENS, 1, 0, ""},
      {SCREEN_DOWNLOADS, 1, 22, "begin|slide bar 0 300|slide S22 0 300|run"},
      {CMD_PORT_HOOK, 1, 0, ""},
      {SCREEN_FEED_SUBSCRIBE, 1, 17, ""},
      {SCREEN_FEED_LIST, 1, 19, "begin|slide bar 0 300|slide S19 0 300|run"},
      {SCREEN_FEED_ITEMS, 1, 18, "begin|slide bar 0 300|slide S18 0 300|run"},
      {SCREEN_SELECT_FEED, 1, 19, "begin|slide bar 0 300|slide S19 0 300|run"},
      {SCREEN_OFFLINE_FAVORITES, 0, 0, ""},
  };
  std::map<uint32_t, IdCase> table;
  for (const auto& c : cases) table[c.id] = c;
  // The range also covers ids without a row. Those are expected to answer 0, fill no slot and
  // queue nothing, so an id that starts to do something by accident is caught here.
  for (uint32_t id = 0; id <= 130; ++id) {
    if (id == CMD_EXIT) continue;  // the application's end: its own test
    SCOPED_TRACE("id " + std::to_string(id));
    auto found = table.find(id);
    IdCase expected = found != table.end() ? found->second : IdCase{id, 0, 0, ""};
    g_transitions.clear();
    g_log.clear();
    int answer = 0;
    std::vector<uint32_t> filled;
    {
      // Each id gets a fresh factory, so no screen left by the id before can trigger a close or a
      // view switch. The slots have to be read inside this block, because the destructor deletes
      // the screens.
      uiScreenFactory factory(Frame(), &screens_, &recFrame_);
      uintptr_t param = 0;
      if (id == SCREEN_FEED_SUBSCRIBE) param = reinterpret_cast<uintptr_t>(Active());
      // An arbitrary feed value; it only has to be nonzero, and it is looked for in the recorded
      // request after the loop.
      if (id == SCREEN_FEED_ITEMS) param = 0x5150;
      if (id == CMD_NOTIFY_SCREENS) param = 0x1ff;
      answer = factory.OpenScreen(id, param);
      filled = Filled(factory);
      // This slot holds a real message box, not a RecScreen, so its text and kind are read
      // directly while the factory still owns it.
      if (id == SCREEN_RSS && factory.Slot(UISLOT_NO_ITEMS)) {
        auto* box = static_cast<uiMessageBox*>(factory.Slot(UISLOT_NO_ITEMS));
        EXPECT_STREQ(box->Text(), "No Items.");
        EXPECT_EQ(box->Kind(), UI_MSGBOX_TIMED);
        EXPECT_EQ(box->AnswerEvent(), EV_INFO_POPUP_DONE);
      }
    }
    EXPECT_EQ(answer, expected.answer);
    if (expected.slot) {
      EXPECT_EQ(filled, std::vector<uint32_t>{expected.slot});
    } else {
      EXPECT_TRUE(filled.empty());
    }
    EXPECT_EQ(Join(g_transitions), expected.transitions);
  }
  // What the screens were made with.
  fwRect screen, cards, zoom;
  // The expected rectangles come from the layout manager, so these checks follow the layout data
  // instead of repeating pixel numbers.
  uiAppContext::LayoutManager()->GetRect(uiScreenFactory::kLayoutScreen, &screen);
  uiAppContext::LayoutManager()->GetRect(uiScreenFactory::kLayoutPageCards, &cards);
  uiAppContext::LayoutManager()->GetRect(uiScreenFactory::kLayoutZoom, &zoom);
  EXPECT_EQ(g_requests[UISLOT_SETTINGS].layoutId, 93u);
  EXPECT_TRUE(g_requests[UISLOT_SETTINGS].rect == screen);
  EXPECT_EQ(g_requests[UISLOT_RECENT_PAGES].layoutId, 278u);
  EXPECT_EQ(g_requests[UISLOT_RECENT_PAGES].style, 0x21u);
  EXPECT_TRUE(g_requests[UISLOT_SCRAPBOOK].rect == cards);
  EXPECT_EQ(g_requests[UISLOT_ZOOM].layoutId, 362u);
  EXPECT_TRUE(g_requests[UISLOT_ZOOM].rect == zoom);
  EXPECT_EQ(g_requests[UISLOT_DOWNLOADS].values[0], 1);
  EXPECT_EQ(g_requests[UISLOT_DOWNLOADS].values[1], 0);
  EXPECT_EQ(g_requests[UISLOT_DOWNLOADS].resultEvent, EV_DOWNLOAD_SCREEN_RESULT);
  EXPECT_EQ(g_requests[UISLOT_DOWNLOADS].resultReceiver, Frame());
  EXPECT_EQ(g_requests[UISLOT_FEED_ITEMS].feed, 0x5150u);
  EXPECT_EQ(g_requests[UISLOT_FEED_ITEMS].values[0], 1);
  // The ids ran in rising order, so slot 19, which two ids fill, shows the request of the later
  // one.
  EXPECT_EQ(g_requests[UISLOT_FEED_LIST].hasRect, 0u);
  EXPECT_EQ(g_requests[UISLOT_FEED_LIST].values[1], -1);
  EXPECT_EQ(g_requests[UISLOT_ADD_FAVORITE].values[0], -1);
  EXPECT_EQ(g_requests[UISLOT_ADD_FAVORITE].parent, Frame());
  // The active view is still blank here, so the add-favorite screen gets the fallback title; with
  // a loaded page it gets the page's own title.
  EXPECT_EQ(g_titles[UISLOT_ADD_FAVORITE], "Untitled");
}

TEST_F(FactoryTest, TheProxyProfileAndTheColumnViewToggle) {
  uiScreenFactory factory(Frame(), &screens_, &recFrame_);
  EXPECT_EQ(factory.OpenScreen(CMD_SWITCH_PROXY, 0), 1);
  EXPECT_EQ(g_proxy, 1);
  // Set to 0 first, so that finding 1 afterwards can only be the work of the command.
  Frame()->SetViewMode(0);
  EXPECT_EQ(factory.OpenScreen(CMD_SWITCH_PROXY, 0), 1);
  EXPECT_EQ(g_proxy, 0);
  EXPECT_EQ(Frame()->ViewMode(), 1u);
  // The toggle flips the page between the column layout (viewport kind 3)
  // and the algorithm text wrapping asks for; the engine takes each at once.
  ASSERT_TRUE(Load(Active(), Url("/page/1")));
  uiWebView* controller = Active()->Controller();
  ASSERT_NE(controller->GetViewportMode(), 3);
  struct Step {
    int wrap;
    int32_t algorithm;
    int32_t kindAfter;
  };
  // Each step starts where the last one ended. From another mode the toggle goes to 3; from 3 it
  // goes back to 2 with text wrapping on and to 1 with it off. The run is 3, 2, 3, 1, 3, which
  // covers both ways back.
  const Step steps[] = {{1, 3, 3}, {1, 2, 2}, {0, 3, 3}, {0, 1, 1}, {1, 3, 3}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.algorithm);
    // Has to be set before the command, which reads the wrapping setting to choose the mode it
    // returns to.
    SetInt(KEY_TEXT_WRAPPING, step.wrap);
    Frame()->SetViewMode(0);
    EXPECT_EQ(factory.OpenScreen(CMD_TOGGLE_COLUMN_VIEW, 0), 1);
    EXPECT_EQ(ui_GetSettingInt(KEY_MOBILE_LAYOUT_ALGORITHM), step.algorithm);
    EXPECT_EQ(controller->GetViewportMode(), step.kindAfter);
    EXPECT_EQ(controller->StandardContent(), 0);
    EXPECT_EQ(Frame()->ViewMode(), 1u);
  }
}

TEST_F(FactoryTest, ZoomModeAndGoActOnTheActiveView) {
  uiScreenFactory factory(Frame(), &screens_, &recFrame_);
  ASSERT_TRUE(Load(Active(), Url("/page/1")));
  Frame()->SetViewMode(0);
  EXPECT_EQ(factory.OpenScreen(CMD_ZOOM_MODE, 0), 1);
  EXPECT_EQ(Active()->InteractionMode(), BVMODE_ZOOM);
  EXPECT_EQ(Frame()->ViewMode(), 1u);
  // Leaves zoom mode again, so the address part below starts from an ordinary view.
  Active()->EndZoomMode();
  // CMD_GO copies the whole address, multi-byte characters included, and
  // loads it.
  auto* edit = new uiEdit();
  fwRect rect = {0, 0, 400, 40};
  // The three characters after "?q=" take two, three and four bytes. A copy sized by characters
  // would therefore lose the last six bytes of the address.
  const std::string address = Url("/page/2") + "?q=\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
  ASSERT_EQ(edit->Create(Frame(), &rect, address.c_str()), 1);
  Frame()->SetAddressEdit(edit);
  // The byte count includes the terminating zero, hence one more than the string's size.
  ASSERT_EQ(edit->TextBytes(), address.size() + 1);
  EXPECT_EQ(factory.OpenScreen(CMD_GO, 0), 1);
  // Compares only the start of the address, since the engine may escape the non-ASCII bytes of the
  // query.
  EXPECT_TRUE(engine_->host().PumpUntil([&] { return UrlOf(Active()).rfind(Url("/page/2") + "?q=", 0) == 0; },
                                        10000))
      << UrlOf(Active());
  WaitIdle(Active());
  // An empty address does nothing.
  edit->SetText("");
  EXPECT_EQ(factory.OpenScreen(CMD_GO, 0), 0);
  // The frame must drop its pointer before the edit is deleted.
  Frame()->SetAddressEdit(nullptr);
  delete edit;
}

// ------------------------------------------------------------ the rules before any id

TEST_F(FactoryTest, TheRecentPagesAndScrapbookScreensGiveWayToAnyOtherId) {
  uiScreenFactory factory(Frame(), &screens_, &recFrame_);
  EXPECT_EQ(factory.OpenScreen(SCREEN_RECENT_PAGES, 0), 1);
  uiWindow* recent = factory.Slot(UISLOT_RECENT_PAGES);
  ASSERT_NE(recent, nullptr);
  // Asking again does nothing.
  g_log.clear();
  // The answer 0 means that nothing was done; the unchanged pointer and the empty log show that
  // the screen was not deleted and made again.
  EXPECT_EQ(factory.OpenScreen(SCREEN_RECENT_PAGES, 0), 0);
  EXPECT_EQ(factory.Slot(UISLOT_RECENT_PAGES), recent);
  EXPECT_TRUE(g_log.empty());
  // Any other id, even one without an entry, closes it first.
  EXPECT_EQ(factory.OpenScreen(99, 0), 0);
  EXPECT_EQ(factory.Slot(UISLOT_RECENT_PAGES), nullptr);
  EXPECT_EQ(Join(g_log), "delete S14");
  // The scrapbook: closed before history is made.
  EXPECT_EQ(factory.OpenScreen(SCREEN_SCRAPBOOK, 0), 1);
  EXPECT_EQ(Frame()->ViewMode(), 1u) << "with an active view the page's mode returns";
  g_log.clear();
  EXPECT_EQ(factory.OpenScreen(SCREEN_SCRAPBOOK, 0), 0);
  EXPECT_EQ(factory.OpenScreen(SCREEN_HISTORY, 0), 1);
  // The order matters as well as the result: the scrapbook has to be gone before the new screen's
  // window is created.
  EXPECT_EQ(g_log.at(0), "delete S15");
  EXPECT_EQ(g_log.at(1), "make S7");
  EXPECT_EQ(factory.Slot(UISLOT_SCRAPBOOK), nullptr);
}

TEST_F(FactoryTest, TogglesAndFailedLoads) {
  uiScreenFactory factory(Frame(), &screens_, &recFrame_);
  // The zoom screen: a visible one only closes.
  EXPECT_EQ(factory.OpenZoom(), 1);
  ASSERT_NE(factory.Slot(UISLOT_ZOOM), nullptr);
  EXPECT_EQ(factory.OpenZoom(), 1);
  EXPECT_EQ(factory.Slot(UISLOT_ZOOM), nullptr);
  // A hidden one is made again.
  EXPECT_EQ(factory.OpenZoom(), 1);
  // Hiding leaves the slot filled. The call that follows shows that the toggle depends on
  // visibility and not on whether the slot is empty.
  factory.Slot(UISLOT_ZOOM)->Show(0, 0, 0);
  g_log.clear();
  EXPECT_EQ(factory.OpenZoom(), 1);
  EXPECT_NE(factory.Slot(UISLOT_ZOOM), nullptr);
  EXPECT_EQ(g_log.at(0), "delete S13");
  // Recent pages with nothing to show: deleted, slot empty, the page's mode.
  g_fail[UISLOT_RECENT_PAGES] = true;
  // Starts from 0, so the later 1 proves that the mode is put back even though the screen failed.
  Frame()->SetViewMode(0);
  g_log.clear();
  EXPECT_EQ(factory.OpenScreen(SCREEN_RECENT_PAGES, 0), 0);
  EXPECT_EQ(factory.Slot(UISLOT_RECENT_PAGES), nullptr);
  EXPECT_EQ(Frame()->ViewMode(), 1u);
  // MakeRec creates the window before it reports failure, so both lines appear: the factory
  // deletes the half-made screen itself.
  EXPECT_EQ(Join(g_log), "make S14|delete S14");
  // A pattern screen that fails: no slot, no transition, 0.
  g_fail[UISLOT_SETTINGS] = true;
  g_transitions.clear();
  EXPECT_EQ(factory.OpenScreen(SCREEN_SETTINGS, 0), 0);
  EXPECT_EQ(factory.Slot(UISLOT_SETTINGS), nullptr);
  EXPECT_TRUE(g_transitions.empty());
  // A screen without a maker behaves the same.
  DropScreen(UISLOT_WINDOWS);
  EXPECT_EQ(factory.OpenScreen(SCREEN_WINDOWS, 0), 0);
  EXPECT_EQ(factory.Slot(UISLOT_WINDOWS), nullptr);
  // Feed items with no feed only closes the subscription frame and the items.
  EXPECT_EQ(factory.OpenScreen(SCREEN_FEED_SUBSCRIBE, reinterpret_cast<uintptr_t>(Active())), 1);
  EXPECT_EQ(factory.OpenScreen(SCREEN_FEED_ITEMS, 7), 1);
  // Opening the items closed the first subscription screen, so it is opened again to have slots 17
  // and 18 filled together before the call without a feed.
  EXPECT_EQ(factory.OpenScreen(SCREEN_FEED_SUBSCRIBE, reinterpret_cast<uintptr_t>(Active())), 1);
  g_log.clear();
  EXPECT_EQ(factory.OpenScreen(SCREEN_FEED_ITEMS, 0), 0);
  EXPECT_EQ(Join(g_log), "delete S17|delete S18");
  // The subscription only for the active view.
  EXPECT_EQ(factory.OpenScreen(SCREEN_FEED_SUBSCRIBE, 0), 0);
  EXPECT_EQ(factory.Slot(UISLOT_FEED_SUBSCRIBE), nullptr);
}

TEST_F(FactoryTest, FavoritesAndHistorySwitchViews) {
  uiScreenFactory factory(Frame(), &screens_, &recFrame_);
  EXPECT_EQ(factory.OpenScreen(SCREEN_HISTORY, 0), 1);
  g_transitions.clear();
  EXPECT_EQ(factory.OpenScreen(SCREEN_FAVORITES, 0), 1);
  // With the history screen already open the two lists change places in a single switch, and the
  // bar does not slide.
  EXPECT_EQ(Join(g_transitions), "begin|switch S7 S9 1|run");
  g_transitions.clear();
  g_log.clear();
  EXPECT_EQ(factory.OpenScreen(SCREEN_HISTORY, 0), 1);
  // The new history screen is the target, while the favorites screen it replaces stays in its slot
  // and can still hear events.
  EXPECT_EQ(Join(g_transitions), "begin|switch S9 S7 0|run");
  EXPECT_EQ(g_log.at(0), "delete S7") << "the old history screen goes first";
  // Both list screens hear EV_LIST_EVENT_51 once the queue is drained.
  // (the first history screen went before its event was delivered).
  g_log.clear();
  Pump(50);
  // The order in which the two screens hear the event is left open, so the lines are sorted before
  // comparing.
  std::sort(g_log.begin(), g_log.end());
  EXPECT_EQ(Join(g_log), "list51 S7|list51 S9");
}

TEST_F(FactoryTest, AddFavoriteOnlyOnceAndNeverForAScrapPage) {
  uiScreenFactory factory(Frame(), &screens_, &recFrame_);
  ASSERT_TRUE(Load(Active(), Url("/page/1")));
  const std::string title = TitleOf(Active());
  ASSERT_FALSE(title.empty());
  EXPECT_EQ(factory.OpenScreen(SCREEN_ADD_FAVORITE, 0), 1);
  EXPECT_EQ(g_titles[UISLOT_ADD_FAVORITE], title);
  // The overlays are cleared away before the screen is made.
  EXPECT_EQ(Join(g_log), "hide url input|close favorites popup|make S10");
  uiWindow* screen = factory.Slot(UISLOT_ADD_FAVORITE);
  g_log.clear();
  g_transitions.clear();
  EXPECT_EQ(factory.OpenScreen(SCREEN_ADD_FAVORITE, 0), 0);
  EXPECT_EQ(factory.Slot(UISLOT_ADD_FAVORITE), screen);
  EXPECT_TRUE(g_log.empty() && g_transitions.empty());
  // The menu closes it.
  EXPECT_EQ(factory.OpenScreen(CMD_SHOW_MENU, 0), 1);
  // The menu list comes last, after the old popup is released and the screen is gone.
  EXPECT_EQ(Join(g_log), "release menu|delete S10|menu list");
}

// ------------------------------------------------------------ scraps

TEST_F(FactoryTest, SavingAScrapStopsAtEightNames) {
  uiScreenFactory factory(Frame(), &screens_, &recFrame_);
  // The frame's scrap names count, not the page-storage scrap list.
  for (int i = 0; i < 7; ++i) ASSERT_GT(ui_PageStorage_CreateFolder(PAGE_SCRAP_INDEX, ("scrap" + std::to_string(i)).c_str()), 0);
  // The storage now holds eight scraps while the frame counts seven names. The save below can
  // succeed only if the limit goes by the frame's count.
  ASSERT_GT(ui_PageStorage_CreateFolder(PAGE_SCRAP_INDEX, "scrap7"), 0);
  while (Frame()->ScrapNameCount() < 7) ASSERT_NE(*Frame()->MakeScrapImageName(), 0);
  // Seven: the find screen goes and the view's scrap saving starts.
  EXPECT_EQ(factory.OpenScreen(SCREEN_FIND_IN_PAGE, 0), 0);
  ASSERT_NE(factory.Slot(UISLOT_FIND), nullptr);
  // Popups are compared with this starting count, so any shown earlier do not matter.
  uint32_t popups = Frame()->PopupCount();
  g_log.clear();
  EXPECT_EQ(factory.OpenScreen(CMD_SAVE_SCRAP, 0), 1);
  EXPECT_EQ(Join(g_log), "delete S5|save scrap");
  EXPECT_EQ(g_savedScrapView, Active());
  EXPECT_EQ(Frame()->PopupCount(), popups);
  // Eight: the limit popup and nothing saved.
  ASSERT_NE(*Frame()->MakeScrapImageName(), 0);
  // The find screen is opened again to show that a refused save leaves it alone, unlike the
  // successful save above, which deleted it.
  EXPECT_EQ(factory.OpenScreen(SCREEN_FIND_IN_PAGE, 0), 0);
  g_log.clear();
  // The id answers 1 even when the limit stops the save, so callers cannot tell the two outcomes
  // apart from the answer.
  EXPECT_EQ(factory.OpenScreen(CMD_SAVE_SCRAP, 0), 1);
  EXPECT_TRUE(g_log.empty()) << Join(g_log);
  EXPECT_NE(factory.Slot(UISLOT_FIND), nullptr);
  EXPECT_EQ(Frame()->PopupCount(), popups + 1);
  EXPECT_EQ(Frame()->LastPopup().textId, 687u);
  EXPECT_EQ(Frame()->LastPopup().kind, 4u);
  EXPECT_EQ(Frame()->LastPopup().answerEvent, EV_INFO_POPUP_DONE);
}

// ------------------------------------------------------------ orders

TEST_F(FactoryTest, DestroyedNotifiedAndDeletedInTheirOrders) {
  // With a feed stored, the channel opener makes its screen in slot 16 instead of showing the
  // no-items notice.
  ASSERT_GT(ui_PageStorage_CreateFolder(PAGE_RSSFEED_INDEX, "feeds"), 0);
  // Held by pointer so that the destructor can be run in the middle of the test and its deletions
  // read from the log.
  auto factory = std::make_unique<uiScreenFactory>(Frame(), &screens_, &recFrame_);
  // The openers are called directly, which skips the closing rules of OpenScreen. That way the
  // recent pages and scrapbook screens can stay open beside all the others.
  EXPECT_EQ(factory->OpenPageInfo(), 1);
  EXPECT_EQ(factory->OpenCertificateInfo(), 1);
  EXPECT_EQ(factory->OpenBrowserInfo(), 1);
  EXPECT_EQ(factory->OpenSettings(), 1);
  EXPECT_EQ(factory->OpenFind(), 0);
  EXPECT_EQ(factory->StartDownload("http://127.0.0.1/file.bin", nullptr), 1);
  EXPECT_EQ(factory->OpenHistory(), 1);
  EXPECT_EQ(factory->OpenWindows(), 1);
  EXPECT_EQ(factory->OpenFavorites(uiScreenFactory::kFavoritesList), 1);
  EXPECT_EQ(factory->OpenFavorites(uiScreenFactory::kAddFavorite), 1);
  EXPECT_EQ(factory->OpenFavorites(uiScreenFactory::kOfflineFavorites), 1);
  EXPECT_EQ(factory->OpenZoom(), 1);
  EXPECT_EQ(factory->OpenRecentPages(), 1);
  EXPECT_EQ(factory->OpenScrapbook(), 1);
  EXPECT_EQ(factory->OpenFeedChannels(), 1);
  EXPECT_EQ(factory->OpenFeedSubscribe(), 1);
  EXPECT_EQ(factory->OpenFeedList(), 1);
  EXPECT_EQ(factory->OpenSelectFeed(), 1);  // fewer than two feeds: the list again
  EXPECT_EQ(factory->OpenDownloads(), 1);
  ASSERT_NE(factory->DownloadListener(), nullptr);
  // A select-feed screen with two discovered feeds is not reachable on the
  // stand-in pages here; its slot is filled through its opener's maker.
  EXPECT_EQ(factory->OpenFeedItems(3), 1);
  EXPECT_EQ(factory->Slot(UISLOT_FEED_SUBSCRIBE), nullptr) << "the items screen closes the subscription";
  // Opened again so that slot 17 is filled when the destructor's order is checked.
  EXPECT_EQ(factory->OpenFeedSubscribe(), 1);

  // NotifyScreens: 13, 1, 4, 5, 7, 8, 9, 10, 2, 3, 14, 15; the others not.
  g_log.clear();
  // The command takes the low byte; it closes 14 and 15 first.
  EXPECT_EQ(factory->OpenScreen(CMD_NOTIFY_SCREENS, 0x305), 1);
  ASSERT_GE(g_log.size(), 3u);
  EXPECT_EQ(g_log.at(0), "delete S14");
  EXPECT_EQ(g_log.at(1), "delete S15");
  EXPECT_EQ(g_log.at(2), "notify S13 5");
  g_log.clear();
  // The command closed these two, so they are reopened before NotifyScreens is called directly,
  // which leaves them open and reaches them last.
  EXPECT_EQ(factory->OpenRecentPages(), 1);
  EXPECT_EQ(factory->OpenScrapbook(), 1);
  g_log.clear();
  EXPECT_EQ(factory->NotifyScreens(5), 1);
  EXPECT_EQ(Join(g_log),
            "notify S13 5|notify S1 5|notify S4 5|notify S5 5|notify S7 5|notify S8 5|notify S9 5|"
            "notify S10 5|notify S2 5|notify S3 5|notify S14 5|notify S15 5");

  // OnScreenDestroyed: a stranger is not one of them.
  uiWindow stranger;
  EXPECT_EQ(factory->OnScreenDestroyed(&stranger), 0);
  EXPECT_EQ(factory->OnScreenDestroyed(nullptr), 0);
  g_log.clear();
  // The factory deletes the screen object during this call, so the pointer passed in is dead once
  // it returns.
  EXPECT_EQ(factory->OnScreenDestroyed(factory->Slot(UISLOT_WINDOWS)), 1);
  EXPECT_EQ(Join(g_log), "delete S8");
  EXPECT_EQ(factory->Slot(UISLOT_WINDOWS), nullptr);
  // Puts S8 back so that it takes its place in the destructor's order.
  EXPECT_EQ(factory->OpenWindows(), 1);

  // The destructor's order.
  g_log.clear();
  factory.reset();
  // The order does not follow the slot numbers: S12 goes before S3, S3 before S2, and the
  // listener, freed with 1, goes between S14 and S22.
  EXPECT_EQ(Join(Deletions()),
            "S13|S1|S4|S5|S7|S8|S9|S10|S12|S3|S2|S14|S6 1|S22|S15|S16|S17|S18|S19");
}

TEST_F(FactoryTest, TheNoItemsNoticeGoesWithTheFeedScreens) {
  uiScreenFactory factory(Frame(), &screens_, &recFrame_);
  EXPECT_EQ(factory.OpenScreen(SCREEN_RSS, 0), 0);
  ASSERT_NE(factory.Slot(UISLOT_NO_ITEMS), nullptr);
  EXPECT_EQ(factory.Slot(UISLOT_FEED_CHANNELS), nullptr);
  ASSERT_GT(ui_PageStorage_CreateFolder(PAGE_RSSFEED_INDEX, "feeds"), 0);
  // The same id now answers 1 because a feed folder exists, and the notice from the first request
  // stays beside the channel screen.
  EXPECT_EQ(factory.OpenScreen(SCREEN_RSS, 0), 1);
  ASSERT_NE(factory.Slot(UISLOT_FEED_CHANNELS), nullptr);
  ASSERT_NE(factory.Slot(UISLOT_NO_ITEMS), nullptr);
  // Another screen's end leaves the notice.
  EXPECT_EQ(factory.OpenFeedList(), 1);
  EXPECT_EQ(factory.OnScreenDestroyed(factory.Slot(UISLOT_FEED_LIST)), 1);
  EXPECT_NE(factory.Slot(UISLOT_NO_ITEMS), nullptr);
  // The channel screen's end takes it along.
  EXPECT_EQ(factory.OnScreenDestroyed(factory.Slot(UISLOT_FEED_CHANNELS)), 1);
  EXPECT_EQ(factory.Slot(UISLOT_FEED_CHANNELS), nullptr);
  EXPECT_EQ(factory.Slot(UISLOT_NO_ITEMS), nullptr);
  // The same for the items screen.
  ASSERT_EQ(ui_PageStorage_DeleteFolder(ui_PageStorage_GetChildIndex(PAGE_RSSFEED_INDEX, 0)), 1);
  // With the feed folder deleted, the id brings up the notice again, ready for the second case.
  EXPECT_EQ(factory.OpenScreen(SCREEN_RSS, 0), 0);
  EXPECT_EQ(factory.OpenFeedItems(9), 1);
  EXPECT_EQ(factory.OnScreenDestroyed(factory.Slot(UISLOT_FEED_ITEMS)), 1);
  EXPECT_EQ(factory.Slot(UISLOT_NO_ITEMS), nullptr);
}

TEST_F(FactoryTest, TheNoItemsNoticeClosesItselfAfterTwoSeconds) {
  uiScreenFactory factory(Frame(), &screens_, &recFrame_);
  EXPECT_EQ(factory.OpenScreen(SCREEN_RSS, 0), 0);
  uiWindow* box = factory.Slot(UISLOT_NO_ITEMS);
  ASSERT_NE(box, nullptr);
  EXPECT_NE(box->IsVisible(), 0);
  // Stops half a second short of the two seconds, which leaves room for a slow machine.
  Pump(1500);
  EXPECT_NE(box->IsVisible(), 0) << "still shown before its time";
  // Accepts either ending, a destroyed native window or a hidden one. The box object itself is
  // still in its slot, so the pointer can be used while waiting.
  EXPECT_TRUE(engine_->host().PumpUntil([&] { return box->Native() == nullptr || !box->IsVisible(); }, 3000));
  // A second request makes a new notice; the old one is deleted with it.
  EXPECT_EQ(factory.OpenScreen(SCREEN_RSS, 0), 0);
  EXPECT_NE(factory.Slot(UISLOT_NO_ITEMS), nullptr);
  EXPECT_EQ(factory.Slot(UISLOT_FEED_CHANNELS), nullptr);
}

// ------------------------------------------------------------ downloads

TEST_F(FactoryTest, ADownloadThatEndsFadesBackToThePage) {
  // Through the frame: EV_PAGE_LOADED starts it, EV_DOWNLOAD_STATUS feeds it.
  Frame()->SetScreens(&screens_);
  // This is the frame's own factory, so recFrame_ plays no part; the log holds only lines from the
  // listener and the recording screens.
  uiScreenFactory* factory = Frame()->ScreenFactory();
  ASSERT_NE(factory, nullptr);
  static const char request[] = "http://127.0.0.1/a.zip";
  EXPECT_EQ(Frame()->OnEvent(uiEvent(EV_PAGE_LOADED, Frame(), reinterpret_cast<uintptr_t>(request), 0)), 0x40360100u);
  ASSERT_NE(factory->DownloadListener(), nullptr);
  EXPECT_EQ(Frame()->OnEvent(uiEvent(EV_PAGE_LOADED, Frame(), reinterpret_cast<uintptr_t>(request), 0)), 0x40360100u);
  EXPECT_EQ(Join(g_log), std::string("dl start frame ") + request + "|dl start frame " + request)
      << "one listener takes both";
  g_log.clear();
  Frame()->SetViewMode(0);
  // The script still answers 1, so the listener stays, nothing fades and the view mode keeps its
  // 0.
  EXPECT_EQ(Frame()->OnEvent(uiEvent(EV_DOWNLOAD_STATUS, Frame(), 40, 7)), 0x40360101u);
  EXPECT_EQ(Join(g_log), "dl notify 0 40 7") << "code and value reach the listener";
  EXPECT_NE(factory->DownloadListener(), nullptr);
  EXPECT_TRUE(g_transitions.empty());
  EXPECT_EQ(Frame()->ViewMode(), 0u);
  // The end: the listener destroys itself and the page fades in.
  g_notifyAnswer = 0;
  g_log.clear();
  EXPECT_EQ(Frame()->OnEvent(uiEvent(EV_DOWNLOAD_STATUS, Frame(), 100, 0)), 0x40360101u);
  // The argument 1 tells the listener to free itself, so the factory must not touch it after this
  // call.
  EXPECT_EQ(Join(g_log), "dl notify 0 100 0|delete S6 1");
  EXPECT_EQ(factory->DownloadListener(), nullptr);
  EXPECT_EQ(Frame()->ViewMode(), 1u);
  // The single fade is queued without a "begin" line, unlike the slides and switches of the other
  // screens.
  EXPECT_EQ(Join(g_transitions), "fade view 1 300|run");
  // Without a listener a status does nothing.
  g_log.clear();
  EXPECT_EQ(Frame()->OnEvent(uiEvent(EV_DOWNLOAD_STATUS, Frame(), 100, 0)), 0x40360101u);
  EXPECT_TRUE(g_log.empty());
}

// ------------------------------------------------------------ the frame's routes

TEST_F(FactoryTest, TheFrameRoutesCommandsAndClosedScreens) {
  Frame()->SetScreens(&screens_);
  uiScreenFactory* factory = Frame()->ScreenFactory();
  ASSERT_NE(factory, nullptr);
  // EV_COMMAND posted to the frame opens a screen.
  fwEvent event = {EV_COMMAND, 0, SCREEN_SETTINGS, reinterpret_cast<uintptr_t>(Frame())};
  // Posted and not dispatched, so the command takes the way through the event queue and needs the
  // pump below to arrive.
  ASSERT_TRUE(fw_Succeeded(Frame()->Native()->PostEvent(&event)));
  Pump(50);
  uiWindow* settings = factory->Slot(UISLOT_SETTINGS);
  ASSERT_NE(settings, nullptr);
  // Its window's end reaches the frame and empties the slot.
  g_log.clear();
  // Plays the notice of a destroyed child window, with the window's address as the first
  // parameter. The log line below shows that the screen object is deleted as a result.
  Dispatch(Frame(), UIEV_CHILD_DESTROYED, reinterpret_cast<uintptr_t>(settings), 0);
  Pump(20);
  EXPECT_EQ(factory->Slot(UISLOT_SETTINGS), nullptr);
  EXPECT_EQ(Join(g_log), "delete S4");
  // EV_CLOSE_SCREEN 4-8 switch screens; others nothing.
  for (uintptr_t value : {uintptr_t(4), uintptr_t(5), uintptr_t(7), uintptr_t(8)}) {
    // Set to 1 before each value, so the 0 checked after the loop comes from the last switch and
    // is not left over from an earlier one.
    Frame()->SetViewMode(1);
    Dispatch(Frame(), EV_CLOSE_SCREEN, value, 0);
  }
  EXPECT_NE(factory->Slot(UISLOT_SETTINGS), nullptr);
  EXPECT_NE(factory->Slot(UISLOT_FAVORITES), nullptr);
  EXPECT_NE(factory->Slot(UISLOT_WINDOWS), nullptr);
  EXPECT_NE(factory->Slot(UISLOT_HISTORY), nullptr);
  EXPECT_EQ(Frame()->ViewMode(), 0u);
  Dispatch(Frame(), EV_CLOSE_SCREEN, 6, 0);
  EXPECT_NE(factory->Slot(UISLOT_RECENT_PAGES), nullptr);
  g_log.clear();
  // The values just outside the range 4 to 8 have to be ignored; no screen may be made or deleted.
  Dispatch(Frame(), EV_CLOSE_SCREEN, 9, 0);
  Dispatch(Frame(), EV_CLOSE_SCREEN, 3, 0);
  EXPECT_TRUE(g_log.empty());
  // The downloads screen: opened and closed by the frame's own events.
  Dispatch(Frame(), EV_OPEN_DOWNLOADS, 0, 0);
  ASSERT_NE(factory->Slot(UISLOT_DOWNLOADS), nullptr);
  Dispatch(Frame(), EV_FRAME_EVENT_54, 0, 0);
  EXPECT_EQ(factory->Slot(UISLOT_DOWNLOADS), nullptr);
  // Navigation commands still reach the view through the factory.
  ASSERT_TRUE(Load(Active(), Url("/page/1")));
  event = {EV_COMMAND, 0, CMD_RELOAD, reinterpret_cast<uintptr_t>(Frame())};
  ASSERT_TRUE(fw_Succeeded(Frame()->Native()->PostEvent(&event)));
  Pump(50);
  EXPECT_TRUE(WaitIdle(Active()));
}

// The application's end leaves the library in a state a later start in the
// same process does not come back from: this suite runs last.
class FactoryExitTest : public FactoryTest {};

TEST_F(FactoryExitTest, ExitStopsTheApplicationAndAnswersZero) {
  // The bar is removed while the frame still exists, since the exit takes the frame away. Both
  // pointers are cleared so that TearDown has nothing left to delete.
  Frame()->SetCommandBar(nullptr);
  delete bar_;
  bar_ = nullptr;
  g_bar = nullptr;
  uiScreenFactory* factory = Frame()->ScreenFactory();
  ASSERT_NE(factory, nullptr);
  // A screen is open when the exit comes, and it is the application's real one, because this test
  // leaves the frame's table alone.
  EXPECT_EQ(factory->OpenScreen(SCREEN_SETTINGS, 0), 1);
  uiBrowserApp* app = uiBrowserApp::Current();
  ASSERT_EQ(app->State(), UIAPP_STATE_RUNNING);
  EXPECT_EQ(factory->OpenScreen(CMD_EXIT, 0), 0);
  // Fetched again because the exit may already have ended the application; the older pointer must
  // not be used after it.
  app = uiBrowserApp::Current();
  EXPECT_TRUE(app == nullptr || app->State() != UIAPP_STATE_RUNNING);
  // The end may need further events to complete, so the queue is pumped for up to five seconds
  // until no application is left.
  EXPECT_TRUE(engine_->host().PumpUntil([] { return uiBrowserApp::Current() == nullptr; }, 5000));
}

// The application's table: every slot with a screen has exactly one row and
// a maker; the listener's, the unused and the no-items slots have none; the
// running frame's factory opens from it.
TEST_F(FactoryTest, TheBrowserTableHoldsOneMakerPerScreenSlot) {
  const uiScreenTable* screens = ui_BrowserScreens();
  ASSERT_NE(screens, nullptr);
  EXPECT_NE(screens->downloadMaker, nullptr);
  // Counts the rows per slot. A slot without a row reads as 0 and a doubled one as 2, so the
  // comparison below catches both.
  std::map<uint32_t, int> rows;
  for (size_t i = 0; i < screens->count; ++i) {
    ++rows[screens->rows[i].slot];
    // Stops the test on a null maker, because the next line reads through it.
    ASSERT_NE(screens->rows[i].maker, nullptr);
    EXPECT_NE(screens->rows[i].maker->create, nullptr);
  }
  ASSERT_NE(Frame()->ScreenFactory(), nullptr);
  for (uint32_t slot = 1; slot <= UISLOT_COUNT; ++slot) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    const bool none = slot == UISLOT_DOWNLOAD_LISTENER || slot == UISLOT_UNUSED || slot == UISLOT_NO_ITEMS;
    EXPECT_EQ(rows[slot], none ? 0 : 1);
    // Checks the lookup as well as the table: the running factory must find a maker for exactly
    // those slots that have a row.
    EXPECT_EQ(Frame()->ScreenFactory()->Maker(slot) != nullptr, !none);
  }
}

}  // namespace
}  // namespace viewtest
