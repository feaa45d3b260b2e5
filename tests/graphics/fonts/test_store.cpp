// The font host and the glyph store against FreeType called directly on
// the same files: faces by family and style, typefaces, the Apple Roman
// filter, bitmaps, advances and outlines (plain, bold, italic), the packed
// bitmap cache, the outline cache, fallback families, the size clamp, and
// the glyph-cache registry.
#include <cstdlib>
#include <string>

#include "graphics/fonts/gxFontHost.h"
#include "graphics/fonts/gxFontManager.h"
#include "graphics/fonts/gxGlyphStore.h"
#include "graphics/raster/draw/gxDescriptor.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/draw/gxPaint.h"
#include "tests/graphics/fonts/font_fixture.h"
#include "tests/graphics/fonts/freetype_ref.h"

namespace {

using fonts_test::FontEngine;
using fonts_test::FreeTypeRef;
using fonts_test::RefBitmap;

// The store's bitmap of the character, its pixels read where the store
// says they are once it has made them.
RefBitmap FromStore(gxGlyphStore* store, uint32_t character) {
  RefBitmap r;
  const gxGlyphBitmap* b = store->GetGlyphBitmap(character);
  if (!b) return r;
  const uint8_t* buffer = store->Pixels();
  r.width = b->width;
  r.rows = b->rows;
  r.top = b->top;
  r.left = b->left;
  r.advance = b->advance;
  for (int y = 0; y < r.rows; ++y) r.pixels.insert(r.pixels.end(), buffer + y * b->pitch, buffer + y * b->pitch + r.width);
  return r;
}

class Store : public ::testing::Test {
 protected:
  void Start(const std::string& section) {
    engine_ = std::make_unique<FontEngine>(section);
    ASSERT_TRUE(engine_->ready());
    manager_ = gx_GetFontManager();
    ASSERT_NE(manager_, nullptr);
    store_ = gx_GetGlyphStore();
    ASSERT_NE(store_, nullptr);
    ASSERT_TRUE(store_->HasLibrary());
  }
  void SetUp() override { Start(fonts_test::TwoFamilies(true, false)); }
  void TearDown() override { engine_.reset(); }
  gxFontFace* Face(const char* name, int style = 0, int32_t* found = nullptr) {
    int32_t f = 0;
    gxFontFace* face = manager_->FindFace(name, style, &f);
    if (found) *found = f;
    return face;
  }
  std::unique_ptr<FontEngine> engine_;
  gxFontManager* manager_ = nullptr;
  gxGlyphStore* store_ = nullptr;
};

TEST_F(Store, FacesByFamilyAndStyle) {
  int32_t found = -1;
  gxFontFace* normal = Face("nanumgothic", 0, &found);
  ASSERT_NE(normal, nullptr) << "the family name is matched ignoring case";
  EXPECT_EQ(found, 0);
  EXPECT_EQ(normal->fontId, gx_FontId("NanumGothic", 0));
  EXPECT_EQ(normal->unicode, 1);
  gxFontFace* bold = Face("NanumGothic", 1, &found);
  ASSERT_NE(bold, nullptr);
  EXPECT_EQ(found, 0) << "no bold file: the normal one";
  EXPECT_EQ(bold->style, 1);
  EXPECT_NE(bold, normal);
  EXPECT_EQ(bold->face, normal->face) << "one engine face for both records";
  EXPECT_EQ(Face("NANUMGOTHIC", 1), bold);
  gxFontFace* other = Face("No Such Family", 0);
  EXPECT_EQ(other, normal) << "an unknown name gives the default family";
  gxFontFace* dejavu = Face("DejaVuSans", 0);
  ASSERT_NE(dejavu, nullptr);
  EXPECT_NE(dejavu->face, normal->face);
  EXPECT_EQ(Face(nullptr), nullptr);
  // Two typefaces of one family and style name one face record.
  gxTypeface* t1 = gx_CreateTypeface("DejaVuSans", 2);
  gxTypeface* t2 = gx_CreateTypeface("dejavusans", 6);
  ASSERT_NE(t1, nullptr);
  ASSERT_NE(t2, nullptr);
  EXPECT_EQ(t1->fontId, t2->fontId);
  EXPECT_EQ(t1->fontId, gx_FontId("DejaVuSans", 2));
  EXPECT_EQ(t2->style, 2);
  const uint32_t faces = manager_->FaceCount();
  int32_t f = 0;
  EXPECT_EQ(manager_->FindFace("DejaVuSans", 2, &f)->face, dejavu->face);
  EXPECT_EQ(manager_->FaceCount(), faces);
  t1->Unref();
  t2->Unref();
  EXPECT_EQ(gx_CreateTypeface(nullptr, 0), nullptr);
}

TEST_F(Store, AppleRomanOnlyFaceKeepsPrintableAscii) {
  // DejaVu Sans rebuilt with only a Macintosh Roman character map and no
  // glyph names (from which FreeType would make a Unicode map).
  const std::string target = engine_->root() + "/Windows/RomanOnly.ttf";
  const std::string script =
      "from fontTools.ttLib import TTFont\n"
      "from fontTools.ttLib.tables._c_m_a_p import CmapSubtable\n"
      "import sys\n"
      "f = TTFont(sys.argv[1])\n"
      "best = f.getBestCmap()\n"
      "t = CmapSubtable.newSubtable(0); t.platformID = 1; t.platEncID = 0; t.language = 0\n"
      "t.cmap = {c: n for c, n in best.items() if c < 256}\n"
      "f['cmap'].tables = [t]\n"
      "f['post'].formatType = 3.0\n"
      "f.save(sys.argv[2])\n";
  const std::string py = engine_->root() + "/roman.py";
  { std::ofstream(py) << script; }
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + py + "' '" + std::string(fonts_test::kDejaVu) + "' '" + target + "'").c_str()), 0);
  char* kept = manager_->families[1].files[0].path;
  char roman[] = "RomanOnly.ttf";
  manager_->families[1].files[0].path = roman;
  gxFontFace* face = Face("DejaVuSans");
  manager_->families[1].files[0].path = kept;
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->unicode, 0);
  ASSERT_EQ(face->filter, &gx_AsciiCharFilter);
  ASSERT_EQ(store_->SelectSize(face, 16, 0, nullptr), 1);
  EXPECT_NE(store_->CharToIndex('A'), 0u);
  EXPECT_NE(store_->CharToIndex('~'), 0u);
  for (uint32_t c : {9u, 127u, 0xe9u, 0x2022u}) EXPECT_EQ(store_->CharToIndex(c), 0u) << c;
}

