/*
 * Helpers for the storage code: path tests and splitting, name hashing, string copies, number
 * parsing, and access to the file and settings services. Strings handed out by the splitting,
 * copying and formatting helpers come from fw_Alloc and belong to the caller. Opening and
 * measuring files both go through st_NewFile, whose reference st_ReleaseFile gives back. The clock
 * and the number parser ask the system component first and fall back to local code when there is
 * none.
 */
#include "storage/stUtil.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwMemory.h"
#include "framework/fwISystem.h"
#include "middleware/services/mwFile.h"
#include "middleware/services/mwSettingsStore.h"
#include "platform/win32/win32.h"

bool st_PrefixMatches(const char* text, const char* pattern, int n) {
  if (!text || !pattern) return false;
  for (int i = 0; i < n; ++i) {
    char a = text[i], b = pattern[i];
    if (a == b) {
      // Both strings ended together before n characters, which counts as a match and keeps the
      // loop from reading past the terminators.
      if (!a) return true;
      continue;
    }
    if (a >= 'a' && a <= 'z') {
      char ua = char(a - 32);
      char ub = (b >= 'a' && b <= 'z') ? char(b - 32) : b;
      if (ua == ub) continue;
    }
    return false;
  }
  return true;
}

bool st_HasWpsPrefix(const char* path) { return st_PrefixMatches(path, "wps:/", 5); }

const char* st_StripPath(const char* path) {
  if (!path) return nullptr;
  if (std::strstr(path, "wps:/")) path += 5;
  while (st_IsSeparator(*path)) ++path;
  return path;
}

// The slash in each entry makes the match cover a whole component: "cache/a" and "/cache/a" match,
// "cache" and "cached/a" do not.
bool st_IsSystemFolderPath(const char* stripped) {
  static const char* const kFolders[] = {"cache/", "cookie/", "history/", "scrap/", "push/", "temp/"};
  if (!stripped) return false;
  if (*stripped == '/') ++stripped;
  for (const char* f : kFolders) {
    if (std::strncmp(stripped, f, std::strlen(f)) == 0) return true;
  }
  return false;
}

bool st_FirstComponent(const char* path, char** out) {
  if (out) *out = nullptr;
  if (!path || !out) return false;
  while (st_IsSeparator(*path)) ++path;
  const char* end = path;
  while (*end && !st_IsSeparator(*end)) ++end;
  // A component counts only when a separator follows it: "/a/b" gives "a", while "a" alone gives
  // false and leaves *out null.
  if (!*end || end == path) return false;
  *out = st_StrNDup(path, size_t(end - path));
  return *out != nullptr;
}

bool st_UpperCopy(const char* text, char* buffer) {
  if (!text || !buffer) return false;
  for (size_t i = 0; text[i]; ++i) buffer[i] = (text[i] >= 'a' && text[i] <= 'z') ? char(text[i] - 32) : text[i];
  return true;
}

bool st_Read2(const uint8_t* buffer, uint32_t length, uint32_t* cursor, void* out) {
  if (!buffer || !cursor || !out || length < 2) return false;
  std::memcpy(out, buffer + *cursor, 2);
  *cursor += 2;
  return true;
}

bool st_Read4(const uint8_t* buffer, uint32_t length, uint32_t* cursor, void* out) {
  if (!buffer || !cursor || !out || length < 4) return false;
  std::memcpy(out, buffer + *cursor, 4);
  *cursor += 4;
  return true;
}

uint32_t st_NameHash(const char* name) {
  if (!name) return 0;
  uint32_t h = 1;
  // Bytes from 0x80 up are sign-extended before being added, and the sum wraps at 32 bits. "a"
  // gives 97 + 1 * 65599 = 65696. Letter case changes the hash.
  for (const char* p = name; *p; ++p) h = uint32_t(int32_t(int8_t(*p))) + h * 0x1003Fu;
  return h;
}

// Copies exactly n bytes without stopping at a terminator, so text must have n readable bytes.
char* st_StrNDup(const char* text, size_t n) {
  if (!text) return nullptr;
  char* p = static_cast<char*>(fw_Alloc(n + 1));
  if (!p) return nullptr;
  std::memcpy(p, text, n);
  p[n] = 0;
  return p;
}

char* st_StrDup(const char* text) { return text ? st_StrNDup(text, std::strlen(text)) : nullptr; }

char* st_Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // The first vsnprintf uses up the list it is given, so a second pass for long text needs args
  // untouched.
  va_copy(copy, args);
  // Store file names and the like fit the local buffer: formatted once.
  char local[256];
  int n = std::vsnprintf(local, sizeof local, format, copy);
  va_end(copy);
  char* p = n >= 0 ? static_cast<char*>(fw_Alloc(size_t(n) + 1)) : nullptr;
  // n leaves out the terminator: 255 characters still fit the local buffer, 256 are formatted
  // again straight into the allocation.
  if (p && size_t(n) < sizeof local) {
    std::memcpy(p, local, size_t(n) + 1);
  } else if (p) {
    std::vsnprintf(p, size_t(n) + 1, format, args);
  }
  va_end(args);
  return p;
}

uint32_t st_Tick() {
  if (ISystem* sys = fw_GetSystem()) {
    uint32_t t = 0;
    if (fw_Succeeded(sys->GetTickCount(&t))) return t;
  }
  return GetTickCount();
}

int32_t st_AtoI(const char* text) {
  if (!text) return 0;
  if (ISystem* sys = fw_GetSystem()) return sys->AtoI(text);
  while (*text == ' ' || (*text >= 9 && *text <= 13)) ++text;
  bool negative = false;
  if (*text == '-' || *text == '+') negative = (*text++ == '-');
  // Unsigned arithmetic makes too many digits wrap instead of overflowing a signed value.
  uint32_t v = 0;
  while (*text >= '0' && *text <= '9') v = v * 10u + uint32_t(*text++ - '0');
  return int32_t(negative ? 0u - v : v);
}

mwSettingsStore* st_Settings() { return mwSettingsStore::GetInstance(); }

IFileSystem* st_FileSystem() { return mwFileSystem::GetInstance(); }

IFile* st_NewFile() {
  auto* f = new (std::nothrow) mwFile();
  if (f) f->AddRef();
  return f;
}

void st_ReleaseFile(IFile* file) {
  if (file) file->Release();
}

IFile* st_OpenFile(const char* path, const char* mode, const char* otherwise) {
  IFile* f = st_NewFile();
  if (!f) return nullptr;
  // The second mode is tried only if the first fails and otherwise is not null.
  if (fw_Succeeded(f->Open(path, mode)) || (otherwise && fw_Succeeded(f->Open(path, otherwise)))) return f;
  st_ReleaseFile(f);
  return nullptr;
}

int32_t st_PlatformFileSize(const char* path) {
  IFile* f = st_NewFile();
  if (!f) return -1;
  int32_t size = -1;
  if (fw_Succeeded(f->Open(path, "rb"))) {
    // A failed Tell may have changed size, so it is set back to -1; an empty file gives 0.
    if (!fw_Succeeded(f->Seek(2, 0)) || !fw_Succeeded(f->Tell(&size))) size = -1;
    f->Close();
  }
  st_ReleaseFile(f);
  return size;
}
