// The stand-in core's page model: the index of the document's tree,
// entities and charsets.
#include "standins/core/cvPage.h"

#include <cstdlib>
#include <cstring>

namespace {

// Only A to Z change. Bytes of 0x80 and above pass through, so lowering leaves a UTF-8 sequence
// intact, and the length stays the same.
char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// The code point of the UTF-8 sequence at i of the size bytes at s; n is set
// to the bytes taken (1 for a broken sequence, which gives U+FFFD; a
// sequence cut by the end is broken).
uint32_t DecodeUtf8(const char* s, size_t size, size_t i, size_t* n) {
  // Reads s[i] before any check, so i must be below size.
  auto c = static_cast<unsigned char>(s[i]);
  // The lead byte's top bits give the length of the sequence. 0xE2 is 7 after the shift by 5 and
  // 14 after the shift by 4, so it needs 3 bytes. A stray continuation byte, or a lead of 0xF8 and
  // above, gives 0.
  size_t need = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  *n = 1;
  if (need == 1) return c;
  // Compared as a subtraction, which cannot wrap while i is below size.
  if (need == 0 || need > size - i) return 0xFFFD;
  // Keeps the lead byte's payload bits; each continuation byte then adds six. E2 82 AC goes 0x2,
  // 0x82, 0x20AC.
  uint32_t cp = need == 2 ? (c & 0x1F) : need == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < need; ++k) {
    auto d = static_cast<unsigned char>(s[i + k]);
    // n is still 1 here, so the caller goes on at the very next byte and a good sequence right
    // after a cut one is not swallowed.
    if ((d >> 6) != 2) return 0xFFFD;
    cp = (cp << 6) | (d & 0x3F);
  }
  // Overlong forms, surrogates and values past the last code point.
  static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  // kMin is indexed by the length: C0 80 decodes to 0, below the 0x80 that two bytes must reach,
  // so it is refused.
  if (cp < kMin[need] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  *n = need;
  return cp;
}

// The length of the run of ASCII bytes at the start of [p, p + n), eight
// bytes at a time.
size_t AsciiRun(const char* p, size_t n) {
  size_t i = 0;
  // Whole words only while eight bytes remain; memcpy reads them at whatever alignment p has.
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    // The mask holds the top bit of each byte, so it tells only that one of the eight is not
    // ASCII. The byte loop below then finds which one, and also takes the last few bytes of the
    // text.
    if (word & 0x8080808080808080ull) break;  // not a result word
  }
  while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
  return i;
}

// Appends n ASCII bytes as UTF-16.
void WidenAscii(const char* p, size_t n, std::u16string& out) {
  // The caller has measured n with AsciiRun. The buffer is grown once and filled in place rather
  // than pushed to unit by unit; an n of 0 changes nothing.
  const size_t at = out.size();
  out.resize(at + n);
  char16_t* to = out.data() + at;
  for (size_t k = 0; k < n; ++k) to[k] = char16_t(static_cast<unsigned char>(p[k]));
}

}  // namespace

// The code point of a UTF-8 sequence at i (bounded by the text); n is set to
// the bytes taken (1 for a broken sequence, which gives U+FFFD).
uint32_t cv_DecodeUtf8(const std::string& s, size_t i, size_t* n) {
  // Bounded by the string's size, not by a NUL, so text with NULs inside is read through.
  return DecodeUtf8(s.data(), s.size(), i, n);
}

// NUL, surrogates and values past 0x10FFFF are written as U+FFFD (EF BF BD), so what is appended
// is well-formed UTF-8 without a NUL byte. A caller that wants to keep a NUL has to push it
// itself, as cv_ToUtf8 does.
void cv_AppendUtf8(std::string& out, uint32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

// A run of white space is only remembered, and written as one space when the next other character
// comes. Spaces at the end are therefore dropped: " a \n b " gives "a b". A no-break space is not
// white space here and stays.
std::string cv_CollapseSpace(const std::string& s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (IsSpace(c)) {
      // While nothing has been written the run is forgotten, which drops leading spaces.
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    out.push_back(c);
  }
  return out;
}

// ------------------------------------------------------------------ text

std::string cv_Lower(std::string s) {
  for (char& c : s) c = LowerChar(c);
  return s;
}

bool cv_SameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  }
  return true;
}

// Counts the code points among the first end units by leaving out low surrogates, so a pair counts
// once, through its high half. An end that falls between the halves already counts the pair; an
// end past the text is cut to it.
size_t cv_CharCount(const std::u16string& text, size_t end) {
  size_t n = 0;
  for (size_t i = 0; i < text.size() && i < end; ++i) n += (text[i] >= 0xDC00 && text[i] <= 0xDFFF) ? 0 : 1;
  return n;
}

// The ASCII run is skipped first, so the decoder is only asked about bytes of 0x80 and above,
// where a good sequence takes at least two. The test is on the bytes taken and not on the code
// point, so a properly encoded U+FFFD passes. Empty text is valid.
bool cv_IsUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    i += AsciiRun(s.data() + i, s.size() - i);
    if (i == s.size()) break;
    // A broken sequence is the only one that takes a single byte.
    size_t n = 1;
    cv_DecodeUtf8(s, i, &n);
    if (n == 1) return false;
    i += n;
  }
  return true;
}

std::u16string cv_ToUtf16(const std::string& s) { return cv_ToUtf16(s.data(), s.size()); }

