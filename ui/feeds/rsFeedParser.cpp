// The feed document parsers over the core engine's XML document objects.
#include "ui/feeds/rsFeedParser.h"

#include <cstring>
#include <new>

#include "framework/fwCoreTables.h"
#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/fwText.h"
#include "framework/fwWString.h"
#include "framework/engine/fwXmlDomTables.h"
#include "ui/feeds/rsFeedText.h"

namespace {

// Texts from the document are held in the charset converter's default.
constexpr uint32_t kTextCharset = 70;
// Item descriptions of RSS keep at most this many characters.
constexpr int kDescriptionLimit = 300;

// Asks twice: the call without a buffer gives the length, the second fills a buffer of that size.
// The length counts one place more than the text, so 6 makes a string of 5. Empty text is a
// success with `out` empty, while a missing node or a failed call returns false.
bool ReadText(IXmlNode* node, bool name, fwString& out) {
  out.Empty();
  if (!node) return false;
  int32_t length = 0;
  fwResult r = name ? node->GetNodeName(nullptr, &length) : node->GetNodeValue(nullptr, &length);
  if (fw_Failed(r) || length < 1) return false;
  fwWString wide(length - 1);
  if (wide.IsNull()) return false;
  r = name ? node->GetNodeName(wide.GetBuffer(), &length) : node->GetNodeValue(wide.GetBuffer(), &length);
  if (fw_Failed(r)) return false;
  if (wide.GetLength() == 0) return true;
  return wide.Encode(kTextCharset, out);
}

void Lower(fwString& text) { text.MakeLower(); }

// Compares with case; `b` is the optional second spelling, used for names with a namespace prefix.
bool NameIs(const fwString& name, const char* a, const char* b = nullptr) {
  return name == a || (b && name == b);
}

// Drops markup (from a '<' up to and including the next '>') and keeps at
// most the first 300 characters, cut on a UTF-8 character boundary.
void StripMarkup(const char* value, fwString& out) {
  out.Empty();
  int characters = 0;
  for (const char* p = value; *p;) {
    if (*p == '<') {
      const char* close = std::strchr(p, '>');
      // A '<' that is never closed drops the rest of the text. "a<b>c</b>d" becomes "acd", and
      // "a<b" becomes "a".
      if (!close) break;
      p = close + 1;
      continue;
    }
    // The whole UTF-8 characters up to the next markup or the limit, in
    // one piece.
    const char* run = p;
    // Counts characters, not bytes: the inner loop steps over continuation bytes (10xxxxxx), so a
    // two-byte letter counts once and is never cut in half. The terminating zero is no
    // continuation byte and ends both loops.
    while (*p && *p != '<' && characters < kDescriptionLimit) {
      ++p;
      while (*p && (uint8_t(*p) & 0xC0) == 0x80) ++p;
      ++characters;
    }
    out.Append(run, int(p - run));
    // Needed for the loop to end: at the limit the run above is empty and `p` would no longer
    // move.
    if (characters == kDescriptionLimit) break;
  }
}

bool IsWebUrl(const char* value) {
  return fw_StrNICmp("http://", value, 7) == 0 || fw_StrNICmp("https://", value, 8) == 0;
}

}  // namespace

bool rsFeedParser::GetNodeName(IXmlNode* node, fwString& out) { return ReadText(node, true, out); }

bool rsFeedParser::GetNodeValue(IXmlNode* node, fwString& out) { return ReadText(node, false, out); }

// False when the node has no attribute map, the name is absent or the value cannot be read. True
// may still come with an empty `out`, so callers that need text test for it.
bool rsFeedParser::GetAttribute(IXmlNode* node, const char16_t* name, fwString& out) {
  out.Empty();
  if (!node || !name) return false;
  fwHeld<IXmlAttributeMap> map;
  if (fw_Failed(node->GetAttributes(map.Slot())) || !map) return false;
  fwHeld<IXmlNode> attribute;
  if (fw_Failed(map->GetNamedItem(name, attribute.Slot())) || !attribute) return false;
  return GetNodeValue(attribute.Get(), out);
}

