// Byte-exact forms: names, hashes, check values, values and framed lists,
// and the path grammar of "wps:/".
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/fwMemory.h"
#include "storage/stUtil.h"
#include "storage/stValue.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs one of the two check functions over the text and returns its four bytes, so tests can
// compare them as a vector. The 2 is the stride of the averaging form: it samples every second
// byte of a group.
Bytes Check(const std::string& s, bool chunk) {
  uint8_t out[4];
  if (chunk) {
    st_ChunkHashCheck(reinterpret_cast<const uint8_t*>(s.data()), uint32_t(s.size()), out);
  } else {
    st_AverageCheck(reinterpret_cast<const uint8_t*>(s.data()), uint32_t(s.size()), out, 2);
  }
  return Bytes(out, out + 4);
}

// Asks for the size first, with a null buffer, then writes into a buffer of just that size. EXPECT
// is used because the fatal ASSERT macros need a function that returns void.
Bytes Serialized(stValue& v) {
  uint32_t n = 0;
  EXPECT_TRUE(v.Serialize(nullptr, &n));
  Bytes b(n);
  EXPECT_TRUE(v.Serialize(b.data(), &n));
  return b;
}

// The size computed beforehand and the count of bytes written must agree, so every list framed
// here also checks st_FramedSize against the writer.
Bytes Framed(stItemList& list) {
  uint32_t n = st_FramedSize(&list);
  Bytes b(n);
  EXPECT_EQ(st_SerializeFramed(&list, b.data(), n), n);
  return b;
}

// The expected hashes fit a start value of 1 and, for each character, a 32-bit multiply by 0x1003F
// plus the character. For "a" that is 0x1003F + 0x61 = 0x100A0, or 65696, and 65696 % 49 gives
// bucket 36.
TEST(StorageNames, HashAndBucket) {
  struct Case {
    const char* name;
    uint32_t hash;
    uint32_t bucket;
  } cases[] = {
      {"a", 0x100A0u, 36},
      {"cache", 0x2CD24FE1u, 4},
      {"wps", 0x699021B9u, 0x699021B9u % 49},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(st_NameHash(c.name), c.hash) << c.name;
    EXPECT_EQ(st_Bucket(st_NameHash(c.name)), c.bucket) << c.name;
  }
  // Null and the empty string stay distinct: null gives 0, while empty text leaves the start value
  // of 1.
  EXPECT_EQ(st_NameHash(nullptr), 0u);
  EXPECT_EQ(st_NameHash(""), 1u);
  // Bytes above 127 count as negative values.
  EXPECT_EQ(st_NameHash("\xff"), 0x1003Fu - 1u);
}

TEST(StorageChecks, KnownValues) {
  EXPECT_EQ(Check("abc", true), (Bytes{0x00, 0x00, 0x1E, 0x06}));
  EXPECT_EQ(Check("abcdefghij", true), (Bytes{0x2E, 0x27, 0x32, 0x32}));
  // Input shorter than four bytes is copied and padded with zeros.
  EXPECT_EQ(Check("abc", false), (Bytes{0x61, 0x62, 0x63, 0x00}));
  // Ten bytes make groups of 2, 2, 2 and 4. Stride 2 takes a, c and e from the first three, and g
  // and i from the last: (103 + 105) / 2 = 104, which is 0x68.
  EXPECT_EQ(Check("abcdefghij", false), (Bytes{0x61, 0x63, 0x65, 0x68}));
  EXPECT_EQ(Check("", true), (Bytes{0, 0, 0, 0}));
  // Four bytes are copied as they are; five are averaged.
  EXPECT_EQ(Check("wxyz", false), (Bytes{'w', 'x', 'y', 'z'}));
  // Five bytes: three groups of one, the last of two (stride 2 takes its first).
  EXPECT_EQ(Check("vwxyz", false), (Bytes{'v', 'w', 'x', 'y'}));
  // Eleven bytes: 2, 2, 2 and 5; the last averages bytes 6, 8 and 10.
  EXPECT_EQ(Check("abcdefghijk", false)[3], uint8_t(('g' + 'i' + 'k') / 3 + ('g' + 'i' + 'k') % 3));
}

