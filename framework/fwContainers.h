// The engine's own small containers. They store pointer-sized words, never
// own what the words point to, and take their memory from the engine
// allocator. An allocation failure fails the operation and leaves the
// container as it was. None of them is thread-safe.
#pragma once

#include <cstdint>

typedef uintptr_t fwWord;

// Doubly linked list of words with one built-in cursor.
class fwList {
 public:
  struct Node {
    fwWord data;
    Node* prev;
    Node* next;
  };

  fwList() = default;
  ~fwList() { RemoveAll(); }
  fwList(const fwList&) = delete;
  fwList& operator=(const fwList&) = delete;

  bool AddHead(fwWord data);
  bool AddTail(fwWord data);
  // Negative position: append. Position 0, or at/after the count: insert
  // before the head. Otherwise before the node at the position. Returns the
  // new count (the old one when no node could be allocated).
  uint32_t InsertAt(fwWord data, int32_t position);
  // Inserts before a node of this list (null: appends) without a walk.
  // The new node, or null (the list unchanged) when none could be allocated.
  Node* InsertBefore(Node* at, fwWord data);
  fwWord Remove(fwWord data);
  fwWord RemoveAt(int32_t position);
  // Unlinks a node of this list without a walk, as Remove does; its data.
  fwWord RemoveNode(Node* node);
  void RemoveAll();

  fwWord GetFirst();
  fwWord GetLast();
  fwWord GetNext();
  fwWord GetPrev();
  fwWord GetCurrent() const { return m_cursor ? m_cursor->data : 0; }
  fwWord PeekFirst() const { return m_head ? m_head->data : 0; }
  fwWord PeekLast() const { return m_tail ? m_tail->data : 0; }
  fwWord PeekNext() const { return (m_cursor && m_cursor->next) ? m_cursor->next->data : 0; }
  fwWord GetAt(int32_t position);
  fwWord GetAtPosition(int32_t position) { return GetAt(position); }
  int32_t IndexOf(fwWord data);
  void Swap(int32_t position1, int32_t position2);

  uint32_t GetCount() const { return m_count; }
  bool IsEmpty() const { return m_count == 0; }
  // Cursor access for code that walks while it removes.
  Node* Cursor() const { return m_cursor; }
  Node* Head() const { return m_head; }
  Node* Tail() const { return m_tail; }
  // The node at a position, walked to from the nearer end (the cursor
  // stays); null when the position is negative or beyond the end.
  Node* NodeAt(int32_t position) const;

 private:
  void Unlink(Node* node);

  uint32_t m_count = 0;
  Node* m_head = nullptr;
  Node* m_tail = nullptr;
  Node* m_cursor = nullptr;
};

// Growable array of words; positions count from 0, the block keeps index 0
// unused (element p lives at index p + 1).
class fwPtrArray {
 public:
  explicit fwPtrArray(uint32_t initialCapacity = 1);
  virtual ~fwPtrArray();
  fwPtrArray(const fwPtrArray&) = delete;
  fwPtrArray& operator=(const fwPtrArray&) = delete;

  bool IsValid() const { return m_block != nullptr; }
  bool SetAt(int32_t position, fwWord value);
  bool Add(fwWord value) { return SetAt(m_count, value); }
  fwWord GetAt(int32_t position);
  // The element at the position without moving the cursor; 0 outside.
  fwWord PeekAt(int32_t position) const {
    return (position < 0 || position >= m_count || !m_block) ? 0 : m_block[position + 1];
  }
  void RemoveAll();
  int32_t GetCount() const { return m_count; }
  uint32_t GetCapacity() const { return m_capacity; }
  int32_t GetCursor() const { return m_cursor; }

 protected:
  bool Grow(uint32_t newCapacity);

  uint32_t m_capacity = 0;
  int32_t m_count = 0;
  int32_t m_cursor = 0;
  fwWord* m_block = nullptr;
};

// Growable array of words whose capacity follows a fixed rule: 5 to start,
// doubled while it is not above the count, halved while half of it still
// exceeds the count (never below 5 by halving). A series of additions and
// removals therefore reallocates rarely. Positions count from 0.
class nwPtrArray {
 public:
  static constexpr uint32_t kFirstCapacity = 5;

