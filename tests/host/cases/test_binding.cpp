// The host's library binding against the library double (loaded as
// libCorvaneWM.so from a folder that CORVANE_LIB_DIR names) and against the
// real library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/ids/fwMessages.h"
#include "host/binding/hsEngineLibrary.h"
#include "tests/host/cases/double_access.h"
#include "tests/host/double/hostDouble.h"
#include "tests/common/testhost/testhost.h"

namespace {

using hosttest::DoubleDir;

// How many of the four kept entry points the binding found.
int EntriesFound(const EngineLibrary& e) {
  // Each comparison adds 0 or 1, so 4 means every pointer was resolved and 0 means the table is
  // cleared, as after a free.
  return (e.finalize != nullptr) + (e.onEvent != nullptr) + (e.selectEvent != nullptr) +
         (e.dispatchSocketEvent != nullptr);
}

// A hidden child window to start the browser in.
HWND MakeBrowserWindow(HWND parent) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"HostTestBrowser";
  // The result is not checked: every SetUp comes through here, so from the second test in one
  // process the class name is already taken. A window that cannot be created is caught by the
  // assertion in SetUp.
  RegisterClassW(&wc);
  // The style leaves out WS_VISIBLE, so the window starts hidden and a test can see that the start
  // is what shows it.
  return CreateWindowExW(0, u"HostTestBrowser", u"", WS_CHILD, 0, 0, 100, 100, parent, nullptr, nullptr, nullptr);
}

// Each test begins with no library loaded, the full double selected and a host window whose
// handler records what the binding sends. Tests steer the handler through queryReply_ and
// textReply_ and then read queried_, seenText_ and seenRecord_.
class Binding : public ::testing::Test {
 protected:
  void SetUp() override {
    // The binding's state belongs to the process, not to the fixture. A library left loaded by an
    // earlier test would make the first start answer CBI_ALREADY_STARTED or CBI_NO_ENTRY.
    cbi_FreeEngineLibrary();
    UseLibraryDir(DoubleDir("full"));
    browser_ = MakeBrowserWindow(host_.window());
    ASSERT_NE(browser_, nullptr);
    host_.SetHandler([this](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT { return OnMessage(w, m, wp, lp); });
  }
  void TearDown() override {
    // The library goes first, while both windows it was started with still exist.
    cbi_FreeEngineLibrary();
    unsetenv("CORVANE_LIB_DIR");
    // The handler holds this fixture's address, so it is removed before the window is destroyed
    // and before the recording members go away.
    host_.SetHandler(nullptr);
    DestroyWindow(browser_);
  }
  // The folder matters only to a start that has to load. While a library is loaded a change has no
  // effect, which the test with the "noinit" double checks.
  static void UseLibraryDir(const std::string& dir) { setenv("CORVANE_LIB_DIR", dir.c_str(), 1); }

  // Plays the host application's window procedure. Both host messages carry pointers that are used
  // during the call, so whatever a test wants to look at later is copied here.
  LRESULT OnMessage(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
      case WM_CB_HOST_QUERY:
        // wParam is the address as a C string, and lParam points to the integer that the answer is
        // written into. Without a test's own reply that answer is 0.
        queried_.push_back(reinterpret_cast<const char*>(wp));
        *reinterpret_cast<intptr_t*>(lp) = queryReply_;
        return 0;
      case WM_CB_HOST_TEXT: {
        auto* record = reinterpret_cast<fwHostWideTextRecord*>(wp);
        // Copied before the reply below overwrites the same buffer.
        seenText_ = record->text;
        // The copied record still points at the exchange's buffer, so tests take only the numbers
        // from it and read the text from seenText_.
        seenRecord_ = *record;
        if (textReply_) {
          // The copy stops at capacity units and the zero comes after them, so the buffer needs
          // capacity + 1 units. A reply of 10 units with capacity 8 writes 8 units and a zero at
          // index 8.
          size_t n = std::min(textReply_->size(), static_cast<size_t>(record->capacity));
          std::memcpy(record->text, textReply_->data(), n * sizeof(char16_t));
          record->text[n] = 0;
        }
        return 0;
      }
      default:
        return DefWindowProcW(w, m, wp, lp);
    }
  }

