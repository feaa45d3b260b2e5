/*
 * Implements the engine's word containers on top of its allocator, plus a search tree whose nodes
 * come from the caller. fwList allocates one node per word and carries a cursor that lookups and
 * removals move. fwPtrArray and fwPtrStack share one zeroed block, while nwPtrArray recomputes its
 * capacity from the entry count around additions and removals. fwNodeList and fwNodeQueue take
 * nodes from a free list filled a block at a time, and give blocks back once the last node is
 * removed. Reads of words return 0 for "nothing there", so a stored 0 looks the same as a miss.
 */
#include "framework/fwContainers.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"

// ---------------------------------------------------------------- fwList

namespace {
fwList::Node* NewListNode(fwWord data) {
  auto* n = static_cast<fwList::Node*>(fw_Alloc(sizeof(fwList::Node)));
  if (n) {
    n->data = data;
    n->prev = nullptr;
    n->next = nullptr;
  }
  return n;
}
}  // namespace

bool fwList::AddHead(fwWord data) {
  Node* n = NewListNode(data);
  if (!n) return false;
  n->next = m_head;
  if (m_head) m_head->prev = n;
  m_head = n;
  // A null tail means the list was empty, so the node becomes the tail and the cursor too.
  // Otherwise the cursor stays where a walk left it.
  if (!m_tail) {
    m_tail = n;
    m_cursor = n;
  }
  ++m_count;
  return true;
}

bool fwList::AddTail(fwWord data) {
  Node* n = NewListNode(data);
  if (!n) return false;
  n->prev = m_tail;
  if (m_tail) m_tail->next = n;
  m_tail = n;
  if (!m_head) {
    m_head = n;
    m_cursor = n;
  }
  ++m_count;
  return true;
}

uint32_t fwList::InsertAt(fwWord data, int32_t position) {
  if (position < 0) {
    AddTail(data);
    return m_count;
  }
  Node* at = NodeAt(position);
  if (at && at->prev) {
    Node* n = NewListNode(data);
    if (!n) return m_count;
    n->prev = at->prev;
    n->next = at;
    at->prev->next = n;
    at->prev = n;
    ++m_count;
    return m_count;
  }
  // Position 0 or past the end: the element goes first.
  Node* n = NewListNode(data);
  if (!n) return m_count;
  n->next = m_head;
  if (m_head) m_head->prev = n;
  m_head = n;
  if (!m_tail) m_tail = n;
  ++m_count;
  return m_count;
}

fwList::Node* fwList::InsertBefore(Node* at, fwWord data) {
  Node* n = NewListNode(data);
  if (!n) return nullptr;
  n->next = at;
  // A missing neighbour means the new node takes over that end: with a null `at` it follows the
  // old tail and becomes the tail, and in an empty list it becomes both ends.
  n->prev = at ? at->prev : m_tail;
  if (n->prev) n->prev->next = n;
  else m_head = n;
  if (at) at->prev = n;
  else m_tail = n;
  // As AddHead and AddTail: the first node of an empty list is the cursor.
  if (m_count == 0) m_cursor = n;
  ++m_count;
  return n;
}

fwList::Node* fwList::NodeAt(int32_t position) const {
  if (position < 0 || uint32_t(position) >= m_count) return nullptr;
  // From the nearer end: the last nodes are as cheap to reach as the first.
  if (uint32_t(position) > m_count / 2) {
    // With 5 nodes, position 3 is above 5 / 2 = 2 and takes one step back from the tail; position
    // 2 takes two steps from the head.
    Node* n = m_tail;
    for (uint32_t i = m_count - 1; i > uint32_t(position); --i) n = n->prev;
    return n;
  }
  Node* n = m_head;
  for (int32_t i = 0; i < position; ++i) n = n->next;
  return n;
}