template <class Visit>
bool rsFeedParser::WalkChildren(IXmlNode* parent, Visit visit) {
  // Returns false just when there is no first child. A visitor that returns false, or a name that
  // cannot be read, ends the walk but still counts as walked.
  fwHeld<IXmlNode> child;
  if (fw_Failed(parent->GetFirstChild(child.Slot())) || !child) return false;
  for (;;) {
    fwString name;
    if (!GetNodeName(child.Get(), name)) return true;
    if (!visit(child.Get(), name)) return true;
    fwHeld<IXmlNode> next;
    if (fw_Failed(child->GetNextSibling(next.Slot())) || !next) return true;
    // Reset takes over a reference without adding one, and `next` gives up its own at the end of
    // the pass. The extra AddRef lets both holders release the same node.
    child.Reset(next.Get());
    next.Get()->AddRef();
  }
}

// An element's text is its first child node, so just that child is read. "<title> News </title>"
// gives "News"; an empty element or one with blank text returns false, and callers then leave the
// field as it was.
bool rsFeedParser::ChildValue(IXmlNode* child, fwString& value) {
  fwHeld<IXmlNode> text;
  if (fw_Failed(child->GetFirstChild(text.Slot())) || !text) return false;
  if (!GetNodeValue(text.Get(), value)) return false;
  value.Trim();
  return !value.IsEmpty();
}

// Element names match in any case and unknown ones are ignored. A repeated element overwrites the
// earlier value.
void rsFeedParser::SetFeedField(rsFeed* feed, const char* name, const char* value) {
  if (!feed || !name || !value) return;
  fwString key(name);
  Lower(key);
  if (key == "description") {
    rs_SetText(&feed->info.description, value);
  } else if (key == "author") {
    rs_SetText(&feed->info.author, value);
  } else if (key == "url") {
    // A document may move the feed, but only to another web address.
    if (IsWebUrl(value)) rs_SetText(&feed->info.url, value);
  } else if (key == "link") {
    rs_SetText(&feed->info.link, value);
  } else if (key == "title") {
    rs_SetText(&feed->info.documentTitle, value);
  }
}

// The name is lowercased first, so RSS's "pubDate" arrives as "pubdate" below.
void rsFeedParser::SetItemField(rsItem* item, const char* name, const char* value) {
  if (!item || !name || !value) return;
  fwString key(name);
  Lower(key);
  if (key == "title") {
    rs_SetText(&item->info.title, value);
  } else if (key == "link") {
    rs_SetText(&item->info.link, value);
  } else if (key == "description") {
    fwString plain;
    StripMarkup(value, plain);
    // A description made of nothing but markup, such as a lone image tag, is stored as null rather
    // than as an empty string.
    rs_SetText(&item->info.description, plain.IsEmpty() ? nullptr : plain.GetString());
  } else if (key == "pubdate") {
    item->info.date = rs_ParseRfc822Date(value);
  } else if (key == "author") {
    rs_SetText(&item->info.author, value);
  }
}

// Unlike SetItemField, this stores a description as it stands, markup included. ParseEntry
// therefore sends summary and content through SetItemField.
void rsFeedParser::SetAtomItemField(rsItem* item, const char* name, const char* value) {
  if (!item || !name || !value) return;
  fwString key(name);
  Lower(key);
  if (key == "title") {
    rs_SetText(&item->info.title, value);
  } else if (key == "link") {
    rs_SetText(&item->info.link, value);
  } else if (key == "description") {
    rs_SetText(&item->info.description, value);
  } else if (key == "issued") {
    item->info.date = rs_ParseRfc822Date(value);
  }
}

rsItem* rsFeedParser::FindSameTitle(const rsItem* item) {
  if (!item) return nullptr;
  return m_feed->FirstTitleStarting(item->info.title.text, item->info.title.length, item);
}

// Takes ownership of the item: it ends up in the feed or is deleted, so callers must not touch it
// afterwards. Its title must be set by then, because the duplicate is looked up by title.
void rsFeedParser::AddParsedItem(rsItem* item) {
  // The same item fetched again comes back unread at the top.
  if (rsItem* same = FindSameTitle(item)) m_feed->RemoveItemOf(same);
  if (!m_feed->AddItem(item, m_position)) {
    delete item;
    return;
  }
  // Moves on only after a successful add, so the next item lands behind this one and the
  // document's order is kept.
  ++m_position;
}

