// The font service over the real font host: the limit from the settings,
// entry matching, the byte total, shared and private entries, the three
// purge triggers, the wide-width count that a purge takes back whole, and
// the service's end; and the text label in a started engine: its text, its
// measure and drawing through a test canvas, and the marquee on the
// middleware's timer driven tick by tick.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "framework/port/fwTimer.h"
#include "graphics/fonts/gxFont.h"
#include "graphics/fonts/gxFontHost.h"
#include "graphics/fonts/gxFontService.h"
#include "graphics/fonts/gxTextLabel.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwWindow.h"
#include "platform/win32/win32.h"
#include "tests/graphics/fonts/font_fixture.h"
#include "tests/common/net/engine_fixture.h"

namespace {

using fonts_test::FontEngine;

// Width in pixels reported for each character. It happens to equal the 8 bytes counted per width
// node, but the two are unrelated.
int32_t g_width = 8;
// Stands in for the canvas measurement, so GetCharWidth can run with a null canvas and give a
// known result for any character.
bool FixedWidthChar(mwCanvas*, gxFont*, uint16_t, fwSize* size) {
  *size = fwSize(g_width, 10);
  return true;
}

class FontService : public ::testing::Test {
 protected:
  // Brings up a fresh engine whose settings text is the two font families plus the extra lines.
  // The font host and the text functions are installed before the service is fetched, so a test
  // finds everything in place when it creates its first font.
  void Start(const std::string& extra = std::string()) {
    engine_ = std::make_unique<FontEngine>(fonts_test::TwoFamilies(false, false) + extra);
    ASSERT_TRUE(engine_->ready());
    gx_InstallFontHost();
    const gxCanvasTextOps ops = {&FixedWidthChar, nullptr, nullptr};
    gx_SetCanvasTextOps(&ops);
    service_ = gxFontService::GetInstance();
    ASSERT_NE(service_, nullptr);
  }
  // Fonts are released while the engine and its service still exist, because a release goes
  // through the service's bookkeeping. Slots emptied by Drop are skipped.
  void TearDown() override {
    for (gxFont* f : fonts_)
      if (f) f->Release();
    fonts_.clear();
    gx_SetCanvasTextOps(nullptr);
    engine_.reset();
  }
  static gxFontDesc Desc(int32_t size, const char* face = "NanumGothic") {
    gxFontDesc d;
    d.size = size;
    d.faceName = face;
    return d;
  }
  // Creates a font that the fixture owns. With keep 1 its entry is cached and shared, with 0 it is
  // private. The font is recorded before Create runs, so one whose creation fails is still
  // released in TearDown.
  gxFont* Make(gxFontDesc d, int keep = 1) {
    gxFont* f = fonts_test::NewFontObject();
    if (!f) return nullptr;
    fonts_.push_back(f);
    return f->Create(&d, keep) == MW_OK ? f : nullptr;
  }
  // Releases a font early. Its slot is cleared first, otherwise TearDown would release it a second
  // time.
  void Drop(gxFont* f) {
    for (gxFont*& g : fonts_)
      if (g == f) g = nullptr;
    f->Release();
  }
  // Searches every bucket by address. The entry passed in is compared but not read, so a stale
  // pointer does no harm here.
  bool InBucket(const gxFontEntry* e) const {
    for (int s = 0; s < gxFontService::kBuckets; ++s)
      for (const gxFontService::Node* n = service_->BucketAt(s).head; n; n = n->next)
        if (n->entry == e) return true;
    return false;
  }
  std::unique_ptr<FontEngine> engine_;
  gxFontService* service_ = nullptr;
  std::vector<gxFont*> fonts_;
};

TEST_F(FontService, LimitFromTheSettings) {
  // A missing line, a zero and a value of the wrong type all give 0, which means no limit; 199 is
  // the highest value accepted, and 500 is cut down to it.
  struct Case {
    const char* line;
    uint32_t limit;
  } cases[] = {{"", 0},
               {"FONT_COUNT_LIMIT=int:3\r\n", 3},
               {"FONT_COUNT_LIMIT=int:199\r\n", 199},
               {"FONT_COUNT_LIMIT=int:500\r\n", 199},
               {"FONT_COUNT_LIMIT=int:0\r\n", 0},
               {"FONT_COUNT_LIMIT=str:12\r\n", 0}};
  for (const Case& c : cases) {
    Start(c.line);
    EXPECT_EQ(service_->Limit(), c.limit) << c.line;
    EXPECT_EQ(service_->ByteTotal(), 0);
    EXPECT_EQ(service_->EntryCount(), 0u);
    // The old engine has to end before the next Start: make_unique would otherwise build the new
    // one while the old one and its service were still alive.
    engine_.reset();
  }
}

TEST_F(FontService, EntriesMatchOnTheirFields) {
  Start();
  gxFont* base = Make(Desc(16));
  ASSERT_NE(base, nullptr);
  // Each case changes one field of the description that base was made from. Shared means that the
  // service found base's entry again instead of adding one. Only the low byte of the selector
  // counts, so 0x300 still matches the default.
  struct Case {
    const char* name;
    void (*change)(gxFontDesc&);
    bool shared;
  } cases[] = {
      {"same", [](gxFontDesc&) {}, true},
      {"selector high bytes", [](gxFontDesc& d) { d.selector = 0x300; }, true},
      {"spare", [](gxFontDesc& d) { d.spare = 5; }, true},
      {"selector low byte", [](gxFontDesc& d) { d.selector = 1; }, false},
      {"scale", [](gxFontDesc& d) { d.scale = 1.5f; }, false},
      {"weight", [](gxFontDesc& d) { d.weight = 7; }, false},
      {"italic", [](gxFontDesc& d) { d.italic = 1; }, false},
      {"byte 18", [](gxFontDesc& d) { d.style18 = 1; }, false},
      {"small caps", [](gxFontDesc& d) { d.smallCaps = 1; }, false},
      {"face", [](gxFontDesc& d) { d.faceName = "DejaVuSans"; }, false},
      {"size", [](gxFontDesc& d) { d.size = 17; }, false},
  };
  for (const Case& c : cases) {
    gxFontDesc d = Desc(16);
    c.change(d);
    gxFont* f = Make(d);
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_EQ(f->entry == base->entry, c.shared) << c.name;
  }
  // The entry keeps its own copy of the name.
  char name[] = "NanumGothic";
  // Size 21 does not occur above, so this creates a new entry from the local array instead of
  // finding one that already has its name.
  gxFontDesc d = Desc(21, name);
  gxFont* f = Make(d);
  ASSERT_NE(f, nullptr);
  EXPECT_NE(f->entry->desc.faceName, name);
  name[0] = 'X';
  EXPECT_STREQ(f->entry->desc.faceName, "NanumGothic");
}

TEST_F(FontService, ByteTotalSharedAndPrivateEntries) {
  Start();
  gxFont* a = Make(Desc(20));
  gxFont* b = Make(Desc(21));
  gxFont* b2 = Make(Desc(21));
  ASSERT_TRUE(a && b && b2);
  EXPECT_EQ(b->entry, b2->entry);
  EXPECT_EQ(b->entry->refCount, 2u);
  EXPECT_EQ(service_->EntryCount(), 2u);
  // Each kept entry counts as 1024 bytes, and the two fonts of size 21 share one, so three fonts
  // make 2 * 1024.
  EXPECT_EQ(service_->ByteTotal(), 2048);
  EXPECT_EQ(service_->BucketAt(21).count, 1u);

  // Private entries: never in a bucket, never found again, not counted.
  gxFont* p = Make(Desc(40), 0);
  gxFont* q = Make(Desc(40), 0);
  ASSERT_TRUE(p && q);
  EXPECT_NE(p->entry, q->entry);
  EXPECT_EQ(p->entry->keep, 0);
  EXPECT_FALSE(InBucket(p->entry));
  EXPECT_EQ(service_->BucketAt(40).count, 0u);
  EXPECT_EQ(service_->EntryCount(), 2u);
  EXPECT_EQ(service_->ByteTotal(), 2048);
  // A kept request with the same description must not pick up the private entries; it adds a third
  // kept entry, hence 3072.
  gxFont* k = Make(Desc(40));
  ASSERT_NE(k, nullptr);
  EXPECT_NE(k->entry, p->entry);
  EXPECT_TRUE(InBucket(k->entry));
  EXPECT_EQ(service_->ByteTotal(), 3072);

  // Wide widths count 8 bytes each in a kept entry.
  EXPECT_EQ(a->GetCharWidth(0xAC00, 0, nullptr), 8);
  EXPECT_EQ(a->GetCharWidth(0xAC01, 0, nullptr), 8);
  // The repeated character is answered from its node, so three calls add two nodes, or 16 bytes.
  EXPECT_EQ(a->GetCharWidth(0xAC00, 0, nullptr), 8);
  EXPECT_EQ(service_->ByteTotal(), 3072 + 16);
  // The private entry stores its width node like any other, but the service's total does not move.
  EXPECT_EQ(p->GetCharWidth(0xAC00, 0, nullptr), 8);
  EXPECT_EQ(p->entry->wide->NodeCount(), 1u);
  EXPECT_EQ(service_->ByteTotal(), 3072 + 16);

  // A private entry goes with its font; a kept one stays cached.
  Drop(p);
  // The entry's address is saved because the font cannot be asked for it after the drop. Reading
  // it afterwards is valid since the total, 3088, is below the purge mark and the entry stays in
  // its bucket.
  const gxFontEntry* kept = a->entry;
  Drop(a);
  EXPECT_TRUE(InBucket(kept));
  EXPECT_EQ(kept->refCount, 0u);
  EXPECT_EQ(service_->EntryCount(), 3u);
  // Found again with its widths.
  gxFont* again = Make(Desc(20));
  EXPECT_EQ(again->entry, kept);
  EXPECT_EQ(again->entry->wide->NodeCount(), 2u);
}

TEST_F(FontService, WithoutALimitOnlyAReleaseAtTheTotalPurges) {
  Start();
  std::vector<gxFont*> f;
  // Eight entries of 1024 bytes reach the mark of 8192 exactly. With no limit set, reaching it by
  // adding does nothing yet.
  for (int i = 0; i < 8; ++i) f.push_back(Make(Desc(20 + i)));
  for (gxFont* x : f) ASSERT_NE(x, nullptr);
  EXPECT_EQ(service_->ByteTotal(), 8192);
  const gxFontEntry* e1 = f[1]->entry;
  // The release at 8192 purges the entry it left without references.
  Drop(f[0]);
  EXPECT_EQ(service_->EntryCount(), 7u);
  EXPECT_EQ(service_->ByteTotal(), 7168);
  EXPECT_EQ(service_->BucketAt(20).count, 0u);
  // Below 8192 an unreferenced entry stays.
  Drop(f[1]);
  EXPECT_EQ(service_->EntryCount(), 7u);
  EXPECT_TRUE(InBucket(e1));
  // Adding never purges without a limit.
  for (int i = 0; i < 4; ++i) ASSERT_NE(Make(Desc(60 + i)), nullptr);
  EXPECT_EQ(service_->EntryCount(), 11u);
  EXPECT_EQ(service_->ByteTotal(), 11264);
  EXPECT_TRUE(InBucket(e1));
  // The next release purges every unreferenced entry.
  Drop(f[2]);
  EXPECT_EQ(service_->EntryCount(), 9u);
  EXPECT_EQ(service_->ByteTotal(), 9216);
  EXPECT_EQ(service_->BucketAt(21).count, 0u);
  EXPECT_EQ(service_->BucketAt(22).count, 0u);
}

TEST_F(FontService, ALimitPurgesWhenEntriesOrWidthsReachTheTotal) {
  Start("FONT_COUNT_LIMIT=int:3\r\n");
  ASSERT_EQ(service_->Limit(), 3u);
  std::vector<gxFont*> f;
  // More than the limit of 3, yet 7 * 1024 = 7168 stays below the byte mark. Both conditions have
  // to hold before an addition purges.
  for (int i = 0; i < 7; ++i) f.push_back(Make(Desc(30 + i)));
  Drop(f[0]);
  Drop(f[1]);
  // Four and more entries, but below 8192: nothing is purged.
  EXPECT_EQ(service_->EntryCount(), 7u);
  EXPECT_EQ(service_->ByteTotal(), 7168);
  // The eighth entry reaches 8192: the two unreferenced ones go.
  gxFont* eighth = Make(Desc(37));
  ASSERT_NE(eighth, nullptr);
  EXPECT_EQ(service_->EntryCount(), 6u);
  EXPECT_EQ(service_->ByteTotal(), 6144);
  EXPECT_EQ(service_->BucketAt(30).count, 0u);
  EXPECT_EQ(service_->BucketAt(37).count, 1u);

  // Width nodes: 7 entries (one unreferenced) and 127 nodes stay below
  // 8192; the 128th node reaches it and purges.
  gxFont* seventh = Make(Desc(38));
  Drop(f[2]);
  EXPECT_EQ(service_->EntryCount(), 7u);
  // 127 nodes bring the total to 7168 + 1016 = 8184, one node short of the mark.
  for (uint16_t ch = 0x4E00; ch < 0x4E00 + 127; ++ch) seventh->GetCharWidth(ch, 0, nullptr);
  EXPECT_EQ(service_->ByteTotal(), 7168 + 127 * 8);
  EXPECT_EQ(service_->EntryCount(), 7u);
  // The 128th node reaches 8192 and the unreferenced entry goes. It had no nodes, so 1024 bytes
  // are taken back and all 128 nodes of the measured entry still count.
  seventh->GetCharWidth(0x4E00 + 127, 0, nullptr);
  EXPECT_EQ(service_->EntryCount(), 6u);
  EXPECT_EQ(service_->ByteTotal(), 6144 + 128 * 8);
  EXPECT_EQ(seventh->entry->wide->NodeCount(), 128u);
}

TEST_F(FontService, APurgeTakesBackEveryWidthNode) {
  // 300 wide widths: a one-byte count would take back 44 of them.
  Start();
  gxFont* a = Make(Desc(50));
  ASSERT_NE(a, nullptr);
  for (uint16_t ch = 0xAC00; ch < 0xAC00 + 300; ++ch) a->GetCharWidth(ch, 0, nullptr);
  EXPECT_EQ(a->entry->wide->NodeCount(), 300u);
  EXPECT_EQ(service_->ByteTotal(), 1024 + 2400);
  // Without these entries the total would be 3424 at the release, and the entry would simply stay
  // cached. Adding them purges nothing since no limit is set.
  for (int i = 0; i < 5; ++i) ASSERT_NE(Make(Desc(51 + i)), nullptr);
  EXPECT_EQ(service_->ByteTotal(), 6144 + 2400);
  Drop(a);  // at 8544: purged with all its nodes
  EXPECT_EQ(service_->EntryCount(), 5u);
  // 8544 less 1024 for the entry and 2400 for its 300 nodes leaves the five other entries.
  EXPECT_EQ(service_->ByteTotal(), 5120);
}

TEST_F(FontService, TheServiceEndsWithTheMiddleware) {
  Start();
  // One entry is in use and one merely cached when the service ends, so both ways of giving up an
  // entry are exercised.
  gxFont* held = Make(Desc(24));
  gxFont* loose = Make(Desc(25));
  ASSERT_TRUE(held && loose);
  Drop(loose);
  // Ending the service frees the cached entries; one still used becomes
  // its font's own, freed when the font lets go.
  service_->Destroy();
  EXPECT_EQ(gxFontService::Instance(), nullptr);
  // The entry was created with keep 1; the end of the service turned it into a private one. The
  // font must still measure without any service. From here on service_ no longer points to a live
  // object.
  EXPECT_EQ(held->entry->keep, 0);
  EXPECT_EQ(held->GetCharWidth('x', 0, nullptr), 8);
  Drop(held);
  // While the middleware still runs, asking again builds a new service, which starts empty.
  gxFontService* fresh = gxFontService::GetInstance();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->EntryCount(), 0u);
  EXPECT_EQ(fresh->ByteTotal(), 0);
  // The middleware's end takes the service with it.
  engine_->Stop();
  EXPECT_EQ(gxFontService::Instance(), nullptr);
}

