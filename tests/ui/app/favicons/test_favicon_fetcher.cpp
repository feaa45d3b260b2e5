// The favicon fetcher against a Python server on 127.0.0.1: real icons of
// three formats arrive at the success routine with their bytes; an HTML
// page, a truncated PNG and a missing file end in the failure routine; one
// request per icon URL; a stored icon is linked without a request; and a
// page load in a view controller fetches and stores its icon once.
#include <string>
#include <vector>

#include "framework/fwMemory.h"
#include "framework/fwString.h"
#include "graphics/images/gxImage.h"
#include "tests/ui/app/favicons/favicon_fixture.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/view/uiViewApi.h"
#include "ui/app/view/uiResourceFetcher.h"

namespace favtest {
namespace {

// One callback as the tests see it. A failure leaves bytes empty, so success has to be read to
// tell the two routines apart.
struct Outcome {
  std::string page;
  std::string icon;
  std::string bytes;
  uint32_t flags = 0;
  bool success = false;
};

// Both routines are static because the fetcher takes plain function pointers; c is the Recorder
// address handed to SetCallbacks. The fields are copied out of the item, so the outcomes stay
// readable after the fetcher has dropped it.
struct Recorder {
  std::vector<Outcome> outcomes;
  static void Success(void* c, uiFetchItem* item) {
    static_cast<Recorder*>(c)->outcomes.push_back(
        {item->pageUrl.GetString(), item->iconUrl.GetString(),
         std::string(reinterpret_cast<const char*>(item->bytes), item->count), item->flags, true});
  }
  // The body is not copied here, and the two extra arguments are ignored; the tests judge a
  // failure by its flags.
  static void Failure(void* c, uiFetchItem* item, uintptr_t, uintptr_t) {
    static_cast<Recorder*>(c)->outcomes.push_back(
        {item->pageUrl.GetString(), item->iconUrl.GetString(), "", item->flags, false});
  }
};

// Drives a fetcher of its own, separate from the one a view controller uses, so each callback
// lands in rec_.
class FetcherTest : public FaviconTest {
 protected:
  void SetUp() override {
    FaviconTest::SetUp();
    fetcher_.SetCallbacks(&Recorder::Success, &Recorder::Failure, &rec_);
  }
  void TearDown() override {
    // The fetcher is shut down while rec_ and the fixture it runs on still exist; the base
    // TearDown has to come second.
    fetcher_.Shutdown();
    FaviconTest::TearDown();
  }
  // Counts the outcomes since the last clear, not new ones: a test that keeps an earlier outcome
  // must wait for 2 to see the next. More than n also passes, which is why callers check the exact
  // size afterwards.
  bool WaitFor(size_t n) {
    return PumpUntil([&] { return rec_.outcomes.size() >= n; }, 10000);
  }
  // Declared before fetcher_, so it is destroyed after it and the callback context outlives the
  // fetcher.
  Recorder rec_;
  uiResourceFetcher fetcher_;
};

TEST_F(FetcherTest, RealIconsArriveWithTheirBytes) {
  for (const char* name : {"a.png", "b.gif", "c.ico"}) {
    SCOPED_TRACE(name);
    // Without the clear, WaitFor(1) would be met at once by the previous icon's outcome.
    rec_.outcomes.clear();
    const std::string page = "http://page.example.com/" + std::string(name);
    ASSERT_EQ(fetcher_.FetchFavicon(page.c_str(), IconUrl(name).c_str()), 1);
    ASSERT_TRUE(WaitFor(1));
    ASSERT_EQ(rec_.outcomes.size(), 1u);
    const Outcome& o = rec_.outcomes[0];
    EXPECT_TRUE(o.success) << "flags " << o.flags;
    EXPECT_EQ(o.page, page);
    EXPECT_EQ(o.icon, IconUrl(name));
    // Compared inside EXPECT_TRUE so that a mismatch does not print binary image data.
    EXPECT_TRUE(o.bytes == Icon(name)) << "the body as served";
  }
  // The fetcher stores nothing itself: the owner does.
  EXPECT_EQ(Cache()->EntryCount(), 0);
}

TEST_F(FetcherTest, BodiesThatAreNoIconEndInTheFailureRoutine) {
  struct Case {
    const char* name;
    uint32_t flag;
  } cases[] = {
      {"page.html", UI_FETCH_NOT_IMAGE},  // an HTML page (content code 4098)
      {"trunc.png", UI_FETCH_NOT_IMAGE},  // a PNG that does not decode
      {"none.png", UI_FETCH_REFUSED},     // 404
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rec_.outcomes.clear();
    // The return value 1 tells that a request was started, not that it will succeed. The page URL
    // repeats across the cases; the differing icon URLs are what let each fetch start.
    ASSERT_EQ(fetcher_.FetchFavicon("http://page.example.com/", IconUrl(c.name).c_str()), 1);
    ASSERT_TRUE(WaitFor(1));
    ASSERT_EQ(rec_.outcomes.size(), 1u);
    EXPECT_FALSE(rec_.outcomes[0].success);
    // Tests one bit, since the flags may carry others besides the reason for the failure.
    EXPECT_TRUE(rec_.outcomes[0].flags & c.flag) << "flags " << rec_.outcomes[0].flags;
  }
  EXPECT_EQ(Cache()->EntryCount(), 0);
}

TEST_F(FetcherTest, AnUnreachableServerEndsInTheFailureRoutine) {
  // A port nobody listens on (the icon server's port, once it is gone).
  const std::string icon = IconUrl("a.png");
  icons_.reset();
  // Even with the server gone the call returns 1; the failed connection is reported later through
  // the failure routine.
  ASSERT_EQ(fetcher_.FetchFavicon("http://page.example.com/", icon.c_str()), 1);
  ASSERT_TRUE(WaitFor(1));
  EXPECT_FALSE(rec_.outcomes[0].success);
}

TEST_F(FetcherTest, OneIconUrlIsFetchedOnceUntilShutdown) {
  const std::string icon = IconUrl("a.png");
  ASSERT_EQ(fetcher_.FetchFavicon("http://one.example.com/", icon.c_str()), 1);
  // The page URLs differ on each call while the icon URL stays the same, so the 0 shows that
  // requests are matched by icon URL.
  EXPECT_EQ(fetcher_.FetchFavicon("http://two.example.com/", icon.c_str()), 0) << "pending";
  ASSERT_TRUE(WaitFor(1));
  EXPECT_EQ(fetcher_.FetchFavicon("http://three.example.com/", icon.c_str()), 0) << "finished";
  EXPECT_EQ(fetcher_.ItemCount(), 1u);
  icons_->Lines(300);
  EXPECT_EQ(RequestsOf("/icons/a.png"), 1);
  // Shutdown forgets the finished item, which is what makes the same icon URL fetchable again
  // below.
  fetcher_.Shutdown();
  EXPECT_EQ(fetcher_.ItemCount(), 0u);
  ASSERT_EQ(fetcher_.FetchFavicon("http://four.example.com/", icon.c_str()), 1);
  // The first outcome is still in rec_, so the second fetch is complete at a count of 2.
  ASSERT_TRUE(WaitFor(2));
}

TEST_F(FetcherTest, MissingUrlsAndAStoppedFetcherMakeNoRequest) {
  EXPECT_EQ(fetcher_.FetchFavicon(nullptr, IconUrl("a.png").c_str()), 0);
  EXPECT_EQ(fetcher_.FetchFavicon("http://p.example.com/", nullptr), 0);
  EXPECT_EQ(fetcher_.FetchFavicon("http://p.example.com/", ""), 0);
  // Set after the missing-URL calls, so that their 0 comes from the arguments and not from the
  // stop.
  fetcher_.SetStopped(true);
  EXPECT_EQ(fetcher_.FetchFavicon("http://p.example.com/", IconUrl("a.png").c_str()), 0);
  EXPECT_EQ(fetcher_.ItemCount(), 0u) << "the item is taken back when no request starts";
  // Gives a wrongly started request time to reach the server; checked at once, the empty list
  // would prove nothing.
  E().host().PumpFor(200);
  EXPECT_TRUE(Requests().empty());
}

TEST_F(FetcherTest, AStoredIconIsLinkedWithoutARequest) {
  const std::string png = Icon("a.png");
  const std::string icon = IconUrl("a.png");
  ASSERT_EQ(ui_AddFavicon("http://first.example.com/", icon.c_str(), reinterpret_cast<const uint8_t*>(png.data()),
                          uint32_t(png.size())),
            UI_API_OK);
  // Returns 1 here too, although no item is made and no callback follows. A caller cannot take 1
  // as a promise of an outcome.
  EXPECT_EQ(fetcher_.FetchFavicon("http://second.example.com/", icon.c_str()), 1);
  EXPECT_EQ(fetcher_.ItemCount(), 0u);
  E().host().PumpFor(200);
  EXPECT_TRUE(Requests().empty());
  EXPECT_TRUE(rec_.outcomes.empty());
  // The result is an index, so 0 is a hit. The second page now has an entry although its icon was
  // added for the first.
  EXPECT_GE(Cache()->FindEntry("http://second.example.com/", 0), 0);
  IBase* image = ui_GetFaviconImage("http://second.example.com/");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(ui_ReleaseFaviconImage(image), UI_API_OK);
}

// ------------------------------------------------------ in a controller

std::vector<std::string>* g_hooked = nullptr;

TEST_F(FaviconTest, APageLoadInAControllerFetchesItsIconOnce) {
  std::vector<std::string> hooked;
  g_hooked = &hooked;
  // A lambda passed as a plain hook cannot capture, so it reaches the local vector through
  // g_hooked.
  view_->SetFaviconHook([](const uiFaviconRecord* r) {
    if (g_hooked) g_hooked->push_back(std::string(r->pageUrl.GetString()) + " " + r->iconUrl.GetString());
  });
  const std::string page = PageUrl("d.png");
  ASSERT_TRUE(LoadAndWait(page));
  view_->FetchFavicon();
  ASSERT_TRUE(PumpUntil([&] { return !hooked.empty(); }));
  ASSERT_EQ(hooked.size(), 1u);
  EXPECT_EQ(hooked[0], page + " " + IconUrl("d.png"));
  // Stored in the cache under the page's URL, with the bytes as served.
  const auto records = ReadIndex();
  ASSERT_EQ(records.size(), 1u);
  // The index holds at most 63 characters of the page URL: a 70-character URL is compared by its
  // first 63, a shorter one whole.
  EXPECT_EQ(records[0].page, page.substr(0, 63));
  EXPECT_TRUE(ImageFile(records[0].stamp) == Icon("d.png"));
  IBase* image = ui_GetFaviconImage(page.c_str());
  ASSERT_NE(image, nullptr);
  fwSize size;
  static_cast<IImage*>(image)->GetSize(&size);
  EXPECT_EQ(size.width, 24);
  EXPECT_EQ(ui_ReleaseFaviconImage(image), UI_API_OK);

  // A second load of the page: the icon is fresh, nothing is fetched.
  ASSERT_TRUE(LoadAndWait(page));
  view_->FetchFavicon();
  // Waits out any late request, so that the counts of 1 below cover the second load as well.
  E().host().PumpFor(300);
  EXPECT_EQ(RequestsOf("/icons/d.png"), 1);
  EXPECT_EQ(hooked.size(), 1u);
  g_hooked = nullptr;
}

TEST_F(FaviconTest, AnExpiredIconIsFetchedAgainByANewController) {
  const std::string page = PageUrl("a.png");
  ASSERT_TRUE(LoadAndWait(page));
  view_->FetchFavicon();
  // The icon must be stored before the clock moves; stored afterwards, it would carry the new time
  // and still be fresh.
  ASSERT_TRUE(PumpUntil([&] { return Cache()->EntryCount() == 1; }));
  engine::ManualClock::Advance(UI_FAVICON_LIFETIME);
  // The same controller fetches one icon URL once; a new one fetches again.
  delete view_;
  // Kept in view_ so that the fixture's helpers work on the new view. The listener was set on the
  // deleted one and has to be set again before the next load.
  view_ = ui_CreateWebView(0, 0, 480, 700, 0, nullptr);
  ASSERT_NE(view_, nullptr);
  view_->SetListener(listener_.table);
  ASSERT_TRUE(LoadAndWait(page));
  view_->FetchFavicon();
  // Checked before any pumping: FetchFavicon drops the expired entry itself, and the entry waited
  // for next can then come from the new request alone.
  EXPECT_EQ(Cache()->EntryCount(), 0) << "the expired entry was dropped";
  ASSERT_TRUE(PumpUntil([&] { return Cache()->EntryCount() == 1; }));
  E().host().PumpFor(100);
  EXPECT_EQ(RequestsOf("/icons/a.png"), 2);
}

TEST_F(FaviconTest, APageWithoutAnIconLinkAsksForTheSiteIcon) {
  ASSERT_TRUE(LoadAndWait(icons_->Url("/bare")));
  view_->FetchFavicon();
  // Waits for the request, not the cache, because nothing is going to be stored; the pumping after
  // it leaves time for the answer to be handled.
  ASSERT_TRUE(PumpUntil([&] { return RequestsOf("/favicon.ico") == 1; }));
  E().host().PumpFor(200);
  EXPECT_EQ(Cache()->EntryCount(), 0) << "a 404 stores nothing";
}

}  // namespace
}  // namespace favtest

