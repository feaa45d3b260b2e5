// The font object over the real font host (NanumGothic and DejaVu Sans in a
// laid-out device root): its table, metrics at 2000, Create's clearing and
// sharing, sizes, descriptors, attributes, and the width table measured
// through a test canvas (zero widths, tab, line ends, extra spacing, wide
// widths, small capitals), and heap refusals that fail the font.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "framework/fwComponentManager.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "graphics/fonts/gxFont.h"
#include "graphics/fonts/gxFontHost.h"
#include "graphics/fonts/gxFontMetrics.h"
#include "graphics/fonts/gxFontService.h"
#include "graphics/fonts/gxTypefaceHolder.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "tests/graphics/fonts/font_fixture.h"

namespace {

using fonts_test::FontEngine;

// A canvas of the tests: widths and heights by character, every call
// recorded with the font it measured in.
struct TestCanvas {
  std::map<uint16_t, int32_t> widths;  // missing: 8
  int32_t height = 10;
  std::map<uint16_t, int32_t> heights;
  std::vector<std::pair<gxFont*, uint16_t>> calls;
  bool refuse = false;
};
TestCanvas* g_canvas = nullptr;

bool MeasureChar(mwCanvas*, gxFont* font, uint16_t ch, fwSize* size) {
  if (!g_canvas || g_canvas->refuse) return false;
  g_canvas->calls.push_back({font, ch});
  auto w = g_canvas->widths.find(ch);
  auto h = g_canvas->heights.find(ch);
  *size = fwSize(w == g_canvas->widths.end() ? 8 : w->second, h == g_canvas->heights.end() ? g_canvas->height : h->second);
  return true;
}

class FontObject : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = std::make_unique<FontEngine>(fonts_test::TwoFamilies(false, false));
    ASSERT_TRUE(engine_->ready());
    gx_InstallFontHost();
    g_canvas = &canvas_;
    const gxCanvasTextOps ops = {&MeasureChar, nullptr, nullptr};
    gx_SetCanvasTextOps(&ops);
  }
  void TearDown() override {
    for (gxFont* f : fonts_) f->Release();
    fonts_.clear();
    gx_SetCanvasTextOps(nullptr);
    g_canvas = nullptr;
    engine_.reset();
  }
  gxFont* New() {
    gxFont* f = fonts_test::NewFontObject();
    if (f) fonts_.push_back(f);
    return f;
  }
  static gxFontDesc Desc(int32_t size, const char* face = "NanumGothic", int32_t weight = 0) {
    gxFontDesc d;
    d.size = size;
    d.faceName = face;
    d.weight = weight;
    return d;
  }
  // A font made from a descriptor (kept unless asked otherwise).
  gxFont* Make(gxFontDesc d, int keep = 1) {
    gxFont* f = New();
    if (!f || f->Create(&d, keep) != MW_OK) return nullptr;
    return f;
  }
  std::unique_ptr<FontEngine> engine_;
  std::vector<gxFont*> fonts_;
  TestCanvas canvas_;
};

// Itanium virtual-call offsets: the slot of a virtual member in its table.
template <class F>
ptrdiff_t Slot(F f) {
  uintptr_t word = 0;
  static_assert(sizeof f >= sizeof word);
  std::memcpy(&word, &f, sizeof word);
  return ptrdiff_t((word - 1) / sizeof(void*));
}

TEST_F(FontObject, TableHasTheTwentySlotsInOrder) {
  // Slots 0-4 of IBase, the deleting destructor (two entries on this ABI:
  // complete and deleting) and the reference-count rule's last-release
  // hook, then Create ... SetStyleFlag2 as 6-19.
  EXPECT_EQ(Slot(&IFont::AddRef), 0);
  EXPECT_EQ(Slot(&IFont::Release), 1);
  EXPECT_EQ(Slot(&IFont::QueryInterface), 3);
  EXPECT_EQ(Slot(&IFont::Reserved4), 4);
  const ptrdiff_t base = Slot(&IFont::Create) - 6;
  EXPECT_EQ(base, 2);
  const std::pair<ptrdiff_t, int> order[] = {
      {Slot(&IFont::Create), 6},         {Slot(&IFont::GetDescriptor), 7},   {Slot(&IFont::GetAscent), 8},
      {Slot(&IFont::GetDescent), 9},     {Slot(&IFont::GetSize), 10},        {Slot(&IFont::GetSizeUnsigned), 11},
      {Slot(&IFont::GetSteppedSize), 12}, {Slot(&IFont::SetColors), 13},     {Slot(&IFont::GetColors), 14},
      {Slot(&IFont::Reserved15), 15},    {Slot(&IFont::Matches), 16},        {Slot(&IFont::SetAttribute), 17},
      {Slot(&IFont::Reserved18), 18},    {Slot(&IFont::SetStyleFlag2), 19},
  };
  for (const auto& [slot, expected] : order) EXPECT_EQ(slot - base, expected);
}

