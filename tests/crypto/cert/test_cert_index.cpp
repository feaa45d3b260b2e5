// The index file of the certificate stores: checksum, records byte for byte
// against an independent writer (index_writer.py), the filing parsers and
// name matching, and records that must be refused.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "crypto/clCertIndex.h"
#include "crypto/clWtlsCertificate.h"
#include "framework/fwMemory.h"
#include "tests/crypto/cert/cert_test_util.h"

using certtest::Bytes;
using certtest::CertTest;
using certtest::Crafted;

namespace {

const char kRoot[] = "wps://CertTrustedCA/";

// A listing: names each followed by a zero byte, an empty name last.
std::string Listing(const std::vector<std::string>& names) {
  std::string s;
  // Appending the zero as a character makes it part of the string, where a literal would end
  // before it. With no names the result is the closing zero alone.
  for (const auto& n : names) s += n + '\0';
  return s + '\0';
}

Bytes Checksum(const std::vector<std::string>& names) {
  std::string l = Listing(names);
  uint8_t out[4];
  cl_ListingChecksum(l.data(), out);
  return Bytes(out, out + 4);
}

// Gathers everything written, so a test can compare the whole index at once. With fail set it
// refuses each write and keeps nothing.
class MemorySink : public clIndexSink {
 public:
  bool Write(const uint8_t* bytes, int32_t length) override {
    if (fail) return false;
    data.insert(data.end(), bytes, bytes + length);
    return true;
  }
  Bytes data;
  bool fail = false;
};

// The store's root mapped to a folder of the test.
class Folder : public clCertFolder {
 public:
  explicit Folder(std::string dir) : m_dir(std::move(dir)) {}
  bool ReadWhole(const char* path, uint8_t** bytes, int32_t* length) override {
    // The array's size includes its closing zero, so one less is the root's length. A path outside
    // the root fails before either output is touched.
    if (std::strncmp(path, kRoot, sizeof kRoot - 1) != 0) return false;
    const std::string file = m_dir + "/" + (path + sizeof kRoot - 1);
    if (!std::filesystem::exists(file)) return false;
    Bytes b = pktest::ReadFile(file);
    *length = int32_t(b.size());
    *bytes = nullptr;
    // An empty file must succeed here: 4.der depends on it, since a false return would end the
    // whole rebuild instead of skipping one record.
    if (b.empty()) return true;
    *bytes = static_cast<uint8_t*>(fw_Alloc(b.size()));
    std::memcpy(*bytes, b.data(), b.size());
    return true;
  }

 private:
  std::string m_dir;
};

std::string HexOf(const Bytes& b) { return pktest::HexOf(b); }

}  // namespace

TEST(CertIndex, ListingChecksum) {
  // The expected bytes are sums by position modulo four, restarted at each name, with carries
  // dropped. In 1.der the first and fifth characters give 0x31 + 0x72 = 0xa3; 22.wtls adds 0x32 +
  // 0x74 = 0xa6, and 0x149 keeps 0x49. Addition makes the order of names irrelevant.
  EXPECT_EQ(HexOf(Checksum({"1.der", "22.wtls"})), "49cc05dc");
  EXPECT_EQ(HexOf(Checksum({"22.wtls", "1.der"})), "49cc05dc");
  EXPECT_EQ(HexOf(Checksum({"1.der"})), "a32e6465");
  EXPECT_EQ(HexOf(Checksum({})), "00000000");
  uint8_t out[4] = {1, 2, 3, 4};
  // The preset 1 to 4 shows that a null listing still writes all four bytes.
  cl_ListingChecksum(nullptr, out);
  EXPECT_EQ(HexOf(Bytes(out, out + 4)), "00000000");
  // Renaming 12.der to 21.der changes it; characters exchanged between
  // positions four apart do not.
  EXPECT_NE(Checksum({"12.der"}), Checksum({"21.der"}));
  EXPECT_EQ(Checksum({"1234a.der"}), Checksum({"a2341.der"}));

  uint8_t entry[5] = {};
  // An entry takes five bytes: the tag, then the given number and the text's length, both as two
  // bytes with the high one first. Thus 0x0102 becomes 01 02 and the three letters 00 03.
  EXPECT_EQ(cl_WriteDirectoryEntry(entry, 7, 0x0102, "abc"), 5);
  EXPECT_EQ(HexOf(Bytes(entry, entry + 5)), "0701020003");
  EXPECT_EQ(cl_WriteDirectoryEntry(nullptr, 7, 0, "abc"), 0);
  EXPECT_EQ(cl_WriteDirectoryEntry(entry, 7, 0, nullptr), 0);
}

