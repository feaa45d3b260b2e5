// The request description: its values after construction and after Reset
// (which keeps the refresh URL and the cache group), the flag bits Reset
// keeps, and the challenge records with their chain.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <functional>
#include <string>

#include "framework/fwMemory.h"
#include "framework/port/fwPlatformMemory.h"
#include "network/http/wire/nwRequestInfo.h"

namespace {

// Every field that construction and Reset set, read as a number.
struct Field {
  const char* name;
  // Pointers and addresses are read as 0 or 1 for absent or present, so one integer comparison
  // serves the whole table.
  std::function<int64_t(const nwRequestInfo&)> read;
  // The value written here must differ from the initial one, or the check after Reset would prove
  // nothing; the test asserts this for each field.
  std::function<void(nwRequestInfo&)> dirty;
  int64_t initial;
};

// The flags are dirtied with 0x0F71, which leaves out bit 7 and the bits from 12 up. Reset keeps
// those, so setting one of them here would make the comparison with 15 fail.
const Field kFields[] = {
    {"statusCode", [](const nwRequestInfo& i) { return int64_t(i.statusCode); }, [](nwRequestInfo& i) { i.statusCode = 404; }, 0},
    {"date", [](const nwRequestInfo& i) { return int64_t(i.date); }, [](nwRequestInfo& i) { i.date = 7; }, 0},
    {"expiry", [](const nwRequestInfo& i) { return int64_t(i.expiry); }, [](nwRequestInfo& i) { i.expiry = 7; }, 0},
    {"lastModified", [](const nwRequestInfo& i) { return int64_t(i.lastModified); }, [](nwRequestInfo& i) { i.lastModified = 7; }, 0},
    {"charset", [](const nwRequestInfo& i) { return int64_t(i.charset); }, [](nwRequestInfo& i) { i.charset = 51; }, 0},
    {"transferEncoding", [](const nwRequestInfo& i) { return int64_t(i.transferEncoding); }, [](nwRequestInfo& i) { i.transferEncoding = NW_TE_BASE64; }, 0},
    {"protocol", [](const nwRequestInfo& i) { return int64_t(i.protocol); }, [](nwRequestInfo& i) { i.protocol = 3; }, 0},
    {"contentLength", [](const nwRequestInfo& i) { return int64_t(i.contentLength); }, [](nwRequestInfo& i) { i.contentLength = 100; }, -1},
    {"refreshDelay", [](const nwRequestInfo& i) { return int64_t(i.refreshDelay); }, [](nwRequestInfo& i) { i.refreshDelay = 5; }, -1},
    {"pushFlag", [](const nwRequestInfo& i) { return int64_t(i.pushFlag); }, [](nwRequestInfo& i) { i.pushFlag = 3; }, 0},
    {"mediaCode", [](const nwRequestInfo& i) { return int64_t(i.mediaCode); }, [](nwRequestInfo& i) { i.mediaCode = 4098; }, 0},
    {"httpVersion", [](const nwRequestInfo& i) { return int64_t(i.httpVersion); }, [](nwRequestInfo& i) { i.httpVersion = 11; }, 0},
    {"flags", [](const nwRequestInfo& i) { return int64_t(i.flags); }, [](nwRequestInfo& i) { i.flags = 0x0F71; }, 15},
    {"eternity", [](const nwRequestInfo& i) { return int64_t(i.eternity); }, [](nwRequestInfo& i) { i.eternity = 9; }, 0},
    {"etagWeak", [](const nwRequestInfo& i) { return int64_t(i.etagWeak); }, [](nwRequestInfo& i) { i.etagWeak = 1; }, 0},
    {"keepAliveTimeoutMs", [](const nwRequestInfo& i) { return int64_t(i.keepAliveTimeoutMs); }, [](nwRequestInfo& i) { i.keepAliveTimeoutMs = 5000; }, -1},
    {"keepAliveMax", [](const nwRequestInfo& i) { return int64_t(i.keepAliveMax); }, [](nwRequestInfo& i) { i.keepAliveMax = 100; }, -1},
    {"challenge.kind", [](const nwRequestInfo& i) { return int64_t(i.challenge.kind); }, [](nwRequestInfo& i) { i.challenge.MakeTextData(NW_AUTH_BASIC); }, NW_AUTH_NONE},
    {"challenge.proxy", [](const nwRequestInfo& i) { return int64_t(i.challenge.proxy); }, [](nwRequestInfo& i) { i.challenge.proxy = 1; }, 0},
    {"challenge.next", [](const nwRequestInfo& i) { return int64_t(i.challenge.next != nullptr); }, [](nwRequestInfo& i) { i.challenge.AppendNew(); }, 0},
    {"location", [](const nwRequestInfo& i) { return int64_t(i.location.Record() != nullptr); }, [](nwRequestInfo& i) { i.location.Parse("http://h/l"); }, 0},
    {"contentLocation", [](const nwRequestInfo& i) { return int64_t(i.contentLocation.Record() != nullptr); }, [](nwRequestInfo& i) { i.contentLocation.Parse("/c"); }, 0},
    {"contentRange", [](const nwRequestInfo& i) { return int64_t(i.contentRange != nullptr); }, [](nwRequestInfo& i) { i.contentRange = new nwContentRange{1, 2, 3}; }, 0},
    {"multipart", [](const nwRequestInfo& i) { return int64_t(i.multipart != nullptr); },
     [](nwRequestInfo& i) {
       // Plain assignment is enough in the second round as well, because Reset has freed the
       // earlier record and left the pointer null.
       i.multipart = new nwMultipartInfo();
       nwRequestInfo::SetText(&i.multipart->boundary, "b");
       nwRequestInfo::SetText(&i.multipart->start, "s");
       nwRequestInfo::SetText(&i.multipart->startInfo, "si");
     }, 0},
};

// The owned texts: each must be freed (null) after construction and Reset.
char* nwRequestInfo::*const kTexts[] = {
    &nwRequestInfo::etag,         &nwRequestInfo::contentId,     &nwRequestInfo::headerContentType,
    &nwRequestInfo::contentUri,   &nwRequestInfo::initiatorUri,    &nwRequestInfo::contentType,
    &nwRequestInfo::rawHeaders,   &nwRequestInfo::callbackNumber, &nwRequestInfo::dispositionType,
    &nwRequestInfo::dispositionParam, &nwRequestInfo::applicationId, &nwRequestInfo::reportSpam,
};

// A new object is checked first, then one that was filled and reset. A new field belongs in
// kFields or kTexts, or this test does not see it.
TEST(nwRequestInfo, ConstructionAndResetGiveTheTableValues) {
  nwRequestInfo info;
  for (const Field& f : kFields) EXPECT_EQ(f.read(info), f.initial) << "fresh " << f.name;
  for (auto text : kTexts) EXPECT_EQ(info.*text, nullptr);
  EXPECT_EQ(info.refreshUrl.Record(), nullptr);
  EXPECT_TRUE(info.cacheGroup.IsEmpty());

  // The second round fills an object that has already been reset, which shows that Reset leaves it
  // fit for use again.
  for (int round = 0; round < 2; ++round) {
    for (const Field& f : kFields) {
      f.dirty(info);
      EXPECT_NE(f.read(info), f.initial) << "the test must change " << f.name;
    }
    for (auto text : kTexts) ASSERT_TRUE(nwRequestInfo::SetText(&(info.*text), "value"));
    // These two are set in each round and must survive Reset, unlike the location addresses in the
    // table.
    ASSERT_EQ(info.refreshUrl.Parse("http://h/refresh"), NW_OK);
    info.cacheGroup = "group-7";
    info.Reset();
    for (const Field& f : kFields) EXPECT_EQ(f.read(info), f.initial) << "reset " << f.name;
    for (auto text : kTexts) EXPECT_EQ(info.*text, nullptr);
    // Kept by Reset.
    EXPECT_STREQ(info.refreshUrl.GetText(), "http://h/refresh");
    EXPECT_STREQ(info.cacheGroup.GetString(), "group-7");
  }
}

// The result is (before & 0xFFFFF080) | 0x0F. For 0x00001080 both set bits are kept and the low
// four added, giving 0x0000108F; in 0x80000040 bit 6 is dropped and bit 31 stays, giving
// 0x8000000F.
TEST(nwRequestInfo, ResetKeepsFlagBit7AndTheBitsFrom12) {
  struct Case {
    uint32_t before, after;
  } cases[] = {
      {0x00000000, 0x0000000F}, {0xFFFFFFFF, 0xFFFFF08F}, {0x00000F71, 0x0000000F},
      {0x00001080, 0x0000108F}, {0x00000001, 0x0000000F}, {0x80000040, 0x8000000F},
  };
  for (const auto& c : cases) {
    nwRequestInfo info;
    info.flags = c.before;
    info.Reset();
    EXPECT_EQ(info.flags, c.after) << std::hex << c.before;
  }
}

// Counts the engine blocks that are live while it is installed.
class CountingAllocator {
 public:
  // The hooks apply to the whole process until the destructor takes them out, so objects to be
  // counted must be created and deleted within this object's lifetime.
  CountingAllocator() { fw_SetEngineAllocator(&Alloc, &Free); }
  ~CountingAllocator() { fw_SetEngineAllocator(nullptr, nullptr); }
  // The result is the sum of the requested sizes in bytes, not the number of blocks.
  static size_t Live() {
    size_t n = 0;
    for (const auto& [block, size] : Blocks()) n += size;
    return n;
  }

