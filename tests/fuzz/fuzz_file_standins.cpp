// The file object and the port's path functions as the INI and storage
// harnesses have them: no files at all. The harnesses only parse and build
// bytes in memory, so each of these answers failure.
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
char* mwFile::ReadWholeFile(const char*, size_t* length, const char*) {
  if (length) *length = 0;
  return nullptr;
}

fwResult fw_DeleteFile(const char*) { return FW_FAIL; }
int fw_MapPath(char16_t* out, const char*) {
  if (out) out[0] = 0;
  return 0;
}
extern "C" long Corvane_MapDevicePathBuffer(const char16_t*, char*, size_t) { return -1; }