TEST_F(FontObject, FactoryFontStartsCleared) {
  gxFont* f = New();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->RefCount(), 1);
  EXPECT_EQ(f->charset, 45);
  EXPECT_EQ(f->entry, nullptr);
  EXPECT_EQ(f->smallCaps, nullptr);
  EXPECT_EQ(f->size, 0);
  EXPECT_EQ(f->lineHeight, 0);
  EXPECT_EQ(f->flags, 0);
  EXPECT_EQ(f->GetTypeface(), nullptr);
  uint32_t colors[6] = {1, 1, 1, 1, 1, 1};
  EXPECT_EQ(f->GetColors(colors), FW_OK);
  for (uint32_t c : colors) EXPECT_EQ(c, 0u);
  uint16_t ascent = 7, descent = 7;
  f->GetAscent(&ascent);
  f->GetDescent(&descent);
  EXPECT_EQ(ascent, 0);
  EXPECT_EQ(descent, 1);  // 0 + 1.0
  const uint32_t in[6] = {0xff0000, 2, 3, 4, 5, 0xdeadbeef};
  EXPECT_EQ(f->SetColors(in), FW_OK);
  EXPECT_EQ(f->GetColors(colors), FW_OK);
  EXPECT_EQ(std::vector<uint32_t>(colors, colors + 6), std::vector<uint32_t>(in, in + 6));

  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(f->QueryInterface(IID_FONT_BASE, &out), MW_OK);
  EXPECT_EQ(out, f);
  out = nullptr;
  EXPECT_EQ(f->QueryInterface(CLSID_FONT, &out), MW_OK);
  EXPECT_EQ(out, f);
  EXPECT_EQ(f->QueryInterface(CLSID_IMAGE, &out), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(f->Reserved15(), MW_OK);
  int16_t r = 5;
  EXPECT_EQ(f->Reserved18(&r), MW_OK);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(f->Matches(nullptr), MW_E_INVALID_PARAMETER);
  gxFontDesc d = Desc(0, "");
  EXPECT_EQ(f->Matches(&d), MW_FAIL);  // no entry

  // The count: a second reference keeps it, the last one ends it.
  f->AddRef();
  EXPECT_EQ(f->RefCount(), 2);
  f->Release();
  EXPECT_EQ(f->RefCount(), 1);
}

TEST_F(FontObject, TheMiddlewareFactoryMakesFonts) {
  // Class 4109 through the component manager: a Unicode font of the
  // middleware, counted for its caller, that works as any other.
  fwComponentManager* cm = fwComponentManager::GetInstance();
  ASSERT_NE(cm, nullptr);
  IBase* object = nullptr;
  cm->CreateInstance(CLSID_FONT, &object);
  ASSERT_NE(object, nullptr);
  void* asFont = nullptr;
  ASSERT_EQ(object->QueryInterface(CLSID_FONT, &asFont), MW_OK);
  gxFont* f = static_cast<gxFont*>(asFont);
  EXPECT_EQ(f, dynamic_cast<gxFont*>(object));
  EXPECT_EQ(f->charset, 45);
  // The caller's one reference, as every object of the factory.
  EXPECT_EQ(f->RefCount(), 1);
  EXPECT_NE(f->Owner(), nullptr);
  gxFontDesc d = Desc(16);
  EXPECT_EQ(f->Create(&d, 1), MW_OK);
  EXPECT_NE(f->GetTypeface(), nullptr);
  f->Release();
}

