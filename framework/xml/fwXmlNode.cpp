// The XML node tree: reference-counted node records, the order of children,
// texts and clears, and the operations that walk, query and edit a tree.
#include <cstring>
#include <string>

#include "framework/xml/fwXmlInternal.h"
#include "framework/xml/fwXmlReaderTable.h"

// Builds, searches, edits, copies and releases XML trees made of counted records. A record keeps
// children, texts, clears and attributes in separate arrays, and a fifth array, the order, holds
// the sequence of the first three, so an insertion or removal has to change the element array, its
// count and the order together. The fwXmlTree functions work on raw records; the fwXmlNode methods
// put handles, null checks and text copies in front of them. A parent holds one reference on each
// child while the pointer back to the parent is not counted, so references run downwards and form
// no cycle. The reader table at the end offers the same records as plain integers.
const fwXmlClearTag g_fwXmlClearTags[4] = {
    {u"<![CDATA[", u"]]>", 9},
    {u"<!DOCTYPE", u">", 9},
    {u"<!--", u"-->", 4},
    {u"<PRE>", u"</PRE>", 5},
};
const char16_t g_fwXmlSubsetClose[] = u"]>";

// ------------------------------------------------------------ text helpers

size_t fw_XmlLen(const char16_t* s) {
  if (!s) return 0;
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// A negative length measures the text. Otherwise exactly `length` units are copied and a
// terminator is added, so a piece from the middle of a text can be copied, as GetChildNodeByPath
// does.
char16_t* fw_XmlDup(const char16_t* s, int length) {
  if (!s) return nullptr;
  size_t n = length < 0 ? fw_XmlLen(s) : size_t(length);
  auto* p = static_cast<char16_t*>(std::malloc((n + 1) * sizeof(char16_t)));
  if (!p) return nullptr;
  std::memcpy(p, s, n * sizeof(char16_t));
  p[n] = 0;
  return p;
}

int fw_XmlICmp(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    char16_t x = fw_XmlLower(*a), y = fw_XmlLower(*b);
    // At this point equal units that are zero mean both texts ended together, which gives 0. A
    // shorter text sorts first, because its terminator is compared with a unit of the other.
    if (x != y || !x) return int(x) - int(y);
  }
}

int fw_XmlNICmp(const char16_t* a, const char16_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char16_t x = fw_XmlLower(a[i]), y = fw_XmlLower(b[i]);
    if (x != y || !x) return int(x) - int(y);
  }
  return 0;
}

void fw_XmlFree(void* block) { std::free(block); }

// ------------------------------------------------------------ arrays

namespace {

// Makes room for one more element; `step` is the growth step.
template <class T>
bool Grow(T** array, int32_t count, int32_t* capacity, int step) {
  if (count < *capacity) return true;
  // Capacity is what is allocated, count what is used: with a step of 50, a full array of 50 grows
  // to 100. When realloc fails, array and capacity keep their old values and the node is
  // unchanged.
  int32_t want = count + (step > 0 ? step : 1);
  void* p = std::realloc(*array, size_t(want) * sizeof(T));
  if (!p) return false;
  *array = static_cast<T*>(p);
  *capacity = want;
  return true;
}

template <class T>
void Shrink(T** array, int32_t count, int32_t* capacity) {
  if (count == *capacity) return;
  // An empty array goes back to null with capacity 0, the state of a fresh record, from which Grow
  // can start again. A realloc to size zero would not give a dependable answer.
  if (count == 0) {
    std::free(*array);
    *array = nullptr;
    *capacity = 0;
    return;
  }
  void* p = std::realloc(*array, size_t(count) * sizeof(T));
  // A failed trim is harmless: the larger block stays in use with its old capacity.
  if (p) {
    *array = static_cast<T*>(p);
    *capacity = count;
  }
}

int KindCount(const fwXmlNodeData* d, int kind) {
  switch (kind) {
    case FW_XML_KIND_CHILD: return d->nChild;
    case FW_XML_KIND_TEXT: return d->nText;
    case FW_XML_KIND_CLEAR: return d->nClear;
    default: return 0;
  }
}

// Places a new element of `kind` in the order (the order array already has
// room for one more entry); answers the index the element gets in its own
// array. Entries of that kind at or after the new index are renumbered.
int AddToOrder(fwXmlNodeData* d, int position, int kind) {
  // The counts must not include the new element yet, so callers raise them only after this call
  // and InsertAt. Example: the order 0, 2, 4 is child 0, text 0, child 1. A child placed at
  // position 1 gets index 1, and the order becomes 0, 4, 2, 8.
  int n = fwXmlTree::OrderCount(d);
  int count = KindCount(d, kind);
  if (position < 0 || position >= n) {
    d->order[n] = count * 4 + kind;
    return count;
  }
  int index = count;
  // The first entry of the same kind at or after the position gives up its index to the new
  // element. When there is none, the index stays `count` and the element goes to the end of its
  // own array.
  for (int q = position; q < n; ++q) {
    if ((d->order[q] & 3) == kind) {
      index = d->order[q] >> 2;
      break;
    }
  }
  // Adding 4 raises the index by one and leaves the kind in the low two bits alone.
  for (int q = 0; q < n; ++q)
    if ((d->order[q] & 3) == kind && (d->order[q] >> 2) >= index) d->order[q] += 4;
  std::memmove(d->order + position + 1, d->order + position, size_t(n - position) * sizeof(int32_t));
  d->order[position] = index * 4 + kind;
  return index;
}

template <class T>
void InsertAt(T* array, int count, int index, const T& value) {
  // Needs room for count + 1 elements, which Grow has to provide beforehand. The caller raises the
  // count.
  std::memmove(array + index + 1, array + index, size_t(count - index) * sizeof(T));
  array[index] = value;
}

template <class T>
void RemoveAt(T* array, int count, int index) {
  // Only closes the gap. The caller frees what the element owned before this and lowers the count
  // after it.
  std::memmove(array + index, array + index + 1, size_t(count - index - 1) * sizeof(T));
}

int FindChildIndex(const fwXmlNodeData* parent, const fwXmlNodeData* child) {
  for (int i = 0; i < parent->nChild; ++i)
    if (parent->children[i] == child) return i;
  return -1;
}

bool NameIs(const fwXmlNodeData* d, const char16_t* name) {
  // An unnamed node matches no name, and a null name matches no node.
  return d && d->name && name && fw_XmlICmp(d->name, name) == 0;
}

}  // namespace

