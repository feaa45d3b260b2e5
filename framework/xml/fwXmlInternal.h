// Inside the XML module: the node record and helpers shared by the tree, the
// parser and the writer.
#pragma once

#include <cstdlib>

#include "framework/xml/fwXml.h"

struct fwXmlNodeData {
  char16_t* name;  // null for the unnamed top node of a parse
  int32_t nChild;
  int32_t nText;
  int32_t nClear;
  int32_t nAttribute;
  uint8_t isDeclaration;
  fwXmlNodeData* parent;       // not a counted reference
  fwXmlNodeData** children;    // each entry holds one reference
  char16_t** texts;
  fwXmlClear* clears;
  fwXmlAttribute* attributes;
  int32_t* order;              // index * 4 + kind, one per child, text and clear
  uint32_t refCount;
  // Allocated element counts of the arrays above.
  int32_t capChild;
  int32_t capText;
  int32_t capClear;
  int32_t capAttribute;
  int32_t capOrder;
};

// The clear-tag table, searched in this order.
struct fwXmlClearTag {
  const char16_t* open;
  const char16_t* close;
  int openLength;
};
extern const fwXmlClearTag g_fwXmlClearTags[4];
extern const char16_t g_fwXmlSubsetClose[];  // "]>"

// Growth steps: the parser grows arrays in steps, editing one at a time.
constexpr int FW_XML_PARSE_STEP = 50;
constexpr int FW_XML_PARSE_ORDER_STEP = 150;

struct fwXmlTree {
  static fwXmlNodeData* NewData(char16_t* name, bool declaration, fwXmlNodeData* parent);
  // Adds a new child record (name owned) at an order position.
  static fwXmlNodeData* AddChild(fwXmlNodeData* d, char16_t* name, bool declaration, int position, int step);
  static fwXmlAttribute* AddAttribute(fwXmlNodeData* d, char16_t* name, char16_t* value, int step);
  static char16_t* AddText(fwXmlNodeData* d, char16_t* text, int position, int step);
  static fwXmlClear* AddClear(fwXmlNodeData* d, char16_t* value, const char16_t* open, const char16_t* close,
                              int position, int step);
  static void CompactArrays(fwXmlNodeData* d);
  static void Detach(fwXmlNodeData* d);
  static void ReleaseData(fwXmlNodeData* d);
  static void EmptyData(fwXmlNodeData* d);
  static void RemoveOrderEntry(fwXmlNodeData* d, int kind, int index);
  static int OrderCount(const fwXmlNodeData* d) { return d->nChild + d->nText + d->nClear; }
  static fwXmlNode Share(fwXmlNodeData* d) { return fwXmlNode::Share(d); }
  static fwXmlNode Adopt(fwXmlNodeData* d) { return fwXmlNode::Adopt(d); }
};

// Small text helpers.
size_t fw_XmlLen(const char16_t* s);
char16_t* fw_XmlDup(const char16_t* s, int length = -1);  // malloc copy; null for null
int fw_XmlICmp(const char16_t* a, const char16_t* b);       // case-insensitive, ASCII letters
int fw_XmlNICmp(const char16_t* a, const char16_t* b, size_t n);
inline char16_t fw_XmlLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }
inline bool fw_XmlIsSpace(char16_t c) { return c == u'\n' || c == u' ' || c == u'\t' || c == u'\r'; }
