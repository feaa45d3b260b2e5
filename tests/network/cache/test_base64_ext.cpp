// Base64 (RFC 4648 alphabet) and the body file extension table. The encoder
// is checked against the RFC's vectors and against Python's base64 on
// random data; the decoder's lax reading (skipped characters, top bit,
// partial groups) against hand-made cases.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "framework/fwString.h"
#include "network/http/text/nwBase64.h"
#include "network/cache/nwBodyExtensions.h"
#include "tests/network/cache/cache_fixture.h"
#include "tests/common/net/peer.h"

namespace {

std::string Encode(const std::string& bytes) {
  fwString out;
  EXPECT_TRUE(nw_Base64Encode(&out, reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size())));
  // An empty result becomes an empty std::string without going through GetString.
  return out.IsEmpty() ? std::string() : std::string(out.GetString());
}

std::string Decode(const std::string& text, int32_t* count = nullptr) {
  // The decoder clears one byte more than the text's length, so the buffer needs that extra byte.
  // The 0xEE filling keeps bytes it never wrote from passing for zeroes.
  std::vector<uint8_t> out(text.size() + 1, 0xEE);
  // A fresh state for each call keeps leftover bits of one case out of the next.
  nwBase64State state;
  const int32_t n = nw_Base64Decode(&state, text.c_str(), out.data());
  if (count) *count = n;
  return std::string(reinterpret_cast<const char*>(out.data()), size_t(n > 0 ? n : 0));
}

TEST(Base64Encode, Rfc4648Vectors) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) EXPECT_EQ(Encode(c.in), c.out) << c.in;
}

TEST(Base64Encode, NoDataGivesTheEmptyText) {
  fwString out("left over");
  // The null pointer outweighs the count of 5, and the old text must be gone, not merely left
  // alone.
  EXPECT_TRUE(nw_Base64Encode(&out, nullptr, 5));
  EXPECT_TRUE(out.IsEmpty());
}

TEST(Base64Encode, AgreesWithPythonOnRandomData) {
  // The fixed seed gives the same inputs on each run, so a failing length can be repeated.
  std::mt19937 random(4648);
  std::vector<std::string> inputs;
  std::string hexLines;
  // Lengths 0 to 69 cover all three remainders of a division by 3, and so no padding, one and two
  // padding characters.
  for (int length = 0; length < 70; ++length) {
    std::string bytes(size_t(length), '\0');
    for (char& b : bytes) b = char(random() & 0xFF);
    inputs.push_back(bytes);
    const std::string hex = cachetest::ToHex(bytes);
    hexLines += hex.empty() ? "-" : hex;
    // Every entry ends with a blank, the last one too, so the splitting loop below always finds an
    // end.
    hexLines += ' ';
  }
  // The reference encodings, one per argument, in brackets.
  std::vector<std::string> args = {"-c",
                                   "import base64,sys\n"
                                   "for h in sys.argv[1:]:\n"
                                   "    b = b'' if h == '-' else bytes.fromhex(h)\n"
                                   "    print('[' + base64.b64encode(b).decode() + ']')\n"};
  // For "- 4d " this takes "-" from 0 to 1, then "4d" from 2 to 4, and stops as start reaches 5,
  // the size.
  for (size_t start = 0, end; start < hexLines.size(); start = end + 1) {
    end = hexLines.find(' ', start);
    args.push_back(hexLines.substr(start, end - start));
  }
  peer::Process reference(args, 30);
  ASSERT_TRUE(reference.running());
  for (const std::string& bytes : inputs) {
    const std::string line = reference.ReadLine(10000);
    // Even the empty encoding prints as "[]", so a shorter line means that Python gave no answer.
    ASSERT_GE(line.size(), 2u);
    EXPECT_EQ("[" + Encode(bytes) + "]", line) << "length " << bytes.size();
  }
  EXPECT_EQ(reference.Wait(10000), 0);
}

