// Shared and storable objects in a started engine (their memory comes from
// the engine heap): reference counting, the flatten writer's blocks and
// layouts, the reader, the factory table, the index set, colour tables,
// run-length rows, the pixel storage base and the graphics globals' slots.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/raster/shade/gxColorTable.h"
#include "graphics/raster/draw/gxFactories.h"
#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/pixels/gxPixelStorage.h"
#include "graphics/raster/pixels/gxRefIndexSet.h"
#include "graphics/raster/shade/gxTransferMode.h"
#include "middleware/mwHeap.h"
#include "tests/common/net/engine_fixture.h"

namespace {

// A storable object of two words.
class Pair : public gxStorableObject {
 public:
  Pair(int32_t a, int32_t b) : a_(a), b_(b) {}
  static gxStorableObject* Read(gxFlattenReader& r) {
    int32_t a = r.ReadS32();
    int32_t b = r.ReadS32();
    return new Pair(a, b);
  }
  gxFactory GetFactory() const override { return &Read; }
  bool Flatten(gxFlattenWriter& w) const override { return w.Write32(uint32_t(a_)) && w.Write32(uint32_t(b_)); }
  int32_t a_, b_;
};

// A storable object of a padded byte run, with a second factory.
class Blob : public gxStorableObject {
 public:
  explicit Blob(const char* text) : text_(text) {}
  static gxStorableObject* Read(gxFlattenReader& r) {
    uint32_t n = 0;
    const uint8_t* bytes = r.ReadByteRun(&n);
    return bytes ? new Blob(std::string(reinterpret_cast<const char*>(bytes), n).c_str()) : nullptr;
  }
  gxFactory GetFactory() const override { return &Read; }
  bool Flatten(gxFlattenWriter& w) const override { return w.WriteByteRun(text_.data(), uint32_t(text_.size())); }
  std::string text_;
};

// Records the count seen by its destructor.
int g_destroyed = 0;
int32_t g_countInDestructor = 0;
class Probe : public gxRefCounted {
 public:
  ~Probe() override {
    ++g_destroyed;
    g_countInDestructor = RefCount();
  }
};

std::vector<uint32_t> Words(const gxFlattenWriter& w) {
  std::vector<uint8_t> bytes(w.TotalBytes());
  w.CopyTo(bytes.data());
  std::vector<uint32_t> words(bytes.size() / 4);
  for (size_t i = 0; i < words.size(); ++i) words[i] = gx_LoadLE32(&bytes[4 * i]);
  return words;
}

class Storable : public engine::EngineTest {
 protected:
  void TearDown() override {
    gx_SetAllocationBudget(-1);
    engine::EngineTest::TearDown();
  }
  uint32_t Used() {
    mwMemoryStatus status = {};
    E().System()->GetMemoryStatus(&status);
    return status.usedBytes;
  }
};

TEST_F(Storable, ReferenceCounts) {
  g_destroyed = 0;
  Probe* p = new Probe();
  EXPECT_EQ(p->RefCount(), 1);
  p->Ref();
  p->Unref();
  EXPECT_EQ(g_destroyed, 0);
  p->Unref();
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(g_countInDestructor, 1);

  // A holder set to what it already holds keeps the object alive.
  g_destroyed = 0;
  Probe* held = new Probe();
  Probe* holder = held;
  gx_RefAssign(holder, held);
  EXPECT_EQ(g_destroyed, 0);
  EXPECT_EQ(held->RefCount(), 1);
  Probe* other = new Probe();
  gx_RefAssign(holder, other);  // the old one goes, the new one gains
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(other->RefCount(), 2);
  other->Unref();
  gx_RefAssign<Probe>(holder, nullptr);
  EXPECT_EQ(g_destroyed, 2);
}

TEST_F(Storable, WriterBlocks) {
  const uint32_t before = Used();
  {
    gxFlattenWriter w;
    ASSERT_NE(w.Reserve(2000), nullptr);
    ASSERT_NE(w.FirstBlock(), nullptr);
    EXPECT_EQ(w.FirstBlock()->capacity, 2000u);
    EXPECT_EQ(w.FirstBlock()->used, 2000u);
    ASSERT_NE(w.Reserve(4), nullptr);
    ASSERT_NE(w.FirstBlock()->next, nullptr);
    EXPECT_EQ(w.FirstBlock()->next->capacity, 1024u);
    EXPECT_EQ(w.FirstBlock()->next->used, 4u);
    EXPECT_EQ(w.TotalBytes(), 2004u);
    ASSERT_NE(w.Reserve(1020), nullptr);  // fills the second block exactly
    EXPECT_EQ(w.FirstBlock()->next->next, nullptr);
    ASSERT_TRUE(w.Write32(1));
    EXPECT_NE(w.FirstBlock()->next->next, nullptr);
  }
  EXPECT_EQ(Used(), before);  // every block went back

  gxFlattenWriter w;
  ASSERT_TRUE(w.WritePadded("abcde", 5));
  ASSERT_TRUE(w.WriteByteRun("xy", 2));
  EXPECT_EQ(Words(w), (std::vector<uint32_t>{0x64636261, 0x65, 2, 0x7978}));
}

TEST_F(Storable, StoredObjectLayouts) {
  ASSERT_TRUE(gx_RegisterFactory("Pair", &Pair::Read));
  ASSERT_TRUE(gx_RegisterFactory("Blob", &Blob::Read));
  gxFlattenWriter w;
  Pair pair(-5, 77);
  Blob blob("hello");
  ASSERT_TRUE(w.WriteStoredObject(nullptr));
  ASSERT_TRUE(w.WriteStoredObject(&pair));
  ASSERT_TRUE(w.WriteStoredObject(&blob));
  gxStorableObject plain;  // no factory: written as absent
  ASSERT_TRUE(w.WriteStoredObject(&plain));
  // {0}, {code 0x101, 8 bytes, -5, 77}, {code 0x102, 12 bytes, 5, "hell",
  // "o"}, {0}: registered factories are coded from 0x101.
  EXPECT_EQ(Words(w), (std::vector<uint32_t>{0, 0x101, 8, uint32_t(-5), 77, 0x102, 12, 5, 0x6c6c6568, 0x6f, 0}));

  std::vector<uint8_t> bytes(w.TotalBytes());
  w.CopyTo(bytes.data());
  gxFlattenReader r(bytes.data(), bytes.size());
  EXPECT_EQ(r.ReadStoredObject(), nullptr);
  EXPECT_EQ(r.Offset(), 4u);  // a null object is one word
  gxStorableObject* a = r.ReadStoredObject();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(static_cast<Pair*>(a)->a_, -5);
  EXPECT_EQ(static_cast<Pair*>(a)->b_, 77);
  EXPECT_EQ(a->RefCount(), 1);
  a->Unref();
  gxStorableObject* b = r.ReadStoredObject();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(static_cast<Blob*>(b)->text_, "hello");
  b->Unref();
  EXPECT_EQ(r.ReadStoredObject(), nullptr);
  EXPECT_EQ(r.Remaining(), 0u);
  EXPECT_FALSE(r.Failed());

  // An unregistered factory cannot be named: that flatten fails as a whole.
  class Stranger : public Pair {
   public:
    Stranger() : Pair(1, 2) {}
    static gxStorableObject* Other(gxFlattenReader&) { return nullptr; }
    gxFactory GetFactory() const override { return &Other; }
  } stranger;
  gxFlattenWriter w2;
  EXPECT_FALSE(w2.WriteStoredObject(&stranger));
  EXPECT_TRUE(w2.Failed());
  EXPECT_FALSE(w2.Write32(5));
}

TEST_F(Storable, FactoryRecorderAndReaderTable) {
  gxRefIndexSet* recorder = new gxRefIndexSet();
  gxFlattenWriter w;
  w.SetFactoryRecorder(recorder);
  EXPECT_EQ(recorder->RefCount(), 2);
  recorder->Unref();
  Pair p1(1, 2), p2(3, 4);
  Blob blob("zz");
  ASSERT_TRUE(w.WriteStoredObject(&blob));
  ASSERT_TRUE(w.WriteStoredObject(&p1));
  ASSERT_TRUE(w.WriteStoredObject(&p2));
  // Indices in order of first use: Blob 1, Pair 2 (twice).
  EXPECT_EQ(Words(w), (std::vector<uint32_t>{1, 8, 2, 0x7a7a, 2, 8, 1, 2, 2, 8, 3, 4}));

  std::vector<uint8_t> bytes(w.TotalBytes());
  w.CopyTo(bytes.data());
  // A table whose first entry is missing: that object is skipped and the
  // reader stays in step.
  gxFactory table[2] = {nullptr, &Pair::Read};
  gxFlattenReader r(bytes.data(), bytes.size());
  r.SetFactories(table, 2);
  EXPECT_EQ(r.ReadStoredObject(), nullptr);
  EXPECT_EQ(r.Offset(), 16u);
  gxStorableObject* a = r.ReadStoredObject();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(static_cast<Pair*>(a)->b_, 2);
  a->Unref();
  gxStorableObject* b = r.ReadStoredObject();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(static_cast<Pair*>(b)->a_, 3);
  b->Unref();
  EXPECT_EQ(r.Remaining(), 0u);

  // Short bytes: the reader fails instead of reading past the end.
  gxFlattenReader shortReader(bytes.data(), 20);
  shortReader.SetFactories(table, 2);
  EXPECT_EQ(shortReader.ReadStoredObject(), nullptr);
  EXPECT_EQ(shortReader.ReadStoredObject(), nullptr);
  EXPECT_TRUE(shortReader.Failed());
}

TEST_F(Storable, FactoryTable) {
  static const char* kNames[GX_MAX_FACTORIES] = {"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7",
                                                 "f8", "f9", "fa", "fb", "fc", "fd", "fe", "ff"};
  EXPECT_EQ(gx_FactoryCount(), 0);
  ASSERT_TRUE(gx_RegisterFactory("Pair", &Pair::Read));
  ASSERT_TRUE(gx_RegisterFactory("Pair", &Blob::Read));  // the later registration wins
  EXPECT_EQ(gx_FindFactoryByName("Pair"), &Blob::Read);
  EXPECT_STREQ(gx_FindFactoryName(&Pair::Read), "Pair");
  EXPECT_EQ(gx_FindFactoryByName("none"), nullptr);
  EXPECT_EQ(gx_FactoryCode(&Blob::Read), 0x102u);
  EXPECT_EQ(gx_FactoryFromCode(0x101), &Pair::Read);
  EXPECT_EQ(gx_FactoryFromCode(0x103), nullptr);
  EXPECT_EQ(gx_FactoryFromCode(0), nullptr);
  EXPECT_EQ(gx_FactoryFromCode(0x100), nullptr);
  EXPECT_EQ(gx_FactoryFromCode(1), &gxTransferMode::ReadProcMode);  // the library's own
  EXPECT_EQ(gx_FactoryCode(&gxTransferMode::ReadDstOutMode), 6u);
  for (int i = 2; i < GX_MAX_FACTORIES; ++i) ASSERT_TRUE(gx_RegisterFactory(kNames[i], &Pair::Read));
  EXPECT_EQ(gx_FactoryCount(), 16);
  // A 17th registration is refused; the table and its neighbours stay.
  EXPECT_FALSE(gx_RegisterFactory("seventeen", &Blob::Read));
  EXPECT_EQ(gx_FactoryCount(), 16);
  EXPECT_EQ(gx_FindFactoryByName("seventeen"), nullptr);
  EXPECT_EQ(gx_FindFactoryByName("ff"), &Pair::Read);
  mwGraphicsGlobals* globals = mw_GetGraphicsGlobals();
  ASSERT_NE(globals, nullptr);
  EXPECT_EQ(globals->slots[mwGraphicsGlobals::kFactoryCountSlot], globals->FactoryCount());
  EXPECT_EQ(*globals->FactoryCount(), 16);
  EXPECT_EQ(globals->slots[mwGraphicsGlobals::kFactoryTableSlot], globals->FactoryTable());
}

TEST_F(Storable, IndexSetNumbersInOrderOfFirstUse) {
  struct Counting : gxRefIndexSet {
    void OnFirstAdd(const void* o) override { added.push_back(o); }
    std::vector<const void*> added;
  };
  Counting* set = new Counting();
  int objects[40];
  EXPECT_EQ(set->Find(nullptr), 0);
  // Added out of address order, with repeats, past several growths.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(set->Find(&objects[(i * 17) % 40]), i + 1);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(set->Find(&objects[(i * 17) % 40]), i + 1);
  EXPECT_EQ(set->Count(), 40);
  EXPECT_EQ(set->added.size(), 40u);
  EXPECT_EQ(set->ObjectAt(1), &objects[0]);
  EXPECT_EQ(set->ObjectAt(2), &objects[17]);
  set->Unref();

  // The object set takes a reference on each object and gives it back.
  g_destroyed = 0;
  Probe* probe = new Probe();
  gxRefObjectIndexSet* objectsSet = new gxRefObjectIndexSet();
  EXPECT_EQ(objectsSet->Find(probe), 1);
  EXPECT_EQ(objectsSet->Find(probe), 1);
  EXPECT_EQ(probe->RefCount(), 2);
  probe->Unref();
  objectsSet->Unref();
  EXPECT_EQ(g_destroyed, 1);
}

// A failed allocation fails the flatten as a whole and writes nothing
// through null; the index set refuses the object without taking it.
TEST_F(Storable, AllocationFailures) {
  ASSERT_TRUE(gx_RegisterFactory("Pair", &Pair::Read));
  Pair pair(1, 2);
  {
    gxFlattenWriter w;
    ASSERT_TRUE(w.Reserve(1016));
    gx_SetAllocationBudget(0);
    // Code and size fit the first block; the data needs a block that cannot
    // be made.
    EXPECT_FALSE(w.WriteStoredObject(&pair));
    EXPECT_TRUE(w.Failed());
    EXPECT_EQ(w.TotalBytes(), 1024u);
    gx_SetAllocationBudget(-1);
    EXPECT_EQ(w.Reserve(4), nullptr);  // failed for good
  }
  gxFlattenWriter fresh;
  gx_SetAllocationBudget(0);
  EXPECT_FALSE(fresh.Write32(7));
  EXPECT_EQ(fresh.FirstBlock(), nullptr);
  EXPECT_EQ(fresh.TotalBytes(), 0u);
  gx_SetAllocationBudget(-1);

  g_destroyed = 0;
  Probe* probe = new Probe();
  gxRefObjectIndexSet* set = new gxRefObjectIndexSet();
  gx_SetAllocationBudget(0);
  EXPECT_EQ(set->Find(probe), -1);
  EXPECT_EQ(probe->RefCount(), 1);
  EXPECT_EQ(set->Count(), 0);
  gx_SetAllocationBudget(-1);
  EXPECT_EQ(set->Find(probe), 1);
  set->Unref();
  probe->Unref();
  EXPECT_EQ(g_destroyed, 1);

  // A recorder that cannot grow fails the writer.
  gxRefIndexSet* recorder = new gxRefIndexSet();
  gxFlattenWriter w;
  w.SetFactoryRecorder(recorder);
  recorder->Unref();
  gx_SetAllocationBudget(0);
  EXPECT_FALSE(w.WriteStoredObject(&pair));
  EXPECT_TRUE(w.Failed());
  EXPECT_EQ(w.TotalBytes(), 0u);
  gx_SetAllocationBudget(-1);

  // A colour table that cannot get its colours is not made.
  gx_SetAllocationBudget(0);
  uint32_t colours[2] = {0xff000000, 0xffffffff};
  EXPECT_EQ(gxColorTable::Create(colours, 2, gxColorTable::kOpaque), nullptr);
  gx_SetAllocationBudget(-1);
}

TEST_F(Storable, ColorTables) {
  uint32_t opaque[3] = {0xff000000, 0xffff0000, 0xff12b4f8};
  gxColorTable* t = gxColorTable::Create(opaque, 3, gxColorTable::kOpaque);
  ASSERT_NE(t, nullptr);
  const uint16_t* c16 = t->Lock16();
  ASSERT_NE(c16, nullptr);
  EXPECT_EQ(c16[0], 0x0000);
  EXPECT_EQ(c16[1], 0xf800);
  EXPECT_EQ(c16[2], ((0x12 >> 3) << 11) | (0xb4 >> 2) << 5 | (0xf8 >> 3));
  EXPECT_EQ(t->Lock16(), c16);  // built once

  gxFlattenWriter w;
  ASSERT_TRUE(t->Flatten(w));
  EXPECT_EQ(Words(w), (std::vector<uint32_t>{3, 1, 0xff000000, 0xffff0000, 0xff12b4f8}));
  std::vector<uint8_t> bytes(w.TotalBytes());
  w.CopyTo(bytes.data());
  gxFlattenReader r(bytes.data(), bytes.size());
  gxColorTable* back = gxColorTable::CreateFromReader(r);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Count(), 3);
  EXPECT_EQ(back->Flags(), 1);
  EXPECT_EQ(back->Colors()[2], 0xff12b4f8u);
  EXPECT_EQ(back->RefCount(), 1);
  back->Unref();
  gxFlattenReader cut(bytes.data(), 12);  // claims three colours, holds one
  EXPECT_EQ(gxColorTable::CreateFromReader(cut), nullptr);
  t->Unref();

