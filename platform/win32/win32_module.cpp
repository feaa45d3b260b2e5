/*
 * Implements the Win32 module calls on top of dlopen, dlsym and dlclose, using the dynamic
 * loader's own handles as module handles. A UTF-16 name is converted to UTF-8 and turned into a
 * list of host paths, and the first one that opens wins. A mutex-guarded table counts the
 * references taken through LoadLibraryW and caches the program's own handle. Calls given a handle
 * check it against that table before the loader sees it, so a library's handle stops being
 * accepted once its last counted reference is freed.
 */
#include "platform/win32/win32_module.h"
#include "platform/win32/win32_strings.h"

#include <dirent.h>
#include <dlfcn.h>
#include <strings.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/win32_debug.h"
#include "platform/win32/win32_text.h"

namespace corvane::win32 {
namespace {

struct ModuleTable {
  std::mutex lock;
  std::map<void*, unsigned> loaded;  // handle -> our LoadLibraryW references
  // Null until ProgramHandle first runs, then unchanged; read and written under `lock`.
  void* program = nullptr;
};

ModuleTable& Modules() {
  // Allocated once and never deleted, so the table still works for calls made while static objects
  // are being destroyed.
  static ModuleTable* table = new ModuleTable;
  return *table;
}

std::string ExecutablePath() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return std::string();
    // readlink neither terminates the text nor reports truncation. A length equal to the buffer
    // size may mean a cut path, so only a strictly shorter result is accepted; otherwise 4096
    // grows to 8192 and so on.
    if (static_cast<size_t>(length) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(length));
    buffer.resize(buffer.size() * 2);
  }
}

std::string LibraryFolder() {
  const char* configured = std::getenv("CORVANE_LIB_DIR");
  if (configured && *configured) return configured;
  std::string exe = ExecutablePath();
  size_t slash = exe.rfind('/');
  // "/opt/app/run" gives "/opt/app", "/run" gives "/", and an unreadable executable path falls
  // back to the current directory.
  return slash == std::string::npos ? std::string(".") : exe.substr(0, slash == 0 ? 1 : slash);
}

bool EndsWithDll(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return tail == ".dll";
}

// The host files to try for a module name, in order.
std::vector<std::string> Candidates(const std::string& name) {
  std::vector<std::string> paths;
  const std::string folder = LibraryFolder();
  if (EndsWithDll(name)) {
    size_t cut = name.find_last_of("/\\");
    std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
    // The suffix holds no separator, so `base` has at least four characters here.
    // "\Windows\Foo.DLL" becomes "Foo" and then "libFoo.so"; a bare ".dll" leaves nothing and
    // yields no candidates.
    base.resize(base.size() - 4);
    if (base.empty()) return paths;
    const std::string file = "lib" + base + ".so";
    paths.push_back(folder + "/" + file);
    // Library names are not case-sensitive on the device.
    if (access(paths.back().c_str(), F_OK) != 0) {
      if (DIR* dir = opendir(folder.c_str())) {
        std::string best;
        while (struct dirent* entry = readdir(dir)) {
          // Directory order is unspecified, so among several spellings the smallest in byte order
          // is taken, which makes the choice repeatable.
          if (strcasecmp(entry->d_name, file.c_str()) == 0 && (best.empty() || best > entry->d_name)) {
            best = entry->d_name;
          }
        }
        closedir(dir);
        if (!best.empty()) paths.back() = folder + "/" + best;
      }
    }
    return paths;
  }
  if (name.find('/') == std::string::npos && name.find('\\') == std::string::npos) {
    paths.push_back(folder + "/" + name);
  }
  // A name with a backslash but no ".dll" ends up with no candidates, which callers report as
  // ERROR_MOD_NOT_FOUND.
  if (name.find('\\') == std::string::npos) paths.push_back(name);
  return paths;
}

bool NarrowName(LPCWSTR name, std::string& out) {
  if (!name) return false;
  return Utf16ToUtf8(std::u16string_view(name), out) && !out.empty();
}

bool KnownModule(HMODULE module) {
  ModuleTable& table = Modules();
  std::lock_guard<std::mutex> guard(table.lock);
  // The null test matters: before ProgramHandle has run, `table.program` is null too and would
  // match a null module.
  return module && (table.loaded.count(module) != 0 || module == table.program);
}

void* ProgramHandle() {
  ModuleTable& table = Modules();
  std::lock_guard<std::mutex> guard(table.lock);
  if (!table.program) table.program = dlopen(nullptr, RTLD_NOW);
  return table.program;
}