class CertIndexFiles : public CertTest {
 protected:
  // Covers both certificate kinds, both X.509 extensions, an empty file and one that is no
  // certificate. Of the eight files six yield records, a count the second test checks.
  void SetUp() override {
    CertTest::SetUp();
    Crafted& c = Crafted::Get();
    auto put = [&](const std::string& name, const Bytes& b) { pktest::WriteFile(m_dir.File(name), b); };
    put("1.der", c.File("leaf_sha1.der"));
    put("22.wtls", c.File("w_leaf.wtls"));
    put("3.cer", c.File("names.der"));
    put("4.der", {});  // empty: counted, no record
    put("5.wtls", c.File("w_keyhash.wtls"));
    put("6.der", c.File("dsa_leaf.der"));
    put("readme.txt", {'h', 'i'});
    put("7.der", c.File("generalized.der"));
  }
  pktest::TempDir m_dir;
  // Deliberately unsorted in effect: records must follow this order, so the paths expected in the
  // second test change along with it.
  const std::vector<std::string> m_names = {"22.wtls", "readme.txt", "1.der", "3.cer", "4.der",
                                            "5.wtls",  "6.der",      "7.der"};
};

TEST_F(CertIndexFiles, RebuildMatchesAnIndependentWriter) {
  Folder folder(m_dir.path());
  const std::string listing = Listing(m_names);
  for (const char* filing : {"issuer", "subject"}) {
    SCOPED_TRACE(filing);
    MemorySink sink;
    ASSERT_EQ(cl_RebuildIndex(kRoot, listing.data(),
                              std::string(filing) == "issuer" ? clFiling::kIssuer : clFiling::kSubject, &folder,
                              &sink),
              1);
    // The script gets the folder, root, filing and then the names in listing order, since that
    // order decides the order of records. Its output file lies in the same folder but is not in
    // the listing, so it does not affect the second pass.
    std::string cmd = "/usr/bin/python3 " + std::string(CORVANE_SOURCE_DIR "/tests/crypto/cert/index_writer.py ") +
                      m_dir.path() + " " + kRoot + " " + filing;
    for (const auto& n : m_names) cmd += " " + n;
    cmd += " > " + m_dir.File("expected.bin");
    // Starting at -1 makes the check below fail if no exit status is stored.
    int st = -1;
    pktest::Run(cmd, &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(HexOf(sink.data), HexOf(pktest::ReadFile(m_dir.File("expected.bin"))));
  }
  // No listing: the four zero bytes alone. A failing sink fails the rebuild.
  MemorySink empty;
  ASSERT_EQ(cl_RebuildIndex(kRoot, Listing({}).data(), clFiling::kSubject, &folder, &empty), 1);
  EXPECT_EQ(HexOf(empty.data), "00000000");
  MemorySink broken;
  broken.fail = true;
  EXPECT_EQ(cl_RebuildIndex(kRoot, listing.data(), clFiling::kSubject, &folder, &broken), 0);
  // A listed file that cannot be read ends the rebuild with 0.
  MemorySink partial;
  // The missing file makes Folder return false, which stops the rebuild, whereas the empty 4.der
  // above returned true and was passed over.
  EXPECT_EQ(cl_RebuildIndex(kRoot, Listing({"1.der", "missing.der"}).data(), clFiling::kSubject, &folder, &partial),
            0);
}

TEST_F(CertIndexFiles, RecordsReadBackAndMatchNames) {
  Folder folder(m_dir.path());
  MemorySink sink;
  ASSERT_EQ(cl_RebuildIndex(kRoot, Listing(m_names).data(), clFiling::kSubject, &folder, &sink), 1);

  struct Seen {
    uint8_t kind;
    std::string path, identifier;
    bool x509Parsed, wtlsParsed;
  };
  std::vector<Seen> seen;
  std::vector<std::unique_ptr<clX509Name>> names;
  // Both parsers run on every record, so the checks below can show that exactly one accepts it.
  // Returning true keeps the walk going.
  cl_WalkIndex(sink.data.data(), int32_t(sink.data.size()), [&](const uint8_t* r, int32_t n) {
    Seen s{};
    cl_WalkRecord(r, n, [&](const clIndexEntry& e) {
      if (e.tag == CL_TAG_KIND) s.kind = e.value[0];
      return true;
    });
    auto name = std::make_unique<clX509Name>();
    char path[CL_PATH_BUFFER];
    s.x509Parsed = cl_ParseX509Record(r, n, name.get(), path, sizeof path) == 1;
    // The path is copied right after a successful parse, because the WTLS parser is handed the
    // same buffer next.
    if (s.x509Parsed) s.path = path;
    clWtlsIdentifier id;
    s.wtlsParsed = cl_ParseWtlsRecord(r, n, &id, path, sizeof path) == 1;
    if (s.wtlsParsed) {
      s.path = path;
      // A binary identifier leaves the text without data, so the string stays empty.
      if (id.text.data) s.identifier = id.text.Text();
    }
    seen.push_back(s);
    names.push_back(std::move(name));
    return true;
  });
  // One record per certificate that parses, in listing order.
  ASSERT_EQ(seen.size(), 6u);
  // The listing without readme.txt and 4.der, which have no records.
  const char* paths[] = {"22.wtls", "1.der", "3.cer", "5.wtls", "6.der", "7.der"};
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].path, std::string(kRoot) + paths[i]);
    EXPECT_EQ(seen[i].kind, seen[i].x509Parsed ? CL_RECORD_X509 : CL_RECORD_WTLS);
    EXPECT_NE(seen[i].x509Parsed, seen[i].wtlsParsed) << "each parser refuses the other kind";
  }
  EXPECT_EQ(seen[0].identifier, "");  // the WTLS leaf's subject is a binary identifier
  EXPECT_EQ(seen[3].identifier, "");

  // Name matching on the names.der record (subject: two OU, one DC).
  const clX509Name& record = *names[2];
  EXPECT_STREQ(record.commonName.Text(), "Second CN");
  // Builds a name to search for. State and email are taken from the record so that only the units
  // and common name under test decide the result.
  auto wanted = [&](std::vector<const char*> ous, const char* cn) {
    auto n = std::make_unique<clX509Name>();
    n->SetCommonName(reinterpret_cast<const uint8_t*>(cn), int32_t(std::strlen(cn)));
    n->SetState(record.state.data, record.state.length);
    n->SetEmail(record.email.data, record.email.length);
    for (const char* ou : ous) n->AddOrganizationalUnit(reinterpret_cast<const uint8_t*>(ou), int32_t(std::strlen(ou)));
    return n;
  };
  EXPECT_TRUE(cl_FilingNameMatches(*wanted({"Unit One", "Unit Two"}, "Second CN"), record));
  // Units match as a subset: each one wanted must be in the record, but the record may hold more.
  // Wanting none therefore matches too, while the absent Unit Three fails.
  EXPECT_TRUE(cl_FilingNameMatches(*wanted({"Unit Two"}, "Second CN"), record));
  EXPECT_TRUE(cl_FilingNameMatches(*wanted({}, "Second CN"), record));
  EXPECT_FALSE(cl_FilingNameMatches(*wanted({"Unit Three"}, "Second CN"), record));
  EXPECT_FALSE(cl_FilingNameMatches(*wanted({}, "First CN"), record));
  auto noEmail = wanted({}, "Second CN");
  noEmail->email.Free();
  EXPECT_FALSE(cl_FilingNameMatches(*noEmail, record));  // absent and present differ
}