// ------------------------------------------------------------ Atom

namespace {

// What an Atom entry or feed gives beyond the common fields: its alternate
// link, its summary or content and its updated or published date.
struct rsAtomExtras {
  // A field left empty means the element was not found; the fallbacks in Parse and ParseEntry test
  // for that.
  fwString link;
  fwString summary;
  fwString content;
  fwString updated;
  fwString published;
};

// A "link" element: its href when it is the alternate link (rel
// "alternate", or no rel at all).
void ReadAtomLink(IXmlNode* link, rsAtomExtras& extras) {
  fwString rel, href;
  const bool hasRel = rsFeedParser::GetAttribute(link, u"rel", rel);
  rel.Trim();
  // A link with rel "self" or "enclosure" is skipped; one without rel counts as alternate.
  if (hasRel && rel != "alternate") return;
  if (!rsFeedParser::GetAttribute(link, u"href", href)) return;
  href.Trim();
  // The first alternate link wins; later ones are ignored.
  if (!href.IsEmpty() && extras.link.IsEmpty()) extras.link = href;
}

}  // namespace

// Entries are added as they are met, while feed fields are set in between. Returns 1 for an
// element with children even when it has no entry, and 0 when it has none.
int rsAtomParser::Parse(IXmlNode* feedElement) {
  rsAtomExtras extras;
  bool walked = WalkChildren(feedElement, [&](IXmlNode* child, const fwString& name) {
    if (name == "entry") {
      ParseEntry(child);
      return true;
    }
    if (name == "link") ReadAtomLink(child, extras);
    fwString value;
    if (ChildValue(child, value)) SetFeedField(m_feed, name, value);
    return true;
  });
  if (!walked) return 0;
  // The href fills in only when the feed has no link yet, so a link given as element text is kept.
  if (!m_feed->info.link.text && !extras.link.IsEmpty()) rs_SetText(&m_feed->info.link, extras.link);
  return 1;
}

// Children may come in any order, so the candidates are collected during the walk and chosen
// between after it.
void rsAtomParser::ParseEntry(IXmlNode* entry) {
  auto* item = new (std::nothrow) rsItem();
  if (!item) return;
  rsAtomExtras extras;
  WalkChildren(entry, [&](IXmlNode* child, const fwString& name) {
    // Read before the text test, because an Atom link usually carries its address in an attribute
    // and has no text, which would end the visit at ChildValue.
    if (name == "link") ReadAtomLink(child, extras);
    fwString value;
    if (!ChildValue(child, value)) return true;
    fwString key(name);
    Lower(key);
    if (key == "summary") extras.summary = value;
    else if (key == "content") extras.content = value;
    else if (key == "updated") extras.updated = value;
    else if (key == "published") extras.published = value;
    SetAtomItemField(item, name, value);
    return true;
  });
  // The alternate href replaces a link that was set from element text.
  if (!extras.link.IsEmpty()) SetAtomItemField(item, "link", extras.link);
  // Atom 1.0: the summary, else the content, is the text, read like an RSS
  // description; "updated", else "published", is the date.
  const fwString& text = !extras.summary.IsEmpty() ? extras.summary : extras.content;
  // Goes through SetItemField for its markup removal and 300 character limit, and replaces a
  // "description" child's text if there was one.
  if (!text.IsEmpty()) SetItemField(item, "description", text);
  const fwString& date = !extras.updated.IsEmpty() ? extras.updated : extras.published;
  // A date already set from "issued" stays. Otherwise the ISO form is tried first and the RFC 822
  // form second; 0 stands for no readable date.
  if (!date.IsEmpty() && item->info.date == 0) {
    uint32_t seconds = rs_ParseIsoDate(date);
    if (!seconds) seconds = rs_ParseRfc822Date(date);
    item->info.date = seconds;
  }
  AddParsedItem(item);
}

// ------------------------------------------------------------ RSS 2.0

