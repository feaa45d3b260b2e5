// The XML parser: a tokenizer and a recursive-descent element parser that
// builds a node tree from UTF-16 text, entity decoding, file reading with
// text-width and UTF-8 detection, and the small value conversions.
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/port/fwDebug.h"
#include "framework/xml/fwXmlInternal.h"
#include "platform/win32/win32.h"

namespace {

// These switches apply to the whole process: every parse reads them while it runs, so a change
// affects later parses and not trees already built.
struct Options {
  int encoding = 1;
  bool guessWide = true;
  bool dropWhiteSpace = true;
  bool removeComments = true;
};
Options g_options;

// The index is the error code, so the order has to stay in step with the FW_XML codes. Parse also
// relies on the numbering: it keeps the tree for codes 1 and 2 and drops it from 3 upwards.
const char16_t* const kErrorTexts[] = {
    u"No error",
    u"Warning: Unmatched end tag",
    u"Warning: No XML tag found",
    u"Error: No XML data",
    u"Error: Missing start tag name",
    u"Error: Missing end tag name",
    u"Error: Unmatched end tag",
    u"Error: Unmatched clear tag end",
    u"Error: Unexpected token found",
    u"Error: No elements found",
    u"Error: File not found",
    u"Error: First Tag not found",
    u"Error: Unknown character entity",
    u"Error: Character code above 255 is forbidden in MultiByte char mode.",
    u"Error: unable to convert between WideChar and MultiByte chars",
    u"Error: unable to open file for writing",
    u"Error: cannot write into file",
    u"Warning: Base64-string length is not a multiple of 4",
    u"Error: Base64-string contains an illegal character",
    u"Warning: Base64-string is truncated",
    u"Error: Base64 decode output buffer is too small",
    u"Error: Elements nested too deeply",
};

// One named reference. The length counts the '&' and the ';' as well, so "&amp;" is 5, and the
// decoder moves on by exactly that much after a match.
struct Entity {
  const char16_t* text;
  int length;
  char16_t value;
};
const Entity kEntities[] = {
    {u"&amp;", 5, u'&'}, {u"&lt;", 4, u'<'}, {u"&gt;", 4, u'>'}, {u"&quot;", 6, u'"'}, {u"&apos;", 6, u'\''},
};

}  // namespace

// ------------------------------------------------------------ options and texts

void fw_XmlSetOptions(int encoding, int guessWide, int dropWhiteSpace, int removeComments) {
  g_options.guessWide = guessWide != 0;
  g_options.dropWhiteSpace = dropWhiteSpace != 0;
  g_options.removeComments = removeComments != 0;
  // An encoding of 0 leaves the stored one as it was, whereas the three flags above are
  // overwritten on each call.
  if (encoding) g_options.encoding = encoding;
}

int fw_XmlGuessEncoding(const void*, int) { return 0; }
int fw_XmlGetEncoding() { return g_options.encoding; }
bool fw_XmlDropWhiteSpace() { return g_options.dropWhiteSpace; }

const char16_t* fw_XmlGetVersion() { return u"v2.39"; }

// The result points to static text and must not be freed. Codes outside the table, negative ones
// included, give "Unknown".
const char16_t* fw_XmlGetErrorText(int code) {
  if (code < 0 || code >= int(sizeof kErrorTexts / sizeof kErrorTexts[0])) return u"Unknown";
  return kErrorTexts[code];
}

// Converts zero-ended bytes, as UTF-8 when the flag is 1 and in the active Windows code page
// otherwise. The result comes from malloc and belongs to the caller. Null input counts as empty,
// input that cannot be converted gives an empty string, and null is returned when memory runs out.
char16_t* fw_XmlToWide(const char* text, int flag) {
  if (!text) text = "";
  UINT page = flag == 1 ? CP_UTF8 : CP_ACP;
  // A length of -1 makes the call include the terminator in its count, so n units are enough for
  // the whole string and no extra one is added below.
  int n = MultiByteToWideChar(page, 0, text, -1, nullptr, 0);
  if (n <= 0) {
    auto* empty = static_cast<char16_t*>(std::malloc(sizeof(char16_t)));
    if (empty) empty[0] = 0;
    return empty;
  }
  auto* out = static_cast<char16_t*>(std::malloc(size_t(n) * sizeof(char16_t)));
  if (!out) return nullptr;
  if (MultiByteToWideChar(page, 0, text, -1, reinterpret_cast<LPWSTR>(out), n) <= 0) out[0] = 0;
  return out;
}