// ------------------------------------------------------------ records

fwXmlNodeData* fwXmlTree::NewData(char16_t* name, bool declaration, fwXmlNodeData* parent) {
  // calloc leaves all arrays null with count and capacity 0, which Grow takes as a first
  // allocation. The name belongs to the record only on success; after a null answer the caller
  // still has to free it.
  auto* d = static_cast<fwXmlNodeData*>(std::calloc(1, sizeof(fwXmlNodeData)));
  if (!d) return nullptr;
  d->name = name;
  d->isDeclaration = declaration ? 1 : 0;
  d->parent = parent;
  // This first reference belongs to whoever receives the record: the parent for a child, the
  // handle for a root.
  d->refCount = 1;
  return d;
}

// The name is used up in every case: it goes into the new record or is freed. Both arrays grow
// before the record is created, so a failure leaves nothing to take back out of the parent.
fwXmlNodeData* fwXmlTree::AddChild(fwXmlNodeData* d, char16_t* name, bool declaration, int position, int step) {
  if (!d || !name) {
    std::free(name);
    return nullptr;
  }
  // The order holds three kinds of element, so the parser's step of 50 becomes 150 here. Other
  // steps are used unchanged.
  int orderStep = step == FW_XML_PARSE_STEP ? FW_XML_PARSE_ORDER_STEP : step;
  if (!Grow(&d->children, d->nChild, &d->capChild, step) ||
      !Grow(&d->order, OrderCount(d), &d->capOrder, orderStep)) {
    std::free(name);
    return nullptr;
  }
  fwXmlNodeData* c = NewData(name, declaration, d);
  if (!c) {
    std::free(name);
    return nullptr;
  }
  int index = AddToOrder(d, position, FW_XML_KIND_CHILD);
  InsertAt(d->children, d->nChild, index, c);
  d->nChild++;
  return c;
}

// Attributes have no entry in the order and are simply appended; an equal name is not looked for.
// The answer points into the array, so a later add or delete of an attribute can make it stale.
fwXmlAttribute* fwXmlTree::AddAttribute(fwXmlNodeData* d, char16_t* name, char16_t* value, int step) {
  if (!d || !name || !Grow(&d->attributes, d->nAttribute, &d->capAttribute, step)) {
    std::free(name);
    std::free(value);
    return nullptr;
  }
  fwXmlAttribute* a = d->attributes + d->nAttribute++;
  a->name = name;
  a->value = value;
  return a;
}

// Takes over the text, or frees it on failure. The answer is the text block itself, which stays
// where it is when the array of pointers moves.
char16_t* fwXmlTree::AddText(fwXmlNodeData* d, char16_t* text, int position, int step) {
  int orderStep = step == FW_XML_PARSE_STEP ? FW_XML_PARSE_ORDER_STEP : step;
  if (!d || !text || !Grow(&d->texts, d->nText, &d->capText, step) ||
      !Grow(&d->order, OrderCount(d), &d->capOrder, orderStep)) {
    std::free(text);
    return nullptr;
  }
  int index = AddToOrder(d, position, FW_XML_KIND_TEXT);
  InsertAt(d->texts, d->nText, index, text);
  d->nText++;
  return text;
}

fwXmlClear* fwXmlTree::AddClear(fwXmlNodeData* d, char16_t* value, const char16_t* open, const char16_t* close,
                                int position, int step) {
  int orderStep = step == FW_XML_PARSE_STEP ? FW_XML_PARSE_ORDER_STEP : step;
  if (!d || !value || !Grow(&d->clears, d->nClear, &d->capClear, step) ||
      !Grow(&d->order, OrderCount(d), &d->capOrder, orderStep)) {
    std::free(value);
    return nullptr;
  }
  // Without an open tag the clear becomes a CDATA section and a given close tag is ignored. With
  // only the close tag missing, the CDATA close tag is used. The tags are stored as pointers, not
  // copied.
  if (!open) {
    open = g_fwXmlClearTags[0].open;
    close = g_fwXmlClearTags[0].close;
  } else if (!close) {
    close = g_fwXmlClearTags[0].close;
  }
  int index = AddToOrder(d, position, FW_XML_KIND_CLEAR);
  InsertAt(d->clears, d->nClear, index, fwXmlClear{value, open, close});
  d->nClear++;
  return d->clears + index;
}

void fwXmlTree::CompactArrays(fwXmlNodeData* d) {
  if (!d) return;
  Shrink(&d->children, d->nChild, &d->capChild);
  Shrink(&d->texts, d->nText, &d->capText);
  Shrink(&d->clears, d->nClear, &d->capClear);
  Shrink(&d->attributes, d->nAttribute, &d->capAttribute);
  Shrink(&d->order, OrderCount(d), &d->capOrder);
}

// Undoes what AddToOrder did: taking child 1 out of 0, 4, 2, 8 leaves 0, 2, 8, and the renumbering
// makes it 0, 2, 4. The caller must remove the element from its own array as well.
void fwXmlTree::RemoveOrderEntry(fwXmlNodeData* d, int kind, int index) {
  int n = OrderCount(d);  // still counting the removed element
  int entry = index * 4 + kind;
  for (int q = 0; q < n; ++q) {
    if (d->order[q] == entry) {
      RemoveAt(d->order, n, q);
      --n;
      break;
    }
  }
  for (int q = 0; q < n; ++q)
    if ((d->order[q] & 3) == kind && (d->order[q] >> 2) > index) d->order[q] -= 4;
}