// Frees the node and settles the cursor. Removing the head or the tail moves the cursor to the new
// end even if it stood elsewhere; removing the cursor's node from the middle rewinds it to the
// head, not to a neighbour. For a single node both end branches run and leave head, tail and
// cursor null.
void fwList::Unlink(Node* node) {
  if (node == m_cursor) m_cursor = m_head;
  if (node == m_head) {
    m_head = node->next;
    m_cursor = m_head;
  }
  if (node == m_tail) {
    m_tail = node->prev;
    m_cursor = m_tail;
  }
  if (node->prev) node->prev->next = node->next;
  if (node->next) node->next->prev = node->prev;
  fw_Free(node);
  --m_count;
}

// Removes the first match only; later duplicates stay.
fwWord fwList::Remove(fwWord data) {
  for (Node* n = m_head; n; n = n->next) {
    if (n->data == data) {
      Unlink(n);
      return data;
    }
  }
  return 0;
}

fwWord fwList::RemoveNode(Node* node) {
  if (!node) return 0;
  // The data must be read first, since Unlink frees the node.
  const fwWord data = node->data;
  Unlink(node);
  return data;
}

fwWord fwList::RemoveAt(int32_t position) {
  Node* n = NodeAt(position);
  if (!n) return 0;
  fwWord data = n->data;
  Unlink(n);
  // Overrides the choice made by Unlink: after a removal by position the cursor is at the head,
  // even when the tail went.
  m_cursor = m_head;
  return data;
}

void fwList::RemoveAll() {
  Node* n = m_head;
  while (n) {
    Node* next = n->next;
    fw_Free(n);
    n = next;
  }
  m_head = m_tail = m_cursor = nullptr;
  m_count = 0;
}

fwWord fwList::GetFirst() {
  m_cursor = m_head;
  return m_cursor ? m_cursor->data : 0;
}

fwWord fwList::GetLast() {
  m_cursor = m_tail;
  return m_cursor ? m_cursor->data : 0;
}

// Stepping past the end leaves the cursor null, and further GetNext or GetPrev calls keep
// returning 0 until a call such as GetFirst, GetLast or GetAt places it again.
fwWord fwList::GetNext() {
  if (!m_cursor) return 0;
  m_cursor = m_cursor->next;
  return m_cursor ? m_cursor->data : 0;
}

fwWord fwList::GetPrev() {
  if (!m_cursor) return 0;
  m_cursor = m_cursor->prev;
  return m_cursor ? m_cursor->data : 0;
}

fwWord fwList::GetAt(int32_t position) {
  Node* n = NodeAt(position);
  if (!n) return 0;
  m_cursor = n;
  return n->data;
}

// A hit moves the cursor to the node found; a miss leaves it alone.
int32_t fwList::IndexOf(fwWord data) {
  int32_t i = 0;
  for (Node* n = m_head; n; n = n->next, ++i) {
    if (n->data == data) {
      m_cursor = n;
      return i;
    }
  }
  return -1;
}

// Exchanges the words and leaves the nodes linked as they were, so a held node pointer or the
// cursor sees the other word afterwards.
void fwList::Swap(int32_t position1, int32_t position2) {
  Node* a = NodeAt(position1);
  Node* b = NodeAt(position2);
  if (!a || !b) return;
  fwWord t = a->data;
  a->data = b->data;
  b->data = t;
}

// ------------------------------------------------------------ fwPtrArray

fwPtrArray::fwPtrArray(uint32_t initialCapacity) {
  m_capacity = initialCapacity ? initialCapacity : 1;
  m_block = static_cast<fwWord*>(fw_AllocZero((m_capacity + 1) * sizeof(fwWord)));
  // Capacity 0 marks the failed allocation; a later SetAt or Push sees it as full and tries to
  // allocate again.
  if (!m_block) m_capacity = 0;
}

fwPtrArray::~fwPtrArray() { fw_Free(m_block); }

// The new capacity must not be below the count, because the copy takes count + 1 words, the unused
// index 0 included. The words after them are 0.
bool fwPtrArray::Grow(uint32_t newCapacity) {
  auto* block = static_cast<fwWord*>(fw_AllocZero((size_t(newCapacity) + 1) * sizeof(fwWord)));
  if (!block) return false;
  if (m_block) {
    std::memcpy(block, m_block, (size_t(m_count) + 1) * sizeof(fwWord));
    fw_Free(m_block);
  }
  m_block = block;
  m_capacity = newCapacity;
  return true;
}

