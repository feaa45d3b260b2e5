// The WSP codec against byte tables: the buffer and the integer forms, the
// content type table, the capabilities, the PDUs the terminal sends, the
// Connect Reply and Redirect, the content type forms, Reply and Push, and
// the header fields. No engine: the cookie side is the data source test's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "network/http/wire/nwRequestInfo.h"
#include "network/wap/nwWspCapabilities.h"
#include "network/wap/nwWspContentTypes.h"
#include "network/wap/nwWspEncoder.h"
#include "network/wap/nwWspHeaderDecoder.h"
#include "network/wap/nwWspPdu.h"
#include "tests/network/wap/wsp_bytes.h"

namespace {

using wsptest::Fill;
using wsptest::FromHex;
using wsptest::ToHex;
using wsptest::Written;
using wsptest::Z;

// Each group is a length byte, a capability code and its value, and the length counts the code but
// not itself. In 04 80 94 80 00 the value 94 80 00 is 0x14 << 14 = 0x50000. The five groups come
// to 19 bytes, the 0x13 that the Connect rows below carry as their capabilities length.
constexpr char kDefaultCapabilities[] = "04 80 94 80 00  04 81 94 80 00  02 82 f0  02 83 03  02 84 01";
// These 24 bytes are the 0x18 that a Connect without a user agent gives as its headers length, so
// a field added here changes that byte and the 0x25 of the longer form too.
constexpr char kFixedHeaders[] = "80 94 80 a9 80 95 80 a1 80 9c 80 80  83 bd 83 99  81 83 81 ea 81 84  88 80";

// The writer takes one more byte as soon as the value passes 127 * 128, 127 * 128^2 or 127 *
// 128^3, not when the groups are full. So 16256 is ff 00, but 16257 is 80 ff 01 with an empty
// first group. The reader gives the same value for such a padded form, and UintvarLength counts
// the padding byte.
TEST(WspIntegers, UintvarBoundariesEncodeAndReadBack) {
  struct Case {
    uint32_t value;
    const char* bytes;
  } const cases[] = {
      {0, "00"},
      {127, "7f"},
      {128, "81 00"},
      {16256, "ff 00"},
      {16257, "80 ff 01"},
      {16383, "80 ff 7f"},
      {16384, "81 80 00"},
      {2080768, "ff 80 00"},
      {2080769, "80 ff 80 01"},
      {2097151, "80 ff ff 7f"},
      {2097152, "81 80 80 00"},
      {266338304, "ff 80 80 00"},
      {266338305, "80 ff 80 80 01"},
      {268435455, "80 ff ff ff 7f"},
      {0xFFFFFFFF, "8f ff ff ff 7f"},
  };
  for (const Case& c : cases) {
    nwWspBuffer b;
    ASSERT_TRUE(b.WriteUintvar(c.value));
    ASSERT_TRUE(b.WriteByte(0x2A));  // the next field
    const std::string want = FromHex(c.bytes);
    EXPECT_EQ(ToHex(Written(b)), ToHex(want + '\x2a')) << c.value;
    // UintvarLength only looks ahead: the ReadUintvar that follows still finds the whole field.
    EXPECT_EQ(b.UintvarLength(), int32_t(want.size())) << c.value;
    int32_t consumed = 0;
    EXPECT_EQ(b.ReadUintvar(&consumed), c.value);
    EXPECT_EQ(consumed, int32_t(want.size())) << c.value;
    // A lone 0x00 is one byte like any other: the next field is read in its place.
    EXPECT_EQ(b.ReadByte(), 0x2A) << c.value;
  }
  // Big-endian raw integers and the plain decoders.
  nwWspBuffer b;
  // WriteInt uses as few bytes as the value needs and writes no length, so the reader has to know
  // the count: 0x123456 is three bytes and comes back with ReadInt(3).
  for (uint32_t v : {0x7Fu, 0x1234u, 0x123456u, 0x12345678u}) b.WriteInt(v);
  EXPECT_EQ(ToHex(Written(b)), "7f" "1234" "123456" "12345678");
  EXPECT_EQ(b.ReadInt(1), 0x7Fu);
  EXPECT_EQ(b.ReadInt(2), 0x1234u);
  EXPECT_EQ(b.ReadInt(3), 0x123456u);
  EXPECT_EQ(b.ReadInt(4), 0x12345678u);
  // Seven bits from each byte: 81 80 80 80 00 is 1 << 28 = 0x10000000. Without its first byte
  // nothing but zero groups is left, and a length of 0 also gives 0. As a raw integer five bytes
  // are one too many, which answers 0 as well.
  const uint8_t five[] = {0x81, 0x80, 0x80, 0x80, 0x00};
  EXPECT_EQ(wsp_DecodeUintvar(five, 0), 0u);
  EXPECT_EQ(wsp_DecodeUintvar(five + 1, 4), 0u);
  EXPECT_EQ(wsp_DecodeUintvar(five, 5), 0x10000000u);
  EXPECT_EQ(wsp_BytesToInt(five, 5), 0u);
}

TEST(WspIntegers, UintvarsPastThirtyTwoBitsAreRefused) {
  // Five bytes carry 35 bits: only a first group up to 0x0F keeps the value
  // within 32. A refused uintvar is no field: nothing is consumed.
  struct Case {
    const char* bytes;
    // A refused uintvar and a real zero such as 80 80 80 80 00 both decode to 0, so a caller can
    // tell them apart only by wsp_UintvarFits or by the number of bytes consumed.
    bool fits;
    uint32_t value;
  } const cases[] = {
      {"8f ff ff ff 7f", true, 0xFFFFFFFFu},
      {"80 80 80 80 00", true, 0},
      {"81 80 80 80 00", true, 0x10000000u},
      {"90 80 80 80 03", false, 0},  // 2^32 + 3, once read as 3
      {"90 80 80 80 00", false, 0},  // 2^32
      {"ff ff ff ff 7f", false, 0},  // 2^35 - 1
      {"c0 80 80 80 01", false, 0},
      {"ff ff ff 7f", true, 0x0FFFFFFFu},
  };
  for (const Case& c : cases) {
    const std::string bytes = FromHex(c.bytes);
    const auto* raw = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_EQ(wsp_UintvarFits(raw, int32_t(bytes.size())), c.fits) << c.bytes;
    EXPECT_EQ(wsp_DecodeUintvar(raw, int32_t(bytes.size())), c.value) << c.bytes;
    nwWspBuffer b;
    Fill(&b, bytes + "\x2a");
    EXPECT_EQ(b.UintvarLength(), c.fits ? int32_t(bytes.size()) : 0) << c.bytes;
    // The -1 shows that the call writes the count itself, also when it refuses the field and the
    // count is 0.
    int32_t consumed = -1;
    EXPECT_EQ(b.ReadUintvar(&consumed), c.value) << c.bytes;
    EXPECT_EQ(consumed, c.fits ? int32_t(bytes.size()) : 0) << c.bytes;
  }
  // A Push and a Reply whose headers length passes 32 bits are not taken,
  // whatever follows; the same with a length that fits is.
  const std::string fields = FromHex("ae af 82");
  const std::string body = "<si/>";
  // The first two lengths are both 3, the second one padded to five bytes. The third is 2^32 + 3,
  // whose low 32 bits are again the right length 3, so it can be refused for its size alone.
  for (const auto& [length, taken] : {std::pair{std::string("\x03", 1), true},
                                      std::pair{FromHex("80 80 80 80 03"), true},
                                      std::pair{FromHex("90 80 80 80 03"), false},
                                      std::pair{FromHex("ff ff ff ff 03"), false}}) {
    nwWspBuffer p;
    Fill(&p, FromHex("01 06") + length + fields + body);
    nwRequestInfo info;
    nwWspPushPdu push;
    const int32_t size = push.Decode(&p, &info, true);
    EXPECT_EQ(size > 0, taken) << ToHex(length);
    if (taken) {
      // The size covers the transaction id, the type, the length field as it was sent and the
      // headers, but not the body: with the five-byte length it is 2 + 5 + 3 = 10.
      EXPECT_EQ(size, int32_t(2 + length.size() + fields.size())) << ToHex(length);
    }
    nwWspBuffer r;
    // Here ae is no content type that a Reply knows, as it is one for a push only, yet the Reply
    // is still taken: an unknown type does not make the PDU fail.
    Fill(&r, FromHex("04 20") + length + fields + body);
    nwRequestInfo reply;
    nwWspReplyPdu pdu;
    EXPECT_EQ(pdu.Decode(nullptr, &r, &reply) > 0, taken) << ToHex(length);
  }
}

TEST(WspBuffer, GrowthKeepsTheUnreadBytesAndAZeroAfterTheEnd) {
  nwWspBuffer b;
  std::string first(1490, 'a');
  // The running alphabet makes a copy taken from a wrong offset visible, which a block of equal
  // letters would not.
  for (size_t i = 0; i < first.size(); ++i) first[i] = char('a' + i % 26);
  Fill(&b, first);
  EXPECT_EQ(b.Capacity(), 1500);
  // Reading into a null pointer skips the bytes and still counts them.
  EXPECT_EQ(b.Read(10, nullptr), 10);
  const std::string more(20, 'z');
  Fill(&b, more);
  // The block was replaced by one of the unread bytes and the new ones.
  EXPECT_EQ(b.Position(), 0);
  // With 1490 of 1500 bytes used, 20 more do not fit. The new block is sized from the 1480 unread
  // bytes, the 20 new ones and 1501 to spare, 3001 in all. The bytes already read are dropped, so
  // a position or a Data() pointer taken before an append must not be used after it.
  EXPECT_EQ(b.Capacity(), 1480 + 20 + 1501);
  EXPECT_EQ(Written(b), first.substr(10) + more);
  EXPECT_EQ(b.Data()[b.End()], 0);
  // A text appended by -1, a reservation of zeros, reads past the end.
  nwWspBuffer t;
  // With -1 the length is that of the text without its terminator: the three zeros in the result
  // are those of the reservation on the next line.
  ASSERT_TRUE(t.Append("abc", -1));
  ASSERT_TRUE(t.Append(nullptr, 3));
  EXPECT_EQ(ToHex(Written(t)), "616263000000");
  char out[8] = {};
  // A read longer than what is left is shortened to it, 6 of 8 here, and the count returned tells
  // the caller so.
  EXPECT_EQ(t.Read(8, out), 6);
  EXPECT_EQ(t.Left(), 0);
  // Past the end the reads answer 0, the same as for a zero that was sent, so Left() has to be
  // asked to know the difference.
  EXPECT_EQ(t.ReadByte(), 0);
  EXPECT_EQ(t.ReadInt(4), 0u);
  EXPECT_EQ(t.UintvarLength(), 0);
  // No last byte within five: no uintvar.
  nwWspBuffer u;
  // The first byte without the high bit is the sixth, one past the five that a uintvar may take.
  Fill(&u, FromHex("80 80 80 80 80 01"));
  EXPECT_EQ(u.UintvarLength(), 0);
  EXPECT_EQ(u.ReadUintvar(), 0u);
  EXPECT_EQ(u.Position(), 0);
  // A length outside 1-4 consumes the bytes and answers 0.
  EXPECT_EQ(u.ReadInt(5), 0u);
  EXPECT_EQ(u.Position(), 5);
}

TEST(WspContentTypes, TableHoldsTheSeventySixAssignments) {
  // Each entry stands at the index equal to its code, so a code can index the table directly. An
  // entry put in the middle would shift those after it and break this.
  for (int32_t i = 0; i < NW_WSP_CONTENT_TYPE_COUNT; ++i) EXPECT_EQ(wsp_ContentTypeTable[i].code, uint32_t(i));
  EXPECT_STREQ(wsp_ContentTypeTable[0x00].text, "*/*");
  // Keep this spelling: the table is also compared text for text with the one tshark prints.
  EXPECT_STREQ(wsp_ContentTypeTable[0x0E].text, "multipart/byterantes");
  EXPECT_STREQ(wsp_ContentTypeTable[0x14].text, "application/vnd.wap.wmlc");
  EXPECT_STREQ(wsp_ContentTypeTable[0x4B].text, "application/vnd.oma.drm.rights+wbxml");
  // The comparison runs over the length given. With the terminator counted the whole name has to
  // match; without it a prefix is enough and the first entry in table order wins, so "text/h"
  // gives 0x82 while the terminated one gives 0. The result is the table index with the high bit
  // set, 0x08 becoming 0x88, and 0 means no match.
  struct Case {
    std::string text;
    uint32_t code;
  } const cases[] = {
      {Z("text/vnd.wap.wml"), 0x88},
      {"text/vnd.wap.wml", 0x88},           // a prefix: the first entry it begins
      {Z("text/vnd.wap.wmlscript"), 0x89},
      {"text/h", 0x82},
      {Z("text/h"), 0},
      {Z("application/x-www-form-urlencoded"), 0x92},
      {Z("application/json"), 0},
      {Z("text/vnd.wap.si"), 0xAD},
  };
  for (const Case& c : cases) {
    nwWspBuffer b;
    Fill(&b, c.text);
    EXPECT_EQ(b.ReadContentTypeCode(int32_t(c.text.size())), c.code) << c.text;
    // The text is consumed even when no entry matches, so the caller goes on behind it in both
    // cases.
    EXPECT_EQ(b.Left(), 0);
  }
}

// tshark's own table of the WSP content types (its value table shared with
// Diameter's Type-Number) matches ours entry for entry.
TEST(WspContentTypes, TableMatchesTsharks) {
  if (access("/usr/bin/tshark", X_OK) != 0) GTEST_SKIP() << "tshark is not installed (tools/install-deps.sh)";
  // The time limit keeps a tshark that hangs from blocking the whole run, and its messages are
  // dropped so that only the value lines are parsed.
  FILE* pipe = popen("timeout 60 /usr/bin/tshark -G values 2>/dev/null", "r");
  ASSERT_NE(pipe, nullptr);
  std::string names[NW_WSP_CONTENT_TYPE_COUNT];
  char line[1024];
  while (std::fgets(line, sizeof line, pipe)) {
    char field[64], text[512];
    unsigned value = 0;
    // The widths are one less than the arrays, which leaves room for the terminator. Lines that do
    // not give all three parts are passed over.
    if (std::sscanf(line, "V\t%63[^\t]\t%u\t%511[^\n]", field, &value, text) != 3) continue;
    // The value is checked against the count before it indexes names. A code that tshark does not
    // print leaves its name empty and fails the comparison below.
    if (std::strcmp(field, "diameter.Type-Number") == 0 && value < unsigned(NW_WSP_CONTENT_TYPE_COUNT))
      names[value] = text;
  }
  pclose(pipe);
  for (int32_t i = 0; i < NW_WSP_CONTENT_TYPE_COUNT; ++i) EXPECT_EQ(names[i], wsp_ContentTypeTable[i].text) << i;
}

TEST(WspCapabilities, DefaultsEncodeAsFiveGroups) {
  nwCapabilityBlock set;
  // Setting a text first shows that the defaults also clear the extended methods, not just the
  // numbers.
  ASSERT_TRUE(set.SetText("x"));
  wsp_DefaultCapabilities(&set);
  EXPECT_EQ(set.extendedMethods, nullptr);
  nwWspBuffer b;
  ASSERT_TRUE(wsp_EncodeCapabilities(&set, &b));
  EXPECT_EQ(ToHex(Written(b)), ToHex(FromHex(kDefaultCapabilities)));
  // Other sizes take as many uintvar bytes as they need, the length says so.
  set.clientSduSize = 100;
  set.serverSduSize = 0x12345678;
  // Protocol options travel as one byte, so 0x1F0 goes out as f0 and reads back as 0xF0 further
  // down.
  set.protocolOptions = 0x1F0;
  // The outstanding counts are raw big-endian integers, not uintvars: 300 is 01 2c, where a
  // uintvar would be 82 2c. The sizes are uintvars, so 100 is the single byte 64.
  set.methodMaxOutstanding = 300;
  nwWspBuffer c;
  ASSERT_TRUE(wsp_EncodeCapabilities(&set, &c));
  EXPECT_EQ(ToHex(Written(c)), ToHex(FromHex("02 80 64  06 81 81 91 d1 ac 78  02 82 f0  03 83 01 2c  02 84 01")));
  // What is written reads back.
  nwCapabilityBlock back;
  wsp_DecodeCapabilities(&back, &c);
  EXPECT_EQ(back.clientSduSize, 100u);
  EXPECT_EQ(back.serverSduSize, 0x12345678u);
  EXPECT_EQ(back.protocolOptions, 0xF0u);
  EXPECT_EQ(back.methodMaxOutstanding, 300u);
  EXPECT_EQ(back.pushMaxOutstanding, 1u);
}

TEST(WspCapabilities, EachCapabilityEndsWhereItsLengthSays) {
  // In "empty and bad values" the 00 is a group with nothing in it, and 94 promises a further byte
  // that its group does not have, so the client size stays at its default while the next group is
  // still read. In "cut short" the last group claims 5 bytes with 3 left and is dropped, but the 9
  // read before it stays.
  struct Case {
    const char* name;
    const char* bytes;
    uint32_t clientSdu, serverSdu, options, methodMor, pushMor, codePages, clientMessage, serverMessage;
    // The method name has no terminator in the PDU, 50 55 54 being just the three letters, yet the
    // block holds it as a terminated text.
    const char* methods;
  } const cases[] = {
      // The gateway's options 0x00 and 0xF0 are one byte each, whatever their high bit.
      {"kannel", "02 82 00  04 81 94 80 00  02 83 01", 0x50000, 0x50000, 0, 1, 1, 0, 256, 256, nullptr},
      {"options F0", "02 82 f0  03 80 83 00", 384, 0x50000, 0xF0, 3, 1, 0, 256, 256, nullptr},
      {"message sizes", "03 88 82 00  03 89 84 00  02 86 01", 0x50000, 0x50000, 0xF0, 3, 1, 1, 256, 512, nullptr},
      {"extended methods", "04 85 50 55 54  02 84 05", 0x50000, 0x50000, 0xF0, 3, 5, 0, 256, 256, "PUT"},
      {"aliases and unknown", "03 87 01 02  02 40 07  02 84 05", 0x50000, 0x50000, 0xF0, 3, 5, 0, 256, 256, nullptr},
      {"empty and bad values", "00  02 80 94  02 83 07", 0x50000, 0x50000, 0xF0, 7, 1, 0, 256, 256, nullptr},
      {"cut short", "02 83 09  05 80 94 80", 0x50000, 0x50000, 0xF0, 9, 1, 0, 256, 256, nullptr},
  };
  for (const Case& c : cases) {
    nwCapabilityBlock set;
    // Decoding changes only the capabilities that are present, so the defaults have to be set
    // first; the columns that a row's bytes do not mention show them.
    wsp_DefaultCapabilities(&set);
    nwWspBuffer b;
    Fill(&b, FromHex(c.bytes));
    wsp_DecodeCapabilities(&set, &b);
    EXPECT_EQ(set.clientSduSize, c.clientSdu) << c.name;
    EXPECT_EQ(set.serverSduSize, c.serverSdu) << c.name;
    EXPECT_EQ(set.protocolOptions, c.options) << c.name;
    EXPECT_EQ(set.methodMaxOutstanding, c.methodMor) << c.name;
    EXPECT_EQ(set.pushMaxOutstanding, c.pushMor) << c.name;
    EXPECT_EQ(set.headerCodePages, c.codePages) << c.name;
    EXPECT_EQ(set.clientMessageSize, c.clientMessage) << c.name;
    EXPECT_EQ(set.serverMessageSize, c.serverMessage) << c.name;
    EXPECT_STREQ(set.extendedMethods, c.methods) << c.name;
  }
}

TEST(WspEncoder, SessionPdusByteForByte) {
  const std::string headers = FromHex(kFixedHeaders) + FromHex("a9") + Z("Corvane/1.0");
  // The Connect row below has its headers length typed in as 25: 24 fixed bytes, the code a9 and
  // the 12 bytes of the terminated name make 37.
  ASSERT_EQ(headers.size(), 0x25u);
  // An empty bytes field marks a call that has to be refused with nothing written. Besides the
  // kinds that are no session PDU of the terminal, this is the case for session id 0x80000000,
  // although a uintvar could hold it: 0x7FFFFFFF is still accepted.
  struct Case {
    uint8_t kind;
    uint32_t session;
    std::string bytes;
  } const cases[] = {
      {NW_WSP_CONNECT, 0, FromHex("01 10 13 25") + FromHex(kDefaultCapabilities) + headers},
      {NW_WSP_DISCONNECT, 0, FromHex("05 00")},
      {NW_WSP_DISCONNECT, 300, FromHex("05 82 2c")},
      {NW_WSP_SUSPEND, 7, FromHex("08 07")},
      {NW_WSP_RESUME, 0x7FFFFFFF, FromHex("09 87 ff ff ff 7f") + FromHex(kDefaultCapabilities)},
      {NW_WSP_DISCONNECT, 0x80000000u, ""},
      {NW_WSP_CONNECT_REPLY, 1, ""},
      {NW_WSP_GET, 1, ""},
  };
  for (const Case& c : cases) {
    nwWspBuffer b;
    EXPECT_EQ(wsp_EncodeSessionPdu(c.kind, c.session, "Corvane/1.0", &b), !c.bytes.empty()) << int(c.kind);
    EXPECT_EQ(ToHex(Written(b)), ToHex(c.bytes)) << int(c.kind) << " " << c.session;
  }
  // Content-Length follows when the length is not 0.
  nwWspBuffer h;
  ASSERT_TRUE(wsp_EncodeRequestHeaders("Corvane/1.0", 0x1234, &h));
  EXPECT_EQ(ToHex(Written(h)), ToHex(headers + FromHex("8d 12 34")));
}

TEST(WspEncoder, NoUserAgentLeavesTheFieldOut) {
  // A null and an empty name are treated alike: the code a9 goes away together with the text, and
  // the headers length drops by 13, from 0x25 to 0x18.
  for (const char* none : {static_cast<const char*>(nullptr), ""}) {
    nwWspBuffer b;
    ASSERT_TRUE(wsp_EncodeSessionPdu(NW_WSP_CONNECT, 0, none, &b));
    EXPECT_EQ(ToHex(Written(b)), ToHex(FromHex("01 10 13 18") + FromHex(kDefaultCapabilities) + FromHex(kFixedHeaders)));
  }
}

TEST(WspSessionReply, ConnectReplyKeepsTheSessionAndReadsTheCapabilities) {
  // A gateway's first Connect Reply: session id 0 as the one byte 00, its
  // capabilities, an "Encoding-Version" pair in the headers.
  const std::string capabilities = FromHex("02 82 00  04 81 94 80 00  02 83 01  02 84 01");
  const std::string headers = Z("Encoding-Version") + Z("1.3");
  nwWspBuffer b;
  // A size below 128 is its own one-byte uintvar, so the casts hold for these 14 and 21 bytes; a
  // longer list would need a real uintvar. The X stands for whatever follows the PDU.
  Fill(&b, FromHex("02 00") + char(capabilities.size()) + char(headers.size()) + capabilities + headers + "X");
  nwWspConnectReply reply;
  nwCapabilityBlock set;
  wsp_DefaultCapabilities(&set);
  EXPECT_EQ(wsp_DecodeSessionReply(&reply, &b, &set), 2);
  EXPECT_EQ(reply.sessionId, 0u);
  EXPECT_EQ(reply.capabilitiesLength, capabilities.size());
  EXPECT_EQ(reply.headersLength, headers.size());
  // The capabilities are kept as raw bytes in the reply besides being decoded into the block.
  EXPECT_EQ(Written(reply.capabilities), capabilities);
  EXPECT_EQ(set.protocolOptions, 0u);
  EXPECT_EQ(set.serverSduSize, 0x50000u);
  EXPECT_EQ(set.methodMaxOutstanding, 1u);
  EXPECT_EQ(b.ReadByte(), 'X');  // the headers were passed over exactly
  // A session id of several bytes.
  nwWspBuffer c;
  Fill(&c, FromHex("02 81 00 00 00"));
  nwWspConnectReply second;
  // The block is optional: without one the session id is still read, here 81 00 = 128 before two
  // empty lengths.
  EXPECT_EQ(wsp_DecodeSessionReply(&second, &c, nullptr), 2);
  EXPECT_EQ(second.sessionId, 128u);
}

// The byte after the flags describes the address: 0x80 says that a bearer byte follows, 0x40 that
// a port does, and the low six bits are the address length. So c4 is bearer 00, port 23 29 and
// four bytes, while 04 is four bytes alone. An address of three bytes is filled with a zero in
// front, 0a 00 01 becoming 000a0001.
TEST(WspSessionReply, RedirectTakesAnIpv4AddressOnly) {
  struct Case {
    const char* bytes;
    bool hasAddress;
    const char* address;  // network order
    const char* port;
  } const cases[] = {
      {"03 40 c4 00 23 29 0a 00 00 01", true, "0a000001", "2329"},
      {"03 40 04 c0 a8 01 02", true, "c0a80102", "0000"},
      {"03 40 43 23 29 0a 00 01", true, "000a0001", "2329"},
      {"03 40 50 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01", false, "00000000", "0000"},  // 16 bytes
      {"03 40 44 23 29 0a 00", false, "00000000", "0000"},  // cut short
      {"03 80 04 0a 00 00 01", false, "00000000", "0000"},  // permanent: not taken
      {"03 40 40 23 29", false, "00000000", "0000"},
  };
  for (const Case& c : cases) {
    nwWspBuffer b;
    Fill(&b, FromHex(c.bytes));
    nwWspConnectReply reply;
    // The type 3 is returned even when no address was taken, so a caller must look at hasAddress
    // before using it. The port is then left at 0 too, even if the PDU had one.
    EXPECT_EQ(wsp_DecodeSessionReply(&reply, &b, nullptr), 3) << c.bytes;
    EXPECT_EQ(reply.hasAddress, c.hasAddress) << c.bytes;
    // The fields are compared as they lie in memory, so the check holds whatever the byte order of
    // the host.
    std::string address(reinterpret_cast<const char*>(&reply.address.address), 4);
    std::string port(reinterpret_cast<const char*>(&reply.address.port), 2);
    EXPECT_EQ(ToHex(address), c.address) << c.bytes;
    EXPECT_EQ(ToHex(port), c.port) << c.bytes;
  }
  for (const char* other : {"04 20", "01 10", ""}) {
    nwWspBuffer b;
    Fill(&b, FromHex(other));
    nwWspConnectReply reply;
    EXPECT_EQ(wsp_DecodeSessionReply(&reply, &b, nullptr), 0) << other;
  }
}

TEST(WspReply, StatusBytesMapToHttp) {
  // The high digit picks the class and the low one counts within it. The 0x50 row goes on with the
  // 4xx codes, 0x51 being 400 + 17 = 417, which is why 5xx starts at 0x60. A byte past the end of
  // its row, such as 0x12 or 0x27, gives 0.
  const std::pair<uint8_t, uint16_t> cases[] = {
      {0x10, 100}, {0x11, 101}, {0x12, 0},   {0x20, 200}, {0x21, 201}, {0x26, 206}, {0x27, 0},   {0x30, 300},
      {0x32, 302}, {0x37, 307}, {0x38, 0},   {0x44, 404}, {0x51, 417}, {0x52, 0},   {0x60, 500}, {0x65, 505},
      {0x66, 0},   {0x00, 0},   {0x84, 0},
  };
  for (const auto& [byte, status] : cases) EXPECT_EQ(wsp_StatusFromByte(byte), status) << int(byte);
}

TEST(WspReply, ContentTypeForms) {
  struct Case {
    std::string bytes;
    bool push;
    // The count includes the leading length: 03 94 81 ea takes 1 + 3 bytes, and 1f 03 a8 81 ea
    // takes 5 as the 1f announces a length in uintvar form. When the length runs past the end, as
    // in 05 88, just the bytes present are taken.
    int32_t taken;
    // The text is the name that goes with the kind, not always the one that was sent: 94 is
    // application/vnd.wap.wmlc in the table but is reported as text/vnd.wap.wml, like 88.
    const char* text;
    uint32_t kind;
  } const cases[] = {
      {FromHex("88"), false, 1, "text/vnd.wap.wml", NW_WSP_KIND_WML},
      {FromHex("94"), false, 1, "text/vnd.wap.wml", NW_WSP_KIND_WML},
      {FromHex("82"), false, 1, "text/html", NW_WSP_KIND_HTML},
      {FromHex("bd"), false, 1, "text/css", NW_WSP_KIND_CSS},
      {FromHex("a1"), false, 1, "image/vnd.wap.wbmp", NW_WSP_KIND_WBMP},
      {Z("image/png"), false, 10, "image/png", NW_WSP_KIND_PNG},
      {Z("application/json"), false, 17, nullptr, 7},
      {FromHex("03 94 81 ea"), false, 4, "text/vnd.wap.wml", NW_WSP_KIND_WML},  // with a charset
      {FromHex("1f 03 a8 81 ea"), false, 5, "text/xml", NW_WSP_KIND_XML},
      {FromHex("0c") + Z("text/html") + FromHex("81 ea"), false, 13, "text/html", NW_WSP_KIND_HTML},
      {FromHex("ae"), false, 1, nullptr, 7},
      {FromHex("ae"), true, 1, "application/vnd.wap.sic", NW_WSP_KIND_SIC},
      {FromHex("ad"), true, 1, "text/vnd.wap.si", NW_WSP_KIND_SI},
      {FromHex("b2"), true, 1, "application/vnd.wap.coc", NW_WSP_KIND_COC},
      {FromHex("a9"), false, 1, nullptr, 7},
      {FromHex("05 88"), false, 2, "text/vnd.wap.wml", NW_WSP_KIND_WML},  // a length past the end
  };
  for (const Case& c : cases) {
    nwWspBuffer b;
    Fill(&b, c.bytes);
    const char* text = nullptr;
    // The 7 is a mark: an unknown type leaves the kind as the caller set it, so it needs a
    // starting value. The bytes are consumed all the same.
    uint32_t kind = 7;
    EXPECT_EQ(wsp_ReadContentType(&b, c.push, &text, &kind), c.taken) << ToHex(c.bytes);
    EXPECT_STREQ(text, c.text) << ToHex(c.bytes);
    EXPECT_EQ(kind, c.kind) << ToHex(c.bytes);
  }
}

// Building a std::string from a null pointer is undefined, so both helpers replace a text that was
// not set.
std::string Location(nwRequestInfo& i) { return i.location.GetText() ? i.location.GetText() : ""; }
std::string Text(const char* t) { return t ? t : "(none)"; }

TEST(WspHeaders, FieldsFillTheResponseRecord) {
  using Get = std::string (*)(nwRequestInfo&);
  const Get length = [](nwRequestInfo& i) { return std::to_string(i.contentLength); };
  const Get charset = [](nwRequestInfo& i) { return std::to_string(i.charset); };
  // The persist bits are masked out so that the expected numbers hold just what the header fields
  // set.
  const Get flags = [](nwRequestInfo& i) { return std::to_string(i.flags & ~NW_INFO_PERSIST_MASK); };
  const Get appId = [](nwRequestInfo& i) { return Text(i.applicationId); };
  // A value starts with a byte that gives its form: with the high bit set it is the value itself
  // in seven bits, ac being 44; a small number is the count of bytes that follow, 02 01 00 being
  // 256; otherwise it is a terminated text. Many rows end in 8d 85: the 5 comes out only if the
  // field before it was passed over by exactly its own size.
  struct Case {
    std::string bytes;
    Get get;
    const char* want;
  } const cases[] = {
      {FromHex("8d 85"), length, "5"},
      {FromHex("8d 02 01 00"), length, "256"},
      {FromHex("8d ac"), length, "44"},
      {FromHex("8d 1f 02 01 00"), length, "-1"},
      {FromHex("88 02 82 bc  8d ac"), length, "44"},  // max-age=60 is passed over whole
      {FromHex("d0 81  8d 85"), length, "5"},          // a code past 0xC7 with its value
      {FromHex("e5 03 01 02 03  8d 85"), length, "5"},
      {FromHex("a6") + Z("Kannel/1.4") + FromHex("8d 85"), length, "5"},
      {FromHex("ac 03 8a 20 00  8d 85"), length, "5"},
      {FromHex("c1 05 01 02 03 04 05  8d 85"), length, "5"},
      {FromHex("c1") + Z("a=b") + FromHex("8d 85"), length, "5"},
      {FromHex("05 8d 85"), length, "-1"},  // a byte below 32 ends the fields
      {FromHex("81 ea"), charset, "51"},
      {FromHex("81 07 ea"), charset, "4"},
      {FromHex("81 83"), charset, "47"},
      {FromHex("81 90"), charset, "29"},
      {FromHex("81 99"), charset, "0"},
      {FromHex("a7 80"), flags, "2048"},
      {FromHex("a7") + Z("gzip"), flags, "0"},
      {FromHex("88 80"), flags, "64"},
      {FromHex("88 87"), flags, "32"},
      {FromHex("88") + Z("no-transform"), flags, "0"},
      {FromHex("8b 81"), flags, "1024"},
      {FromHex("8b 83"), flags, "0"},
      {FromHex("af 82"), appId, "x-wap-application:wml.ua"},
      {FromHex("af") + Z("x-wap-application:push.sia"), appId, "x-wap-application:push.sia"},
      {FromHex("af 02 01 04"), appId, "(none)"},
      {FromHex("b4 81"), [](nwRequestInfo& i) { return std::to_string(i.pushFlag); }, "1"},
      {FromHex("b4 02 01 01  8d 85"), length, "5"},
      {FromHex("92 04 5f 5e 10 00"), [](nwRequestInfo& i) { return std::to_string(i.date); }, "1600000000"},
      {FromHex("94 02 01 00"), [](nwRequestInfo& i) { return std::to_string(i.expiry); }, "256"},
      {FromHex("9d 01 07"), [](nwRequestInfo& i) { return std::to_string(i.lastModified); }, "7"},
      {FromHex("92 85  8d 85"), length, "5"},
      {FromHex("91") + Z("text/plain"), [](nwRequestInfo& i) { return Text(i.headerContentType); }, "text/plain"},
      {FromHex("91 02 83 81  8d 85"), length, "5"},
      {FromHex("b0") + Z("http://push.example/c"), [](nwRequestInfo& i) { return Text(i.contentUri); },
       "http://push.example/c"},
      {FromHex("b1") + Z("http://ppg.example/"), [](nwRequestInfo& i) { return Text(i.initiatorUri); },
       "http://ppg.example/"},
      {FromHex("9c") + Z("http://h.example/next"), Location, "http://h.example/next"},
      {FromHex("9c 85  8d 85"), length, "5"},
  };
  for (const Case& c : cases) {
    nwWspBuffer b;
    Fill(&b, c.bytes + "BODY");
    nwRequestInfo info;
    nwWspHeaderDecoder decoder;
    // The whole length is returned and consumed even when the fields end early, as with 05 8d 85,
    // so the body is found in the same place either way.
    EXPECT_EQ(decoder.Decode(&b, int32_t(c.bytes.size()), &info, nullptr), int32_t(c.bytes.size()));
    EXPECT_EQ(c.get(info), c.want) << ToHex(c.bytes);
    // The headers end where their length says: the body is untouched.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.Current()), size_t(b.Left())), "BODY") << ToHex(c.bytes);
  }
}

TEST(WspHeaders, NothingIsReadPastTheHeadersLength) {
  nwWspBuffer b;
  Fill(&b, FromHex("8d 02 01 00"));
  nwRequestInfo info;
  nwWspHeaderDecoder decoder;
  // Two bytes hold the code and the count 02 but none of the value. The bytes that lie further on
  // in the buffer must not be used, so the length stays at -1, its value when no such field was
  // read.
  EXPECT_EQ(decoder.Decode(&b, 2, &info, nullptr), 2);
  EXPECT_EQ(info.contentLength, -1);  // its value is cut short
  EXPECT_EQ(b.Position(), 2);
  // A relative location resolves against the request URL.
  nwUrl request;
  ASSERT_TRUE(fw_Succeeded(request.Parse("http://wap.example/dir/page.wml")));
  nwWspBuffer r;
  Fill(&r, FromHex("9c") + Z("other.wml"));
  nwRequestInfo moved;
  nwWspHeaderDecoder second;
  // End() serves as the headers length because nothing has been read yet and the buffer holds
  // nothing else.
  second.Decode(&r, r.End(), &moved, &request);
  EXPECT_EQ(Location(moved), "http://wap.example/dir/other.wml");
}

TEST(WspHeaders, TextNamedFieldsArePairs) {
  struct Case {
    std::string bytes;
    // A length of -1 stands for all the bytes of the row.
    int32_t length;
    const char* pairs;
  } const cases[] = {
      {Z("X-Foo") + Z("bar") + Z("Set-Cookie") + Z("a=1"), -1, "X-Foo=bar;Set-Cookie=a=1;"},
      {Z("X-Foo") + Z("barbaz"), 8, "X-Foo=ba;"},  // the value cut at the headers length
      {Z("X-Foo") + Z("bar"), 3, ""},              // the name runs past it
      {Z("X-Foo") + Z("bar") + FromHex("8d 85") + Z("Y") + Z(""), -1, "X-Foo=bar;Y=;"},
  };
  for (const Case& c : cases) {
    nwWspBuffer b;
    Fill(&b, c.bytes);
    nwRequestInfo info;
    nwWspHeaderDecoder decoder;
    decoder.Decode(&b, c.length < 0 ? int32_t(c.bytes.size()) : c.length, &info, nullptr);
    std::string pairs;
    // The pairs come out in the order they were sent. A coded field between them, 8d 85 in the
    // last row, adds none, and an empty value still makes a pair.
    for (nwWspHeaderDecoder::Pair* p : decoder.Pairs()) pairs += std::string(p->name) + "=" + p->value + ";";
    EXPECT_EQ(pairs, c.pairs) << ToHex(c.bytes);
  }
  nwWspHeaderDecoder decoder;
  // A missing name or value adds no pair, unlike the empty text above.
  decoder.AddPair("a", nullptr);
  decoder.AddPair(nullptr, "b");
  EXPECT_EQ(decoder.Pairs().PeekFirst(), nullptr);
}

TEST(WspReply, ReplyFillsTheRecord) {
  // 0x20 (200), headers: content type WML and Content-Length; a body.
  nwWspBuffer b;
  Fill(&b, FromHex("04 20 03 88 8d 85") + "hello");
  nwRequestInfo info;
  nwWspReplyPdu reply;
  // The size is the type, status and length bytes plus the 3 bytes of headers, the content type
  // being one of them. The buffer is left at the body.
  EXPECT_EQ(reply.Decode(nullptr, &b, &info), 6);
  EXPECT_EQ(info.statusCode, 200);
  EXPECT_STREQ(info.contentType, "text/vnd.wap.wml");
  EXPECT_EQ(info.mediaCode, NW_WSP_KIND_WML);
  EXPECT_EQ(info.protocol, NW_WSP_PROTOCOL);
  EXPECT_EQ(info.contentLength, 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.Current()), size_t(b.Left())), "hello");
  // Headers length shorter than the content type: no fields are read.
  nwWspBuffer c;
  Fill(&c, FromHex("04 44 01") + Z("text/html") + FromHex("8d 85"));
  nwRequestInfo notFound;
  nwWspReplyPdu second;
  // The size follows the stated length, 3 + 1 = 4, although the content type is read up to its
  // terminator. With the stated length used up, the Content-Length behind it is not looked at.
  EXPECT_EQ(second.Decode(nullptr, &c, &notFound), 4);
  EXPECT_EQ(notFound.statusCode, 404);
  EXPECT_EQ(notFound.contentLength, -1);
  EXPECT_STREQ(notFound.contentType, "text/html");
  // No Reply: nothing read, the record as it was.
  nwWspBuffer d;
  Fill(&d, FromHex("06 01 88"));
  nwRequestInfo untouched;
  nwWspReplyPdu third;
  // The type is checked before anything is consumed, so the same buffer can still be given to
  // another decoder.
  EXPECT_EQ(third.Decode(nullptr, &d, &untouched), 0);
  EXPECT_EQ(untouched.statusCode, 0);
  EXPECT_EQ(untouched.protocol, 0u);
  EXPECT_EQ(d.Position(), 0);
}