// Guesses whether raw bytes are UTF-16. A byte order mark or a zero unit settles it at once;
// otherwise more than half of the first 256 units must lie below 256. Plain ASCII read in pairs
// fails that: the bytes "<a" form the unit 0x613C.
bool fw_XmlIsWideText(const void* buffer, int size) {
  if (!buffer || size < 2 || (size & 1)) return false;
  auto* b = static_cast<const uint8_t*>(buffer);
  // Units are put together from bytes, low byte first, so the buffer needs no particular
  // alignment.
  auto unit = [b](int i) { return uint16_t(b[2 * i] | (b[2 * i + 1] << 8)); };
  uint16_t first = unit(0);
  if (first == 0xFFFE || first == 0xFEFF) return true;
  int n = size / 2 < 256 ? size / 2 : 256;
  int below = 0;
  for (int i = 0; i < n; ++i) {
    uint16_t u = unit(i);
    if (u == 0) return true;
    if (u < 256) ++below;
  }
  return below * 2 > n;
}

void fw_XmlCountLines(const char16_t* text, int index, int* line, int* column) {
  int l = 1, c = 1;
  for (int i = 0; text && i < index && text[i]; ++i) {
    if (text[i] == u'\n') {
      ++l;
      c = 1;
    } else {
      ++c;
    }
  }
  if (line) *line = l;
  if (column) *column = c;
}

bool fw_XmlTagCompare(const char16_t* name, const char16_t* text) {
  if (!name || !text) return false;
  size_t n = fw_XmlLen(name);
  if (fw_XmlNICmp(name, text, n) != 0) return false;
  // The text is a position in the source and not a separate string, so the character after the
  // name must end it. Without this test the name "item" would match the start of "items>".
  char16_t c = text[n];
  return fw_XmlIsSpace(c) || c == u'/' || c == u'<' || c == u'>' || c == u'=';
}

// ------------------------------------------------------------ value conversions

int32_t fw_XmlToInt(const char16_t* text, int32_t defaultValue) {
  if (!text || !*text) return defaultValue;
  const char16_t* p = text;
  while (fw_XmlIsSpace(*p)) ++p;
  bool negative = false;
  // At most one sign is taken. Text with no digits after it, such as "abc", yields 0 and not the
  // default, which is reserved for null or empty text.
  if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
  int64_t v = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p) {
    v = v * 10 + (*p - u'0');
    // The cap is one above INT32_MAX so that "-2147483648" still comes out exactly. For positive
    // numbers the check after the sign is applied takes that extra one off again.
    if (v > int64_t(INT32_MAX) + 1) v = int64_t(INT32_MAX) + 1;  // saturate instead of overflowing
  }
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  return int32_t(v);
}

int32_t fw_XmlToLong(const char16_t* text, int32_t defaultValue) { return fw_XmlToInt(text, defaultValue); }

uint8_t fw_XmlToByte(const char16_t* text, uint8_t defaultValue) {
  if (!text || !*text) return defaultValue;
  // The integer is cut to its low eight bits and not clamped: "300" gives 44 and "-1" gives 255.
  return uint8_t(uint32_t(fw_XmlToInt(text, defaultValue)));
}

double fw_XmlToDouble(const char16_t* text, double defaultValue) {
  if (!text || !*text) return defaultValue;
  std::string narrow;
  // At most 64 characters are looked at. Anything outside ASCII becomes '?', which ends the number
  // for sscanf instead of being mistaken for some other character.
  for (const char16_t* p = text; *p && narrow.size() < 64; ++p) narrow.push_back(*p < 128 ? char(*p) : '?');
  double v = defaultValue;
  if (std::sscanf(narrow.c_str(), "%lf", &v) != 1) v = defaultValue;
  return v;
}

char16_t fw_XmlToChar(const char16_t* text, char16_t defaultValue) {
  if (!text || !*text) return defaultValue;
  return text[0];
}

const char16_t* fw_XmlToText(const char16_t* text, const char16_t* defaultValue) {
  // The default replaces null alone. Empty text is returned as it is, unlike in the numeric
  // conversions above. The pointer is passed through without a copy.
  return text ? text : defaultValue;
}

// ------------------------------------------------------------ entities

