// The application port's content tables and text helpers: content kinds by
// type and by extension, the media types the view hands on, the save tables,
// case and percent conversion, device schemes, the mailto: parser and the
// widget runner. UI thread only; the tables are constant.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/ids/fwResultCodes.h"
#include "platform/win32/win32.h"
#include "ui/app/base/uiPort.h"

namespace {

// The network's content codes of the image types saved as images (the image
// group is 0x800).
constexpr uint32_t kContentGif = 0x801;
constexpr uint32_t kContentBmp = 0x802;
constexpr uint32_t kContentJpeg = 0x803;
constexpr uint32_t kContentTiff = 0x804;
constexpr uint32_t kContentGraymap = 0x808;
constexpr uint32_t kContentPng = 0x80a;
constexpr uint32_t kContentWbmp = 0x80e;

struct KindRow {
  const char* text;
  uint32_t kind;
};

// Searched from the top for a row contained in the content type, so the order decides when several
// rows fit: "audio/streaming" gives 3 from "audio" and does not get as far as "streaming" with 9.
const KindRow kKindByType[] = {
    {"image", 1},        {"picture", 1},       {"phone:wallpaper", 1}, {"phone:video", 1},
    {"phone:screensaver", 1}, {"phone:game", 1}, {"animation", 1},     {"phone:audio", 3},
    {"phone:ringtone", 3}, {"audio", 3},        {"melody", 3},         {"voice", 3},
    {"ringtone", 3},     {"address card", 4},  {"drm", 7},            {"streaming", 9},
};

// Compared whole and with case, so the entries are lower case and carry no dot: "jpg" gives 1,
// while ".jpg" and "JPG" find no row.
const KindRow kKindByExtension[] = {
    {"gif", 1}, {"jpeg", 1}, {"jpg", 1},    {"png", 1}, {"bmp", 1}, {"wbmp", 1}, {"nbmp", 1},
    {"thx", 1}, {"k3g", 1},  {"pmd", 3},    {"mid", 3}, {"x-midi", 3}, {"qcp", 3}, {"mmf", 3},
    {"cmx", 3}, {"mp3", 8},  {"sis", 2},    {"vcf", 4}, {"dm", 7},   {"drm", 7},
};

// Compared whole, so a type with parameters behind it, such as "audio/mpeg; a=b", does not match.
const char* const kMediaTypes[] = {
    "audio/3gpp",      "audio/3gpp2",     "audio/aac",        "audio/mpeg",    "audio/x-aac",
    "audio/x-m4a",     "audio/amr",       "audio/evrc",       "audio/x-midi",  "audio/mid",
    "audio/midi",      "audio/mp3",       "audio/x-mpeg",     "audio/x-mpg",   "audio/mp4",
    "audio/mp4a-latm", "audio/qcelp",     "audio/vnd.qcelp",  "audio/wav",     "audio/x-wav",
    "audio/x-ms-wma",  "video/3gpp",      "video/3gpp2",      "video/h263-2000", "video/h264",
    "video/mpeg",      "video/mpg",       "video/x-mpeg",     "video/mp4",     "video/mp4v-es",
    "video/x-ms-asf",  "video/x-ms-wm",   "video/x-ms-wmv",   "application/x-midi", "midi/mid",
};

// Matched as substrings with case, which is why "audio/amr" and "audio/AMR" both stand here. The
// caller needs just a yes or no, so the order has no effect.
const char* const kSavableTypes[] = {
    "image/bmp",      "image/jpeg",     "image/png",          "image/gif",        "audio/mid",
    "audio/midi",     "audio/wav",      "audio/x-wav",        "audio/mp3",        "audio/mpeg",
    "audio/aac",      "audio/amr",      "audio/3gpp",         "audio/3gpp2",      "audio/mp4",
    "audio/AMR",      "audio/sp-midi",  "image/vnd.wap.wbmp", "video/mpeg",       "video/3gpp",
    "video/3gpp2",    "video/mp4",      "application/x-smaf", "application/vnd.smaf", "application/x-pmd",
    "application/mp4", "application/3gp", "application/3g2",  "application/mp3",
    "application/vnd.oma.drm.message", "audio/x-ms-wma", "application/widget",
};

const char* const kRefusedInline[] = {
    "application/vnd.oma.dd+xml", "text/vnd.sun.j2me.app-descriptor", "application/ram",
    "audio/x-pn-realaudio",       "application/sdp",                  "text/x-vcard",
};

struct ExtensionRow {
  const char* type;
  const char* extension;
};

// Serves both ui_PortGetExtensionForType and ui_PortNormalizeType, and the first row contained in
// the text wins. A new or moved row can therefore change the normalised types as well as the
// extensions.
const ExtensionRow kTypeExtensions[] = {
    {"image/bmp", "bmp"},
    {"image/jpeg", "jpg"},
    {"image/png", "png"},
    {"image/gif", "gif"},
    {"audio/mid", "mid"},
    {"audio/midi", "mid"},
    {"audio/wav", "wav"},
    {"audio/x-wav", "wav"},
    {"audio/mp3", "mp3"},
    {"audio/mpeg", "mp3"},
    {"audio/aac", "aac"},
    {"audio/amr", "amr"},
    {"audio/3gpp", "3gp"},
    {"audio/3gpp2", "3gp"},
    {"audio/mp4", "mp4"},
    {"audio/AMR", "amr"},
    {"audio/sp-midi", "mid"},
    {"image/vnd.wap.wbmp", "wbmp"},
    {"text/vnd.sun.j2me.app-descriptor", "jad"},
    {"application/java-archive", "jar"},
    {"video/mpeg", "mp4"},
    {"video/3gpp", "3gp"},
    {"video/3gpp2", "3gp"},
    {"video/mp4", "mp4"},
    {"application/x-smaf", "mmf"},
    {"application/vnd.smaf", "mmf"},
    {"application/x-pmd", "pmd"},
    {"application/mp4", "mp4"},
    {"application/3gp", "3gp"},
    {"application/3g2", "3gp"},
    {"application/mp3", "mp3"},
    {"application/vnd.oma.dd+xml", "dd"},
    {"application/vnd.oma.drm.message", "udm"},
    {"application/ram", "ram"},
    {"audio/x-pn-realaudio", "ram"},
    {"application/sdp", "sdp"},
    {"text/x-vcard", "vcf"},
    {"audio/x-ms-wma", "wma"},
};

// Some entries leave out the part before the slash. "vnd.ms-powerpoint" must stay above
// "ms-powerpoint", which it contains, or "application/vnd.ms-powerpoint" would be reduced to the
// shorter name.
const char* const kDocumentTypes[] = {
    "msword",      "pdf",         "ms-excel",       "vnd.ms-powerpoint", "ms-powerpoint",
    "x-hwp",       "x-hun2kl",    "audio/aiff",     "audio/basic",       "audio/imelody",
    "text/x-co-desc", "text/x-vmel", "application/octet-stream",
};

// The codes that ui_PortGetDeviceSchemeCode hands out. "mailto:" must keep 12, because
// ui_PortDispatchDeviceScheme tests for that number.
const KindRow kDeviceSchemes[] = {
    {"device:gpsone", 2}, {"rtsp://", 4}, {"tel:", 5},     {"vtel:", 6},    {"cti:", 7},
    {"sms:", 8},          {"smsto:", 9},  {"mms:", 10},    {"mmsto:", 11},  {"mailto:", 12},
    {"cmshop:", 13},      {"wtai://", 3}, {"device://", 14},
};

// Returns the table's own string, not a position inside `text`, so the result stays valid when the
// caller then overwrites `text` with it.
template <size_t N>
const char* FirstContained(const char* text, const char* const (&table)[N]) {
  if (!text) return nullptr;
  for (const char* entry : table)
    if (strstr(text, entry)) return entry;
  return nullptr;
}

// Copies `text` with its NUL when it fits.
bool CopyText(char* buffer, size_t size, const char* text) {
  // The NUL counts towards the size, so "abc" needs 4 bytes. The test comes before the copy, so a
  // buffer that is too small is left as it was, not filled with a cut text.
  size_t length = strlen(text);
  if (!buffer || length + 1 > size) return false;
  memcpy(buffer, text, length + 1);
  return true;
}

// The mailto texts live on the system allocator.
char* AllocText(const std::string& text) {
  // An empty text still gets a block of one byte for its NUL, so a null result means that the
  // allocation failed. The block must go back through the same system's Free, as ui_PortFreeMailto
  // does.
  char* block = static_cast<char*>(fw_GetSystem()->Alloc(text.size() + 1));
  if (block) memcpy(block, text.c_str(), text.size() + 1);
  return block;
}

// Lets the parser and ui_PortFreeMailto walk the record's six pointers as an array. The assertion
// stops the build when the record's size changes, but not when fields swap places: their order
// must match the `values` array in ui_PortParseMailto.
char** MailtoFields(uiMailtoRecord* record) {
  static_assert(sizeof(uiMailtoRecord) == 6 * sizeof(char*));
  return &record->to;
}

// Windows command-line quoting of one argument, so that the runner's
// argument splitting gives the path back whole.
std::u16string QuoteArgument(const std::u16string& argument) {
  std::u16string out = u"\"";
  size_t backslashes = 0;
  for (char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    // In front of a quote the run is doubled and one more backslash escapes the quote itself, so
    // one backslash and a quote become three backslashes and a quote. Before other characters the
    // run is put back unchanged.
    if (c == u'"') out.append(backslashes * 2 + 1, u'\\');
    else out.append(backslashes, u'\\');
    backslashes = 0;
    out += c;
  }
  // A run at the end stands before the closing quote and must be doubled, or its last backslash
  // would escape that quote and leave the argument open.
  out.append(backslashes * 2, u'\\');
  out += u'"';
  return out;
}

}  // namespace

