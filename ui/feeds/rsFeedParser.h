// The feed document parsers: a feed body is decoded to UTF-16, built into
// an XML document by the core engine's document builder, recognised by its
// root ("feed": Atom; "rss": RSS 0.9x and 2.0; "RDF" or "rdf:RDF": RSS 1.0)
// and walked by one of three parsers that set the feed's texts and add its
// items. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwString.h"
#include "ui/feeds/rsRecords.h"

class IXmlDocument;
class IXmlNode;

class rsFeedParser {
 public:
  explicit rsFeedParser(rsFeed* feed) : m_feed(feed) {}
  virtual ~rsFeedParser() = default;
  rsFeedParser(const rsFeedParser&) = delete;
  rsFeedParser& operator=(const rsFeedParser&) = delete;

  // Parses from the element the walk found; 1 or 0.
  virtual int Parse(IXmlNode* start) = 0;

  // Field setters: the name is compared in lower case.
  static void SetFeedField(rsFeed* feed, const char* name, const char* value);
  static void SetItemField(rsItem* item, const char* name, const char* value);
  static void SetAtomItemField(rsItem* item, const char* name, const char* value);

  // The first item of the feed whose title begins with the new item's title.
  rsItem* FindSameTitle(const rsItem* item);

  // Node texts in 8-bit form; false when they cannot be read.
  static bool GetNodeName(IXmlNode* node, fwString& out);
  static bool GetNodeValue(IXmlNode* node, fwString& out);
  static bool GetAttribute(IXmlNode* node, const char16_t* name, fwString& out);

 protected:
  // Calls the visitor with each child element of the parent and its name;
  // the visitor answers false to end the walk. False when the parent has
  // no child or a name cannot be read.
  template <class Visit>
  static bool WalkChildren(IXmlNode* parent, Visit visit);
  // The trimmed text of an element's first child; false for none or empty.
  static bool ChildValue(IXmlNode* child, fwString& value);
  // Puts the item in the feed after dropping an item of the same title.
  void AddParsedItem(rsItem* item);

  rsFeed* m_feed;
  int32_t m_position = 0;
};

class rsAtomParser final : public rsFeedParser {
 public:
  using rsFeedParser::rsFeedParser;
  int Parse(IXmlNode* feedElement) override;

 private:
  void ParseEntry(IXmlNode* entry);
};

class rsRss2Parser final : public rsFeedParser {
 public:
  using rsFeedParser::rsFeedParser;
  int Parse(IXmlNode* channel) override;
};

class rsRdfParser final : public rsFeedParser {
 public:
  using rsFeedParser::rsFeedParser;
  ~rsRdfParser() override;
  int Parse(IXmlNode* channel) override;

 private:
  void ParseSequence(IXmlNode* items);
  void ParseItem(IXmlNode* item);

  int32_t m_itemIndex = 0;
  fwTypedList<rsItem> m_pending;
};

// Parses a built document into the feed; 1 or 0.
int rs_ParseDocument(rsFeed* feed, IXmlDocument* document);
// Decodes the bytes from the charset, builds the document and parses it.
int rs_ParseFeedText(rsFeed* feed, const char* bytes, uint32_t charset);