  nwPtrArray() = default;
  ~nwPtrArray() { Free(); }
  nwPtrArray(const nwPtrArray&) = delete;
  nwPtrArray& operator=(const nwPtrArray&) = delete;

  // The capacity the rule gives for n entries, from the current capacity.
  uint32_t ComputeCapacity(uint32_t n) const;
  // Sets the count to n, resizing the block to ComputeCapacity(n) when that
  // differs; entries beyond the old count are 0. False (nothing changed)
  // when memory ran out.
  bool Reserve(uint32_t n);
  // Appends, growing first when needed; false (not added) when memory ran
  // out.
  bool Add(fwWord value);
  // Removes the entry at the index, moving the later ones down; 0 when the
  // index is not below the count. The capacity shrinks first by the rule.
  fwWord RemoveAt(uint32_t index);
  // Inserts at the index (at most the count), moving the later entries up;
  // false (nothing changed) when memory ran out or the index is too large.
  bool InsertAt(uint32_t index, fwWord value);
  // Reallocates the block to exactly that capacity (a smaller one than the
  // count drops the entries beyond it). False, nothing changed, when memory
  // ran out.
  bool Resize(uint32_t capacity);
  // Frees the block; the array is empty again (capacity and count 0).
  void Free();

  fwWord GetAt(uint32_t index) const { return index < m_count ? m_data[index] : 0; }
  uint32_t GetCount() const { return m_count; }
  uint32_t GetCapacity() const { return m_capacity; }
  const fwWord* Data() const { return m_data; }

 private:
  fwWord* m_data = nullptr;
  uint32_t m_capacity = 0;
  uint32_t m_count = 0;
};

class fwPtrStack : public fwPtrArray {
 public:
  explicit fwPtrStack(uint32_t initialCapacity = 1) : fwPtrArray(initialCapacity) {}
  bool Push(fwWord value);
  fwWord Pop();
};

// A node of fwTree: Compare(key) is positive when the node's own key is
// greater than the key, 0 when equal, negative when smaller.
class fwTreeNode {
 public:
  virtual ~fwTreeNode() = default;
  virtual int Compare(fwWord key) const = 0;
  fwTreeNode* m_left = nullptr;
  fwTreeNode* m_right = nullptr;
};

// Unbalanced binary search tree ordered by its nodes.
class fwTree {
 public:
  fwTree() = default;
  virtual ~fwTree();
  fwTree(const fwTree&) = delete;
  fwTree& operator=(const fwTree&) = delete;

  virtual int Insert(fwTreeNode* node, fwWord key);
  virtual fwTreeNode* Remove(fwWord key);
  virtual fwTreeNode* Find(fwWord key) const;
  fwTreeNode* Root() const { return m_root; }

 private:
  fwTreeNode* m_root = nullptr;
};

class fwContainerBase {
 public:
  virtual ~fwContainerBase() = default;
};

// Linked list whose nodes are carved from pooled blocks.
class fwNodeList : public fwContainerBase {
 public:
  struct Node {
    Node* next;
    Node* prev;
    fwWord data;
  };
  typedef Node* Position;

  explicit fwNodeList(uint32_t nodesPerBlock);
  ~fwNodeList() override;

  // Returns the new node, or null when no block could be allocated.
  Position AddTail(fwWord data);
  void RemoveNode(Position node);
  uint32_t GetCount() const { return m_count; }
  Position GetHeadPosition() const { return m_head; }
  Position GetTailPosition() const { return m_tail; }
  // Address of the data word at the position; moves the position on.
  fwWord* GetNext(Position& position);
  fwWord* GetFirstItem();
  uint32_t BlockCount() const;

 private:
  Node* NewNode();
  void FreeAllBlocks();

  fwWord m_empty = 0;
  Node* m_cursor = nullptr;
  Node* m_head = nullptr;
  Node* m_tail = nullptr;
  uint32_t m_count = 0;
  Node* m_free = nullptr;
  void* m_blocks = nullptr;
  uint32_t m_perBlock;
};

// Queue whose nodes are carved from pooled blocks; with the keep flag the
// last block stays when the queue empties, so a queue that cycles between
// empty and a few elements never returns to the allocator.
class fwNodeQueue {
 public:
  struct Node {
    Node* next;
    Node* prev;
    fwWord data;
  };

