// The outside core engine's XML document objects as the RSS client drives
// them: the document builder (class CORE_CLSID_XML_BUILDER), the document,
// its node lists, nodes and attribute maps. Header-only: the tables cross
// into the core's library.
//
// Each interface follows IBase (slots 0-5); its own operations start at
// slot 6 in the order written here. Objects handed out through an out word
// carry one reference for the caller; a node keeps its document alive.
//
// Texts are UTF-16. Names and values use the two-pass length protocol: a
// null buffer sets *length to the text's length in UTF-16 units plus one
// (the terminator); with a buffer *length is the capacity in units, the
// call fails when the text and its terminator do not fit, else copies both.
//
// The document: elements named by their qualified name as written
// ("rdf:RDF"); text nodes named "#text" whose value is the character data
// with references and CDATA resolved, adjacent text merged into one node;
// comments, DOCTYPE and declarations are not nodes.
#pragma once

#include <cstdint>

#include "framework/fwCoreTables.h"
#include "framework/ids/cvClassIds.h"

class IXmlDocument;
class IXmlNodeList;
class IXmlNode;
class IXmlAttributeMap;

class IXmlDocumentBuilder : public fwObject {
 public:
  // A document from a whole UTF-16 text; the MIME type names the kind of
  // XML ("application/rss+xml"). Fails when the text holds no element.
  virtual fwResult BuildDocument(const char16_t* text, const char16_t* mimeType, IXmlDocument** out) = 0;  // 6
};

class IXmlDocument : public fwObject {
 public:
  // Every element of the name, in document order.
  virtual fwResult GetElementsByTagName(const char16_t* name, IXmlNodeList** out) = 0;  // 6
};

class IXmlNodeList : public fwObject {
 public:
  virtual fwResult Item(int32_t index, IXmlNode** out) = 0;  // 6: failure past the end
  virtual fwResult GetLength(int32_t* out) = 0;              // 7
};

class IXmlNode : public fwObject {
 public:
  virtual fwResult GetNodeName(char16_t* buffer, int32_t* length) = 0;   // 6
  virtual fwResult GetNodeValue(char16_t* buffer, int32_t* length) = 0;  // 7: empty for an element
  virtual fwResult GetFirstChild(IXmlNode** out) = 0;                    // 8: failure without one
  virtual fwResult GetNextSibling(IXmlNode** out) = 0;                   // 9: failure without one
  virtual fwResult GetAttributes(IXmlAttributeMap** out) = 0;            // 10: failure for a text node
};

class IXmlAttributeMap : public fwObject {
 public:
  // The attribute node of the name (exact match); failure when absent.
  virtual fwResult GetNamedItem(const char16_t* name, IXmlNode** out) = 0;  // 6
};