bool fwPtrArray::SetAt(int32_t position, fwWord value) {
  // INT32_MAX is refused because position + 1 would overflow.
  if (position < 0 || position == INT32_MAX) return false;
  int32_t n = position + 1;
  if (n > m_count) {
    // Grows to double the capacity, or straight to n when that is larger. From capacity 4,
    // position 3 gives n = 4 and capacity 8, while position 9 gives n = 10 and capacity 10.
    // Positions skipped on the way read as 0.
    if (uint32_t(n) >= m_capacity) {
      uint64_t doubled = uint64_t(m_capacity) * 2;
      uint64_t cap = (uint64_t(n) >= doubled) ? uint64_t(n) : doubled;
      if (cap > 0x3FFFFFFFu) return false;
      if (!Grow(uint32_t(cap))) return false;
    }
    m_count = n;
  }
  if (!m_block) return false;
  // The cursor goes to the last element, even when an earlier one is overwritten.
  m_cursor = m_count;
  m_block[n] = value;
  return true;
}

fwWord fwPtrArray::GetAt(int32_t position) {
  if (position < 0 || position >= m_count || !m_block) return 0;
  // The cursor is kept as a block index, one above the position; 0 means no element.
  m_cursor = position + 1;
  return m_block[position + 1];
}

// Keeps the block and its capacity. The used words must be cleared, since a later SetAt beyond the
// count relies on skipped positions being 0.
void fwPtrArray::RemoveAll() {
  if (m_block) std::memset(m_block, 0, (size_t(m_count) + 1) * sizeof(fwWord));
  m_count = 0;
  m_cursor = 0;
}

bool fwPtrStack::Push(fwWord value) {
  if (uint32_t(m_count) >= m_capacity || !m_block) {
    uint32_t cap = m_capacity ? m_capacity * 2 : 1;
    // The limit keeps the doubled capacity within the ceiling that SetAt applies.
    if (m_capacity > 0x1FFFFFFFu || !Grow(cap)) return false;
  }
  ++m_count;
  m_block[m_count] = value;
  return true;
}

fwWord fwPtrStack::Pop() {
  if (m_count <= 0 || !m_block) return 0;
  fwWord v = m_block[m_count];
  // Clearing the slot keeps words above the count at 0, which SetAt relies on for skipped
  // positions.
  m_block[m_count] = 0;
  --m_count;
  if (m_cursor > m_count) m_cursor = m_count;
  return v;
}

// ---------------------------------------------------------------- fwTree

namespace {
fwTreeNode* Rightmost(fwTreeNode* n) {
  while (n->m_right) n = n->m_right;
  return n;
}
fwTreeNode* Leftmost(fwTreeNode* n) {
  while (n->m_left) n = n->m_left;
  return n;
}
}  // namespace

// Deletes the nodes still linked, so a node in the tree belongs to it. Each step takes off the
// root and hangs its right subtree under the rightmost node of the left one, which avoids
// recursion however deep the tree is.
fwTree::~fwTree() {
  while (m_root) {
    fwTreeNode* x = m_root;
    if (x->m_left) {
      m_root = x->m_left;
      if (x->m_right) Rightmost(m_root)->m_right = x->m_right;
    } else {
      m_root = x->m_right;
    }
    x->m_left = x->m_right = nullptr;
    delete x;
  }
}

// The key must be the node's own, because placement compares only this key with the nodes already
// there. On 0 (null node or equal key present) the tree has not taken the node and the caller
// keeps it. The node's links should be null, as they are not reset here.
int fwTree::Insert(fwTreeNode* node, fwWord key) {
  if (!node) return 0;
  if (!m_root) {
    m_root = node;
    return 1;
  }
  fwTreeNode* cur = m_root;
  for (;;) {
    int c = cur->Compare(key);
    if (c == 0) return 0;
    // A reference to the child pointer itself, so that assigning to it below attaches the node to
    // its parent.
    fwTreeNode*& link = (c > 0) ? cur->m_left : cur->m_right;
    if (!link) {
      link = node;
      return 1;
    }
    cur = link;
  }
}