TEST(StorageValues, StringIntAndPair) {
  stStringValue s;
  EXPECT_EQ(Serialized(s), (Bytes{0x00, 0x00}));
  ASSERT_TRUE(s.SetFromText("ab"));
  // The length prefix is 16 bits, high byte first, and counts the closing zero: "ab" gives 3. Text
  // that was never set is a bare length of 0.
  EXPECT_EQ(Serialized(s), (Bytes{0x00, 0x03, 'a', 'b', 0x00}));
  EXPECT_FALSE(s.SetFromText(""));
  EXPECT_FALSE(s.SetFromText(nullptr));
  EXPECT_STREQ(s.Text(), "ab");

  // The zero byte must end the counted text exactly.
  stStringValue p;
  uint32_t used = 0;
  // The trailing 0xEE lies outside the counted text, so the parse must stop after 2 + 4 = 6 bytes.
  const uint8_t good[] = {0x00, 0x04, 'x', 'y', 'z', 0x00, 0xEE};
  ASSERT_TRUE(p.Parse(good, sizeof good, &used));
  EXPECT_EQ(used, 6u);
  EXPECT_STREQ(p.Text(), "xyz");
  const uint8_t early[] = {0x00, 0x04, 'x', 0x00, 'z', 0x00};
  EXPECT_FALSE(p.Parse(early, sizeof early, &used));
  const uint8_t late[] = {0x00, 0x03, 'x', 'y', 'z'};
  EXPECT_FALSE(p.Parse(late, sizeof late, &used));
  // The prefix claims nine bytes where only one follows.
  const uint8_t shortBuf[] = {0x00, 0x09, 'x'};
  EXPECT_FALSE(p.Parse(shortBuf, sizeof shortBuf, &used));
  EXPECT_STREQ(p.Text(), "xyz");  // failures leave the text
  const uint8_t none[] = {0x00, 0x00};
  ASSERT_TRUE(p.Parse(none, 2, &used));
  EXPECT_EQ(p.Text(), nullptr);

  stIntValue i(7, 10240);
  // Integers are stored low byte first, unlike the string length: 10240 is 0x2800. The id, 7, is
  // not written.
  EXPECT_EQ(Serialized(i), (Bytes{0x00, 0x28, 0x00, 0x00}));
  ASSERT_TRUE(i.SetFromText("-2"));
  EXPECT_EQ(Serialized(i), (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_FALSE(i.SetFromText(nullptr));

  stValuePair pair;
  EXPECT_EQ(pair.First().Id(), 0xFFFFFFFFu);
  ASSERT_TRUE(pair.First().SetFromText("k"));
  ASSERT_TRUE(pair.Second().SetFromText("v"));
  Bytes b = Serialized(pair);
  // A pair is its two strings in order, closed by a 0xC3 byte that the parser insists on.
  EXPECT_EQ(b, (Bytes{0x00, 0x02, 'k', 0x00, 0x00, 0x02, 'v', 0x00, 0xC3}));
  stValuePair back;
  ASSERT_TRUE(back.Parse(b.data(), uint32_t(b.size()), &used));
  EXPECT_EQ(used, b.size());
  EXPECT_STREQ(back.Second().Text(), "v");
  b.back() = 0xC4;
  EXPECT_FALSE(back.Parse(b.data(), uint32_t(b.size()), &used));
}

TEST(StorageValues, FramedLists) {
  stNamedAttributeList empty;
  // The frame is 0xC3, a 16-bit payload length, a 16-bit item count and 0xC3, then the items and a
  // last 0xC3. An empty list therefore takes 7 bytes.
  EXPECT_EQ(Framed(empty), (Bytes{0xC3, 0x00, 0x00, 0x00, 0x00, 0xC3, 0xC3}));

  stAttributeList* a = stAttributeList::CreateDefault();
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(a->SetValue(5, "1234"));
  ASSERT_TRUE(a->SetValue(7, "2"));
  EXPECT_FALSE(a->SetValue(6, "1"));  // not an id of the list
  Bytes b = Framed(*a);
  // Six integers of four bytes make a payload of 24 (0x18), and 24 + 7 = 31.
  ASSERT_EQ(b.size(), 31u);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 6), (Bytes{0xC3, 0x00, 0x18, 0x00, 0x06, 0xC3}));
  EXPECT_EQ(b.back(), 0xC3);
  // Item 5 (the fifth, id 5) and item 6 (id 7), little-endian.
  EXPECT_EQ(Bytes(b.begin() + 22, b.begin() + 30), (Bytes{0xD2, 0x04, 0, 0, 0x02, 0, 0, 0}));

  // Parsing needs the same number of items (the ids are fixed).
  stAttributeList* c = stAttributeList::CreateDefault();
  uint32_t used = 0;
  ASSERT_TRUE(st_ParseFramed(c, b.data(), uint32_t(b.size()), &used));
  EXPECT_EQ(used, 31u);
  int32_t v = 0;
  ASSERT_TRUE(c->GetValue(5, &v));
  EXPECT_EQ(v, 1234);
  Bytes wrongCount = b;
  // Index 4 is the low byte of the count. The payload still holds six items, so only the count
  // disagrees.
  wrongCount[4] = 5;
  EXPECT_FALSE(st_ParseFramed(c, wrongCount.data(), uint32_t(wrongCount.size()), &used));
  Bytes badClose = b;
  badClose.back() = 0;
  EXPECT_FALSE(st_ParseFramed(c, badClose.data(), uint32_t(badClose.size()), &used));
  Bytes badOpen = b;
  // Index 5 is the marker that ends the header.
  badOpen[5] = 0;
  EXPECT_FALSE(st_ParseFramed(c, badOpen.data(), uint32_t(badOpen.size()), &used));

  stNamedAttributeList named;
  ASSERT_TRUE(named.Set("etag", "x1"));
  ASSERT_TRUE(named.Set("type", "text/html"));
  // Setting a name again replaces its value instead of adding a pair, hence the count of 2.
  ASSERT_TRUE(named.Set("etag", "x2"));
  EXPECT_EQ(named.ItemCount(), 2u);
  Bytes nb = Framed(named);
  stNamedAttributeList readBack;
  ASSERT_TRUE(st_ParseFramed(&readBack, nb.data(), uint32_t(nb.size()), &used));
  EXPECT_EQ(used, nb.size());
  ASSERT_NE(readBack.FindByName("etag"), nullptr);
  EXPECT_STREQ(readBack.FindByName("etag")->Second().Text(), "x2");
  EXPECT_EQ(readBack.FindByName("ETAG"), nullptr);  // names match exactly
  // A count that the bytes cannot hold is refused before any item is made:
  // the list read before keeps its pairs.
  const uint8_t huge[] = {0xC3, 0x00, 0x03, 0xFF, 0xFF, 0xC3, 0x00, 0x00, 0xC3};
  EXPECT_FALSE(st_ParseFramed(&readBack, huge, sizeof huge, &used));
  EXPECT_EQ(readBack.ItemCount(), 2u);

  // An id added later follows the six of every list and is framed after
  // them; an id the list has is refused, a default one included.
  EXPECT_FALSE(a->AddAttribute(3));
  ASSERT_TRUE(a->AddAttribute(9));
  EXPECT_FALSE(a->AddAttribute(9));
  ASSERT_TRUE(a->SetInt(9, -2));
  ASSERT_TRUE(a->SetInt(1, 77));
  EXPECT_EQ(a->ItemCount(), 7u);
  Bytes d = Framed(*a);
  // Seven items: 6 + 7 * 4 + 1 = 35. Id 1 is the first item, so its value starts right after the
  // header, at offset 6.
  ASSERT_EQ(d.size(), 35u);
  EXPECT_EQ(Bytes(d.begin() + 6, d.begin() + 10), (Bytes{77, 0, 0, 0}));
  EXPECT_EQ(Bytes(d.end() - 5, d.end()), (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0xC3}));
  EXPECT_FALSE(st_ParseFramed(c, d.data(), uint32_t(d.size()), &used));  // six items, not seven
  // Once the receiving list has the same seven ids, the frame it just refused is accepted.
  ASSERT_TRUE(c->AddAttribute(9));
  ASSERT_TRUE(st_ParseFramed(c, d.data(), uint32_t(d.size()), &used));
  ASSERT_TRUE(c->GetValue(9, &v));
  EXPECT_EQ(v, -2);
  ASSERT_TRUE(c->GetValue(1, &v));
  EXPECT_EQ(v, 77);
  delete a;
  delete c;
}