// Takes the record out of its parent's children; the parent's reference is
// dropped by the caller.
void fwXmlTree::Detach(fwXmlNodeData* d) {
  fwXmlNodeData* p = d ? d->parent : nullptr;
  if (!p) return;
  int i = FindChildIndex(p, d);
  if (i >= 0) {
    // Has to come before nChild is lowered, since the length of the order is computed from the
    // counts.
    RemoveOrderEntry(p, FW_XML_KIND_CHILD, i);
    RemoveAt(p->children, p->nChild, i);
    p->nChild--;
  }
  d->parent = nullptr;
}

void fwXmlTree::EmptyData(fwXmlNodeData* d) {
  for (int i = 0; i < d->nChild; ++i) {
    fwXmlNodeData* c = d->children[i];
    // Cutting the link first keeps ReleaseData from detaching the child out of the array this loop
    // walks. A child that some handle still holds survives as a root with its own subtree.
    c->parent = nullptr;
    ReleaseData(c);
  }
  for (int i = 0; i < d->nText; ++i) std::free(d->texts[i]);
  // Only the value is owned. The tags point at the static table or at texts of the caller and must
  // not be freed.
  for (int i = 0; i < d->nClear; ++i) std::free(d->clears[i].value);
  for (int i = 0; i < d->nAttribute; ++i) {
    std::free(d->attributes[i].name);
    std::free(d->attributes[i].value);
  }
  std::free(d->children);
  std::free(d->texts);
  std::free(d->clears);
  std::free(d->attributes);
  std::free(d->order);
  std::free(d->name);
  d->children = nullptr;
  d->texts = nullptr;
  d->clears = nullptr;
  d->attributes = nullptr;
  d->order = nullptr;
  d->name = nullptr;
  // Counts and capacities return to zero with the null arrays, so a record that other handles
  // still hold reads as empty and can be filled again.
  d->nChild = d->nText = d->nClear = d->nAttribute = 0;
  d->capChild = d->capText = d->capClear = d->capAttribute = d->capOrder = 0;
}

void fwXmlTree::ReleaseData(fwXmlNodeData* d) {
  // The record goes away with its last reference. EmptyData then calls back here for each child,
  // so the recursion is as deep as the tree.
  if (!d || --d->refCount > 0) return;
  Detach(d);
  EmptyData(d);
  std::free(d);
}

// ------------------------------------------------------------ handles

fwXmlNode::fwXmlNode(const fwXmlNode& other) : m_d(other.m_d) {
  if (m_d) m_d->refCount++;
}

fwXmlNode& fwXmlNode::operator=(const fwXmlNode& other) {
  if (other.m_d) other.m_d->refCount++;
  Release();
  m_d = other.m_d;
  return *this;
}

fwXmlNode& fwXmlNode::operator=(fwXmlNode&& other) noexcept {
  // The reference moves over without a change of the count and leaves `other` empty. Moving a
  // handle onto itself does nothing.
  if (this != &other) {
    Release();
    m_d = other.m_d;
    other.m_d = nullptr;
  }
  return *this;
}

// Adds the reference that the private constructor takes over. A record that already carries a
// reference meant for the handle is passed to the constructor directly instead.
fwXmlNode fwXmlNode::Share(fwXmlNodeData* d) {
  if (d) d->refCount++;
  return fwXmlNode(d);
}

void fwXmlNode::Release() {
  fwXmlNodeData* d = m_d;
  m_d = nullptr;
  fwXmlTree::ReleaseData(d);
}

// ------------------------------------------------------------ creating

fwXmlNode fwXmlNode::CreateRootOwned(char16_t* name, bool declaration) {
  // A null name is accepted and makes an unnamed root, the kind of node whose children AddChild
  // hands over one by one.
  fwXmlNodeData* d = fwXmlTree::NewData(name, declaration, nullptr);
  if (!d) std::free(name);
  return fwXmlNode(d);
}

fwXmlNode fwXmlNode::CreateRoot(const char16_t* name, bool declaration) {
  return CreateRootOwned(fw_XmlDup(name), declaration);
}

fwXmlNode fwXmlNode::AddChildOwned(char16_t* name, bool declaration, int position) {
  if (!name || !m_d) {
    std::free(name);
    return fwXmlNode();
  }
  // The new record's first reference is the parent's. Share adds a second one for the answer, so
  // the child stays in the tree when the returned handle goes away.
  return Share(fwXmlTree::AddChild(m_d, name, declaration, position, 1));
}

fwXmlNode fwXmlNode::AddChild(const char16_t* name, bool declaration, int position) {
  if (!name) return fwXmlNode();
  return AddChildOwned(fw_XmlDup(name), declaration, position);
}

fwXmlNode fwXmlNode::AddChild(const fwXmlNode& node, int position) {
  fwXmlNodeData* c = node.m_d;
  if (!m_d || !c || c == m_d) return fwXmlNode();
  // A node cannot become a child of its own descendant.
  for (fwXmlNodeData* p = m_d->parent; p; p = p->parent)
    if (p == c) return fwXmlNode();
  if (!c->name) {
    // An unnamed node hands over all its children one by one.
    fwXmlNode keep = node;
    // Each pass moves the first child away, so the next one becomes children[0]. Advancing the
    // position keeps their sequence: two children given position 2 land at 2 and 3. Texts, clears
    // and attributes stay with the unnamed node.
    while (c->nChild > 0) {
      fwXmlNode child = Share(c->children[0]);
      AddChild(child, position);
      if (position >= 0) ++position;
    }
    return keep;
  }
  if (c->parent) {
    fwXmlNodeData* oldParent = c->parent;
    // Within one parent, detaching shifts later entries down by one. Moving B to position 4 in A B
    // C D E therefore inserts at 3 into A C D E and gives A C D B E, with B in front of the former
    // entry 4.
    if (oldParent == m_d && position >= 0) {
      int was = PositionOfChildNode(node);
      if (was >= 0 && was < position) --position;
    }
    fwXmlTree::Detach(c);
    c->refCount--;  // the old parent's reference; `node` still holds one
  }
  if (!Grow(&m_d->children, m_d->nChild, &m_d->capChild, 1) ||
      !Grow(&m_d->order, fwXmlTree::OrderCount(m_d), &m_d->capOrder, 1))
    return fwXmlNode();
  int index = AddToOrder(m_d, position, FW_XML_KIND_CHILD);
  InsertAt(m_d->children, m_d->nChild, index, c);
  m_d->nChild++;
  c->parent = m_d;
  c->refCount++;  // this parent's reference
  return node;
}