fwTreeNode* fwTree::Find(fwWord key) const {
  fwTreeNode* cur = m_root;
  while (cur) {
    int c = cur->Compare(key);
    if (c == 0) return cur;
    cur = (c > 0) ? cur->m_left : cur->m_right;
  }
  return nullptr;
}

// Unlinks the node and hands it back to the caller, who then owns it; null when the key is absent.
// One child subtree takes the node's place and the other is hung under its outermost node, so the
// order holds without further comparisons.
fwTreeNode* fwTree::Remove(fwWord key) {
  fwTreeNode* parent = nullptr;
  fwTreeNode* x = m_root;
  while (x) {
    int c = x->Compare(key);
    if (c == 0) break;
    parent = x;
    x = (c > 0) ? x->m_left : x->m_right;
  }
  if (!x) return nullptr;
  if (!parent) {
    if (x->m_left) {
      m_root = x->m_left;
      if (x->m_right) Rightmost(m_root)->m_right = x->m_right;
    } else {
      m_root = x->m_right;
    }
  } else if (parent->m_right == x) {
    // If 20 is the right child of 10 and has children 15 and 30, then 15 moves up under 10 and 30
    // goes below the rightmost node of 15's subtree.
    if (x->m_left) {
      parent->m_right = x->m_left;
      if (x->m_right) Rightmost(x->m_left)->m_right = x->m_right;
    } else {
      parent->m_right = x->m_right;
    }
  } else {
    // The mirror case: the right subtree moves up, and the left one goes below its leftmost node,
    // whose key is still larger than all of the left subtree's.
    if (x->m_right) {
      parent->m_left = x->m_right;
      if (x->m_left) Leftmost(x->m_right)->m_left = x->m_left;
    } else {
      parent->m_left = x->m_left;
    }
  }
  // Insert would attach whatever still hangs on these links, so they must be null before the node
  // is used again.
  x->m_left = x->m_right = nullptr;
  return x;
}

// ---------------------------------------------------- pooled node blocks

namespace {
// A block: a link to the previously allocated block, then the nodes.
template <class NodeT>
NodeT* NewBlock(void*& blocks, NodeT*& freeList, uint32_t perBlock) {
  // With 8-byte pointers a node takes 24 bytes, so 5 nodes need 8 + 5 * 24 = 128 bytes.
  size_t bytes = sizeof(void*) + size_t(perBlock) * sizeof(NodeT);
  auto* raw = static_cast<unsigned char*>(fw_Alloc(bytes));
  if (!raw) return nullptr;
  *reinterpret_cast<void**>(raw) = blocks;
  blocks = raw;
  auto* nodes = reinterpret_cast<NodeT*>(raw + sizeof(void*));
  // Pushed last to first so that nodes are handed out in address order.
  for (uint32_t i = perBlock; i-- > 0;) {
    nodes[i].next = freeList;
    nodes[i].prev = nullptr;
    nodes[i].data = 0;
    freeList = &nodes[i];
  }
  return freeList;
}

void FreeBlocks(void*& blocks) {
  while (blocks) {
    // The link lies inside the block, so it has to be read before the block is freed.
    void* prev = *static_cast<void**>(blocks);
    fw_Free(blocks);
    blocks = prev;
  }
}

uint32_t CountBlocks(void* blocks) {
  uint32_t n = 0;
  for (; blocks; blocks = *static_cast<void**>(blocks)) ++n;
  return n;
}
}  // namespace

// ------------------------------------------------------------ fwNodeList

fwNodeList::fwNodeList(uint32_t nodesPerBlock) : m_perBlock(nodesPerBlock ? nodesPerBlock : 1) {}

fwNodeList::~fwNodeList() { FreeAllBlocks(); }

void fwNodeList::FreeAllBlocks() {
  FreeBlocks(m_blocks);
  m_head = m_tail = m_cursor = m_free = nullptr;
  m_count = 0;
}

// The node still carries its free-list link in `next`; the caller must overwrite it.
fwNodeList::Node* fwNodeList::NewNode() {
  if (!m_free && !NewBlock(m_blocks, m_free, m_perBlock)) return nullptr;
  Node* n = m_free;
  m_free = n->next;
  return n;
}