TEST_F(Store, BitmapsAndAdvancesEqualFreeTypes) {
  FreeTypeRef nanum(fonts_test::kNanum), dejavu(fonts_test::kDejaVu);
  ASSERT_TRUE(nanum.ok() && dejavu.ok());
  struct Case {
    const char* family;
    FreeTypeRef* ref;
    uint32_t character;
    unsigned px;
    int option;
  } const cases[] = {
      {"NanumGothic", &nanum, 'g', 16, 0},      {"NanumGothic", &nanum, 0xD55C, 16, 0},
      {"NanumGothic", &nanum, 'W', 9, 0},       {"NanumGothic", &nanum, 0xAC00, 24, 0},
      {"DejaVuSans", &dejavu, 'Q', 16, 0},      {"DejaVuSans", &dejavu, '@', 32, 0},
      {"DejaVuSans", &dejavu, 0x00E9, 48, 0},   {"DejaVuSans", &dejavu, 'k', 16, 1},
      {"DejaVuSans", &dejavu, 'k', 16, 2},      {"NanumGothic", &nanum, 0xD55C, 30, 3},
      {"DejaVuSans", &dejavu, ' ', 16, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.character) + " at " + std::to_string(c.px) +
                 " option " + std::to_string(c.option));
    gxFontFace* face = Face(c.family);
    ASSERT_NE(face, nullptr);
    ASSERT_EQ(store_->SelectSize(face, c.px, c.option, nullptr), 1);
    const RefBitmap want = c.ref->Render(c.character, c.px, c.option);
    const RefBitmap got = FromStore(store_, c.character);
    EXPECT_EQ(got, want);
    EXPECT_GT(want.advance, 0);
    EXPECT_EQ(store_->GetAdvance(c.character), want.advance);
    // Another character, then this one again: from the packed bitmap cache
    // below 25 pixels, from the outline cache (re-rendered) above.
    store_->GetGlyphBitmap('x');
    const RefBitmap again = FromStore(store_, c.character);
    EXPECT_EQ(again, c.px < 25 ? fonts_test::Packed(want) : want);
  }
}