// Takes over both blocks and frees them on failure. It adds a second attribute when the name
// already exists; the UpdateAttribute forms that search by name replace the value instead.
fwXmlAttribute* fwXmlNode::AddAttributeOwned(char16_t* name, char16_t* value) {
  if (!m_d) {
    std::free(name);
    std::free(value);
    return nullptr;
  }
  return fwXmlTree::AddAttribute(m_d, name, value, 1);
}

fwXmlAttribute* fwXmlNode::AddAttribute(const char16_t* name, const char16_t* value) {
  if (!m_d || !name) return nullptr;
  return AddAttributeOwned(fw_XmlDup(name), fw_XmlDup(value));
}

const char16_t* fwXmlNode::AddTextOwned(char16_t* text, int position) {
  if (!m_d) {
    std::free(text);
    return nullptr;
  }
  return fwXmlTree::AddText(m_d, text, position, 1);
}

const char16_t* fwXmlNode::AddText(const char16_t* text, int position) {
  if (!m_d || !text) return nullptr;
  return AddTextOwned(fw_XmlDup(text), position);
}

fwXmlClear* fwXmlNode::AddClearOwned(char16_t* value, const char16_t* openTag, const char16_t* closeTag,
                                     int position) {
  if (!m_d) {
    std::free(value);
    return nullptr;
  }
  return fwXmlTree::AddClear(m_d, value, openTag, closeTag, position, 1);
}

fwXmlClear* fwXmlNode::AddClear(const char16_t* value, const char16_t* openTag, const char16_t* closeTag,
                                int position) {
  if (!m_d || !value) return nullptr;
  return AddClearOwned(fw_XmlDup(value), openTag, closeTag, position);
}

// ------------------------------------------------------------ updating

const char16_t* fwXmlNode::UpdateNameOwned(char16_t* name) {
  if (!m_d) {
    std::free(name);
    return nullptr;
  }
  // Handing back the node's own name block must not free it. A null name leaves the node unnamed.
  if (name != m_d->name) {
    std::free(m_d->name);
    m_d->name = name;
  }
  return name;
}

const char16_t* fwXmlNode::UpdateName(const char16_t* name) {
  if (!m_d) return nullptr;
  return UpdateNameOwned(fw_XmlDup(name));
}

fwXmlAttribute* fwXmlNode::UpdateAttributeOwned(char16_t* value, char16_t* newName, int index) {
  if (!m_d) {
    std::free(value);
    std::free(newName);
    return nullptr;
  }
  // Outside the range the new name decides: with one the attribute is appended, without one the
  // value is freed and the answer is null.
  if (index < 0 || index >= m_d->nAttribute) {
    if (newName) return AddAttributeOwned(newName, value);
    std::free(value);
    return nullptr;
  }
  fwXmlAttribute* a = m_d->attributes + index;
  // A null value is stored and leaves the attribute without a value, while a null new name keeps
  // the old name. The pointer tests keep a block alive that the attribute already owns.
  if (a->value != value) {
    std::free(a->value);
    a->value = value;
  }
  if (newName && a->name != newName) {
    std::free(a->name);
    a->name = newName;
  }
  return a;
}

fwXmlAttribute* fwXmlNode::UpdateAttribute(const char16_t* value, const char16_t* newName, int index) {
  if (!m_d) return nullptr;
  return UpdateAttributeOwned(fw_XmlDup(value), fw_XmlDup(newName), index);
}

fwXmlAttribute* fwXmlNode::UpdateAttributeOwned(char16_t* value, char16_t* newName, const char16_t* name) {
  if (!m_d) {
    std::free(value);
    std::free(newName);
    return nullptr;
  }
  // The first attribute with the name is the one changed; later ones of the same name stay as they
  // are.
  for (int i = 0; name && i < m_d->nAttribute; ++i)
    if (m_d->attributes[i].name && fw_XmlICmp(m_d->attributes[i].name, name) == 0)
      return UpdateAttributeOwned(value, newName, i);
  // Updating a missing "id" without a new name adds "id". When both names are null, the add fails,
  // frees the value and answers null.
  if (!newName) newName = fw_XmlDup(name);
  return AddAttributeOwned(newName, value);
}

fwXmlAttribute* fwXmlNode::UpdateAttribute(const char16_t* value, const char16_t* newName, const char16_t* name) {
  if (!m_d) return nullptr;
  return UpdateAttributeOwned(fw_XmlDup(value), fw_XmlDup(newName), name);
}

fwXmlAttribute* fwXmlNode::UpdateAttribute(const fwXmlAttribute* newAttribute, const fwXmlAttribute* oldAttribute) {
  if (!m_d || !newAttribute) return nullptr;
  // The old attribute says which one to replace. Without it the new attribute's own name is looked
  // up, so only its value changes or it is added.
  const char16_t* name = oldAttribute ? oldAttribute->name : newAttribute->name;
  return UpdateAttribute(newAttribute->value, newAttribute->name, name);
}

const char16_t* fwXmlNode::UpdateTextOwned(char16_t* text, int index) {
  if (!m_d) {
    std::free(text);
    return nullptr;
  }
  // An index out of range appends, so the default index 0 on a node without texts adds its first
  // one.
  if (index < 0 || index >= m_d->nText) return AddTextOwned(text);
  if (m_d->texts[index] != text) {
    std::free(m_d->texts[index]);
    m_d->texts[index] = text;
  }
  return text;
}

const char16_t* fwXmlNode::UpdateText(const char16_t* text, int index) {
  if (!m_d || !text) return nullptr;
  return UpdateTextOwned(fw_XmlDup(text), index);
}