  // Ask for the state again after a reload instead of keeping the pointer: a newly loaded double
  // starts with its own counters.
  static HostDoubleState* State() { return hosttest::DoubleState(); }
  static int Calls(int32_t op) { return hosttest::DoubleCalls(op); }
  // A failed start is reported but does not end the test, and the handle then stays null unless
  // the start wrote it. Tests that go on to use the handle assert on it themselves.
  fwBrowserHandle* Start(const char* text = "") {
    fwBrowserHandle* h = nullptr;
    EXPECT_EQ(cbi_Browser_Initilize(host_.window(), browser_, text, &h), CBI_STARTED);
    return h;
  }

  // Declared first, so it is destroyed after the members that its handler writes to.
  corvane::testhost::HeadlessHost host_{200, 200, u"HostBindingTest"};
  HWND browser_ = nullptr;
  intptr_t queryReply_ = 0;
  // Empty means that the window leaves the text as it received it, so the same text travels back.
  std::optional<std::u16string> textReply_;
  std::vector<std::string> queried_;
  std::u16string seenText_;
  fwHostWideTextRecord seenRecord_{};
};

TEST_F(Binding, NullArgumentsAnswerThreeAndLoadNothing) {
  fwBrowserHandle* h = nullptr;
  struct Case {
    HWND parent;
    HWND window;
    fwBrowserHandle** out;
  } cases[] = {{nullptr, browser_, &h}, {host_.window(), nullptr, &h}, {host_.window(), browser_, nullptr}};
  // Each case has exactly one null argument. The module still being null afterwards shows that the
  // arguments are checked before any load.
  for (const Case& c : cases) {
    EXPECT_EQ(cbi_Browser_Initilize(c.parent, c.window, "", c.out), CBI_INVALID_ARGUMENT);
    EXPECT_EQ(cbi_EngineLibrary().module, nullptr);
  }
}

TEST_F(Binding, StartHandsTheFrameAndShowsTheWindow) {
  EXPECT_FALSE(IsWindowVisible(browser_));
  fwBrowserHandle* h = Start("offline:favorite");
  ASSERT_NE(h, nullptr);
  const EngineLibrary& e = cbi_EngineLibrary();
  EXPECT_EQ(e.browser, h);
  EXPECT_EQ(EntriesFound(e), 4);
  HostDoubleState* s = State();
  ASSERT_NE(s, nullptr);
  // Fatal, because the next lines read calls[0]. The exact count also shows that the start made no
  // other call into the library.
  ASSERT_EQ(s->callCount, 1);
  EXPECT_EQ(s->calls[0].op, kOpInitialize);
  EXPECT_EQ(s->calls[0].first, reinterpret_cast<uintptr_t>(browser_));  // the browser window
  EXPECT_STREQ(s->startText, "offline:favorite");
  EXPECT_EQ(s->frame.parent, host_.window());  // word 0: the parent window
  EXPECT_EQ(s->frame.query, &cbi_HostQuery);
  EXPECT_EQ(s->frame.notify, &cbi_HostNotify);
  EXPECT_EQ(s->frame.request, &cbi_HostRequest);
  EXPECT_EQ(s->frame.identity, &cbi_HostIdentity);
  EXPECT_EQ(s->frame.exchangeText, &cbi_HostTextExchange);
  EXPECT_TRUE(IsWindowVisible(browser_));
}

TEST_F(Binding, SecondStartAnswersFiveWithTheSameHandle) {
  fwBrowserHandle* first = Start();
  fwBrowserHandle* again = nullptr;
  // The refusal still fills the out parameter, with the stored handle, and does not initialize a
  // second time.
  EXPECT_EQ(cbi_Browser_Initilize(host_.window(), browser_, "", &again), CBI_ALREADY_STARTED);
  EXPECT_EQ(again, first);
  EXPECT_EQ(Calls(kOpInitialize), 1);
}