int rsRss2Parser::Parse(IXmlNode* channel) {
  bool walked = WalkChildren(channel, [&](IXmlNode* child, const fwString& name) {
    if (name == "item") {
      auto* item = new (std::nothrow) rsItem();
      // Without memory this one item is skipped and the walk goes on to the next.
      if (!item) return true;
      WalkChildren(child, [&](IXmlNode* field, const fwString& fieldName) {
        fwString value;
        if (ChildValue(field, value)) SetItemField(item, fieldName, value);
        return true;
      });
      // Added after its fields are filled, since the search for the same item needs the title.
      AddParsedItem(item);
      return true;
    }
    fwString value;
    if (ChildValue(child, value)) SetFeedField(m_feed, name, value);
    return true;
  });
  return walked ? 1 : 0;
}

// ------------------------------------------------------------ RSS 1.0

rsRdfParser::~rsRdfParser() {
  // Sequence entries that no item element claimed are still owned by this list. Claimed ones were
  // taken out by ParseItem and belong to the feed.
  while (rsItem* item = m_pending.GetFirst()) {
    m_pending.Remove(item);
    delete item;
  }
}

void rsRdfParser::ParseSequence(IXmlNode* items) {
  // The first child that is not text must be the sequence.
  fwHeld<IXmlNode> seq;
  if (fw_Failed(items->GetFirstChild(seq.Slot())) || !seq) return;
  fwString name;
  for (;;) {
    if (!GetNodeName(seq.Get(), name)) return;
    // Whitespace between the tags shows up as "#text" nodes, which are passed over.
    if (name != "#text") break;
    fwHeld<IXmlNode> next;
    if (fw_Failed(seq->GetNextSibling(next.Slot())) || !next) return;
    seq.Reset(next.Get());
    next.Get()->AddRef();
  }
  if (!NameIs(name, "Seq", "rdf:Seq")) return;
  // Makes one blank item per list entry, to be filled later by ParseItem. The resource must be
  // present but its value is not kept, since items are matched by position; the first entry
  // without one ends the walk.
  WalkChildren(seq.Get(), [&](IXmlNode* li, const fwString& liName) {
    if (!NameIs(liName, "li", "rdf:li")) return true;
    fwString resource;
    if (!GetAttribute(li, u"resource", resource) && !GetAttribute(li, u"rdf:resource", resource)) return false;
    auto* item = new (std::nothrow) rsItem();
    if (item && !m_pending.AddTail(item)) delete item;
    return true;
  });
}

void rsRdfParser::ParseItem(IXmlNode* element) {
  // An item element beyond the entries announced by the sequence finds nothing here and is
  // ignored.
  rsItem* item = m_pending.GetAt(m_itemIndex);
  if (!item) return;
  fwString about;
  if (GetAttribute(element, u"about", about) && GetAttribute(element, u"rdf:about", about)) return;
  // Out of the list before it is handed on, so the destructor cannot delete an item that the feed
  // owns.
  m_pending.Remove(item);
  WalkChildren(element, [&](IXmlNode* field, const fwString& fieldName) {
    fwString value;
    if (ChildValue(field, value)) SetItemField(item, fieldName, value);
    return true;
  });
  // Taken out of the pending list, so the later indexes move down by one.
  --m_itemIndex;
  AddParsedItem(item);
}

int rsRdfParser::Parse(IXmlNode* channel) {
  // Has to run before the siblings are read: it reaches "items", whose sequence creates the
  // pending entries that ParseItem fills.
  WalkChildren(channel, [&](IXmlNode* child, const fwString& name) {
    if (name == "items") {
      ParseSequence(child);
      return true;
    }
    fwString value;
    if (ChildValue(child, value)) SetFeedField(m_feed, name, value);
    return true;
  });
  // In RSS 1.0 the items stand beside the channel, not inside it, so they are sought among the
  // nodes after it. A channel with nothing after it gives 0.
  fwHeld<IXmlNode> sibling;
  if (fw_Failed(channel->GetNextSibling(sibling.Slot())) || !sibling) return 0;
  for (;;) {
    fwString name;
    if (!GetNodeName(sibling.Get(), name)) break;
    if (name == "item") {
      ParseItem(sibling.Get());
      // Cancels out ParseItem's decrement: at index 0 a claimed item takes it to -1 and this
      // brings it back to 0, the new head of the list. When nothing was claimed, the index moves
      // on by one.
      ++m_itemIndex;
    }
    fwHeld<IXmlNode> next;
    if (fw_Failed(sibling->GetNextSibling(next.Slot())) || !next) break;
    sibling.Reset(next.Get());
    next.Get()->AddRef();
  }
  return 1;
}

