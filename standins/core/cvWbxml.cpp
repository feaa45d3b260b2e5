// The reader of compiled WML (see cvWbxml.h).
#include "standins/core/cvWbxml.h"

#include <cstdint>

#include "standins/core/cvPage.h"

namespace {

// The global tokens of every code page.
enum : uint8_t {
  // Element compares kLiteral with only the low six bits of a tag byte, so 0x04, 0x44, 0x84 and
  // 0xC4 all reach its literal branch there.
  kSwitchPage = 0x00,
  kEnd = 0x01,
  kEntity = 0x02,
  kStrI = 0x03,
  kLiteral = 0x04,
  kExtI0 = 0x40,
  kExtI1 = 0x41,
  kExtI2 = 0x42,
  kPi = 0x43,
  kLiteralC = 0x44,
  kExtT0 = 0x80,
  kExtT1 = 0x81,
  kExtT2 = 0x82,
  kStrT = 0x83,
  kLiteralA = 0x84,
  kExt0 = 0xC0,
  kExt1 = 0xC1,
  kExt2 = 0xC2,
  kOpaque = 0xC3,
  kLiteralAC = 0xC4,
};

// WML's tags (code page 0), by token.
const char* TagName(uint8_t token) {
  // The position in the list is the token less 0x1C, so the nullptr holds the place of 0x3A, which
  // names no tag. Removing it would shift every name after it: "template" must stay at 0x3B and
  // "wml" at 0x3F.
  static const char* const kTags[] = {
      "a",     "td",     "tr",   "table",    "p",   "postfield", "anchor", "access",  "b",      "big",
      "br",    "card",   "do",   "em",       "fieldset", "go",   "head",   "i",       "img",    "input",
      "meta",  "noop",   "prev", "onevent",  "optgroup", "option", "refresh", "select", "small", "strong",
      nullptr, "template", "timer", "u",     "setvar", "wml"};
  if (token < 0x1C || token > 0x3F) return nullptr;
  return kTags[token - 0x1C];
}

// WML's attribute start tokens: the attribute's name and the start of its
// value.
struct AttributeStart {
  uint8_t token;
  const char* name;
  const char* value;
};
// Looked up by the token field, not by position, so gaps between tokens need no filler rows. A
// non-empty third column is the beginning of the value, to which later tokens may append.
const AttributeStart kAttributeStarts[] = {
    {0x05, "accept-charset", ""},
    {0x06, "align", "bottom"},
    {0x07, "align", "center"},
    {0x08, "align", "left"},
    {0x09, "align", "middle"},
    {0x0A, "align", "right"},
    {0x0B, "align", "top"},
    {0x0C, "alt", ""},
    {0x0D, "content", ""},
    {0x0F, "domain", ""},
    {0x10, "emptyok", "false"},
    {0x11, "emptyok", "true"},
    {0x12, "format", ""},
    {0x13, "height", ""},
    {0x14, "hspace", ""},
    {0x15, "ivalue", ""},
    {0x16, "iname", ""},
    {0x18, "label", ""},
    {0x19, "localsrc", ""},
    {0x1A, "maxlength", ""},
    {0x1B, "method", "get"},
    {0x1C, "method", "post"},
    {0x1D, "mode", "nowrap"},
    {0x1E, "mode", "wrap"},
    {0x1F, "multiple", "false"},
    {0x20, "multiple", "true"},
    {0x21, "name", ""},
    {0x22, "newcontext", "false"},
    {0x23, "newcontext", "true"},
    {0x24, "onpick", ""},
    {0x25, "onenterbackward", ""},
    {0x26, "onenterforward", ""},
    {0x27, "ontimer", ""},
    {0x28, "optional", "false"},
    {0x29, "optional", "true"},
    {0x2A, "path", ""},
    {0x2E, "scheme", ""},
    {0x2F, "sendreferer", "false"},
    {0x30, "sendreferer", "true"},
    {0x31, "size", ""},
    {0x32, "src", ""},
    {0x33, "ordered", "true"},
    {0x34, "ordered", "false"},
    {0x35, "tabindex", ""},
    {0x36, "title", ""},
    {0x37, "type", ""},
    {0x38, "type", "accept"},
    {0x39, "type", "delete"},
    {0x3A, "type", "help"},
    {0x3B, "type", "password"},
    {0x3C, "type", "onpick"},
    {0x3D, "type", "onenterbackward"},
    {0x3E, "type", "onenterforward"},
    {0x3F, "type", "ontimer"},
    {0x45, "type", "options"},
    {0x46, "type", "prev"},
    {0x47, "type", "reset"},
    {0x48, "type", "text"},
    {0x49, "type", "vnd."},
    {0x4A, "href", ""},
    {0x4B, "href", "http://"},
    {0x4C, "href", "https://"},
    {0x4D, "value", ""},
    {0x4E, "vspace", ""},
    {0x4F, "width", ""},
    {0x50, "xml:lang", ""},
    {0x52, "align", ""},
    {0x53, "columns", ""},
    {0x54, "class", ""},
    {0x55, "id", ""},
    {0x56, "forua", "false"},
    {0x57, "forua", "true"},
    {0x58, "src", "http://"},
    {0x59, "src", "https://"},
    {0x5A, "http-equiv", ""},
    {0x5B, "http-equiv", "Content-Type"},
    {0x5C, "content", "application/vnd.wap.wmlc;charset="},
    {0x5D, "http-equiv", "Expires"},
    {0x5E, "accesskey", ""},
    {0x5F, "enctype", ""},
    {0x60, "enctype", "application/x-www-form-urlencoded"},
    {0x61, "enctype", "multipart/form-data"},
    {0x62, "xml:space", "preserve"},
    {0x63, "xml:space", "default"},
    {0x64, "cache-control", "no-cache"},
};

const AttributeStart* StartOf(uint8_t token) {
  for (const AttributeStart& a : kAttributeStarts)
    if (a.token == token) return &a;
  return nullptr;
}

// WML's attribute value tokens.
const char* ValueOf(uint8_t token) {
  // Indexed by the token less 0x85. The two nullptr entries keep the places of 0x92 and 0x9C, so
  // that "middle" stays at 0x93 and "text" at 0x9D.
  static const char* const kValues[] = {
      ".com/",  ".edu/",   ".net/",  ".org/",       "accept",   "bottom",      "clear",   "delete",
      "help",   "http://", "http://www.", "https://", "https://www.", nullptr, "middle", "nowrap",
      "onpick", "onenterbackward", "onenterforward", "ontimer", "options", "password", "reset", nullptr,
      "text",   "top",     "unknown", "wrap",        "www."};
  if (token < 0x85 || token > 0xA1) return nullptr;
  return kValues[token - 0x85];
}

// A single-use, recursive reader. Each method reads at m_at and moves it past what it consumed, so
// the calls must follow the order of the bytes. A false result ends the whole decoding.
class Decoder {
 public:
  explicit Decoder(const std::string& bytes) : m_bytes(bytes) {}