// Needs begin <= end <= s.size(): nothing is checked here, and end - begin is unsigned.
std::u16string cv_ToUtf16(const std::string& s, size_t begin, size_t end) {
  return cv_ToUtf16(s.data() + begin, end - begin);
}

std::u16string cv_ToUtf16(const char* utf8, size_t length) {
  std::u16string out;
  // Enough for any input: one to three bytes give one unit, four give two, and a broken byte gives
  // one, so the buffer does not grow in the loop.
  out.reserve(length);
  size_t i = 0;
  while (i < length) {
    const size_t ascii = AsciiRun(utf8 + i, length - i);
    WidenAscii(utf8 + i, ascii, out);
    i += ascii;
    if (i == length) break;
    size_t n = 1;
    uint32_t cp = DecodeUtf8(utf8, length, i, &n);
    i += n;
    // Past the first plane the value is split over a surrogate pair, ten bits each: U+1F600 less
    // 0x10000 is 0xF600, which gives D83D and DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

std::string cv_ToUtf8(const char16_t* u, size_t n) {
  std::string out;
  // Null gives an empty string, whatever n says.
  if (!u) return out;
  for (size_t i = 0; i < n; ++i) {
    uint32_t cp = u[i];
    // A high half is joined only with a low half right after it and within n; i then steps over
    // the second unit. A half without its partner falls to the branch below and becomes U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (u[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    // Pushed directly, since cv_AppendUtf8 would turn it into U+FFFD.
    if (cp == 0) {
      out.push_back(0);
      continue;
    }
    cv_AppendUtf8(out, cp);
  }
  return out;
}

std::string cv_ToUtf8(const std::u16string& text) { return cv_ToUtf8(text.data(), text.size()); }

// One pass, whose output is not read again: "&amp;lt;" gives "&lt;". Names are matched with their
// case. What is not recognised stays as written.
std::string cv_DecodeEntities(const std::string& s) {
  static const std::pair<const char*, uint32_t> kNamed[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0}};
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '&') {
      out.push_back(s[i++]);
      continue;
    }
    // The name or number ends at ';' within 32 characters of the '&'.
    size_t semi = s.find(';', i + 1);
    // An empty name ("&;") is refused here too, so name[0] below exists.
    if (semi == std::string::npos || semi - i > 32 || semi == i + 1) {
      out.push_back(s[i++]);
      continue;
    }
    std::string name = s.substr(i + 1, semi - i - 1);
    bool done = false;
    if (name[0] == '#') {
      uint32_t value = 0;
      bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
      size_t k = hex ? 2 : 1;
      // "&#;" and "&#x;" have no digits and are left as they are.
      bool digits = k < name.size();
      for (; k < name.size() && digits; ++k) {
        char c = name[k];
        uint32_t d = 0;
        if (c >= '0' && c <= '9') {
          d = uint32_t(c - '0');
        } else if (hex && ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')) {
          d = uint32_t((c | 0x20) - 'a' + 10);
        } else {
          digits = false;
          break;
        }
        // The value is at most 0x110000 before this step, so times 16 plus a digit still fits 32
        // bits. "&#x41;" goes 4, then 4 * 16 + 1 = 65, an 'A'; a value out of range is written as
        // U+FFFD.
        value = value * (hex ? 16 : 10) + d;
        if (value > 0x10FFFF) value = 0x110000;  // stays out of range, never wraps
      }
      if (digits) {
        cv_AppendUtf8(out, value);
        done = true;
      }
    } else {
      for (const auto& e : kNamed) {
        if (name == e.first) {
          cv_AppendUtf8(out, e.second);
          done = true;
          break;
        }
      }
    }
    if (done) {
      i = semi + 1;
    } else {
      // Copies the '&' alone; the text behind it is scanned again, since another '&' may start
      // before that ';'.
      out.push_back(s[i++]);
    }
  }
  return out;
}

// Takes a Content-Type value as well as the text of a whole meta tag (see cv_DeclaredCharset),
// hence the stops at '>', '/' and quotes. Only the first "charset" is looked at, and without a '='
// after it the answer is empty. The result is in lower case: charset="UTF-8" gives utf-8.
std::string cv_ContentTypeCharset(const std::string& contentType) {
  std::string lower = cv_Lower(contentType);
  size_t at = lower.find("charset");
  if (at == std::string::npos) return "";
  // The length of "charset".
  at += 7;
  while (at < lower.size() && IsSpace(lower[at])) ++at;
  if (at >= lower.size() || lower[at] != '=') return "";
  ++at;
  while (at < lower.size() && (IsSpace(lower[at]) || lower[at] == '"' || lower[at] == '\'')) ++at;
  std::string value;
  while (at < lower.size() && !IsSpace(lower[at]) && lower[at] != ';' && lower[at] != '"' && lower[at] != '\'' &&
         lower[at] != '>' && lower[at] != '/')
    value.push_back(lower[at++]);
  return value;
}

// Looks only at the first 1024 bytes, lowered so that tags match in either case, and returns the
// first meta tag's charset that is not empty.
std::string cv_DeclaredCharset(const std::string& body) {
  std::string head = cv_Lower(body.substr(0, 1024));
  size_t at = 0;
  while ((at = head.find("<meta", at)) != std::string::npos) {
    size_t end = head.find('>', at);
    // A tag cut off by the end of the head is read as far as it goes.
    std::string tag = head.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
    std::string charset = cv_ContentTypeCharset(tag);
    if (!charset.empty()) return charset;
    // Steps past this "<meta", so that the next find does not meet it again.
    at += 5;
  }
  return "";
}