TEST_F(Binding, MissingLibraryAnswersSixAndTheNextStartLoads) {
  corvane::testhost::DeviceRoot empty;  // a folder without the library
  UseLibraryDir(empty.path());
  // A marker that is never dereferenced. It tells an untouched out parameter apart from one that
  // was set to null.
  fwBrowserHandle* h = reinterpret_cast<fwBrowserHandle*>(0x10);
  EXPECT_EQ(cbi_Browser_Initilize(host_.window(), browser_, "", &h), CBI_LOAD_FAILED);
  EXPECT_EQ(cbi_EngineLibrary().module, nullptr);
  EXPECT_EQ(cbi_EngineLibrary().browser, nullptr);
  EXPECT_EQ(h, reinterpret_cast<fwBrowserHandle*>(0x10));  // not written
  UseLibraryDir(DoubleDir("full"));
  // The failed load left no module behind, so this start searches the new folder.
  EXPECT_NE(Start(), nullptr);
}

TEST_F(Binding, WithoutInitializeTheStartAnswersTwoUntilFreed) {
  UseLibraryDir(DoubleDir("noinit"));
  fwBrowserHandle* h = nullptr;
  EXPECT_EQ(cbi_Browser_Initilize(host_.window(), browser_, "", &h), CBI_NO_ENTRY);
  // Kept to show that the second start neither frees nor replaces the module. A loaded module
  // without a handle is the state that answers CBI_NO_ENTRY.
  HMODULE loaded = cbi_EngineLibrary().module;
  ASSERT_NE(loaded, nullptr);  // stays loaded
  UseLibraryDir(DoubleDir("full"));
  EXPECT_EQ(cbi_Browser_Initilize(host_.window(), browser_, "", &h), CBI_NO_ENTRY);  // not searched again
  EXPECT_EQ(cbi_EngineLibrary().module, loaded);
  EXPECT_EQ(State()->callCount, 0);
  cbi_FreeEngineLibrary();
  EXPECT_NE(Start(), nullptr);
  EXPECT_EQ(State()->callCount, 1);  // a fresh copy of the full double
}

