// The read-only registry over "\Windows\registry.reg" (see win32_registry.h).
#include "platform/win32/win32_registry.h"
#include "platform/win32/win32_strings.h"

#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "platform/win32/win32_file.h"
#include "platform/win32/win32_text.h"

namespace {

// Open keys live here as plain numbers mapped to paths; a handle points at no object. `lock`
// guards both the map and the counter, so opens, lookups and closes may come from different
// threads.
struct OpenKeys {
  std::mutex lock;
  std::map<uintptr_t, std::string> names;  // handle -> full key path, lower case
  // Counting starts above zero and far below the root values at 0x80000000, which RootName tests
  // first.
  uintptr_t next = 0x1000;
};

// Built on first use and left allocated, so calls made while static objects are being destroyed
// still find the table.
OpenKeys& Keys() {
  static OpenKeys* keys = new OpenKeys;
  return *keys;
}

// Folds ASCII letters only. The bytes of a longer UTF-8 sequence are all 0x80 or above and pass
// through unchanged, so accented letters still compare by case.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return s;
}

// The names are lower case because ReadKey compares them with a lowered section header.
const char* RootName(HKEY key) {
  switch (reinterpret_cast<uintptr_t>(key)) {
    case 0x80000000u: return "hkey_classes_root";
    case 0x80000001u: return "hkey_current_user";
    case 0x80000002u: return "hkey_local_machine";
    case 0x80000003u: return "hkey_users";
    default: return nullptr;
  }
}

// The full path of an open key or a root; empty when the key is unknown.
std::string KeyPath(HKEY key) {
  if (const char* root = RootName(key)) return root;
  OpenKeys& k = Keys();
  std::lock_guard lock(k.lock);
  auto it = k.names.find(reinterpret_cast<uintptr_t>(key));
  // The path is copied while the lock is held, so a later RegCloseKey cannot pull it from under
  // the caller.
  return it == k.names.end() ? std::string() : it->second;
}

// `type` tells which member counts: `number` for REG_DWORD, `text` for REG_SZ. `text` leaves the
// terminator out of its length.
struct Value {
  DWORD type;
  uint32_t number;
  std::u16string text;
};

// Reads one key's values from the file; false when the file or the key is missing.
bool ReadKey(const std::string& path, std::map<std::string, Value>* values) {
  // `path` must already be lower case, as only the file's side is lowered here. With null `values`
  // this is a pure existence test, which is how RegOpenKeyExW uses it.
  std::string file;
  if (!Corvane_MapDevicePath(u"\\Windows\\registry.reg", file)) return false;
  std::ifstream in(file);
  if (!in) return false;
  bool found = false;
  bool inKey = false;
  std::string line;
  while (std::getline(in, line)) {
    // With CRLF line ends the '\r' would otherwise count as a bad hex digit or hide a text's
    // closing quote.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t end = line.rfind(']');
      inKey = end != std::string::npos && Lower(line.substr(1, end - 1)) == path;
      // The scan runs on to the end of the file, so a key listed twice has its values merged, the
      // later one winning.
      found = found || inKey;
      continue;
    }
    if (!inKey || !values || line[0] != '"') continue;
    size_t close = line.find('"', 1);
    if (close == std::string::npos || close + 1 >= line.size() || line[close + 1] != '=') continue;
    std::string name = Lower(line.substr(1, close - 1));
    std::string data = line.substr(close + 2);
    Value v{};
    if (data.rfind("dword:", 0) == 0) {
      std::string digits = data.substr(6);
      // One to eight hex digits fit 32 bits and keep std::stoul from throwing. A malformed value
      // is skipped, so a query reports it as not found.
      if (digits.empty() || digits.size() > 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        continue;
      }
      v.type = REG_DWORD;
      v.number = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
    } else if (data.size() >= 2 && data.front() == '"' && data.back() == '"') {
      std::string text;
      for (size_t i = 1; i + 1 < data.size(); ++i) {
        // A backslash yields the character after it: "a\"b" gives a"b. The bound excludes the
        // closing quote, so in "C:\" the backslash stays literal.
        if (data[i] == '\\' && i + 2 < data.size()) ++i;
        text += data[i];
      }
      v.type = REG_SZ;
      corvane::win32::Utf8ToUtf16(text, v.text);
    } else {
      continue;
    }
    (*values)[name] = v;
  }
  return found;
}

std::string Utf8(LPCWSTR s) {
  std::string out;
  if (s) corvane::win32::Utf16ToUtf8(std::u16string_view(s), out);
  return out;
}

}  // namespace

// A key opens only if the file has a section header for exactly that path; a parent known just
// from its subkeys' headers is not found. The option and access arguments are ignored.
extern "C" LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, DWORD, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::string path = KeyPath(key);
  if (path.empty()) return ERROR_INVALID_HANDLE;
  std::string sub = Lower(Utf8(subKey));
  while (!sub.empty() && sub.front() == '\\') sub.erase(sub.begin());
  while (!sub.empty() && sub.back() == '\\') sub.pop_back();
  if (!sub.empty()) path += "\\" + sub;
  if (!ReadKey(path, nullptr)) return ERROR_FILE_NOT_FOUND;
  OpenKeys& k = Keys();
  std::lock_guard lock(k.lock);
  // Each open takes a new number, even for a path already open, so every handle is closed on its
  // own.
  uintptr_t handle = k.next;
  k.next += 4;
  k.names[handle] = path;
  *result = reinterpret_cast<HKEY>(handle);
  return ERROR_SUCCESS;
}

extern "C" LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, BYTE* data, LPDWORD dataSize) {
  std::string path = KeyPath(key);
  if (path.empty()) return ERROR_INVALID_HANDLE;
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  std::map<std::string, Value> values;
  if (!ReadKey(path, &values)) return ERROR_FILE_NOT_FOUND;
  auto it = values.find(Lower(Utf8(valueName)));
  if (it == values.end()) return ERROR_FILE_NOT_FOUND;
  const Value& v = it->second;
  if (type) *type = v.type;
  // Text is measured in bytes with its terminator: "abc" takes (3 + 1) * 2 = 8.
  const DWORD size = v.type == REG_DWORD ? 4u : static_cast<DWORD>((v.text.size() + 1) * sizeof(char16_t));
  if (!dataSize) return ERROR_SUCCESS;
  // The caller's capacity must be read before the needed size overwrites it. That size is stored
  // even when ERROR_MORE_DATA follows, so the caller can allocate and ask again.
  const DWORD room = *dataSize;
  *dataSize = size;
  if (!data) return ERROR_SUCCESS;
  if (room < size) return ERROR_MORE_DATA;
  if (v.type == REG_DWORD) {
    std::memcpy(data, &v.number, 4);
  } else {
    std::memcpy(data, v.text.c_str(), size);
  }
  return ERROR_SUCCESS;
}

extern "C" LONG RegCloseKey(HKEY key) {
  // Roots are not in the table; closing one succeeds and leaves it usable.
  if (RootName(key)) return ERROR_SUCCESS;
  OpenKeys& k = Keys();
  std::lock_guard lock(k.lock);
  return k.names.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