// ---- Content kinds and media types ----------------------------------------

uint32_t ui_GetContentKindByMime(const char* contentType) {
  if (!contentType) return CONTENT_KIND_NONE;
  // The first contained row decides: "application/vnd.oma.drm.message" holds none of the rows
  // above "drm" and gives 7.
  for (const KindRow& row : kKindByType)
    if (strstr(contentType, row.text)) return row.kind;
  return CONTENT_KIND_NONE;
}

uint32_t ui_GetContentKindByExtension(const char* extension) {
  if (!extension) return CONTENT_KIND_NONE;
  for (const KindRow& row : kKindByExtension)
    if (strcmp(extension, row.text) == 0) return row.kind;
  return CONTENT_KIND_NONE;
}

bool ui_PortIsMediaType(const char* contentType) {
  if (!contentType) return false;
  for (const char* type : kMediaTypes)
    if (strcmp(contentType, type) == 0) return true;
  return false;
}

// ---- Save operations --------------------------------------------------------

fwResult ui_PortGetSaveFolderByCode(uint32_t code, uintptr_t, char* buffer, size_t size) {
  // An unlisted code keeps this folder and still succeeds; failure means that the buffer was null
  // or too small.
  const char* folder = "SaveItem/Unknown/";
  switch (code) {
    case 516: folder = "SaveItem/MP3/"; break;
    case 521:
    case 523: folder = "SaveItem/Sound/"; break;
    case kContentGif:
    case kContentBmp:
    case kContentJpeg:
    case kContentTiff:
    case kContentGraymap:
    case kContentPng:
    case kContentWbmp: folder = "SaveItem/Image/"; break;
    default: break;
  }
  return CopyText(buffer, size, folder) ? FW_PORT_OK : FW_PORT_FAIL;
}