// ------------------------------------------------------------ text label

struct DrawCall {
  gxFont* font;
  std::u16string text;
  int32_t start, length;
  fwRect rect;
  uint32_t alignment;
  int32_t extra;
};
std::vector<DrawCall> g_draws;
std::vector<std::u16string> g_measured;

// Seven pixels per UTF-16 unit and a fixed height of 12, so an expected measure can be worked out
// from the length. The list shows whether the label asked for a measurement at all.
fwSize MeasureString(mwCanvas*, gxFont*, const fwWString& text) {
  g_measured.emplace_back(text.GetBuffer(), size_t(text.GetLength()));
  return fwSize(7 * text.GetLength(), 12);
}
// Records the text from the pointer as given, without adding start. A null pointer becomes an
// empty literal because a string cannot be built from null.
fwResult DrawText(mwCanvas*, gxFont* font, const char16_t* text, int32_t start, int32_t length, const fwRect* rect,
                  uint32_t alignment, int32_t extra) {
  g_draws.push_back({font, std::u16string(text ? text : u"", size_t(length)), start, length, *rect, alignment, extra});
  return MW_OK;
}

class Owner : public mwWindow {
 public:
  fwResult Update() override {
    ++updates;
    return MW_OK;
  }
  fwResult InvalidateRect(const fwRect* rect, int erase) override {
    // Counts just the requests for the whole window without erasing. A partial or erasing request
    // adds 0 and would show up as a count that is too low.
    invalidated += rect == nullptr && erase == 0;
    return MW_OK;
  }
  int updates = 0;
  int invalidated = 0;
};