// The Latin and Windows-1252 names are converted byte by byte. Any other name, known or not, is
// read as UTF-8, with each broken byte replaced by U+FFFD, so the result is well-formed whatever
// was declared.
std::string cv_ToUtf8FromCharset(const std::string& bytes, const std::string& charset) {
  std::string cs = cv_Lower(charset);
  bool latin = cs == "iso-8859-1" || cs == "latin1" || cs == "latin-1" || cs == "l1" || cs == "iso8859-1" ||
               cs == "iso_8859-1" || cs == "us-ascii" || cs == "ascii";
  bool windows = cs == "windows-1252" || cs == "cp1252";
  // Windows-1252's letters in 0x80-0x9F (0 where it has none).
  static const uint16_t kWindows[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  std::string out;
  out.reserve(bytes.size());
  if (latin || windows) {
    for (char c : bytes) {
      auto b = uint32_t(static_cast<unsigned char>(c));
      // Outside 0x80-0x9F a byte's value is its code point already. Inside, the table gives it:
      // 0x80 becomes U+20AC, and 0x81, which has no letter, U+FFFD.
      if (windows && b >= 0x80 && b < 0xA0) b = kWindows[b - 0x80] ? kWindows[b - 0x80] : 0xFFFD;
      cv_AppendUtf8(out, b);
    }
    return out;
  }
  size_t i = 0;
  while (i < bytes.size()) {
    // Runs of ASCII are taken as they are, at once.
    const size_t ascii = AsciiRun(bytes.data() + i, bytes.size() - i);
    out.append(bytes, i, ascii);
    i += ascii;
    if (i == bytes.size()) break;
    size_t n = 1;
    cv_AppendUtf8(out, cv_DecodeUtf8(bytes, i, &n));
    i += n;
  }
  return out;
}

// ------------------------------------------------------------------ URLs

std::string cv_UrlScheme(const std::string& url) {
  // The text before the first ':' is a scheme only if each of its characters may stand in one. In
  // "a/b:c" the '/' rules it out, so a relative link with a colon in its path or query has no
  // scheme. The result is lowered for direct comparison.
  size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return "";
  for (size_t i = 0; i < colon; ++i) {
    char c = url[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
          c == '.'))
      return "";
  }
  return cv_Lower(url.substr(0, colon));
}

bool cv_IsNetworkUrl(const std::string& url) {
  const std::string scheme = cv_UrlScheme(url);
  return scheme == "http" || scheme == "https";
}

bool cv_DevicePath(const std::string& url, std::string* out) {
  if (cv_UrlScheme(url) != "file") return false;
  // Past "file:", five characters.
  std::string rest = url.substr(5);
  if (rest.compare(0, 2, "//") == 0) {
    // Between "//" and the next '/' stands the host, which may be empty or localhost; any other
    // names another machine and is refused. A URL that ends with the host gives the root.
    size_t slash = rest.find('/', 2);
    std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    if (!host.empty() && !cv_SameNoCase(host, "localhost")) return false;
    rest = slash == std::string::npos ? "/" : rest.substr(slash);
  }
  // Before decoding, so that a "%3F" or "%23" stays part of a file's name.
  size_t cut = rest.find_first_of("?#");
  if (cut != std::string::npos) rest.resize(cut);
  const std::string decoded = cv_PercentDecode(rest);
  std::vector<std::string> steps;
  std::string step;
  // Closes the step gathered so far. Empty steps and "." are dropped, ".." takes back the step
  // before it, and a ".." above the root refuses the whole URL.
  auto take = [&]() -> bool {
    if (step == "..") {
      if (steps.empty()) return false;
      steps.pop_back();
    } else if (!step.empty() && step != ".") {
      steps.push_back(step);
    }
    step.clear();
    return true;
  };
  for (char c : decoded) {
    // A "%00" decodes to this; the path would end early for a function that takes a C string.
    if (c == 0) return false;
    if (c == '/' || c == '\\') {
      if (!take()) return false;
    } else {
      step.push_back(c);
    }
  }
  // The last step has no separator behind it and is closed here. After a trailing slash it is
  // empty, so "/a/" gives "/a".
  if (!take()) return false;
  std::string path;
  for (const std::string& s : steps) path += "/" + s;
  *out = path.empty() ? "/" : path;
  return true;
}

// The page must itself be a device page, though its path is not used further. The picture's path
// is compared after its '..' steps are resolved, so "/scrap/../x" does not count, and neither does
// the folder itself.
bool cv_IsScrapPicture(const std::string& pageUrl, const std::string& url) {
  static const std::string kScrapFolder = "/scrap/";
  std::string page, picture;
  return cv_DevicePath(pageUrl, &page) && cv_DevicePath(url, &picture) && picture.size() > kScrapFolder.size() &&
         picture.compare(0, kScrapFolder.size(), kScrapFolder) == 0;
}