  fwNodeQueue() : fwNodeQueue(5, 0) {}
  fwNodeQueue(uint16_t nodesPerBlock, uint16_t keepFirstBlock);
  virtual ~fwNodeQueue();
  fwNodeQueue(const fwNodeQueue&) = delete;
  fwNodeQueue& operator=(const fwNodeQueue&) = delete;

  Node* AddTail(fwWord data);
  fwWord RemoveHead();
  fwWord RemoveNode(Node* node);
  uint32_t GetCount() const { return m_count; }
  Node* Head() const { return m_head; }
  uint32_t BlockCount() const;

 private:
  Node* NewNode();
  void Emptied();

  void* m_blocks = nullptr;
  Node* m_head = nullptr;
  Node* m_tail = nullptr;
  Node* m_free = nullptr;
  uint32_t m_count = 0;
  uint16_t m_perBlock;
  uint16_t m_keep;
};

// The pooled node list and queue holding T pointers, typed like fwTypedList
// below: the words are converted here, once. Range-for walks from head to
// tail; the element being visited may be removed during the walk.
template <class T, class Node>
class fwTypedNodeIterator {
 public:
  explicit fwTypedNodeIterator(Node* node) : m_node(node), m_next(node ? node->next : nullptr) {}
  T* operator*() const { return reinterpret_cast<T*>(m_node->data); }
  fwTypedNodeIterator& operator++() {
    m_node = m_next;
    m_next = m_node ? m_node->next : nullptr;
    return *this;
  }
  bool operator!=(const fwTypedNodeIterator& other) const { return m_node != other.m_node; }
  bool operator==(const fwTypedNodeIterator& other) const { return m_node == other.m_node; }

 private:
  Node* m_node;
  Node* m_next;
};

template <class T>
class fwTypedNodeList {
 public:
  typedef fwNodeList::Position Position;
  typedef fwTypedNodeIterator<T, fwNodeList::Node> iterator;

  explicit fwTypedNodeList(uint32_t nodesPerBlock) : m_list(nodesPerBlock) {}

  iterator begin() const { return iterator(m_list.GetHeadPosition()); }
  iterator end() const { return iterator(nullptr); }
  // The new node, or null when no block could be allocated.
  Position AddTail(T* p) { return m_list.AddTail(reinterpret_cast<fwWord>(p)); }
  void RemoveNode(Position node) { m_list.RemoveNode(node); }
  uint32_t GetCount() const { return m_list.GetCount(); }
  uint32_t BlockCount() const { return m_list.BlockCount(); }

 private:
  fwNodeList m_list;
};

template <class T>
class fwTypedNodeQueue {
 public:
  typedef fwNodeQueue::Node Node;
  typedef fwTypedNodeIterator<T, Node> iterator;

  fwTypedNodeQueue(uint16_t nodesPerBlock, uint16_t keepFirstBlock) : m_queue(nodesPerBlock, keepFirstBlock) {}

  iterator begin() const { return iterator(m_queue.Head()); }
  iterator end() const { return iterator(nullptr); }
  Node* AddTail(T* p) { return m_queue.AddTail(reinterpret_cast<fwWord>(p)); }
  T* RemoveHead() { return reinterpret_cast<T*>(m_queue.RemoveHead()); }
  T* RemoveNode(Node* node) { return reinterpret_cast<T*>(m_queue.RemoveNode(node)); }
  uint32_t GetCount() const { return m_queue.GetCount(); }
  uint32_t BlockCount() const { return m_queue.BlockCount(); }

 private:
  fwNodeQueue m_queue;
};

// A list of T pointers over fwList: the words are converted here, once, so
// callers never cast them. Range-for walks from head to tail; the element
// being visited may be removed during the walk (the next node is taken
// before the body runs), other elements may not. The cursor functions keep
// fwList's meaning.
template <class T>
class fwTypedList {
 public:
  class iterator {
   public:
    explicit iterator(fwList::Node* node) : m_node(node), m_next(node ? node->next : nullptr) {}
    T* operator*() const { return reinterpret_cast<T*>(m_node->data); }
    iterator& operator++() {
      m_node = m_next;
      m_next = m_node ? m_node->next : nullptr;
      return *this;
    }
    bool operator!=(const iterator& other) const { return m_node != other.m_node; }
    bool operator==(const iterator& other) const { return m_node == other.m_node; }