TEST_F(Binding, TableWrappersCallOnlyTheStoredHandle) {
  // Initialized with null, so a wrapper that went through this handle instead of comparing it with
  // the stored one would crash.
  fwBrowserHandle other{nullptr};
  // Before the start nothing is called.
  EXPECT_EQ(cbi_CanGoBack(&other), 0);
  EXPECT_EQ(cbi_Navigate(&other, "http://127.0.0.1/"), 0);

  fwBrowserHandle* h = Start();
  // Values other than 1 show that the wrappers pass on the library's number and do not reduce it
  // to true or false.
  State()->canGoBack = 7;
  State()->canGoForward = 9;
  struct Case {
    const char* name;
    std::function<int32_t(fwBrowserHandle*)> call;
    int32_t op;
    int32_t answer;  // with the stored handle
  } cases[] = {
      {"CanGoBack", cbi_CanGoBack, kOpCanGoBack, 7},
      {"CanGoForward", cbi_CanGoForward, kOpCanGoForward, 9},
      {"Stop", cbi_Stop, kOpStop, 1},
      {"Reload", cbi_Reload, kOpReload, 1},
      {"GoBack", cbi_GoBack, kOpGoBack, 1},
      {"GoForward", cbi_GoForward, kOpGoForward, 1},
      {"SetFlag", [](fwBrowserHandle* b) { return cbi_SetFlag(b, 0x1FE); }, kOpSetHostFlag, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The count before the call is also the index at which the next call is recorded, so
    // calls[before] below is the one made with the stored handle.
    int before = State()->callCount;
    EXPECT_EQ(c.call(&other), 0);
    EXPECT_EQ(c.call(nullptr), 0);
    EXPECT_EQ(State()->callCount, before);
    EXPECT_EQ(c.call(h), c.answer);
    ASSERT_EQ(State()->callCount, before + 1);
    EXPECT_EQ(State()->calls[before].op, c.op);
    EXPECT_EQ(State()->calls[before].first, reinterpret_cast<uintptr_t>(h));
  }
  EXPECT_EQ(State()->hostFlag, 0xFE);  // only the low byte
  int before = State()->callCount;
  EXPECT_EQ(cbi_Navigate(h, nullptr), 0);
  EXPECT_EQ(State()->callCount, before);
}

TEST_F(Binding, OnEventPassesPointerSizedValuesUnchanged) {
  EXPECT_FALSE(cbi_Browser_OnEvent(host_.window(), WM_USER, 1, 2));  // not started
  Start();
  // Both values use the upper 32 bits and lp is negative, so a cut to 32 bits would show: wp would
  // arrive as 0x9abcdef0.
  const WPARAM wp = static_cast<WPARAM>(0x123456789abcdef0ull);
  const LPARAM lp = static_cast<LPARAM>(-0x1122334455667788ll);
  EXPECT_TRUE(cbi_Browser_OnEvent(host_.window(), 2033, wp, lp));
  const HostDoubleCall& c = State()->calls[State()->callCount - 1];
  EXPECT_EQ(c.op, kOpOnEvent);
  EXPECT_EQ(c.first, reinterpret_cast<uintptr_t>(host_.window()));
  EXPECT_EQ(c.args[0], 2033u);
  EXPECT_EQ(c.args[1], wp);
  // The double records unsigned words, so the negative lp is compared by its bit pattern,
  // 0xEEDDCCBBAA998878.
  EXPECT_EQ(c.args[2], static_cast<uintptr_t>(lp));
}

TEST_F(Binding, FinalizeClearsTheHandleAndKeepsTheLibrary) {
  fwBrowserHandle* h = Start();
  // A null window is refused before the library is called, and the handle stays usable.
  EXPECT_FALSE(cbi_Browser_Finalize(nullptr));
  EXPECT_EQ(cbi_EngineLibrary().browser, h);
  EXPECT_EQ(Calls(kOpFinalize), 0);
  EXPECT_TRUE(cbi_Browser_Finalize(host_.window()));
  EXPECT_EQ(Calls(kOpFinalize), 1);
  EXPECT_EQ(cbi_EngineLibrary().browser, nullptr);
  EXPECT_NE(cbi_EngineLibrary().module, nullptr);
  // A second finalize finds no handle: nothing is called, the answer is false.
  EXPECT_FALSE(cbi_Browser_Finalize(host_.window()));
  EXPECT_EQ(Calls(kOpFinalize), 1);
  int before = State()->callCount;
  // The old handle no longer equals the stored one, which is null now, so the wrapper stops before
  // the table.
  EXPECT_EQ(cbi_Stop(h), 0);
  EXPECT_FALSE(cbi_Browser_OnEvent(host_.window(), WM_USER, 0, 0));
  EXPECT_EQ(State()->callCount, before);
  // Loaded without a handle: every start answers 2 until the library is freed.
  fwBrowserHandle* again = nullptr;
  EXPECT_EQ(cbi_Browser_Initilize(host_.window(), browser_, "", &again), CBI_NO_ENTRY);
}

TEST_F(Binding, FreedLibraryIsNotReachedAndTheNextStartLoadsAgain) {
  fwBrowserHandle* h = Start();
  EXPECT_EQ(cbi_FreeEngineLibrary(), 1);
  const EngineLibrary& e = cbi_EngineLibrary();
  EXPECT_EQ(e.module, nullptr);
  EXPECT_EQ(e.browser, nullptr);
  EXPECT_EQ(EntriesFound(e), 0);
  // The freed table must not be touched.
  EXPECT_EQ(cbi_CanGoBack(h), 0);
  EXPECT_EQ(cbi_Navigate(h, "x"), 0);
  EXPECT_FALSE(cbi_Browser_OnEvent(host_.window(), WM_USER, 0, 0));
  EXPECT_FALSE(cbi_Browser_Finalize(host_.window()));
  // The value 1 is no readable address. The window's handler would copy a string from it, so the
  // query has to stop before it sends anything.
  EXPECT_EQ(cbi_HostQuery(host_.window(), 1), 0);
  EXPECT_EQ(host_.Count(WM_CB_HOST_QUERY), 0);
  EXPECT_EQ(cbi_FreeEngineLibrary(), 1);  // freeing twice is harmless
  EXPECT_NE(Start(), nullptr);
  EXPECT_EQ(State()->callCount, 1);
}

// Inside Navigate the library calls frame words 1, 2, 3 and 5, which send
// their messages to the parent window at once, on this thread.
TEST_F(Binding, NavigateReentersTheHostThroughTheFrame) {
  fwBrowserHandle* h = Start();
  HostDoubleState* s = State();
  s->notify.previousBytes = 50;
  s->notify.currentBytes = 200;
  // The double uses this buffer for both directions. The hex escape ends at the "l"; a letter from
  // a to f there would be read as part of the escape.
  std::strcpy(s->text, "h\xC3\xA9llo");
  s->textCapacity = 32;
  queryReply_ = 1;
  textReply_ = u"w\u00F6rld \uD55C";
  const char* url = "http://127.0.0.1/p\xC3\xA4th";
  // Drops the start's messages, so the order and the last messages checked below belong to this
  // navigation.
  host_.ClearMessages();
  EXPECT_EQ(cbi_Navigate(h, url), 1);

  ASSERT_EQ(s->urlCount, 1);
  EXPECT_STREQ(s->urls[0], url);
  std::vector<UINT> order;
  for (const auto& m : host_.messages()) {
    // The whole id range is kept, so an unexpected message between the first and the last id fails
    // the comparison just as a missing one does.
    if (m.msg >= WM_CB_HOST_QUERY && m.msg <= WM_CB_HOST_TEXT) order.push_back(m.msg);
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_CB_HOST_QUERY, WM_CB_HOST_NOTIFY, WM_CB_HOST_REQUEST, WM_CB_HOST_TEXT}));
  ASSERT_EQ(queried_.size(), 1u);
  EXPECT_EQ(queried_[0], url);
  // The window's reply has come back through the frame to the library.
  EXPECT_EQ(s->queryAnswer, 1);
  const auto* notify = host_.Last(WM_CB_HOST_NOTIFY);
  EXPECT_EQ(notify->wParam, 50u);
  EXPECT_EQ(notify->lParam, 200);
  const auto* request = host_.Last(WM_CB_HOST_REQUEST);
  EXPECT_EQ(request->wParam, 0u);
  EXPECT_EQ(request->lParam, 0);
  EXPECT_EQ(host_.Last(WM_CB_HOST_TEXT)->lParam, 0);
  EXPECT_EQ(seenText_, u"h\u00E9llo");
  EXPECT_EQ(seenRecord_.capacity, 32);
  EXPECT_EQ(seenRecord_.left, 1);
  EXPECT_EQ(seenRecord_.top, 2);
  EXPECT_EQ(seenRecord_.right, 3);
  EXPECT_EQ(seenRecord_.bottom, 4);
  // Success answers the capacity, 32, and not the length of the returned text, which is 10 bytes.
  EXPECT_EQ(s->textAnswer, 32);
  EXPECT_STREQ(s->text, "w\xC3\xB6rld \xED\x95\x9C");
}