namespace {
// Returns -1 for a character that is not a digit in the chosen base, which the decoder takes as a
// malformed reference.
int DigitValue(char16_t c, bool hex) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (hex && c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (hex && c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}
}  // namespace

char16_t* fw_XmlDecodeEntities(const char16_t* text, int length, int* error) {
  return fw_XmlDecodeEntitiesKeeping(text, length, error, false);
}

// Decodes into a new malloc block that the caller frees. Null text or a negative length gives an
// empty string. A null result with error 0 means that memory ran out; with an error code it means
// a reference could not be resolved.
char16_t* fw_XmlDecodeEntitiesKeeping(const char16_t* text, int length, int* error, bool keepUnknown) {
  if (error) *error = 0;
  if (!text || length < 0) length = 0;
  // One unit per input unit plus the terminator is enough, because decoding never lengthens the
  // text: the shortest numeric reference, such as "&#9;", takes four units and writes one, and no
  // reference writes more than two.
  auto* out = static_cast<char16_t*>(std::malloc((size_t(length) + 1) * sizeof(char16_t)));
  if (!out) return nullptr;
  int o = 0;
  int i = 0;
  // A reference that cannot be resolved: kept as written (its '&' and what
  // follows stay text) when asked, else the decode fails.
  bool kept = false;
  auto fail = [&]() -> char16_t* {
    if (keepUnknown) {
      // Copying just the '&' and stepping past it guarantees progress. The rest of the reference
      // is then picked up as an ordinary run on the next round.
      out[o++] = text[i++];
      kept = true;
      return nullptr;
    }
    std::free(out);
    if (error) *error = FW_XML_UNKNOWN_ENTITY;
    return nullptr;
  };
  while (i < length) {
    if (text[i] != u'&') {
      // The run up to the next reference is copied whole.
      int j = i + 1;
      while (j < length && text[j] != u'&') ++j;
      std::memcpy(out + o, text + i, size_t(j - i) * sizeof(char16_t));
      o += j - i;
      i = j;
      continue;
    }
    if (i + 1 < length && text[i + 1] == u'#') {
      int j = i + 2;
      bool hex = false;
      if (j < length && (text[j] == u'x' || text[j] == u'X')) {
        hex = true;
        ++j;
      }
      uint32_t value = 0;
      int digits = 0;
      for (; j < length && text[j] != u';'; ++j) {
        int dv = DigitValue(text[j], hex);
        if (dv < 0) break;
        value = value * (hex ? 16u : 10u) + uint32_t(dv);
        // Beyond Unicode: refused before the value could wrap.
        if (value > 0x10FFFF) break;
        ++digits;
      }
      // A reference of NUL would cut the zero-ended text short.
      if (j >= length || text[j] != u';' || digits == 0 || value == 0 || value > 0x10FFFF) {
        char16_t* failed = fail();
        // Both outcomes of fail() return null, so the flag tells them apart. If it is not set, the
        // buffer has already been freed and the decode must stop here.
        if (!kept) return failed;
        continue;
      }
      if (value > 0xFFFF) {
        // Code points above 0xFFFF need a surrogate pair. For 0x1F600 the remainder is 0xF600; its
        // upper bits 0x3D give 0xD83D and its lower ten bits 0x200 give 0xDE00.
        value -= 0x10000;
        out[o++] = char16_t(0xD800 + (value >> 10));
        out[o++] = char16_t(0xDC00 + (value & 0x3FF));
      } else {
        out[o++] = char16_t(value);
      }
      i = j + 1;
      continue;
    }
    bool matched = false;
    for (const Entity& e : kEntities) {
      // The input is bounded by its length and need not be zero-ended, so the remaining length is
      // checked before the comparison.
      if (length - i >= e.length && fw_XmlNICmp(text + i, e.text, size_t(e.length)) == 0) {
        out[o++] = e.value;
        i += e.length;
        matched = true;
        break;
      }
    }
    if (!matched) {
      char16_t* failed = fail();
      if (!kept) return failed;
    }
  }
  out[o] = 0;
  return out;
}

// ------------------------------------------------------------ parser

struct fwXmlParseState {
  const char16_t* text;
  const char16_t* pending;  // start of the text not yet added; null when none
  // Offset of the next unit to be read. After a failure Parse turns it into the reported line and
  // column.
  int index;
  // Where an end tag was found missing. It is kept apart because the parse goes on after that
  // warning and moves the index further.
  int missingEndTagIndex;
  int error;
  const char16_t* endTag;  // an end tag that callers up the recursion must match
  int endTagLength;
  const char16_t* newElement;  // never set by this parser
  int newElementLength;
  // True until the nameless top node has been entered. That node has no start tag to read.
  bool first;
  // Number of elements currently open below the top node, which is also the recursion depth.
  int depth;
  bool keepUnknownEntities;
};

enum fwXmlTokenType {
  TOKEN_TEXT,
  TOKEN_QUOTED,
  TOKEN_TAG_START,      // <
  TOKEN_END_TAG_START,  // </
  TOKEN_DECL_START,     // <?
  TOKEN_TAG_CLOSE,      // >
  TOKEN_SHORT_CLOSE,    // />
  TOKEN_EQUALS,
  TOKEN_CLEAR,
  TOKEN_END,
};

// A slice of the source text, neither copied nor zero-ended. The row of the clear tag table is -1
// except for TOKEN_CLEAR.
struct fwXmlToken {
  fwXmlTokenType type;
  const char16_t* start;
  int length;
  int clearRow;
};

// The bool results tell the caller whether to go on. ParseElement returns false at the regular end
// of the text as well as on errors, so success is judged by the error in the state and not by the
// return value.
struct fwXmlParser {
  static fwXmlToken NextToken(fwXmlParseState* s);
  static bool ParseElement(fwXmlNodeData* d, fwXmlParseState* s);
  static bool AddParsedText(fwXmlNodeData* d, fwXmlParseState* s, const char16_t* start, int length);
  static bool AddPending(fwXmlNodeData* d, fwXmlParseState* s, const char16_t* end);
  static bool ParseClearTag(fwXmlNodeData* d, fwXmlParseState* s, int row);
  static fwXmlNode Parse(const char16_t* text, const char16_t* tag, fwXmlResults* results, bool keepEntities = false);
};

// Skips white space, classifies what follows and moves the index past it. White space lost between
// tokens does no harm to text content, since that is cut from the source through the pending
// pointer and not put together from tokens.
fwXmlToken fwXmlParser::NextToken(fwXmlParseState* s) {
  const char16_t* t = s->text;
  int i = s->index;
  while (fw_XmlIsSpace(t[i])) ++i;
  fwXmlToken k{TOKEN_TEXT, t + i, 0, -1};
  char16_t c = t[i];
  if (!c) {
    k.type = TOKEN_END;
    s->index = i;
    return k;
  }
  // Every clear section opens with '<'.
  for (int row = 0; c == u'<' && row < 4; ++row) {
    const fwXmlClearTag& tag = g_fwXmlClearTags[row];
    // Clear sections are tried before the switch, because their '<' would otherwise be read as the
    // start of an ordinary tag.
    if (std::char_traits<char16_t>::compare(t + i, tag.open, size_t(tag.openLength)) == 0) {
      k.type = TOKEN_CLEAR;
      k.length = tag.openLength;
      k.clearRow = row;
      s->index = i + tag.openLength;
      return k;
    }
  }
  int scanFrom = i;
  switch (c) {
    case u'=': k.type = TOKEN_EQUALS; k.length = 1; break;
    case u'>': k.type = TOKEN_TAG_CLOSE; k.length = 1; break;
    case u'<':
      if (t[i + 1] == u'/') {
        k.type = TOKEN_END_TAG_START;
        k.length = 2;
      } else if (t[i + 1] == u'?') {
        k.type = TOKEN_DECL_START;
        k.length = 2;
      } else {
        k.type = TOKEN_TAG_START;
        k.length = 1;
      }
      break;
    case u'/':
      if (t[i + 1] == u'>') {
        k.type = TOKEN_SHORT_CLOSE;
        k.length = 2;
      }
      break;
    case u'"':
    case u'\'': {
      int j = i + 1;
      while (t[j] && t[j] != c && t[j] != u'<') ++j;
      // The scan stops at a '<', so a missing closing quote cannot swallow the markup after it. In
      // that case the quote character becomes the beginning of a text token.
      if (t[j] == c) {
        k.type = TOKEN_QUOTED;
        k.length = j - i + 1;
      } else {
        scanFrom = i + 1;  // a text that begins with the quote character
      }
      break;
    }
    default: break;
  }
  if (k.type == TOKEN_TEXT && k.length == 0) {
    int j = scanFrom;
    // A '/' ends the token only in front of '>'. An unquoted value such as a/b therefore stays
    // whole, while "a/>" gives the text "a" followed by a short close.
    while (t[j] && !fw_XmlIsSpace(t[j]) && t[j] != u'<' && t[j] != u'>' && t[j] != u'=' &&
           !(t[j] == u'/' && t[j + 1] == u'>'))
      ++j;
    if (j == i) j = i + 1;  // never an empty token
    k.length = j - i;
  }
  s->index = i + k.length;
  return k;
}

// Adds one run of character data to the node, trimmed if the options say so and with its entities
// decoded. A run that is empty after trimming adds nothing and still counts as success.
bool fwXmlParser::AddParsedText(fwXmlNodeData* d, fwXmlParseState* s, const char16_t* start, int length) {
  if (g_options.dropWhiteSpace) {
    while (length > 0 && fw_XmlIsSpace(*start)) {
      ++start;
      --length;
    }
    while (length > 0 && fw_XmlIsSpace(start[length - 1])) --length;
  }
  if (length <= 0) return true;
  int error = 0;
  char16_t* value = fw_XmlDecodeEntitiesKeeping(start, length, &error, s->keepUnknownEntities);
  if (!value) {
    // The decoder reports no code when it runs out of memory. A nonzero one is set anyway, because
    // Parse would otherwise see a clean result.
    s->error = error ? error : FW_XML_UNKNOWN_ENTITY;
    return false;
  }
  int n = fwXmlTree::OrderCount(d);
  // An order entry holds the kind in its low two bits and the index within that kind's array above
  // them. When the last two entries are a text and a section opened by row 2, the section is
  // dropped and the new text joins the old one. The opening marker is compared by address, so
  // sections must keep the table's own pointer.
  if (g_options.removeComments && n >= 2 && (d->order[n - 2] & 3) == FW_XML_KIND_TEXT &&
      (d->order[n - 1] & 3) == FW_XML_KIND_CLEAR &&
      d->clears[d->order[n - 1] >> 2].openTag == g_fwXmlClearTags[2].open) {
    int textIndex = d->order[n - 2] >> 2;
    int clearIndex = d->order[n - 1] >> 2;
    size_t a = fw_XmlLen(d->texts[textIndex]), b = fw_XmlLen(value);
    // With "ab" before the section and "cd" after it, the block grows to 5 units and 3 are copied
    // in at offset 2, terminator included. If the block cannot grow, the old text is still intact,
    // and the section and the new text are kept as separate entries.
    void* joined = std::realloc(d->texts[textIndex], (a + b + 1) * sizeof(char16_t));
    if (joined) {
      std::free(d->clears[clearIndex].value);
      fwXmlTree::RemoveOrderEntry(d, FW_XML_KIND_CLEAR, clearIndex);
      std::memmove(d->clears + clearIndex, d->clears + clearIndex + 1,
                   size_t(d->nClear - clearIndex - 1) * sizeof(fwXmlClear));
      d->nClear--;
      auto* t = static_cast<char16_t*>(joined);
      std::memcpy(t + a, value, (b + 1) * sizeof(char16_t));
      d->texts[textIndex] = t;
      std::free(value);
      return true;
    }
  }
  fwXmlTree::AddText(d, value, -1, FW_XML_PARSE_STEP);
  return true;
}

bool fwXmlParser::AddPending(fwXmlNodeData* d, fwXmlParseState* s, const char16_t* end) {
  const char16_t* start = s->pending;
  // Cleared before anything is added, so the same run cannot be added a second time.
  s->pending = nullptr;
  if (!start || end <= start) return true;
  return AddParsedText(d, s, start, int(end - start));
}

// Reads the body of a section whose opening marker NextToken has already passed. The body is
// stored raw, without trimming or entity decoding.
bool fwXmlParser::ParseClearTag(fwXmlNodeData* d, fwXmlParseState* s, int row) {
  const fwXmlClearTag& tag = g_fwXmlClearTags[row];
  const char16_t* start = s->text + s->index;
  const char16_t* end = nullptr;
  const char16_t* close = tag.close;
  if (row == 1) {
    // DOCTYPE: a ">" before any "<" closes it; a "<" first opens an internal
    // subset that ends at "]>".
    const char16_t* p = start;
    while (*p && *p != u'>' && *p != u'<') ++p;
    if (*p == u'>') {
      end = p;
    } else if (*p == u'<') {
      for (const char16_t* q = p; *q; ++q)
        if (q[0] == u']' && q[1] == u'>') {
          end = q;
          break;
        }
      // The node records the marker that really closed the section, and the index below moves on
      // by the length of that same marker.
      close = g_fwXmlSubsetClose;
    }
  } else {
    size_t n = fw_XmlLen(close);
    for (const char16_t* q = start; *q; ++q)
      if (std::char_traits<char16_t>::compare(q, close, n) == 0) {
        end = q;
        break;
      }
  }
  if (!end) {
    // The end of the text came first. The index still points just behind the opening marker, so
    // the error is reported there and not at the end of the document.
    s->error = FW_XML_UNMATCHED_CLEAR_TAG;
    return false;
  }
  char16_t* value = fw_XmlDup(start, int(end - start));
  fwXmlTree::AddClear(d, value, tag.open, close, -1, FW_XML_PARSE_STEP);
  s->index = int(end - s->text) + int(fw_XmlLen(close));
  return true;
}

// Fills one node and calls itself for each child. INSIDE means within the start tag, where
// attributes are read; OUTSIDE means in the content. True means the element is finished and the
// parent may go on, false ends the whole parse.
bool fwXmlParser::ParseElement(fwXmlNodeData* d, fwXmlParseState* s) {
  enum { OUTSIDE, INSIDE } status = INSIDE;
  enum { EXPECT_NAME, EXPECT_EQUALS, EXPECT_VALUE } expect = EXPECT_NAME;
  const char16_t* attrName = nullptr;
  int attrNameLength = 0;
  // The top node starts in its content. For every other node the caller has already read '<' and
  // the name, so it starts inside the tag.
  if (s->first) {
    s->first = false;
    status = OUTSIDE;
  }
  for (;;) {
    if (status == OUTSIDE) {
      // Between tags only a '<' starts a token that matters: the words and
      // marks before it are text, which the pending run holds. No token
      // reaches over a '<', so the tokens are taken from there on.
      const char16_t* t = s->text;
      int i = s->index;
      while (t[i] && t[i] != u'<') ++i;
      s->index = i;
    }
    fwXmlToken k = NextToken(s);
    const char16_t* after = s->text + s->index;
    if (k.type == TOKEN_END) {
      // The end of the text is no error for the top node, nor for a declaration, which can stay
      // open around the rest of the document.
      if (!d->isDeclaration && d->parent) {
        s->error = FW_XML_MISSING_END_TAG;
        s->missingEndTagIndex = s->index;
      }
      AddPending(d, s, after);
      return false;
    }
    if (status == OUTSIDE) {
      switch (k.type) {
        case TOKEN_TAG_START:
        case TOKEN_DECL_START: {
          if (!AddPending(d, s, k.start)) return false;
          fwXmlToken name = NextToken(s);
          if (name.type != TOKEN_TEXT) {
            s->error = FW_XML_MISSING_TAG_NAME;
            return false;
          }
          // Each level of elements costs a level of native recursion, so the limit keeps deeply
          // nested input from exhausting the stack.
          if (s->depth >= FW_XML_MAX_DEPTH) {
            s->error = FW_XML_TOO_DEEP;
            return false;
          }
          fwXmlNodeData* child = fwXmlTree::AddChild(d, fw_XmlDup(name.start, name.length),
                                                     k.type == TOKEN_DECL_START, -1, FW_XML_PARSE_STEP);
          if (!child) return false;
          s->depth++;
          bool more = ParseElement(child, s);
          s->depth--;
          if (!more) return false;
          // The child met an end tag that was not its own. In <a><b><c></a> the tag is read inside
          // c, passes b without a match and is cleared at a. Each of the three elements is
          // finished on the way up, and parsing resumes in the parent of a.
          if (s->endTag) {
            // The tag has reached the nameless top node, so no open element matches it.
            if (!d->name) {
              s->error = FW_XML_UNMATCHED_END_TAG;
              return false;
            }
            if (fw_XmlTagCompare(d->name, s->endTag)) {
              s->endTag = nullptr;
              s->endTagLength = 0;
            }
            fwXmlTree::CompactArrays(d);
            return true;
          }
          break;
        }
        case TOKEN_END_TAG_START: {
          if (!AddPending(d, s, k.start)) return false;
          fwXmlToken name = NextToken(s);
          if (name.type != TOKEN_TEXT) {
            s->error = FW_XML_MISSING_END_TAG_NAME;
            return false;
          }
          fwXmlToken close = NextToken(s);
          if (close.type != TOKEN_TAG_CLOSE) {
            s->error = FW_XML_MISSING_END_TAG_NAME;
            return false;
          }
          // Set before the names are compared, so that the text after the end tag goes to
          // whichever ancestor carries on, even if the tag did not belong to this element.
          s->pending = s->text + s->index;
          if (!fw_XmlTagCompare(d->name, name.start)) {
            s->error = FW_XML_MISSING_END_TAG;
            s->missingEndTagIndex = s->index;
            s->endTag = name.start;
            s->endTagLength = name.length;
          }
          fwXmlTree::CompactArrays(d);
          return true;
        }
        case TOKEN_CLEAR:
          if (!AddPending(d, s, k.start)) return false;
          if (!ParseClearTag(d, s, k.clearRow)) return false;
          s->pending = s->text + s->index;
          break;
        default:
          break;  // part of the text
      }
      continue;
    }
    switch (expect) {
      case EXPECT_NAME:
        if (k.type == TOKEN_TEXT) {
          attrName = k.start;
          attrNameLength = k.length;
          expect = EXPECT_EQUALS;
        } else if (k.type == TOKEN_TAG_CLOSE) {
          status = OUTSIDE;
          s->pending = after;
        } else if (k.type == TOKEN_SHORT_CLOSE) {
          fwXmlTree::CompactArrays(d);
          s->pending = after;
          return true;
        } else {
          s->error = FW_XML_UNEXPECTED_TOKEN;
          return false;
        }
        break;
      case EXPECT_EQUALS:
        // Two words in a row mean that the first is an attribute without a value, as in <a checked
        // b="1">. It is stored with a null value and the second word becomes the pending name.
        if (k.type == TOKEN_TEXT) {
          fwXmlTree::AddAttribute(d, fw_XmlDup(attrName, attrNameLength), nullptr, FW_XML_PARSE_STEP);
          attrName = k.start;
          attrNameLength = k.length;
        } else if (k.type == TOKEN_EQUALS) {
          expect = EXPECT_VALUE;
        } else if (k.type == TOKEN_TAG_CLOSE || k.type == TOKEN_SHORT_CLOSE) {
          s->pending = after;
          bool shortClose = k.type == TOKEN_SHORT_CLOSE;
          // The tokenizer has no token for "?>", so the '?' arrives as a name or at the end of
          // one. It is cut off here, and a lone '?' leaves length 0 and adds no attribute.
          if (d->isDeclaration && attrNameLength > 0 && attrName[attrNameLength - 1] == u'?') {
            --attrNameLength;
            // A declaration below the top level closes on the spot. One directly under the top
            // node stays open instead, and the elements that follow it become its children.
            if (!shortClose && d->parent && d->parent->parent) shortClose = true;
          }
          if (attrNameLength > 0)
            fwXmlTree::AddAttribute(d, fw_XmlDup(attrName, attrNameLength), nullptr, FW_XML_PARSE_STEP);
          if (shortClose) {
            fwXmlTree::CompactArrays(d);
            return true;
          }
          status = OUTSIDE;
          expect = EXPECT_NAME;
        } else {
          s->error = FW_XML_UNEXPECTED_TOKEN;
          return false;
        }
        break;
      case EXPECT_VALUE:
        if (k.type == TOKEN_TEXT || k.type == TOKEN_QUOTED) {
          const char16_t* v = k.start;
          int length = k.length;
          // An unquoted last value runs into the end of the declaration: version=1.0?> gives the
          // token "1.0?". A quoted value ends with its quote and is not changed here.
          if (d->isDeclaration && length > 0 && v[length - 1] == u'?') --length;
          if (attrNameLength > 0) {
            // The quotes come off before decoding, so a quote written as an entity inside the
            // value remains part of it.
            if (k.type == TOKEN_QUOTED && length >= 2 && v[length - 1] == v[0]) {
              ++v;
              length -= 2;
            }
            int error = 0;
            char16_t* value = fw_XmlDecodeEntitiesKeeping(v, length, &error, s->keepUnknownEntities);
            if (!value) {
              s->error = error ? error : FW_XML_UNKNOWN_ENTITY;
              return false;
            }
            fwXmlTree::AddAttribute(d, fw_XmlDup(attrName, attrNameLength), value, FW_XML_PARSE_STEP);
          }
          expect = EXPECT_NAME;
        } else {
          s->error = FW_XML_UNEXPECTED_TOKEN;
          return false;
        }
        break;
    }
  }
}

// Runs the element parser under a nameless top node, then picks the node to return and fills in
// the results. A node that comes back may be accompanied by a warning, so callers have to look at
// the error code too.
fwXmlNode fwXmlParser::Parse(const char16_t* text, const char16_t* tag, fwXmlResults* results, bool keepEntities) {
  if (results) *results = fwXmlResults{0, 0, 0};
  if (!text) {
    if (results) results->error = FW_XML_NO_ELEMENTS;
    return fwXmlNode();
  }
  fwXmlNodeData* top = fwXmlTree::NewData(nullptr, false, nullptr);
  if (!top) {
    if (results) results->error = FW_XML_NO_ELEMENTS;
    return fwXmlNode();
  }
  fwXmlParseState s{};
  s.text = text;
  s.pending = text;
  s.first = true;
  s.keepUnknownEntities = keepEntities;
  ParseElement(top, &s);
  int error = s.error;

  fwXmlNode result = fwXmlTree::Adopt(top);
  if (top->nChild == 0) {
    // This replaces whatever error the element parser had set.
    error = FW_XML_NO_XML_TAG;
  } else if (top->nChild == 1 && top->nText == 0 && top->nClear == 0 && top->nAttribute == 0) {
    fwXmlNodeData* only = top->children[0];
    // The child gets its own handle first, so it is still referenced when the top node's count is
    // taken back.
    fwXmlNode child = fwXmlTree::Share(only);
    fwXmlTree::Detach(only);
    only->refCount--;  // the top node's reference
    result = child;
  }
  // The node itself is tried first, then a child of that name. This finds the root behind a
  // leading declaration: for <?xml version="1.0"?><cfg/> the node at this point is the
  // declaration, and cfg is its child.
  if ((error == 0 || error == 1 || error == 2) && tag && *tag) {
    const char16_t* name = result.GetName();
    if (!name || fw_XmlICmp(name, tag) != 0) {
      result = result.GetChildNode(tag, 0);
      if (result.IsEmpty()) {
        if (results) *results = fwXmlResults{FW_XML_FIRST_TAG_NOT_FOUND, 0, 0};
        return fwXmlNode();
      }
    }
  }
  // Real errors discard the partly built tree, while the warnings 1 and 2 leave it to the caller.
  if (error >= 3) result = fwXmlNode();
  if (results) {
    results->error = error;
    if (error) fw_XmlCountLines(text, error == FW_XML_MISSING_END_TAG ? s.missingEndTagIndex : s.index,
                                &results->line, &results->column);
  }
  return result;
}

fwXmlNode fwXmlNode::ParseText(const char16_t* text, const char16_t* tag, fwXmlResults* results) {
  return fwXmlParser::Parse(text, tag, results);
}

// Unlike ParseText, this keeps references it cannot resolve as written instead of failing, and it
// looks for no particular tag.
fwXmlNode fwXmlNode::ParseDocument(const char16_t* text, fwXmlResults* results) {
  return fwXmlParser::Parse(text, nullptr, results, true);
}

fwXmlNode fwXmlNode::ReadFile(const char16_t* path, const char16_t* tag, fwXmlResults* results) {
  if (results) *results = fwXmlResults{0, 0, 0};
  auto fail = [results](int code) {
    if (results) *results = fwXmlResults{code, 0, 0};
    return fwXmlNode();
  };
  FILE* f = path ? _wfopen(path, u"rb") : nullptr;
  if (!f) return fail(FW_XML_FILE_NOT_FOUND);
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  // Sizes are passed on as int, so files near that limit are refused before anything is allocated.
  if (size <= 0 || size > INT32_MAX - 8 || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return fail(size > INT32_MAX - 8 ? FW_XML_CONVERSION : FW_XML_EMPTY);
  }
  auto* buffer = static_cast<uint8_t*>(std::malloc(size_t(size) + 4));
  if (!buffer) {
    std::fclose(f);
    return fail(FW_XML_CONVERSION);
  }
  size_t got = std::fread(buffer, 1, size_t(size), f);
  std::fclose(f);
  if (got == 0) {
    std::free(buffer);
    return fail(FW_XML_EMPTY);
  }
  size = long(got);
  // The parser works on zero-ended text. Four zero bytes terminate both narrow and UTF-16 content,
  // even when an odd number of bytes was read.
  std::memset(buffer + size, 0, 4);

  fwXmlNode result;
  // With guessing switched off the file is taken as UTF-16 without a check, and no byte order mark
  // is skipped.
  bool wide = g_options.guessWide ? fw_XmlIsWideText(buffer, int(size)) : true;
  if (wide) {
    const uint8_t* start = buffer;
    if (g_options.guessWide && size >= 2 &&
        ((buffer[0] == 0xFF && buffer[1] == 0xFE) || (buffer[0] == 0xEF && buffer[1] == 0xFF)))
      start += 2;
    // The block starts on malloc alignment and the skip is two bytes, so
    // the units are aligned.
    result = fwXmlParser::Parse(reinterpret_cast<const char16_t*>(start), tag, results);
  } else {
    bool bom = size >= 3 && buffer[0] == 0xEF && buffer[1] == 0xBB && buffer[2] == 0xBF;
    // The UTF-8 byte order mark selects UTF-8 and is left out of the text. Without it the bytes
    // are read in the active Windows code page.
    char16_t* text = fw_XmlToWide(reinterpret_cast<const char*>(buffer + (bom ? 3 : 0)), bom ? 1 : 0);
    if (!text) {
      std::free(buffer);
      return fail(FW_XML_CONVERSION);
    }
    result = fwXmlParser::Parse(text, tag, results);
    std::free(text);
  }
  // The tree outlives the buffer because names and values were copied or decoded into blocks of
  // their own during the parse.
  std::free(buffer);
  return result;
}

namespace {
std::string Narrow(const char16_t* text) {
  std::string out;
  if (!text) return out;
  int units = int(fw_XmlLen(text));
  // An explicit length is passed, so the count leaves out the terminator and the string does not
  // end in a stray zero character. Null or empty text gives an empty string.
  int n = WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<LPCWSTR>(text), units, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return out;
  out.resize(size_t(n));
  WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<LPCWSTR>(text), units, out.data(), n, nullptr, nullptr);
  return out;
}
}  // namespace

fwXmlNode fwXmlNode::ParseFile(const char16_t* path, const char16_t* tag, fwXmlResults* results) {
  // A local result is used so that errors can be printed even when the caller passes null for the
  // results.
  fwXmlResults local{};
  fwXmlNode result = ReadFile(path, tag, &local);
  if (results) *results = local;
  if (local.error != FW_XML_NO_ERROR) {
    bool firstTag = local.error == FW_XML_FIRST_TAG_NOT_FOUND;
    // Warnings are printed too, although the node is still returned for them. The temporary
    // strings live until the end of this statement, which keeps their c_str() pointers valid
    // during the call.
    fw_PlatformPrintf("XML Parsing error inside file '%s'.\n%s\nAt line %i, column %i.\n%s%s%s",
                      Narrow(path).c_str(), Narrow(fw_XmlGetErrorText(local.error)).c_str(), local.line,
                      local.column, firstTag ? "First Tag should be '" : "", firstTag ? Narrow(tag).c_str() : "",
                      firstTag ? "'.\n" : "");
  }
  return result;
}