fwNodeList::Position fwNodeList::AddTail(fwWord data) {
  Node* n = NewNode();
  if (!n) return nullptr;
  n->data = data;
  n->next = nullptr;
  n->prev = m_tail;
  if (m_tail) m_tail->next = n;
  else m_head = n;
  m_tail = n;
  ++m_count;
  return n;
}

// The node must be in use in this list; that is not checked. Its `next` becomes a free-list link,
// so a walk has to fetch the following node beforehand. Removing the last node frees the blocks,
// which leaves old positions dangling.
void fwNodeList::RemoveNode(Position node) {
  if (!node || m_count == 0) return;
  if (node->prev) node->prev->next = node->next;
  else m_head = node->next;
  if (node->next) node->next->prev = node->prev;
  else m_tail = node->prev;
  if (m_cursor == node) m_cursor = nullptr;
  node->prev = nullptr;
  node->data = 0;
  node->next = m_free;
  m_free = node;
  if (--m_count == 0) FreeAllBlocks();
}

fwWord* fwNodeList::GetNext(Position& position) {
  Node* n = position;
  // At the end the result points to a member word rather than being null, so callers must detect
  // the end by the position.
  if (!n) return &m_empty;
  position = n->next;
  return &n->data;
}

fwWord* fwNodeList::GetFirstItem() {
  m_cursor = m_head;
  return m_head ? &m_head->data : &m_empty;
}

uint32_t fwNodeList::BlockCount() const { return CountBlocks(m_blocks); }

// ----------------------------------------------------------- fwNodeQueue

fwNodeQueue::fwNodeQueue(uint16_t nodesPerBlock, uint16_t keepFirstBlock)
    : m_perBlock(nodesPerBlock < 5 ? 5 : nodesPerBlock), m_keep(keepFirstBlock) {}

fwNodeQueue::~fwNodeQueue() { FreeBlocks(m_blocks); }

fwNodeQueue::Node* fwNodeQueue::NewNode() {
  if (!m_free && !NewBlock(m_blocks, m_free, m_perBlock)) return nullptr;
  Node* n = m_free;
  m_free = n->next;
  return n;
}

fwNodeQueue::Node* fwNodeQueue::AddTail(fwWord data) {
  Node* n = NewNode();
  if (!n) return nullptr;
  n->data = data;
  n->next = nullptr;
  n->prev = m_tail;
  if (m_tail) m_tail->next = n;
  else m_head = n;
  m_tail = n;
  ++m_count;
  return n;
}

// Runs when no node is in use. The free list is dropped first because it runs through blocks about
// to be freed; with the keep flag it is then rebuilt from the newest block alone.
void fwNodeQueue::Emptied() {
  m_head = m_tail = nullptr;
  m_free = nullptr;
  if (m_keep == 1 && m_blocks) {
    // Keep the most recent block and make its nodes the whole free list.
    void* keep = m_blocks;
    void* older = *static_cast<void**>(keep);
    FreeBlocks(older);
    *static_cast<void**>(keep) = nullptr;
    auto* nodes = reinterpret_cast<Node*>(static_cast<unsigned char*>(keep) + sizeof(void*));
    for (uint32_t i = m_perBlock; i-- > 0;) {
      nodes[i].next = m_free;
      nodes[i].prev = nullptr;
      nodes[i].data = 0;
      m_free = &nodes[i];
    }
  } else {
    FreeBlocks(m_blocks);
  }
}

fwWord fwNodeQueue::RemoveNode(Node* node) {
  if (!node || m_count == 0) return 0;
  // Must be read before Emptied, which may free the block holding the node.
  fwWord data = node->data;
  if (node->prev) node->prev->next = node->next;
  else m_head = node->next;
  if (node->next) node->next->prev = node->prev;
  else m_tail = node->prev;
  node->prev = nullptr;
  node->data = 0;
  node->next = m_free;
  m_free = node;
  if (--m_count == 0) Emptied();
  return data;
}

fwWord fwNodeQueue::RemoveHead() { return m_head ? RemoveNode(m_head) : 0; }