namespace {
// The index of a text given by its address, else by its content.
int FindText(const fwXmlNodeData* d, const char16_t* text) {
  if (!d || !text) return -1;
  // The address is tried first, so among several equal texts the very one the caller holds is
  // found.
  for (int i = 0; i < d->nText; ++i)
    if (d->texts[i] == text) return i;
  // Comparing one unit more than the length takes in the terminator, so "ab" does not match "abc".
  // Unlike the lookup of names, this respects case.
  for (int i = 0; i < d->nText; ++i)
    if (std::char_traits<char16_t>::compare(d->texts[i], text, fw_XmlLen(text) + 1) == 0) return i;
  return -1;
}

int FindClear(const fwXmlNodeData* d, const char16_t* value) {
  if (!d || !value) return -1;
  for (int i = 0; i < d->nClear; ++i)
    if (d->clears[i].value == value) return i;
  for (int i = 0; i < d->nClear; ++i)
    if (std::char_traits<char16_t>::compare(d->clears[i].value, value, fw_XmlLen(value) + 1) == 0) return i;
  return -1;
}
}  // namespace

const char16_t* fwXmlNode::UpdateTextOwned(char16_t* text, const char16_t* oldText) {
  int i = FindText(m_d, oldText);
  // A text that was not found gives -1, which the index form treats as out of range, so the new
  // text is appended.
  return UpdateTextOwned(text, i < 0 ? -1 : i);
}

const char16_t* fwXmlNode::UpdateText(const char16_t* text, const char16_t* oldText) {
  if (!m_d || !text) return nullptr;
  return UpdateTextOwned(fw_XmlDup(text), oldText);
}

fwXmlClear* fwXmlNode::UpdateClearOwned(char16_t* value, int index) {
  if (!m_d) {
    std::free(value);
    return nullptr;
  }
  // A value added this way gets the CDATA tags. Replacing the value of an existing clear further
  // down keeps its tags.
  if (index < 0 || index >= m_d->nClear) return AddClearOwned(value);
  fwXmlClear* c = m_d->clears + index;
  if (c->value != value) {
    std::free(c->value);
    c->value = value;
  }
  return c;
}

fwXmlClear* fwXmlNode::UpdateClear(const char16_t* value, int index) {
  if (!m_d || !value) return nullptr;
  return UpdateClearOwned(fw_XmlDup(value), index);
}

fwXmlClear* fwXmlNode::UpdateClearOwned(char16_t* value, const char16_t* oldValue) {
  int i = FindClear(m_d, oldValue);
  return UpdateClearOwned(value, i < 0 ? -1 : i);
}

fwXmlClear* fwXmlNode::UpdateClear(const char16_t* value, const char16_t* oldValue) {
  if (!m_d || !value) return nullptr;
  return UpdateClearOwned(fw_XmlDup(value), oldValue);
}

// ------------------------------------------------------------ deleting

void fwXmlNode::DeleteAttribute(int index) {
  if (!m_d || index < 0 || index >= m_d->nAttribute) return;
  std::free(m_d->attributes[index].name);
  std::free(m_d->attributes[index].value);
  // Later attributes move down by one, so a pointer kept to one of them now shows its neighbour.
  RemoveAt(m_d->attributes, m_d->nAttribute, index);
  m_d->nAttribute--;
}

void fwXmlNode::DeleteAttribute(const char16_t* name) {
  for (int i = 0; m_d && name && i < m_d->nAttribute; ++i)
    if (m_d->attributes[i].name && fw_XmlICmp(m_d->attributes[i].name, name) == 0) {
      // Nothing may read `name` after this: it can be the attribute's own string, which has just
      // been freed.
      DeleteAttribute(i);
      return;
    }
}

void fwXmlNode::DeleteAttribute(const fwXmlAttribute* attribute) {
  if (!m_d || !attribute) return;
  // A pointer into this node's array names exactly one attribute, even among equal names. Another
  // pointer, such as to a copy made by GetAttribute, is resolved by name and deletes the first
  // match.
  if (attribute >= m_d->attributes && attribute < m_d->attributes + m_d->nAttribute) {
    DeleteAttribute(int(attribute - m_d->attributes));
    return;
  }
  DeleteAttribute(attribute->name);
}

void fwXmlNode::DeleteText(int index) {
  if (!m_d || index < 0 || index >= m_d->nText) return;
  std::free(m_d->texts[index]);
  // The order entry goes while nText still counts the text, because RemoveOrderEntry takes the
  // length of the order from the counts.
  fwXmlTree::RemoveOrderEntry(m_d, FW_XML_KIND_TEXT, index);
  RemoveAt(m_d->texts, m_d->nText, index);
  m_d->nText--;
}

// FindText's -1 is out of range for the index form, so an unknown text changes nothing.
void fwXmlNode::DeleteText(const char16_t* text) { DeleteText(FindText(m_d, text)); }

void fwXmlNode::DeleteClear(int index) {
  if (!m_d || index < 0 || index >= m_d->nClear) return;
  std::free(m_d->clears[index].value);
  fwXmlTree::RemoveOrderEntry(m_d, FW_XML_KIND_CLEAR, index);
  RemoveAt(m_d->clears, m_d->nClear, index);
  m_d->nClear--;
}

void fwXmlNode::DeleteClear(const char16_t* value) { DeleteClear(FindClear(m_d, value)); }

void fwXmlNode::DeleteNodeContent() {
  fwXmlNodeData* d = m_d;
  if (!d) return;
  if (d->parent) {
    fwXmlTree::Detach(d);
    // This handle still holds its own reference, so the count stays above zero and the record
    // lives until Release below.
    d->refCount--;  // the parent's reference
  }
  fwXmlTree::EmptyData(d);
  Release();
}

// ------------------------------------------------------------ reading

const char16_t* fwXmlNode::GetName() const { return m_d ? m_d->name : nullptr; }

// A root has a null parent, for which Share answers the empty node.
fwXmlNode fwXmlNode::GetParentNode() const { return m_d ? Share(m_d->parent) : fwXmlNode(); }