TEST_F(Store, SameCharacterTwiceIsTheSameHeaderWithoutWork) {
  gxFontFace* face = Face("DejaVuSans");
  ASSERT_EQ(store_->SelectSize(face, 40, 0, nullptr), 1);
  const gxGlyphBitmap* first = store_->GetGlyphBitmap('R');
  ASSERT_NE(first, nullptr);
  const uint32_t loads = store_->EngineLoads();
  EXPECT_EQ(store_->GetGlyphBitmap('R'), first);
  EXPECT_EQ(store_->EngineLoads(), loads);
  // At 40 pixels the bitmap cache is never touched; the outline cache
  // serves the next load of the glyph.
  const uint32_t ring = store_->BitmapCache()->RingCount();
  store_->GetGlyphBitmap('S');
  const uint32_t afterS = store_->EngineLoads();
  store_->GetGlyphBitmap('R');
  EXPECT_EQ(store_->EngineLoads(), afterS) << "the hinted outline came from the outline cache";
  EXPECT_EQ(store_->BitmapCache()->RingCount(), ring);
}

TEST_F(Store, MissingCharacterComesFromAnotherFamilyAtTheSameSize) {
  FreeTypeRef nanum(fonts_test::kNanum);
  gxFontFace* dejavu = Face("DejaVuSans");
  ASSERT_EQ(store_->SelectSize(dejavu, 18, 0, nullptr), 1);
  EXPECT_EQ(store_->CharToIndex(0xD55C), 0u) << "DejaVu Sans has no Hangul";
  const RefBitmap got = FromStore(store_, 0xD55C);
  EXPECT_EQ(got, nanum.Render(0xD55C, 18));
  EXPECT_EQ(store_->Context(), store_->PrimaryContext()) << "the primary selection is active again";
  EXPECT_EQ(store_->Context()->face, dejavu);
  EXPECT_EQ(store_->FallbackContext()->pixelSize, 18u);
  EXPECT_EQ(store_->GetAdvance(0xD55C), nanum.Render(0xD55C, 18).advance);
  // A character no family has: nothing.
  EXPECT_EQ(store_->GetGlyphBitmap(0xE0FF0), nullptr);
  EXPECT_EQ(store_->GetAdvance(0xE0FF0), 0);
  // Served from the bitmap cache the next time, under the primary face.
  store_->GetGlyphBitmap('a');
  const uint32_t loads = store_->EngineLoads();
  EXPECT_EQ(FromStore(store_, 0xD55C), fonts_test::Packed(got));
  EXPECT_EQ(store_->EngineLoads(), loads);
}

TEST_F(Store, PixelSizeIsClampedNotWrapped) {
  gxFontFace* face = Face("DejaVuSans");
  ASSERT_EQ(store_->SelectSize(face, 1030, 0, nullptr), 1);
  EXPECT_EQ(face->face->size->metrics.x_ppem, 1023);
  EXPECT_EQ(store_->Context()->pixelSize, 1023u);
  const gxGlyphBitmap* b = store_->GetGlyphBitmap('.');
  ASSERT_NE(b, nullptr);
  EXPECT_GT(b->rows, 50);
}

TEST_F(Store, MatrixTransformsTheOutline) {
  FreeTypeRef dejavu(fonts_test::kDejaVu);
  gxFontFace* face = Face("DejaVuSans");
  const int32_t m[4] = {0x20000, 0, 0, 0x10000};
  ASSERT_EQ(store_->SelectSize(face, 16, 0, m), 1);
  ASSERT_EQ(store_->LoadGlyph(dejavu.Index('H')), FW_OK);
  dejavu.SetSize(16);
  FT_Load_Glyph(dejavu.face(), dejavu.Index('H'), 0x10028);
  FT_Matrix fm = {0x20000, 0, 0, 0x10000};
  FT_Outline_Transform(&dejavu.face()->glyph->outline, &fm);
  const FT_Outline* got = store_->Glyph().outline;
  const FT_Outline& want = dejavu.face()->glyph->outline;
  ASSERT_EQ(got->n_points, want.n_points);
  for (int i = 0; i < want.n_points; ++i) {
    EXPECT_EQ(got->points[i].x, want.points[i].x);
    EXPECT_EQ(got->points[i].y, want.points[i].y);
  }
  // The bitmap cache is skipped under a matrix.
  const uint32_t ring = store_->BitmapCache()->RingCount();
  ASSERT_NE(store_->GetGlyphBitmap('H'), nullptr);
  EXPECT_EQ(store_->BitmapCache()->RingCount(), ring);
}

