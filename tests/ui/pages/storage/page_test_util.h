// Builders for page items in the page-storage tests.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "framework/port/fwFile.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_strings.h"

#include "tests/common/testhost/testhost.h"
#include "ui/pages/uiLoginSeal.h"
#include "ui/pages/uiPageItem.h"

namespace pagetest {

// A saved login's element as the list file holds it (PASSWORD as given).
inline std::string Login(int index, const std::string& title, const std::string& url, const std::string& user,
                         const std::string& password, int excepted) {
  return "<PAGEITEM>\n\t<TYPE>USERINFO</TYPE>\n\t<INDEX>" + std::to_string(index) +
         "</INDEX>\n\t<PARENTINDEX>4</PARENTINDEX>\n\t<TITLE>" + title + "</TITLE>\n\t<URL>" + url +
         "</URL>\n\t<USERNAME>" + user + "</USERNAME>\n\t<PASSWORD>" + password + "</PASSWORD>\n\t<EXCEPTED>" +
         std::to_string(excepted) + "</EXCEPTED>\n\t<PROPERTY>_NONE_</PROPERTY>\n\t<DATE>0</DATE>\n</PAGEITEM>\n";
}

// The PASSWORD contents of a list text, in file order.
inline std::vector<std::string> PasswordTexts(const std::string& text) {
  std::vector<std::string> out;
  const std::string open = "<PASSWORD>", close = "</PASSWORD>";
  for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
    at += open.size();
    size_t end = text.find(close, at);
    if (end == std::string::npos) break;
    out.push_back(text.substr(at, end - at));
  }
  return out;
}

// The list text with every sealed PASSWORD content replaced by the password
// it opens to under the current device key (a failure to open leaves it
// empty); other contents are kept.
inline std::string Unsealed(const std::string& text) {
  std::string out = text;
  const std::string open = "<PASSWORD>", close = "</PASSWORD>";
  for (size_t at = out.find(open); at != std::string::npos; at = out.find(open, at)) {
    at += open.size();
    size_t end = out.find(close, at);
    if (end == std::string::npos) break;
    std::string content = out.substr(at, end - at);
    if (content.rfind(kLoginSealMarker, 0) != 0) continue;
    std::string opened = ui_LoginOpen(content.c_str());
    out.replace(at, end - at, opened);
    at += opened.size();
  }
  return out;
}

// A host file's bytes ("" when it cannot be read), and whether it exists.
inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

inline uiPageItem* Item(uint32_t type, int32_t index, const char* title, const char* url, uint32_t date = 0) {
  auto* item = new uiPageItem(type);
  item->m_index = index;
  if (title) item->SetTitle(title);
  if (url) item->SetUrl(url);
  item->m_date = date;
  return item;
}

inline uiPageFolder* Folder(int32_t index, const char* title, uint32_t kind = PAGE_LIST_NONE) {
  auto* folder = new uiPageFolder();
  folder->m_index = index;
  if (title) folder->SetTitle(title);
  folder->m_listKind = kind;
  return folder;
}

// The INDEX values of a folder's direct children in order, as "6,7,8".
inline std::string Children(const uiPageFolder* folder) {
  std::string out;
  for (const fwList::Node* n = folder->FirstChild(); n; n = n->next) {
    if (!out.empty()) out += ",";
    out += std::to_string(uiPageFolder::ItemOf(n)->m_index);
  }
  return out;
}

// A temporary device root that the platform uses at once (the platform
// keeps the root it first saw otherwise, and tests of one process would
// share it).
class ScopedRoot {
 public:
  ScopedRoot() { Corvane_SetDeviceRoot(root_.path().c_str()); }
  ~ScopedRoot() { Corvane_SetDeviceRoot(nullptr); }
  const std::string& path() const { return root_.path(); }
  std::string Path(std::string_view relative) const { return root_.Path(relative); }

 private:
  corvane::testhost::DeviceRoot root_;
};

// The host path of a file in the program's folder under the current device
// root; the folders above it are made.
inline std::string ProgramFile(const std::string& relative) {
  std::string folder;
  EXPECT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
  std::string path = folder + "/" + relative;
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), 0755);
  }
  return path;
}

}  // namespace pagetest