uint32_t ui_PortGetSaveFolderByMime(uintptr_t, const char* contentType, uintptr_t, char* buffer, size_t size) {
  const char* folder = "SaveItem/Unknown/";
  // A null type, or one with neither word such as "video/mp4", stays with the unknown folder and
  // is still a success.
  if (contentType && strstr(contentType, "image")) folder = "SaveItem/Image/";
  else if (contentType && strstr(contentType, "audio")) folder = "SaveItem/Audio/";
  return CopyText(buffer, size, folder) ? 1 : 0;
}

uint32_t ui_PortGetDownloadPath(const char* fileName, uintptr_t, char* buffer, size_t size) {
  if (!fileName || !buffer || size == 0) return 0;
  // snprintf returns the length the whole text would have, so a result of `size` or more means it
  // was cut. "a.mp3" gives 14 characters and needs 15 bytes; with less, the buffer is emptied so
  // that no cut path is used.
  int n = snprintf(buffer, size, "Download/%s", fileName);
  if (n < 0 || static_cast<size_t>(n) >= size) {
    buffer[0] = 0;
    return 0;
  }
  return 1;
}

uint32_t ui_PortIsSavableType(const char* contentType) { return FirstContained(contentType, kSavableTypes) ? 1 : 0; }

uint32_t ui_PortIsJavaArchiveType(const char* contentType) {
  return contentType && strstr(contentType, "application/java-archive") ? 1 : 0;
}