// A link's target made absolute against the page's URL.
std::string cv_ResolveUrl(const std::string& base, const std::string& link) {
  // A link with a scheme of its own is absolute already and returned unchanged.
  if (!cv_UrlScheme(link).empty()) return link;
  if (link.empty()) return base;
  std::string scheme = cv_UrlScheme(base);
  // Without a scheme in the base there is nothing to resolve against, so the link stays as it is.
  if (scheme.empty()) return link;
  size_t rest = scheme.size() + 1;
  // "//host/x" takes only the scheme from the page.
  if (link.compare(0, 2, "//") == 0) return scheme + ":" + link;
  size_t pathStart = base.size();
  if (base.compare(rest, 2, "//") == 0) {
    size_t slash = base.find('/', rest + 2);
    pathStart = slash == std::string::npos ? base.size() : slash;
  }
  std::string origin = base.substr(0, pathStart);
  if (link[0] == '/') return origin + link;
  std::string path = base.substr(pathStart);
  // Cut before the last '/' is looked for, since a query may hold slashes too.
  size_t cut = path.find_first_of("?#");
  if (cut != std::string::npos) path.resize(cut);
  // These keep the page's full path, its last step included.
  if (link[0] == '?' || link[0] == '#') return origin + path + link;
  size_t dir = path.rfind('/');
  // Everything up to the last '/' is the directory: "/a/b" with "c" gives "/a/c", and a base
  // without a path gives "/c". '..' steps in the link are joined as they are; cv_DevicePath works
  // them out for file URLs.
  path = dir == std::string::npos ? "/" : path.substr(0, dir + 1);
  return origin + path + link;
}

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// RFC 4648 base64, white space skipped; padding only at the end and only
// where a group needs it (or left out).
bool Base64Decoded(const std::string& text, std::string* out) {
  // Each character adds six bits, and four make 24, written as three bytes: "TWFu" is 19, 22, 5,
  // 46, or 0x4D616E, "Man". Bytes are appended as the groups fill, so after a failure out may hold
  // a part of them.
  uint32_t bits = 0;
  int count = 0, padding = 0;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    const int v = Base64Value(c);
    // The second test refuses data after a '='.
    if (v < 0 || padding) return false;
    bits = (bits << 6) | uint32_t(v);
    if (++count == 4) {
      out->push_back(char(bits >> 16));
      out->push_back(char(bits >> 8));
      out->push_back(char(bits));
      bits = 0;
      count = 0;
    }
  }
  // One character left over holds six bits, less than a byte. Padding, if there is some, must fill
  // the group: "TQ==" and "TQ" pass, "TQ=" does not.
  if (count == 1 || (padding && count + padding != 4)) return false;
  // Two characters hold 12 bits, of which the low four are dropped: "TQ" is 1232, and 1232 >> 4 is
  // 77, 'M'.
  if (count == 2) out->push_back(char(bits >> 4));
  if (count == 3) {
    // Three hold 18 bits: two bytes, with the low two bits dropped.
    out->push_back(char(bits >> 10));
    out->push_back(char(bits >> 2));
  }
  return true;
}

}  // namespace