// A registered cache for the registry tests.
class CountingCache : public gxRegisteredCache {
 public:
  gxGlyph* ScratchGlyph() override { return &g; }
  void FillMetrics(gxGlyph*) override {}
  void FillAdvance(gxGlyph*) override {}
  gxGlyph* LookupGlyph(uint32_t, gxFixed, gxFixed) override { return &g; }
  gxGlyph* LookupGlyphById(uint16_t, gxFixed, gxFixed) override { return &g; }
  const gxPath* GetGlyphPath(gxGlyph*) override { return nullptr; }
  void GetFontMetrics(gxFixed out[5]) override {
    for (int i = 0; i < 5; ++i) out[i] = 0;
  }
  uint32_t MemoryUsed() const override { return 100; }
  gxGlyph g = {};
};
int g_made = 0;
gxRegisteredCache* MakeCounting(const gxDescriptor*) {
  ++g_made;
  return new CountingCache;
}

TEST_F(Store, RegistryKeepsOneCachePerDescriptor) {
  gx_InstallFontHost();  // installs the scaler cache's maker: the test's own replaces it
  gxGlyphCacheRegistry::SetMaker(MakeCounting);
  gxTypeface* t = gx_CreateTypeface("NanumGothic", 0);
  ASSERT_NE(t, nullptr);
  gxPaint p;
  p.SetTypeface(t);
  g_made = 0;
  gxGlyphCache* a = p.AcquireGlyphCache(nullptr);
  ASSERT_NE(a, nullptr);
  gxPaint::ReleaseGlyphCache(a);
  gxGlyphCache* b = p.AcquireGlyphCache(nullptr);
  EXPECT_EQ(b, a) << "the same descriptor finds the same cache";
  gxPaint::ReleaseGlyphCache(b);
  p.textSize = 20 << 16;
  gxGlyphCache* c = p.AcquireGlyphCache(nullptr);
  EXPECT_NE(c, a);
  gxPaint::ReleaseGlyphCache(c);
  EXPECT_EQ(g_made, 2);
  gxGlyphCacheRegistry* r = gxGlyphCacheRegistry::GetInstance();
  EXPECT_EQ(r->CacheCount(), 2u);
  EXPECT_EQ(r->MemoryTotal(), 200u);
  EXPECT_EQ(r->Head(), c) << "most recently used first";
  // Without memory no new cache is made, and nothing is lost.
  p.textSize = 30 << 16;
  gx_SetAllocationBudget(0);
  EXPECT_EQ(p.AcquireGlyphCache(nullptr), nullptr);
  gx_SetAllocationBudget(-1);
  EXPECT_EQ(r->CacheCount(), 2u);
  gxGlyphCacheRegistry::SetMaker(nullptr);
  gx_SetGlyphCacheHost(nullptr);
  t->Unref();
  // Unloading empties the list first (the release hook): no leak, no crash.
}

}  // namespace

namespace {

TEST_F(Store, FailedAllocationsFailCleanly) {
  // The library, a face and a store, each with the engine heap refusing
  // after n requests: no object or a whole one, never a crash or a leak.
  bool libraryMade = false, faceMade = false, storeMade = false;
  for (int n = 0; n < 400 && !(libraryMade && faceMade && storeMade); ++n) {
    SCOPED_TRACE(n);
    gx_SetAllocationBudget(n);
    if (!libraryMade) {
      gxFreeTypeLibrary* lib = gx_FT_InitLibrary();
      libraryMade = lib != nullptr;
      gx_FT_DoneLibrary(lib);
    }
    if (!faceMade) {
      int32_t found = 0;
      gxFontFace* face = manager_->FindFace("DejaVuSans", 0, &found);
      faceMade = face != nullptr;
      if (face) {
        EXPECT_NE(face->face, nullptr);
      }
    }
    if (!storeMade) {
      gxGlyphStore* s = gxGlyphStore::Create();
      if (s) {
        s->SetManager(manager_);
        storeMade = fw_Succeeded(s->Init());
        if (storeMade) {
          EXPECT_GT(s->CacheMemoryBytes(), 0u);
        }
        gxGlyphStore::Destroy(s);
      }
    }
    gx_SetAllocationBudget(-1);
  }
  EXPECT_TRUE(libraryMade && faceMade && storeMade);
  // Glyphs still come out of the shared store afterwards.
  int32_t found = 0;
  ASSERT_EQ(store_->SelectSize(manager_->FindFace("DejaVuSans", 0, &found), 16, 0, nullptr), 1);
  EXPECT_NE(store_->GetGlyphBitmap('w'), nullptr);
}

}  // namespace