   private:
    fwList::Node* m_node;
    fwList::Node* m_next;
  };

  iterator begin() const { return iterator(m_list.Head()); }
  iterator end() const { return iterator(nullptr); }

  bool AddHead(T* p) { return m_list.AddHead(Word(p)); }
  bool AddTail(T* p) { return m_list.AddTail(Word(p)); }
  uint32_t InsertAt(T* p, int32_t position) { return m_list.InsertAt(Word(p), position); }
  fwList::Node* InsertBefore(fwList::Node* at, T* p) { return m_list.InsertBefore(at, Word(p)); }
  T* Remove(T* p) { return Ptr(m_list.Remove(Word(p))); }
  T* RemoveAt(int32_t position) { return Ptr(m_list.RemoveAt(position)); }
  T* RemoveNode(fwList::Node* node) { return Ptr(m_list.RemoveNode(node)); }
  fwList::Node* NodeAt(int32_t position) const { return m_list.NodeAt(position); }
  fwList::Node* TailNode() const { return m_list.Tail(); }
  static T* DataOf(const fwList::Node* node) { return node ? Ptr(node->data) : nullptr; }
  void RemoveAll() { m_list.RemoveAll(); }

  T* GetFirst() { return Ptr(m_list.GetFirst()); }
  T* GetLast() { return Ptr(m_list.GetLast()); }
  T* GetNext() { return Ptr(m_list.GetNext()); }
  T* GetPrev() { return Ptr(m_list.GetPrev()); }
  T* GetCurrent() const { return Ptr(m_list.GetCurrent()); }
  T* PeekFirst() const { return Ptr(m_list.PeekFirst()); }
  T* PeekLast() const { return Ptr(m_list.PeekLast()); }
  T* PeekNext() const { return Ptr(m_list.PeekNext()); }
  T* GetAt(int32_t position) { return Ptr(m_list.GetAt(position)); }
  int32_t IndexOf(T* p) { return m_list.IndexOf(Word(p)); }
  bool Contains(T* p) const {
    for (T* q : *this)
      if (q == p) return true;
    return false;
  }
  void Swap(int32_t position1, int32_t position2) { m_list.Swap(position1, position2); }

  uint32_t GetCount() const { return m_list.GetCount(); }
  bool IsEmpty() const { return m_list.IsEmpty(); }
  // The untyped list, for code that works on the words themselves.
  fwList& Words() { return m_list; }

 private:
  static fwWord Word(T* p) { return reinterpret_cast<fwWord>(p); }
  static T* Ptr(fwWord w) { return reinterpret_cast<T*>(w); }
  fwList m_list;
};

// An array of T pointers over fwPtrArray (or fwPtrStack), typed the same
// way; range-for walks positions 0 to count - 1.
template <class T, class Array = fwPtrArray>
class fwTypedArray {
 public:
  class iterator {
   public:
    iterator(const fwTypedArray* array, int32_t position) : m_array(array), m_position(position) {}
    T* operator*() const { return m_array->Peek(m_position); }
    iterator& operator++() {
      ++m_position;
      return *this;
    }
    bool operator!=(const iterator& other) const { return m_position != other.m_position; }
    bool operator==(const iterator& other) const { return m_position == other.m_position; }

   private:
    const fwTypedArray* m_array;
    int32_t m_position;
  };

  explicit fwTypedArray(uint32_t initialCapacity = 1) : m_array(initialCapacity) {}

  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, m_array.GetCount()); }

  bool IsValid() const { return m_array.IsValid(); }
  bool SetAt(int32_t position, T* p) { return m_array.SetAt(position, reinterpret_cast<fwWord>(p)); }
  bool Add(T* p) { return m_array.Add(reinterpret_cast<fwWord>(p)); }
  T* GetAt(int32_t position) { return reinterpret_cast<T*>(m_array.GetAt(position)); }
  void RemoveAll() { m_array.RemoveAll(); }
  int32_t GetCount() const { return m_array.GetCount(); }
  Array& Words() { return m_array; }

 private:
  T* Peek(int32_t position) const { return reinterpret_cast<T*>(m_array.PeekAt(position)); }
  Array m_array;
};
