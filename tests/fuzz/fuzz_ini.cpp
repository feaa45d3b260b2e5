// The INI reader and writer over any bytes: the input (cut where its first
// byte says) is parsed as a file and as a change of one key; whatever the
// model then holds, the text Save would write parses whole and gives the
// same text again, so no accepted input or change can make the file lose or
// rename sections and keys on the next load.
#include <cstdlib>
#include <cstring>
#include <string>

#include "middleware/mwRuntime.h"
#include "middleware/services/mwIniFile.h"
#include "tests/fuzz/fuzz_check.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t cut = data[0] % 4 == 0 && size > 1 ? 1 + data[1] % (size - 1) : size;
  fuzz::Text file(data + 1, cut - 1);
  mwIniFile* ini = new mwIniFile();
  ini->AddRef();
  ini->LoadText(file.data(), file.size());
  if (!file.GuardIntact()) fuzz::Fail();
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