TEST_F(Binding, FrameWordsDoNothingWithoutTheirArguments) {
  const intptr_t url = reinterpret_cast<intptr_t>("http://127.0.0.1/");
  // Before the start: nothing is sent.
  EXPECT_EQ(cbi_HostQuery(host_.window(), url), 0);
  cbi_HostRequest(host_.window());
  fwHostNotifyRecord notify{};
  cbi_HostNotify(host_.window(), &notify);
  char buffer[8] = "abc";
  fwHostTextRecord text{8, buffer, 0, 0, 0, 0};
  EXPECT_EQ(cbi_HostTextExchange(host_.window(), &text), -1);
  Start();
  EXPECT_EQ(cbi_HostQuery(nullptr, url), 0);
  EXPECT_EQ(cbi_HostQuery(host_.window(), 0), 0);
  cbi_HostNotify(nullptr, &notify);
  cbi_HostNotify(host_.window(), nullptr);
  cbi_HostRequest(nullptr);
  EXPECT_EQ(cbi_HostTextExchange(nullptr, &text), -1);
  EXPECT_EQ(cbi_HostTextExchange(host_.window(), nullptr), -1);
  for (UINT m : {WM_CB_HOST_QUERY, WM_CB_HOST_NOTIFY, WM_CB_HOST_REQUEST, WM_CB_HOST_TEXT}) {
    EXPECT_EQ(host_.Count(m), 0) << m;
  }
  // A refused exchange leaves the text alone, unlike a failed conversion, which empties it.
  EXPECT_STREQ(buffer, "abc");
  // Wider than 32 bits, so a cut pointer would not compare equal.
  void* word = reinterpret_cast<void*>(uintptr_t{0x123456789abcull});
  EXPECT_EQ(cbi_HostIdentity(word), word);
  // With its arguments the query answers what the window wrote.
  queryReply_ = -2;
  EXPECT_EQ(cbi_HostQuery(host_.window(), url), -2);
}

