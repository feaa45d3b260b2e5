// The XML document model of the core engine over the library's reader.
#include "standins/core/cvXmlDocument.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "framework/engine/fwXmlDomTables.h"
#include "framework/xml/fwXmlReaderTable.h"
#include "standins/core/cvAutomation.h"
#include "framework/engine/cvEngine.h"

namespace {

constexpr int32_t kNone = -1;

// A text of a built document: a run of the document's one text buffer.
struct cvXmlSpan {
  uint32_t start = 0;
  uint32_t length = 0;
};

// One node of a built document. Siblings and children are indexes into the
// document's node array; an element's attributes are the records that
// follow it.
struct cvXmlRecord {
  cvXmlSpan name;
  cvXmlSpan value;
  int32_t firstChild = kNone;
  int32_t nextSibling = kNone;
  int32_t attributeCount = 0;
  bool isText = false;
  bool isAttribute = false;
};

fwResult CopyText(const char16_t* text, uint32_t units, char16_t* buffer, int32_t* length) {
  if (!length) return CORE_FAIL;
  const int32_t needed = int32_t(units) + 1;
  if (!buffer) {
    *length = needed;
    return CORE_OK;
  }
  if (*length < needed) return CORE_E_BUFFER_TOO_SMALL;
  if (units) std::memcpy(buffer, text, units * sizeof(char16_t));
  buffer[units] = 0;
  *length = needed;
  return CORE_OK;
}

size_t Units(const char16_t* text) { return std::char_traits<char16_t>::length(text); }

class cvXmlDocument;

class cvXmlNode final : public fwRefCounted<IXmlNode> {
 public:
  cvXmlNode(cvXmlDocument* document, int32_t index);
  ~cvXmlNode() override;

  fwResult GetNodeName(char16_t* buffer, int32_t* length) override;
  fwResult GetNodeValue(char16_t* buffer, int32_t* length) override;
  fwResult GetFirstChild(IXmlNode** out) override;
  fwResult GetNextSibling(IXmlNode** out) override;
  fwResult GetAttributes(IXmlAttributeMap** out) override;

 private:
  cvXmlDocument* m_document;
  int32_t m_index;
};

class cvXmlAttributeMap final : public fwRefCounted<IXmlAttributeMap> {
 public:
  cvXmlAttributeMap(cvXmlDocument* document, int32_t element);
  ~cvXmlAttributeMap() override;
  fwResult GetNamedItem(const char16_t* name, IXmlNode** out) override;

 private:
  cvXmlDocument* m_document;
  int32_t m_element;
};

class cvXmlNodeList final : public fwRefCounted<IXmlNodeList> {
 public:
  cvXmlNodeList(cvXmlDocument* document, std::vector<int32_t> nodes);
  ~cvXmlNodeList() override;
  fwResult Item(int32_t index, IXmlNode** out) override;
  fwResult GetLength(int32_t* out) override;

 private:
  cvXmlDocument* m_document;
  std::vector<int32_t> m_nodes;
};

// Hands a new object out with the caller's reference, or fails.
template <class T, class I>
fwResult HandOut(T* object, I** out) {
  if (!object) return CORE_FAIL;
  object->AddRef();
  *out = object;
  return CORE_OK;
}

class cvXmlDocument final : public fwRefCounted<IXmlDocument> {
 public:
  std::vector<cvXmlRecord> records;
  std::vector<int32_t> elements;  // every element, in document order
  std::u16string texts;           // every name and value, one after another
  int32_t firstTop = kNone;       // the first top-level node

  const char16_t* TextOf(const cvXmlSpan& span) const { return texts.data() + span.start; }
  // Whether the span holds the n units of the text.
  bool TextIs(const cvXmlSpan& span, const char16_t* text, size_t n) const {
    return n == span.length && std::char_traits<char16_t>::compare(TextOf(span), text, n) == 0;
  }

  // Copies the reader's tree: the contents of a node become records under
  // the parent (kNone: the top level). Unnamed and declaration nodes give
  // their contents to their parent's level.
  bool Build(const fwXmlReaderTable* reader, uintptr_t tree, size_t textUnits) {
    // Names and values are never longer than the text they come from: the
    // text buffer is sized once for that. A record takes a few units of
    // the text at the least ("<a/>"), but documents that carry text (a
    // feed's items: tags around titles, links and paragraphs) take twenty
    // and more; the record arrays start at a sixteenth and a thirty-second
    // of the units and grow by doubling for denser markup, so that a large
    // document does not take address space for four times its records.
    texts.reserve(textUnits);
    records.reserve(textUnits / 16 + 16);
    elements.reserve(textUnits / 32 + 16);
    int32_t last = kNone;
    const char16_t* name = reader->Name(tree);
    // The reader answers the root element itself, or a node around it.
    if (!name || reader->IsDeclaration(tree)) return AddContents(reader, tree, kNone, &last, 0);
    return AddElement(reader, tree, name, kNone, &last, 0);
  }

