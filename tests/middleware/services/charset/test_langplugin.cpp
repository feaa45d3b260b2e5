// The "langplugin" component: its registrations, object creation by name
// through the component manager, and its three converters checked code by
// code against Python's codecs and glibc's iconv.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <typeinfo>

#include "library/components/lbComponentTable.h"
#include "framework/fwComponentManager.h"
#include "framework/fwIniFile.h"
#include "framework/fwRegistry.h"
#include "middleware/langplugin/lpLangPlugIn.h"
#include "middleware/services/mwCharset.h"
#include "tests/middleware/services/charset/charset_test_util.h"

using namespace charset_test;

namespace {

// Asks for the length first, then decodes with exactly that length as the capacity. Neither call
// takes the size of the input, so the text ends at its first 0 byte and callers must not pass one
// inside it.
std::u16string PluginDecode(ICharsetPlugin* p, const std::string& bytes) {
  int32_t n = -1;
  EXPECT_EQ(p->GetDecodedLength(bytes.c_str(), &n), 0x40300000u);
  // One unit more than the capacity is allocated as a guard: if it no longer holds 0xEEEE after
  // Decode, the plug-in wrote past n. The resize below cuts it off again.
  std::u16string out(size_t(n) + 1, u'\xEEEE');
  EXPECT_EQ(p->Decode(bytes.c_str(), out.data(), n), 0x40300000u);
  EXPECT_EQ(out[size_t(n)], u'\xEEEE');
  out.resize(size_t(n));
  return out;
}

// The mirror of PluginDecode: length, then conversion, with one guard byte 0x5A behind the
// capacity. The guard is checked before the result is cut to n bytes.
std::string PluginEncode(ICharsetPlugin* p, const std::u16string& text) {
  int32_t n = -1;
  EXPECT_EQ(p->GetEncodedLength(text.c_str(), &n), 0x40300000u);
  std::string out(size_t(n) + 1, '\x5A');
  EXPECT_EQ(p->Encode(text.c_str(), out.data(), n), 0x40300000u);
  EXPECT_EQ(out[size_t(n)], '\x5A');
  out.resize(size_t(n));
  return out;
}

// ------------------------------------------------------------ code page 949

// Every two-byte code that Python's cp949 codec maps: (code, character).
struct Cp949Reference {
  // The key is the lead byte times 256 plus the trail byte, so the bytes B0 A1 are found under
  // 0xB0A1.
  std::map<uint16_t, char16_t> decode;
  std::string codes;         // all mapped codes, in code order
  std::u16string characters; // their characters, in the same order
};

// Runs Python once, on the first call, and keeps the result for the rest of the process, since two
// tests need the same table. A failed run is therefore reported only in the test that called
// first.
const Cp949Reference& Reference949() {
  static Cp949Reference ref = [] {
    Cp949Reference r;
    std::string out;
    // Writes four bytes for each pair that decodes to one character: lead, trail, then the
    // character in UTF-16LE. Pairs the codec refuses are skipped, so the output holds mapped codes
    // only.
    bool ok = Python(
        "import sys\n"
        "o=bytearray()\n"
        "for b in range(0x81,0xFF):\n"
        "  for t in range(0x41,0xFF):\n"
        "    try: s=bytes([b,t]).decode('cp949')\n"
        "    except UnicodeDecodeError: continue\n"
        "    if len(s)==1: o+=bytes([b,t])+s.encode('utf-16-le')\n"
        "sys.stdout.buffer.write(o)\n",
        "", &out);
    EXPECT_TRUE(ok);
    // The two halves have opposite byte orders: B0 A1 00 AC gives code 0xB0A1 and character
    // 0xAC00. An incomplete group at the end would be ignored.
    for (size_t i = 0; i + 4 <= out.size(); i += 4) {
      uint16_t code = uint16_t(uint8_t(out[i]) << 8 | uint8_t(out[i + 1]));
      char16_t c = char16_t(uint8_t(out[i + 2]) | uint8_t(out[i + 3]) << 8);
      r.decode[code] = c;
      r.codes += out.substr(i, 2);
      r.characters.push_back(c);
    }
    return r;
  }();
  return ref;
}

TEST(KoreanConverter, PublishedSamples) {
  lpKoreanConverter k;
  // Leads C9 and FE open two rows of 94 private-use characters: FE FE is 0xE05E + (0xFE - 0xA1) =
  // U+E0BB. Where a pair has no character, each byte becomes the unit of the same value, and a
  // lone lead at the end does too.
  struct Dec { std::string bytes; std::u16string units; } dec[] = {
      {"\xB0\xA1", u"\uAC00"},  {"\x81\x41", u"\uAC02"},  {"\xC9\xA1", u"\uE000"},
      {"\xFE\xFE", u"\uE0BB"},  {"\xFE\xA1", u"\uE05E"},  {"\xAD\xA1", u"\u00AD\u00A1"},
      {"\x80", u"\u0080"},      {"a\xB0", u"a\u00B0"},    {"\xA2\xE8", u"\u00A2\u00E8"},
      {"\xC6\x52", u"\uD7A3"},  {"\xC6\x53", u"\u00C6\u0053"},  // past the last extension cell
      {"\x81\x39", u"\u0081\u0039"},  {"\xFF\xA1", u"\u00FF\u00A1"},
  };
  for (const Dec& d : dec) EXPECT_EQ(Hex(PluginDecode(&k, d.bytes)), Hex(d.units)) << Hex(d.bytes);
  // Encoding is not the plain inverse of decoding: U+00A0 becomes a space, U+2009 becomes the two
  // bytes 3F 20, and a surrogate pair gives one '?' for each of its units.
  struct Enc { std::u16string units; std::string bytes; } enc[] = {
      {u"\uAC00", "\xB0\xA1"}, {u"\uAC02", "\x81\x41"}, {u"\u00A0", "\x20"},   {u"A\u0080", "A\x80"},
      {u"\uE000", "\xC9\xA1"}, {u"\uE05D", "\xC9\xFE"}, {u"\uE0BB", "\xFE\xFE"},
      {u"\u00A2", "\xA1\xCB"}, {u"\u2009", "\x3F\x20"}, {u"\u2666", "\xA1\xDF"},
      // Characters outside the code page: '?', never their raw unit bytes.
      {u"\u00E9", "?"},        {u"\u22C5", "?"},        {u"\u3C3C", "?"},       {u"\u0100", "?"},
      {u"\U0001F600", "??"},
  };
  for (const Enc& e : enc) EXPECT_EQ(Hex(PluginEncode(&k, e.units)), Hex(e.bytes)) << Hex(e.units);
}

TEST(KoreanConverter, EveryCodeMatchesPython) {
  const Cp949Reference& ref = Reference949();
  // The final count builds on this number, so a Python with another table stops the test here
  // instead of failing code by code.
  ASSERT_EQ(ref.decode.size(), 17048u);
  lpKoreanConverter k;
  int checked = 0;
  for (int b = 0x80; b <= 0xFF; ++b) {
    // Trails start at 1 because a 0 would end the text. Leads 0x80 and 0xFF are tried as well,
    // though the reference has no entry for them.
    for (int t = 0x01; t <= 0xFF; ++t) {
      std::string bytes{char(b), char(t)};
      std::u16string got = PluginDecode(&k, bytes);
      auto it = ref.decode.find(uint16_t(b << 8 | t));
      std::u16string want;
      if (it != ref.decode.end()) {
        want = std::u16string(1, it->second);
      } else if ((b == 0xC9 || b == 0xFE) && t >= 0xA1 && t <= 0xFE) {
        // The two rows adjoin: C9 FE gives 0xE000 + 0x5D = U+E05D, and FE A1 goes on with U+E05E.
        want = std::u16string(1, char16_t((b == 0xC9 ? 0xE000 : 0xE05E) + t - 0xA1));
      } else {
        want = {char16_t(b), char16_t(t)};  // no character: byte by byte
      }
      ASSERT_EQ(Hex(got), Hex(want)) << Hex(bytes);
      // Just the real characters are encoded back. Units from the byte-by-byte case need not
      // return to their bytes: U+00A2, for instance, encodes as A1 CB.
      if (want.size() == 1) {
        ASSERT_EQ(Hex(PluginEncode(&k, want)), Hex(bytes)) << Hex(want);
        ++checked;
      }
    }
  }
  // Each private-use row has 0xFE - 0xA1 + 1 = 94 cells, which makes 17236 in all. The sum also
  // proves that Python maps none of those cells, as they would then be counted within the 17048.
  EXPECT_EQ(checked, 17048 + 2 * 94);
}

TEST(KoreanConverter, WholeTextsMatchIconv) {
  const Cp949Reference& ref = Reference949();
  lpKoreanConverter k;
  // All codes stand in one run with ASCII on both sides, so a converter that loses step after any
  // pair garbles what follows. The pairs and 17 ASCII bytes make 17065 units.
  std::string text = "<p>" + ref.codes + " ascii 123</p>";
  std::string iconvOut;
  ASSERT_TRUE(RunCommand("iconv -f CP949 -t UTF-16LE", text, &iconvOut));
  std::u16string fromIconv = FromUtf16Le(iconvOut);
  std::u16string ours = PluginDecode(&k, text);
  ASSERT_EQ(ours.size(), fromIconv.size());
  // Compared as a bool so that a mismatch does not print both texts, which run to thousands of
  // units.
  EXPECT_TRUE(ours == fromIconv);

  // fromIconv is a separate copy, so iconvOut can take the second result. Encoding iconv's own
  // characters keeps this half independent of our decoder.
  ASSERT_TRUE(RunCommand("iconv -f UTF-16LE -t CP949", ToUtf16Le(fromIconv), &iconvOut));
  std::string encoded = PluginEncode(&k, fromIconv);
  ASSERT_EQ(encoded.size(), iconvOut.size());
  EXPECT_TRUE(encoded == iconvOut);
  EXPECT_TRUE(encoded == text);
}

// ---------------------------------------------------------- 8-bit tables

// Decodes every byte 0x01-0xFF with iconv, one at a time; 0 for a byte
// iconv refuses.
std::u16string IconvBytes(const char* name) {
  std::string out;
  // One iconv process per byte, so a refused byte cannot stop the others. Each byte yields exactly
  // two output bytes, zeros on refusal, which keeps byte b at index b - 1.
  EXPECT_TRUE(Python(std::string("import subprocess,sys\n"
                                 "o=b''\n"
                                 "for b in range(1,256):\n"
                                 "  r=subprocess.run(['iconv','-f','") + name +
                         "','-t','UTF-16LE'],input=bytes([b]),capture_output=True)\n"
                         "  o+=r.stdout if r.returncode==0 and len(r.stdout)==2 else b'\\0\\0'\n"
                         "sys.stdout.buffer.write(o)\n",
                     "", &out));
  return FromUtf16Le(out);
}

TEST(ByteConverters, Armscii8MatchesIconv) {
  std::u16string ref = IconvBytes("ARMSCII-8");
  ASSERT_EQ(ref.size(), 255u);
  lpArmscii8Converter a;
  std::u16string mapped;
  for (int b = 1; b <= 0xFF; ++b) {
    char16_t want = ref[size_t(b - 1)];
    char16_t got = PluginDecode(&a, std::string(1, char(b)))[0];
    if (want == 0) {
      // Pins the gaps as well: iconv may refuse just these two bytes, so a failing iconv run
      // cannot pass for a byte without a character.
      EXPECT_TRUE(b == 0xA1 || b == 0xFF) << b;
      EXPECT_EQ(got, 0xFFFD) << b;  // no character: a replacement, never garbage
      continue;
    }
    EXPECT_EQ(got, want) << b;
    // "(", ")", ",", "-" and "." encode to their Armenian-row bytes 0xA5,
    // 0xA4, 0xAB, 0xAC and 0xA9; every other character back to its byte.
    bool punctuation = b == 0x28 || b == 0x29 || (b >= 0x2C && b <= 0x2E);
    if (!punctuation) {
      EXPECT_EQ(uint8_t(PluginEncode(&a, std::u16string(1, want))[0]), uint8_t(b)) << b;
    }
    // ASCII stays out of this batch for iconv; the punctuation that moves to other bytes is
    // checked against literal bytes below.
    if (want >= 0x80) mapped.push_back(want);
  }
  std::string out;
  ASSERT_TRUE(RunCommand("iconv -f UTF-16LE -t ARMSCII-8", ToUtf16Le(mapped), &out));
  EXPECT_EQ(Hex(PluginEncode(&a, mapped)), Hex(out));
  EXPECT_EQ(Hex(PluginEncode(&a, u"()*+,-./'0")), Hex(std::string("\xA5\xA4\x2A\x2B\xAB\xAC\xA9\x2F'0")));
  // One byte per unit, whether it maps or not: U+0531 gives B2, and the two characters outside the
  // table give '?'.
  EXPECT_EQ(PluginEncode(&a, u"\u00E9\u0531\u20AC"), "?\xB2?");
}

TEST(ByteConverters, Latin2MatchesIconv) {
  std::u16string ref = IconvBytes("ISO-8859-2");
  ASSERT_EQ(ref.size(), 255u);
  lpLatin2Converter l;
  std::string all;
  for (int b = 1; b <= 0xFF; ++b) all.push_back(char(b));
  EXPECT_EQ(Hex(PluginDecode(&l, all)), Hex(ref));
  // All 255 bytes have a character here and none is shared, so the whole table must survive the
  // round trip without the exceptions the Armenian one needs.
  EXPECT_EQ(PluginEncode(&l, ref), all);
  std::string out;
  ASSERT_TRUE(RunCommand("iconv -f UTF-16LE -t ISO-8859-2", ToUtf16Le(ref), &out));
  EXPECT_EQ(out, all);
  EXPECT_EQ(PluginEncode(&l, u"\u0104\u02D9\u00E9\u20AC\u0300"), "\xA1\xFF\xE9??");
}

TEST(ByteConverters, LengthsCountBytesAndUnits) {
  lpLatin2Converter l;
  lpArmscii8Converter a;
  // The casts give both pointers one type, which the braced list needs for its element type to be
  // deduced.
  for (ICharsetPlugin* p : {static_cast<ICharsetPlugin*>(&l), static_cast<ICharsetPlugin*>(&a)}) {
    int32_t n = -1;
    // 0xFF counts as one unit even in the Armenian table, where it has no character; the unmapped
    // U+20AC below likewise counts as one byte.
    EXPECT_EQ(p->GetDecodedLength("abc\xFF", &n), 0x40300000u);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(p->GetEncodedLength(u"\u20AC\u20ACx", &n), 0x40300000u);
    EXPECT_EQ(n, 3);
    mwCharsetVerdict v{1, 0};
    // Starts at 1 so that the 0 expected below must have been written by the call.
    uint8_t flag = 1;
    EXPECT_EQ(p->Detect("abc", 3, &v), 0x40300000u);
    EXPECT_EQ(v.found, 0u);
    EXPECT_EQ(p->IsCharsetText("abc", 3, &flag), 0x40300000u);
    EXPECT_EQ(flag, 0);
    // The capacity bounds what is written.
    char16_t units[3] = {9, 9, 9};
    EXPECT_EQ(p->Decode("abc", units, 2), 0x40300000u);
    // The capacity was 2 of 3 characters, so the third unit must keep its 9.
    EXPECT_EQ(units[2], 9);
  }
}

// ------------------------------------------------------------- component

TEST(LangPlugInComponent, CreatesItsClasses) {
  EXPECT_EQ(lp_ComponentEntry(nullptr), 0);
  lpLangPlugIn component;
  struct Case { fwClassId id; const std::type_info* type; } cases[] = {
      {1, &typeid(lpKoreanConverter)}, {2, &typeid(lpArmscii8Converter)},
      {18, &typeid(lpLatin2Converter)}, {32, &typeid(lpPlaceholder)},
  };
  for (const Case& c : cases) {
    IBase* object = nullptr;
    EXPECT_EQ(component.CreateInstance(c.id, &object), 0x40300000u) << c.id;
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(typeid(*object) == *c.type) << c.id;
    // The component hands out a new object with a count of 0. The AddRef has to come first, so
    // that the Release takes the count from 1 to 0 and deletes it.
    EXPECT_EQ(static_cast<fwRefObject*>(object)->RefCount(), 0);
    object->AddRef();
    EXPECT_EQ(object->Release(), 0x40000000u);  // the last release deletes
  }
  // Ids 5, 6, 7, 17 and 31 have names in the registry (17 is the 0x11 in 40003011) but no class
  // behind them. The marker address shows that a refusal leaves the out pointer alone; it is never
  // dereferenced.
  for (fwClassId id : {0u, 5u, 6u, 7u, 17u, 31u, 33u}) {
    IBase* object = reinterpret_cast<IBase*>(uintptr_t(0x1234));
    EXPECT_EQ(component.CreateInstance(id, &object), 0x80600000u) << id;
    EXPECT_EQ(object, reinterpret_cast<IBase*>(uintptr_t(0x1234)));
  }
  lpPlaceholder placeholder;
  EXPECT_EQ(placeholder.Reserved6(), 0x80100000u);
  EXPECT_EQ(component.UnregisterClasses(nullptr), 0x40300000u);
  EXPECT_EQ(component.GetService(), nullptr);
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class LangPlugInRegistry : public ManagerFixture {};

TEST_F(LangPlugInRegistry, RegistersRowSeven) {
  auto* ini = Registry()->As<IIniFile>();
  ASSERT_NE(ini, nullptr);
  // Class ids in the registry are this block plus the component's own id: 0x40003000 + 18 =
  // 0x40003012 for ISO_8859_2.
  EXPECT_EQ(LangBlock(), 0x40003000u);  // after "browseruiapp" and "secureprotocol"
  char text[64] = {};
  ASSERT_EQ(ini->GetString("COMPONENT", "40003000", text, sizeof text), 0x40360100u);
  EXPECT_STREQ(text, "langplugin");
  struct Case { const char* name; const char* id; } cases[] = {
      {"OMC:Lang:KS_C_5601", "40003001"},  {"OMC:Lang:EUC_KR", "40003001"},
      {"OMC:Lang:US_ASCII", "40003002"},   {"OMC:Lang:ISO_8859_1", "40003011"},
      {"OMC:Lang:ISO_8859_2", "40003012"}, {"OMC:Lang:KS_C_5601_1987", "40003001"},
      {"OMC:Lang:GB2312", "40003005"},     {"OMC:Lang:GBK", "40003006"},
      {"OMC:Lang:ISO_8859_15", "4000301f"}, {"OMC:Lang:BIG5", "40003007"},
  };
  for (const Case& c : cases) {
    // Cleared each time so that a lookup which writes nothing cannot pass on the previous id.
    std::memset(text, 0, sizeof text);
    EXPECT_EQ(ini->GetString("CLASS", c.name, text, sizeof text), 0x40360100u) << c.name;
    EXPECT_STREQ(text, c.id) << c.name;
  }
  // Ten names and nothing else.
  int names = 0;
  for (fwResult r = ini->GetFirstKey("CLASS", text, sizeof text); r == 0x40360100u;
       r = ini->GetNextKey("CLASS", text, sizeof text)) {
    ++names;
  }
  EXPECT_EQ(names, 10);
}

TEST_F(LangPlugInRegistry, CreatesByNameThroughTheManager) {
  fwComponentManager* cm = fwComponentManager::GetInstance();
  const std::type_info* korean = &typeid(lpKoreanConverter);
  for (const char* name : {"OMC:Lang:EUC_KR", "OMC:Lang:KS_C_5601", "OMC:Lang:KS_C_5601_1987"}) {
    IBase* object = nullptr;
    ASSERT_EQ(cm->CreateInstanceByName(name, &object), 0x40300000u) << name;
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(typeid(*object) == *korean) << name;
    // Unlike an object taken straight from the component, one from the manager already carries the
    // caller's reference, so the single Release below ends it.
    EXPECT_EQ(static_cast<fwRefObject*>(object)->RefCount(), 1);
    fwComponent* owner = static_cast<fwObject*>(object)->Owner();
    ASSERT_NE(owner, nullptr);
    EXPECT_STREQ(owner->Name(), "langplugin");
    object->Release();
  }
  IBase* object = nullptr;
  // Two different failures: this name is registered but its class is refused, with the component's
  // own code, while UTF_8 has no registration at all.
  EXPECT_EQ(cm->CreateInstanceByName("OMC:Lang:ISO_8859_1", &object), 0x80600000u);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(cm->CreateInstanceByName("OMC:Lang:UTF_8", &object), 0x807e0100u);
  // Nothing holds the component now: it unloads.
  EXPECT_EQ(cm->UnloadIdleComponents(), 0x40700000u);
  EXPECT_EQ(cm->FindModuleByName("langplugin"), nullptr);
}

TEST_F(LangPlugInRegistry, ConverterLoadsPluginsAndFallsBack) {
  mwCharsetConverter* conv = mwCharsetConverter::GetInstance();
  ASSERT_NE(conv, nullptr);
  EXPECT_EQ(Hex(Decode(conv, CHARSET_EUC_KR, "\xB0\xA1\x81\x41")), Hex(std::u16string(u"\uAC00\uAC02")));
  const auto* korean = conv->Plugin(CHARSET_EUC_KR);
  ASSERT_NE(korean, nullptr);
  EXPECT_TRUE(typeid(*korean) == typeid(lpKoreanConverter));
  EXPECT_EQ(Hex(Encode(conv, CHARSET_KS_C_5601_1987, u"\uAC00")), Hex(std::string("\xB0\xA1")));
  EXPECT_EQ(Hex(Decode(conv, CHARSET_ISO_8859_2, "\xA1\xB1")), Hex(std::u16string(u"\u0104\u0105")));
  // The US_ASCII name leads to class 2, the Armenian converter, hence A5 and A4 for the brackets.
  // The literal is split because "a" would otherwise be read as part of the hex escape.
  EXPECT_EQ(Encode(conv, CHARSET_US_ASCII, u"(a)"), "\xA5" "a\xA4");
  // ISO_8859_1 names a class that does not exist; the default (UTF-8, no
  // plug-in) converts instead.
  EXPECT_EQ(Hex(Decode(conv, CHARSET_ISO_8859_1, "\xC3\xA9")), Hex(std::u16string(u"\u00E9")));
  EXPECT_EQ(conv->Plugin(CHARSET_ISO_8859_1), nullptr);
  // With a default that has a plug-in, that plug-in takes the slot.
  ASSERT_EQ(conv->SetDefaultCharset(CHARSET_EUC_KR), MW_OK);
  EXPECT_EQ(Hex(Decode(conv, CHARSET_ISO_8859_1, "\xB0\xA1")), Hex(std::u16string(u"\uAC00")));
  const auto* taken = conv->Plugin(CHARSET_ISO_8859_1);
  ASSERT_NE(taken, nullptr);
  EXPECT_TRUE(typeid(*taken) == typeid(lpKoreanConverter));
  EXPECT_EQ(Hex(Decode(conv, CHARSET_DEFAULT, "\xB0\xA1")), Hex(std::u16string(u"\uAC00")));
  // Plug-ins keep their component loaded until the converter goes.
  fwComponentManager* cm = fwComponentManager::GetInstance();
  // Called while the converter still holds its plug-ins, so the component must be found again
  // afterwards.
  cm->UnloadIdleComponents();
  fwComponent* lang = cm->FindModuleByName("langplugin");
  ASSERT_NE(lang, nullptr);
  // One object per filled slot: EUC_KR, KS_C_5601_1987, ISO_8859_2,
  // US_ASCII and ISO_8859_1.
  EXPECT_EQ(lang->m_refCount, 5);
}

}  // namespace

// Korean's plug-in admitted to detection claims EUC-KR text (it is handed
// the high bytes only) and nothing else; withdrawn, it is not asked.
TEST_F(LangPlugInRegistry, AnAdmittedKoreanPlugInClaimsEucKrText) {
  mwCharsetConverter* conv = mwCharsetConverter::GetInstance();
  ASSERT_NE(conv, nullptr);
  auto detect = [&](const std::string& bytes) {
    // Starts at a marker value, so a call that reports success without storing an id shows up in
    // the comparison.
    mwCharsetId id = 999;
    EXPECT_EQ(conv->DetectCharset(bytes.data(), int32_t(bytes.size()), &id), MW_OK);
    return id;
  };
  // "한국어 텍스트" in EUC-KR inside markup.
  const std::string euc = "<p>\xC7\xD1\xB1\xB9\xBE\xEE \xC5\xD8\xBD\xBA\xC6\xAE</p>";
  // The same bytes are tried before admission, while admitted and after withdrawal, so the change
  // of answer can come from SetDetection alone.
  EXPECT_EQ(detect(euc), CHARSET_DEFAULT);
  ASSERT_EQ(conv->SetDetection(CHARSET_EUC_KR, 1), MW_OK);
  EXPECT_EQ(detect(euc), CHARSET_EUC_KR);
  uint8_t flag = 0;
  EXPECT_EQ(conv->IsCharsetText(CHARSET_EUC_KR, euc.data(), int32_t(euc.size()), &flag), MW_OK);
  EXPECT_EQ(flag, 1);
  // Latin-1 accents (no pairs, or pairs that are no syllables), a single
  // syllable, a lead without its trail, and UTF-8.
  const std::string others[] = {"caf\xE9 cr\xE8" "me br\xFB" "l\xE9" "e", "\xE9\xE8 \xE0\xF9", "\xC7\xD1",
                                "\xC7\xD1\xB1\xB9\xBE"};
  // The last text splits into C7 D1, B1 B9 and a lone BE: two good syllables do not outweigh the
  // missing trail.
  for (const std::string& text : others) EXPECT_EQ(detect(text), CHARSET_DEFAULT) << Hex(text);
  // The Korean plug-in is still admitted here, so this also checks that it does not take UTF-8
  // text away from CHARSET_UTF_8.
  EXPECT_EQ(detect("\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xED\x85\x8D\xEC\x8A\xA4\xED\x8A\xB8"), CHARSET_UTF_8);
  ASSERT_EQ(conv->SetDetection(CHARSET_EUC_KR, 0), MW_OK);
  EXPECT_EQ(detect(euc), CHARSET_DEFAULT);
}