// The text goes to the window as UTF-16 of at most `capacity` units and comes
// back as UTF-8 of at most `capacity` bytes; a text that does not come back
// whole and terminated leaves an empty text and -1.
TEST_F(Binding, TextExchangeConvertsBothWays) {
  Start();
  struct Case {
    const char* in;
    intptr_t capacity;
    std::optional<std::u16string> reply;
    std::u16string seen;
    // The capacity on success, otherwise -1. The second row's reply takes 6 bytes and a zero,
    // which fits in 8, so the answer is 8.
    intptr_t answer;
    const char* out;
  } cases[] = {
      {"abc", 8, std::nullopt, u"abc", 8, "abc"},
      {"h\xC3\xA9llo", 8, u"w\u00F6rld", u"h\u00E9llo", 8, "w\xC3\xB6rld"},
      {"abcdef", 4, std::nullopt, u"abcd", -1, ""},          // cut to 4 units: 5 bytes do not fit
      {"ab", 8, u"abcdefghij", u"ab", -1, ""},               // 8 units written back need 9 bytes
      {"x", 4, u"\uD55C", u"x", 4, "\xED\x95\x9C"},           // 3 bytes and the zero fit
      {"x", 3, u"\uD55C", u"x", -1, ""},
      {"", 0, std::nullopt, u"", -1, ""},                    // no room even for the zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    char buffer[16];
    // The filler makes a stray write visible in the check at the end of the loop.
    std::memset(buffer, 'Z', sizeof buffer);
    std::strcpy(buffer, c.in);
    textReply_ = c.reply;
    fwHostTextRecord record{c.capacity, buffer, 5, 6, 7, 8};
    int before = host_.Count(WM_CB_HOST_TEXT);
    EXPECT_EQ(cbi_HostTextExchange(host_.window(), &record), c.answer);
    // The window is asked in every case, also where the answer is -1: those exchanges fail only
    // when the text comes back.
    EXPECT_EQ(host_.Count(WM_CB_HOST_TEXT), before + 1);
    EXPECT_EQ(seenText_, c.seen);
    EXPECT_EQ(seenRecord_.capacity, c.capacity);
    EXPECT_EQ(seenRecord_.left, 5);
    EXPECT_EQ(seenRecord_.bottom, 8);
    // With capacity 0 not even the terminating zero may be written, so there is no result to
    // compare.
    if (c.capacity > 0) {
      EXPECT_STREQ(buffer, c.out);
    }
    // Nothing is written past the capacity.
    for (size_t i = std::max(static_cast<size_t>(c.capacity), std::strlen(c.in) + 1); i < sizeof buffer; ++i) {
      // The loop starts behind both the capacity and the bytes that strcpy wrote. For "abcdef"
      // with capacity 4 that is max(4, 7) = 7.
      EXPECT_EQ(buffer[i], 'Z') << i;
    }
  }
}

