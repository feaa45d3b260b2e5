// The header-only tables that cross into other modules, as the framework
// builds on them: a component ends its own named objects when it ends, and
// a string block laid out by hand (as the outside core does in engine
// memory) is the block the library's string functions make and release.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/fwCoreTables.h"
#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/fwWString.h"

namespace {

std::vector<std::string> g_ended;

struct Tagged : fwNamedObject {
  Tagged(const char* component, std::string tag) : fwNamedObject(component), tag(std::move(tag)) {}
  ~Tagged() override { g_ended.push_back(tag); }
  std::string tag;
};

struct Plain : fwComponent {
  explicit Plain(const char* name) : fwComponent(name) {}
  fwResult CreateInstance(fwClassId, IBase** out) override {
    *out = nullptr;
    return FW_FAIL;
  }
  fwResult RegisterClasses(fwRef*, const char*) override { return FW_OK; }
  fwResult UnregisterClasses(fwRef*) override { return FW_OK; }
};

TEST(fwComponent, EndingEndsItsOwnNamedObjectsOnly) {
  g_ended.clear();
  int before = fw_NamedObjectCount();
  new Tagged("gamma", "g1");
  new Tagged("delta", "d1");
  new Tagged("gamma", "g2");
  auto* unnamed = new Plain("");
  EXPECT_EQ(unnamed->CanUnload(), 1);  // no name: no objects of its own
  EXPECT_TRUE(g_ended.empty());
  auto* gamma = new Plain("gamma");
  gamma->m_refCount = 1;
  EXPECT_EQ(gamma->CanUnload(), 0);  // held: stays, and so do its objects
  EXPECT_TRUE(g_ended.empty());
  gamma->m_refCount = 0;
  EXPECT_EQ(gamma->CanUnload(), 1);
  EXPECT_EQ(g_ended, (std::vector<std::string>{"g1", "g2"}));
  EXPECT_EQ(fw_NamedObjectCount(), before + 1);
  fw_DestroyComponentObjects("delta");
  EXPECT_EQ(g_ended.back(), "d1");
  EXPECT_EQ(fw_NamedObjectCount(), before);
}

TEST(fwWStrBlock, LaidOutBlocksAreTheLibrarysBlocks) {
  const char16_t text[] = u"K\u00e9y";
  const int n = 3;
  ASSERT_EQ(fw_WStrBlockBytes(n), 4u + 2u * n + 2u);
  void* memory = fw_Alloc(fw_WStrBlockBytes(n));
  ASSERT_NE(memory, nullptr);
  fwWStrBlock* laid = fw_WStrLayOut(memory, text, n);
  fwWStrBlock* made = fw_WStrAlloc(text, n);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(std::memcmp(laid, made, fw_WStrBlockBytes(n)), 0) << "the same bytes as the library's block";
  EXPECT_EQ(fw_WStrLength(laid), n);
  EXPECT_EQ(fw_WStrRefCount(laid), 1);
  EXPECT_EQ(std::u16string(fw_WStrText(laid)), std::u16string(text));

  // The library's strings take it and let it go.
  {
    fwWString shared;
    ASSERT_TRUE(shared.Attach(laid));
    EXPECT_EQ(fw_WStrRefCount(laid), 2);
    EXPECT_TRUE(shared == text);
  }
  EXPECT_EQ(fw_WStrRefCount(laid), 1);
  fw_WStrRelease(laid);  // count 0: back to the allocator
  fw_WStrRelease(made);

  // Without units: zeros, terminated.
  void* zeros = fw_Alloc(fw_WStrBlockBytes(2));
  ASSERT_NE(zeros, nullptr);
  std::memset(zeros, 0x5A, fw_WStrBlockBytes(2));
  fwWStrBlock* empty = fw_WStrLayOut(zeros, nullptr, 2);
  EXPECT_EQ(fw_WStrLength(empty), 2);
  EXPECT_EQ(fw_WStrText(empty)[0], 0);
  EXPECT_EQ(fw_WStrText(empty)[1], 0);
  EXPECT_EQ(fw_WStrText(empty)[2], 0);
  fw_WStrRelease(empty);
  EXPECT_EQ(fw_WStrText(nullptr), nullptr);
  EXPECT_EQ(fw_WStrLength(nullptr), 0);
}

}  // namespace
