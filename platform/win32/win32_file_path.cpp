// The device root and the folding of device paths into it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/win32_file.h"
#include "platform/win32/win32_file_folders.h"
#include "platform/win32/win32_strings.h"
#include "platform/win32/win32_text.h"

#ifndef CORVANE_DEFAULT_ROOT
#define CORVANE_DEFAULT_ROOT "device"
#endif

namespace corvane::win32 {
namespace {

struct RootState {
  std::mutex lock;
  const char* current = nullptr;  // never freed: callers may keep the pointer
  const char* chosen = nullptr;   // set by Corvane_SetDeviceRoot
  std::vector<const char*> earlier;  // kept so that old answers stay valid
};

RootState& Root() {
  static RootState* state = new RootState;
  return *state;
}

std::string Absolute(std::string path) {
  if (path.empty()) path = ".";
  if (path[0] != '/') {
    std::vector<char> cwd(4096);
    while (!getcwd(cwd.data(), cwd.size())) {
      if (errno != ERANGE) break;
      cwd.resize(cwd.size() * 2);
    }
    path = std::string(cwd.data()) + "/" + path;
  }
  // Tidy "." and ".." and repeated separators lexically.
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

void MakeFolders(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      std::string prefix = path.substr(0, i);
      mkdir(prefix.c_str(), 0777);
    }
  }
}

}  // namespace

bool DevicePathToUtf8(const char16_t* devicePath, std::string& out) {
  out.clear();
  if (!devicePath) return false;
  return Utf16ToUtf8(std::u16string_view(devicePath), out);
}

bool FoldDevicePath(std::string_view path, std::string& out, std::string* lastComponent, bool mayCreate) {
  out.clear();
  if (lastComponent) lastComponent->clear();
  if (path.find('\0') != std::string_view::npos) return false;
  // A drive ("C:") means nothing on this device: the path is taken from the root.
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    path.remove_prefix(2);
  }
  // The parts are views into `path`, which outlives the call.
  std::vector<std::string_view> parts;
  parts.reserve(size_t(std::count_if(path.begin(), path.end(), [](char c) { return c == '/' || c == '\\'; })) + 1);
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find_first_of("/\\", i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();  // never above the root
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string current = Corvane_DeviceRoot();
  bool exists = true;
  struct stat st;
  // The longest leading part of the path that exists as it is written
  // needs no folding: one lstat for a path that exists, two for a new
  // file in an existing folder, instead of one per component.
  std::vector<size_t> ends;
  ends.reserve(parts.size());
  std::string whole;
  whole.reserve(current.size() + path.size() + 1);
  whole = current;
  for (std::string_view part : parts) {
    whole += '/';
    whole += part;
    ends.push_back(whole.size());
  }
  if (lastComponent && !parts.empty()) *lastComponent = parts.back();
  // A file about to be made is mostly new, in a folder whose listing is
  // kept: the folder's stat and its listing answer for the file's name, so
  // its own path needs no stat that would fail.
  if (mayCreate && !parts.empty()) {
    std::string folder = parts.size() > 1 ? whole.substr(0, ends[parts.size() - 2]) : current;
    if (IsFolderKept(folder) && lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      const std::string found = FindNameIgnoringCase(folder, std::string(parts.back()), &st);
      folder += '/';
      folder += found.empty() ? parts.back() : std::string_view(found);
      out = std::move(folder);
      return true;
    }
  }
  size_t known = parts.size();
  bool knownStat = false;  // st holds the known part's own stat
  while (known > 0 && !(knownStat = lstat(whole.substr(0, ends[known - 1]).c_str(), &st) == 0)) --known;
  if (known > 0) current = whole.substr(0, ends[known - 1]);
  for (size_t k = known; k < parts.size(); ++k) {
    const std::string part(parts[k]);
    std::string exact = current + "/" + part;
    // (The first part past the known one was just found missing.)
    if (exists && (k == known || lstat(exact.c_str(), &st) != 0)) {
      // A folder that is no symbolic link has the stat just taken.
      const bool fresh = k == known && knownStat && S_ISDIR(st.st_mode);
      std::string folded = FindNameIgnoringCase(current, part, fresh ? &st : nullptr);
      if (folded.empty()) {
        exists = false;
      } else {
        exact = current + "/" + folded;
      }
    }
    current = std::move(exact);
  }
  out = std::move(current);
  return true;
}

}  // namespace corvane::win32

using namespace corvane::win32;

extern "C" const char* Corvane_DeviceRoot(void) {
  RootState& state = Root();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.current) {
    std::string root;
    if (state.chosen) {
      root = state.chosen;
    } else {
      const char* configured = std::getenv("CORVANE_ROOT");
      root = configured && *configured ? configured : CORVANE_DEFAULT_ROOT;
    }
    root = Absolute(root);
    MakeFolders(root);
    state.current = strdup(root.c_str());
  }
  return state.current;
}

extern "C" void Corvane_SetDeviceRoot(const char* hostPath) {
  RootState& state = Root();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.chosen) state.earlier.push_back(state.chosen);
  if (state.current) state.earlier.push_back(state.current);
  state.chosen = hostPath ? strdup(hostPath) : nullptr;
  state.current = nullptr;
}

namespace {
long CopyOut(const std::string& path, char* out, size_t capacity) {
  if (out && path.size() < capacity) {
    std::memcpy(out, path.data(), path.size());
    out[path.size()] = 0;
  }
  return long(path.size());
}
}  // namespace

extern "C" long Corvane_MapDevicePathBufferA(const char* devicePathUtf8, char* out, size_t capacity) {
  std::string folded;
  std::u16string check;
  if (!devicePathUtf8 || !Utf8ToUtf16(devicePathUtf8, check) || !FoldDevicePath(devicePathUtf8, folded)) {
    SetLastError(ERROR_INVALID_NAME);
    return -1;
  }
  return CopyOut(folded, out, capacity);
}

extern "C" long Corvane_MapDevicePathBuffer(const char16_t* devicePath, char* out, size_t capacity) {
  std::string narrow, folded;
  if (!DevicePathToUtf8(devicePath, narrow) || !FoldDevicePath(narrow, folded)) {
    SetLastError(ERROR_INVALID_NAME);
    return -1;
  }
  return CopyOut(folded, out, capacity);
}