  uint32_t translucent[2] = {0xff000000, 0x80400000};
  gxColorTable* tr = gxColorTable::Create(translucent, 2, 0);
  ASSERT_NE(tr, nullptr);
  EXPECT_EQ(tr->Lock16(), nullptr);
  tr->Unref();
}

TEST(GxRunRows, PacketsSplitAtTheSkipPoint) {
  // run of 5 x 'a', literal "bcd", run of 3 x 'e'
  const uint8_t row[] = {4, 'a', 130, 'b', 'c', 'd', 2, 'e'};
  struct Case {
    int skip, count;
    const char* expected;
  } cases[] = {
      {0, 11, "aaaaabcdeee"}, {3, 4, "aabc"}, {6, 3, "cde"}, {5, 6, "bcdeee"}, {0, 2, "aa"},
      {9, 5, "ee"},  // the row ends: only what it holds
      {20, 3, ""},
  };
  for (const Case& c : cases) {
    char out[32];
    std::memset(out, 0, sizeof out);
    gx_DecodeRunRow(reinterpret_cast<uint8_t*>(out), c.skip, c.count, row, sizeof row);
    EXPECT_STREQ(out, c.expected) << c.skip << "+" << c.count;
  }
  // Long packets take the memory fill and copy.
  std::vector<uint8_t> big = {127, 'x', 255};
  for (int i = 0; i < 128; ++i) big.push_back(uint8_t('A' + i % 26));
  std::vector<uint8_t> out(300, 0);
  gx_DecodeRunRow(out.data(), 100, 100, big.data(), big.size());
  for (int i = 0; i < 28; ++i) ASSERT_EQ(out[i], 'x');
  for (int i = 28; i < 100; ++i) ASSERT_EQ(out[i], uint8_t('A' + (i - 28) % 26));
  EXPECT_EQ(out[100], 0);
  // A literal cut by the end of the bytes copies only what is there.
  const uint8_t cut[] = {133, 'p', 'q'};
  char small[8] = {};
  gx_DecodeRunRow(reinterpret_cast<uint8_t*>(small), 0, 6, cut, sizeof cut);
  EXPECT_STREQ(small, "pq");
}