fwXmlNode fwXmlNode::GetChildNode(int index) const {
  if (!m_d || index < 0 || index >= m_d->nChild) return fwXmlNode();
  return Share(m_d->children[index]);
}

// The pointer is lent, not copied: updating or deleting this text, or emptying the node, ends its
// life.
const char16_t* fwXmlNode::GetText(int index) const {
  if (!m_d || index < 0 || index >= m_d->nText) return nullptr;
  return m_d->texts[index];
}

fwXmlClear fwXmlNode::GetClear(int index) const {
  if (!m_d || index < 0 || index >= m_d->nClear) return fwXmlClear{nullptr, nullptr, nullptr};
  return m_d->clears[index];
}

fwXmlAttribute fwXmlNode::GetAttribute(int index) const {
  if (!m_d || index < 0 || index >= m_d->nAttribute) return fwXmlAttribute{nullptr, nullptr};
  return m_d->attributes[index];
}

const char16_t* fwXmlNode::GetAttributeName(int index) const { return GetAttribute(index).name; }
const char16_t* fwXmlNode::GetAttributeValue(int index) const { return GetAttribute(index).value; }

int fwXmlNode::NChildNode() const { return m_d ? m_d->nChild : 0; }
int fwXmlNode::NText() const { return m_d ? m_d->nText : 0; }
int fwXmlNode::NClear() const { return m_d ? m_d->nClear : 0; }
int fwXmlNode::NAttribute() const { return m_d ? m_d->nAttribute : 0; }
// EnumContents accepts the indexes from 0 to this number less one.
int fwXmlNode::NElement() const { return m_d ? m_d->nAttribute + fwXmlTree::OrderCount(m_d) : 0; }

int fwXmlNode::NChildNode(const char16_t* name) const {
  if (!m_d || !name) return 0;
  int n = 0;
  for (int i = 0; i < m_d->nChild; ++i)
    if (NameIs(m_d->children[i], name)) ++n;
  return n;
}

fwXmlNode fwXmlNode::GetChildNode(const char16_t* name, int* from) const {
  if (!m_d || !name) return fwXmlNode();
  int i = from ? *from : 0;
  // *from moves only on a hit, to the child after it. Callers can repeat the call until it answers
  // the empty node.
  for (; i >= 0 && i < m_d->nChild; ++i) {
    if (NameIs(m_d->children[i], name)) {
      if (from) *from = i + 1;
      return Share(m_d->children[i]);
    }
  }
  return fwXmlNode();
}

fwXmlNode fwXmlNode::GetChildNode(const char16_t* name, int index) const {
  if (!m_d || !name) return fwXmlNode();
  if (index < 0) {
    for (int i = m_d->nChild - 1; i >= 0; --i)
      if (NameIs(m_d->children[i], name)) return Share(m_d->children[i]);
    return fwXmlNode();
  }
  int from = 0;
  fwXmlNode n;
  // Index 2 takes three rounds: the hits see 2, 1 and 0, and the third ends the loop. Running out
  // of matches ends it earlier with the empty node.
  do {
    n = GetChildNode(name, &from);
  } while (!n.IsEmpty() && index-- > 0);
  return n;
}

fwXmlNode fwXmlNode::GetChildNodeByPath(const char16_t* path, bool create, char16_t separator) {
  if (!m_d || !path) return fwXmlNode();
  fwXmlNode cur = *this;
  const char16_t* p = path;
  // Runs of separators count as one and those at either end are skipped, so "/a//b/" equals "a/b".
  // A path without any name answers this node itself.
  while (*p) {
    while (*p == separator) ++p;
    if (!*p) break;
    const char16_t* end = p;
    while (*end && *end != separator) ++end;
    char16_t* name = fw_XmlDup(p, int(end - p));
    if (!name) return fwXmlNode();
    // Among children of the same name the path follows the first one.
    fwXmlNode next = cur.GetChildNode(name, 0);
    if (next.IsEmpty()) {
      if (!create) {
        std::free(name);
        return fwXmlNode();
      }
      // The name block passes to the new child here, or is freed by the failing add, so only the
      // other branches free it. Nodes created for earlier steps remain when a later one fails.
      next = cur.AddChildOwned(name);
      if (next.IsEmpty()) return fwXmlNode();
    } else {
      std::free(name);
    }
    cur = next;
    p = end;
  }
  return cur;
}

fwXmlNode fwXmlNode::GetChildNodeWithAttribute(const char16_t* tag, const char16_t* attributeName,
                                               const char16_t* attributeValue, int* from) const {
  if (!m_d || !tag || !attributeName) return fwXmlNode();
  int i = from ? *from : 0;
  for (;;) {
    // The search moves `i` past each child of that tag, so a child without the wanted attribute is
    // not looked at again. The caller's *from is written only on a match.
    fwXmlNode c = GetChildNode(tag, &i);
    if (c.IsEmpty()) return fwXmlNode();
    for (int k = 0; k < c.m_d->nAttribute; ++k) {
      const fwXmlAttribute& a = c.m_d->attributes[k];
      if (!a.name || fw_XmlICmp(a.name, attributeName) != 0) continue;
      // A null wanted value accepts any value, even a missing one. Otherwise values are compared
      // without case, and an attribute without a value does not match.
      if (!attributeValue || (a.value && fw_XmlICmp(a.value, attributeValue) == 0)) {
        if (from) *from = i;
        return c;
      }
    }
  }
}

const char16_t* fwXmlNode::GetAttribute(const char16_t* name, int* from) const {
  if (!m_d || !name) return nullptr;
  int i = from ? *from : 0;
  for (; i >= 0 && i < m_d->nAttribute; ++i) {
    if (m_d->attributes[i].name && fw_XmlICmp(m_d->attributes[i].name, name) == 0) {
      // The moved *from is the sign of a hit, since null can also be the value of an attribute
      // written without "=".
      if (from) *from = i + 1;
      return m_d->attributes[i].value;
    }
  }
  return nullptr;
}