TEST(CertIndex, RecordsOutOfBoundsAreRefused) {
  // A well-formed record: kind, path "p".
  const auto build = certtest::IndexRecord;
  // Eight bytes hold "p" with its zero but not the sixteen characters of the long path tried
  // below.
  char path[8];
  clX509Name name;
  Bytes good = build({{1, "\x01"}, {254, "p"}});
  EXPECT_EQ(cl_ParseX509Record(good.data(), int32_t(good.size()), &name, path, sizeof path), 1);
  EXPECT_STREQ(path, "p");
  // Without an end entry; with an entry past the data; with a path longer
  // than the buffer; a WTLS tag in an X.509 record.
  Bytes noEnd = build({{1, "\x01"}, {7, "cn"}});
  EXPECT_EQ(cl_ParseX509Record(noEnd.data(), int32_t(noEnd.size()), &name, path, sizeof path), 0);
  Bytes past = good;
  // Two leading bytes and the five of the kind entry come first; offset 4 in the path entry is the
  // low byte of its length. Raising it from 1 to 9 makes the value run past the data.
  past[2 + 5 + 4] = 9;  // the path's length
  EXPECT_EQ(cl_ParseX509Record(past.data(), int32_t(past.size()), &name, path, sizeof path), 0);
  Bytes longPath = build({{1, "\x01"}, {254, "a-very-long-path"}});
  EXPECT_EQ(cl_ParseX509Record(longPath.data(), int32_t(longPath.size()), &name, path, sizeof path), 0);
  Bytes wtlsTag = build({{1, "\x01"}, {15, "abcd"}, {254, "p"}});
  EXPECT_EQ(cl_ParseX509Record(wtlsTag.data(), int32_t(wtlsTag.size()), &name, path, sizeof path), 0);
  clWtlsIdentifier id;
  // The same bytes pass as a WTLS record, so it is tag 15 that the X.509 parser refused, not a
  // malformed layout.
  EXPECT_EQ(cl_ParseWtlsRecord(wtlsTag.data(), int32_t(wtlsTag.size()), &id, path, sizeof path), 1);
  // Every prefix of a record is read in bounds and refused.
  for (size_t n = 0; n < good.size(); ++n) {
    // The extra byte keeps the array non-empty for the prefix of length 0.
    std::unique_ptr<uint8_t[]> part(new uint8_t[n + 1]);
    std::memcpy(part.get(), good.data(), n);
    EXPECT_EQ(cl_ParseX509Record(part.get(), int32_t(n), &name, path, sizeof path), 0) << n;
  }
  // An index whose last record runs past the file's end: only the whole ones.
  Bytes file = {0, 0, 0, 0, uint8_t(good.size() >> 8), uint8_t(good.size())};
  file.insert(file.end(), good.begin(), good.end());
  // This length reads as 0x1000, or 4096 bytes, but only one byte follows.
  file.push_back(0x10);
  file.push_back(0x00);
  file.push_back(0x01);
  int records = 0;
  // The count is above zero after each increment, so the callback never stops the walk itself.
  cl_WalkIndex(file.data(), int32_t(file.size()), [&](const uint8_t*, int32_t) { return ++records > 0; });
  EXPECT_EQ(records, 1);
}

