// Helpers of the XML tests: UTF-8 views of UTF-16 texts, the canonical dump
// that tests/framework/xml/etree_tool.py also writes, a scratch device root and the
// Python reference tool.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "framework/xml/fwXml.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_strings.h"

namespace xmltest {

// Lowers the writer's length limit for one scope.
struct LengthLimit {
  size_t previous;
  explicit LengthLimit(size_t units) : previous(fw_XmlSetLengthLimit(units)) {}
  ~LengthLimit() { fw_XmlSetLengthLimit(previous); }
};

inline std::string U8(const char16_t* s) {
  std::string out;
  if (s) corvane::win32::Utf16ToUtf8(std::u16string_view(s), out);
  return out;
}

inline std::string Esc(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

inline std::string Strip(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\n' || s[a] == '\t' || s[a] == '\r')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\n' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

// One line per item, as etree_tool.py writes it (clears are left out).
inline void Dump(const fwXmlNode& n, std::vector<std::string>& out) {
  out.push_back("E " + Esc(U8(n.GetName())));
  std::map<std::string, std::string> attributes;
  for (int i = 0; i < n.NAttribute(); ++i)
    attributes[U8(n.GetAttributeName(i))] = U8(n.GetAttributeValue(i));
  for (auto& [k, v] : attributes) out.push_back("A " + Esc(k) + "=" + Esc(v));
  for (int i = n.NAttribute(); i < n.NElement(); ++i) {
    fwXmlContents c = n.EnumContents(i);
    if (c.kind == FW_XML_KIND_TEXT) {
      std::string t = Strip(U8(c.text));
      if (!t.empty()) out.push_back("T " + Esc(t));
    } else if (c.kind == FW_XML_KIND_CHILD) {
      Dump(c.child, out);
    }
  }
  out.push_back("/E");
}

inline std::string DumpText(const fwXmlNode& n) {
  std::vector<std::string> lines;
  Dump(n, lines);
  std::string s;
  for (auto& l : lines) s += l + "\n";
  return s;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline bool WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(f);
}

// Runs the reference tool; false when Python or the tool failed.
inline bool RunTool(const std::string& args) {
  std::string cmd = "/usr/bin/python3 " CORVANE_SOURCE_DIR "/tests/framework/xml/etree_tool.py " + args;
  return std::system(cmd.c_str()) == 0;
}

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

// A fresh device root for the test; device paths "/name" land in it.
class ScratchRoot {
 public:
  ScratchRoot() {
    path_ = (std::filesystem::temp_directory_path() /
             ("corvane-xml-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++)))
                .string();
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    Corvane_SetDeviceRoot(path_.c_str());
  }
  ~ScratchRoot() {
    Corvane_SetDeviceRoot(nullptr);
    std::filesystem::remove_all(path_);
  }
  // The host path of a device path.
  std::string Host(const std::u16string& device) const {
    std::string out;
    Corvane_MapDevicePath(device.c_str(), out);
    return out;
  }

 private:
  std::string path_;
  static inline int counter_ = 0;
};

}  // namespace xmltest