class TextLabel : public engine::EngineTest {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
    const gxCanvasTextOps ops = {nullptr, &MeasureString, &DrawText};
    gx_SetCanvasTextOps(&ops);
    // These lists are globals and would otherwise carry over the calls of an earlier test.
    g_draws.clear();
    g_measured.clear();
    owner_ = new Owner();
    // The window is reference counted: the fixture takes its own reference here and releases it in
    // TearDown rather than deleting the object.
    owner_->AddRef();
  }
  void TearDown() override {
    gx_SetCanvasTextOps(nullptr);
    owner_->Release();
    engine::EngineTest::TearDown();
  }
  // Moves the clock on by 100 ms and then delivers the platform timer's message. The clock must
  // move first, so that the handler sees the time as passed when it looks for timers that are due.
  void Tick() {
    engine::ManualTicks::Advance(100);
    E().Send(WM_TIMER, reinterpret_cast<WPARAM>(fw_GetPlatformTimer()), 0);
  }
  // As a member it exists before SetUp starts the engine and until after TearDown has ended it, so
  // the engine runs on this manual clock throughout.
  engine::ManualTicks ticks_;
  Owner* owner_ = nullptr;
};

TEST_F(TextLabel, SetTextAndTheChangedFlag) {
  gxTextLabel label(owner_);
  EXPECT_FALSE(label.Changed());
  // Setting the same text again does not raise the flag, but an empty text raises it every time,
  // even when the label was already empty. Lengths count UTF-16 units.
  struct Step {
    const char16_t* text;
    bool changed;
    int32_t length;
  } steps[] = {{u"Hello", true, 5}, {u"Hello", false, 5}, {u"Hallo!", true, 6}, {u"", true, 0}, {u"", true, 0},
               {u"\uD55C\uAE00", true, 2}};
  for (const Step& s : steps) {
    // The flag is cleared before each step so that it reflects that one SetText.
    label.ClearChanged();
    label.SetText(fwWString(s.text));
    EXPECT_EQ(label.Changed(), s.changed) << label.Length();
    EXPECT_EQ(label.Length(), s.length);
    EXPECT_EQ(label.Text().GetLength(), s.length);
  }
}

