// The XML serialiser: a tree back to UTF-16 text (compact or TAB-indented),
// files in UTF-16LE with a byte-order mark and an XML header, and entity
// encoding of attribute values and texts.
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/xml/fwXmlInternal.h"
#include "platform/win32/win32.h"

namespace {

const char16_t kHeader[] = u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n";

const char16_t* EntityFor(char16_t c) {
  switch (c) {
    case u'&': return u"&amp;";
    case u'<': return u"&lt;";
    case u'>': return u"&gt;";
    case u'"': return u"&quot;";
    case u'\'': return u"&apos;";
    default: return nullptr;
  }
}

// One less than INT_MAX, so that a length plus its ending zero still fits an int.
size_t g_lengthLimit = size_t(INT_MAX) - 1;

// Adds to a count of units in a size type; false once the sum would pass
// the length limit.
bool AddUnits(size_t* total, size_t add) {
  // Subtracting from the limit avoids a sum that could wrap. With a limit of 10, a total of 8 and
  // 3 to add, 8 > 7 refuses and the total stays 8.
  if (add > g_lengthLimit || *total > g_lengthLimit - add) return false;
  *total += add;
  return true;
}

// The encoded length in a size type; false over the length limit.
bool EncodedUnits(const char16_t* text, size_t* units) {
  size_t n = 0;
  for (; text && *text; ++text) {
    const char16_t* e = EntityFor(*text);
    if (!AddUnits(&n, e ? fw_XmlLen(e) : 1)) return false;
  }
  *units = n;
  return true;
}

// Writes into a destination, or only counts when there is none. Counting
// stops at the length limit; a writing pass follows only a counting pass
// that stayed within it.
struct Out {
  char16_t* d;
  size_t n;
  bool over = false;
  void Put(char16_t c) {
    if (!AddUnits(&n, 1)) {
      over = true;
      return;
    }
    if (d) d[n - 1] = c;
  }
  void Tabs(int count) {
    for (int i = 0; i < count; ++i) Put(u'\t');
  }
  void Str(const char16_t* s) {
    for (; s && *s; ++s) Put(*s);
  }
  void Encoded(const char16_t* s) {
    size_t units = 0;
    if (!EncodedUnits(s, &units) || !AddUnits(&n, units)) {
      over = true;
      return;
    }
    // The encoder also puts an ending zero one past the counted units. The next Put overwrites it,
    // and the buffer needs that spare place, which CreateString allocates.
    if (d) fw_XmlEncodeEntities(d + (n - units), s);
  }
  // The child has already written its units at this position, so the count just moves past them; a
  // negative value means it went over the limit.
  void Child(int units) {
    if (units < 0 || !AddUnits(&n, size_t(units))) over = true;
  }
  void ReplaceLast(char16_t c) {
    if (d && n > 0) d[n - 1] = c;
  }
};

}  // namespace

size_t fw_XmlSetLengthLimit(size_t units) {
  size_t previous = g_lengthLimit;
  g_lengthLimit = units < size_t(INT_MAX) - 1 ? units : size_t(INT_MAX) - 1;
  return previous;
}

size_t fw_XmlLengthLimit() { return g_lengthLimit; }

int fw_XmlEncodedLength(const char16_t* text) {
  size_t n = 0;
  return EncodedUnits(text, &n) ? int(n) : -1;
}

char16_t* fw_XmlEncodeEntities(char16_t* destination, const char16_t* text) {
  if (!destination) return nullptr;
  char16_t* o = destination;
  for (; text && *text; ++text) {
    if (const char16_t* e = EntityFor(*text)) {
      while (*e) *o++ = *e++;
    } else {
      *o++ = *text;
    }
  }
  *o = 0;
  return destination;
}

// The answer points into this buffer, so the next Encode or Release makes it stale. Null, for too
// long a text or no memory, leaves the old block in place.
char16_t* fwXmlTextBuffer::Encode(const char16_t* text) {
  size_t units = 0;
  if (!EncodedUnits(text, &units)) return nullptr;
  size_t need = units + 1;  // the limit keeps this within an int
  if (need > size_t(capacity)) {
    void* p = std::realloc(data, need * sizeof(char16_t));
    if (!p) return nullptr;
    data = static_cast<char16_t*>(p);
    capacity = int(need);
  }
  return fw_XmlEncodeEntities(data, text);
}

void fwXmlTextBuffer::Release() {
  std::free(data);
  data = nullptr;
  capacity = 0;
}