std::u16string ProgramDevicePath() {
  std::u16string out;
  const char* configured = std::getenv("CORVANE_PROGRAM_PATH");
  if (configured && *configured) {
    Utf8ToUtf16(configured, out);
    return out;
  }
  std::string exe = ExecutablePath();
  // Without a slash, rfind gives npos and adding 1 wraps to 0, keeping the whole text.
  // "/opt/x/demo" leads to "\Program Files\demo\demo.exe".
  std::string name = exe.substr(exe.rfind('/') + 1);
  if (name.size() > 4 && (name.compare(name.size() - 4, 4, ".exe") == 0 || name.compare(name.size() - 4, 4, ".EXE") == 0))
    name.resize(name.size() - 4);
  Utf8ToUtf16("\\Program Files\\" + name + "\\" + name + ".exe", out);
  return out;
}

}  // namespace
}  // namespace corvane::win32

using namespace corvane::win32;

extern "C" HMODULE LoadLibraryW(LPCWSTR name) {
  std::string narrow;
  if (!NarrowName(name, narrow)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  for (const std::string& path : Candidates(narrow)) {
    // Opened before the table lock is taken, because a library's constructors run inside dlopen
    // and may call back into these functions.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      Corvane_DebugPrintf("LoadLibraryW: %s: %s\n", path.c_str(), why ? why : "not loaded");
      continue;
    }
    ModuleTable& table = Modules();
    std::lock_guard<std::mutex> guard(table.lock);
    // dlopen answers the same handle for a library that is already open, so a second load raises
    // the count to 2 and two FreeLibrary calls are needed.
    ++table.loaded[handle];
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<HMODULE>(handle);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

extern "C" BOOL FreeLibrary(HMODULE module) {
  void* handle = module;
  {
    ModuleTable& table = Modules();
    std::lock_guard<std::mutex> guard(table.lock);
    // The program's handle is never counted or closed, so freeing it succeeds without effect.
    if (handle && handle == table.program) return TRUE;
    auto it = table.loaded.find(handle);
    if (it == table.loaded.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // Each counted reference matches one dlopen, so dlclose below runs once per successful call.
    // Erasing at zero makes KnownModule refuse the handle from then on.
    if (--it->second == 0) table.loaded.erase(it);
  }
  // Outside the lock for the same reason as dlopen: destructors of the library may run here.
  dlclose(handle);
  return TRUE;
}

extern "C" FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  if (!KnownModule(module)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Names only: a value below 0x10000 would be an ordinal.
  if (reinterpret_cast<uintptr_t>(procName) < 0x10000u || !*procName) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  dlerror();
  void* symbol = dlsym(module, procName);
  if (!symbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

extern "C" FARPROC GetProcAddressW(HMODULE module, LPCWSTR procName) {
  // Passing null keeps the order of checks in GetProcAddress: a bad module still reports
  // ERROR_INVALID_HANDLE, a good one ERROR_PROC_NOT_FOUND.
  if (reinterpret_cast<uintptr_t>(procName) < 0x10000u) return GetProcAddress(module, nullptr);
  std::string narrow;
  if (!Utf16ToUtf8(std::u16string_view(procName), narrow)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return GetProcAddress(module, narrow.c_str());
}

extern "C" HMODULE GetModuleHandleW(LPCWSTR name) {
  if (!name) return reinterpret_cast<HMODULE>(ProgramHandle());
  std::string narrow;
  if (NarrowName(name, narrow)) {
    for (const std::string& path : Candidates(narrow)) {
      // RTLD_NOLOAD answers a handle only when the library is already in the process, so a query
      // never loads anything.
      void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
      if (!handle) continue;
      dlclose(handle);  // RTLD_NOLOAD still counted one reference
      // A library present only because something else linked or opened it is not reported; it must
      // have been loaded through LoadLibraryW.
      if (KnownModule(reinterpret_cast<HMODULE>(handle))) return reinterpret_cast<HMODULE>(handle);
    }
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

extern "C" DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  std::u16string path;
  if (!module || module == ProgramHandle()) {
    path = ProgramDevicePath();
  } else {
    if (!KnownModule(module)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    struct link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    Utf8ToUtf16(map->l_name, path);
  }
  if (!fileName || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The terminator needs a place too: a 10-character path fits in size 11 and answers 10, while
  // size 10 receives 9 characters plus the terminator and answers 10 with the error set.
  if (path.size() + 1 > size) {
    std::copy(path.begin(), path.begin() + (size - 1), fileName);
    fileName[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::copy(path.begin(), path.end(), fileName);
  fileName[path.size()] = 0;
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}