// Works by exclusion: a type that is not in kRefusedInline is accepted, but a null type is
// refused.
uint32_t ui_PortIsInlineType(const char* contentType) {
  if (!contentType) return 0;
  return FirstContained(contentType, kRefusedInline) ? 0 : 1;
}

// The result points into the constant table, so the caller must not free it. It has no dot:
// "image/jpeg; a=b" gives "jpg".
const char* ui_PortGetExtensionForType(const char* contentType) {
  if (!contentType) return nullptr;
  for (const ExtensionRow& row : kTypeExtensions)
    if (strstr(contentType, row.type)) return row.extension;
  return nullptr;
}

// Reduces the text in place to the listed type, so "image/png; a=b" becomes "image/png". `size` is
// that of the whole buffer. On 0 the text is unchanged.
uint32_t ui_PortNormalizeType(char* text, size_t size) {
  if (!text) return 0;
  for (const ExtensionRow& row : kTypeExtensions)
    if (strstr(text, row.type)) return CopyText(text, size, row.type) ? 1 : 0;
  return 0;
}

// Drops what surrounds the entry, a leading "application/" included: "application/msword" becomes
// "msword".
uint32_t ui_PortNormalizeDocumentType(char* text, size_t size) {
  const char* entry = FirstContained(text, kDocumentTypes);
  return entry && CopyText(text, size, entry) ? 1 : 0;
}

// ---- Text helpers -------------------------------------------------------------

