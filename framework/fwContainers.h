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
  fwWord Remove(fwWord data);
  fwWord RemoveAt(int32_t position);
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

 private:
  Node* NodeAt(int32_t position) const;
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
