// The stand-in core's charsets through the library's converter.
#include "platform/core/cvCharset.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "framework/ids/mwClassIds.h"
#include "platform/core/cvLibraryTables.h"
#include "platform/core/cvPage.h"
#include "platform/core/cvPainter.h"

namespace {

// The web's names of the charsets the converter reads, and its ids.
struct CharsetName {
  const char* name;
  cvCharsetId id;
};
// Names are in lower case because lookups compare them with lower-cased text. Order matters where
// ids repeat: cv_GuessCharset returns the first name for an id, so 13 comes back as "euc-kr", not
// "korean".
constexpr CharsetName kNames[] = {
    {"euc-kr", 13},         {"ks_c_5601-1987", 41}, {"ks_c_5601", 40},     {"korean", 13},   {"csksc56011987", 41},
    {"gb2312", 15},         {"gbk", 16},            {"euc-cn", 14},        {"big5", 4},      {"iso-8859-2", 23},
    {"iso-8859-15", 36},    {"shift_jis", 43},      {"euc-jp", 12},        {"iso-2022-jp", 19}, {"iso-2022-kr", 21},
    {"koi8-r", 38},         {"windows-1250", 52},   {"windows-1251", 53},  {"us-ascii", 47},
};

// Expects a name already in lower case. A name listed here goes to cv_ToUtf8FromCharset and never
// needs the converter.
bool Builtin(const std::string& lower) {
  for (const char* name : {"utf-8", "utf8", "iso-8859-1", "latin1", "latin-1", "l1", "iso8859-1", "iso_8859-1",
                           "windows-1252", "cp1252", "ascii"}) {
    if (lower == name) return true;
  }
  return false;
}

cvICharsetConverter* Converter() {
  // A singleton of the library's: it counts no references.
  return static_cast<cvICharsetConverter*>(cv_CreateLibraryObject(CLSID_CHARSET_CONVERTER));
}

// Decodes the bytes as UTF-8 and accepts them only if the result is byte for byte the same.
bool ValidUtf8(const std::string& bytes) {
  return cv_ToUtf8FromCharset(bytes, "utf-8") == bytes;
}

}  // namespace

std::string cv_DecodeText(const std::string& bytes, const std::string& charset) {
  const std::string lower = cv_Lower(charset);
  cvCharsetId id = 0;
  for (const CharsetName& n : kNames) {
    if (lower == n.name) id = n.id;
  }
  // Id 0 means the name is not in kNames, so the converter is not fetched for it.
  cvICharsetConverter* converter = id && !Builtin(lower) ? Converter() : nullptr;
  // An unknown name, or a table name when no converter can be had, is read as UTF-8.
  if (!converter) return cv_ToUtf8FromCharset(bytes, Builtin(lower) ? lower : std::string("utf-8"));
  // The converter reads zero-ended texts: each stretch between zero bytes
  // on its own, a zero byte becoming U+FFFD as the HTML parser has it.
  std::string out;
  size_t at = 0;
  // The bound includes size() so that the stretch after a final zero byte is visited too. For
  // "a\0" the passes start at 0 and 2, the second with an empty part.
  while (at <= bytes.size()) {
    size_t end = bytes.find('\0', at);
    if (end == std::string::npos) end = bytes.size();
    const std::string part = bytes.substr(at, end - at);
    int32_t units = 0;
    if (!part.empty()) {
      std::u16string wide;
      // The buffer is sized only after the length call succeeds, with one unit more than Decode is
      // told of. A failure affects this stretch alone, which is then read as UTF-8.
      if (fw_Failed(converter->GetDecodedLength(id, part.c_str(), &units)) || units < 0 ||
          (wide.resize(size_t(units) + 1), fw_Failed(converter->Decode(id, part.c_str(), wide.data(), units)))) {
        out += cv_ToUtf8FromCharset(part, "utf-8");
      } else {
        // Drops the spare unit, and anything from the first zero unit on if the decoded text is
        // shorter than announced.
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
  if (ValidUtf8(bytes)) return "utf-8";
  cvICharsetConverter* converter = Converter();
  cvCharsetId id = 0;
  // The first 64 KB decide.
  const int32_t length = int32_t(std::min<size_t>(bytes.size(), 64u << 10));
  if (!converter || fw_Failed(converter->DetectCharset(bytes.data(), length, &id))) return "";
  for (const CharsetName& n : kNames) {
    // An id detected but absent from kNames gives the empty string, the same answer as a failed
    // detection.
    if (n.id == id) return n.name;
  }
  return "";
}