class Storage : public gxPixelStorage {
 public:
  Storage() = default;
  explicit Storage(gxFlattenReader& r) : gxPixelStorage(r) {}
  int locks = 0, unlocks = 0;
  uint32_t pixels[4] = {};

 protected:
  void* OnLock(gxColorTable** table) override {
    ++locks;
    *table = nullptr;
    return pixels;
  }
  void OnUnlock() override { ++unlocks; }
};

TEST_F(Storable, PixelStorageBase) {
  ASSERT_NE(gx_GetPixelStorageLock(), nullptr);  // made once, kept with the globals
  const uint32_t before = Used();
  {
    Storage s;
    EXPECT_EQ(s.RefCount(), 1);
    EXPECT_EQ(s.Pixels(), nullptr);
    EXPECT_EQ(s.LockCount(), 0);
    EXPECT_EQ(s.Name(), gx_EmptyNameString());
    EXPECT_EQ(s.GetFactory(), nullptr);
    ASSERT_NE(s.Lock(), nullptr);
    mwGraphicsGlobals* globals = mw_GetGraphicsGlobals();
    EXPECT_EQ(static_cast<void*>(s.Lock()), globals->slots[mwGraphicsGlobals::kPixelLockSlot]);
    EXPECT_EQ(gx_GetPixelStorageLock(), s.Lock());
    ASSERT_TRUE(s.SetName("tile", 4));
    EXPECT_EQ(s.Name()->length, 4);
    EXPECT_EQ(std::string(s.Name()->Bytes(), 4), "tile");
    ASSERT_TRUE(s.SetName("", 0));
    EXPECT_EQ(s.Name(), gx_EmptyNameString());
    gx_ReleaseNameString(gx_EmptyNameString());  // never freed
    EXPECT_EQ(gx_EmptyNameString()->length, 0);
    ASSERT_TRUE(s.SetName("x", 1));

    // Two storage locks, one fetch; the last unlock lets the pixels go.
    s.LockStorage();
    s.LockStorage();
    EXPECT_EQ(s.locks, 1);
    EXPECT_EQ(s.Pixels(), s.pixels);
    s.UnlockStorage();
    EXPECT_EQ(s.unlocks, 0);
    s.UnlockStorage();
    EXPECT_EQ(s.unlocks, 1);
    EXPECT_EQ(s.Pixels(), nullptr);
    s.UnlockStorage();  // unbalanced: ignored
    EXPECT_EQ(s.LockCount(), 0);

    s.SetImmutable();
    gxFlattenWriter w;
    ASSERT_TRUE(s.Flatten(w));
    EXPECT_EQ(Words(w), std::vector<uint32_t>{1});
    std::vector<uint8_t> bytes(w.TotalBytes());
    w.CopyTo(bytes.data());
    gxFlattenReader r(bytes.data(), bytes.size());
    Storage back(r);
    EXPECT_TRUE(back.IsImmutable());
    EXPECT_EQ(r.Remaining(), 0u);
  }
  EXPECT_EQ(Used(), before);  // name, table and blocks all went back
}

TEST_F(Storable, MatrixFlattensToFortyBytes) {
  gxMatrix m;
  m.SetTranslate(0x10000, -2);
  gxFlattenWriter w;
  ASSERT_TRUE(m.Flatten(&w));
  EXPECT_EQ(Words(w), (std::vector<uint32_t>{0x10000, 0, 0x10000, 0, 0x10000, uint32_t(-2), 0, 0, 0x40000000, 0x11}));
  std::vector<uint8_t> bytes(w.TotalBytes());
  w.CopyTo(bytes.data());
  gxFlattenReader r(bytes.data(), bytes.size());
  gxMatrix back;
  back.Unflatten(&r);
  EXPECT_EQ(back, m);
  EXPECT_EQ(back.GetType(), 0x11);
  EXPECT_EQ(r.Offset(), 40u);
}

}  // namespace