TEST(CertIndex, RecordsThatWouldOverflowAreNotWritten) {
  MemorySink sink;
  const std::string big(600, 'x');
  // The 600-byte name cannot fit in 512 bytes. The path added afterwards is small, yet the record
  // must still be refused as a whole.
  clIndexRecordBuilder small(512);
  small.Add(CL_TAG_KIND, reinterpret_cast<const uint8_t*>("\x01"), 1);
  small.Add(CL_TAG_COMMON_NAME, reinterpret_cast<const uint8_t*>(big.data()), int32_t(big.size()));
  small.Add(CL_TAG_PATH, reinterpret_cast<const uint8_t*>("p"), 1);
  EXPECT_FALSE(small.WriteTo(&sink));
  const std::string huge(0x10000, 'x');
  // Here capacity is ample; the limit is the entry's two-byte length, which ends at 65535, one
  // below the 0x10000 bytes given.
  clIndexRecordBuilder wide(0x30000);
  wide.Add(CL_TAG_COMMON_NAME, reinterpret_cast<const uint8_t*>(huge.data()), int32_t(huge.size()));
  wide.Add(CL_TAG_PATH, reinterpret_cast<const uint8_t*>("p"), 1);
  EXPECT_FALSE(wide.WriteTo(&sink));
  // Neither refusal may leave part of a record behind. The empty sink also lets the size check
  // below count one record alone.
  EXPECT_TRUE(sink.data.empty());
  clIndexRecordBuilder fits(1024);
  fits.Add(CL_TAG_KIND, reinterpret_cast<const uint8_t*>("\x01"), 1);
  fits.Add(CL_TAG_COMMON_NAME, reinterpret_cast<const uint8_t*>(big.data()), int32_t(big.size()));
  fits.Add(CL_TAG_PATH, reinterpret_cast<const uint8_t*>("p"), 1);
  ASSERT_TRUE(fits.WriteTo(&sink));
  // The 15 is three directory entries of five bytes, and 602 is the values: 1 for the kind, 600
  // for the name and 1 for the path.
  EXPECT_EQ(sink.data.size(), size_t(2 + 2 + 15 + 2 + 602));
}
