// Punycode and the host-name conversion: the samples of RFC 3492 section
// 7.1, Python's punycode codec as a second opinion, labels as Python's cp949
// and UTF-8 encoders write them, and the limits of the output.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "framework/fwString.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/transport/nwHostResolver.h"
#include "middleware/langplugin/lpLangPlugIn.h"
#include "network/http/url/nwPunycode.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/common/net/peer.h"
#include "tests/common/support/hex.h"

// The test program links the Korean charset plug-in (the library takes it
// whole), so that KS_C_5601 text is read as the device reads it.
fwComponent* nwtest_MakeLangPlugIn();
fwComponent* nwtest_MakeLangPlugIn() { return new lpLangPlugIn(); }

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Encode(const std::u16string& input) {
  std::vector<char> out(input.size() * 8 + 16, '#');
  int32_t length = int32_t(out.size());
  const int r = nw_PunycodeEncode(int32_t(input.size()), input.data(), &length, out.data());
  if (r != NW_PUNY_OK) return "error " + std::to_string(r);
  return std::string(out.data(), size_t(length));
}

struct Sample {
  const char* name;
  std::u16string input;
  const char* rfc;  // as RFC 3492 prints it (mixed-case annotations included)
};

// RFC 3492, section 7.1.
const Sample kSamples[] = {
    {"A Arabic",
     u"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631\u0628\u064A\u061F",
     "egbpdaj6bu4bxfgehfvwxn"},
    {"B Chinese simplified", u"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587", "ihqwcrb4cv8a8dqg056pqjye"},
    {"C Chinese traditional", u"\u4ED6\u5011\u7232\u4EC0\u9EBD\u4E0D\u8AAA\u4E2D\u6587",
     "ihqwctvzc91f659drss3x8bo0yb"},
    {"D Czech",
     u"\u0050\u0072\u006F\u010D\u0070\u0072\u006F\u0073\u0074\u011B\u006E\u0065\u006D\u006C\u0075\u0076\u00ED\u010D"
     u"\u0065\u0073\u006B\u0079",
     "Proprostnemluvesky-uyb24dma41a"},
    {"E Hebrew",
     u"\u05DC\u05DE\u05D4\u05D4\u05DD\u05E4\u05E9\u05D5\u05D8\u05DC\u05D0\u05DE\u05D3\u05D1\u05E8\u05D9\u05DD\u05E2"
     u"\u05D1\u05E8\u05D9\u05EA",
     "4dbcagdahymbxekheh6e0a7fei0b"},
    {"F Hindi",
     u"\u092F\u0939\u0932\u094B\u0917\u0939\u093F\u0928\u094D\u0926\u0940\u0915\u094D\u092F\u094B\u0902\u0928\u0939"
     u"\u0940\u0902\u092C\u094B\u0932\u0938\u0915\u0924\u0947\u0939\u0948\u0902",
     "i1baa7eci9glrd9b2ae1bj0hfcgg6iyaf8o0a1dig0cd"},
    {"G Japanese",
     u"\u306A\u305C\u307F\u3093\u306A\u65E5\u672C\u8A9E\u3092\u8A71\u3057\u3066\u304F\u308C\u306A\u3044\u306E\u304B",
     "n8jok5ay5dzabd5bym9f0cm5685rrjetr6pdxa"},
    {"H Korean",
     u"\uC138\uACC4\uC758\uBAA8\uB4E0\uC0AC\uB78C\uB4E4\uC774\uD55C\uAD6D\uC5B4\uB97C\uC774\uD574\uD55C\uB2E4\uBA74"
     u"\uC5BC\uB9C8\uB098\uC88B\uC744\uAE4C",
     "989aomsvi5e83db1d2a355cv1e0vak1dwrv93d5xbh15a0dt30a5jpsd879ccm6fea98c"},
    {"I Russian",
     u"\u043F\u043E\u0447\u0435\u043C\u0443\u0436\u0435\u043E\u043D\u0438\u043D\u0435\u0433\u043E\u0432\u043E\u0440"
     u"\u044F\u0442\u043F\u043E\u0440\u0443\u0441\u0441\u043A\u0438",
     "b1abfaaepdrnnbgefbaDotcwatmq2g4l"},
    {"J Spanish", u"Porqu\u00E9nopuedensimplementehablarenEspa\u00F1ol", "PorqunopuedensimplementehablarenEspaol-fmd56a"},
    {"K Vietnamese", u"T\u1EA1isaoh\u1ECDkh\u00F4ngth\u1EC3ch\u1EC9n\u00F3iti\u1EBFngVi\u1EC7t",
     "TisaohkhngthchnitingVit-kjcr8268qyxafd2f1b9g"},
    {"L 3nenBgumi", u"3\u5E74B\u7D44\u91D1\u516B\u5148\u751F", "3B-ww4c5e180e575a65lsy2b"},
    {"M with-SUPER-MONKEYS", u"\u5B89\u5BA4\u5948\u7F8E\u6075-with-SUPER-MONKEYS",
     "-with-SUPER-MONKEYS-pc58ag80a8qai00g7n9n"},
    {"N Hello-Another-Way", u"Hello-Another-Way-\u305D\u308C\u305E\u308C\u306E\u5834\u6240",
     "Hello-Another-Way--fc4qua05auwb3674vfr0b"},
    {"O hitotsu yane 2", u"\u3072\u3068\u3064\u5C4B\u6839\u306E\u4E0B2", "2-u9tlzr9756bt3uc0v"},
    {"P MajiKoi5", u"Maji\u3067Koi\u3059\u308B5\u79D2\u524D", "MajiKoi5-783gue6qz075azm5e"},
    {"Q pafii de runba", u"\u30D1\u30D5\u30A3\u30FCde\u30EB\u30F3\u30D0", "de-jg4avhby1noc0d"},
    {"R sono supiido de", u"\u305D\u306E\u30B9\u30D4\u30FC\u30C9\u3067", "d9juau41awczczp"},
    {"S -> $1.00 <-", u"-> $1.00 <-", "-> $1.00 <--"},
};