const char16_t* fwXmlNode::GetAttribute(const char16_t* name, int index) const {
  if (!m_d || !name || index < 0) return nullptr;
  int from = 0;
  for (;;) {
    int before = from;
    const char16_t* v = GetAttribute(name, &from);
    // Comparing the start positions tells a missing attribute from one whose value is null. For
    // index 1 the first hit is passed over and the second answers.
    if (from == before) return nullptr;  // no further match
    if (index-- == 0) return v;
  }
}

// Also true for an attribute without a value, which GetAttribute answers with null just like a
// missing one.
bool fwXmlNode::IsAttributeSet(const char16_t* name) const {
  if (!m_d || !name) return false;
  for (int i = 0; i < m_d->nAttribute; ++i)
    if (m_d->attributes[i].name && fw_XmlICmp(m_d->attributes[i].name, name) == 0) return true;
  return false;
}

namespace {
// Positions count children, texts and clears together, without attributes. In the order 0, 4, 2,
// 8, text 0 has entry 2 and so position 2. Giving that position to an Add call inserts in front of
// it.
int PositionOf(const fwXmlNodeData* d, int kind, int index) {
  if (!d || index < 0) return -1;
  int entry = index * 4 + kind;
  int n = fwXmlTree::OrderCount(d);
  for (int q = 0; q < n; ++q)
    if (d->order[q] == entry) return q;
  return -1;
}
}  // namespace

int fwXmlNode::PositionOfText(int index) const { return PositionOf(m_d, FW_XML_KIND_TEXT, index); }
int fwXmlNode::PositionOfText(const char16_t* text) const {
  return PositionOf(m_d, FW_XML_KIND_TEXT, FindText(m_d, text));
}
int fwXmlNode::PositionOfClear(int index) const { return PositionOf(m_d, FW_XML_KIND_CLEAR, index); }
int fwXmlNode::PositionOfClear(const char16_t* value) const {
  return PositionOf(m_d, FW_XML_KIND_CLEAR, FindClear(m_d, value));
}
int fwXmlNode::PositionOfChildNode(int index) const { return PositionOf(m_d, FW_XML_KIND_CHILD, index); }
int fwXmlNode::PositionOfChildNode(const fwXmlNode& node) const {
  if (!m_d || !node.m_d) return -1;
  return PositionOf(m_d, FW_XML_KIND_CHILD, FindChildIndex(m_d, node.m_d));
}
int fwXmlNode::PositionOfChildNode(const char16_t* name, int index) const {
  if (!m_d || !name || index < 0) return -1;
  // The index goes down only on children with the name, so it counts matches and not all children.
  for (int i = 0; i < m_d->nChild; ++i)
    if (NameIs(m_d->children[i], name) && index-- == 0) return PositionOf(m_d, FW_XML_KIND_CHILD, i);
  return -1;
}

fwXmlContents fwXmlNode::EnumContents(int index) const {
  fwXmlContents c{FW_XML_KIND_NOTHING, fwXmlNode(), {nullptr, nullptr}, nullptr, {nullptr, nullptr, nullptr}};
  if (!m_d || index < 0) return c;
  if (index < m_d->nAttribute) {
    c.kind = FW_XML_KIND_ATTRIBUTE;
    c.attribute = m_d->attributes[index];
    return c;
  }
  // Attributes come first, then the order: with 3 attributes, index 4 is order entry 1.
  index -= m_d->nAttribute;
  if (index >= fwXmlTree::OrderCount(m_d)) return c;
  int entry = m_d->order[index];
  c.kind = entry & 3;
  switch (c.kind) {
    // The child comes as a counted handle. Texts, clears and attributes are lent pointers into
    // this node.
    case FW_XML_KIND_CHILD: c.child = Share(m_d->children[entry >> 2]); break;
    case FW_XML_KIND_TEXT: c.text = m_d->texts[entry >> 2]; break;
    case FW_XML_KIND_CLEAR: c.clear = m_d->clears[entry >> 2]; break;
    default: c.kind = FW_XML_KIND_NOTHING; break;
  }
  return c;
}

bool fwXmlNode::IsDeclaration() const { return m_d && m_d->isDeclaration; }

namespace {
// Copies the content of `from` into the fresh record `to`; false without memory.
bool CopyInto(const fwXmlNodeData* from, fwXmlNodeData* to) {
  // Elements are copied at the same indexes, so the order can be taken over unchanged.
  int n = fwXmlTree::OrderCount(from);
  if (n) {
    to->order = static_cast<int32_t*>(std::malloc(size_t(n) * sizeof(int32_t)));
    if (!to->order) return false;
    std::memcpy(to->order, from->order, size_t(n) * sizeof(int32_t));
    to->capOrder = n;
  }
  if (from->nText) {
    to->texts = static_cast<char16_t**>(std::calloc(size_t(from->nText), sizeof(char16_t*)));
    if (!to->texts) return false;
    to->capText = from->nText;
    for (int i = 0; i < from->nText; ++i) {
      if (!(to->texts[i] = fw_XmlDup(from->texts[i]))) return false;
      // Each count rises only once its element can be released, so after a failure EmptyData frees
      // exactly what was made.
      to->nText++;
    }
  }
  if (from->nClear) {
    to->clears = static_cast<fwXmlClear*>(std::calloc(size_t(from->nClear), sizeof(fwXmlClear)));
    if (!to->clears) return false;
    to->capClear = from->nClear;
    for (int i = 0; i < from->nClear; ++i) {
      // The tag pointers are shared with the source. The reader table relies on this to recognise
      // CDATA in a copy by the tag's address.
      to->clears[i] = from->clears[i];
      if (!(to->clears[i].value = fw_XmlDup(from->clears[i].value))) return false;
      to->nClear++;
    }
  }
  if (from->nAttribute) {
    to->attributes = static_cast<fwXmlAttribute*>(std::calloc(size_t(from->nAttribute), sizeof(fwXmlAttribute)));
    if (!to->attributes) return false;
    to->capAttribute = from->nAttribute;
    for (int i = 0; i < from->nAttribute; ++i) {
      const fwXmlAttribute& a = from->attributes[i];
      to->attributes[i].name = fw_XmlDup(a.name);
      to->attributes[i].value = fw_XmlDup(a.value);
      // Counted before the check, because one of the two strings may have been allocated.
      // EmptyData then frees it, and freeing the null one does nothing.
      to->nAttribute++;
      if (!to->attributes[i].name || (a.value && !to->attributes[i].value)) return false;
    }
  }
  if (from->nChild) {
    to->children = static_cast<fwXmlNodeData**>(std::calloc(size_t(from->nChild), sizeof(fwXmlNodeData*)));
    if (!to->children) return false;
    to->capChild = from->nChild;
    for (int i = 0; i < from->nChild; ++i) {
      const fwXmlNodeData* c = from->children[i];
      char16_t* name = nullptr;
      if (c->name && !(name = fw_XmlDup(c->name))) return false;
      fwXmlNodeData* k = fwXmlTree::NewData(name, c->isDeclaration, to);
      if (!k) {
        std::free(name);
        return false;
      }
      // The child is attached before its own content is copied, so a failure further down is
      // cleaned up together with the root.
      to->children[i] = k;
      to->nChild++;
      if (!CopyInto(c, k)) return false;
    }
  }
  return true;
}
}  // namespace

