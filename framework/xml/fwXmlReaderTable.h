// The XML reader as another module reaches it: a plain table of functions
// over the framework's reader (framework/xml), kept in word 2 of the shared
// context by the module that starts the framework. The outside core engine
// builds its XML documents through it, so the library and the engine read
// XML with one parser. Header-only: the table crosses the library's
// boundary.
//
// Nodes are opaque words. Parse answers a tree that the caller owns and
// gives back with Release; every node and text reached from it stays valid
// until then. Texts are UTF-16, zero-ended, owned by the tree.
#pragma once

#include <cstdint>

#include "framework/fwCoreTables.h"

// Kinds of a node's contents, in document order.
enum fwXmlReaderKind : int32_t {
  FW_XML_READER_ELEMENT = 0,  // a child node
  FW_XML_READER_TEXT = 2,     // character data, references resolved
  FW_XML_READER_CDATA = 3,    // a CDATA section's characters
  FW_XML_READER_OTHER = 4,    // a comment, a DOCTYPE or another section
};

struct fwXmlReaderTable {
  uint32_t size;  // sizeof(fwXmlReaderTable)
  // The tree of a whole document; null when the text holds no element. An
  // unresolvable reference stays as written; error gets the parse's code.
  uintptr_t (*Parse)(const char16_t* text, int32_t* error);
  void (*Release)(uintptr_t tree);
  // The node's name, null for the unnamed node that holds several top
  // nodes; whether it is a "<?...?>" declaration node (whose children are
  // what followed it).
  const char16_t* (*Name)(uintptr_t node);
  int32_t (*IsDeclaration)(uintptr_t node);
  int32_t (*ContentCount)(uintptr_t node);
  // The content at an index: its kind, the child for an element, the text
  // for text and CDATA. -1 past the end.
  int32_t (*Content)(uintptr_t node, int32_t index, uintptr_t* child, const char16_t** text);
  int32_t (*AttributeCount)(uintptr_t node);
  // Name and value of an attribute; the value is null when written without
  // "=". 0 past the end.
  int32_t (*Attribute)(uintptr_t node, int32_t index, const char16_t** name, const char16_t** value);
};

// The library's table (framework/xml/fwXmlNode.cpp).
const fwXmlReaderTable* fw_XmlReaderTable();

// The table as a module attached to the library finds it: word 2 of the
// starter's shared context (framework/fwShared.cpp sets it); null when the
// context holds none.
inline const fwXmlReaderTable* fw_SharedXmlReader(const fwSharedContext* context) {
  return context ? static_cast<const fwXmlReaderTable*>(context->reserved2) : nullptr;
}