// A '%' without two hex digits after it is copied as it stands, and '+' is not turned into a
// space. Decoded bytes are not decoded again: "%2541" gives "%41".
std::string cv_PercentDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const int high = text[i] == '%' && i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
    if (low >= 0) {
      out.push_back(char(high * 16 + low));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// limit bounds the decoded bytes. A false return may come after mediaType and bytes were written,
// so they count only on true.
bool cv_DecodeDataUrl(const std::string& url, size_t limit, std::string* mediaType, std::string* bytes) {
  if (cv_UrlScheme(url) != "data") return false;
  const size_t comma = url.find(',');
  if (comma == std::string::npos) return false;
  // Past "data:", five characters. A scheme cannot hold a comma, so the comma lies behind the
  // colon and the length does not wrap.
  std::string head = url.substr(5, comma - 5);
  bool base64 = false;
  const size_t semicolon = head.rfind(';');
  // base64 counts only as the last parameter. It is then taken off, so "image/png;base64" leaves
  // the type "image/png".
  if (semicolon != std::string::npos && cv_Lower(head.substr(semicolon + 1)) == "base64") {
    base64 = true;
    head.resize(semicolon);
  }
  *mediaType = head.empty() ? "text/plain;charset=US-ASCII" : head[0] == ';' ? "text/plain" + head : cv_PercentDecode(head);
  // Base64 data is percent-decoded as well, since its '+', '/' and '=' may come escaped.
  std::string data = cv_PercentDecode(url.substr(comma + 1));
  bytes->clear();
  if (base64) {
    // A rough check before the work of decoding, with three bytes to spare for rounding and
    // padding. With a limit of 10, 20 characters (15 bytes) are refused at once, while 16 (12
    // bytes) are decoded and left to the exact check below. White space counts as data in this
    // estimate.
    if (data.size() / 4 * 3 > limit + 3 || !Base64Decoded(data, bytes)) return false;
  } else {
    bytes->swap(data);
  }
  return bytes->size() <= limit;
}

// ------------------------------------------------------------- elements

const std::string* cvElement::Find(const std::string& name) const {
  // The first attribute of that name wins. The pointer leads into the element, and a later Set can
  // move or change what it points to.
  for (const cvAttribute& a : attributes) {
    if (cv_SameNoCase(a.name, name)) return &a.value;
  }
  return nullptr;
}

// Changes the index's copy of the attributes, not the litehtml node's. An attribute found keeps
// its own spelling and place.
void cvElement::Set(const std::string& name, const std::string& value) {
  for (cvAttribute& a : attributes) {
    if (cv_SameNoCase(a.name, name)) {
      a.value = value;
      return;
    }
  }
  attributes.push_back({name, value});
}

bool cvElement::Marked(const char* mark) const {
  const std::string* v = Find("data-standin");
  return v && cv_SameNoCase(*v, mark);
}

std::string cvPage::TextOf(const cvElement& e) const {
  // Text given to the element itself goes before the page's. Otherwise the element's range of the
  // page text is taken, which spans the text of everything inside it; the range is clipped to the
  // text, and an empty one gives "".
  if (e.ownText) return e.text;
  if (e.textBegin >= text.size() || e.textEnd <= e.textBegin) return "";
  size_t end = e.textEnd < text.size() ? e.textEnd : text.size();
  return text.substr(e.textBegin, end - e.textBegin);
}

// Reads the header block line by line, with or without a CR before the LF, and stops at the first
// line of that name. value may be null to ask only whether the header is there.
bool cvPage::Header(const std::string& name, std::string* value) const {
  size_t at = 0;
  while (at < headers.size()) {
    size_t end = headers.find('\n', at);
    if (end == std::string::npos) end = headers.size();
    std::string line = headers.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t colon = line.find(':');
    if (colon != std::string::npos && cv_SameNoCase(line.substr(0, colon), name)) {
      size_t v = colon + 1;
      while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
      size_t e = line.size();
      while (e > v && (line[e - 1] == ' ' || line[e - 1] == '\t')) --e;
      if (value) *value = line.substr(v, e - v);
      return true;
    }
    // After the last line this passes the end of the block and ends the loop.
    at = end + 1;
  }
  return false;
}

std::vector<cvAttribute> cvPage::Meta() const {
  std::vector<cvAttribute> out;
  for (const cvElement& e : elements) {
    if (e.tag != "meta") continue;
    const std::string* name = e.Find("name");
    // http-equiv counts only where there is no name; a tag without content is left out.
    if (!name) name = e.Find("http-equiv");
    const std::string* content = e.Find("content");
    if (name && content) out.push_back({*name, *content});
  }
  return out;
}

// ----------------------------------------------------------------- scan

namespace {

// litehtml keeps an element's attributes to itself: this reads them.
struct AttributesOf : litehtml::html_tag {
  // The member pointer is formed through the derived class, where a protected member may be named,
  // but its type is that of html_tag's own member, so it applies to a plain html_tag without a
  // cast.
  static const litehtml::string_map& Of(const litehtml::html_tag& tag) { return tag.*(&AttributesOf::m_attrs); }
};

// Walks the document's tree in document order into the page's index: each
// element (pseudo elements aside) and each text node. The walk keeps its
// own stack: the tree's depth does not reach the thread's stack.
void IndexTree(cvPage& page, uintptr_t* serials) {
  // Cleared before the check of the document, so a page whose document could not be read has an
  // empty index rather than one that points into an old tree.
  page.elements.clear();
  page.textNodes.clear();
  // A plain text page's text is read where it is.
  if (!page.plain) page.text.clear();
  size_t at = 0;  // the end of the text met until now
  if (!page.document || !page.document->Tree() || !page.document->Tree()->root()) return;
  // node is a bare pointer: page.document owns the tree and outlives the walk.
  struct Step {
    litehtml::element* node;
    int parent;
    size_t next;  // the next child to visit
    int index;    // the element's index, -1 for none
  };
  std::vector<Step> stack;
  stack.push_back({page.document->Tree()->root().get(), -1, 0, -1});
  // The root is an element like any other.
  bool entered = false;
  while (!stack.empty()) {
    Step& top = stack.back();
    // entered is false only right after a push. It parts the first visit to a node, which makes
    // its entries, from the returns to it for its next child.
    if (!entered) {
      entered = true;
      litehtml::element* node = top.node;
      auto* tag = dynamic_cast<litehtml::html_tag*>(node);
      // Scripts and styles are litehtml's elements of their own kind.
      const char* name = tag ? node->get_tagName()
                         : dynamic_cast<litehtml::el_script*>(node) ? "script"
                         : dynamic_cast<litehtml::el_style*>(node)  ? "style"
                                                                     : nullptr;
      if (name && name[0] != ':' && name[0]) {
        cvElement e;
        e.tag = cv_Lower(name);
        if (tag) {
          for (const auto& a : AttributesOf::Of(*tag)) e.attributes.push_back({a.first, a.second});
        }
        // An element is added before its children, so a parent's index is below its child's and
        // each walk up the parents comes to an end at -1.
        e.parent = top.parent;
        // Without a counter the serials are 0; Restyle indexes this way and keeps the serials it
        // has.
        e.serial = serials ? ++*serials : 0;
        // Both ends start here; textEnd is set when the walk leaves the element.
        e.textBegin = e.textEnd = at;
        e.node = node;
        page.elements.push_back(std::move(e));
        top.index = int(page.elements.size() - 1);
        // A plain text block: its text (the plain page's own text, read
        // where it is) is one text node.
        if (const auto* block = dynamic_cast<const cvTextBlock*>(node)) {
          if (!page.plain) page.text += block->Text();
          if (!block->Text().empty()) page.textNodes.push_back({node, top.index, true, at, at + block->Text().size()});
          at += block->Text().size();
        }
      } else if (!name && !node->is_comment()) {
        // What is left is litehtml's text and white space nodes. They get no element entry and are
        // filed under the nearest indexed element.
        litehtml::tstring text;
        node->get_text(text);
        if (!text.empty()) {
          page.text += text;
          page.textNodes.push_back({node, top.parent, false, at, at + text.size()});
          at += text.size();
        }
      }
      // The child counter is put past any count, so the walk does not go below such an element
      // either.
      if (name && name[0] == ':') top.next = SIZE_MAX;  // pseudo elements: not indexed
    }
    Step& current = stack.back();
    if (current.next < current.node->get_children_count()) {
      litehtml::element::ptr child = current.node->get_child(int(current.next++));
      // The children of a node without an index hang on its nearest indexed ancestor. This is
      // worked out before the push below, which may move the stack and leave current dangling.
      const int parent = current.index >= 0 ? current.index : current.parent;
      if (child) {
        stack.push_back({child.get(), parent, 0, -1});
        entered = false;
      }
      continue;
    }
    // By now at has passed the text of all that lies inside: for a p holding "ab" and a b with
    // "c", p covers 0 to 3 and b 2 to 3.
    if (current.index >= 0) page.elements[size_t(current.index)].textEnd = at;
    stack.pop_back();
  }
}

}  // namespace

void cv_ParseMarkup(const std::string& m, cvPage& page, uintptr_t& serials, const cvDocumentSettings& settings,
                    cvFontSource* fonts) {
  // Kept so that Restyle can read the same markup again with other settings.
  page.source = m;
  page.document = cvDocument::Read(m, page.url, settings, fonts, page.resources.get());
  // Must come before the search for the title, which reads the elements and the page text it
  // fills.
  IndexTree(page, &serials);
  page.title.clear();
  // The first title in document order wins, even if it is empty.
  for (const cvElement& e : page.elements) {
    if (e.tag == "title") {
      page.title = cv_CollapseSpace(page.TextOf(e));
      break;
    }
  }
}

void cv_ReadText(std::string text, cvPage& page, uintptr_t& serials, const cvDocumentSettings& settings,
                 cvFontSource* fonts) {
  // A NUL is drawn as the HTML parser would make it: U+FFFD.
  for (size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at)) text.replace(at, 1, "\xEF\xBF\xBD");
  page.source.clear();
  // Set before IndexTree, which would otherwise clear the text.
  page.plain = true;
  // The text must be in its final place before the document is made: the document is given its
  // address, not a copy.
  page.text = std::move(text);
  page.document = cvDocument::ReadText(&page.text, page.url, settings, fonts, page.resources.get());
  IndexTree(page, &serials);
  page.title.clear();
}