TEST_F(TextLabel, MeasureAndDraw) {
  gxFont* font = fonts_test::NewFontObject();
  // Starting at -1 shows that Measure writes its zeros even when there is nothing to measure.
  int32_t w = -1, h = -1;
  gxTextLabel lonely;
  lonely.SetText(fwWString(u"abc"));
  lonely.Measure(&w, &h, nullptr, font);
  EXPECT_EQ(w, 0);  // no owner window
  EXPECT_EQ(h, 0);
  gxTextLabel label(owner_);
  label.Measure(&w, &h, nullptr, font);
  EXPECT_EQ(w, 0);  // no text
  EXPECT_TRUE(g_measured.empty());
  label.SetText(fwWString(u"abcd"));
  label.Measure(&w, &h, nullptr, font);
  // Four characters of 7 pixels each.
  EXPECT_EQ(w, 28);
  EXPECT_EQ(h, 12);
  ASSERT_EQ(g_measured.size(), 1u);
  EXPECT_EQ(g_measured[0], u"abcd");

  label.rect = fwRect(10, 20, 60, 40);
  label.Draw(nullptr, font);
  ASSERT_EQ(g_draws.size(), 1u);
  EXPECT_EQ(g_draws[0].font, font);
  EXPECT_EQ(g_draws[0].text, u"abcd");
  EXPECT_EQ(g_draws[0].start, 0);
  EXPECT_EQ(g_draws[0].length, 4);
  EXPECT_EQ(g_draws[0].rect, fwRect(10, 20, 60, 40));
  EXPECT_EQ(g_draws[0].alignment, 3u);
  EXPECT_EQ(g_draws[0].extra, 0);
  font->Release();
}