TEST(Base64Decode, LaxCases) {
  // The texts are std::string so that the high-bit cases can give their length. The 0xD7 literal
  // is split because F is a hex digit and would otherwise be read as part of the escape. In "TWE"
  // three characters carry 18 bits: two bytes come out and two bits are dropped.
  const struct {
    std::string text;
    std::string bytes;
  } cases[] = {
      {"TWFu", "Man"},                 // four characters: three bytes
      {"TW\n F u", "Man"},             // blanks and line breaks are skipped
      {"TQ==", "M"},                   // two characters and padding: one byte
      {"TWE", "Ma"},                   // three characters: two whole bytes
      {"T", ""},                       // six bits: no whole byte
      {"Zm9v\r\nYmFy", "foobar"},
      {"Zm9v!YmFy*", "foobar"},        // any other character is skipped too
      {"=Zm=9v=", "foo"},              // so is padding anywhere
      {std::string("\xC1\xC1\xC1\xC1", 4), std::string(3, '\0')},  // 0xC1 reads as 'A'
      {std::string("T\xD7" "Fu", 4), "Man"},                          // 0xD7 reads as 'W'
  };
  for (const auto& c : cases) {
    int32_t n = -1;
    EXPECT_EQ(Decode(c.text, &n), c.bytes) << c.text;
    EXPECT_EQ(n, int32_t(c.bytes.size())) << c.text;
  }
}

TEST(Base64Decode, EmptyOrMissingArgumentsAnswerZero) {
  uint8_t out[8] = {1, 2, 3};
  nwBase64State state;
  EXPECT_EQ(nw_Base64Decode(&state, "", out), 0);
  EXPECT_EQ(nw_Base64Decode(&state, nullptr, out), 0);
  // The text alone would give three bytes; without a place to put them the count must still be 0.
  EXPECT_EQ(nw_Base64Decode(&state, "TWFu", nullptr), 0);
}

TEST(Base64Decode, ZeroesTheBufferOverTheTextAndResetsPendingBits) {
  // Nine bytes leave an untouched tail behind the five that "TWFu" and its terminator account for.
  std::vector<uint8_t> out(9, 0xEE);
  nwBase64State state;
  // Pretends that an earlier call left bits behind; were they kept, the first byte would not come
  // out as 'M'.
  state.pendingBits = 5;
  // "TQ" leaves 4 bits pending after its byte; the next call starts from 0.
  EXPECT_EQ(nw_Base64Decode(&state, "TQ", out.data()), 1);
  // T is 19 (010011) and Q is 16 (010000). The first eight of these twelve bits, 01001101, are
  // 'M', and the last four stay pending.
  EXPECT_EQ(out[0], 'M');
  EXPECT_EQ(out[1], 0);
  // The text has two characters, so bytes 0 to 2 are cleared and this is the last of them.
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(state.pendingBits, 4u);
  EXPECT_EQ(nw_Base64Decode(&state, "TWFu", out.data()), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()), 3), "Man");
  EXPECT_EQ(out[3], 0);
  EXPECT_EQ(out[4], 0);
  EXPECT_EQ(out[5], 0xEE);  // beyond the text's length + 1
}

TEST(Base64, RoundTripsEveryLength) {
  std::mt19937 random(7);
  for (int length = 0; length < 200; ++length) {
    std::string bytes(size_t(length), '\0');
    for (char& b : bytes) b = char(random() & 0xFF);
    const std::string text = Encode(bytes);
    EXPECT_EQ(text.size() % 4, 0u);
    // Each started group of three bytes takes four characters: length 4 gives 6 / 3 * 4 = 8, and
    // length 0 gives 2 / 3 * 4 = 0 in whole numbers.
    EXPECT_EQ(text.size(), size_t((length + 2) / 3 * 4));
    EXPECT_EQ(Decode(text), bytes) << length;
  }
}

