// The file object and the port's path functions as the INI and storage
// harnesses have them: no files at all. The harnesses only parse and build
// bytes in memory, so each of these answers failure; reading a file whole
// answers the one file a harness set (fuzz_file_standins.h), if any.
#include "tests/fuzz/fuzz_file_standins.h"

#include <cstring>
#include <string>

#include "framework/fwMemory.h"
#include "framework/port/fwFile.h"
#include "middleware/services/mwFile.h"
#include "platform/win32/win32.h"

mwFile::~mwFile() = default;
fwResult mwFile::QueryInterface(fwClassId, void** out) {
  if (out) *out = nullptr;
  return MW_FAIL;
}
fwResult mwFile::Open(const char*, const char*) { return MW_FAIL; }
fwResult mwFile::Close() { return MW_FAIL; }
fwResult mwFile::Read(void*, uint32_t, uint32_t* count) {
  if (count) *count = 0;
  return MW_FAIL;
}
fwResult mwFile::Write(const void*, uint32_t, uint32_t* count) {
  if (count) *count = 0;
  return MW_FAIL;
}
fwResult mwFile::Seek(int, int32_t) { return MW_FAIL; }
fwResult mwFile::Tell(int32_t* position) {
  if (position) *position = 0;
  return MW_FAIL;
}
namespace {
std::string g_wholeFile;
bool g_haveWholeFile = false;
}  // namespace
void fuzz::SetWholeFile(const char* bytes, size_t length) {
  g_wholeFile.assign(bytes, length);
  g_haveWholeFile = true;
}
void fuzz::ClearWholeFile() { g_haveWholeFile = false; }
char* mwFile::ReadWholeFile(const char*, size_t* length, const char*) {
  if (length) *length = 0;
  if (!g_haveWholeFile) return nullptr;
  auto* copy = static_cast<char*>(fw_Alloc(g_wholeFile.size() + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, g_wholeFile.data(), g_wholeFile.size());
  copy[g_wholeFile.size()] = 0;
  if (length) *length = g_wholeFile.size();
  return copy;
}

fwResult fw_DeleteFile(const char*) { return FW_FAIL; }
fwResult fw_ReplaceFile(const char*, const char*) { return FW_FAIL; }
int fw_MapPath(char16_t* out, const char*) {
  if (out) out[0] = 0;
  return 0;
}
extern "C" long Corvane_MapDevicePathBuffer(const char16_t*, char*, size_t) { return -1; }
