// Small helpers of the storage: the path grammar of "wps:/", text copies on
// the engine heap, byte order, the name hash, and access to the middleware's
// services (settings, file system, file objects, ticks, decimal text).
#pragma once

#include <cstddef>
#include <cstdint>

class IFile;
class IFileSystem;
class mwSettingsStore;

// ---- path grammar
// Character-wise prefix test over n characters: equal, or the text's
// character is a lower-case ASCII letter equal to the pattern's after both
// are upper-cased. Null text or pattern: false; n below 1: true.
bool st_PrefixMatches(const char* text, const char* pattern, int n);
// The five characters "wps:/" at the start, as the prefix test has it.
bool st_HasWpsPrefix(const char* path);
// Skips "wps:/" (when it occurs anywhere in the path, the first five
// characters) and then every leading '/' and '\'.
const char* st_StripPath(const char* path);
// The stripped path names a system-folder volume ("cache/", "cookie/",
// "history/", "scrap/", "push/", "temp/", also with a leading '/').
bool st_IsSystemFolderPath(const char* stripped);
// The first component after leading separators, which must be followed by
// a separator; a copy on the engine heap. False (nothing allocated) else.
bool st_FirstComponent(const char* path, char** out);
// Copies the text with a-z made A-Z and no terminating zero.
bool st_UpperCopy(const char* text, char* buffer);
// Copy 2 or 4 bytes at the cursor as stored and advance it; refuse only a
// buffer shorter than the field.
bool st_Read2(const uint8_t* buffer, uint32_t length, uint32_t* cursor, void* out);
bool st_Read4(const uint8_t* buffer, uint32_t length, uint32_t* cursor, void* out);
inline bool st_IsSeparator(char c) { return c == '/' || c == '\\'; }

// ---- names
// h = 1 (0 for no name); h = c + h * 0x1003F over the characters taken as
// signed bytes, in 32-bit unsigned arithmetic.
uint32_t st_NameHash(const char* name);
constexpr uint32_t kStBuckets = 49;
inline uint32_t st_Bucket(uint32_t hash) { return hash % kStBuckets; }

// ---- engine heap text
char* st_StrDup(const char* text);
char* st_StrNDup(const char* text, size_t n);
// printf into a new engine-heap block; null when out of memory.
char* st_Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- byte order
inline void st_PutLE16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void st_PutLE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}
inline void st_PutBE16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
inline uint16_t st_GetLE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t st_GetLE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint16_t st_GetBE16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

// ---- services
uint32_t st_Tick();
int32_t st_AtoI(const char* text);
mwSettingsStore* st_Settings();
IFileSystem* st_FileSystem();
// A new file object holding one reference (release with st_ReleaseFile).
IFile* st_NewFile();
void st_ReleaseFile(IFile* file);
// A new file object opened with the mode, or with the second mode when the
// first fails (none: no second try); null when neither opens.
IFile* st_OpenFile(const char* path, const char* mode, const char* otherwise = nullptr);
// Size of a platform file through a file object (seek to the end, tell);
// -1 when it cannot be opened.
int32_t st_PlatformFileSize(const char* path);