TEST(BodyExtensions, Table) {
  // The unknown codes include gaps between rows, such as 265 and 273, and 32768 right before
  // 32769, so a lookup that settled for the nearest row would fail.
  const struct {
    uint32_t code;
    const char* extension;
  } rows[] = {
      {256, ".app"},    {257, ".whold"}, {258, ".wcert"}, {259, ".wrev"},  {260, ".whc"},   {261, ".wres"},
      {262, ".wreq"},   {263, ".wcom"},  {264, ".wsc"},   {267, ".dxf"},   {268, ".wmlc"},  {269, ".bin"},
      {270, ".ppd"},    {271, ".evdo"},  {272, ".late"},  {274, ".tcl"},   {275, ".tex"},   {276, ".texin"},
      {277, ".bell"},   {278, ".man"},   {279, ".me"},    {280, ".ms"},    {281, ".xls"},   {282, ".src"},
      {283, ".zip"},    {284, ".wml"},   {285, ".wmls"},  {286, ".mmf"},   {288, ".wbxml"}, {512, ".audio"},
      {513, ".au"},     {514, ".aif"},   {521, ".wav"},   {1024, ".multi"}, {1025, ".txt"}, {1026, ".zip"},
      {2048, ".image"}, {2049, ".gif"},  {2050, ".bmp"},  {2051, ".jpg"},  {2052, ".tif"},  {2053, ".xas"},
      {2054, ".pnm"},   {2055, ".pbm"},  {2056, ".pgm"},  {2057, ".ppm"},  {2058, ".png"},  {2059, ".xbm"},
      {2060, ".xpm"},   {2061, ".xwd"},  {2062, ".wbmp"}, {4096, ".txt"},  {4097, ".css"},  {4098, ".html"},
      {4099, ".txt"},   {4100, ".rtx"},  {4101, ".pmail"}, {4102, ".xml"}, {4105, ".wml"},  {4106, ".wmls"},
      {8192, ".vedio"}, {8193, ".mpg"},  {8194, ".mov"},  {8195, ".avi"},  {8196, ".movie"}, {32769, ".url"},
      // No row: the unknown extension.
      {0, ".unk"},      {0x4000, ".unk"}, {2067, ".unk"}, {265, ".unk"},  {273, ".unk"},   {287, ".unk"},
      {289, ".unk"},    {4103, ".unk"},  {8197, ".unk"},  {32768, ".unk"}, {0xFFFFFFFFu, ".unk"},
  };
  for (const auto& r : rows) EXPECT_STREQ(nw_BodyExtension(r.code), r.extension) << r.code;
}

TEST(BodyExtensions, AppendFillsTheSixteenByteFieldAndNeverOverruns) {
  // The terminator counts too: "9/3vvvvvv" has 9 characters, ".wbxml" adds 6 and the zero makes
  // 16. With one more v the sum is 17, so the call must answer false and leave the name whole,
  // without a partial extension.
  const struct {
    const char* name;
    uint32_t code;
    const char* result;
    bool appended;
  } cases[] = {
      {"7/15", 4098, "7/15.html", true},
      {"9/3vvvvvv", 288, "9/3vvvvvv.wbxml", true},   // the longest name fills the field exactly
      {"9/3vvvvvvv", 288, "9/3vvvvvvv", false},      // one more character would overrun: unchanged
      {"", 2058, ".png", true},                      // a stream store whose random number was 0
      {"1/a", 12345, "1/a.unk", true},
  };
  for (const auto& c : cases) {
    // The four bytes past the field are guards. The call is told only the field's size, so a write
    // beyond it lands in them and is seen in the loop below.
    char field[NW_BODY_FILE_NAME_SIZE + 4];
    std::memset(field, 'X', sizeof field);
    std::strcpy(field, c.name);
    EXPECT_EQ(nw_AppendBodyExtension(field, NW_BODY_FILE_NAME_SIZE, c.code), c.appended) << c.name;
    EXPECT_STREQ(field, c.result);
    for (size_t i = NW_BODY_FILE_NAME_SIZE; i < sizeof field; ++i) EXPECT_EQ(field[i], 'X') << c.name;
  }
}

}  // namespace