// Python's punycode codec over the code points of each sample, one line
// each, lowered (this encoder writes basic code points in lower case).
std::vector<std::string> PythonPunycode() {
  std::ostringstream arg;
  for (const Sample& s : kSamples) {
    for (char16_t c : s.input) arg << std::hex << unsigned(c) << ' ';
    arg << ',';
  }
  peer::Process py({"-c",
                    "import sys\n"
                    "for item in sys.argv[1].split(',')[:-1]:\n"
                    "    text = ''.join(chr(int(h, 16)) for h in item.split())\n"
                    "    print(text.encode('punycode').decode('ascii').lower())\n",
                    arg.str()},
                   30);
  std::vector<std::string> lines;
  for (size_t i = 0; i < sizeof kSamples / sizeof kSamples[0]; ++i) lines.push_back(py.ReadLine(10000));
  return lines;
}

TEST(Punycode, Rfc3492Samples) {
  const std::vector<std::string> python = PythonPunycode();
  size_t i = 0;
  for (const Sample& s : kSamples) {
    const std::string ours = Encode(s.input);
    // The RFC's upper-case letters are case annotations; this encoder writes
    // every letter in lower case.
    EXPECT_EQ(ours, Lower(s.rfc)) << s.name;
    EXPECT_EQ(ours, python[i]) << s.name;
    ++i;
  }
}

TEST(Punycode, OutputRoomIsTestedBeforeEveryCharacter) {
  struct Case {
    std::u16string input;
    int32_t room;
    int result;
    int32_t written;
  } cases[] = {
      {u"\u305D\u306E\u30B9\u30D4\u30FC\u30C9\u3067", 15, NW_PUNY_OK, 15},        // exactly
      {u"\u305D\u306E\u30B9\u30D4\u30FC\u30C9\u3067", 14, NW_PUNY_TOO_SMALL, 0},  // one short
      {u"ab", 4, NW_PUNY_OK, 3},                   // "ab-": two for each basic point
      {u"ab", 3, NW_PUNY_OK, 3},                   // the delimiter takes the second's spare room
      {u"ab", 2, NW_PUNY_TOO_SMALL, 0},            // the second point needs two
      {u"a\u00FC", 3, NW_PUNY_TOO_SMALL, 0},       // "a-" then digits
      {u"", 10, NW_PUNY_EMPTY, 0},
  };
  for (const Case& c : cases) {
    std::vector<char> out(64, '#');
    int32_t length = c.room;
    const int r = nw_PunycodeEncode(int32_t(c.input.size()), c.input.data(), &length, out.data());
    EXPECT_EQ(r, c.result) << c.room;
    if (r == NW_PUNY_OK) {
      EXPECT_EQ(length, c.written);
    }
    for (size_t k = size_t(c.room); k < out.size(); ++k) ASSERT_EQ(out[k], '#') << "written beyond the room at " << k;
  }
}

TEST(Punycode, DeltaOverflowIsReported) {
  // 70000 handled points, then a jump whose delta no longer fits 32 bits.
  std::u16string input(70000, u'\u0080');
  input.push_back(u'\uFFFF');
  std::vector<char> out(1 << 20);
  int32_t length = int32_t(out.size());
  EXPECT_EQ(nw_PunycodeEncode(int32_t(input.size()), input.data(), &length, out.data()), NW_PUNY_OVERFLOW);
}

TEST(Punycode, AdaptFollowsTheRfc) {
  // Values of the adaptation function of RFC 3492 section 6.1.
  struct Case {
    uint32_t delta, points;
    bool first;
    uint32_t bias;
  } cases[] = {{0, 1, true, 0}, {1, 2, false, 0}, {4000, 2, true, 5}, {455, 6, false, 31}, {100000, 3, false, 93}};
  for (const Case& c : cases) EXPECT_EQ(nw_PunycodeAdapt(c.delta, c.points, c.first), c.bias) << c.delta;
}