  fwResult GetElementsByTagName(const char16_t* name, IXmlNodeList** out) override {
    if (!name || !out) return CORE_FAIL;
    *out = nullptr;
    std::vector<int32_t> hits;
    const size_t n = Units(name);
    for (int32_t index : elements)
      if (TextIs(records[size_t(index)].name, name, n)) hits.push_back(index);
    return HandOut(new (std::nothrow) cvXmlNodeList(this, std::move(hits)), out);
  }

 private:
  cvXmlSpan AddText(const char16_t* text) {
    cvXmlSpan span{uint32_t(texts.size()), uint32_t(Units(text))};
    texts.append(text, span.length);
    return span;
  }

  // Adds text to a text record's value. The value is normally the last
  // thing in the buffer; one that is not is first moved to its end.
  void ExtendText(cvXmlRecord& record, const char16_t* text) {
    if (record.value.start + record.value.length != texts.size()) {
      const std::u16string value(texts, record.value.start, record.value.length);
      record.value.start = uint32_t(texts.size());
      texts.append(value);
    }
    const size_t n = Units(text);
    texts.append(text, n);
    record.value.length += uint32_t(n);
  }

  // Links a new record after `last` under `parent`.
  int32_t Append(cvXmlRecord&& record, int32_t parent, int32_t* last) {
    records.push_back(std::move(record));
    const int32_t index = int32_t(records.size()) - 1;
    if (*last != kNone) {
      records[size_t(*last)].nextSibling = index;
    } else if (parent != kNone) {
      records[size_t(parent)].firstChild = index;
    } else {
      firstTop = index;
    }
    *last = index;
    return index;
  }

  bool AddContents(const fwXmlReaderTable* reader, uintptr_t node, int32_t parent, int32_t* last, int depth) {
    // The reader refuses deeper nesting already; this only guards the walk.
    if (depth > 1024) return false;
    const int32_t count = reader->ContentCount(node);
    bool inText = false;  // the last record added at this level is text
    for (int32_t i = 0; i < count; ++i) {
      uintptr_t child = 0;
      const char16_t* text = nullptr;
      const int32_t kind = reader->Content(node, i, &child, &text);
      if (kind == FW_XML_READER_TEXT || kind == FW_XML_READER_CDATA) {
        if (!text || !*text) continue;
        if (inText) {
          ExtendText(records[size_t(*last)], text);
        } else {
          cvXmlRecord record;
          record.name = TextName();
          record.value = AddText(text);
          record.isText = true;
          Append(std::move(record), parent, last);
          inText = true;
        }
        continue;
      }
      if (kind != FW_XML_READER_ELEMENT || !child) continue;  // comments and the like: passed over
      const char16_t* name = reader->Name(child);
      if (!name || reader->IsDeclaration(child)) {
        // A declaration holds what followed it; its attributes are not nodes.
        if (!AddContents(reader, child, parent, last, depth + 1)) return false;
        inText = *last != kNone && records[size_t(*last)].isText;
        continue;
      }
      if (!AddElement(reader, child, name, parent, last, depth)) return false;
      inText = false;
    }
    return true;
  }

  bool AddElement(const fwXmlReaderTable* reader, uintptr_t child, const char16_t* name, int32_t parent,
                  int32_t* last, int depth) {
    cvXmlRecord record;
    record.name = AddText(name);
    const int32_t index = Append(std::move(record), parent, last);
    elements.push_back(index);
    const int32_t attributes = reader->AttributeCount(child);
    int32_t kept = 0;
    for (int32_t a = 0; a < attributes; ++a) {
      const char16_t* attributeName = nullptr;
      const char16_t* value = nullptr;
      if (!reader->Attribute(child, a, &attributeName, &value) || !attributeName) continue;
      cvXmlRecord attribute;
      attribute.name = AddText(attributeName);
      if (value) attribute.value = AddText(value);
      attribute.isAttribute = true;
      records.push_back(attribute);
      ++kept;
    }
    records[size_t(index)].attributeCount = kept;
    int32_t childLast = kNone;
    return AddContents(reader, child, index, &childLast, depth + 1);
  }

  // The name of every text node, written once.
  cvXmlSpan TextName() {
    if (m_textName.length == 0) m_textName = AddText(u"#text");
    return m_textName;
  }