// The new document is built and indexed beside the old one, and the page takes it over only once
// the checks have passed. On false the page still has its old document, elements and nodes.
bool cvPage::Restyle(const cvDocumentSettings& settings, cvFontSource* fonts) {
  std::shared_ptr<cvDocument> doc = plain ? cvDocument::ReadText(&text, url, settings, fonts, resources.get())
                                          : cvDocument::Read(source, url, settings, fonts, resources.get());
  if (!doc) return false;
  // The same markup gives the same tree: the elements keep their places,
  // serials and the values written into them; only their nodes change.
  cvPage fresh;
  fresh.document = doc;
  fresh.plain = plain;  // its text stays this page's
  IndexTree(fresh, nullptr);
  // Nodes are matched by position alone, so differing counts mean that the two trees cannot be
  // paired.
  if (fresh.elements.size() != elements.size() || fresh.textNodes.size() != textNodes.size()) return false;
  // These nodes belong to the new tree. Elements and text nodes must all be switched before the
  // old document is let go below, or they would point into a freed tree.
  for (size_t i = 0; i < elements.size(); ++i) elements[i].node = fresh.elements[i].node;
  textNodes = std::move(fresh.textNodes);
  document = std::move(doc);
  return true;
}

// ------------------------------------------------------------- form fields

cvFieldKind cv_FieldKind(const cvElement& e) {
  // Tags are compared directly because the index holds them in lower case.
  if (e.tag == "textarea") return CV_FIELD_AREA;
  if (e.tag == "select") return CV_FIELD_SELECT;
  if (e.tag == "button") {
    const std::string* type = e.Find("type");
    // A button with no type, or an empty one, submits; other types such as "reset" do not.
    return !type || type->empty() || cv_SameNoCase(*type, "submit") ? CV_FIELD_SUBMIT : CV_FIELD_OTHER;
  }
  if (e.tag != "input") return CV_FIELD_NONE;
  const std::string* found = e.Find("type");
  // An input without a type is a text field. The empty string in the list below does the same for
  // type="".
  const std::string type = found ? cv_Lower(*found) : std::string("text");
  if (type == "password") return CV_FIELD_PASSWORD;
  for (const char* kind : {"", "text", "search", "email", "url", "tel", "number"}) {
    if (type == kind) return CV_FIELD_TEXT;
  }
  if (type == "submit") return CV_FIELD_SUBMIT;
  if (type == "hidden") return CV_FIELD_HIDDEN;
  if (type == "checkbox" || type == "radio") return CV_FIELD_CHECK;
  // File and image inputs end here with every type not named above; cv_FormSubmission picks the
  // file inputs out again by their type.
  return CV_FIELD_OTHER;
}

std::string cvPage::FieldValue(const cvElement& e) const {
  if (e.tag == "input") {
    const std::string* type = e.Find("type");
    if (type && cv_SameNoCase(*type, "file")) {
      // Only what was picked counts: a value attribute in the markup does not name a file.
      const std::string* picked = e.Find(kCvPickedFile);
      return picked ? *picked : std::string();
    }
  }
  // A value attribute goes before the text inside the field, for a textarea or select as well.
  if (const std::string* v = e.Find("value")) return *v;
  if (e.tag == "textarea") return TextOf(e);
  if (e.tag == "button") return TextOf(e);
  if (e.tag != "select") return "";
  // The option marked selected, else the first one.
  const size_t self = size_t(&e - elements.data());
  const cvElement* first = nullptr;
  // Items inside the list follow it in document order, so the search starts right after it.
  for (size_t i = self + 1; i < elements.size(); ++i) {
    const cvElement& o = elements[i];
    if (o.tag != "option" || o.parent < 0) continue;
    // Options of a group inside the list count too.
    int up = o.parent;
    while (up >= 0 && size_t(up) != self) up = elements[size_t(up)].parent;
    if (up < 0) continue;
    if (!first) first = &o;
    // The first option marked selected replaces the fallback and ends the search.
    if (o.Find("selected")) {
      first = &o;
      break;
    }
  }
  if (!first) return "";
  const std::string* v = first->Find("value");
  return v ? *v : TextOf(*first);
}