// ---- the host-name conversion -------------------------------------------

// Names written by Python's encoders: "<cp949 hex or -> <utf-8 hex> <ace>
// <1 when the cp949 bytes are not UTF-8>" per line; the expected ASCII
// form comes from Python's punycode codec, label by label.
const char kIdnNames[] = R"PY(
names = ['\ud55c\uad6d\uc5b4.kr', '\uac00.\ub098.\ub2e4', 'www.\ud55c\uae00\ub3c4\uba54\uc778.com',
         'abc\ud55c\uad6d-xyz.net', 'mail.\uc11c\uc6b8', '\u5927\u97d3\u6c11\u570b.kr',
         '\u043f\u0440\u0438\u043c\u0435\u0440.\u0438\u0441\u043f\u044b\u0442\u0430\u043d\u0438\u0435',
         'b\u00fccher.example', '\u4f8b\u3048.\u30c6\u30b9\u30c8']
def ace(name):
    return '.'.join('xn--' + l.encode('punycode').decode() if any(ord(c) > 127 for c in l) else l
                    for l in name.split('.'))
for n in names:
    try:
        k = n.encode('cp949')
        try:
            k.decode('utf-8')
            notutf8 = 0
        except UnicodeDecodeError:
            notutf8 = 1
        kh = k.hex()
    except UnicodeEncodeError:
        kh, notutf8 = '-', 0
    print(kh, n.encode('utf-8').hex(), ace(n), notutf8)
print('end')
)PY";

using testbytes::FromHex;

std::string Percent(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x80) {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

std::string ToAscii(const std::string& host, bool* ok = nullptr) {
  fwString out(host.c_str());
  const bool r = nw_ToAsciiHost(host.c_str(), &out);
  if (ok) *ok = r;
  return out.GetString();
}

class IdnTest : public engine::EngineTest {};

TEST_F(IdnTest, LabelsOfPythonsEncodersMatchItsPunycode) {
  peer::Process py({"-c", kIdnNames}, 30);
  int names = 0;
  int ksOnly = 0;
  for (;;) {
    const std::string line = py.ReadLine(10000);
    ASSERT_FALSE(line.empty()) << "the encoder script ended early";
    if (line == "end") break;
    std::istringstream fields(line);
    std::string cp949, utf8, ace;
    int notUtf8 = 0;
    fields >> cp949 >> utf8 >> ace >> notUtf8;
    ++names;
    EXPECT_EQ(ToAscii(FromHex(utf8)), ace) << "UTF-8 " << utf8;
    EXPECT_EQ(ToAscii(Percent(FromHex(utf8))), ace) << "percent-escaped UTF-8 " << utf8;
    if (cp949 != "-") {
      EXPECT_EQ(ToAscii(FromHex(cp949)), ace) << "KS_C_5601 " << cp949;
      ksOnly += notUtf8;
    }
  }
  EXPECT_EQ(names, 9);
  EXPECT_GE(ksOnly, 5) << "the KS_C_5601 reading must be exercised by bytes that are not UTF-8";
}

TEST_F(IdnTest, AsciiNamesStayAsTheyAre) {
  struct Case {
    const char* host;
    const char* expect;
  } cases[] = {
      {"www.example.com", "www.example.com"},
      {"WWW.Example.COM", "WWW.Example.COM"},
      {"a%2Db.test", "a%2Db.test"},  // percent escapes kept when nothing is converted
      {"10.1.2.3", "10.1.2.3"},
      // A non-ASCII last label and an escaped dot split where they decode.
      {"shop%2E\xea\xb0\x80", "shop.xn--o39a"},
      // ASCII letters of a converted label are its basic code points, lowered.
      {"ABC\xea\xb0\x80.Kr", "xn--abc-ym7l.Kr"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToAscii(c.host), c.expect) << c.host;
}

TEST_F(IdnTest, ALabelThatDoesNotFitFailsAndChangesNothing) {
  // 40 Hangul syllables: the punycode form is far longer than a label may be.
  std::string label;
  for (int i = 0; i < 40; ++i) label += "\xea\xb0\x80" + std::string(i % 2 ? "\xeb\x82\x98" : "\xeb\x8b\xa4");
  const std::string host = "www." + label + ".kr";
  bool ok = true;
  EXPECT_EQ(ToAscii(host, &ok), host) << "the out text stays the host text";
  EXPECT_FALSE(ok);
  nwHostAddress address = {0, 0};
  EXPECT_EQ(nw_ResolveHost(nw_Context().ResolverTables(), host.c_str(), &address, nullptr, 0), NW_FAIL) << "refused, never overrun";
}

}  // namespace