TEST(WspPush, BothFormsDecodeTheSameHeadersAndBody) {
  // An SI push as a push proxy sends it: SIC, X-Wap-Application-Id, the
  // user agent, Content-Length, Encoding-Version 1.3.
  const std::string fields =
      FromHex("ae  af 82  a9") + Z("Kannel/1.4.5") + FromHex("8d 85  c3 93  b4 81");
  // The fields are 23 bytes, so one byte is enough for their length. It counts the content type as
  // well.
  const std::string headers = char(fields.size()) + fields;
  const std::string body = "\x02\x05\x6a\x00\x45";
  struct Case {
    std::string pdu;
    // The connectionless form has a transaction id in front of the type. The bytes alone do not
    // show which form it is, as 06 can be the type or an id, so the caller has to say.
    bool connectionless;
    uint8_t transaction;
    uint8_t type;
  } const cases[] = {
      {FromHex("06") + headers + body, false, 0, 0x06},
      {FromHex("01 06") + headers + body, true, 1, 0x06},
      {FromHex("06 06") + headers + body, true, 6, 0x06},  // transaction id 6
      {FromHex("07 07") + headers + body, true, 7, 0x07},
  };
  for (const Case& c : cases) {
    nwWspBuffer b;
    Fill(&b, c.pdu);
    nwRequestInfo info;
    nwWspPushPdu push;
    const int32_t size = push.Decode(&b, &info, c.connectionless);
    EXPECT_EQ(size, int32_t(headers.size()) + (c.connectionless ? 2 : 1)) << ToHex(c.pdu);
    // The size returned is also the offset of the body in the PDU: 24 bytes of length and headers
    // after one byte in the session form, after two in the connectionless one.
    EXPECT_EQ(c.pdu.substr(size_t(size)), body);
    EXPECT_EQ(push.transactionId, c.transaction);
    EXPECT_EQ(push.type, c.type);
    EXPECT_STREQ(push.contentType, "application/vnd.wap.sic");
    EXPECT_EQ(info.mediaCode, NW_WSP_KIND_SIC);
    EXPECT_STREQ(push.applicationId, "x-wap-application:wml.ua");
    EXPECT_EQ(info.contentLength, 5);
    EXPECT_EQ(info.pushFlag, 1u);
  }
  // Refused are a Reply type in the first byte, a type that is no push behind a transaction id,
  // and a PDU that ends before its type.
  for (const auto& [bytes, connectionless] :
       {std::pair{std::string("\x04\x20", 2), false}, std::pair{std::string("\x06\x04", 2), true},
        std::pair{std::string("\x06", 1), true}}) {
    nwWspBuffer b;
    Fill(&b, bytes);
    nwRequestInfo info;
    nwWspPushPdu push;
    EXPECT_EQ(push.Decode(&b, &info, connectionless), 0) << ToHex(bytes);
  }
}

}  // namespace
