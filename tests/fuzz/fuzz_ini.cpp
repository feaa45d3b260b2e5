// The INI reader and writer over any bytes: the input (cut where its first
// byte says) is parsed as a file and as a change of one key; whatever the
// model then holds, the text Save would write parses whole and gives the
// same text again, so no accepted input or change can make the file lose or
// rename sections and keys on the next load. The settings store then loads
// the same bytes as its file: every text value it reads is the one a line
// that ends in a line end gives (a last line without one was cut, and no
// value of it is read).
#include <cstdlib>
#include <cstring>
#include <string>

#include "middleware/mwRuntime.h"
#include "middleware/services/mwIniFile.h"
#include "middleware/services/mwSettingsStore.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_file_standins.h"

namespace {

std::string Build(const mwIniFile& ini) {
  mwTextBuffer text(500);
  if (!ini.BuildText(&text)) fuzz::Fail();  // the process heap does not run out here
  return text.Length() ? std::string(text.Text(), text.Length()) : std::string();
}

// Splits a piece of the input into three zero-ended texts at its 0 bytes.
struct Change {
  std::string part[3];
  explicit Change(const uint8_t* data, size_t size) {
    int k = 0;
    for (size_t i = 0; i < size && k < 3; ++i) {
      if (data[i] == 0) ++k; else part[k] += char(data[i]);
    }
  }
};

// The settings store over the file's bytes against a model of the lines
// that end in a line end: each key of a section line and key line of the
// input reads the same text through both (or none through both).
void SettingsStore(const std::string& file) {
  const size_t whole = file.rfind('\n') == std::string::npos ? 0 : file.rfind('\n') + 1;
  mwIniFile* complete = new mwIniFile();
  complete->AddRef();
  complete->LoadText(file.data(), whole);
  fuzz::SetWholeFile(file.data(), file.size());
  mwSettingsStore* store = mwSettingsStore::GetInstance();
  if (!store) fuzz::Fail();
  std::string section;
  int probes = 0;
  for (size_t at = 0; at < file.size() && probes < 40;) {
    size_t end = file.find('\n', at);
    if (end == std::string::npos) end = file.size();
    std::string line = file.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.find('\0') != std::string::npos) continue;
    if (line[0] == '[') {
      if (line.size() > 2 && line.back() == ']') section = line.substr(1, line.size() - 2);
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos || section.empty() || eq == 0) continue;
    const std::string key = line.substr(0, eq);
    ++probes;
    char expected[1024] = {};
    const bool known = complete->GetString(section.c_str(), key.c_str(), expected, sizeof expected) == MW_OK &&
                       std::strncmp(expected, "str:", 4) == 0;
    char got[1024] = {};
    const bool read = store->ReadString(section.c_str(), key.c_str(), got, sizeof got);
    if (read != known || (read && std::strcmp(got, expected + 4) != 0)) fuzz::Fail();
  }
  fw_DestroyComponentObjects("middleware");
  fuzz::ClearWholeFile();
  complete->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t cut = data[0] % 4 == 0 && size > 1 ? 1 + data[1] % (size - 1) : size;
  fuzz::Text file(data + 1, cut - 1);
  mwIniFile* ini = new mwIniFile();
  ini->AddRef();
  ini->LoadText(file.data(), file.size());
  if (!file.GuardIntact()) fuzz::Fail();
  SettingsStore(std::string(file.data(), file.size()));
  if (cut < size) {
    Change c(data + cut, size - cut);
    ini->SetString(c.part[0].c_str(), c.part[1].empty() ? nullptr : c.part[1].c_str(), c.part[2].c_str());
  }
  const std::string first = Build(*ini);
  ini->Release();
  if (first.empty()) return 0;
  mwIniFile* again = new mwIniFile();
  again->AddRef();
  // The file on disk ends with one more CR LF after the text.
  std::string written = first + "\r\n";
  if (again->LoadText(written.data(), written.size()) != MW_OK) fuzz::Fail();
  if (Build(*again) != first) fuzz::Fail();
  again->Release();
  return 0;
}