namespace favtest {
namespace {

// The content code the network reports decides before any decoding: a real
// PNG body under an HTML or JPEG code is refused.
TEST_F(FetcherTest, OnlyIconContentCodesAreAccepted) {
  // The same valid PNG is delivered in every case, so a refusal cannot come from the body.
  const std::string png = Icon("a.png");
  struct Case {
    uint32_t code;
    bool success;
  } cases[] = {{2049, true}, {2058, true}, {2066, true}, {2067, true}, {2068, true}, {2069, true},
               {4099, true}, {4098, false}, {2051, false}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    rec_.outcomes.clear();
    // Built by hand and fed straight to the static event routines, without FetchFavicon or a
    // server. The owner field leads the report back to fetcher_ and so to rec_.
    uiFetchItem item{};
    item.owner = &fetcher_;
    item.flags = UI_FETCH_CREATED;
    item.active = 1;
    const auto context = reinterpret_cast<uintptr_t>(&item);
    uiResourceFetcher::OnEvent(context, 5, 0, 200, 0);
    // The type text is the same for all cases; the code alone varies, so it alone can decide the
    // outcome.
    uiResourceFetcher::OnEvent(context, 8, reinterpret_cast<uintptr_t>("image/x"), c.code, 0);
    uiResourceFetcher::OnData(context, int32_t(png.size()), reinterpret_cast<const uint8_t*>(png.data()));
    // Closing judges the item and calls the routine before it returns, so the outcome is checked
    // without pumping.
    uiResourceFetcher::OnClosed(context);
    ASSERT_EQ(rec_.outcomes.size(), 1u);
    EXPECT_EQ(rec_.outcomes[0].success, c.success) << "flags " << rec_.outcomes[0].flags;
    uiResourceFetcher::OnClosed(context);
    EXPECT_EQ(rec_.outcomes.size(), 1u) << "a finished item reports once";
    // The item is a local the fetcher does not keep in its list, so the test frees the buffer that
    // OnData filled.
    fw_Free(item.bytes);
  }
}

}  // namespace
}  // namespace favtest