TEST(StoragePaths, PrefixAndStrip) {
  EXPECT_TRUE(st_HasWpsPrefix("wps://cache/a"));
  EXPECT_TRUE(st_HasWpsPrefix("wps:/cache/a"));
  EXPECT_FALSE(st_HasWpsPrefix("WPS://cache/a"));
  EXPECT_FALSE(st_HasWpsPrefix("Wps://cache/a"));
  EXPECT_FALSE(st_HasWpsPrefix("wps:cache/x"));
  EXPECT_FALSE(st_HasWpsPrefix("wps"));
  EXPECT_FALSE(st_HasWpsPrefix(nullptr));
  // Comparing zero characters matches whatever the strings are.
  EXPECT_TRUE(st_PrefixMatches("x", "y", 0));

  EXPECT_STREQ(st_StripPath("wps://cache/a"), "cache/a");
  EXPECT_STREQ(st_StripPath("wps:/cache/a"), "cache/a");
  // All slashes and backslashes at the front go, but a doubled slash further in is kept.
  EXPECT_STREQ(st_StripPath("wps:/\\/cache//a"), "cache//a");
  EXPECT_STREQ(st_StripPath("/temp/x"), "temp/x");

  // A system folder counts only with its exact lower-case name followed by a slash. One leading
  // slash is tolerated; "temp" alone and "caches/a" do not match.
  struct Case {
    const char* stripped;
    bool system;
  } cases[] = {{"cache/a", true},   {"cookie/", true}, {"history/h", true}, {"scrap/s", true},
               {"push/p", true},    {"temp/t", true},  {"/temp/t", true},   {"temp", false},
               {"HugeStg/x", false}, {"Cache/a", false}, {"caches/a", false}};
  for (const Case& c : cases) EXPECT_EQ(st_IsSystemFolderPath(c.stripped), c.system) << c.stripped;

  char* first = nullptr;
  // A component needs a slash after it, so "temp" alone fails and sets the result to null. On
  // success the caller owns the copy and frees it with fw_Free.
  ASSERT_TRUE(st_FirstComponent("//cache/a/b", &first));
  EXPECT_STREQ(first, "cache");
  fw_Free(first);
  EXPECT_FALSE(st_FirstComponent("temp", &first));
  EXPECT_EQ(first, nullptr);
  EXPECT_FALSE(st_FirstComponent("", &first));

  char upper[8] = {};
  ASSERT_TRUE(st_UpperCopy("co0kie", upper));
  EXPECT_STREQ(upper, "CO0KIE");

  const uint8_t buf[] = {1, 2, 3, 4, 5, 6};
  uint32_t cursor = 0;
  uint16_t two = 0;
  uint32_t four = 0;
  // The reads share one cursor: the first takes bytes 1 and 2, the second takes 3 to 6, low byte
  // first.
  ASSERT_TRUE(st_Read2(buf, 6, &cursor, &two));
  ASSERT_TRUE(st_Read4(buf, 6, &cursor, &four));
  EXPECT_EQ(four, 0x06050403u);
  EXPECT_EQ(cursor, 6u);
  // The cursor is now 6, already past the stated size of 3. A bounds check that subtracts the
  // unsigned cursor from the size would wrap and let this read through.
  EXPECT_FALSE(st_Read4(buf, 3, &cursor, &four));
  EXPECT_FALSE(st_Read2(buf, 1, &cursor, &two));
}

}  // namespace