// ------------------------------------------------------------ documents

namespace {

// The first element of a name, or null.
IXmlNode* FirstElement(IXmlDocument* document, const char16_t* name) {
  fwHeld<IXmlNodeList> list;
  if (fw_Failed(document->GetElementsByTagName(name, list.Slot())) || !list) return nullptr;
  // Starts as null so that an empty list which reports no error still gives null. The caller owns
  // the reference that is returned.
  IXmlNode* node = nullptr;
  if (fw_Failed(list->Item(0, &node))) return nullptr;
  return node;
}

// The returned reference belongs to the caller, as with FirstElement.
IXmlNode* FirstChildOf(IXmlNode* node) {
  IXmlNode* child = nullptr;
  if (fw_Failed(node->GetFirstChild(&child))) return nullptr;
  return child;
}

}  // namespace

// Picks the parser by the first element name found, in the order feed, rss, RDF, and then looks
// for that format's target element. Returns the parser's result, or 0 for an unknown format, a
// missing target or lack of memory.
int rs_ParseDocument(rsFeed* feed, IXmlDocument* document) {
  if (!feed || !document) return 0;
  rsFeedParser* parser = nullptr;
  const char* target = "channel";
  fwHeld<IXmlNode> start;
  fwHeld<IXmlNode> root;
  auto find = [&](const char16_t* name) {
    root.Reset(FirstElement(document, name));
    return bool(root);
  };
  if (find(u"feed")) {
    parser = new (std::nothrow) rsAtomParser(feed);
    target = "feed";
    // For Atom the root is itself the target, so both holders share one node and it needs a second
    // reference. The other formats start at the root's first child and search for "channel".
    start.Reset(root.Get());
    root.Get()->AddRef();
  } else if (find(u"rss")) {
    parser = new (std::nothrow) rsRss2Parser(feed);
    start.Reset(FirstChildOf(root.Get()));
  } else if (find(u"RDF") || find(u"rdf:RDF")) {
    parser = new (std::nothrow) rsRdfParser(feed);
    start.Reset(FirstChildOf(root.Get()));
  } else {
    return 0;
  }
  int result = 0;
  if (parser && start) {
    for (;;) {
      fwString name;
      if (!rsFeedParser::GetNodeName(start.Get(), name)) break;
      if (name == target) {
        result = parser->Parse(start.Get());
        break;
      }
      // Nodes before the target, such as whitespace or comments, are stepped over.
      fwHeld<IXmlNode> next;
      if (fw_Failed(start->GetNextSibling(next.Slot())) || !next) break;
      start.Reset(next.Get());
      next.Get()->AddRef();
    }
  }
  delete parser;
  return result;
}

// Decodes the bytes from the given charset to wide text, builds a document from it and passes that
// on. A failure at any step gives 0 before a field of the feed is touched.
int rs_ParseFeedText(rsFeed* feed, const char* bytes, uint32_t charset) {
  if (!feed || !bytes) return 0;
  fwWString text;
  if (!text.Decode(charset, bytes) || text.IsNull()) return 0;
  fwRef holder;
  if (!fw_CreateInstance(&holder, CORE_CLSID_XML_BUILDER) || !holder) return 0;
  auto* builder = holder.As<IXmlDocumentBuilder>();
  fwHeld<IXmlDocument> document;
  // The same content type is passed for every format; which one it is gets decided later, from the
  // element names in rs_ParseDocument.
  if (fw_Failed(builder->BuildDocument(text.GetBuffer(), u"application/rss+xml", document.Slot())) || !document)
    return 0;
  return rs_ParseDocument(feed, document.Get());
}