uint32_t ui_PortConvertCase(uint32_t mode, const char* source, char* destination, size_t size) {
  if (!source || !destination || mode > 1) return 0;
  for (size_t i = 0; source[i] && i + 1 < size; ++i) {
    char c = source[i];
    // Mode 0 lowers and mode 1 raises. The range tests touch just the ASCII letters, whatever the
    // locale; other bytes are copied as they are.
    if (mode == 0 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (mode == 1 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    destination[i] = c;
  }
  return 1;
}

void ui_PortWidenText(const char* text, uint32_t count, char16_t* destination) {
  if (!text || !destination) return;
  // The cast keeps bytes from 0x80 up from being sign-extended where char is signed: 0xE9 becomes
  // 0x00E9, not 0xFFE9. The loop goes by `count` and does not stop at a zero.
  for (uint32_t i = 0; i < count; ++i) destination[i] = static_cast<unsigned char>(text[i]);
}

void ui_PortNarrowText(const char16_t* units, uint32_t count, char* destination) {
  if (!units || !destination) return;
  // Keeps the low byte of a unit, so this reverses ui_PortWidenText just for units up to 0xFF.
  for (uint32_t i = 0; i < count; ++i) destination[i] = static_cast<char>(units[i]);
}

// The key is searched as plain text and must bring its own "=": in "a=1&id=42&b=3" the key "id="
// gives "42", while "id" would give "=42".
uint32_t ui_PortGetQueryValue(const char* text, const char* key, char* destination, size_t size) {
  if (!text || !key || !destination || size == 0) return 0;
  const char* at = strstr(text, key);
  if (!at) return 0;
  at += strlen(key);
  size_t length = strcspn(at, "&");
  // A value longer than the buffer is cut to size - 1 bytes and still reported as found.
  if (length >= size) length = size - 1;
  memcpy(destination, at, length);
  destination[length] = 0;
  return 1;
}

uint32_t ui_PortPercentDecode(const char* text, char* destination, size_t size) {
  if (!text || !destination || size == 0) return 0;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  size_t out = 0;
  for (size_t i = 0; text[i] && out + 1 < size; ++out) {
    // A digit is read after the character before it has proved valid, and the NUL is no hex digit,
    // so a "%" near the end does not lead past the terminator. "%41" becomes 4 * 16 + 1 = 65, the
    // letter A, while a lone "%4" is copied as it stands.
    int high = text[i] == '%' ? hex(text[i + 1]) : -1;
    int low = high >= 0 ? hex(text[i + 2]) : -1;
    if (low >= 0) {
      destination[out] = static_cast<char>(high * 16 + low);
      i += 3;
    } else {
      destination[out] = text[i++];
    }
  }
  destination[out] = 0;
  return 1;
}

// ---- Device schemes and mailto --------------------------------------------------

uint32_t ui_PortGetDeviceSchemeCode(const char* link) {
  if (!link) return 0;
  for (const KindRow& row : kDeviceSchemes) {
    // The scheme is accepted in all lower or all upper case: "sms:" and "SMS:" match, "Sms:" does
    // not.
    std::string upper(row.text);
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // A row of kind 7 ends the search but is reported as 0, the same answer as for no scheme at
    // all.
    if (strstr(link, row.text) || strstr(link, upper.c_str())) return row.kind == 7 ? 0 : row.kind;
  }
  return 0;
}

// Decodes the link, splits the address from the query, sorts the query's parts and gives the six
// fields blocks of their own. Without "mailto:" the result is 0 and the fields hold empty texts;
// after a failed allocation it is 0 and they are null. ui_PortFreeMailto suits both cases. Texts
// already in the record on entry are not released here.
uint32_t ui_PortParseMailto(const char* link, uiMailtoRecord* record) {
  if (!record) return 0;
  char** fields = MailtoFields(record);
  for (int i = 0; i < 6; ++i) fields[i] = nullptr;
  std::string values[6];  // to, cc, bcc, subject, body, other
  uint32_t result = 0;
  if (link) {
    // Decoding does not lengthen a text, so the link's length plus the NUL is enough. The resize
    // below drops the unused tail, so the searches see just the decoded text.
    std::string decoded(strlen(link) + 1, '\0');
    ui_PortPercentDecode(link, decoded.data(), decoded.size());
    decoded.resize(strlen(decoded.c_str()));
    size_t at = decoded.find("mailto:");
    if (at != std::string::npos) {
      std::string rest = decoded.substr(at + 7);
      size_t question = rest.find('?');
      // Without a question mark `question` is npos, and substr then takes the whole rest as the
      // address.
      values[0] = rest.substr(0, question);
      if (question != std::string::npos) {
        std::string query = rest.substr(question + 1);
        std::vector<std::string> parts;
        size_t start = 0;
        // Pushes at least one part, even for an empty query; "a&&b" gives three parts with an
        // empty one in the middle.
        for (;;) {
          size_t amp = query.find('&', start);
          parts.push_back(query.substr(start, amp == std::string::npos ? std::string::npos : amp - start));
          if (amp == std::string::npos) break;
          start = amp + 1;
        }
        auto join = [](std::string& into, const std::string& value, const char* separator) {
          if (!into.empty()) into += separator;
          into += value;
        };
        // Going from the last part to the first makes the plain assignments end with the first
        // subject and body, while the joined lists come out reversed:
        // "subject=A&cc=x&subject=B&cc=y" gives the subject "A" and the cc "y,x".
        for (size_t i = parts.size(); i-- > 0;) {
          const std::string& part = parts[i];
          // rfind with position 0 is a prefix test. Names are matched in lower case, and a part
          // with an unknown name goes whole into the last text.
          if (part.rfind("cc=", 0) == 0) join(values[1], part.substr(3), ",");
          else if (part.rfind("bcc=", 0) == 0) join(values[2], part.substr(4), ",");
          else if (part.rfind("subject=", 0) == 0) values[3] = part.substr(8);
          else if (part.rfind("body=", 0) == 0) values[4] = part.substr(5);
          else join(values[5], part, "&");
        }
      }
      result = 1;
    }
  }
  if (!result)
    for (std::string& value : values) value.clear();
  for (int i = 0; i < 6; ++i) {
    fields[i] = AllocText(values[i]);
    // Fields not reached yet are still null from the top of the function, so the whole record can
    // be freed after a partial failure.
    if (!fields[i]) {
      ui_PortFreeMailto(record);
      return 0;
    }
  }
  return result;
}

// The pointers are cleared after the free, so a second call does nothing. The record must have
// been through ui_PortParseMailto or hold nulls, since whatever is not null is freed.
void ui_PortFreeMailto(uiMailtoRecord* record) {
  if (!record) return;
  char** fields = MailtoFields(record);
  for (int i = 0; i < 6; ++i) {
    if (fields[i]) fw_GetSystem()->Free(fields[i]);
    fields[i] = nullptr;
  }
}

uint32_t ui_PortDispatchDeviceScheme(uint32_t code, const char* link) {
  if (code == 12) {
    // The mail hook of this device does nothing with the parsed record.
    uiMailtoRecord record;
    // The record needs no initial values, because the parser sets its six fields to null before
    // anything else.
    ui_PortParseMailto(link, &record);
    ui_PortFreeMailto(&record);
  }
  // Code 4 asks the RTSP hook, which answers false; every code answers 0.
  return 0;
}

// ---- Widget runner ----------------------------------------------------------------

uint32_t ui_PortRunWidget(const char* widgetPath, const char* contentType) {
  // The answer is 1 whether or not the type names a widget and whatever becomes of the path.
  if (contentType && strstr(contentType, "widget")) ui_PortSendToWidgetRunner(widgetPath);
  return 1;
}

bool ui_PortSendToWidgetRunner(const char* path) {
  if (!path) return false;
  // The null class name makes this a search by window title alone. A runner that is already up
  // gets the path as a message; otherwise one is started with the path on its command line.
  HWND runner = FindWindowW(nullptr, u"CorvaneWidget");
  if (!runner) {
    ui_PortStartWidgetRunner(path);
    return true;
  }
  COPYDATASTRUCT data = {};
  data.dwData = 0;
  data.cbData = static_cast<DWORD>(strlen(path));
  data.lpData = const_cast<char*>(path);
  // SendMessageW returns after the runner has handled the message, so the path lent in `data`
  // stays valid for as long as WM_COPYDATA needs it. PostMessage would not give that.
  SendMessageW(runner, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  return true;
}

uint32_t ui_PortStartWidgetRunner(const char* path) {
  if (!path) return 0;
  std::u16string wide;
  // The first call asks for the number of units, and -1 makes it count the NUL: "a.b" gives 4, and
  // the last resize brings the length to 3. A failed conversion leaves `wide` empty, and the
  // argument is then a bare pair of quotes.
  int units = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
  if (units > 0) {
    wide.resize(static_cast<size_t>(units));
    MultiByteToWideChar(CP_UTF8, 0, path, -1, wide.data(), units);
    wide.resize(static_cast<size_t>(units - 1));
  }
  // The path is the runner's one argument, quoted; no shell is involved.
  std::u16string commandLine = QuoteArgument(wide);
  PROCESS_INFORMATION info = {};
  // CreateProcessW may write to the command line, so it gets the string's own buffer and not a
  // literal.
  if (CreateProcessW(u"\\Program Files\\Corvane Widget 1.0\\CorvaneWidget.exe", commandLine.data(), nullptr, nullptr,
                     FALSE, 0, nullptr, nullptr, nullptr, &info)) {
    if (info.hProcess) CloseHandle(info.hProcess);
  }
  return GetLastError();
}