fwXmlNode fwXmlNode::DeepCopy() const {
  if (!m_d) return fwXmlNode();
  char16_t* name = nullptr;
  if (m_d->name && !(name = fw_XmlDup(m_d->name))) return fwXmlNode();
  fwXmlNodeData* d = fwXmlTree::NewData(name, m_d->isDeclaration, nullptr);
  if (!d) {
    std::free(name);
    return fwXmlNode();
  }
  // The order array may be copied before all elements it names are there;
  // on failure it is trimmed so the partial copy is released consistently.
  if (!CopyInto(m_d, d)) {
    std::free(d->order);
    d->order = nullptr;
    d->capOrder = 0;
    fwXmlTree::ReleaseData(d);
    return fwXmlNode();
  }
  // The handle takes over the record's first reference. The copy is a root, even when the source
  // node has a parent.
  return fwXmlNode(d);
}

// ------------------------------------------------------------ reader table

namespace {

fwXmlNodeData* ReaderNode(uintptr_t node) { return reinterpret_cast<fwXmlNodeData*>(node); }

uintptr_t ReaderParse(const char16_t* text, int32_t* error) {
  fwXmlResults results{};
  fwXmlNode tree = fwXmlNode::ParseDocument(text, &results);
  if (error) *error = results.error;
  fwXmlNodeData* d = tree.Data();
  if (!d) return 0;
  // Must happen while `tree` is alive: its destructor drops one reference at the return, and
  // without this one the whole tree would be freed.
  d->refCount++;  // the caller's reference, given back through Release
  return reinterpret_cast<uintptr_t>(d);
}

// Meant for what ReaderParse answered. The children given by ReaderContent carry no reference of
// their own, so releasing one would take away its parent's.
void ReaderRelease(uintptr_t tree) {
  if (tree) fwXmlTree::ReleaseData(ReaderNode(tree));
}

const char16_t* ReaderName(uintptr_t node) { return node ? ReaderNode(node)->name : nullptr; }

int32_t ReaderIsDeclaration(uintptr_t node) { return node && ReaderNode(node)->isDeclaration ? 1 : 0; }

// Attributes are not included; they have their own count and index range.
int32_t ReaderContentCount(uintptr_t node) { return node ? fwXmlTree::OrderCount(ReaderNode(node)) : 0; }

int32_t ReaderContent(uintptr_t node, int32_t index, uintptr_t* child, const char16_t** text) {
  // Both outputs are cleared first, so they hold nothing stale when the index is out of range or
  // the entry is of another kind.
  if (child) *child = 0;
  if (text) *text = nullptr;
  fwXmlNodeData* d = ReaderNode(node);
  if (!d || index < 0 || index >= fwXmlTree::OrderCount(d)) return -1;
  const int32_t entry = d->order[index];
  const int32_t at = entry >> 2;
  switch (entry & 3) {
    case FW_XML_KIND_CHILD:
      // The child is lent without a new reference and is valid only while the tree holds it.
      if (child) *child = reinterpret_cast<uintptr_t>(d->children[at]);
      return FW_XML_READER_ELEMENT;
    case FW_XML_KIND_TEXT:
      if (text) *text = d->texts[at];
      return FW_XML_READER_TEXT;
    case FW_XML_KIND_CLEAR:
      // CDATA is recognised by the address of the table's open tag, not by its spelling. Comments,
      // DOCTYPE and PRE sections answer as other, without a text.
      if (d->clears[at].openTag != g_fwXmlClearTags[0].open) return FW_XML_READER_OTHER;
      if (text) *text = d->clears[at].value;
      return FW_XML_READER_CDATA;
    default:
      return FW_XML_READER_OTHER;
  }
}

int32_t ReaderAttributeCount(uintptr_t node) { return node ? ReaderNode(node)->nAttribute : 0; }

int32_t ReaderAttribute(uintptr_t node, int32_t index, const char16_t** name, const char16_t** value) {
  fwXmlNodeData* d = ReaderNode(node);
  // On 0 the outputs are left untouched. On 1 the value can still be null, for an attribute
  // without "=".
  if (!d || index < 0 || index >= d->nAttribute) return 0;
  if (name) *name = d->attributes[index].name;
  if (value) *value = d->attributes[index].value;
  return 1;
}

// Filled by position, so the entries have to stay in the order in which fwXmlReaderTable declares
// its fields.
const fwXmlReaderTable kReaderTable = {
    sizeof(fwXmlReaderTable), ReaderParse,   ReaderRelease,        ReaderName,      ReaderIsDeclaration,
    ReaderContentCount,       ReaderContent, ReaderAttributeCount, ReaderAttribute,
};

}  // namespace

// The table is static and constant: each call gives the same pointer, and the caller must not free
// it.
const fwXmlReaderTable* fw_XmlReaderTable() { return &kReaderTable; }