TEST_F(TextLabel, MarqueeOnTheMiddlewareTimer) {
  // This label lives on the heap because the test deletes it midway, to see that its timer stops
  // with it.
  gxTextLabel* label = gxTextLabel::gxTextLabelWithFont(owner_);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->Owner(), owner_);
  label->SetText(fwWString(u"A long line of text"));
  label->rect = fwRect(0, 0, 50, 16);
  label->StartScrolling(100, 200, 0);  // step 0: nothing
  EXPECT_EQ(label->Timer(), nullptr);
  EXPECT_EQ(label->ScrollState(), nullptr);

  // Arguments are the distance, the interval in milliseconds and the step in pixels. Starting
  // already repaints the owner once, before any tick.
  label->StartScrolling(100, 200, 10);
  ASSERT_NE(label->Timer(), nullptr);
  auto* timer = static_cast<mwTimer*>(label->Timer());
  EXPECT_TRUE(timer->IsStarted());
  EXPECT_EQ(timer->Interval(), 200u);
  ASSERT_NE(label->ScrollState(), nullptr);
  EXPECT_EQ(label->ScrollState()->direction, 1);
  EXPECT_EQ(label->ScrollState()->distance, 100);
  EXPECT_EQ(owner_->invalidated, 1);
  EXPECT_EQ(owner_->updates, 1);

  // Every 200 ms (two ticks) the text moves 10 pixels left; after 100 it
  // starts over.
  std::vector<int32_t> offsets;
  // 22 ticks of 100 ms make eleven moves. On odd ticks the interval is only half over, so the
  // offset must still be the last one recorded.
  for (int tick = 1; tick <= 22; ++tick) {
    Tick();
    if (tick % 2 == 0) offsets.push_back(label->ScrollState()->offset);
    else
      EXPECT_EQ(label->ScrollState()->offset, offsets.empty() ? 0 : offsets.back()) << tick;
  }
  // The tenth move would give -100, which reaches the distance, so the offset returns to 0 and
  // -100 is not seen.
  EXPECT_EQ(offsets, (std::vector<int32_t>{-10, -20, -30, -40, -50, -60, -70, -80, -90, 0, -10}));
  // One repaint from the start and one for each of the eleven moves.
  EXPECT_EQ(owner_->invalidated, 12);
  EXPECT_EQ(owner_->updates, 12);

  // Drawing while it runs: at the offset, then one distance further right.
  label->Draw(nullptr, nullptr);
  // The second copy follows the first one distance behind: -10 + 100 = 90. As the first moves out
  // on the left, the second moves in on the right without a gap.
  ASSERT_EQ(g_draws.size(), 2u);
  EXPECT_EQ(g_draws[0].rect, fwRect(-10, 0, 40, 16));
  EXPECT_EQ(g_draws[1].rect, fwRect(90, 0, 140, 16));

  // Starting again replaces the timer and keeps the offset.
  label->StartScrolling(60, 200, 25);
  EXPECT_EQ(label->ScrollState()->offset, -10);
  Tick();
  Tick();
  EXPECT_EQ(label->ScrollState()->offset, -35);
  Tick();
  Tick();
  EXPECT_EQ(label->ScrollState()->offset, 0);  // |-60| reached the distance

  // The label's end stops its timer: later ticks reach nothing.
  gxLabelLayout* layout = static_cast<gxLabelLayout*>(gx_Alloc(sizeof(gxLabelLayout)));
  ASSERT_NE(layout, nullptr);
  *layout = gxLabelLayout{{0, 0}, gx_Alloc(64)};
  label->SetLayout(layout);
  delete label;
  const int before = owner_->updates;
  // Four ticks cover two full intervals, so a timer still running would have repainted the owner.
  for (int i = 0; i < 4; ++i) Tick();
  EXPECT_EQ(owner_->updates, before);
}

}  // namespace