TEST_F(FontObject, MetricsAtTwoThousand) {
  // The scaler's ascent and descent are 6/7 and 1/7 of the em (in whole
  // font units): 1714 for both faces, 284 for NanumGothic (1000 units,
  // 142 x 2) and 285 for DejaVu Sans (2048 units, 292 x 2000 / 2048), for
  // any second argument.
  gxFont* nanum = Make(Desc(20));
  gxFont* dejavu = Make(Desc(20, "DejaVuSans", 7));
  ASSERT_NE(nanum, nullptr);
  ASSERT_NE(dejavu, nullptr);
  for (gxFont* f : {nanum, dejavu}) {
    const int32_t descentAt2000 = f == nanum ? 284 : 285;
    for (int32_t second : {0, 12, 2000, -1}) {
      gxFontMetricsRec m = {-1, -1, -1};
      ASSERT_EQ(gx_GetFontMetrics(f->GetTypeface(), second, &m), FW_PORT_OK);
      EXPECT_EQ(m.ascent, 1714);
      EXPECT_EQ(m.descent, descentAt2000);
    }
    EXPECT_EQ(f->ascentAt2000, 1714);
    EXPECT_EQ(f->descentAt2000, descentAt2000);
    uint16_t ascent = 0, descent = 0;
    EXPECT_EQ(f->GetAscent(&ascent), FW_OK);
    EXPECT_EQ(f->GetDescent(&descent), FW_OK);
    EXPECT_EQ(ascent, 17);   // 1714 x 20 / 2000 = 17.14
    EXPECT_EQ(descent, 3);   // 284 x 20 / 2000 + 1 = 3.84
    EXPECT_EQ(f->lineHeight, 20);
    EXPECT_EQ(f->GetLineHeight(), 20);
  }
  EXPECT_EQ(dejavu->weight, 7);
  // Ascent and descent follow the size: 1714 x s / 2000 truncated.
  struct Case {
    int32_t size;
    uint16_t ascent, descent;
  } cases[] = {{9, 7, 2}, {14, 11, 2}, {40, 34, 6}, {199, 170, 29}};
  for (const Case& c : cases) {
    gxFont* f = Make(Desc(c.size));
    ASSERT_NE(f, nullptr);
    uint16_t a = 0, d = 0;
    f->GetAscent(&a);
    f->GetDescent(&d);
    EXPECT_EQ(a, c.ascent) << c.size;
    EXPECT_EQ(d, c.descent) << c.size;
  }
}

TEST_F(FontObject, CreateClearsTheObjectFlagsAndShares) {
  // Descriptors differing only in bytes 17, 20 and 21 share one entry; the
  // font keeps them as flags, and the caller's bytes are cleared.
  struct Case {
    uint8_t strike, underline, b21;
    uint8_t flags;
  } cases[] = {{0, 0, 0, 0}, {1, 0, 0, 8}, {0, 1, 0, 16}, {0, 0, 1, 32}, {1, 1, 1, 56}, {2, 2, 2, 0}};
  gxFontEntry* shared = nullptr;
  std::vector<gxFont*> made;
  for (const Case& c : cases) {
    gxFontDesc d = Desc(15);
    d.strikeThrough = c.strike;
    d.underline = c.underline;
    d.style21 = c.b21;
    d.unread[0] = 9;
    gxFont* f = New();
    ASSERT_EQ(f->Create(&d, 1), MW_OK);
    EXPECT_EQ(d.strikeThrough, 0);
    EXPECT_EQ(d.underline, 0);
    EXPECT_EQ(d.style21, 0);
    EXPECT_EQ(d.unread[0], 9);
    EXPECT_EQ(f->flags, c.flags);
    if (!shared) shared = f->entry;
    EXPECT_EQ(f->entry, shared);
    made.push_back(f);
  }
  EXPECT_EQ(shared->refCount, made.size());
  // Matches tells them apart by the flags.
  for (size_t i = 0; i < made.size(); ++i) {
    for (size_t j = 0; j < made.size(); ++j) {
      gxFontDesc d = Desc(15);
      d.strikeThrough = cases[j].strike;
      d.underline = cases[j].underline;
      d.style21 = cases[j].b21;
      EXPECT_EQ(made[i]->Matches(&d) == MW_OK, cases[i].flags == cases[j].flags) << i << " " << j;
    }
  }
  // Other bytes make other entries.
  gxFontDesc italic = Desc(15);
  italic.italic = 1;
  gxFont* fi = Make(italic);
  ASSERT_NE(fi, nullptr);
  EXPECT_NE(fi->entry, shared);
  EXPECT_EQ(fi->flags, GX_FONT_ITALIC);
  gxFontDesc mismatch = Desc(15);
  EXPECT_EQ(fi->Matches(&mismatch), MW_FAIL);
  mismatch.italic = 1;
  EXPECT_EQ(fi->Matches(&mismatch), MW_OK);
  mismatch.faceName = "DejaVuSans";
  EXPECT_EQ(fi->Matches(&mismatch), MW_FAIL);
  mismatch.faceName = "NanumGothic";
  mismatch.weight = 6;
  EXPECT_EQ(fi->Matches(&mismatch), MW_FAIL);
}

