/*
 * Exercises the result and class-id helpers, reference counting, component ownership, the list of
 * named objects and the shared context. Objects made through a component raise its count and lower
 * it when they end, and CanUnload deletes the component once that count is no longer positive. The
 * test types record their destruction in outside counters or in g_destroyed, because the objects
 * cannot be read afterwards. The named-object list and the shared context outlive a single test,
 * so the tests that fill them empty them again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/fwObject.h"
#include "framework/fwShared.h"

namespace {

TEST(fwResult, BitsAndClassIds) {
  // Success and failure are separate top bits, so a code can carry both (0xC0300000) or neither
  // (0). The error part is the low 20 bits: 0x80720700 gives 0x20700.
  struct { fwResult r; bool ok; bool failed; uint32_t part; } codes[] = {
      {0x40000000u, true, false, 0},        {0x80000000u, false, true, 0},
      {0xC0300000u, true, true, 0},         {0x80720700u, false, true, 0x20700},
      {0x807e0106u, false, true, 0xe0106},  {0x40360100u, true, false, 0x60100},
      {0u, false, false, 0},                {1u, false, false, 1},
  };
  for (auto& c : codes) {
    EXPECT_EQ(fw_Succeeded(c.r), c.ok) << std::hex << c.r;
    EXPECT_EQ(fw_Failed(c.r), c.failed) << std::hex << c.r;
    EXPECT_EQ(fw_ErrorPart(c.r), c.part) << std::hex << c.r;
  }
  // The low 12 bits are the local part of a non-static id and the rest is its block, so 0x40002fff
  // splits into 0xfff and 0x40002000. A static id is its own local id, and 0x40000000 itself still
  // counts as static.
  struct { fwClassId id; bool isStatic; fwClassId local; fwClassId block; } ids[] = {
      {0x1017, true, 0x1017, 0x1000},           {0x600C, true, 0x600C, 0x6000},
      {0x40000000u, true, 0x40000000u, 0x40000000u}, {0x40001001u, false, 0x001, 0x40001000u},
      {0x40002fffu, false, 0xfff, 0x40002000u},
  };
  for (auto& c : ids) {
    EXPECT_EQ(fw_IsStaticClassId(c.id), c.isStatic) << std::hex << c.id;
    EXPECT_EQ(fw_LocalClassId(c.id), c.local) << std::hex << c.id;
    EXPECT_EQ(fw_ClassBlock(c.id), c.block) << std::hex << c.id;
  }
}

struct Counted : fwRefObject {
  explicit Counted(int* deaths) : deaths(deaths) {}
  ~Counted() override { ++*deaths; }
  int* deaths;
};

struct TestComponent : fwComponent {
  explicit TestComponent(int* deaths, const char* name = "testcomp") : fwComponent(name), deaths(deaths) {}
  ~TestComponent() override { ++*deaths; }
  fwResult CreateInstance(fwClassId, IBase** out) override {
    *out = new Counted(&objectDeaths);
    return FW_OK;
  }
  fwResult RegisterClasses(fwRef*, const char*) override { return FW_OK; }
  fwResult UnregisterClasses(fwRef*) override { return FW_OK; }
  int* deaths;
  // Objects from CreateInstance write here when they end, so the component has to outlive them.
  int objectDeaths = 0;
};

TEST(fwObject, OwnershipCountsAndRef) {
  int componentDeaths = 0;
  auto* c = new TestComponent(&componentDeaths);
  IBase* a = nullptr;
  IBase* b = nullptr;
  EXPECT_EQ(c->CreateObject(0x9001, &a), FW_OK);
  EXPECT_EQ(c->CreateObject(0x9002, &b), FW_OK);
  EXPECT_EQ(c->m_refCount, 2);
  EXPECT_EQ(static_cast<fwObject*>(a)->Owner(), c);
  {
    fwRef r(a);
    // The caller of CreateObject already holds one reference; r adds the second and copy the
    // third, and both drop theirs at the end of the scope.
    EXPECT_EQ(static_cast<Counted*>(a)->RefCount(), 2);
    r = a;  // the same object: the count stays
    EXPECT_EQ(static_cast<Counted*>(a)->RefCount(), 2);
    fwRef copy(r);
    EXPECT_EQ(static_cast<Counted*>(a)->RefCount(), 3);
  }
  EXPECT_EQ(static_cast<Counted*>(a)->RefCount(), 1);
  EXPECT_EQ(c->CanUnload(), 0);
  a->Release();
  b->Release();
  EXPECT_EQ(c->objectDeaths, 2);
  EXPECT_EQ(c->m_refCount, 0);
  // This call deletes the component, so c must not be used after it. componentDeaths lives in the
  // test and can still be read.
  EXPECT_EQ(c->CanUnload(), 1);
  EXPECT_EQ(componentDeaths, 1);

  // Released more often than held: destroyed like at 0.
  auto* d = new TestComponent(&componentDeaths);
  d->m_refCount = -1;
  EXPECT_EQ(d->CanUnload(), 1);
  EXPECT_EQ(componentDeaths, 2);
}

// The one counting rule: the object ends once, at the Release that reaches
// 0; Releases beyond that change nothing; a pooled object's hook replaces
// the delete.
struct Pooled : fwRefCounted<fwObject> {
  int returned = 0;
  void OnLastRelease() override { ++returned; }
};

TEST(fwRefCounted, EndsOnceAtZeroAndNeverCountsBelow) {
  int deaths = 0;
  auto* c = new Counted(&deaths);
  c->AddRef();
  c->AddRef();
  c->AddRef();
  c->Release();
  c->Release();
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(c->RefCount(), 1);
  c->Release();
  EXPECT_EQ(deaths, 1);

  Pooled p;
  EXPECT_EQ(p.Release(), FW_OK);  // at 0: nothing happens
  EXPECT_EQ(p.RefCount(), 0);
  EXPECT_EQ(p.returned, 0);
  p.AddRef();
  p.AddRef();
  p.Release();
  EXPECT_EQ(p.returned, 0);
  p.Release();
  EXPECT_EQ(p.returned, 1);
  p.Release();
  EXPECT_EQ(p.returned, 1);
  EXPECT_EQ(p.RefCount(), 0);
  p.AddRef();  // a pooled object is used again
  p.Release();
  EXPECT_EQ(p.returned, 2);
}

TEST(fwObject, BaseSlotsAnswerNotImplemented) {
  int deaths = 0;
  Counted obj(&deaths);
  // Starts non-null so that the check below shows QueryInterface clearing it even though the call
  // fails.
  void* out = &obj;
  EXPECT_EQ(obj.Reserved2(), 0x80120403u);
  EXPECT_EQ(obj.Reserved4(), 0x80120403u);
  EXPECT_EQ(obj.QueryInterface(1, &out), 0x80120403u);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(fw_QueryInterface(&obj, 1, &out), 0x80120403u);
}

TEST(fwComponent, NameIsCutTo49Characters) {
  int deaths = 0;
  std::string longName(80, 'x');
  auto* c = new TestComponent(&deaths, longName.c_str());
  EXPECT_EQ(std::strlen(c->Name()), 49u);
  c->SetModuleName(longName.c_str());
  EXPECT_EQ(std::strlen(c->ModuleName()), 49u);
  c->SetName("");  // keeps the destructor away from the named objects
  delete c;
}

std::vector<std::string> g_destroyed;

struct Named : fwNamedObject {
  Named(const char* component, std::string tag, bool spawn = false)
      : fwNamedObject(component), tag(std::move(tag)), spawn(spawn) {}
  // ComponentName() still works here, since the base part is destroyed after this body. The child
  // is made with spawn false, so the chain stops after one.
  ~Named() override {
    g_destroyed.push_back(tag);
    // Destroying this one creates another object of the same component.
    if (spawn) new Named(ComponentName(), tag + "-child");
  }
  std::string tag;
  bool spawn;
};

TEST(fwNamedObject, ComponentObjectsIncludingSpawnedOnes) {
  g_destroyed.clear();
  new Named("alpha", "a1", true);
  new Named("beta", "b1");
  new Named("alpha", "a2");
  // The child made while a1 is being destroyed joins the end of the list, and the same call still
  // reaches it, which is why it comes after a2.
  fw_DestroyComponentObjects("alpha");
  EXPECT_EQ(g_destroyed, (std::vector<std::string>{"a1", "a2", "a1-child"}));
  EXPECT_EQ(fw_NamedObjectCount(), 1);
  fw_DestroyComponentObjects("ALPHA");  // exact, case-sensitive: nothing
  EXPECT_EQ(fw_NamedObjectCount(), 1);
  fw_DestroyAllObjects("middleware");
  EXPECT_EQ(fw_NamedObjectCount(), 0);
}

TEST(fwNamedObject, DestroyAllPutsMiddlewareLastInReverse) {
  g_destroyed.clear();
  new Named("middleware", "m1");
  new Named("net", "n1");
  new Named("middleware", "m2");
  new Named("ui", "u1");
  // Other components' objects go first, in the order they were made, then those of the named
  // component from newest to oldest: m1, n1, m2, u1 end as n1, u1, m2, m1.
  fw_DestroyAllObjects("middleware");
  EXPECT_EQ(g_destroyed, (std::vector<std::string>{"n1", "u1", "m2", "m1"}));
  // After the list is gone, a new named object starts a new list.
  auto* late = new Named("x", "late");
  EXPECT_EQ(fw_NamedObjectCount(), 1);
  delete late;
  EXPECT_EQ(fw_NamedObjectCount(), 0);
  fw_DestroyAllObjects("middleware");
}

TEST(fwShared, ContextWordsAndSlots) {
  ASSERT_EQ(fw_GetSharedContext(), nullptr);
  // Starts as true to show that the failing call writes false.
  bool created = true;
  EXPECT_EQ(fw_AllocSharedManager(16, &created), nullptr);  // no context yet
  EXPECT_FALSE(created);
  ASSERT_EQ(fw_CreateSharedContext(), 1);
  fwSharedContext* ctx = fw_GetSharedContext();
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->block, ctx);
  EXPECT_EQ(fw_CreateSharedContext(), 1);
  EXPECT_EQ(fw_GetSharedContext(), ctx);

  void* m = fw_AllocSharedManager(64, &created);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(created);
  EXPECT_EQ(fw_AllocSharedManager(64, &created), m);
  EXPECT_FALSE(created);
  void* slot = nullptr;
  EXPECT_EQ(fw_GetGlobalSlot(2, &slot), 1);
  EXPECT_EQ(slot, m);
  void* app = fw_AllocSharedAppState(24, &created);
  EXPECT_TRUE(created);
  EXPECT_EQ(fw_GetGlobalSlot(5, &slot), 1);
  EXPECT_EQ(slot, app);

  // Ending the context also empties the slots filled above, 2 for the manager and 5 for the app
  // state, so reading them now answers 0.
  fw_DestroySharedContext();
  EXPECT_EQ(fw_GetSharedContext(), nullptr);
  EXPECT_EQ(fw_GetGlobalSlot(2, &slot), 0);
  EXPECT_EQ(fw_GetGlobalSlot(5, &slot), 0);
  EXPECT_EQ(fw_AllocGlobalSlot(0, 8, &slot), 0);
  EXPECT_EQ(fw_AllocGlobalSlot(7, 8, &slot), 0);
}

}  // namespace