// Returns an index into elements, or -1 for a list without options. The option counted by
// selectedindex goes first, then the first one marked selected, then the first of all.
int cvPage::ChosenOption(const cvElement& select) const {
  const size_t self = size_t(&select - elements.data());
  if (self >= elements.size()) return -1;
  const std::string* chosen = select.Find("selectedindex");
  // -1 matches no count, so without the attribute the loop runs through the whole list. A number
  // past the last option falls back in the same way.
  const int want = chosen ? std::atoi(chosen->c_str()) : -1;
  int n = 0, first = -1, marked = -1;
  for (size_t i = self + 1; i < elements.size(); ++i) {
    int up = elements[i].parent;
    while (up >= 0 && size_t(up) != self) up = elements[size_t(up)].parent;
    // All that is inside the list stands together right after it, so the first element outside
    // ends the search.
    if (up < 0) break;
    if (elements[i].tag != "option") continue;
    if (first < 0) first = int(i);
    if (marked < 0 && elements[i].Find("selected")) marked = int(i);
    // n counts options only, those inside a group included; other elements do not shift it.
    if (n++ == want) return int(i);
  }
  return marked >= 0 ? marked : first;
}

std::string cvPage::ChosenText(const cvElement& select) const {
  const int option = ChosenOption(select);
  return option < 0 ? std::string() : TextOf(elements[size_t(option)]);
}

int cvPage::FormOf(size_t element) const {
  if (element >= elements.size()) return -1;
  // Starts at the parent, so a form is not its own form; -1 means that there is none.
  int up = elements[element].parent;
  while (up >= 0 && elements[size_t(up)].tag != "form") up = elements[size_t(up)].parent;
  return up;
}