 private:
  static std::map<void*, size_t>& Blocks() {
    // The map is shared by the static hooks and built on first use. Its nodes come from the
    // standard allocator, so recording a block does not call Alloc again.
    static std::map<void*, size_t> blocks;
    return blocks;
  }
  static void* Alloc(size_t size) {
    void* p = fw_Malloc(size);
    // A failed allocation is not recorded, so it cannot distort the sum.
    if (p) Blocks()[p] = size;
    return p;
  }
  static void Free(void* p) {
    // Erasing an unknown address does nothing, so a block made before the hooks were installed can
    // also be freed here.
    Blocks().erase(p);
    fw_PlatformFree(p);
  }
};

TEST(nwRequestInfo, TextsLeftWithoutAResetAreFreedByTheDestructor) {
  // This has to come before the object is created, so that its texts are allocated through the
  // counting hooks.
  CountingAllocator counting;
  auto* info = new nwRequestInfo();
  for (auto text : kTexts) ASSERT_TRUE(nwRequestInfo::SetText(&(info->*text), "left behind"));
  // The range and the multipart record come from plain new and are not part of the sum below; only
  // their texts would be.
  info->contentRange = new nwContentRange{0, 9, 10};
  info->multipart = new nwMultipartInfo();
  ASSERT_TRUE(nwRequestInfo::SetText(&info->multipart->boundary, "xyz"));
  // kTexts has 12 entries and "left behind" takes 12 bytes with its terminator, so the sum is 144
  // + 4 = 148 bytes. It also shows that SetText allocates no spare room.
  EXPECT_EQ(CountingAllocator::Live(), 12 * sizeof("left behind") + sizeof("xyz"));
  delete info;
  EXPECT_EQ(CountingAllocator::Live(), 0u);
}

// The first record lives on the stack and the rest of the chain on the heap, which is why clearing
// a record and freeing its chain are separate steps.
TEST(nwAuthChallenge, ClearKeepsNextAndFreeChainFreesTheChain) {
  nwAuthChallenge first;
  nwFieldSet* digest = first.MakeDigestData();
  ASSERT_NE(digest, nullptr);
  EXPECT_EQ(first.kind, NW_AUTH_DIGEST);
  EXPECT_EQ(first.DigestData(), digest);
  // The kind decides which accessor answers: a digest record has no text data.
  EXPECT_EQ(first.TextData(), nullptr);
  // The temporary string is gone at the end of the statement, so the field has to copy the text.
  for (int i = 0; i < nwFieldSet::kCount; ++i) digest->fields[i] = ("field value " + std::to_string(i)).c_str();
  first.proxy = 1;
  // A long chain of every kind.
  const uint32_t kinds[] = {NW_AUTH_BASIC, NW_AUTH_NTLM, NW_AUTH_DPA, NW_AUTH_MSN, NW_AUTH_DIGEST};
  // The kinds take turns, 400 records of each, so freeing the chain meets both forms of scheme
  // data.
  for (int i = 0; i < 2000; ++i) {
    nwAuthChallenge* c = first.AppendNew();
    ASSERT_NE(c, nullptr);
    uint32_t kind = kinds[i % 5];
    if (kind == NW_AUTH_DIGEST) {
      c->MakeDigestData()->fields[3] = "nonce";
    } else {
      nwAuthSchemeText* t = c->MakeTextData(kind);
      ASSERT_NE(t, nullptr);
      t->text = "realm=\"x\"";
      t->step = 2;
    }
  }
  // The pointer is saved before Clear so that the link can be compared afterwards.
  nwAuthChallenge* second = first.next;
  first.Clear();
  EXPECT_EQ(first.kind, NW_AUTH_NONE);
  EXPECT_EQ(first.proxy, 0);
  EXPECT_EQ(first.data, nullptr);
  EXPECT_EQ(first.next, second);  // Clear leaves the chain
  EXPECT_EQ(first.MakeTextData(NW_AUTH_NONE), nullptr);  // "none" has no scheme data
  // FreeChain gets the address of a stack object, so it may free only the records after it and
  // must merely clear the head itself.
  nwAuthChallenge::FreeChain(&first);
  EXPECT_EQ(first.next, nullptr);
  EXPECT_EQ(first.kind, NW_AUTH_NONE);
}

// The count is an upper limit: 3 cuts "abcdef" to "abc", while 10 stops at the end of "ab". An
// empty text frees the old one, leaves null and still reports success, so a null pointer after
// SetText does not mean failure.
TEST(nwRequestInfo, SetTextCountsAndEmpties) {
  char* text = nullptr;
  ASSERT_TRUE(nwRequestInfo::SetText(&text, "abcdef", 3));
  EXPECT_STREQ(text, "abc");
  ASSERT_TRUE(nwRequestInfo::SetText(&text, ""));
  EXPECT_EQ(text, nullptr);
  ASSERT_TRUE(nwRequestInfo::SetText(&text, "ab", 10));
  EXPECT_STREQ(text, "ab");
  nwRequestInfo::FreeText(&text);
  EXPECT_EQ(text, nullptr);
}

}  // namespace