TEST_F(FontObject, SizeClampAndNullFaceName) {
  gxFontDesc d = Desc(250, nullptr);
  gxFont* f = New();
  ASSERT_EQ(f->Create(&d, 1), MW_OK);
  EXPECT_EQ(d.size, 199);
  ASSERT_NE(d.faceName, nullptr);
  EXPECT_STREQ(d.faceName, "");
  int16_t s = 0;
  f->GetSize(&s);
  EXPECT_EQ(s, 199);
  f->GetSizeUnsigned(&s);
  EXPECT_EQ(s, 199);
  gxFontService* service = gxFontService::Instance();
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service->BucketAt(199).count, 1u);
  EXPECT_EQ(service->BucketAt(199).head->entry, f->entry);
  // A negative size has no bucket: it is served from bucket 0.
  gxFontDesc negative = Desc(-5);
  gxFont* n = New();
  ASSERT_EQ(n->Create(&negative, 1), MW_OK);
  EXPECT_EQ(negative.size, 0);
  EXPECT_EQ(n->size, 0);
  EXPECT_EQ(service->BucketAt(0).count, 1u);

  // The descriptor read back: size, weight and the set flags.
  gxFontDesc in = Desc(12, "DejaVuSans", 7);
  in.italic = 1;
  in.smallCaps = 1;
  in.underline = 1;
  gxFont* g = Make(in);
  ASSERT_NE(g, nullptr);
  gxFontDesc out;
  out.faceName = "keep";
  out.selector = 77;
  out.style18 = 5;  // clear flags leave the caller's bytes
  EXPECT_EQ(g->GetDescriptor(&out), MW_OK);
  EXPECT_EQ(out.size, 12);
  EXPECT_EQ(out.weight, 7);
  EXPECT_EQ(out.italic, 1);
  EXPECT_EQ(out.smallCaps, 1);
  EXPECT_EQ(out.underline, 1);
  EXPECT_EQ(out.style18, 5);
  EXPECT_EQ(out.strikeThrough, 0);
  EXPECT_STREQ(out.faceName, "keep");
  EXPECT_EQ(out.selector, 77u);
  EXPECT_EQ(out.UnderlineWord(), 1u);
}

TEST_F(FontObject, SteppedSizes) {
  struct Case {
    int32_t size, step, out;
  } cases[] = {{16, -1, 15}, {16, 1, 16}, {20, -1, 15}, {13, 1, 16}, {13, -1, 11}, {13, 2, 13}, {12, -1, 11},
               {15, 1, 16},  {10, -1, 10}, {10, 1, 12}, {11, 1, 12}, {10, 0, 10}};
  for (const Case& c : cases) {
    gxFont* f = Make(Desc(c.size));
    ASSERT_NE(f, nullptr);
    int32_t out = -1;
    EXPECT_EQ(f->GetSteppedSize(c.step, &out), FW_OK);
    EXPECT_EQ(out, c.out) << c.size << " step " << c.step;
    EXPECT_EQ(f->GetSteppedSize(c.step, nullptr), FW_PORT_FAIL);
  }
}

TEST_F(FontObject, Attributes) {
  gxFont* f = Make(Desc(14));
  ASSERT_NE(f, nullptr);
  struct Case {
    int32_t attribute;
    float value;
    uint8_t flags;
    uint8_t weight;
  } cases[] = {
      {2, 0.0f, 0, 0},  {2, 1.0f, 8, 0},   {1, 1.0f, 24, 0}, {3, 2.5f, 56, 0}, {2, 0.0f, 48, 0},
      {1, 256.0f, 32, 0},  // low byte 0: cleared
      {0, 7.9f, 32, 7}, {0, -3.0f, 32, 0}, {0, 300.0f, 32, 44}, {9, 1.0f, 32, 44},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f->SetAttribute(c.attribute, c.value), MW_OK);
    EXPECT_EQ(f->flags, c.flags) << c.attribute << " " << c.value;
    EXPECT_EQ(f->weight, c.weight) << c.attribute << " " << c.value;
  }
  EXPECT_EQ(f->SetStyleFlag2(1), MW_OK);
  EXPECT_EQ(f->flags, 34);
  EXPECT_EQ(f->SetStyleFlag2(0), MW_OK);
  EXPECT_EQ(f->flags, 32);
}

