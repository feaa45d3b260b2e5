// The saved-login seal for the page-item harness, which parses and builds
// list texts in memory with no files and no device key: "sealing" writes the
// marker and the password's bytes in hex, and opening reads them back, so a
// list still reads back into the very same text. A marked text that is not
// such hex opens to no password, as a text sealed under another key does; a
// text without the marker is a password written before sealing.
#include <cstring>
#include <string>

#include "framework/fwString.h"
#include "ui/pages/uiLoginSeal.h"

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

bool ui_LoginSeal(const char* password, fwString* out) {
  if (!out) return false;
  out->Empty();
  if (!password || !*password) return true;
  static const char kDigits[] = "0123456789abcdef";
  std::string text = kLoginSealMarker;
  for (const char* p = password; *p; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 15]);
  }
  out->Append(text.c_str());
  return true;
}

std::string ui_LoginOpen(const char* text) {
  if (!text) return std::string();
  const size_t marker = std::strlen(kLoginSealMarker);
  if (std::strncmp(text, kLoginSealMarker, marker) != 0) return text;
  std::string password;
  for (const char* p = text + marker; p[0]; p += 2) {
    const int high = HexDigit(p[0]);
    const int low = p[1] ? HexDigit(p[1]) : -1;
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::string();
    password.push_back(static_cast<char>(high * 16 + low));
  }
  return password;
}

void ui_LoginSeal_ForgetKey() {}