TEST_F(Binding, LogLinesAreVerbatimAndPrintHandlesWide) {
  setenv("CORVANE_DEBUG", "1", 1);
  fwBrowserHandle* h = nullptr;
  testing::internal::CaptureStderr();
  // Three starts for three outcomes: a null parent, a successful start, and a start while one is
  // running.
  cbi_Browser_Initilize(nullptr, browser_, "", &h);
  cbi_Browser_Initilize(host_.window(), browser_, "", &h);
  cbi_Browser_Initilize(host_.window(), browser_, "", &h);
  std::string log = testing::internal::GetCapturedStderr();
  unsetenv("CORVANE_DEBUG");
  char invalid[200];
  // The expected line is built with the same %p format, because the way a pointer is printed, null
  // above all, depends on the C library.
  std::snprintf(invalid, sizeof invalid,
                "[CORVANE7] cbi_Browser_Initilize() Invalid Handle. a_hParentWnd[%p] a_hWnd[%p] a_phBrowser[%p]\n",
                static_cast<void*>(nullptr), static_cast<void*>(browser_), static_cast<void*>(&h));
  char exist[120];
  std::snprintf(exist, sizeof exist, "[CORVANE7] cbi_Browser_Initilize() Already Exist. a_phBrowser[%p]\n",
                static_cast<void*>(&h));
  EXPECT_NE(log.find(invalid), std::string::npos) << log;
  // Only the beginning is compared, since the result printed after it changes from run to run.
  EXPECT_NE(log.find("[CORVANE7] cbi_Browser_Initilize() LoadLibrary Result["), std::string::npos) << log;
  EXPECT_NE(log.find("[CORVANE7] cbi_Browser_Initilize() Success\n"), std::string::npos) << log;
  EXPECT_NE(log.find(exist), std::string::npos) << log;
  // Quiet without CORVANE_DEBUG.
  testing::internal::CaptureStderr();
  // This start would log "Already Exist" again. Silence shows that the variable is read at each
  // call and not remembered from the first.
  cbi_Browser_Initilize(host_.window(), browser_, "", &h);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The real library loads and starts; without a browser application it
// answers a null browser handle, which is stored as it came, so the wrappers
// do nothing. It is shut down through its own export before it is freed.
TEST(BindingRealLibrary, LoadsStartsAndStoresTheHandle) {
  // This test does not use the fixture, so it clears the binding and the environment itself.
  cbi_FreeEngineLibrary();
  corvane::testhost::DeviceRoot root;
  setenv("CORVANE_LIB_DIR", CORVANE_BIN_DIR, 1);
  corvane::testhost::HeadlessHost host(200, 200, u"HostBindingReal");
  host.SetHandler([](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    const EngineLibrary& e = cbi_EngineLibrary();
    // The pointer is null before the load and after the free, and messages can arrive at both
    // times. The closing message is only counted, not handed back to the library.
    if (e.onEvent && m != WM_CB_ENGINE_CLOSED) e.onEvent(w, m, wp, lp);
    return DefWindowProcW(w, m, wp, lp);
  });
  // The library's messages go to the window it was started for: the host
  // window itself here.
  HWND browser = host.window();
  // Not null, so that a null handle written by the start can be told from an out parameter left
  // alone.
  fwBrowserHandle* h = reinterpret_cast<fwBrowserHandle*>(0x10);
  ASSERT_EQ(cbi_Browser_Initilize(host.window(), browser, "", &h), CBI_STARTED);
  // The library is shut down through this table further down. cbi_Browser_Finalize would call
  // nothing when the stored handle is null.
  const EngineLibrary& e = cbi_EngineLibrary();
  EXPECT_NE(e.module, nullptr);
  EXPECT_EQ(EntriesFound(e), 4);
  EXPECT_EQ(e.browser, h);
  if (!h) {
    EXPECT_EQ(cbi_Navigate(h, "http://127.0.0.1/"), 0);
    EXPECT_FALSE(cbi_Browser_OnEvent(host.window(), WM_USER, 0, 0));
  }
  fwBrowserHandle* again = nullptr;
  // A loaded module with a null handle looks the same as one that was finalized, so the expected
  // answer depends on whether a browser was created.
  EXPECT_EQ(cbi_Browser_Initilize(host.window(), browser, "", &again), h ? CBI_ALREADY_STARTED : CBI_NO_ENTRY);
  // The browser window was started: shut it down and wait for the closing message.
  e.finalize();
  host.Activate();
  // The closing message has to arrive before the library is freed below, or its code could be
  // unloaded while the shutdown is still running.
  EXPECT_TRUE(host.PumpUntil([&] { return host.Count(WM_CB_ENGINE_CLOSED) > 0; }, 5000));
  // Removed before the free, so no message enters the library while it is being unloaded.
  host.SetHandler(nullptr);
  cbi_FreeEngineLibrary();
  unsetenv("CORVANE_LIB_DIR");
}

}  // namespace