TEST_F(FontObject, WidthTable) {
  canvas_.widths = {{' ', 5}, {'i', 3}, {'s', 7}, {'j', 2}, {'W', 300}, {'M', 254}, {0x0301, 0}, {'z', 0}, {0xAC00, 300}, {0xAC01, 12}};
  canvas_.heights = {{'W', 23}};
  gxFont* f = Make(Desc(18));
  ASSERT_NE(f, nullptr);
  gxFontEntry* e = f->entry;
  struct Case {
    uint16_t ch;
    int32_t extra;
    int32_t width;
  } cases[] = {
      {'i', 0, 3},      {'\t', 0, 20},   {'\n', 4, 0},     {'\r', 0, 0},     {' ', 0, 5},     {0xA0, 1, 6},
      {'z', 0, 0},      {'z', 5, 0},     {'W', 0, 300},    {'M', 0, 254},    {'x', -5, 3},    {'x', 2, 10},
      {'i', -5, 3},     {'i', 0, 3},     {'s', -5, 3},    {'j', -5, 2},     {0xAC00, 0, 300}, {0xAC01, -20, 3}, {0x0301, 0, 0},  {0x0301, 4, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(f->GetCharWidth(c.ch, c.extra, nullptr), c.width) << c.ch << " " << c.extra;
  // The table: 255 for zero width and the line ends, bytes for the rest;
  // the 300-pixel widths in the wide hash, exactly.
  EXPECT_EQ(e->widths[uint8_t('z')], 255);
  EXPECT_EQ(e->widths[uint8_t('\n')], 255);
  EXPECT_EQ(e->widths[uint8_t('\r')], 255);
  EXPECT_EQ(e->widths[uint8_t('\t')], 20);
  EXPECT_EQ(e->widths[0xA0], 5);
  EXPECT_EQ(e->widths[uint8_t('M')], 254);
  EXPECT_EQ(e->widths[uint8_t('W')], 0);
  ASSERT_NE(e->wide->Find('W'), nullptr);
  EXPECT_EQ(e->wide->Find('W')->width, 300);
  EXPECT_EQ(e->wide->Find(0xAC00)->width, 300);
  EXPECT_EQ(e->wide->Find(0x0301)->width, 0);
  EXPECT_EQ(e->wide->NodeCount(), 4u);  // 'W', U+AC00, U+AC01, U+0301
  // Each character was measured once, the space first; line ends and the
  // tab never.
  std::map<uint16_t, int> measured;
  for (const auto& [font, ch] : canvas_.calls) {
    EXPECT_EQ(font, f);
    ++measured[ch];
  }
  EXPECT_EQ(canvas_.calls.front().second, ' ');
  for (const auto& [ch, n] : measured) EXPECT_EQ(n, 1) << ch;
  EXPECT_EQ(measured.count('\n') + measured.count('\r') + measured.count('\t') + measured.count(0xA0), 0u);
  // The line height rose to the tallest measure.
  EXPECT_EQ(f->lineHeight, 23);

  // A font sharing the entry reads the table without measuring.
  canvas_.calls.clear();
  gxFont* g = Make(Desc(18));
  ASSERT_EQ(g->entry, e);
  EXPECT_EQ(g->GetCharWidth('W', 0, nullptr), 300);
  EXPECT_EQ(g->GetCharWidth('z', 0, nullptr), 0);
  EXPECT_TRUE(canvas_.calls.empty());

  // Without a canvas to measure, nothing is kept and the width reads 0.
  gxFont* h = Make(Desc(19));
  canvas_.refuse = true;
  EXPECT_EQ(h->GetCharWidth('q', 0, nullptr), 0);
  EXPECT_EQ(h->GetCharWidth(0xAC02, 0, nullptr), 0);
  EXPECT_EQ(h->entry->widths[uint8_t(' ')], 0);
  EXPECT_EQ(h->entry->widths[uint8_t('q')], 0);
  canvas_.refuse = false;
  EXPECT_EQ(h->GetCharWidth('q', 0, nullptr), 8);
}

TEST_F(FontObject, SmallCapitalsMeasureCapitalsOfTheCompanion) {
  canvas_.widths = {{'A', 11}, {'a', 6}};
  gxFontDesc d = Desc(13);
  d.smallCaps = 1;
  gxFont* f = Make(d);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->flags, GX_FONT_SMALL_CAPS);
  EXPECT_EQ(f->GetCharWidth('a', 0, nullptr), 11);
  ASSERT_NE(f->smallCaps, nullptr);
  gxFont* companion = f->smallCaps;
  EXPECT_EQ(companion->size, 10);  // 13 x 80 / 100
  EXPECT_EQ(companion->RefCount(), 1);
  ASSERT_NE(companion->entry, nullptr);
  EXPECT_NE(companion->entry, f->entry);
  EXPECT_EQ(companion->entry->keep, 1);
  bool sawA = false;
  for (const auto& [font, ch] : canvas_.calls) {
    EXPECT_EQ(font, companion);
    EXPECT_NE(ch, 'a');
    sawA = sawA || ch == 'A';
  }
  EXPECT_TRUE(sawA);
  // Capitals and other characters are the font's own.
  canvas_.calls.clear();
  EXPECT_EQ(f->GetCharWidth('A', 0, nullptr), 11);
  ASSERT_FALSE(canvas_.calls.empty());
  EXPECT_EQ(canvas_.calls.back().first, f);
  EXPECT_EQ(f->CreateSmallCapsFont(), 1);
  EXPECT_EQ(f->smallCaps, companion);  // made once
  // Without the flag, 'a' is itself.
  f->SetStyleFlag2(0);
  EXPECT_EQ(f->GetCharWidth('a', 0, nullptr), 6);
}

TEST_F(FontObject, HeapRefusalsFailTheFontWithoutAnEntry) {
  // Every allocation of the service's road may be refused in turn (typeface
  // holder, entry, width hash, name copy, bucket node): the font then fails
  // with 0x80361c00, keeps no entry and the service's books are unchanged.
  // The font host's own state (manager, engine, open face) is made first.
  ASSERT_NE(Make(Desc(14)), nullptr);
  gxFontService* service = gxFontService::GetInstance();
  ASSERT_NE(service, nullptr);
  for (int keep : {1, 0}) {
    bool succeeded = false;
    for (int budget = 0; budget < 64 && !succeeded; ++budget) {
      gxFontDesc d = Desc(30 + budget + keep * 64);
      const int32_t total = service->ByteTotal();
      const uint32_t count = service->EntryCount();
      gxFont* f = New();
      ASSERT_NE(f, nullptr);
      f->ascentAt2000 = 77;
      gx_SetAllocationBudget(budget);
      const fwResult r = f->Create(&d, keep);
      gx_SetAllocationBudget(-1);
      if (r == MW_OK) {
        succeeded = true;
        ASSERT_NE(f->entry, nullptr);
        EXPECT_GT(budget, 2) << "the road has at least holder, entry and hash";
        continue;
      }
      EXPECT_EQ(r, GX_E_FONT_NOT_CREATED) << budget;
      EXPECT_EQ(f->entry, nullptr) << budget;
      EXPECT_EQ(f->ascentAt2000, 77) << budget;
      EXPECT_EQ(service->ByteTotal(), total) << budget;
      EXPECT_EQ(service->EntryCount(), count) << budget;
      EXPECT_EQ(service->BucketAt(d.size).count, 0u) << budget;
    }
    EXPECT_TRUE(succeeded) << keep;
  }
  // A refused width node leaves the width unkept: measured again next time.
  gxFont* f = Make(Desc(25));
  ASSERT_NE(f, nullptr);
  canvas_.widths = {{0xAC00, 14}};
  gx_SetAllocationBudget(0);
  EXPECT_EQ(f->GetCharWidth(0xAC00, 0, nullptr), 14);
  gx_SetAllocationBudget(-1);
  EXPECT_EQ(f->entry->wide->Find(0xAC00), nullptr);
  EXPECT_EQ(f->entry->wide->NodeCount(), 0u);
}

}  // namespace