  bool Decode(cvWmlNode* root) {
    uint8_t version = 0;
    uint32_t publicId = 0;
    // When Byte or Number has already recorded "cut short", that reason stays, since Fail keeps
    // the first one; "header" is reported for a version byte above 3.
    if (!Byte(&version) || version > 3 || !Number(&publicId)) return Fail("header");
    uint32_t publicIndex = 0;
    // A public identifier of zero means that a string table index follows. It is read only to move
    // past it, and its value is not used.
    if (publicId == 0 && !Number(&publicIndex)) return Fail("public identifier");
    uint32_t charset = 106;  // version 1.0 names none
    if (version >= 1 && !Number(&charset)) return Fail("charset");
    // UTF-8 (106), ISO-8859-1 (4) and US-ASCII (3); 0 is unknown and read
    // as UTF-8 as well.
    if (charset != 106 && charset != 4 && charset != 3 && charset != 0) return Fail("charset not read");
    m_latin = charset == 4;
    uint32_t tableLength = 0;
    // m_at never exceeds the size, so the subtraction cannot wrap, whereas adding the length to
    // m_at could where size_t has 32 bits.
    if (!Number(&tableLength) || tableLength > m_bytes.size() - m_at) return Fail("string table");
    // The table is kept as raw bytes because references into it are byte offsets. Converting it
    // here would move the strings when Latin-1 characters grow to two bytes in UTF-8.
    m_table = m_bytes.substr(m_at, tableLength);
    m_at += tableLength;
    if (!SkipPis()) return false;
    // The tree is built in a local node, so the caller's root stays unchanged when decoding fails.
    cvWmlNode element;
    if (!Element(&element, 0)) return false;
    if (!SkipPis()) return false;
    *root = std::move(element);
    return true;
  }