// A format of -1 is compact, 0 and up is the indent level, and -2 keeps an element's contents on
// one line but ends it with a line break. A null destination counts; the same walk then fills a
// buffer, so the tree must not change between the two calls. The answer leaves out the ending zero
// and is -1 over the limit.
int fwXmlNode::WriteString(const fwXmlNodeData* d, char16_t* destination, int format) {
  if (!d) return 0;
  Out o{destination, 0};
  const int elements = fwXmlTree::OrderCount(d);
  const int startFormat = format;
  // An element whose sole content is one text stays on one line: at level 1 it becomes a TAB,
  // "<a>x</a>" and a line break. startFormat keeps the level for the leading tabs.
  if (format >= 0 && !d->isDeclaration && d->nText == 1 && d->nChild == 0 && d->nClear == 0) format = -2;
  const bool named = d->name && d->name[0];

  if (named) {
    o.Tabs(startFormat > 0 ? startFormat : 0);
    o.Put(u'<');
    if (d->isDeclaration) o.Put(u'?');
    o.Str(d->name);
    o.Put(u' ');
    for (int i = 0; i < d->nAttribute; ++i) {
      const fwXmlAttribute& a = d->attributes[i];
      if (!a.name || !a.name[0]) continue;
      o.Str(a.name);
      if (a.value) {
        o.Put(u'=');
        o.Put(u'"');
        o.Encoded(a.value);
        o.Put(u'"');
      }
      o.Put(u' ');
    }
    if (d->isDeclaration) {
      // The name and the attributes leave a space at the end, which becomes "?" here and ">" in
      // the next branch without changing the count.
      o.ReplaceLast(u'?');
      o.Put(u'>');
      if (format != -1) o.Put(u'\n');
    } else if (elements) {
      o.ReplaceLast(u'>');
      if (format >= 0) o.Put(u'\n');
    } else {
      if (o.n) --o.n;  // the last space goes
    }
  }

  int childFormat = -1;
  // What follows a declaration is stored as its children, so they keep its level, as do the top
  // nodes under an unnamed one.
  if (format != -1) childFormat = (named && !d->isDeclaration) ? format + 1 : format;
  for (int q = 0; q < elements; ++q) {
    // An entry packs an index above two bits of kind: 9 is index 2 with kind bits 1.
    int entry = d->order[q];
    int index = entry >> 2;
    switch (entry & 3) {
      case FW_XML_KIND_CHILD:
        o.Child(WriteString(d->children[index], destination ? destination + o.n : nullptr, childFormat));
        if (o.over) return -1;
        break;
      case FW_XML_KIND_TEXT: {
        const char16_t* t = d->texts[index];
        if (!t || !*t) break;
        if (format < 0) {
          o.Encoded(t);
        } else {
          o.Tabs(format + 1);
          o.Encoded(t);
          o.Put(u'\n');
        }
        break;
      }
      case FW_XML_KIND_CLEAR: {
        const fwXmlClear& c = d->clears[index];
        if (c.openTag && c.openTag[0]) {
          if (format >= 0) o.Tabs(format + 1);
          o.Str(c.openTag);
        }
        // The characters go out unencoded, since an entity inside a CDATA section would be read as
        // plain characters.
        if (c.value && c.value[0]) o.Str(c.value);
        if (c.closeTag && c.closeTag[0]) o.Str(c.closeTag);
        if (format != -1) o.Put(u'\n');
        break;
      }
      default: break;
    }
  }

  if (o.over) return -1;
  if (!named || d->isDeclaration) return int(o.n);
  if (!elements) {
    o.Put(u'/');
    o.Put(u'>');
  } else {
    if (format >= 0) o.Tabs(format);
    o.Put(u'<');
    o.Put(u'/');
    o.Str(d->name);
    o.Put(u'>');
  }
  if (format != -1) o.Put(u'\n');
  return o.over ? -1 : int(o.n);
}

// The first pass measures, the second fills a block of that size plus the zero. The caller owns
// the text and frees it with std::free.
char16_t* fwXmlNode::CreateString(bool formatted, int* length) const {
  if (length) *length = 0;
  if (!m_d) return nullptr;
  int format = (formatted && fw_XmlDropWhiteSpace()) ? 0 : -1;
  int n = WriteString(m_d, nullptr, format);
  if (n < 0) return nullptr;
  auto* text = static_cast<char16_t*>(std::malloc((size_t(n) + 1) * sizeof(char16_t)));
  if (!text) return nullptr;
  WriteString(m_d, text, format);
  text[n] = 0;
  if (length) *length = n;
  return text;
}

namespace {
bool WriteUnits(FILE* f, const char16_t* text, size_t count) {
  std::vector<uint8_t> bytes(count * 2);
  for (size_t i = 0; i < count; ++i) {
    bytes[2 * i] = uint8_t(text[i] & 0xFF);
    bytes[2 * i + 1] = uint8_t(text[i] >> 8);
  }
  return count == 0 || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}
}  // namespace

int fwXmlNode::WriteToFile(const char16_t* path, int, bool formatted) const {
  if (!m_d) return FW_XML_NO_ERROR;
  // Binary mode matters: in text mode the runtime would put a 0D byte before each 0A byte and
  // break the two-byte units.
  FILE* f = path ? _wfopen(path, u"wb") : nullptr;
  if (!f) return FW_XML_CANNOT_OPEN_WRITE;
  bool ok = true;
  static const uint8_t kBom[2] = {0xFF, 0xFE};
  ok = std::fwrite(kBom, 1, 2, f) == 2;
  // The declaration is either the node itself or the first child of an unnamed top node; a second
  // header would make the XML malformed.
  bool declaration = m_d->isDeclaration ||
                     (!m_d->name && m_d->nChild > 0 && m_d->children[0]->isDeclaration);
  if (ok && !declaration) ok = WriteUnits(f, kHeader, fw_XmlLen(kHeader));
  int length = 0;
  char16_t* text = CreateString(formatted, &length);
  if (ok) ok = text && WriteUnits(f, text, size_t(length));
  std::free(text);
  // Buffered bytes may reach the disk only here, so a failed close counts as a failed write.
  if (std::fclose(f) != 0) ok = false;
  return ok ? FW_XML_NO_ERROR : FW_XML_CANNOT_WRITE;
}
