/*
 * Feeds external programs through temporary files to get reference output, and drives a converter
 * through its length query and its conversion with guard values behind the buffer. UTF-16 text
 * crosses to and from those programs as little-endian bytes, and the hex forms make mismatches
 * readable in test failures. The fixture builds a shared context, component table and registry in
 * that order, since registering the plug-in component needs all three.
 */
#include "tests/middleware/services/charset/charset_test_util.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "library/components/lbComponentTable.h"
#include "framework/fwComponentManager.h"
#include "framework/fwRegistry.h"
#include "framework/fwShared.h"
#include "middleware/services/mwIniFile.h"

namespace charset_test {

namespace {
// The process id keeps parallel test processes apart and the counter separates calls within one
// process. Only a name is made; the caller creates and removes the file.
std::filesystem::path TempFile(const char* tag) {
  static int counter = 0;
  return std::filesystem::temp_directory_path() /
         ("corvane-charset-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + tag);
}
}  // namespace

bool RunCommand(const std::string& command, const std::string& input, std::string* output) {
  std::filesystem::path in = TempFile(".in");
  std::filesystem::path out = TempFile(".out");
  {
    // The inner scope closes the stream, so the input is flushed before the shell opens it.
    std::ofstream f(in, std::ios::binary);
    f << input;
  }
  // The parentheses make the redirections cover the whole command, even a pipeline or a list.
  std::string full = "(" + command + ") < '" + in.string() + "' > '" + out.string() + "' 2>/dev/null";
  int rc = std::system(full.c_str());
  std::ifstream f(out, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  // Filled even when the command fails, so the return value must be checked as well.
  if (output) *output = ss.str();
  std::filesystem::remove(in);
  std::filesystem::remove(out);
  return rc == 0;
}

bool Python(const std::string& program, const std::string& input, std::string* output) {
  std::filesystem::path script = TempFile(".py");
  {
    std::ofstream f(script, std::ios::binary);
    f << program;
  }
  bool ok = RunCommand("/usr/bin/python3 '" + script.string() + "'", input, output);
  std::filesystem::remove(script);
  return ok;
}

std::u16string FromUtf16Le(const std::string& bytes) {
  std::u16string units;
  // An odd last byte is dropped. The bytes AC 20 give 0x20AC; without the uint8_t casts a signed
  // char AC would set the upper bits.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units.push_back(char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
  }
  return units;
}

std::string ToUtf16Le(const std::u16string& text) {
  std::string bytes;
  for (char16_t u : text) {
    bytes.push_back(char(u & 0xFF));
    bytes.push_back(char(u >> 8));
  }
  return bytes;
}

// Only a pointer reaches the converter, so a two-byte charset needs its 0 unit inside `bytes`:
// c_str() adds a single 0 byte.
std::u16string Decode(ICharsetConverter* converter, mwCharsetId charset, const std::string& bytes) {
  int32_t n = -1;
  // A plug-in's own success code comes back unchanged.
  EXPECT_TRUE(fw_Succeeded(converter->GetDecodedLength(charset, bytes.c_str(), &n)));
  if (n < 0) return u"<length failed>";
  // One guard unit follows the n units: for "abc" in UTF-8, out[3] must still hold 0xEEEE
  // afterwards.
  std::u16string out(size_t(n) + 1, u'\xEEEE');
  EXPECT_TRUE(fw_Succeeded(converter->Decode(charset, bytes.c_str(), out.data(), n)));
  EXPECT_EQ(out[size_t(n)], u'\xEEEE') << "a unit written past the length";
  out.resize(size_t(n));
  return out;
}

std::string Encode(ICharsetConverter* converter, mwCharsetId charset, const std::u16string& text) {
  int32_t n = -1;
  // Empty text in UTF-8 ends here too, because its length query fails.
  if (!fw_Succeeded(converter->GetEncodedLength(text.c_str(), &n, charset))) return "<length failed>";
  // Room for n bytes, a terminator and a guard. For U+00E9 in UTF-8 n is 2, so out[2] may become 0
  // but out[3] must stay 0x5A.
  std::string out(size_t(n) + 2, '\x5A');
  EXPECT_TRUE(fw_Succeeded(converter->Encode(text.c_str(), out.data(), n, charset)));
  EXPECT_EQ(out[size_t(n) + 1], '\x5A') << "a byte written past the terminator";
  out.resize(size_t(n));
  return out;
}

std::string Hex(const std::string& bytes) {
  std::string s;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    s += buf;
  }
  return s;
}

std::string Hex(const std::u16string& units) {
  std::string s;
  char buf[8];
  for (char16_t u : units) {
    std::snprintf(buf, sizeof buf, "%04X ", unsigned(u));
    s += buf;
  }
  return s;
}

void ManagerFixture::SetUp() {
  ASSERT_EQ(fw_CreateSharedContext(), 1);
  lb_InstallComponentTable();
  fwComponentManager* cm = fwComponentManager::GetInstance();
  ASSERT_NE(cm, nullptr);
  auto* ini = new mwIniFile();
  *cm->Registry() = ini;
  // Rows 1 and 6 of the built-in table register informal components before
  // row 7 does; their blocks come first.
  uint32_t block = 0;
  ASSERT_EQ(fw_RegisterInformalComponent(Registry(), "browseruiapp", "browseruiapp", &block), 0x40360100u);
  ASSERT_EQ(fw_RegisterInformalComponent(Registry(), "secureprotocol", "secureprotocolplugin", &block),
            0x40360100u);
  fwInitBlock init{};
  fwSharedContext* ctx = fw_GetSharedContext();
  init.sharedBlock = ctx->block;
  ASSERT_EQ(lp_ComponentEntry(&init), 1);
  ASSERT_NE(init.component, nullptr);
  EXPECT_EQ(init.component->RegisterClasses(Registry(), "langplugin"), 0x40300000u);
  // Registering loads nothing: this object only registered.
  ASSERT_EQ(init.component->CanUnload(), 1);
  char text[32] = {};
  // The block is read back from the registry as hex text, which proves that the registration was
  // stored there.
  ASSERT_EQ(ini->GetString("INFORMAL-COMPONENT", "LangPlugIn", text, sizeof text), 0x40360100u);
  m_langBlock = fw_ParseHex(text);
}

void ManagerFixture::TearDown() {
  // TearDown runs even after a failed assertion in SetUp, so the manager may be null here.
  if (fwComponentManager* cm = fwComponentManager::GetInstance()) cm->Stop();
  EXPECT_EQ(mwCharsetConverter::PeekInstance(), nullptr);
}

fwRef* ManagerFixture::Registry() { return fwComponentManager::GetInstance()->Registry(); }

}  // namespace charset_test
