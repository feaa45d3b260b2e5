// The stand-in core's charsets through the library's converter.
#include "standins/core/cvCharset.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "framework/engine/fwICharset.h"
#include "framework/ids/mwClassIds.h"
#include "standins/core/cvPage.h"
#include "standins/core/cvPainter.h"

namespace {

// The web's names of the charsets the converter reads, and its ids.
struct CharsetName {
  const char* name;
  mwCharsetId id;
};
// Several names may share one id, and the order of the rows matters: cv_GuessCharset returns the
// first name listed for an id, so 13 comes back as "euc-kr", not "korean".
constexpr CharsetName kNames[] = {
    {"euc-kr", 13},         {"ks_c_5601-1987", 41}, {"ks_c_5601", 40},     {"korean", 13},   {"csksc56011987", 41},
    {"gb2312", 15},         {"gbk", 16},            {"euc-cn", 14},        {"big5", 4},      {"iso-8859-2", 23},
    {"iso-8859-15", 36},    {"shift_jis", 43},      {"euc-jp", 12},        {"iso-2022-jp", 19}, {"iso-2022-kr", 21},
    {"koi8-r", 38},         {"windows-1250", 52},   {"windows-1251", 53},  {"us-ascii", 47},
};

// Expects a name already in lower case. A name accepted here never goes to the library's
// converter, even if the table lists it too.
bool Builtin(const std::string& lower) {
  for (const char* name : {"utf-8", "utf8", "iso-8859-1", "latin1", "latin-1", "l1", "iso8859-1", "iso_8859-1",
                           "windows-1252", "cp1252", "ascii"}) {
    if (lower == name) return true;
  }
  return false;
}

ICharsetConverter* Converter() {
  // A singleton of the library's: it counts no references.
  return static_cast<ICharsetConverter*>(cv_CreateLibraryObject(CLSID_CHARSET_CONVERTER));
}

}  // namespace

std::string cv_DecodeText(const std::string& bytes, const std::string& charset) {
  const std::string lower = cv_Lower(charset);
  // Zero means that no name matched; no row of the table uses it.
  mwCharsetId id = 0;
  for (const CharsetName& n : kNames) {
    if (lower == n.name) id = n.id;
  }
  ICharsetConverter* converter = id && !Builtin(lower) ? Converter() : nullptr;
  // Also taken when the converter cannot be had: "gbk" bytes are then read as UTF-8.
  if (!converter) return cv_ToUtf8FromCharset(bytes, Builtin(lower) ? lower : std::string("utf-8"));
  // The converter reads zero-ended texts: each stretch between zero bytes
  // on its own, a zero byte becoming U+FFFD as the HTML parser has it.
  std::string out;
  size_t at = 0;
  // The end position itself is still visited, and at = end + 1 then ends the loop. For "a\0b"
  // (size 3) at runs 0, 2, 4 and gives "a", U+FFFD, "b"; an empty input makes one pass that adds
  // nothing.
  while (at <= bytes.size()) {
    size_t end = bytes.find('\0', at);
    if (end == std::string::npos) end = bytes.size();
    const std::string part = bytes.substr(at, end - at);
    int32_t units = 0;
    if (!part.empty()) {
      std::u16string wide;
      // The buffer can be sized only once the length is known, so the resize sits between the two
      // calls. If either call fails, only this stretch is read as UTF-8.
      if (fw_Failed(converter->GetDecodedLength(id, part.c_str(), &units)) || units < 0 ||
          (wide.resize(size_t(units) + 1), fw_Failed(converter->Decode(id, part.c_str(), wide.data(), units)))) {
        out += cv_ToUtf8FromCharset(part, "utf-8");
      } else {
        wide.resize(std::min(size_t(units), std::char_traits<char16_t>::length(wide.c_str())));
        out += cv_ToUtf8(wide);
      }
    }
    if (end < bytes.size()) out += "\xEF\xBF\xBD";
    at = end + 1;
  }
  return out;
}

std::string cv_GuessCharset(const std::string& bytes) {
  if (cv_IsUtf8(bytes)) return "utf-8";
  ICharsetConverter* converter = Converter();
  mwCharsetId id = 0;
  // The first 64 KB decide, Korean's plug-in admitted to the detection.
  const int32_t length = int32_t(std::min<size_t>(bytes.size(), 64u << 10));
  if (!converter) return "";
  converter->SetDetection(13, 1);
  if (fw_Failed(converter->DetectCharset(bytes.data(), length, &id))) return "";
  for (const CharsetName& n : kNames) {
    if (n.id == id) return n.name;
  }
  return "";
}

std::string cv_EncodeText(const std::string& utf8, const std::string& charset) {
  const std::string lower = cv_Lower(charset);
  const std::u16string wide = cv_ToUtf16(utf8);
  if (lower == "iso-8859-1" || lower == "latin1" || lower == "latin-1" || lower == "l1" || lower == "iso8859-1" ||
      lower == "iso_8859-1" || lower == "windows-1252" || lower == "cp1252") {
    std::string out;
    for (size_t i = 0; i < wide.size(); ++i) {
      uint32_t c = wide[i];
      // A surrogate pair becomes one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600, written as "&#128512;". A surrogate without its partner is written under its own
      // number.
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
        ++i;
      }
      if (c < 0x100) out.push_back(char(c));
      else out += "&#" + std::to_string(c) + ";";
    }
    return out;
  }
  mwCharsetId id = 0;
  for (const CharsetName& n : kNames) {
    if (lower == n.name) id = n.id;
  }
  ICharsetConverter* converter = id && !Builtin(lower) ? Converter() : nullptr;
  // UTF-8, ASCII and unknown names end here too, with the text unchanged.
  if (!converter || wide.empty()) return utf8;
  // The converter writes zero-ended texts: a zero character ends a field's
  // value as it ends the text.
  int32_t bytes = 0;
  if (fw_Failed(converter->GetEncodedLength(wide.c_str(), &bytes, id)) || bytes < 0) return utf8;
  // One byte more than the reported length, for the ending zero; the size passed to Encode counts
  // it.
  std::string out(size_t(bytes) + 1, '\0');
  if (fw_Failed(converter->Encode(wide.c_str(), out.data(), bytes + 1, id))) return utf8;
  // Drops the ending zero and whatever part of the buffer was not filled.
  out.resize(std::strlen(out.c_str()));
  return out;
}