uint32_t fwNodeQueue::BlockCount() const { return CountBlocks(m_blocks); }

// ---- nwPtrArray

uint32_t nwPtrArray::ComputeCapacity(uint32_t n) const {
  const uint32_t c = m_capacity;
  if (n == 0 && c == 0) return kFirstCapacity;
  if (n > c) {
    // Growth ends strictly above n: from capacity 5, 6 entries give 10, and from capacity 0, 5
    // entries give 10 as well. The 64-bit value keeps the doubling from wrapping.
    uint64_t v = c ? c : kFirstCapacity;
    while (v <= n) v *= 2;
    // Beyond 32 bits the rule cannot double any more.
    return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
  }
  if (n == c) return c;
  uint32_t v = c;
  uint32_t h = c / 2;
  // Halving needs the half to exceed n: from 10, n = 5 stays at 10 and n = 4 gives 5. The gap
  // between the growing and shrinking points stops alternating adds and removals from reallocating
  // every time.
  while (h > n && v > kFirstCapacity) {
    v = h;
    h /= 2;
  }
  return v;
}

bool nwPtrArray::Resize(uint32_t capacity) {
  if (capacity == m_capacity) return true;
  fwWord* block = nullptr;
  if (capacity > 0) {
    // The old block is freed only after the new one is filled, so a failure here changes nothing.
    block = static_cast<fwWord*>(fw_Alloc(size_t(capacity) * sizeof(fwWord)));
    if (!block) return false;
    const uint32_t keep = m_count < capacity ? m_count : capacity;
    if (keep && m_data) std::memcpy(block, m_data, size_t(keep) * sizeof(fwWord));
    std::memset(block + keep, 0, size_t(capacity - keep) * sizeof(fwWord));
    if (m_count > capacity) m_count = capacity;
  } else {
    m_count = 0;
  }
  fw_Free(m_data);
  m_data = block;
  m_capacity = capacity;
  return true;
}

bool nwPtrArray::Reserve(uint32_t n) {
  const uint32_t capacity = ComputeCapacity(n);
  if (capacity != m_capacity && !Resize(capacity)) return false;
  // Needed even without a resize: lowering the count leaves old words in the block, and they must
  // not reappear when it rises again.
  if (n > m_count) std::memset(m_data + m_count, 0, size_t(n - m_count) * sizeof(fwWord));
  m_count = n;
  return true;
}

bool nwPtrArray::Add(fwWord value) {
  const uint32_t capacity = ComputeCapacity(m_count + 1);
  if (capacity > m_capacity && !Resize(capacity)) return false;
  // Also stops the case where m_count + 1 wraps to 0 at the largest count.
  if (m_count >= m_capacity) return false;
  m_data[m_count++] = value;
  return true;
}

fwWord nwPtrArray::RemoveAt(uint32_t index) {
  if (index >= m_count) return 0;
  // Shrinking before the removal loses nothing: a halved capacity is above count - 1, so it still
  // holds all the current entries. With 5 entries in a block of 10, the new capacity is 5.
  const uint32_t capacity = ComputeCapacity(m_count - 1);
  // A failed shrink keeps the larger block; the removal goes on.
  if (capacity < m_capacity) Resize(capacity);
  const fwWord value = m_data[index];
  std::memmove(m_data + index, m_data + index + 1, size_t(m_count - index - 1) * sizeof(fwWord));
  --m_count;
  m_data[m_count] = 0;
  return value;
}

bool nwPtrArray::InsertAt(uint32_t index, fwWord value) {
  if (index > m_count) return false;
  if (!Add(0)) return false;
  // Add has already raised the count, hence the - 1: inserting at index 1 of 3 entries makes the
  // count 4 and moves 4 - 1 - 1 = 2 words up.
  std::memmove(m_data + index + 1, m_data + index, size_t(m_count - 1 - index) * sizeof(fwWord));
  m_data[index] = value;
  return true;
}

void nwPtrArray::Free() {
  fw_Free(m_data);
  m_data = nullptr;
  m_capacity = 0;
  m_count = 0;
}
