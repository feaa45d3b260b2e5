#include "middleware/windows/mwPaintCover.h"

#include "framework/fwMemory.h"

int mwPaintCoverList::AddCover(const fwRect& rect, bool opaque) {
  Node* previous = nullptr;
  for (Node* node = m_head; node;) {
    if (node->left <= rect.left && node->top <= rect.top && node->right >= rect.right &&
        node->bottom >= rect.bottom) {
      return 0;
    }
    Node* next = node->next;
    if (!rect.IsRectEmpty() && rect.left <= node->left && rect.top <= node->top && rect.right >= node->right &&
        rect.bottom >= node->bottom) {
      // Wholly inside the new one: it can no longer cover anything the new
      // one does not.
      if (previous) previous->next = next;
      else m_head = next;
      if (m_tail == node) m_tail = previous;
      fw_Free(node);
    } else {
      previous = node;
    }
    node = next;
  }
  if (!opaque || rect.IsRectEmpty()) return 1;
  auto* node = static_cast<Node*>(fw_Alloc(sizeof(Node)));
  // Without memory the rectangle is only not recorded: windows behind it
  // paint as if it were transparent.
  if (!node) return 1;
  *node = Node{rect.left, rect.top, rect.right, rect.bottom, nullptr};
  if (m_tail) m_tail->next = node;
  else m_head = node;
  m_tail = node;
  return 1;
}

void mwPaintCoverList::Free() {
  while (Node* node = m_head) {
    m_head = node->next;
    fw_Free(node);
  }
  m_tail = nullptr;
}

uint32_t mwPaintCoverList::Count() const {
  uint32_t n = 0;
  for (Node* node = m_head; node; node = node->next) ++n;
  return n;
}