// Works byte by byte, so a character of several bytes gives several escapes: C3 A9 becomes
// "%C3%A9". A real '+' is escaped as "%2B" and cannot be mistaken for a space written as '+'.
std::string cv_PercentEncode(const std::string& utf8, bool spaceAsPlus) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(utf8.size());
  // Unsigned, so that the shift below gives a table index of 0 to 15 for bytes of 0x80 and above
  // too.
  for (unsigned char c : utf8) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(char(c));
    } else if (c == ' ' && spaceAsPlus) {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string cv_FormEncode(const std::string& utf8) { return cv_PercentEncode(utf8, true); }

namespace {

// A text area's line ends as a form sends them: CR LF.
std::string NormaliseLineEnds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += "\r\n";
      // A CR LF pair is taken as one line end, so text already in that form comes out unchanged.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\n') {
      out += "\r\n";
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

std::string cv_FormQuery(const cvPage& page, size_t form, int submitter) {
  std::string query;
  for (size_t i = form + 1; i < page.elements.size(); ++i) {
    const cvElement& e = page.elements[i];
    // A field belongs to its nearest form, so those of a form nested in this one are left out.
    if (page.FormOf(i) != int(form)) continue;
    const cvFieldKind kind = cv_FieldKind(e);
    const std::string* name = e.Find("name");
    if (kind == CV_FIELD_NONE || kind == CV_FIELD_OTHER || !name || name->empty() || e.Find("disabled")) continue;
    // Of the submit buttons only the one pressed is sent; a submitter of -1 sends none.
    if (kind == CV_FIELD_SUBMIT && int(i) != submitter) continue;
    if (kind == CV_FIELD_CHECK && !e.Find("checked")) continue;
    std::string value = page.FieldValue(e);
    // The default is for a missing value only; value="" is sent empty.
    if (kind == CV_FIELD_CHECK && !e.Find("value")) value = "on";
    if (kind == CV_FIELD_AREA) value = NormaliseLineEnds(value);
    if (!query.empty()) query.push_back('&');
    query += cv_FormEncode(*name) + "=" + cv_FormEncode(value);
  }
  return query;
}

// Answers only for forms sent by GET, which is also what a missing or empty method means. For
// another method it returns false and leaves url alone.
bool cv_FormTarget(const cvPage& page, size_t form, int submitter, std::string* url) {
  if (form >= page.elements.size() || !url) return false;
  const cvElement& f = page.elements[form];
  const std::string* method = f.Find("method");
  if (method && !method->empty() && !cv_SameNoCase(*method, "get")) return false;
  const std::string* action = f.Find("action");
  std::string target = action && !action->empty() ? cv_ResolveUrl(page.url, *action) : page.url;
  // The form's fields take the place of a query already in the address, which would otherwise end
  // up with two.
  const size_t cut = target.find_first_of("?#");
  if (cut != std::string::npos) target.resize(cut);
  *url = target + "?" + cv_FormQuery(page, form, submitter);
  return true;
}

namespace {

// Whether an element is inside another (by its parents).
bool Inside(const cvPage& page, size_t element, size_t outer) {
  // Starts at the parent, so an element is not inside itself.
  int up = page.elements[element].parent;
  while (up >= 0 && size_t(up) != outer) up = page.elements[size_t(up)].parent;
  return up >= 0;
}

// A disabled field, or one inside a disabled field set (not in its legend).
bool Disabled(const cvPage& page, size_t element) {
  if (page.elements[element].Find("disabled")) return true;
  for (int up = page.elements[element].parent; up >= 0; up = page.elements[size_t(up)].parent) {
    const cvElement& e = page.elements[size_t(up)];
    if (e.tag == "fieldset" && e.Find("disabled")) return true;
  }
  return false;
}

}  // namespace

bool cv_FormSubmission(const cvPage& page, size_t form, int submitter, cvFormSubmission* out,
                       std::string (*encode)(const std::string& utf8, const std::string& charset)) {
  if (!out || form >= page.elements.size() || page.elements[form].tag != "form") return false;
  *out = cvFormSubmission();
  const cvElement& f = page.elements[form];
  // An index out of range counts as no submitter.
  const cvElement* by = submitter >= 0 && size_t(submitter) < page.elements.size() ? &page.elements[size_t(submitter)]
                                                                                     : nullptr;
  // The submitter's own attribute before the form's.
  auto attribute = [&](const char* own, const char* of) -> std::string {
    if (by) {
      // Being present is enough: an empty formaction hides the form's action, and the target is
      // then the page's own URL.
      if (const std::string* v = by->Find(own)) return *v;
    }
    const std::string* v = f.Find(of);
    return v ? *v : std::string();
  };
  const std::string action = attribute("formaction", "action");
  const std::string method = cv_Lower(attribute("formmethod", "method"));
  const std::string enctype = cv_Lower(attribute("formenctype", "enctype"));
  // Any method other than post is handled as GET.
  out->post = method == "post";
  out->multipart = out->post && enctype == "multipart/form-data";
  std::string target = !action.empty() ? cv_ResolveUrl(page.url, action) : page.url;
  // A POST keeps the address's own query, since its fields travel in the body; a GET drops it for
  // the fields. "/s?a=1" stays whole for the one and becomes "/s" for the other.
  const size_t cut = target.find_first_of(out->post ? "#" : "?#");
  if (cut != std::string::npos) target.resize(cut);

  for (size_t i = form + 1; i < page.elements.size(); ++i) {
    const cvElement& e = page.elements[i];
    // The form's descendants stand together after it, so the first element outside ends the loop.
    if (!Inside(page, i, form)) break;
    if (page.FormOf(i) != int(form)) continue;
    const cvFieldKind kind = cv_FieldKind(e);
    const std::string* name = e.Find("name");
    if (kind == CV_FIELD_NONE || !name || name->empty() || Disabled(page, i)) continue;
    const std::string* typeAttr = e.Find("type");
    std::string type = e.tag == "input" ? (typeAttr ? cv_Lower(*typeAttr) : std::string("text")) : e.tag;
    if (kind == CV_FIELD_SUBMIT && int(i) != submitter) continue;
    // An image button sends where it was pressed, which a core without a
    // pointer position for it does not know: it sends its name alone.
    if (kind == CV_FIELD_OTHER && type != "file") continue;
    if (kind == CV_FIELD_CHECK && !e.Find("checked")) continue;
    if (kind == CV_FIELD_SELECT) {
      // Every selected option of a list of several; the chosen one else.
      if (e.Find("multiple") && !e.Find("selectedindex")) {
        for (size_t k = i + 1; k < page.elements.size() && Inside(page, k, i); ++k) {
          const cvElement& o = page.elements[k];
          if (o.tag != "option" || !o.Find("selected") || o.Find("disabled")) continue;
          const std::string* v = o.Find("value");
          out->entries.push_back({*name, v ? *v : page.TextOf(o), "select", i, false});
        }
        continue;
      }
    }
    cvFormEntry entry;
    entry.name = *name;
    entry.type = type;
    entry.element = i;
    entry.value = page.FieldValue(e);
    if (kind == CV_FIELD_CHECK && !e.Find("value")) entry.value = "on";
    if (kind == CV_FIELD_AREA) entry.value = NormaliseLineEnds(entry.value);
    entry.file = type == "file";
    out->entries.push_back(std::move(entry));
  }

  // Only handed to encode, which turns names and values into the page's charset before they are
  // escaped. Without encode they go out as UTF-8.
  const std::string charset = page.charset.empty() ? std::string("utf-8") : page.charset;
  std::string query;
  for (const cvFormEntry& entry : out->entries) {
    if (entry.file && !out->multipart) {
      // Without multipart a file input sends the file's name alone.
      const size_t slash = entry.value.find_last_of("/\\");
      if (!query.empty()) query.push_back('&');
      query += cv_FormEncode(encode ? encode(entry.name, charset) : entry.name) + "=" +
               cv_FormEncode(slash == std::string::npos ? entry.value : entry.value.substr(slash + 1));
      continue;
    }
    if (!query.empty()) query.push_back('&');
    query += cv_FormEncode(encode ? encode(entry.name, charset) : entry.name) + "=" +
             cv_FormEncode(encode ? encode(entry.value, charset) : entry.value);
  }
  if (out->post) {
    // For multipart the body stays empty, and the entries carry the fields and files to whoever
    // builds it.
    if (!out->multipart) out->body = query;
    out->target = target;
  } else {
    // The '?' is written even when no field is sent.
    out->target = target + "?" + query;
  }
  return true;
}