  std::string error;

 private:
  // Returns false so that callers can write "return Fail(...)". The first reason is the innermost
  // one, and callers further out do not overwrite it.
  bool Fail(const char* why) {
    if (error.empty()) error = why;
    return false;
  }
  bool Byte(uint8_t* out) {
    if (m_at >= m_bytes.size()) return Fail("cut short");
    *out = uint8_t(m_bytes[m_at++]);
    return true;
  }
  bool Peek(uint8_t* out) {
    if (m_at >= m_bytes.size()) return Fail("cut short");
    *out = uint8_t(m_bytes[m_at]);
    return true;
  }
  // A multi-byte integer: seven bits a byte, the high bit set on every byte
  // but the last; at most five bytes of 32 bits.
  bool Number(uint32_t* out) {
    uint32_t value = 0;
    for (int i = 0; i < 5; ++i) {
      uint8_t b = 0;
      if (!Byte(&b)) return false;
      if (i == 4 && (b & 0x70)) return Fail("integer too large");
      // Earlier bytes are the more significant ones: 0x81 0x00 gives 1, then (1 << 7) | 0 = 128.
      value = (value << 7) | (b & 0x7F);
      if (!(b & 0x80)) {
        *out = value;
        return true;
      }
    }
    return Fail("integer too long");
  }
  // UTF-8, US-ASCII and unknown charsets pass through unchanged; only ISO-8859-1 is converted. It
  // is applied to each string after it has been cut out, so offsets and NUL searches work on the
  // original bytes.
  std::string Text(const std::string& bytes) const {
    if (!m_latin) return bytes;
    return cv_ToUtf8FromCharset(bytes, "iso-8859-1");
  }
  // A string ended by a NUL, from the document or the string table.
  bool Inline(std::string* out) {
    const size_t end = m_bytes.find('\0', m_at);
    if (end == std::string::npos) return Fail("inline string without end");
    *out = Text(m_bytes.substr(m_at, end - m_at));
    m_at = end + 1;
    return true;
  }
  // The index is a byte offset, not a count of strings, and may point into the middle of one. With
  // the table "abc\0de", index 1 gives "bc" and index 4 gives "de", which the end of the table
  // closes without a NUL.
  bool TableString(std::string* out) {
    uint32_t index = 0;
    if (!Number(&index)) return false;
    if (index >= m_table.size()) return Fail("string table reference out of range");
    const size_t end = m_table.find('\0', index);
    *out = Text(m_table.substr(index, end == std::string::npos ? std::string::npos : end - index));
    return true;
  }
  // A page switch: only WML's own page 0 has tokens of meaning.
  bool SwitchPage() {
    uint8_t page = 0;
    if (!Byte(&page)) return false;
    // Any page number is accepted here. A page other than 0 fails only when a tag, attribute or
    // value token has to be looked up; literals and text runs still work.
    m_page = page;
    return true;
  }
  bool SkipPis() {
    for (;;) {
      uint8_t b = 0;
      // Running out of bytes is a normal end after the root element, so it is tested before Peek,
      // which would record an error.
      if (m_at >= m_bytes.size()) return true;
      if (!Peek(&b)) return false;
      if (b != kPi) return true;
      ++m_at;
      if (!PassPi()) return false;
    }
  }
  // A processing instruction: its target and value are passed over.
  bool PassPi() {
    // The instruction carries no length, so its end is found only by decoding it like an attribute
    // list up to END. A malformed one therefore fails the document.
    std::vector<cvAttribute> ignored;
    return Attributes(&ignored);
  }
  // A variable reference of the extension tokens, in its text form.
  static std::string Variable(uint8_t token, const std::string& name) {
    // The low two bits pick the suffix for both the inline and the table form: 0x41 and 0x81 with
    // the name "x" both give "$(x:unesc)".
    const int kind = (token & 0x03);
    return "$(" + name + (kind == 0 ? ":escape" : kind == 1 ? ":unesc" : ":noesc") + ")";
  }
  // A run of text shared by content and attribute values; false when
  // the token is no such run (`taken` stays false) or the run is broken.
  bool TextRun(uint8_t token, std::string* out, bool* taken) {
    *taken = true;
    // The caller has already consumed the token, so m_at stands at its operand. Text is appended
    // to the output, never assigned.
    std::string s;
    switch (token) {
      case kStrI:
        if (!Inline(&s)) return false;
        *out += s;
        return true;
      case kStrT:
        if (!TableString(&s)) return false;
        *out += s;
        return true;
      case kEntity: {
        uint32_t cp = 0;
        if (!Number(&cp)) return false;
        // An entity is a character number and not a byte of the document's charset, so it is
        // written as UTF-8 directly and does not go through Text.
        cv_AppendUtf8(*out, cp);
        return true;
      }
      case kExtI0:
      case kExtI1:
      case kExtI2:
        if (!Inline(&s)) return false;
        *out += Variable(token, s);
        return true;
      case kExtT0:
      case kExtT1:
      case kExtT2:
        if (!TableString(&s)) return false;
        *out += Variable(token, s);
        return true;
      case kExt0:
      case kExt1:
      case kExt2:
        return true;  // WML gives the single-byte extensions no meaning
      case kOpaque: {
        uint32_t length = 0;
        if (!Number(&length)) return false;
        if (length > m_bytes.size() - m_at) return Fail("opaque data past the end");
        // Opaque data is skipped and adds nothing to the output, yet it counts as a successful
        // run.
        m_at += length;
        return true;
      }
      default:
        *taken = false;
        return false;
    }
  }
  // An attribute list up to its END: each attribute's name and value.
  bool Attributes(std::vector<cvAttribute>* out) {
    // Points into the vector, whose elements may move on push_back, so it is set again after each
    // one. It is null until the first attribute starts.
    cvAttribute* current = nullptr;
    for (;;) {
      uint8_t token = 0;
      if (!Byte(&token)) return false;
      if (token == kEnd) return true;
      if (token == kSwitchPage) {
        if (!SwitchPage()) return false;
        continue;
      }
      bool taken = false;
      std::string run;
      if (TextRun(token, &run, &taken)) {
        // A value may come in several pieces: token 0x5C starts "content" with
        // "application/vnd.wap.wmlc;charset=", and an inline string "utf-8" is then added to its
        // end.
        if (current) current->value += run;
        continue;
      }
      // The token was a text run but its operand was broken; the reason is already recorded.
      if (taken) return false;
      if (token == kLiteral) {
        std::string name;
        if (!TableString(&name)) return false;
        out->push_back({name, ""});
        current = &out->back();
        continue;
      }
      // Below 0x80 a token starts an attribute, from 0x80 on it continues a value. The global
      // tokens lie in both ranges, so they have to be tested before this split.
      if (token < 0x80) {
        const AttributeStart* start = m_page == 0 ? StartOf(token) : nullptr;
        if (!start) return Fail("unknown attribute");
        out->push_back({start->name, start->value});
        current = &out->back();
        continue;
      }
      const char* value = m_page == 0 ? ValueOf(token) : nullptr;
      if (!value) return Fail("unknown attribute value");
      if (!current) return Fail("value without attribute");
      current->value += value;
    }
  }
  bool Element(cvWmlNode* out, int depth) {
    // The root has depth 0. The limit bounds the recursion, so that deeply nested input cannot
    // exhaust the stack.
    if (depth > kCvWmlMaxDepth) return Fail("nested too deep");
    uint8_t token = 0;
    for (;;) {
      if (!Byte(&token)) return false;
      if (token != kSwitchPage) break;
      if (!SwitchPage()) return false;
    }
    // Bit 0x80 announces attributes, bit 0x40 content, and the low six bits are the tag. 0xE7 is
    // thus "card" (0x27) with both, while 0x26 alone is an empty "br".
    const uint8_t id = token & 0x3F;
    if (id == kLiteral) {
      if (!TableString(&out->name)) return false;
    } else {
      const char* name = m_page == 0 ? TagName(id) : nullptr;
      if (!name) return Fail("unknown tag");
      out->name = name;
    }
    // Attributes come before content and have their own END, which Attributes consumes. The END
    // met in the loop below closes the element itself.
    if ((token & 0x80) && !Attributes(&out->attributes)) return false;
    // Without the content bit no END follows for this element, so the next byte belongs to the
    // parent.
    if (!(token & 0x40)) return true;
    for (;;) {
      uint8_t next = 0;
      if (!Peek(&next)) return false;
      if (next == kEnd) {
        ++m_at;
        return true;
      }
      if (next == kSwitchPage) {
        ++m_at;
        if (!SwitchPage()) return false;
        continue;
      }
      if (next == kPi) {
        ++m_at;
        if (!PassPi()) return false;
        continue;
      }
      bool taken = false;
      std::string run;
      const size_t before = m_at;
      ++m_at;
      if (TextRun(next, &run, &taken)) {
        // Opaque data, single-byte extensions and empty strings leave no text, and no empty node
        // is made for them.
        if (run.empty()) continue;
        // A child with an empty name is a text node. Adjacent runs are joined, so "a", entity 38
        // and "b" become one node "a&b".
        if (!out->children.empty() && out->children.back().name.empty()) {
          out->children.back().text += run;
        } else {
          cvWmlNode text;
          text.text = std::move(run);
          out->children.push_back(std::move(text));
        }
        continue;
      }
      if (taken) return false;
      // The byte is a tag, so the cursor goes back to it for the child's Element call, which reads
      // its own tag byte.
      m_at = before;
      cvWmlNode child;
      if (!Element(&child, depth + 1)) return false;
      out->children.push_back(std::move(child));
    }
  }

  // Only a reference: the bytes must outlive the decoder.
  const std::string& m_bytes;
  std::string m_table;
  size_t m_at = 0;
  uint8_t m_page = 0;
  bool m_latin = false;
};

}  // namespace

// A cheap look at the first two bytes, not a full check; Decode may still reject the data. Text
// markup beginning with '<' (0x3C) fails the version test.
bool cv_IsWbxml(const std::string& bytes) {
  return bytes.size() >= 4 && uint8_t(bytes[0]) <= 3 && (uint8_t(bytes[1]) < 0x20 || (uint8_t(bytes[1]) & 0x80));
}

bool cv_DecodeWbxml(const std::string& bytes, cvWmlNode* root, std::string* error) {
  // A null root fails without touching the error string. That string may itself be null, and it is
  // written only when decoding fails.
  if (!root) return false;
  Decoder decoder(bytes);
  const bool ok = decoder.Decode(root);
  if (!ok && error) *error = decoder.error;
  return ok;
}