  cvXmlSpan m_textName;
};

cvXmlNode::cvXmlNode(cvXmlDocument* document, int32_t index) : m_document(document), m_index(index) {
  m_document->AddRef();
}
cvXmlNode::~cvXmlNode() { m_document->Release(); }

fwResult cvXmlNode::GetNodeName(char16_t* buffer, int32_t* length) {
  const cvXmlSpan& name = m_document->records[size_t(m_index)].name;
  return CopyText(m_document->TextOf(name), name.length, buffer, length);
}

fwResult cvXmlNode::GetNodeValue(char16_t* buffer, int32_t* length) {
  const cvXmlSpan& value = m_document->records[size_t(m_index)].value;
  return CopyText(m_document->TextOf(value), value.length, buffer, length);
}

fwResult cvXmlNode::GetFirstChild(IXmlNode** out) {
  if (!out) return CORE_FAIL;
  *out = nullptr;
  const int32_t child = m_document->records[size_t(m_index)].firstChild;
  if (child == kNone) return CORE_FAIL;
  return HandOut(new (std::nothrow) cvXmlNode(m_document, child), out);
}

fwResult cvXmlNode::GetNextSibling(IXmlNode** out) {
  if (!out) return CORE_FAIL;
  *out = nullptr;
  const int32_t next = m_document->records[size_t(m_index)].nextSibling;
  if (next == kNone) return CORE_FAIL;
  return HandOut(new (std::nothrow) cvXmlNode(m_document, next), out);
}

fwResult cvXmlNode::GetAttributes(IXmlAttributeMap** out) {
  if (!out) return CORE_FAIL;
  *out = nullptr;
  const cvXmlRecord& record = m_document->records[size_t(m_index)];
  if (record.isText || record.isAttribute) return CORE_FAIL;
  return HandOut(new (std::nothrow) cvXmlAttributeMap(m_document, m_index), out);
}

cvXmlAttributeMap::cvXmlAttributeMap(cvXmlDocument* document, int32_t element)
    : m_document(document), m_element(element) {
  m_document->AddRef();
}
cvXmlAttributeMap::~cvXmlAttributeMap() { m_document->Release(); }

fwResult cvXmlAttributeMap::GetNamedItem(const char16_t* name, IXmlNode** out) {
  if (!name || !out) return CORE_FAIL;
  *out = nullptr;
  const int32_t count = m_document->records[size_t(m_element)].attributeCount;
  const size_t n = Units(name);
  for (int32_t index = m_element + 1; index <= m_element + count; ++index)
    if (m_document->TextIs(m_document->records[size_t(index)].name, name, n))
      return HandOut(new (std::nothrow) cvXmlNode(m_document, index), out);
  return CORE_FAIL;
}

cvXmlNodeList::cvXmlNodeList(cvXmlDocument* document, std::vector<int32_t> nodes)
    : m_document(document), m_nodes(std::move(nodes)) {
  m_document->AddRef();
}
cvXmlNodeList::~cvXmlNodeList() { m_document->Release(); }

fwResult cvXmlNodeList::Item(int32_t index, IXmlNode** out) {
  if (!out) return CORE_FAIL;
  *out = nullptr;
  if (index < 0 || size_t(index) >= m_nodes.size()) return CORE_FAIL;
  return HandOut(new (std::nothrow) cvXmlNode(m_document, m_nodes[size_t(index)]), out);
}

fwResult cvXmlNodeList::GetLength(int32_t* out) {
  if (!out) return CORE_FAIL;
  *out = int32_t(m_nodes.size());
  return CORE_OK;
}

class cvXmlBuilder final : public fwRefCounted<IXmlDocumentBuilder> {
 public:
  fwResult BuildDocument(const char16_t* text, const char16_t* mimeType, IXmlDocument** out) override {
    if (!out) return CORE_FAIL;
    *out = nullptr;
    if (!text || !mimeType) return CORE_FAIL;
    const fwXmlReaderTable* reader = fw_SharedXmlReader(cv_SharedContext());
    if (!reader || reader->size < sizeof(fwXmlReaderTable)) return CORE_FAIL;
    int32_t error = 0;
    const uintptr_t tree = reader->Parse(text, &error);
    if (!tree) return CORE_FAIL;
    auto* document = new (std::nothrow) cvXmlDocument();
    bool built = false;
    if (document) {
      document->AddRef();
      try {
        built = document->Build(reader, tree, Units(text));
      } catch (const std::bad_alloc&) {
        built = false;
      }
    }
    reader->Release(tree);
    // The reader's warnings (a missing end tag) still give a tree; an error
    // gives none. A tree without any element is no document.
    if (!built || document->elements.empty()) {
      if (document) document->Release();
      return CORE_FAIL;
    }
    *out = document;
    return CORE_OK;
  }
};

}  // namespace

IBase* cv_CreateXmlBuilder() { return new (std::nothrow) cvXmlBuilder(); }