namespace {

TEST(FontHostFirstUse, AHeapRefusalIsTriedAgainAtTheNextUse) {
  // The heap refuses after n requests while the first typeface is made (the
  // font host's first use: settings, library, store, face). Whatever part
  // was refused, the next typeface with the heap back is made and its
  // glyphs drawn, and the settings read from the file are never replaced by
  // the built-in family.
  bool firstMade = false;
  for (int n = 0; n < 1000 && !firstMade; n += 1 + n / 6) {
    SCOPED_TRACE(n);
    FontEngine e(fonts_test::TwoFamilies(false, false));
    ASSERT_TRUE(e.ready());
    gx_SetAllocationBudget(n);
    gxTypeface* first = gx_CreateTypeface("DejaVuSans", 0);
    gx_SetAllocationBudget(-1);
    if (n == 0) {
      EXPECT_EQ(first, nullptr) << "the first use happens here";
    }
    firstMade = first != nullptr;
    if (first) first->Unref();
    gxTypeface* later = gx_CreateTypeface("DejaVuSans", 0);
    ASSERT_NE(later, nullptr);
    later->Unref();
    gxGlyphStore* store = gx_GetGlyphStore();
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->HasLibrary());
    int32_t found = 0;
    gxFontFace* face = gx_GetFontManager()->FindFace("DejaVuSans", 0, &found);
    ASSERT_EQ(store->SelectSize(face, 16, 0, nullptr), 1);
    EXPECT_GT(store->GetAdvance('w'), 0);
    EXPECT_NE(store->GetGlyphBitmap('w'), nullptr);
    e.Stop();
    const auto keys = e.FontSection();
    EXPECT_EQ(keys.count("Family_Count") ? keys.at("Family_Count") : "", "int:2");
    EXPECT_EQ(keys.count("Face_Name_2") ? keys.at("Face_Name_2") : "", "str:DejaVuSans");
  }
  EXPECT_TRUE(firstMade);
}

TEST_F(Store, EnglishCacheKeepsGlyphIndexesOfCharacters) {
  engine_.reset();
  Start(fonts_test::TwoFamilies(true, false, "English_Cache"));
  gxCharIndexCache* cache = store_->IndexCache();
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->EntryCount(), 1023u);
  EXPECT_EQ(store_->CacheMemoryBytes(), 358400u + 55296u + 229376u + 12288u);
  FreeTypeRef nanum(fonts_test::kNanum);
  gxFontFace* face = Face("NanumGothic");
  ASSERT_EQ(store_->SelectSize(face, 14, 0, nullptr), 1);
  const uint32_t characters[] = {0xAC00, 0xD55C, 0x00E9, 0x3131, 0x4E00, 0xFFFD, 0x1F600};
  for (uint32_t c : characters) {
    SCOPED_TRACE(c);
    const uint32_t want = nanum.Index(c);
    EXPECT_EQ(store_->CharToIndex(c), want);
    const uint16_t position = cache->Lookup(face->fileKey, c);
    if (want && c <= 0xFFFF) {
      ASSERT_NE(position, gxCharIndexCache::kNone) << "kept after the first lookup";
      EXPECT_EQ(cache->Value(position), want);
      EXPECT_EQ(store_->CharToIndex(c), want);
    } else {
      EXPECT_EQ(position, gxCharIndexCache::kNone);
    }
  }
  // More pairs than the ring holds: the oldest give way, lookups stay right.
  for (uint32_t c = 0xAC00; c < 0xAC00 + 3000; ++c) ASSERT_EQ(store_->CharToIndex(c), nanum.Index(c)) << c;
  EXPECT_EQ(cache->Lookup(face->fileKey, 0xAC00 + 2), gxCharIndexCache::kNone);
  EXPECT_NE(cache->Lookup(face->fileKey, 0xAC00 + 2999), gxCharIndexCache::kNone);
  for (uint32_t c = 0xAC00; c < 0xAC00 + 3000; c += 7) ASSERT_EQ(store_->CharToIndex(c), nanum.Index(c)) << c;
}

}  // namespace
